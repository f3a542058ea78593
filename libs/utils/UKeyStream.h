// Tagged key streams: the system's binary record format.
//
// A stream is one outer record (key "KS") holding a tree of records and
// arrays whose fields carry 16-bit keys (two ASCII letters, the first the high
// byte: "ID" is 0x4944). Every length stands in front of its data, so a
// reader can skip what it does not know and find a record's fields in any
// order.
//
//   field    key (2, big-endian), length (1 byte 0..254, or 0xFF and 4 bytes
//            big-endian), type (1), value (length bytes)
//   element  of an array: the same without the key
//   record   key, 0xFF and the content length in 4 bytes, type 6, the fields
//   array    the same with type 7 and scalar elements (no records inside)
//
// Values: bool (1) true is the byte 1, false no byte; int (2) and uns int (3)
// big-endian from their 8-, 16- or 32-bit value with leading zero bytes
// dropped (-1 as a 32-bit value is FF FF FF FF); float (4) the IEEE double
// big-endian with leading zero bytes dropped; string (5) the bytes without
// terminator; binary (8) raw bytes (a flattened umessage, for example).
//
// The outer record starts with the optional field ID (the writer's stream
// identifier, "JOB5" for job files) and the field 0xC0DE, the format version
// (1). Both sides keep at most 10 open levels, the outer record included.
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "utils/ustring.h"

class umessage;

namespace tsu {

// Two letters as a key: Key("ID") is 0x4944.
constexpr std::uint16_t Key(const char (&letters)[3]) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(letters[0]) << 8) |
                                    static_cast<unsigned char>(letters[1]));
}

class UKeyStream {
 public:
  enum Type : std::uint8_t {
    kBool = 1,
    kInt = 2,
    kUnsigned = 3,
    kFloat = 4,
    kString = 5,
    kRecord = 6,
    kArray = 7,
    kBinary = 8,
  };
  static constexpr std::uint16_t kStreamKey = 0x4B53;   // "KS"
  static constexpr std::uint16_t kIdKey = 0x4944;       // "ID"
  static constexpr std::uint16_t kVersionKey = 0xC0DE;  // the format version
  static constexpr std::uint32_t kVersion = 1;
  static constexpr int kMaxLevels = 10;

  virtual ~UKeyStream();

  // The diagnostic name of a type code ("bool", "int", "uns int", "float",
  // "string", "record start", "array start", "user/binary"); "unknown" else.
  static const char* TypeName(int type);
};

// Writes a stream to a seekable binary output stream (not owned).
//
// Each write puts one field with the current key (in an array: an element
// without key) and resets the current key to 0. Records and arrays are
// opened with a placeholder length that end() patches. Misuse throws
// std::logic_error: more than 10 levels, a record or array inside an array,
// a write after the outer record ended. A stream that cannot tell or seek its
// position, or content over 4 GiB, throws std::runtime_error.
class UKeyOutStream : public UKeyStream {
 public:
  // Opens the outer record and writes ID (unless `identifier` is 0) and the
  // version field.
  UKeyOutStream(std::ostream& out, std::uint32_t identifier);
  // Ends every open level; errors are ignored.
  ~UKeyOutStream() override;
  UKeyOutStream(const UKeyOutStream&) = delete;
  UKeyOutStream& operator=(const UKeyOutStream&) = delete;

  UKeyOutStream& set_key(std::uint16_t key) {
    key_ = key;
    return *this;
  }

  UKeyOutStream& write(bool value);
  UKeyOutStream& write(std::int8_t value);
  UKeyOutStream& write(std::uint8_t value);
  UKeyOutStream& write(std::int16_t value);
  UKeyOutStream& write(std::uint16_t value);
  UKeyOutStream& write(std::int32_t value);
  UKeyOutStream& write(std::uint32_t value);
  UKeyOutStream& write(double value);
  UKeyOutStream& write(std::string_view value);
  UKeyOutStream& write(const ustring& value) { return write(std::string_view(value)); }
  UKeyOutStream& write(const std::string& value) { return write(std::string_view(value)); }
  UKeyOutStream& write(const char* value) { return write(std::string_view(value ? value : "")); }
  UKeyOutStream& write_binary(const void* bytes, std::size_t count);
  // The message's flat form as a binary field.
  UKeyOutStream& write(const umessage& message);

  UKeyOutStream& begin_record(std::uint16_t key);
  UKeyOutStream& begin_array(std::uint16_t key);
  // Ends the innermost open record or array (the outer record too).
  UKeyOutStream& end();
  // Ends every open level, the outer record included.
  UKeyOutStream& end_all();

  // The number of open levels (1 after construction: the outer record).
  int depth() const { return level_ + 1; }

  // Stream-like use: out << value, out << tsu::end.
  template <typename T>
  UKeyOutStream& operator<<(const T& value) {
    return write(value);
  }
  UKeyOutStream& operator<<(UKeyOutStream& (*manipulator)(UKeyOutStream&)) {
    return manipulator(*this);
  }

 private:
  struct Level {
    std::uint64_t contentStart;
    bool keyed;
  };

  void WriteField(std::uint8_t type, const void* bytes, std::size_t count);
  void WriteUnsigned(std::uint8_t type, std::uint64_t value, int bytes);
  void BeginLevel(std::uint16_t key, std::uint8_t type);
  void Put(const void* bytes, std::size_t count);
  std::uint64_t Position();

  std::ostream* out_;
  std::uint16_t key_ = 0;
  int level_ = -1;
  Level levels_[kMaxLevels];
  std::uint64_t streamStart_ = 0;
  bool started_ = false;
};

// The manipulator that ends a record or an array: out << tsu::end.
inline UKeyOutStream& end(UKeyOutStream& out) { return out.end(); }

// Reads a stream from a seekable binary input stream (not owned).
//
// Reads select a field of the current record by key (or take an array's next
// element); an absent field, record or array leaves the target unchanged.
// Levels are entered and left in any order; an absent record or array is
// entered as an empty level.
//
// A record's fields are found through an index built on first use: it covers
// the fields from the level's read position up to (not including) the first
// key that repeats, or to the end. next() moves on to the following batch, so
// lists whose items write the same keys in turn are read item by item.
//
// Damaged input throws std::runtime_error with a text starting "UKeyInStream: ":
//   "UKeyInStream: meta key mismatch"       the stream does not start with KS
//   "UKeyInStream: expecting record"        the outer item is no record
//   "UKeyInStream: exceeded depth"          an 11th level would open
//   "UKeyInStream: reading field longer than expected"
//                                           a value longer than its target, or a
//                                           version field over 4 bytes
//   "UKeyInStream: length runs past its record or array"
//                                           a field or element runs past the
//                                           level that holds it
//   "UKeyInStream: length runs past the data"
//                                           the outer record runs past the data
// Nothing is read beyond the data and nothing is allocated for a length
// before its bytes are known to be there. A stream of at most 64 MiB is read
// into memory once, at construction; larger ones are read field by field.
class UKeyInStream : public UKeyStream {
 public:
  // Reads and checks the header; throws as above.
  explicit UKeyInStream(std::istream& in);
  ~UKeyInStream() override;
  UKeyInStream(const UKeyInStream&) = delete;
  UKeyInStream& operator=(const UKeyInStream&) = delete;

  // The format version of the header; 0 without a version field.
  std::uint32_t version() const { return version_; }

  // Selects the field of that key in the current record for later reads.
  void select_key(std::uint16_t key);
  // Selects the key and tells whether the current record has such a field.
  bool has_key(std::uint16_t key);
  // The type code of the selected field; 0 when no field is selected (and in
  // an array). Lets a reader accept a field written in more than one type.
  std::uint8_t selected_type();
  // The keys of the current record's batch, in stream order (empty in an array).
  std::vector<std::uint16_t> keys();

  // Each reads the selected field (in an array: the next element). Answers
  // whether there was one; without, the target keeps its value. Shorter
  // stored values are zero-extended.
  bool read(bool& value);
  bool read(std::int8_t& value);
  bool read(std::uint8_t& value);
  bool read(std::int16_t& value);
  bool read(std::uint16_t& value);
  bool read(std::int32_t& value);
  bool read(std::uint32_t& value);
  bool read(double& value);
  // The bytes up to the first zero byte; empty when the stream has no version.
  bool read(ustring& value);
  // The field's bytes as they are.
  bool read_binary(std::string& bytes);
  // The same without a copy where it can: a view of the buffered stream, or
  // of `scratch` after reading the bytes into it. False, with `bytes` empty,
  // when there is no field.
  bool read_view(std::string_view& bytes, std::string& scratch);
  // Clears the message, then unflattens the field's bytes into it when there
  // is a field of at least one byte (a failed unflatten leaves it empty and is
  // logged by umessage). Answers whether there was such a field.
  bool read(umessage& message);

  // Selects the key and enters its record or array (an empty level when there
  // is none of that type).
  void begin_record(std::uint16_t key);
  void begin_array(std::uint16_t key);
  // Record: moves on to the next batch of fields; true when any field was left.
  // Array: true when elements remain.
  bool next();
  // Leaves the current level.
  void end();
  // The number of open levels (1 after construction).
  int depth() const { return depth_ + 1; }

  // One step of a walk over the current level and everything inside it.
  struct Item {
    std::uint16_t key = 0;  // 0 for array elements and ends
    int type = 0;           // the stream's type byte, or kRecordEnd / kArrayEnd
    std::uint32_t length = 0;
    int depth = 0;      // of the level holding the field; an end has its start's
    std::string value;  // the bytes of a scalar value; empty for starts and ends
  };
  // Outside the byte range, so that no type byte of a stream reads as an end.
  static constexpr int kRecordEnd = 0x106;
  static constexpr int kArrayEnd = 0x107;
  // Delivers the next field, entering records and arrays and reporting their
  // ends. False when the level the walk started in has no more fields.
  bool iterate(Item& item);

  // The part of the current level already read, from 0 to 1; 0 when empty.
  double progress() const;

 private:
  struct Entry {
    std::uint16_t key;
    std::uint8_t type;
    std::uint32_t length;
    std::uint64_t valuePos;
    std::uint8_t value[8];
  };
  struct Frame {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t pos = 0;
    bool record = true;
    bool walked = false;  // entered by iterate
    bool indexed = false;
    std::vector<Entry> index;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> byKey;  // sorted
    std::size_t iteration = 0;
    long selected = -1;
  };
  struct Header {
    std::uint16_t key;
    std::uint8_t type;
    std::uint32_t length;
    std::uint64_t valuePos;
  };

  // Reads `count` bytes at `pos`; bytes within the buffer are copied inline.
  void ReadAt(std::uint64_t pos, void* bytes, std::size_t count) {
    if (buffered_ && pos >= bytesStart_ && pos <= dataEnd_ && count <= dataEnd_ - pos) {
      if (count) std::memcpy(bytes, bytes_.get() + (pos - bytesStart_), count);
      return;
    }
    ReadAtSlow(pos, bytes, count);
  }
  void ReadAtSlow(std::uint64_t pos, void* bytes, std::size_t count);
  // Reads a field (keyed) or element header at `pos` inside [.., end).
  Header ReadHeader(std::uint64_t pos, std::uint64_t end, bool keyed);
  void BuildIndex(Frame& frame);
  const Entry* Selected();
  // The value of the selected field or next element: false when there is none.
  bool Fetch(std::size_t target, std::uint8_t out[8], std::uint32_t& length);
  bool FetchBytes(std::string& bytes);
  // The position and length of the selected field's or next element's value:
  // false when there is none.
  bool Locate(std::uint64_t& pos, std::uint32_t& length);
  // The value bytes at `pos`: a view of the buffered stream, or of `scratch`
  // after reading them into it.
  std::string_view ValueBytes(std::uint64_t pos, std::uint32_t length, std::string& scratch);
  void Enter(std::uint16_t key, std::uint8_t type);
  Frame& Push();

  std::istream* in_;
  // The stream's bytes from the header on, read once when they fit
  // kBufferLimit, so that each field costs no stream call; empty otherwise.
  static constexpr std::uint64_t kBufferLimit = 64u << 20;
  std::unique_ptr<char[]> bytes_;
  std::size_t bytesSize_ = 0;
  std::uint64_t bytesStart_ = 0;
  bool buffered_ = false;
  std::vector<Frame> frames_;
  int depth_ = -1;
  std::uint32_t version_ = 0;
  std::uint64_t dataEnd_ = 0;
  std::vector<std::uint64_t> seen_;  // one bit per key, while an index is built
};

}  // namespace tsu
