/*
 * Implements the writer and reader of the keyed stream format. UKeyOutStream writes each field's
 * header and value to a seekable ostream; records and arrays are opened with a zero long-form
 * length that end() overwrites in place once the content size is known. UKeyInStream either copies
 * the whole stream into memory at construction or seeks and reads per field, and keeps a stack of
 * Frames, one per open level, each holding its byte range and read position. Record fields are
 * found through a per-frame index built lazily up to the first repeated key, so keyed reads do not
 * advance, while array reads consume elements in order. The shared seen_ bitset is set only while
 * BuildIndex runs and is cleared before it returns or rethrows.
 */
#include "utils/UKeyStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "utils/umessage.h"

namespace tsu {

namespace {

constexpr const char* kMetaKeyMismatch = "UKeyInStream: meta key mismatch";
constexpr const char* kExpectingRecord = "UKeyInStream: expecting record";
constexpr const char* kExceededDepth = "UKeyInStream: exceeded depth";
constexpr const char* kFieldTooLong = "UKeyInStream: reading field longer than expected";
constexpr const char* kPastLevel = "UKeyInStream: length runs past its record or array";
constexpr const char* kPastData = "UKeyInStream: length runs past the data";

// A length byte of 0xFF announces a 4-byte big-endian length, so the short form covers 0 to 254.
constexpr std::uint8_t kLongLength = 0xFF;
// The largest length the 4-byte form can hold; longer fields and records are refused by the
// writer.
constexpr std::uint64_t kMaxLength = 0xFFFFFFFFu;

std::uint32_t BigEndian32(const std::uint8_t* b) {
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
         std::uint32_t(b[3]);
}

// The last `length` bytes of an N-byte big-endian number, zero-extended.
std::uint64_t BigEndianValue(const std::uint8_t* bytes, std::uint32_t length) {
  std::uint64_t value = 0;
  // Example: bytes 01 00 with length 2 give 256; a length of 0 gives 0.
  for (std::uint32_t i = 0; i < length; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

UKeyStream::~UKeyStream() = default;

const char* UKeyStream::TypeName(int type) {
  switch (type) {
    case kBool:
      return "bool";
    case kInt:
      return "int";
    case kUnsigned:
      return "uns int";
    case kFloat:
      return "float";
    case kString:
      return "string";
    case kRecord:
      return "record start";
    case kArray:
      return "array start";
    case kBinary:
      return "user/binary";
    case UKeyInStream::kRecordEnd:
      return "record end";
    case UKeyInStream::kArrayEnd:
      return "array end";
    default:
      return "unknown";
  }
}

// ---- writer ------------------------------------------------------------------

UKeyOutStream::UKeyOutStream(std::ostream& out, std::uint32_t identifier) : out_(&out) {
  // Recorded before the outer header is written, so every level's content start lies beyond it.
  streamStart_ = Position();
  BeginLevel(kStreamKey, kRecord);
  // The identifier is written with type int, and its leading zero bytes are dropped like any
  // 4-byte value.
  if (identifier != 0) set_key(kIdKey).WriteUnsigned(kInt, identifier, 4);
  set_key(kVersionKey).WriteUnsigned(kInt, kVersion, 4);
}

UKeyOutStream::~UKeyOutStream() {
  // A destructor must not throw, so failures while patching lengths are swallowed.
  try {
    end_all();
  } catch (...) {
  }
}

std::uint64_t UKeyOutStream::Position() {
  std::streamoff pos = out_->tellp();
  // tellp answers -1 when the stream cannot report a position, and end() needs positions to patch
  // lengths.
  if (pos < 0) throw std::runtime_error("UKeyOutStream: the stream has no position");
  return static_cast<std::uint64_t>(pos);
}

void UKeyOutStream::Put(const void* bytes, std::size_t count) {
  out_->write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  if (!*out_) throw std::runtime_error("UKeyOutStream: write failed");
}

void UKeyOutStream::WriteField(std::uint8_t type, const void* bytes, std::size_t count) {
  // level_ is -1 before the outer record opens and after it has been ended.
  if (level_ < 0) throw std::logic_error("UKeyOutStream: no open record");
  if (count > kMaxLength) throw std::length_error("UKeyOutStream: field too long");
  std::uint8_t head[8];
  std::size_t n = 0;
  // Elements of an array carry no key, so their header starts with the length.
  if (levels_[level_].keyed) {
    head[n++] = static_cast<std::uint8_t>(key_ >> 8);
    head[n++] = static_cast<std::uint8_t>(key_);
  }
  // Example: 3 bytes give the single length byte 03, while 255 bytes need FF 00 00 00 FF. The
  // header is therefore at most 8 bytes: key 2, length 5, type 1.
  if (count < kLongLength) {
    head[n++] = static_cast<std::uint8_t>(count);
  } else {
    head[n++] = kLongLength;
    for (int shift = 24; shift >= 0; shift -= 8) {
      head[n++] = static_cast<std::uint8_t>(count >> shift);
    }
  }
  head[n++] = type;
  Put(head, n);
  if (count > 0) Put(bytes, count);
  // The key applies to one field only; a following write without set_key uses key 0.
  key_ = 0;
}

void UKeyOutStream::WriteUnsigned(std::uint8_t type, std::uint64_t value, int bytes) {
  std::uint8_t buffer[8];
  // Example: 1 written as 4 bytes fills 00 00 00 01; the leading zeros are skipped and a single
  // byte 01 is stored, while 0 is stored as an empty value.
  for (int i = 0; i < bytes; ++i) {
    buffer[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  }
  int skip = 0;
  while (skip < bytes && buffer[skip] == 0) ++skip;
  WriteField(type, buffer + skip, static_cast<std::size_t>(bytes - skip));
}

UKeyOutStream& UKeyOutStream::write(bool value) {
  std::uint8_t one = 1;
  // true stores the byte 1 and false stores a zero-length value; the reader tells them apart by
  // length.
  WriteField(kBool, &one, value ? 1 : 0);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(std::int8_t value) {
  // Cast through the unsigned type of the same width so that -1 becomes FF rather than a
  // sign-extended 64-bit value.
  WriteUnsigned(kInt, static_cast<std::uint8_t>(value), 1);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(std::uint8_t value) {
  WriteUnsigned(kUnsigned, value, 1);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(std::int16_t value) {
  WriteUnsigned(kInt, static_cast<std::uint16_t>(value), 2);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(std::uint16_t value) {
  WriteUnsigned(kUnsigned, value, 2);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(std::int32_t value) {
  WriteUnsigned(kInt, static_cast<std::uint32_t>(value), 4);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(std::uint32_t value) {
  WriteUnsigned(kUnsigned, value, 4);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(double value) {
  // The IEEE bits are written big-endian with leading zeros dropped, so 0.0 becomes an empty
  // value.
  WriteUnsigned(kFloat, std::bit_cast<std::uint64_t>(value), 8);
  return *this;
}
UKeyOutStream& UKeyOutStream::write(std::string_view value) {
  WriteField(kString, value.data(), value.size());
  return *this;
}
UKeyOutStream& UKeyOutStream::write_binary(const void* bytes, std::size_t count) {
  WriteField(kBinary, bytes, count);
  return *this;
}

UKeyOutStream& UKeyOutStream::write(const umessage& message) {
  std::string flat;
  message.flatten(flat);
  WriteField(kBinary, flat.data(), flat.size());
  return *this;
}

void UKeyOutStream::BeginLevel(std::uint16_t key, std::uint8_t type) {
  // started_ separates a fresh writer, which may open the outer record, from one whose outer
  // record has already been ended.
  if (level_ < 0 && started_) throw std::logic_error("UKeyOutStream: the stream has ended");
  // Only records are keyed, so a level opened inside an array would have no key to stand under.
  if (level_ >= 0 && !levels_[level_].keyed) {
    throw std::logic_error("UKeyOutStream: records and arrays cannot stand in an array");
  }
  // level_ counts from 0, so this allows kMaxLevels open levels, the outer record included.
  if (level_ + 1 >= kMaxLevels) throw std::logic_error("UKeyOutStream: exceeded depth");
  // The long form is always used with a zero length, so end() can overwrite exactly these five
  // bytes without moving the content.
  const std::uint8_t head[] = {static_cast<std::uint8_t>(key >> 8),
                               static_cast<std::uint8_t>(key),
                               kLongLength,
                               0,
                               0,
                               0,
                               0,
                               type};
  Put(head, sizeof head);
  started_ = true;
  ++level_;
  // The content start is the position right after this 8-byte header; end() finds the length bytes
  // relative to it.
  levels_[level_] = Level{Position(), type == kRecord};
  key_ = 0;
}

UKeyOutStream& UKeyOutStream::begin_record(std::uint16_t key) {
  BeginLevel(key, kRecord);
  return *this;
}

UKeyOutStream& UKeyOutStream::begin_array(std::uint16_t key) {
  BeginLevel(key, kArray);
  return *this;
}

UKeyOutStream& UKeyOutStream::end() {
  if (level_ < 0) throw std::logic_error("UKeyOutStream: no open record");
  std::uint64_t start = levels_[level_].contentStart;
  // Example: a header at byte 100 puts the content at 108; ending at 130 gives a length of 22, and
  // the bytes FF 00 00 00 16 are written at 102, before the type byte.
  if (start > streamStart_) {
    std::uint64_t here = Position();
    std::uint64_t length = here - start;
    if (length > kMaxLength) throw std::length_error("UKeyOutStream: record too long");
    const std::uint8_t patch[] = {kLongLength, static_cast<std::uint8_t>(length >> 24),
                                  static_cast<std::uint8_t>(length >> 16),
                                  static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length)};
    // start - 6 is the 0xFF byte of the header, since the content follows key (2), 0xFF, the
    // length (4) and the type (1).
    out_->seekp(static_cast<std::streamoff>(start - 6));
    Put(patch, sizeof patch);
    out_->seekp(static_cast<std::streamoff>(here));
    if (!*out_) throw std::runtime_error("UKeyOutStream: seek failed");
  }
  --level_;
  return *this;
}

UKeyOutStream& UKeyOutStream::end_all() {
  while (level_ >= 0) end();
  return *this;
}

// ---- reader ------------------------------------------------------------------

UKeyInStream::UKeyInStream(std::istream& in) : in_(&in), frames_(kMaxLevels), seen_(1024, 0) {
  // The stream's end is found by seeking to it; if either the tell or the seek fails, dataEnd_
  // equals start and the two-byte check below throws.
  std::streamoff begin = in.tellg();
  std::uint64_t start = begin < 0 ? 0 : static_cast<std::uint64_t>(begin);
  if (begin >= 0 && in.seekg(0, std::ios::end)) {
    std::streamoff end = in.tellg();
    dataEnd_ = end > begin ? static_cast<std::uint64_t>(end) : start;
  } else {
    dataEnd_ = start;
  }
  // A failed seek sets the fail bit, which would make every later read fail.
  in.clear();
  // A stream whose content fits kBufferLimit is copied once, so that ReadAt becomes a memcpy.
  if (dataEnd_ - start <= kBufferLimit && in.seekg(static_cast<std::streamoff>(start))) {
    bytesSize_ = static_cast<std::size_t>(dataEnd_ - start);
    // Every byte is overwritten by the read (or the buffer dropped).
    bytes_ = std::make_unique_for_overwrite<char[]>(bytesSize_);
    in.read(bytes_.get(), static_cast<std::streamsize>(bytesSize_));
    // A short read drops the buffer, and all reads then fall back to seeking.
    buffered_ = static_cast<std::size_t>(in.gcount()) == bytesSize_;
    if (!buffered_) {
      bytes_.reset();
      bytesSize_ = 0;
    }
    bytesStart_ = start;
    in.clear();
  }

  // At least the two key bytes must exist before they are compared.
  if (dataEnd_ - start < 2) throw std::runtime_error(kMetaKeyMismatch);
  std::uint8_t key[2];
  ReadAt(start, key, 2);
  if (key[0] != (kStreamKey >> 8) || key[1] != (kStreamKey & 0xFF)) {
    throw std::runtime_error(kMetaKeyMismatch);
  }
  // The outer record's own header: its length must fit the data.
  Header outer;
  // The key is already checked, so the header is read unkeyed from the length byte. Its length
  // must fit the data, and the level error is reported as running past the data.
  try {
    outer = ReadHeader(start + 2, dataEnd_, false);
  } catch (const std::runtime_error&) {
    throw std::runtime_error(kPastData);
  }
  if (outer.type != kRecord) throw std::runtime_error(kExpectingRecord);
  // The outer record becomes frame 0; depth_ goes from -1 to 0.
  Frame& frame = Push();
  frame.start = frame.pos = outer.valuePos;
  frame.end = outer.valuePos + outer.length;

  // The optional ID field, then the version field. The level's read position
  // stays at the content start: these are fields of the outer record too.
  std::uint64_t pos = frame.start;
  // An empty outer record leaves version_ at 0.
  if (pos >= frame.end) return;
  Header field = ReadHeader(pos, frame.end, true);
  if (field.key == kIdKey) {
    pos = field.valuePos + field.length;
    if (pos >= frame.end) return;
    field = ReadHeader(pos, frame.end, true);
  }
  if (field.key == kVersionKey) {
    // A version is read as at most 4 bytes, with dropped leading zeros restored by zero extension:
    // the byte 01 gives version 1.
    if (field.length > 4) throw std::runtime_error(kFieldTooLong);
    std::uint8_t bytes[4];
    ReadAt(field.valuePos, bytes, field.length);
    version_ = static_cast<std::uint32_t>(BigEndianValue(bytes, field.length));
  }
}

UKeyInStream::~UKeyInStream() = default;

void UKeyInStream::ReadAtSlow(std::uint64_t pos, void* bytes, std::size_t count) {
  if (count == 0) return;
  // Written to avoid overflow: pos + count could wrap, whereas dataEnd_ - pos cannot once pos <=
  // dataEnd_.
  if (pos > dataEnd_ || count > dataEnd_ - pos) throw std::runtime_error(kPastData);
  // In buffered mode the buffer covers bytesStart_ up to dataEnd_, so only the lower bound is left
  // to check.
  if (buffered_) {
    if (pos < bytesStart_) throw std::runtime_error(kPastData);
    std::memcpy(bytes, bytes_.get() + (pos - bytesStart_), count);
    return;
  }
  // Clears eof or fail bits from an earlier read, because seekg would fail while they are set.
  in_->clear();
  in_->seekg(static_cast<std::streamoff>(pos));
  in_->read(static_cast<char*>(bytes), static_cast<std::streamsize>(count));
  if (static_cast<std::size_t>(in_->gcount()) != count) {
    in_->clear();
    throw std::runtime_error(kPastData);
  }
}

UKeyInStream::Header UKeyInStream::ReadHeader(std::uint64_t pos, std::uint64_t end, bool keyed) {
  // Key, one length byte and the type byte: the shortest header.
  std::uint64_t need = keyed ? 4 : 2;
  // The shortest header is 4 bytes with a key and 2 without: one length byte and one type byte.
  if (pos > end || end - pos < need) throw std::runtime_error(kPastLevel);
  // One read for the whole header, whichever length form it has: the level
  // holds at least `need` bytes and the longest header has 8.
  std::uint8_t head[8];
  // Near the level's end fewer than 8 bytes are read, and the rest of head stays unset. The check
  // before the long form ensures its 5 bytes were among those read.
  if (end - pos >= 8) {
    ReadAt(pos, head, 8);  // a constant size: copied without a call
  } else {
    ReadAt(pos, head, static_cast<std::size_t>(end - pos));
  }
  Header h{};
  // Example: bytes 49 44 03 02 give key 0x4944, length 3 and type int, with the value at pos + 4.
  // With 49 44 FF, the 4 length bytes and the type follow, and the value is at pos + 8.
  h.key = keyed ? static_cast<std::uint16_t>((head[0] << 8) | head[1]) : 0;
  const std::size_t n = keyed ? 3 : 1;
  const std::uint8_t* rest = head + n;
  std::uint8_t first = head[n - 1];
  pos += n;
  if (first == kLongLength) {
    if (end - pos < 5) throw std::runtime_error(kPastLevel);
    h.length = BigEndian32(rest);
    h.type = rest[4];
    pos += 5;
  } else {
    h.length = first;
    h.type = rest[0];
    pos += 1;
  }
  // A value must end inside the level that holds it, which also keeps it inside the data.
  if (h.length > end - pos) throw std::runtime_error(kPastLevel);
  h.valuePos = pos;
  return h;
}

UKeyInStream::Frame& UKeyInStream::Push() {
  // This is the same bound as the writer's: at most kMaxLevels frames, indices 0 to 9.
  if (depth_ + 1 >= kMaxLevels) throw std::runtime_error(kExceededDepth);
  ++depth_;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  frame.start = frame.end = frame.pos = 0;
  frame.record = true;
  frame.walked = false;
  frame.indexed = false;
  // Frames are reused, so clearing keeps each vector's capacity for later levels at this depth.
  frame.index.clear();
  frame.byKey.clear();
  frame.iteration = 0;
  frame.selected = -1;
  return frame;
}

void UKeyInStream::BuildIndex(Frame& frame) {
  frame.index.clear();
  frame.byKey.clear();
  frame.indexed = true;
  frame.iteration = 0;
  frame.selected = -1;
  std::uint64_t pos = frame.pos;
  // seen_ holds 1024 words of 64 bits, one bit for each of the 65536 keys.
  auto seen = [this](std::uint16_t key) { return (seen_[key >> 6] >> (key & 63)) & 1u; };
  try {
    while (pos < frame.end) {
      Header h = ReadHeader(pos, frame.end, true);
      // A repeated key ends the batch; pos is left at that field's header, so the next BuildIndex
      // starts the next batch there. With fields A B C A B C, the first batch is A B C.
      if (seen(h.key)) break;
      seen_[h.key >> 6] |= std::uint64_t(1) << (h.key & 63);
      Entry entry{h.key, h.type, h.length, h.valuePos, {}};
      // Values of 1 to 8 bytes are copied into the entry so that Fetch needs no further read.
      // Longer values are located by valuePos.
      if (h.length >= 1 && h.length <= 8) ReadAt(h.valuePos, entry.value, h.length);
      if (frame.index.size() == frame.index.capacity())
        frame.index.reserve(frame.index.size() + 10);
      frame.index.push_back(entry);
      pos = h.valuePos + h.length;
    }
  } catch (...) {
    // Every bit set during this scan lies in the word of an indexed key, so zeroing those words
    // clears the bitset for the next index, even on failure.
    for (const Entry& e : frame.index) seen_[e.key >> 6] = 0;
    throw;
  }
  for (const Entry& e : frame.index) seen_[e.key >> 6] = 0;
  // The level's read position moves past the batch, which is also what progress() and next()
  // measure.
  frame.pos = pos;
  frame.byKey.reserve(frame.index.size());
  for (std::size_t i = 0; i < frame.index.size(); ++i) {
    frame.byKey.emplace_back(frame.index[i].key, static_cast<std::uint32_t>(i));
  }
  // Writers put a record's keys in ascending order; only others need the sort.
  if (!std::is_sorted(frame.byKey.begin(), frame.byKey.end()))
    std::sort(frame.byKey.begin(), frame.byKey.end());
}

void UKeyInStream::select_key(std::uint16_t key) {
  if (depth_ < 0) return;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  if (!frame.record) return;
  if (!frame.indexed) BuildIndex(frame);
  // Keys are unique within a batch, so the pair (key, 0) sorts just before the only pair with that
  // key.
  auto it = std::lower_bound(frame.byKey.begin(), frame.byKey.end(),
                             std::make_pair(key, std::uint32_t(0)));
  // A key missing from the batch clears the selection, so later reads report no field.
  frame.selected = (it != frame.byKey.end() && it->first == key) ? long(it->second) : -1;
}

bool UKeyInStream::has_key(std::uint16_t key) {
  select_key(key);
  return Selected() != nullptr;
}

std::uint8_t UKeyInStream::selected_type() {
  const Entry* e = Selected();
  return e ? e->type : 0;
}

std::vector<std::uint16_t> UKeyInStream::keys() {
  std::vector<std::uint16_t> result;
  if (depth_ < 0) return result;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  if (!frame.record) return result;
  if (!frame.indexed) BuildIndex(frame);
  result.reserve(frame.index.size());
  for (const Entry& e : frame.index) result.push_back(e.key);
  return result;
}

const UKeyInStream::Entry* UKeyInStream::Selected() {
  if (depth_ < 0) return nullptr;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  if (!frame.record || frame.selected < 0) return nullptr;
  return &frame.index[static_cast<std::size_t>(frame.selected)];
}

bool UKeyInStream::Fetch(std::size_t target, std::uint8_t out[8], std::uint32_t& length) {
  if (depth_ < 0) return false;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  // A record read comes from the selected entry and leaves the position unchanged, so the same
  // field can be read again.
  if (frame.record) {
    const Entry* e = Selected();
    if (!e) return false;
    // A stored value longer than the target type is an error rather than being truncated; a
    // zero-length value gives length 0, and the readers turn that into 0.
    if (e->length > target) throw std::runtime_error(kFieldTooLong);
    length = e->length;
    std::memcpy(out, e->value, length);
    return true;
  }
  // An array read takes the next unkeyed element and moves past it.
  if (frame.pos >= frame.end) return false;
  Header h = ReadHeader(frame.pos, frame.end, false);
  if (h.length > target) throw std::runtime_error(kFieldTooLong);
  ReadAt(h.valuePos, out, h.length);
  length = h.length;
  frame.pos = h.valuePos + h.length;
  return true;
}

bool UKeyInStream::Locate(std::uint64_t& pos, std::uint32_t& length) {
  if (depth_ < 0) return false;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  if (frame.record) {
    const Entry* e = Selected();
    if (!e) return false;
    length = e->length;
    pos = e->valuePos;
    return true;
  }
  if (frame.pos >= frame.end) return false;
  Header h = ReadHeader(frame.pos, frame.end, false);
  frame.pos = h.valuePos + h.length;
  length = h.length;
  pos = h.valuePos;
  return true;
}

std::string_view UKeyInStream::ValueBytes(std::uint64_t pos, std::uint32_t length,
                                          std::string& scratch) {
  // The length was checked against the level, and so against the data.
  if (buffered_ && pos >= bytesStart_ && pos - bytesStart_ <= bytesSize_ &&
      length <= bytesSize_ - (pos - bytesStart_)) {
    // The view points into the buffer, which lives as long as this reader.
    return std::string_view(bytes_.get() + (pos - bytesStart_), length);
  }
  // The stream is not buffered here, so the bytes go into the caller's scratch, and the view stays
  // valid only while scratch is unchanged.
  scratch.resize(length);
  ReadAt(pos, scratch.data(), length);
  return scratch;
}

bool UKeyInStream::FetchBytes(std::string& bytes) {
  std::uint64_t pos = 0;
  std::uint32_t length = 0;
  if (!Locate(pos, length)) return false;
  bytes.resize(length);
  ReadAt(pos, bytes.data(), length);
  return true;
}

namespace {
template <typename T>
T FromBytes(const std::uint8_t* bytes, std::uint32_t length) {
  return static_cast<T>(BigEndianValue(bytes, length));
}
}  // namespace

bool UKeyInStream::read(bool& value) {
  std::uint8_t bytes[8];
  std::uint32_t length = 0;
  if (!Fetch(1, bytes, length)) return false;
  // Only a one-byte non-zero value reads as true; an empty value reads as false.
  value = length == 1 && bytes[0] != 0;
  return true;
}

#define TSU_KEYSTREAM_READ_INT(T)                       \
  bool UKeyInStream::read(T& value) {                   \
    std::uint8_t bytes[8];                              \
    std::uint32_t length = 0;                           \
    if (!Fetch(sizeof(T), bytes, length)) return false; \
    value = FromBytes<T>(bytes, length);                \
    return true;                                        \
  }
// FromBytes zero-extends: one stored byte FF reads as -1 into int8 but as 255 into int32.
TSU_KEYSTREAM_READ_INT(std::int8_t)
TSU_KEYSTREAM_READ_INT(std::uint8_t)
TSU_KEYSTREAM_READ_INT(std::int16_t)
TSU_KEYSTREAM_READ_INT(std::uint16_t)
TSU_KEYSTREAM_READ_INT(std::int32_t)
TSU_KEYSTREAM_READ_INT(std::uint32_t)
#undef TSU_KEYSTREAM_READ_INT

bool UKeyInStream::read(double& value) {
  std::uint8_t bytes[8];
  std::uint32_t length = 0;
  if (!Fetch(8, bytes, length)) return false;
  // Leading zero bytes were dropped on writing, so zero extension restores the double's original
  // bit pattern.
  value = std::bit_cast<double>(BigEndianValue(bytes, length));
  return true;
}

bool UKeyInStream::read(ustring& value) {
  std::uint64_t pos = 0;
  std::uint32_t length = 0;
  if (!Locate(pos, length)) return false;
  std::string scratch;
  std::string_view bytes = ValueBytes(pos, length, scratch);
  // Locate has already run, so an array element is consumed even when the result is cleared.
  if (version_ == 0) {
    value.clear();
  } else {
    // find answers npos when there is no zero byte, and min then keeps all the bytes.
    value.assign(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
  }
  return true;
}

bool UKeyInStream::read_binary(std::string& bytes) { return FetchBytes(bytes); }

bool UKeyInStream::read_view(std::string_view& bytes, std::string& scratch) {
  bytes = {};
  std::uint64_t pos = 0;
  std::uint32_t length = 0;
  if (!Locate(pos, length)) return false;
  bytes = ValueBytes(pos, length, scratch);
  return true;
}

bool UKeyInStream::read(umessage& message) {
  message.clear();
  std::string scratch;
  std::string_view bytes;
  // An empty field counts as absent, and the message stays cleared.
  if (!read_view(bytes, scratch) || bytes.empty()) return false;
  message.unflatten(bytes.data(), bytes.size());
  return true;
}

void UKeyInStream::Enter(std::uint16_t key, std::uint8_t type) {
  if (depth_ + 1 >= kMaxLevels) throw std::runtime_error(kExceededDepth);
  std::uint64_t start = 0, end = 0;
  // Any level other than a found record of the wanted type gets an empty range at the parent's
  // read position; this includes a key missing from the parent, a different type, and a parent
  // that is an array.
  if (depth_ >= 0) {
    Frame& parent = frames_[static_cast<std::size_t>(depth_)];
    start = end = parent.pos;
    if (parent.record) {
      select_key(key);
      // select_key also changes the parent's selection, which later reads in the parent see.
      if (const Entry* e = Selected(); e && e->type == type) {
        start = e->valuePos;
        end = e->valuePos + e->length;
      }
    }
  }
  Frame& frame = Push();
  frame.start = frame.pos = start;
  frame.end = end;
  frame.record = type == kRecord;
}

void UKeyInStream::begin_record(std::uint16_t key) { Enter(key, kRecord); }
void UKeyInStream::begin_array(std::uint16_t key) { Enter(key, kArray); }

bool UKeyInStream::next() {
  if (depth_ < 0) return false;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  bool left = frame.pos < frame.end;
  // Rebuilding the index moves on to the next batch. left is taken beforehand, so it tells whether
  // any field remained for that batch.
  if (frame.record) BuildIndex(frame);
  return left;
}

void UKeyInStream::end() {
  if (depth_ < 0) return;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  // The vectors keep their capacity for the next level opened at this depth.
  frame.index.clear();
  frame.byKey.clear();
  frame.indexed = false;
  // Ending the outer record sets depth_ to -1; after that, reads answer false and select_key does
  // nothing.
  --depth_;
}

bool UKeyInStream::iterate(Item& item) {
  if (depth_ < 0) return false;
  Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  item.value.clear();
  if (frame.pos >= frame.end) {
    // The level the walk started in was not entered by iterate, so the walk stops there and leaves
    // that level open.
    if (!frame.walked) return false;
    item.key = 0;
    item.type = frame.record ? kRecordEnd : kArrayEnd;
    item.length = 0;
    // An end reports its parent's depth, the same as the matching start item.
    item.depth = depth_ - 1;
    end();
    return true;
  }
  // The header is keyed in a record and unkeyed in an array. The walk reads from frame.pos, so
  // fields already passed by an index are skipped.
  Header h = ReadHeader(frame.pos, frame.end, frame.record);
  item.key = h.key;
  item.type = h.type;
  item.length = h.length;
  item.depth = depth_;
  frame.pos = h.valuePos + h.length;
  // A record or array is reported as a start item without value bytes, and the next call continues
  // inside the child frame.
  if (h.type == kRecord || h.type == kArray) {
    Frame& child = Push();
    child.start = child.pos = h.valuePos;
    child.end = h.valuePos + h.length;
    child.record = h.type == kRecord;
    // Marks the child so that reaching its end reports an end item and pops it, instead of
    // stopping the walk.
    child.walked = true;
    return true;
  }
  item.value.resize(h.length);
  ReadAt(h.valuePos, item.value.data(), h.length);
  return true;
}

double UKeyInStream::progress() const {
  if (depth_ < 0) return 0;
  const Frame& frame = frames_[static_cast<std::size_t>(depth_)];
  // An empty level, or one entered while absent, has start equal to end and reports 0 rather than
  // dividing by zero.
  if (frame.end <= frame.start) return 0;
  return static_cast<double>(frame.pos - frame.start) /
         static_cast<double>(frame.end - frame.start);
}

}  // namespace tsu
