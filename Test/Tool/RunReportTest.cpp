/** @file
  Rendering a run: the decoders, the COM2 clean-up, and which reports count
  as a completed run. The reports here are written by hand in the format of
  Harness/Formats/REPORT.md.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Description/PlatformDescription.h>
#include <ConsumerReport/ConsumerReportReader.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace CxlPlatformTool;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each CFMWS interleave-ways encoding decodes to its way count; others are reserved.
TEST (RenderDecode, Ways)
{
  // Encodings 0 to 4 stand for 1 shifted left by the value, and 8 to 10 for 3 shifted left by the
  // value less 8, so 10 gives 3 << 2 = 12 ways. The reserved rows sit at the edges of the two
  // runs: 5 and 7 bound the gap between them, and 11 is the first value past the end.
  const std::pair<uint8_t, const char *> Rows[] = {
    { 0, "1" },
    { 1, "2" },
    { 2, "4" },
    { 3, "8" },
    { 4, "16" },
    { 8, "3" },
    { 9, "6" },
    { 10, "12" },
    { 5, "reserved (5)" },
    { 7, "reserved (7)" },
    { 11, "reserved (11)" },
  };
  for (const auto &[Encoded, Text] : Rows) {
    // The encoding is a uint8_t, which a stream would print as a character, so it is widened to
    // unsigned to make a failure message show the number.
    EXPECT_EQ (DecodeWays (Encoded), Text) << unsigned (Encoded);
  }
}

// Granularity 0..6 is 256 B doubled each step; 7 and up are reserved.
TEST (RenderDecode, Granularity)
{
  // The size is 256 << value, so 6 gives 256 * 64 = 16384 bytes, shown as 16 KiB. Row 2 is where
  // the unit changes from B to KiB, and row 7 is the first value past the range.
  const std::pair<uint32_t, const char *> Rows[] = {
    { 0, "256 B" },
    { 1, "512 B" },
    { 2, "1 KiB" },
    { 3, "2 KiB" },
    { 4, "4 KiB" },
    { 5, "8 KiB" },
    { 6, "16 KiB" },
    { 7, "reserved (7)" },
  };
  for (const auto &[Encoded, Text] : Rows) {
    EXPECT_EQ (DecodeGranularity (Encoded), Text) << Encoded;
  }
}

// Restriction bits are named in bit order; unknown bits by number.
TEST (RenderDecode, Restrictions)
{
  EXPECT_EQ (DecodeRestrictions (0), "none");
  // 0x0006 has bits 1 and 2 set and bit 0 clear, so the list must start with the second name and
  // carry no leading separator.
  EXPECT_EQ (DecodeRestrictions (0x0006), "host-only-coherent (Type 3), volatile");
  EXPECT_EQ (DecodeRestrictions (0x001F), "device-coherent (Type 2), host-only-coherent (Type 3), volatile, persistent, fixed-device-config");
  // 0x8008 mixes bit 3, which has a name, with bit 15, which has none. The unnamed bit must still
  // appear, so that a reserved bit set in a record is not lost from the output.
  EXPECT_EQ (DecodeRestrictions (0x8008), "persistent, bit 15");
  EXPECT_EQ (DecodeArithmetic (0), "modulo");
  EXPECT_EQ (DecodeArithmetic (1), "XOR");
  EXPECT_EQ (DecodeArithmetic (2), "reserved (2)");
}

// Sizes read in the largest unit they reach, with at most two decimals.
TEST (RenderDecode, HumanBytes)
{
  // 0x14 << 36 is 20 * 2^36, or 1.25 * 2^40, hence 1.25 TiB. Trailing zeros are dropped, so
  // exactly 2^40 reads "1 TiB". The last row is 2^60 - 2^32, just under 1024 PiB: its decimals are
  // cut off, not rounded, since rounding would give 1024 PiB.
  const std::pair<uint64_t, const char *> Rows[] = {
    { 0, "0 B" },
    { 256ULL << 20, "256 MiB" },
    { 16ULL << 30, "16 GiB" },
    { 0x14ULL << 36, "1.25 TiB" },
    { 1ULL << 40, "1 TiB" },
    { 0x0FFFFFFF00000000ULL, "1023.99 PiB" },
  };
  for (const auto &[Value, Text] : Rows) {
    EXPECT_EQ (HumanBytes (Value), Text) << Value;
  }
}

// Statuses print by their EFI names; an unnamed one by its value.
TEST (RenderDecode, StatusNames)
{
  EXPECT_EQ (EfiStatusName (0), "EFI_SUCCESS");
  // An EFI error code has the top bit of the 64-bit value set and the error number in the low
  // bits, so this value is error 2. The table lookup must go by the whole value, as plain 2
  // without the top bit is a warning, not this error.
  EXPECT_EQ (EfiStatusName (0x8000000000000002ULL), "EFI_INVALID_PARAMETER");
  EXPECT_EQ (EfiStatusName (0x8000000000000005ULL), "EFI_BUFFER_TOO_SMALL");
  EXPECT_EQ (EfiStatusName (0x800000000000000AULL), "EFI_VOLUME_CORRUPTED");
  EXPECT_EQ (EfiStatusName (0x800000000000000EULL), "EFI_NOT_FOUND");
  EXPECT_EQ (EfiStatusName (0x8000000000000014ULL), "EFI_ALREADY_STARTED");
  // Error 0x63 has no name in the table, so all 16 hex digits are printed and the reader can still
  // look the value up.
  EXPECT_EQ (EfiStatusName (0x8000000000000063ULL), "status 0x8000000000000063");
  // Reports write statuses in lower-case hex, while the renderer prints them in upper case;
  // parsing accepts the report's form.
  EXPECT_EQ (ParseStatus ("0x800000000000000e"), 0x800000000000000EULL);
  // Without the 0x prefix the text could be read as decimal 14 or as hex 0x14, so it is refused
  // with an exception instead of guessed at.
  EXPECT_THROW (ParseStatus ("14"), std::invalid_argument);
}

// On COM2 the firmware's console text before the images' first line is dropped, with escapes and empty lines.
TEST (RenderCom2, KeepsOnlyTheImagesLines)
{
  // The assertion line starts with an escape sequence, so the escapes have to be removed before
  // the first image line can be recognised. "wrapped text" has no marker of its own and is kept
  // because it follows that line. The last line has no line end, which must not make it disappear.
  std::string Com2 = "\x1b[2J\x1b[01;01HBoot: loading disk 2\r\nBoot: starting disk 2\r\n\r\n"
                     "\x1b[0mASSERT_EFI_ERROR (Status = Not Found)\r\n\r\n[CXL] one\r\nwrapped text\r\n[CXL] two";
  EXPECT_EQ (ImageLinesOnCom2 (Com2), (std::vector<std::string>{ "ASSERT_EFI_ERROR (Status = Not Found)", "[CXL] one", "wrapped text", "[CXL] two" }));
  // A closing line feed ends the last line and does not start an empty one, so the result has one
  // entry.
  EXPECT_EQ (ImageLinesOnCom2 ("[CXL] only\n"), (std::vector<std::string>{ "[CXL] only" }));
  // With no image line in the text there is no point to start from, and the result is empty rather
  // than the whole firmware text.
  EXPECT_THAT (ImageLinesOnCom2 ("firmware text only\r\n"), ::testing::IsEmpty ());
}

// The description most tests render against. Base and size are counted in units of 256 MiB: 0x40 *
// 0x10000000 = 0x400000000, or 16 GiB. The encoded ways value 1 means two ways, which is why there
// are two targets. The first record holds one window and the others are empty. A change here must
// be carried over to Window0 and to the plan counts in Report.
const char Description[] = R"({
  "timer_frequency_hz": 1,
  "cedt": { "records": [ [ { "base_hpa": "0x40", "window_size": "0x40", "granularity": 1, "ways": 1, "arithmetic": 1, "qtg_id": 2,
                             "targets": [16, 17], "restrictions": 6 } ], [], [], [] ],
            "qtg_table": [100, 200] },
  "memory_devices": [ { "name": "dram-near", "read_latency": 1, "write_latency": 2, "read_bandwidth": 3, "write_bandwidth": 50 } ]
})";

// The record of window 0 above: base 0x400000000, size 0x400000000, ways 1, XOR, granularity 1, restrictions 6, QTG 2, targets 16, 17.
const char Window0[] = "00000000040000000000000004000000010100000100000006000200100000001100000000000000";

std::string
Report (const std::string &Middle)
{
  return std::string (R"({"event":"app","version":1}
{"event":"plan","records":3,"hobs":2,"cmos":0}
{"event":"load","status":"0x0000000000000000","pass":1}
{"event":"start","status":"0x0000000000000000","pass":1}
)") + Middle;
}

const std::string Complete = Report (std::string (R"({"event":"protocol","found":true,"revision":65536,"handle":"0x1"}
{"event":"count","status":"0x0000000000000000","count":1}
{"event":"size","index":0,"status":"0x8000000000000005","size":40}
{"event":"window","index":0,"status":"0x0000000000000000","size":40,"bytes":")") +
                                     Window0 + R"("}
{"event":"qtg","rl":1,"wl":2,"rb":3,"wb":50,"first_status":"0x8000000000000005","first_count":2,"status":"0x0000000000000000","count":2,"id":1,"list":[1,0]}
{"event":"sink","text":"\n[CXL] seen by the sink\n"}
{"event":"done"}
)");

struct OutcomeRow {
  // Also used as the suffix of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char *Name;
  std::string Com3;
  std::string Failure;  ///< empty: the run completed
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it, test listings and failures would show the raw bytes of the struct instead of the row's name.
void
PrintTo (const OutcomeRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

const OutcomeRow OutcomeRows[] = {
  { "Complete", Complete, "" },
  { "CrLfLineEnds", [] { std::string T = Complete; for (std::size_t I = T.find ('\n'); I != std::string::npos; I = T.find ('\n', I + 2)) T.insert (I, "\r"); return T; }(), "" },
  { "NoDone", Report (""), "the report ends before `done` (last event: start): the run did not finish (see com1.log)" },
  { "ErrorEvent", Report (R"({"event":"error","stage":"read","status":"0x800000000000000e","message":"no \\CXLPLAN.BIN"}
{"event":"done"}
)"),
    "the consumer application failed at stage read: EFI_NOT_FOUND (0x800000000000000E): no \\CXLPLAN.BIN" },
  { "LoadRefused", R"({"event":"app","version":1}
{"event":"load","status":"0x800000000000001a","pass":1}
{"event":"done"}
)",
    "LoadImage refused the image (pass 1): EFI_SECURITY_VIOLATION (0x800000000000001A)" },
  { "Empty", "", "the report is empty: the consumer application never wrote to COM3 (see com1.log)" },
  { "GarbageLine", Complete + "not json\n", "1 report line(s) are not JSON events" },
  { "NumberBeyondADouble", Complete + "{\"event\":\"timing\",\"driver\":1e400}\n", "1 report line(s) are not JSON events" },
  // Booting Linux: the kernel's StartImage must not come back, and LoadImage must take it.
  { "KernelReturned", Complete + "{\"event\":\"linux-returned\",\"status\":\"0x8000000000000001\"}\n", "the kernel returned to the application: EFI_LOAD_ERROR (0x8000000000000001)" },
  { "KernelRefused", Report (R"({"event":"linux","status":"0x800000000000000e","path":"\\EFI\\LINUX\\VMLINUZ","options":"console=ttyS0"}
{"event":"done"}
)"),
    "LoadImage refused the kernel \\EFI\\LINUX\\VMLINUZ: EFI_NOT_FOUND (0x800000000000000E)" },
};

// The fixture has no state of its own; it only gives TEST_P the type of its parameter.
class RenderOutcome : public ::testing::TestWithParam<OutcomeRow> {};

// A run counts as complete only with `done`, no error event and a loaded image; otherwise the reason is named.
TEST_P (RenderOutcome, NamesWhyARunDidNotComplete)
{
  std::ostringstream Out;
  // The path is only a label here, since the description is passed as text and nothing is read
  // from disk. The third argument is the COM2 text, left empty because these outcomes depend on
  // COM3 alone.
  RenderResult       Result = RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), GetParam ().Com3, "", Out);
  // Complete and Failure have to agree: a run is complete exactly when no reason is given. Both
  // are checked, so that a failure without a reason, or a reason on a complete run, is caught.
  EXPECT_EQ (Result.Complete, GetParam ().Failure.empty ());
  EXPECT_EQ (Result.Failure, GetParam ().Failure);
}

// The generator names each test after its row, in place of the default running index, so a row can
// be added in the middle without renaming the others.
INSTANTIATE_TEST_SUITE_P (Rows, RenderOutcome, ::testing::ValuesIn (OutcomeRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// A window is shown decoded field by field, with its bytes, and compared with the description.
TEST (RenderContent, DecodesWindowsAndNamesDevices)
{
  std::ostringstream Out;
  RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), Complete, "Boot: starting disk 2\r\n[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n", Out);
  std::string Text = Out.str ();
  // The run's name "r" is the file name of the path without its directory and extension.
  EXPECT_THAT (Text, HasSubstr ("CXL platform run: r (Platforms/r.json)"));
  EXPECT_THAT (Text, HasSubstr ("plan read: 3 records, 2 HOBs, 0 CMOS bytes (as built from the description)"));
  EXPECT_THAT (Text, HasSubstr ("base         0x0000000400000000 (16 GiB)"));
  // Ways and granularity are shown both decoded and encoded, so the output can be set against the
  // raw record as well as the description: encoded 1 is 2 ways, and encoded 1 is 512 B.
  EXPECT_THAT (Text, HasSubstr ("interleave   2 ways (encoded 1), granularity 512 B (encoded 1), arithmetic XOR"));
  EXPECT_THAT (Text, HasSubstr ("restrictions 0x0006: host-only-coherent (Type 3), volatile"));
  EXPECT_THAT (Text, HasSubstr ("targets      0x00000010 0x00000011"));
  EXPECT_THAT (Text, HasSubstr ("as described by cedt.records[0][0]"));
  // The ids come in the order of the event's list, [1,0], and the first of them is named as the
  // best.
  EXPECT_THAT (Text, HasSubstr ("dram-near (RL 1, WL 2, RB 3, WB 50): QTGs 1, 0 (best 1)"));
  // The sink text in the report begins with a line feed, yet the line is shown indented by two
  // spaces like the other image output.
  EXPECT_THAT (Text, HasSubstr ("  [CXL] seen by the sink\n"));
  EXPECT_THAT (Text, HasSubstr ("lines the images wrote to COM2: 1\n  [CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\n"));
  // The boot line comes before the first image line on COM2, so it must be gone from the output;
  // the count of 1 above would be wrong too if it were kept.
  EXPECT_THAT (Text, Not (HasSubstr ("starting disk")));
}

// The windows taken from the firmware's CEDT are shown decoded, and the
// driver's windows are compared with what QEMU's CEDT gives for the topology.
TEST (RenderContent, ShowsTheFirmwareCedtTaken)
{
  // The window is given in topology terms, and the expected record follows from them: 4096 MiB is
  // 0x100000000 bytes, granularity 256 is encoded 0, one target is encoded ways 0, and the target
  // is the host bridge's bus number, 12 = 0x0C.
  const char  Text[] = R"({ "cedt": { "from_firmware": {}, "qtg_table": [] },
    "cxl": { "host_bridges": [ { "id": "a", "bus_nr": 12 } ], "windows": [ { "size_mib": 4096, "granularity": 256, "targets": [ "a" ] } ] } })";
  // One CFMWS as it stands in an ACPI table, 40 bytes: an 8-byte head whose length field is 0x28,
  // then base, size, ways, arithmetic, reserved bytes, granularity, restrictions, QTG id and one
  // target. Numbers are little-endian, so 00 00 00 10 01 00 00 00 is base 0x110000000.
  std::string Cfmws  = "0100280000000000"
                       "0000001001000000"
                       "0000000001000000"
                       "00000000"
                       "00000000"
                       "0f000000"
                       "0c000000";
  // The length 108 is a 36-byte table header, one 32-byte CHBS and this 40-byte CFMWS. The window
  // event holds the driver's form of the same window, without the 8-byte head and with 4 more
  // bytes at the end, which makes 36. The cc bytes fill places the driver does not write, and the
  // comparison must pass over them.
  std::string Com3   = "{\"event\":\"app\",\"version\":1}\n"
                       "{\"event\":\"firmware-cedt\",\"address\":\"0x000000007f000000\",\"length\":108,\"chbs\":1,\"cfmws\":1}\n"
                       "{\"event\":\"firmware-cfmws\",\"index\":0,\"record\":0,\"slot\":0,\"bytes\":\"" +
                     Cfmws + "\"}\n"
                             "{\"event\":\"window\",\"index\":0,\"status\":\"0x0000000000000000\",\"size\":36,\"bytes\":"
                             "\"0000001001000000"
                             "0000000001000000"
                             "0000cccc"
                             "00000000"
                             "0f000000"
                             "0c000000"
                             "cccccccc\"}\n"
                             "{\"event\":\"done\"}\n";
  std::ostringstream Out;
  RenderRunReport (ParsePlatformDescription (Text, "Platforms/f.json"), Com3, "", Out);
  EXPECT_THAT (Out.str (), HasSubstr ("-- firmware's CEDT at 0x000000007f000000: 108 bytes, 1 CHBS, 1 CFMWS; the CEDT HOB's windows are taken from it\n"
                                      "  firmware CFMWS 0 -> record 0 slot 0: base 0x0000000110000000, size 0x0000000100000000 (4 GiB), 1 way(s), "
                                      "granularity 256 B, restrictions 0x000F, QTG id 0, targets 0x0000000C\n"));
  // With from_firmware the description lists no records to compare with, so the verdict names the
  // CFMWS worked out from the topology instead of a cedt.records entry.
  EXPECT_THAT (Out.str (), HasSubstr ("as described by QEMU's CFMWS for the topology, record 0 slot 0"));
}

// The CEDT the consumer built: its statuses, whether the installed table is it, and its bytes.
TEST (RenderContent, ShowsThePlatformCedt)
{
  // Builds a report whose built table stays the same while the installed bytes vary, so the two
  // renderings below can differ in the last verdict only. Length 4 matches the eight hex digits of
  // the bytes field. There is no "replaced" field here, and the wording is then the one for a
  // single firmware CEDT.
  auto Line = [] (const std::string &Installed) {
    return "{\"event\":\"app\",\"version\":1}\n{\"event\":\"cedt-table\",\"cfmws\":0,\"uninstall\":\"0x0000000000000000\","
           "\"install\":\"0x0000000000000000\",\"length\":4,\"bytes\":\"43454454\",\"installed\":\"" +
           Installed + "\"}\n{\"event\":\"done\"}\n";
  };
  std::ostringstream Ours, Other;
  RenderRunReport (ParsePlatformDescription ("{}", "Platforms/t.json"), Line ("43454454"), "", Ours);
  // Both installs report success, but the table read back is empty. The verdict must come from
  // comparing bytes, not from the install status.
  RenderRunReport (ParsePlatformDescription ("{}", "Platforms/t.json"), Line (""), "", Other);
  EXPECT_THAT (Ours.str (), HasSubstr ("-- platform CEDT built from the protocol: 0 CFMWS, 4 bytes; firmware's uninstalled EFI_SUCCESS, "
                                       "ours installed EFI_SUCCESS; the installed CEDT is ours:\n    0x00: 43454454\n"));
  EXPECT_THAT (Other.str (), HasSubstr ("the installed CEDT is NOT the one built"));
}

// How many firmware CEDTs the consumer replaced, when it was not just one.
TEST (RenderContent, CountsTheFirmwareCedtsReplaced)
{
  // Replaced is inserted without quotes, as it has to be a JSON number.
  auto Line = [] (const std::string &Replaced) {
    return "{\"event\":\"app\",\"version\":1}\n{\"event\":\"cedt-table\",\"cfmws\":0,\"replaced\":" + Replaced +
           ",\"uninstall\":\"0x0000000000000000\",\"install\":\"0x0000000000000000\",\"length\":4,\"bytes\":\"43454454\",\"installed\":\"43454454\"}\n{\"event\":\"done\"}\n";
  };
  // A count of 1 keeps the plain wording, the same as when the field is absent; 0 and 2 are
  // spelled out because they are the unusual cases. The leading "bytes; " in each text ties the
  // match to the start of that phrase.
  for (const auto &[Replaced, Shown] : std::vector<std::pair<std::string, std::string>>{ { "1", "bytes; firmware's uninstalled EFI_SUCCESS," },
                                                                                         { "2", "bytes; 2 firmware CEDTs uninstalled EFI_SUCCESS," },
                                                                                         { "0", "bytes; 0 firmware CEDTs uninstalled EFI_SUCCESS," } }) {
    std::ostringstream Out;
    RenderRunReport (ParsePlatformDescription ("{}", "Platforms/t.json"), Line (Replaced), "", Out);
    EXPECT_THAT (Out.str (), HasSubstr (Shown)) << Replaced;
  }
}

// One byte of window 0's record changed (at a hex-digit position of Window0),
// and what the comparison with the description says of it.
struct FieldCase {
  const char *Name;
  // Counted in hex digits, so it is twice the byte offset: 8 is byte 4, where the base field holds
  // 04. It has to be even, or the replacement would straddle two bytes.
  size_t      At;
  const char *Byte;
  // The start of this text also tells the test whether the run should fail, so a row that expects
  // a difference must begin with "DIFFERS".
  const char *Verdict;
};

// Each row changes one byte of a little-endian field. "Base" turns byte 4 from 04 to 05, so
// 0x400000000 becomes 0x500000000; "Restrictions" turns 0x0006 into 0x000E, which adds bit 3;
// "SecondTarget" turns 0x11 into 0x12 and leaves the first target alone.
const FieldCase FieldRows[] = {
  { "Base", 8, "05", "DIFFERS from cedt.records[0][0] in: base" },
  { "Size", 24, "05", "DIFFERS from cedt.records[0][0] in: size" },
  { "Ways", 32, "02", "DIFFERS from cedt.records[0][0] in: ways" },
  { "Arithmetic", 34, "00", "DIFFERS from cedt.records[0][0] in: arithmetic" },
  { "Granularity", 40, "02", "DIFFERS from cedt.records[0][0] in: granularity" },
  { "Restrictions", 48, "0e", "DIFFERS from cedt.records[0][0] in: restrictions" },
  { "QtgId", 52, "03", "DIFFERS from cedt.records[0][0] in: QTG id" },
  { "SecondTarget", 64, "12", "DIFFERS from cedt.records[0][0] in: targets" },
  // Bytes 18-19 are reserved, and the driver does not write them.
  { "Reserved", 36, "cc", "as described by cedt.records[0][0]" },
};

void
PrintTo (const FieldCase &Case, std::ostream *Stream)
{
  *Stream << Case.Name;
}

class RenderFieldDifference : public ::testing::TestWithParam<FieldCase> {};

// A window whose bytes differ from the description in one field says that
// field alone and fails the run; a change in bytes the driver does not write
// is no difference.
TEST_P (RenderFieldDifference, NamesTheFieldThatDiffers)
{
  std::string Other = Complete;
  std::string Bytes = Window0;
  // std::string::replace throws when given npos as its position, so the record must be found
  // before the replacement further down.
  ASSERT_NE (Other.find (Window0), std::string::npos);
  Bytes.replace (GetParam ().At, 2, GetParam ().Byte);
  // Guards the table itself: a row whose byte equals the one already there would change nothing
  // and prove nothing.
  ASSERT_NE (Bytes, Window0);
  Other.replace (Other.find (Window0), Bytes.size (), Bytes);
  std::ostringstream Out;
  RenderResult       Result = RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), Other, "", Out);
  // The added line end matters: a second field listed after the first would come before it, so the
  // match fails unless this field is the only one named.
  EXPECT_THAT (Out.str (), HasSubstr (std::string (GetParam ().Verdict) + "\n"));
  // rfind with position 0 looks only at the start of the text, so this is a starts-with test.
  const bool Differs = std::string (GetParam ().Verdict).rfind ("DIFFERS", 0) == 0;
  EXPECT_EQ (Result.Failure, Differs ? "window 0: the protocol's record " + std::string (GetParam ().Verdict) : std::string ());
  EXPECT_EQ (Result.Complete, !Differs);
}

INSTANTIATE_TEST_SUITE_P (Fields, RenderFieldDifference, ::testing::ValuesIn (FieldRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// Complete with its window record's bytes replaced by Bytes (the window is report line 8).
std::string
WithWindowBytes (const std::string &Bytes)
{
  std::string Text = Complete;
  return Text.replace (Text.find (Window0), std::strlen (Window0), Bytes);
}

// Far beyond the limit of 8 levels named in the message, and long enough to need shortening when
// shown. It has to be defined before DamageRows, which copies it while being initialised.
const std::string Deep (200000, '[');

struct DamageRow {
  const char              *Name;
  std::string              Com3;
  std::vector<std::string> Shown;    ///< lines of the output
  std::string              Failure;  ///< empty: the run completed
};

void
PrintTo (const DamageRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// Line numbers follow from the builders: 5 is the first line after Report's opening, 8 the window
// and 12 the first line after Complete. The strings holding a NUL need explicit lengths, as a
// constructor from a plain pointer would stop there: 17 + 1 + 16 + 1 = 35, and 16 + 1 + 1 = 18.
// When `done` is missing, that reason is given instead of the bad line, and a `done` followed by a
// NUL does not count. With both kinds of damage, the reasons are joined, non-JSON lines first.
const DamageRow DamageRows[] = {
  { "BadHexInWindow", WithWindowBytes ("zz00"), { "  window 0: size query EFI_BUFFER_TOO_SMALL (0x8000000000000005), needs 40 bytes; fetch EFI_SUCCESS\n"
                                                  "    (bytes damaged on report line 8: character 0 is not a hex digit)\n",
                                                  "-- report line 8 has a damaged field: bytes: character 0 is not a hex digit\n" },
    "1 report line(s) have a damaged field" },
  { "OddHexInWindow", WithWindowBytes ("000"), { "    (bytes damaged on report line 8: 3 hex digits, an odd count)\n", "-- report line 8 has a damaged field: bytes: 3 hex digits, an odd count\n" }, "1 report line(s) have a damaged field" },
  { "BadHexInHostData", Report ("{\"event\":\"hostdata\",\"found\":true,\"address\":\"0x1000\",\"bytes\":\"3a4g\"}\n{\"event\":\"done\"}\n"), { "  built by the driver from the host-data HOBs; bytes damaged on report line 5: character 3 is not a hex digit\n", "-- report line 5 has a damaged field: bytes: character 3 is not a hex digit\n" }, "1 report line(s) have a damaged field" },
  { "DeepNesting", Complete + Deep + "\n", { "-- report line 12 is not a JSON event (nested deeper than 8 levels): " + Deep.substr (0, 200) + "... (200000 bytes)\n" }, "1 report line(s) are not JSON events" },
  { "DeepInsideAnEvent", Complete + "{\"event\":\"later\",\"x\":" + Deep + "\n", { "-- report line 12 is not a JSON event (nested deeper than 8 levels): {\"event\":\"later\",\"x\":[[[" }, "1 report line(s) are not JSON events" },
  { "TruncatedLine", Complete + "{\"event\":\"size\",\"ind\n", { "-- report line 12 is not a JSON event (not valid JSON: parse error at line 1, column 21: syntax error while parsing object key - "
                                                                 "invalid string: missing closing quote; last read: '\"ind'; expected string literal): {\"event\":\"size\",\"ind\n" },
    "1 report line(s) are not JSON events" },
  { "TruncatedBeforeDone", Report ("{\"event\":\"protocol\",\"fou"), { "-- report line 5 is not a JSON event (not valid JSON: " }, "the report ends before `done` (last event: start): the run did not finish (see com1.log)" },
  // Noise from the port is shown byte by byte, never written to the terminal as it came.
  { "NoiseBytes", Complete + "\x1b[2J\x01\xff ok\n", { "-- report line 12 is not a JSON event (not valid JSON: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<U+001B>'): \\x1b[2J\\x01\\xff ok\n" }, "1 report line(s) are not JSON events" },
  // The JSON library's lexer stops at a NUL byte; the line is still not JSON.
  { "NulAfterAnEvent", Complete + std::string ("{\"event\":\"later\"}\0{\"event\":\"done\"}\n", 35), { "-- report line 12 is not a JSON event (not valid JSON: a NUL byte at offset 17): {\"event\":\"later\"}\\x00{\"event\":\"done\"}\n" }, "1 report line(s) are not JSON events" },
  { "DoneThenNul", Report (std::string ("{\"event\":\"done\"}\0\n", 18)), { "-- report line 5 is not a JSON event (not valid JSON: a NUL byte at offset 16): {\"event\":\"done\"}\\x00\n" }, "the report ends before `done` (last event: start): the run did not finish (see com1.log)" },
  { "NotAnEvent", Complete + "[1, 2]\n{\"event\": 7}\n", { "-- report line 12 is not a JSON event (no \"event\" string): [1, 2]\n", "-- report line 13 is not a JSON event (no \"event\" string): {\"event\": 7}\n" }, "2 report line(s) are not JSON events" },
  { "BothKinds", WithWindowBytes ("zz") + "not json\n", { "-- report line 8 has a damaged field: bytes: character 0 is not a hex digit\n-- report line 12 is not a JSON event" }, "1 report line(s) are not JSON events; 1 report line(s) have a damaged field" },
  // An event of a later report version is no damage: it is shown as it is.
  { "UnknownEvent", Report ("{\"event\":\"later\",\"a\":1,\"b\":[1,\"x\"],\"c\":\"text\"}\n{\"event\":\"done\"}\n"), { "-- later: a=1 b=[1,\"x\"] c=text\n-- done\n" }, "" },
};

class RenderDamage : public ::testing::TestWithParam<DamageRow> {};

// A damaged COM3 line is named by its line number and the rest is still shown; the run then counts as incomplete.
TEST_P (RenderDamage, NamesTheLineAndGoesOn)
{
  std::ostringstream Out;
  // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its own,
  // and the result is needed after it.
  RenderResult       Result;
  ASSERT_NO_THROW (Result = RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), GetParam ().Com3, "[CXL] one\n", Out));
  for (const std::string &Line : GetParam ().Shown) {
    EXPECT_THAT (Out.str (), HasSubstr (Line));
  }
  // The COM2 part does not depend on the COM3 lines, so finding it shows that rendering went on
  // past the damage to the other parts.
  EXPECT_THAT (Out.str (), HasSubstr ("-- lines the images wrote to COM2: 1\n  [CXL] one\n"));
  EXPECT_EQ (Result.Failure, GetParam ().Failure);
  EXPECT_EQ (Result.Complete, GetParam ().Failure.empty ());
}

INSTANTIATE_TEST_SUITE_P (Rows, RenderDamage, ::testing::ValuesIn (DamageRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// Memory types print by their UEFI names with the number; unnamed ones by number.
TEST (RenderDecode, MemoryTypes)
{
  // 15 is the last type with a name and 16 the first without. The final row needs more than 31
  // bits and must come out as a positive decimal number.
  const std::pair<uint64_t, const char *> Rows[] = {
    { 0, "EfiReservedMemoryType (0)" },
    { 4, "EfiBootServicesData (4)" },
    { 5, "EfiRuntimeServicesCode (5)" },
    { 7, "EfiConventionalMemory (7)" },
    { 15, "EfiUnacceptedMemoryType (15)" },
    { 16, "type 16" },
    { 0x80000000, "type 2147483648" },
  };
  for (const auto &[Type, Text] : Rows) {
    EXPECT_EQ (DecodeMemoryType (Type), Text) << Type;
  }
}

// The timing ratio is the driver's ticks over the mean of the two do-nothing runs, two decimals.
TEST (RenderDecode, TimingRatio)
{
  // The arguments are the first do-nothing run, the driver and the second do-nothing run: the mean
  // of 100 and 200 is 150, and 450 / 150 = 3.00.
  EXPECT_EQ (TimingRatio (100, 450, 200), "3.00");
  // The mean is 1.5, which must not be cut to 1; 1 / 1.5 = 0.666..., so this ratio is rounded,
  // unlike the sizes in HumanBytes.
  EXPECT_EQ (TimingRatio (1, 1, 2), "0.67");
  EXPECT_EQ (TimingRatio (1809840, 10125090, 1310358), "6.49");
  // Both do-nothing runs are zero, so there is no mean to divide by and a text is given in place
  // of a number.
  EXPECT_EQ (TimingRatio (0, 5, 0), "n/a");
  // The sum of the two runs does not fit in 64 bits. If it wrapped to 2^64 - 2, the mean would be
  // halved and the ratio would read 2.00.
  EXPECT_EQ (TimingRatio (UINT64_MAX, UINT64_MAX, UINT64_MAX), "1.00");
}

struct HostDataRow {
  const char              *Name;
  std::string              Event;  ///< the hostdata event
  std::vector<std::string> Shown;  ///< lines the rendering holds
};

void
PrintTo (const HostDataRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// The end address is the start plus 0x3000 less 1: 0x0F655000 gives 0x0F657FFF. Whether the block
// lies below 4 GiB depends on that last byte, so a block that starts below the limit and crosses
// it gets NO. The count of reported bytes comes from the hex text, eight digits being 4 bytes, and
// with none the "first ones" part is left out. NoDescriptor has no memory_type field, which gives
// "unknown" rather than type 0.
const HostDataRow HostDataRows[] = {
  { "BuiltBelow4GiB",
    R"({"event":"hostdata","found":true,"preinstalled":false,"address":"0x000000000f655000","memory_type":5,"in_one_descriptor":true,"bytes":"3a41484f"})",
    { "-- host-data block: found at 0x000000000F655000, its 0x3000 bytes end at 0x000000000F657FFF: below 4 GiB yes\n",
      "  memory type EfiRuntimeServicesCode (5), all 0x3000 bytes in that descriptor: yes\n",
      "  built by the driver from the host-data HOBs; 4 of its 11827 filled bytes reported, first ones: 3a 41 48 4f\n" } },
  // 0xFFFFF000 + 0x3000 - 1 = 0x100001FFF.
  { "CrossingFourGiB",
    R"({"event":"hostdata","found":true,"preinstalled":false,"address":"0x00000000fffff000","memory_type":5,"in_one_descriptor":false,"bytes":""})",
    { "found at 0x00000000FFFFF000, its 0x3000 bytes end at 0x0000000100001FFF: below 4 GiB NO\n",
      "all 0x3000 bytes in that descriptor: no\n", "0 of its 11827 filled bytes reported\n" } },
  { "Preinstalled",
    R"({"event":"hostdata","found":true,"preinstalled":true,"address":"0x000000000deb2018","memory_type":4,"in_one_descriptor":true,"bytes":""})",
    { "memory type EfiBootServicesData (4)", "  the block the application installed, reused by the driver (nothing built)\n" } },
  { "NoDescriptor",
    R"({"event":"hostdata","found":true,"preinstalled":false,"address":"0x0000000000001000","in_one_descriptor":false,"bytes":""})",
    { "  memory type unknown: no memory-map descriptor holds the address\n" } },
  { "NotFound", R"({"event":"hostdata","found":false,"preinstalled":false,"address":"0x0000000000000000","in_one_descriptor":false,"bytes":""})", { "-- host-data block: not found (no image installed the host-data protocol)\n" } },
};

class RenderHostData : public ::testing::TestWithParam<HostDataRow> {};

// The host-data block is shown with its address, whether it lies below 4 GiB, its memory type and who built it.
TEST_P (RenderHostData, ShowsWhereTheBlockLies)
{
  std::ostringstream Out;
  RenderResult       Result = RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), Report (GetParam ().Event + "\n{\"event\":\"done\"}\n"), "", Out);
  // None of these states fails the run, not even a block that was not found or one that crosses 4
  // GiB; they are only shown.
  EXPECT_TRUE (Result.Complete) << Result.Failure;
  for (const std::string &Line : GetParam ().Shown) {
    EXPECT_THAT (Out.str (), HasSubstr (Line));
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, RenderHostData, ::testing::ValuesIn (HostDataRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// The timing event shows the three tick counts and the ratio of the driver to the do-nothing runs.
TEST (RenderContent, ShowsTheTimingRatio)
{
  std::ostringstream Out;
  RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), Report (R"({"event":"timing","noop_before":100,"driver":450,"noop_after":200}
{"event":"done"}
)"),
                   "", Out);
  EXPECT_THAT (Out.str (), HasSubstr ("-- start-up time in time-stamp counter ticks: do-nothing driver 100, this driver 450, do-nothing driver again 200\n"
                                      "  this driver / mean of the do-nothing runs: 3.00\n"));
}

// A report that also times the firmware-work image shows its ratios and LoadImage alone.
TEST (RenderContent, ShowsTheFirmwareWorkRatios)
{
  std::ostringstream Out;
  // The two raw strings join into a single event line, since the first ends without a line feed. A
  // line break between them would split the JSON object and leave two damaged lines.
  RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), Report (R"({"event":"timing","noop_before":100,"driver":450,"noop_after":200,"firmware_work":300,)"
                                                                                       R"("noop_before_load":90,"driver_load":95,"noop_after_load":91,"firmware_work_load":92}
{"event":"done"}
)"),
                   "", Out);
  // The do-nothing mean is 150, so the firmware-work image gets 300 / 150 = 2.00 and the driver
  // against it 450 / 300 = 1.50. LoadImage times are listed with the second do-nothing run last,
  // which is not the order of the fields in the event.
  EXPECT_THAT (Out.str (), HasSubstr ("  this driver / mean of the do-nothing runs: 3.00\n"
                                      "  firmware-work driver (the driver's firmware calls only): 300 ticks; / mean of the do-nothing runs: 2.00;"
                                      " this driver / firmware-work driver: 1.50\n"
                                      "  LoadImage alone: do-nothing driver 90, this driver 95, firmware-work driver 92, do-nothing driver again 91\n"));
}

struct AssertRow {
  const char *Name;
  std::string Com2;
  unsigned    Breakpoints;
  std::string Shown;
};

void
PrintTo (const AssertRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// Three lines begin with ASSERT, but the expected count is 2: the ASSERT_EFI_ERROR line is not
// counted as a report of its own, only the two that go on with a bracketed name.
const std::string TwoAsserts = "BdsDxe: starting\r\n\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"
                               "ASSERT [CxlPlatformDevice] a.cpp(29): x\r\nASSERT [CxlPlatformDevice] b.cpp(7): y\r\n[CXL] line\r\n";

// The first two rows render the same input and look for different lines of it. In the others the
// count from COM2 is set against the event's: 2 against 3 adds the remark that they differ, while
// 0 against 0 is still printed, so a run without assertions says so.
const AssertRow AssertRows[] = {
  { "AsManyAsBreakpoints", TwoAsserts, 2, "-- breakpoints caught and returned from: 2\n" },
  { "Counted", TwoAsserts, 2, "-- assertion reports on COM2: 2, breakpoints caught: 2\n" },
  { "Differ", TwoAsserts, 3, "-- assertion reports on COM2: 2, breakpoints caught: 3 (they differ)\n" },
  { "None", "[CXL] line\r\n", 0, "-- assertion reports on COM2: 0, breakpoints caught: 0\n" },
};

class RenderAsserts : public ::testing::TestWithParam<AssertRow> {};

// The breakpoint count is shown, and set against the assertion reports on COM2.
TEST_P (RenderAsserts, CountsAssertionReportsAgainstBreakpoints)
{
  std::ostringstream Out;
  // The breakpoint count reaches the renderer through COM3 and the assertion texts through COM2,
  // so this comparison needs both ports' output from the same run.
  RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), Report (R"({"event":"breakpoints","count":)" + std::to_string (GetParam ().Breakpoints) + "}\n{\"event\":\"done\"}\n"), GetParam ().Com2, Out);
  EXPECT_THAT (Out.str (), HasSubstr (GetParam ().Shown));
}

INSTANTIATE_TEST_SUITE_P (Rows, RenderAsserts, ::testing::ValuesIn (AssertRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// The kernel's load is shown with its path and options, held against the
// plan's command line; a kernel that returned is shown after done.
TEST (RenderContent, ShowsTheKernelLoad)
{
  std::ostringstream Out;
  // The description sets no kernel command line, so the options in the event cannot match it and
  // the output has to say so. The return event is placed after `done`, which shows that events
  // after `done` are still rendered.
  RenderRunReport (ParsePlatformDescription (Description, "Platforms/r.json"), Report (R"({"event":"linux","status":"0x0000000000000000","path":"\\EFI\\LINUX\\VMLINUZ","options":"console=ttyS0"}
{"event":"done"}
{"event":"linux-returned","status":"0x0000000000000000"}
)"),
                   "", Out);
  EXPECT_THAT (Out.str (), HasSubstr ("-- Linux kernel \\EFI\\LINUX\\VMLINUZ: LoadImage EFI_SUCCESS\n"
                                      "  load options: console=ttyS0 (NOT the plan's command line)\n"
                                      "-- done\n"
                                      "-- the kernel returned to the application: EFI_SUCCESS\n"));
}

// The plan counts shown include the start-up inputs the description gives.
TEST (RenderContent, PlanCountsIncludeStartUpInputs)
{
  // The null entry in the sections list stands for a section that is not given, between two that
  // are, so the expected counts also cover a gap in the list.
  const char         WithInputs[] = R"({ "timer_frequency_hz": 1, "system_info": true, "static_pointer_table": { "size": 8 },
    "host_data": { "sections": [ { "pattern": 1 }, null, { "pattern": 3 } ] }, "host_data_preinstalled": { "pattern": 0 },
    "consumer": { "time_against_noop": true } })";
  std::ostringstream Out;
  RenderRunReport (ParsePlatformDescription (WithInputs, "Platforms/i.json"), R"({"event":"app","version":1}
{"event":"plan","records":7,"hobs":4,"cmos":0}
{"event":"done"}
)",
                   "", Out);
  // The numbers merely repeat the plan event; the words in parentheses are the real check, as they
  // say that the counts agree with those worked out from the description.
  EXPECT_THAT (Out.str (), HasSubstr ("plan read: 7 records, 4 HOBs, 0 CMOS bytes (as built from the description)"));
}

}  // namespace
