// tessaline keys: inspect tagged key streams.
//
//   keys list [FILE]   one line per field, record and array: the depth as
//                      tabs, the key, the type name padded to 15 characters
//                      and the value. The outer KS record has no line; its
//                      fields stand at depth 0. On a damaged stream the lines
//                      read so far go to stdout before the error.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "utils/UKeyStream.h"

namespace tessaline {

namespace {

using tsu::UKeyInStream;
using tsu::UKeyStream;

bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Two printable bytes, low byte first, between apostrophes; else the signed
// number; "-" for key 0.
std::string KeyText(std::uint16_t key) {
  if (key == 0) return "-     ";
  unsigned char low = static_cast<unsigned char>(key & 0xFF);
  unsigned char high = static_cast<unsigned char>(key >> 8);
  if (Printable(low) && Printable(high)) {
    return std::string("'") + char(low) + char(high) + "'";
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%-6hd", static_cast<short>(key));
  return buffer;
}

// The value bytes as a big-endian number in a target of `size` bytes,
// zero-extended; a longer value is an error as when reading it.
std::uint64_t Number(const std::string& value, std::size_t size) {
  if (value.size() > size) {
    throw std::runtime_error("UKeyInStream: reading field longer than expected");
  }
  std::uint64_t n = 0;
  for (unsigned char b : value) n = (n << 8) | b;
  return n;
}

std::string ValueText(const UKeyInStream::Item& item) {
  char buffer[64];
  switch (item.type) {
    case UKeyStream::kBool:
      return Number(item.value, 1) != 0 ? "true" : "false";
    case UKeyStream::kInt:
      std::snprintf(buffer, sizeof buffer, "%d",
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(Number(item.value, 4))));
      return buffer;
    case UKeyStream::kUnsigned:
      std::snprintf(buffer, sizeof buffer, "%u", static_cast<std::uint32_t>(Number(item.value, 4)));
      return buffer;
    case UKeyStream::kFloat: {
      double d = std::bit_cast<double>(Number(item.value, 8));
      std::snprintf(buffer, sizeof buffer, "%.2f", d);
      return buffer;
    }
    case UKeyStream::kString:
      return std::string(item.value.c_str());
    default:
      return std::string();
  }
}

std::string Line(const UKeyInStream::Item& item) {
  char type[32];
  std::snprintf(type, sizeof type, "%-15s", UKeyStream::TypeName(item.type));
  return std::string(static_cast<std::size_t>(item.depth), '\t') + KeyText(item.key) + type +
         ValueText(item) + "\n";
}

int List(const std::string& input) {
  std::string output;
  try {
    std::istringstream in(input, std::ios::in | std::ios::binary);
    UKeyInStream reader(in);
    UKeyInStream::Item item;
    while (reader.iterate(item)) output += Line(item);
  } catch (const std::exception& e) {
    WriteOutput(output);
    throw CommandError(e.what());
  }
  WriteOutput(output);
  return kExitOk;
}

}  // namespace

int RunKeys(const Args& args) {
  if (args.empty()) throw UsageError("keys needs a command: list");
  if (args[0] != "list") throw UsageError("unknown keys command \"" + args[0] + "\"");
  return List(ReadInput(args, 1));
}

extern const char kKeysUsage[] =
    "  tessaline keys list [FILE]              key stream -> one line per item\n";

extern const char kKeysHelp[] =
    "Shows a tagged key stream (a \"JOB5\" job stream, a page-item report, ...).\n"
    "  list      reads the stream and writes one line per field, record and array:\n"
    "            the depth as tabs, the key (two characters between apostrophes, or\n"
    "            a number), the type name and the value. On a damaged stream the\n"
    "            lines read so far are written before the error (exit 1).\n";

}  // namespace tessaline
