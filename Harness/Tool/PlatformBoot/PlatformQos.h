/** @file
  Linux 6.12's QoS classes on the CXL platform for QEMU, against the
  driver's own QTG answers: for each memory device, the input Linux passed
  to the platform's QTG _DSM, the driver's GetQtqId list for it over the
  description's QTG table, and the class Linux kept.
**/
#ifndef CXL_PLATFORM_QOS_H_
#define CXL_PLATFORM_QOS_H_

#include "LinuxReport/LinuxReport.h"
#include "Description/PlatformDescription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// What an OS passes to the QTG _DSM, and the driver to GetQtqId.
struct QosInput {
  uint32_t ReadLatency    = 0;  ///< ps
  uint32_t WriteLatency   = 0;  ///< ps
  uint32_t ReadBandwidth  = 0;  ///< MB/s
  uint32_t WriteBandwidth = 0;  ///< MB/s

  bool operator== (const QosInput &) const = default;
};

/// The driver's answer to each input over a QTG table (ids larger first, empty
/// when no group carries the device); nullopt when it gave none.
using QtgAnswerer = std::function<std::optional<std::vector<std::vector<uint16_t>>> (const std::vector<uint32_t> &Table, const std::vector<QosInput> &Inputs)>;

/// cxl_core's "<pci>: DSMAS: dpa: 0x0 qos: 3 read_bw: 50 write_bw 25
/// read_lat: 218108 write_lat: 218218" debug line, read: the device and the
/// input its class was asked for.
struct DsmasLine {
  std::string Pci;
  uint64_t    QosClass = 0;
  QosInput    Input;
};

/// Reads such a line (with or without the kernel's time stamp); nullopt for any other.
std::optional<DsmasLine> ReadDsmasLine (const std::string &Line);

/**
  Writes the "-- QoS classes" section of a platform boot with Linux 6.12
  and returns the failures: a memory device whose class is not the first id
  of the driver's answer for its input while a window over its host bridge
  carries that id, or is present when none does; a _DSM answer that is not
  the driver's; a root decoder whose class is not its window's QTG id; no
  QoS lines at all. Nothing is written for a description of Linux 6.1
  whose boot logged no _DSM evaluation.
**/
std::vector<std::string> CheckQosClasses (const PlatformDescription &D, const LinuxReport &Report, const QtgAnswerer &Driver, std::ostream &Out);

}  // namespace CxlPlatformTool

#endif  // CXL_PLATFORM_QOS_H_
