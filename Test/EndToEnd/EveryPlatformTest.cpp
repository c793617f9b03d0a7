/** @file
  The checks that hold for any description: the consumer's report (COM3)
  and the images' lines (COM2, the debug sink) against what the description
  says the driver must do.
**/
#include "BootReport.h"
#include "ExpectedLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <utility>

namespace EndToEnd {
namespace {

using ::testing::HasSubstr;

const char         DevicePathBytes[] = "02010c00098e1700544445437fff0400";
constexpr uint64_t RuntimeCode       = 5;  // EfiRuntimeServicesCode

class EveryPlatform : public ::testing::Test {
 protected:
  const Booted   &R = *gRun;
  const Platform &P = gRun->P;
};

// The report opens with the application's version, closes with done, and has no error event.
TEST_F (EveryPlatform, ReportIsComplete)
{
  ASSERT_FALSE (R.Events.empty ());
  EXPECT_EQ (R.Events.front ()["event"], "app");
  EXPECT_EQ (R.Events.front ()["version"], 1);
  EXPECT_EQ (R.Events.back ()["event"], "done");
  EXPECT_THAT (EventsOf (R, "error"), ::testing::IsEmpty ());
  auto Restored = EventOf (R, "restored");
  ASSERT_TRUE (Restored);
  EXPECT_EQ (Status (*Restored), Success);
}

// The application read as many records, HOBs and CMOS bytes as the description gives.
TEST_F (EveryPlatform, PlanCountsMatchTheDescription)
{
  auto Plan = EventOf (R, "plan");
  ASSERT_TRUE (Plan);
  EXPECT_EQ ((*Plan)["records"], P.PlanRecords);
  EXPECT_EQ ((*Plan)["hobs"], P.PlanHobs);
  EXPECT_EQ ((*Plan)["cmos"], P.PlanCmos);
}

// The image loads; it starts with success, or EFI_VOLUME_CORRUPTED for a CEDT HOB it must refuse.
TEST_F (EveryPlatform, StartStatusFollowsTheCedtHob)
{
  auto Load  = EventOf (R, "load", 1);
  auto Start = EventOf (R, "start", 1);
  ASSERT_TRUE (Load && Start);
  EXPECT_EQ (Status (*Load), Success);
  EXPECT_EQ (Status (*Start), P.Malformed ? VolumeCorrupted : Success);
}

// The protocol is found, with revision 0x10000, exactly when a good CEDT HOB was given.
TEST_F (EveryPlatform, ProtocolIsFoundOnlyForAGoodCedtHob)
{
  auto Protocol = EventOf (R, "protocol");
  ASSERT_TRUE (Protocol);
  EXPECT_EQ ((*Protocol)["found"], Published (P));
  if (Published (P)) {
    EXPECT_EQ ((*Protocol)["revision"], 0x10000);
  }
}

// Every window is fetched once, sized 32 + 4 n, and its bytes decode to the description's fields (base and size in bytes = units << 28).
TEST_F (EveryPlatform, WindowsMatchTheDescription)
{
  if (!Published (P)) {
    EXPECT_THAT (EventsOf (R, "window"), ::testing::IsEmpty ());
    return;
  }
  auto CountEvent = EventOf (R, "count");
  ASSERT_TRUE (CountEvent);
  EXPECT_EQ (Status (*CountEvent), Success);
  EXPECT_EQ ((*CountEvent)["count"], P.Windows.size ());

  auto Sizes   = EventsOf (R, "size");
  auto Windows = EventsOf (R, "window");
  ASSERT_EQ (Sizes.size (), P.Windows.size ());
  ASSERT_EQ (Windows.size (), P.Windows.size ());
  for (std::size_t I = 0; I < P.Windows.size (); I++) {
    SCOPED_TRACE ("window " + std::to_string (I));
    const Window &W      = P.Windows[I];
    uint64_t      Needed = 32 + 4 * W.Targets.size ();
    EXPECT_EQ (Sizes[I]["index"], I);
    EXPECT_EQ (Status (Sizes[I]), BufferTooSmall);
    EXPECT_EQ (Sizes[I]["size"], Needed);
    EXPECT_EQ (Windows[I]["index"], I);
    EXPECT_EQ (Status (Windows[I]), Success);
    EXPECT_EQ (Windows[I]["size"], Needed);
    std::string B = Windows[I]["bytes"];
    ASSERT_EQ (B.size (), 2 * Needed);
    EXPECT_EQ (Le (B, 0, 8), W.Base << 28) << "base";
    EXPECT_EQ (Le (B, 8, 8), W.Size << 28) << "size";
    EXPECT_EQ (Le (B, 16, 1), W.Ways) << "ways";
    EXPECT_EQ (Le (B, 17, 1), W.Arithmetic) << "arithmetic";
    EXPECT_EQ (Le (B, 20, 4), W.Granularity) << "granularity";
    EXPECT_EQ (Le (B, 24, 2), W.Restrictions) << "restrictions";
    EXPECT_EQ (Le (B, 26, 2), W.QtgId) << "QTG id";
    for (std::size_t T = 0; T < W.Targets.size (); T++) {
      EXPECT_EQ (Le (B, 28 + 4 * T, 4), W.Targets[T]) << "target " << T;
    }
  }
}

// Fetching index count (and 255 when the count is lower) is refused with EFI_NOT_FOUND.
TEST_F (EveryPlatform, IndicesBeyondTheCountAreRefused)
{
  if (!Published (P)) {
    return;
  }
  std::vector<uint64_t> Wanted = { P.Windows.size () };
  if (P.Windows.size () < 255) {
    Wanted.push_back (255);
  }
  std::vector<uint64_t> Asked;
  for (const json &E : EventsOf (R, "beyond")) {
    Asked.push_back (E["index"]);
    EXPECT_EQ (Status (E), NotFound) << "index " << E["index"];
  }
  EXPECT_EQ (Asked, Wanted);
}

// Each memory device gets the QTGs whose bandwidth carries its write bandwidth, largest position first; a capacity of 1 is too small for two or more, and none is EFI_INVALID_PARAMETER with count 0.
TEST_F (EveryPlatform, QtgAnswersFollowTheTable)
{
  auto Answers = EventsOf (R, "qtg");
  ASSERT_EQ (Answers.size (), Published (P) ? P.Devices.size () : 0);
  for (std::size_t I = 0; I < Answers.size (); I++) {
    const Device &M = P.Devices[I];
    const json   &E = Answers[I];
    SCOPED_TRACE (M.Name);
    EXPECT_EQ (E["rl"], M.Rl);
    EXPECT_EQ (E["wl"], M.Wl);
    EXPECT_EQ (E["rb"], M.Rb);
    EXPECT_EQ (E["wb"], M.Wb);
    std::vector<uint64_t> Ids = QtgAnswer (P, M.Wb);
    if (Ids.empty ()) {
      EXPECT_EQ (Status (E, "first_status"), InvalidParameter);
      EXPECT_EQ (E["first_count"], 0);
      EXPECT_EQ (Status (E), InvalidParameter);
      EXPECT_EQ (E["count"], 0);
      EXPECT_THAT (E["list"], ::testing::IsEmpty ());
      continue;
    }
    EXPECT_EQ (Status (E, "first_status"), (Ids.size () > 1) ? BufferTooSmall : Success);
    EXPECT_EQ (E["first_count"], Ids.size ());
    EXPECT_EQ (Status (E), Success);
    EXPECT_EQ (E["count"], Ids.size ());
    EXPECT_EQ (E["id"], Ids.front ());
    EXPECT_EQ (E["list"].get<std::vector<uint64_t>> (), Ids);
  }
}

// The protocol's handle carries the ACPI device path 02 01 0C 00 09 8E 17 00 54 44 45 43 7F FF 04 00, and the firmware can show it as text.
TEST_F (EveryPlatform, DevicePathIsTheAcpiNode)
{
  auto Path = EventOf (R, "devicepath");
  if (!Published (P)) {
    EXPECT_FALSE (Path);
    return;
  }
  ASSERT_TRUE (Path);
  EXPECT_EQ ((*Path)["bytes"], DevicePathBytes);
  EXPECT_FALSE ((*Path)["text"].get<std::string> ().empty ());
}

// A loaded image carries the Debug Mask protocol, reading the print level the description gives.
TEST_F (EveryPlatform, DebugMaskReadsTheStartingLevel)
{
  auto Mask = EventOf (R, "debugmask");
  ASSERT_TRUE (Mask);
  if (P.Malformed) {
    return;  // the image returned an error and was unloaded
  }
  EXPECT_EQ ((*Mask)["present"], true);
  EXPECT_EQ (Status (*Mask), Success);
  EXPECT_EQ (Status (*Mask, "mask"), P.Level);
}

// The driver's lines on COM2 are exactly those its print level selects, for the calls the report shows.
TEST_F (EveryPlatform, Com2CarriesExactlyTheSelectedLines)
{
  ExpectLines (R.Com2Lines, ExpectedLines (R).Com2);
}

// The debug sink receives exactly the driver's lines its mask selects, whatever the print level.
TEST_F (EveryPlatform, SinkReceivesTheLinesItsMaskSelects)
{
  if (!P.SinkMask) {
    EXPECT_THAT (EventsOf (R, "sink"), ::testing::IsEmpty ());
    return;
  }
  ExpectLines (R.SinkLines, ExpectedLines (R).Sink);
}

// A second load happens only when asked; it is refused as already started when the first published.
TEST_F (EveryPlatform, SecondLoadOnlyWhenAsked)
{
  auto Start = EventOf (R, "start", 2);
  ASSERT_EQ (Start.has_value (), P.LoadTwice);
  if (Start) {
    EXPECT_EQ (Status (*EventOf (R, "load", 2)), Success);
    EXPECT_EQ (Status (*Start), P.Malformed ? VolumeCorrupted : (P.HasCedt ? AlreadyStarted : Success));
  }
}

// Each start prints exactly what its missing start-up inputs call for, in the order its libraries start, before the driver's own lines.
TEST_F (EveryPlatform, Com2ImageLinesFollowTheStartUpInputs)
{
  ExpectLines (R.ImageLines, ExpectedRun (R).Lines.Com2);
}

// The debug sink also receives the start-up status reports its mask selects, never the assertion lines, in order with the driver's.
TEST_F (EveryPlatform, SinkReceivesTheStartUpReports)
{
  if (!P.SinkMask) {
    EXPECT_THAT (EventsOf (R, "sink"), ::testing::IsEmpty ());
    return;
  }
  ExpectLines (R.SinkAll, ExpectedRun (R).Lines.Sink);
}

// Every assertion report ends in a breakpoint the application returns from: as many as start-up calls for, and as many as COM2 shows.
TEST_F (EveryPlatform, BreakpointsMatchTheAssertionReports)
{
  auto Event = EventOf (R, "breakpoints");
  ASSERT_TRUE (Event);
  uint64_t Reports = std::count_if (R.ImageLines.begin (), R.ImageLines.end (), [] (const std::string &L) { return L.rfind ("ASSERT [", 0) == 0; });
  EXPECT_EQ ((*Event)["count"].get<uint64_t> (), ExpectedRun (R).Breakpoints);
  EXPECT_EQ ((*Event)["count"].get<uint64_t> (), Reports);
}

// With every start-up input given nothing asserts: no breakpoint, and no "ASSERT" anywhere on COM2.
TEST_F (EveryPlatform, HealthyStartUpAssertsNothing)
{
  if (!Healthy (P)) {
    return;
  }
  auto Event = EventOf (R, "breakpoints");
  ASSERT_TRUE (Event);
  EXPECT_EQ ((*Event)["count"], 0);
  EXPECT_THAT (R.Com2Text, ::testing::Not (HasSubstr ("ASSERT")));
}

// The host-data block is the application's when it installed one; otherwise the driver's, 3 pages of EfiRuntimeServicesCode below 4 GiB holding sections 1, 2 and 3 back to back; none when a section cannot be read.
TEST_F (EveryPlatform, HostDataBlockFollowsTheInputs)
{
  auto E = EventOf (R, "hostdata");
  ASSERT_TRUE (E);
  if (P.Preinstalled) {
    EXPECT_EQ ((*E)["found"], true);
    EXPECT_EQ ((*E)["preinstalled"], true);
    return;
  }
  if (!BuildsHostData (P)) {
    EXPECT_EQ ((*E)["found"], false);
    EXPECT_EQ ((*E)["preinstalled"], false);
    return;
  }
  EXPECT_EQ ((*E)["found"], true);
  EXPECT_EQ ((*E)["preinstalled"], false);
  uint64_t Address = Status (*E, "address");
  EXPECT_NE (Address, 0u);
  EXPECT_EQ (Address % 4096, 0u) << "pages start on a page boundary";
  EXPECT_LE (Address + HostDataBlock - 1, 0xFFFFFFFFu) << std::hex << Address;
  ASSERT_TRUE (E->contains ("memory_type"));
  EXPECT_EQ ((*E)["memory_type"], RuntimeCode);
  EXPECT_EQ ((*E)["in_one_descriptor"], true);
  std::string Bytes  = (*E)["bytes"];
  std::string Wanted = ExpectedHostData (P);
  ASSERT_EQ (Wanted.size (), 2u * 11827);
  ASSERT_EQ (Bytes.size (), Wanted.size ());
  auto Differ = std::mismatch (Bytes.begin (), Bytes.end (), Wanted.begin ());
  EXPECT_TRUE (Differ.first == Bytes.end ()) << "first differing byte at offset " << (Differ.first - Bytes.begin ()) / 2;
}

// The start-up timing is reported only when asked, with every count above zero; the ratio is printed, not judged.
TEST_F (EveryPlatform, TimingOnlyWhenAsked)
{
  auto E = EventOf (R, "timing");
  ASSERT_EQ (E.has_value (), P.TimeAgainstNoOp);
  if (!E) {
    return;
  }
  uint64_t Before = (*E)["noop_before"];
  uint64_t Driver = (*E)["driver"];
  uint64_t After  = (*E)["noop_after"];
  EXPECT_GT (Before, 0u);
  EXPECT_GT (Driver, 0u);
  EXPECT_GT (After, 0u);
  // The firmware-work image and LoadImage alone are timed in the same boot; a load is part of its whole.
  for (auto [Whole, Load] : { std::pair{ "noop_before", "noop_before_load" }, { "driver", "driver_load" }, { "firmware_work", "firmware_work_load" }, { "noop_after", "noop_after_load" } }) {
    ASSERT_TRUE (E->contains (Whole) && E->contains (Load)) << Whole;
    uint64_t WholeTicks = (*E)[Whole];
    uint64_t LoadTicks  = (*E)[Load];
    EXPECT_GT (LoadTicks, 0u) << Load;
    EXPECT_LT (LoadTicks, WholeTicks) << Load;
  }
  double Ratio = (Before + After == 0) ? 0.0 : double (Driver) / ((double (Before) + double (After)) / 2);
  std::cout << "start-up ticks: do-nothing driver " << Before << ", this driver " << Driver << ", do-nothing driver again " << After
            << "; this driver / mean of the do-nothing runs = " << Ratio << std::endl;
  RecordProperty ("driver_over_noop", std::to_string (Ratio));
}

// Linux is loaded, with the plan's command line, just before the report
// ends, only when asked; then its report is complete, its wait ended on a
// state Linux showed (not the time limit), and the CEDT it read is the one
// the consumer installed: the only CEDT of its table list, at the address
// the consumer found it at, with its bytes.
TEST_F (EveryPlatform, LinuxTakesOverOnlyWhenAsked)
{
  auto Linux = EventOf (R, "linux");
  ASSERT_EQ (Linux.has_value (), P.Linux);
  EXPECT_THAT (EventsOf (R, "linux-returned"), ::testing::IsEmpty ());
  if (!Linux) {
    EXPECT_THAT (R.Linux, ::testing::IsEmpty ());
    return;
  }
  EXPECT_EQ (Status (*Linux), Success);
  EXPECT_EQ ((*Linux)["path"], "\\EFI\\LINUX\\VMLINUZ");
  // The windows of the boot's memory step, when it has one, follow the plan's line; Linux's init read the same.
  auto        Plans   = LinuxLinesOf (R.Linux, "memory-plan");
  std::string Windows = Plans.empty () ? std::string () : Plans[0]["windows"].get<std::string> ();
  EXPECT_EQ ((*Linux)["options"], "console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG panic=-1 quiet loglevel=4" + (Windows.empty () ? std::string () : " cxl_memory=" + Windows));
  ASSERT_GE (R.Events.size (), 2u);
  EXPECT_EQ (R.Events[R.Events.size () - 2]["event"], "linux");
  // The firmware's HOB list was back before the hand-over.
  auto Restored = std::find_if (R.Events.begin (), R.Events.end (), [] (const json &E) { return E["event"] == "restored"; });
  EXPECT_LT (Restored - R.Events.begin (), std::ptrdiff_t (R.Events.size () - 2));

  EXPECT_THAT (LinuxLinesOf (R.Linux, "insmod-failed"), ::testing::IsEmpty ());
  auto Cedt  = LinuxLinesOf (R.Linux, "cedt");
  auto Built = EventOf (R, "cedt-table");
  ASSERT_EQ (Cedt.size (), 1u);
  ASSERT_TRUE (Built);
  EXPECT_EQ (Cedt[0]["hex"], (*Built)["installed"]);
  EXPECT_EQ (Cedt[0]["hex"], (*Built)["bytes"]);
  EXPECT_EQ (Cedt[0]["tables"], 1);
  const std::string Address = Cedt[0].value ("address", "");
  ASSERT_THAT (Address, ::testing::MatchesRegex ("0x[0-9A-F]{16}")) << "the kernel's \"ACPI: CEDT\" line";
  EXPECT_EQ (Status (Cedt[0], "address"), Status (*Built, "address")) << Address << " against " << (*Built)["address"];
  EXPECT_NE (Status (*Built, "address"), 0u);

  auto Done = LinuxLinesOf (R.Linux, "done");
  ASSERT_EQ (Done.size (), 1u);
  EXPECT_THAT (Done[0].value ("settled", ""), ::testing::AnyOf ("bound", "refused")) << Done[0].dump ();
}

}  // namespace
}  // namespace EndToEnd
