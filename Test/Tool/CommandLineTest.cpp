/** @file
  The command line of cxl-platform-tool: exit statuses, what it writes and
  the messages on stderr.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LinuxRunFixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs the built command-line tool as a child process and compares its exit status, its messages
// and the files it writes with what each case expects. Each test puts its input files into an
// emptied directory of its own with Write, passes the returned paths to RunTool, and reads the
// Outcome. Messages are compared with those same paths in them, because the tool names the file it
// speaks of. Two parameterized suites reuse the fixture for tables of wrong argument counts and of
// hostile input.
extern char **environ;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Status stays -1 when the pipe, the spawn or the wait fails, which no exit status can equal, so a
// test that expects one fails. A child ended by a signal gives 128 plus the signal's number:
// SIGSEGV (11) shows as 139, which keeps a crash apart from the tool's own statuses.
struct Outcome {
  int         Status = -1;
  std::string Output;  ///< stdout and stderr together
};

// Runs the tool with these arguments (an argument vector, no shell), stdout and stderr into one pipe.
Outcome
RunTool (const std::vector<std::string> &Arguments)
{
  Outcome Result;
  int     Pipe[2];
  if (pipe (Pipe) != 0) {
    return Result;
  }
  std::vector<std::string> Words = { CXL_PLATFORM_TOOL };
  Words.insert (Words.end (), Arguments.begin (), Arguments.end ());
  std::vector<char *> Argv;
  // The argument vector points into the strings of Words, so Words must be complete before this
  // loop and stay unchanged until the spawn.
  for (std::string &Word : Words) {
    Argv.push_back (Word.data ());
  }
  Argv.push_back (nullptr);

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init (&Actions);
  // The child performs these actions in the order they are added. The write end has to be
  // duplicated onto stdout and stderr before the original descriptor is closed, and both streams
  // share one pipe so that Output holds them together.
  posix_spawn_file_actions_addclose (&Actions, Pipe[0]);
  posix_spawn_file_actions_adddup2 (&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2 (&Actions, Pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose (&Actions, Pipe[1]);
  pid_t Child   = -1;
  // The first word is used as a path, with no search through PATH. A failure comes back as a
  // nonzero error number, not as -1 with errno.
  int   Spawned = posix_spawn (&Child, Argv[0], &Actions, nullptr, Argv.data (), environ);
  posix_spawn_file_actions_destroy (&Actions);
  // The parent's copy of the write end must go before the read loop: while it is open the pipe has
  // no end of file, and the loop would wait forever after the child has ended.
  close (Pipe[1]);
  if (Spawned == 0) {
    char    Buffer[4096];
    ssize_t Count;
    // The output is drained before the wait. A child that writes more than the pipe holds would
    // otherwise block in its write while the parent waits for it to end.
    while ((Count = read (Pipe[0], Buffer, sizeof (Buffer))) > 0) {
      Result.Output.append (Buffer, std::size_t (Count));
    }
    int Raw = 0;
    if (waitpid (Child, &Raw, 0) == Child) {
      Result.Status = WIFEXITED (Raw) ? WEXITSTATUS (Raw) : 128 + WTERMSIG (Raw);
    }
  }
  close (Pipe[0]);
  return Result;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp () override
  {
    // For a parameterized test the name holds a slash, as in ShowsTheCommandsOwnUsage/CheckNone,
    // which gives a directory per row below the test's. The derived suites share the CommandLine
    // directory, so a test name should not be used in two of them.
    mDir = fs::path (CXL_TEST_WORK_DIR) / "CommandLine" / ::testing::UnitTest::GetInstance ()->current_test_info ()->name ();
    // What an earlier run left must go first: several tests check that the tool did not write a
    // file, and an old copy would fail them.
    fs::remove_all (mDir);
    fs::create_directories (mDir);
  }

  std::string Write (const std::string &Name, const std::string &Text)
  {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool can open the file. It makes no directories: a Name with a slash needs its directory
    // to exist already.
    std::ofstream (mDir / Name) << Text;
    return (mDir / Name).string ();
  }

  fs::path mDir;
};

// Fifteen targets, one above the limit of 14. The window is the first entry of the second record
// list, which is why the refusal names cedt.records[1][0].
const char FifteenTargets[] = R"({ "timer_frequency_hz": 1, "cedt": { "records": [ [], [
  { "base_hpa": 1, "window_size": 1, "granularity": 0, "ways": 0, "arithmetic": 0, "qtg_id": 0,
    "targets": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15], "restrictions": 0 } ], [], [] ], "qtg_table": [] } })";

// A refused description exits with 2, names file, path and reason, and writes no plan.
TEST_F (CommandLine, RefusedDescriptionExits2WithoutPlan)
{
  std::string Description = Write ("x.json", FifteenTargets);
  std::string Plan        = (mDir / "CXLPLAN.BIN").string ();
  Outcome     Result      = RunTool ({ "plan", Description, Plan });
  EXPECT_EQ (Result.Status, 2);
  // The whole output is compared, so a usage text or a second message beside the refusal would
  // fail here too.
  EXPECT_EQ (Result.Output, Description + ": cedt.records[1][0].targets: 15 targets, at most 14\n");
  EXPECT_FALSE (fs::exists (Plan));
  EXPECT_EQ (RunTool ({ "check", Description }).Status, 2);
  // The logs a and b are not created by this test. Status 2, not the 1 of a log that cannot be
  // read, shows that the refused description decides the outcome.
  EXPECT_EQ (RunTool ({ "render", Description, "a", "b" }).Status, 2);
}

// A good description gives a plan file that starts with the plan header, and check says what it holds.
TEST_F (CommandLine, PlanIsWritten)
{
  // load_twice is what adds the second record to the plan; the timer frequency gives the first.
  std::string Description = Write ("ok.json", R"({ "timer_frequency_hz": 1, "consumer": { "load_twice": true } })");
  std::string Plan        = (mDir / "CXLPLAN.BIN").string ();
  Outcome     Result      = RunTool ({ "plan", Description, Plan });
  EXPECT_EQ (Result.Status, 0) << Result.Output;
  std::ifstream File (Plan, std::ios::binary);
  // The parentheses around the first iterator are needed: without them the line declares a
  // function called Bytes.
  std::string   Bytes ((std::istreambuf_iterator<char> (File)), std::istreambuf_iterator<char> ());
  // Header, the timer HOB (8 + 32) and the second-load record (8).
  ASSERT_EQ (Bytes.size (), 16u + 40u + 8u);
  EXPECT_EQ (Bytes.substr (0, 8), "CXLPLAN1");
  // Both records are counted, but only the timer's is a HOB, hence 2 records and 1 HOB.
  EXPECT_EQ (RunTool ({ "check", Description }).Output, Description + ": no CEDT HOB, 0 memory devices; plan of 2 records (1 HOB)\n");
}

// A description that takes its windows from QEMU's CEDT counts QEMU's windows, not its own none.
TEST_F (CommandLine, CheckCountsTheFirmwaresWindows)
{
  // This is the repository's own description, so a change to its windows, QTG table or devices
  // must be followed by the counts below. The size of the plan is left open.
  const std::string Description = std::string (CXL_REPO_ROOT) + "/Platforms/cxl-linux.json";
  EXPECT_THAT (RunTool ({ "check", Description }).Output, HasSubstr (Description + ": 3 windows from QEMU's CEDT, 2 QTG entries, 1 memory device; plan of "));
}

// qemu-args prints the machine's arguments one a line; a refused description
// prints none, and a memory directory QEMU's options cannot hold is wrong usage.
TEST_F (CommandLine, QemuArgumentsOneALine)
{
  std::string Description = Write ("cxl.json", R"({ "timer_frequency_hz": 1, "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ] } })");
  // The description has no devices, so the memory directory does not show up in the arguments. Its
  // space also shows that such a path is accepted.
  Outcome     Result      = RunTool ({ "qemu-args", Description, "/run dir/m" });
  EXPECT_EQ (Result.Status, 0);
  EXPECT_EQ (Result.Output, "-machine\nq35,cxl=on\n-device\npxb-cxl,bus_nr=5,bus=pcie.0,id=hb\n");
  // A comma separates the options of one QEMU argument, and a newline would break the form of one
  // argument a line, so neither may appear in the directory.
  EXPECT_EQ (RunTool ({ "qemu-args", Description, "/a,b" }).Status, 64);
  EXPECT_EQ (RunTool ({ "qemu-args", Description, "/a\nb" }).Status, 64);
  EXPECT_EQ (RunTool ({ "qemu-args", Description }).Status, 64);
  std::string Refused = Write ("bad.json", R"({ "cxl": { "host_bridges": [] } })");
  // The output compared below is the refusal alone, so a caller that collects the lines as
  // arguments gets no partial list.
  Result              = RunTool ({ "qemu-args", Refused, "/m" });
  EXPECT_EQ (Result.Status, 2);
  EXPECT_EQ (Result.Output, Refused + ": cxl.host_bridges: empty; a CXL topology needs at least one host bridge\n");
}

// qemu-cedt writes the CEDT of the description's topology; a description
// without one, a refused one and a file that cannot be written each say so.
TEST_F (CommandLine, QemuCedtWritesTheTable)
{
  std::string Description = Write ("cxl.json", R"({ "timer_frequency_hz": 1, "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ] } })");
  std::string Out         = (mDir / "cedt.bin").string ();
  Outcome     Result      = RunTool ({ "qemu-cedt", Description, Out });
  EXPECT_EQ (Result.Status, 0) << Result.Output;
  std::ifstream     File (Out, std::ios::binary);
  const std::string Bytes ((std::istreambuf_iterator<char> (File)), std::istreambuf_iterator<char> ());
  // ASSERT, because substr at offset 36 throws when the file is shorter than that.
  ASSERT_EQ (Bytes.size (), 36u + 32u) << "the header and one CHBS";
  EXPECT_EQ (Bytes.substr (0, 4), "CEDT");
  // Type 0, a reserved byte, the length 0x20 as two little-endian bytes, then the UID 5, which is
  // the bridge's bus_nr. The count of 8 has to be given: the literal starts with a NUL, and
  // without the count the string would be empty.
  EXPECT_EQ (Bytes.substr (36, 8), std::string ("\0\0\x20\0\x05\0\0\0", 8));

  std::string NoCxl = Write ("plain.json", R"({ "timer_frequency_hz": 1 })");
  // Unlike the QTG and generic-port commands, which exit 0 when there is nothing to write, this
  // one answers a description without a topology with 2.
  Result            = RunTool ({ "qemu-cedt", NoCxl, (mDir / "none.bin").string () });
  EXPECT_EQ (Result.Status, 2);
  EXPECT_EQ (Result.Output, "qemu-cedt: " + NoCxl + " has no CXL topology: QEMU builds no CEDT\n");
  EXPECT_FALSE (fs::exists (mDir / "none.bin"));
  EXPECT_EQ (RunTool ({ "qemu-cedt", Write ("bad.json", R"({ "cxl": { "host_bridges": [] } })"), Out }).Status, 2);
  // The description is good and only the output path fails, so the status is 1, not 2. The missing
  // directory is not created for this command.
  EXPECT_EQ (RunTool ({ "qemu-cedt", Description, (mDir / "no-such-dir" / "cedt.bin").string () }).Status, 1);
  EXPECT_EQ (RunTool ({ "qemu-cedt", Description }).Status, 64);
}

// qemu-qtg and qemu-generic-ports write their fw_cfg files when the
// description gives them; otherwise they exit 0, write no file and say so.
TEST_F (CommandLine, QemuQtgAndGenericPortsWriteTheirFiles)
{
  // This description gives both a QTG table and a bridge's performance, so each of the two
  // commands has something to write.
  std::string Given = Write ("qos.json", R"({ "timer_frequency_hz": 1, "cedt": { "records": [[], [], [], []], "qtg_table": [ 1000, 2 ] },
    "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5, "performance": { "read_latency_ps": 7, "write_latency_ps": 8, "read_bandwidth": 9, "write_bandwidth": 10 } } ] } })");
  // A file that cannot be opened reads as an empty string, so the comparisons below fail for a
  // missing file as they do for a wrong one.
  auto        Read  = [] (const fs::path &Path) {
    std::ifstream File (Path, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (File)), std::istreambuf_iterator<char> ());
  };
  // The two HOBs are the timer's and the CEDT's, which is present although its four record lists
  // are empty. The generic port is counted because the bridge has performance figures.
  EXPECT_EQ (RunTool ({ "check", Given }).Output, Given + ": 0 windows, 2 QTG entries, 0 memory devices; plan of 2 records (2 HOBs); QoS: 0 windows with a QTG id, 1 generic port, 0 device CDATs\n");
  // The QTG id is on a window of the topology here and there is no cedt section, so the window is
  // counted in the QoS part while the line still says there is no CEDT HOB.
  std::string Kernel = Write ("kernel.json", R"({ "timer_frequency_hz": 1, "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ], "windows": [ { "size_mib": 256, "granularity": 256, "targets": ["hb"], "qtg_id": 3 } ] }, "linux": true, "linux_kernel": "6.12" })");
  // The second record comes from "linux": true and is no HOB, so the plan has 2 records and 1 HOB.
  // The kernel is named after "Linux boots" because the description chooses one.
  EXPECT_EQ (RunTool ({ "check", Kernel }).Output, Kernel + ": no CEDT HOB, 0 memory devices; plan of 2 records (1 HOB), then Linux boots 6.12; QoS: 1 window with a QTG id, 0 generic ports, 0 device CDATs\n");
  Outcome Result = RunTool ({ "qemu-qtg", Given, (mDir / "qtg.bin").string () });
  EXPECT_EQ (Result.Status, 0);
  // When the file is written the command is silent; a line on stdout is kept for the case in which
  // there is none.
  EXPECT_EQ (Result.Output, "");
  // Two little-endian UINT32s: 1000 is 0x3E8, written e8 03 00 00, and then 2.
  EXPECT_EQ (Read (mDir / "qtg.bin"), std::string ("\xe8\x03\0\0\x02\0\0\0", 8));
  Result = RunTool ({ "qemu-generic-ports", Given, (mDir / "ports.bin").string () });
  EXPECT_EQ (Result.Status, 0);
  EXPECT_EQ (Result.Output, "");
  // Five UINT32s for the one bridge: its bus number 5, then read latency 7, write latency 8, read
  // bandwidth 9 and write bandwidth 10.
  EXPECT_EQ (Read (mDir / "ports.bin"), std::string ("\x05\0\0\0\x07\0\0\0\x08\0\0\0\x09\0\0\0\x0a\0\0\0", 20));

  std::string Plain = Write ("plain.json", R"({ "timer_frequency_hz": 1, "cedt": { "records": [[], [], [], []], "qtg_table": [ 1000 ] } })");
  std::string Bare  = Write ("bare.json", R"({ "timer_frequency_hz": 1, "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ] } })");
  // Says is the middle of the message, between the description's path and the output's. Plain has
  // a QTG table but no topology, and the missing topology is the reason given; Bare has the
  // topology but neither a table nor performance figures.
  const struct {
    std::string Command, Description, Says;
  } None[] = {
    { "qemu-qtg", Plain, " has no CXL topology: no fw_cfg opt/cxl/qtg, " },
    { "qemu-qtg", Bare, " has no cedt.qtg_table entries: no fw_cfg opt/cxl/qtg, " },
    { "qemu-generic-ports", Plain, " has no CXL topology: no fw_cfg opt/cxl/generic-ports, " },
    { "qemu-generic-ports", Bare, " gives no host bridge performance: no fw_cfg opt/cxl/generic-ports, " },
  };
  for (const auto &Row : None) {
    // The rows can share one name because none of them may create the file; a row that did would
    // fail its own check at the end of the loop.
    fs::path Out = mDir / "none.bin";
    Result       = RunTool ({ Row.Command, Row.Description, Out.string () });
    EXPECT_EQ (Result.Status, 0) << Row.Command << " " << Row.Description;
    EXPECT_EQ (Result.Output, Row.Command + ": " + Row.Description + Row.Says + Out.string () + " not written\n");
    EXPECT_FALSE (fs::exists (Out));
  }
  // Having nothing to write is status 0, but a refused description is still 2, an output that
  // cannot be written 1 and a wrong count 64.
  EXPECT_EQ (RunTool ({ "qemu-qtg", Write ("bad.json", R"({ "cxl": { "host_bridges": [] } })"), (mDir / "x.bin").string () }).Status, 2);
  EXPECT_EQ (RunTool ({ "qemu-generic-ports", Given, (mDir / "no-such-dir" / "x.bin").string () }).Status, 1);
  EXPECT_EQ (RunTool ({ "qemu-qtg", Given }).Status, 64);
  EXPECT_EQ (RunTool ({ "qemu-generic-ports", Given, "a", "b" }).Status, 64);
}

// qemu-args writes each device's CDAT file into the memory directory, which
// QEMU reads at its start; a directory it cannot make fails the command.
TEST_F (CommandLine, QemuArgumentsWriteTheCdatFiles)
{
  // Two devices of the same size, of which only m0 has a cdat, so that the test sees both a file
  // written and a file left out.
  std::string Description = Write ("cdat.json", R"({ "timer_frequency_hz": 1, "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ],
    "root_ports": [ { "id": "rp0", "host_bridge": "hb", "port": 0, "chassis": 0, "slot": 2 }, { "id": "rp1", "host_bridge": "hb", "port": 1, "chassis": 0, "slot": 3 } ],
    "type3_devices": [ { "id": "m0", "root_port": "rp0", "size_mib": 256, "cdat": { "read_latency_ps": 1, "write_latency_ps": 2, "read_bandwidth": 3, "write_bandwidth": 4 } },
                       { "id": "m1", "root_port": "rp1", "size_mib": 256 } ] } })");
  // The devices of the topology are not counted as memory devices, so the line says 0 of those
  // beside 1 device CDAT.
  EXPECT_EQ (RunTool ({ "check", Description }).Output, Description + ": no CEDT HOB, 0 memory devices; plan of 1 record (1 HOB); QoS: 0 windows with a QTG id, 0 generic ports, 1 device CDAT\n");
  Outcome Result = RunTool ({ "qemu-args", Description, mDir.string () });
  EXPECT_EQ (Result.Status, 0) << Result.Output;
  EXPECT_THAT (Result.Output, HasSubstr ("cxl-type3,bus=rp0,memdev=m0-mem,lsa=m0-lsa,id=m0,cdat=" + mDir.string () + "/m0.cdat\n"));
  // 136 bytes in all: the 16-byte CDAT header and five structures of 24 bytes.
  EXPECT_EQ (fs::file_size (mDir / "m0.cdat"), 16u + 24u + 4u * 24u);
  EXPECT_FALSE (fs::exists (mDir / "m1.cdat"));
  // The directory is made (the consumer's boot makes it after asking); one under a file cannot be.
  Result = RunTool ({ "qemu-args", Description, (mDir / "new" / "memory").string () });
  EXPECT_EQ (Result.Status, 0) << Result.Output;
  EXPECT_EQ (fs::file_size (mDir / "new" / "memory" / "m0.cdat"), 16u + 24u + 4u * 24u);
  // cdat.json is a regular file, so no directory can be made below it, whatever rights the test
  // runs with.
  Result = RunTool ({ "qemu-args", Description, (mDir / "cdat.json" / "memory").string () });
  EXPECT_EQ (Result.Status, 1);
  // The message is the whole output: no argument is printed when a CDAT file could not be written,
  // so QEMU is not started with a path to a missing file.
  EXPECT_EQ (Result.Output, (mDir / "cdat.json" / "memory" / "m0.cdat").string () + ": cannot be written\n");
}

// boots-linux answers yes or no for a usable description, and refuses a
// broken one with check's message and status; it takes exactly one file.
TEST_F (CommandLine, BootsLinuxSaysYesOrNo)
{
  const std::string Topology = R"("cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ] })";
  // Yes and no both exit with 0, so a caller has to read the word. Status 2 is left for
  // descriptions that are refused, among them one that asks for Linux without a topology.
  const struct {
    const char *Name;
    std::string Text;
    int         Status;
    std::string Output;  ///< after "<file>: " for a refusal
  } Rows[] = {
    { "yes.json", "{ " + Topology + ", \"linux\": true }", 0, "yes\n" },
    { "false.json", "{ " + Topology + ", \"linux\": false }", 0, "no\n" },
    { "absent.json", "{ " + Topology + " }", 0, "no\n" },
    // No timer frequency: check warns, the answer alone is printed here.
    { "plain.json", "{}", 0, "no\n" },
    { "alone.json", R"({ "timer_frequency_hz": 1, "linux": true })", 2, "linux: needs a cxl topology (Linux's CXL driver needs QEMU's CXL machine)\n" },
    { "number.json", "{ " + Topology + ", \"linux\": 1 }", 2, "linux: expected true or false, got a number\n" },
  };
  for (const auto &Row : Rows) {
    std::string Description = Write (Row.Name, Row.Text);
    Outcome     Result      = RunTool ({ "boots-linux", Description });
    EXPECT_EQ (Result.Status, Row.Status) << Row.Name;
    // The refusal rows hold only the part after the file's name, since the directory is not known
    // when the table is written. The comparison is exact, so a warning printed before the answer
    // would fail it.
    EXPECT_EQ (Result.Output, (Row.Status == 2 ? Description + ": " : "") + Row.Output) << Row.Name;
    if (Row.Status == 2) {
      // The same text from check shows that both commands refuse for the same reason, not merely
      // with the same status.
      EXPECT_EQ (RunTool ({ "check", Description }).Output, Result.Output) << Row.Name;
    }
  }
  // Uses the file the loop wrote for its first row. That description has no timer frequency, so
  // the plan holds only the record for Linux and no HOB, and a warning stands before the line;
  // hence a substring. No kernel is named because the description does not choose one.
  EXPECT_THAT (RunTool ({ "check", (mDir / "yes.json").string () }).Output, HasSubstr ("; plan of 1 record (0 HOBs), then Linux boots\n"));
  EXPECT_EQ (RunTool ({ "boots-linux" }).Status, 64);
  EXPECT_EQ (RunTool ({ "boots-linux", Write ("a.json", "{}"), "extra" }).Status, 64);
  // A file that does not exist gives a message in the form of a refusal, with the path in front.
  EXPECT_EQ (RunTool ({ "boots-linux", (mDir / "none.json").string () }).Output, (mDir / "none.json").string () + ": cannot be read\n");
}

// linux-kernel names the kernel a description boots, 6.1 unless it says
// otherwise, and refuses a broken one as check does.
TEST_F (CommandLine, LinuxKernelNamesTheDescriptionsKernel)
{
  const std::string Topology = R"("cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ] })";
  // A description that does not boot Linux still gets the default 6.1. Output is left empty for
  // the refused row, whose text is taken from check instead.
  const struct {
    const char *Name;
    std::string Text;
    int         Status;
    std::string Output;
  } Rows[] = {
    { "default.json", "{ " + Topology + ", \"linux\": true }", 0, "6.1\n" },
    { "new.json", "{ " + Topology + ", \"linux\": true, \"linux_kernel\": \"6.12\" }", 0, "6.12\n" },
    { "old.json", "{ " + Topology + ", \"linux\": true, \"linux_kernel\": \"6.1\" }", 0, "6.1\n" },
    { "none.json", "{ " + Topology + " }", 0, "6.1\n" },
    { "other.json", "{ " + Topology + ", \"linux\": true, \"linux_kernel\": \"5.10\" }", 2, "" },
  };
  for (const auto &Row : Rows) {
    std::string Description = Write (Row.Name, Row.Text);
    Outcome     Result      = RunTool ({ "linux-kernel", Description });
    EXPECT_EQ (Result.Status, Row.Status) << Row.Name;
    if (Row.Status == 0) {
      EXPECT_EQ (Result.Output, Row.Output) << Row.Name;
    } else {
      // Comparing with check's output keeps the wording of the refusal out of this test; only that
      // the two commands agree is fixed.
      EXPECT_EQ (Result.Output, RunTool ({ "check", Description }).Output) << Row.Name;
    }
  }
  EXPECT_EQ (RunTool ({ "linux-kernel" }).Status, 64);
  EXPECT_EQ (RunTool ({ "linux-kernel", Write ("b.json", "{}"), "extra" }).Status, 64);
}

// A description without timer frequency is usable but warned about.
TEST_F (CommandLine, MissingTimerFrequencyIsWarned)
{
  // An empty object is a complete description: each part may be absent, and only the timer
  // frequency draws a warning.
  std::string Description = Write ("slow.json", "{}");
  Outcome     Result      = RunTool ({ "check", Description });
  EXPECT_EQ (Result.Status, 0);
  // A substring, because the summary line of check reaches the same pipe.
  EXPECT_THAT (Result.Output, HasSubstr ("warning: " + Description + ": timer_frequency_hz: absent"));
}

// Rendering a report without `done` exits with 1 and says why.
TEST_F (CommandLine, IncompleteRunExits1)
{
  std::string Description = Write ("ok.json", R"({ "timer_frequency_hz": 1 })");
  // One valid event and then the end of the file, so the missing `done` is the only thing wrong
  // with the run, and "app" is the last event the message can name.
  std::string Com3        = Write ("com3.log", "{\"event\":\"app\",\"version\":1}\n");
  std::string Com2        = Write ("com2.log", "");
  Outcome     Result      = RunTool ({ "render", Description, Com3, Com2 });
  EXPECT_EQ (Result.Status, 1);
  EXPECT_THAT (Result.Output, HasSubstr ("render: the run did not complete: the report ends before `done` (last event: app)"));
  // A COM3 log that does not exist ends with the same status as an incomplete one: the description
  // is good, the run is not.
  EXPECT_EQ (RunTool ({ "render", Description, (mDir / "none.log").string (), Com2 }).Status, 1);
}

// render with Linux's report: 0 when Linux's decoders match the protocol's
// records, 1 with the reason last when a window differs or the report is
// missing; with three files the outcome is the consumer's alone.
TEST_F (CommandLine, RenderWithLinuxReport)
{
  using namespace LinuxRunFixture;
  const std::vector<Window> Windows          = ThreeWindows ();
  const std::string         Cedt             = CedtHex (Windows);
  // The qualified name is needed: the variable being declared already hides the fixture's function
  // of the same name. The next line does the same for Com3.
  const std::string         Description      = Write ("l.json", LinuxRunFixture::Description ());
  const std::string         Com3             = Write ("com3.log", LinuxRunFixture::Com3 (Windows, Cedt, Cedt));
  const std::string         Com2             = Write ("com2.log", "");
  LinuxLines                Differing        = Accepted (Windows, Cedt);
  // One attribute of the third decoder is changed and the rest stays as accepted, so the message
  // must name window 2 and only the targets.
  Differing.Of ("decoder", 2)["target_list"] = "12";
  LinuxLines Unplaced                        = Accepted (Windows, Cedt);
  // Without the address the table's contents still match, but the report does not say where they
  // were read, which is enough to fail the run.
  Unplaced.Of ("cedt").erase ("address");

  // The empty Name of the last row selects a path that is not written. Only the last line of each
  // output is compared, since the reason must stand where a reader looks first.
  const struct {
    const char *Name;
    std::string Linux;  ///< the file's text; empty: no such file
    int         Status;
    std::string Last;  ///< the output's last line
  } Rows[] = {
    { "match.jsonl", Accepted (Windows, Cedt).Text (), 0, "  [    1.234567] ACPI: CEDT 0x000000007E5F8000 0000E0 (v01 BOCHS  BXPC     00000001 BXPC 00000001)" },
    { "differs.jsonl", Differing.Text (), 1, "render: window 2 [0x210000000-0x40fffffff]: Linux's decoder0.2 DIFFERS from the protocol's record in: targets" },
    { "unplaced.jsonl", Unplaced.Text (), 1, "render: Linux did not say where it read its CEDT (its cedt line has no address)" },
    { "", "", 1, "render: Linux's report " + (mDir / "none.jsonl").string () + " cannot be read: Linux never wrote one (see the console log)" },
  };
  for (const auto &Row : Rows) {
    std::string Linux  = (Row.Name[0] == '\0') ? (mDir / "none.jsonl").string () : Write (Row.Name, Row.Linux);
    Outcome     Result = RunTool ({ "render", Description, Com3, Com2, Linux });
    EXPECT_EQ (Result.Status, Row.Status) << Row.Name << Result.Output;
    ASSERT_FALSE (Result.Output.empty ());
    // The final newline is cut off so that rfind finds the one before the last line. If there is
    // none, npos + 1 wraps to 0 and the whole text is taken as the last line.
    std::string Text = Result.Output.substr (0, Result.Output.size () - 1);
    EXPECT_EQ (Text.substr (Text.rfind ('\n') + 1), Row.Last) << Row.Name;
  }
  // The same COM3 log without Linux's report passes, so the failures above come from the Linux
  // file.
  EXPECT_EQ (RunTool ({ "render", Description, Com3, Com2 }).Status, 0);
  // Six arguments, one above the five that render takes with its optional report and memory
  // directory.
  EXPECT_EQ (RunTool ({ "render", Description, Com3, Com2, Com2, Com2, Com2 }).Status, 64);
}

// A log over 16 MiB is no log of a run: each of the three is read to 16 MiB
// and no further, said on standard error, and the cut line shows as damaged.
TEST_F (CommandLine, RenderReadsEachLogTo16MiB)
{
  using namespace LinuxRunFixture;
  const std::vector<Window> Windows     = ThreeWindows ();
  const std::string         Cedt        = CedtHex (Windows);
  const std::string         Description = Write ("l.json", LinuxRunFixture::Description ());
  const std::string         Com3        = LinuxRunFixture::Com3 (Windows, Cedt, Cedt);
  const std::string         Linux       = Accepted (Windows, Cedt).Text ();
  // As long as the limit itself, so appended to a log it puts the cut inside the noise and leaves
  // the real lines before it whole.
  const std::string         Noise (16 * 1024 * 1024, 'x');
  const std::string         Small[] = { Write ("com3.log", Com3), Write ("com2.log", ""), Write ("linux.jsonl", Linux) };
  // The COM2 log is empty otherwise, so it needs one more byte than the noise to pass the limit.
  const std::string         Huge[]  = { Write ("com3-huge.log", Com3 + Noise), Write ("com2-huge.log", Noise + "x"), Write ("linux-huge.jsonl", Linux + Noise) };
  for (int Which = 0; Which < 3; Which++) {
    std::vector<std::string> Arguments = { "render", Description, Small[0], Small[1], Small[2] };
    // The first two arguments are the command and the description, so log number Which is at 2 +
    // Which. The other two stay small, which ties the warning to one file.
    Arguments[2 + Which]               = Huge[Which];
    Outcome Result                     = RunTool (Arguments);
    EXPECT_THAT (Result.Output, HasSubstr ("warning: " + Huge[Which] + ": over 16 MiB; only its first 16 MiB are read\n")) << Which;
    // The COM3 and Linux reports end in a cut line of noise: damaged; COM2's noise is no image line.
    EXPECT_EQ (Result.Status, (Which == 1) ? 0 : 1) << Which;
  }
}

// render-platform over a run directory of a boot of Platforms/cxl-linux.json:
// a clean boot passes with the per-window verdict; missing, huge, NUL-filled
// and CR-LF logs each give their lines and exit status, and never a crash.
TEST_F (CommandLine, RenderPlatform)
{
  using namespace LinuxRunFixture;
  // The driver's real INF and the real platform description are used, so changes to either reach
  // this test.
  const std::string         Inf         = std::string (CXL_REPO_ROOT) + "/CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf";
  const std::string         Description = std::string (CXL_REPO_ROOT) + "/Platforms/cxl-linux.json";
  const std::vector<Window> Windows     = QemuCxlLinuxWindows ();
  const std::string         Cedt        = CedtHex (Windows);
  LinuxLines                Linux       = Accepted (Windows, Cedt);
  Linux.Of ("cedt")["tables"]           = 1;
  // A debug log of a good boot: two lines for the dispatch and start of the driver, then two from
  // its ready-to-boot step. The log without them, filled with NULs, fails below for the missing
  // dispatch.
  const std::string Debug               = "Loading driver 6C1D7A95-3E48-4B02-8F6A-D29E51C40B87\n"
                                          "Loading driver at 0x0001E000000 EntryPoint=0x0001E001000 CxlPlatformDevice.efi\n"
                                          "[CXL] CxlCedtTableReadyToBoot - each of the 3 windows is the firmware's CFMWS at its base, byte for byte\n"
                                          "[CXL] CxlCedtTableReadyToBoot - CEDT of 224 bytes with 3 CFMWS installed at 0x7E5F8000 in place of 1 firmware CEDT\n";
  // Makes a run directory that differs from the others only in its debug log, and returns its
  // path. The directory has to be made first, because Write does not create it.
  auto              RunDir              = [&] (const std::string &Name, const std::string &DebugLog) {
    fs::create_directories (mDir / Name);
    Write (Name + "/debug.log", DebugLog);
    Write (Name + "/com2.log", "");
    // A copy for each run: the memory lines are added for that run's directory and must not pile
    // up in the shared report.
    LinuxLines WithMemory = Linux;
    AddFirstMemoryBoot (WithMemory, (mDir / Name).string ());
    Write (Name + "/linux.jsonl", WithMemory.Text ());
    return (mDir / Name).string ();
  };
  std::string CrLf = Debug;
  // After the insertion the newline sits at At + 1, so the search goes on at At + 2. Starting one
  // earlier would find the same newline again and not end.
  for (std::size_t At = CrLf.find ('\n'); At != std::string::npos; At = CrLf.find ('\n', At + 2)) {
    CrLf.insert (At, "\r");
  }

  Outcome Clean = RunTool ({ "render-platform", Description, Inf, RunDir ("clean", Debug) });
  EXPECT_EQ (Clean.Status, 0) << Clean.Output;
  EXPECT_THAT (Clean.Output, HasSubstr ("  window 0 [0x110000000-0x20fffffff]: Linux's decoder0.0 matches QEMU's CFMWS\n"));
  EXPECT_THAT (Clean.Output, HasSubstr ("  Linux's verdict: accepted the table, 3 root decoders from 3 CFMWS\n"));
  EXPECT_THAT (Clean.Output, HasSubstr ("  window 2 [0x410000000-0x48fffffff]: 32 of 32 records in the devices at the decoded offsets\n"));
  EXPECT_EQ (RunTool ({ "render-platform", Description, Inf, RunDir ("crlf", CrLf) }).Status, 0);

  const std::string Huge = (mDir / "huge").string ();
  // The good log comes first and the noise after it, so the lines the verdict needs are all inside
  // the part that is read.
  RunDir ("huge", Debug + std::string (16 * 1024 * 1024, 'x'));
  Outcome Cut = RunTool ({ "render-platform", Description, Inf, Huge });
  // The run still passes: unlike the COM3 and Linux reports, the debug log may end in a cut line.
  // Only the start of the output is shown on a failure, to keep the test's log readable.
  EXPECT_EQ (Cut.Status, 0) << Cut.Output.substr (0, 2000);
  EXPECT_THAT (Cut.Output, HasSubstr ("warning: " + Huge + "/debug.log: over 16 MiB; only its first 16 MiB are read\n"));

  // Exactly 16 MiB of NULs, so the file is read whole and is not over the limit. It has no line
  // the verdict can use, and the missing dispatch is reported as a failure of the run.
  Outcome Nuls = RunTool ({ "render-platform", Description, Inf, RunDir ("nuls", std::string (16 * 1024 * 1024, '\0')) });
  EXPECT_EQ (Nuls.Status, 1);
  EXPECT_THAT (Nuls.Output, HasSubstr ("FAILED: the driver was not dispatched and started\n"));

  fs::create_directories (mDir / "empty");
  // A directory with no files at all. Both missing logs are named, so the first failure does not
  // end the report.
  Outcome Empty = RunTool ({ "render-platform", Description, Inf, (mDir / "empty").string () });
  EXPECT_EQ (Empty.Status, 1);
  EXPECT_THAT (Empty.Output, HasSubstr ("FAILED: the firmware's debug console (debug.log) cannot be read\n"));
  EXPECT_THAT (Empty.Output, HasSubstr ("FAILED: Linux's report linux.jsonl cannot be read: Linux never wrote one (see the console log)\n"));

  // The driver is named by an INF: none, or a file that is not one, is wrong usage.
  Outcome NoInf = RunTool ({ "render-platform", Description, (mDir / "none.inf").string (), (mDir / "clean").string () });
  EXPECT_EQ (NoInf.Status, 64);
  EXPECT_THAT (NoInf.Output, HasSubstr ("none.inf: cannot be read\n"));
  // The run directory is the clean one from above, so only the INF can be the cause. This one has
  // a Defines section and a base name, which is not enough to name the driver.
  EXPECT_EQ (RunTool ({ "render-platform", Description, Write ("bad.inf", "[Defines]\n  BASE_NAME = X\n"), (mDir / "clean").string () }).Status, 64);
  // Here the INF and the run are good and the description is refused, which gives 2 and not the 64
  // of a bad INF.
  EXPECT_EQ (RunTool ({ "render-platform", Write ("x.json", FifteenTargets), Inf, (mDir / "clean").string () }).Status, 2);
  EXPECT_EQ (RunTool ({ "render-platform", Description, Inf }).Status, 64);
}

// Wrong usage exits with 64 and shows the usage.
TEST_F (CommandLine, WrongUsageExits64)
{
  // No command, too few arguments for plan twice, a command that does not exist, and one argument
  // too many for check.
  const std::vector<std::vector<std::string>> Rows = { {}, { "plan" }, { "plan", "a" }, { "frobnicate", "a", "b" }, { "check", "a", "b" } };
  for (const std::vector<std::string> &Arguments : Rows) {
    Outcome Result = RunTool (Arguments);
    EXPECT_EQ (Result.Status, 64) << ::testing::PrintToString (Arguments);
    EXPECT_THAT (Result.Output, HasSubstr ("usage:")) << ::testing::PrintToString (Arguments);
  }
}

// One wrong call and the exact usage text it must bring. Name becomes part of the test's name.
struct CountRow {
  const char              *Name;
  std::vector<std::string> Arguments;
  std::string              Usage;  ///< the command's own lines, after "usage:\n"
};

// GoogleTest finds this function through the row's type, so it must stay in the same namespace.
// Without it a failing row would be shown as raw bytes.
void
PrintTo (const CountRow &Row, std::ostream *Out)
{
  *Out << Row.Name << " " << ::testing::PrintToString (Row.Arguments);
}

// These strings are built at start-up, in the order they stand in. CountRows copies them, so they
// have to stay above it.
const std::string PlanUsage           = "  cxl-platform-tool plan   <description.json> <out CXLPLAN.BIN> [<memory windows, \"0,2\">]\n";
const std::string RenderUsage         = "  cxl-platform-tool render <description.json> <com3.log> <com2.log> [<linux.jsonl> [<memory dir>]]\n";
const std::string RenderPlatformUsage = "  cxl-platform-tool render-platform <description.json> <driver .inf> <run dir>\n"
                                        "      (a boot of the CXL platform for QEMU: <run dir>/debug.log, com2.log, linux.jsonl)\n";
const std::string CheckMemoryUsage =
  "  cxl-platform-tool check-memory <description.json> consumer|platform|reference <linux.jsonl> <memory dir>\n";

// One below and one above each command's count; the arguments are never
// opened, so that the message alone answers.
const CountRow CountRows[] = {
  { "CheckNone", { "check" }, "  cxl-platform-tool check  <description.json>\n" },
  { "CheckTwo", { "check", "a", "b" }, "  cxl-platform-tool check  <description.json>\n" },
  { "PlanNone", { "plan" }, PlanUsage },
  { "PlanOne", { "plan", "a" }, PlanUsage },
  { "PlanFour", { "plan", "a", "b", "c", "d" }, PlanUsage },
  { "RenderTwo", { "render", "a", "b" }, RenderUsage },
  { "RenderSix", { "render", "a", "b", "c", "d", "e", "f" }, RenderUsage },
  { "RenderPlatformTwo", { "render-platform", "a", "b" }, RenderPlatformUsage },
  { "RenderPlatformFour", { "render-platform", "a", "b", "c", "d" }, RenderPlatformUsage },
  { "QemuArgsOne", { "qemu-args", "a" }, "  cxl-platform-tool qemu-args <description.json> <memory dir>  (one argument a line)\n"
                                         "      (writes <memory dir>/<id>.cdat for each type-3 device with a cdat, making the directory)\n" },
  { "QemuCedtThree", { "qemu-cedt", "a", "b", "c" }, "  cxl-platform-tool qemu-cedt <description.json> <out file>\n"
                                                     "      (the CEDT QEMU builds for the description's CXL topology, with each window's qtg_id,\n"
                                                     "      for the platform's fw_cfg opt/cxl/cedt)\n" },
  { "QemuQtgOne", { "qemu-qtg", "a" }, "  cxl-platform-tool qemu-qtg <description.json> <out file>\n"
                                       "      (fw_cfg opt/cxl/qtg: cedt.qtg_table as UINT32s; none without a cxl topology or table)\n"
                                       "      (when there is none, exit 0, no file written, and a line on stdout says so)\n" },
  { "QemuGenericPortsThree", { "qemu-generic-ports", "a", "b", "c" }, "  cxl-platform-tool qemu-generic-ports <description.json> <out file>\n"
                                                                      "      (fw_cfg opt/cxl/generic-ports: the host bridges' performance; none without it)\n"
                                                                      "      (when there is none, exit 0, no file written, and a line on stdout says so)\n" },
  { "BootsLinuxNone", { "boots-linux" }, "  cxl-platform-tool boots-linux <description.json>  (yes or no)\n" },
  { "LinuxKernelTwo", { "linux-kernel", "a", "b" }, "  cxl-platform-tool linux-kernel <description.json>  (6.1 or 6.12: its linux_kernel)\n" },
  { "MemoryGroupsOne", { "memory-groups", "a" }, "  cxl-platform-tool memory-groups <description.json> consumer|platform|reference\n"
                                                 "      (the windows of each boot's memory step, one boot a line: \"0,2\")\n" },
  { "CheckMemoryThree", { "check-memory", "a", "consumer", "b" }, CheckMemoryUsage },
  { "CheckMemoryFive", { "check-memory", "a", "consumer", "b", "c", "d" }, CheckMemoryUsage },
};

// Adds the row parameter to the existing fixture, so that each row also gets an emptied directory.
class CommandLineCount : public CommandLine, public ::testing::WithParamInterface<CountRow> {};

// A known command given too few or too many arguments exits 64 with its own
// usage lines alone, before any file is read.
TEST_P (CommandLineCount, ShowsTheCommandsOwnUsage)
{
  Outcome Result = RunTool (GetParam ().Arguments);
  EXPECT_EQ (Result.Status, 64);
  // The whole output is compared, so the lines of another command or the list of exit statuses
  // would fail the row, and so would a message about a file that cannot be read.
  EXPECT_EQ (Result.Output, "usage:\n" + GetParam ().Usage);
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P (Rows, CommandLineCount, ::testing::ValuesIn (CountRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// No command, or one the tool does not have, lists every command and the exit statuses.
TEST_F (CommandLine, UnknownCommandListsEveryCommand)
{
  // The first usage line of each command, in the order the tool prints them. Further lines of a
  // command's usage may stand between two entries, as the search below skips over them.
  const std::vector<std::string> FirstLines = {
    "  cxl-platform-tool check  <description.json>\n",
    PlanUsage,
    RenderUsage,
    RenderPlatformUsage,
    "  cxl-platform-tool qemu-args <description.json> <memory dir>  (one argument a line)\n",
    "  cxl-platform-tool qemu-cedt <description.json> <out file>\n",
    "  cxl-platform-tool qemu-qtg <description.json> <out file>\n",
    "  cxl-platform-tool qemu-generic-ports <description.json> <out file>\n",
    "  cxl-platform-tool boots-linux <description.json>  (yes or no)\n",
    "  cxl-platform-tool linux-kernel <description.json>  (6.1 or 6.12: its linux_kernel)\n",
    "  cxl-platform-tool memory-groups <description.json> consumer|platform|reference\n",
    CheckMemoryUsage,
  };
  // An empty word, a command in the wrong case and --help are unknown commands like any other: the
  // tool matches names exactly and has no help option with a status of its own.
  for (const std::vector<std::string> &Arguments : std::vector<std::vector<std::string>>{ {}, { "frobnicate" }, { "" }, { "Check", "a" }, { "--help" } }) {
    Outcome Result = RunTool (Arguments);
    EXPECT_EQ (Result.Status, 64) << ::testing::PrintToString (Arguments);
    // A search backwards from position 0 can match only at the start, so this tests that the
    // output begins with the usage and no message comes before it.
    EXPECT_EQ (Result.Output.rfind ("usage:\n", 0), 0u) << Result.Output;
    std::size_t At = 0;
    for (const std::string &Line : FirstLines) {
      const std::size_t Found = Result.Output.find (Line, At);
      // ASSERT, because a failed search must end the test: npos plus the line's length wraps round
      // to a small number, and the next search would start at a meaningless place.
      ASSERT_NE (Found, std::string::npos) << "in order: " << Line << Result.Output;
      // The next search starts behind this match, which is what makes the order count and keeps
      // one line from serving two entries.
      At = Found + Line.size ();
    }
    EXPECT_THAT (Result.Output, ::testing::EndsWith ("could not be written; 2 the description is refused; 64 wrong usage;\n70 the tool itself failed\n"));
  }
}

// A file name is one argument, whatever it holds: no shell splits or expands it.
TEST_F (CommandLine, FileNamesAreNotSplit)
{
  // A shell would split this name at the space and the semicolon and run the part in $(). RunTool
  // uses none, so the name reaches the tool whole.
  std::string Description = Write ("a b;$(x).json", R"({ "timer_frequency_hz": 1 })");
  Outcome     Result      = RunTool ({ "check", Description });
  EXPECT_EQ (Result.Status, 0) << Result.Output;
  // The name must come back unchanged in the message, too.
  EXPECT_EQ (Result.Output, Description + ": no CEDT HOB, 0 memory devices; plan of 1 record (1 HOB)\n");
}

// An empty Com3 selects check and tests the description; otherwise the description is good and
// render is given the log.
struct HostileRow {
  const char *Name;
  std::string Description;  ///< the description's text
  std::string Com3;         ///< for render; empty: check only
  int         Status;
  std::string Message;  ///< the last line of the output, after "<file>: " for a refusal
};

// Only the name is printed: the description or the log of a row can be hundreds of thousands of
// characters long.
void
PrintTo (const HostileRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// The smallest description that draws no warning, so that in the render rows the log alone is at
// fault.
const char Good[] = R"({ "timer_frequency_hz": 1 })";

// Count empty objects in one list: 3 gives {},{},{}. The first is written outside the loop because
// it takes no comma, so a Count of 0 would still give one.
std::string
EmptyDevices (std::size_t Count)
{
  std::string Text = "{\"memory_devices\":[{}";
  for (std::size_t I = 1; I < Count; I++) {
    Text += ",{}";
  }
  return Text + "]}";
}

// In DeepSize the description itself is level 1, static_pointer_table level 2 and the outer array
// of size level 3, so fourteen steps of [0] reach level 17, the first one past the limit. The two
// damaged logs end with a `done` event, so that the damage is the only reason left to fail. The
// truncated log breaks off inside its last line and is reported as an unfinished run.
const HostileRow HostileRows[] = {
  { "DeepSize", "{\"static_pointer_table\":{\"size\":" + std::string (200000, '[') + std::string (200000, ']') + "}}", "", 2,
    "static_pointer_table.size[0][0][0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 16 levels (a description needs 6)" },
  { "ManyEmptyDevices", EmptyDevices (100000), "", 2,
    "memory_devices: 100000 memory devices, at most 1024 (one QTG query and one report line each)" },
  { "BadHexInLog", Good, "{\"event\":\"window\",\"index\":0,\"bytes\":\"zz00\"}\n{\"event\":\"done\"}\n", 1,
    "render: the run did not complete: 1 report line(s) have a damaged field" },
  { "DeepLog", Good, std::string (200000, '[') + "\n{\"event\":\"done\"}\n", 1,
    "render: the run did not complete: 1 report line(s) are not JSON events" },
  { "TruncatedLog", Good, "{\"event\":\"app\",\"version\":1}\n{\"event\":\"do", 1,
    "render: the run did not complete: the report ends before `done` (last event: app): the run did not finish (see com1.log)" },
};

class CommandLineHostile : public CommandLine, public ::testing::WithParamInterface<HostileRow> {};

// A hostile description exits 2 naming file, path and limit; a damaged log exits 1 saying why; neither crashes.
TEST_P (CommandLineHostile, ExitsWithAMessage)
{
  std::string Description = Write ("d.json", GetParam ().Description);
  Outcome     Result;
  std::string Expected = GetParam ().Message;
  if (GetParam ().Com3.empty ()) {
    Result   = RunTool ({ "check", Description });
    // A refusal begins with the description's path, which is known only once the file is written;
    // render's messages have no such prefix.
    Expected = Description + ": " + Expected;
  } else {
    Result = RunTool ({ "render", Description, Write ("com3.log", GetParam ().Com3), Write ("com2.log", "") });
  }
  EXPECT_EQ (Result.Status, GetParam ().Status);
  // ASSERT, because the next line subtracts one from the size, which would wrap for an empty
  // output.
  ASSERT_FALSE (Result.Output.empty ());
  std::string Last = Result.Output.substr (0, Result.Output.size () - 1);
  // Only the last line is compared, since warnings may come before it. An output of one line has
  // no other newline and is taken from its start.
  Last             = Last.substr (Last.rfind ('\n') == std::string::npos ? 0 : Last.rfind ('\n') + 1);
  EXPECT_EQ (Last, Expected);
}

INSTANTIATE_TEST_SUITE_P (Rows, CommandLineHostile, ::testing::ValuesIn (HostileRows), [] (const auto &Info) { return std::string (Info.param.Name); });

}  // namespace
