/** @file
  The memory step's plan (which windows a boot takes) and its check (where
  the init's records landed in the devices' backing files).
**/
#include "MemoryCheck.h"

#include "LinuxReport/LinuxCedtCompare.h"
#include "QemuModel/CedtHobModel.h"
#include "QemuModel/QemuArguments.h"
#include "Common/ReportDecoders.h"
#include "Common/ReportText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace CxlPlatformTool {

namespace {

using Linux::Plural;
using Linux::WindowRange;

constexpr uint64_t    Mib           = 1ull << 20;
constexpr uint64_t    RegionUnit    = 256 * Mib;  // a region's size is a multiple of this per device
// ScanFile compares this many bytes for each record, the final newline included, and Decode
// demands that this many fit before the device's end.
constexpr std::size_t RecordBytes   = 64;
// The terminating NUL is not part of what a file holds, so ScanFile takes sizeof minus one as the
// length to match.
constexpr char        RecordMagic[] = "CXL-MEMORY-RECORD window ";
// The init writes this many records; fewer cannot cover every position.
constexpr uint64_t RecordsWritten = 32;
// A boot's records are a few hundred; a file full of look-alikes is not
// read to its end.
constexpr std::size_t MaxFound       = 1u << 16;
// This limits only the detail lines printed for a window; the counts in its failing line still
// cover every record.
constexpr std::size_t MaxShownFaults = 8;

bool
PowerOfTwo (uint64_t V)
{
  // V & (V - 1) clears the lowest set bit, so only a power of two leaves 0: 8 & 7 is 0, while 12 &
  // 11 is 8. Zero has to be excluded by itself, or the 0 ways that FromCfmws gives a reserved
  // encoding would pass in SkipReason.
  return (V != 0) && ((V & (V - 1)) == 0);
}

// Turns the encoded CFMWS fields into bytes and counts. Base and size are in units of 256 MiB,
// hence the shift by 28: a BaseHpa of 0x11 becomes 0x110000000. They are widened to 64 bits first,
// because a 32-bit shift would lose the high bits. A granularity code of 2 gives 256 << 2, or 1024
// bytes. Skip stays empty for PlanMemory to fill.
MemoryWindow
FromCfmws (std::size_t K, const CfmwsWindow &W)
{
  MemoryWindow M;
  M.K           = K;
  M.Base        = uint64_t (W.BaseHpa) << 28;
  M.Size        = uint64_t (W.WindowSize) << 28;
  M.Ways        = DecodedWays (W.Ways).value_or (0);  // a reserved encoding: no interleave to check
  M.Granularity = 256ull << W.Granularity;
  M.Targets     = W.Targets;
  return M;
}

// The type-3 devices below host bridge Uid of T.
std::vector<const CxlType3Device *>
DevicesBelow (const CxlTopology &T, uint32_t Uid)
{
  std::vector<const CxlType3Device *> Found;
  for (const CxlHostBridge &B : T.HostBridges) {
    // A CFMWS target is matched with the bridge's BusNr, as in IsHostBridge; the bridge's Id only
    // joins it to its root ports.
    if (B.BusNr != Uid) {
      continue;
    }
    for (const CxlRootPort &P : T.RootPorts) {
      for (const CxlType3Device &M : T.Type3Devices) {
        if ((P.HostBridge == B.Id) && (M.RootPort == P.Id)) {
          // The pointers lead into T.Type3Devices, so T must outlive the result and that vector
          // must not change meanwhile.
          Found.push_back (&M);
        }
      }
    }
  }
  return Found;
}

bool
IsHostBridge (const CxlTopology &T, uint32_t Uid)
{
  return std::any_of (T.HostBridges.begin (), T.HostBridges.end (), [&] (const CxlHostBridge &B) { return B.BusNr == Uid; });
}

// Why no region can stand behind W on T; "" when one can.
std::string
SkipReason (const CxlTopology &T, const MemoryWindow &W)
{
  // This test comes first because it also turns away 0 ways. With at least one way, and as many
  // targets as ways, the loop below runs at least once and gives Share a real value.
  if (!PowerOfTwo (W.Ways)) {
    return "QEMU 7.2 decodes no " + std::to_string (W.Ways) + "-way interleave at a type-3 device (its records collapse onto one device offset, measured)";
  }
  if (W.Targets.size () != W.Ways) {
    return std::to_string (W.Targets.size ()) + " targets for " + std::to_string (W.Ways) + " ways";
  }
  uint64_t Share = UINT64_MAX;
  for (uint32_t Uid : W.Targets) {
    std::vector<const CxlType3Device *> Devices = DevicesBelow (T, Uid);
    if (Devices.empty ()) {
      return "host bridge " + std::to_string (Uid) + " has no type-3 device below it";
    }
    if (Devices.size () > 1) {
      return "host bridge " + std::to_string (Uid) + " has " + std::to_string (Devices.size ()) + " type-3 devices below it; a region here takes one a bridge";
    }
    // Each device gives the region the same amount, so the smallest one sets the share. The
    // integer division rounds down to whole 256 MiB units: devices of 512 and 700 MiB give 512 and
    // 2 x 256 = 512, a share of 512 MiB.
    Share = std::min (Share, Devices[0]->SizeMib * Mib / RegionUnit * RegionUnit);
  }
  // The region takes one share per way, so two ways of 512 MiB need a window of at least 1 GiB.
  if (W.Size < Share * W.Ways) {
    return "the window (" + HumanBytes (W.Size) + ") is smaller than its region (" + std::to_string (W.Ways) + " x " + HumanBytes (Share) + ")";
  }
  return "";
}

// QEMU's own windows for T: where it decodes, whatever the CEDT says.
std::vector<MemoryWindow>
QemuWindows (const CxlTopology &T)
{
  std::vector<MemoryWindow> Windows;
  std::vector<CfmwsWindow>  Cfmws = QemuCedtWindows (T);
  for (std::size_t K = 0; K < Cfmws.size (); K++) {
    Windows.push_back (FromCfmws (K, Cfmws[K]));
  }
  return Windows;
}

// Says where a record is, or should be. ScanFile makes one from a file offset and Decode from an
// address, and CheckMemory compares the two for exact equality.
struct Place {
  std::string Device;  ///< its id; "" for no device
  uint64_t    Offset = 0;

  bool operator<(const Place &O) const { return std::tie (Device, Offset) < std::tie (O.Device, O.Offset); }
  bool operator== (const Place &O) const = default;
};

std::string
Shown (const Place &P)
{
  return P.Device + ".mem at " + Hex (P.Offset);
}

// Where QEMU 7.2 keeps the byte at Hpa: the window holding it picks the
// host bridge at position (r / G) mod W of its targets, r the offset from
// the window's base (the region is the window's first, at its base), and
// the device below that bridge holds it at (r / (G W)) G + r mod G.
std::optional<Place>
Decode (const CxlTopology &T, const std::vector<MemoryWindow> &Qemu, uint64_t Hpa, std::string &Why)
{
  for (const MemoryWindow &Q : Qemu) {
    // The base is tested first, so the subtraction cannot wrap, and comparing the distance with
    // Size avoids computing an end address that could overflow.
    if ((Hpa < Q.Base) || (Hpa - Q.Base >= Q.Size)) {
      continue;
    }
    const uint64_t R        = Hpa - Q.Base;
    // With 256-byte granules and 2 ways, R = 832 lies in granule 3, and 3 mod 2 picks the target
    // at position 1.
    const uint64_t Position = (R / Q.Granularity) % Q.Ways;
    auto           Devices  = DevicesBelow (T, Q.Targets[Position]);
    // With no device or several, the bridge alone does not settle where the byte is. Why then
    // carries the reason, which CheckMemory prints in place of an expected offset.
    if (Devices.size () != 1) {
      Why = "QEMU's window " + std::to_string (Q.K) + " sends it to host bridge " + std::to_string (Q.Targets[Position]) + ", which has " + std::to_string (Devices.size ()) + " devices";
      return std::nullopt;
    }
    // For the same R = 832, 256-byte granules and 2 ways, one full round of 512 bytes lies before
    // it, which put 256 bytes on this device. The remainder within the granule is 64, so the
    // offset is 256 + 64 = 320.
    Place P{ Devices[0]->Id, (R / (Q.Granularity * Q.Ways)) * Q.Granularity + R % Q.Granularity };
    // The whole record has to fit, not just its first byte: on a 256 MiB device the last accepted
    // offset is 256 MiB - 64.
    if (P.Offset + RecordBytes > Devices[0]->SizeMib * Mib) {
      Why = "past the end of " + P.Device;
      return std::nullopt;
    }
    return P;
  }
  Why = "no window of QEMU's holds " + Hex (Hpa);
  return std::nullopt;
}

// Every record the devices' files hold, by (window, index); data only, the
// holes skipped, so a sparse 256 MiB file costs what was written to it.
struct Found {
  // The value is a list because the same record turning up in two places is a fault of its own,
  // which CheckMemory counts as found twice.
  std::map<std::pair<uint64_t, uint64_t>, std::vector<Place>> Records;
  std::vector<Place>                                          Damaged;  ///< the magic, then not a record
  std::vector<std::string>                                    Unreadable;
};

// Walks the file's data extents with SEEK_DATA and SEEK_HOLE and tries the magic at every byte, so
// a record at an unexpected offset is found too. Results are added to F, so one Found gathers all
// the devices, and a file that cannot be opened is noted there without stopping the others.
void
ScanFile (const std::string &Path, const std::string &Id, Found &F)
{
  int Fd = ::open (Path.c_str (), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    F.Unreadable.push_back (Path + ": " + std::strerror (errno));
    return;
  }
  const std::size_t Magic = sizeof (RecordMagic) - 1;
  std::vector<char> Chunk (1 << 20);
  off_t             At   = 0;
  // Counts whole and damaged records together, for this one file; the limit starts afresh with the
  // next device.
  std::size_t       Seen = 0;
  for (;;) {
    off_t Data = ::lseek (Fd, At, SEEK_DATA);
    if (Data < 0) {
      break;  // ENXIO: no data past At
    }
    off_t Hole = ::lseek (Fd, Data, SEEK_HOLE);
    // The end of a file counts as a hole, so a file with no holes still gives a Hole past Data.
    // Without this check, an extent of no length would leave At where it was and the loop would
    // not end.
    if (Hole <= Data) {
      break;
    }
    // Chunks overlap by a record, so none is cut between two reads.
    for (off_t Pos = Data; Pos < Hole;) {
      std::size_t Want = std::size_t (std::min<off_t> (off_t (Chunk.size ()), Hole - Pos + off_t (RecordBytes)));
      ssize_t     Got  = ::pread (Fd, Chunk.data (), Want, Pos);
      if (Got <= 0) {
        break;
      }
      std::size_t Limit = std::size_t (Got);
      for (std::size_t I = 0; I + Magic <= Limit; I++) {
        // The first character is a cheap test before the full comparison. Bytes from Hole on were
        // read only to complete a record that starts before it, so a match starting there is not
        // this extent's.
        if ((Chunk[I] != 'C') || (std::memcmp (&Chunk[I], RecordMagic, Magic) != 0) || (off_t (Pos + off_t (I)) >= Hole)) {
          continue;
        }
        // The offset in the backing file is taken as the offset in the device, which lets it be
        // compared directly with what Decode returns.
        Place P{ Id, uint64_t (Pos) + I };
        if (++Seen > MaxFound) {
          ::close (Fd);
          return;
        }
        unsigned Window = 0, Index = 0;
        char     Text[RecordBytes + 1] = {};
        std::memcpy (Text, &Chunk[I], std::min (RecordBytes, Limit - I));
        // The widths 3 and 2 mirror the fixed-width numbers MemoryRecordText prints. Text has one
        // byte more than a record and starts zeroed, so sscanf finds a terminator.
        bool Parsed = std::sscanf (Text + Magic, "%3u record %2u ", &Window, &Index) == 2;
        // The record is rebuilt from the two numbers and compared in full, so one wrong byte in
        // the padding or a lost newline makes it damaged. The explicit length keeps zero bytes in
        // the comparison.
        if (Parsed && (std::string (Text, RecordBytes) == MemoryRecordText (Window, Index))) {
          F.Records[{ Window, Index }].push_back (P);
        } else {
          F.Damaged.push_back (P);
        }
      }
      // A read no longer than a record must end the loop, since the step below would then leave
      // Pos in place or move it back.
      if ((Pos + Got >= Hole) || (std::size_t (Got) <= RecordBytes)) {
        break;
      }
      Pos += Got - off_t (RecordBytes);
    }
    At = Hole;
  }
  ::close (Fd);
}

// What the init said of window K: the first failed command, or none.
const LinuxMemoryStep *
FailedStep (const LinuxReport &Report, uint64_t K)
{
  for (const LinuxMemoryStep &S : Report.MemorySteps) {
    if ((S.Window == K) && (S.Status != 0)) {
      return &S;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<MemoryPath>
ReadMemoryPath (const std::string &Word)
{
  if (Word == "consumer") {
    return MemoryPath::Consumer;
  }
  if (Word == "platform") {
    return MemoryPath::Platform;
  }
  if (Word == "reference") {
    return MemoryPath::Reference;
  }
  return std::nullopt;
}

std::string
GroupText (const std::vector<std::size_t> &Group)
{
  std::string Text;
  for (std::size_t K : Group) {
    Text += (Text.empty () ? "" : ",") + std::to_string (K);
  }
  return Text;
}

std::string
MemoryRecordText (uint64_t K, uint64_t Index)
{
  char Text[RecordBytes + 1];
  // The remainders keep both fields at a fixed width, so window 1002 would print as 002. Numbers
  // are therefore distinct only below 1000 for windows and 100 for indexes.
  std::snprintf (Text, sizeof (Text), "%s%03u record %02u ", RecordMagic, unsigned (K % 1000), unsigned (Index % 100));
  std::string Record = Text;
  // Window 2, index 7 gives "CXL-MEMORY-RECORD window 002 record 07 ", which is 39 characters; 24
  // equals signs bring it to 63 and the newline makes 64.
  Record.resize (RecordBytes - 1, '=');
  return Record + "\n";
}

// Works in two stages: first the windows that Path publishes, with None telling why an early
// return has none, then for each window either a reason to skip it or a place in a boot's group.
// CheckMemory calls it again after the boot, so the same D and Path must give the same plan.
MemoryPlan
PlanMemory (const PlatformDescription &D, MemoryPath Path)
{
  MemoryPlan Plan;
  if (!D.Cxl) {
    Plan.None = "the machine has no CXL topology";
    return Plan;
  }
  const CxlTopology       &T = *D.Cxl;
  std::vector<CfmwsWindow> Published;
  if (Path == MemoryPath::Consumer) {
    if (!D.BootLinux) {
      Plan.None = "the description does not boot Linux";
      return Plan;
    }
    if (!D.Cedt) {
      Plan.None = "the consumer builds no CEDT HOB: the driver publishes no window";
      return Plan;
    }
    if (D.Cedt->Raw) {
      Plan.None = "the CEDT HOB is damaged on purpose (raw): its windows are not the subject";
      return Plan;
    }
    // Works on a copy, so that D keeps its own records while HobRecords' result takes their place
    // for flattening.
    CedtDescription Cedt = *D.Cedt;
    Cedt.Records         = HobRecords (D);
    Published            = FlattenWindows (Cedt);
  } else {
    Published = QemuCedtWindows (T);
    // Only the platform path depends on the PEIM accepting the windows; the reference boot takes
    // QEMU's windows without this test.
    if ((Path == MemoryPath::Platform) && PredictHobRefusal (Published)) {
      Plan.None = "the PEIM refuses the CEDT HOB: the driver publishes no window";
      return Plan;
    }
  }
  for (std::size_t K = 0; K < Published.size (); K++) {
    Plan.Windows.push_back (FromCfmws (K, Published[K]));
    for (uint32_t Uid : Published[K].Targets) {
      if (!IsHostBridge (T, Uid)) {
        // cxl_acpi refuses the whole table for it (measured): no root decoder at all.
        Plan.None = "window " + std::to_string (K) + " names target " + std::to_string (Uid) + ", no host bridge: Linux refuses the whole table";
        // Earlier windows of this loop are already in the plan, and they must go too, since the
        // refusal covers the whole table and not one window.
        Plan.Windows.clear ();
        return Plan;
      }
    }
  }
  // Taken[G] holds the host bridges used by the windows of Groups[G]. The two vectors must grow
  // together, because one index serves both.
  std::vector<std::set<uint32_t>> Taken;
  for (MemoryWindow &W : Plan.Windows) {
    // A skipped window stays in Plan.Windows with its reason, so that its position remains equal
    // to K and CheckMemory can report it.
    W.Skip = SkipReason (T, W);
    if (!W.Skip.empty ()) {
      continue;
    }
    std::size_t G = 0;
    for (; G < Plan.Groups.size (); G++) {
      // With targets {1,2}, {2} and {3}, window 0 opens group 0, window 1 shares bridge 2 and
      // opens group 1, and window 2 goes back into group 0. The boots are then "0,2" and "1".
      if (std::none_of (W.Targets.begin (), W.Targets.end (), [&] (uint32_t Uid) { return Taken[G].count (Uid) != 0; })) {
        break;
      }
    }
    if (G == Plan.Groups.size ()) {
      Plan.Groups.emplace_back ();
      Taken.emplace_back ();
    }
    Plan.Groups[G].push_back (W.K);
    Taken[G].insert (W.Targets.begin (), W.Targets.end ());
  }
  return Plan;
}

// Computes the plan again, requires the windows Linux used to be exactly one of its groups, scans
// the backing files, and then compares each record's place with Decode's answer. A problem that
// leaves nothing to compare returns early; a problem with one window moves on to the next, so one
// run reports them all.
std::vector<std::string>
CheckMemory (const PlatformDescription &D, MemoryPath Path, const LinuxReport &Report, const std::optional<std::string> &MemoryDir, std::ostream &Out)
{
  std::vector<std::string> Failing;
  // Prints a failure in the section and keeps it for the caller, so the two cannot drift apart.
  auto                     Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    Failing.push_back (Line);
  };
  const MemoryPlan Plan = PlanMemory (D, Path);
  // Nothing published and nothing attempted: no section to show.
  if (Plan.Windows.empty () && (!Report.MemoryPlan || Report.MemoryPlan->empty ())) {
    return Failing;
  }
  const std::string Boot = Report.MemoryPlan ? (Report.MemoryPlan->empty () ? std::string ("none") : "cxl_memory=" + *Report.MemoryPlan) : std::string ("no memory-plan line");
  Out << "-- Memory (this boot: " << Boot << "; " << Plural (Plan.Groups.size (), "boot", "boots") << " for "
      << Plural (Plan.Windows.size (), "published window", "published windows") << ")\n";
  if (Plan.Windows.empty ()) {
    Out << "  no window to put memory behind: " << Plan.None << "\n";
  }
  // No group means that no window was published or that each has a Skip reason. That alone does
  // not fail the run; it fails only if Linux says it put memory behind a window anyway.
  if (Plan.Groups.empty ()) {
    for (const MemoryWindow &W : Plan.Windows) {
      Out << "  window " << W.K << " " << WindowRange (W.Base, W.Size) << ": not checked: " << W.Skip << "\n";
    }
    if (Report.MemoryPlan && !Report.MemoryPlan->empty ()) {
      Fail ("Linux put memory behind windows " + *Report.MemoryPlan + ", yet no window of this boot can take a region");
    }
    return Failing;
  }
  if (!Report.MemoryPlan) {
    Fail ("Linux's report has no memory-plan line: its init put no memory behind any window");
    return Failing;
  }
  const std::vector<std::size_t> &Mine  = Report.MemoryWindows;
  // The lists are compared element by element, in order, so a plan of 0,2 is not matched by 2,0.
  // Groups are never empty, so a boot that used no window fails here as "(none)".
  const auto                      Group = std::find (Plan.Groups.begin (), Plan.Groups.end (), Mine);
  if (Group == Plan.Groups.end ()) {
    std::string Groups;
    for (const auto &G : Plan.Groups) {
      Groups += (Groups.empty () ? "" : " or ") + GroupText (G);
    }
    Fail ("Linux's windows " + (Report.MemoryPlan->empty () ? std::string ("(none)") : *Report.MemoryPlan) + " are not one boot's (" + Groups + ")");
    return Failing;
  }

  const CxlTopology              &T    = *D.Cxl;
  const std::vector<MemoryWindow> Qemu = QemuWindows (T);
  Found                           F;
  // The checks go on with F empty after this failure, so Linux's own failures are still reported
  // and each record looked up counts as missing.
  if (!MemoryDir) {
    Fail ("the devices' backing files were not kept: no record can be looked up");
  } else {
    // Every type-3 device is scanned, not just those behind this boot's windows, so a record that
    // landed in the wrong device is found and shown there.
    for (const CxlType3Device &M : T.Type3Devices) {
      ScanFile (*MemoryDir + "/" + M.Id + ".mem", M.Id, F);
    }
    for (const std::string &Problem : F.Unreadable) {
      Fail ("cannot read " + Problem);
    }
  }

  std::set<uint64_t> Checked;
  for (const MemoryWindow &W : Plan.Windows) {
    const std::string Name = "window " + std::to_string (W.K) + " " + WindowRange (W.Base, W.Size);
    if (!W.Skip.empty ()) {
      Out << "  " << Name << ": not checked: " << W.Skip << "\n";
      continue;
    }
    if (std::find (Mine.begin (), Mine.end (), W.K) == Mine.end ()) {
      for (const auto &G : Plan.Groups) {
        if (std::find (G.begin (), G.end (), W.K) != G.end ()) {
          Out << "  " << Name << ": in another boot (cxl_memory=" << GroupText (G) << ")\n";
        }
      }
      continue;
    }
    // Entered before the checks that may give up on the window; otherwise records written before a
    // failed step would be reported at the end as another boot's.
    Checked.insert (W.K);
    // A failed command is reported ahead of its consequences, such as a missing region, so the
    // window gets one failure that names the cause.
    if (const LinuxMemoryStep *S = FailedStep (Report, W.K)) {
      Fail (Name + ": Linux's memory step failed at \"" + ShownLine (S->Step) + "\" (status " + std::to_string (S->Status) + (S->Message.empty () ? "" : ": " + ShownLine (S->Message)) + ")");
      continue;
    }
    auto Region = Report.MemoryRegions.find (W.K);
    if (Region == Report.MemoryRegions.end ()) {
      Fail (Name + ": Linux reported no region behind it");
      continue;
    }
    const LinuxMemoryRegion &R = Region->second;
    // These four are dereferenced below without another test, so all must be present. Start is
    // only shown, and a missing one prints as "?".
    if (!R.NamespaceStart || !R.First || !R.Stride || !R.Records) {
      Fail (Name + ": Linux's memory-region line does not say where its records are");
      continue;
    }
    Out << "  " << Name << ": Linux's " << ShownLine (R.Region) << " at " << (R.Start ? Hex (*R.Start) : std::string ("?")) << " over " << ShownLine (R.Targets) << ", " << ShownLine (R.Device) << " from "
        << Hex (*R.NamespaceStart) << "\n";
    // The records must span at least two granules for every position, or a wrong interleave could
    // go unseen. For 4 ways of 4096 bytes that is 2 x 4096 x 4 = 32768, which 32 records 1024
    // bytes apart just reach.
    if ((*R.Records != RecordsWritten) || (*R.Stride * *R.Records < 2 * W.Granularity * W.Ways)) {
      Fail (Name + ": Linux wrote " + std::to_string (*R.Records) + " records " + std::to_string (*R.Stride) + " bytes apart: not " + std::to_string (RecordsWritten) + " covering more than one granule of each of its " + std::to_string (W.Ways) + " positions");
      continue;
    }
    std::size_t              Good = 0, Missing = 0, Misplaced = 0, Twice = 0;
    std::vector<std::string> Faults;
    for (uint64_t I = 0; I < *R.Records; I++) {
      // First is counted from the namespace's start and not from the window's base; Decode works
      // out the distance from the base itself.
      const uint64_t       Hpa = *R.NamespaceStart + *R.First + I * *R.Stride;
      std::string          Why;
      std::optional<Place> Expected = Decode (T, Qemu, Hpa, Why);
      auto                 Seen     = F.Records.find ({ W.K, I });
      std::vector<Place>   At       = (Seen == F.Records.end ()) ? std::vector<Place> () : Seen->second;
      const std::string    Record   = "record " + std::to_string (I) + " (" + Hex (Hpa) + ")";
      // Tested first, so a record with one copy in the right place and another elsewhere is still
      // a fault. Each record adds to exactly one of the four counters, so Good equals the total
      // only when there is no fault.
      if (At.size () > 1) {
        Twice++;
        std::string All;
        for (const Place &P : At) {
          All += (All.empty () ? "" : ", ") + Shown (P);
        }
        Faults.push_back (Record + ": found " + std::to_string (At.size ()) + " times: " + All);
      } else if (At.empty ()) {
        Missing++;
        Faults.push_back (Record + ": in no device (expected " + (Expected ? "in " + Shown (*Expected) : Why) + ")");
      } else if (!Expected || !(At[0] == *Expected)) {
        Misplaced++;
        Faults.push_back (Record + ": in " + Shown (At[0]) + ", not " + (Expected ? "in " + Shown (*Expected) : "anywhere: " + Why));
      } else {
        Good++;
      }
    }
    std::string Line = Name + ": " + std::to_string (Good) + " of " + std::to_string (*R.Records) + " records in the devices at the decoded offsets";
    auto        Back = Report.MemoryRecords.find (W.K);
    std::string ReadBack;
    // The read-back is Linux's own account, while the places come from the files. The window
    // passes only if both agree, and an empty ReadBack means this half has nothing to report.
    if (Back == Report.MemoryRecords.end () || !Back->second.ReadBack || !Back->second.Written) {
      ReadBack = "Linux reported no read-back";
    } else if ((*Back->second.Written != *R.Records) || (*Back->second.ReadBack != *R.Records)) {
      ReadBack = "Linux wrote " + std::to_string (*Back->second.Written) + " and read back " + std::to_string (*Back->second.ReadBack) + " of them" +
                 (Back->second.Message.empty () ? "" : " (" + ShownLine (Back->second.Message) + ")");
    }
    if ((Good == *R.Records) && ReadBack.empty ()) {
      Out << "  " << Line << "\n";
      continue;
    }
    std::string Counts;
    // Counts of zero are left out, giving for example "2 missing, 1 found twice".
    for (const auto &[N, What] : { std::pair<std::size_t, const char *>{ Missing, "missing" }, { Misplaced, "misplaced" }, { Twice, "found twice" } }) {
      if (N != 0) {
        Counts += (Counts.empty () ? "" : ", ") + std::to_string (N) + " " + What;
      }
    }
    Fail (Line + (Counts.empty () ? "" : " (" + Counts + ")") + (ReadBack.empty () ? "" : "; " + ReadBack));
    // These details go to Out alone; the caller gets the one line with the counts.
    for (std::size_t I = 0; (I < Faults.size ()) && (I < MaxShownFaults); I++) {
      Out << "    " << Faults[I] << "\n";
    }
    if (Faults.size () > MaxShownFaults) {
      Out << "    ... and " << (Faults.size () - MaxShownFaults) << " more\n";
    }
  }
  for (uint64_t K : Mine) {
    if ((K >= Plan.Windows.size ()) && (Checked.count (K) == 0)) {
      Fail ("Linux put memory behind window " + std::to_string (K) + ", which is not published");
    }
  }
  // A record this boot did not write says the file holds another boot's bytes, or a device decoded twice.
  for (const auto &[Key, At] : F.Records) {
    // The place At[0] exists because ScanFile creates a key only together with a place. One line
    // is enough, as a file left from another boot could hold many such records.
    if (Checked.count (Key.first) == 0) {
      Fail ("a record of window " + std::to_string (Key.first) + ", which this boot did not write, is in " + Shown (At[0]));
      break;
    }
  }
  // Damaged records carry no reliable window number, so they are reported for the boot as a whole
  // and not under a window.
  if (!F.Damaged.empty ()) {
    Fail (Plural (F.Damaged.size (), "damaged record", "damaged records") + " in the devices, the first in " + Shown (F.Damaged[0]));
  }
  return Failing;
}

}  // namespace CxlPlatformTool
