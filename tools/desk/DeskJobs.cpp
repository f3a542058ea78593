/*
 * Turns job files into the "JOB5" streams the desk sends, and sends them. LoadJob reads a file
 * whole; JobStream and CheckJob then take its bytes either as a stream (starting "KS"), which is
 * deserialised and described, or as a text or flat message, which is checked as a description.
 * Both paths meet in StreamOf, which may move the "fs" and "pi" outputs into a folder before the
 * stream is rebuilt.
 */
#include "DeskJobs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "Base/BJobFile.h"
#include "Base/JobDescription.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Program.h"
#include "utils/HexCodec.h"
#include "utils/umessage.h"

namespace desk {

namespace {

bool IsStream(const std::string& bytes) {
  return bytes.size() >= 2 && bytes[0] == 'K' && bytes[1] == 'S';
}

std::string FileName(const std::string& path, const char* fallback) {
  std::size_t cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // The name after the last slash or backslash, so "C:\jobs\out.pdf" gives "out.pdf"; an empty
  // path or one ending in a separator gives `fallback`.
  return name.empty() ? fallback : name;
}

// Reads a message's text or flat form; on failure `reason` holds what the
// reader logged (its last line, without the log line's prefix).
bool ReadMessage(const std::string& bytes, umessage& message, std::string& reason) {
  std::ostringstream complaints;
  // Standard error is redirected for the parse only, so the reader's complaints are captured
  // instead of printed.
  std::streambuf* saved = std::cerr.rdbuf(complaints.rdbuf());
  bool ok;
  // A first byte from 0x01 to 0x04 selects the flat form; every other input, empty included, goes
  // to the text reader.
  if (!bytes.empty() && bytes[0] >= 0x01 && bytes[0] <= 0x04) {
    ok = message.unflatten(bytes.data(), bytes.size());
  } else {
    std::istringstream in(bytes);
    ok = message.read(in);
  }
  std::cerr.rdbuf(saved);
  if (!ok) {
    std::string text = complaints.str();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Keeps the last logged line: "[w] a\n[e] bad key\n" loses its trailing newline, then
    // everything up to the last remaining newline, leaving "[e] bad key", and the cut after "] "
    // leaves "bad key".
    text.erase(0, text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::size_t cut = text.find("] ");
    reason = cut == std::string::npos ? text : text.substr(cut + 2);
    if (reason.empty()) reason = "not a message in text or flat form";
  }
  return ok;
}

// The job's description; a description file is checked first (its
// warnings go to `warnings` when given).
umessage Description(const JobSource& job, std::vector<std::string>* warnings = nullptr) {
  umessage description;
  // A stream is described without the description check, so it never yields warnings.
  if (IsStream(job.bytes)) {
    BJobFile file;
    std::istringstream in(job.bytes, std::ios::in | std::ios::binary);
    try {
      file.Deserialise(in, kJobDetails);
    } catch (const std::exception& e) {
      throw DeskError(job.path + " is not a job stream: " + e.what());
    }
    return DescribeJob(file);
  }
  std::string reason;
  if (!ReadMessage(job.bytes, description, reason))
    throw DeskError(job.path + " is not a job description: " + reason);
  JobDescriptionCheck check = CheckJobDescription(description);
  if (!check.errors.empty()) {
    std::string text = job.path + " is not a valid job description:";
    for (const std::string& e : check.errors) text += "\n  " + e;
    throw DeskError(text);
  }
  if (warnings) *warnings = std::move(check.warnings);
  return description;
}

// The stream the desk sends for a description, its outputs moved into
// `outputFolder` when one is given.
std::string StreamOf(const JobSource& job, umessage description, const std::string& outputFolder) {
  // Path parts are dropped and names kept: fs "C:\jobs\a" with folder "/out" becomes "/out/a", and
  // an unset fs becomes "/out/job".
  if (!outputFolder.empty()) {
    std::string fs =
        outputFolder + "/" + FileName(std::string(description.get_string("fs")), "job");
    std::string pi =
        outputFolder + "/" + FileName(std::string(description.get_string("pi")), "job.report");
    description.erase("fs");
    description.erase("pi");
    description.add("fs", fs.c_str());
    description.add("pi", pi.c_str());
  }
  try {
    return JobStreamFromDescription(description, kJobDetails);
  } catch (const std::exception& e) {
    throw DeskError(job.path + ": " + e.what());
  }
}

}  // namespace

JobSource LoadJob(const std::string& path) {
  std::ifstream in;
  tsp::OpenStream(in, tsp::PathFromUtf8(path), std::ios::in | std::ios::binary);
  if (!in) throw DeskError("cannot open " + path + ": " + tsp::ErrorText(tsp::LastError()));
  // errno is cleared so that afterwards it reflects only the read; when the stream went bad
  // without setting it, EIO is reported.
  errno = 0;
  JobSource job{
      path, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
  if (in.bad()) throw DeskError("cannot read " + path + ": " + std::strerror(errno ? errno : EIO));
  return job;
}

std::string JobStream(const JobSource& job, const std::string& outputFolder) {
  // Only a stream file with no folder skips the round trip; with a folder even a stream is
  // described and rebuilt.
  if (outputFolder.empty() && IsStream(job.bytes)) return job.bytes;
  return StreamOf(job, Description(job), outputFolder);
}

std::vector<std::string> CheckJob(const JobSource& job) {
  std::vector<std::string> warnings;
  // "." as the folder makes the check pass through the same output rewrite as a send with --out;
  // the built stream is discarded.
  StreamOf(job, Description(job, &warnings), ".");
  return warnings;
}

tsp::WindowHandle WindowFromText(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // Trailing characters, overflow and values outside INT32_MIN..UINT32_MAX give 0; a negative
  // value keeps its low 32 bits, so "-1" becomes 4294967295.
  if (*end != '\0' || v < INT32_MIN || v > UINT32_MAX) return 0;
  return static_cast<std::uint32_t>(v);
}

bool SendJob(tsp::WindowHandle window, std::uintptr_t code, const std::string& stream,
             std::intptr_t& answer, std::chrono::milliseconds limit) {
  std::string hex = tsu::EncodeUtf16Hex(stream.data(), stream.size());
  // A payload over the limit is passed on as one byte too many, so that the
  // platform refuses it and records why.
  const std::uint32_t size = hex.size() > tsp::kMaxCopyData
                                 ? tsp::kMaxCopyData + 1
                                 : static_cast<std::uint32_t>(hex.size());
  return tsp::SendCopyData(window, code, hex.data(), size, answer, limit);
}

std::string Absolute(const std::string& path) {
  // Empty and "-" come back unchanged, so option values with a special meaning survive.
  if (path.empty() || path == "-") return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(tsp::FilesystemPath(path), ec);
  // On failure the path is kept as given; otherwise "." and ".." parts are folded away, so
  // "/w/a/../b" becomes "/w/b".
  return ec ? path : tsp::Utf8Path(p.lexically_normal());
}

}  // namespace desk
