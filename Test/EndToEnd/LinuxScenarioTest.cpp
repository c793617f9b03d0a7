/** @file
  The descriptions that hand over to Linux: what Linux's CXL driver made of
  the CEDT the consumer built from the protocol's answers (its root
  decoders, the "CXL Window" lines of /proc/iomem, the raw table it read),
  against the description, against a reference boot of the same topology
  with the firmware's own table, and as the tool renders Linux's verdict.
**/
#include "BootReport.h"

#include "ChildProcess.h"
#include "LinuxDecoderView.h"
#include "TestBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace EndToEnd {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

/// Linux's decoder0.K for a CFMWS holding W, attribute by attribute as Linux 6.1 shows them.
json
ExpectedDecoder (std::size_t K, const Window &W)
{
  std::string Targets;
  for (uint64_t T : W.Targets) {
    Targets += (Targets.empty () ? "" : ",") + std::to_string (T);
  }
  auto Bit = [&] (int N) { return std::to_string ((W.Restrictions >> N) & 1); };
  return json{
    { "kind", "decoder" },
    { "name", "decoder0." + std::to_string (K) },
    { "start", CxlHarness::HexNumber (W.Base << 28, true) },
    { "size", CxlHarness::HexNumber (W.Size << 28, true) },
    { "interleave_ways", std::to_string (CxlHarness::LinuxInterleaveWays (W.Ways)) },
    { "interleave_granularity", std::to_string (CxlHarness::LinuxInterleaveGranularity (W.Ways, W.Granularity)) },
    { "target_list", Targets },
    { "cap_type2", Bit (0) },
    { "cap_type3", Bit (1) },
    { "cap_ram", Bit (2) },
    { "cap_pmem", Bit (3) },
    { "locked", Bit (4) },
  };
}

/// The CFMWS subtables of a CEDT given as hex, in table order.
std::vector<std::string>
CfmwsOf (const std::string &Hex)
{
  std::vector<std::string> All;
  for (const auto &[Type, Bytes] : Subtables (Hex)) {
    if (Type == 1) {
      All.push_back (Bytes);
    }
  }
  return All;
}

std::string
LinuxCedt ()
{
  auto Cedt = LinuxLinesOf (gRun->Linux, "cedt");
  return Cedt.size () == 1 ? Cedt[0]["hex"].get<std::string> () : std::string ();
}

/// The UIDs of the CHBS subtables of a CEDT given as hex, in table order.
std::vector<uint64_t>
ChbsUids (const std::string &Hex)
{
  std::vector<uint64_t> Uids;
  for (const auto &[Type, Bytes] : Subtables (Hex)) {
    if (Type == 0) {
      Uids.push_back (Le (Bytes, 4, 4));
    }
  }
  return Uids;
}

/// The description's host bridges by UID (their bus_nr).
std::vector<uint64_t>
HostBridgeUids ()
{
  std::vector<uint64_t> Uids;
  for (const json &B : gRun->P.Raw["cxl"]["host_bridges"]) {
    Uids.push_back (B["bus_nr"]);
  }
  return Uids;
}

/// The state Linux showed when the init's wait ended.
std::string
Settled ()
{
  auto Done = LinuxLinesOf (gRun->Linux, "done");
  return Done.size () == 1 ? Done[0].value ("settled", "") : std::string ();
}

/// Linux's log lines that hold Text.
std::vector<std::string>
LogLinesWith (const std::string &Text)
{
  std::vector<std::string> Found;
  for (const json &L : LinuxLinesOf (gRun->Linux, "log")) {
    if (L["text"].get<std::string> ().find (Text) != std::string::npos) {
      Found.push_back (L["text"]);
    }
  }
  return Found;
}

/// The table the consumer built for Linux, as hex.
std::string
BuiltCedt ()
{
  auto Built = EventOf (*gRun, "cedt-table");
  return Built ? (*Built)["bytes"].get<std::string> () : std::string ();
}

/// /proc/iomem lists the windows by address; the checks want them by name.
std::vector<json>
ByName (std::vector<json> Lines)
{
  std::stable_sort (Lines.begin (), Lines.end (), [] (const json &A, const json &B) { return A["name"] < B["name"]; });
  return Lines;
}

std::string
Description ()
{
  return std::string (CXL_REPO_ROOT) + "/Platforms/" + gRun->P.Name + ".json";
}

struct Rendered {
  int         Status = -1;
  std::string Text;
};

/// cxl-platform-tool render over a boot's logs in Dir, Linux's report and
/// the devices' backing files included.
Rendered
RenderWithLinux (const std::string &Dir = gRun->Dir, const std::string &Path = Description ())
{
  const std::string Out = Dir + "/render-linux.txt";
  Rendered          R;
  R.Status = CxlHarness::Spawn ({ CXL_PLATFORM_TOOL, "render", Path, Dir + "/com3.log", Dir + "/com2.log", Dir + "/linux.jsonl", Dir + "/memory" }, Out);
  std::ifstream     In (Out);
  std::stringstream Text;
  Text << In.rdbuf ();
  R.Text = Text.str ();
  return R;
}

/// Another boot of this description, Linux putting memory behind Windows
/// ("1"), into Dir; its status (boot-qemu.sh's).
int
BootWindows (const std::string &Windows, const std::string &Dir, const std::string &Path = Description ())
{
  return CxlHarness::Spawn ({ CXL_BOOT_SCRIPT, "--tool", CXL_PLATFORM_TOOL, "--firmware", CXL_FIRMWARE_DIR, "--linux", CXL_LINUX_DIR, "--timeout", "120", "--memory-windows", Windows, Path, Dir }, Dir + ".boot.txt");
}

/// The report's line for window K: "window K [..]: ..." that ends the
/// check of its records (or says why there is none).
std::string
MemoryLine (const std::string &Text, std::size_t K)
{
  std::istringstream In (Text);
  std::string        Line, Last;
  while (std::getline (In, Line)) {
    if ((Line.rfind ("  window " + std::to_string (K) + " [", 0) == 0) && ((Line.find ("records in the devices") != std::string::npos) || (Line.find ("not checked") != std::string::npos))) {
      Last = Line;
    }
  }
  return Last;
}

/// What Linux's topology lines say, order aside (memN, and so the order
/// sysfs lists the devices in, changes from boot to boot).
std::vector<json>
TopologyOf (const std::vector<json> &Report)
{
  std::vector<json> All;
  for (const char *Kind : { "memdev", "endpoint-decoder", "port", "port-decoder" }) {
    for (json L : LinuxLinesOf (Report, Kind)) {
      L.erase ("uport");  // the ACPI0016 instance: numbered in probe order
      All.push_back (L);
    }
  }
  std::sort (All.begin (), All.end (), [] (const json &A, const json &B) { return A.dump () < B.dump (); });
  return All;
}

// cxl-linux, the round trip: QEMU's windows -> HOB -> driver -> protocol ->
// our CEDT -> Linux gives the root decoders and CXL Window lines Linux
// builds from QEMU's own CEDT for the same topology (the reference boot).
TEST (CxlLinuxPlatform, LinuxBuildsWhatItBuildsFromTheFirmwaresTable)
{
  json Reference = json::parse (std::ifstream (CXL_LINUX_REFERENCE_TOPOLOGY));
  ASSERT_EQ (gRun->P.Raw["cxl"], Reference["cxl"]) << "the reference boot is of another topology";
  std::vector<json> ReferenceReport;
  std::string       Problem = ReadLinuxReport (CXL_LINUX_REFERENCE_REPORT, ReferenceReport);
  ASSERT_EQ (Problem, "");

  auto Decoders = LinuxLinesOf (gRun->Linux, "decoder");
  ASSERT_EQ (Decoders.size (), gRun->P.Raw["cxl"]["windows"].size ());
  EXPECT_EQ (Decoders, LinuxLinesOf (ReferenceReport, "decoder"));
  EXPECT_EQ (LinuxLinesOf (gRun->Linux, "iomem"), LinuxLinesOf (ReferenceReport, "iomem"));
  // The same CFMWS bytes, in the same order; only the header and CHBS are the firmware's in both.
  EXPECT_EQ (CfmwsOf (LinuxCedt ()), CfmwsOf (LinuxLinesOf (ReferenceReport, "cedt")[0]["hex"]));

  EXPECT_EQ (Settled (), "bound");
  // Each device below its bridge, its endpoint decoder, each bridge's two root ports and its decoder, as Linux shows them from QEMU's table.
  EXPECT_EQ (TopologyOf (gRun->Linux).size (), 8u);
  EXPECT_EQ (TopologyOf (gRun->Linux), TopologyOf (ReferenceReport));

  Rendered R = RenderWithLinux ();
  EXPECT_EQ (R.Status, 0) << R.Text;
  EXPECT_THAT (R.Text, HasSubstr ("Linux's verdict: accepted the table, 3 root decoders from 3 CFMWS"));
}

// cxl-linux, the memory: windows 0 and 2 share no host bridge and take the
// first boot, the 2-way window 1 (over both bridges) a boot of its own; in
// each, Linux's region, namespace and 32 records through the window, each
// found once in the backing file of the device QEMU's decode names, at the
// offset it gives.
TEST (CxlLinuxPlatform, BytesLandWhereTheWindowsDecode)
{
  EXPECT_EQ (LinuxLinesOf (gRun->Linux, "memory-plan")[0]["windows"], "0,2");
  Rendered R = RenderWithLinux ();
  EXPECT_EQ (R.Status, 0) << R.Text;
  EXPECT_EQ (MemoryLine (R.Text, 0), "  window 0 [0x110000000-0x20fffffff]: 32 of 32 records in the devices at the decoded offsets");
  EXPECT_EQ (MemoryLine (R.Text, 2), "  window 2 [0x410000000-0x48fffffff]: 32 of 32 records in the devices at the decoded offsets");
  EXPECT_THAT (R.Text, HasSubstr ("  window 1 [0x210000000-0x40fffffff]: in another boot (cxl_memory=1)"));

  const std::string Second = gRun->Dir + "-boot-2";
  ASSERT_EQ (BootWindows ("1", Second), 0) << "logs in " << Second;
  Rendered Interleaved = RenderWithLinux (Second);
  EXPECT_EQ (Interleaved.Status, 0) << Interleaved.Text;
  EXPECT_EQ (MemoryLine (Interleaved.Text, 1), "  window 1 [0x210000000-0x40fffffff]: 32 of 32 records in the devices at the decoded offsets");
  EXPECT_THAT (Interleaved.Text, HasSubstr ("over 0000:0d:00.0,0000:df:00.0"));
}

// cxl-linux with each bridge kept at its one root port (forced past the
// reader by CXL_TEST_SINGLE_ROOT_PORT): Linux never commits the bridges'
// decoders, every command succeeds, QEMU drops the accesses, and the run
// fails naming each window, with none of its records in a device.
TEST (CxlLinuxPlatform, OneRootPortKeepsNoByte)
{
  const std::string Dir = gRun->Dir + "-one-root-port";
  // cxl-linux without the empty second root port of each bridge.
  json OnePort = gRun->P.Raw;
  json Ports   = json::array ();
  for (const json &P : OnePort["cxl"]["root_ports"]) {
    if (P["port"] == 0) {
      Ports.push_back (P);
    }
  }
  ASSERT_EQ (Ports.size (), 2u);
  OnePort["cxl"]["root_ports"] = Ports;
  const std::string Path       = gRun->Dir + "-one-root-port.json";
  std::ofstream (Path) << OnePort.dump (2);
  ASSERT_EQ (setenv ("CXL_TEST_SINGLE_ROOT_PORT", "1", 1), 0);
  int Status = BootWindows ("0,2", Dir, Path);
  unsetenv ("CXL_TEST_SINGLE_ROOT_PORT");
  ASSERT_EQ (Status, 0) << "logs in " << Dir;
  Rendered R = RenderWithLinux (Dir, Path);
  EXPECT_EQ (R.Status, 1) << R.Text;
  EXPECT_THAT (MemoryLine (R.Text, 0), HasSubstr ("window 0 [0x110000000-0x20fffffff]: 0 of 32 records in the devices at the decoded offsets (32 missing); Linux wrote 32 and read back 0 of them"));
  EXPECT_THAT (MemoryLine (R.Text, 2), HasSubstr ("window 2 [0x410000000-0x48fffffff]: 0 of 32 records in the devices at the decoded offsets (32 missing)"));
}

// cxl-three-bridges: the three 1-way windows share no bridge and take one
// boot; the 3-way window is not checked, since QEMU 7.2 decodes no 3-way
// interleave at a device (measured: its records collapse onto one offset).
TEST (CxlThreeBridgesPlatform, OneWayWindowsKeepTheirBytes)
{
  Rendered R = RenderWithLinux ();
  EXPECT_EQ (R.Status, 0) << R.Text;
  for (std::size_t K : { 0u, 1u, 3u }) {
    EXPECT_THAT (MemoryLine (R.Text, K), HasSubstr ("]: 32 of 32 records in the devices at the decoded offsets")) << K;
  }
  EXPECT_THAT (MemoryLine (R.Text, 2), HasSubstr ("not checked: QEMU 7.2 decodes no 3-way interleave at a type-3 device"));
}

// cxl-own-windows: the description's own windows over QEMU's two host
// bridges, restrictions other than QEMU's 0xF and non-zero QTG ids, reach
// Linux's decoders, its CXL Window lines and its raw table as described.
TEST (CxlOwnWindowsPlatform, LinuxDecodersAreTheDescriptionsWindows)
{
  const std::vector<Window> &Windows  = gRun->P.Windows;
  auto                       Decoders = LinuxLinesOf (gRun->Linux, "decoder");
  ASSERT_EQ (Decoders.size (), Windows.size ());
  std::vector<json> Expected, ExpectedIomem;
  for (std::size_t K = 0; K < Windows.size (); K++) {
    Expected.push_back (ExpectedDecoder (K, Windows[K]));
    uint64_t Start = Windows[K].Base << 28;
    uint64_t End   = Start + (Windows[K].Size << 28) - 1;
    ExpectedIomem.push_back ({ { "kind", "iomem" }, { "start", CxlHarness::HexNumber (Start, false) }, { "end", CxlHarness::HexNumber (End, false) }, { "name", "CXL Window " + std::to_string (K) } });
  }
  EXPECT_EQ (Decoders, Expected);
  EXPECT_EQ (ByName (LinuxLinesOf (gRun->Linux, "iomem")), ExpectedIomem);

  // The QTG id is in no sysfs attribute: the raw CFMWS bytes carry it.
  auto Raw = CfmwsOf (LinuxCedt ());
  ASSERT_EQ (Raw.size (), Windows.size ());
  for (std::size_t K = 0; K < Windows.size (); K++) {
    SCOPED_TRACE ("CFMWS " + std::to_string (K));
    const Window      &W = Windows[K];
    const std::string &B = Raw[K];
    ASSERT_EQ (B.size (), 2 * (36 + 4 * W.Targets.size ()));
    EXPECT_EQ (Le (B, 8, 8), W.Base << 28);
    EXPECT_EQ (Le (B, 16, 8), W.Size << 28);
    EXPECT_EQ (Le (B, 24, 1), W.Ways);
    EXPECT_EQ (Le (B, 25, 1), W.Arithmetic);
    EXPECT_EQ (Le (B, 28, 4), W.Granularity);
    EXPECT_EQ (Le (B, 32, 2), W.Restrictions);
    EXPECT_EQ (Le (B, 34, 2), W.QtgId);
    EXPECT_NE (W.QtgId, 0u);
    for (std::size_t T = 0; T < W.Targets.size (); T++) {
      EXPECT_EQ (Le (B, 36 + 4 * T, 4), W.Targets[T]);
    }
  }

  EXPECT_EQ (Settled (), "bound");

  Rendered R = RenderWithLinux ();
  EXPECT_EQ (R.Status, 0) << R.Text;
  EXPECT_THAT (R.Text, HasSubstr ("Linux's verdict: accepted the table, 2 root decoders from 2 CFMWS"));
  // Both windows name cxl.1: the first boot takes window 0.
  EXPECT_EQ (MemoryLine (R.Text, 0), "  window 0 [0x110000000-0x20fffffff]: 32 of 32 records in the devices at the decoded offsets");
}

/// A table built with no window: the firmware's CHBS, one per host bridge,
/// and no CFMWS; cxl_acpi binds, builds no root decoder and refuses no range.
void
ExpectNoWindowForLinux ()
{
  auto Built = EventOf (*gRun, "cedt-table");
  ASSERT_TRUE (Built);
  EXPECT_EQ ((*Built)["cfmws"], 0);
  EXPECT_EQ (Status (*Built, "install"), Success);
  EXPECT_THAT (ChbsUids (BuiltCedt ()), UnorderedElementsAreArray (HostBridgeUids ()));
  EXPECT_THAT (CfmwsOf (LinuxCedt ()), IsEmpty ());
  EXPECT_THAT (LinuxLinesOf (gRun->Linux, "decoder"), IsEmpty ());
  EXPECT_THAT (LinuxLinesOf (gRun->Linux, "iomem"), IsEmpty ());
  EXPECT_EQ (LinuxLinesOf (gRun->Linux, "done")[0]["decoders"], 0);
  EXPECT_EQ (Settled (), "bound");
  EXPECT_THAT (LogLinesWith ("Failed to add decode range"), IsEmpty ());

  Rendered R = RenderWithLinux ();
  EXPECT_EQ (R.Status, 0) << R.Text;
  EXPECT_THAT (R.Text, HasSubstr ("Linux's verdict: no CFMWS in the table, no root decoder"));
}

// cxl-refused-hob: the driver refuses the HOB and publishes nothing.
TEST (CxlRefusedHobPlatform, LinuxGetsNoWindowAndBuildsNoDecoder)
{
  ExpectNoWindowForLinux ();
}

// cxl-256-windows: QEMU's 256 windows, and no CEDT HOB (the one the CXL
// platform's PEIM refuses to build): the driver publishes nothing.
TEST (Cxl256WindowsPlatform, LinuxGetsNoWindowAndBuildsNoDecoder)
{
  ExpectNoWindowForLinux ();
}

// cxl-unknown-target: one window names a target that is no host bridge;
// with a CHBS for every host bridge in the table, Linux refuses the whole
// table for that window alone (the range it names is that window's), and
// that is its verdict, not a failure.
TEST (CxlUnknownTargetPlatform, LinuxRefusesTheWholeTable)
{
  EXPECT_EQ (CfmwsOf (LinuxCedt ()).size (), gRun->P.Windows.size ());
  EXPECT_THAT (ChbsUids (BuiltCedt ()), UnorderedElementsAreArray (HostBridgeUids ()));
  EXPECT_THAT (LinuxLinesOf (gRun->Linux, "decoder"), IsEmpty ());
  EXPECT_THAT (LinuxLinesOf (gRun->Linux, "iomem"), IsEmpty ());
  EXPECT_EQ (Settled (), "refused");

  std::vector<uint64_t> Bridges = HostBridgeUids ();
  std::vector<Window>   Unknown;
  for (const Window &W : gRun->P.Windows) {
    if (std::any_of (W.Targets.begin (), W.Targets.end (), [&] (uint64_t T) { return std::find (Bridges.begin (), Bridges.end (), T) == Bridges.end (); })) {
      Unknown.push_back (W);
    }
  }
  ASSERT_EQ (Unknown.size (), 1u) << "the description has one window with an unknown target";
  const uint64_t Start = Unknown[0].Base << 28;
  const uint64_t End   = Start + (Unknown[0].Size << 28) - 1;
  auto           Said  = LogLinesWith ("Failed to add decode range");
  ASSERT_EQ (Said.size (), 1u) << "Linux did not say why it refused the table";
  EXPECT_THAT (Said[0], HasSubstr ("Failed to add decode range: [mem " + CxlHarness::HexNumber (Start, true) + "-" + CxlHarness::HexNumber (End, true) + " "));

  Rendered R = RenderWithLinux ();
  EXPECT_EQ (R.Status, 0) << R.Text;
  EXPECT_THAT (R.Text, HasSubstr ("Linux's verdict: refused the whole table (no root decoder)"));
  EXPECT_THAT (R.Text, HasSubstr ("Failed to add decode range"));
}

}  // namespace
}  // namespace EndToEnd
