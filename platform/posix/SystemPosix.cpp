// POSIX backend of the process, environment and language services (see
// System.h).
//
// Environment variables are getenv's bytes, as they are.
//
// The user's language is the first non-empty of LC_ALL, LC_MESSAGES and LANG,
// in the form language[_TERRITORY][.codeset][@modifier]; "C" and "POSIX" name
// no language. Sub-languages follow the Windows numbering for English (US 1,
// GB 2, AU 3, CA 4, NZ 5, IE 6, ZA 7, JM 8, BZ 10, TT 11, ZW 12, PH 13, IN 16,
// MY 17, SG 18) and Chinese (TW 1, CN 2, HK 3, SG 4, MO 5); any other
// language or territory gives 0 without a territory and 1 with one.
#include <locale.h>
#include <signal.h>
#include <unistd.h>
#include <wctype.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/System.h"
#include "platform/common/Termination.h"

namespace tsp {

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos)
    return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

// The C library's Unicode character classes, whatever locale the process
// runs in; null when the C library has no UTF-8 locale.
locale_t UnicodeLocale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

char16_t Upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // half of a pair: no case of its own
  locale_t locale = UnicodeLocale();
  if (!locale) return c;
  const wint_t upper = towupper_l(static_cast<wint_t>(c), locale);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

}  // namespace

bool EqualsOrdinalIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

namespace {

// Runs the hook, then lets the signal do what it does by default: it is
// pending while this handler runs and ends the process when the handler returns.
void OnStopSignal(int signal) {
  termination::RunHookOnce();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

void InstallStopHandler(int signal) {
  struct sigaction old {};
  if (sigaction(signal, nullptr, &old) != 0) return;
  // A signal the process ignores, or handles itself, is left as it is.
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction act {};
  act.sa_handler = OnStopSignal;
  sigemptyset(&act.sa_mask);
  sigaddset(&act.sa_mask, SIGINT);
  sigaddset(&act.sa_mask, SIGTERM);
  sigaction(signal, &act, nullptr);
}

}  // namespace

void termination::InstallStopHandlers() {
  InstallStopHandler(SIGINT);
  InstallStopHandler(SIGTERM);
}

namespace {

struct Territory {
  const char* code;
  int subLanguage;
};

const Territory kEnglish[] = {{"US", 1},  {"GB", 2},  {"AU", 3},  {"CA", 4},  {"NZ", 5},
                              {"IE", 6},  {"ZA", 7},  {"JM", 8},  {"BZ", 10}, {"TT", 11},
                              {"ZW", 12}, {"PH", 13}, {"IN", 16}, {"MY", 17}, {"SG", 18}};
const Territory kChinese[] = {{"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}};

int SubLanguage(const std::string& language, const std::string& territory) {
  if (territory.empty()) return 0;
  auto find = [&](const Territory* begin, const Territory* end) {
    for (const Territory* t = begin; t != end; ++t) {
      if (territory == t->code) return t->subLanguage;
    }
    return 0;
  };
  if (language == "en") return find(std::begin(kEnglish), std::end(kEnglish));
  if (language == "zh") return find(std::begin(kChinese), std::end(kChinese));
  return 1;
}

}  // namespace

UserLanguage GetUserLanguage() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && v[0]) {
      value = v;
      break;
    }
  }
  UserLanguage result;
  if (!value) return result;
  std::string text = value;
  std::size_t cut = text.find_first_of(".@");
  if (cut != std::string::npos) text.resize(cut);
  if (text == "C" || text == "POSIX") return result;
  std::size_t underscore = text.find('_');
  std::string language = text.substr(0, underscore);
  std::string territory = underscore == std::string::npos ? "" : text.substr(underscore + 1);
  if (language.empty() || language.size() > 3) return result;
  for (char& c : language) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return result;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  result.language = language;
  result.subLanguage = SubLanguage(language, territory);
  return result;
}

}  // namespace tsp
