/** @file
  The memory step's plan and check: which boots take which windows, and
  each record Linux wrote looked up in small sparse backing files written
  here, laid out as a boot of Platforms/cxl-linux.json left them (measured
  on QEMU 7.2 with Linux 6.1), or damaged one way at a time.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <LinuxReport/LinuxReport.h>
#include <MemoryCheck/MemoryCheck.h>
#include <Description/PlatformDescription.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace CxlPlatformTool;
using ::testing::HasSubstr;

namespace {

PlatformDescription
Shipped (const std::string &Name)
{
  return LoadPlatformDescription (std::string (CXL_REPO_ROOT) + "/Platforms/" + Name + ".json");
}

std::string
Groups (const std::string &Name, MemoryPath Path)
{
  std::string Text;
  for (const auto &G : PlanMemory (Shipped (Name), Path).Groups) {
    Text += GroupText (G) + "\n";
  }
  return Text;
}

// The boots each shipped description's windows take: none shares a host
// bridge within a boot; the 3-way window is in none (QEMU 7.2 cannot
// decode it at a device), nor is anything the driver does not publish.
TEST (MemoryPlan, WindowsSharingABridgeTakeBootsOfTheirOwn)
{
  EXPECT_EQ (Groups ("cxl-linux", MemoryPath::Consumer), "0,2\n1\n");
  EXPECT_EQ (Groups ("cxl-linux", MemoryPath::Platform), "0,2\n1\n");
  EXPECT_EQ (Groups ("cxl-own-windows", MemoryPath::Consumer), "0\n1\n");
  EXPECT_EQ (Groups ("cxl-three-bridges", MemoryPath::Consumer), "0,1,3\n");
  EXPECT_EQ (Groups ("cxl-256-windows", MemoryPath::Consumer), "");  // no CEDT HOB
  EXPECT_EQ (Groups ("cxl-256-windows", MemoryPath::Platform), "");  // the PEIM refuses the HOB
  EXPECT_EQ (Groups ("cxl-refused-hob", MemoryPath::Consumer), "");
  EXPECT_EQ (Groups ("cxl-unknown-target", MemoryPath::Consumer), "");
  EXPECT_EQ (Groups ("default", MemoryPath::Consumer), "");
  EXPECT_EQ (PlanMemory (Shipped ("cxl-three-bridges"), MemoryPath::Consumer).Windows[2].Skip, "QEMU 7.2 decodes no 3-way interleave at a type-3 device (its records collapse onto one device offset, measured)");
}

// The init's record: 64 bytes, unique by window and index.
TEST (MemoryPlan, RecordText)
{
  EXPECT_EQ (MemoryRecordText (1, 2), "CXL-MEMORY-RECORD window 001 record 02 ========================\n");
  EXPECT_EQ (MemoryRecordText (1, 2).size (), 64u);
}

constexpr uint64_t Mib = 1ull << 20;

// Where a boot of cxl-linux left window K's record i: pmem0 and pmem1 are
// the devices below bridges 12 and 222 (measured with grep -boa).
struct Landed {
  std::string Device;
  uint64_t    Offset;
};

std::map<uint64_t, Landed>
MeasuredLayout (uint64_t K)
{
  std::map<uint64_t, Landed> L;
  for (uint64_t I = 0; I < 32; I++) {
    if (K == 1) {
      // 2-way at 8 KiB: two 4 KiB-apart records a granule, granules alternating.
      static const uint64_t Offsets[16] = { 128, 4224, 8320, 12416, 16512, 20608, 24704, 28800, 32896, 36992, 41088, 45184, 49280, 53376, 57472, 61568 };
      L[I]                              = { ((I / 2) % 2 == 0) ? "pmem0" : "pmem1", Offsets[(I / 4) * 2 + I % 2] };
    } else {
      L[I] = { (K == 0) ? "pmem0" : "pmem1", 128 + 4096 * I };
    }
  }
  return L;
}

const std::map<uint64_t, std::string> RegionStart = { { 0, "0x110000000" }, { 1, "0x210000000" }, { 2, "0x410000000" } };

// Linux's report of a boot putting memory behind Windows, every command passed.
std::vector<std::string>
Report (const std::vector<uint64_t> &Windows)
{
  std::string Plan;
  for (uint64_t K : Windows) {
    Plan += (Plan.empty () ? "" : ",") + std::to_string (K);
  }
  std::vector<std::string> Lines = { R"({"kind":"memory-plan","windows":")" + Plan + "\"}" };
  for (uint64_t K : Windows) {
    std::string W = std::to_string (K);
    Lines.push_back (R"({"kind":"memory-step","window":")" + W + R"(","step":"commit","status":0,"message":""})");
    Lines.push_back (R"({"kind":"memory-region","window":")" + W + R"(","region":"region)" + W + R"(","start":")" + RegionStart.at (K) + R"(","size":"0x10000000","interleave_ways":"1","interleave_granularity":"256","targets":"0000:0d:00.0","namespace":"namespace0.0","namespace_start":")" + RegionStart.at (K) + R"(","device":"pmem0","first":128,"stride":4096,"records":32})");
    Lines.push_back (R"({"kind":"memory-records","window":")" + W + R"(","written":32,"read_back":32,"message":""})");
  }
  return Lines;
}

struct Fault {
  const char                                                                                                  *Name;
  std::vector<uint64_t>                                                                                        Windows;
  std::function<void (std::vector<std::string> &Lines, std::map<uint64_t, std::map<uint64_t, Landed>> &Files)> Damage;
  std::vector<std::string>                                                                                     Expected;  ///< the lines that fail the run, in order
};

void
Replace (std::vector<std::string> &Lines, const std::string &From, const std::string &To)
{
  for (std::string &L : Lines) {
    std::size_t At = L.find (From);
    if (At == std::string::npos) {
      continue;
    }
    for (; At != std::string::npos; At = L.find (From, At + To.size ())) {
      L.replace (At, From.size (), To);
    }
    return;  // the first window's line only
  }
}

// One body over the faults: each shows, naming its window, and fails the run.
const Fault Faults[] = {
  { "BothWindowsOfTheFirstBoot", { 0, 2 }, [] (auto &, auto &) {}, {} },
  { "TheInterleavedWindow", { 1 }, [] (auto &, auto &) {}, {} },
  // The driver reports window 0 at 4 GiB + 512 MiB: Linux's region and its decoders sit there, and the device keeps the bytes from its own base.
  { "BaseReported256MiBOff",
    { 0, 2 },
    [] (auto &Lines, auto &) { Replace (Lines, "0x110000000", "0x120000000"); },
    { "window 0 [0x110000000-0x20fffffff]: 0 of 32 records in the devices at the decoded offsets (32 misplaced)" } },
  { "RecordMissing", { 0, 2 }, [] (auto &, auto &Files) { Files[0].erase (5); }, { "window 0 [0x110000000-0x20fffffff]: 31 of 32 records in the devices at the decoded offsets (1 missing)" } },
  { "RecordFoundTwice",
    { 0, 2 },
    [] (auto &, auto &Files) { Files[102][3]= { "pmem0", 4096 * 40 + 128 }; },
    { "window 2 [0x410000000-0x48fffffff]: 31 of 32 records in the devices at the decoded offsets (1 found twice)" } },
  { "RegionCreationFails",
    { 0, 2 },
    [] (auto &Lines, auto &Files) {
      Replace (Lines, R"("step":"commit","status":0,"message":"")", R"("step":"commit","status":1,"message":"sh: write error: No such device or address")");
      Files.erase (0);
    },
    { "window 0 [0x110000000-0x20fffffff]: Linux's memory step failed at \"commit\" (status 1: sh: write error: No such device or address)" } },
  // One root port a bridge: every command passes, QEMU drops the accesses, Linux reads zeros back.
  { "ZerosReadBack",
    { 0, 2 },
    [] (auto &Lines, auto &Files) {
      Replace (Lines, R"("read_back":32)", R"("read_back":0)");
      Replace (Lines, R"("read_back":32)", R"("read_back":0)");
      Files.clear ();
    },
    { "window 0 [0x110000000-0x20fffffff]: 0 of 32 records in the devices at the decoded offsets (32 missing); Linux wrote 32 and read back 0 of them",
      "window 2 [0x410000000-0x48fffffff]: 0 of 32 records in the devices at the decoded offsets (32 missing); Linux wrote 32 and read back 0 of them" } },
  { "NotOneBootsWindows", { 0, 1 }, [] (auto &, auto &) {}, { "Linux's windows 0,1 are not one boot's (0,2 or 1)" } },
};

void
PrintTo (const Fault &F, std::ostream *Out)
{
  *Out << F.Name;
}

class MemoryFault : public ::testing::TestWithParam<Fault> {};

TEST_P (MemoryFault, ShowsAndFails)
{
  const Fault             &F     = GetParam ();
  std::vector<std::string> Lines = Report (F.Windows);
  // By window (100 + K: a second copy of a record), record index, where it lies.
  std::map<uint64_t, std::map<uint64_t, Landed>> Files;
  for (uint64_t K : F.Windows) {
    Files[K] = MeasuredLayout (K);
  }
  F.Damage (Lines, Files);

  const std::filesystem::path Dir = std::filesystem::path (CXL_TEST_WORK_DIR) / "memory-check" / F.Name;
  std::filesystem::remove_all (Dir);
  std::filesystem::create_directories (Dir);
  for (const char *Device : { "pmem0", "pmem1" }) {
    int Fd = ::open ((Dir / (std::string (Device) + ".mem")).c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (Fd, 0);
    ASSERT_EQ (::ftruncate (Fd, off_t (256 * Mib)), 0);  // sparse: a few records cost a page each
    for (const auto &[Window, Records] : Files) {
      for (const auto &[Index, At] : Records) {
        if (At.Device == Device) {
          std::string R = MemoryRecordText (Window % 100, Index);
          ASSERT_EQ (::pwrite (Fd, R.data (), R.size (), off_t (At.Offset)), ssize_t (R.size ()));
        }
      }
    }
    ::close (Fd);
  }
  std::string Text;
  for (const std::string &L : Lines) {
    Text += L + "\n";
  }
  std::ostringstream       Out;
  std::vector<std::string> Failing = CheckMemory (Shipped ("cxl-linux"), MemoryPath::Consumer, ParseLinuxReport (Text), Dir.string (), Out);
  EXPECT_EQ (Failing, F.Expected) << Out.str ();
  if (F.Expected.empty ()) {
    for (uint64_t K : F.Windows) {
      EXPECT_THAT (Out.str (), HasSubstr ("window " + std::to_string (K) + " [")) << Out.str ();
    }
    EXPECT_THAT (Out.str (), HasSubstr (": 32 of 32 records in the devices at the decoded offsets\n"));
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, MemoryFault, ::testing::ValuesIn (Faults), [] (const auto &Info) { return std::string (Info.param.Name); });

// Without the backing files nothing can be looked up: the run fails, it does not pass unseen.
TEST (MemoryCheck, NoBackingFilesFails)
{
  std::string Text;
  for (const std::string &L : Report ({ 0, 2 })) {
    Text += L + "\n";
  }
  std::ostringstream Out;
  auto               Failing = CheckMemory (Shipped ("cxl-linux"), MemoryPath::Consumer, ParseLinuxReport (Text), std::nullopt, Out);
  ASSERT_FALSE (Failing.empty ());
  EXPECT_EQ (Failing[0], "the devices' backing files were not kept: no record can be looked up");
}

// A report without a memory-plan line, where the description has windows to check, fails.
TEST (MemoryCheck, NoMemoryStepFails)
{
  std::ostringstream Out;
  auto               Failing = CheckMemory (Shipped ("cxl-linux"), MemoryPath::Consumer, ParseLinuxReport ("{\"kind\":\"done\",\"decoders\":0,\"waited_ms\":0,\"settled\":\"bound\"}\n"), std::nullopt, Out);
  EXPECT_EQ (Failing, (std::vector<std::string>{ "Linux's report has no memory-plan line: its init put no memory behind any window" }));
}

}  // namespace
