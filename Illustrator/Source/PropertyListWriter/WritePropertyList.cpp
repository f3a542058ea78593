// Writes a module's plug-in property list to the file named by its one
// argument: a program of the build machine that the Windows build runs to
// make the bytes its resource script embeds (cmake/TsTargets.cmake,
// ts_pipl_resource). The build names the header (TS_PIPL_HEADER) and its
// constant (TS_PIPL_LIST). Exit status 1 when the file cannot be written.
#include <cstdio>

#include TS_PIPL_HEADER

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const auto& list = TS_PIPL_LIST;
  const bool written = std::fwrite(list.data(), 1, list.size(), out) == list.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
