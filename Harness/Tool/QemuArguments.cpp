/** @file
  A description's CXL topology as QEMU 7.2's arguments: one pxb-cxl per host
  bridge, cxl-rp per root port, cxl-type3 over two file-backed memory
  objects per device, and the fixed memory windows as -M cxl-fmw.N.
  The description's checker has refused what QEMU would refuse, and its ids
  hold no comma, so every value goes in as it is.
**/
#include "QemuArguments.h"

namespace CxlPlatformTool {

// Arguments come out so that an id is introduced before another argument refers to it: bridges,
// then the root ports on them, then each device's memory objects and the device itself, then the
// windows that target the bridges. A description without a CXL topology gets a plain q35.
std::vector<std::string>
QemuMachineArguments (const PlatformDescription &D, const std::string &MemoryDir)
{
  if (!D.Cxl) {
    return { "-machine", "q35" };
  }
  const CxlTopology       &T    = *D.Cxl;
  std::vector<std::string> Args = { "-machine", "q35,cxl=on" };
  for (const CxlHostBridge &B : T.HostBridges) {
    Args.insert (Args.end (), { "-device", "pxb-cxl,bus_nr=" + std::to_string (B.BusNr) + ",bus=pcie.0,id=" + B.Id });
  }
  for (const CxlRootPort &P : T.RootPorts) {
    Args.insert (Args.end (), { "-device", "cxl-rp,port=" + std::to_string (P.Port) + ",bus=" + P.HostBridge + ",id=" + P.Id + ",chassis=" + std::to_string (P.Chassis) + ",slot=" + std::to_string (P.Slot) });
  }
  for (const CxlType3Device &M : T.Type3Devices) {
    std::string Size = ",size=" + std::to_string (M.SizeMib) + "M";
    // The objects are <id>-mem and <id>-lsa, the names the cxl-type3 argument below refers to.
    // Both take the device's size, so the label area's file is as large as the memory's.
    for (const char *Part : { "mem", "lsa" }) {
      Args.insert (Args.end (), { "-object", "memory-backend-file,id=" + M.Id + "-" + Part + ",share=on,mem-path=" + MemoryDir + "/" + M.Id + "." + Part + Size });
    }
    Args.insert (Args.end (), { "-device", "cxl-type3,bus=" + M.RootPort + ",memdev=" + M.Id + "-mem,lsa=" + M.Id + "-lsa,id=" + M.Id });
  }
  // All windows share one -M value. A first window of 4096 MiB at granularity 256 gives
  // "cxl-fmw.0.size=4096M,cxl-fmw.0.interleave-granularity=256,cxl-fmw.0.targets.0=<id>"; the next
  // one continues after a comma as cxl-fmw.1.
  std::string Windows;
  for (std::size_t K = 0; K < T.Windows.size (); K++) {
    const CxlFixedWindow &W      = T.Windows[K];
    std::string           Prefix = "cxl-fmw." + std::to_string (K) + ".";
    Windows += (Windows.empty () ? "" : ",") + Prefix + "size=" + std::to_string (W.SizeMib) + "M," + Prefix + "interleave-granularity=" + std::to_string (W.Granularity);
    for (std::size_t I = 0; I < W.Targets.size (); I++) {
      Windows += "," + Prefix + "targets." + std::to_string (I) + "=" + W.Targets[I];
    }
  }
  if (!Windows.empty ()) {
    Args.insert (Args.end (), { "-M", Windows });
  }
  return Args;
}

namespace {

// Rounds down: 16 gives 4, 12 gives 3, and both 0 and 1 give 0.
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
  uint64_t                 At = QemuFirstWindowMib;
  for (const CxlFixedWindow &F : T.Windows) {
    CfmwsWindow W;
    // Base and size count 256 MiB units. The first window starts at 4352 / 256 = 17; if it is 4096
    // MiB long, the next starts at 8448 / 256 = 33.
    W.BaseHpa      = uint32_t (At / 256);
    W.WindowSize   = uint32_t (F.SizeMib / 256);
    W.Granularity  = Log2 (F.Granularity / 256);
    std::size_t N  = F.Targets.size ();
    // Powers of two encode as their exponent (1, 2, 4 give 0, 1, 2); multiples of three as 8 plus
    // the exponent of a third of them (3, 6, 12 give 8, 9, 10). DecodeWays reverses this.
    W.Ways         = (N % 3 == 0) ? uint8_t (8 + Log2 (N / 3)) : Log2 (N);
    W.Restrictions = 0xF;
    for (const std::string &Id : F.Targets) {
      // Targets keep the window's order. An id that matches no host bridge adds no target, while
      // Ways still counts it.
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

std::array<std::vector<CfmwsWindow>, 4>
HobRecords (const PlatformDescription &D)
{
  if (!D.Cedt) {
    return {};
  }
  if (!D.Cedt->FromFirmware || !D.Cxl) {
    return D.Cedt->Records;
  }
  const CedtFromFirmware                 &From    = *D.Cedt->FromFirmware;
  std::vector<CfmwsWindow>                Windows = QemuCedtWindows (*D.Cxl);
  std::array<std::vector<CfmwsWindow>, 4> Records;
  for (std::size_t K = 0; K < Windows.size (); K++) {
    // Windows past the end of WindowRecords fall back to Record: with WindowRecords {1} and Record
    // 0, window 0 goes to record 1 and the rest to record 0. Both values index the array directly,
    // so they must be 0 to 3.
    Records[(K < From.WindowRecords.size ()) ? From.WindowRecords[K] : From.Record].push_back (Windows[K]);
  }
  return Records;
}

}  // namespace CxlPlatformTool
