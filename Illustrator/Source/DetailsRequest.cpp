/*
 * Builds the details request payload from the current document and sends it through SendRequest.
 * For a document with a stored job, the job's trim size is refreshed; for a document without one,
 * a new job takes the page size. The stream form does the work, and the byte-buffer form copies
 * the stream's text into the payload. SendDetailsRequest checks the current document again to
 * choose the request kind.
 */
#include "DetailsRequest.h"

#include <sstream>
#include <string>
#include <vector>

#include "Base/BJobFile.h"
#include "DocumentForJob.h"
#include "HostCalls.h"
#include "Operations.h"
#include "utils/Log.h"

void SendDetailsRequest() {
  std::vector<std::uint8_t> payload;
  BuildDetailsRequest(payload);
  // The kind does not depend on BuildDetailsRequest's result: a document without a stored job
  // still sends DetailsWithDocument.
  const bool withDocument = hostcalls::CurrentDocument(hostcalls::Held()) != nullptr;
  SendRequest(withDocument ? RequestKind::DetailsWithDocument : RequestKind::Details, payload);
}

bool BuildDetailsRequest(std::vector<std::uint8_t>& payload) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  bool result = BuildDetailsRequest(out);
  const std::string bytes = out.str();
  payload.assign(bytes.begin(), bytes.end());
  return result;
}

bool BuildDetailsRequest(std::ostream& out) {
  BJobFile job;
  bool result = false;
  HostSuites& suites = hostcalls::Held();
  if (HostDocument document = hostcalls::CurrentDocument(suites)) {
    // A stored job keeps its values and only has its trim size refreshed; when GetJobSizes gives
    // false, the job is sent as it was read.
    if (CreateFromDocumentSLUG(&job)) {
      JobSizes sizes;
      if (GetJobSizes(job, sizes)) {
        TSLOG(tsu::kLogDebug) << "details request " << sizes;
        job.setTrimWidth(sizes.trimWidth);
        job.setTrimDepth(sizes.trimHeight);
        result = true;
      }
    } else {
      HostRealPoint page{};
      if (suites.document->GetPageSize(document, &page) == kHostNoErr) {
        job.setTrimWidth(page.h);
        job.setTrimDepth(page.v);
      }
    }
    job.setLc(1);
    job.setDocumentName(GetDocumentPathText(document));
  }
  job.setSe(false);
  job.setCz(false);  // the boxes come from the selected group only
  job.Serialise(out, kJobDetails);
  return result;
}

ustring GetDocumentPathText(HostDocument document) {
  HostSuites& suites = hostcalls::Held();
  hostcalls::FilePathRef path(suites.filePath);
  hostcalls::TextRef text(suites.unicode);
  HostErr err = suites.document->GetDocumentFile(document, path.out());
  if (err == kHostNoErr) err = suites.filePath->ToText(path.get(), text.out());
  std::int32_t needed = 0;
  if (err == kHostNoErr) err = suites.unicode->ToUTF8(text.get(), nullptr, 0, &needed);
  // needed is the UTF-8 length without a terminator; the buffer gets one extra byte for it, and
  // the resize drops that byte again.
  if (err != kHostNoErr || needed < 0) return "?";
  std::string utf8(static_cast<std::size_t>(needed) + 1, '\0');
  if (suites.unicode->ToUTF8(text.get(), utf8.data(), needed + 1, &needed) != kHostNoErr) {
    return "?";
  }
  utf8.resize(static_cast<std::size_t>(needed));
  return ustring(utf8.data(), utf8.size());
}
