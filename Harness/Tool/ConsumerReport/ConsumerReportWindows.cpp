/** @file
  The protocol's windows in the consumer's report: each record decoded,
  dumped, and set against the description's window it came from.
**/
#include "ConsumerReportRenderer.h"

#include "ConsumerReportFields.h"
#include "QemuModel/QemuArguments.h"

namespace CxlPlatformTool::ConsumerReport {

// Decodes the window records the consumer fetched and compares each with the window it should have
// come from. Size and Window store events by index, Beyond keeps the refused queries, and
// FlushWindows later renders them all and collects the differences that fail the run. Places
// flattens the described records into one list whose position is the protocol's index: if record 0
// holds two windows, index 2 is record 1, slot 0. Window also copies good records into the tables
// that Linux's report is set against.
std::vector<WindowPlace>
Places (const PlatformDescription &D)
{
  std::vector<WindowPlace>                      All;
  const std::array<std::vector<CfmwsWindow>, 4> Records = HobRecords (D);
  for (std::size_t R = 0; R < Records.size (); R++) {
    for (std::size_t S = 0; S < Records[R].size (); S++) {
      All.push_back ({ R, S, Records[R][S], D.Cedt->FromFirmware.has_value () });
    }
  }
  return All;
}

// Names the fields whose bytes differ from the description's window.
std::string
Differences (const std::vector<uint8_t> &B, const CfmwsWindow &W)
{
  std::string Diff;
  auto        Check = [&] (bool Same, const char *Name) {
    if (!Same) {
      Diff += (Diff.empty () ? "" : ", ");
      Diff += Name;
    }
  };
  // The targets start at byte 28 and four more bytes follow them, hence 32: a window with two
  // targets takes 40 bytes.
  Check (B.size () == 32 + 4 * W.Targets.size (), "record size");
  // The description counts base and size in units of 256 MiB, the record in bytes: a BaseHpa of 4
  // must read as 0x40000000. Widening to 64 bits before the shift keeps the high bits.
  Check (ReadLe (B, 0, 8) == (uint64_t (W.BaseHpa) << 28), "base");
  Check (ReadLe (B, 8, 8) == (uint64_t (W.WindowSize) << 28), "size");
  Check (ReadLe (B, 16, 1) == W.Ways, "ways");
  Check (ReadLe (B, 17, 1) == W.Arithmetic, "arithmetic");
  Check (ReadLe (B, 20, 4) == W.Granularity, "granularity");
  Check (ReadLe (B, 24, 2) == W.Restrictions, "restrictions");
  Check (ReadLe (B, 26, 2) == W.QtgId, "QTG id");
  bool SameTargets = true;
  for (std::size_t T = 0; T < W.Targets.size (); T++) {
    SameTargets = SameTargets && (ReadLe (B, 28 + 4 * T, 4) == W.Targets[T]);
  }
  Check (SameTargets, "targets");
  return Diff;
}

// Returns a line only for a record that was decoded and differs; a window that was not fetched or
// has damaged bytes is shown and yields "".
std::string
RenderWindow (std::ostream &Out, uint64_t Index, const WindowView &View, const std::vector<WindowPlace> &Described)
{
  Out << "  window " << Index << ":";
  if (View.SizeEvent) {
    Out << " size query " << ShowStatus (Status (*View.SizeEvent, "status")) << ", needs " << ShowNumber (Number (*View.SizeEvent, "size")) << " bytes;";
  }
  if (!View.WindowEvent) {
    Out << " not fetched\n";
    return "";
  }
  const json &E = *View.WindowEvent;
  Out << " fetch " << ShowStatus (Status (E, "status")) << "\n";
  std::string Raw = Text (E, "bytes");
  // Event has already recorded this damage against the same report line, so the run fails without
  // a result from here.
  if (auto Problem = HexProblem (Raw)) {
    Out << "    (bytes damaged on report line " << View.WindowLine << ": " << *Problem << ")\n";
    return "";
  }
  auto Bytes = FromHex (Raw);
  // The fixed fields end at byte 28, after the two-byte QTG id at 26, so a shorter record can't be
  // decoded and is only dumped.
  if (Bytes.size () < 28) {
    Out << "    (" << Bytes.size () << " bytes: too short for a window record)\n";
    HexDump (Out, Raw, "    ");
    return "";
  }
  uint64_t Base  = ReadLe (Bytes, 0, 8);
  uint64_t Size  = ReadLe (Bytes, 8, 8);
  auto     Ways  = uint8_t (ReadLe (Bytes, 16, 1));
  auto     Gran  = uint32_t (ReadLe (Bytes, 20, 4));
  auto     Restr = uint16_t (ReadLe (Bytes, 24, 2));
  Out << "    base         " << Hex (Base, 16) << " (" << HumanBytes (Base) << ")\n";
  Out << "    size         " << Hex (Size, 16) << " (" << HumanBytes (Size) << ")\n";
  Out << "    interleave   " << DecodeWays (Ways) << " way" << ((Ways == 0) ? "" : "s") << " (encoded " << unsigned (Ways) << "), granularity "
      << DecodeGranularity (Gran) << " (encoded " << Gran << "), arithmetic " << DecodeArithmetic (uint8_t (ReadLe (Bytes, 17, 1))) << "\n";
  Out << "    restrictions " << Hex (Restr, 4) << ": " << DecodeRestrictions (Restr) << "\n";
  Out << "    QTG id       " << ReadLe (Bytes, 26, 2) << "\n";
  Out << "    targets     ";
  // Inverts the size rule in Differences: 40 bytes give (40 - 32) / 4 = 2 targets. The guard keeps
  // the unsigned subtraction from wrapping for records of 28 to 31 bytes.
  std::size_t Targets = (Bytes.size () >= 32) ? (Bytes.size () - 32) / 4 : 0;
  for (std::size_t T = 0; T < Targets; T++) {
    Out << " " << Hex (ReadLe (Bytes, 28 + 4 * T, 4), 8);
  }
  Out << ((Targets == 0) ? " none\n" : "\n");
  Out << "    record       " << Bytes.size () << " bytes (bytes 18-19 and the last 4 are not written by the driver):\n";
  HexDump (Out, Raw, "      ");
  // An index past the described windows has nothing to be compared with, so it is shown without a
  // verdict.
  if (Index < Described.size ()) {
    const WindowPlace &P     = Described[Index];
    std::string        Diff  = Differences (Bytes, P.Window);
    std::string        Where = "cedt.records[" + std::to_string (P.Record) + "][" + std::to_string (P.Slot) + "]";
    if (P.FromFirmware) {
      Where = "QEMU's CFMWS for the topology, record " + std::to_string (P.Record) + " slot " + std::to_string (P.Slot);
    }
    Out << "    " << (Diff.empty () ? "as described by " + Where : "DIFFERS from " + Where + " in: " + Diff) << "\n";
    if (!Diff.empty ()) {
      return "window " + std::to_string (Index) + ": the protocol's record DIFFERS from " + Where + " in: " + Diff;
    }
  }
  return "";
}

void
Renderer::FlushWindows ()
{
  // The map is ordered, so windows appear by rising index whatever order their events came in.
  for (const auto &[Index, View] : mWindows) {
    if (std::string Differs = RenderWindow (mOut, Index, View, mDescribed); !Differs.empty ()) {
      mDiffering.push_back (Differs);
    }
  }
  for (const json &E : mBeyond) {
    mOut << "  beyond the count: index " << ShowNumber (Number (E, "index")) << " refused with " << ShowStatus (Status (E, "status"))
         << " (size after the call " << ShowNumber (Number (E, "size")) << ")\n";
  }
  // Flush is called for almost any event outside the block, so without clearing, the same windows
  // would be shown and counted as differing again.
  mWindows.clear ();
  mBeyond.clear ();
}

// Creates the view if this is the index's first event, so size and fetch meet in one view in
// either order; a repeated size event replaces the earlier one.
void
Renderer::Size (const json &E, std::size_t)
{
  mWindows[Number (E, "index").value_or (0)].SizeEvent = E;
}

void
Renderer::Window (const json &E, std::size_t Line)
{
  WindowView &View = mWindows[Number (E, "index").value_or (0)];
  View.WindowEvent = E;
  View.WindowLine  = Line;
  // The record as the consumer put it into its CEDT: a fetch that succeeded, with readable bytes.
  auto Index = Number (E, "index");
  auto S     = Status (E, "status");
  // Stricter than the view above: a record enters the tables only with a real index, a status of 0
  // and valid hex, since Linux's windows are judged against it.
  if (Index && S && (*S == 0) && !HexProblem (Text (E, "bytes"))) {
    mTables.Records[*Index] = FromHex (Text (E, "bytes"));
  }
}

void
Renderer::Beyond (const json &E, std::size_t)
{
  mBeyond.push_back (E);
}

}  // namespace CxlPlatformTool::ConsumerReport
