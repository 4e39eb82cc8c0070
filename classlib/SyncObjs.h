// The class library's critical section object.
#pragma once

#include <windows.h>

// Lets one thread of the process in at a time; the owner may nest Acquire, and two Acquires need
// two Releases.
class TCriticalSection {
 public:
  TCriticalSection() { InitializeCriticalSection(&m_cs); }
  // No thread may still hold or await the section here.
  ~TCriticalSection() { DeleteCriticalSection(&m_cs); }
  TCriticalSection(const TCriticalSection &) = delete;
  TCriticalSection &operator=(const TCriticalSection &) = delete;
  void Acquire() { EnterCriticalSection(&m_cs); }
  void Release() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};
