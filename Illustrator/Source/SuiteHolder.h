// HostSuites: the suite holder. Acquires every suite the plug-in needs for
// its whole life, in a fixed order, and releases each one once when it ends.
//
// SuiteGuard<S>: one suite acquired just around the operation that needs it.
#pragma once

#include <memory>

#include "HostSuites.h"

// The suites held while the plug-in is loaded, in acquisition order.
class HostSuites {
 public:
  // Acquires every suite in list order; the first failure stops and becomes
  // the result (what was acquired is released again and `out` stays null).
  // kHostOutOfMemoryErr when the holder cannot be allocated.
  static HostErr Create(const HostBasicSuite* basic, std::unique_ptr<HostSuites>& out);
  ~HostSuites();  // releases each held suite once, in list order
  HostSuites(const HostSuites&) = delete;
  HostSuites& operator=(const HostSuites&) = delete;

  const HostBasicSuite* basic() const { return basic_; }

  const HostAccessSuite* access = nullptr;
  const HostPluginsSuite* plugins = nullptr;
  const HostNotifierSuite* notifier = nullptr;
  const HostContextSuite* context = nullptr;
  const HostUserSuite* user = nullptr;
  const HostFilePathSuite* filePath = nullptr;
  const HostFoldersSuite* folders = nullptr;
  const HostBlocksSuite* blocks = nullptr;
  const HostMenuSuite* menu = nullptr;
  const HostUnicodeStringSuite* unicode = nullptr;
  const HostDocumentSuite* document = nullptr;
  const HostDocumentListSuite* documentList = nullptr;
  const HostDictionarySuite* dictionary = nullptr;
  const HostActionManagerSuite* actionManager = nullptr;
  const HostMatchingArtSuite* matchingArt = nullptr;
  const HostMdMemorySuite* mdMemory = nullptr;
  const HostArtSuite* art = nullptr;
  const HostArtboardSuite* artboard = nullptr;

 private:
  explicit HostSuites(const HostBasicSuite* basic) : basic_(basic) {}
  HostErr AcquireAll();
  void ReleaseAll();

  const HostBasicSuite* basic_;
};

// One suite, acquired by the constructor and released by the destructor.
// `ok()` is false (and `error()` the host's code) when the acquire failed.
template <class Suite>
class SuiteGuard {
 public:
  SuiteGuard(const HostBasicSuite* basic, const char* name, int version)
      : basic_(basic), name_(name), version_(version) {
    if (!basic_ || !basic_->AcquireSuite) {
      error_ = kHostBadParameterErr;
      return;
    }
    const void* acquired = nullptr;
    error_ = basic_->AcquireSuite(name_, version_, &acquired);
    if (error_ == kHostNoErr && acquired == nullptr) error_ = kHostSuiteMissingErr;
    if (error_ == kHostNoErr) suite_ = static_cast<const Suite*>(acquired);
  }
  ~SuiteGuard() {
    if (suite_) basic_->ReleaseSuite(name_, version_);
  }
  SuiteGuard(const SuiteGuard&) = delete;
  SuiteGuard& operator=(const SuiteGuard&) = delete;

  bool ok() const { return suite_ != nullptr; }
  HostErr error() const { return error_; }
  const Suite* operator->() const { return suite_; }
  const Suite* get() const { return suite_; }

 private:
  const HostBasicSuite* basic_;
  const char* name_;
  int version_;
  const Suite* suite_ = nullptr;
  HostErr error_ = kHostNoErr;
};
