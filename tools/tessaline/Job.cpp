// tessaline job: write and read job streams through job descriptions.
//
//   job write [--flags N] [FILE]  a job description (text form) -> the
//                                 "JOB5" stream as the desktop application
//                                 sends it, binary on stdout; flags default 4
//   job read [--flags N] [FILE]   a "JOB5" stream -> its job description,
//                                 compact text form; flags default 4
//
// A description may also be given in flat form (first byte 0x01 to 0x04).
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Base/BJobFile.h"
#include "Base/JobDescription.h"
#include "Command.h"
#include "utils/umessage.h"

namespace tessaline {

namespace {

struct JobArgs {
  std::int32_t flags = kJobDetails;
  Args files;
};

std::int32_t ParseFlags(const std::string& text) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || value < INT32_MIN || value > INT32_MAX)
    throw UsageError("--flags needs an integer, not \"" + text + "\"");
  return static_cast<std::int32_t>(value);
}

JobArgs ParseArgs(const Args& args) {
  JobArgs parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--flags") {
      if (i + 1 >= args.size()) throw UsageError("--flags needs a value");
      parsed.flags = ParseFlags(args[++i]);
    } else if (a.starts_with("--flags=")) {
      parsed.flags = ParseFlags(a.substr(8));
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option \"" + a + "\"");
    } else {
      parsed.files.push_back(a);
    }
  }
  return parsed;
}

int Write(const JobArgs& args) {
  umessage description = ReadMessageInput(ReadInput(args.files, 0), "the job description");
  std::string stream;
  try {
    stream = JobStreamFromDescription(description, args.flags);
  } catch (const std::invalid_argument& e) {
    throw CommandError(std::string("job description: ") + e.what());
  }
  WriteOutput(stream);
  return kExitOk;
}

int Read(const JobArgs& args) {
  std::string bytes = ReadInput(args.files, 0);
  BJobFile job;
  try {
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    job.Deserialise(in, args.flags);
  } catch (const std::exception& e) {
    throw CommandError(std::string("the input is not a job stream: ") + e.what());
  }
  std::string text;
  DescribeJob(job).write(text);
  text += '\n';
  WriteOutput(text);
  return kExitOk;
}

}  // namespace

int RunJob(const Args& args) {
  if (args.empty()) throw UsageError("job needs a command: write or read");
  if (args[0] != "write" && args[0] != "read")
    throw UsageError("unknown job command \"" + args[0] + "\"");
  JobArgs parsed = ParseArgs(args);
  return args[0] == "write" ? Write(parsed) : Read(parsed);
}

extern const char kJobUsage[] =
    "  tessaline job write [--flags N] [FILE]   job description -> \"JOB5\" stream (flags 4)\n"
    "  tessaline job read [--flags N] [FILE]    \"JOB5\" stream -> job description (flags 4)\n";

}  // namespace tessaline
