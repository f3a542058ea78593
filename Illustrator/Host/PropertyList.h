// The plug-in property list: how a module tells the host what it is and
// where its entry is, without the host running any of its code.
//
// Binary layout (all integers little-endian, 32 bits):
//
//   offset 0   version          0
//   offset 4   property count   n
//   then n properties, each:
//     vendor   4 characters     "ADBE"
//     key      4 characters     "kind", "ivrs", "wx86", "pinm"
//     id       int32            0
//     length   uint32           byte length of the data
//     data     `length` bytes, then zero bytes up to a multiple of 4
//
// A plug-in module carries four properties, all of vendor "ADBE" and id 0:
//   "kind"  4 characters "SPEA"              (a host plug-in)
//   "ivrs"  int32 2                          (the interface version)
//   "wx86"  the entry's symbol name, zero-terminated ("PluginMain")
//   "pinm"  the plug-in's name, zero-terminated
//
// On POSIX the list is the whole content of the ELF section kSectionName of
// the module file; bytes after the n-th property (alignment padding added by
// the toolchain) are not part of the list. A reader checks every length
// against the bytes that are left before it uses it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostpl {

inline constexpr char kSectionName[] = ".tspipl";
inline constexpr std::uint32_t kListVersion = 0;
inline constexpr std::int32_t kInterfaceVersion = 2;
inline constexpr char kVendor[] = "ADBE";
inline constexpr char kKindKey[] = "kind";
inline constexpr char kKindPlugin[] = "SPEA";
inline constexpr char kInterfaceVersionKey[] = "ivrs";
inline constexpr char kEntryKey[] = "wx86";
inline constexpr char kNameKey[] = "pinm";

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kPropertyHeaderSize = 16;

constexpr std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }
constexpr std::size_t PropertySize(std::size_t dataLength) {
  return kPropertyHeaderSize + Padded(dataLength);
}

// Writes a property list into a fixed array at compile time:
//
//   constexpr auto kList = [] {
//     hostpl::Writer<N> w(2);
//     w.Text("ADBE", "kind", "SPEA", false);
//     ...
//     return w.bytes;
//   }();
template <std::size_t N>
struct Writer {
  std::array<std::uint8_t, N> bytes{};
  std::size_t size = 0;

  constexpr explicit Writer(std::uint32_t count) {
    U32(kListVersion);
    U32(count);
  }
  constexpr void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[size++] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  constexpr void Four(std::string_view s) {
    for (std::size_t i = 0; i < 4; ++i) bytes[size++] = static_cast<std::uint8_t>(s[i]);
  }
  constexpr void Data(std::string_view vendor, std::string_view key, const std::uint8_t* data,
                      std::size_t length) {
    Four(vendor);
    Four(key);
    U32(0);
    U32(static_cast<std::uint32_t>(length));
    for (std::size_t i = 0; i < length; ++i) bytes[size++] = data[i];
    while (size % 4 != 0) bytes[size++] = 0;
  }
  // A text property; `terminate` adds the zero byte.
  constexpr void Text(std::string_view vendor, std::string_view key, std::string_view text,
                      bool terminate) {
    std::array<std::uint8_t, 256> tmp{};
    for (std::size_t i = 0; i < text.size(); ++i) tmp[i] = static_cast<std::uint8_t>(text[i]);
    Data(vendor, key, tmp.data(), text.size() + (terminate ? 1 : 0));
  }
  constexpr void Int(std::string_view vendor, std::string_view key, std::int32_t v) {
    std::array<std::uint8_t, 4> tmp{};
    for (int i = 0; i < 4; ++i)
      tmp[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    Data(vendor, key, tmp.data(), 4);
  }
};

// The property list of a plug-in module: kind "SPEA", the interface version,
// the entry "PluginMain" and the plug-in's name, e.g.
//   [[gnu::used, gnu::section(".tspipl")]] static const auto gList =
//       hostpl::PluginPropertyList("TSIllustrator");
template <std::size_t NameSize>
constexpr auto PluginPropertyList(const char (&name)[NameSize]) {
  constexpr char kEntryName[] = "PluginMain";
  constexpr std::size_t kSize = kHeaderSize + PropertySize(4) + PropertySize(4) +
                                PropertySize(sizeof(kEntryName)) + PropertySize(NameSize);
  Writer<kSize> w(4);
  w.Text(kVendor, kKindKey, kKindPlugin, false);
  w.Int(kVendor, kInterfaceVersionKey, kInterfaceVersion);
  w.Text(kVendor, kEntryKey, kEntryName, true);
  w.Text(kVendor, kNameKey, std::string_view(name, NameSize - 1), true);
  return w.bytes;
}

// What a host needs of a property list.
struct Properties {
  std::string kind;  // "SPEA"
  std::int32_t interfaceVersion = -1;
  std::string entry;  // "PluginMain"
  std::string name;
};

// Reads a property list of `size` bytes. False with `error` set when it is
// malformed (a length past the end, a text without its zero, a number or
// kind of another size), lacks one of the four properties, or names another
// kind or interface version. Properties of other vendors and keys are
// skipped; nothing is read past `size`.
inline bool Read(const std::uint8_t* bytes, std::size_t size, Properties& out, std::string& error) {
  out = Properties();
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  };
  auto text = [&](std::size_t at, std::size_t length, std::string& value) {
    if (length == 0 || bytes[at + length - 1] != 0) return false;
    value.assign(reinterpret_cast<const char*>(bytes + at), length - 1);
    return value.find('\0') == std::string::npos;
  };
  if (size < kHeaderSize) {
    error = "property list too short";
    return false;
  }
  if (u32(0) != kListVersion) {
    error = "property list version " + std::to_string(u32(0)) + " is not 0";
    return false;
  }
  const std::uint32_t count = u32(4);
  std::size_t pos = kHeaderSize;
  bool kind = false, version = false, entry = false, name = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - pos < kPropertyHeaderSize) {
      error = "property " + std::to_string(i) + " runs past the list";
      return false;
    }
    std::string_view vendor(reinterpret_cast<const char*>(bytes + pos), 4);
    std::string key(reinterpret_cast<const char*>(bytes + pos + 4), 4);
    const std::uint32_t length = u32(pos + 12);
    pos += kPropertyHeaderSize;
    if (length > size - pos || Padded(length) > size - pos) {
      error = "property " + key + " runs past the list";
      return false;
    }
    const std::size_t at = pos;
    pos += Padded(length);
    if (vendor != kVendor) continue;
    if (key == kKindKey) {
      if (length != 4) {
        error = "property kind is not four characters";
        return false;
      }
      out.kind.assign(reinterpret_cast<const char*>(bytes + at), 4);
      kind = true;
    } else if (key == kInterfaceVersionKey) {
      if (length != 4) {
        error = "property ivrs is not a 32-bit number";
        return false;
      }
      out.interfaceVersion = static_cast<std::int32_t>(u32(at));
      version = true;
    } else if (key == kEntryKey) {
      if (!text(at, length, out.entry) || out.entry.empty()) {
        error = "property wx86 is not a zero-terminated name";
        return false;
      }
      entry = true;
    } else if (key == kNameKey) {
      if (!text(at, length, out.name)) {
        error = "property pinm is not a zero-terminated name";
        return false;
      }
      name = true;
    }
  }
  if (!kind || !version || !entry || !name) {
    error = std::string("property list lacks ") + (!kind      ? "kind"
                                                   : !version ? "ivrs"
                                                   : !entry   ? "wx86"
                                                              : "pinm");
    return false;
  }
  if (out.kind != kKindPlugin) {
    error = "module kind is \"" + out.kind + "\", not \"SPEA\"";
    return false;
  }
  if (out.interfaceVersion != kInterfaceVersion) {
    error = "module interface version is " + std::to_string(out.interfaceVersion) + ", not 2";
    return false;
  }
  return true;
}

}  // namespace hostpl
