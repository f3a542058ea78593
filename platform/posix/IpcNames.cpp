// The file-name form of the POSIX backend's pipe, window and registry names
// (see IpcPosix.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/IpcPosix.h"

namespace tsp {

namespace {

constexpr std::size_t kMaxFileName = 80;

bool IsPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// Bytes other than A-Z, a-z, 0-9, "_", "-", "." (and a leading ".") as
// "%XX"; a long name cut and ended by a hash of the whole name.
std::string IpcFileName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (IsPlain(c) && !(i == 0 && c == '.')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.empty()) out = "%";
  if (out.size() > kMaxFileName) {
    std::uint64_t h = Fnv1a(name);
    out.resize(kMaxFileName - 17);
    out += '~';
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  }
  return out;
}

}  // namespace tsp
