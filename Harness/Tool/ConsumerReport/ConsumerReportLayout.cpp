/** @file
  The consumer's report laid out for people, event by event: each handler
  writes its stage's lines; blocks of events are shown together.
**/
#include "ConsumerReportRenderer.h"

#include "ConsumerReportFields.h"
#include "QemuModel/QemuArguments.h"
#include "RunPlan/RunPlan.h"

namespace CxlPlatformTool::ConsumerReport {

namespace {

// The host-data block's size and the bytes of it the driver fills.
constexpr uint64_t HostDataBlockBytes = 0x3000;
// Appears only in the text as the total to compare the reported bytes with; it is below the
// block's 0x3000 (12288) bytes.
constexpr uint64_t HostDataUsedBytes  = 11827;
// The first address that no longer fits 32 bits, so a block may end right at it.
constexpr uint64_t FourGiB            = 0x100000000ULL;

// Writes from the general to the particular and returns as soon as the rest would have no meaning:
// block not found, block installed by the application, or bytes that are not hex. Line is used
// only to point at the damaged report line.
void
RenderHostData (std::ostream &Out, const json &E, std::size_t Line)
{
  if (!Flag (E, "found")) {
    Out << "-- host-data block: not found (no image installed the host-data protocol)\n";
    return;
  }
  // Read with Status and not Number because Status also takes a "0x..." string; text that does not
  // parse becomes "?".
  std::optional<uint64_t> Address = Status (E, "address");
  Out << "-- host-data block: found at " << (Address ? Hex (*Address, 16) : std::string ("?"));
  if (Address) {
    // Testing the start first keeps an address near the top of 64 bits from passing after the sum
    // wraps to a small value. 0xFFFFD000 passes, since its block ends at exactly 4 GiB; 0xFFFFE000
    // does not.
    bool Below = (*Address < FourGiB) && (*Address + HostDataBlockBytes <= FourGiB);
    Out << ", its 0x3000 bytes end at " << Hex (*Address + HostDataBlockBytes - 1, 16) << ": below 4 GiB " << (Below ? "yes" : "NO");
  }
  Out << "\n";
  // A missing memory_type is taken to mean that no descriptor covers the address, so it gets a
  // line of its own and not a "?".
  std::optional<uint64_t> Type = Number (E, "memory_type");
  if (Type) {
    Out << "  memory type " << DecodeMemoryType (*Type) << ", all 0x3000 bytes in that descriptor: " << (Flag (E, "in_one_descriptor") ? "yes" : "no") << "\n";
  } else {
    Out << "  memory type unknown: no memory-map descriptor holds the address\n";
  }
  // Must come before the bytes are read: nothing was built in this case, so a count of filled
  // bytes would mislead.
  if (Flag (E, "preinstalled")) {
    Out << "  the block the application installed, reused by the driver (nothing built)\n";
    return;
  }
  std::string Bytes = Text (E, "bytes");
  // Empty text passes this check and is reported as 0 bytes below; an odd count or a stray
  // character stops here, before the text is cut into pairs.
  if (auto Problem = HexProblem (Bytes)) {
    Out << "  built by the driver from the host-data HOBs; bytes damaged on report line " << Line << ": " << *Problem << "\n";
    return;
  }
  Out << "  built by the driver from the host-data HOBs; " << (Bytes.size () / 2) << " of its " << HostDataUsedBytes << " filled bytes reported";
  if (!Bytes.empty ()) {
    Out << ", first ones:";
    for (std::size_t I = 0; (I < 32) && (I + 1 < Bytes.size ()); I += 2) {
      Out << " " << Bytes.substr (I, 2);
    }
  }
  Out << "\n";
}

}  // namespace

// Writes the answers gathered by Qtg as one block and empties the queue. With nothing queued it
// writes nothing, so calling it again adds no second heading.
void
Renderer::FlushQtg ()
{
  if (mQtg.empty ()) {
    return;
  }
  mOut << "-- QTG answers\n";
  for (std::size_t I = 0; I < mQtg.size (); I++) {
    const json &E    = mQtg[I];
    // Answers carry no device name here; the I-th answer is paired with the I-th memory device of
    // the description, so the queue must keep the order of the queries. Answers beyond the devices
    // are named "query N".
    std::string Name = (I < mD.MemoryDevices.size ()) ? mD.MemoryDevices[I].Name : "query " + std::to_string (I);
    mOut << "  " << Name << " (RL " << ShowNumber (Number (E, "rl")) << ", WL " << ShowNumber (Number (E, "wl")) << ", RB "
         << ShowNumber (Number (E, "rb")) << ", WB " << ShowNumber (Number (E, "wb")) << "): ";
    auto Final = Status (E, "status");
    // A missing or unreadable status counts as a failure and is shown as "(no status)".
    if (Final && (*Final == 0)) {
      auto        List   = E.find ("list");
      bool        IsList = (List != E.end ()) && List->is_array ();
      std::string Ids;
      if (IsList) {
        for (const json &Id : *List) {
          // The first id gets a space and later ones a comma, so ids 3 and 5 with best 3 read
          // "QTGs 3, 5 (best 3)". dump() also copes with an element that is not a number.
          Ids += (Ids.empty () ? " " : ", ") + Id.dump ();
        }
      }
      mOut << "QTG" << ((List != E.end ()) && (List->size () == 1) ? "" : "s") << Ids << " (best " << ShowNumber (Number (E, "id")) << ")";
    } else {
      mOut << "no QTG: " << ShowStatus (Final) << ", count " << ShowNumber (Number (E, "count"));
    }
    // Written for success and failure alike, because the first call has its own status and count
    // apart from the final ones.
    mOut << "; first call with room for 1: " << ShowStatus (Status (E, "first_status")) << ", count " << ShowNumber (Number (E, "first_count"))
         << "\n";
  }
  mQtg.clear ();
}

// The counterpart of FlushQtg for the texts queued by Sink: one block, then an empty queue.
void
Renderer::FlushSink ()
{
  if (mSink.empty ()) {
    return;
  }
  // Counts texts, not lines, so the number can be smaller than the lines listed below it.
  mOut << "-- the debug sink received " << mSink.size () << " text" << ((mSink.size () == 1) ? "" : "s") << "\n";
  // A text may span lines (an assertion's starts with one); show each line once.
  for (const std::string &Texts : mSink) {
    for (const std::string &Line : SplitLines (Texts)) {
      if (!Line.empty ()) {
        mOut << "  " << Line << "\n";
      }
    }
  }
  mSink.clear ();
}

void
Renderer::App (const json &E, std::size_t)
{
  mOut << "-- consumer application started (report version " << ShowNumber (Number (E, "version")) << ")\n";
}

// Checks what the application read against counts worked out again from the description, so a plan
// built from another description shows up here.
void
Renderer::Plan (const json &E, std::size_t)
{
  PlanCounts Built   = CountRunPlan (mD);
  auto       Records = Number (E, "records");
  mOut << "-- plan read: " << ShowNumber (Records) << " records, " << ShowNumber (Number (E, "hobs")) << " HOBs, "
       << ShowNumber (Number (E, "cmos")) << " CMOS bytes";
  // These compare an optional with a plain number, and an empty optional equals none, so a field
  // left out of the event counts as a mismatch.
  bool Same = (Records == Built.Records) && (Number (E, "hobs") == Built.Hobs) && (Number (E, "cmos") == Built.Cmos);
  mOut << (Same ? " (as built from the description)\n" : " (the description gives " + std::to_string (Built.Records) + " records, " + std::to_string (Built.Hobs) + " HOBs, " + std::to_string (Built.Cmos) + " CMOS bytes)\n");
}

void
Renderer::HobList (const json &E, std::size_t)
{
  mOut << "-- HOB list: firmware's at " << Text (E, "original") << ", new list at " << Text (E, "installed") << " ("
       << ShowNumber (Number (E, "bytes")) << " bytes)\n";
}

void
Renderer::Load (const json &E, std::size_t)
{
  auto S = Status (E, "status");
  mOut << "-- pass " << ShowNumber (Number (E, "pass")) << ": LoadImage " << ShowStatus (S) << "\n";
  // Keeps the first refusal only; a later pass that also fails is written but does not replace it.
  // A missing status is not taken as a refusal here, unlike in Linux.
  if (S && (*S != 0) && mLoadRefused.empty ()) {
    mLoadRefused = "LoadImage refused the image (pass " + ShowNumber (Number (E, "pass")) + "): " + ShowStatus (S);
  }
}

void
Renderer::Start (const json &E, std::size_t)
{
  mOut << "-- pass " << ShowNumber (Number (E, "pass")) << ": the image's entry point returned " << ShowStatus (Status (E, "status")) << "\n";
}

void
Renderer::Protocol (const json &E, std::size_t)
{
  if (Flag (E, "found")) {
    // A missing revision is shown as 0x0.
    mOut << "-- CxlPlatformProtocol found: revision " << Hex (Number (E, "revision").value_or (0)) << ", handle " << Text (E, "handle") << "\n";
  } else {
    mOut << "-- CxlPlatformProtocol not found\n";
  }
}

void
Renderer::Count (const json &E, std::size_t)
{
  mOut << "-- CFMWS count " << ShowNumber (Number (E, "count")) << " (" << ShowStatus (Status (E, "status")) << ")\n";
}


void
Renderer::Qtg (const json &E, std::size_t)
{
  // Writes nothing yet: the answer waits in mQtg until FlushQtg shows the whole block.
  mQtg.push_back (E);
}

void
Renderer::DevicePath (const json &E, std::size_t)
{
  std::string PathText = Text (E, "text");
  mOut << "-- device path on the protocol's handle: " << Text (E, "bytes") << "\n";
  // An absent field and an empty text both arrive as an empty string and get the same explanation.
  mOut << "  as text: " << (PathText.empty () ? "(no text: the firmware has no device-path-to-text protocol)" : PathText) << "\n";
}

void
Renderer::DebugMask (const json &E, std::size_t)
{
  if (Flag (E, "present")) {
    mOut << "-- Debug Mask protocol on the image handle: mask " << Text (E, "mask") << " (" << ShowStatus (Status (E, "status")) << ")\n";
  } else {
    mOut << "-- Debug Mask protocol: not on the image handle\n";
  }
}

void
Renderer::SetMask (const json &E, std::size_t)
{
  mOut << "-- SetDebugMask " << Text (E, "mask") << ": " << ShowStatus (Status (E, "status")) << "\n";
}

void
Renderer::Sink (const json &E, std::size_t)
{
  // Queued for FlushSink. An event without text still adds an empty entry, which raises the count
  // of texts but shows no line.
  mSink.push_back (Text (E, "text"));
}

void
Renderer::Breakpoints (const json &E, std::size_t)
{
  // Kept as an optional, so a count that was not reported stays distinct from zero breakpoints.
  mBreakpoints = Number (E, "count");
  mOut << "-- breakpoints caught and returned from: " << ShowNumber (mBreakpoints) << "\n";
}

void
Renderer::Restored (const json &E, std::size_t)
{
  mOut << "-- firmware's HOB list restored: " << ShowStatus (Status (E, "status")) << "\n";
}

void
Renderer::Error (const json &E, std::size_t)
{
  mOut << "-- ERROR at stage " << Text (E, "stage") << ": " << ShowStatus (Status (E, "status")) << ": " << Text (E, "message") << "\n";
  // Only the first error is kept as the message, as later ones may just follow from it; each is
  // still written above.
  if (mErrorMessage.empty ()) {
    mErrorMessage = "the consumer application failed at stage " + Text (E, "stage") + ": " + ShowStatus (Status (E, "status")) + ": " +
                    Text (E, "message");
  }
}

void
Renderer::Done (const json &, std::size_t)
{
  // Leaves a mark that the application got as far as this event, besides writing the line.
  mDone = true;
  mOut << "-- done\n";
}

void
Renderer::Timing (const json &E, std::size_t)
{
  mOut << "-- start-up time in time-stamp counter ticks: do-nothing driver " << ShowNumber (Number (E, "noop_before")) << ", this driver "
       << ShowNumber (Number (E, "driver")) << ", do-nothing driver again " << ShowNumber (Number (E, "noop_after")) << "\n";
  auto Before = Number (E, "noop_before");
  auto Driver = Number (E, "driver");
  auto After  = Number (E, "noop_after");
  // The do-nothing driver is timed before and after so that drift between the runs averages out:
  // 100, 300 and 200 ticks give 300 / 150, or "2.00". One missing time makes the ratio "n/a".
  mOut << "  this driver / mean of the do-nothing runs: "
       << ((Before && Driver && After) ? TimingRatio (*Before, *Driver, *After) : std::string ("n/a")) << "\n";
  // Later consumers also time an image making only the driver's firmware
  // calls, and LoadImage alone.
  if (auto Work = Number (E, "firmware_work")) {
    // Two ratios with different divisors: the firmware calls against the do-nothing mean, then the
    // whole driver against the firmware calls. A Work of zero still enters this branch, and Ratio
    // turns it into "n/a".
    mOut << "  firmware-work driver (the driver's firmware calls only): " << *Work << " ticks; / mean of the do-nothing runs: "
         << ((Before && After) ? TimingRatio (*Before, *Work, *After) : std::string ("n/a"))
         << "; this driver / firmware-work driver: " << (Driver ? Ratio ((long double)*Driver, (long double)*Work) : std::string ("n/a")) << "\n";
    // The load times are shown only when firmware_work is present; each one missing becomes "?"
    // without hiding the others.
    mOut << "  LoadImage alone: do-nothing driver " << ShowNumber (Number (E, "noop_before_load")) << ", this driver "
         << ShowNumber (Number (E, "driver_load")) << ", firmware-work driver " << ShowNumber (Number (E, "firmware_work_load"))
         << ", do-nothing driver again " << ShowNumber (Number (E, "noop_after_load")) << "\n";
  }
}

void
Renderer::HostData (const json &E, std::size_t Line)
{
  RenderHostData (mOut, E, Line);
}

// Events of later report versions: shown as they are.
void
Renderer::FirmwareCedt (const json &E, std::size_t)
{
  mOut << "-- firmware's CEDT at " << Text (E, "address") << ": " << ShowNumber (Number (E, "length")) << " bytes, " << ShowNumber (Number (E, "chbs"))
       << " CHBS, " << ShowNumber (Number (E, "cfmws")) << " CFMWS; the CEDT HOB's windows are taken from it\n";
}

// A CFMWS subtable as the consumer took it into the HOB (layout: Harness/Formats/REPORT.md).
void
Renderer::FirmwareCfmws (const json &E, std::size_t)
{
  mOut << "  firmware CFMWS " << ShowNumber (Number (E, "index")) << " -> record " << ShowNumber (Number (E, "record")) << " slot "
       << ShowNumber (Number (E, "slot")) << ":";
  auto B = FromHex (Text (E, "bytes"));
  // 36 bytes are the fixed part, up to where the targets begin. ReadLe gives 0 past the end, so
  // without this test a short subtable would be shown with zeros that look like real values.
  if (B.size () < 36) {
    mOut << " (" << B.size () << " bytes: too short for a CFMWS)\n";
    return;
  }
  // The second argument of ReadLe is the byte offset and the third the width: base at 8, size at
  // 16, ways at 24, granularity at 28, restrictions at 32, QTG id at 34. Base bytes 00 00 00 00 01
  // 00 00 00 read as 0x0000000100000000.
  mOut << " base " << Hex (ReadLe (B, 8, 8), 16) << ", size " << Hex (ReadLe (B, 16, 8), 16) << " (" << HumanBytes (ReadLe (B, 16, 8)) << "), "
       << DecodeWays (uint8_t (ReadLe (B, 24, 1))) << " way(s), granularity " << DecodeGranularity (uint32_t (ReadLe (B, 28, 4))) << ", restrictions "
       << Hex (ReadLe (B, 32, 2), 4) << ", QTG id " << ReadLe (B, 34, 2) << ", targets";
  // The number of targets follows from the length, not from the ways field: 44 bytes give two, at
  // 36 and 40. A tail shorter than 4 bytes is not shown.
  for (std::size_t At = 36; At + 4 <= B.size (); At += 4) {
    mOut << " " << Hex (ReadLe (B, At, 4), 8);
  }
  mOut << "\n";
}

// The CEDT built from the protocol's answers, and whether it replaced the firmware's.
void
Renderer::CedtTable (const json &E, std::size_t)
{
  // Compares the hex text of the two tables, not decoded bytes, so both must use the same letter
  // case to match.
  bool Same             = Text (E, "installed") == Text (E, "bytes");
  // The same fields are kept in mTables as well as written, with the statuses as optionals so that
  // a missing one does not pass for success (0).
  mTables.CedtTable     = true;
  mTables.CedtBuilt     = Text (E, "bytes");
  mTables.CedtInstalled = Text (E, "installed");
  mTables.CedtAddress   = Status (E, "address");
  mTables.Uninstall     = Status (E, "uninstall");
  mTables.Install       = Status (E, "install");
  // A firmware may carry more than one CEDT: all of them are replaced.
  auto        Replaced = Number (E, "replaced");
  // One CEDT, or no count at all, reads "firmware's"; any other count is spelled out, such as "2
  // firmware CEDTs".
  std::string Theirs   = (Replaced && (*Replaced != 1)) ? std::to_string (*Replaced) + " firmware CEDTs" : std::string ("firmware's");
  mOut << "-- platform CEDT built from the protocol: " << ShowNumber (Number (E, "cfmws")) << " CFMWS, " << ShowNumber (Number (E, "length"))
       << " bytes; " << Theirs << " uninstalled " << ShowStatus (Status (E, "uninstall")) << ", ours installed " << ShowStatus (Status (E, "install")) << "; "
       << (Same ? "the installed CEDT is ours" : "the installed CEDT is NOT the one built")
       << (E.contains ("address") ? ", at " + Text (E, "address") : std::string ()) << ":\n";
  HexDump (mOut, Text (E, "bytes"), "    ");
}

// The kernel loaded (or not) with its command line, just before `done`.
void
Renderer::Linux (const json &E, std::size_t)
{
  auto        S       = Status (E, "status");
  std::string Path    = Text (E, "path");
  std::string Options = Text (E, "options");
  mOut << "-- Linux kernel " << Path << ": LoadImage " << ShowStatus (S) << "\n";
  mOut << "  load options: " << Options << (IsPlanCommandLine (Options) ? " (the plan's command line)" : " (NOT the plan's command line)") << "\n";
  // A missing status counts as a failure too, and only the first kernel failure is kept.
  if ((!S || (*S != 0)) && mKernelFailure.empty ()) {
    mKernelFailure = "LoadImage refused the kernel " + Path + ": " + ShowStatus (S);
  }
}

// After `done`: the kernel's StartImage came back, so Linux never took over.
void
Renderer::LinuxReturned (const json &E, std::size_t)
{
  // The status does not matter for the verdict: even EFI_SUCCESS is a failure here, because a
  // kernel that takes over does not come back.
  std::string Returned = "the kernel returned to the application: " + ShowStatus (Status (E, "status"));
  mOut << "-- " << Returned << "\n";
  // An earlier LoadImage refusal is nearer the cause, so it is not overwritten.
  if (mKernelFailure.empty ()) {
    mKernelFailure = Returned;
  }
}

// Shows an event by its fields alone, so one without a handler of its own is still visible. It
// needs "event" to be present and a string.
void
Renderer::Unknown (const json &E, std::size_t)
{
  mOut << "-- " << E["event"].get<std::string> () << ":";
  for (const auto &Item : E.items ()) {
    if (Item.key () != "event") {
      // Strings are written without quotes; numbers, arrays and objects as compact JSON, as in
      // "count=3".
      mOut << " " << Item.key () << "=" << (Item.value ().is_string () ? Item.value ().get<std::string> () : Item.value ().dump ());
    }
  }
  mOut << "\n";
}

}  // namespace CxlPlatformTool::ConsumerReport
