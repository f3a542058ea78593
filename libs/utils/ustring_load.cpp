/*
 * Finds and reads the localised string tables. ustring_load goes to one process-wide
 * UStringTables. Its load method reads each table on first use through loadStringTable, which asks
 * resource_file for the ".strings" file and then parses it with ReadStringTable and the
 * Tokenizer's tokens. resource_file looks in the language's ".lproj" folder (found by
 * lproj_folder, which falls back to the alias of the code), then in the English folder, then in
 * the resources folder. The language is worked out once, by LanguageCodeFor. Found folders and
 * parsed tables are kept in the object's maps, so each file is located and read only once.
 */
#include "utils/ustring_load.h"

#include <fstream>
#include <stdexcept>
#include <utility>

#include "platform/System.h"
#include "utils/Log.h"

namespace tsu {

namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A name that stays inside the folder it is looked up in: one component,
// neither "." nor "..".
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

const char* const kSupported[] = {"en", "en_US", "ja", "de", "fr", "zh_CN", "zh_TW", "es"};

struct Alias {
  const char* code;
  const char* name;
};
const Alias kAliases[] = {
    {"en", "English"}, {"de", "German"}, {"fr", "French"}, {"ja", "Japanese"}, {"es", "Spanish"}};

StringTable loadStringTable(UStringTables& tables, const ustring& name) {
  StringTable table;
  UFileSpecCore file = tables.resource_file(name + ".strings");
  // A missing or unopenable file gives an empty table. load caches it like any other, so every key
  // in it answers itself and the file is not looked for again.
  if (!file.is_set()) return table;
  std::ifstream in;
  file.open_input(in, std::ios::binary);
  if (!in.is_open()) return table;
  // ReadStringTable fills the table as it reads, so after a parse error the entries before it are
  // kept and returned.
  try {
    ReadStringTable(in, table);
  } catch (const std::exception& e) {
    TSLOGF(kLogError, "`anonymous-namespace'::loadStringTable") << name << " : " << e.what();
  }
  return table;
}

}  // namespace

bool Tokenizer::NextToken(Token& token) {
  char c;
  while (GetNonSpace(c)) {
    if (c == '/') {
      char d;
      if (!GetChar(d)) return false;
      if (d == '/') {
        SkipLineComment();
      } else if (d == '*') {
        char previous = 0;
        while (GetChar(d) && !(previous == '*' && d == '/')) previous = d;
      } else if (d == 0) {
        ParseError();
      } else {
        PushBack(d);  // a "/" that starts no comment is skipped
      }
      continue;
    }
    if (c == '"') {
      // The opening quote goes back into the stream before ReadQuotedString reads the whole
      // string.
      PushBack(c);
      token.text.clear();
      ReadQuotedString(token.text);
      token.type = kStringFileString;
    } else if (IsWordChar(c)) {
      token.text.assign(1, c);
      char d;
      while (GetChar(d)) {
        if (!IsWordChar(d)) {
          if (d == 0) ParseError();
          // The character that ends a bare word is pushed back for the next call, so in "key=" the
          // "=" becomes its own token.
          PushBack(d);
          break;
        }
        token.text += d;
      }
      token.type = kStringFileString;
    } else if (c == '=') {
      token.text.assign(1, c);
      token.type = kStringFileEquals;
    } else if (c == ';') {
      token.text.assign(1, c);
      token.type = kStringFileSemicolon;
    } else {
      ParseError();
    }
    token.valid = true;
    return true;
  }
  return false;
}

void ReadStringTable(std::istream& stream, StringTable& table) {
  Tokenizer tokens(stream);
  Tokenizer::Token key;
  while (tokens.GetToken(key)) {
    // Each entry must begin with a string; the three ExpectToken calls then demand "=", a string
    // and ";" in that order.
    if (key.type != kStringFileString) tokens.ParseError();
    tokens.ExpectToken(kStringFileEquals);
    Tokenizer::Token value = tokens.ExpectToken(kStringFileString);
    tokens.ExpectToken(kStringFileSemicolon);
    table[key.text] = std::move(value.text);
  }
}

bool IsSupportedLanguage(std::string_view code) {
  for (const char* supported : kSupported) {
    if (code == supported) return true;
  }
  return false;
}

ustring LanguageCodeFor(std::string_view language, int subLanguage) {
  ustring code(language);
  // For example, ("en", 1) gives "en_US", ("en", 2) gives "en", ("zh", any sub-language) gives
  // "zh_CN", and ("ko", 0) fails the support test and gives "en".
  if (code == "en" && subLanguage == 1) code = "en_US";
  if (code == "zh") code = "zh_CN";
  if (!IsSupportedLanguage(code)) code = "en";
  return code;
}

const ustring& CurrentLanguageCode() {
  // The function-local static is built on the first call, and every later call returns the same
  // reference.
  static const ustring code = [] {
    tsp::UserLanguage user = tsp::GetUserLanguage();
    return LanguageCodeFor(user.language, user.subLanguage);
  }();
  return code;
}

UFileSpecCore ResourcesFolder() {
  UFileSpecCore folder;
  // Either failure gives an empty spec, which lproj_folder and resource_file treat as no folder.
  if (!folder.set_special(UFileSpecCore::kExecutableFolder) || !folder.resolve("Resources")) {
    return UFileSpecCore();
  }
  return folder;
}

UStringTables::UStringTables(UFileSpecCore resources, ustring language)
    : resources_(std::move(resources)), language_(std::move(language)) {}

UFileSpecCore UStringTables::lproj_folder(const ustring& language) {
  auto cached = lproj_.find(language);
  // A cached empty result also returns here, so a folder that is absent is not probed again.
  if (cached != lproj_.end()) return cached->second;
  auto tryFolder = [this](std::string_view name) {
    UFileSpecCore folder;
    if (IsPlainName(name) && resources_.is_set() &&
        folder.set_path(ustring(name) + ".lproj", resources_) && folder.is_directory()) {
      return folder;
    }
    return UFileSpecCore();
  };
  UFileSpecCore found = tryFolder(language);
  if (!found.is_set()) {
    for (const Alias& alias : kAliases) {
      // "de" tries "German" and "German" tries "de". The first alias that matches ends the search,
      // whether or not its folder exists.
      const char* other = language == alias.code   ? alias.name
                          : language == alias.name ? alias.code
                                                   : nullptr;
      if (other) {
        found = tryFolder(other);
        break;
      }
    }
  }
  // The result is cached under the name that was asked for, even when it is empty.
  lproj_.emplace(language, found);
  return found;
}

UFileSpecCore UStringTables::resource_file(const ustring& name) {
  if (!IsPlainName(name)) return UFileSpecCore();
  auto inFolder = [&name](const UFileSpecCore& folder) {
    UFileSpecCore file;
    if (folder.is_set() && file.set_path(name, folder) && file.exists()) return file;
    return UFileSpecCore();
  };
  UFileSpecCore file = inFolder(lproj_folder(language_));
  if (!file.is_set()) file = inFolder(lproj_folder("en"));
  if (!file.is_set()) file = inFolder(resources_);
  return file;
}

ustring UStringTables::load(const ustring& key, const ustring& table) {
  auto it = tables_.find(table);
  // The table is inserted on its first request only; an empty table from a failed load is stored
  // as well.
  if (it == tables_.end()) it = tables_.emplace(table, loadStringTable(*this, table)).first;
  auto entry = it->second.find(key);
  if (entry == it->second.end()) {
    TSLOGF(kLogDebug, "ustring_load")
        << "Key missing in \"" << table << "\" table: \"" << key << "\"";
    return key;
  }
  ustring value = entry->second;
  while (!value.empty() && value.back() == '*') value.pop_back();
  return value;
}

UStringTables& TheStringTables() {
  // Built on the first call from the executable's resources folder and the language decided once.
  static UStringTables tables(ResourcesFolder(), CurrentLanguageCode());
  return tables;
}

}  // namespace tsu

ustring ustring_load(const ustring& key, const ustring& table) {
  return tsu::TheStringTables().load(key, table);
}
