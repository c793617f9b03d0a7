/** @file
  A description's CXL topology as QEMU 7.2's arguments: one pxb-cxl per host
  bridge, cxl-rp per root port, cxl-type3 over two file-backed memory
  objects per device, and the fixed memory windows as -M cxl-fmw.N.
  The description's checker has refused what QEMU would refuse, and its ids
  hold no comma, so every value goes in as it is.
**/
#include "QemuArguments.h"

namespace CxlPlatformTool {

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
    for (const char *Part : { "mem", "lsa" }) {
      Args.insert (Args.end (), { "-object", "memory-backend-file,id=" + M.Id + "-" + Part + ",share=on,mem-path=" + MemoryDir + "/" + M.Id + "." + Part + Size });
    }
    Args.insert (Args.end (), { "-device", "cxl-type3,bus=" + M.RootPort + ",memdev=" + M.Id + "-mem,lsa=" + M.Id + "-lsa,id=" + M.Id });
  }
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

}  // namespace CxlPlatformTool
