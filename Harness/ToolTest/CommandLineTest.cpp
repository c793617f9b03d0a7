/** @file
  The command line of cxl-platform-tool: exit statuses, what it writes and
  the messages on stderr.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

struct Outcome {
  int            Status = -1;
  std::string    Output;   ///< stdout and stderr together
};

Outcome RunTool (const std::string &Arguments)
{
  Outcome      Result;
  std::string  Command = std::string (CXL_PLATFORM_TOOL) + " " + Arguments + " 2>&1";
  FILE         *Pipe   = popen (Command.c_str (), "r");
  if (Pipe == nullptr) {
    return Result;
  }
  char  Buffer[4096];
  while (std::fgets (Buffer, sizeof (Buffer), Pipe) != nullptr) {
    Result.Output += Buffer;
  }
  int  Raw = pclose (Pipe);
  Result.Status = WIFEXITED (Raw) ? WEXITSTATUS (Raw) : -1;
  return Result;
}

class CommandLine : public ::testing::Test {
protected:
  void SetUp () override
  {
    mDir = fs::path (CXL_TEST_WORK_DIR) / "CommandLine" / ::testing::UnitTest::GetInstance ()->current_test_info ()->name ();
    fs::remove_all (mDir);
    fs::create_directories (mDir);
  }

  std::string Write (const std::string &Name, const std::string &Text)
  {
    std::ofstream (mDir / Name) << Text;
    return (mDir / Name).string ();
  }

  fs::path  mDir;
};

const char  FifteenTargets[] = R"({ "timer_frequency_hz": 1, "cedt": { "records": [ [], [
  { "base_hpa": 1, "window_size": 1, "granularity": 0, "ways": 0, "arithmetic": 0, "qtg_id": 0,
    "targets": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15], "restrictions": 0 } ], [], [] ], "qtg_table": [] } })";

// A refused description exits with 2, names file, path and reason, and writes no plan.
TEST_F (CommandLine, RefusedDescriptionExits2WithoutPlan)
{
  std::string  Description = Write ("x.json", FifteenTargets);
  std::string  Plan        = (mDir / "CXLPLAN.BIN").string ();
  Outcome      Result      = RunTool ("plan " + Description + " " + Plan);
  EXPECT_EQ (Result.Status, 2);
  EXPECT_EQ (Result.Output, Description + ": cedt.records[1][0].targets: 15 targets, at most 14\n");
  EXPECT_FALSE (fs::exists (Plan));
  EXPECT_EQ (RunTool ("check " + Description).Status, 2);
  EXPECT_EQ (RunTool ("render " + Description + " a b").Status, 2);
}

// A good description gives a plan file that starts with the plan header, and check says what it holds.
TEST_F (CommandLine, PlanIsWritten)
{
  std::string  Description = Write ("ok.json", R"({ "timer_frequency_hz": 1, "consumer": { "load_twice": true } })");
  std::string  Plan        = (mDir / "CXLPLAN.BIN").string ();
  Outcome      Result      = RunTool ("plan " + Description + " " + Plan);
  EXPECT_EQ (Result.Status, 0) << Result.Output;
  std::ifstream  File (Plan, std::ios::binary);
  std::string    Bytes ((std::istreambuf_iterator<char> (File)), std::istreambuf_iterator<char> ());
  // Header, the timer HOB (8 + 32) and the second-load record (8).
  ASSERT_EQ (Bytes.size (), 16u + 40u + 8u);
  EXPECT_EQ (Bytes.substr (0, 8), "CXLPLAN1");
  EXPECT_EQ (RunTool ("check " + Description).Output, Description + ": no CEDT HOB, 0 memory devices; plan of 2 records (1 HOB)\n");
}

// A description without timer frequency is usable but warned about.
TEST_F (CommandLine, MissingTimerFrequencyIsWarned)
{
  std::string  Description = Write ("slow.json", "{}");
  Outcome      Result      = RunTool ("check " + Description);
  EXPECT_EQ (Result.Status, 0);
  EXPECT_THAT (Result.Output, HasSubstr ("warning: " + Description + ": timer_frequency_hz: absent"));
}

// Rendering a report without `done` exits with 1 and says why.
TEST_F (CommandLine, IncompleteRunExits1)
{
  std::string  Description = Write ("ok.json", R"({ "timer_frequency_hz": 1 })");
  std::string  Com3        = Write ("com3.log", "{\"event\":\"app\",\"version\":1}\n");
  std::string  Com2        = Write ("com2.log", "");
  Outcome      Result      = RunTool ("render " + Description + " " + Com3 + " " + Com2);
  EXPECT_EQ (Result.Status, 1);
  EXPECT_THAT (Result.Output, HasSubstr ("render: the run did not complete: the report ends before `done` (last event: app)"));
  EXPECT_EQ (RunTool ("render " + Description + " " + (mDir / "none.log").string () + " " + Com2).Status, 1);
}

// Wrong usage exits with 64 and shows the usage.
TEST_F (CommandLine, WrongUsageExits64)
{
  for (const char *Arguments : { "", "plan", "plan a", "frobnicate a b", "check a b" }) {
    Outcome  Result = RunTool (Arguments);
    EXPECT_EQ (Result.Status, 64) << Arguments;
    EXPECT_THAT (Result.Output, HasSubstr ("usage:")) << Arguments;
  }
}

} // namespace
