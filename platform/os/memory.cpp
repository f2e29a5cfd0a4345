// Memory objects on the C heap, and sub-allocation pools that keep count
// of what they have handed out.
#include "platform/os/memory.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// For each pool, used stays at or below size, so size - used in DosSubAllocMem cannot wrap around.
struct Pool {
  ULONG size = 0;
  ULONG used = 0;
};

std::mutex PoolLock;
std::map<PVOID, Pool> Pools;

}  // namespace

APIRET DosAllocMem(PVOID* base, ULONG size, ULONG) {
  if (base == nullptr) return ERROR_INVALID_PARAMETER;
  *base = nullptr;
  if (size == 0) return ERROR_INVALID_PARAMETER;
  *base = std::calloc(size, 1);
  return *base == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
}

APIRET DosFreeMem(PVOID base) {
  if (base == nullptr) return ERROR_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> guard(PoolLock);
    // The entry goes before the memory does: once freed, the address can be handed out again and
    // registered as a new pool by another thread, and a late erase would remove that one.
    Pools.erase(base);
  }
  std::free(base);
  return NO_ERROR;
}

APIRET DosSubSetMem(PVOID base, ULONG flags, ULONG size) {
  if (base == nullptr || (flags & DOSSUB_INIT) == 0) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(PoolLock);
  // Setting up the same base again starts its count over at 0.
  Pools[base] = Pool{size, 0};
  return NO_ERROR;
}

APIRET DosSubAllocMem(PVOID base, PVOID* block, ULONG size) {
  if (block == nullptr) return ERROR_INVALID_PARAMETER;
  *block = nullptr;
  std::lock_guard<std::mutex> guard(PoolLock);
  auto it = Pools.find(base);
  if (it == Pools.end() || size == 0) return ERROR_INVALID_PARAMETER;
  // With size 100 and used 80, a request for 30 is refused and one for 20 just fits. Comparing
  // with the remainder avoids the overflow of used + size.
  if (size > it->second.size - it->second.used) return ERROR_NOT_ENOUGH_MEMORY;
  *block = std::calloc(size, 1);
  if (*block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  it->second.used += size;
  return NO_ERROR;
}

APIRET DosSubFreeMem(PVOID base, PVOID block, ULONG size) {
  if (block == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(PoolLock);
  auto it = Pools.find(base);
  if (it == Pools.end()) return ERROR_INVALID_PARAMETER;
  // A size above the count gives 0 instead of wrapping.
  it->second.used = size > it->second.used ? 0 : it->second.used - size;
  std::free(block);
  return NO_ERROR;
}
