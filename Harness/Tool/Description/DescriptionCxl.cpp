/** @file
  The CXL topology of a description, checked against what QEMU builds.
**/
#include "DescriptionReader.h"

#include <cstdlib>
#include <map>
#include <set>

namespace CxlPlatformTool::Description {

namespace {

// QEMU's limits for a CXL topology: a window interleaves over at most 8
// host bridges (QEMU 7.2 keeps a window's bridges in an array of 8: 12 or
// 16 overrun it and crash QEMU at start, measured; the CEDT encodes 12 and
// 16 ways too), in one of the encodable way counts, at a granularity that
// is a power of two from 256 bytes to 16 KiB, and is a whole number of
// 256 MiB; devices have well-formed ids, bridges distinct bus numbers and
// root ports distinct chassis/slot pairs. Windows: 256, one more than the
// CEDT HOB holds, so that a description can be the machine whose HOB the
// platform's PEIM refuses (QEMU 7.2 boots 256 on one host bridge, measured).
constexpr std::size_t MaxCxlDevices       = 64;
constexpr std::size_t MaxCxlWindows       = 256;
constexpr std::size_t MaxCxlWindowTargets = 8;
constexpr std::size_t MaxCxlIdBytes       = 256;  // QEMU's -M option repeats a bridge's id per window it is a target of
constexpr uint64_t    CxlSizeUnitMib      = 256;
constexpr uint64_t    MaxCxlSizeMib       = 1ull << 24;  // 16 TiB
constexpr uint64_t    QemuWindowsBaseMib  = 4096 + 256;  // where QEMU puts the first window
constexpr uint64_t    QemuWindowsLimitMib = 980 * 1024;  // where the last one must end

// A QEMU device id: a letter, then letters, digits, '-', '.' or '_'.
std::string
ReadCxlId (const Checker &C, const json &Item, const std::string &Path, const char *Key, std::map<std::string, std::string> &Ids)
{
  std::string IdPath = Path + "." + Key;
  std::string Id     = C.String (C.Required (Item, Path, Key), IdPath);
  if (Id.size () > MaxCxlIdBytes) {
    C.Fail (IdPath, std::to_string (Id.size ()) + " bytes, at most " + std::to_string (MaxCxlIdBytes) + " (QEMU's arguments repeat it)");
  }
  bool Good = !Id.empty () && std::isalpha (static_cast<unsigned char> (Id[0]));
  for (char Ch : Id) {
    Good = Good && (std::isalnum (static_cast<unsigned char> (Ch)) || (Ch == '-') || (Ch == '.') || (Ch == '_'));
  }
  if (!Good) {
    C.Fail (IdPath, "\"" + Id + "\" is not a QEMU id (a letter, then letters, digits, '-', '.' or '_')");
  }
  if (Ids.count (Id) != 0) {
    C.Fail (IdPath, "\"" + Id + "\" is the id of " + Ids[Id] + " too");
  }
  Ids[Id] = Path;
  return Id;
}

// A reference by id to an item of the list Kinds, by then read in full.
template <typename Item>
std::string
ReadCxlReference (const Checker &C, const json &Value, const std::string &Path, const std::vector<Item> &Items, const char *Kinds)
{
  std::string Id = C.String (Value, Path);
  for (const Item &I : Items) {
    if (I.Id == Id) {
      return Id;
    }
  }
  C.Fail (Path, "\"" + Id + "\" is none of cxl." + Kinds);
}

uint64_t
ReadCxlSize (const Checker &C, const json &Item, const std::string &Path)
{
  std::string SizePath = Path + ".size_mib";
  uint64_t    Mib      = C.Ranged (C.Required (Item, Path, "size_mib"), SizePath, CxlSizeUnitMib, MaxCxlSizeMib);
  if (Mib % CxlSizeUnitMib != 0) {
    C.Fail (SizePath, std::to_string (Mib) + " MiB is not a multiple of 256 MiB");
  }
  return Mib;
}

// A path's access figures. Each becomes one entry of a table an OS reads
// (the HMAT's, the CDAT's), a UINT16 times a UINT64 base unit, in which a
// zero entry means no figure: every u32 from 1 up can be written exactly.
CxlPerformance
ReadPerformance (const Checker &C, const json &Value, const std::string &Path)
{
  C.Object (Value, Path, { "read_latency_ps", "write_latency_ps", "read_bandwidth", "write_bandwidth" });
  auto           Figure = [&] (const char *Key) { return uint32_t (C.Ranged (C.Required (Value, Path, Key), Path + "." + Key, 1, UINT32_MAX)); };
  CxlPerformance P;
  P.ReadLatencyPs  = Figure ("read_latency_ps");
  P.WriteLatencyPs = Figure ("write_latency_ps");
  P.ReadBandwidth  = Figure ("read_bandwidth");
  P.WriteBandwidth = Figure ("write_bandwidth");
  return P;
}

// The platform's SRAT gives a generic port to every host bridge or to none:
// an OS asks for QTGs only for a device whose whole path has figures.
void
RequireWholePerformance (const Checker &C, const CxlTopology &T)
{
  std::size_t Given = 0;
  for (const CxlHostBridge &B : T.HostBridges) {
    Given += B.Performance ? 1 : 0;
  }
  if ((Given == 0) || (Given == T.HostBridges.size ())) {
    if (Given > CxlMaxGenericPorts) {
      C.Fail ("cxl.host_bridges", std::to_string (Given) + " host bridges with performance, at most " + std::to_string (CxlMaxGenericPorts) + " (the records of fw_cfg opt/cxl/generic-ports)");
    }
    return;
  }
  std::size_t With = 0;
  while (!T.HostBridges[With].Performance) {
    With++;
  }
  for (std::size_t I = 0; I < T.HostBridges.size (); I++) {
    if (!T.HostBridges[I].Performance) {
      C.Fail (Checker::Element ("cxl.host_bridges", I) + ".performance", "missing, while " + Checker::Element ("cxl.host_bridges", With) + " has one (every host bridge has performance, or none)");
    }
  }
}

// Linux 6.1 takes a host bridge with one root port as a pass-through and
// never commits its HDM decoder; QEMU 7.2 then drops every access through
// it, and the device reads zeros while every command succeeds (measured).
// With a second, empty port Linux commits it. So a bridge that has a device
// below it gets empty ports up to two: the lowest free port number, chassis
// 0 and the lowest free slot from 256 up (the descriptions use low ones).
void
AddSecondRootPorts (CxlTopology &T, std::map<std::string, std::string> &Ids, std::vector<std::string> &Warnings, const std::string &File)
{
  const bool                              Keep = std::getenv (CxlSingleRootPortVariable) != nullptr;
  std::set<std::pair<uint64_t, uint64_t>> Slots;
  for (const CxlRootPort &P : T.RootPorts) {
    Slots.insert ({ P.Chassis, P.Slot });
  }
  for (std::size_t I = 0; I < T.HostBridges.size (); I++) {
    const CxlHostBridge &B = T.HostBridges[I];
    std::set<uint64_t>   Ports;
    bool                 HasDevice = false;
    for (const CxlRootPort &P : T.RootPorts) {
      if (P.HostBridge != B.Id) {
        continue;
      }
      Ports.insert (P.Port);
      for (const CxlType3Device &M : T.Type3Devices) {
        HasDevice = HasDevice || (M.RootPort == P.Id);
      }
    }
    if (!HasDevice || (Ports.size () >= 2)) {
      continue;
    }
    std::string Where = File + ": " + Checker::Element ("cxl.host_bridges", I) + ": \"" + B.Id + "\" has a type-3 device and " + std::to_string (Ports.size ()) + " root port";
    if (Keep) {
      Warnings.push_back (Where + ", kept so (" + CxlSingleRootPortVariable + " is set, for fault tests): Linux never commits its decoder and its windows read zeros");
      continue;
    }
    while (Ports.size () < 2) {
      CxlRootPort P;
      P.HostBridge = B.Id;
      P.Added      = true;
      while (Ports.count (P.Port) != 0) {
        P.Port++;
      }
      Ports.insert (P.Port);
      P.Slot = 256;
      while (Slots.count ({ 0, P.Slot }) != 0) {
        P.Slot++;
      }
      Slots.insert ({ 0, P.Slot });
      for (unsigned N = 0; P.Id.empty () || (Ids.count (P.Id) != 0); N++) {
        P.Id = B.Id + ".rp" + std::to_string (N);
      }
      Ids[P.Id] = "(added)";
      Warnings.push_back (Where + ": an empty root port \"" + P.Id + "\" (port " + std::to_string (P.Port) + ", chassis 0 slot " + std::to_string (P.Slot) + ") is added, since Linux 6.1 commits a host bridge's decoder only with two");
      T.RootPorts.push_back (P);
    }
  }
}

}  // namespace

CxlTopology
ReadCxl (const Checker &C, const json &Value, std::vector<std::string> &Warnings, const std::string &File)
{
  C.Object (Value, "cxl", { "host_bridges", "root_ports", "type3_devices", "windows" });
  CxlTopology                        T;
  std::map<std::string, std::string> Ids;  // id -> JSON path of its item

  const json &Bridges = C.List (C.Required (Value, "cxl", "host_bridges"), "cxl.host_bridges", MaxCxlDevices, "host bridges", "one pxb-cxl each");
  if (Bridges.empty ()) {
    C.Fail ("cxl.host_bridges", "empty; a CXL topology needs at least one host bridge");
  }
  std::map<uint64_t, std::string> BusNrs;
  for (std::size_t I = 0; I < Bridges.size (); I++) {
    std::string Path = Checker::Element ("cxl.host_bridges", I);
    C.Object (Bridges[I], Path, { "id", "bus_nr", "performance" });
    CxlHostBridge B;
    B.Id         = ReadCxlId (C, Bridges[I], Path, "id", Ids);
    uint64_t Bus = C.Ranged (C.Required (Bridges[I], Path, "bus_nr"), Path + ".bus_nr", 1, 255);
    if (BusNrs.count (Bus) != 0) {
      C.Fail (Path + ".bus_nr", std::to_string (Bus) + " is the bus_nr of " + BusNrs[Bus] + " too");
    }
    BusNrs[Bus] = Path;
    B.BusNr     = uint8_t (Bus);
    if (const json *Performance = Checker::Optional (Bridges[I], "performance")) {
      B.Performance = ReadPerformance (C, *Performance, Path + ".performance");
    }
    T.HostBridges.push_back (B);
  }
  RequireWholePerformance (C, T);

  if (const json *Ports = Checker::Optional (Value, "root_ports")) {
    C.List (*Ports, "cxl.root_ports", MaxCxlDevices, "root ports", "one cxl-rp each");
    std::map<std::pair<std::string, uint64_t>, std::string> PortNumbers;
    std::map<std::pair<uint64_t, uint64_t>, std::string>    Slots;
    for (std::size_t I = 0; I < Ports->size (); I++) {
      std::string Path = Checker::Element ("cxl.root_ports", I);
      const json &Item = (*Ports)[I];
      C.Object (Item, Path, { "id", "host_bridge", "port", "chassis", "slot" });
      CxlRootPort P;
      P.Id         = ReadCxlId (C, Item, Path, "id", Ids);
      P.HostBridge = ReadCxlReference (C, C.Required (Item, Path, "host_bridge"), Path + ".host_bridge", T.HostBridges, "host_bridges");
      P.Port       = uint8_t (C.Unsigned (C.Required (Item, Path, "port"), Path + ".port", UINT8_MAX));
      P.Chassis    = uint8_t (C.Unsigned (C.Required (Item, Path, "chassis"), Path + ".chassis", UINT8_MAX));
      P.Slot       = uint16_t (C.Unsigned (C.Required (Item, Path, "slot"), Path + ".slot", UINT16_MAX));
      auto Number  = std::make_pair (P.HostBridge, uint64_t (P.Port));
      if (PortNumbers.count (Number) != 0) {
        C.Fail (Path + ".port", "port " + std::to_string (P.Port) + " of \"" + P.HostBridge + "\" is " + PortNumbers[Number] + " too");
      }
      PortNumbers[Number] = Path;
      auto Slot           = std::make_pair (uint64_t (P.Chassis), uint64_t (P.Slot));
      if (Slots.count (Slot) != 0) {
        C.Fail (Path + ".slot", "chassis " + std::to_string (P.Chassis) + " slot " + std::to_string (P.Slot) + " is " + Slots[Slot] + "'s too");
      }
      Slots[Slot] = Path;
      T.RootPorts.push_back (P);
    }
  }

  if (const json *Devices = Checker::Optional (Value, "type3_devices")) {
    C.List (*Devices, "cxl.type3_devices", MaxCxlDevices, "type-3 devices", "each a file under the run directory");
    std::map<std::string, std::string> Taken;  // root port -> the device below it
    for (std::size_t I = 0; I < Devices->size (); I++) {
      std::string Path = Checker::Element ("cxl.type3_devices", I);
      const json &Item = (*Devices)[I];
      C.Object (Item, Path, { "id", "root_port", "size_mib", "cdat" });
      CxlType3Device M;
      M.Id       = ReadCxlId (C, Item, Path, "id", Ids);
      M.RootPort = ReadCxlReference (C, C.Required (Item, Path, "root_port"), Path + ".root_port", T.RootPorts, "root_ports");
      if (Taken.count (M.RootPort) != 0) {
        C.Fail (Path + ".root_port", "\"" + M.RootPort + "\" has " + Taken[M.RootPort] + " below it already (one device a port)");
      }
      Taken[M.RootPort] = Path;
      M.SizeMib         = ReadCxlSize (C, Item, Path);
      if (const json *Cdat = Checker::Optional (Item, "cdat")) {
        M.Cdat = ReadPerformance (C, *Cdat, Path + ".cdat");
      }
      T.Type3Devices.push_back (M);
    }
  }
  AddSecondRootPorts (T, Ids, Warnings, File);

  if (const json *Windows = Checker::Optional (Value, "windows")) {
    C.List (*Windows, "cxl.windows", MaxCxlWindows, "windows", "one cxl-fmw each");
    for (std::size_t I = 0; I < Windows->size (); I++) {
      std::string Path = Checker::Element ("cxl.windows", I);
      const json &Item = (*Windows)[I];
      C.Object (Item, Path, { "size_mib", "granularity", "targets", "qtg_id" });
      CxlFixedWindow W;
      W.SizeMib                   = ReadCxlSize (C, Item, Path);
      std::string GranularityPath = Path + ".granularity";
      W.Granularity               = C.Unsigned (C.Required (Item, Path, "granularity"), GranularityPath, UINT32_MAX);
      if ((W.Granularity < 256) || (W.Granularity > 16384) || ((W.Granularity & (W.Granularity - 1)) != 0)) {
        C.Fail (GranularityPath, std::to_string (W.Granularity) + " is not a power of two from 256 to 16384 bytes");
      }
      std::string TargetsPath = Path + ".targets";
      const json &Targets     = C.List (C.Required (Item, Path, "targets"), TargetsPath, MaxCxlWindowTargets, "targets", "QEMU 7.2's most");
      std::size_t Ways        = Targets.size ();
      bool        Encodable   = (Ways == 1) || (Ways == 2) || (Ways == 4) || (Ways == 8) || (Ways == 3) || (Ways == 6);
      if (!Encodable) {
        C.Fail (TargetsPath, std::to_string (Ways) + " targets; an interleave QEMU builds has 1, 2, 3, 4, 6 or 8 ways");
      }
      for (std::size_t K = 0; K < Ways; K++) {
        W.Targets.push_back (ReadCxlReference (C, Targets[K], Checker::Element (TargetsPath, K), T.HostBridges, "host_bridges"));
        for (std::size_t J = 0; J < K; J++) {
          if (W.Targets[J] == W.Targets[K]) {
            C.Fail (Checker::Element (TargetsPath, K), "host bridge \"" + W.Targets[K] + "\" is already target " + std::to_string (J) + " of this window; an interleave spreads over distinct host bridges");
          }
        }
      }
      if (const json *Qtg = Checker::Optional (Item, "qtg_id")) {
        W.QtgId = uint8_t (C.Unsigned (*Qtg, Path + ".qtg_id", UINT8_MAX));
      }
      T.Windows.push_back (W);
    }
  }

  // QEMU places the windows one after the other from 4 GiB + 256 MiB up; with
  // the guest's 40 physical address bits QEMU 7.2's q35 takes them up to
  // 980 GiB (measured: one more 256 MiB stops it, "phys-bits too low (40)").
  uint64_t EndMib = QemuWindowsBaseMib;
  for (std::size_t I = 0; I < T.Windows.size (); I++) {
    EndMib += T.Windows[I].SizeMib;
    if (EndMib > QemuWindowsLimitMib) {
      C.Fail (Checker::Element ("cxl.windows", I) + ".size_mib", "the windows would end at " + std::to_string (EndMib) + " MiB, beyond the " + std::to_string (QemuWindowsLimitMib) + " MiB the guest's 40 physical address bits leave QEMU for them (" + std::to_string (QemuWindowsLimitMib - QemuWindowsBaseMib) + " MiB of windows in all)");
    }
  }
  return T;
}

}  // namespace CxlPlatformTool::Description
