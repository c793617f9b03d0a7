/** @file
  A description's CXL topology as QEMU 7.2's arguments: one pxb-cxl per host
  bridge, cxl-rp per root port, cxl-type3 over two file-backed memory
  objects per device, and the fixed memory windows as -M cxl-fmw.N.
  The description's checker has refused what QEMU would refuse, and its ids
  hold no comma, so every value goes in as it is.
**/
#include "QemuArguments.h"

#include <algorithm>

namespace CxlPlatformTool {

// Turns one CXL topology into a command line and into binary tables that must agree with it. The
// arguments name bridges, ports, devices and windows by id or index, while the CEDT path resolves
// window targets to bus numbers: QemuCedtWindows lays the windows out, PlatformCedtWindows adds
// the QTG ids and QemuCedtTable serialises them. CdatFiles yields the files the device arguments
// name, so they must be written before QEMU starts. No state is shared, but the topology's list
// order matters, since window numbers and register addresses are derived from it.
std::vector<std::string>
QemuMachineArguments (const PlatformDescription &D, const std::string &MemoryDir)
{
  if (!D.Cxl) {
    return { "-machine", "q35" };
  }
  const CxlTopology       &T    = *D.Cxl;
  std::vector<std::string> Args = { "-machine", "q35,cxl=on" };
  // Bridges, ports and devices go in this order because QEMU creates -device entries as they come,
  // and each bus= must name something that already exists.
  for (const CxlHostBridge &B : T.HostBridges) {
    Args.insert (Args.end (), { "-device", "pxb-cxl,bus_nr=" + std::to_string (B.BusNr) + ",bus=pcie.0,id=" + B.Id });
  }
  for (const CxlRootPort &P : T.RootPorts) {
    Args.insert (Args.end (), { "-device", "cxl-rp,port=" + std::to_string (P.Port) + ",bus=" + P.HostBridge + ",id=" + P.Id + ",chassis=" + std::to_string (P.Chassis) + ",slot=" + std::to_string (P.Slot) });
  }
  for (const CxlType3Device &M : T.Type3Devices) {
    // The two backends differ only in suffix and size. Their ids, <id>-mem and <id>-lsa, are what
    // memdev= and lsa= of the cxl-type3 below refer to.
    const struct {
      const char *Part;
      uint64_t    Mib;
    } Files[] = { { "mem", M.SizeMib }, { "lsa", CxlLabelAreaMib } };
    for (const auto &F : Files) {
      Args.insert (Args.end (), { "-object", "memory-backend-file,id=" + M.Id + "-" + F.Part + ",share=on,mem-path=" + MemoryDir + "/" + M.Id + "." + F.Part + ",size=" + std::to_string (F.Mib) + "M" });
    }
    Args.insert (Args.end (), { "-device", "cxl-type3,bus=" + M.RootPort + ",memdev=" + M.Id + "-mem,lsa=" + M.Id + "-lsa,id=" + M.Id + (M.Cdat ? ",cdat=" + MemoryDir + "/" + M.Id + ".cdat" : "") });
  }
  // All windows share one option string, such as
  // cxl-fmw.0.size=4096M,cxl-fmw.0.interleave-granularity=256,cxl-fmw.0.targets.0=<bridge id>. A
  // comma is put in front only once the string holds something.
  std::string Windows;
  for (std::size_t K = 0; K < T.Windows.size (); K++) {
    const CxlFixedWindow &W      = T.Windows[K];
    std::string           Prefix = "cxl-fmw." + std::to_string (K) + ".";
    Windows += (Windows.empty () ? "" : ",") + Prefix + "size=" + std::to_string (W.SizeMib) + "M," + Prefix + "interleave-granularity=" + std::to_string (W.Granularity);
    for (std::size_t I = 0; I < W.Targets.size (); I++) {
      Windows += "," + Prefix + "targets." + std::to_string (I) + "=" + W.Targets[I];
    }
  }
  // -M is the short form of -machine, so these options add to the q35,cxl=on given first.
  if (!Windows.empty ()) {
    Args.insert (Args.end (), { "-M", Windows });
  }
  return Args;
}

namespace {

// Rounds down: 256 gives 8, 3 gives 1, and both 1 and 0 give 0.
uint8_t
Log2 (uint64_t Value)
{
  uint8_t Bits = 0;
  while ((Value >>= 1) != 0) {
    Bits++;
  }
  return Bits;
}

}  // namespace

std::vector<CfmwsWindow>
QemuCedtWindows (const CxlTopology &T)
{
  std::vector<CfmwsWindow> Windows;
  // A running address in MiB. The first window starts at 4352, so its BaseHpa is 4352 / 256 = 17;
  // a 4096 MiB window moves the next one to 33. Sizes must be multiples of 256 MiB, or the
  // division drops the rest.
  uint64_t                 At = QemuFirstWindowMib;
  for (const CxlFixedWindow &F : T.Windows) {
    CfmwsWindow W;
    W.BaseHpa      = uint32_t (At / 256);
    W.WindowSize   = uint32_t (F.SizeMib / 256);
    // Granularity is encoded as a power of two over 256 bytes: 256 becomes 0, 1024 becomes 2.
    W.Granularity  = Log2 (F.Granularity / 256);
    std::size_t N  = F.Targets.size ();
    // Powers of two encode as their logarithm (1, 2, 4 ways give 0, 1, 2), multiples of three from
    // 8 up (3, 6, 12 ways give 8, 9, 10).
    W.Ways         = (N % 3 == 0) ? uint8_t (8 + Log2 (N / 3)) : Log2 (N);
    W.Restrictions = 0xF;
    // Keeps the targets in interleave order. Each id must match one bridge, because Ways was
    // already computed from the number of ids.
    for (const std::string &Id : F.Targets) {
      for (const CxlHostBridge &B : T.HostBridges) {
        if (B.Id == Id) {
          W.Targets.push_back (B.BusNr);
        }
      }
    }
    Windows.push_back (W);
    At += F.SizeMib;
  }
  return Windows;
}

// Relies on QemuCedtWindows returning one entry per topology window in the same order, so index K
// means the same window in both lists.
std::vector<CfmwsWindow>
PlatformCedtWindows (const CxlTopology &T)
{
  std::vector<CfmwsWindow> Windows = QemuCedtWindows (T);
  for (std::size_t K = 0; K < Windows.size (); K++) {
    Windows[K].QtgId = T.Windows[K].QtgId;
  }
  return Windows;
}

namespace {

// Bits above Width bytes are dropped, so the caller picks a width that holds the value.
void
PutLittle (std::vector<uint8_t> &Bytes, uint64_t Value, std::size_t Width)
{
  for (std::size_t I = 0; I < Width; I++) {
    Bytes.push_back (uint8_t (Value >> (8 * I)));
  }
}

}  // namespace

void
AppendCfmwsBody (std::vector<uint8_t> &Bytes, const CfmwsWindow &W)
{
  // The shift turns 256 MiB units into bytes. Widening first keeps the high bits: 17 << 28 is
  // 0x110000000, which does not fit in 32 bits.
  PutLittle (Bytes, uint64_t (W.BaseHpa) << 28, 8);
  PutLittle (Bytes, uint64_t (W.WindowSize) << 28, 8);
  PutLittle (Bytes, W.Ways, 1);
  PutLittle (Bytes, W.Arithmetic, 1);
  PutLittle (Bytes, 0, 2);
  PutLittle (Bytes, W.Granularity, 4);
  PutLittle (Bytes, W.Restrictions, 2);
  PutLittle (Bytes, W.QtgId, 2);
  for (uint32_t Target : W.Targets) {
    PutLittle (Bytes, Target, 4);
  }
}

std::vector<uint8_t>
QemuCedtTable (const CxlTopology &T)
{
  std::vector<uint8_t> Table = { 'C', 'E', 'D', 'T' };
  PutLittle (Table, 0, 4);  // the length, below
  Table.push_back (1);      // revision
  Table.push_back (0);      // checksum, below
  for (char Ch : std::string ("CXLQMU") + "CXLQEMU ") {
    Table.push_back (uint8_t (Ch));
  }
  PutLittle (Table, 1, 4);  // OEM revision
  for (char Ch : std::string ("CXLT")) {
    Table.push_back (uint8_t (Ch));
  }
  PutLittle (Table, 1, 4);  // creator revision

  for (std::size_t I = 0; I < T.HostBridges.size (); I++) {
    PutLittle (Table, 0, 1);   // CHBS
    PutLittle (Table, 0, 1);   // reserved
    PutLittle (Table, 32, 2);  // length
    PutLittle (Table, T.HostBridges[I].BusNr, 4);
    PutLittle (Table, 1, 4);  // CXL 2.0
    PutLittle (Table, 0, 4);  // reserved
    // Addresses run against list order: with two bridges, the first gets 0x100010000 and the
    // second 0x100000000.
    PutLittle (Table, QemuHostBridgeRegisters + QemuHostBridgeRegisterSize * (T.HostBridges.size () - 1 - I), 8);
    PutLittle (Table, QemuHostBridgeRegisterSize, 8);
  }

  for (const CfmwsWindow &W : PlatformCedtWindows (T)) {
    PutLittle (Table, 1, 1);  // CFMWS
    PutLittle (Table, 0, 1);
    // 8 bytes of header and 28 fixed bytes of body, then 4 per target: 40 for one target.
    PutLittle (Table, 36 + 4 * W.Targets.size (), 2);
    PutLittle (Table, 0, 4);
    AppendCfmwsBody (Table, W);
  }

  // The length is patched in before the sum, since the checksum covers it. One bridge and one
  // single-target window give 36 + 32 + 40 = 108 bytes.
  uint32_t Length = uint32_t (Table.size ());
  for (std::size_t I = 0; I < 4; I++) {
    Table[4 + I] = uint8_t (Length >> (8 * I));
  }
  uint8_t Sum = 0;
  for (uint8_t Byte : Table) {
    Sum = uint8_t (Sum + Byte);
  }
  // Makes all bytes add up to 0 modulo 256. The checksum byte was still 0 while summing, so it did
  // not distort Sum.
  Table[9] = uint8_t (0x100 - Sum);
  return Table;
}

// The result is a fixed 136 bytes: 16 of header, 24 of DSMAS and four DSLBIS of 24.
std::vector<uint8_t>
CdatTable (uint64_t SizeMib, const CxlPerformance &Figures)
{
  // CDAT structure types and the HMAT data types of a DSLBIS.
  constexpr uint8_t DsmasType = 0, DslbisType = 1, NonVolatile = 1 << 2;
  const struct {
    uint8_t  DataType;
    uint32_t Value;
  } Entries[] = { { 1, Figures.ReadLatencyPs }, { 2, Figures.WriteLatencyPs }, { 4, Figures.ReadBandwidth }, { 5, Figures.WriteBandwidth } };

  std::vector<uint8_t> Table (16, 0);  // the header, filled below
  PutLittle (Table, DsmasType, 1);
  PutLittle (Table, 0, 1);
  PutLittle (Table, 24, 2);
  PutLittle (Table, 0, 1);  // DSMAD handle
  PutLittle (Table, NonVolatile, 1);
  PutLittle (Table, 0, 2);
  PutLittle (Table, 0, 8);  // DPA base
  PutLittle (Table, SizeMib << 20, 8);
  for (const auto &E : Entries) {
    // Exact either way: the value itself as the entry, or as the base unit of entry 1.
    const bool Small = E.Value <= UINT16_MAX;
    PutLittle (Table, DslbisType, 1);
    PutLittle (Table, 0, 1);
    PutLittle (Table, 24, 2);
    PutLittle (Table, 0, 1);  // the DSMAS's handle
    PutLittle (Table, 0, 1);  // flags: memory
    PutLittle (Table, E.DataType, 1);
    PutLittle (Table, 0, 1);
    // A latency of 50000 is stored as base 1 and entry 50000; 100000 exceeds a UINT16 and is
    // stored as base 100000 and entry 1.
    PutLittle (Table, Small ? 1 : E.Value, 8);
    PutLittle (Table, Small ? E.Value : 1, 2);
    PutLittle (Table, 0, 2);
    PutLittle (Table, 0, 2);
    PutLittle (Table, 0, 2);
  }

  std::vector<uint8_t> Header;
  PutLittle (Header, Table.size (), 4);
  PutLittle (Header, 1, 1);  // revision
  // Overwrites only the first five bytes, leaving the checksum at byte 5 zero for the sum below.
  std::copy (Header.begin (), Header.end (), Table.begin ());
  uint8_t Sum = 0;
  for (uint8_t Byte : Table) {
    Sum = uint8_t (Sum + Byte);
  }
  Table[5] = uint8_t (0x100 - Sum);
  return Table;
}

// The names must stay equal to those QemuMachineArguments puts after cdat=, under the same
// condition.
std::vector<std::pair<std::string, std::vector<uint8_t>>>
CdatFiles (const CxlTopology &T)
{
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Files;
  for (const CxlType3Device &M : T.Type3Devices) {
    if (M.Cdat) {
      Files.emplace_back (M.Id + ".cdat", CdatTable (M.SizeMib, *M.Cdat));
    }
  }
  return Files;
}

std::vector<uint8_t>
PlatformQtgFile (const PlatformDescription &D)
{
  std::vector<uint8_t> File;
  if (D.Cxl && D.Cedt) {
    for (uint32_t Bandwidth : D.Cedt->QtgTable) {
      PutLittle (File, Bandwidth, 4);
    }
  }
  return File;
}

// Bridges without figures leave no gap, so a record is matched by its leading bus_nr and not by
// its position.
std::vector<uint8_t>
GenericPortsFile (const CxlTopology &T)
{
  std::vector<uint8_t> File;
  for (const CxlHostBridge &B : T.HostBridges) {
    if (B.Performance) {
      for (uint32_t Value : { uint32_t (B.BusNr), B.Performance->ReadLatencyPs, B.Performance->WriteLatencyPs, B.Performance->ReadBandwidth, B.Performance->WriteBandwidth }) {
        PutLittle (File, Value, 4);
      }
    }
  }
  return File;
}

std::array<std::vector<CfmwsWindow>, 4>
HobRecords (const PlatformDescription &D)
{
  if (!D.Cedt) {
    return {};
  }
  // Without a topology there are no QEMU windows to place, so from_firmware falls back to the
  // description's own records.
  if (!D.Cedt->FromFirmware || !D.Cxl) {
    return D.Cedt->Records;
  }
  const CedtFromFirmware                 &From    = *D.Cedt->FromFirmware;
  std::vector<CfmwsWindow>                Windows = QemuCedtWindows (*D.Cxl);
  std::array<std::vector<CfmwsWindow>, 4> Records;
  for (std::size_t K = 0; K < Windows.size (); K++) {
    // Windows past the end of WindowRecords go to the default record. With WindowRecords {2} and
    // Record 0, window 0 lands in record 2 and windows 1 and 2 in record 0. Either number must be
    // below 4.
    Records[(K < From.WindowRecords.size ()) ? From.WindowRecords[K] : From.Record].push_back (Windows[K]);
  }
  return Records;
}

}  // namespace CxlPlatformTool
