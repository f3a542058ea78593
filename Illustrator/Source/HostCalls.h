// Small helpers for the document operations: the suites the plug-in holds,
// the current document, and scope guards for what the host hands out
// (dictionary references, artboard lists and properties, match lists,
// colour profiles). Each guard gives its object back when the scope ends and
// ignores the host's answer: nothing can be done about a failing release.
#pragma once

#include <cstdint>

#include "SuiteHolder.h"

namespace hostcalls {

// The suites the plug-in object holds; throws std::runtime_error when there
// is no plug-in object or it holds no suites (outside a host call).
HostSuites& Held();

// The current document; null when there is none (the host's code is then
// in *error when error is given).
HostDocument CurrentDocument(const HostSuites& suites, HostErr* error = nullptr);

// The host's major version through "AI Runtime Suite"; 0 when it cannot be
// had.
std::int32_t HostMajorVersion(const HostBasicSuite* basic);

// A dictionary reference, released through the dictionary suite.
class DictionaryRef {
 public:
  explicit DictionaryRef(const HostDictionarySuite* suite) : suite_(suite) {}
  ~DictionaryRef() {
    if (dict_) suite_->Release(dict_);
  }
  DictionaryRef(const DictionaryRef&) = delete;
  DictionaryRef& operator=(const DictionaryRef&) = delete;
  HostDictionary* out() { return &dict_; }
  HostDictionary get() const { return dict_; }
  explicit operator bool() const { return dict_ != nullptr; }

 private:
  const HostDictionarySuite* suite_;
  HostDictionary dict_ = nullptr;
};

// An artboard list, released through the artboard suite.
class ArtboardListRef {
 public:
  explicit ArtboardListRef(const HostArtboardSuite* suite) : suite_(suite) {}
  ~ArtboardListRef() {
    if (list_) suite_->ReleaseArtboardList(list_);
  }
  ArtboardListRef(const ArtboardListRef&) = delete;
  ArtboardListRef& operator=(const ArtboardListRef&) = delete;
  HostArtboardList* out() { return &list_; }
  HostArtboardList get() const { return list_; }

 private:
  const HostArtboardSuite* suite_;
  HostArtboardList list_ = nullptr;
};

// An artboard properties object, disposed through the artboard suite.
class ArtboardPropsRef {
 public:
  explicit ArtboardPropsRef(const HostArtboardSuite* suite) : suite_(suite) {}
  ~ArtboardPropsRef() {
    if (props_) suite_->DisposeArtboardProperties(props_);
  }
  ArtboardPropsRef(const ArtboardPropsRef&) = delete;
  ArtboardPropsRef& operator=(const ArtboardPropsRef&) = delete;
  HostArtboardProps* out() { return &props_; }
  HostArtboardProps get() const { return props_; }

 private:
  const HostArtboardSuite* suite_;
  HostArtboardProps props_ = nullptr;
};

// A list of matching art, given back through the MdMemory suite.
class MatchList {
 public:
  explicit MatchList(const HostMdMemorySuite* suite) : suite_(suite) {}
  ~MatchList() {
    if (matches_) suite_->DisposeHandle(matches_);
  }
  MatchList(const MatchList&) = delete;
  MatchList& operator=(const MatchList&) = delete;
  HostArt** out() { return &matches_; }
  std::int32_t* count() { return &count_; }
  HostArt at(std::int32_t i) const { return matches_[i]; }
  std::int32_t size() const { return matches_ ? count_ : 0; }

 private:
  const HostMdMemorySuite* suite_;
  HostArt* matches_ = nullptr;
  std::int32_t count_ = 0;
};

// A host text object, disposed through the Unicode string suite.
class TextRef {
 public:
  explicit TextRef(const HostUnicodeStringSuite* suite) : suite_(suite) {}
  ~TextRef() {
    if (text_) suite_->Dispose(text_);
  }
  TextRef(const TextRef&) = delete;
  TextRef& operator=(const TextRef&) = delete;
  HostUnicodeString* out() { return &text_; }
  HostUnicodeString get() const { return text_; }

 private:
  const HostUnicodeStringSuite* suite_;
  HostUnicodeString text_ = nullptr;
};

// A host path object, disposed through the file path suite.
class FilePathRef {
 public:
  explicit FilePathRef(const HostFilePathSuite* suite) : suite_(suite) {}
  ~FilePathRef() {
    if (path_) suite_->Dispose(path_);
  }
  FilePathRef(const FilePathRef&) = delete;
  FilePathRef& operator=(const FilePathRef&) = delete;
  HostFilePath* out() { return &path_; }
  HostFilePath get() const { return path_; }

 private:
  const HostFilePathSuite* suite_;
  HostFilePath path_ = nullptr;
};

}  // namespace hostcalls
