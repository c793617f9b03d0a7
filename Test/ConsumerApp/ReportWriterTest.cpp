/** @file
  The report writer: each field kind's exact text, and every byte of a line
  on each report channel, opened once before the first.
**/
#include "ConsumerAppDoubles.h"

#include "ConsumerReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace ConsumerAppDoubles;

struct Case {
  const char            *Name;
  std::function<void ()> Fields;
  std::string            Line;
};

std::ostream &
operator<< (std::ostream &Out, const Case &C)
{
  return Out << C.Name;
}

const CHAR8  Escaped[] = "q\"b\\n\nr\rt\t\x01\x7F\x80\xFF";
const UINT8  Bytes[]   = { 0x00, 0x0F, 0xA0, 0xFF };
const UINT16 Ids[]     = { 0, 7, 65535 };

const Case Cases[] = {
  { "no field", [] {}, R"({"event":"e"})"
                       "\n" },
  { "number", [] { ReportNumber ("n", 18446744073709551615ULL); }, R"({"event":"e","n":18446744073709551615})"
                                                                   "\n" },
  { "hex64", [] { ReportHex64 ("s", 0x8000000000000005ULL); }, R"({"event":"e","s":"0x8000000000000005"})"
                                                               "\n" },
  { "hex64 zero", [] { ReportHex64 ("s", 0); }, R"({"event":"e","s":"0x0000000000000000"})"
                                                "\n" },
  { "bools", [] { ReportBool ("t", TRUE); ReportBool ("f", FALSE); }, R"({"event":"e","t":true,"f":false})"
                     "\n" },
  // Quote, backslash and the usual controls by name; other controls and bytes above 0x7E as \u00XX.
  { "text escaped", [] { ReportText ("x", Escaped, sizeof (Escaped) - 1); },
    R"({"event":"e","x":"q\"b\\n\nr\rt\t\u0001\u007f\u0080\u00ff"})"
    "\n" },
  { "text with a NUL inside", [] { ReportText ("x", "a\0b", 3); }, R"({"event":"e","x":"a\u0000b"})"
                                                                   "\n" },
  { "string", [] { ReportString ("x", "plain"); }, R"({"event":"e","x":"plain"})"
                                                   "\n" },
  { "bytes", [] { ReportBytes ("b", Bytes, sizeof (Bytes)); }, R"({"event":"e","b":"000fa0ff"})"
                                                               "\n" },
  { "no bytes", [] { ReportBytes ("b", nullptr, 0); }, R"({"event":"e","b":""})"
                                                       "\n" },
  { "number list", [] { ReportNumberList ("l", Ids, 3); }, R"({"event":"e","l":[0,7,65535]})"
                                                           "\n" },
  { "empty list", [] { ReportNumberList ("l", Ids, 0); }, R"({"event":"e","l":[]})"
                                                          "\n" },
};

class ReportWriter : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown () override { Reset (); }
};

// Each field kind is written as REPORT.md gives it, and both channels get the same bytes.
TEST_P (ReportWriter, WritesTheFieldOnEveryChannel)
{
  ReportBegin ("e");
  GetParam ().Fields ();
  ReportEnd ();
  EXPECT_EQ (gChannelText[0], GetParam ().Line);
  EXPECT_EQ (gChannelText[1], GetParam ().Line);
}

INSTANTIATE_TEST_SUITE_P (Fields, ReportWriter, ::testing::ValuesIn (Cases));

class ReportChannels : public ::testing::Test {
 protected:
  void TearDown () override { Reset (); }
};

// ReportInit opens each channel once and writes nothing; an error line is one whole line.
TEST_F (ReportChannels, OpenedOnceThenWrittenAlike)
{
  ReportInit ();
  EXPECT_EQ (gChannelOpens[0], 1);
  EXPECT_EQ (gChannelOpens[1], 1);
  EXPECT_EQ (gChannelText[0], "");
  ReportError ("open", 0x800000000000000EULL, "cannot open \\CxlPlatformDevice.efi on the boot volume");
  const std::string Line =
    R"({"event":"error","stage":"open","status":"0x800000000000000e","message":"cannot open \\CxlPlatformDevice.efi on the boot volume"})"
    "\n";
  EXPECT_EQ (gChannelText[0], Line);
  EXPECT_EQ (gChannelText[1], Line);
}

}  // namespace
