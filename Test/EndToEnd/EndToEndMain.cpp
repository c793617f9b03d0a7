/** @file
  End-to-end run of one shipped platform description (--platform=<name>):
  boots it in QEMU + OVMF with the real image and the consumer application,
  reads the boot's logs, then runs the EveryPlatform suite and the suite of
  that description (<Name>Platform) over them.

  --image=<driver .efi> boots another build of the driver (an EDK II
  build's) in place of the firmware build's own; --built-by-edk2 expects the
  assertion lines such an image prints (ExpectEdk2Build);
  --runs=<name> names the directory of its logs under the runs directory
  (default: the platform's).
**/
#include "BootReport.h"
#include "ExpectedLines.h"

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
    if ((C == '-') || (C == '_')) {
      Upper = true;
      continue;
    }
    Suite += Upper ? char (std::toupper (static_cast<unsigned char> (C))) : C;
    Upper = false;
  }
  return Suite + "Platform";
}

int
Boot (const std::string &Name, const std::string &Image, const std::string &Out)
{
  std::vector<std::string> Arguments = { CXL_BOOT_SCRIPT, "--tool", CXL_PLATFORM_TOOL, "--firmware", CXL_FIRMWARE_DIR, "--timeout", "120" };
  if (!Image.empty ()) {
    Arguments.insert (Arguments.end (), { "--image", Image });
  }
  if (std::string (CXL_LINUX_DIR) != "") {
    Arguments.insert (Arguments.end (), { "--linux", CXL_LINUX_DIR });
  }
  Arguments.insert (Arguments.end (), { std::string (CXL_REPO_ROOT) + "/Platforms/" + Name + ".json", Out });
  std::cout << "boot:";
  for (const std::string &A : Arguments) {
    std::cout << " " << A;
  }
  std::cout << std::endl;
  return CxlHarness::Spawn (Arguments);
}

}  // namespace

int
main (int Argc, char **Argv)
{
  ::testing::InitGoogleTest (&Argc, Argv);
  std::string Name, Image, Runs;
  for (int I = 1; I < Argc; I++) {
    std::string Arg = Argv[I];
    if (Arg.rfind ("--platform=", 0) == 0) {
      Name = Arg.substr (11);
    } else if (Arg.rfind ("--image=", 0) == 0) {
      Image = Arg.substr (8);
    } else if (Arg.rfind ("--runs=", 0) == 0) {
      Runs = Arg.substr (7);
    } else if (Arg == "--built-by-edk2") {
      EndToEnd::ExpectEdk2Build ();
    }
  }
  if (Name.empty ()) {
    std::cerr << "usage: EndToEndTest --platform=<name of a description in Platforms/> [--image=<driver .efi>] [--built-by-edk2] [--runs=<name>] [gtest flags]\n";
    return 64;
  }
  if (::testing::GTEST_FLAG (filter) == "*") {
    ::testing::GTEST_FLAG (filter) = "EveryPlatform.*:" + SuiteOf (Name) + ".*";
  }

  std::string Out    = std::string (CXL_RUNS_DIR) + "/" + (Runs.empty () ? Name : Runs);
  int         Status = Boot (Name, Image, Out);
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
  EndToEnd::gRun = &R;
  std::cout << "logs: " << Out << "\n";
  return RUN_ALL_TESTS ();
}
