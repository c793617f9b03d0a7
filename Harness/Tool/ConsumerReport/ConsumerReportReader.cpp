/** @file
  Reads the consumer's report line by line and hands each event to its
  handler; a run that did not finish ends with a failure line naming why.
**/
#include "ConsumerReportRenderer.h"

#include "Common/BoundedJson.h"
#include "ConsumerReportFields.h"
#include "MemoryCheck/MemoryCheck.h"

namespace CxlPlatformTool {

using nlohmann::json;

namespace ConsumerReport {

// Turns the COM3 report into readable text and decides whether the run counts as complete.
// RenderRunReport parses each line, passes good events to Renderer::Event and records the rest as
// damaged; Event finds the row for the event's name in a table and calls that row's handler.
// Events of one block are gathered and shown when an event outside that block arrives, so Event
// flushes before it renders. Finish must come last, since it shows what is still gathered and
// picks the failure from the state the handlers left.
struct EventKind {
  const char *Name;
  // The block this event adds to. Event leaves that one gathered and shows the others; None shows
  // them all.
  Block       Gathered;
  const char *HexField;  ///< a byte-string field checked before rendering, or nullptr
  void (Renderer::*Render) (const json &E, std::size_t Line);
};

// Every event of Harness/Formats/REPORT.md; others are shown as they are.
const EventKind EventKinds[] = {
  { "app", Block::None, nullptr, &Renderer::App },
  { "plan", Block::None, nullptr, &Renderer::Plan },
  { "hoblist", Block::None, nullptr, &Renderer::HobList },
  { "load", Block::None, nullptr, &Renderer::Load },
  { "start", Block::None, nullptr, &Renderer::Start },
  { "protocol", Block::None, nullptr, &Renderer::Protocol },
  { "count", Block::None, nullptr, &Renderer::Count },
  { "size", Block::Windows, nullptr, &Renderer::Size },
  { "window", Block::Windows, "bytes", &Renderer::Window },
  { "beyond", Block::Windows, nullptr, &Renderer::Beyond },
  { "qtg", Block::Qtg, nullptr, &Renderer::Qtg },
  { "devicepath", Block::None, nullptr, &Renderer::DevicePath },
  { "debugmask", Block::None, nullptr, &Renderer::DebugMask },
  { "setmask", Block::None, nullptr, &Renderer::SetMask },
  { "sink", Block::Sink, nullptr, &Renderer::Sink },
  { "breakpoints", Block::None, nullptr, &Renderer::Breakpoints },
  { "restored", Block::None, nullptr, &Renderer::Restored },
  { "error", Block::None, nullptr, &Renderer::Error },
  { "done", Block::None, nullptr, &Renderer::Done },
  { "timing", Block::None, nullptr, &Renderer::Timing },
  { "hostdata", Block::None, "bytes", &Renderer::HostData },
  { "firmware-cedt", Block::None, nullptr, &Renderer::FirmwareCedt },
  { "firmware-cfmws", Block::None, "bytes", &Renderer::FirmwareCfmws },
  { "cedt-table", Block::None, "bytes", &Renderer::CedtTable },
  { "linux", Block::None, nullptr, &Renderer::Linux },
  { "linux-returned", Block::None, nullptr, &Renderer::LinuxReturned },
};

// Kept out of the table, so its empty name is never compared. Its None makes an unknown event end
// any block being gathered.
const EventKind UnknownKind = { "", Block::None, nullptr, &Renderer::Unknown };

// Needs an object whose "event" is a string, which RenderRunReport checks before the call.
void
Renderer::Event (const json &E, std::size_t Line)
{
  const std::string Kind = E["event"].get<std::string> ();
  const EventKind  *Row  = &UnknownKind;
  for (const EventKind &K : EventKinds) {
    if (Kind == K.Name) {
      Row = &K;
      break;
    }
  }
  // Flushing comes before the handler so that gathered output lands ahead of this event's own.
  // After some "window" events, a "qtg" event shows the windows first and then starts its own
  // block, while another "window" just joins them.
  Flush (Row->Gathered);
  if (Row->HexField != nullptr) {
    // A damaged byte string is recorded, which is enough to fail the run in Finish, but the
    // handler still runs, so the event's other fields can be shown.
    if (auto Problem = HexProblem (Text (E, Row->HexField))) {
      Damaged (Line, false, std::string (Row->HexField) + ": " + *Problem, "");
    }
  }
  (this->*Row->Render) (E, Line);
}

// Shows the gathered blocks other than Keep.
void
Renderer::Flush (Block Keep)
{
  if (Keep != Block::Windows) {
    FlushWindows ();
  }
  if (Keep != Block::Qtg) {
    FlushQtg ();
  }
  if (Keep != Block::Sink) {
    FlushSink ();
  }
}

// Writes the closing sections (COM2 lines, breakpoint count, damaged lines), then sets Failure to
// the first cause that applies.
RenderResult
Renderer::Finish (const std::string &Com2, std::size_t Events, const std::string &LastKind)
{
  // Must precede the choice of failure below: FlushWindows is what fills mDiffering, and the last
  // block may have had no later event to flush it.
  Flush (Block::None);

  std::vector<std::string> DriverLines = ImageLinesOnCom2 (Com2);
  mOut << "-- lines the images wrote to COM2: " << DriverLines.size () << "\n";
  std::size_t Asserts = 0;
  for (const std::string &Line : DriverLines) {
    mOut << "  " << Line << "\n";
    // rfind from position 0 can match only at the start, so this is a prefix test.
    Asserts += (Line.rfind ("ASSERT [", 0) == 0) ? 1 : 0;
  }
  if (mBreakpoints) {
    // Each assertion report ends in a breakpoint; a mismatch means one of them went astray.
    mOut << "-- assertion reports on COM2: " << Asserts << ", breakpoints caught: " << *mBreakpoints
         << ((Asserts == *mBreakpoints) ? "" : " (they differ)") << "\n";
  }
  std::size_t Unreadable = 0;
  for (const DamagedLine &L : mDamaged) {
    if (L.Unreadable) {
      Unreadable++;
      mOut << "-- report line " << L.Number << " is not a JSON event (" << Printable (L.Reason) << "): " << ShownLine (L.Text) << "\n";
    } else {
      mOut << "-- report line " << L.Number << " has a damaged field: " << Printable (L.Reason) << "\n";
    }
  }

  RenderResult Result;
  // The order is the priority: a refused load or a reported error explains a missing `done`, so
  // both are tested before it. Damaged lines and differing windows matter only once the run is
  // known to have finished.
  if (Events == 0) {
    Result.Failure = "the report is empty: the consumer application never wrote to COM3 (see com1.log)";
  } else if (!mLoadRefused.empty ()) {
    Result.Failure = mLoadRefused;
  } else if (!mErrorMessage.empty ()) {
    Result.Failure = mErrorMessage;
  } else if (!mDone) {
    Result.Failure = "the report ends before `done` (last event: " + LastKind + "): the run did not finish (see com1.log)";
  } else if (!mKernelFailure.empty ()) {
    Result.Failure = mKernelFailure;
  } else if (!mDamaged.empty ()) {
    // With three damaged lines of which one is unreadable, this gives "1 report line(s) are not
    // JSON events; 2 report line(s) have a damaged field".
    std::string Parts;
    if (Unreadable != 0) {
      Parts = std::to_string (Unreadable) + " report line(s) are not JSON events";
    }
    if (Unreadable != mDamaged.size ()) {
      Parts += (Parts.empty () ? "" : "; ") + std::to_string (mDamaged.size () - Unreadable) + " report line(s) have a damaged field";
    }
    Result.Failure = Parts;
  } else if (!mDiffering.empty ()) {
    // The driver published another window than the HOB gave: the table built from it, and
    // Linux's view of that table, would agree with it and hide the fault.
    Result.Failure = mDiffering[0] + ((mDiffering.size () > 1) ? " (and " + std::to_string (mDiffering.size () - 1) + " more)" : "");
  }
  Result.Complete = Result.Failure.empty ();
  return Result;
}

}  // namespace ConsumerReport

RenderResult
RenderRunReport (const PlatformDescription &D, const std::string &Com3, const std::string &Com2, std::ostream &Out, const std::optional<LinuxReportFile> &Linux)
{
  Out << "CXL platform run: " << D.Name << " (" << D.File << ")\n";
  if (!D.Summary.empty ()) {
    Out << "  " << D.Summary << "\n";
  }

  // The renderer keeps references to D and Out, so both must outlive it. One renderer serves the
  // whole report because its blocks and tables build up across lines.
  ConsumerReport::Renderer R (D, Out);
  std::size_t              Events = 0;
  std::string              LastKind;
  std::vector<std::string> Lines = SplitLines (Com3);
  for (std::size_t I = 0; I < Lines.size (); I++) {
    const std::string &Line   = Lines[I];
    // Counted from 1 over all lines, blank ones included, so the number matches the log as an
    // editor shows it.
    const std::size_t  Number = I + 1;
    if (Line.find_first_not_of (" \t") == std::string::npos) {
      continue;
    }
    BoundedJson Parsed = ParseBoundedJson (Line, ConsumerReport::MaxEventDepth);
    if (!Parsed.Value) {
      R.Damaged (Number, true, Parsed.Reason, Line);
      continue;
    }
    const json &E    = *Parsed.Value;
    auto        Kind = E.find ("event");  // end () for anything but an object
    if ((Kind == E.end ()) || !Kind->is_string ()) {
      R.Damaged (Number, true, "no \"event\" string", Line);
      continue;
    }
    // Only well-formed events count, and LastKind follows them, so Finish can name the last event
    // before a report broke off.
    Events++;
    LastKind = Kind->get<std::string> ();
    R.Event (E, Number);
  }
  RenderResult Result = R.Finish (Com2, Events, LastKind);
  if (Linux) {
    Result.LinuxFailure = RenderLinuxReport (R.Tables (), Linux->Name, Linux->Text, Out);
    if (Linux->Text) {
      // The memory check runs and writes its output even if Linux's report already failed, but its
      // first line becomes LinuxFailure only when that is still empty.
      std::vector<std::string> Memory = CheckMemory (D, MemoryPath::Consumer, ParseLinuxReport (*Linux->Text), Linux->MemoryDir, Out);
      if (Result.LinuxFailure.empty () && !Memory.empty ()) {
        Result.LinuxFailure = Memory[0] + ((Memory.size () > 1) ? " (and " + std::to_string (Memory.size () - 1) + " more)" : "");
      }
    }
    Result.Complete = Result.Complete && Result.LinuxFailure.empty ();
  }
  return Result;
}

}  // namespace CxlPlatformTool
