/** @file
  The report of a boot of the CXL platform for QEMU: the firmware's lines,
  each window of Linux's view against the CFMWS QEMU builds for the
  description's topology, the CEDT Linux read against the builder's
  outcome line, and a CEDT HOB the PEIM refuses. Each row changes one
  thing of a boot that renders clean; the logs are written here as the
  firmware and Linux's init write them (LinuxRunFixture for Linux).
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <PlatformBoot/PlatformBoot.h>
#include <Description/PlatformDescription.h>

#include "LinuxRunFixture.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace CxlPlatformTool;
using namespace LinuxRunFixture;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The driver the report is asked about. Its GUID is what the DXE core's load line names, and its
// base name is the .efi name in the line after it. The constants here feed the row tables further
// down, and objects at namespace scope are initialised from top to bottom, so they have to stay
// above those tables.
const DriverModule Driver      = { "6C1D7A95-3E48-4B02-8F6A-D29E51C40B87", "CxlPlatformDevice" };
// Logged when the builder registers, before any outcome is known, so it must not be counted as an
// outcome.
const std::string  BuilderInit = "[CXL] InitializeCxlCedtTable - the CEDT is replaced at ready to boot";
// One of the builder's outcome lines. It is the right one for a machine without CXL and a second,
// contradicting one in the row that logs two.
const std::string  NoneBuilt   = "[CXL] CxlCedtTableReadyToBoot - the firmware installed no CEDT: none built";
// The PEIM's entry point on the status of a refusal, as a boot of 256 windows logged it.
const std::string RefusedStatus = "CxlQemuPei: ERROR: no CEDT HOB: Unsupported";

// The topology of Platforms/cxl-linux.json: a 4 GiB window on bridge 12, an
// 8 GiB 2-way window over 12 and 222 at 8 KiB, a 2 GiB window on 222 at 4 KiB.
const std::string CxlLinux = R"({ "timer_frequency_hz": 1000000000, "linux": true,
  "cxl": { "host_bridges": [ { "id": "cxl.1", "bus_nr": 12 }, { "id": "cxl.2", "bus_nr": 222 } ],
    "windows": [ { "size_mib": 4096, "granularity": 256, "targets": ["cxl.1"] },
                 { "size_mib": 8192, "granularity": 8192, "targets": ["cxl.1", "cxl.2"] },
                 { "size_mib": 2048, "granularity": 4096, "targets": ["cxl.2"] } ] } })";
// A description without a cxl section, for the boot in which neither the builder nor Linux has a
// CEDT.
const std::string NoCxl    = R"({ "timer_frequency_hz": 1000000000 })";

// The reference boot's CEDT of CxlLinux, byte for byte as Linux read it.
const std::string ReferenceCedt =
  "43454454e0000000011f424f43485320425850432020202001000000425850430100000000002000de0000000100000000000000000000000100000000000100000000000000"
  "20000c00000001000000000000000000010001000000000001000000000001002800000000000000001001000000000000000100000000000000000000000f0000000c00000001"
  "002c00000000000000001002000000000000000200000001000000050000000f0000000c000000de00000001002800000000000000001004000000000000800000000000000000"
  "040000000f000000de000000";

// The builder's success line. Its address has no leading zeros, while Linux's report has
// 0x000000007E5F8000; the matching boot passes with both, so the two are compared as numbers and
// not as text.
std::string
Installed (std::size_t Bytes, std::size_t Cfmws, const std::string &At = "0x7E5F8000")
{
  return "[CXL] CxlCedtTableReadyToBoot - CEDT of " + std::to_string (Bytes) + " bytes with " + std::to_string (Cfmws) + " CFMWS installed at " + At + " in place of 1 firmware CEDT";
}

// A boot of CxlLinux that renders clean: the driver loaded and started,
// the builder installed QEMU's windows, Linux accepted each.
struct PlatformRun {
  // The members' initialisers run in the order of declaration: Cedt is made from Windows, Debug
  // states Cedt's length, and Linux takes both. Keep that order. They run once, so a row that
  // changes Windows or Cedt later has to rebuild Linux and, where the length changes, the
  // builder's line itself.
  std::string              Description = CxlLinux;
  std::vector<Window>      Windows     = QemuCxlLinuxWindows ();
  std::string              Cedt        = CedtHex (Windows);
  // The debug console's lines in boot order: PEIM, DXE core, driver, builder. Rows find a line by
  // its exact text through Replace, so a change of wording here has to be made in the rows as
  // well.
  std::vector<std::string> Debug       = {
          "CxlQemuPei: CEDT HOB: 3 windows, 1 QTGs",
          "Loading driver " + Driver.FileGuid,
          "Loading driver at 0x0001E000000 EntryPoint=0x0001E001000 CxlPlatformDevice.efi",
          "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success",
          BuilderInit,
          BuilderSameLine (3),
          Installed (Cedt.size () / 2, 3),
  };
  // Ends each debug line when Render joins them. A row sets it to CR LF and expects the same
  // report lines, so the CR must not reach them.
  std::string                                 LineEnd = "\n";
  // The serial console mixes the driver's line with terminal control sequences and boot manager
  // text, the last of it without a line end. The report is expected to show the driver's line by
  // itself.
  std::string                                 Com2    = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n\x1b[2J\x1b[01;01HBdsDxe: loading Boot0001";
  LinuxLines                                  Linux   = Accepted (Windows, Cedt);
  // Left empty by most runs. It is for descriptions that the parser would turn down, such as a
  // window of 16 targets.
  std::function<void (PlatformDescription &)> Change;  ///< of the description, after it is read

  // The number of CEDTs Linux listed is set here, on top of what Accepted gives. Code that assigns
  // a new Accepted report to Linux loses the value and has to set it again.
  PlatformRun () { Linux.Of ("cedt")["tables"] = 1; }

  // Puts With where the first line equal to Line stands; an empty With removes the line. The
  // comparison is exact. Without a match the test is marked as failed, because the row would
  // otherwise go on with an unchanged boot and prove nothing.
  void Replace (const std::string &Line, const std::vector<std::string> &With)
  {
    for (std::size_t I = 0; I < Debug.size (); I++) {
      if (Debug[I] == Line) {
        Debug.erase (Debug.begin () + std::ptrdiff_t (I));
        Debug.insert (Debug.begin () + std::ptrdiff_t (I), With.begin (), With.end ());
        return;
      }
    }
    ADD_FAILURE () << "no debug line " << Line;
  }
};

// The report in two forms: Text for fragments that span several lines and so fix their order,
// Lines for comparing whole lines, where a longer line with the same beginning does not count.
struct Rendered {
  std::vector<std::string> Failing;
  std::string              Text;
  std::vector<std::string> Lines;
};

// Takes one run from description text to report. Parsing comes first, then Change, then the logs
// are joined and rendered, so Change sees a complete description and can go past the parser's
// limits.
Rendered
Render (const PlatformRun &Run)
{
  // The path is a label for the parser; the text itself comes from the run and no file is read.
  PlatformDescription D = ParsePlatformDescription (Run.Description, "Platforms/p.json");
  if (Run.Change) {
    Run.Change (D);
  }
  std::string Debug;
  for (const std::string &Line : Run.Debug) {
    Debug += Line + Run.LineEnd;
  }
  std::ostringstream Out;
  Rendered           R;
  // The logs are passed in the order debug console, COM2, Linux's report. The fourth is left out
  // in each run here, and a matching boot still has to pass without it.
  R.Failing = RenderPlatformBoot (D, Driver, { Debug, Run.Com2, Run.Linux.Text (), std::nullopt }, Out);
  R.Text    = Out.str ();
  std::istringstream In (R.Text);
  // getline drops the newline, so the rows state their lines without one.
  for (std::string Line; std::getline (In, Line);) {
    R.Lines.push_back (Line);
  }
  return R;
}

// A matching boot of cxl-linux.json shows the firmware's lines and, window
// by window, Linux's decoders as render shows a consumer run's, against
// QEMU's CFMWS; it passes.
TEST (PlatformRender, MatchingBootPasses)
{
  Rendered R = Render (PlatformRun ());
  EXPECT_EQ (R.Failing, std::vector<std::string> ()) << R.Text;
  // One fragment over many lines, so their order is checked along with their wording. The 224
  // bytes are 36 for the header, 2 x 32 for the CHBS, and 40 + 44 + 40 for CFMWS with one, two and
  // one targets.
  EXPECT_THAT (R.Text, HasSubstr ("-- Firmware (debug console, COM2)\n"
                                  "  CxlQemuPei: CEDT HOB: 3 windows, 1 QTGs\n"
                                  "  DXE core: Loading driver 6C1D7A95-3E48-4B02-8F6A-D29E51C40B87\n"
                                  "  DXE core: Loading driver at 0x0001E000000 EntryPoint=0x0001E001000 CxlPlatformDevice.efi\n"
                                  "  driver 6C1D7A95-3E48-4B02-8F6A-D29E51C40B87: loaded by the DXE core from the DXE volume\n"
                                  "  its start: EFI_SUCCESS\n"
                                  "  COM2: [CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\n"
                                  "  sink: [CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\n"
                                  "  builder: [CXL] InitializeCxlCedtTable - the CEDT is replaced at ready to boot\n"
                                  "  builder: [CXL] CxlCedtTableReadyToBoot - each of the 3 windows is the firmware's CFMWS at its base, byte for byte\n"
                                  "  builder: [CXL] CxlCedtTableReadyToBoot - CEDT of 224 bytes with 3 CFMWS installed at 0x7E5F8000 in place of 1 firmware CEDT\n"
                                  "  each window the driver published is QEMU's CFMWS at its base, byte for byte (the builder's check)\n"
                                  "-- QEMU's CEDT: 3 CFMWS from 0x110000000; the CEDT HOB holds them all\n"
                                  "-- Linux: 3 root decoders (settled after 400 ms: bound); its CEDT: 224 bytes, 2 CHBS, 3 CFMWS; "
                                  "3 \"CXL Window\" lines in /proc/iomem; 1 log line about CXL\n"
                                  "  window 0        QEMU's CFMWS 0                          Linux's decoder0.0\n"
                                  "    start         0x110000000                             0x110000000\n"));
  // Window 2 is described with 4096, encoded as 4 (256 x 2^4), yet both columns say 256. With one
  // way there is no interleave, Linux shows 256, and the expected side is brought to the same
  // value with the encoded one kept in brackets.
  EXPECT_THAT (R.Text, HasSubstr ("    granularity   256 (1 way; encoded 4)                  256\n"
                                  "    targets       222                                     222\n"));
  // The ranges follow from placing the windows one after the other from 0x110000000, with
  // inclusive ends: 4 GiB ends at 0x20fffffff, 8 GiB more at 0x40fffffff, and 2 GiB more at
  // 0x48fffffff.
  EXPECT_THAT (R.Text, HasSubstr ("  window 0 [0x110000000-0x20fffffff]: Linux's decoder0.0 matches QEMU's CFMWS\n"));
  EXPECT_THAT (R.Text, HasSubstr ("  window 1 [0x210000000-0x40fffffff]: Linux's decoder0.1 matches QEMU's CFMWS\n"));
  EXPECT_THAT (R.Text, HasSubstr ("  window 2 [0x410000000-0x48fffffff]: Linux's decoder0.2 matches QEMU's CFMWS\n"
                                  "  each CFMWS of Linux's CEDT is byte for byte QEMU's CFMWS it was built from\n"
                                  "  Linux's verdict: accepted the table, 3 root decoders from 3 CFMWS\n"
                                  "  builder: 224 bytes with 3 CFMWS at 0x7E5F8000, 1 firmware CEDT replaced\n"
                                  "  Linux read the CEDT the builder installed\n"
                                  "  Linux read it at 0x000000007E5F8000, where the builder installed it\n"));
  // These two catch a failure or difference that the fragments above do not cover.
  EXPECT_THAT (R.Text, Not (HasSubstr ("FAILED")));
  EXPECT_THAT (R.Text, Not (HasSubstr ("differs")));
}

// The expected CFMWS are QEMU's own bytes: the table of the reference boot
// of the same topology, taken as Linux's, passes byte for byte.
TEST (PlatformRender, QemusReferenceTableMatches)
{
  PlatformRun Run;
  // Linux's table now comes from the recorded bytes and not from CedtHex, so an error shared by
  // the fixture's layout and the tool's own cannot hide here.
  Run.Linux                       = Accepted (Run.Windows, ReferenceCedt);
  Run.Linux.Of ("cedt")["tables"] = 1;
  // Replacing the line by itself changes nothing in the log, but it fails the test if the default
  // boot does not hold a builder line of exactly 224 bytes and 3 CFMWS, the length that the
  // recorded table is compared with.
  Run.Replace (Installed (224, 3), { Installed (224, 3) });
  Rendered R = Render (Run);
  EXPECT_EQ (R.Failing, std::vector<std::string> ()) << R.Text;
  EXPECT_THAT (R.Lines, ::testing::Contains ("  each CFMWS of Linux's CEDT is byte for byte QEMU's CFMWS it was built from"));
}

// One change to a boot that passes without it. Passes is the verdict of the whole run. Shown lists
// lines that must be there, not all of them; one that begins with FAILED: is a failure as the
// report prints it.
struct Row {
  const char                         *Name;
  std::function<void (PlatformRun &)> Change;
  bool                                Passes;
  std::vector<std::string>            Shown;  ///< whole lines the report holds
};

// The CEDT's offset of CFMWS K's field at Offset, in hex digits of Cedt:
// two CHBS of 32 bytes, then CFMWS of 36 + 4 n bytes.
std::size_t
CfmwsDigit (const std::vector<Window> &Windows, std::size_t K, std::size_t Offset)
{
  // The 36 bytes are the table's header, so CFMWS 0 starts at byte 100.
  std::size_t At = 36 + 2 * 32;
  for (std::size_t J = 0; J < K; J++) {
    // A CFMWS grows by four bytes a target, so the start of K depends on the windows before it.
    At += 36 + 4 * Windows[J].Targets.size ();
  }
  // Two hex digits a byte. For the restrictions of CFMWS 1, at its byte 32: 100 + 40 + 32 = 172,
  // which is digit 344.
  return 2 * (At + Offset);
}

// The builder's CEDT, as Linux read it, with CFMWS 1 (QEMU's 2-way window
// over 12 and 222) of these targets.
void
LinuxCfmws1Targets (PlatformRun &R, const std::vector<uint32_t> &Targets)
{
  // A copy is changed and R.Windows is left alone. The encoded ways also stay as for two targets,
  // so the record differs from QEMU's in its length and its targets and in no other field. Target
  // N lies at bytes 36 + 4 N, hence 44-47 for a third target and 40-43 for a lost second one.
  std::vector<Window> Read   = R.Windows;
  Read[1].Targets            = Targets;
  R.Linux.Of ("cedt")["hex"] = CedtHex (Read);
  // The builder's stated length follows Linux's table, 228 bytes for three targets and 220 for
  // one. Otherwise the row would also fail because Linux read another table than the one
  // installed.
  R.Replace (Installed (224, 3), { Installed (CedtHex (Read).size () / 2, 3) });
}

// Turns the default boot into that of a machine without CXL. It looks for the default debug lines,
// so it has to run before other changes to them; the row that adds a table to Linux's side calls
// it first.
void
NoCxlBoot (PlatformRun &R)
{
  R.Description = NoCxl;
  R.Replace ("CxlQemuPei: CEDT HOB: 3 windows, 1 QTGs", {});
  R.Replace (BuilderSameLine (3), {});
  // Two builder lines take the place of one: the reason there are no CFMWS, which is no outcome,
  // and the outcome itself.
  R.Replace (Installed (224, 3), { "[CXL] CxlCedtTableReadyToBoot - no CxlPlatformProtocol: the CEDT gets no CFMWS", NoneBuilt });
  // The whole report is replaced: no decoders, no CXL Window lines, a cedt line that lists 0
  // tables, and done. The cedt line comes first, and the row NoneBuiltOneRead relies on that when
  // it overwrites Lines[0].
  R.Linux.Lines = { { { "kind", "cedt" }, { "hex", "" }, { "address", "" }, { "tables", 0 } }, { { "kind", "done" }, { "decoders", 0 }, { "waited_ms", 200 }, { "settled", "no-device" } } };
}

// The description gives window 1 QTG id 2 (and Window 2 Id2 when not 0):
// the platform's CEDT carries them, the driver publishes them, Linux reads
// them; QEMU's own CFMWS keep 0, which the builder says one line a window.
void
QtgIds (PlatformRun &R, uint16_t Id1, uint16_t Id2 = 0)
{
  // These two texts must be exactly those in CxlLinux. If they drift apart, find gives npos and
  // replace throws std::out_of_range, so the row stops instead of running without its QTG ids.
  const std::string Window1 = R"({ "size_mib": 8192, "granularity": 8192, "targets": ["cxl.1", "cxl.2"] })";
  const std::string Window2 = R"({ "size_mib": 2048, "granularity": 4096, "targets": ["cxl.2"] })";
  // Cutting the last two characters removes the closing " }", and the id goes in before a new one.
  // For Id1 = 2 the window ends in "cxl.2"], "qtg_id": 2 }.
  R.Description.replace (R.Description.find (Window1), Window1.size (), Window1.substr (0, Window1.size () - 2) + ", \"qtg_id\": " + std::to_string (Id1) + " }");
  // Window 2 gets the field even when Id2 is 0, so the description then states outright the same
  // id that QEMU's CFMWS carries.
  R.Description.replace (R.Description.find (Window2), Window2.size (), Window2.substr (0, Window2.size () - 2) + ", \"qtg_id\": " + std::to_string (Id2) + " }");
  R.Windows[1].QtgId            = Id1;
  R.Windows[2].QtgId            = Id2;
  // Cedt and Linux were made from the old ids and have to be made anew. The builder's installed
  // line can stay, since an id changes no length. The line that says all windows are the same is
  // left to the caller, who replaces it with the QtgLine that the case needs.
  R.Cedt                        = CedtHex (R.Windows);
  R.Linux                       = Accepted (R.Windows, R.Cedt);
  R.Linux.Of ("cedt")["tables"] = 1;
}

// The builder's wording for a window whose QTG id alone differs from QEMU's, where both sides use
// the same index. The report is expected to take this line as agreement only if window, range and
// id are those the description gives.
std::string
QtgLine (int Window, const char *Range, int Id)
{
  return "[CXL] ERROR: CxlCedtTableReadyToBoot - window " + std::to_string (Window) + " [" + Range + "]: the firmware's CFMWS " + std::to_string (Window) + " gives QTG id 0, the protocol " + std::to_string (Id);
}

// The builder prints its ranges in upper-case hex, unlike the report's lower-case ones, so these
// cannot be shared with the lines the report shows. Window 1 ends at 0x210000000 + 8 GiB - 1 =
// 0x40FFFFFFF.
const char Window1Range[] = "0x210000000-0x40FFFFFFF";
const char Window2Range[] = "0x410000000-0x48FFFFFFF";

// The hand-made cases of the former script's test, each with its outcome and
// a line it shows, then the rows of the per-window verdict and the firmware.
const Row Rows[] = {
  { "SameTable", [] (PlatformRun &) {}, true, { "  Linux read the CEDT the builder installed" } },
  { "AnotherAddress", [] (PlatformRun &R) { R.Linux.Of ("cedt")["address"]  = "0x000000007E5F7000"; }, false, { "  Linux did NOT read the CEDT the builder installed", "FAILED: Linux's CEDT (224 bytes at 0x000000007E5F7000, 1 listed) is not the builder's (224 bytes at 0x7E5F8000, 1 listed)" } },
  { "TwoTablesListed", [] (PlatformRun &R) { R.Linux.Of ("cedt")["tables"]= 2; }, false, { "  Linux did NOT read the CEDT the builder installed", "FAILED: Linux's CEDT (224 bytes at 0x000000007E5F8000, 2 listed) is not the builder's (224 bytes at 0x7E5F8000, 1 listed)" } },
  { "AnotherLength", [] (PlatformRun &R) { R.Linux.Of ("cedt")["hex"]= R.Cedt + "00000000"; }, false, { "  Linux did NOT read the CEDT the builder installed" } },
  { "AddressNoNumber", [] (PlatformRun &R) { R.Linux.Of ("cedt")["address"]= "0xZZ"; }, false, { "  Linux did NOT read the CEDT the builder installed", "-- Linux report line 8 has a damaged field: address: \"0xZZ\" is not a hex number" } },
  { "HexNoBytes", [] (PlatformRun &R) { R.Linux.Of ("cedt")["hex"]= "4345X"; }, false, { "-- Linux report line 8 has a damaged field: hex: character 4 is not a hex digit", "FAILED: 1 line(s) of Linux's report have a damaged field" } },
  { "NoCedtLine", [] (PlatformRun &R) { R.Linux.Drop ("cedt"); }, false, { "FAILED: Linux's report has no cedt line" } },
  { "BuilderRefused", [] (PlatformRun &R) { R.Replace (Installed (224, 3), { "[CXL] ERROR: CxlCedtTableReadyToBoot - InstallAcpiTable refused the CEDT built: Out of Resources" }); }, false, { "FAILED: the builder installed no CEDT: [CXL] ERROR: CxlCedtTableReadyToBoot - InstallAcpiTable refused the CEDT built: Out of Resources" } },
  { "BuilderSilent", [] (PlatformRun &R) { R.Replace (Installed (224, 3), {}); }, false, { "FAILED: the builder installed no CEDT: no outcome line" } },
  { "NoneBuiltNoneRead", NoCxlBoot, true, { "-- QEMU's machine: no CXL topology, so no CEDT", "  Linux's verdict: no CEDT, no root decoder", "  builder: none built (the firmware has no CEDT); Linux has none either" } },
  { "NoneBuiltOneRead", [] (PlatformRun &R) { NoCxlBoot (R); R.Linux.Lines[0] = { { "kind", "cedt" }, { "hex", R.Cedt }, { "address", CedtAddress }, { "tables", 1 } }; }, false, { "  builder: none built (the firmware has no CEDT); Linux has one", "  the builder built no CEDT, yet Linux read one (224 bytes at 0x000000007E5F8000)" } },

  { "CfmwsDiffersFromQemus", [] (PlatformRun &R) { R.Linux.Of ("cedt")["hex"]= R.Cedt.replace (CfmwsDigit (R.Windows, 1, 32), 4, "0e00").replace (CfmwsDigit (R.Windows, 1, 25), 2, "01"); }, false, { "  window 1 [0x210000000-0x40fffffff]: Linux's decoder0.1 matches QEMU's CFMWS", "  window 1 [0x210000000-0x40fffffff]: Linux's CFMWS 1 differs from QEMU's CFMWS at bytes 25 (interleave arithmetic), 32-33 (restrictions)", "FAILED: window 1 [0x210000000-0x40fffffff]: Linux's CFMWS 1 differs from QEMU's CFMWS at bytes 25 (interleave arithmetic), 32-33 (restrictions)" } },
  { "CfmwsTargetMoreThanQemus", [] (PlatformRun &R) { LinuxCfmws1Targets (R, { 12, 222, 7 }); }, false, { "  window 1 [0x210000000-0x40fffffff]: Linux's CFMWS 1 differs from QEMU's CFMWS at bytes 2-3 (length), 44-47 (target 2)", "FAILED: window 1 [0x210000000-0x40fffffff]: Linux's CFMWS 1 differs from QEMU's CFMWS at bytes 2-3 (length), 44-47 (target 2)" } },
  { "CfmwsTargetLessThanQemus", [] (PlatformRun &R) { LinuxCfmws1Targets (R, { 12 }); }, false, { "  window 1 [0x210000000-0x40fffffff]: Linux's CFMWS 1 differs from QEMU's CFMWS at bytes 2-3 (length), 40-43 (target 1)", "FAILED: window 1 [0x210000000-0x40fffffff]: Linux's CFMWS 1 differs from QEMU's CFMWS at bytes 2-3 (length), 40-43 (target 1)" } },
  { "DecoderDiffersFromQemus", [] (PlatformRun &R) { R.Linux.Of ("decoder", 2)["target_list"]= "12"; }, false, { "FAILED: window 2 [0x410000000-0x48fffffff]: Linux's decoder0.2 DIFFERS from QEMU's CFMWS in: targets" } },
  { "DecoderNotMade",
    [] (PlatformRun &R) {
      // The report holds the three decoders first and the three CXL Window lines after them, so
      // index 2 is window 2's decoder.
      R.Linux.Lines.erase (R.Linux.Lines.begin () + 2);
      // After the first erase the last CXL Window line has moved from index 5 to 4. The two erases
      // cannot be swapped without changing the indices.
      R.Linux.Lines.erase (R.Linux.Lines.begin () + 4);
      // The count in done has to agree with the decoders left, so that the missing decoder is the
      // one thing wrong with this report.
      R.Linux.Of ("done")["decoders"]= 2;
    },
    false,
    { "  window 2 [0x410000000-0x48fffffff]: Linux made no root decoder of it",
      "  Linux's verdict: accepted part of the table, 2 root decoders from 3 CFMWS; no root decoder of window 2 [0x410000000-0x48fffffff]",
      "FAILED: Linux made 2 root decoders of the 3 windows of QEMU's CEDT" } },
  { "BuilderCountsOtherWindows", [] (PlatformRun &R) { R.Replace (Installed (224, 3), { Installed (224, 2) }); }, false, { "FAILED: the builder installed 2 CFMWS, not the 3 of QEMU's CEDT" } },
  { "TwoBuilderOutcomes", [] (PlatformRun &R) { R.Replace (Installed (224, 3), { Installed (224, 3), NoneBuilt }); }, false, { "FAILED: the builder logged 2 outcomes, not one: " + Installed (224, 3) + " / " + NoneBuilt } },
  { "DriverNotLoaded", [] (PlatformRun &R) { R.Replace ("Loading driver " + Driver.FileGuid, {}); }, false, { "  DXE core: Loading driver at 0x0001E000000 EntryPoint=0x0001E001000 CxlPlatformDevice.efi", "  driver 6C1D7A95-3E48-4B02-8F6A-D29E51C40B87: NOT loaded", "FAILED: the driver was not dispatched and started" } },
  { "DriverStartFailed", [] (PlatformRun &R) { R.Debug.push_back ("Error: Image at 0001E000000 start failed: Aborted"); }, false, { "  its start: failed", "FAILED: the driver was not dispatched and started" } },
  { "AnotherImageFailed", [] (PlatformRun &R) { R.Debug.push_back ("Error: Image at 0001F000000 start failed: Aborted"); }, true, { "  its start: EFI_SUCCESS" } },
  { "AssertLine", [] (PlatformRun &R) { R.Debug.push_back ("ASSERT [CxlPlatformDevice] CxlHob.cpp(42): Hob != NULL"); }, false, { "  ASSERT [CxlPlatformDevice] CxlHob.cpp(42): Hob != NULL", "FAILED: 1 assertion, the first: ASSERT [CxlPlatformDevice] CxlHob.cpp(42): Hob != NULL" } },
  { "UnexpectedRefusal", [] (PlatformRun &R) { R.Debug.insert (R.Debug.begin (), "CxlQemuPei: ERROR: CFMWS 1: it has more targets than the HOB's 14: no CEDT HOB"); }, false, { "FAILED: the PEIM refused QEMU's CEDT (CFMWS 1: it has more targets than the HOB's 14), yet the CEDT HOB holds the description's windows" } },
  { "FailedWithoutRefusal", [] (PlatformRun &R) { R.Debug.insert (R.Debug.begin (), RefusedStatus); }, false, { "FAILED: the PEIM failed: CxlQemuPei: ERROR: no CEDT HOB: Unsupported" } },
  { "MalformedCedt", [] (PlatformRun &R) { R.Debug.insert (R.Debug.begin (), "CxlQemuPei: ERROR: the CEDT's subtable at offset 100 is malformed: no CEDT HOB"); }, false, { "FAILED: the PEIM failed: CxlQemuPei: ERROR: the CEDT's subtable at offset 100 is malformed: no CEDT HOB" } },
  { "CxlPciUnmapped", [] (PlatformRun &R) { R.Linux.Lines.insert (R.Linux.Lines.begin (), nlohmann::json{ { "kind", "log" }, { "text", "[    3.197294] cxl_pci 0000:df:00.0: failed to map registers" } }); }, false, { "FAILED: cxl_pci could not map a memory device's registers (\"failed to map registers\" in Linux's log): the host bridges' _CRS hold no memory window" } },
  { "WindowsChecked", [] (PlatformRun &) {}, true, { "  each window the driver published is QEMU's CFMWS at its base, byte for byte (the builder's check)" } },
  { "WindowsNotChecked", [] (PlatformRun &R) { R.Replace (BuilderSameLine (3), {}); }, false, { "FAILED: the builder did not check the driver's windows against QEMU's CFMWS" } },
  { "WindowCountOfAnotherTable", [] (PlatformRun &R) { R.Replace (BuilderSameLine (3), { BuilderSameLine (2) }); }, false, { "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: " + BuilderSameLine (2) } },
  { "WindowDiffersFromQemus",
    [] (PlatformRun &R) { R.Replace (BuilderSameLine (3), { "[CXL] ERROR: CxlCedtTableReadyToBoot - window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 28 on" }); },
    false,
    { "  builder: [CXL] ERROR: CxlCedtTableReadyToBoot - window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 28 on",
      "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: [CXL] ERROR: CxlCedtTableReadyToBoot - window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 28 on" } },
  { "WindowQemuLacks",
    [] (PlatformRun &R) {
      // A window at a wrong base shows from both sides: window 2 has no CFMWS at its base, and
      // QEMU's CFMWS 2, starting 2 GiB further up, has no window. Each line has to become a
      // failure of its own.
      R.Replace (BuilderSameLine (3), { "[CXL] ERROR: CxlCedtTableReadyToBoot - window 2 [0x410000000-0x48FFFFFFF]: the firmware's CEDT has no CFMWS at its base", "[CXL] ERROR: CxlCedtTableReadyToBoot - the firmware's CFMWS 2 [0x490000000-0x50FFFFFFF] is no window of the protocol" });
    },
    false,
    { "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: [CXL] ERROR: CxlCedtTableReadyToBoot - window 2 [0x410000000-0x48FFFFFFF]: the firmware's CEDT has no CFMWS at its base",
      "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: [CXL] ERROR: CxlCedtTableReadyToBoot - the firmware's CFMWS 2 [0x490000000-0x50FFFFFFF] is no window of the protocol" } },
  { "NoPoolToCompare", [] (PlatformRun &R) { R.Replace (BuilderSameLine (3), { "[CXL] ERROR: CxlCedtTableReadyToBoot - no pool to check the windows against the firmware's CFMWS" }); }, false, { "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: [CXL] ERROR: CxlCedtTableReadyToBoot - no pool to check the windows against the firmware's CFMWS" } },
  { "OutcomeWindowLineIsNoComparison", [] (PlatformRun &R) { R.Replace (Installed (224, 3), { "[CXL] ERROR: CxlCedtTableReadyToBoot - window 1: no record of 32..96 bytes from GetCfmwsData: the firmware's CEDT stays" }); }, false, { "FAILED: the builder installed no CEDT: [CXL] ERROR: CxlCedtTableReadyToBoot - window 1: no record of 32..96 bytes from GetCfmwsData: the firmware's CEDT stays" } },
  // The description's QTG ids: exactly their lines pass, in the builder's words.
  { "QtgIdOfOneWindow",
    [] (PlatformRun &R) {
      // Window 1 alone has an id that differs from QEMU's 0, so one line is expected; window 2
      // keeps 0 and needs none.
      QtgIds (R, 2);
      R.Replace (BuilderSameLine (3), { QtgLine (1, Window1Range, 2) });
    },
    true,
    { "  each window the driver published is QEMU's CFMWS at its base, byte for byte but the QTG ids of windows 1 (2), which QEMU's CFMWS cannot carry (the builder's check)",
      "  window 1 [0x210000000-0x40fffffff]: Linux's decoder0.1 matches QEMU's CFMWS" } },
  { "QtgIdsOfTwoWindows",
    [] (PlatformRun &R) {
      // Two windows with ids of their own need one line each, and the report names both. 255 is
      // also more than one decimal digit, so the whole number has to be read.
      QtgIds (R, 2, 255);
      R.Replace (BuilderSameLine (3), { QtgLine (1, Window1Range, 2), QtgLine (2, Window2Range, 255) });
    },
    true,
    { "  each window the driver published is QEMU's CFMWS at its base, byte for byte but the QTG ids of windows 1 (2), 2 (255), which QEMU's CFMWS cannot carry (the builder's check)" } },
  { "QtgIdLineMissing",
    [] (PlatformRun &R) {
      // Window 2 has id 1, but the builder logs a line for window 1 only. The missing line fails
      // the run, since it means that the driver published another id than the description gives.
      QtgIds (R, 2, 1);
      R.Replace (BuilderSameLine (3), { QtgLine (1, Window1Range, 2) });
    },
    false,
    { "FAILED: the builder did not find the QTG id the description gives QEMU's window: no \"" + QtgLine (2, Window2Range, 1) + "\"" } },
  { "QtgIdLinesNone", [] (PlatformRun &R) { QtgIds (R, 2); }, false, { "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: " + BuilderSameLine (3) } },
  { "QtgIdLineOfAnotherId",
    [] (PlatformRun &R) {
      QtgIds (R, 2);
      // The builder saw id 3 where the description says 2. That gives two failures: a difference
      // that the description does not account for, and the line for id 2 that is missing.
      R.Replace (BuilderSameLine (3), { QtgLine (1, Window1Range, 3) });
    },
    false,
    { "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: " + QtgLine (1, Window1Range, 3), "FAILED: the builder did not find the QTG id the description gives QEMU's window: no \"" + QtgLine (1, Window1Range, 2) + "\"" } },
  { "QtgIdLineWithoutAnId", [] (PlatformRun &R) { R.Replace (BuilderSameLine (3), { QtgLine (1, Window1Range, 2) }); }, false, { "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: " + QtgLine (1, Window1Range, 2) } },
  { "QtgIdAndAnotherDifference",
    [] (PlatformRun &R) {
      // A QTG id in the description excuses a difference in the id and nothing else. Byte 28 lies
      // before the id's bytes 34-35, so this line still counts as a difference.
      QtgIds (R, 2);
      R.Replace (BuilderSameLine (3), { "[CXL] ERROR: CxlCedtTableReadyToBoot - window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 28 on" });
    },
    false,
    { "FAILED: the builder found the driver's windows and QEMU's CFMWS differ: [CXL] ERROR: CxlCedtTableReadyToBoot - window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 28 on" } },
  // Linux must read the QTG id the description gives, not QEMU's 0.
  { "QtgIdLinuxReadsZero",
    [] (PlatformRun &R) {
      QtgIds (R, 2);
      R.Replace (BuilderSameLine (3), { QtgLine (1, Window1Range, 2) });
      // The builder's side stays right and Linux's table goes back to ids of 0. Its length is the
      // same 224 bytes, so the table still passes as the one installed, and the id has to be
      // caught by comparing the record's bytes and the window's fields.
      R.Linux.Of ("cedt")["hex"]= CedtHex (QemuCxlLinuxWindows ());
    },
    false,
    { "  window 1 [0x210000000-0x40fffffff]: Linux's CFMWS 1 differs from QEMU's CFMWS at bytes 34-35 (QTG id)", "FAILED: window 1 [0x210000000-0x40fffffff]: Linux's decoder0.1 DIFFERS from QEMU's CFMWS in: QTG id (and 1 more failure)" } },
  { "CrLfDebugLog", [] (PlatformRun &R) { R.LineEnd= "\r\n"; }, true, { "  its start: EFI_SUCCESS", "  Linux read the CEDT the builder installed" } },
  { "NulsAndNoise", [] (PlatformRun &R) { R.Debug.insert (R.Debug.begin (), std::string ("CxlQemuPei: \0\x1b[31m\xff", 19)); R.Debug.push_back (std::string (3000, '\0')); }, true, { "  CxlQemuPei: \\x00\\x1b[31m\\xff" } },
};

class PlatformRenderRow : public ::testing::TestWithParam<Row> {};

TEST_P (PlatformRenderRow, OutcomeAndLines)
{
  PlatformRun Run;
  // The change goes into a fresh run for each row, so rows cannot affect one another.
  GetParam ().Change (Run);
  Rendered R = Render (Run);
  // The report text is attached to each check, because the row's name does not tell which part of
  // the report went wrong.
  EXPECT_EQ (R.Failing.empty (), GetParam ().Passes) << R.Text;
  for (const std::string &Line : GetParam ().Shown) {
    EXPECT_THAT (R.Lines, ::testing::Contains (Line)) << R.Text;
  }
  // Every failure is a line of its own at the end.
  for (const std::string &Failure : R.Failing) {
    // The returned list and the printed report have to agree. The FAILED: prefix belongs to the
    // report and is not part of the returned text.
    EXPECT_THAT (R.Lines, ::testing::Contains ("FAILED: " + Failure));
  }
}

// GoogleTest takes the row's name as part of the test's name, so it must be unique in its table
// and hold letters and digits only. The same holds for the other tables below.
INSTANTIATE_TEST_SUITE_P (Rows, PlatformRenderRow, ::testing::ValuesIn (Rows), [] (const auto &Info) { return std::string (Info.param.Name); });

// 16 host bridges and one window over all of them (past the description
// reader's own 8 targets, QEMU 7.2's most, so set after reading): QEMU's
// CFMWS would have more targets than the CEDT HOB's 14.
void
SixteenWays (PlatformDescription &D)
{
  // Needs a description with a cxl section, since D.Cxl is dereferenced without a check.
  D.Cxl->HostBridges.clear ();
  CxlFixedWindow Window{ 4096, 256, {}, 0 };
  // Bridge, bus number and target are made in the same pass, so each of the window's targets names
  // a bridge that exists: cxl.1 on bus 1 up to cxl.16 on bus 16.
  for (int B = 1; B <= 16; B++) {
    D.Cxl->HostBridges.push_back (CxlHostBridge{ "cxl." + std::to_string (B), uint8_t (B), std::nullopt });
    Window.Targets.push_back ("cxl." + std::to_string (B));
  }
  // Ports and devices of the former topology are dropped, which leaves the bridges and one window.
  D.Cxl->RootPorts.clear ();
  D.Cxl->Type3Devices.clear ();
  D.Cxl->Windows.assign (1, Window);
}

// A refused HOB: the PEIM's line for the window the limits name, the
// builder's table of 0 CFMWS (QEMU's CHBS kept), no decoder.
PlatformRun
RefusedRun (const std::string &Description, const std::string &Refusal)
{
  // Starts from the matching boot and rewrites what a refusal changes at each stage. The
  // description's own change is not made here: the caller has to set Run.Change, or the three
  // parsed windows would predict no refusal.
  PlatformRun Run;
  Run.Description = Description;
  // The builder's table: the two CHBS and no CFMWS.
  Run.Cedt = CedtHex ({});
  // The PEIM logs two lines, the reason and then its entry point's status. The status belongs to
  // the refusal and must not count as a further failure when the refusal is the predicted one.
  Run.Replace ("CxlQemuPei: CEDT HOB: 3 windows, 1 QTGs", { "CxlQemuPei: ERROR: " + Refusal + ": no CEDT HOB", RefusedStatus });
  // No protocol: the table gets no CFMWS on purpose, and nothing is compared.
  Run.Replace (BuilderSameLine (3), { "[CXL] CxlCedtTableReadyToBoot - no CxlPlatformProtocol: the CEDT gets no CFMWS" });
  // Looks for the default line of 224 bytes, which was written before Cedt changed. The new length
  // is 36 + 2 x 32 = 100 bytes with 0 CFMWS.
  Run.Replace (Installed (224, 3), { Installed (Run.Cedt.size () / 2, 0) });
  // The driver's complaint goes in front of the default COM2 text, which has no line end of its
  // own to append after.
  Run.Com2                        = "[CXL] ERROR: CXL CEDT HOB is not ready\n" + Run.Com2;
  // No windows, so no decoders and no CXL Window lines, but still a CEDT: the firmware's CHBS are
  // in it. This is what sets a refused boot apart from a machine without CXL.
  Run.Linux                       = Accepted ({}, Run.Cedt);
  Run.Linux.Of ("cedt")["tables"] = 1;
  return Run;
}

// The part of the PEIM's line between "ERROR: " and ": no CEDT HOB", which is also how the report
// quotes it.
const std::string SixteenRefusal = "CFMWS 0: it has more targets than the HOB's 14";
// Windows count from 0, so 255 names the 256th, the first that finds no room.
const std::string FullRefusal    = "CFMWS 255: the HOB holds 255 windows at most";

// 256 windows of 256 MiB on one bridge (past the description reader's own
// window limit, so set after reading): the HOB's 255 windows are full.
void
TwoHundredFiftySixWindows (PlatformDescription &D)
{
  // Each window has one target, so the limit on targets cannot be met first and the count alone
  // decides.
  D.Cxl->Windows.assign (256, CxlFixedWindow{ 256, 256, { "cxl.1" }, 0 });
}

// ChangeDescription fixes what the report predicts, and Refusal is what the boot logged. They are
// kept apart so that a row can make them disagree, as AnotherWindowRefused does with 254 against a
// predicted 255. Change then alters the finished run.
struct RefusedRow {
  const char                                 *Name;
  std::string                                 Description;
  std::function<void (PlatformDescription &)> ChangeDescription;
  std::string                                 Refusal;  ///< the PEIM's, as the boot logs it
  std::function<void (PlatformRun &)>         Change;
  bool                                        Passes;
  std::vector<std::string>                    Shown;
};

const RefusedRow RefusedRows[] = {
  { "SixteenTargets", CxlLinux, SixteenWays, SixteenRefusal, [] (PlatformRun &) {}, true, { "-- QEMU's CEDT: 1 CFMWS; the CEDT HOB cannot hold CFMWS 0: it has more targets than the HOB's 14, so the PEIM leaves it out and no window is published", "  the PEIM refused QEMU's CEDT as the description's windows predict (CFMWS 0: it has more targets than the HOB's 14)", "  COM2: [CXL] ERROR: CXL CEDT HOB is not ready", "  Linux's verdict: no CFMWS in the table, no root decoder", "  the PEIM refused QEMU's CEDT (CFMWS 0: it has more targets than the HOB's 14): no window is published, and Linux made no root decoder" } },
  { "TwoHundredFiftySixWindows", CxlLinux, TwoHundredFiftySixWindows, FullRefusal, [] (PlatformRun &) {}, true, { "  the PEIM refused QEMU's CEDT (CFMWS 255: the HOB holds 255 windows at most): no window is published, and Linux made no root decoder" } },
  { "NoRefusalLine", CxlLinux, SixteenWays, SixteenRefusal, [] (PlatformRun &R) { R.Replace ("CxlQemuPei: ERROR: " + SixteenRefusal + ": no CEDT HOB", {}); }, false, { "FAILED: the PEIM did not refuse QEMU's CEDT, yet the description's windows predict \"CxlQemuPei: ERROR: CFMWS 0: it has more targets than the HOB's 14: no CEDT HOB\"" } },
  { "AnotherWindowRefused", CxlLinux, TwoHundredFiftySixWindows, "CFMWS 254: the HOB holds 255 windows at most", [] (PlatformRun &) {}, false, { "FAILED: the PEIM refused CFMWS 254: the HOB holds 255 windows at most, not CFMWS 255: the HOB holds 255 windows at most as the description's windows predict" } },
  { "ADecoderAnyway", CxlLinux, SixteenWays, SixteenRefusal, [] (PlatformRun &R) {
     // Borrows the decoder line from a report of window 0 alone, where it stands first. The table
     // still has 0 CFMWS, so this decoder has nothing to be compared with.
     R.Linux.Lines.insert (R.Linux.Lines.begin (), Accepted ({ QemuCxlLinuxWindows ()[0] }, R.Cedt).Lines[0]);
     // Keeps the count in done in step with the added line.
     R.Linux.Of ("done")["decoders"]= 1;
   },
    false,
    { "  Linux's decoder0.0 [0x110000000-0x20fffffff] has no QEMU CFMWS of its range left to compare with", "  the PEIM refused QEMU's CEDT (CFMWS 0: it has more targets than the HOB's 14), yet Linux's table has 0 CFMWS and Linux made 1 root decoder" } },
  { "ACfmwsAnyway", CxlLinux, SixteenWays, SixteenRefusal, [] (PlatformRun &R) {
     // A table of 36 + 64 + 40 = 140 bytes, with one CFMWS that should not be there.
     R.Cedt                    = CedtHex ({ QemuCxlLinuxWindows ()[0] });
     // RefusedRun has already written the line of 100 bytes, so that is the one to look for. The
     // new line gives 140 bytes and still claims 0 CFMWS: the length agrees with what Linux read,
     // and the failure comes from the CFMWS found in the table.
     R.Replace (Installed (100, 0), { Installed (R.Cedt.size () / 2, 0) });
     R.Linux.Of ("cedt")["hex"]= R.Cedt;
   },
    false,
    { "  Linux's CFMWS 0 [0x110000000-0x20fffffff]: QEMU's CEDT has no CFMWS 0 to build it from", "FAILED: the PEIM refused QEMU's CEDT (CFMWS 0: it has more targets than the HOB's 14), yet Linux's table has 1 CFMWS and Linux made 0 root decoders (and 1 more failure)" } },
};

class PlatformRefusedRow : public ::testing::TestWithParam<RefusedRow> {};

TEST_P (PlatformRefusedRow, OneVerdictLine)
{
  const RefusedRow &P   = GetParam ();
  PlatformRun       Run = RefusedRun (P.Description, P.Refusal);
  // Set before P.Change runs, so a row sees the complete run and could still replace it.
  Run.Change            = P.ChangeDescription;
  P.Change (Run);
  Rendered R = Render (Run);
  EXPECT_EQ (R.Failing.empty (), P.Passes) << R.Text;
  for (const std::string &Line : P.Shown) {
    EXPECT_THAT (R.Lines, ::testing::Contains (Line)) << R.Text;
  }
  // With no window published there is nothing that could match, so a line claiming a match would
  // be wrong in each of these rows, the failing ones included.
  EXPECT_THAT (R.Text, Not (HasSubstr ("matches QEMU's CFMWS")));
}

INSTANTIATE_TEST_SUITE_P (Rows, PlatformRefusedRow, ::testing::ValuesIn (RefusedRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// The PEIM prints a refusal's window with "%u" of a UINT32: a line that
// differs from that form is no refusal, only a PEIM error line, quoted as
// it stands; a refusal of a window QEMU's CEDT lacks says so.
struct PeimLineRow {
  // Failing is compared as a whole, order included, and holds the returned texts without the
  // FAILED: prefix.
  const char              *Name;
  bool                     OfRefusedBoot;  ///< the line replaces the 256-window boot's refusal, else joins the matching boot
  std::string              Line;
  std::vector<std::string> Failing;  ///< exactly
};

// The pieces of the PEIM's line. Peim, a number and one of the two endings give a complete line,
// so the rows differ in how the number is written and in which limit it is said to break.
const std::string Full    = ": the HOB holds 255 windows at most: no CEDT HOB";
const std::string Targets = ": it has more targets than the HOB's 14: no CEDT HOB";
const std::string Peim    = "CxlQemuPei: ERROR: CFMWS ";
const std::string Holds   = ", yet the CEDT HOB holds the description's windows";

// A number counts when it is written as %u would write it: no sign, space or leading zero, and
// 4294967295 at most. So "1" is a refusal, while "+1", "1 " and 4294967296 are quoted as plain
// errors. Whether such a window exists is a separate question: with three windows, 2 is the last
// one and 3 gets the remark that QEMU's CEDT has no such CFMWS.
const PeimLineRow PeimLineRows[] = {
  { "TheFindingsLeadingZero", false, Peim + "061" + Full, { "the PEIM failed: " + Peim + "061" + Full } },
  { "LeadingZeroOfZero", false, Peim + "00" + Targets, { "the PEIM failed: " + Peim + "00" + Targets } },
  { "TwentyDigitsOfOne", false, Peim + "00000000000000000001" + Targets, { "the PEIM failed: " + Peim + "00000000000000000001" + Targets } },
  { "Plus", false, Peim + "+1" + Targets, { "the PEIM failed: " + Peim + "+1" + Targets } },
  { "Minus", false, Peim + "-1" + Targets, { "the PEIM failed: " + Peim + "-1" + Targets } },
  { "SpaceBefore", false, Peim + " 1" + Targets, { "the PEIM failed: " + Peim + " 1" + Targets } },
  { "SpaceAfter", false, Peim + "1 " + Targets, { "the PEIM failed: " + Peim + "1 " + Targets } },
  { "PastThirtyTwoBits", false, Peim + "4294967296" + Targets, { "the PEIM failed: " + Peim + "4294967296" + Targets } },
  { "ThirtyTwoBitsAtMost", false, Peim + "4294967295" + Targets, { "the PEIM refused QEMU's CEDT (CFMWS 4294967295: it has more targets than the HOB's 14) (QEMU's CEDT has 3 CFMWS, no CFMWS 4294967295)" + Holds } },
  { "PastTheWindowCount", false, Peim + "3" + Targets, { "the PEIM refused QEMU's CEDT (CFMWS 3: it has more targets than the HOB's 14) (QEMU's CEDT has 3 CFMWS, no CFMWS 3)" + Holds } },
  { "LastWindow", false, Peim + "2" + Targets, { "the PEIM refused QEMU's CEDT (CFMWS 2: it has more targets than the HOB's 14)" + Holds } },
  { "WindowZero", false, Peim + "0" + Targets, { "the PEIM refused QEMU's CEDT (CFMWS 0: it has more targets than the HOB's 14)" + Holds } },
  { "RefusalWithLeadingZero",
    true,
    Peim + "0255" + Full,
    { "the PEIM did not refuse QEMU's CEDT, yet the description's windows predict \"CxlQemuPei: ERROR: CFMWS 255: the HOB holds 255 windows at most: no CEDT HOB\"",
      "the PEIM failed: " + Peim + "0255" + Full, "the PEIM failed: " + RefusedStatus } },
  { "RefusalPastTheWindowCount",
    true,
    Peim + "256" + Full,
    { "the PEIM refused CFMWS 256: the HOB holds 255 windows at most (QEMU's CEDT has 256 CFMWS, no CFMWS 256), not CFMWS 255: the HOB holds 255 windows at most as the description's windows predict",
      "the PEIM failed: " + RefusedStatus } },
  { "RefusalAsPrinted", true, Peim + "255" + Full, {} },
};

class PlatformPeimLine : public ::testing::TestWithParam<PeimLineRow> {};

TEST_P (PlatformPeimLine, ExactFailures)
{
  const PeimLineRow &P = GetParam ();
  PlatformRun        Run;
  // In the refused boot the line takes the place of the real refusal, and the status line after it
  // stays. That is why the rows whose line is not the predicted refusal also list RefusedStatus as
  // a failure.
  if (P.OfRefusedBoot) {
    Run        = RefusedRun (CxlLinux, FullRefusal);
    Run.Change = TwoHundredFiftySixWindows;
    Run.Replace (Peim + "255" + Full, { P.Line });
  } else {
    // In the matching boot the line is added in front and all else stays clean, so each failure
    // stems from this line.
    Run.Debug.insert (Run.Debug.begin (), P.Line);
  }
  Rendered R = Render (Run);
  // Equality and not Contains: a line must not be reported twice or in two different ways.
  EXPECT_EQ (R.Failing, P.Failing) << R.Text;
  // The line itself shows among the PEIM's, as it stands.
  EXPECT_THAT (R.Lines, ::testing::Contains ("  " + P.Line)) << R.Text;
}

INSTANTIATE_TEST_SUITE_P (Rows, PlatformPeimLine, ::testing::ValuesIn (PeimLineRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// Describes a list of windows by its size and by one window that may have more targets. With
// WideTargets 1 all windows stay alike. No refusal stands for a list that fits the HOB.
struct PredictRow {
  const char               *Name;
  std::size_t               Windows;
  std::size_t               WideWindow;  ///< the window given WideTargets targets
  std::size_t               WideTargets;
  std::optional<HobRefusal> Refusal;
};

// The PEIM's limits at their boundaries: windows of one target, one window made wider.
const PredictRow PredictRows[] = {
  { "NoWindows", 0, 0, 1, std::nullopt },
  { "TwoHundredFiftyFive", 255, 0, 1, std::nullopt },
  { "TwoHundredFiftySix", 256, 0, 1, HobRefusal{ 255, "the HOB holds 255 windows at most" } },
  { "FourHundred", 400, 0, 1, HobRefusal{ 255, "the HOB holds 255 windows at most" } },
  { "FourteenTargets", 3, 2, 14, std::nullopt },
  { "FifteenTargets", 3, 2, 15, HobRefusal{ 2, "it has more targets than the HOB's 14" } },
  { "SixteenTargetsPastTheSlotsOfRecord0", 200, 97, 16, HobRefusal{ 97, "it has more targets than the HOB's 14" } },
  { "WideWindowAfterTheLimit", 300, 299, 16, HobRefusal{ 255, "the HOB holds 255 windows at most" } },
};

class HobPrediction : public ::testing::TestWithParam<PredictRow> {};

TEST_P (HobPrediction, NamesTheRefusedWindow)
{
  const PredictRow        &P = GetParam ();
  // The windows are alike except for the number of targets; the limits tested here concern that
  // number and the number of windows.
  std::vector<CfmwsWindow> Windows (P.Windows, CfmwsWindow{ 17, 1, 0, 0, 0, 0, { 1 }, 0xF });
  // The row without windows still names window 0, and indexing an empty vector would be undefined.
  if (P.WideWindow < Windows.size ()) {
    Windows[P.WideWindow].Targets.assign (P.WideTargets, 1);
  }
  // The first window in table order to break a limit is the one named: 97 when it has 16 targets
  // in a list of 200, but 255 in a list of 300 whose window 299 is too wide, since the count runs
  // out before that window is reached.
  EXPECT_EQ (PredictHobRefusal (Windows), P.Refusal);
}

INSTANTIATE_TEST_SUITE_P (Rows, HobPrediction, ::testing::ValuesIn (PredictRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// The driver is named by its INF; a damaged INF names none.
TEST (PlatformRender, DriverFromItsInf)
{
  // This local hides the constant of the same name. The text mixes CR LF and LF, pads the names
  // with spaces and has a comment after the GUID, all of which must be kept out of the values.
  auto Driver = ReadDriverInf ("[Defines]\r\n  INF_VERSION = 1.29\n  BASE_NAME                      = CxlPlatformDevice\n"
                               "  FILE_GUID                      = 6c1d7a95-3e48-4b02-8f6a-d29e51c40b87   # the driver's\n");
  ASSERT_TRUE (Driver);
  // Lower case in the INF becomes upper case, the form in which the debug log's load line names
  // the driver.
  EXPECT_EQ (Driver->FileGuid, "6C1D7A95-3E48-4B02-8F6A-D29E51C40B87");
  EXPECT_EQ (Driver->BaseName, "CxlPlatformDevice");
  // Both names are needed: the first text has a GUID without its last group, and the one after it
  // has no BASE_NAME.
  EXPECT_FALSE (ReadDriverInf ("BASE_NAME = X\nFILE_GUID = 6C1D7A95-3E48-4B02-8F6A\n"));
  EXPECT_FALSE (ReadDriverInf ("FILE_GUID = 6C1D7A95-3E48-4B02-8F6A-D29E51C40B87\n"));
  // The length is given because the text starts with a NUL; built from the literal alone, the
  // string would end there and the other bytes would not be tested.
  EXPECT_FALSE (ReadDriverInf (std::string ("\0\xff=\n", 4)));
}

// Missing logs fail the run with their own lines and crash nothing.
TEST (PlatformRender, MissingLogs)
{
  std::ostringstream       Out;
  // The empty braces leave each log absent, which is not the same as a log that was read and holds
  // nothing.
  std::vector<std::string> Failing = RenderPlatformBoot (ParsePlatformDescription (CxlLinux, "p.json"), Driver, {}, Out);
  EXPECT_THAT (Out.str (), HasSubstr ("  the firmware's debug console (debug.log) cannot be read\n"));
  EXPECT_THAT (Out.str (), HasSubstr ("  com2.log cannot be read: no driver lines\n"));
  EXPECT_THAT (Out.str (), HasSubstr ("FAILED: Linux's report linux.jsonl cannot be read: Linux never wrote one (see the console log)\n"));
  // The count is fixed, so a missing log can neither drop out unnoticed nor set off a row of
  // follow-on failures.
  EXPECT_EQ (Failing.size (), 4u) << Out.str ();
}

}  // namespace
