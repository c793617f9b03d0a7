/** @file
  One suite per shipped description, named after it (default.json:
  DefaultPlatform): what that scenario is about, beyond the checks every
  description gets.
**/
#include "BootReport.h"
#include "ExpectedLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace EndToEnd {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// default: windows in records 0 and 2 with 1 and 3 empty, and three different QTG outcomes.
TEST (DefaultPlatform, CoversTheShapesItIsMeantTo)
{
  const Platform &P = gRun->P;
  EXPECT_THAT (P.RecordSizes, ::testing::ElementsAre (::testing::Gt (0u), 0u, ::testing::Gt (0u), 0u));
  EXPECT_GE (P.Qtg.size (), 3u);
  std::vector<std::size_t> Outcomes;
  for (const Device &M : P.Devices) {
    Outcomes.push_back (std::min<std::size_t> (QtgAnswer (P, M.Wb).size (), 2));
  }
  std::sort (Outcomes.begin (), Outcomes.end ());
  EXPECT_EQ (Outcomes, (std::vector<std::size_t>{ 0, 1, 2 })) << "one device with no QTG, one with one, one with several";
}

// default: the second load returns EFI_ALREADY_STARTED and says so on COM2 as its last line.
TEST (DefaultPlatform, SecondLoadIsAlreadyStarted)
{
  auto Start = EventOf (*gRun, "start", 2);
  ASSERT_TRUE (Start);
  EXPECT_EQ (Status (*Start), AlreadyStarted);
  ASSERT_FALSE (gRun->Com2Lines.empty ());
  EXPECT_EQ (gRun->Com2Lines.back (), "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Already started");
  EXPECT_EQ (gRun->Com2Lines.front (), "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success");
}

// default: the sink (mask 0x80000000) got the error-level lines and none of the info-level ones.
TEST (DefaultPlatform, SinkGetsOnlyErrorLines)
{
  ASSERT_FALSE (gRun->SinkLines.empty ());
  for (const std::string &Line : gRun->SinkLines) {
    EXPECT_NE (Line, Count);
    EXPECT_NE (Line, Data);
    EXPECT_THAT (Line, ::testing::Not (HasSubstr ("RL: "))) << Line;
  }
  auto Mask = EventOf (*gRun, "debugmask");
  ASSERT_TRUE (Mask);
  EXPECT_EQ ((*Mask)["mask"], "0x0000000080000040");
}

// no-cedt: the image starts with success, publishes nothing and says the HOB is not ready.
TEST (NoCedtPlatform, StartsWithoutPublishing)
{
  EXPECT_EQ (Status (*EventOf (*gRun, "start", 1)), Success);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], false);
  EXPECT_THAT (gRun->Com2Lines, ElementsAreArray ({ NotReady }));
}

// malformed-cedt: the image refuses the HOB with EFI_VOLUME_CORRUPTED and one error line, and publishes nothing.
TEST (MalformedCedtPlatform, IsRefusedAsVolumeCorrupted)
{
  EXPECT_TRUE (gRun->P.Malformed);
  EXPECT_EQ (Status (*EventOf (*gRun, "start", 1)), VolumeCorrupted);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], false);
  ASSERT_EQ (gRun->Com2Lines.size (), 1u);
  EXPECT_THAT (gRun->Com2Lines[0], ::testing::StartsWith ("[CXL] ERROR: InitializeCxlPlatformDevice - "));
}

// cxl-from-firmware: the consumer found QEMU's CEDT (one CHBS per host bridge,
// one CFMWS per window), put each CFMWS in the record the description names,
// and the driver answered those windows record by record (the check every
// description gets compares them with QEMU's windows for the topology).
TEST (CxlFromFirmwarePlatform, TakesQemusCfmwsIntoTheNamedRecords)
{
  const json &D     = gRun->P.Raw;
  auto        Table = EventOf (*gRun, "firmware-cedt");
  ASSERT_TRUE (Table.has_value ());
  EXPECT_EQ ((*Table)["chbs"], D["cxl"]["host_bridges"].size ());
  EXPECT_EQ ((*Table)["cfmws"], D["cxl"]["windows"].size ());
  auto Taken = EventsOf (*gRun, "firmware-cfmws");
  ASSERT_EQ (Taken.size (), D["cxl"]["windows"].size ());
  const json              &Listed = D["cedt"]["from_firmware"]["window_records"];
  std::vector<std::size_t> Used (4, 0);
  for (std::size_t K = 0; K < Taken.size (); K++) {
    std::size_t Record = (K < Listed.size ()) ? Listed[K].get<std::size_t> () : D["cedt"]["from_firmware"].value ("record", std::size_t (0));
    EXPECT_EQ (Taken[K]["index"], K);
    EXPECT_EQ (Taken[K]["record"], Record);
    EXPECT_EQ (Taken[K]["slot"], Used[Record]++);
    // Type 1, and as long as 36 bytes and 4 a target.
    std::string Bytes = Taken[K]["bytes"];
    EXPECT_EQ (Bytes.substr (0, 2), "01");
    EXPECT_EQ (Bytes.size (), 2 * (36 + 4 * D["cxl"]["windows"][K]["targets"].size ()));
  }
  EXPECT_EQ (gRun->P.RecordSizes, Used);
  // The HOB was filled before the driver loaded.
  auto At = [] (const char *Kind) {
    return std::find_if (gRun->Events.begin (), gRun->Events.end (), [&] (const json &E) { return E["event"] == Kind; }) - gRun->Events.begin ();
  };
  EXPECT_LT (At ("firmware-cedt"), At ("load"));
}

// cxl-from-firmware, the round trip: QEMU's CFMWS -> HOB -> driver ->
// protocol -> our CEDT. The installed table is the one built, its checksum
// right, its CHBS one per host bridge, and its CFMWS byte for byte the
// firmware's, in the order the driver numbers them (record by record).
TEST (CxlFromFirmwarePlatform, InstalledCedtCarriesTheFirmwaresCfmws)
{
  auto Built = EventOf (*gRun, "cedt-table");
  ASSERT_TRUE (Built.has_value ());
  EXPECT_EQ (Status ((*Built), "uninstall"), Success);
  EXPECT_EQ (Status ((*Built), "install"), Success);
  std::string Table = (*Built)["bytes"];
  EXPECT_EQ ((*Built)["installed"], Table);
  unsigned Sum = 0;
  for (std::size_t At = 0; At + 2 <= Table.size (); At += 2) {
    Sum += std::stoul (Table.substr (At, 2), nullptr, 16);
  }
  EXPECT_EQ (Sum % 256, 0u) << "checksum";
  EXPECT_EQ (Table.substr (0, 8), "43454454");  // "CEDT"

  auto Taken = EventsOf (*gRun, "firmware-cfmws");
  std::stable_sort (Taken.begin (), Taken.end (), [] (const json &A, const json &B) {
    return std::make_pair (A["record"].get<int> (), A["slot"].get<int> ()) < std::make_pair (B["record"].get<int> (), B["slot"].get<int> ());
  });
  std::vector<std::string> Expected, Cfmws;
  for (const json &E : Taken) {
    Expected.push_back (E["bytes"]);
  }
  std::size_t Chbs = 0;
  for (const auto &[Type, Bytes] : Subtables (Table)) {
    Chbs += (Type == 0) ? 1 : 0;
    if (Type == 1) {
      Cfmws.push_back (Bytes);
    }
  }
  EXPECT_EQ (Chbs, gRun->P.Raw["cxl"]["host_bridges"].size ());
  EXPECT_EQ ((*Built)["cfmws"], Expected.size ());
  EXPECT_EQ (Cfmws, Expected);
}

// windows-255: all 255 windows (96 + 96 + 63 + 0) are fetched and index 255 is the one refused.
TEST (Windows255Platform, EveryIndexIsFetchedAndIndex255Refused)
{
  EXPECT_EQ (gRun->P.RecordSizes, (std::vector<std::size_t>{ 96, 96, 63, 0 }));
  EXPECT_EQ (gRun->P.Qtg.size (), 255u);
  EXPECT_EQ ((*EventOf (*gRun, "count"))["count"], 255);
  std::vector<uint64_t> Fetched;
  for (const json &E : EventsOf (*gRun, "window")) {
    if (Status (E) == Success) {
      Fetched.push_back (E["index"]);
    }
  }
  std::vector<uint64_t> All (255);
  for (uint64_t I = 0; I < 255; I++) {
    All[I] = I;
  }
  EXPECT_EQ (Fetched, All);
  auto Beyond = EventsOf (*gRun, "beyond");
  ASSERT_EQ (Beyond.size (), 1u);
  EXPECT_EQ (Beyond[0]["index"], 255);
  EXPECT_EQ (Status (Beyond[0]), NotFound);
}

// set-debug-mask: the GetCfmwsCount line is absent at the starting level and appears once SetDebugMask raised it.
TEST (SetDebugMaskPlatform, CountLineAppearsOnlyAfterSetDebugMask)
{
  auto Mask = EventOf (*gRun, "debugmask");
  ASSERT_TRUE (Mask);
  EXPECT_EQ ((*Mask)["mask"], "0x0000000080000000");
  auto Set = EventOf (*gRun, "setmask");
  ASSERT_TRUE (Set);
  EXPECT_EQ (Status (*Set), Success);
  EXPECT_EQ (Status (*Set, "mask"), 0x80000040u);
  // Two count calls: one before SetDebugMask, one after; only the second is printed, and last.
  EXPECT_EQ (EventsOf (*gRun, "count").size (), 2u);
  EXPECT_EQ (std::count (gRun->Com2Lines.begin (), gRun->Com2Lines.end (), Count), 1);
  ASSERT_FALSE (gRun->Com2Lines.empty ());
  EXPECT_EQ (gRun->Com2Lines.back (), Count);
}

// missing-silicon-inputs: the assertion lines name the libraries in the order they start (system information, static pointer table, host data, each followed by the chain's), the sink gets the four status reports, and the driver still publishes.
TEST (MissingSiliconInputsPlatform, ReportsEachMissingInputInChainOrder)
{
  const Platform &P = gRun->P;
  EXPECT_FALSE (P.SystemInfo);
  EXPECT_FALSE (P.PointerTable);
  EXPECT_TRUE (P.Sections[0] && !P.Sections[1] && P.Sections[2]) << "section 2 alone is left out";

  std::vector<std::string> Files;
  const std::string        Head = "ASSERT [CxlPlatformDevice] ";
  for (const std::string &Line : gRun->ImageLines) {
    if (Line.rfind (Head, 0) == 0) {
      Files.push_back (Line.substr (Head.size (), Line.find ('(') - Head.size ()));
    }
  }
  EXPECT_EQ (Files, (std::vector<std::string>{ "SystemInfoLibDxe.cpp", ChainFile, "SysHostPointerLibGlobalVariable.cpp", ChainFile, "LnkHostDataLibDxe.cpp", ChainFile }));
  EXPECT_EQ ((*EventOf (*gRun, "breakpoints"))["count"], 6);

  // Everything start-up printed comes before the driver's first line.
  auto First = std::find_if (gRun->ImageLines.begin (), gRun->ImageLines.end (), IsDriverLine);
  EXPECT_TRUE (std::none_of (First, gRun->ImageLines.end (), [] (const std::string &L) { return L.rfind ("ASSERT", 0) == 0; }));

  std::vector<std::string> SinkReports;
  std::copy_if (gRun->SinkAll.begin (), gRun->SinkAll.end (), std::back_inserter (SinkReports), [] (const std::string &L) { return !IsDriverLine (L); });
  EXPECT_EQ (SinkReports, (std::vector<std::string>{ EfiNotFound, EfiNotFound, RetNotFound, EfiNotFound }));

  EXPECT_EQ (Status (*EventOf (*gRun, "start", 1)), Success);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], true);
  EXPECT_EQ ((*EventOf (*gRun, "hostdata"))["found"], false);
}

// host-data-preinstalled: with no host-data HOB to build from, the driver takes the application's block: reported as preinstalled, and nothing asserted.
TEST (HostDataPreinstalledPlatform, DriverReusesTheApplicationsBlock)
{
  const Platform &P = gRun->P;
  EXPECT_TRUE (P.Preinstalled);
  for (const auto &Section : P.Sections) {
    EXPECT_FALSE (Section.has_value ()) << "a driver that built a block would assert for the missing HOBs";
  }
  auto E = EventOf (*gRun, "hostdata");
  ASSERT_TRUE (E);
  EXPECT_EQ ((*E)["found"], true);
  EXPECT_EQ ((*E)["preinstalled"], true);
  EXPECT_EQ ((*EventOf (*gRun, "breakpoints"))["count"], 0);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], true);
}

// startup-timing: debug output is off, so the images write nothing to COM2 and nothing reaches a sink; the timing event is there.
TEST (StartupTimingPlatform, ReportsTimingWithDebugOutputOff)
{
  const Platform &P = gRun->P;
  EXPECT_FALSE (P.Raw.contains ("print_level"));
  EXPECT_EQ (P.Level, 0u);
  EXPECT_FALSE (P.SinkMask);
  EXPECT_TRUE (P.TimeAgainstNoOp);
  EXPECT_TRUE (Healthy (P));
  EXPECT_THAT (gRun->ImageLines, ::testing::IsEmpty ());
  EXPECT_THAT (EventsOf (*gRun, "sink"), ::testing::IsEmpty ());
  EXPECT_TRUE (EventOf (*gRun, "timing"));
  auto Mask = EventOf (*gRun, "debugmask");
  ASSERT_TRUE (Mask);
  EXPECT_EQ ((*Mask)["mask"], "0x0000000000000000");
}

// short-host-data: the short section's HOB is named once on COM2 and once to the sink, counts as missing, and no block is built.
TEST (ShortHostDataPlatform, ShortSectionIsNamedAndCountsAsMissing)
{
  const Platform &P = gRun->P;
  ASSERT_TRUE (P.Sections[2]);
  EXPECT_LT (P.Sections[2]->size (), SectionSizes[2]);
  EXPECT_TRUE (SectionUsable (P, 0) && SectionUsable (P, 1) && !SectionUsable (P, 2));
  auto Naming = [] (const std::vector<std::string> &Lines) {
    return std::count_if (Lines.begin (), Lines.end (), [] (const std::string &L) {
      return (L.rfind ("[LnkHostDataLib] ERROR: ", 0) == 0) && (L.find (SectionGuids[2]) != std::string::npos);
    });
  };
  EXPECT_EQ (Naming (gRun->ImageLines), 1);
  EXPECT_EQ (Naming (gRun->SinkAll), 1);
  EXPECT_EQ ((*EventOf (*gRun, "breakpoints"))["count"], 2) << "the missing section's and the chain's";
  EXPECT_EQ ((*EventOf (*gRun, "hostdata"))["found"], false);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], true);
}

}  // namespace
}  // namespace EndToEnd
