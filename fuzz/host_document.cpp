// The stand-in host's document file reader over arbitrary bytes. Property:
// a text that reads as a document writes a text that reads back, and the
// second write equals the first (read, write, read, write). The reader
// answers false for anything else; no exception may leave it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DocumentFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  host::Document doc;
  std::string error;
  if (!host::ReadDocumentText(text, doc, error)) return 0;
  std::string first = host::WriteDocumentText(doc);
  host::Document again;
  if (!host::ReadDocumentText(first, again, error)) std::abort();
  if (host::WriteDocumentText(again) != first) std::abort();
  return 0;
}
