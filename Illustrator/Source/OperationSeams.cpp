// The document operations of Operations.h that this build does not carry out
// yet. Each one logs at DEBUG and does nothing else.
#include <istream>

#include "Base/BJobFile.h"
#include "Operations.h"
#include "utils/Log.h"

namespace {

constexpr const char* kNotInBuild = " is not in this build";

// The handlers read the job as the real ones do, so a payload that is not a
// job fails here as it would there.
void ReadJobForSeam(const char* operation, std::istream& in, BJobFile& job) {
  job.Deserialise(in, kJobDetails);
  TSLOG_TO(::tsu::TheLogger(), tsu::kLogDebug, operation)
      << operation << kNotInBuild << " (job " << job.jobId() << ")";
}

}  // namespace

void ApplyJobToCurrentDocument(const HostBasicSuite*, std::istream& in, BJobFile& job, bool) {
  ReadJobForSeam("ApplyJobToCurrentDocument", in, job);
}

void HandleNewDetailsReply(const HostBasicSuite*, std::istream& in, BJobFile& job) {
  ReadJobForSeam("HandleNewDetailsReply", in, job);
}

void HandleExportReply(const HostBasicSuite*, std::istream& in, BJobFile& job) {
  ReadJobForSeam("HandleExportReply", in, job);
}

void AdjustDocumentToJob(const HostBasicSuite*, bool, bool) {
  TSLOG(tsu::kLogDebug) << "AdjustDocumentToJob" << kNotInBuild;
}

bool BuildDetailsRequest(std::vector<std::uint8_t>&) {
  TSLOG(tsu::kLogDebug) << "BuildDetailsRequest" << kNotInBuild;
  return false;
}

bool CreateFromDocumentSLUG(BJobFile*) {
  TSLOG(tsu::kLogDebug) << "CreateFromDocumentSLUG" << kNotInBuild;
  return false;
}
