// umessage flat form: flatten (version 4) and unflatten (versions 1 to 4).
//
// Packed integers are big-endian and prefix-coded: the number of leading
// 1-bits of the first byte is the number of bytes that follow; the bits after
// the 0-bit that ends them are the value's top bits. The writer uses the
// shortest form. 32-bit values (version, type codes, type_int values) are
// taken as unsigned, so they need at most 5 bytes; a 32-bit packed integer
// whose first byte is 0xF8 or above is never written and is rejected.
//
// Layout: version, string count S, S strings (64-bit packed length and raw
// bytes; every name and string value of the whole tree once, in ascending byte
// order, numbered from 1), then the body: [version 1: the string number of
// "what"], entry count E, and per entry the name's string number, the type
// (versions 3-4: code; 1-2: string number of "int", "float", "umessage",
// "bool" or "string"), [version 4: the is_array byte], value count N and the
// values (32-bit packed ints, 64-bit packed int64s, 8-byte little-endian
// doubles, bool bytes, string numbers, nested bodies).
//
// The reader treats damaged data as an error of the whole read (false, the
// message empty, the error logged): data that ends early; a count or length
// larger than the bytes left (checked before anything is allocated); more than
// 131072 entries in one body; nesting deeper than umessage::kMaxDepth levels;
// an unknown type; a string number outside the table; the add errors.
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include "utils/Log.h"
#include "utils/umessage.h"
#include "utils/umessage_collector.h"

namespace umessage_details {

namespace {

constexpr std::uint32_t kFlatVersion = 4;
constexpr std::uint64_t kMaxEntries = 131072;

// ---- writing --------------------------------------------------------------

// Appends to a string through a small staging buffer: growing the string
// by resizing would zero-fill every byte before writing it. Long byte runs
// (string contents) go to the string directly. Finish flushes the rest.
class ByteOut {
 public:
  // `hint`: the bytes likely needed; the string grows further as needed.
  ByteOut(std::string& s, std::size_t hint) : s_(s) { s_.reserve(s_.size() + hint); }
  ByteOut(const ByteOut&) = delete;
  ByteOut& operator=(const ByteOut&) = delete;

  void Finish() { Flush(); }

  void Room(std::size_t n) {
    if (static_cast<std::size_t>(stage_ + sizeof stage_ - p_) < n) Flush();
  }
  void Byte(unsigned char b) {
    Room(1);
    *p_++ = b;
  }
  void Bytes(const void* data, std::size_t n) {
    if (n > sizeof stage_ / 2) {
      Flush();
      s_.append(static_cast<const char*>(data), n);
      return;
    }
    Room(n);
    if (n) std::memcpy(p_, data, n);
    p_ += n;
  }
  void Packed(std::uint64_t v) {
    Room(9);
    if (v < 0x80) {
      *p_++ = static_cast<unsigned char>(v);
      return;
    }
    if (v < (std::uint64_t(1) << 14)) {  // most string numbers and counts
      p_[0] = static_cast<unsigned char>(0x80 | v >> 8);
      p_[1] = static_cast<unsigned char>(v);
      p_ += 2;
      return;
    }
    PackedLong(v);
  }
  void Double(double d) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    Room(8);
    for (int i = 0; i < 8; ++i) *p_++ = static_cast<unsigned char>(bits >> (8 * i));
  }

 private:
  // A value of three bytes or more, with room for nine made. Out of line, so
  // that the short forms stay inline where they are written.
  [[gnu::noinline]] void PackedLong(std::uint64_t v) {
    // Bytes that follow the first one, and the prefix of the first byte.
    int follow;
    unsigned prefix;
    if (v < (std::uint64_t(1) << 21)) {
      follow = 2, prefix = 0xC0;
    } else if (v < (std::uint64_t(1) << 28)) {
      follow = 3, prefix = 0xE0;
    } else if (v < (std::uint64_t(1) << 35)) {
      follow = 4, prefix = 0xF0;
    } else if (v < (std::uint64_t(1) << 42)) {
      follow = 5, prefix = 0xF8;
    } else if (v < (std::uint64_t(1) << 49)) {
      follow = 6, prefix = 0xFC;
    } else if (v < (std::uint64_t(1) << 56)) {
      follow = 7, prefix = 0xFE;
    } else {
      follow = 8, prefix = 0xFF;
    }
    *p_++ = static_cast<unsigned char>(prefix | (follow < 8 ? (v >> (8 * follow)) : 0));
    for (int i = follow - 1; i >= 0; --i) *p_++ = static_cast<unsigned char>(v >> (8 * i));
  }
  void Flush() {
    s_.append(reinterpret_cast<const char*>(stage_), static_cast<std::size_t>(p_ - stage_));
    p_ = stage_;
  }

  std::string& s_;
  unsigned char stage_[512];
  unsigned char* p_ = stage_;
};

inline int CompareBytes(std::string_view a, std::string_view b) noexcept {
  std::size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The distinct strings of a message tree, numbered in first-seen order, and
// the number of every occurrence in walk order.
class StringTable {
 public:
  // Empties the table, keeping its buffers for the next message.
  void Reset() {
    // A table far larger than the last message needed (a small message after
    // a large one) starts afresh rather than being cleared slot by slot.
    if (slots_.size() > 4096 || hashes_.size() * 8 < slots_.size()) {
      slots_.clear();
      slots_.shrink_to_fit();
    } else {
      std::fill(slots_.begin(), slots_.end(), 0);
    }
    strings_.clear();
    hashes_.clear();
    occurrences_.clear();
    sorted_.clear();
    rank_.clear();
    next_ = 0;
    bytes_ = 0;
  }

  void Collect(const umessage& m) {
    for (const auto& [name, values] : m.entries()) {
      Add(name);
      const dyn_array* a = values.get();
      if (auto* s = as_impl<ustring>(a)) {
        for (const ustring& v : s->values) Add(v);
      } else if (auto* n = as_impl<umessage::ptr>(a)) {
        for (const umessage::ptr& p : n->values) {
          if (p) Collect(*p);
        }
      }
    }
  }

  // Sorts the distinct strings; after it, Next() gives the final number of
  // each occurrence in walk order.
  void Sort() {
    // Each string's first 8 bytes as a big-endian number (zero padded) beside
    // its number: most pairs are ordered by one integer comparison, without
    // a look elsewhere.
    std::vector<std::pair<std::uint64_t, std::uint32_t>>& keyed = keyed_;
    keyed.resize(strings_.size());
    for (std::uint32_t i = 0; i < strings_.size(); ++i)
      keyed[i] = {entry_collector::name_key(strings_[i]), i};
    std::sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
      if (x.first != y.first) return x.first < y.first;
      return CompareBytes(strings_[x.second], strings_[y.second]) < 0;
    });
    std::vector<std::uint32_t>& order = sorted_;
    order.resize(keyed.size());
    for (std::size_t r = 0; r < keyed.size(); ++r) order[r] = keyed[r].second;
    rank_.resize(strings_.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) rank_[order[r]] = r + 1;
  }

  std::size_t size() const { return strings_.size(); }
  // The bytes of the distinct strings, with room for their lengths.
  std::size_t Bytes() const { return bytes_ + 2 * strings_.size(); }
  std::string_view SortedAt(std::size_t i) const { return strings_[sorted_[i]]; }
  std::uint64_t Next() { return rank_[occurrences_[next_++]]; }

 private:
  void Add(std::string_view s) {
    const std::size_t count = strings_.size();
    if (count * 2 >= slots_.size()) Grow();  // also the first time, with no slots
    std::uint64_t* const slots = slots_.data();
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t h = Hash(s);
    const std::uint64_t tag = h & ~std::uint64_t(0xFFFFFFFF);
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots[i];
      if (slot == 0) {
        slots[i] = tag | (count + 1);
        hashes_.push_back(h);
        occurrences_.push_back(static_cast<std::uint32_t>(count));
        strings_.push_back(s);
        bytes_ += s.size();
        return;
      }
      const auto k = static_cast<std::uint32_t>(slot);
      // The upper half of the hash is in the slot: strings that share it
      // and differ are rare enough to be told apart by their bytes alone.
      if ((slot ^ tag) >> 32 == 0 && SameBytes(strings_[k - 1], s)) {
        occurrences_.push_back(k - 1);
        return;
      }
    }
  }
  // Bytewise equality, inline: the strings are mostly short, and equal
  // whenever their hashes are.
  static bool SameBytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n < 8) {
      // Two overlapping halves, or the first, middle and last byte, which
      // are all the bytes of a string shorter than 4.
      if (n >= 4) return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
      return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
    }
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      if (load8(p + i) != load8(q + i)) return false;
    }
    return load8(p + n - 8) == load8(q + n - 8);
  }
  // A hash for this table only: eight bytes at a time, mixed by multiplying.
  // Long strings are hashed by their length and both ends: cheap, and equal
  // hashes are still confirmed by comparing the whole strings.
  static std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
  }
  static std::uint64_t HashBytes(const char* p, std::size_t n, std::uint64_t h) {
    for (; n >= 8; p += 8, n -= 8) h = Mix(h, load8(p));
    if (n >= 4) {
      h = Mix(h, std::uint64_t(load4(p)) << 32 | load4(p + n - 4));
    } else if (n > 0) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      h = Mix(h, std::uint64_t(u[0]) << 16 | std::uint64_t(u[n / 2]) << 8 | u[n - 1]);
    }
    return h;
  }
  static std::uint64_t Hash(std::string_view s) {
    const std::size_t n = s.size();
    std::uint64_t h = 0x243F6A8885A308D3u ^ n;
    if (n <= 64) {
      h = HashBytes(s.data(), n, h);
    } else {
      h = HashBytes(s.data(), 32, h);
      h = HashBytes(s.data() + n - 32, 32, h);
    }
    return Mix(h, n);
  }

  void Grow() {
    std::size_t cap = slots_.empty() ? 64 : slots_.size() * 2;
    slots_.assign(cap, 0);
    std::size_t mask = cap - 1;
    for (std::uint32_t k = 0; k < strings_.size(); ++k) {
      std::size_t i = hashes_[k] & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = (hashes_[k] & ~std::uint64_t(0xFFFFFFFF)) | (k + 1);
    }
  }

  std::vector<std::string_view> strings_;  // distinct, first-seen order
  std::vector<std::uint64_t> hashes_;
  // Per slot: the hash's upper 32 bits and the string's index + 1 below them;
  // 0 for an empty slot.
  std::vector<std::uint64_t> slots_;
  std::vector<std::uint32_t> occurrences_;  // walk order
  std::vector<std::uint32_t> sorted_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed_;
  std::vector<std::uint32_t> rank_;
  std::size_t next_ = 0;
  std::size_t bytes_ = 0;
};

void WriteBody(ByteOut& out, const umessage& m, StringTable& table) {
  static const umessage kEmpty;
  out.Packed(m.entries().size());
  for (const auto& [name, values] : m.entries()) {
    const dyn_array* a = values.get();
    out.Packed(table.Next());
    out.Packed(static_cast<std::uint32_t>(a->type_code));
    out.Byte(a->is_array ? 1 : 0);
    const std::size_t n = a->size();
    out.Packed(n);
    switch (a->element_code()) {
      case type_int:
        for (std::int32_t v : as_impl<std::int32_t>(a)->values)
          out.Packed(static_cast<std::uint32_t>(v));
        break;
      case type_int64:
        for (std::int64_t v : as_impl<std::int64_t>(a)->values)
          out.Packed(static_cast<std::uint64_t>(v));
        break;
      case type_double:
        for (double v : as_impl<double>(a)->values) out.Double(v);
        break;
      case type_bool:
        for (bool v : as_impl<bool>(a)->values) out.Byte(v ? 1 : 0);
        break;
      case type_string:
        for (std::size_t i = 0; i < n; ++i) out.Packed(table.Next());
        break;
      case type_message:
        for (const umessage::ptr& p : as_impl<umessage::ptr>(a)->values)
          WriteBody(out, p ? *p : kEmpty, table);
        break;
      default:
        break;
    }
  }
}

// ---- reading --------------------------------------------------------------

[[noreturn]] void Fail(const char* text) { throw std::runtime_error(text); }
[[noreturn]] void EndOfData() { Fail("umessage::unflatten() : unexpected end of data"); }

// Bytes in memory.
class MemorySource {
 public:
  MemorySource(const void* data, std::size_t size)
      : p_(static_cast<const unsigned char*>(data)), end_(p_ + size) {}
  static constexpr bool kKnownSize = true;
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
  unsigned char Byte() {
    if (p_ == end_) EndOfData();
    return *p_++;
  }
  void Bytes(unsigned char* out, std::size_t n) {
    if (n > Left()) EndOfData();
    std::memcpy(out, p_, n);
    p_ += n;
  }
  // The next n bytes in place when at least n are left, else null; Skip
  // moves past bytes taken from there.
  const unsigned char* Ahead(std::size_t n) const { return Left() >= n ? p_ : nullptr; }
  void Skip(std::size_t n) { p_ += n; }
  // n bytes that stay valid for the whole read.
  std::string_view View(std::size_t n, std::string&) {
    if (n > Left()) EndOfData();
    std::string_view v(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return v;
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

// Bytes from a stream buffer, taken one message's worth: nothing after the
// message is consumed. The bytes left are known when the buffer can seek.
class StreamSource {
 public:
  explicit StreamSource(std::streambuf& sb) : sb_(sb) {
    auto here = sb_.pubseekoff(0, std::ios::cur, std::ios::in);
    if (here != std::streampos(-1)) {
      auto end = sb_.pubseekoff(0, std::ios::end, std::ios::in);
      if (end != std::streampos(-1) && sb_.pubseekpos(here, std::ios::in) == here && end >= here) {
        left_ = static_cast<std::size_t>(end - here);
        known_ = true;
      }
    }
  }
  static constexpr bool kKnownSize = false;
  std::size_t Left() const { return known_ ? left_ : std::numeric_limits<std::size_t>::max(); }
  unsigned char Byte() {
    int c = sb_.sbumpc();
    if (c == std::char_traits<char>::eof()) EndOfData();
    if (known_) --left_;
    return static_cast<unsigned char>(c);
  }
  void Bytes(unsigned char* out, std::size_t n) {
    if (n > Left()) EndOfData();
    auto got = sb_.sgetn(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    if (got != static_cast<std::streamsize>(n)) EndOfData();
    if (known_) left_ -= n;
  }
  // The bytes are appended to `arena` in pieces, so a length larger than
  // what arrives never allocates more than what arrived plus one piece.
  std::string_view View(std::size_t n, std::string& arena) {
    if (n > Left()) EndOfData();
    std::size_t start = arena.size();
    constexpr std::size_t kPiece = 1 << 16;
    for (std::size_t done = 0; done < n;) {
      std::size_t piece = std::min(kPiece, n - done);
      arena.resize(start + done + piece);
      Bytes(reinterpret_cast<unsigned char*>(arena.data() + start + done), piece);
      done += piece;
    }
    return std::string_view(arena.data() + start, n);
  }

 private:
  std::streambuf& sb_;
  std::size_t left_ = 0;
  bool known_ = false;
};

// The value of a packed integer whose first byte `first` is 0x80 or above,
// with the bytes that follow it at p (eight readable bytes).
inline std::uint64_t UnpackLong(unsigned char first, const unsigned char* p) noexcept {
  const int follow = std::countl_one(first);  // 1..8
  std::uint64_t v = byteswap64(load8(reinterpret_cast<const char*>(p))) >> (8 * (8 - follow));
  if (follow < 7) v |= std::uint64_t(first & (0xFFu >> (follow + 1))) << (8 * follow);
  return v;
}

// Byte by byte, each byte checked against the end.
template <typename Source>
[[gnu::noinline]] std::uint64_t ReadPacked64Checked(Source& in) {
  unsigned char first = in.Byte();
  if (first < 0x80) return first;
  int follow = std::countl_one(first);  // 1..8
  std::uint64_t v = follow < 7 ? (first & (0xFFu >> (follow + 1))) : 0;
  for (int i = 0; i < follow; ++i) v = v << 8 | in.Byte();
  return v;
}

template <typename Source>
[[gnu::noinline]] std::uint32_t ReadPacked32Checked(Source& in) {
  unsigned char first = in.Byte();
  if (first < 0x80) return first;
  if (first >= 0xF8) Fail("umessage::unflatten() : invalid packed integer");
  int follow = std::countl_one(first);  // 1..4
  std::uint64_t v = first & (0xFFu >> (follow + 1));
  for (int i = 0; i < follow; ++i) v = v << 8 | in.Byte();
  return static_cast<std::uint32_t>(v);  // the low 32 bits
}

// A packed integer: read in place when the longest form fits in what is
// left, else through the checked reader. Several are read per entry, so the
// in-place path is inlined and the checked one is not.
template <typename Source>
[[gnu::always_inline]] inline std::uint64_t ReadPacked64(Source& in) {
  if constexpr (Source::kKnownSize) {
    // With the longest form's nine bytes at hand, no byte needs its own
    // end check.
    if (const unsigned char* p = in.Ahead(9)) {
      const unsigned char first = p[0];
      if (first < 0x80) {
        in.Skip(1);
        return first;
      }
      if (first < 0xC0) {
        in.Skip(2);
        return std::uint64_t(first & 0x3F) << 8 | p[1];
      }
      in.Skip(1 + static_cast<std::size_t>(std::countl_one(first)));
      return UnpackLong(first, p + 1);
    }
  }
  return ReadPacked64Checked(in);
}

// A 32-bit value is read as a 64-bit one whose form is at most 5 bytes long.
template <typename Source>
[[gnu::always_inline]] inline std::uint32_t ReadPacked32(Source& in) {
  if constexpr (Source::kKnownSize) {
    if (const unsigned char* p = in.Ahead(9)) {
      if (p[0] >= 0xF8) Fail("umessage::unflatten() : invalid packed integer");
      return static_cast<std::uint32_t>(ReadPacked64(in));  // the low 32 bits
    }
  }
  return ReadPacked32Checked(in);
}

}  // namespace

class flat_codec {
 public:
  static void Flatten(const umessage& m, std::string& out) {
    // The table's buffers stay with the thread, so flattening many messages
    // does not allocate them anew each time.
    thread_local StringTable table;
    table.Reset();
    table.Collect(m);
    table.Sort();
    ByteOut bytes(out, table.Bytes() + 64);
    bytes.Packed(kFlatVersion);
    bytes.Packed(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      std::string_view s = table.SortedAt(i);
      bytes.Packed(s.size());
      bytes.Bytes(s.data(), s.size());
    }
    WriteBody(bytes, m, table);
    bytes.Finish();
  }

  template <typename Source>
  static bool Unflatten(umessage& m, Source& in) {
    m.clear();
    try {
      std::uint32_t version = ReadPacked32(in);
      if (version == 0 || version > 4) return false;
      // The table's buffer stays with the thread (see Flatten).
      thread_local std::vector<std::string_view> table;
      table.clear();
      thread_local std::vector<std::uint8_t> names;
      Reader<Source> reader{in, version, table, names, {}, false};
      reader.ReadTable();
      reader.ReadBody(m, 0);
      return true;
    } catch (const std::exception& e) {
      m.clear();
      TSLOGF(tsu::kLogError, "umessage::unflatten") << e.what();
      return false;
    }
  }

 private:
  // Strings up to this length are checked as names when the table is read.
  static constexpr std::size_t kEagerNameCheck = 64;
  static constexpr std::uint8_t kUnchecked = 2;

  template <typename Source>
  struct Reader {
    // An entry as read: its name's number and its values (null for none).
    using Entry = std::pair<std::size_t, std::unique_ptr<dyn_array>>;

    Source& in;
    std::uint32_t version;
    std::vector<std::string_view>& table;
    // Per string: 1 when it is a valid entry name, 0 when not, kUnchecked
    // while not yet known.
    std::vector<std::uint8_t>& names;
    std::string arena;  // the strings' bytes when the source is a stream
    bool sorted;        // the table is in ascending byte order

    // At most `count` items of at least one byte each fit in what is left.
    std::size_t CheckCount(std::uint64_t count) {
      if (count > in.Left()) EndOfData();
      return static_cast<std::size_t>(count);
    }
    // Reserve for a checked count: exact in memory; with a stream of unknown
    // length, a small start and growth as the items arrive.
    std::size_t Reservation(std::size_t count) const {
      return Source::kKnownSize ? count : std::min<std::size_t>(count, 64);
    }

    void ReadTable() {
      ReadStrings();
      // Every short string is checked as a name once, in table order:
      // checking each when an entry uses it would visit the table at random
      // when the members come out of order. Long strings are nearly always
      // values, so one is checked only when an entry takes it as its name.
      names.resize(table.size());
      for (std::size_t i = 0; i < table.size(); ++i)
        names[i] = table[i].size() <= kEagerNameCheck ? valid_name(table[i]) : kUnchecked;
      sorted = true;
      for (std::size_t i = 1; i < table.size() && sorted; ++i)
        sorted = CompareBytes(table[i - 1], table[i]) < 0;
    }

    void ReadStrings() {
      std::size_t count = CheckCount(ReadPacked64(in));
      if constexpr (!Source::kKnownSize) {
        // Strings move into the arena as they arrive; views are taken after.
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        spans.reserve(Reservation(count));
        for (std::size_t i = 0; i < count; ++i) {
          std::size_t len = CheckCount(ReadPacked64(in));
          std::size_t start = arena.size();
          in.View(len, arena);
          spans.emplace_back(start, len);
        }
        table.reserve(spans.size());
        for (auto [start, len] : spans) table.emplace_back(arena.data() + start, len);
      } else {
        table.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
          std::size_t len = CheckCount(ReadPacked64(in));
          table.push_back(in.View(len, arena));
        }
      }
    }

    // A string number, checked against the table.
    std::size_t Index() {
      std::uint64_t k = ReadPacked64(in);
      if (k == 0 || k > table.size()) Fail("string not found");
      return static_cast<std::size_t>(k);
    }
    std::string_view String() { return table[Index() - 1]; }

    // Whether table string k is a valid entry name.
    bool ValidName(std::size_t k) {
      std::uint8_t& known = names[k - 1];
      if (known == kUnchecked) known = valid_name(table[k - 1]);
      return known != 0;
    }

    std::int32_t Type() {
      std::uint32_t code;
      if (version >= 3) {
        code = ReadPacked32(in);
      } else {
        std::string_view name = String();
        code = name == "int"        ? type_int
               : name == "float"    ? type_double
               : name == "umessage" ? type_message
               : name == "bool"     ? type_bool
               : name == "string"   ? type_string
                                    : type_null;
      }
      if (code < type_int || code > type_int64) Fail("unknown type!");
      return static_cast<std::int32_t>(code);
    }

    // With a sorted table, string numbers order names as their bytes do and
    // are one per distinct name. Entries then come in ascending numbers (as
    // flatten writes them) and go straight into the message; at the first
    // that does not (a repeat, or a writer with another order) the collector
    // takes over, keyed by the numbers. Otherwise (a table in another order,
    // or the "what" of version 1, which has no number of its own) the
    // entries are collected in the order they come, keyed by their names,
    // and sorted once at the end. A repeated name of another type that the
    // collector finds only at the end came before any later error, so its
    // error is the one reported.
    void ReadBody(umessage& m, int depth) {
      if (depth > umessage::kMaxDepth) Fail("umessage::unflatten() : nesting too deep");
      std::string_view what;
      if (version == 1) what = String();
      std::uint64_t count = ReadPacked64(in);
      if (count > kMaxEntries) Fail("umessage::unflatten() : too many entry");
      CheckCount(count);
      if (sorted && what.empty()) {
        ReadInOrder(m, count, depth);
        return;
      }
      entry_collector entries(entry_collector::repeats::merged);
      if (!what.empty())
        entries.merge("what", entry_collector::name_key("what"), one_value(ustring(what)));
      entries.reserve(entries.size() + Reservation(count));
      Collect(entries, m, count, depth);
    }

    void ReadInOrder(umessage& m, std::uint64_t count, int depth) {
      umessage::entry_vector built;
      built.reserve(Reservation(count));
      std::size_t last = 0;  // the number of the last entry's name; numbers start at 1
      for (std::uint64_t e = 0; e < count; ++e) {
        auto [k, values] = ReadEntry(depth);
        if (!values) continue;
        if (k <= last) {
          // The collector takes the entries so far (in order, so each is
          // appended), then this one and the rest.
          entry_collector entries(entry_collector::repeats::merged, &table);
          entries.reserve(built.size() + 1 + Reservation(count - e - 1));
          for (auto& entry : built) entries.merge({}, Number(entry.first), std::move(entry.second));
          built.clear();
          Collect(entries, m, count - e - 1, depth, {k, std::move(values)});
          return;
        }
        const std::string_view name = table[k - 1];
        built.emplace_back(std::piecewise_construct,
                           std::forward_as_tuple(name.data(), name.size()),
                           std::forward_as_tuple(std::move(values)));
        last = k;
      }
      // A reader that did not know the count grew the vector by doubling,
      // and entries without values take no place: the message keeps only
      // what it holds.
      if (built.capacity() - built.size() > built.size() / 8) built.shrink_to_fit();
      entry_collector::adopt(m, std::move(built));
    }

    // The number of a name taken from the (sorted) table.
    std::size_t Number(std::string_view name) const {
      auto it = std::lower_bound(
          table.begin(), table.end(), name,
          [](std::string_view a, std::string_view b) { return CompareBytes(a, b) < 0; });
      return static_cast<std::size_t>(it - table.begin()) + 1;
    }

    // Gives the collector `first` (an entry read already, if any) and `count`
    // more entries, then hands them to m.
    void Collect(entry_collector& entries, umessage& m, std::uint64_t count, int depth,
                 Entry first = {}) {
      auto merge = [&](Entry entry) {
        auto& [k, values] = entry;
        if (!values) return;
        if (entries.exact()) {
          entries.merge({}, k, std::move(values));
        } else {
          std::string_view name = table[k - 1];
          entries.merge(name, entry_collector::name_key(name), std::move(values));
        }
      };
      try {
        merge(std::move(first));
        for (std::uint64_t e = 0; e < count; ++e) merge(ReadEntry(depth));
      } catch (...) {
        umessage dropped;
        entries.finish(dropped);
        throw;
      }
      entries.finish(m);
    }

    // One entry: its name's number and its values, which n adds of their
    // type would store (null when it has none).
    Entry ReadEntry(int depth) {
      std::size_t k = Index();
      std::int32_t type = Type();
      bool flag = version >= 4 && in.Byte() != 0;
      std::size_t n = CheckCount(ReadPacked64(in));
      switch (type) {
        case type_int:
          return {k, Values<std::int32_t>(
                         k, n, flag, [&] { return static_cast<std::int32_t>(ReadPacked32(in)); })};
        case type_int64:
          return {k, Values<std::int64_t>(
                         k, n, flag, [&] { return static_cast<std::int64_t>(ReadPacked64(in)); })};
        case type_double:
          return {k, Values<double>(k, n, flag, [&] {
                    unsigned char b[8];
                    in.Bytes(b, 8);
                    std::uint64_t bits = load8(reinterpret_cast<const char*>(b));
                    if constexpr (std::endian::native == std::endian::big) bits = byteswap64(bits);
                    return std::bit_cast<double>(bits);
                  })};
        case type_bool:
          return {k, Values<bool>(k, n, flag, [&] { return in.Byte() != 0; })};
        case type_string:
          return {k, Values<ustring>(k, n, flag, [&] { return String(); })};
        case type_message:
          return {k, Values<umessage::ptr>(k, n, flag, [&] {
                    auto nested = make_message();
                    ReadBody(*nested, depth + 1);
                    return nested;
                  })};
        default:
          return {k, nullptr};
      }
    }

    // Reads n values, each built in place from what `read` gives; null for
    // none.
    template <typename T, typename F>
    std::unique_ptr<dyn_array> Values(std::size_t k, std::size_t n, bool flag, F read) {
      if (n == 0) return nullptr;
      auto fresh = std::make_unique<dyn_array_impl<T>>();
      fresh->values.reserve(Reservation(n));
      for (std::size_t i = 0; i < n; ++i) fresh->values.emplace_back(read());
      if (!ValidName(k)) throw std::invalid_argument("empty or invalid name");
      fresh->is_array = flag || n > 1;
      return fresh;
    }
  };
};

}  // namespace umessage_details

void umessage::flatten(std::string& out) const {
  umessage_details::flat_codec::Flatten(*this, out);
}

void umessage::flatten(std::ostream& out) const {
  std::string bytes;
  flatten(bytes);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool umessage::unflatten(const void* data, std::size_t size) {
  umessage_details::MemorySource source(data, size);
  return umessage_details::flat_codec::Unflatten(*this, source);
}

bool umessage::unflatten(std::istream& in) {
  clear();
  std::istream::sentry ok(in, true);
  if (!ok || !in.rdbuf()) {
    TSLOGF(tsu::kLogError, "umessage::unflatten") << "invalid stream";
    return false;
  }
  umessage_details::StreamSource source(*in.rdbuf());
  bool result = umessage_details::flat_codec::Unflatten(*this, source);
  if (!result) in.setstate(std::ios::failbit);
  return result;
}
