#include "pipeline/packetpool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PT_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PT_POOL_ASAN 1
#endif
#endif

#ifdef PT_POOL_ASAN
#include <sanitizer/asan_interface.h>
// A freed object stays poisoned until it is handed out again, so the
// sanitizer still reports a use after free inside a live slab.
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace PacketPool {
namespace {

// The room an ending thread leaves in its slab, for the next thread that
// needs some. A thread that lives for one connection (a TCP client's process
// thread, say) makes a few rows that outlive it: without the hand-over each
// such thread pinned a slab of its own per connect.
template <class T, int N> class THandOver {
public:
  // False when the shelf is full; `item` is then left to the caller.
  bool Put(T &item) {
    std::lock_guard lock(fLock);
    if (fCount == N)
      return false;
    fItems[fCount++] = std::move(item);
    return true;
  }
  bool Take(T &item) {
    std::lock_guard lock(fLock);
    if (fCount == 0)
      return false;
    item = std::move(fItems[--fCount]);
    return true;
  }

private:
  std::mutex fLock;
  T fItems[N];
  int fCount = 0;
};

// A few at a time is enough: threads that end together are rare.
constexpr int kHandedOver = 8;

// Slabs are aligned to their size, so a freed object finds its slab by
// masking its address.
constexpr std::size_t kSlabSize = 64 * 1024;
constexpr std::size_t kMaxObject = 1024;
// Emptied slabs kept for the next ones instead of going back to the system:
// a heap that shrinks and grows again pays a page fault per fresh page.
constexpr int kCachedSlabs = 32;
// The owning thread's hold: more than the objects a slab can ever contain,
// so frees cannot empty the slab while it still hands out objects. The owner
// counts what it handed out privately and settles once, when it moves on.
constexpr int64_t kOwnerHold = kSlabSize;

struct alignas(kGrain) TSlab {
  std::atomic<int64_t> Holds{0};
};
constexpr std::size_t kFirstObject = (sizeof(TSlab) + kGrain - 1) / kGrain * kGrain;

std::size_t Rounded(std::size_t size) {
  return (size + kGrain - 1) / kGrain * kGrain;
}

// Trivially destructible, so frees during the program's exit still find it.
std::mutex gCacheLock;
TSlab *gCache[kCachedSlabs];
int gCached = 0;
std::atomic<int> gLive{0};

// Slab memory comes from regions mapped a few megabytes at a time and
// aligned to the slab size. The heap's aligned allocations left a gap of
// about 8 KB resident beside every 64 KB slab: an eighth more for each row.
constexpr std::size_t kSlabsPerRegion = 64;
std::mutex gRegionLock;
// Mapped, not resident. Never destroyed: slabs are still freed while the
// program exits.
std::vector<void *> &FreeSlabMemory() {
  static auto *free = new std::vector<void *>;
  return *free;
}

void *TakeSlabMemory() {
  std::lock_guard lock(gRegionLock);
  std::vector<void *> &freeMemory = FreeSlabMemory();
  if (freeMemory.empty()) {
    const std::size_t region = kSlabsPerRegion * kSlabSize;
    void *mapped = ::mmap(nullptr, region + kSlabSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
      throw std::bad_alloc();
    // Only the aligned part stays mapped.
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kSlabSize - 1) & ~(kSlabSize - 1);
    if (aligned > start)
      ::munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + region + kSlabSize; end > aligned + region)
      ::munmap(reinterpret_cast<void *>(aligned + region), end - aligned - region);
    freeMemory.reserve(freeMemory.size() + kSlabsPerRegion);
    for (std::size_t i = kSlabsPerRegion; i-- > 0;)
      freeMemory.push_back(reinterpret_cast<void *>(aligned + i * kSlabSize));
  }
  void *memory = freeMemory.back();
  freeMemory.pop_back();
  return memory;
}

// The pages go back to the system; the address stays for the next slab.
void GiveSlabMemory(void *memory) {
  ::madvise(memory, kSlabSize, MADV_DONTNEED);
  std::lock_guard lock(gRegionLock);
  FreeSlabMemory().push_back(memory);
}

TSlab *NewSlab() {
  {
    std::lock_guard lock(gCacheLock);
    if (gCached > 0)
      return gCache[--gCached];
  }
  void *memory = TakeSlabMemory();
  Prefault(memory, kSlabSize);
  gLive.fetch_add(1, std::memory_order_relaxed);
  POOL_POISON(static_cast<char *>(memory) + kFirstObject, kSlabSize - kFirstObject);
  return new (memory) TSlab;
}

// The last hold is gone: every object of the slab was freed.
void RetireSlab(TSlab *slab) {
  {
    std::lock_guard lock(gCacheLock);
    if (gCached < kCachedSlabs) {
      gCache[gCached++] = slab;
      return;
    }
  }
  POOL_UNPOISON(reinterpret_cast<char *>(slab) + kFirstObject, kSlabSize - kFirstObject);
  slab->~TSlab();
  gLive.fetch_sub(1, std::memory_order_relaxed);
  GiveSlabMemory(slab);
}

void Drop(TSlab *slab, int64_t holds) {
  if (slab->Holds.fetch_sub(holds, std::memory_order_acq_rel) == holds)
    RetireSlab(slab);
}

// A slab with room left, the owner hold and its count travelling with it.
struct TPartSlab {
  TSlab *Slab = nullptr;
  std::size_t Used = 0;
  int64_t Handed = 0;
};

// Never destroyed: threads may still end while the program exits.
THandOver<TPartSlab, kHandedOver> &PartSlabs() {
  static auto *shelf = new THandOver<TPartSlab, kHandedOver>;
  return *shelf;
}

// The slab a thread currently carves objects from.
struct TSlabCursor : TPartSlab {
  TSlabCursor() = default;
  TSlabCursor(const TSlabCursor &) = delete;
  TSlabCursor &operator=(const TSlabCursor &) = delete;
  // The room left goes on with the next thread.
  ~TSlabCursor() {
    if (Slab && Used + kMaxObject <= kSlabSize && PartSlabs().Put(*this))
      return;
    Release();
  }

  void Release() {
    if (Slab)
      Drop(Slab, kOwnerHold - Handed);
    Slab = nullptr;
  }

  void *Take(std::size_t size) {
    if (!Slab)
      PartSlabs().Take(*this);
    if (!Slab || Used + size > kSlabSize) {
      Release();
      Slab = NewSlab();
      Slab->Holds.store(kOwnerHold, std::memory_order_relaxed);
      Used = kFirstObject;
      Handed = 0;
    }
    char *object = reinterpret_cast<char *>(Slab) + Used;
    Used += size;
    ++Handed;
    POOL_UNPOISON(object, size);
    return object;
  }
};

thread_local TSlabCursor tSlab;

} // namespace

void Prefault(void *memory, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  // Below this, a few faults cost less than the call, which is paid even
  // when the heap hands back pages already mapped.
  constexpr std::size_t kWorthIt = 32 * 1024;
  if (size < kWorthIt)
    return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(page - 1);
  // Only whole pages inside the range; an older kernel refuses, and the
  // pages then come one fault at a time as before.
  if (to > from)
    ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

void *Allocate(std::size_t size) {
  const std::size_t rounded = Rounded(size);
  if (rounded > kMaxObject)
    return ::operator new(size);
  return tSlab.Take(rounded);
}

void Free(void *object, std::size_t size) noexcept {
  if (!object)
    return;
  const std::size_t rounded = Rounded(size);
  if (rounded > kMaxObject) {
    ::operator delete(object);
    return;
  }
  POOL_POISON(object, rounded);
  Drop(reinterpret_cast<TSlab *>(reinterpret_cast<std::uintptr_t>(object) & ~(kSlabSize - 1)), 1);
}

std::size_t Footprint(std::size_t size) {
  const std::size_t rounded = Rounded(size);
  return rounded > kMaxObject ? Rounded(size + sizeof(void *)) : rounded;
}

TSlabCounts SlabCounts() {
  std::lock_guard lock(gCacheLock);
  return {gLive.load(std::memory_order_relaxed), gCached};
}

} // namespace PacketPool
