// Helpers shared by the benchmarks.
#pragma once

#include <ios>
#include <streambuf>
#include <string>

namespace tsbench {

// A seekable stream buffer over bytes that stay where they are, so a read
// costs no copy of its input.
class MemoryBuf : public std::streambuf {
 public:
  explicit MemoryBuf(const std::string& s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
    off_type size = egptr() - eback();
    off_type target = dir == std::ios::beg   ? off
                      : dir == std::ios::cur ? gptr() - eback() + off
                                             : size + off;
    if (target < 0 || target > size) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios::openmode mode) override {
    return seekoff(off_type(pos), std::ios::beg, mode);
  }
};

}  // namespace tsbench
