/** @file
  cxl-platform-tool: checks a platform description, turns it into the run
  plan the consumer application reads, and renders a run's report (and
  Linux's, for a run that boots it). render-platform renders a boot of the
  CXL platform for QEMU from its run directory (debug.log, com2.log,
  linux.jsonl, as Harness/Boot/boot-platform.sh writes them), naming the
  driver as its INF does.

  Exit status: 0 done; 1 the run did not complete (render also counts a
  damaged COM3 line as that: each is listed with its line number after the
  rest of the report), Linux's report is missing, incomplete or damaged, a
  window Linux accepted differs from the protocol's record, or a file could
  not be written; 2 the description is
  refused; 64 wrong usage; 70 the tool itself failed (out of memory, or a
  fault in the tool), said on stderr.
**/
#include "MemoryCheck/MemoryCheck.h"
#include "PlatformBoot/PlatformBoot.h"
#include "Description/PlatformDescription.h"
#include "QemuModel/QemuArguments.h"
#include "RunPlan/RunPlan.h"
#include "ConsumerReport/ConsumerReportReader.h"
#include "DriverQtgAnswer.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace CxlPlatformTool;

namespace {

constexpr int ExitIncomplete = 1;
constexpr int ExitRefused    = 2;
constexpr int ExitUsage      = 64;
constexpr int ExitInternal   = 70;

// A command's arguments: the words after its name, the description first.
using Arguments = std::vector<std::string>;

void
PrintWarnings (const PlatformDescription &D)
{
  for (const std::string &Warning : D.Warnings) {
    std::cerr << "warning: " << Warning << "\n";
  }
}

// A serial log of a run is at most a few megabytes (the largest, a 255-window
// COM3 report, under one); a larger file is not one, and is read no further
// than one byte past the limit (the cut line then shows as damaged).
constexpr std::size_t MaxLogBytes = 16 * 1024 * 1024;

std::optional<std::string>
ReadLog (const std::string &Path)
{
  std::ifstream File (Path, std::ios::binary);
  if (!File) {
    return std::nullopt;
  }
  std::string Text;
  char        Chunk[64 * 1024];
  while (File && (Text.size () <= MaxLogBytes)) {
    File.read (Chunk, sizeof (Chunk));
    Text.append (Chunk, std::size_t (File.gcount ()));
  }
  if (File.bad ()) {
    return std::nullopt;
  }
  if (Text.size () > MaxLogBytes) {
    std::cerr << "warning: " << Path << ": over 16 MiB; only its first 16 MiB are read\n";
    Text.resize (MaxLogBytes);
  }
  return Text;
}

// A boot of the CXL platform: the driver named by its INF, the logs of the run directory.
int
RenderPlatform (const PlatformDescription &D, const Arguments &A)
{
  const std::string          &Inf = A[1], &RunDir = A[2];
  std::optional<std::string>  InfText = ReadLog (Inf);
  std::optional<DriverModule> Driver  = InfText ? ReadDriverInf (*InfText) : std::nullopt;
  if (!Driver) {
    std::cerr << "render-platform: " << Inf << (InfText ? ": no FILE_GUID and BASE_NAME of a driver" : ": cannot be read") << "\n";
    return ExitUsage;
  }
  PlatformBootLogs Logs;
  Logs.Debug                       = ReadLog (RunDir + "/debug.log");
  Logs.Com2                        = ReadLog (RunDir + "/com2.log");
  Logs.Linux                       = ReadLog (RunDir + "/linux.jsonl");
  Logs.MemoryDir                   = RunDir + "/memory";
  std::vector<std::string> Failing = RenderPlatformBoot (D, *Driver, Logs, std::cout, CxlTest::DriverQtgIdsFor<QosInput>);
  std::cout.flush ();
  return Failing.empty () ? 0 : ExitIncomplete;
}

std::string
Count (std::size_t N, const std::string &One, const std::string &Many = "")
{
  return std::to_string (N) + " " + ((N == 1) ? One : (Many.empty () ? One + "s" : Many));
}

// The platform's QoS inputs a description gives, when it gives any.
std::string
QosInputs (const PlatformDescription &D)
{
  if (!D.Cxl) {
    return "";
  }
  std::size_t Ids = 0, Ports = 0, Cdats = 0;
  for (const CxlFixedWindow &W : D.Cxl->Windows) {
    Ids += (W.QtgId != 0) ? 1 : 0;
  }
  for (const CxlHostBridge &B : D.Cxl->HostBridges) {
    Ports += B.Performance ? 1 : 0;
  }
  for (const CxlType3Device &M : D.Cxl->Type3Devices) {
    Cdats += M.Cdat ? 1 : 0;
  }
  if ((Ids == 0) && (Ports == 0) && (Cdats == 0)) {
    return "";
  }
  return "; QoS: " + Count (Ids, "window") + " with a QTG id, " + Count (Ports, "generic port") + ", " + Count (Cdats, "device CDAT", "device CDATs");
}

std::string
Describe (const PlatformDescription &D)
{
  PlanCounts  Counts = CountRunPlan (D);
  std::string Text   = "no CEDT HOB";
  if (D.Cedt && D.Cedt->FromFirmware && D.Cxl) {
    // The description lists none of its own: the consumer takes QEMU's.
    Text = Count (D.Cxl->Windows.size (), "window") + " from QEMU's CEDT, " + Count (D.Cedt->QtgTable.size (), "QTG entry", "QTG entries");
  } else if (D.Cedt) {
    Text = Count (FlattenWindows (*D.Cedt).size (), "window") + ", " + Count (D.Cedt->QtgTable.size (), "QTG entry", "QTG entries");
  }
  if (D.Cedt && D.Cedt->Raw) {
    Text += " (raw overrides)";
  }
  return Text + ", " + Count (D.MemoryDevices.size (), "memory device") + "; plan of " + Count (Counts.Records, "record") + " (" +
         Count (Counts.Hobs, "HOB") + ")" + (D.BootLinux ? ", then Linux boots" + (D.LinuxKernel != "6.1" ? " " + D.LinuxKernel : "") : "") + QosInputs (D);
}

// Writes Bytes to Path; false (said on stderr) when it cannot.
bool
WriteFile (const std::string &Path, const std::vector<uint8_t> &Bytes)
{
  std::ofstream Out (Path, std::ios::binary | std::ios::trunc);
  Out.write (reinterpret_cast<const char *> (Bytes.data ()), std::streamsize (Bytes.size ()));
  Out.close ();
  if (!Out) {
    std::cerr << Path << ": cannot be written\n";
    return false;
  }
  return true;
}

// A fw_cfg file of the platform's, or the line that says there is none.
int
WriteFwCfgFile (const std::string &Command, const PlatformDescription &D, const std::string &Path)
{
  const bool           Qtg   = Command == "qemu-qtg";
  std::vector<uint8_t> Bytes = Qtg ? PlatformQtgFile (D) : (D.Cxl ? GenericPortsFile (*D.Cxl) : std::vector<uint8_t> ());
  if (Bytes.empty ()) {
    const char *Why = !D.Cxl ? "has no CXL topology" : (Qtg ? "has no cedt.qtg_table entries" : "gives no host bridge performance");
    std::cout << Command << ": " << D.File << " " << Why << ": no fw_cfg " << (Qtg ? "opt/cxl/qtg" : "opt/cxl/generic-ports") << ", " << Path << " not written\n";
    return 0;
  }
  return WriteFile (Path, Bytes) ? 0 : ExitIncomplete;
}

int
Check (const PlatformDescription &D, const Arguments &)
{
  PrintWarnings (D);
  std::cout << D.File << ": " << Describe (D) << "\n";
  return 0;
}

int
Plan (const PlatformDescription &D, const Arguments &A)
{
  PrintWarnings (D);
  const std::string Windows = (A.size () == 3) ? A[2] : "";
  if ((Windows.find_first_not_of ("0123456789,") != std::string::npos) || (!Windows.empty () && !IsPlanCommandLine (LinuxCommandLineFor (Windows)))) {
    std::cerr << "plan: memory windows \"" << Windows << "\" are not decimal numbers separated by commas\n";
    return ExitUsage;
  }
  std::vector<uint8_t> Plan;
  try {
    Plan = BuildRunPlan (D, Windows);
  } catch (const std::length_error &Error) {
    std::cerr << "plan: " << Error.what () << "\n";
    return ExitUsage;
  }
  std::ofstream Out (A[1], std::ios::binary | std::ios::trunc);
  Out.write (reinterpret_cast<const char *> (Plan.data ()), std::streamsize (Plan.size ()));
  Out.close ();
  if (!Out) {
    std::cerr << A[1] << ": cannot be written\n";
    return ExitIncomplete;
  }
  std::cout << "plan " << A[1] << ": " << Plan.size () << " bytes; " << Describe (D) << "\n";
  return 0;
}

int
Render (const PlatformDescription &D, const Arguments &A)
{
  std::optional<std::string> Com3 = ReadLog (A[1]);
  if (!Com3) {
    std::cerr << A[1] << ": cannot be read: there is no report\n";
    return ExitIncomplete;
  }
  std::optional<std::string> Com2 = ReadLog (A[2]);
  if (!Com2) {
    std::cerr << "warning: " << A[2] << ": cannot be read; showing no driver lines\n";
  }
  std::optional<LinuxReportFile> Linux;
  if (A.size () >= 4) {
    Linux = LinuxReportFile{ A[3], ReadLog (A[3]), (A.size () == 5) ? std::optional<std::string> (A[4]) : std::nullopt };
  }
  RenderResult Result = RenderRunReport (D, *Com3, Com2.value_or (""), std::cout, Linux);
  std::cout.flush ();
  if (!Result.Failure.empty ()) {
    std::cerr << "render: the run did not complete: " << Result.Failure << "\n";
    return ExitIncomplete;
  }
  if (!Result.LinuxFailure.empty ()) {
    std::cerr << "render: " << Result.LinuxFailure << "\n";
    return ExitIncomplete;
  }
  return 0;
}

int
QemuArgs (const PlatformDescription &D, const Arguments &A)
{
  // The directory goes into QEMU's comma-separated options, the arguments one a line.
  const std::string &Dir = A[1];
  if (Dir.empty () || (Dir.find_first_of (",\n") != std::string::npos)) {
    std::cerr << "qemu-args: the memory directory must be non-empty, without a comma or a newline\n";
    return ExitUsage;
  }
  PrintWarnings (D);
  // QEMU reads each CDAT file at its start: they are there before the
  // arguments that name them, in the directory QEMU makes its memory files in.
  if (D.Cxl) {
    std::error_code Ignored;
    for (const auto &[Name, Bytes] : CdatFiles (*D.Cxl)) {
      std::filesystem::create_directories (Dir, Ignored);
      if (!WriteFile (Dir + "/" + Name, Bytes)) {
        return ExitIncomplete;
      }
    }
  }
  for (const std::string &Argument : QemuMachineArguments (D, Dir)) {
    std::cout << Argument << "\n";
  }
  return 0;
}

int
QemuCedt (const PlatformDescription &D, const Arguments &A)
{
  if (!D.Cxl) {
    std::cerr << "qemu-cedt: " << D.File << " has no CXL topology: QEMU builds no CEDT\n";
    return ExitRefused;
  }
  return WriteFile (A[1], QemuCedtTable (*D.Cxl)) ? 0 : ExitIncomplete;
}

int
QemuQtg (const PlatformDescription &D, const Arguments &A)
{
  return WriteFwCfgFile ("qemu-qtg", D, A[1]);
}

int
QemuGenericPorts (const PlatformDescription &D, const Arguments &A)
{
  return WriteFwCfgFile ("qemu-generic-ports", D, A[1]);
}

// For the boot script, which puts the kernel on the boot volume only when
// the plan boots it; the plan's own run gives the warnings.
int
BootsLinux (const PlatformDescription &D, const Arguments &)
{
  std::cout << (D.BootLinux ? "yes" : "no") << "\n";
  return 0;
}

// For ./run, which fetches and boots that kernel.
int
LinuxKernel (const PlatformDescription &D, const Arguments &)
{
  std::cout << D.LinuxKernel << "\n";
  return 0;
}

int Usage ();

int
MemoryGroups (const PlatformDescription &D, const Arguments &A)
{
  std::optional<MemoryPath> Path = ReadMemoryPath (A[1]);
  if (!Path) {
    return Usage ();
  }
  for (const std::vector<std::size_t> &Group : PlanMemory (D, *Path).Groups) {
    std::cout << GroupText (Group) << "\n";
  }
  return 0;
}

int
CheckMemoryCommand (const PlatformDescription &D, const Arguments &A)
{
  std::optional<MemoryPath> Path = ReadMemoryPath (A[1]);
  if (!Path) {
    return Usage ();
  }
  std::optional<std::string> Text = ReadLog (A[2]);
  if (!Text) {
    std::cerr << A[2] << ": cannot be read: there is no report\n";
    return ExitIncomplete;
  }
  std::vector<std::string> Failing = CheckMemory (D, *Path, ParseLinuxReport (*Text), A[3], std::cout);
  for (const std::string &Line : Failing) {
    std::cout << "FAILED: " << Line << "\n";
  }
  return Failing.empty () ? 0 : ExitIncomplete;
}

// A command: how many arguments it takes, its lines of the usage, and what
// it does with the description loaded.
struct Command {
  const char *Name;
  std::size_t MinArguments;
  std::size_t MaxArguments;
  const char *Usage;
  int (*Handler) (const PlatformDescription &D, const Arguments &A);
};

constexpr Command Commands[] = {
  { "check", 1, 1, "  cxl-platform-tool check  <description.json>\n", Check },
  { "plan", 2, 3, "  cxl-platform-tool plan   <description.json> <out CXLPLAN.BIN> [<memory windows, \"0,2\">]\n", Plan },
  { "render", 3, 5, "  cxl-platform-tool render <description.json> <com3.log> <com2.log> [<linux.jsonl> [<memory dir>]]\n", Render },
  { "render-platform", 3, 3,
    "  cxl-platform-tool render-platform <description.json> <driver .inf> <run dir>\n"
    "      (a boot of the CXL platform for QEMU: <run dir>/debug.log, com2.log, linux.jsonl)\n",
    RenderPlatform },
  { "qemu-args", 2, 2,
    "  cxl-platform-tool qemu-args <description.json> <memory dir>  (one argument a line)\n"
    "      (writes <memory dir>/<id>.cdat for each type-3 device with a cdat, making the directory)\n",
    QemuArgs },
  { "qemu-cedt", 2, 2,
    "  cxl-platform-tool qemu-cedt <description.json> <out file>\n"
    "      (the CEDT QEMU builds for the description's CXL topology, with each window's qtg_id,\n"
    "      for the platform's fw_cfg opt/cxl/cedt)\n",
    QemuCedt },
  { "qemu-qtg", 2, 2,
    "  cxl-platform-tool qemu-qtg <description.json> <out file>\n"
    "      (fw_cfg opt/cxl/qtg: cedt.qtg_table as UINT32s; none without a cxl topology or table)\n"
    "      (when there is none, exit 0, no file written, and a line on stdout says so)\n",
    QemuQtg },
  { "qemu-generic-ports", 2, 2,
    "  cxl-platform-tool qemu-generic-ports <description.json> <out file>\n"
    "      (fw_cfg opt/cxl/generic-ports: the host bridges' performance; none without it)\n"
    "      (when there is none, exit 0, no file written, and a line on stdout says so)\n",
    QemuGenericPorts },
  { "boots-linux", 1, 1, "  cxl-platform-tool boots-linux <description.json>  (yes or no)\n", BootsLinux },
  { "linux-kernel", 1, 1, "  cxl-platform-tool linux-kernel <description.json>  (6.1 or 6.12: its linux_kernel)\n", LinuxKernel },
  { "memory-groups", 2, 2,
    "  cxl-platform-tool memory-groups <description.json> consumer|platform|reference\n"
    "      (the windows of each boot's memory step, one boot a line: \"0,2\")\n",
    MemoryGroups },
  { "check-memory", 4, 4, "  cxl-platform-tool check-memory <description.json> consumer|platform|reference <linux.jsonl> <memory dir>\n", CheckMemoryCommand },
};

// Every command's lines, then the exit statuses.
int
Usage ()
{
  std::cerr << "usage:\n";
  for (const Command &C : Commands) {
    std::cerr << C.Usage;
  }
  std::cerr << "exit status: 0 done; 1 the run did not complete (a damaged COM3 line counts as that), Linux's\n"
               "report is missing, incomplete or damaged, or a window Linux accepted differs from the\n"
               "protocol's record (render-platform: from QEMU's CFMWS; or the firmware failed), or a file\n"
               "could not be written; 2 the description is refused; 64 wrong usage;\n"
               "70 the tool itself failed\n";
  return ExitUsage;
}

// The command named first, given the right number of arguments, runs on
// the description; an unknown one shows every command, a known one given
// too few or too many arguments its own lines.
int
Run (int Argc, char **Argv)
{
  const std::string Name  = (Argc >= 2) ? Argv[1] : "";
  const Command    *Found = std::find_if (std::begin (Commands), std::end (Commands), [&] (const Command &C) { return Name == C.Name; });
  if (Found == std::end (Commands)) {
    return Usage ();
  }
  const Arguments A (Argv + 2, Argv + Argc);
  if ((A.size () < Found->MinArguments) || (A.size () > Found->MaxArguments)) {
    std::cerr << "usage:\n" + std::string (Found->Usage);
    return ExitUsage;
  }

  PlatformDescription D;
  try {
    D = LoadPlatformDescription (A[0]);
  } catch (const DescriptionError &Error) {
    std::cerr << Error.what () << "\n";
    return ExitRefused;
  }
  return Found->Handler (D, A);
}

}  // namespace

// The library throws DescriptionError for refusals; anything else (bad_alloc
// above all) ends the tool with a message, never through std::terminate.
int
main (int Argc, char **Argv)
{
  try {
    return Run (Argc, Argv);
  } catch (const std::bad_alloc &) {
    std::cout.flush ();
    std::cerr << "cxl-platform-tool: out of memory\n";
  } catch (const std::exception &Error) {
    std::cout.flush ();
    std::cerr << "cxl-platform-tool: internal error: " << Error.what () << "\n";
  } catch (...) {
    std::cerr << "cxl-platform-tool: internal error\n";
  }
  return ExitInternal;
}
