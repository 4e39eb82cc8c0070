// The check of a stored compound file before the platform's storage and data cache read it, and opening it in place.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstddef>

// Where and why a compound file was refused.
struct CompoundFileFault {
  size_t offset = 0;           // byte offset in the file of the value found wrong (of its sector or entry)
  const char *structure = "";  // "header", "DIFAT", "FAT", "directory", "mini FAT", "mini stream", "stream",
                               // or the name of a stream the platform parses ("\\1Ole", "\\1CompObj",
                               // "\\2OlePres", "CONTENTS")
  const char *reason = "";     // what is wrong with it
  DWORD entry = 0xFFFFFFFF;    // the directory entry concerned, or 0xFFFFFFFF
};

// How many values of each kind CheckCompoundFile set (see there).
struct CompoundFileNormalised {
  size_t freedFatEntries = 0;      // FAT entries of sectors no chain uses, now free
  size_t fatMarkers = 0;           // FAT entries of FAT sectors, now FATSECT
  size_t difatMarkers = 0;         // FAT entries of DIFAT sectors, now DIFSECT
  size_t difatSlots = 0;           // unused DIFAT slots (header and DIFAT sectors) and the DIFAT chain's end, now free
  size_t freedMiniFatEntries = 0;  // mini FAT entries of mini sectors no chain uses, now free
  size_t clearedEntries = 0;       // directory entries the tree does not reach, now a free entry
  size_t storageFields = 0;        // start sector and size fields of storages, now zero
  size_t sizeHighHalves = 0;       // high halves of stream sizes in version 3 files, now zero
  size_t emptyStreamStarts = 0;    // start sectors of empty streams (and of an empty mini stream), now end of chain
  size_t nameTails = 0;            // name fields with bytes after the name's terminator, now zero
  size_t headerCounts = 0;         // header counts of directory, mini FAT and DIFAT sectors, now what the chains hold
  size_t Total() const {
    return freedFatEntries + fatMarkers + difatMarkers + difatSlots + freedMiniFatEntries + clearedEntries +
           storageFields + sizeHighHalves + emptyStreamStarts + nameTails + headerCounts;
  }
};

// Checks the compound file of size bytes at data and, when it is sound, normalises it in place, so that the
// platform's storage meets no value it reads unchecked, also when the hosted object later saves into it.
// S_OK, or STG_E_DOCFILECORRUPT with *fault (when given) saying where and why; a refused file is left as it was.
//
// The structure is followed exactly: header, DIFAT, FAT, directory chain, mini FAT, mini stream, every stream's
// chain in range and long enough for its size, no sector or mini sector used twice, no cycle, the directory tree
// from the root with every entry reached at most once, names of 1 to 31 characters, entry types of a storage or a
// stream, at most kMaxCompoundFileEntries entries reached and storages nested at most kMaxCompoundFileDepth deep.
// Then the streams the platform parses by itself are checked (the rules are listed beside the check in
// CompoundFile.cpp). Nothing is copied and the work is linear in the file's size.
HRESULT CheckCompoundFile(BYTE *data, size_t size, CompoundFileFault *fault = nullptr,
                          CompoundFileNormalised *normalised = nullptr);

// The same check without changing anything: S_OK when CheckCompoundFile would accept the file.
HRESULT VerifyCompoundFile(const BYTE *data, size_t size, CompoundFileFault *fault = nullptr);

// Opens the compound file held in block (checked with CheckCompoundFile) as it is: lock bytes on the block
// and the platform's storage on them, for reading and writing. The block is taken in every case: the lock
// bytes own it on success, and it has been freed on failure.
HRESULT OpenCompoundFile(HGLOBAL block, ILockBytes **ppLockBytes, IStorage **ppStorage);

// A real embedded object holds a few streams and storages (an office document with its macro project and
// embedded pictures some hundreds); the bound keeps the platform's own work on the tree (every lookup and
// enumeration step walks a sibling tree the file may have built as a list) small whatever the file's shape.
constexpr size_t kMaxCompoundFileEntries = 2048;
// Storages inside storages: an object embedding objects embedding objects, never anywhere near this deep.
constexpr int kMaxCompoundFileDepth = 32;
