/** @file
  Writes the seed corpus: CxlFuzzSeeds <corpus dir> puts each seed at
  <dir>/<target>/<name>.
**/
#include "FuzzSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int
main (int Argc, char **Argv)
{
  if (Argc != 2) {
    std::fprintf (stderr, "usage: %s <corpus dir>\n", Argv[0]);
    return 2;
  }

  size_t Bytes = 0;
  for (const CxlFuzz::Seed &Seed : CxlFuzz::Seeds ()) {
    const std::filesystem::path Dir = std::filesystem::path (Argv[1]) / Seed.Target;
    std::filesystem::create_directories (Dir);
    // Truncation replaces an earlier seed of the same name, so the writer can run again on an
    // existing corpus; files whose names are no longer generated stay there. Binary mode keeps
    // newline bytes in a seed as they are.
    std::ofstream Out (Dir / Seed.Name, std::ios::binary | std::ios::trunc);
    Out.write ((const char *)Seed.Bytes.data (), (std::streamsize)Seed.Bytes.size ());
    Bytes += Seed.Bytes.size ();
  }

  std::printf ("wrote %zu bytes of seeds under %s\n", Bytes, Argv[1]);
  return 0;
}
