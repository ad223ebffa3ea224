#pragma once

#include <cstddef>

// Memory for received packets. A transport thread cuts thousands of small
// packets a second and the UI thread frees them later; one malloc and free per
// packet, across threads, made the heap the bottleneck of the receive path.
//
// Objects (and the bytes of packets too long to keep inside their object) are
// carved from per-thread slabs. Any thread may free them; a slab goes back
// when its last object is gone, so memory stays bounded by what is alive.
namespace PacketPool {

// Every size is rounded up to this: an object that fills a whole multiple of
// it wastes nothing.
constexpr std::size_t kGrain = 16;

// Storage for one data object of `size` bytes; big objects go to the heap.
void *Allocate(std::size_t size);
// Gives back what Allocate returned for the same `size`. Any thread.
void Free(void *object, std::size_t size) noexcept;
// The memory an allocation of `size` bytes takes, with its rounding (and,
// for the big ones on the heap, the heap's header).
std::size_t Footprint(std::size_t size);

// Maps in the whole pages of fresh memory about to be filled, in one call
// rather than one page fault each: a flood keeps every packet, so each of its
// pages is written once anyway. Any thread; the content stays as it was.
void Prefault(void *memory, std::size_t size) noexcept;

// Slabs allocated and not yet returned to the system, and of those the ones
// held empty for reuse.
struct TSlabCounts {
  int Live = 0;
  int Cached = 0;
};
TSlabCounts SlabCounts();

} // namespace PacketPool
