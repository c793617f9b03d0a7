/** @file
  End-to-end run of one shipped platform description (--platform=<name>):
  boots it in QEMU + OVMF with the real image and the consumer application,
  reads the boot's logs, then runs the EveryPlatform suite and the suite of
  that description (<Name>Platform) over them.
**/
#include "BootReport.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>


namespace {

/// "short-host-data" -> "ShortHostDataPlatform".
std::string
SuiteOf (const std::string &Name)
{
  std::string Suite;
  bool        Upper = true;
  for (char C : Name) {
    // A separator is dropped and only raises the next character, so "windows-255" gives
    // "Windows255Platform"; toupper leaves the digit as it is.
    if ((C == '-') || (C == '_')) {
      Upper = true;
      continue;
    }
    // The cast matters because toupper is undefined for a negative char.
    Suite += Upper ? char (std::toupper (static_cast<unsigned char> (C))) : C;
    Upper = false;
  }
  return Suite + "Platform";
}

int
Boot (const std::string &Name, const std::string &Out)
{
  std::vector<std::string> Arguments = { CXL_BOOT_SCRIPT, "--tool", CXL_PLATFORM_TOOL, "--firmware", CXL_FIRMWARE_DIR, "--timeout", "120" };
  // Wrapped in std::string so that the text is compared, not two pointers; an empty directory
  // leaves out --linux altogether.
  if (std::string (CXL_LINUX_DIR) != "") {
    Arguments.insert (Arguments.end (), { "--linux", CXL_LINUX_DIR });
  }
  Arguments.insert (Arguments.end (), { std::string (CXL_REPO_ROOT) + "/Platforms/" + Name + ".json", Out });
  std::cout << "boot:";
  for (const std::string &A : Arguments) {
    std::cout << " " << A;
  }
  // endl flushes, so the command line is out before the child process starts.
  std::cout << std::endl;
  return CxlHarness::Spawn (Arguments);
}

}  // namespace

int
main (int Argc, char **Argv)
{
  ::testing::InitGoogleTest (&Argc, Argv);
  std::string Name;
  for (int I = 1; I < Argc; I++) {
    std::string Arg = Argv[I];
    // rfind from position 0 matches only at the start of the argument, and 11 is the length of
    // "--platform=". If the option is repeated, the last one wins.
    if (Arg.rfind ("--platform=", 0) == 0) {
      Name = Arg.substr (11);
    }
  }
  if (Name.empty ()) {
    std::cerr << "usage: EndToEndTest --platform=<name of a description in Platforms/> [gtest flags]\n";
    return 64;
  }
  // A filter given on the command line is kept; only the match-all default is narrowed to the two
  // suites.
  if (::testing::GTEST_FLAG (filter) == "*") {
    ::testing::GTEST_FLAG (filter) = "EveryPlatform.*:" + SuiteOf (Name) + ".*";
  }

  std::string Out    = std::string (CXL_RUNS_DIR) + "/" + Name;
  int         Status = Boot (Name, Out);
  if (Status != 0) {
    std::cerr << "EndToEndTest: booting " << Name << " failed (status " << Status << "); logs in " << Out << "\n";
    return 1;
  }

  static EndToEnd::Booted R;
  R.P                 = EndToEnd::ReadPlatform (Name);
  std::string Problem = EndToEnd::ReadBoot (Out, R);
  if (!Problem.empty ()) {
    std::cerr << "EndToEndTest: " << Problem << "\n";
    return 1;
  }
  // Set only after both reads are done, so no test runs on a half-read boot.
  EndToEnd::gRun = &R;
  std::cout << "logs: " << Out << "\n";
  return RUN_ALL_TESTS ();
}
