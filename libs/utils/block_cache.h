// The small-block cache: blocks of up to kPoolMaxBlock bytes recycled through
// per-thread free lists instead of the general heap, which makes building and
// dropping many small objects cheap. The message model takes its value arrays,
// nested messages and small vectors from it, and ustring its long texts.
// Larger requests go to the global operator new. A block may be freed on any
// thread (it joins that thread's list); the cache keeps the memory it ever
// had, bounded by the most each size class had live at once
// (umessage_pool.cpp).
#pragma once

#include <cstddef>

namespace umessage_details {

constexpr std::size_t kPoolMaxBlock = 512;
// A block of `bytes` bytes, 16-byte aligned; freed with pool_free and the
// same size.
void* pool_allocate(std::size_t bytes);
void pool_free(void* block, std::size_t bytes) noexcept;

}  // namespace umessage_details
