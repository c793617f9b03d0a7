/** @file
  The run harness's readers over input that is not what it should be: a
  JSON number beyond a double (which the JSON library reports with an
  exception other than its parse error), bytes that are not hex, nesting
  deep enough to overflow a recursive walk, a NUL byte (where the library's
  lexer stops reading) before any of these: each is refused or passed over
  like any other malformed input, never let out as an exception or a crash.
**/
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Description/PlatformDescription.h"
#include "ConsumerReport/ConsumerReportReader.h"

namespace {

using namespace CxlPlatformTool;

struct ReportCase {
  const char *Name;
  std::string Com3;
};

const std::string Deep = std::string (100000, '[') + std::string (100000, ']');

class ReportInputTest : public ::testing::TestWithParam<ReportCase> {};

// A COM3 line that is not a JSON event is an unreadable line of the report,
// whatever is wrong with it.
TEST_P (ReportInputTest, MalformedLineDoesNotEscape)
{
  const PlatformDescription D = ParsePlatformDescription ("{}", "report.json");
  std::ostringstream        Out;
  EXPECT_NO_THROW (RenderRunReport (D, GetParam ().Com3, "", Out));
}

INSTANTIATE_TEST_SUITE_P (
  Lines,
  ReportInputTest,
  ::testing::Values (
    ReportCase{ "NotJson", "{\"event\":\"start\"}\nnot json\n" },
    ReportCase{ "NumberBeyondDouble", "{\"event\":\"start\"}\n1e400\n" },
    ReportCase{ "EventWithNumberBeyondDouble", "{\"event\":\"start\", \"ticks\": 1e400}\n" },
    ReportCase{ "WindowBytesNotHex", "{\"event\":\"window\",\"index\":0,\"bytes\":\"zz00\"}\n" },
    ReportCase{ "HostDataBytesNotHex", "{\"event\":\"hostdata\",\"found\":true,\"bytes\":\"0g\"}\n" },
    ReportCase{ "DeepLine", Deep + "\n" },
    ReportCase{ "DeepFieldOfAnUnknownEvent", "{\"event\":\"later\",\"x\":" + Deep + "}\n" },
    ReportCase{ "DeepAfterANul", std::string ("{\"event\":\"start\"}\0", 18) + Deep + "\n" }
  ),
  [] (const ::testing::TestParamInfo<ReportCase> &Info) { return std::string (Info.param.Name); }
);

struct DescriptionCase {
  const char *Name;
  std::string Text;
};

class DescriptionInputTest : public ::testing::TestWithParam<DescriptionCase> {};

// A description that is not valid JSON is refused with a DescriptionError
// naming the file.
TEST_P (DescriptionInputTest, RefusedWithDescriptionError)
{
  try {
    ParsePlatformDescription (GetParam ().Text, "bad.json");
    ADD_FAILURE () << "accepted";
  } catch (const DescriptionError &Error) {
    EXPECT_EQ (std::string (Error.what ()).rfind ("bad.json: ", 0), 0u) << Error.what ();
  } catch (const std::exception &Error) {
    ADD_FAILURE () << "not a DescriptionError: " << Error.what ();
  }
}

INSTANTIATE_TEST_SUITE_P (
  Texts,
  DescriptionInputTest,
  ::testing::Values (
    DescriptionCase{ "Truncated", "{ \"summary\": " },
    DescriptionCase{ "NumberBeyondDouble", "{ \"timer_frequency_hz\": 1e400 }" },
    DescriptionCase{ "NegativeBeyondDouble", "{ \"summary\": -1e400 }" },
    DescriptionCase{ "DeepSize", "{\"static_pointer_table\":{\"size\":" + Deep + "}}" },
    DescriptionCase{ "DeepUnknownKey", "{\"x\":" + Deep + "}" },
    DescriptionCase{ "NulAfterTheObject", std::string ("{}\0", 3) + "{\"x\":" + Deep + "}" }
  ),
  [] (const ::testing::TestParamInfo<DescriptionCase> &Info) { return std::string (Info.param.Name); }
);

}  // namespace
