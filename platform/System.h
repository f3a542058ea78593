// The running process: its id, its end, its environment, and the user's
// language.
//
// No function throws, and none fails: an unset variable and an unknown
// language are answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsp {

// ---- process ---------------------------------------------------------------

std::uint32_t ProcessId();

// Installs `hook` to run once when the process ends: at normal exit (after
// main returns or exit is called) and when the process is asked to stop
// (POSIX: SIGINT and SIGTERM; the signal's default handling follows, so the
// process still ends by that signal). Crash signals keep their default
// handling, which sanitizers and core dumps rely on. Installing again replaces
// the hook; the hook runs at most once per process.
void InstallTerminationHook(void (*hook)());

// ---- environment -------------------------------------------------------------

// The value of the process's environment variable `name`, in UTF-8; nullopt
// when it is not set (an empty value is a value). Read on every call.
// Windows reads the wide environment (GetEnvironmentVariableW), so a value
// outside the ANSI code page (a user name in another script) comes whole,
// and looks names up without regard to letter case; POSIX reads getenv's
// bytes as they are. A name that is empty or holds "=" or a null is never
// set.
std::optional<std::string> EnvironmentVariable(std::string_view name);

// ---- text --------------------------------------------------------------------

// Whether `a` and `b` are equal under the system's ordinal ignore-case
// comparison: unit by unit, each UTF-16 unit mapped to its simple upper case
// (no locale rules, no normalisation; surrogate units stay as they are).
// Windows: CompareStringOrdinal with ignore-case. POSIX: the Unicode simple
// upper-case mapping of each unit.
bool EqualsOrdinalIgnoreCase(std::u16string_view a, std::u16string_view b);

// ---- language ----------------------------------------------------------------

// The user's interface language: an ISO 639 language name in lower case ("de",
// "en", "zh"; empty when unknown) and the Windows sub-language number of the
// user's default language (1 U.S. English, 2 U.K. English, ...; 0 when
// neutral or unknown). Read on every call, so a change of the user's setting
// shows at once. Each backend's file says where it reads them.
struct UserLanguage {
  std::string language;
  int subLanguage = 0;
};
UserLanguage GetUserLanguage();

}  // namespace tsp
