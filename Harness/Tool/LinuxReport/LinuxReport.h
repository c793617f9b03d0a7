/** @file
  Linux's own report of a run that boots it (one JSON object a line on
  ttyS3, Harness/Linux/LINUX-REPORT.md), read defensively and set against
  what the consumer application handed Linux: window by window, the
  protocol's record next to the root decoder Linux made of its CFMWS, and
  Linux's verdict on the table as a whole.
**/
#ifndef CXL_LINUX_REPORT_H_
#define CXL_LINUX_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// What the consumer's report says Linux was given.
struct ProtocolTables {
  std::map<uint64_t, std::vector<uint8_t>> Records;            ///< GetCfmwsData's record of each window fetched
  bool                                     CedtTable = false;  ///< the report has a cedt-table line
  std::string                              CedtBuilt;          ///< its bytes, hex
  std::string                              CedtInstalled;      ///< the table installed afterwards, hex
  std::optional<uint64_t>                  CedtAddress;        ///< where it was installed; nullopt when the line does not say
  std::optional<uint64_t>                  Uninstall;          ///< the statuses of taking the firmware's CEDT out
  std::optional<uint64_t>                  Install;            ///< and of putting ours in
};

/// How a report names the records Linux's windows are set against.
struct RecordNames {
  std::string Record = "the protocol's record";        ///< "matches the protocol's record"
  std::string Column = "protocol's record";            ///< the column head, before the window's number
  std::string Kind   = "protocol record";              ///< "has no protocol record of its range"
  std::string Absent = "the protocol gave no record";  ///< before "K to build it from"
};

struct LinuxReport;

/// What Linux's table is set against: the records its CFMWS were built
/// from (GetCfmwsData's layout, by window number), their names in the
/// report, and the check of the table as a whole (who installed it, and
/// where), which writes its lines to Out and returns those that fail.
struct LinuxExpectation {
  std::map<uint64_t, std::vector<uint8_t>>                                         Records;
  RecordNames                                                                      Names;
  std::function<std::vector<std::string> (std::ostream &Out, const LinuxReport &)> CheckTable;
  bool                                                                             NoCxlRoot = false;  ///< the machine has none: Linux finding no ACPI0017 is right
};

/// One attribute as Linux printed it, and its value in the form the
/// comparison uses; nullopt when the text does not read as its kind.
struct LinuxValue {
  std::string                Text;
  std::optional<std::string> Value;
};

struct LinuxDecoder {
  std::size_t                       Line  = 0;
  uint64_t                          Index = 0;  ///< K of decoder0.K
  std::map<std::string, LinuxValue> Attributes;
};

struct LinuxIomem {
  std::size_t             Line = 0;
  std::optional<uint64_t> Start;
  std::optional<uint64_t> End;
};

/// A line of Linux's report that is not what the format says.
struct LinuxDamage {
  std::size_t Line       = 0;
  bool        Unreadable = false;  ///< not a JSON line of the report at all
  std::string Reason;
  std::string Text;  ///< the line, for an unreadable one
};

struct LinuxInsmodFailure {
  std::string Module;
  std::string Message;
};

/// A command of the init's memory step (memory-step lines).
struct LinuxMemoryStep {
  std::size_t Line   = 0;
  uint64_t    Window = 0;
  std::string Step;
  uint64_t    Status = 0;
  std::string Message;
};

/// The region and namespace the init made behind a window (memory-region).
struct LinuxMemoryRegion {
  std::size_t             Line = 0;
  std::string             Region;
  std::optional<uint64_t> Start;
  std::optional<uint64_t> Size;
  std::string             Targets;  ///< the devices by PCI path, in position order
  std::string             Device;   ///< pmemN
  std::optional<uint64_t> NamespaceStart;
  std::optional<uint64_t> First;    ///< the first record's offset in the namespace
  std::optional<uint64_t> Stride;   ///< between records
  std::optional<uint64_t> Records;  ///< how many it wrote
};

/// What the init wrote and read back through a window (memory-records).
struct LinuxMemoryRecords {
  std::size_t             Line = 0;
  std::optional<uint64_t> Written;
  std::optional<uint64_t> ReadBack;
  std::string             Message;
};

/// A memory device's QoS class (memdev-qos): Linux 6.12's pmem/qos_class.
struct LinuxMemoryQos {
  std::size_t             Line = 0;
  std::optional<uint64_t> QosClass;  ///< nullopt: Linux gave the device none (the file is absent)
};

/// A root decoder's qos_class (decoder-qos): its CFMWS's QTG id.
struct LinuxDecoderQos {
  std::size_t Line     = 0;
  uint64_t    QosClass = 0;
};

/// One evaluation of the QTG _DSM as its AML logged it to the Debug object
/// ("CXLM _DSM RL 418000 WL 488000 RB 200 WB 100 ids 2 1 0"): the input
/// Linux passed and the ids it answered, larger first.
struct LinuxDsmCall {
  std::size_t           Line           = 0;
  uint64_t              ReadLatency    = 0;  ///< ps
  uint64_t              WriteLatency   = 0;  ///< ps
  uint64_t              ReadBandwidth  = 0;  ///< MB/s
  uint64_t              WriteBandwidth = 0;  ///< MB/s
  std::vector<uint64_t> Ids;
};

struct LinuxReport {
  std::size_t                            Lines = 0;  ///< lines read (not blank)
  std::string                            LastKind;
  std::map<uint64_t, LinuxDecoder>       Decoders;
  std::map<uint64_t, LinuxIomem>         Iomem;  ///< by K of "CXL Window K"
  std::size_t                            IomemLines = 0;
  std::vector<std::string>               Log;
  std::size_t                            LogLines = 0;  ///< Log keeps the first ones only
  std::vector<LinuxInsmodFailure>        InsmodFailed;
  std::optional<std::vector<uint8_t>>    Cedt;             ///< the raw table; empty when Linux had none
  std::optional<std::string>             CedtAddressText;  ///< the cedt line's address as the kernel printed it; nullopt when the line has none
  std::optional<uint64_t>                CedtAddress;      ///< its value; nullopt for "" (the kernel printed no CEDT line)
  std::optional<uint64_t>                CedtTables;       ///< the CEDTs the kernel listed; nullopt when the line does not say
  bool                                   Done = false;
  std::optional<uint64_t>                WaitedMs;
  std::optional<std::string>             Settled;     ///< what ended the init's wait (bound, refused, no-driver, no-device, timeout)
  std::optional<std::string>             MemoryPlan;  ///< the memory-plan line's windows ("0,2"); nullopt without one
  std::vector<std::size_t>               MemoryWindows;
  std::vector<LinuxMemoryStep>           MemorySteps;
  std::map<uint64_t, LinuxMemoryRegion>  MemoryRegions;        ///< by window
  std::map<uint64_t, LinuxMemoryRecords> MemoryRecords;        ///< by window
  std::size_t                            MemoryDevices = 0;    ///< memdev lines
  std::map<std::string, uint64_t>        MemoryDeviceBridges;  ///< the memdev lines' host-bridge UIDs, by PCI path
  std::size_t                            Ports = 0;            ///< port lines
  std::map<std::string, LinuxMemoryQos>  MemoryQos;            ///< by the device's PCI path
  std::map<uint64_t, LinuxDecoderQos>    DecoderQos;           ///< by K of decoder0.K
  std::vector<LinuxDsmCall>              DsmCalls;             ///< the QTG _DSM's lines of AcpiDebug, in order (the first ones only)
  std::vector<std::string>               AcpiDebug;            ///< what the AML stored into Debug, as the kernel printed it (the first ones only)
  std::size_t                            AcpiDebugLines = 0;
  std::vector<std::string>               QosLog;  ///< the kernel's lines about QoS classes (the first ones only)
  std::size_t                            QosLogLines = 0;
  std::vector<LinuxDamage>               Damaged;
  std::vector<std::string>               Unknown;  ///< lines of kinds the format does not know, shown as they are
};

/// Reads Linux's report. Never throws for any text; every line that is not
/// what the format says is in Damaged, by line number.
LinuxReport ParseLinuxReport (const std::string &Text);

/// Writes the "-- Linux" section for Linux's report to Out. Text is
/// nullopt when the report could not be read (Name says which file).
/// Returns why the run fails on Linux's side; empty when Linux's report is
/// complete and no window Linux accepted differs from the protocol's record.
std::string RenderLinuxReport (const ProtocolTables &Protocol, const std::string &Name, const std::optional<std::string> &Text, std::ostream &Out);

/// The same section against any expectation: the consumer's (above) or
/// the one a platform boot computes from its description.
std::string RenderLinuxReport (const LinuxExpectation &Expected, const std::string &Name, const std::optional<std::string> &Text, std::ostream &Out);

}  // namespace CxlPlatformTool

#endif  // CXL_LINUX_REPORT_H_
