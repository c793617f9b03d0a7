/** @file
  The report of a platform boot: the firmware's lines, what QEMU's CEDT
  for the description's topology leads the PEIM to publish, and Linux's
  section with the consumer run's verdict code, its table check being the
  builder's outcome line against the CEDT Linux read.
**/
#include "PlatformBoot.h"

#include "LinuxReport/LinuxCedtCompare.h"
#include "MemoryCheck/MemoryCheck.h"
#include "QemuModel/CedtHobModel.h"
#include "QemuModel/QemuArguments.h"
#include "Common/ReportText.h"

#include <algorithm>
#include <functional>

namespace CxlPlatformTool {

namespace {

// The builder's outcome when QEMU's machine has no CEDT for it to replace.
const std::string NoneBuilt = "[CXL] CxlCedtTableReadyToBoot - the firmware installed no CEDT: none built";

// The PEIM's entry point reports the refusal's status: the refusal's own line, not another failure.
const std::string RefusedStatus = "CxlQemuPei: ERROR: no CEDT HOB: Unsupported";

// A log floods no report: past this many lines of one kind, only their count shows.
constexpr std::size_t MaxShownLines = 200;

void
Show (std::ostream &Out, const std::string &Tag, const std::vector<std::string> &Lines)
{
  for (std::size_t I = 0; (I < Lines.size ()) && (I < MaxShownLines); I++) {
    Out << "  " << Tag << ShownLine (Lines[I]) << "\n";
  }
  if (Lines.size () > MaxShownLines) {
    Out << "  " << Tag << "... and " << (Lines.size () - MaxShownLines) << " more\n";
  }
}

std::string
Refused (const HobRefusal &R)
{
  return "CFMWS " + std::to_string (R.Window) + ": " + R.Reason;
}

// What the boot is held to, from the description alone.
struct Expectation {
  bool                      HasCxl = false;
  std::vector<CfmwsWindow>  Windows;                ///< QEMU's CFMWS
  std::vector<CfmwsWindow>  Published;              ///< the platform's: QEMU's with the description's QTG ids
  std::optional<HobRefusal> Refusal;                ///< where the PEIM stops on them
  bool                      RefusalLogged = false;  ///< the PEIM logged that refusal, and only it
};

using FailLine = std::function<void (const std::string &)>;

// The builder's one outcome: the CEDT it installed, with the windows the driver had to publish.
void
CheckOutcome (const FailLine &Fail, const FirmwareLog &Log, const Expectation &E)
{
  const std::size_t Expected = E.Refusal ? 0 : E.Windows.size ();
  if (Log.Outcomes.size () > 1) {
    std::string All;
    for (const std::string &Line : Log.Outcomes) {
      All += (All.empty () ? "" : " / ") + ShownLine (Line);
    }
    Fail ("the builder logged " + std::to_string (Log.Outcomes.size ()) + " outcomes, not one: " + All);
  } else if (Log.Outcomes.empty ()) {
    Fail ("the builder installed no CEDT: no outcome line");
  } else if (std::optional<BuilderInstalled> I = ReadBuilderInstalled (Log.Outcomes[0])) {
    if (I->Cfmws != Expected) {
      Fail ("the builder installed " + std::to_string (I->Cfmws) + " CFMWS, not the " + std::to_string (Expected) + (E.Refusal ? " of a refused CEDT HOB" : " of QEMU's CEDT"));
    }
    if (I->Replaced != 1) {
      Fail ("the builder replaced " + std::to_string (I->Replaced) + " firmware CEDTs, not QEMU's one");
    }
  } else if (Log.Outcomes[0] == NoneBuilt) {
    if (E.HasCxl) {
      Fail ("the builder found no CEDT, yet QEMU builds one for the description's CXL topology");
    }
  } else {
    Fail ("the builder installed no CEDT: " + ShownLine (Log.Outcomes[0]));
  }
}

// The builder's line for window K whose QTG id alone differs from QEMU's CFMWS K.
std::string
BuilderQtgLine (std::size_t K, const CfmwsWindow &Ours, const CfmwsWindow &Qemus)
{
  const uint64_t Base = uint64_t (Ours.BaseHpa) << 28;
  const uint64_t End  = Base + (uint64_t (Ours.WindowSize) << 28) - 1;
  return "[CXL] ERROR: CxlCedtTableReadyToBoot - window " + std::to_string (K) + " [" + Hex (Base) + "-" + Hex (End) + "]: the firmware's CFMWS " + std::to_string (K) + " gives QTG id " + std::to_string (Qemus.QtgId) + ", the protocol " + std::to_string (Ours.QtgId);
}

// The builder's check of each published window against QEMU's CFMWS: the
// PEIM's windows and QEMU's must be one machine, or an OS maps memory that
// is not there. QEMU 7.2 cannot give a window a QTG id: a window whose
// description gives one differs from QEMU's in it alone, one line each, and
// exactly those lines pass. Nothing is compared when the driver publishes nothing.
void
CheckComparison (std::ostream &Out, const FailLine &Fail, const FirmwareLog &Log, const Expectation &E)
{
  const bool               Published = E.HasCxl && !E.Refusal;
  std::vector<std::string> Want;
  std::string              Ids;
  for (std::size_t K = 0; Published && (K < E.Published.size ()); K++) {
    if (E.Published[K].QtgId != E.Windows[K].QtgId) {
      Want.push_back (BuilderQtgLine (K, E.Published[K], E.Windows[K]));
      Ids += (Ids.empty () ? "" : ", ") + std::to_string (K) + " (" + std::to_string (E.Published[K].QtgId) + ")";
    }
  }
  if (Published && Want.empty ()) {
    Want.push_back (BuilderSameLine (E.Windows.size ()));
  }
  for (const std::string &Line : Log.Compared) {
    if (std::find (Want.begin (), Want.end (), Line) == Want.end ()) {
      Fail ("the builder found the driver's windows and QEMU's CFMWS differ: " + ShownLine (Line));
    }
  }
  if (Published && (Log.Compared == Want)) {
    Out << "  each window the driver published is QEMU's CFMWS at its base, byte for byte" << (Ids.empty () ? "" : " but the QTG ids of windows " + Ids + ", which QEMU's CFMWS cannot carry") << " (the builder's check)\n";
  } else if (Published && Log.Compared.empty () && (Log.Outcomes.size () == 1) && ReadBuilderInstalled (Log.Outcomes[0])) {
    Fail ("the builder did not check the driver's windows against QEMU's CFMWS");
  } else if (Published && !Log.Compared.empty () && !Ids.empty ()) {
    for (const std::string &Line : Want) {
      if (std::find (Log.Compared.begin (), Log.Compared.end (), Line) == Log.Compared.end ()) {
        Fail ("the builder did not find the QTG id the description gives QEMU's window: no \"" + Line + "\"");
      }
    }
  }
}

// A refusal names one of QEMU's windows; the log alone cannot tell, the description can.
std::string
NotQemus (const HobRefusal &R, const Expectation &E)
{
  if (R.Window < E.Windows.size ()) {
    return "";
  }
  return E.HasCxl ? " (QEMU's CEDT has " + std::to_string (E.Windows.size ()) + " CFMWS, no CFMWS " + std::to_string (R.Window) + ")" : " (QEMU's machine has no CEDT)";
}

// The PEIM leaves the CEDT HOB out exactly when the windows predict it.
void
CheckRefusal (std::ostream &Out, const FailLine &Fail, const FirmwareLog &Log, const Expectation &E)
{
  if (E.Refusal) {
    if (E.RefusalLogged) {
      Out << "  the PEIM refused QEMU's CEDT as the description's windows predict (" << Refused (*E.Refusal) << ")\n";
    } else if (Log.Refusals.empty ()) {
      Fail ("the PEIM did not refuse QEMU's CEDT, yet the description's windows predict \"CxlQemuPei: ERROR: " + Refused (*E.Refusal) + ": no CEDT HOB\"");
    } else {
      Fail ("the PEIM refused " + Printable (Refused (Log.Refusals[0])) + NotQemus (Log.Refusals[0], E) + (Log.Refusals.size () > 1 ? " (and more)" : "") + ", not " + Refused (*E.Refusal) + " as the description's windows predict");
    }
  } else {
    for (const HobRefusal &R : Log.Refusals) {
      Fail ("the PEIM refused QEMU's CEDT (" + Printable (Refused (R)) + ")" + NotQemus (R, E) + ", yet the CEDT HOB holds the description's windows");
    }
  }
}

// The firmware's section; returns its failures.
std::vector<std::string>
ShowFirmware (std::ostream &Out, const DriverModule &Driver, const PlatformBootLogs &Logs, const FirmwareLog &Log, const Expectation &E)
{
  std::vector<std::string> Failing;
  auto                     Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    Failing.push_back (Line);
  };
  Out << "-- Firmware (debug console, COM2)\n";
  if (!Logs.Debug) {
    Fail ("the firmware's debug console (debug.log) cannot be read");
  }
  if (!Logs.Com2) {
    Out << "  com2.log cannot be read: no driver lines\n";
  }
  Show (Out, "", Log.Producers);
  Show (Out, "DXE core: ", Log.DriverLoad);
  Out << "  driver " << Driver.FileGuid << ": " << (Log.DriverLoaded ? "loaded by the DXE core from the DXE volume" : "NOT loaded") << "\n";
  const char *Start = Log.StartFailed ? "failed" : (Log.DriverBase ? "EFI_SUCCESS" : "-");
  Out << "  its start: " << Start << "\n";
  if (!Log.DriverLoaded || !Log.DriverBase || Log.StartFailed) {
    Failing.push_back ("the driver was not dispatched and started");
  }
  Show (Out, "COM2: ", Log.Com2);
  Show (Out, "sink: ", Log.Sink);
  Show (Out, "builder: ", Log.Builder);
  Show (Out, "", Log.Asserts);
  if (!Log.Asserts.empty ()) {
    Failing.push_back (Linux::Plural (Log.Asserts.size (), "assertion", "assertions") + ", the first: " + ShownLine (Log.Asserts[0]));
  }

  CheckOutcome (Fail, Log, E);
  CheckComparison (Out, Fail, Log, E);
  CheckRefusal (Out, Fail, Log, E);
  for (const std::string &Line : Log.PeimErrors) {
    if (!E.RefusalLogged || (Line != RefusedStatus)) {
      Fail ("the PEIM failed: " + ShownLine (Line));
    }
  }
  return Failing;
}

// The builder's outcome line against the CEDT Linux read, and on a refused
// HOB Linux's table and decoders against that; returns the failing lines.
std::vector<std::string>
CheckBuilderTable (std::ostream &Out, const FirmwareLog &Log, const Expectation &E, std::size_t Windows, const LinuxReport &Report)
{
  std::vector<std::string> Failing;
  auto                     Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    Failing.push_back (Line);
  };
  const std::size_t Length  = Report.Cedt ? Report.Cedt->size () : 0;
  const std::string Address = Report.CedtAddressText.value_or ("");
  const std::string Listed  = Report.CedtTables ? std::to_string (*Report.CedtTables) : std::string ("?");
  const std::string Seen    = std::to_string (Length) + " bytes at " + (Address.empty () ? "-" : Printable (Address)) + ", " + Listed + " listed";

  if (Log.Outcomes.size () != 1) {
    return Failing;  // the firmware's section has failed the run
  }
  if (std::optional<BuilderInstalled> I = ReadBuilderInstalled (Log.Outcomes[0])) {
    Out << "  builder: " << I->Bytes << " bytes with " << I->Cfmws << " CFMWS at " << Hex (I->Address) << ", " << I->Replaced << " firmware CEDT replaced\n";
    if (Report.Cedt && Report.Cedt->empty ()) {
      Fail ("Linux read no CEDT, yet the builder installed one of " + std::to_string (I->Bytes) + " bytes at " + Hex (I->Address));
    } else if (Report.Cedt) {
      bool Same = (Report.CedtTables == 1) && (Report.CedtAddress == I->Address) && (Length == I->Bytes);
      Out << "  " << (Same ? "Linux read the CEDT the builder installed" : "Linux did NOT read the CEDT the builder installed") << "\n";
      if (Same) {
        Out << "  Linux read it at " << Printable (Address) << ", where the builder installed it\n";
      } else {
        Fail ("Linux's CEDT (" + Seen + ") is not the builder's (" + std::to_string (I->Bytes) + " bytes at " + Hex (I->Address) + ", 1 listed)");
      }
    }
  } else if (Log.Outcomes[0] == NoneBuilt) {
    bool None = Report.Cedt && Report.Cedt->empty () && Address.empty () && (Report.CedtTables.value_or (0) == 0);
    Out << "  builder: none built (the firmware has no CEDT); Linux " << (None ? "has none either" : "has one") << "\n";
    if (Report.Cedt && !None) {
      Fail ("the builder built no CEDT, yet Linux read one (" + std::to_string (Length) + " bytes at " + (Address.empty () ? "-" : Printable (Address)) + ")");
    }
  }

  // The consumer's descriptions may hold windows Linux should refuse; QEMU's CEDT holds none.
  if (!E.Refusal && Report.Cedt && !Report.Cedt->empty () && (Report.Decoders.size () != Windows)) {
    Fail ("Linux made " + Linux::Plural (Report.Decoders.size (), "root decoder", "root decoders") + " of the " + std::to_string (Windows) + " windows of QEMU's CEDT");
  }
  if (E.Refusal && Report.Cedt) {
    const std::size_t Cfmws    = Linux::WalkCedt (*Report.Cedt).Cfmws.size ();
    const std::size_t Decoders = Report.Decoders.size ();
    if ((Cfmws == 0) && (Decoders == 0) && E.RefusalLogged) {
      Out << "  the PEIM refused QEMU's CEDT (" << Refused (*E.Refusal) << "): no window is published, and Linux made no root decoder\n";
    } else if ((Cfmws == 0) && (Decoders == 0)) {
      Out << "  no window is published, and Linux made no root decoder; but the PEIM did not log the refusal predicted (above)\n";
    } else {
      Fail ("the PEIM refused QEMU's CEDT (" + Refused (*E.Refusal) + "), yet Linux's table has " + std::to_string (Cfmws) + " CFMWS and Linux made " + Linux::Plural (Decoders, "root decoder", "root decoders"));
    }
  }
  return Failing;
}

}  // namespace

std::vector<std::string>
RenderPlatformBoot (const PlatformDescription &D, const DriverModule &Driver, const PlatformBootLogs &Logs, std::ostream &Out, const QtgAnswerer &Qtg)
{
  Expectation E;
  E.HasCxl = D.Cxl.has_value ();
  if (D.Cxl) {
    E.Windows   = QemuCedtWindows (*D.Cxl);
    E.Published = PlatformCedtWindows (*D.Cxl);
    E.Refusal   = PredictHobRefusal (E.Windows);
  }
  const FirmwareLog Log            = ReadFirmwareLog (Driver, Logs.Debug.value_or (""), Logs.Com2.value_or (""));
  E.RefusalLogged                  = E.Refusal && (Log.Refusals.size () == 1) && (Log.Refusals[0] == *E.Refusal);
  std::vector<std::string> Failing = ShowFirmware (Out, Driver, Logs, Log, E);

  LinuxExpectation Expected;
  if (!E.Refusal) {
    Expected.Records = CfmwsRecords (E.Published);
  }
  Expected.Names      = { "QEMU's CFMWS", "QEMU's CFMWS", "QEMU CFMWS", "QEMU's CEDT has no CFMWS" };
  Expected.CheckTable = [&] (std::ostream &To, const LinuxReport &Report) { return CheckBuilderTable (To, Log, E, Expected.Records.size (), Report); };
  Expected.NoCxlRoot  = !E.HasCxl;

  if (!E.HasCxl) {
    Out << "-- QEMU's machine: no CXL topology, so no CEDT\n";
  } else if (E.Refusal) {
    Out << "-- QEMU's CEDT: " << E.Windows.size () << " CFMWS; the CEDT HOB cannot hold " << Refused (*E.Refusal) << ", so the PEIM leaves it out and no window is published\n";
  } else {
    Out << "-- QEMU's CEDT: " << E.Windows.size () << " CFMWS" << (E.Windows.empty () ? "" : " from " + Hex (uint64_t (E.Windows[0].BaseHpa) << 28)) << "; the CEDT HOB holds them all\n";
  }
  std::string LinuxFailure = RenderLinuxReport (Expected, "linux.jsonl", Logs.Linux, Out);
  if (!LinuxFailure.empty ()) {
    Failing.push_back (LinuxFailure);
  }
  // The memory devices must be usable: a device whose registers Linux cannot
  // map has no memory behind its window.
  if (Logs.Linux && (Logs.Linux->find ("failed to map registers") != std::string::npos)) {
    Failing.push_back ("cxl_pci could not map a memory device's registers (\"failed to map registers\" in Linux's log): the host bridges' _CRS hold no memory window");
  }
  if (Logs.Linux) {
    const LinuxReport        Report = ParseLinuxReport (*Logs.Linux);
    std::vector<std::string> Memory = CheckMemory (D, MemoryPath::Platform, Report, Logs.MemoryDir, Out);
    Failing.insert (Failing.end (), Memory.begin (), Memory.end ());
    std::vector<std::string> Qos = CheckQosClasses (D, Report, Qtg, Out);
    Failing.insert (Failing.end (), Qos.begin (), Qos.end ());
  }
  for (const std::string &Line : Failing) {
    Out << "FAILED: " << Line << "\n";
  }
  return Failing;
}

}  // namespace CxlPlatformTool
