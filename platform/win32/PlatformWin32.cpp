// Win32 backend of the platform layer (see Platform.h): the last error,
// FormatMessageW for its text, UuidCreate, GetCurrentThreadId.
#include "platform/Platform.h"

#include <rpc.h>

#include <cstring>

#include "platform/win32/Win32.h"

namespace tsp {

namespace {

// Kept apart from GetLastError, which calls that succeed may change.
thread_local DWORD gLastError = 0;

}  // namespace

// The value lives in a thread_local, so LastError on each thread answers only what that thread
// recorded, and later successful API calls cannot overwrite it.
void win32::RecordError(DWORD error) { gLastError = error; }

// Two passes: the first call, with no buffer, answers the length in wide units.
// MB_ERR_INVALID_CHARS makes an invalid UTF-8 sequence answer 0, so bad input and empty input both
// give an empty string.
std::wstring win32::WideFromUtf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n);
  return out;
}

// The same two passes; WC_ERR_INVALID_CHARS makes an unpaired surrogate give an empty result.
std::string win32::Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::uint32_t LastError() { return gLastError; }

// FormatMessageW allocates the buffer itself, hence LocalFree. System text often ends in ".\r\n",
// which the loop strips, so "Access is denied.\r\n" becomes "Access is denied".
std::string ErrorText(std::uint32_t error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) text = win32::Utf8FromWide(std::wstring_view(buffer, n));
  if (buffer) LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  // When the system has no text, for example for code 12345, the answer is "error 12345".
  if (text.empty()) return "error " + std::to_string(error);
  return text;
}

bool NewUuid(std::uint8_t out[16]) {
  UUID uuid;
  const RPC_STATUS status = UuidCreate(&uuid);
  // RPC_S_UUID_LOCAL_ONLY is still a unique, random UUID for this machine.
  if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) {
    // On failure the output is zeroed, so a caller sees all zeros rather than stale bytes.
    std::memset(out, 0, 16);
    return win32::Fail(static_cast<DWORD>(status));
  }
  static_assert(sizeof uuid == 16);
  std::memcpy(out, &uuid, 16);
  return true;
}

std::uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace tsp
