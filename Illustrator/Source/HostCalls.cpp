/*
 * Finds the plug-in's held suites, the current document and the host's major version, answering
 * failure with an exception, a null document or 0.
 */
#include "HostCalls.h"

#include <stdexcept>

#include "TSIllustrator.h"

namespace hostcalls {

HostSuites& Held() {
  HostSuites* suites = ThePlugin().suites();
  if (!suites) throw std::runtime_error("the plug-in holds no host suites");
  return *suites;
}

HostDocument CurrentDocument(const HostSuites& suites, HostErr* error) {
  HostDocument document = nullptr;
  HostErr err = suites.document->GetCurrentDocument(&document);
  if (error) *error = err;
  // The host's code reaches error even when the call fails.
  return err == kHostNoErr ? document : nullptr;
}

std::int32_t HostMajorVersion(const HostBasicSuite* basic) {
  SuiteGuard<HostRuntimeSuite> runtime(basic, kHostRuntimeSuite, kHostRuntimeSuiteVersion);
  std::int32_t major = 0;
  if (!runtime.ok() || runtime->GetAppMajorVersion(&major) != kHostNoErr) return 0;
  return major;
}

}  // namespace hostcalls
