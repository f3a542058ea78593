// String tables and the interface language.
//
// A string table is a ".strings" file: entries `key = value ;` whose keys and
// values are quoted strings (escapes and adjacent strings joined as the text
// stream parser reads them) or bare words (letters, digits, "_"), with white
// space, "//" line comments and "/* */" block comments between them. A "/"
// that starts no comment is skipped; any other character is a parse error.
// UTF-8 and UTF-16 (with or without byte order mark) are read alike.
//
// Tables live in the resources folder ("Resources" beside the running
// program's executable), one folder per language named by its code or its
// alias and ".lproj" ("de.lproj" or "German.lproj"). A file is looked up for
// the current language, then in the English folder, then in the resources
// folder itself.
//
// ustring_load(key, table) answers the value with its trailing "*" removed,
// or the key itself (logged at DEBUG) when the table lacks it. Each table file
// is read at most once per process; a broken one keeps the entries before the
// error (logged at ERROR). The caches are filled without locks, on the main
// thread.
#pragma once

#include <cstdint>
#include <istream>
#include <map>

#include "utils/UAbstractParser.h"
#include "utils/UFileSpecCore.h"
#include "utils/ustring.h"

namespace tsu {

enum string_file_token_type : std::int32_t {
  kStringFileString = 1,  // a quoted string or a bare word
  kStringFileEquals = 2,
  kStringFileSemicolon = 3,
};

// The table reader's tokens; its parse errors read "unexpected element in
// stream at line N".
class Tokenizer : public UAbstractParser<string_file_token_type> {
 public:
  explicit Tokenizer(std::istream& stream) : UAbstractParser(stream, ustring()) {}

 protected:
  bool NextToken(Token& token) override;
};

using StringTable = std::map<ustring, ustring>;

// Reads entries into `table` until the input ends; a later entry with the same
// key replaces the earlier value. Throws the parse error (std::runtime_error)
// on bad input, with the entries before it already in `table`.
void ReadStringTable(std::istream& stream, StringTable& table);

// The supported language codes, in order: en en_US ja de fr zh_CN zh_TW es.
bool IsSupportedLanguage(std::string_view code);
// The code for an ISO 639 language name and a Windows sub-language: "en" with
// sub-language 1 (U.S.) is "en_US", any "zh" is "zh_CN", an unsupported
// language is "en".
ustring LanguageCodeFor(std::string_view language, int subLanguage);
// The user's language code, decided once per process.
const ustring& CurrentLanguageCode();
// "Resources" in the folder of the running program's executable.
UFileSpecCore ResourcesFolder();

// Tables and ".lproj" folders of one resources folder and language, with
// their caches. The process uses one (TheStringTables); tests make their own.
class UStringTables {
 public:
  UStringTables(UFileSpecCore resources, ustring language);

  const UFileSpecCore& resources() const { return resources_; }
  const ustring& language() const { return language_; }

  // The ".lproj" folder of a language code or alias name; empty when there is
  // none. Cached per language.
  UFileSpecCore lproj_folder(const ustring& language);
  // The file of that name for the current language (see above); empty when
  // there is none or the name is not a plain file name.
  UFileSpecCore resource_file(const ustring& name);
  // The localised text of `key` in `table`, or the key itself.
  ustring load(const ustring& key, const ustring& table);

 private:
  UFileSpecCore resources_;
  ustring language_;
  std::map<ustring, UFileSpecCore> lproj_;
  std::map<ustring, StringTable> tables_;
};

// The process's tables: ResourcesFolder() and CurrentLanguageCode().
UStringTables& TheStringTables();

}  // namespace tsu

// The localised text for `key` in the table `table` ("Illustrator" reads
// "Illustrator.strings"); the key itself when there is none.
ustring ustring_load(const ustring& key, const ustring& table);
