/*
 * Reads and writes the job kept as a binary entry of the current document's dictionary, and turns
 * ICC files into host colour profiles for the job's working spaces. Reading asks the dictionary
 * for the entry's size, then for its bytes, and deserialises them into the caller's job or into a
 * scratch one. Storing first gives the document the profiles named by the job's check settings,
 * then serialises the job and replaces the entry. Each step gets the suites through
 * hostcalls::Held, which throws outside a host call.
 */
#include "DocumentSlug.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Base/BJobFile.h"
#include "HostCalls.h"
#include "Operations.h"
#include "platform/Files.h"
#include "utils/Log.h"

namespace {

// The check setting whose text parameters 0 to 2 name the profile files.
constexpr char kWorkingSpaceProfiles[] = "Setting_WorkingSpaceProfiles";

// Closes a C file at the end of the scope.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Puts the current document's dictionary into `dict`; the host's code,
// kHostNoDocumentErr when no document is current.
HostErr GetCurrentDocumentDictionary(const HostSuites& suites, hostcalls::DictionaryRef& dict) {
  HostErr err = kHostNoDocumentErr;
  // CurrentDocument writes the host's code into err, so its failure is returned unchanged and
  // GetDictionary is never called.
  if (HostDocument document = hostcalls::CurrentDocument(suites, &err)) {
    err = suites.document->GetDictionary(document, dict.out());
  }
  return err;
}

}  // namespace

bool CreateFromDocumentSLUG(BJobFile* job) {
  HostSuites& suites = hostcalls::Held();
  hostcalls::DictionaryRef dict(suites.dictionary);
  HostErr err = GetCurrentDocumentDictionary(suites, dict);
  // A call that answers no error but hands out no dictionary also counts as a failure.
  if (err != kHostNoErr || !dict) {
    TSLOG(tsu::kLogDebug) << "dict get failed (" << err << ")";
    return false;
  }

  HostDictKey key = nullptr;
  err = suites.dictionary->Key(kJobTicketKey, &key);
  std::size_t size = 0;
  // Passing null data asks only for the entry's size; it is read in full in a second call once a
  // buffer of that size exists.
  if (err == kHostNoErr) err = suites.dictionary->GetBinaryEntry(dict.get(), key, nullptr, &size);
  TSLOG(tsu::kLogDebug) << "entry size = " << static_cast<std::uint64_t>(size) << ", err = " << err;
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    return false;
  }
  // Without a job of the caller's the ticket is read all the same: only one
  // that can be read counts as found.
  std::optional<BJobFile> scratch;
  if (!job) job = &scratch.emplace();

  std::string bytes(size, '\0');
  err = suites.dictionary->GetBinaryEntry(dict.get(), key, bytes.data(), &size);
  if (err != kHostNoErr) {
    TSLOG(tsu::kLogDebug) << "ILLE " << err;
    return false;
  }
  // On the way in, size is the buffer's length; on the way out it is the number of bytes written,
  // and the string is cut to that.
  bytes.resize(size);
  std::istringstream in(std::move(bytes), std::ios::in | std::ios::binary);
  // Deserialise may throw on bytes that are not a job stream; true is returned only after it has
  // finished.
  job->Deserialise(in, kJobTicket);
  return true;
}

void PutIntoDocumentSLUG(BJobFile& job, HostDocument document) {
  ApplyWorkingSpaceProfiles(job, document);

  std::ostringstream out(std::ios::out | std::ios::binary);
  job.Serialise(out, kJobTicket);
  const std::string bytes = out.str();

  HostSuites& suites = hostcalls::Held();
  hostcalls::DictionaryRef dict(suites.dictionary);
  // The profiles were applied before this lookup, so a missing dictionary skips only the storing.
  if (GetCurrentDocumentDictionary(suites, dict) != kHostNoErr || !dict) {
    TSLOG(tsu::kLogDebug) << "dict get failed";
    return;
  }
  HostDictKey key = nullptr;
  if (suites.dictionary->Key(kJobTicketKey, &key) == kHostNoErr) {
    suites.dictionary->SetBinaryEntry(dict.get(), key, bytes.data(), bytes.size());
    suites.document->SetModified(document, 1);
  }
}

void ApplyWorkingSpaceProfiles(BJobFile& job, HostDocument document) {
  BCheckSetting* setting = job.checkSettings().FindSetting(kWorkingSpaceProfiles);
  if (!setting) return;

  HostColorProfile profiles[3] = {nullptr, nullptr, nullptr};
  // Parameter i fills slot i; a slot stays null when its parameter is unset or its file cannot be
  // loaded.
  for (int i = 0; i < 3; ++i) {
    if (!setting->TextParameterNotSet(i)) profiles[i] = LoadProfile(setting->TextParameter(i));
  }
  HostSuites& suites = hostcalls::Held();
  // Null slots are passed as null, and the host call receives all three slots at once.
  suites.document->SetWorkingSpaceProfiles(document, profiles[0], profiles[1], profiles[2]);

  // The document keeps its own copies: give the handles back.
  if (profiles[0] || profiles[1] || profiles[2]) {
    SuiteGuard<HostColorConversionSuite> color(suites.basic(), kHostColorConversionSuite,
                                               kHostColorConversionSuiteVersion);
    if (color.ok()) {
      for (HostColorProfile profile : profiles) {
        if (profile) color->DisposeProfile(profile);
      }
    }
  }
}

std::vector<std::uint8_t> load_profile(const ustring& path, std::size_t& length) {
  length = 0;
  // Through the platform layer: on Windows a narrow fopen would read the
  // UTF-8 path in the ANSI code page and miss every non-ASCII name.
  std::unique_ptr<std::FILE, FileCloser> file(tsp::OpenStdio(path.to_utf16(), u"rb"));
  if (!file) return {};
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return {};
  long end = std::ftell(file.get());
  TSLOG(tsu::kLogDebug) << "len = " << static_cast<std::int64_t>(end);
  // ftell answers -1 on failure, so end <= 0 turns away both a failed ftell and an empty file.
  if (end <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
  // fread may deliver less than asked; the vector is cut to what was read, so for a 1000-byte file
  // of which 800 bytes arrive, length is 800.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  length = bytes.size();
  return bytes;
}

HostColorProfile LoadProfile(const ustring& path) {
  std::size_t length = 0;
  std::vector<std::uint8_t> bytes = load_profile(path, length);
  // A profile's length travels as a 32-bit count.
  if (bytes.empty() || length > UINT32_MAX) return nullptr;

  SuiteGuard<HostColorConversionSuite> color(hostcalls::Held().basic(), kHostColorConversionSuite,
                                             kHostColorConversionSuiteVersion);
  if (!color.ok()) return nullptr;
  HostColorProfile profile = nullptr;
  if (color->CreateProfileFromBytes(bytes.data(), static_cast<std::uint32_t>(length), &profile) !=
      kHostNoErr) {
    return nullptr;
  }
  return profile;
}
