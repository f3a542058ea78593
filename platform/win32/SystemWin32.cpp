// Win32 backend of the process, environment and language services (see
// System.h).
//
// Environment variables are read from the process's wide environment block
// (GetEnvironmentVariableW) and handed out as UTF-8.
//
// The termination hook runs at normal exit (atexit), on the C run-time's
// SIGINT and SIGTERM, and on the console's control events (Ctrl+C, Ctrl+Break,
// closing the console, log-off, shut-down). The user's language is the
// language part of GetUserDefaultLocaleName ("de" of "de-DE") and the
// sub-language of GetUserDefaultLangID.
#include <csignal>
#include <cstdlib>
#include <cwctype>

#include "platform/System.h"
#include "platform/common/Termination.h"
#include "platform/win32/Win32.h"

namespace tsp {

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos)
    return std::nullopt;
  const std::wstring wideName = win32::WideFromUtf8(name);
  if (wideName.empty()) return std::nullopt;
  // The value may change between the size query and the read: ask again
  // with its new size.
  std::wstring value(64, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    // An empty value answers 0 as a missing one does; only the error tells.
    SetLastError(ERROR_SUCCESS);
    DWORD n =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win32::Utf8FromWide(value);
    }
    value.assign(n, L'\0');  // n counts the terminating null
  }
  return std::nullopt;
}

bool EqualsOrdinalIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  const std::wstring wa = win32::Wide(a);
  const std::wstring wb = win32::Wide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                              static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// Runs the hook, then lets the signal end the process as it would have.
void OnStopSignal(int signal) {
  termination::RunHookOnce();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Runs on a thread of its own; the process ends when it returns TRUE for the
// close, log-off and shut-down events, and by the default handler otherwise.
BOOL WINAPI OnConsoleEvent(DWORD) {
  termination::RunHookOnce();
  return FALSE;
}

void InstallStopHandler(int signal) {
  auto old = std::signal(signal, OnStopSignal);
  // A signal the process ignores, or handles itself, is left as it is.
  if (old != SIG_DFL && old != SIG_ERR) std::signal(signal, old);
}

}  // namespace

void termination::InstallStopHandlers() {
  InstallStopHandler(SIGINT);
  InstallStopHandler(SIGTERM);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

UserLanguage GetUserLanguage() {
  UserLanguage result;
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = L"";
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
    for (const wchar_t* c = name; *c && *c != L'-' && *c != L'_'; ++c) {
      if (*c > 0x7F || !std::iswalpha(static_cast<wint_t>(*c))) {
        result.language.clear();
        break;
      }
      result.language += static_cast<char>(std::towlower(static_cast<wint_t>(*c)));
    }
    if (result.language.size() > 3) result.language.clear();
  }
  if (!result.language.empty()) result.subLanguage = SUBLANGID(GetUserDefaultLangID());
  return result;
}

}  // namespace tsp
