// Memory routing: every allocation of the module's own code comes from its private heap in TSUT24.
#pragma once

#include <cstddef>

// The module's three memory routines.
struct TMemoryManager {
  void *(*GetMem)(ptrdiff_t Size);
  int (*FreeMem)(void *P);
  void *(*ReallocMem)(void *P, ptrdiff_t Size);
};

void *MyGetMem(ptrdiff_t Size);
int MyFreeMem(void *P);
void *MyReallocMem(void *P, ptrdiff_t Size);

// Installs the routing (opens the job, creates the heap, saves the old routines). Done once, as
// the module's very first step.
void InstallMemoryManager();
// Puts the old routines back, deletes the heap and closes the job: the module's very last step.
void RemoveMemoryManager();

// The routines in force.
const TMemoryManager &CurrentMemoryManager();
