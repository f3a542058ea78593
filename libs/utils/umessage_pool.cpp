// The small-block cache (utils/block_cache.h): the message model's blocks and
// ustring's long texts.
//
// Each thread keeps one free list per size class (16, 32, ..., 512 bytes) and
// carves new blocks from slabs: the first 4 KiB, then 8 KiB each, so that a
// thread that reads one small message takes little and the unused end of the
// last slab stays small. A freed block goes to the free list of the thread
// that frees it, so blocks may move between threads; slabs are therefore never
// returned (they stay listed in one process-wide list) and the memory a
// process keeps is bounded by the most each size class ever had live at once
// (a free block serves its own class only). Sanitizer
// builds pass every request to the global operator new, so that the
// sanitizers see each block.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "utils/umessage.h"

#if defined(__SANITIZE_ADDRESS__)
#define TS_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TS_POOL_DISABLED 1
#endif
#endif

namespace umessage_details {

#ifndef TS_POOL_DISABLED
namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kPoolMaxBlock / kGranule;
constexpr std::size_t kFirstSlab = 4 * 1024;
constexpr std::size_t kLargestSlab = 8 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct ThreadCache {
  FreeBlock* free[kClasses] = {};
  char* slab = nullptr;
  char* slab_end = nullptr;
  std::size_t next_slab = kFirstSlab;
};

thread_local ThreadCache t_cache;

// Every slab ever made, so that they stay reachable for the process's life.
std::mutex g_slabs_mutex;
std::vector<void*>& Slabs() {
  static auto* slabs = new std::vector<void*>;
  return *slabs;
}

}  // namespace
#endif

namespace {

// Sorts the pointers by address, ascending: a radix sort of their offsets
// from the lowest one (blocks are 16-byte aligned, so the low 4 bits carry
// nothing), 11 bits a pass; in place by comparison when no buffer is to be had.
void SortByAddress(dyn_array** blocks, std::size_t n) noexcept {
  auto address = [](const dyn_array* p) { return reinterpret_cast<std::uintptr_t>(p); };
  std::uintptr_t low = address(blocks[0]), high = low;
  for (std::size_t i = 1; i < n; ++i) {
    low = std::min(low, address(blocks[i]));
    high = std::max(high, address(blocks[i]));
  }
  constexpr int kBits = 11;
  constexpr std::size_t kBuckets = std::size_t(1) << kBits;
  const int width = static_cast<int>(std::bit_width((high - low) >> 4));
  std::unique_ptr<dyn_array*[]> other(new (std::nothrow) dyn_array*[n]);
  if (!other || n > 0xFFFFFFFFu) {
    std::sort(blocks, blocks + n, std::less<>());
    return;
  }
  dyn_array** from = blocks;
  dyn_array** to = other.get();
  for (int shift = 0; shift < width; shift += kBits) {
    std::uint32_t count[kBuckets] = {};
    auto digit = [&](const dyn_array* p) {
      return ((address(p) - low) >> (4 + shift)) & (kBuckets - 1);
    };
    for (std::size_t i = 0; i < n; ++i) ++count[digit(from[i])];
    std::uint32_t start = 0;
    for (std::uint32_t& c : count) {
      const std::uint32_t here = c;
      c = start;
      start += here;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[digit(from[i])]++] = from[i];
    std::swap(from, to);
  }
  if (from != blocks) std::copy(from, from + n, blocks);
}

}  // namespace

#ifndef TS_POOL_DISABLED
namespace {

// A block of class c when its free list is empty: carved from the thread's
// slab, after a new slab when the old one is used up. Kept out of line, so
// that the common path of pool_allocate stays a few instructions.
[[gnu::noinline]] void* Carve(ThreadCache& cache, std::size_t c) {
  std::size_t size = (c + 1) * kGranule;
  if (static_cast<std::size_t>(cache.slab_end - cache.slab) < size) {
    std::size_t slab_bytes = cache.next_slab;
    cache.next_slab = std::min(slab_bytes * 2, kLargestSlab);
    char* slab = static_cast<char*>(::operator new(slab_bytes));
    {
      std::lock_guard<std::mutex> lock(g_slabs_mutex);
      Slabs().push_back(slab);
    }
    // The rest of the old slab goes to the free lists, largest pieces first.
    while (static_cast<std::size_t>(cache.slab_end - cache.slab) >= kGranule) {
      std::size_t left = static_cast<std::size_t>(cache.slab_end - cache.slab);
      std::size_t piece = std::min(left / kGranule, kClasses) * kGranule;
      auto* b = reinterpret_cast<FreeBlock*>(cache.slab);
      b->next = cache.free[piece / kGranule - 1];
      cache.free[piece / kGranule - 1] = b;
      cache.slab += piece;
    }
    cache.slab = slab;
    cache.slab_end = slab + slab_bytes;
  }
  void* p = cache.slab;
  cache.slab += size;
  return p;
}

}  // namespace
#endif

void* pool_allocate(std::size_t n) {
#ifdef TS_POOL_DISABLED
  return ::operator new(n);
#else
  if (n == 0 || n > kPoolMaxBlock) return ::operator new(n);
  const std::size_t c = (n - 1) / kGranule;
  ThreadCache& cache = t_cache;
  if (FreeBlock* b = cache.free[c]) {
    cache.free[c] = b->next;
    // Blocks freed in another order than they were made (a message read out
    // of order, then dropped) lie scattered: fetch the next one early.
    __builtin_prefetch(b->next, 1);
    return b;
  }
  return Carve(cache, c);
#endif
}

void pool_free(void* p, std::size_t n) noexcept {
  if (!p) return;
#ifdef TS_POOL_DISABLED
  (void)n;
  ::operator delete(p);
#else
  if (n == 0 || n > kPoolMaxBlock) {
    ::operator delete(p);
    return;
  }
  std::size_t c = (n - 1) / kGranule;
  auto* b = static_cast<FreeBlock*>(p);
  b->next = t_cache.free[c];
  t_cache.free[c] = b;
#endif
}

void free_in_address_order(dyn_array** blocks, std::size_t n) noexcept {
  // Each free list is last in, first out: freeing from the highest address
  // down makes it hand the blocks out lowest first.
  bool ascending = true, descending = true;
  for (std::size_t i = 1; i < n && (ascending || descending); ++i) {
    ascending = ascending && std::less<>()(blocks[i - 1], blocks[i]);
    descending = descending && std::less<>()(blocks[i], blocks[i - 1]);
  }
  if (!ascending && !descending) SortByAddress(blocks, n);
  if (descending && !ascending) {
    for (std::size_t i = 0; i < n; ++i) delete blocks[i];
  } else {
    for (std::size_t i = n; i-- > 0;) delete blocks[i];
  }
}

}  // namespace umessage_details
