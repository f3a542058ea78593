// tessaline job: write and read job streams through job descriptions.
//
//   job write [--flags N] [FILE]  a job description (text form) -> the
//                                 "JOB5" stream as the desktop application
//                                 sends it, binary on stdout; flags default 4.
//                                 The description is checked first
//                                 (CheckJobDescription): every error is named
//                                 on stderr and nothing is written (exit 1);
//                                 warnings go to stderr and the stream is
//                                 still written.
//   job read [--flags N] [FILE]   a "JOB5" stream -> its job description,
//                                 compact text form; flags default 4
//
// A description may also be given in flat form (first byte 0x01 to 0x04).
#include <cstdint>
#include <cstdio>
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

constexpr std::int32_t kKnownFlags =
    kJobTicket | kJobDetails | kJobSelectedGroupOnly | kJobNewDestinationsOnly;

// A sum of the known flags, in decimal digits only: a sign, another base or
// a bit that means nothing is refused rather than guessed at.
std::int32_t ParseFlags(const std::string& text) {
  std::int64_t value = 0;
  bool digits = !text.empty() && text.size() <= 10;
  for (char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + (c - '0');
  }
  if (!digits || value > INT32_MAX || (value & ~std::int64_t{kKnownFlags}) != 0) {
    throw UsageError("--flags needs a sum of the flags 2, 4, 16 and 32 (such as 4 or 52), not \"" +
                     text + "\"");
  }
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
  const JobDescriptionCheck check = CheckJobDescription(description);
  for (const std::string& warning : check.warnings)
    std::fprintf(stderr, "tessaline: warning: %s\n", warning.c_str());
  if (!check.errors.empty()) {
    // Every error, so that one run finds them all; the last one ends the
    // output as the contract's "tessaline: " line.
    for (std::size_t i = 0; i + 1 < check.errors.size(); ++i)
      std::fprintf(stderr, "tessaline: job description: %s\n", check.errors[i].c_str());
    throw CommandError("job description: " + check.errors.back());
  }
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
    "  tessaline job write [--flags N] [FILE]  job description -> \"JOB5\" stream\n"
    "  tessaline job read [--flags N] [FILE]   \"JOB5\" stream -> job description\n";

extern const char kJobHelp[] =
    "Converts between job descriptions and \"JOB5\" job streams.\n"
    "  write     reads a job description (a message in text or flat form, such as\n"
    "            examples/sample-job.json; sizes in points, 1/72 inch), checks it\n"
    "            and writes the \"JOB5\" stream as the desktop application sends it\n"
    "            (binary). An unknown key, a value of the wrong type or a negative\n"
    "            size is an error naming the key and its place, for example\n"
    "            \"groups[0].destinations[1].widht: unknown key\", and nothing is\n"
    "            written (exit 1). A check name the product does not know is a\n"
    "            warning on standard error; the stream is still written.\n"
    "  read      reads a \"JOB5\" stream and writes its job description, compact\n"
    "            text form on one line. Read with the flags the stream was\n"
    "            written with.\n"
    "  --flags N which parts of the job the stream carries: N is a sum of flags\n"
    "             2  the job ticket stored in a document (sizes, no paths)\n"
    "             4  the exchange with the desktop application (job details)\n"
    "            16  the selected group only\n"
    "            32  new destinations only (write marks them exported)\n"
    "            Common sums: 2 a job stored in a document; 4 (the default) jobs\n"
    "            and details requests; 52 = 4+16+32 the reply after an export.\n";

}  // namespace tessaline
