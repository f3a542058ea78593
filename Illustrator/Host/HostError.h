// ai::Error: a host result code carried as a C++ exception.
//
// Plug-in code that calls the host may throw it to leave an operation with
// the host's code; the entry point turns it back into that code, so it never
// reaches the host. Any other exception reaching the entry point becomes
// kHostCantErr.
#pragma once

#include <exception>

#include "HostTypes.h"

namespace ai {

class Error : public std::exception {
 public:
  explicit Error(HostErr code) noexcept : code_(code) {}
  HostErr code() const noexcept { return code_; }
  operator HostErr() const noexcept { return code_; }
  const char* what() const noexcept override { return "ai::Error"; }

 private:
  HostErr code_;
};

// Throws ai::Error when `code` is not 0.
inline void check(HostErr code) {
  if (code != kHostNoErr) throw Error(code);
}

}  // namespace ai
