/*
 * Builds and prints log records. LogRecord stores each streamed value as a tag byte followed by
 * its raw native-order bytes, in a 128-byte inline buffer that moves to the heap when it fills.
 * LoggerBase::Commit turns a finished record into one text line: bracketed time, level, thread,
 * optional name and location, then the values that WriteValues decodes in order. LogStatement
 * calls Commit from its destructor, so a record is written when its statement ends. kLoggerReady
 * creates TheLogger at load time.
 */
#include "utils/Log.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <ostream>

#include "platform/Platform.h"

namespace tsu {

// ---- LogRecord ------------------------------------------------------------

LogRecord::LogRecord(int level, const char* file, int line, const char* function)
    : level_(level),
      file_(file),
      line_(line),
      function_(function),
      time_(std::time(nullptr)),
      thread_(tsp::CurrentThreadId()),
      data_(inline_) {}

LogRecord::~LogRecord() {
  if (data_ != inline_) delete[] data_;
}

void LogRecord::Append(const void* p, std::size_t n) {
  Reserve(n);
  std::memcpy(data_ + size_, p, n);
  size_ += n;
}

void LogRecord::Reserve(std::size_t n) {
  // Growth example: size 120, n 20 and capacity 128 give a need of 140 and a new capacity of
  // max(140, 256) = 256.
  if (n > capacity_ - size_) {
    std::size_t need = size_ + n;
    std::size_t cap = std::max(need, capacity_ * 2);
    auto* block = new unsigned char[cap];
    // Only the used bytes are copied, and the inline array is never freed.
    std::memcpy(block, data_, size_);
    if (data_ != inline_) delete[] data_;
    data_ = block;
    capacity_ = cap;
  }
}

// Each value is one tag byte followed by n bytes; any n other than 1, 2 or 4 writes all 8.
void LogRecord::Put(unsigned char tag, std::uint64_t bits, std::size_t n) {
  unsigned char b[9];
  b[0] = tag;
  // Native byte order, as the value lies in memory.
  if (n == 1) {
    b[1] = static_cast<unsigned char>(bits);
  } else if (n == 2) {
    auto v = static_cast<std::uint16_t>(bits);
    std::memcpy(b + 1, &v, 2);
  } else if (n == 4) {
    auto v = static_cast<std::uint32_t>(bits);
    std::memcpy(b + 1, &v, 4);
  } else {
    std::memcpy(b + 1, &bits, 8);
  }
  Append(b, n + 1);
}

LogRecord& LogRecord::operator<<(const char* text) {
  // A null pointer is logged as an empty text and is not read.
  return *this << std::string_view(text ? text : "");
}

LogRecord& LogRecord::operator<<(std::string_view text) {
  // A text is stored up to its first zero byte, which ends it in the buffer.
  std::size_t n = std::min(text.size(), text.find('\0'));
  unsigned char tag = kTagText;
  Reserve(n + 2);  // tag, bytes and the ending zero grow the buffer once
  Append(&tag, 1);
  Append(text.data(), n);
  unsigned char zero = 0;
  Append(&zero, 1);
  return *this;
}

LogRecord& LogRecord::operator<<(bool v) {
  Put(kTagBool, v ? 1 : 0, 1);
  return *this;
}

LogRecord& LogRecord::operator<<(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  Put(kTagDouble, bits, 8);
  return *this;
}

// ---- formatting -----------------------------------------------------------

namespace {

// Only the six exact single-bit levels have names; a combined value such as 3 gives null.
const char* LevelName(int level) {
  switch (level) {
    case kLogFault:
      return "FAULT";
    case kLogError:
      return "ERROR";
    case kLogWarn:
      return "WARN";
    case kLogInfo:
      return "INFO";
    case kLogDebug:
      return "DEBUG";
    case kLogTrace:
      return "TRACE";
    default:
      return nullptr;
  }
}

template <typename T>
T Load(const unsigned char* p) {
  // memcpy reads values at any alignment, which matters because values sit back to back after
  // one-byte tags.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void WriteNumber(std::string& out, T v) {
  // 32 characters hold any 64-bit integer, which has at most 20 digits plus a sign.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The values of a record in order; stops at a truncated value.
void WriteValues(std::string& out, const unsigned char* p, std::size_t size) {
  const unsigned char* end = p + size;
  while (p < end) {
    unsigned char tag = *p++;
    std::size_t left = static_cast<std::size_t>(end - p);
    auto need = [&](std::size_t n) { return left >= n; };
    switch (tag) {
      case kTagText: {
        // A text without its ending zero counts as truncated and ends the output.
        const auto* z = static_cast<const unsigned char*>(std::memchr(p, 0, left));
        if (!z) return;
        for (; p < z; ++p) {
          // Escaping newlines keeps each record on a single output line.
          if (*p == '\n') {
            out += "\\n";
          } else {
            out += static_cast<char>(*p);
          }
        }
        ++p;
        break;
      }
      case kTagBool:
        if (!need(1)) return;
        out += *p ? "true" : "false";
        p += 1;
        break;
      case kTagInt16:
        if (!need(2)) return;
        WriteNumber(out, Load<std::int16_t>(p));
        p += 2;
        break;
      case kTagUInt16:
        if (!need(2)) return;
        WriteNumber(out, Load<std::uint16_t>(p));
        p += 2;
        break;
      // The 32-bit long tags print exactly like the int tags.
      case kTagInt32:
      case kTagLong32:
        if (!need(4)) return;
        WriteNumber(out, Load<std::int32_t>(p));
        p += 4;
        break;
      case kTagUInt32:
      case kTagULong32:
        if (!need(4)) return;
        WriteNumber(out, Load<std::uint32_t>(p));
        p += 4;
        break;
      case kTagInt64:
        if (!need(8)) return;
        WriteNumber(out, Load<std::int64_t>(p));
        p += 8;
        break;
      case kTagUInt64:
        if (!need(8)) return;
        WriteNumber(out, Load<std::uint64_t>(p));
        p += 8;
        break;
      case kTagDouble: {
        if (!need(8)) return;
        // The stream's default floating format: printf's "%g", 6 digits.
        char buf[64];
        auto r =
            std::to_chars(buf, buf + sizeof buf, Load<double>(p), std::chars_format::general, 6);
        out.append(buf, r.ptr);
        p += 8;
        break;
      }
      // An unknown tag leaves the rest unparseable, so output stops there.
      default:
        return;
    }
  }
}

}  // namespace

LoggerBase::~LoggerBase() { out_->flush(); }

void LoggerBase::Commit(const LogRecord& record) {
  const char* level = LevelName(record.level());
  if (!level) return;

  // If localtime fails, the time field stays empty and prints as "[]".
  char when[32] = "";
  std::time_t t = record.time();
  if (const std::tm* tm = std::localtime(&t)) {
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", tm);
  }

  std::string line;
  line.reserve(96 + record.size());
  line += '[';
  line += when;
  line += "][";
  line += level;
  line += "][";
  WriteNumber(line, record.thread());
  line += ']';
  // TheLogger's name is empty, so its lines have no name field.
  if (!name_.empty()) {
    line += '[';
    line += std::string_view(name_);
    line += ']';
  }
  // File and function give "[file:function:line]", file alone gives "[file:line]", and function
  // alone gives "[function]" with no line.
  if (record.file() || record.function()) {
    line += '[';
    if (record.file()) {
      const char* file = record.file();
      // Only backslashes are stripped here; the macros already pass BaseName's result, which
      // strips both kinds of separator.
      if (const char* slash = std::strrchr(file, '\\')) file = slash + 1;
      line += file;
      line += ':';
      if (record.function()) {
        line += record.function();
        line += ':';
      }
      WriteNumber(line, record.line());
    } else {
      line += record.function();
    }
    line += ']';
  }
  line += ' ';
  WriteValues(line, record.bytes(), record.size());
  line += '\n';
  // One write per record hands the whole line to the stream in a single call.
  out_->write(line.data(), static_cast<std::streamsize>(line.size()));
}

ProcessLogger& TheLogger() {
  // Built on first use; kLoggerReady below forces that first use during static initialisation.
  static ProcessLogger logger(std::cerr, ustring());
  return logger;
}

namespace {
// Constructs the process-wide logger at load time, before any host call.
[[maybe_unused]] const bool kLoggerReady = (TheLogger(), true);
}  // namespace

void NewUniqueId(std::uint8_t out[16]) { tsp::NewUuid(out); }

}  // namespace tsu
