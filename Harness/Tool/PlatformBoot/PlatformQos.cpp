/** @file
  Linux 6.12's QoS classes against the driver's QTG answers (PlatformQos.h).
**/
#include "PlatformQos.h"

#include "QemuModel/QemuArguments.h"
#include "Common/ReportText.h"

#include <algorithm>
#include <map>
#include <regex>

namespace CxlPlatformTool {

namespace {

// Joins the ids with spaces in the order given, "3 1" for { 3, 1 }, and gives "none" for an empty
// list so that a report line never ends in a blank.
std::string
Ids (const std::vector<uint16_t> &List)
{
  if (List.empty ()) {
    return "none";
  }
  std::string Text;
  for (uint16_t Id : List) {
    Text += (Text.empty () ? "" : " ") + std::to_string (Id);
  }
  return Text;
}

// The order here, latencies before bandwidths, is that of QosInput's fields, not that of the
// kernel's DSMAS line, which puts the bandwidths first.
std::string
Figures (const QosInput &I)
{
  return "RL " + std::to_string (I.ReadLatency) + " ps, WL " + std::to_string (I.WriteLatency) + " ps, RB " + std::to_string (I.ReadBandwidth) + " MB/s, WB " +
         std::to_string (I.WriteBandwidth) + " MB/s";
}

// Narrows a logged _DSM call to the driver's 32-bit input. A figure past UINT32_MAX gives nullopt
// instead of a truncated number, which could match another device's input by chance.
std::optional<QosInput>
InputOf (const LinuxDsmCall &Call)
{
  const uint64_t Figures[] = { Call.ReadLatency, Call.WriteLatency, Call.ReadBandwidth, Call.WriteBandwidth };
  for (uint64_t Value : Figures) {
    if (Value > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return QosInput{ uint32_t (Call.ReadLatency), uint32_t (Call.WriteLatency), uint32_t (Call.ReadBandwidth), uint32_t (Call.WriteBandwidth) };
}

}  // namespace

// The pattern is anchored at the line's end but not at its start, so a time stamp may come first.
// It bounds each number's digits, and the values are range-checked after conversion.
std::optional<DsmasLine>
ReadDsmasLine (const std::string &Line)
{
  // The kernel's: "cxl_pci 0000:0d:00.0: DSMAS: dpa: 0x0 qos: 3 read_bw: 50 write_bw 25 read_lat: 218108 write_lat: 218218".
  static const std::regex Pattern (R"((?:^|\s)cxl_pci ([0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]): DSMAS: dpa: 0x[0-9a-f]+ qos: ([0-9]{1,5}) read_bw: ([0-9]{1,10}) write_bw ([0-9]{1,10}) read_lat: ([0-9]{1,10}) write_lat: ([0-9]{1,10})$)");
  // Bounds the text the regular expression has to search.
  if (Line.size () > 512) {
    return std::nullopt;
  }
  std::smatch Match;
  if (!std::regex_search (Line, Match, Pattern)) {
    return std::nullopt;
  }
  uint64_t Values[5];
  for (int I = 0; I < 5; I++) {
    // At most ten digits reach stoull, so it cannot overflow or throw. Five digits can still say
    // 99999, and ten can pass 32 bits, hence the check that follows.
    Values[I] = std::stoull (Match[2 + I].str ());
  }
  if ((Values[0] > UINT16_MAX) || std::any_of (Values + 1, Values + 5, [] (uint64_t V) { return V > UINT32_MAX; })) {
    return std::nullopt;
  }
  DsmasLine Dsmas;
  Dsmas.Pci      = Match[1].str ();
  Dsmas.QosClass = Values[0];
  // The line gives bandwidths first and QosInput takes latencies first, so the indexes cross over:
  // the example line becomes { 218108, 218218, 50, 25 }.
  Dsmas.Input    = { uint32_t (Values[3]), uint32_t (Values[4]), uint32_t (Values[1]), uint32_t (Values[2]) };
  return Dsmas;
}

// Collects one input per _DSM call and one per DSMAS line, asks the driver about all of them at
// once, then compares in three passes: the _DSM's ids, each memory device's class, and each root
// decoder's class. Failures are gathered, so one wrong device does not hide the next.
std::vector<std::string>
CheckQosClasses (const PlatformDescription &D, const LinuxReport &Report, const QtgAnswerer &Driver, std::ostream &Out)
{
  std::vector<std::string> Failing;
  // 6.1 has no QoS classes (its memdev-qos lines say absent); another kernel
  // booted for a 6.1 description shows here once the _DSM was asked.
  if ((D.LinuxKernel == "6.1") && Report.DsmCalls.empty ()) {
    return Failing;
  }
  if (!D.Cxl) {
    return Failing;
  }

  const std::vector<uint32_t> Table = D.Cedt ? D.Cedt->QtgTable : std::vector<uint32_t> ();
  Out << "-- QoS classes: Linux's against the driver's GetQtqId over the QTG table of " << Table.size () << " groups\n";
  if (Table.empty ()) {
    Out << "  the description gives no cedt.qtg_table: the PEIM's own fill, not checked here\n";
    return Failing;
  }
  if (Report.MemoryQos.empty () && !D.Cxl->Type3Devices.empty ()) {
    Failing.push_back ("Linux reported no memory device's QoS class (a kernel without them, or no memory device bound)");
    return Failing;
  }

  // Each device's input: cxl_core's DSMAS line names the device; a _DSM call
  // no DSMAS line claims is a device whose class Linux dropped.
  std::map<std::string, DsmasLine> Dsmas;
  for (const std::string &Line : Report.QosLog) {
    if (auto Read = ReadDsmasLine (Line)) {
      // A later line for the same device replaces the earlier one.
      Dsmas[Read->Pci] = *Read;
    }
  }
  // Inputs holds the _DSM calls first, in the report's order, then one entry per DSMAS line in the
  // map's order. Answers has the same indexes, so both parts must keep their order until the end.
  std::vector<QosInput> Inputs;
  std::vector<bool>     CallClaimed;
  for (const LinuxDsmCall &Call : Report.DsmCalls) {
    auto Input = InputOf (Call);
    // A call whose figures do not fit still takes a slot, so that Inputs[I] stays the input of
    // DsmCalls[I]. It counts as claimed below, which keeps it from being assigned to a device.
    Inputs.push_back (Input.value_or (QosInput{}));
    CallClaimed.push_back (!Input || std::any_of (Dsmas.begin (), Dsmas.end (), [&] (const auto &Entry) { return Entry.second.Input == *Input; }));
  }
  const std::size_t Calls = Inputs.size ();
  for (const auto &[Pci, Line] : Dsmas) {
    Inputs.push_back (Line.Input);
  }

  std::optional<std::vector<std::vector<uint16_t>>> Answers;
  if (Driver) {
    Answers = Driver (Table, Inputs);
  }
  // A list of another length could not be matched to the inputs by index, so it is refused like no
  // answer at all.
  if (!Answers || (Answers->size () != Inputs.size ())) {
    Failing.push_back ("the driver gave no answer to compare Linux's QoS classes with");
    return Failing;
  }

  // The platform's _DSM, as Linux evaluated it, against the driver.
  for (std::size_t I = 0; I < Calls; I++) {
    const LinuxDsmCall   &Call = Report.DsmCalls[I];
    std::vector<uint16_t> Linux;
    for (uint64_t Id : Call.Ids) {
      Linux.push_back (uint16_t (Id));
    }
    const std::vector<uint16_t> &Ours = (*Answers)[I];
    Out << "  _DSM " << Figures (Inputs[I]) << ": ids " << Ids (Linux) << "; the driver's: " << Ids (Ours) << "\n";
    if (Linux != Ours) {
      Failing.push_back ("the platform's _DSM answered ids " + Ids (Linux) + " for " + Figures (Inputs[I]) + ", the driver " + Ids (Ours));
    }
  }

  const std::vector<CfmwsWindow> Windows   = PlatformCedtWindows (*D.Cxl);
  // Unclaimed counts the calls whose input no DSMAS line shows, Unnamed the devices without such a
  // line. Only when both are exactly one can the call be given to the device without guessing.
  std::size_t                    Unclaimed = std::count (CallClaimed.begin (), CallClaimed.end (), false);
  std::size_t                    Unnamed   = 0;
  for (const auto &[Pci, Qos] : Report.MemoryQos) {
    Unnamed += (Dsmas.count (Pci) == 0) ? 1 : 0;
  }
  for (const auto &[Pci, Qos] : Report.MemoryQos) {
    const std::string Shown = ShownLine (Pci);
    auto              Uid   = Report.MemoryDeviceBridges.find (Pci);
    if (Uid == Report.MemoryDeviceBridges.end ()) {
      Failing.push_back ("memory device " + Shown + ": Linux's report names no host bridge for it");
      continue;
    }
    std::optional<std::size_t> Input;
    if (auto It = Dsmas.find (Pci); It != Dsmas.end ()) {
      // The map has not changed since its inputs were appended, so an entry's position in it gives
      // its index. With 2 calls, the second DSMAS entry is input 2 + 1 = 3.
      Input = Calls + std::size_t (std::distance (Dsmas.begin (), It));
    } else if ((Unclaimed == 1) && (Unnamed == 1)) {
      Input = std::size_t (std::find (CallClaimed.begin (), CallClaimed.end (), false) - CallClaimed.begin ());
    }
    if (!Input) {
      Out << "  memory device " << Shown << " (host bridge " << Uid->second << "): no input of Linux's is known for it; Linux's class "
          << (Qos.QosClass ? std::to_string (*Qos.QosClass) : std::string ("absent")) << "\n";
      Failing.push_back ("memory device " + Shown + ": neither a DSMAS line nor a single unclaimed _DSM call gives Linux's input for it");
      continue;
    }

    const std::vector<uint16_t> &Ours = (*Answers)[*Input];
    std::optional<std::size_t>   Carrier;
    // Finds the first window that carries the driver's first id and has the device's host bridge
    // among its targets. The test for an empty answer stands in the loop condition because the
    // body reads Ours[0]. Later ids in the answer are not tried.
    for (std::size_t K = 0; (K < Windows.size ()) && !Ours.empty () && !Carrier; K++) {
      const auto &T = Windows[K].Targets;
      if ((Windows[K].QtgId == Ours[0]) && (std::find (T.begin (), T.end (), Uid->second) != T.end ())) {
        Carrier = K;
      }
    }
    const std::optional<uint64_t> Expected = Carrier ? std::optional<uint64_t> (Ours[0]) : std::nullopt;
    const std::string             Linux    = Qos.QosClass ? std::to_string (*Qos.QosClass) : std::string ("absent");
    std::string                   Why;
    if (Ours.empty ()) {
      Why = "no group carries it, so no class";
    } else if (Carrier) {
      Why = "window " + std::to_string (*Carrier) + " over its bridge has QTG id " + std::to_string (Ours[0]);
    } else {
      Why = "no window over its bridge has QTG id " + std::to_string (Ours[0]) + ", so no class";
    }
    // Both sides are optional: an absent class is right exactly when no class is expected.
    const bool Same = (Qos.QosClass == Expected);
    Out << "  memory device " << Shown << " (host bridge " << Uid->second << "): " << Figures (Inputs[*Input]) << "; the driver's ids " << Ids (Ours) << "; " << Why
        << "; Linux's class " << Linux << (Same ? "" : " (WRONG)") << "\n";
    if (!Same) {
      Failing.push_back ("memory device " + Shown + ": Linux's QoS class is " + Linux + ", the driver's answer gives " + (Expected ? std::to_string (*Expected) : std::string ("none")));
    }
  }

  for (const auto &[K, Qos] : Report.DecoderQos) {
    // K comes from Linux's report, so it is checked before it indexes Windows.
    if (K >= Windows.size ()) {
      Failing.push_back ("root decoder decoder0." + std::to_string (K) + " has a QoS class but the platform has " + std::to_string (Windows.size ()) + " windows");
      continue;
    }
    Out << "  root decoder decoder0." << K << ": qos_class " << Qos.QosClass << ", window " << K << "'s QTG id " << unsigned (Windows[K].QtgId) << "\n";
    if (Qos.QosClass != Windows[K].QtgId) {
      Failing.push_back ("root decoder decoder0." + std::to_string (K) + ": qos_class " + std::to_string (Qos.QosClass) + ", but window " + std::to_string (K) + " has QTG id " + std::to_string (Windows[K].QtgId));
    }
  }
  return Failing;
}

}  // namespace CxlPlatformTool
