/** @file
  The "-- Linux" section: its header, Linux's verdict on the table, whether
  Linux read the table the consumer installed, its log, and why Linux's
  side fails the run.
**/
#include "LinuxReportShared.h"

#include "ReportText.h"

#include <cctype>

namespace CxlPlatformTool {

namespace {

using namespace Linux;

// What Linux said when it refused windows: the log lines that report a
// failure ("Failed to add decode range", a probe that failed, an invalid
// window), in its own words. Names such as "CXLProtocolErrorReporting" are
// capabilities, not errors, so "error" counts only as a word.
std::string
Complaints (const LinuxReport &Report)
{
  // Lines from Report.Log that read as failures, joined with " | ". Punctuation becomes a space,
  // so "probe: error -22" turns into " probe  error  22 " and matches " error ", while "errors"
  // does not.
  std::string Said;
  for (const std::string &Line : Report.Log) {
    // The space here and the one added after the loop let " error " match when the word opens or
    // closes the line.
    std::string Lower = " ";
    for (char C : Line) {
      // The cast to unsigned char is required: isalnum and tolower are undefined for negative
      // values, which a plain char above 0x7F can have.
      Lower += std::isalnum (static_cast<unsigned char> (C)) ? char (std::tolower (static_cast<unsigned char> (C))) : ' ';
    }
    Lower += " ";
    // "fail" and "invalid" are matched inside longer words too, so "failed", "failure" and
    // "invalidated" count.
    bool Failure = (Lower.find ("fail") != std::string::npos) || (Lower.find ("invalid") != std::string::npos) || (Lower.find (" error ") != std::string::npos);
    if (Failure) {
      Said += (Said.empty () ? "" : " | ") + ShownLine (Line);
    }
  }
  return Said.empty () ? "it said nothing of it in its log" : "it said: " + Said;
}

// Finds the first insmod failure recorded for Module, or nullptr when there is none. The pointer
// goes into Report.InsmodFailed, so it is valid only as long as Report is left alive and
// unchanged.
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

// Puts the outcome in one phrase by comparing the number of root decoders with the number of
// CFMWS. The early returns go from missing evidence to full evidence: a decoder count says
// something about the table only once the cedt line exists, cxl_acpi has loaded and the table has
// windows.
std::string
Verdict (const LinuxReport &Report, const RawCedt &Raw)
{
  const std::size_t Decoders = Report.Decoders.size ();
  // Reads as the end of a sentence: "no CEDT, no root decoder" is consistent, whereas "no CEDT,
  // yet 2 root decoders" points out a contradiction.
  const std::string Made     = (Decoders == 0) ? "no root decoder" : "yet " + Plural (Decoders, "root decoder", "root decoders");
  // An unset Cedt means the report had no cedt line, so nothing is known; a set but empty one,
  // handled below, means that Linux had no CEDT.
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
  // With 4 CFMWS, 0 decoders is a refusal, 4 is acceptance, and 2 is partial acceptance. The two
  // outcomes that fall short also quote Linux's log.
  if (Decoders == 0) {
    return "refused the whole table (no root decoder); " + Complaints (Report);
  }
  if (Decoders == Raw.Cfmws.size ()) {
    return "accepted the table, " + From;
  }
  return "accepted part of the table, " + From + "; " + Complaints (Report);
}

// Whether Linux read the very table the consumer installed; Differs when it
// read another one, which leaves every other check of the section moot.
struct TableCheck {
  // Braced returns that give only the text leave Differs at false, so a comparison that could not
  // be made is reported but does not count as a difference.
  std::string Line;
  bool        Differs = false;
};

// Compares Linux's raw bytes with the installed table, which the consumer's report holds as hex
// text. Only a comparison that was really made and found unequal sets Differs.
TableCheck
SameTable (const ProtocolTables &Protocol, const std::vector<uint8_t> &Linux)
{
  if (!Protocol.CedtTable) {
    return { "the consumer built no CEDT (its report has no cedt-table line)" };
  }
  // HexProblem has to come before FromHex, so that only text it found no problem with is decoded.
  if (HexProblem (Protocol.CedtInstalled)) {
    return { "the consumer's installed CEDT is not readable hex" };
  }
  std::vector<uint8_t> Installed = FromHex (Protocol.CedtInstalled);
  // Added to either outcome when the consumer's installed table is not the one it built; the two
  // are compared as hex text.
  std::string          Built     = (Protocol.CedtInstalled == Protocol.CedtBuilt) ? "" : " (which is not the one it built)";
  if (Linux == Installed) {
    return { "Linux's CEDT is byte for byte the table the consumer installed" + Built };
  }
  // Both bounds are needed because the lengths may differ. If 100 bytes are an exact prefix of
  // 132, the loop stops at 100, and that zero-based offset is reported as the first difference.
  std::size_t At = 0;
  while ((At < Linux.size ()) && (At < Installed.size ()) && (Linux[At] == Installed[At])) {
    At++;
  }
  return { "Linux's CEDT is NOT the table the consumer installed: " + std::to_string (Linux.size ()) + " bytes against " + std::to_string (Installed.size ()) +
             ", the first difference at byte " + std::to_string (At) + Built,
           true };
}

// Builds the one-line summary that opens the section. It keeps "no cedt line" (unset) apart from
// "no CEDT" (empty), as Verdict does, and adds Raw.Problem when walking the table left one.
std::string
Header (const LinuxReport &Report, const RawCedt &Raw)
{
  std::string Text = "-- Linux: " + Plural (Report.Decoders.size (), "root decoder", "root decoders");
  // WaitedMs is optional even when Done is set, so a missing time prints as "?" instead of
  // dereferencing an empty optional.
  Text += Report.Done ? " (settled after " + (Report.WaitedMs ? std::to_string (*Report.WaitedMs) : std::string ("?")) + " ms)" : " (no done line)";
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


void
ShowLogAndDamage (std::ostream &Out, const LinuxReport &Report)
{
  // LogLines is the reported total while Log holds the lines kept, which may be fewer. A total of
  // 0 skips the whole block.
  if (Report.LogLines != 0) {
    Out << "-- Linux's log about CXL: " << Plural (Report.LogLines, "line", "lines") << "\n";
    for (const std::string &Line : Report.Log) {
      Out << "  " << ShownLine (Line) << "\n";
    }
    // The test keeps the subtraction below from wrapping around, as the sizes are unsigned. With
    // 50 lines reported and 40 kept, it prints "... and 10 more".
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
ReportFailure (const LinuxReport &Report)
{
  // The checks run from the broadest cause to the narrowest and the first hit is returned, so an
  // empty report is not also blamed for lacking `done` or a cedt line. An empty string means that
  // nothing here fails the run.
  if (Report.Lines == 0) {
    return "Linux's report is empty: its init never wrote to ttyS3 (see the console log)";
  }
  if (!Report.Done) {
    return "Linux's report ends before `done` (last line: " + (Report.LastKind.empty () ? std::string ("none readable") : Report.LastKind) +
           "): its init did not finish (see the console log)";
  }
  if (!Report.Damaged.empty ()) {
    // Splits the damage into two kinds and names only those that occur. Of 3 damaged entries with
    // 1 unreadable, the text gives 1 line that is not JSON, then "; " and 2 with a damaged field.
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
  // Only cxl_acpi fails the run here; insmod failures of other modules are printed by
  // RenderLinuxReport and go no further.
  if (const LinuxInsmodFailure *F = FailedModule (Report, "cxl_acpi")) {
    return "Linux's CXL driver did not load: cxl_acpi: " + F->Message;
  }
  return "";
}

}  // namespace

// Writes the whole section to Out and returns the reason the run fails, or an empty string when it
// passes. The helpers print as they run, so the order of calls is the order of the output.
std::string
RenderLinuxReport (const ProtocolTables &Protocol, const std::string &Name, const std::optional<std::string> &Text, std::ostream &Out)
{
  if (!Text) {
    Out << "-- Linux: no report: " << Name << " cannot be read\n";
    return "Linux's report " + Name + " cannot be read: Linux never wrote one (see the console log)";
  }
  const LinuxReport          Report = ParseLinuxReport (*Text);
  // An absent cedt line becomes an empty table, so WalkCedt and CompareWindows need no special
  // case. Code that must tell absent from empty looks at Report.Cedt instead.
  const std::vector<uint8_t> Table  = Report.Cedt.value_or (std::vector<uint8_t> ());
  const RawCedt              Raw    = WalkCedt (Table);

  Out << Header (Report, Raw) << "\n";
  for (const LinuxInsmodFailure &F : Report.InsmodFailed) {
    Out << "  insmod " << F.Module << " failed: " << F.Message << "\n";
  }

  // Prints the windows at once but only collects the failures, because a failure of the report
  // itself, checked further down, takes precedence over them.
  std::vector<std::string> Differing = CompareWindows (Out, Protocol, Report, Table, Raw);

  Out << "  Linux's verdict: " << Verdict (Report, Raw) << "\n";
  TableCheck Same = {};
  // Without bytes from Linux there is nothing to compare, so Same keeps Differs false and no line
  // is printed.
  if (Report.Cedt && !Report.Cedt->empty ()) {
    Same = SameTable (Protocol, *Report.Cedt);
    Out << "  " << Same.Line << "\n";
  }

  ShowLogAndDamage (Out, Report);

  // One reason is returned, by priority: the report itself, then differing windows, then a
  // different CEDT. The verdict is printed only, so a refused table does not fail the run by
  // itself.
  std::string Failure = ReportFailure (Report);
  if (Failure.empty () && !Differing.empty ()) {
    // Quotes the first failing window and counts the others: 3 entries give the first one followed
    // by "(and 2 more windows)".
    Failure = Differing[0] + ((Differing.size () > 1) ? " (and " + Plural (Differing.size () - 1, "more window", "more windows") + ")" : "");
  }
  if (Failure.empty () && Same.Differs) {
    Failure = "Linux read a CEDT other than the one the consumer installed";
  }
  return Failure;
}

}  // namespace CxlPlatformTool
