// Property: any byte string either reads as a key stream or fails with a
// std::runtime_error whose text starts "UKeyInStream: "; anything else (a
// crash, a sanitizer report, another exception) is a finding. Two walks over
// the same bytes: iterate through the whole tree, which must come back to the
// outer level with every start matched by its end; and select every key of
// every batch of every record (next), entering the nested records and arrays
// and reading each field as every target type.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "utils/UKeyStream.h"
#include "utils/umessage.h"

namespace {

using tsu::UKeyInStream;
using tsu::UKeyStream;

void Check(const std::runtime_error& e) {
  if (std::strncmp(e.what(), "UKeyInStream: ", 14) != 0) std::abort();
}

void Walk(UKeyInStream& r) {
  UKeyInStream::Item item;
  int open = 0;
  while (r.iterate(item)) {
    if (item.type == UKeyStream::kRecord || item.type == UKeyStream::kArray) ++open;
    if (item.type == UKeyInStream::kRecordEnd || item.type == UKeyInStream::kArrayEnd) --open;
    // A start has entered its level; a field or an end stands in the current one.
    bool start = item.type == UKeyStream::kRecord || item.type == UKeyStream::kArray;
    if (open < 0 || item.depth != r.depth() - 1 - (start ? 1 : 0)) std::abort();
  }
  if (open != 0 || r.depth() != 1) std::abort();
}

// Each read either finds nothing, reads, or fails with the reader's error.
// Answers false after an error.
template <typename T>
bool TryRead(UKeyInStream& r) {
  T value{};
  try {
    r.read(value);
  } catch (const std::runtime_error& e) {
    Check(e);
    return false;
  }
  return true;
}

// In an array each successful read takes one element; the string read takes
// any element that the narrower targets refused. False when the string read
// failed: the element cannot be passed.
bool ReadEveryWay(UKeyInStream& r) {
  TryRead<bool>(r);
  TryRead<std::int8_t>(r);
  TryRead<std::uint16_t>(r);
  TryRead<std::int32_t>(r);
  TryRead<double>(r);
  bool passed = TryRead<ustring>(r);
  TryRead<umessage>(r);
  return passed;
}

void SelectAll(UKeyInStream& r, int& budget) {
  do {
    if (--budget < 0) return;
    for (std::uint16_t key : r.keys()) {
      r.select_key(key);
      ReadEveryWay(r);
      if (r.depth() >= UKeyStream::kMaxLevels) continue;
      r.begin_array(key);
      while (r.next() && budget-- > 0) {
        if (!ReadEveryWay(r)) break;
      }
      r.end();
      r.begin_record(key);
      SelectAll(r, budget);
      (void)r.progress();
      r.end();
    }
  } while (r.next());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The message reader logs every damaged flat form; the log only slows the run.
  static const bool quiet = (std::cerr.rdbuf(nullptr), true);
  (void)quiet;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::istringstream in(bytes);
    UKeyInStream r(in);
    Walk(r);
  } catch (const std::runtime_error& e) {
    Check(e);
  }
  try {
    std::istringstream in(bytes);
    UKeyInStream r(in);
    int budget = 200;
    SelectAll(r, budget);
  } catch (const std::runtime_error& e) {
    Check(e);
  }
  return 0;
}
