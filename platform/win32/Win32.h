// What every Win32 backend file shares: <windows.h> (only this folder includes
// it), the calling thread's last error, window handles, and text between the
// interface's UTF-16 / UTF-8 and the wide-character API.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tsp::win32 {

// Makes `error` (a GetLastError value) the calling thread's last error.
void RecordError(DWORD error);

// RecordError(error), then false: `return Fail(GetLastError());` ends a
// failing operation. Take GetLastError() before any clean-up call.
inline bool Fail(DWORD error) {
  RecordError(error);
  return false;
}

// The interface's UTF-16 as the API's wide text (the same 16-bit units).
inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}
inline std::u16string FromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

// A window handle of the interface (its low 32 bits name the window) as the
// system's: their sign extension. And back: the low 32 bits.
inline HWND ToHwnd(std::uint64_t window) {
  return reinterpret_cast<HWND>(
      static_cast<std::intptr_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(window))));
}
inline std::uint64_t FromHwnd(HWND window) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

// UTF-8 <-> wide text; an invalid sequence gives an empty result.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace tsp::win32
