// Logging: one process-wide logger on the standard error stream.
//
// A log statement names its level, source file, line and function, appends
// values to a compact binary record (no separators between values), and the
// record becomes one text line when the statement ends:
//
//   [2026-12-13T10:00:00][DEBUG][4242][TSIllustrator.cpp:pluginStartup:120] init res = true
//
//   TSLOG(tsu::kLogDebug) << "init res = " << ok;
//   TSLOGF(tsu::kLogError, "umessage::unflatten") << "bad version " << v;
//
// A disabled level costs one bit test and builds nothing. The file field is
// the source file's base name (fixed at compile time), never a build path.
// Logging never throws for a disabled level; stream errors are left to the
// stream. Records are built and written on the calling thread, without a lock.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "utils/ustring.h"

namespace tsu {

enum LogLevel : int {
  kLogFault = 1,
  kLogError = 2,
  kLogWarn = 4,
  kLogInfo = 8,
  kLogDebug = 16,
  kLogTrace = 32,
};

// The value tags of a record's buffer: one tag byte, then the value's bytes.
enum LogTag : unsigned char {
  kTagText = 0,    // bytes and a terminating zero
  kTagBool = 1,    // 1 byte
  kTagInt16 = 2,   // 2 bytes
  kTagUInt16 = 3,  // 2 bytes
  kTagInt32 = 4,   // 4 bytes
  kTagUInt32 = 5,  // 4 bytes
  kTagLong32 = 6,  // 4 bytes: a `long` where it has 32 bits
  kTagULong32 = 7,
  kTagInt64 = 8,  // 8 bytes (also a `long` where it has 64 bits)
  kTagUInt64 = 9,
  kTagDouble = 10,  // 8 bytes
};

// One statement's record: location, time, thread and the appended values.
// The value buffer holds 128 bytes inline; when an append needs more, the
// capacity becomes the larger of the need and twice the old capacity and the
// bytes move to a heap block that the record frees.
class LogRecord {
 public:
  static constexpr std::size_t kInlineBytes = 128;

  LogRecord(int level, const char* file, int line, const char* function);
  ~LogRecord();
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;

  LogRecord& operator<<(const char* text);
  LogRecord& operator<<(std::string_view text);
  LogRecord& operator<<(const std::string& text) { return *this << std::string_view(text); }
  LogRecord& operator<<(const ustring& text) { return *this << std::string_view(text); }
  LogRecord& operator<<(bool v);
  LogRecord& operator<<(char c) { return *this << std::string_view(&c, 1); }
  LogRecord& operator<<(double v);
  LogRecord& operator<<(float v) { return *this << static_cast<double>(v); }
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) LogRecord&
  operator<<(T v) {
    if constexpr (sizeof(T) <= 2) {
      Put(std::is_signed_v<T> ? kTagInt16 : kTagUInt16, static_cast<std::uint16_t>(v), 2);
    } else if constexpr (sizeof(T) == 4 &&
                         (std::is_same_v<T, long> || std::is_same_v<T, unsigned long>)) {
      Put(std::is_signed_v<T> ? kTagLong32 : kTagULong32, static_cast<std::uint32_t>(v), 4);
    } else if constexpr (sizeof(T) == 4) {
      Put(std::is_signed_v<T> ? kTagInt32 : kTagUInt32, static_cast<std::uint32_t>(v), 4);
    } else {
      Put(std::is_signed_v<T> ? kTagInt64 : kTagUInt64, static_cast<std::uint64_t>(v), 8);
    }
    return *this;
  }
  // Enumerations go in as their underlying integer.
  template <typename E>
  requires std::is_enum_v<E> LogRecord& operator<<(E e) {
    return *this << static_cast<std::underlying_type_t<E>>(e);
  }

  int level() const { return level_; }
  const char* file() const { return file_; }
  int line() const { return line_; }
  const char* function() const { return function_; }
  std::time_t time() const { return time_; }
  std::uint32_t thread() const { return thread_; }
  const unsigned char* bytes() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  void Append(const void* p, std::size_t n);
  // Makes room for n more bytes, growing the buffer by the rule above.
  void Reserve(std::size_t n);
  void Put(unsigned char tag, std::uint64_t bits, std::size_t n);

  int level_;
  const char* file_;
  int line_;
  const char* function_;
  std::time_t time_;
  std::uint32_t thread_;
  unsigned char* data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInlineBytes;
  unsigned char inline_[kInlineBytes];
};

// A logger: an output stream (not owned) and a name ("" for the plug-in's).
class LoggerBase {
 public:
  LoggerBase(std::ostream& out, ustring name) : out_(&out), name_(std::move(name)) {}
  virtual ~LoggerBase();  // flushes the stream

  // Formats the record into one line on the stream. A level that has no name
  // (not one of the six) writes nothing.
  void Commit(const LogRecord& record);
  std::ostream& stream() const { return *out_; }
  const ustring& name() const { return name_; }

 private:
  std::ostream* out_;
  ustring name_;
};

// A logger with a fixed mask of enabled levels: a level is enabled when the
// mask bit at its bit position (log2 of the level) is set.
template <std::uint32_t Mask>
class Logger : public LoggerBase {
 public:
  using LoggerBase::LoggerBase;
  static constexpr bool IsEnabled(int level) {
    return level > 0 && (level & (level - 1)) == 0 &&
           ((Mask >> std::countr_zero(static_cast<std::uint32_t>(level))) & 1u) != 0;
  }
};

using ProcessLogger = Logger<127>;

// The process-wide logger, on std::cerr, with the empty name.
ProcessLogger& TheLogger();

// The base name of a path: after its last '/' or '\\'.
consteval const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

// Commits its record to the logger when the statement ends.
template <class L>
class LogStatement {
 public:
  LogStatement(L& logger, int level, const char* file, int line, const char* function)
      : logger_(logger), record_(level, file, line, function) {}
  ~LogStatement() { logger_.Commit(record_); }
  LogRecord& record() { return record_; }

 private:
  L& logger_;
  LogRecord record_;
};

// Fills `out` with the 16 bytes of a new system UUID in the structure's memory
// order. All zero when the system cannot make one.
void NewUniqueId(std::uint8_t out[16]);

}  // namespace tsu

#define TSLOG_TO(logger, level, function)                                   \
  if (!(logger).IsEnabled(level)) {                                         \
  } else                                                                    \
    ::tsu::LogStatement<std::remove_reference_t<decltype(logger)>>(         \
        (logger), (level), ::tsu::BaseName(__FILE__), __LINE__, (function)) \
        .record()

// Log statement on the process-wide logger, named by the enclosing function.
#define TSLOG(level) TSLOG_TO(::tsu::TheLogger(), level, __func__)
// Log statement with an explicit function text, e.g. "umessage::unflatten".
#define TSLOGF(level, function) TSLOG_TO(::tsu::TheLogger(), level, function)
