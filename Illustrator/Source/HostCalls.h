// Small helpers for the document operations: the suites the plug-in holds,
// the current document, and ScopedHandle, which owns one object the host
// handed out (a dictionary reference, an artboard list or its properties, a
// list of matching art, a text or path object, an action parameter block)
// and gives it back when the scope ends.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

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

// Owns one object of type Handle that the host handed out and gives it back
// through the suite's function Dispose (a member of Suite, such as
// &HostDictionarySuite::Release) when the scope ends, when it is reset, or
// when it is moved onto. The host's answer to Dispose is passed to
// OnDisposeFailed when it is not 0 and that hook is given; otherwise it is
// ignored: nothing can be done about a failing release. Giving back never
// throws. Movable, not copyable; a null handle owns nothing.
template <class Suite, class Handle, auto Dispose, auto OnDisposeFailed = nullptr>
class ScopedHandle {
 public:
  explicit ScopedHandle(const Suite* suite, Handle handle = nullptr) noexcept
      : suite_(suite), handle_(handle) {}
  ~ScopedHandle() { reset(); }

  ScopedHandle(ScopedHandle&& other) noexcept : suite_(other.suite_), handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
      suite_ = other.suite_;
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  // Where a host call that hands out an object writes it; what was owned is
  // given back first.
  Handle* out() noexcept {
    reset();
    return &handle_;
  }
  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  // Gives up ownership without giving the object back.
  Handle release() noexcept { return std::exchange(handle_, nullptr); }

  // Gives the owned object back (if any) and owns `handle` instead.
  void reset(Handle handle = nullptr) noexcept {
    Handle owned = std::exchange(handle_, handle);
    if (!owned) return;
    try {
      [[maybe_unused]] const HostErr err = (suite_->*Dispose)(owned);
      if constexpr (!std::is_null_pointer_v<decltype(OnDisposeFailed)>) {
        if (err != kHostNoErr) OnDisposeFailed(err);
      }
    } catch (...) {
      // The host's table threw: the object is lost either way.
    }
  }

 private:
  const Suite* suite_;
  Handle handle_;
};

using DictionaryRef =
    ScopedHandle<HostDictionarySuite, HostDictionary, &HostDictionarySuite::Release>;
using ArtboardListRef =
    ScopedHandle<HostArtboardSuite, HostArtboardList, &HostArtboardSuite::ReleaseArtboardList>;
using ArtboardPropsRef = ScopedHandle<HostArtboardSuite, HostArtboardProps,
                                      &HostArtboardSuite::DisposeArtboardProperties>;
// The array of matching art the matching-art suite hands out (its count
// comes separately).
using MatchList = ScopedHandle<HostMdMemorySuite, HostArt*, &HostMdMemorySuite::DisposeHandle>;
using TextRef =
    ScopedHandle<HostUnicodeStringSuite, HostUnicodeString, &HostUnicodeStringSuite::Dispose>;
using FilePathRef = ScopedHandle<HostFilePathSuite, HostFilePath, &HostFilePathSuite::Dispose>;

}  // namespace hostcalls
