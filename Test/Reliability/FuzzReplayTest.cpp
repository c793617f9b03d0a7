/** @file
  Replays the fuzz targets' inputs through the same target bodies the
  fuzzers run: the committed seed corpus, and every input a fuzzer once
  crashed on (Test/Fuzz/regressions/<target>/). Each input runs in a child
  process, so a failed check or a sanitizer report names its file and the
  other inputs still run.
**/
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = CXL_FUZZ_DIR;

std::vector<uint8_t>
ReadFile (const fs::path &Path)
{
  std::ifstream In (Path, std::ios::binary);
  return std::vector<uint8_t> (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
}

// Input files under Dir/<target>/, in name order (dot files are not inputs).
std::vector<fs::path>
InputsOf (const fs::path &Dir)
{
  std::vector<fs::path> Files;
  if (fs::is_directory (Dir)) {
    for (const fs::directory_entry &Entry : fs::directory_iterator (Dir)) {
      if (Entry.is_regular_file () && (Entry.path ().filename ().string ()[0] != '.')) {
        Files.push_back (Entry.path ());
      }
    }
  }
  std::sort (Files.begin (), Files.end ());
  return Files;
}

// Runs one input in a child; returns the child's wait status.
int
RunInChild (const CxlFuzz::Target &Target, const std::vector<uint8_t> &Bytes)
{
  std::fflush (nullptr);
  const pid_t Child = fork ();
  if (Child == 0) {
    // Every check, every time; no open finding is stepped over.
    setenv ("CXL_FUZZ_DRIVER_ALWAYS", "1", 1);
    unsetenv ("CXL_FUZZ_KNOWN");
    const int Result = Target.Run (Bytes.data (), Bytes.size ());
    _exit ((Result == 0) || (Result == -1) ? 0 : 3);
  }

  int Status = 0;
  waitpid (Child, &Status, 0);
  return Status;
}

// Replays every file of Kind/<target>/ for each target; returns the count.
size_t
ReplayAll (const char *Kind)
{
  size_t Count = 0;
  for (const CxlFuzz::Target &Target : CxlFuzz::Targets ()) {
    for (const fs::path &File : InputsOf (kFuzzDir / Kind / Target.Name)) {
      const int Status = RunInChild (Target, ReadFile (File));
      EXPECT_TRUE (WIFEXITED (Status) && (WEXITSTATUS (Status) == 0))
        << File << (WIFSIGNALED (Status) ? " ended by signal " + std::to_string (WTERMSIG (Status)) : " exited " + std::to_string (WEXITSTATUS (Status)));
      Count++;
    }
  }
  return Count;
}

// Every committed seed runs clean through its target.
TEST (FuzzReplayTest, CorpusRunsClean)
{
  EXPECT_GT (ReplayAll ("corpus"), 0u);
}

// The shipped platform descriptions run clean through the description target.
TEST (FuzzReplayTest, ShippedDescriptionsRunClean)
{
  for (const CxlFuzz::Target &Target : CxlFuzz::Targets ()) {
    if (std::string (Target.Name) != "FuzzPlatformDescription") {
      continue;
    }
    const std::vector<fs::path> Files = InputsOf (kFuzzDir / ".." / ".." / "Platforms");
    EXPECT_FALSE (Files.empty ());
    for (const fs::path &File : Files) {
      const int Status = RunInChild (Target, ReadFile (File));
      EXPECT_TRUE (WIFEXITED (Status) && (WEXITSTATUS (Status) == 0)) << File;
    }
  }
}

// Every input a fuzzer crashed on runs clean now (the directories may be empty).
TEST (FuzzReplayTest, RegressionsRunClean)
{
  ReplayAll ("regressions");
}

// The committed corpus holds each generated seed byte for byte, so a change
// to the seed generator is not left uncommitted.
TEST (FuzzReplayTest, CommittedSeedsAreCurrent)
{
  for (const CxlFuzz::Seed &Seed : CxlFuzz::Seeds ()) {
    const fs::path File = kFuzzDir / "corpus" / Seed.Target / Seed.Name;
    EXPECT_EQ (ReadFile (File), Seed.Bytes) << File;
  }
}

// Each target has seeds, and the committed corpus stays small.
TEST (FuzzReplayTest, CorpusIsSmall)
{
  uintmax_t Bytes = 0;
  for (const CxlFuzz::Target &Target : CxlFuzz::Targets ()) {
    const std::vector<fs::path> Files = InputsOf (kFuzzDir / "corpus" / Target.Name);
    EXPECT_FALSE (Files.empty ()) << Target.Name;
    for (const fs::path &File : Files) {
      Bytes += fs::file_size (File);
    }
  }
  EXPECT_LT (Bytes, 1024u * 1024u);
}

}  // namespace
