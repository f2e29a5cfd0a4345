// Memory objects and small blocks sub-allocated from one.
#pragma once

#include <cstddef>

#include "platform/types.h"

constexpr ULONG PAG_READ = 0x0001;
constexpr ULONG PAG_WRITE = 0x0002;
constexpr ULONG PAG_COMMIT = 0x0010;
constexpr ULONG DOSSUB_INIT = 0x0001;
constexpr ULONG DOSSUB_SPARSE_OBJ = 0x0004;

// Ordinary zero-filled, non-executable memory; a size of 0 fails.
APIRET DosAllocMem(PVOID* base, ULONG size, ULONG flags);
APIRET DosFreeMem(PVOID base);
// A pool of `size` bytes for sub-allocation; blocks come from the heap and
// the pool keeps count of what is out, refusing more than its size.
APIRET DosSubSetMem(PVOID base, ULONG flags, ULONG size);
APIRET DosSubAllocMem(PVOID base, PVOID* block, ULONG size);
APIRET DosSubFreeMem(PVOID base, PVOID block, ULONG size);
