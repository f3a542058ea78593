// What a command-line program needs from the system around its main: its
// arguments as UTF-8, standard streams that carry bytes unchanged, paths
// between UTF-8 text and the system's form, and replacing a file in one step.
//
// The programs keep paths as UTF-8 text; the file functions of Files.h take
// UTF-16 (PathFromUtf8), and the standard library's paths are made from UTF-8
// through char8_t (FilesystemPath), never through the narrow constructors,
// which read the ANSI code page on Windows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tsp {

// The program's arguments after the program name, as UTF-8. POSIX: argv as
// given. Windows: the wide command line (GetCommandLineW, CommandLineToArgvW),
// so an argument outside the ANSI code page (a file name in another script)
// comes whole; argc and argv are not used there.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard input, output and error carry bytes as they are (Windows: binary
// mode, no CR LF translation and no end at a Ctrl+Z byte). Nothing to do on
// POSIX. Call before the first read or write.
void UseBinaryStandardStreams();

// A UTF-8 path in the form the functions of Files.h take, and back. An
// invalid sequence ends the conversion (the rest is dropped).
std::u16string PathFromUtf8(std::string_view path);
std::string Utf8FromPath(std::u16string_view path);

// The standard library's path of UTF-8 text, and its UTF-8 text.
std::filesystem::path FilesystemPath(std::string_view utf8);
std::string Utf8Path(const std::filesystem::path& path);

// Moves the file `from` to `to` in one step, replacing a file already at
// `to` (POSIX rename; Windows MoveFileExW with MOVEFILE_REPLACE_EXISTING, as
// a plain rename there fails when `to` exists). False with LastError
// (Platform.h) set when the move fails; `from` is left then.
bool MoveFileReplacing(std::u16string_view from, std::u16string_view to);

}  // namespace tsp
