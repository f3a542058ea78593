// The operations of Operations.h that this build does not carry out yet.
// Each one logs at DEBUG and does nothing else.
#include "Operations.h"

#include "utils/Log.h"

namespace {
constexpr const char* kNotInBuild = " is not in this build";
}

void SendRequest(RequestKind kind, const std::vector<std::uint8_t>& payload) {
  TSLOG(tsu::kLogDebug) << "SendRequest" << kNotInBuild << " (kind " << static_cast<int>(kind)
                        << ", " << payload.size() << " bytes)";
}

void CreateReplyWindow() { TSLOG(tsu::kLogDebug) << "CreateReplyWindow" << kNotInBuild; }

void DestroyReplyWindow() { TSLOG(tsu::kLogDebug) << "DestroyReplyWindow" << kNotInBuild; }

void HandleReceivedEvent(const HostBasicSuite*, const std::vector<std::uint8_t>& buffer, int kind) {
  TSLOG(tsu::kLogDebug) << "HandleReceivedEvent" << kNotInBuild << " (kind " << kind << ", "
                        << buffer.size() << " bytes)";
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
