// entry_collector: how the two readers (text and flat form) build a message.
//
// A message keeps its entries sorted by name. Adding each entry at its sorted
// place as it is read costs a move of every later entry once names arrive out
// of order, so a wide object in reverse or random order would take quadratic
// time. The collector gathers the entries of one message in arrival order
// instead and sorts them once, when they are handed to the message (finish):
// nothing to do for names that came in order, a reversal for names that came
// in reverse order, else a radix sort of their keys (see below; exact keys
// that lie close together take one slot each instead), in O(n) plus the
// comparisons of names that share their first 8 bytes.
//
// Repeated names. While the names arrive in one direction, ascending or
// descending, a repeat is found at once: the new name is compared with the
// last one and, only when it lies inside the range seen so far, searched for
// by bisection. Once the order is mixed, looking each name up would cost a
// random memory access per member (a hash index of a million names is far
// larger than the caches), so the check waits for finish: the names are
// sorted anyway, and equal names then sit side by side, in arrival order.
// What a repeat means is the reader's choice (`repeats`):
//  - rejected (text form): a name used twice in one object is an error at the
//    member that repeats it. The reader asks taken() at each name; once the
//    check waits, taken() keeps the member (with the line to report, and with
//    no values for a member that adds nothing, as a null one) and finish()
//    reports the first repeat in arrival order, keeping only the members
//    before it, which is what an immediate check would have left.
//  - merged (flat form): values of a repeated name join its entry, which
//    becomes an array; another type is the error "incompatible type". Once
//    the check waits, finish() joins the repeats in arrival order.
// A reader that fails before finish calls it anyway (and drops the message
// when it must): a repeat found there came before the failure, so its error
// is the one to report.
//
// Keys: every entry carries a 64-bit key that orders as the names do. By
// default it is the name's first 8 bytes as a big-endian number, zero padded
// (name_key): a smaller key means a smaller name, equal keys are settled by
// comparing the names. A reader whose numbers for names already order them
// and are one per distinct name (the flat form's sorted string table) passes
// them instead, with the table (`names_by_key`: key k names table[k - 1]):
// then the keys alone decide, and the names are written into the entries at
// finish, in key order. Reading a name when its entry arrives would visit the
// table at random when the members come out of order.
//
// The keys of all collectors of a thread live in one stack of its own: the
// readers recurse, and only the innermost collector grows while a nested
// message is read, so nested collectors push their keys above their parent's
// and drop them when they end. Collectors therefore must end in reverse order
// of their start (as objects on the stack do).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/umessage.h"

namespace umessage_details {

// The order of entry names: unsigned bytes, a prefix first. Names are short,
// so a plain loop does better than calling memcmp.
inline int compare_names(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Bytes of a name, read without regard to alignment: a whole 8-byte word,
// or 4 bytes.
inline std::uint64_t load8(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline std::uint32_t load4(const char* p) noexcept {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
// The bytes of a word read from memory in the opposite order: on this
// little-endian system, the first byte becomes the most significant.
static_assert(std::endian::native == std::endian::little);
inline std::uint64_t byteswap64(std::uint64_t w) noexcept { return __builtin_bswap64(w); }
inline std::uint32_t byteswap32(std::uint32_t w) noexcept { return __builtin_bswap32(w); }

// Whether a word holds the byte '/' or '?' (exact: the zero-byte test has no
// false positives when only its existence is asked).
inline bool has_path_byte(std::uint64_t w) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const std::uint64_t slash = w ^ (kOnes * '/'), query = w ^ (kOnes * '?');
  return (((slash - kOnes) & ~slash) | ((query - kOnes) & ~query)) & kHighs;
}

// Whether `name` may name an entry: not empty, neither "/" nor "?" in it.
// Sixteen bytes at a time where the processor compares that many at once,
// else eight; the last piece overlaps the one before. A name shorter than 8
// is read as two overlapping halves or, below 4 bytes, as its first, middle
// and last byte, which are all its bytes.
inline bool valid_name(std::string_view name) noexcept {
  const std::size_t n = name.size();
  const char* p = name.data();
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i slash = _mm_set1_epi8('/'), query = _mm_set1_epi8('?');
    auto clean = [&](const char* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, query))) ==
             0;
    };
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      if (!clean(p + i)) return false;
    }
    return clean(p + n - 16);
  }
#endif
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (has_path_byte(load8(p + i))) return false;
    }
    return !has_path_byte(load8(p + n - 8));
  }
  if (n >= 4) return !has_path_byte(std::uint64_t(load4(p)) << 32 | load4(p + n - 4));
  if (n == 0) return false;
  auto bad = [](char c) { return c == '/' || c == '?'; };
  return !bad(p[0]) && !bad(p[n / 2]) && !bad(p[n - 1]);
}

class entry_collector {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  enum class repeats : std::uint8_t { rejected, merged };

  explicit entry_collector(repeats policy,
                           const std::vector<std::string_view>* names_by_key = nullptr);
  ~entry_collector();
  entry_collector(const entry_collector&) = delete;
  entry_collector& operator=(const entry_collector&) = delete;

  // The default key of a name: its first 8 bytes, big-endian, zero padded.
  static std::uint64_t name_key(std::string_view name) noexcept {
    const std::size_t n = name.size();
    const char* p = name.data();
    if (n >= 8) return byteswap64(load8(p));
    if (n >= 4) {
      // The first 4 bytes and the last 4, each at its place; where they
      // overlap they agree.
      return std::uint64_t(byteswap32(load4(p))) << 32 | std::uint64_t(byteswap32(load4(p + n - 4)))
                                                             << (64 - 8 * n);
    }
    if (n == 0) return 0;
    auto at = [p](std::size_t i) {
      return std::uint64_t(static_cast<unsigned char>(p[i])) << (56 - 8 * i);
    };
    return at(0) | at(n / 2) | at(n - 1);
  }

  // Gives the empty message `m` entries built elsewhere, unique and in name
  // order (a reader whose members came in order needs no collector).
  static void adopt(umessage& m, umessage::entry_vector&& entries) noexcept {
    m.entries_ = std::move(entries);
  }

  bool exact() const noexcept { return exact_; }
  // The entries (and kept members) collected so far.
  std::size_t size() const noexcept { return entries_.size(); }
  // Room for `n` entries in all.
  void reserve(std::size_t n);

  // ---- rejected repeats (text form) ----------------------------------------
  // At a member's name, before its value is read: true when an entry of that
  // name was collected already. Once the order is mixed the answer is false:
  // the member is kept, with its line (`line()`, asked only then), for
  // finish to check.
  template <typename Line>
  bool taken(std::string_view name, Line line) {
    key_ = name_key(name);
    if (order_ != kMixed) return Find(name, key_) != npos;
    line_ = line();
    Keep(name);
    return false;
  }
  // Adds the values of the member named last (`name` is that name): its
  // entry, whose position is the answer. Throws std::invalid_argument "empty
  // or invalid name" (nothing added) for an invalid name.
  std::size_t append(std::string_view name, std::unique_ptr<dyn_array> values) {
    if (!valid_name(name)) throw std::invalid_argument("empty or invalid name");
    if (pending_) {
      pending_ = false;
      entries_.back().second = std::move(values);
      return entries_.size() - 1;
    }
    return Next(name, key_) ? PushNext(name, key_, std::move(values))
                            : Push(name, key_, std::move(values));
  }

  // ---- merged repeats (flat form) ------------------------------------------
  // Adds values under a name known to be valid: a new entry, or joined to the
  // entry of that name (which becomes an array; another type throws
  // std::logic_error "incompatible type"). Once the order is mixed, repeats
  // are joined by finish. With exact keys the name is taken from the table
  // at finish, and `name` is not used (pass an empty one).
  void merge(std::string_view name, std::uint64_t key, std::unique_ptr<dyn_array> values) {
    if (Next(name, key)) {
      PushNext(name, key, std::move(values));
    } else {
      Merge(name, key, std::move(values));
    }
  }

  // The values of the entry at `pos`, and a way to put another array there.
  dyn_array* values(std::size_t pos) noexcept { return entries_[pos].second.get(); }
  void replace(std::size_t pos, std::unique_ptr<dyn_array> values) noexcept {
    entries_[pos].second = std::move(values);
  }

  // Hands the entries, sorted by name, to `m` in place of what it held; the
  // collector is empty afterwards. Rejected repeats: 0 when no name was
  // repeated, else the line of the first member that repeated one, and only
  // the members before it go to `m`. Merged repeats: 0; a repeat of another
  // type throws std::logic_error "incompatible type", `m` unchanged.
  std::uint64_t finish(umessage& m);

 private:
  enum Order : std::uint8_t { kAscending, kDescending, kMixed };
  struct SortItem {
    std::uint64_t key;
    std::size_t pos;
  };

  std::uint64_t Key(std::size_t pos) const noexcept { return (*keys_)[base_ + pos]; }
  // The entry at `pos` against (name, key): below 0, 0 or above 0.
  int Compare(std::size_t pos, std::string_view name, std::uint64_t key) const noexcept {
    const std::uint64_t k = Key(pos);
    if (k != key) return k < key ? -1 : 1;
    return exact_ ? 0 : compare_names(entries_[pos].first, name);
  }
  // While the order is not mixed: the position of the entry, or npos.
  std::size_t Find(std::string_view name, std::uint64_t key) const noexcept {
    const std::size_t n = entries_.size();
    if (n == 0) return npos;
    // Past the last name in the direction the names run: new.
    const int c = Compare(n - 1, name, key);
    if (c == 0) return n - 1;
    if (n == 1 || (order_ == kAscending ? c < 0 : c > 0)) return npos;
    return Bisect(name, key);
  }
  std::size_t Bisect(std::string_view name, std::uint64_t key) const noexcept;
  // Whether the names have come in ascending order so far and `key` is above
  // the last one's: the most common case, which needs no more than that.
  bool Next(std::string_view name, std::uint64_t key) const noexcept {
    const std::size_t n = entries_.size();
    return order_ == kAscending && n > 0 && Compare(n - 1, name, key) < 0;
  }
  // Appends an entry that Next() has placed after the others.
  std::size_t PushNext(std::string_view name, std::uint64_t key,
                       std::unique_ptr<dyn_array> values) {
    if (keys_->size() == keys_->capacity()) keys_->reserve(keys_->size() * 2 + 16);
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name.data(), name.size()),
                          std::forward_as_tuple(std::move(values)));
    keys_->push_back(key);
    return entries_.size() - 1;
  }
  void Merge(std::string_view name, std::uint64_t key, std::unique_ptr<dyn_array> values);
  void Keep(std::string_view name);
  std::size_t Push(std::string_view name, std::uint64_t key, std::unique_ptr<dyn_array> values);
  std::vector<SortItem> SortItems() const;
  bool SameName(const SortItem& a, const SortItem& b) const noexcept {
    return a.key == b.key &&
           (exact_ || compare_names(entries_[a.pos].first, entries_[b.pos].first) == 0);
  }
  std::uint64_t FinishMixed(umessage& m);
  bool FinishDense(umessage& m);
  // Hands the entries of items[0..kept) to `m` in that order.
  void Gather(umessage& m, const std::vector<SortItem>& items, std::size_t kept);
  // With exact keys: writes the entry's name, the table's string of `key`.
  void Name(umessage::entry& entry, std::uint64_t key) const;
  void Reset() noexcept;

  umessage::entry_vector entries_;              // arrival order
  std::vector<std::uint64_t>* keys_;            // the thread's key stack; ours from base_
  const std::vector<std::string_view>* table_;  // exact keys: key k names (*table_)[k - 1]
  std::size_t base_;
  // Rejected repeats: the key and line of the member named last; once the
  // order is mixed, the line of each member from `waiting_` on (the first one
  // not checked by taken), and whether the last one still waits for values.
  std::uint64_t key_ = 0;
  std::uint64_t line_ = 0;
  std::vector<std::uint64_t> lines_;
  std::size_t waiting_ = npos;
  bool pending_ = false;
  Order order_ = kAscending;  // with one entry or none: either
  repeats policy_;
  bool exact_;
};

// A value array holding one value.
template <typename T>
std::unique_ptr<dyn_array> one_value(T&& value) {
  auto a = std::make_unique<dyn_array_impl<std::decay_t<T>>>();
  a->values.push_back(std::forward<T>(value));
  return a;
}

// Adds an element of the array entry `name` (text form): the first one
// creates the entry (marked as an array; `pos` tells where it is), the
// others join it.
template <typename T>
void push_element(entry_collector& entries, std::string_view name, std::size_t& pos, T&& value) {
  using V = std::decay_t<T>;
  if (pos == entry_collector::npos) {
    auto created = std::make_unique<dyn_array_impl<V>>();
    created->is_array = true;
    created->values.push_back(std::forward<T>(value));
    pos = entries.append(name, std::move(created));
  } else {
    as_impl<V>(entries.values(pos))->values.push_back(std::forward<T>(value));
  }
}

// Turns the integer array entry at `pos` (text form) into an array of
// doubles holding the same values, for an array whose first real number comes
// after integers.
inline void ints_become_doubles(entry_collector& entries, std::size_t pos) {
  const auto& ints = as_impl<std::int32_t>(entries.values(pos))->values;
  auto reals = std::make_unique<dyn_array_impl<double>>();
  reals->is_array = true;
  reals->values.reserve(ints.size());
  for (std::int32_t v : ints) reals->values.push_back(static_cast<double>(v));
  entries.replace(pos, std::move(reals));
}

}  // namespace umessage_details
