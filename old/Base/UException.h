// UException: the library's own exception.
//
// Derived from std::exception; carries a tag ('UTIL', 0x5554494C) that marks
// the library's exceptions, a 32-bit error code and a message text that
// what() returns. Event boundaries catch it and log the message at ERROR.
#pragma once

#include <cstdint>
#include <exception>

#include "utils/ustring.h"

class UException : public std::exception {
 public:
  static constexpr std::uint32_t kTag = 0x5554494C;  // 'UTIL'

  // An exception with an empty message.
  explicit UException(std::int32_t code) : code_(code) {}
  UException(const ustring& message, std::int32_t code) : code_(code), message_(message) {}
  ~UException() override;

  const char* what() const noexcept override { return message_.c_str(); }

  std::uint32_t Tag() const { return tag_; }
  std::int32_t Code() const { return code_; }
  const ustring& Message() const { return message_; }

 private:
  std::uint32_t tag_ = kTag;
  std::int32_t code_;
  ustring message_;
};
