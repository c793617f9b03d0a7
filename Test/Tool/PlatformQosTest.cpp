/** @file
  Linux 6.12's QoS classes against the driver's QTG answers: the report of
  a boot of Platforms/cxl-qos.json on the CXL platform for QEMU (its lines
  as the init wrote them), with one thing changed a row. The answers are
  the driver's own, from its host build on the emulated platform.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <DriverQtgAnswer.h>
#include <LinuxReport/LinuxReport.h>
#include <Description/PlatformDescription.h>
#include <PlatformBoot/PlatformQos.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace CxlPlatformTool;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// What the init reported of QoS in that boot (the other lines play no part).
const std::vector<std::string> Booted = {
  R"({"kind":"memdev","pci":"0000:0d:00.0","host_bridge":"12","pmem_size":"0x10000000","ram_size":"0x0","endpoint":"yes"})",
  R"({"kind":"memdev","pci":"0000:df:00.0","host_bridge":"222","pmem_size":"0x10000000","ram_size":"0x0","endpoint":"yes"})",
  R"({"kind":"memdev","pci":"0000:79:00.0","host_bridge":"120","pmem_size":"0x10000000","ram_size":"0x0","endpoint":"yes"})",
  R"({"kind":"memdev","pci":"0000:3d:00.0","host_bridge":"60","pmem_size":"0x10000000","ram_size":"0x0","endpoint":"yes"})",
  R"({"kind":"memdev-qos","pci":"0000:0d:00.0","qos_class":"3"})",
  R"({"kind":"memdev-qos","pci":"0000:df:00.0","qos_class":null})",
  R"({"kind":"memdev-qos","pci":"0000:79:00.0","qos_class":null})",
  R"({"kind":"memdev-qos","pci":"0000:3d:00.0","qos_class":"1"})",
  R"({"kind":"decoder-qos","name":"decoder0.0","qos_class":"3"})",
  R"({"kind":"decoder-qos","name":"decoder0.1","qos_class":"1"})",
  R"({"kind":"decoder-qos","name":"decoder0.2","qos_class":"0"})",
  R"({"kind":"decoder-qos","name":"decoder0.3","qos_class":"0"})",
  R"({"kind":"acpi-debug","text":"\"CXLM _DSM RL 218108 WL 218218 RB 50 WB 25 ids 3 2 1 0\""})",
  R"({"kind":"acpi-debug","text":"\"CXLM _DSM RL 218108 WL 218218 RB 250 WB 240 ids\""})",
  R"({"kind":"acpi-debug","text":"\"CXLM _DSM RL 218108 WL 218218 RB 100 WB 50 ids 2 1 0\""})",
  R"({"kind":"acpi-debug","text":"\"CXLM _DSM RL 218108 WL 218218 RB 200 WB 100 ids 1 0\""})",
  R"({"kind":"qos-log","text":"[    2.391641] cxl_pci 0000:0d:00.0: DSMAS: dpa: 0x0 qos: 3 read_bw: 50 write_bw 25 read_lat: 218108 write_lat: 218218"})",
  R"({"kind":"qos-log","text":"[    2.415537] cxl_port endpoint6: Failed to do perf coord calculations."})",
  R"({"kind":"qos-log","text":"[    2.439428] cxl_pci 0000:79:00.0: DSMAS: dpa: 0x0 qos: 2 read_bw: 100 write_bw 50 read_lat: 218108 write_lat: 218218"})",
  R"({"kind":"qos-log","text":"[    2.463298] cxl_pci 0000:3d:00.0: DSMAS: dpa: 0x0 qos: 1 read_bw: 200 write_bw 100 read_lat: 218108 write_lat: 218218"})",
};

// The driver's own answers, from its host build.
const QtgAnswerer Driver = CxlTest::DriverQtgIdsFor<QosInput>;

// What one run of CheckQosClasses leaves behind. Failing decides pass or fail, while Text shows
// how each class was reached (input, ids, window), so a test can tell a right verdict from one
// reached on the wrong input.
struct Verdict {
  std::string              Text;
  std::vector<std::string> Failing;
};

// Runs the whole path a real report takes, from JSON text through ParseLinuxReport to
// CheckQosClasses. Answerer is the seam: by default the ids come from the driver's host build, and
// a test can pass a lambda to stand in for a driver that answers otherwise.
Verdict
Check (const std::vector<std::string> &Lines, const PlatformDescription &D, const QtgAnswerer &Answerer = Driver)
{
  std::string Text;
  // The report is one JSON object a line, so each entry needs its own newline, the last one
  // included.
  for (const std::string &Line : Lines) {
    Text += Line + "\n";
  }
  std::ostringstream Out;
  Verdict            V;
  V.Failing = CheckQosClasses (D, ParseLinuxReport (Text), Answerer, Out);
  // Out is filled during the call above, so the text has to be taken after it returns.
  V.Text    = Out.str ();
  return V;
}

// Reads the shipped description afresh and returns it by value, so a test may change its copy (as
// the 6.1 case does with LinuxKernel) without touching another test's.
PlatformDescription
Qos ()
{
  return LoadPlatformDescription (std::string (CXL_REPO_ROOT) + "/Platforms/cxl-qos.json");
}

// Works on its own copy of the lines, so Booted stays as it is for the next row. Each line that
// holds From has its first occurrence changed. A From that no line holds gives the lines back
// unchanged, and the row then fails because the failure it expects does not appear.
std::vector<std::string>
Replace (std::vector<std::string> Lines, const std::string &From, const std::string &To)
{
  for (std::string &Line : Lines) {
    if (Line.find (From) != std::string::npos) {
      Line.replace (Line.find (From), From.size (), To);
    }
  }
  return Lines;
}

// The boot as it was: each device's input, the driver's ids, why, Linux's class.
TEST (PlatformQos, TheBootAgreesWithTheDriver)
{
  Verdict V = Check (Booted, Qos ());
  // ElementsAre without arguments matches an empty list and prints the unexpected failures when
  // there are some.
  EXPECT_THAT (V.Failing, ElementsAre ());
  EXPECT_THAT (V.Text, HasSubstr ("-- QoS classes: Linux's against the driver's GetQtqId over the QTG table of 4 groups\n"));
  // The chain for one device: bandwidths 50 and 25 give ids 3 2 1 0, window 0 over bridge 12
  // carries id 3, the first of them, and so the expected class is 3, which Linux reported.
  EXPECT_THAT (V.Text, HasSubstr ("  memory device 0000:0d:00.0 (host bridge 12): RL 218108 ps, WL 218218 ps, RB 50 MB/s, WB 25 MB/s; the driver's ids 3 2 1 0; "
                                  "window 0 over its bridge has QTG id 3; Linux's class 3\n"));
  EXPECT_THAT (V.Text, HasSubstr ("  memory device 0000:3d:00.0 (host bridge 60): RL 218108 ps, WL 218218 ps, RB 200 MB/s, WB 100 MB/s; the driver's ids 1 0; "
                                  "window 1 over its bridge has QTG id 1; Linux's class 1\n"));
  // The first id decides here. The driver answers 2 1 0, no window over bridge 120 carries 2, and
  // the device is expected to have no class; the later ids 1 and 0 are not tried in its place.
  // Linux's null therefore agrees.
  EXPECT_THAT (V.Text, HasSubstr ("  memory device 0000:79:00.0 (host bridge 120): RL 218108 ps, WL 218218 ps, RB 100 MB/s, WB 50 MB/s; the driver's ids 2 1 0; "
                                  "no window over its bridge has QTG id 2, so no class; Linux's class absent\n"));
  // No DSMAS line names it: the one _DSM call no device claims is its.
  EXPECT_THAT (V.Text, HasSubstr ("  memory device 0000:df:00.0 (host bridge 222): RL 218108 ps, WL 218218 ps, RB 250 MB/s, WB 240 MB/s; the driver's ids none; "
                                  "no group carries it, so no class; Linux's class absent\n"));
  // The _DSM calls are listed apart from the devices. A call answered with no ids counts as an
  // answer of none, which the driver must give as well, and not as a call without an answer.
  EXPECT_THAT (V.Text, HasSubstr ("  _DSM RL 218108 ps, WL 218218 ps, RB 250 MB/s, WB 240 MB/s: ids none; the driver's: none\n"));
  EXPECT_THAT (V.Text, HasSubstr ("  root decoder decoder0.1: qos_class 1, window 1's QTG id 1\n"));
}

// Each row changes one thing Linux reported; the verdict names it.
TEST (PlatformQos, EachDisagreementFails)
{
  // Each row changes Linux's side or the platform's _DSM text, while the driver's answers stay the
  // same, so the expected value in each message comes from the untouched boot. The last row passes
  // no lines at all: without a device's class there is nothing to compare, and that has to fail
  // instead of passing empty.
  const struct {
    const char              *Name;
    std::vector<std::string> Lines;
    std::string              Failure;
  } Rows[] = {
    { "another class", Replace (Booted, R"("0000:0d:00.0","qos_class":"3")", R"("0000:0d:00.0","qos_class":"2")"),
      "memory device 0000:0d:00.0: Linux's QoS class is 2, the driver's answer gives 3" },
    { "a class no window carries", Replace (Booted, R"("0000:79:00.0","qos_class":null)", R"("0000:79:00.0","qos_class":"2")"),
      "memory device 0000:79:00.0: Linux's QoS class is 2, the driver's answer gives none" },
    { "no class where a window carries it", Replace (Booted, R"("0000:3d:00.0","qos_class":"1")", R"("0000:3d:00.0","qos_class":null)"),
      "memory device 0000:3d:00.0: Linux's QoS class is absent, the driver's answer gives 1" },
    { "a class with no group passing", Replace (Booted, R"("0000:df:00.0","qos_class":null)", R"("0000:df:00.0","qos_class":"0")"),
      "memory device 0000:df:00.0: Linux's QoS class is 0, the driver's answer gives none" },
    { "the _DSM's own answer", Replace (Booted, "WB 100 ids 1 0", "WB 100 ids 2 1 0"),
      "the platform's _DSM answered ids 2 1 0 for RL 218108 ps, WL 218218 ps, RB 200 MB/s, WB 100 MB/s, the driver 1 0" },
    { "a decoder's class", Replace (Booted, R"("decoder0.1","qos_class":"1")", R"("decoder0.1","qos_class":"0")"),
      "root decoder decoder0.1: qos_class 0, but window 1 has QTG id 1" },
    { "no device's class", {}, "Linux reported no memory device's QoS class (a kernel without them, or no memory device bound)" },
  };
  for (const auto &Row : Rows) {
    Verdict V = Check (Row.Lines, Qos ());
    // Contains leaves room for further failures that follow from the same change; the row fixes
    // just the one it is about.
    EXPECT_THAT (V.Failing, ::testing::Contains (Row.Failure)) << Row.Name << "\n"
                                                               << V.Text;
  }
}

// Two devices without a DSMAS line: which unclaimed call is whose cannot
// be told, and is not guessed.
TEST (PlatformQos, AnUnknownInputIsNotGuessed)
{
  // The boot has four _DSM calls and three DSMAS lines, which leaves one call for 0000:df:00.0.
  // With the DSMAS line of 0000:79:00.0 gone, two calls (RB 250 and RB 100) face two devices, and
  // matching by elimination no longer works for either of them.
  std::vector<std::string> Lines = Booted;
  std::erase_if (Lines, [] (const std::string &L) { return L.find ("0000:79:00.0: DSMAS") != std::string::npos; });
  Verdict V = Check (Lines, Qos ());
  EXPECT_THAT (V.Failing, ::testing::Contains ("memory device 0000:79:00.0: neither a DSMAS line nor a single unclaimed _DSM call gives Linux's input for it"));
  EXPECT_THAT (V.Failing, ::testing::Contains ("memory device 0000:df:00.0: neither a DSMAS line nor a single unclaimed _DSM call gives Linux's input for it"));
}

// A 6.1 boot (its classes all absent, no _DSM asked) gets no section; a
// driver that gives no answer fails the verdict rather than passing it.
TEST (PlatformQos, OtherKernelsAndNoAnswer)
{
  // A description of an older kernel, made from the same topology, so the kernel's version is the
  // one thing in which the two descriptions differ.
  PlatformDescription Old = Qos ();
  Old.LinuxKernel         = "6.1";
  // Picked by position: the memdev line of 0000:0d:00.0, then the memdev-qos lines of it and of
  // 0000:df:00.0. No _DSM, DSMAS or decoder line is among them. Adding or moving lines in Booted
  // changes what this case feeds in.
  Verdict None            = Check ({ Booted[0], Booted[4], Booted[5] }, Old);
  EXPECT_EQ (None.Text, "");
  EXPECT_THAT (None.Failing, ElementsAre ());

  // An empty optional means that the driver could not be asked, which differs from a list holding
  // no ids for an input. ElementsAre fixes this as the sole failure, so no device is also reported
  // as disagreeing with an answer that does not exist.
  Verdict Silent = Check (Booted, Qos (), [] (const std::vector<uint32_t> &, const std::vector<QosInput> &) { return std::optional<std::vector<std::vector<uint16_t>>> (); });
  EXPECT_THAT (Silent.Failing, ElementsAre ("the driver gave no answer to compare Linux's QoS classes with"));
}

// The kernel's DSMAS line, read, and what is not one.
TEST (PlatformQos, DsmasLines)
{
  auto Line = ReadDsmasLine ("[    2.391641] cxl_pci 0000:0d:00.0: DSMAS: dpa: 0x0 qos: 3 read_bw: 50 write_bw 25 read_lat: 218108 write_lat: 218218");
  ASSERT_TRUE (Line.has_value ());
  EXPECT_EQ (Line->Pci, "0000:0d:00.0");
  EXPECT_EQ (Line->QosClass, 3u);
  // QosInput takes latencies before bandwidths, while the kernel prints bandwidths first: 50 and
  // 25 stand first in the line and last here. The line also has no colon after write_bw, which the
  // reader has to accept.
  EXPECT_EQ (Line->Input, (QosInput{ 218108, 218218, 50, 25 }));
  // In order: write_lat is missing; 65536 is one past what the 16-bit ids can hold; 4294967296 is
  // one past 32 bits; another CXL message; no text. A value that does not fit has to reject the
  // line, since cutting it down would give 0, a plausible class or bandwidth.
  const char *NotOnes[] = {
    "cxl_pci 0000:0d:00.0: DSMAS: dpa: 0x0 qos: 3 read_bw: 50 write_bw 25 read_lat: 218108",
    "cxl_pci 0000:0d:00.0: DSMAS: dpa: 0x0 qos: 65536 read_bw: 50 write_bw 25 read_lat: 1 write_lat: 1",
    "cxl_pci 0000:0d:00.0: DSMAS: dpa: 0x0 qos: 3 read_bw: 4294967296 write_bw 25 read_lat: 1 write_lat: 1",
    "cxl_port endpoint6: Failed to do perf coord calculations.",
    "",
  };
  for (const char *Text : NotOnes) {
    EXPECT_FALSE (ReadDsmasLine (Text).has_value ()) << Text;
  }
  // A very long line without a match must come back as no DSMAS line. A matcher whose recursion
  // grows with the length of its input could run out of stack here.
  EXPECT_FALSE (ReadDsmasLine (std::string (100000, 'x')).has_value ());
}

}  // namespace
