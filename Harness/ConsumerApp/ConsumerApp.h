/** @file
  What the consumer application's phases share: the run context each phase
  reads and fills, the phase table's row, and the phases themselves, grouped
  by the file that holds them. The entry point (CxlConsumerApp.cpp) runs the
  phases in table order and stops at the first that fails; each phase
  reports its own failure as an error line before it returns.
**/
#ifndef CONSUMER_APP_H_
#define CONSUMER_APP_H_

extern "C" {
#include <Uefi.h>
#include <Guid/CxlCedtHob.h>
#include <Protocol/CxlPlatform.h>
#include <Guid/DebugMask.h>
}

#include <Library/CedtReplaceLib.h>

#include "ConsumerProtocols.h"

/// One validated record of the run plan; Data points into the plan file.
struct PLAN_RECORD {
  UINT32       Type;
  UINT32       Length;
  CONST UINT8 *Data;
};

struct PLAN {
  UINT32       RecordCount;
  PLAN_RECORD *Records;
  UINTN        HobCount;
  UINTN        CmosCount;
  UINTN        HobBytes;  ///< sum of the HOB records' lengths
};

/// A file read whole from the boot volume, in pool.
struct BOOT_FILE {
  UINT8 *Data;
  UINTN  Size;
};

/// Everything one phase leaves for the later ones (and for the withdrawals).
struct CONSUMER_RUN {
  CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume;        ///< the volume this application came from
  EFI_HANDLE                            VolumeHandle;  ///< its device handle
  BOOT_FILE                             PlanFile;
  PLAN                                  Plan;
  BOOT_FILE                             Driver;
  BOOT_FILE                             NoOp;  ///< read only when the plan times the start
  BOOT_FILE                             Work;
  EFI_HANDLE                            SinkHandle;
  EFI_HANDLE                            SystemInfoHandle;
  EFI_HANDLE                            HostDataHandle;
  VOID                                 *HostData;  ///< the block this application installed, if any
  VOID                                 *OriginalHobList;
  CONSUMER_CPU_ARCH_PROTOCOL           *Cpu;           ///< set once the breakpoint handler is registered
  EFI_HANDLE                            DriverHandle;  ///< the first load's image handle
  CXL_PLATFORM_PROTOCOL                *Protocol;
  EFI_HANDLE                            ProtocolHandle;
  EFI_DEBUG_MASK_PROTOCOL              *DebugMask;
  EFI_HANDLE                            Kernel;  ///< Linux, loaded and given its command line, once the plan asks
};

typedef EFI_STATUS (*CONSUMER_PHASE_RUN) (IN OUT CONSUMER_RUN &Run);

/// Undoes what a phase left installed; only for a reset that returns.
typedef VOID (*CONSUMER_PHASE_WITHDRAW) (IN OUT CONSUMER_RUN &Run);

struct CONSUMER_PHASE {
  CONST CHAR8            *Name;
  CONSUMER_PHASE_RUN      Run;
  CONSUMER_PHASE_WITHDRAW Withdraw;  ///< nullptr: nothing to undo
};

//
// ConsumerPool.cpp: boot-services pool, the application's only heap.
//
VOID *ConsumerAllocatePool (IN UINTN Size);
VOID  ConsumerFreePool (IN VOID *Buffer);

//
// BootVolume.cpp: the volume this application was loaded from.
//
EFI_STATUS FindBootVolume (IN OUT CONSUMER_RUN &Run);

/// Reads a whole file from the boot volume; reports an error line on failure.
EFI_STATUS ReadBootFile (IN CONSUMER_RUN &Run, IN CONST CHAR16 *Name, OUT BOOT_FILE *File);

//
// PlanReader.cpp: \CXLPLAN.BIN, read and validated.
//
EFI_STATUS ReadPlan (IN OUT CONSUMER_RUN &Run);
BOOLEAN    PlanHas (IN CONST PLAN &Plan, IN UINT32 Type);
/// The first or the last record of Type in the plan, or nullptr.
CONST PLAN_RECORD *PlanFirst (IN CONST PLAN &Plan, IN UINT32 Type);
CONST PLAN_RECORD *PlanLast (IN CONST PLAN &Plan, IN UINT32 Type);

//
// RecordingSink.cpp: the debug sink that records what the driver sends it.
//
EFI_STATUS InstallRecordingSink (IN OUT CONSUMER_RUN &Run);
VOID       WithdrawRecordingSink (IN OUT CONSUMER_RUN &Run);
EFI_STATUS ReportRecordedSink (IN OUT CONSUMER_RUN &Run);

//
// PlatformProtocols.cpp: CMOS bytes and the protocols the driver's
// libraries look for while it starts.
//
EFI_STATUS WriteCmosBytes (IN OUT CONSUMER_RUN &Run);
EFI_STATUS InstallHostData (IN OUT CONSUMER_RUN &Run);
VOID       WithdrawHostData (IN OUT CONSUMER_RUN &Run);
EFI_STATUS InstallSystemInfo (IN OUT CONSUMER_RUN &Run);
VOID       WithdrawSystemInfo (IN OUT CONSUMER_RUN &Run);

/// Installs Interface as Guid on a new handle, kept in Handle; when the
/// firmware refuses, Handle stays nullptr and an error line (Stage, What)
/// reports it.
EFI_STATUS InstallOnNewHandle (OUT EFI_HANDLE &Handle, IN EFI_GUID *Guid, IN VOID *Interface, IN CONST CHAR8 *Stage, IN CONST CHAR8 *What);
/// Takes back what InstallOnNewHandle put on Handle, once.
VOID WithdrawFromHandle (IN OUT EFI_HANDLE &Handle, IN EFI_GUID *Guid, IN VOID *Interface);

//
// HobList.cpp: the HOB list the driver reads.
//
EFI_STATUS InstallPlanHobList (IN OUT CONSUMER_RUN &Run);
EFI_STATUS RestoreHobList (IN OUT CONSUMER_RUN &Run);

/// The configuration-table entry of Guid, or nullptr.
VOID *FindConfigurationTable (IN CONST EFI_GUID *Guid);

//
// AcpiTableWalk.cpp: the firmware's ACPI tables, from the ACPI 2.0 root pointer.
//

/// The first table with Signature that the XSDT of the root pointer Rsdp
/// lists, with every length and checksum on the way right; nullptr, or on
/// failure the reason (and *Table nullptr).
CONST CHAR8 *FindAcpiTable (IN CONST VOID *Rsdp, IN UINT32 Signature, OUT CONST UINT8 **Table, OUT UINT32 *Length);

/// The addresses First..Last of the firmware's memory, whose first byte is
/// at Host in this program: the only memory FindAcpiTableIn reads.
typedef CEDT_ACPI_MEMORY CONSUMER_ACPI_MEMORY;

/// FindAcpiTable over Memory only, from the root pointer at RsdpAddress: a
/// root pointer, table or XSDT entry outside it is refused, never followed.
CONST CHAR8 *FindAcpiTableIn (IN CONST CONSUMER_ACPI_MEMORY &Memory, IN UINT64 RsdpAddress, IN UINT32 Signature, OUT CONST UINT8 **Table, OUT UINT32 *Length);

//
// CedtFromFirmware.cpp, CedtHobWindows.cpp: the CEDT HOB's windows from the firmware's CEDT.
//
EFI_STATUS FillCedtHobFromFirmware (IN OUT CONSUMER_RUN &Run);

/// Fills Hob's records from the CFMWS of the CEDT Cedt (CedtLength bytes,
/// walked only when CedtCheck accepts it); Placement is the plan record's
/// data. Reports the table and each window taken, or an error line.
EFI_STATUS FillCedtHobWindows (IN CONST UINT8 *Cedt, IN UINT32 CedtLength, IN CONST UINT8 *Placement, IN UINT32 PlacementLength, IN OUT CXL_CEDT_HOB_DATA *Hob);

//
// CedtTableBuilder.cpp: the platform's CEDT from the protocol's answers, in place of the firmware's.
//
EFI_STATUS BuildPlatformCedt (IN OUT CONSUMER_RUN &Run);

//
// Breakpoints.cpp: assertions that end in int3 return to the driver.
//
EFI_STATUS CatchBreakpoints (IN OUT CONSUMER_RUN &Run);
EFI_STATUS ReportBreakpoints (IN OUT CONSUMER_RUN &Run);

//
// DriverLoader.cpp: the images, loaded and started (and timed when asked).
//
EFI_STATUS ReadImages (IN OUT CONSUMER_RUN &Run);
EFI_STATUS StartDriver (IN OUT CONSUMER_RUN &Run);
EFI_STATUS StartDriverAgain (IN OUT CONSUMER_RUN &Run);

//
// ProtocolExchange.cpp: CxlPlatformProtocol used as a consumer would.
//
EFI_STATUS ExchangeWithProtocol (IN OUT CONSUMER_RUN &Run);

/// One GetCfmwsCount call and its report line; Count is 0 on failure.
VOID ReportCount (IN CXL_PLATFORM_PROTOCOL *Protocol, OUT UINT8 *Count);

//
// DriverState.cpp: what the driver left behind, seen from outside.
//
EFI_STATUS ReportHostData (IN OUT CONSUMER_RUN &Run);
EFI_STATUS ExchangeDebugMask (IN OUT CONSUMER_RUN &Run);

//
// LinuxHandover.cpp, KernelLoadPath.cpp: Linux started from the boot volume after the report.
//
EFI_STATUS LoadLinux (IN OUT CONSUMER_RUN &Run);

/// Starts Run.Kernel; reports the status if it ever returns.
VOID StartLinux (IN OUT CONSUMER_RUN &Run);

/// The bytes of the device path Path before its end node; nullptr, or the
/// reason it is not a path of at most 1024 bytes.
CONST CHAR8 *MeasureDevicePath (IN CONST VOID *Path, OUT UINTN *Bytes);

/// The size of the path BuildKernelPath writes.
UINTN KernelPathSize (IN UINTN VolumeBytes, IN CONST CHAR16 *File);

/// Writes the volume's path (VolumeBytes, without its end node), a file-path
/// node for File and an end node to Path (KernelPathSize bytes).
VOID BuildKernelPath (IN CONST VOID *Volume, IN UINTN VolumeBytes, IN CONST CHAR16 *File, OUT UINT8 *Path);

/// Text (Length bytes, printable ASCII, 1 to 255) as a NUL-terminated UCS-2
/// string in Wide (Length + 1 characters); nullptr, or why it is refused.
CONST CHAR8 *WidenCommandLine (IN CONST UINT8 *Text, IN UINTN Length, OUT CHAR16 *Wide);

#endif  // CONSUMER_APP_H_
