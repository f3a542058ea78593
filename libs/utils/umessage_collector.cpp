// entry_collector: gathering a message's entries in any order (see the header).
#include "utils/umessage_collector.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace umessage_details {

namespace {

// The key stack of the thread. After a very wide message it is given back
// rather than kept for the thread's whole life.
constexpr std::size_t kKeepKeys = std::size_t(1) << 16;

std::vector<std::uint64_t>& KeyStack() {
  thread_local std::vector<std::uint64_t> keys;
  return keys;
}

template <typename T>
void JoinAs(dyn_array& into, dyn_array& from) {
  auto& to = static_cast<dyn_array_impl<T>&>(into).values;
  auto& more = static_cast<dyn_array_impl<T>&>(from).values;
  // Grown by doubling: a name repeated entry after entry must not copy its
  // values each time.
  const std::size_t need = to.size() + more.size();
  if (need > to.capacity()) to.reserve(std::max(need, 2 * to.capacity()));
  for (T& v : more) to.push_back(std::move(v));
}

// Appends the values of `from` to `into`, as adding them one by one would:
// only into an array of the same type, which then is an array.
void Join(dyn_array& into, dyn_array& from) {
  const std::int32_t code = from.element_code();
  if (into.element_code() != code || into.type_code != code)
    throw std::logic_error("incompatible type");
  switch (code) {
    case type_int:
      JoinAs<std::int32_t>(into, from);
      break;
    case type_bool:
      JoinAs<bool>(into, from);
      break;
    case type_double:
      JoinAs<double>(into, from);
      break;
    case type_string:
      JoinAs<ustring>(into, from);
      break;
    case type_message:
      JoinAs<std::shared_ptr<umessage>>(into, from);
      break;
    case type_int64:
      JoinAs<std::int64_t>(into, from);
      break;
    default:
      break;
  }
  into.is_array = true;
}

}  // namespace

entry_collector::entry_collector(repeats policy, const std::vector<std::string_view>* names_by_key)
    : keys_(&KeyStack()),
      table_(names_by_key),
      base_(keys_->size()),
      policy_(policy),
      exact_(names_by_key != nullptr) {}

entry_collector::~entry_collector() { Reset(); }

void entry_collector::Reset() noexcept {
  entries_.clear();
  lines_.clear();
  line_ = 0;
  key_ = 0;
  waiting_ = npos;
  pending_ = false;
  order_ = kAscending;
  keys_->resize(base_);
  if (base_ == 0 && keys_->capacity() > kKeepKeys) {
    keys_->clear();
    keys_->shrink_to_fit();
  }
}

void entry_collector::reserve(std::size_t n) {
  entries_.reserve(n);
  // The stack is shared with nested collectors: grown by doubling.
  if (base_ + n > keys_->capacity()) keys_->reserve(std::max(base_ + n, 2 * keys_->capacity()));
}

std::size_t entry_collector::Push(std::string_view name, std::uint64_t key,
                                  std::unique_ptr<dyn_array> values) {
  const std::size_t n = entries_.size();
  Order order = order_;
  if (n > 0 && order != kMixed) {
    // An equal name never comes here from the readers; should it, the check
    // at finish deals with it.
    const int c = Compare(n - 1, name, key);
    const Order direction = c < 0 ? kAscending : c > 0 ? kDescending : kMixed;
    order = (n == 1 || direction == order) ? direction : kMixed;
  }
  // Everything that can fail comes first, so a failure leaves no trace.
  const bool lined = policy_ == repeats::rejected && order_ == kMixed;
  if (lined && lines_.size() == lines_.capacity()) lines_.reserve(lines_.size() * 2 + 16);
  if (keys_->size() == keys_->capacity()) keys_->reserve(keys_->size() * 2 + 16);
  entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name.data(), name.size()),
                        std::forward_as_tuple(std::move(values)));
  keys_->push_back(key);
  if (lined) {
    lines_.push_back(line_);
  } else if (order == kMixed) {
    waiting_ = n + 1;  // this entry was checked; the next ones wait
  }
  order_ = order;
  return n;
}

// Keeps the member named last for the check at finish; its values come
// with append.
void entry_collector::Keep(std::string_view name) {
  Push(name, key_, nullptr);
  pending_ = true;
}

void entry_collector::Merge(std::string_view name, std::uint64_t key,
                            std::unique_ptr<dyn_array> values) {
  if (order_ != kMixed) {
    const std::size_t pos = Find(name, key);
    if (pos != npos) {
      Join(*entries_[pos].second, *values);
      return;
    }
  }
  Push(name, key, std::move(values));
}

std::size_t entry_collector::Bisect(std::string_view name, std::uint64_t key) const noexcept {
  std::size_t lo = 0, hi = entries_.size();
  const bool descending = order_ == kDescending;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    int c = Compare(mid, name, key);
    if (descending) c = -c;
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      return mid;
    }
  }
  return npos;
}

// The items (key, position) of all entries in name order, arrival order among
// equal names.
std::vector<entry_collector::SortItem> entry_collector::SortItems() const {
  const std::size_t n = entries_.size();
  std::vector<SortItem> items(n);
  auto by_name = [this](const SortItem& a, const SortItem& b) {
    if (!exact_) {
      const int c = compare_names(entries_[a.pos].first, entries_[b.pos].first);
      if (c != 0) return c < 0;
    }
    return a.pos < b.pos;
  };
  // Few items sort faster by comparison; the radix sort counts in 32 bits.
  if (n < 256 || n > 0xFFFFFFFFu) {
    for (std::size_t pos = 0; pos < n; ++pos) items[pos] = {Key(pos), pos};
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
      if (a.key != b.key) return a.key < b.key;
      return by_name(a, b);
    });
    return items;
  }
  // By key, keeping the order of equal keys: least significant digit first,
  // 11 bits a pass, only over the digits in which some keys differ (names
  // share their first bytes, short names end in zero bytes, string numbers
  // are small). One pass over the keys counts every digit.
  constexpr int kBits = 11;
  constexpr int kDigits = (64 + kBits - 1) / kBits;
  constexpr std::size_t kBuckets = std::size_t(1) << kBits;
  constexpr std::uint64_t kMask = kBuckets - 1;
  std::vector<std::uint32_t> counts(kDigits * kBuckets, 0);
  std::uint64_t differ = 0;
  const std::uint64_t first = Key(0);
  for (std::size_t pos = 0; pos < n; ++pos) {
    const std::uint64_t k = Key(pos);
    differ |= k ^ first;
    for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + ((k >> (d * kBits)) & kMask)];
  }
  std::vector<SortItem> other;
  bool placed = false;  // whether `items` holds every item yet
  for (int d = 0; d < kDigits; ++d) {
    const int shift = d * kBits;
    if (((differ >> shift) & kMask) == 0) continue;
    std::uint32_t* count = &counts[d * kBuckets];
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t c = count[b];
      count[b] = start;
      start += c;
    }
    if (!placed) {
      for (std::size_t pos = 0; pos < n; ++pos) {
        const std::uint64_t k = Key(pos);
        items[count[(k >> shift) & kMask]++] = {k, pos};
      }
      placed = true;
      continue;
    }
    other.resize(n);
    for (const SortItem& item : items) other[count[(item.key >> shift) & kMask]++] = item;
    items.swap(other);
  }
  if (!placed) {
    for (std::size_t pos = 0; pos < n; ++pos) items[pos] = {first, pos};
  }
  if (exact_) return items;
  // Names that share their key (their first 8 bytes) still need their order.
  for (auto run = items.begin(); run != items.end();) {
    auto end = run + 1;
    while (end != items.end() && end->key == run->key) ++end;
    if (end - run > 1) std::sort(run, end, by_name);
    run = end;
  }
  return items;
}

void entry_collector::Gather(umessage& m, const std::vector<SortItem>& items, std::size_t kept) {
  umessage::entry_vector sorted;
  sorted.reserve(kept);
  // The entries are read in random order: ask for them a little ahead.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < kept; ++i) {
    if (i + kAhead < kept) __builtin_prefetch(&entries_[items[i + kAhead].pos]);
    sorted.push_back(std::move(entries_[items[i].pos]));
  }
  if (exact_) {
    for (std::size_t i = 0; i < kept; ++i) Name(sorted[i], items[i].key);
  }
  m.entries_ = std::move(sorted);
}

void entry_collector::Name(umessage::entry& entry, std::uint64_t key) const {
  const std::string_view name = (*table_)[static_cast<std::size_t>(key - 1)];
  entry.first.assign(name);  // the name is empty until now: no block to give back
}

bool entry_collector::FinishDense(umessage& m) {
  // Exact keys that lie close together (string numbers of one message, most
  // of the time) need no sort: one slot per key, filled in arrival order.
  const std::size_t n = entries_.size();
  if (!exact_ || policy_ != repeats::merged || n > 0xFFFFFFFEu) return false;
  std::uint64_t lo = Key(0), hi = Key(0);
  for (std::size_t pos = 1; pos < n; ++pos) {
    lo = std::min(lo, Key(pos));
    hi = std::max(hi, Key(pos));
  }
  if (hi - lo >= 4 * static_cast<std::uint64_t>(n)) return false;
  std::vector<std::uint32_t> first(static_cast<std::size_t>(hi - lo) + 1, 0);
  for (std::size_t pos = 0; pos < n; ++pos) {
    std::uint32_t& f = first[static_cast<std::size_t>(Key(pos) - lo)];
    if (f == 0) {
      f = static_cast<std::uint32_t>(pos + 1);
    } else {
      Join(*entries_[f - 1].second, *entries_[pos].second);
    }
  }
  std::vector<SortItem> items;
  items.reserve(n);
  for (std::size_t slot = 0; slot < first.size(); ++slot) {
    if (first[slot] != 0) items.push_back({lo + slot, first[slot] - std::size_t(1)});
  }
  Gather(m, items, items.size());
  return true;
}

std::uint64_t entry_collector::FinishMixed(umessage& m) {
  if (FinishDense(m)) return 0;
  std::vector<SortItem> items = SortItems();

  // Runs of equal names. Rejected repeats: the first member after the first
  // one with values repeats its name; the earliest such member of all cuts
  // the message. Merged repeats: the run joins into its first entry.
  std::size_t cut = npos;
  std::size_t kept = 0;
  for (std::size_t begin = 0, end; begin < items.size(); begin = end) {
    end = begin + 1;
    while (end < items.size() && SameName(items[begin], items[end])) ++end;
    if (policy_ == repeats::merged) {
      dyn_array& first = *entries_[items[begin].pos].second;
      for (std::size_t i = begin + 1; i < end; ++i) Join(first, *entries_[items[i].pos].second);
      items[kept++] = items[begin];
      continue;
    }
    std::size_t first = begin;
    while (first < end && !entries_[items[first].pos].second) ++first;
    if (first + 1 < end) cut = std::min(cut, items[first + 1].pos);
  }
  if (policy_ == repeats::rejected) {
    for (const SortItem& item : items) {
      if (item.pos < cut && entries_[item.pos].second) items[kept++] = item;
    }
  }
  Gather(m, items, kept);
  if (cut == npos) return 0;
  // Members before `waiting_` were checked when they came, so a repeat is
  // never among them.
  return cut >= waiting_ && cut - waiting_ < lines_.size() ? lines_[cut - waiting_] : line_;
}

std::uint64_t entry_collector::finish(umessage& m) {
  std::uint64_t line = 0;
  if (order_ == kMixed) {
    line = FinishMixed(m);
  } else {
    if (exact_) {
      for (std::size_t pos = 0; pos < entries_.size(); ++pos) Name(entries_[pos], Key(pos));
    }
    if (order_ == kDescending) std::reverse(entries_.begin(), entries_.end());
    // A reader that did not know the count grew the vector by doubling: the
    // message keeps only what it holds.
    if (entries_.capacity() - entries_.size() > entries_.size() / 8) entries_.shrink_to_fit();
    m.entries_ = std::move(entries_);
  }
  Reset();
  return line;
}

}  // namespace umessage_details
