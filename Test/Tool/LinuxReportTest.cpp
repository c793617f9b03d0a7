/** @file
  Rendering Linux's report against the protocol's answers: each window side
  by side with Linux's root decoder, Linux's verdict on the table, whether
  it read the table the consumer installed, and which reports let the run
  pass. Both reports come from LinuxRunFixture.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <LinuxReport/LinuxReport.h>
#include <Description/PlatformDescription.h>
#include <ConsumerReport/ConsumerReportReader.h>

#include "LinuxRunFixture.h"

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace CxlPlatformTool;
using namespace LinuxRunFixture;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct Rendered {
  RenderResult Result;
  std::string  Text;
};

Rendered
Render (const std::string &Com3, const std::optional<std::string> &Linux)
{
  std::ostringstream Out;
  RenderResult       Result = RenderRunReport (ParsePlatformDescription (Description (), "Platforms/l.json"), Com3, "", Out, LinuxReportFile{ "linux.jsonl", Linux, std::nullopt });
  return { Result, Out.str () };
}

// The three windows given by the protocol, installed unchanged, and accepted by Linux.
struct LinuxRun {
  std::vector<Window>                              Windows = ThreeWindows ();
  std::string                                      Cedt    = CedtHex (Windows);
  LinuxLines                                       Linux   = Accepted (Windows, Cedt);
  std::string                                      Address = CedtAddress;  ///< where the consumer says it installed the CEDT
  std::vector<std::pair<std::string, std::string>> Com3Edits;              ///< texts of the consumer's report replaced

  Rendered Rendering () const
  {
    std::string Text = Com3 (Windows, Cedt, Cedt, "", Address);
    for (const auto &[From, To] : Com3Edits) {
      Text.replace (Text.find (From), From.size (), To);
    }
    return Render (Text, Linux.Text ());
  }
};

// Com3 without its line of the given event.
std::string
WithoutEvent (const std::string &Com3, const std::string &Event)
{
  std::string Text = Com3;
  std::size_t At   = Text.find ("\"event\":\"" + Event + "\"");
  if (At == std::string::npos) {
    return Text;
  }
  std::size_t Start = Text.rfind ('\n', At) + 1;  // npos + 1 = 0 on the first line
  return Text.erase (Start, Text.find ('\n', At) + 1 - Start);
}

// A line of Linux's report; an object even where braces alone would make a list.
nlohmann::json
ReportLine (const nlohmann::json &Object)
{
  return Object;
}

// Agreeing windows pass; each is shown field by field in two columns, the
// 1-way window's granularity as the 256 Linux shows, the 2-way's as it is.
TEST (LinuxRender, MatchingWindowsPass)
{
  Rendered R = LinuxRun ().Rendering ();
  EXPECT_TRUE (R.Result.Complete) << R.Result.Failure << R.Result.LinuxFailure;
  EXPECT_EQ (R.Result.LinuxFailure, "");
  EXPECT_THAT (R.Text, HasSubstr ("-- done\n-- lines the images wrote to COM2: 0\n"
                                  "-- Linux: 3 root decoders (settled after 400 ms: bound); its CEDT: 224 bytes, 2 CHBS, 3 CFMWS; "
                                  "3 \"CXL Window\" lines in /proc/iomem; 1 log line about CXL\n"
                                  "  window 0        protocol's record 0                     Linux's decoder0.0\n"
                                  "    start         0x110000000                             0x110000000\n"
                                  "    size          0x100000000 (4 GiB)                     0x100000000\n"));
  EXPECT_THAT (R.Text, HasSubstr ("  window 1        protocol's record 1                     Linux's decoder0.1\n"
                                  "    start         0x410000000                             0x410000000\n"
                                  "    size          0x80000000 (2 GiB)                      0x80000000\n"
                                  "    ways          1 (encoded 0)                           1\n"
                                  "    granularity   256 (1 way; encoded 4)                  256\n"
                                  "    targets       222                                     222\n"
                                  "    cap_type2     1 (restrictions 0x000F bit 0)           1\n"
                                  "    cap_type3     1 (restrictions 0x000F bit 1)           1\n"
                                  "    cap_ram       1 (restrictions 0x000F bit 2)           1\n"
                                  "    cap_pmem      1 (restrictions 0x000F bit 3)           1\n"
                                  "    locked        0 (restrictions 0x000F bit 4)           0\n"
                                  "    QTG id        0                                       0 (its CEDT's CFMWS 1)\n"
                                  "    iomem         410000000-48fffffff                     410000000-48fffffff (CXL Window 1)\n"
                                  "  window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 matches the protocol's record\n"));
  EXPECT_THAT (R.Text, HasSubstr ("    ways          2 (encoded 1)                           2\n"
                                  "    granularity   8192 (encoded 5)                        8192\n"
                                  "    targets       12,222                                  12,222\n"));
  EXPECT_THAT (R.Text, HasSubstr ("  window 0 [0x110000000-0x20fffffff]: Linux's decoder0.0 matches the protocol's record\n"));
  EXPECT_THAT (R.Text, HasSubstr ("  window 2 [0x210000000-0x40fffffff]: Linux's decoder0.2 matches the protocol's record\n"
                                  "  each CFMWS of Linux's CEDT is byte for byte the protocol's record it was built from\n"
                                  "  Linux's verdict: accepted the table, 3 root decoders from 3 CFMWS\n"
                                  "  Linux's CEDT is byte for byte the table the consumer installed\n"
                                  "  Linux read it at 0x000000007E5F8000, where the consumer installed it\n"
                                  "-- Linux's log about CXL: 1 line\n"));
  EXPECT_THAT (R.Text, Not (HasSubstr ("differs")));
}

// Without Linux's report the rendering has no Linux section and the same outcome.
TEST (LinuxRender, ThreeArgumentsShowNoLinuxSection)
{
  LinuxRun           R;
  std::ostringstream Out;
  RenderResult       Result = RenderRunReport (ParsePlatformDescription (Description (), "Platforms/l.json"), Com3 (R.Windows, R.Cedt, R.Cedt), "", Out);
  EXPECT_TRUE (Result.Complete);
  EXPECT_THAT (Out.str (), HasSubstr ("-- Linux kernel \\EFI\\LINUX\\VMLINUZ: LoadImage EFI_SUCCESS\n"
                                      "  load options: console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG panic=-1 quiet loglevel=4 (the plan's command line)\n"
                                      "-- done\n"));
  EXPECT_THAT (Out.str (), Not (HasSubstr ("-- Linux:")));
  EXPECT_EQ (Out.str (), Render (Com3 (R.Windows, R.Cedt, R.Cedt), R.Linux.Text ()).Text.substr (0, Out.str ().size ()));
}

struct DifferRow {
  const char                      *Name;
  std::function<void (LinuxRun &)> Change;
  std::vector<std::string>         Verdicts;  ///< lines the rendering holds
  std::string                      Failure;
};

void
PrintTo (const DifferRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// CFMWS 1 of the fixture's CEDT starts at byte 36 + 2 x 32 + 40 = 140; its QTG id is at 174.
constexpr std::size_t QtgOfCfmws1 = 2 * 174;

// A copy of decoder0.2 as decoder0.3, which no record matches.
void
AddDecoderWithoutRecord (LinuxRun &R)
{
  nlohmann::json Extra = R.Linux.Of ("decoder", 2);
  Extra["name"]        = "decoder0.3";
  R.Linux.Lines.insert (R.Linux.Lines.begin () + 3, Extra);
  R.Linux.Of ("done")["decoders"] = 4;
}

const DifferRow DifferRows[] = {
  { "Size", [] (LinuxRun &R) { R.Linux.Of ("decoder", 1)["size"]                                         = "0x40000000"; }, { "    size          0x80000000 (2 GiB)                      0x40000000   <- differs\n" }, "window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 DIFFERS from the protocol's record in: size" },
  { "SizeAndTargets", [] (LinuxRun &R) { R.Linux.Of ("decoder", 1)["size"] = "0x40000000"; R.Linux.Of ("decoder", 1)["target_list"] = "12"; }, { "    targets       222                                     12   <- differs\n" }, "window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 DIFFERS from the protocol's record in: size, targets" },
  // Linux's decoder of another start is no view of the record: the record is named as not made.
  { "Start", [] (LinuxRun &R) { R.Linux.Of ("decoder", 0)["start"]= "0x100000000"; }, { "  window 0 [0x110000000-0x20fffffff]: Linux made no root decoder of it\n" }, "Linux's decoder0.0 [0x100000000-0x1ffffffff] has no protocol record of its range left to compare with" },
  // A 1-way window shows 256 whatever its encoding says.
  { "OneWayGranularityAsEncoded", [] (LinuxRun &R) { R.Linux.Of ("decoder", 1)["interleave_granularity"]= "4096"; }, { "    granularity   256 (1 way; encoded 4)                  4096   <- differs\n" }, "window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 DIFFERS from the protocol's record in: granularity" },
  { "TwoWayGranularity", [] (LinuxRun &R) { R.Linux.Of ("decoder", 2)["interleave_granularity"]= "256"; }, {}, "window 2 [0x210000000-0x40fffffff]: Linux's decoder0.2 DIFFERS from the protocol's record in: granularity" },
  { "Ways", [] (LinuxRun &R) { R.Linux.Of ("decoder", 2)["interleave_ways"]= "1"; }, {}, "window 2 [0x210000000-0x40fffffff]: Linux's decoder0.2 DIFFERS from the protocol's record in: ways" },
  { "CapPmemAndLocked", [] (LinuxRun &R) { R.Linux.Of ("decoder", 0)["cap_pmem"] = "0"; R.Linux.Of ("decoder", 0)["locked"] = "1"; }, {}, "window 0 [0x110000000-0x20fffffff]: Linux's decoder0.0 DIFFERS from the protocol's record in: cap_pmem, locked" },
  { "IomemShort", [] (LinuxRun &R) { R.Linux.Of ("iomem", 1)["end"]= "47fffffff"; }, { "    iomem         410000000-48fffffff                     410000000-47fffffff (CXL Window 1)   <- differs\n" }, "window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 DIFFERS from the protocol's record in: iomem" },
  { "IomemMissing", [] (LinuxRun &R) { R.Linux.Lines.erase (R.Linux.Lines.begin () + 4); }, { "    iomem         410000000-48fffffff                     (no CXL Window line of that range)   <- differs\n" }, "window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 DIFFERS from the protocol's record in: iomem" },
  // The QTG id is only in the raw table Linux read.
  { "QtgIdInTheRawTable", [] (LinuxRun &R) { R.Linux.Of ("cedt")["hex"]= R.Cedt.substr (0, QtgOfCfmws1) + "0700" + R.Cedt.substr (QtgOfCfmws1 + 4); }, { "    QTG id        0                                       7 (its CEDT's CFMWS 1)   <- differs\n", "  Linux's CEDT is NOT the table the consumer installed: 224 bytes against 224, the first difference at byte 174\n", "  window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 DIFFERS from the protocol's record in: QTG id\n", "  window 1 [0x410000000-0x48fffffff]: Linux's CFMWS 1 differs from the protocol's record at bytes 34-35 (QTG id)\n" }, "Linux's CEDT is NOT the table the consumer installed: 224 bytes against 224, the first difference at byte 174 (and 2 more failures)" },
  { "TwoWindows", [] (LinuxRun &R) { R.Linux.Of ("decoder", 0)["size"] = "0x1"; R.Linux.Of ("decoder", 2)["target_list"] = "222,12"; }, { "  window 0 [0x110000000-0x20fffffff]: Linux's decoder0.0 DIFFERS from the protocol's record in: size\n", "  window 2 [0x210000000-0x40fffffff]: Linux's decoder0.2 DIFFERS from the protocol's record in: targets\n" }, "window 0 [0x110000000-0x20fffffff]: Linux's decoder0.0 DIFFERS from the protocol's record in: size (and 1 more failure)" },
  { "DecoderWithoutRecord", AddDecoderWithoutRecord, { "  Linux's verdict: accepted part of the table, 4 root decoders from 3 CFMWS; it said nothing of it in its log\n" }, "Linux's decoder0.3 [0x210000000-0x40fffffff] has no protocol record of its range left to compare with" },
};

class LinuxDiffers : public ::testing::TestWithParam<DifferRow> {};

// A window Linux accepted whose decoder differs from the protocol's record
// fails the run, naming the window and the fields; the differing rows are marked.
TEST_P (LinuxDiffers, NamesTheWindowAndTheFields)
{
  LinuxRun R;
  GetParam ().Change (R);
  Rendered Out = R.Rendering ();
  EXPECT_EQ (Out.Result.Failure, "");
  EXPECT_EQ (Out.Result.LinuxFailure, GetParam ().Failure);
  EXPECT_FALSE (Out.Result.Complete);
  EXPECT_THAT (Out.Text, HasSubstr ("  " + GetParam ().Failure.substr (0, GetParam ().Failure.find (" (and")) + "\n"));
  for (const std::string &Line : GetParam ().Verdicts) {
    EXPECT_THAT (Out.Text, HasSubstr (Line));
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxDiffers, ::testing::ValuesIn (DifferRows), [] (const auto &Info) { return std::string (Info.param.Name); });

struct VerdictRow {
  const char                      *Name;
  std::function<void (LinuxRun &)> Change;
  std::string                      Verdict;  ///< the verdict line, after "  Linux's verdict: "
  std::string                      Failure;  ///< empty: the run passes
};

void
PrintTo (const VerdictRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// No decoder or "CXL Window" line, and done counting none.
void
NoDecoders (LinuxRun &R)
{
  R.Linux.Drop ("decoder");
  R.Linux.Drop ("iomem");
  R.Linux.Of ("done")["decoders"] = 0;
  R.Linux.Of ("done")["settled"]  = "refused";
}

const VerdictRow VerdictRows[] = {
  { "Accepted", [] (LinuxRun &) {}, "accepted the table, 3 root decoders from 3 CFMWS", "" },
  // A window naming a target that is no host bridge: Linux refuses the whole table, in its own words.
  { "Refused", [] (LinuxRun &R) {
     R.Windows[1].Targets = { 99 };
     R.Cedt               = CedtHex (R.Windows);
     NoDecoders (R);
     R.Linux.Of ("cedt")["hex"] = R.Cedt;
     R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "log" }, { "text", "[    2.500000] cxl_mem: driver registered" } }));
     R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "log" }, { "text", "[    2.450000] cxl root0: Failed to populate active decoder targets" } }));
     R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "log" }, { "text", "[    2.420000] acpi ACPI0016:00: _OSC: OS supports [CXL20PortDevRegAccess CXLProtocolErrorReporting CXLNativeHotPlug]" } }));
     R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "log" }, { "text", "[    2.400000] cxl_acpi: probe of ACPI0017:00 failed with error -6" } }));
     R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "log" }, { "text", "[    2.300000] cxl_acpi ACPI0017:00: Failed to add decode range [0x410000000 - 0x48fffffff]" } }));
   },
    "refused the whole table (no root decoder); it said: [    2.300000] cxl_acpi ACPI0017:00: Failed to add decode range [0x410000000 - 0x48fffffff] | "
    "[    2.400000] cxl_acpi: probe of ACPI0017:00 failed with error -6 | [    2.450000] cxl root0: Failed to populate active decoder targets",
    "" },
  { "RefusedSilently", NoDecoders, "refused the whole table (no root decoder); it said nothing of it in its log", "" },
  // The driver published no window: the table holds CHBS only.
  { "NoCfmws", [] (LinuxRun &R) {
     R.Windows.clear ();
     R.Cedt = CedtHex (R.Windows);
     NoDecoders (R);
     R.Linux.Of ("cedt")["hex"] = R.Cedt;
   },
    "no CFMWS in the table, no root decoder", "" },
  // Linux read no CEDT although the consumer installed ours: it never saw the windows.
  { "NoCedt", [] (LinuxRun &R) { NoDecoders (R); R.Linux.Of ("cedt")["hex"] = ""; }, "no CEDT, no root decoder", "Linux read no CEDT, yet the consumer installed one of 224 bytes" },
  { "NoCfmwsYetDecoders", [] (LinuxRun &R) { R.Linux.Of ("cedt")["hex"] = CedtHex ({}); }, "no CFMWS in the table, yet 3 root decoders", "Linux's CEDT is NOT the table the consumer installed: 100 bytes against 224, the first difference at byte 4 (and 6 more failures)" },
  { "Partly", [] (LinuxRun &R) {
     R.Linux.Lines.erase (R.Linux.Lines.begin () + 2);
     R.Linux.Lines.erase (R.Linux.Lines.begin () + 4);
     R.Linux.Of ("done")["decoders"] = 2;
   },
    "accepted part of the table, 2 root decoders from 3 CFMWS; no root decoder of window 2 [0x210000000-0x40fffffff]", "" },
  { "CxlAcpiNotLoaded", [] (LinuxRun &R) {
     NoDecoders (R);
     R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "insmod-failed" }, { "module", "cxl_acpi" }, { "message", "insmod: can't insert 'cxl_acpi.ko': invalid module format" } }));
   },
    "none: cxl_acpi did not load (insmod: can't insert 'cxl_acpi.ko': invalid module format)", "Linux's CXL driver did not load: cxl_acpi: insmod: can't insert 'cxl_acpi.ko': invalid module format" },
  // Another module that fails is shown; the decoders are cxl_acpi's.
  { "CxlPmemNotLoaded", [] (LinuxRun &R) { R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "insmod-failed" }, { "module", "cxl_pmem" }, { "message", "unknown symbol" } })); }, "accepted the table, 3 root decoders from 3 CFMWS", "" },
};

class LinuxVerdict : public ::testing::TestWithParam<VerdictRow> {};

// Linux's verdict on the whole table is one line; a refused table is its
// verdict, not a failure of the run.
TEST_P (LinuxVerdict, IsOneLine)
{
  LinuxRun R;
  GetParam ().Change (R);
  Rendered Out = R.Rendering ();
  EXPECT_THAT (Out.Text, HasSubstr ("\n  Linux's verdict: " + GetParam ().Verdict + "\n"));
  EXPECT_EQ (Out.Result.LinuxFailure, GetParam ().Failure);
  EXPECT_EQ (Out.Result.Complete, GetParam ().Failure.empty ());
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxVerdict, ::testing::ValuesIn (VerdictRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// A refused table shows no window rows but names each window, and the insmod failures head the section.
TEST (LinuxRender, RefusedTableShowsNoWindows)
{
  LinuxRun R;
  NoDecoders (R);
  R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "insmod-failed" }, { "module", "cxl_pmem" }, { "message", "unknown symbol" } }));
  Rendered Out = R.Rendering ();
  EXPECT_THAT (Out.Text, HasSubstr ("-- Linux: 0 root decoders (settled after 400 ms: refused); its CEDT: 224 bytes, 2 CHBS, 3 CFMWS; 0 \"CXL Window\" lines in /proc/iomem; "
                                    "1 log line about CXL\n"
                                    "  insmod cxl_pmem failed: unknown symbol\n"
                                    "  window 0 [0x110000000-0x20fffffff]: Linux made no root decoder of it\n"
                                    "  window 1 [0x410000000-0x48fffffff]: Linux made no root decoder of it\n"
                                    "  window 2 [0x210000000-0x40fffffff]: Linux made no root decoder of it\n"
                                    "  each CFMWS of Linux's CEDT is byte for byte the protocol's record it was built from\n"
                                    "  Linux's verdict: refused the whole table"));
  EXPECT_THAT (Out.Text, Not (HasSubstr ("protocol's record 0")));
}

struct TableRow {
  const char                      *Name;
  std::function<void (LinuxRun &)> Change;
  std::string                      Line;     ///< the line after the verdict
  std::string                      Failure;  ///< empty: the run passes
};

void
PrintTo (const TableRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// OEM revision (byte 24) of the table Linux read.
std::string
OtherRevision (const std::string &Cedt)
{
  return Cedt.substr (0, 48) + "02" + Cedt.substr (50);
}

const TableRow TableRows[] = {
  { "Same", [] (LinuxRun &) {}, "Linux's CEDT is byte for byte the table the consumer installed", "" },
  { "OtherBytes", [] (LinuxRun &R) { R.Linux.Of ("cedt")["hex"] = OtherRevision (R.Cedt); },
    "Linux's CEDT is NOT the table the consumer installed: 224 bytes against 224, the first difference at byte 24", "Linux's CEDT is NOT the table the consumer installed: 224 bytes against 224, the first difference at byte 24" },
  { "Longer", [] (LinuxRun &R) { R.Linux.Of ("cedt")["hex"]= R.Cedt + "00000000"; },
    "Linux's CEDT is NOT the table the consumer installed: 228 bytes against 224, the first difference at byte 224", "Linux's CEDT is NOT the table the consumer installed: 228 bytes against 224, the first difference at byte 224" },
};

class LinuxTable : public ::testing::TestWithParam<TableRow> {};

// Whether Linux read the very table the consumer installed is said byte for
// byte; another table fails the run, since the rest would compare Linux's
// view of a table the consumer did not make.
TEST_P (LinuxTable, IsComparedByteForByte)
{
  LinuxRun R;
  GetParam ().Change (R);
  Rendered Out = R.Rendering ();
  EXPECT_THAT (Out.Text, HasSubstr ("\n  " + GetParam ().Line + "\n"));
  EXPECT_EQ (Out.Result.Complete, GetParam ().Failure.empty ()) << Out.Result.LinuxFailure;
  EXPECT_EQ (Out.Result.LinuxFailure, GetParam ().Failure);
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxTable, ::testing::ValuesIn (TableRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// The installed table is the one SDT returned afterwards: one other than the table built fails
// the run even when Linux read it, and so does a consumer that reported no table.
TEST (LinuxRender, NamesTheTableTheConsumerInstalled)
{
  LinuxRun    R;
  std::string Other          = OtherRevision (R.Cedt);
  R.Linux.Of ("cedt")["hex"] = Other;
  Rendered Installed         = Render (Com3 (R.Windows, R.Cedt, Other), R.Linux.Text ());
  EXPECT_THAT (Installed.Text, HasSubstr ("\n  the CEDT the firmware holds is NOT the one the consumer built: 224 bytes against 224, the first difference at byte 24\n"
                                          "  Linux's CEDT is byte for byte the table the consumer installed\n"));
  EXPECT_EQ (Installed.Result.LinuxFailure, "the CEDT the firmware holds is NOT the one the consumer built: 224 bytes against 224, the first difference at byte 24");
  Rendered None = Render (WithoutEvent (Com3 (R.Windows, R.Cedt, R.Cedt), "cedt-table"), R.Linux.Text ());
  EXPECT_THAT (None.Text, HasSubstr ("\n  the consumer reported no CEDT it built (its report has no cedt-table line)\n"));
  EXPECT_EQ (None.Result.LinuxFailure, "the consumer reported no CEDT it built (its report has no cedt-table line)");
  EXPECT_FALSE (None.Result.Complete);
}

struct ReportRow {
  const char                             *Name;
  std::function<std::string (LinuxRun &)> Linux;  ///< Linux's report text
  std::vector<std::string>                Shown;
  std::string                             Failure;  ///< empty: the run passes
};

void
PrintTo (const ReportRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

std::string
Changed (LinuxRun &R, const std::function<void (LinuxLines &)> &Change)
{
  Change (R.Linux);
  return R.Linux.Text ();
}

const std::string Deep (100000, '[');

// Linux's report with "\r\n" line ends.
std::string
WithCrLf (LinuxRun &R)
{
  std::string Text = R.Linux.Text ();
  for (std::size_t At = Text.find ('\n'); At != std::string::npos; At = Text.find ('\n', At + 2)) {
    Text.insert (At, "\r");
  }
  return Text;
}

const ReportRow ReportRows[] = {
  { "Empty", [] (LinuxRun &) { return std::string (); }, { "-- Linux: 0 root decoders (no done line); no cedt line; 0 \"CXL Window\" lines in /proc/iomem; 0 log lines about CXL\n" }, "Linux's report is empty: its init never wrote to ttyS3 (see the console log)" },
  { "BlankLinesOnly", [] (LinuxRun &) { return std::string ("\n  \r\n\t\n"); }, {}, "Linux's report is empty: its init never wrote to ttyS3 (see the console log)" },
  { "NoDone", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Drop ("done"); }); }, { " (no done line);" }, "Linux's report ends before `done` (last line: cedt): its init did not finish (see the console log)" },
  // Lines 1-3 decoders, 4-6 iomem, 7 log, 8 cedt: the boot ended in line 9.
  { "CutInTheLastLine", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Drop ("done"); }) + "{\"kind\":\"do"; }, { "-- Linux report line 9 is not a JSON line of the report (not valid JSON: " }, "Linux's report ends before `done` (last line: cedt): its init did not finish (see the console log)" },
  { "NothingReadable", [] (LinuxRun &) { return std::string ("garbage\n"); }, { "-- Linux report line 1 is not a JSON line of the report (not valid JSON: " }, "Linux's report ends before `done` (last line: none readable): its init did not finish (see the console log)" },
  { "GarbageLine", [] (LinuxRun &R) { return "\x01\x7f garbage\n" + R.Linux.Text (); }, { "-- Linux report line 1 is not a JSON line of the report (not valid JSON: " }, "1 line(s) of Linux's report are not JSON lines of it" },
  { "NoKind", [] (LinuxRun &R) { return "{\"event\":\"done\"}\n[1]\n" + R.Linux.Text (); }, { "-- Linux report line 1 is not a JSON line of the report (no \"kind\" string): {\"event\":\"done\"}\n", "-- Linux report line 2 is not a JSON line of the report (no \"kind\" string): [1]\n" }, "2 line(s) of Linux's report are not JSON lines of it" },
  // The JSON library's lexer stops at a NUL byte; the line is still not JSON (the done line of the first finding of FuzzRunReport).
  { "NulAfterDone", [] (LinuxRun &R) { std::string Text = R.Linux.Text (); return Text.insert (Text.size () - 1, std::string ("\0{\"x\":[[[[[[]]]]]]}", 19)); }, { "-- Linux report line 9 is not a JSON line of the report (not valid JSON: a NUL byte at offset " }, "Linux's report ends before `done` (last line: cedt): its init did not finish (see the console log)" },
  { "NulAfterALogLine", [] (LinuxRun &R) { return std::string ("{\"kind\":\"log\",\"text\":\"x\"}\0\n", 27) + R.Linux.Text (); }, { "-- Linux report line 1 is not a JSON line of the report (not valid JSON: a NUL byte at offset 25): {\"kind\":\"log\",\"text\":\"x\"}\\x00\n" }, "1 line(s) of Linux's report are not JSON lines of it" },
  { "TooDeep", [] (LinuxRun &R) { return Deep + "\n" + R.Linux.Text (); }, { "-- Linux report line 1 is not a JSON line of the report (nested deeper than 4 levels): [[[" }, "1 line(s) of Linux's report are not JSON lines of it" },
  { "TooLong", [] (LinuxRun &R) { return "{\"kind\":\"log\",\"text\":\"" + std::string (1024 * 1024, 'a') + "\"}\n" + R.Linux.Text (); }, { "-- Linux report line 1 is not a JSON line of the report (1048600 bytes, longer than any line of the report): {\"kind\":\"log\",\"text\":\"aaaa" }, "1 line(s) of Linux's report are not JSON lines of it" },
  { "DamagedValue", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("decoder", 1)["size"] = "0xzz"; }); }, { "-- Linux report line 2 has a damaged field: decoder0.1 size: \"0xzz\" is not a hex number\n", "    size          0x80000000 (2 GiB)                      \"0xzz\" (unreadable)   <- differs\n" }, "1 line(s) of Linux's report have a damaged field" },
  { "AttributeNotAString", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("decoder", 0)["locked"] = 0; }); }, { "-- Linux report line 1 has a damaged field: decoder.locked: not a string\n", "    locked        0 (restrictions 0x000F bit 4)           (missing)   <- differs\n" }, "1 line(s) of Linux's report have a damaged field" },
  { "AttributeMissing", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("decoder", 2).erase ("cap_ram"); }); }, { "-- Linux report line 3 has a damaged field: decoder.cap_ram: missing\n" }, "1 line(s) of Linux's report have a damaged field" },
  { "BadDecoderName", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("decoder", 2)["name"] = "decoder1.0"; }); }, { "-- Linux report line 3 has a damaged field: name: \"decoder1.0\" is not decoder0.K\n", "-- Linux report line 9 has a damaged field: done.decoders: 3, but the report has 2 decoder lines\n" }, "2 line(s) of Linux's report have a damaged field" },
  { "DecoderTwice", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("decoder", 2)["name"] = "decoder0.0"; }); }, { "-- Linux report line 3 has a damaged field: name: decoder0.0 again (first on line 1)\n" }, "2 line(s) of Linux's report have a damaged field" },
  { "IomemDamaged", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("iomem", 0)["start"] = "x"; L.Of ("iomem", 2)["name"] = "CXL Window two"; }); }, { "-- Linux report line 4 has a damaged field: CXL Window 0 start: \"x\" is not a hex number\n", "-- Linux report line 6 has a damaged field: name: \"CXL Window two\" is not CXL Window K\n" }, "2 line(s) of Linux's report have a damaged field" },
  { "CedtNotHex", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("cedt")["hex"] = "4345445"; }); }, { "-- Linux report line 8 has a damaged field: hex: 7 hex digits, an odd count\n" }, "1 line(s) of Linux's report have a damaged field" },
  { "CedtTwice", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Lines.insert (L.Lines.begin () + 8, L.Of ("cedt")); }); }, { "-- Linux report line 9 has a damaged field: a second cedt line (the first on line 8)\n" }, "1 line(s) of Linux's report have a damaged field" },
  { "NoCedtLine", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Drop ("cedt"); }); }, { "; no cedt line;", "  Linux's verdict: not known: the report has no cedt line\n" }, "Linux's report has no cedt line" },
  // done carries the init's own count: a decoder line lost on the way shows.
  { "DoneCountsOther", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("done")["decoders"] = 4; }); }, { "-- Linux report line 9 has a damaged field: done.decoders: 4, but the report has 3 decoder lines\n" }, "1 line(s) of Linux's report have a damaged field" },
  { "DoneWithoutNumbers", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("done")["waited_ms"] = "400"; L.Of ("done").erase ("decoders"); }); }, { "-- Linux report line 9 has a damaged field: done.decoders: missing\n", "-- Linux report line 9 has a damaged field: done.waited_ms: not a number of 0 or more\n", "(settled after ? ms: bound)" }, "2 line(s) of Linux's report have a damaged field" },
  { "LineAfterDone", [] (LinuxRun &R) { return R.Linux.Text () + "{\"kind\":\"log\",\"text\":\"late\"}\n"; }, { "-- Linux report line 10 has a damaged field: a \"log\" line after `done` (line 9)\n" }, "1 line(s) of Linux's report have a damaged field" },
  // A kind of a later init is shown as it is.
  { "UnknownKind", [] (LinuxRun &R) { return "{\"kind\":\"later\",\"a\":1,\"b\":\"x\"}\n" + R.Linux.Text (); }, { "-- Linux: later: a=1 b=x\n" }, "" },
  { "CrLfLineEnds", WithCrLf, { "  Linux's verdict: accepted the table, 3 root decoders from 3 CFMWS\n" }, "" },
  // How the init's wait ended: only a judged table is a verdict.
  { "SettledBound", [] (LinuxRun &R) { return R.Linux.Text (); }, { "-- Linux: 3 root decoders (settled after 400 ms: bound);" }, "" },
  { "SettledTimeout", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("done")["settled"] = "timeout"; L.Of ("done")["waited_ms"] = 10000; }); }, { "(settled after 10000 ms: timeout);" }, "Linux's cxl_acpi neither bound nor refused ACPI0017 in 10000 ms: its decoders are no verdict on the table" },
  { "SettledNoDriver", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("done")["settled"] = "no-driver"; }); }, {}, "Linux has no cxl_acpi driver, so nothing judged the table" },
  { "SettledNoDevice", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("done")["settled"] = "no-device"; }); }, {}, "Linux found no ACPI0017 device: the firmware's ACPI tables gave cxl_acpi nothing to probe" },
  { "SettledOther", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("done")["settled"] = "deferred"; }); }, { "-- Linux report line 9 has a damaged field: done.settled: \"deferred\" is not bound, refused, no-driver, no-device or timeout\n" }, "1 line(s) of Linux's report have a damaged field" },
  { "SettledMissing", [] (LinuxRun &R) { return Changed (R, [] (LinuxLines &L) { L.Of ("done").erase ("settled"); }); }, { "-- Linux report line 9 has a damaged field: done.settled: missing\n" }, "1 line(s) of Linux's report have a damaged field" },
};

class LinuxReportDamage : public ::testing::TestWithParam<ReportRow> {};

// A missing, empty, unfinished or damaged report of Linux fails the run
// with the reason; a damaged line is named by its number and the rest is still shown.
TEST_P (LinuxReportDamage, NamesTheLine)
{
  LinuxRun    R;
  std::string Text = GetParam ().Linux (R);
  Rendered    Out;
  ASSERT_NO_THROW (Out = Render (Com3 (R.Windows, R.Cedt, R.Cedt), Text));
  for (const std::string &Line : GetParam ().Shown) {
    EXPECT_THAT (Out.Text, HasSubstr (Line));
  }
  EXPECT_EQ (Out.Result.Failure, "");
  EXPECT_EQ (Out.Result.LinuxFailure, GetParam ().Failure);
  EXPECT_EQ (Out.Result.Complete, GetParam ().Failure.empty ());
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxReportDamage, ::testing::ValuesIn (ReportRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// A report that could not be read is named, and fails the run.
TEST (LinuxRender, UnreadableReportFails)
{
  LinuxRun R;
  Rendered Out = Render (Com3 (R.Windows, R.Cedt, R.Cedt), std::nullopt);
  EXPECT_THAT (Out.Text, HasSubstr ("-- done\n-- lines the images wrote to COM2: 0\n-- Linux: no report: linux.jsonl cannot be read\n"));
  EXPECT_EQ (Out.Result.LinuxFailure, "Linux's report linux.jsonl cannot be read: Linux never wrote one (see the console log)");
  EXPECT_FALSE (Out.Result.Complete);
}

// The consumer's failure comes first: Linux's report cannot make up for it.
TEST (LinuxRender, ConsumerFailureComesFirst)
{
  LinuxRun R;
  Rendered Out = Render (Com3 (R.Windows, R.Cedt, R.Cedt, "{\"event\":\"linux-returned\",\"status\":\"0x8000000000000001\"}\n"), R.Linux.Text ());
  EXPECT_EQ (Out.Result.Failure, "the kernel returned to the application: EFI_LOAD_ERROR (0x8000000000000001)");
  EXPECT_EQ (Out.Result.LinuxFailure, "");
  EXPECT_FALSE (Out.Result.Complete);
  EXPECT_THAT (Out.Text, HasSubstr ("-- done\n-- the kernel returned to the application: EFI_LOAD_ERROR (0x8000000000000001)\n"));
}

// Linux's many log lines are all counted; the first 200 are shown.
TEST (LinuxRender, LongLogIsCut)
{
  LinuxRun R;
  for (int I = 0; I < 250; I++) {
    R.Linux.Lines.insert (R.Linux.Lines.begin (), ReportLine ({ { "kind", "log" }, { "text", "cxl line " + std::to_string (249 - I) } }));
  }
  Rendered Out = R.Rendering ();
  EXPECT_THAT (Out.Text, HasSubstr ("251 log lines about CXL\n"));
  EXPECT_THAT (Out.Text, HasSubstr ("-- Linux's log about CXL: 251 lines\n  cxl line 0\n"));
  EXPECT_THAT (Out.Text, HasSubstr ("  cxl line 199\n  ... and 51 more\n"));
  EXPECT_THAT (Out.Text, Not (HasSubstr ("cxl line 200")));
  EXPECT_TRUE (Out.Result.Complete);
}

struct ValueRow {
  const char                *Attribute;
  std::string                Text;
  std::optional<std::string> Value;  ///< nullopt: a damaged field
};

void
PrintTo (const ValueRow &Row, std::ostream *Out)
{
  *Out << Row.Attribute << "=\"" << Row.Text << "\"";
}

// Each attribute's text as Linux 6.1 prints it, the last good value of a
// form and the first bad one.
const ValueRow ValueRows[] = {
  { "start", "0x110000000", "0x110000000" },
  { "start", "110000000", "0x110000000" },
  { "start", "0X1aB", "0x1ab" },
  { "start", "0", "0x0" },  // "%#llx" prints no 0x for zero
  { "start", "0xffffffffffffffff", "0xffffffffffffffff" },
  { "start", "0x1ffffffffffffffff", std::nullopt },
  { "start", "0x", std::nullopt },
  { "start", "", std::nullopt },
  { "size", " 0x1", std::nullopt },
  { "size", "-0x1", std::nullopt },
  { "interleave_ways", "2", "2" },
  { "interleave_ways", "012", "12" },
  { "interleave_ways", "18446744073709551615", "18446744073709551615" },
  { "interleave_ways", "18446744073709551616", std::nullopt },
  { "interleave_ways", "-1", std::nullopt },
  { "interleave_granularity", "0x100", std::nullopt },
  { "interleave_granularity", "256\t", std::nullopt },  // named as "256\x09"
  { "target_list", "12,222", "12,222" },
  { "target_list", "12", "12" },
  { "target_list", "", "" },
  { "target_list", "4294967295", "4294967295" },
  { "target_list", "4294967296", std::nullopt },
  { "target_list", "12,", std::nullopt },
  { "target_list", ",12", std::nullopt },
  { "target_list", "12,,222", std::nullopt },
  { "target_list", "12 222", std::nullopt },
  { "cap_ram", "0", "0" },
  { "cap_pmem", "1", "1" },
  { "cap_type2", "2", std::nullopt },
  { "cap_type3", "", std::nullopt },
  { "locked", "true", std::nullopt },
};

class LinuxValues : public ::testing::TestWithParam<ValueRow> {};

// Linux's attribute text is read into the form it is compared in; text that
// does not read is a damaged field named with the decoder and attribute.
TEST_P (LinuxValues, ReadOrNamedDamaged)
{
  nlohmann::json Line         = Accepted (ThreeWindows (), "").Of ("decoder");
  Line[GetParam ().Attribute] = GetParam ().Text;
  LinuxReport Report          = ParseLinuxReport (Line.dump () + "\n");
  ASSERT_EQ (Report.Decoders.count (0), 1u);
  EXPECT_EQ (Report.Decoders[0].Attributes[GetParam ().Attribute].Value, GetParam ().Value);
  if (GetParam ().Value) {
    EXPECT_THAT (Report.Damaged, ::testing::IsEmpty ());
  } else {
    ASSERT_EQ (Report.Damaged.size (), 1u);
    EXPECT_EQ (Report.Damaged[0].Reason.rfind (std::string ("decoder0.0 ") + GetParam ().Attribute + ": \"" + Printable (GetParam ().Text) + "\" is not ", 0), 0u) << Report.Damaged[0].Reason;
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxValues, ::testing::ValuesIn (ValueRows));

// A CEDT that does not walk is said in the header; the CFMWS before the fault still count.
TEST (LinuxRender, CedtThatDoesNotWalk)
{
  LinuxRun    R;
  std::string Cut            = R.Cedt.substr (0, 2 * 200);  // the third CFMWS, at byte 180, is cut after 20 of its 44 bytes
  R.Linux.Of ("cedt")["hex"] = Cut;
  Rendered Out               = R.Rendering ();
  EXPECT_THAT (Out.Text, HasSubstr ("; its CEDT: 200 bytes, 2 CHBS, 2 CFMWS (its length 224 is beyond its 200 bytes; the subtable at byte 180 does not fit (length 44));"));
  EXPECT_THAT (Out.Text, HasSubstr ("  Linux's verdict: accepted part of the table, 3 root decoders from 2 CFMWS"));
  EXPECT_EQ (Out.Result.LinuxFailure, "Linux's CEDT is NOT the table the consumer installed: 200 bytes against 224, the first difference at byte 200 (and 2 more failures)");
  EXPECT_THAT (Out.Text, HasSubstr ("  window 2 [0x210000000-0x40fffffff]: Linux's CEDT has no CFMWS 2\n"));
  R.Linux.Of ("cedt")["hex"] = "00";
  EXPECT_THAT (R.Rendering ().Text, HasSubstr ("; its CEDT: 1 byte, 0 CHBS, 0 CFMWS (shorter than the 36-byte header)"));
  R.Linux.Of ("cedt")["hex"] = "41504943" + R.Cedt.substr (8);
  EXPECT_THAT (R.Rendering ().Text, HasSubstr ("; its CEDT: 224 bytes, 0 CHBS, 0 CFMWS (no \"CEDT\" signature)"));
}

struct SectionRow {
  const char                      *Name;
  std::function<void (LinuxRun &)> Change;
  std::vector<std::string>         Lines;    ///< verdict lines the rendering holds, each exactly
  std::string                      Failure;  ///< empty: the run passes (exit status 0)
};

void
PrintTo (const SectionRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// The fixture's CFMWS K starts at byte 100, 140, 180 of its CEDT (CHBS 2 x 32 after the header).
constexpr std::size_t CfmwsAt[] = { 100, 140, 180 };

// Bytes of CFMWS K from Offset on, as the builder wrote them into the table it built and
// installed, and as Linux read it.
void
BuiltCfmws (LinuxRun &R, std::size_t K, std::size_t Offset, const std::string &Hex)
{
  R.Cedt.replace (2 * (CfmwsAt[K] + Offset), Hex.size (), Hex);
  R.Linux.Of ("cedt")["hex"] = R.Cedt;
}

// The table the builder wrote and Linux read with CFMWS 2 of these targets, its record kept (12, 222).
void
BuiltCfmws2Targets (LinuxRun &R, const std::vector<uint32_t> &Targets)
{
  std::vector<Window> Written = R.Windows;
  Written[2].Targets          = Targets;
  R.Cedt                      = CedtHex (Written);
  R.Linux.Of ("cedt")["hex"]  = R.Cedt;
}

// The consumer's cedt-table line with its Field status left out or replaced by To.
std::vector<std::pair<std::string, std::string>>
StatusEdit (const std::string &Field, const std::optional<std::string> &To)
{
  const std::string Given = "\"" + Field + "\":\"0x0000000000000000\"";
  if (To) {
    return { { Given, "\"" + Field + "\":" + *To } };
  }
  // The line's keys are in order: install is followed by a field, uninstall ends it.
  return (Field == "install") ? std::vector<std::pair<std::string, std::string>>{ { Given + ",", "" } } : std::vector<std::pair<std::string, std::string>>{ { "," + Given, "" } };
}

// Linux's report of the windows it accepted: a decoder and a "CXL Window" line each, numbered
// from 0 in that order, as Linux numbers them; the rest of the report as accepted.
void
LinuxAccepts (LinuxRun &R, const std::vector<std::size_t> &Kept, const std::vector<std::string> &Log)
{
  std::vector<Window> Shown;
  for (std::size_t K : Kept) {
    Shown.push_back (R.Windows[K]);
  }
  LinuxLines Made = Accepted (Shown, R.Cedt);
  for (auto At = Log.rbegin (); At != Log.rend (); At++) {
    Made.Lines.insert (Made.Lines.begin () + 2 * Shown.size (), ReportLine ({ { "kind", "log" }, { "text", *At } }));
  }
  R.Linux = Made;
}

// Record 0 a 2-way window with one target, as Linux 6.1 reports it: it refuses that CFMWS and
// numbers the others from decoder0.0.
void
RefusedFirstWindow (LinuxRun &R)
{
  R.Windows[0].Ways = 1;
  R.Cedt            = CedtHex (R.Windows);
  LinuxAccepts (R, { 1, 2 }, { "[    3.576734] cxl_acpi ACPI0017:00: CFMWS length 40 less than expected 44", "[    3.577174] cxl_acpi ACPI0017:00: CFMWS range 0x110000000-0x20fffffff not registered" });
}

const SectionRow SectionRows[] = {
  { "RefusedFirstWindowShiftsTheNumbering", RefusedFirstWindow, { "  window 0 [0x110000000-0x20fffffff]: Linux made no root decoder of it\n"
                                                                  "    Linux said: [    3.576734] cxl_acpi ACPI0017:00: CFMWS length 40 less than expected 44\n"
                                                                  "    Linux said: [    3.577174] cxl_acpi ACPI0017:00: CFMWS range 0x110000000-0x20fffffff not registered\n"
                                                                  "  window 1        protocol's record 1                     Linux's decoder0.0\n",
                                                                  "    iomem         410000000-48fffffff                     410000000-48fffffff (CXL Window 0)\n"
                                                                  "  window 1 [0x410000000-0x48fffffff]: Linux's decoder0.0 matches the protocol's record\n"
                                                                  "  window 2        protocol's record 2                     Linux's decoder0.1\n",
                                                                  "  window 2 [0x210000000-0x40fffffff]: Linux's decoder0.1 matches the protocol's record\n"
                                                                  "  each CFMWS of Linux's CEDT is byte for byte the protocol's record it was built from\n"
                                                                  "  Linux's verdict: accepted part of the table, 2 root decoders from 3 CFMWS; no root decoder of window 0 [0x110000000-0x20fffffff]\n" },
    "" },
  { "NoCedtFromLinux", [] (LinuxRun &R) { NoDecoders (R); R.Linux.Of ("cedt")["hex"] = ""; R.Linux.Of ("cedt")["address"] = ""; }, { "  Linux's verdict: no CEDT, no root decoder\n  Linux read no CEDT, yet the consumer installed one of 224 bytes\n" }, "Linux read no CEDT, yet the consumer installed one of 224 bytes" },
  { "LinuxTableIsNotTheInstalledOne", [] (LinuxRun &R) { R.Linux.Of ("cedt")["hex"] = OtherRevision (R.Cedt); }, { "  Linux's verdict: accepted the table, 3 root decoders from 3 CFMWS\n"
                                                                                                                   "  Linux's CEDT is NOT the table the consumer installed: 224 bytes against 224, the first difference at byte 24\n" },
    "Linux's CEDT is NOT the table the consumer installed: 224 bytes against 224, the first difference at byte 24" },
  // The firmware's own CEDT, equal to ours but at its own address, is not the table we installed.
  { "AddressMismatch", [] (LinuxRun &R) { R.Linux.Of ("cedt")["address"]= "0x000000007FB7B000"; }, { "  Linux's CEDT is byte for byte the table the consumer installed\n"
                  "  Linux read its CEDT at 0x000000007FB7B000, not at 0x000000007E5F8000 where the consumer installed it\n" },
    "Linux read its CEDT at 0x000000007FB7B000, not at 0x000000007E5F8000 where the consumer installed it" },
  { "AddressSameInOtherCase", [] (LinuxRun &R) { R.Linux.Of ("cedt")["address"]= "0x000000007e5f8000"; }, { "  Linux read it at 0x000000007E5F8000, where the consumer installed it\n" }, "" },
  { "LinuxAddressNotGiven", [] (LinuxRun &R) { R.Linux.Of ("cedt").erase ("address"); }, { "  Linux did not say where it read its CEDT (its cedt line has no address)\n" }, "Linux did not say where it read its CEDT (its cedt line has no address)" },
  { "KernelPrintedNoCedtLine", [] (LinuxRun &R) { R.Linux.Of ("cedt")["address"]= ""; }, { "  Linux did not say where it read its CEDT (the kernel printed no \"ACPI: CEDT\" line)\n" }, "Linux did not say where it read its CEDT (the kernel printed no \"ACPI: CEDT\" line)" },
  // The firmware kept its own table, equal to ours: installed and read at its address, it is not ours.
  { "OursNotInstalled", [] (LinuxRun &R) { R.Com3Edits= { { "\"install\":\"0x0000000000000000\"", "\"install\":\"0x8000000000000009\"" } }; }, { "  the consumer's CEDT did not replace the firmware's: InstallAcpiTable EFI_OUT_OF_RESOURCES\n" }, "the consumer's CEDT did not replace the firmware's: InstallAcpiTable EFI_OUT_OF_RESOURCES" },
  { "FirmwaresNotUninstalled", [] (LinuxRun &R) { R.Com3Edits= { { "\"uninstall\":\"0x0000000000000000\"", "\"uninstall\":\"0x800000000000000E\"" } }; }, { "  the consumer's CEDT did not replace the firmware's: UninstallAcpiTable EFI_NOT_FOUND\n" }, "the consumer's CEDT did not replace the firmware's: UninstallAcpiTable EFI_NOT_FOUND" },
  // A status the line lacks, or one that is no number, is no success either.
  { "InstallMissing", [] (LinuxRun &R) { R.Com3Edits= StatusEdit ("install", std::nullopt); }, { "  the consumer's CEDT did not replace the firmware's: InstallAcpiTable gave no status\n" }, "the consumer's CEDT did not replace the firmware's: InstallAcpiTable gave no status" },
  { "InstallEmpty", [] (LinuxRun &R) { R.Com3Edits= StatusEdit ("install", "\"\""); }, { "  the consumer's CEDT did not replace the firmware's: InstallAcpiTable gave no status\n" }, "the consumer's CEDT did not replace the firmware's: InstallAcpiTable gave no status" },
  { "InstallNotANumber", [] (LinuxRun &R) { R.Com3Edits= StatusEdit ("install", "\"EFI_SUCCESS\""); }, { "  the consumer's CEDT did not replace the firmware's: InstallAcpiTable gave no status\n" }, "the consumer's CEDT did not replace the firmware's: InstallAcpiTable gave no status" },
  { "UninstallMissing", [] (LinuxRun &R) { R.Com3Edits= StatusEdit ("uninstall", std::nullopt); }, { "  the consumer's CEDT did not replace the firmware's: UninstallAcpiTable gave no status\n" }, "the consumer's CEDT did not replace the firmware's: UninstallAcpiTable gave no status" },
  { "UninstallEmpty", [] (LinuxRun &R) { R.Com3Edits= StatusEdit ("uninstall", "\"\""); }, { "  the consumer's CEDT did not replace the firmware's: UninstallAcpiTable gave no status\n" }, "the consumer's CEDT did not replace the firmware's: UninstallAcpiTable gave no status" },
  { "UninstallNotANumber", [] (LinuxRun &R) { R.Com3Edits= StatusEdit ("uninstall", "true"); }, { "  the consumer's CEDT did not replace the firmware's: UninstallAcpiTable gave no status\n" }, "the consumer's CEDT did not replace the firmware's: UninstallAcpiTable gave no status" },
  { "ConsumerAddressZero", [] (LinuxRun &R) { R.Address= "0x0000000000000000"; }, { "  the consumer did not say where it installed its CEDT (its cedt-table line has no address)\n" }, "the consumer did not say where it installed its CEDT (its cedt-table line has no address)" },
  // What Linux's sysfs never shows: only the raw CFMWS catches a builder that wrote another value.
  { "CfmwsArithmetic", [] (LinuxRun &R) { BuiltCfmws (R, 1, 25, "01"); }, { "  window 1 [0x410000000-0x48fffffff]: Linux's decoder0.1 matches the protocol's record\n", "  window 1 [0x410000000-0x48fffffff]: Linux's CFMWS 1 differs from the protocol's record at bytes 25 (interleave arithmetic)\n"
                                                                                                                                                                        "  Linux's verdict: accepted the table, 3 root decoders from 3 CFMWS\n"
                                                                                                                                                                        "  Linux's CEDT is byte for byte the table the consumer installed\n" },
    "window 1 [0x410000000-0x48fffffff]: Linux's CFMWS 1 differs from the protocol's record at bytes 25 (interleave arithmetic)" },
  { "CfmwsOneWayGranularity", [] (LinuxRun &R) { BuiltCfmws (R, 1, 28, "00000000"); }, { "    granularity   256 (1 way; encoded 4)                  256\n", "  window 1 [0x410000000-0x48fffffff]: Linux's CFMWS 1 differs from the protocol's record at bytes 28-31 (granularity)\n" }, "window 1 [0x410000000-0x48fffffff]: Linux's CFMWS 1 differs from the protocol's record at bytes 28-31 (granularity)" },
  { "CfmwsRestrictionBit5", [] (LinuxRun &R) { BuiltCfmws (R, 2, 32, "2f00"); }, { "  window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 32-33 (restrictions)\n" }, "window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 32-33 (restrictions)" },
  { "CfmwsTargetAndReserved", [] (LinuxRun &R) { BuiltCfmws (R, 2, 26, "0100"); BuiltCfmws (R, 2, 40, "0d000000"); }, { "  window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 26-27 (reserved), 40-43 (target 1)\n" }, "window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 26-27 (reserved), 40-43 (target 1)" },
  // A CFMWS longer or shorter than its record: the trailing target is a difference as much as the length.
  { "CfmwsTargetMore", [] (LinuxRun &R) { BuiltCfmws2Targets (R, { 12, 222, 7 }); }, { "  window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 2-3 (length), 44-47 (target 2)\n" }, "window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 2-3 (length), 44-47 (target 2)" },
  { "CfmwsTargetLess", [] (LinuxRun &R) { BuiltCfmws2Targets (R, { 12 }); }, { "  window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 2-3 (length), 40-43 (target 1)\n" }, "window 2 [0x210000000-0x40fffffff]: Linux's CFMWS 2 differs from the protocol's record at bytes 2-3 (length), 40-43 (target 1)" },
  // Two windows over the same addresses, as booted: Linux makes both decoders but one "CXL Window"
  // line, numbered as the second.
  { "OverlappingWindows", [] (LinuxRun &R) {
     R.Windows[1].Base         = R.Windows[0].Base;
     R.Windows[1].Size         = R.Windows[0].Size;
     R.Cedt                    = CedtHex (R.Windows);
     R.Linux                   = Accepted (R.Windows, R.Cedt);
     R.Linux.Lines.erase (R.Linux.Lines.begin () + 3);
   },
    { "    iomem         110000000-20fffffff                     110000000-20fffffff (CXL Window 1)\n"
      "  window 0 [0x110000000-0x20fffffff]: Linux's decoder0.0 matches the protocol's record\n",
      "    iomem         110000000-20fffffff                     (none: it overlaps window 0)\n"
      "  window 1 [0x110000000-0x20fffffff]: Linux's decoder0.1 matches the protocol's record; it overlaps window 0 [0x110000000-0x20fffffff]\n" },
    "" },
  // Half over each other: booted with such windows, Linux 6.1 made no decoder at all and said nothing.
  { "WindowsOverlappingByHalf", [] (LinuxRun &R) {
     R.Windows[1].Base         = R.Windows[0].Base + 0x80000000;
     R.Cedt                    = CedtHex (R.Windows);
     R.Linux                   = Accepted (R.Windows, R.Cedt);
     NoDecoders (R);
   },
    { "  window 1 [0x190000000-0x20fffffff]: Linux made no root decoder of it; it overlaps window 0 [0x110000000-0x20fffffff]\n", "  Linux's verdict: refused the whole table (no root decoder); it said nothing of it in its log\n" },
    "" },
};

class LinuxSectionVerdict : public ::testing::TestWithParam<SectionRow> {};

// Each change to a run gives its lines in the "-- Linux" section and fails
// Linux's side with its reason, or passes: windows paired by range whatever
// Linux numbers them, the table followed from the consumer's install to the
// one Linux read, and each raw CFMWS against its record.
TEST_P (LinuxSectionVerdict, VerdictLinesAndStatus)
{
  LinuxRun R;
  GetParam ().Change (R);
  Rendered Out = R.Rendering ();
  for (const std::string &Line : GetParam ().Lines) {
    EXPECT_THAT (Out.Text, HasSubstr (Line));
  }
  EXPECT_THAT (Out.Text, Not (HasSubstr ("it said nothing of it in its log\n  window")));
  EXPECT_EQ (Out.Result.Failure, "");
  EXPECT_EQ (Out.Result.LinuxFailure, GetParam ().Failure);
  EXPECT_EQ (Out.Result.Complete, GetParam ().Failure.empty ());
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxSectionVerdict, ::testing::ValuesIn (SectionRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// Linux 6.12's QoS lines, each read the way a 6.12 boot on the platform
// wrote them (its console: "ACPI Debug:  \"CXLM _DSM ...\"", the
// endpoints' "Failed to do perf coord calculations."), inserted before
// `done`: lines 9 on.
struct QosRow {
  const char                 *Name;
  std::vector<nlohmann::json> Lines;
  std::vector<std::string>    Shown;
  std::string                 Failure;  ///< empty: the run passes
};

void
PrintTo (const QosRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

nlohmann::json
MemoryQos (const std::string &Pci, const nlohmann::json &Class)
{
  return { { "kind", "memdev-qos" }, { "pci", Pci }, { "qos_class", Class } };
}

nlohmann::json
DecoderQos (const std::string &Name, const nlohmann::json &Class)
{
  return { { "kind", "decoder-qos" }, { "name", Name }, { "qos_class", Class } };
}

nlohmann::json
KindText (const char *Kind, const std::string &Text)
{
  return { { "kind", Kind }, { "text", Text } };
}

nlohmann::json
AcpiDebug (const std::string &Text)
{
  return KindText ("acpi-debug", Text);
}

std::vector<nlohmann::json>
Repeated (const nlohmann::json &Line, std::size_t Count)
{
  return std::vector<nlohmann::json> (Count, Line);
}

// "\"CXLM _DSM RL 1 WL 2 RB 3 WB 4 ids 0 1 ... 256\"": one id past the most a table holds.
std::string
DsmWithIds (std::size_t Count)
{
  std::string Text = "\"CXLM _DSM RL 1 WL 2 RB 3 WB 4 ids";
  for (std::size_t Id = 0; Id < Count; Id++) {
    Text += " " + std::to_string (Id % 256);
  }
  return Text + "\"";
}

const std::string Damaged1 = "1 line(s) of Linux's report have a damaged field";

const QosRow QosRows[] = {
  // What the 6.12 boot of cxl-linux.json on the platform reported (no _DSM there yet, one from a test SSDT).
  { "Booted",
    { MemoryQos ("0000:df:00.0", nullptr), MemoryQos ("0000:0d:00.0", nullptr), DecoderQos ("decoder0.0", "0"), DecoderQos ("decoder0.1", "0"), DecoderQos ("decoder0.2", "0"),
      AcpiDebug ("\"CXLM _DSM RL 418000 WL 488000 RB 200 WB 100 ids 2 1 0\""), AcpiDebug ("0x00001234"),
      KindText ("qos-log", "[    1.761669] acpi ACPI0016:00: Failed to get generic port perf coordinates."),
      KindText ("qos-log", "[    1.980817] cxl_port endpoint3: Failed to do perf coord calculations.") },
    { "-- Linux's QoS classes: 2 memory devices, 3 root decoders, 1 QTG _DSM evaluation logged\n"
      "  memory device 0000:0d:00.0: pmem/qos_class absent\n"
      "  memory device 0000:df:00.0: pmem/qos_class absent\n"
      "  root decoder decoder0.0: qos_class 0\n"
      "  root decoder decoder0.1: qos_class 0\n"
      "  root decoder decoder0.2: qos_class 0\n"
      "  QTG _DSM: read latency 418000 ps, write latency 488000 ps, read bandwidth 200 MB/s, write bandwidth 100 MB/s: ids 2 1 0\n"
      "  AML Debug: \"CXLM _DSM RL 418000 WL 488000 RB 200 WB 100 ids 2 1 0\"\n"
      "  AML Debug: 0x00001234\n"
      "  kernel: [    1.761669] acpi ACPI0016:00: Failed to get generic port perf coordinates.\n"
      "  kernel: [    1.980817] cxl_port endpoint3: Failed to do perf coord calculations.\n"
      "-- Linux's log about CXL" },
    "" },
  { "ClassGiven", { MemoryQos ("0000:0d:00.0", "2"), DecoderQos ("decoder0.2", "65535") }, { "  memory device 0000:0d:00.0: pmem/qos_class 2\n  root decoder decoder0.2: qos_class 65535\n" }, "" },
  { "NoIdsAnswered", { AcpiDebug ("\"CXLM _DSM RL 1 WL 2 RB 3 WB 4 ids\"") }, { "write bandwidth 4 MB/s: no ids\n" }, "" },
  { "WordsSpacedTwice", { AcpiDebug ("\"CXLM _DSM  RL 1 WL 2 RB 3  WB 4 ids  7 \"") }, { "write bandwidth 4 MB/s: ids 7\n" }, "" },
  { "MostIds", { AcpiDebug (DsmWithIds (256)) }, { ": ids 0 1 2 3 " }, "" },
  { "OtherDebugStores", { AcpiDebug ("\"CXLM other\""), AcpiDebug ("Package (Contains 0x02 Elements):") }, { "0 QTG _DSM evaluations logged\n", "  AML Debug: \"CXLM other\"\n" }, "" },
  { "LogsAreCut", Repeated (KindText ("qos-log", "q"), 201), { "  kernel: q\n  kernel: ... and 1 more\n" }, "" },
  { "DebugIsCut", Repeated (AcpiDebug ("\"CXLM _DSM RL 1 WL 2 RB 3 WB 4 ids 0\""), 300), { "200 QTG _DSM evaluations logged\n", "  AML Debug: ... and 100 more\n" }, "" },
  // Damaged: each named by its line.
  { "ClassNotANumber", { MemoryQos ("0000:0d:00.0", "two") }, { "-- Linux report line 9 has a damaged field: memdev-qos.qos_class: \"two\" is not a decimal number of 16 bits\n" }, Damaged1 },
  { "ClassPastSixteenBits", { MemoryQos ("0000:0d:00.0", "65536") }, { "memdev-qos.qos_class: \"65536\" is not a decimal number of 16 bits\n" }, Damaged1 },
  { "ClassANumber", { MemoryQos ("0000:0d:00.0", 2) }, { "-- Linux report line 9 has a damaged field: memdev-qos.qos_class: neither a string nor null\n" }, Damaged1 },
  { "ClassMissing", { { { "kind", "memdev-qos" }, { "pci", "0000:0d:00.0" } } }, { "-- Linux report line 9 has a damaged field: memdev-qos.qos_class: missing\n" }, Damaged1 },
  { "PciMissing", { { { "kind", "memdev-qos" }, { "qos_class", "1" } } }, { "-- Linux report line 9 has a damaged field: memdev-qos.pci: missing\n" }, Damaged1 },
  { "PciTooLong", { MemoryQos (std::string (65, '0'), "1") }, { "memdev-qos.pci: \"000000000" }, Damaged1 },
  { "DeviceTwice", { MemoryQos ("0000:0d:00.0", "1"), MemoryQos ("0000:0d:00.0", nullptr) }, { "-- Linux report line 10 has a damaged field: memdev-qos: 0000:0d:00.0 again (first on line 9)\n", "pmem/qos_class 1\n" }, Damaged1 },
  { "DecoderNotNamed", { DecoderQos ("decoder1.0", "0") }, { "-- Linux report line 9 has a damaged field: decoder-qos.name: \"decoder1.0\" is not decoder0.K\n" }, Damaged1 },
  { "DecoderUnknown", { DecoderQos ("decoder0.7", "0") }, { "-- Linux report line 9 has a damaged field: decoder-qos: decoder0.7 has no decoder line\n" }, Damaged1 },
  { "DecoderTwice", { DecoderQos ("decoder0.1", "0"), DecoderQos ("decoder0.1", "1") }, { "-- Linux report line 10 has a damaged field: decoder-qos: decoder0.1 again (first on line 9)\n" }, Damaged1 },
  { "DecoderClassNull", { DecoderQos ("decoder0.1", nullptr) }, { "-- Linux report line 9 has a damaged field: decoder-qos.qos_class: not a string\n" }, Damaged1 },
  { "DsmUnquoted", { AcpiDebug ("\"CXLM _DSM RL 1 WL 2 RB 3 WB 4 ids 0") }, { "is not the QTG _DSM's line: not a string in double quotes\n" }, Damaged1 },
  { "DsmCut", { AcpiDebug ("\"CXLM _DSM RL 1 WL 2\"") }, { "is not the QTG _DSM's line: it ends before RB\n" }, Damaged1 },
  { "DsmWordSwapped", { AcpiDebug ("\"CXLM _DSM WL 1 RL 2 RB 3 WB 4 ids\"") }, { "is not the QTG _DSM's line: word 3 is \"WL\", not RL\n" }, Damaged1 },
  { "DsmInputNotANumber", { AcpiDebug ("\"CXLM _DSM RL 0x10 WL 2 RB 3 WB 4 ids\"") }, { "is not the QTG _DSM's line: RL \"0x10\" is not a decimal number\n" }, Damaged1 },
  { "DsmInputPast64Bits", { AcpiDebug ("\"CXLM _DSM RL 18446744073709551616 WL 2 RB 3 WB 4 ids\"") }, { "RL \"18446744073709551616\" is not a decimal number\n" }, Damaged1 },
  { "DsmIdNotANumber", { AcpiDebug ("\"CXLM _DSM RL 1 WL 2 RB 3 WB 4 ids 1 -1\"") }, { "is not the QTG _DSM's line: id \"-1\" is not a decimal number of 16 bits\n" }, Damaged1 },
  { "DsmTooManyIds", { AcpiDebug (DsmWithIds (257)) }, { "is not the QTG _DSM's line: more than 256 ids\n", "0 QTG _DSM evaluations logged\n" }, Damaged1 },
  { "TextNotAString", { KindText ("qos-log", "x"), { { "kind", "qos-log" }, { "text", 1 } }, { { "kind", "acpi-debug" } } }, { "-- Linux report line 10 has a damaged field: qos-log.text: not a string\n", "-- Linux report line 11 has a damaged field: acpi-debug.text: missing\n" }, "2 line(s) of Linux's report have a damaged field" },
};

class LinuxQos : public ::testing::TestWithParam<QosRow> {};

// Each QoS line is read into the report and shown in its section; one that
// is not what LINUX-REPORT.md says is named by its line and fails the run.
TEST_P (LinuxQos, ReadShownOrNamedDamaged)
{
  LinuxRun    R;
  std::string Text = Changed (R, [] (LinuxLines &L) { L.Lines.insert (L.Lines.end () - 1, GetParam ().Lines.begin (), GetParam ().Lines.end ()); });
  Rendered    Out;
  ASSERT_NO_THROW (Out = Render (Com3 (R.Windows, R.Cedt, R.Cedt), Text));
  for (const std::string &Line : GetParam ().Shown) {
    EXPECT_THAT (Out.Text, HasSubstr (Line));
  }
  EXPECT_THAT (Out.Text, Not (HasSubstr ("-- Linux: memdev-qos")));
  EXPECT_EQ (Out.Result.Failure, "");
  EXPECT_EQ (Out.Result.LinuxFailure, GetParam ().Failure);
  EXPECT_EQ (Out.Result.Complete, GetParam ().Failure.empty ());
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxQos, ::testing::ValuesIn (QosRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// The report's own values, as the reader keeps them.
TEST (LinuxQosRead, KeepsEachValue)
{
  const LinuxReport Report = ParseLinuxReport ("{\"kind\":\"decoder\",\"name\":\"decoder0.3\"}\n"
                                               "{\"kind\":\"memdev-qos\",\"pci\":\"0000:0d:00.0\",\"qos_class\":\"3\"}\n"
                                               "{\"kind\":\"memdev-qos\",\"pci\":\"0000:df:00.0\",\"qos_class\":null}\n"
                                               "{\"kind\":\"decoder-qos\",\"name\":\"decoder0.3\",\"qos_class\":\"5\"}\n"
                                               "{\"kind\":\"acpi-debug\",\"text\":\"\\\"CXLM _DSM RL 418000 WL 488000 RB 200 WB 100 ids 2 1 0\\\"\"}\n");
  ASSERT_EQ (Report.MemoryQos.size (), 2u);
  EXPECT_EQ (Report.MemoryQos.at ("0000:0d:00.0").QosClass, std::optional<uint64_t> (3));
  EXPECT_EQ (Report.MemoryQos.at ("0000:0d:00.0").Line, 2u);
  EXPECT_EQ (Report.MemoryQos.at ("0000:df:00.0").QosClass, std::nullopt);
  ASSERT_EQ (Report.DecoderQos.count (3), 1u);
  EXPECT_EQ (Report.DecoderQos.at (3).QosClass, 5u);
  ASSERT_EQ (Report.DsmCalls.size (), 1u);
  const LinuxDsmCall &Call = Report.DsmCalls[0];
  EXPECT_EQ (Call.Line, 5u);
  EXPECT_EQ (std::vector<uint64_t> ({ Call.ReadLatency, Call.WriteLatency, Call.ReadBandwidth, Call.WriteBandwidth }), std::vector<uint64_t> ({ 418000, 488000, 200, 100 }));
  EXPECT_EQ (Call.Ids, std::vector<uint64_t> ({ 2, 1, 0 }));
  EXPECT_EQ (Report.AcpiDebugLines, 1u);
}

}  // namespace
