/** @file
  A platform description: the JSON file that says what the real-firmware
  harness hands the driver (HOBs, CMOS bytes, a debug sink) and what the
  consumer application asks it. Loading checks every field; a description
  that fails a check is refused as a whole.
**/
#ifndef CXL_PLATFORM_DESCRIPTION_H_
#define CXL_PLATFORM_DESCRIPTION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// A description that cannot be used. what() is "<file>: <json path>: <reason>".
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What the CEDT HOB can hold (the driver's header states the same): the
/// description's reader refuses more, and the QEMU platform's PEIM leaves
/// the HOB out for a CEDT of more.
inline constexpr std::size_t CedtHobRecords        = 4;
inline constexpr std::size_t CedtHobSlotsPerRecord = 96;
inline constexpr std::size_t CedtHobMaxTargets     = 14;
inline constexpr std::size_t CedtHobMaxWindows     = 255;

/// One CFMWS entry as the CEDT HOB carries it: encoded fields, 256 MiB units.
struct CfmwsWindow {
  uint32_t              BaseHpa     = 0;
  uint32_t              WindowSize  = 0;
  uint8_t               Granularity = 0;
  uint8_t               Ways        = 0;
  uint8_t               Arithmetic  = 0;
  uint8_t               QtgId       = 0;
  std::vector<uint32_t> Targets;
  uint16_t              Restrictions                           = 0;
  bool                  operator== (const CfmwsWindow &) const = default;
};

/// Overrides a TargetCount byte regardless of the targets listed.
struct TargetCountOverride {
  uint8_t Record = 0;
  uint8_t Slot   = 0;
  uint8_t Count  = 0;
};

/// Deliberate damage to the CEDT HOB, for the refusal scenarios.
struct CedtRawOverride {
  std::optional<std::array<uint8_t, 4>> RecordCounts;  ///< the CfmwsCount byte of each record
  std::vector<TargetCountOverride>      TargetCounts;
  std::optional<uint8_t>                QtgTableCount;    ///< the QtgTableCount byte
  int64_t                               LengthDelta = 0;  ///< bytes added to (removed from) the HOB
};

/// The CEDT HOB's windows taken by the consumer from the firmware's CEDT:
/// its CFMWS k goes to record WindowRecords[k], past the list to Record.
struct CedtFromFirmware {
  uint8_t              Record = 0;
  std::vector<uint8_t> WindowRecords;
};

struct CedtDescription {
  std::array<std::vector<CfmwsWindow>, 4> Records;  ///< empty with FromFirmware
  std::optional<CedtFromFirmware>         FromFirmware;
  std::vector<uint32_t>                   QtgTable;  ///< bandwidth of QTG i
  std::optional<CedtRawOverride>          Raw;
};

enum class PrintLevelHobKind {
  Generic,         ///< 59D1C24F-...: UINT32 level
  PrintErrorLevel  ///< 823A73E4-...: UINT64, bit 63 = no level
};

struct PrintLevelHob {
  PrintLevelHobKind Kind  = PrintLevelHobKind::Generic;
  uint64_t          Value = 0;
};

struct MemoryDevice {
  std::string Name;
  uint32_t    ReadLatency    = 0;
  uint32_t    WriteLatency   = 0;
  uint32_t    ReadBandwidth  = 0;
  uint32_t    WriteBandwidth = 0;
};

struct ConsumerActions {
  bool                    LoadTwice = false;
  std::optional<uint64_t> SetDebugMask;
  bool                    TimeAgainstNoOp = false;  ///< time the start against the do-nothing driver
};

/// Sizes the driver's start-up libraries read: the three host-data sections,
/// the block they are copied into, and the largest static pointer table taken.
inline constexpr std::array<std::size_t, 3> HostDataSectionSizes      = { 504, 10680, 643 };
inline constexpr std::size_t                HostDataBlockSize         = 3 * 4096;
inline constexpr std::size_t                StaticPointerTableMinSize = 8;
inline constexpr std::size_t                StaticPointerTableMaxSize = 4096;

/// One host-data HOB's payload.
struct HostDataSection {
  std::vector<uint8_t> Bytes;
  bool                 Short = false;  ///< deliberately fewer bytes than the section
};

/// Access figures of a path to memory: latencies in picoseconds, bandwidths
/// in MB/s, none zero (a zero figure is no figure to an OS).
struct CxlPerformance {
  uint32_t ReadLatencyPs                             = 0;
  uint32_t WriteLatencyPs                            = 0;
  uint32_t ReadBandwidth                             = 0;
  uint32_t WriteBandwidth                            = 0;
  bool     operator== (const CxlPerformance &) const = default;
};

/// The most host bridges with performance figures: the records of fw_cfg
/// opt/cxl/generic-ports, each a generic port of the platform's SRAT.
inline constexpr std::size_t CxlMaxGenericPorts = 16;

/// A CXL topology QEMU builds (-machine q35,cxl=on). Ids are QEMU device ids.
struct CxlHostBridge {
  std::string                   Id;
  uint8_t                       BusNr = 0;    ///< also its CHBS UID
  std::optional<CxlPerformance> Performance;  ///< from the CPUs to its generic port (the platform's HMAT)
};

struct CxlRootPort {
  std::string Id;
  std::string HostBridge;
  uint8_t     Port    = 0;
  uint8_t     Chassis = 0;
  uint16_t    Slot    = 0;
  bool        Added   = false;  ///< the reader's empty second port (AddSecondRootPorts), not the description's
};

struct CxlType3Device {
  std::string                   Id;
  std::string                   RootPort;
  uint64_t                      SizeMib = 0;  ///< of the file-backed memory
  std::optional<CxlPerformance> Cdat;         ///< its own CDAT (cdat=); QEMU's default without
};

/// The label area QEMU gives each type-3 device: libnvdimm reads all of it
/// at probe, and 256 MiB of it runs a 512 MiB guest out of memory.
inline constexpr uint64_t CxlLabelAreaMib = 2;

/// Set (to anything) only by fault tests: the reader keeps a host bridge
/// with a device and one root port as it is, so that Linux never commits
/// its decoder and every window over it reads zeros.
inline constexpr char CxlSingleRootPortVariable[] = "CXL_TEST_SINGLE_ROOT_PORT";

struct CxlFixedWindow {
  uint64_t                 SizeMib     = 0;
  uint64_t                 Granularity = 0;  ///< bytes, a power of two 256..16K
  std::vector<std::string> Targets;          ///< host-bridge ids
  uint8_t                  QtgId = 0;        ///< its CFMWS QTG id in the platform's fw_cfg CEDT (QEMU's own: 0)
};

struct CxlTopology {
  std::vector<CxlHostBridge>  HostBridges;
  std::vector<CxlRootPort>    RootPorts;
  std::vector<CxlType3Device> Type3Devices;
  std::vector<CxlFixedWindow> Windows;
};

struct PlatformDescription {
  std::string                                   File;  ///< as given, for messages
  std::string                                   Name;  ///< file name without .json
  std::string                                   Summary;
  std::optional<uint64_t>                       TimerFrequencyHz;
  std::vector<PrintLevelHob>                    PrintLevels;
  std::map<uint8_t, uint8_t>                    Cmos;  ///< index -> value, in index order
  std::optional<CedtDescription>                Cedt;
  bool                                          SystemInfo = false;
  std::optional<std::vector<uint8_t>>           StaticPointerTable;    ///< the HOB's payload
  std::array<std::optional<HostDataSection>, 3> HostDataSections;      ///< nullopt: that HOB is left out
  std::optional<std::vector<uint8_t>>           PreinstalledHostData;  ///< HostDataBlockSize bytes
  std::optional<uint32_t>                       DebugSinkMask;
  std::vector<MemoryDevice>                     MemoryDevices;
  ConsumerActions                               Consumer;
  std::optional<CxlTopology>                    Cxl;
  bool                                          BootLinux   = false;  ///< chain-load Linux after the report
  std::string                                   LinuxKernel = "6.1";  ///< the kernel a Linux boot takes: "6.1" or "6.12"
  std::vector<std::string>                      Warnings;             ///< usable, but probably not what was meant
};

/// Reads and checks the description at Path; throws DescriptionError.
PlatformDescription LoadPlatformDescription (const std::string &Path);

/// Checks the JSON text Text as if read from File; throws DescriptionError.
PlatformDescription ParsePlatformDescription (const std::string &Text, const std::string &File);

/// The fill pattern of generated payloads: byte i = (Seed + 7 i + floor (i / 256)) mod 256.
/// The floor term keeps runs of 256 bytes apart, so a block copied 256 bytes off shows.
std::vector<uint8_t> PatternBytes (uint8_t Seed, std::size_t Count);

/// The seed of the static pointer table given by size alone.
inline constexpr uint8_t StaticPointerTableSeed = 0x53;

/// Windows in the order the driver numbers them: record 0 first, each record's slots in order.
std::vector<CfmwsWindow> FlattenWindows (const CedtDescription &Cedt);

}  // namespace CxlPlatformTool

#endif  // CXL_PLATFORM_DESCRIPTION_H_
