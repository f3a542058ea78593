// Property: BJobFile::Deserialise of any bytes, under each of the flag sets
// 2 (document ticket), 4 (received job) and 52 (export reply), either reads
// a job or fails with a std::runtime_error whose text starts
// "UKeyInStream: "; anything else (a crash, a sanitizer report, another
// exception) is a finding. A job that was read must write under the same
// flags, and what it writes must read back without any error. The
// definitions message and the check-definition registry are reset before
// each input, so every input starts from the state of a fresh process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Base/BJobFile.h"
#include "datastruct/CheckDefinitions.h"

namespace {

bool ReadJob(const std::string& bytes, BJobFile& job, std::int32_t flags) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  try {
    job.Deserialise(in, flags);
  } catch (const std::runtime_error& e) {
    if (std::strncmp(e.what(), "UKeyInStream: ", 14) != 0) std::abort();
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    std::cerr.rdbuf(nullptr);  // damaged messages are logged; keep the run fast
    return true;
  }();
  (void)quiet;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (std::int32_t flags :
       {std::int32_t(kJobTicket), std::int32_t(kJobDetails), BJobFile::kExportReplyFlags}) {
    tsd::ResetCheckDefinitions();
    BJobFile job;
    if (!ReadJob(bytes, job, flags)) continue;
    std::ostringstream out(std::ios::out | std::ios::binary);
    job.Serialise(out, flags);
    BJobFile again;
    if (!ReadJob(out.str(), again, flags)) std::abort();
  }
  tsd::ResetCheckDefinitions();
  return 0;
}
