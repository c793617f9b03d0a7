/** @file
  What QEMU makes of a description's machine: its arguments (q35, with the
  CXL topology when there is one; one argument a string, for an argument
  vector), and the windows of the CEDT it builds for that topology.
**/
#ifndef CXL_QEMU_ARGUMENTS_H_
#define CXL_QEMU_ARGUMENTS_H_

#include "Description/PlatformDescription.h"

#include <string>
#include <utility>
#include <vector>

namespace CxlPlatformTool {

/// The arguments for D's machine. Each type-3 device's memory and label area
/// are files <MemoryDir>/<id>.mem and <id>.lsa, which QEMU creates; a device
/// with a cdat gets cdat=<MemoryDir>/<id>.cdat (CdatFiles says what to write
/// there first). MemoryDir must hold no comma (QEMU's option separator) and
/// no newline.
std::vector<std::string> QemuMachineArguments (const PlatformDescription &D, const std::string &MemoryDir);

/// The CDAT files the arguments name: (file name in MemoryDir, bytes), one
/// per type-3 device with a cdat, in the devices' order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> CdatFiles (const CxlTopology &T);

/// A type-3 device's CDAT as QEMU 7.2 serves it from cdat=<file> over DOE:
/// the 16-byte header (length, revision 1, checksum), one DSMAS (handle 0,
/// non-volatile, DPA 0 to the device's size: the pmem range Linux matches
/// it with), and one DSLBIS (handle 0, memory) per figure of Figures: read
/// and write latency in picoseconds, read and write bandwidth in MB/s, each
/// entry 0 of a UINT16 times the UINT64 base unit, exact.
std::vector<uint8_t> CdatTable (uint64_t SizeMib, const CxlPerformance &Figures);

/// fw_cfg opt/cxl/qtg: the description's QTG table as little-endian UINT32
/// bandwidths, for a description with a cxl topology and a non-empty
/// cedt.qtg_table; empty otherwise (the PEIM then fills the table itself).
std::vector<uint8_t> PlatformQtgFile (const PlatformDescription &D);

/// fw_cfg opt/cxl/generic-ports: per host bridge with performance, in the
/// description's order, 20 bytes of little-endian UINT32 {its UID (bus_nr),
/// read latency ps, write latency ps, read MB/s, write MB/s}; empty when the
/// bridges have none.
std::vector<uint8_t> GenericPortsFile (const CxlTopology &T);

/// Where QEMU 7.2 puts the first fixed memory window: above 4 GiB and the
/// 256 MiB of host-bridge registers; the others follow it without gaps.
inline constexpr uint64_t QemuFirstWindowMib = 4096 + 256;

/// The CFMWS subtables of QEMU's CEDT for T, in its order, as CEDT HOB
/// entries (256 MiB units, encoded ways and granularity, targets the host
/// bridges' bus_nr); restrictions 0xF and QTG id 0 as QEMU writes them.
std::vector<CfmwsWindow> QemuCedtWindows (const CxlTopology &T);

/// QemuCedtWindows with each window's qtg_id: the CFMWS of the platform's
/// fw_cfg CEDT, which the PEIM's HOB carries and the driver publishes.
std::vector<CfmwsWindow> PlatformCedtWindows (const CxlTopology &T);

/// Appends W as a CFMWS holds it from its byte 8 on, and GetCfmwsData's
/// record without its 4 bytes of padding: base and size in bytes, encoded
/// ways, arithmetic, 2 reserved bytes, encoded granularity, restrictions,
/// QTG id, then the targets.
void AppendCfmwsBody (std::vector<uint8_t> &Bytes, const CfmwsWindow &W);

/// Where QEMU 7.2 puts the host bridges' component registers: 64 KiB each
/// from 4 GiB up, the last bridge of the command line first (measured).
inline constexpr uint64_t QemuHostBridgeRegisters    = 1ull << 32;
inline constexpr uint64_t QemuHostBridgeRegisterSize = 64 * 1024;

/// The CEDT QEMU 7.2 builds for T, as the CXL platform's PEIM reads it from
/// fw_cfg: the header (our own OEM fields), one CHBS per host bridge (UID
/// its bus_nr, CXL 2.0, its registers) in T's order, then one CFMWS per
/// window as PlatformCedtWindows gives them (QEMU's own carry QTG id 0). QEMU lists its CHBS in an order of
/// its own; no reader of this table depends on it.
std::vector<uint8_t> QemuCedtTable (const CxlTopology &T);

/// The CEDT HOB's records as the consumer fills them from QEMU's CEDT when
/// D's cedt is from_firmware; D's own records otherwise.
std::array<std::vector<CfmwsWindow>, 4> HobRecords (const PlatformDescription &D);

}  // namespace CxlPlatformTool

#endif  // CXL_QEMU_ARGUMENTS_H_
