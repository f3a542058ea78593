/*
 * Replaces every global operator new and delete with versions built on malloc, recording the
 * largest byte count ever requested in an atomic that tests read and reset. Each aligned new is
 * paired with the matching aligned delete, because on Windows those blocks need their own free.
 */
#include "support/heap/HeapWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_largest{0};

// Notes one block of `n` bytes.
void Note(std::size_t n) {
  // compare_exchange_weak reloads old when it fails, so the loop ends once n is not above the
  // stored value; the maximum only ever grows.
  std::size_t old = g_largest.load();
  while (n > old && !g_largest.compare_exchange_weak(old, n)) {
  }
}

void* Allocate(std::size_t n) {
  Note(n);
  // The requested n is recorded, but malloc is asked for at least 1 byte, so that new(0) still
  // returns a unique, non-null pointer.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

// Windows' C run-time has no aligned_alloc; its aligned blocks have a free
// of their own.
#if defined(_WIN32)
void* AlignedAlloc(std::size_t align, std::size_t n) { return _aligned_malloc(n ? n : 1, align); }
void AlignedFree(void* p) { _aligned_free(p); }
#else
void* AlignedAlloc(std::size_t align, std::size_t n) {
  // aligned_alloc wants a size that is a multiple of the alignment. Example: align 64 and n 100
  // give 128, and n 0 gives 64.
  return std::aligned_alloc(align, (n + align - 1) / align * align + (n ? 0 : align));
}
void AlignedFree(void* p) { std::free(p); }
#endif

void* AllocateAligned(std::size_t n, std::align_val_t a) {
  Note(n);
  if (void* p = AlignedAlloc(static_cast<std::size_t>(a), n)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace tstest {
std::size_t LargestAllocation() { return g_largest.load(); }
void ResetLargestAllocation() { g_largest = 0; }
}  // namespace tstest

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }
