/** @file
  The "-- Linux" section: its header, Linux's verdict on the table, whether
  Linux read the table the consumer installed (a platform boot brings its
  own check of the table), its log, and why Linux's side fails the run.
**/
#include "LinuxCedtCompare.h"

#include "Common/ReportDecoders.h"
#include "Common/ReportText.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

namespace CxlPlatformTool {

namespace {

using namespace Linux;

// What Linux said when it refused windows: the log lines that report a
// failure ("Failed to add decode range", a probe that failed, an invalid
// window, a CFMWS "not registered"), in its own words. Names such as
// "CXLProtocolErrorReporting" are capabilities, not errors, so "error"
// counts only as a word.
std::string
Complaints (const LinuxReport &Report)
{
  std::string Said;
  for (const std::string &Line : Report.Log) {
    std::string Lower = " ";
    for (char C : Line) {
      Lower += std::isalnum (static_cast<unsigned char> (C)) ? char (std::tolower (static_cast<unsigned char> (C))) : ' ';
    }
    Lower += " ";
    bool Failure = (Lower.find ("fail") != std::string::npos) || (Lower.find ("invalid") != std::string::npos) || (Lower.find (" error ") != std::string::npos) ||
                   (Lower.find (" cfmws ") != std::string::npos);
    if (Failure) {
      Said += (Said.empty () ? "" : " | ") + ShownLine (Line);
    }
  }
  return Said.empty () ? "it said nothing of it in its log" : "it said: " + Said;
}

const LinuxInsmodFailure *
FailedModule (const LinuxReport &Report, const std::string &Module)
{
  for (const LinuxInsmodFailure &F : Report.InsmodFailed) {
    if (F.Module == Module) {
      return &F;
    }
  }
  return nullptr;
}

std::string
Verdict (const LinuxReport &Report, const RawCedt &Raw, const std::vector<std::string> &Refused)
{
  const std::size_t Decoders = Report.Decoders.size ();
  const std::string Made     = (Decoders == 0) ? "no root decoder" : "yet " + Plural (Decoders, "root decoder", "root decoders");
  if (!Report.Cedt) {
    return "not known: the report has no cedt line";
  }
  if (const LinuxInsmodFailure *F = FailedModule (Report, "cxl_acpi")) {
    return "none: cxl_acpi did not load (" + F->Message + ")";
  }
  if (Report.Cedt->empty ()) {
    return "no CEDT, " + Made;
  }
  if (Raw.Cfmws.empty ()) {
    return "no CFMWS in the table, " + Made;
  }
  std::string From = Plural (Decoders, "root decoder", "root decoders") + " from " + std::to_string (Raw.Cfmws.size ()) + " CFMWS";
  if (Decoders == 0) {
    return "refused the whole table (no root decoder); " + Complaints (Report);
  }
  if (Refused.empty () && (Decoders == Raw.Cfmws.size ())) {
    return "accepted the table, " + From;
  }
  std::string Windows;
  for (const std::string &Window : Refused) {
    Windows += (Windows.empty () ? "; no root decoder of " : ", ") + Window;
  }
  return "accepted part of the table, " + From + (Windows.empty () ? "; " + Complaints (Report) : Windows);
}

// "N bytes against M, the first difference at byte X".
std::string
FirstDifference (const std::vector<uint8_t> &A, const std::vector<uint8_t> &B)
{
  std::size_t At = 0;
  while ((At < A.size ()) && (At < B.size ()) && (A[At] == B[At])) {
    At++;
  }
  return std::to_string (A.size ()) + " bytes against " + std::to_string (B.size ()) + ", the first difference at byte " + std::to_string (At);
}

// The table's way to Linux, shown; returns the lines that fail the run. It
// passes when the consumer reported the table it built, the firmware holds
// that same table, and Linux read that same table at the address it was
// installed at: an equal table elsewhere (the firmware's own) is not ours.
std::vector<std::string>
CheckTable (std::ostream &Out, const ProtocolTables &Protocol, const LinuxReport &Report)
{
  std::vector<std::string> T;
  auto                     Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    T.push_back (Line);
  };
  if (!Protocol.CedtTable) {
    Fail ("the consumer reported no CEDT it built (its report has no cedt-table line)");
    return T;
  }
  if (Protocol.CedtBuilt.empty () || HexProblem (Protocol.CedtBuilt) || HexProblem (Protocol.CedtInstalled)) {
    Fail ("the consumer's cedt-table line carries no readable table (bytes, installed)");
    return T;
  }
  // An equal table the firmware kept passes every byte check: only these statuses say ours replaced it.
  const struct {
    const char                    *Call;
    const std::optional<uint64_t> &Status;
  } Calls[] = { { "UninstallAcpiTable", Protocol.Uninstall }, { "InstallAcpiTable", Protocol.Install } };
  for (const auto &C : Calls) {
    if (!C.Status || (*C.Status != 0)) {
      Fail (std::string ("the consumer's CEDT did not replace the firmware's: ") + C.Call + " " + (C.Status ? EfiStatusName (*C.Status) : std::string ("gave no status")));
    }
  }
  const std::vector<uint8_t> Built     = FromHex (Protocol.CedtBuilt);
  const std::vector<uint8_t> Installed = FromHex (Protocol.CedtInstalled);
  if (Installed != Built) {
    Fail ("the CEDT the firmware holds is NOT the one the consumer built: " + FirstDifference (Installed, Built));
  }
  if (!Report.Cedt) {
    return T;
  }
  if (Report.Cedt->empty ()) {
    Fail ("Linux read no CEDT, yet the consumer installed one of " + Plural (Installed.size (), "byte", "bytes"));
    return T;
  }
  if (*Report.Cedt == Installed) {
    Out << "  Linux's CEDT is byte for byte the table the consumer installed\n";
  } else {
    Fail ("Linux's CEDT is NOT the table the consumer installed: " + FirstDifference (*Report.Cedt, Installed));
  }
  if (!Protocol.CedtAddress || (*Protocol.CedtAddress == 0)) {
    Fail ("the consumer did not say where it installed its CEDT (its cedt-table line has no address)");
  } else if (!Report.CedtAddressText) {
    Fail ("Linux did not say where it read its CEDT (its cedt line has no address)");
  } else if (Report.CedtAddressText->empty ()) {
    Fail ("Linux did not say where it read its CEDT (the kernel printed no \"ACPI: CEDT\" line)");
  } else if (Report.CedtAddress && (*Report.CedtAddress != *Protocol.CedtAddress)) {
    Fail ("Linux read its CEDT at " + Hex (*Report.CedtAddress, 16) + ", not at " + Hex (*Protocol.CedtAddress, 16) + " where the consumer installed it");
  } else if (Report.CedtAddress) {
    Out << "  Linux read it at " << Hex (*Report.CedtAddress, 16) << ", where the consumer installed it\n";
  }
  return T;
}

std::string
Header (const LinuxReport &Report, const RawCedt &Raw)
{
  std::string Text = "-- Linux: " + Plural (Report.Decoders.size (), "root decoder", "root decoders");
  Text += Report.Done ? " (settled after " + (Report.WaitedMs ? std::to_string (*Report.WaitedMs) : std::string ("?")) + " ms" + (Report.Settled ? ": " + *Report.Settled : "") + ")" : " (no done line)";
  if (!Report.Cedt) {
    Text += "; no cedt line";
  } else if (Report.Cedt->empty ()) {
    Text += "; no CEDT";
  } else {
    Text += "; its CEDT: " + Plural (Report.Cedt->size (), "byte", "bytes") + ", " + std::to_string (Raw.Chbs) + " CHBS, " + std::to_string (Raw.Cfmws.size ()) + " CFMWS";
    if (!Raw.Problem.empty ()) {
      Text += " (" + Raw.Problem + ")";
    }
  }
  return Text + "; " + Plural (Report.IomemLines, "\"CXL Window\" line", "\"CXL Window\" lines") + " in /proc/iomem; " +
         Plural (Report.LogLines, "log line", "log lines") + " about CXL";
}


// Linux 6.12's QoS classes as the report gives them: each memory device's
// and root decoder's, the QTG _DSM's evaluations the AML logged, the rest
// of the AML's Debug stores and the kernel's own lines about them. A boot
// of a kernel without QoS classes shows nothing here.
void
ShowQos (std::ostream &Out, const LinuxReport &Report)
{
  if (Report.MemoryQos.empty () && Report.DecoderQos.empty () && (Report.AcpiDebugLines == 0) && (Report.QosLogLines == 0)) {
    return;
  }
  Out << "-- Linux's QoS classes: " << Plural (Report.MemoryQos.size (), "memory device", "memory devices") << ", "
      << Plural (Report.DecoderQos.size (), "root decoder", "root decoders") << ", " << Plural (Report.DsmCalls.size (), "QTG _DSM evaluation", "QTG _DSM evaluations")
      << " logged\n";
  for (const auto &[Pci, Qos] : Report.MemoryQos) {
    Out << "  memory device " << ShownLine (Pci) << ": pmem/qos_class " << (Qos.QosClass ? std::to_string (*Qos.QosClass) : std::string ("absent")) << "\n";
  }
  for (const auto &[K, Qos] : Report.DecoderQos) {
    Out << "  root decoder decoder0." << K << ": qos_class " << Qos.QosClass << "\n";
  }
  for (const LinuxDsmCall &Call : Report.DsmCalls) {
    std::string Ids;
    for (uint64_t Id : Call.Ids) {
      Ids += " " + std::to_string (Id);
    }
    Out << "  QTG _DSM: read latency " << Call.ReadLatency << " ps, write latency " << Call.WriteLatency << " ps, read bandwidth " << Call.ReadBandwidth
        << " MB/s, write bandwidth " << Call.WriteBandwidth << " MB/s: " << (Ids.empty () ? std::string ("no ids") : "ids" + Ids) << "\n";
  }
  const struct {
    const char                     *What;
    const std::vector<std::string> &Kept;
    std::size_t                     Lines;
  } Logs[] = { { "AML Debug", Report.AcpiDebug, Report.AcpiDebugLines }, { "kernel", Report.QosLog, Report.QosLogLines } };
  for (const auto &Log : Logs) {
    for (const std::string &Line : Log.Kept) {
      Out << "  " << Log.What << ": " << ShownLine (Line) << "\n";
    }
    if (Log.Lines > Log.Kept.size ()) {
      Out << "  " << Log.What << ": ... and " << (Log.Lines - Log.Kept.size ()) << " more\n";
    }
  }
}

void
ShowLogAndDamage (std::ostream &Out, const LinuxReport &Report)
{
  if (Report.LogLines != 0) {
    Out << "-- Linux's log about CXL: " << Plural (Report.LogLines, "line", "lines") << "\n";
    for (const std::string &Line : Report.Log) {
      Out << "  " << ShownLine (Line) << "\n";
    }
    if (Report.LogLines > Report.Log.size ()) {
      Out << "  ... and " << (Report.LogLines - Report.Log.size ()) << " more\n";
    }
  }
  for (const std::string &Line : Report.Unknown) {
    Out << "-- Linux: " << Line << "\n";
  }
  for (const LinuxDamage &D : Report.Damaged) {
    if (D.Unreadable) {
      Out << "-- Linux report line " << D.Line << " is not a JSON line of the report (" << Printable (D.Reason) << "): " << ShownLine (D.Text) << "\n";
    } else {
      Out << "-- Linux report line " << D.Line << " has a damaged field: " << Printable (D.Reason) << "\n";
    }
  }
}

// Why Linux's report does not let the run pass, before its windows are compared.
std::string
ReportFailure (const LinuxReport &Report, bool NoCxlRoot)
{
  if (Report.Lines == 0) {
    return "Linux's report is empty: its init never wrote to ttyS3 (see the console log)";
  }
  if (!Report.Done) {
    return "Linux's report ends before `done` (last line: " + (Report.LastKind.empty () ? std::string ("none readable") : Report.LastKind) +
           "): its init did not finish (see the console log)";
  }
  if (!Report.Damaged.empty ()) {
    std::size_t Unreadable = 0;
    for (const LinuxDamage &D : Report.Damaged) {
      Unreadable += D.Unreadable ? 1 : 0;
    }
    std::string Parts = (Unreadable == 0) ? "" : std::to_string (Unreadable) + " line(s) of Linux's report are not JSON lines of it";
    if (Unreadable != Report.Damaged.size ()) {
      Parts += (Parts.empty () ? "" : "; ") + std::to_string (Report.Damaged.size () - Unreadable) + " line(s) of Linux's report have a damaged field";
    }
    return Parts;
  }
  if (!Report.Cedt) {
    return "Linux's report has no cedt line";
  }
  if (const LinuxInsmodFailure *F = FailedModule (Report, "cxl_acpi")) {
    return "Linux's CXL driver did not load: cxl_acpi: " + F->Message;
  }
  // Decoders read before cxl_acpi judged the table say nothing of it.
  if (Report.Settled == "timeout") {
    return "Linux's cxl_acpi neither bound nor refused ACPI0017 in " + (Report.WaitedMs ? std::to_string (*Report.WaitedMs) : std::string ("?")) +
           " ms: its decoders are no verdict on the table";
  }
  if (Report.Settled == "no-driver") {
    return "Linux has no cxl_acpi driver, so nothing judged the table";
  }
  if ((Report.Settled == "no-device") && !NoCxlRoot) {
    return "Linux found no ACPI0017 device: the firmware's ACPI tables gave cxl_acpi nothing to probe";
  }
  return "";
}

}  // namespace

std::string
RenderLinuxReport (const ProtocolTables &Protocol, const std::string &Name, const std::optional<std::string> &Text, std::ostream &Out)
{
  LinuxExpectation Expected;
  Expected.Records    = Protocol.Records;
  Expected.CheckTable = [&Protocol] (std::ostream &To, const LinuxReport &Report) { return CheckTable (To, Protocol, Report); };
  return RenderLinuxReport (Expected, Name, Text, Out);
}

std::string
RenderLinuxReport (const LinuxExpectation &Expected, const std::string &Name, const std::optional<std::string> &Text, std::ostream &Out)
{
  if (!Text) {
    Out << "-- Linux: no report: " << Name << " cannot be read\n";
    return "Linux's report " + Name + " cannot be read: Linux never wrote one (see the console log)";
  }
  const LinuxReport          Report = ParseLinuxReport (*Text);
  const std::vector<uint8_t> Table  = Report.Cedt.value_or (std::vector<uint8_t> ());
  const RawCedt              Raw    = WalkCedt (Table);

  Out << Header (Report, Raw) << "\n";
  for (const LinuxInsmodFailure &F : Report.InsmodFailed) {
    Out << "  insmod " << F.Module << " failed: " << F.Message << "\n";
  }

  // Windows are compared wherever Linux had a table to make them of, or made decoders anyway.
  const bool     Loaded  = FailedModule (Report, "cxl_acpi") == nullptr;
  WindowVerdicts Windows = {};
  if (!Report.Decoders.empty () || (Loaded && !Table.empty ())) {
    Windows = CompareWindows (Out, Expected, Report, Table, Raw);
  }
  std::vector<std::string> RawFailing;
  if (!Table.empty ()) {
    RawFailing = CompareRawCfmws (Out, Expected, Table, Raw);
  }

  Out << "  Linux's verdict: " << Verdict (Report, Raw, Windows.Refused) << "\n";
  std::vector<std::string> TableFailing = Expected.CheckTable ? Expected.CheckTable (Out, Report) : std::vector<std::string> ();

  ShowQos (Out, Report);
  ShowLogAndDamage (Out, Report);

  // A report that is not whole is the failure; what it leads to below is not news.
  if (std::string Failure = ReportFailure (Report, Expected.NoCxlRoot); !Failure.empty ()) {
    return Failure;
  }
  std::vector<std::string> Failing;
  for (const std::vector<std::string> *Group : { &TableFailing, &Windows.Failing, &RawFailing }) {
    Failing.insert (Failing.end (), Group->begin (), Group->end ());
  }
  if (Failing.empty ()) {
    return "";
  }
  return Failing[0] + ((Failing.size () > 1) ? " (and " + Plural (Failing.size () - 1, "more failure", "more failures") + ")" : "");
}

}  // namespace CxlPlatformTool
