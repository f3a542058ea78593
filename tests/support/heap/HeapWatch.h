// Watches the heap of a test program: support/heap/HeapWatch.cpp replaces the
// global operator new and delete with malloc-based ones that note the largest
// block asked for. Only the program that needs it compiles it in
// (tests/CMakeLists.txt), so the sanitizers keep their own operator new
// everywhere else.
#pragma once

#include <cstddef>

namespace tstest {

// The largest single block asked of operator new since the last reset.
std::size_t LargestAllocation();
void ResetLargestAllocation();

}  // namespace tstest
