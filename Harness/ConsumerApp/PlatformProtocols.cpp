/** @file
  The platform the plan describes, set up before the driver starts: CMOS
  bytes, a host-data block, and the system-information protocol its
  libraries look for.
**/
extern "C" {
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

// The PC's CMOS is reached through this pair: a write to the index port selects the byte that the
// data port then accesses.
constexpr UINTN CMOS_INDEX_PORT = 0x70;
constexpr UINTN CMOS_DATA_PORT  = 0x71;

// Consumers only test for the system-information protocol's presence.
struct SYSTEM_INFO_INTERFACE {
  UINT64 Revision;
  UINT64 Reserved;
};

// Static storage keeps the interface valid for as long as it is installed, and gives the
// withdrawal the same address to name.
constinit SYSTEM_INFO_INTERFACE mSystemInfo = { 0x00010000, 0 };

}  // namespace

// Writes in plan order, so when two records name the same CMOS byte the later value stays.
EFI_STATUS
WriteCmosBytes (
  IN OUT CONSUMER_RUN &Run
)
{
  for (UINT32 Index = 0; Index < Run.Plan.RecordCount; Index++) {
    CONST PLAN_RECORD &Record = Run.Plan.Records[Index];
    if (Record.Type == CXL_RUN_PLAN_CMOS) {
      // The index must go first, as it selects where the following data write lands. ParsePlan has
      // already ensured that both bytes exist.
      IoWrite8 (CMOS_INDEX_PORT, Record.Data[0]);
      IoWrite8 (CMOS_DATA_PORT, Record.Data[1]);
    }
  }

  return EFI_SUCCESS;
}

/// The first host-data record becomes the protocol's interface, in pool.
EFI_STATUS
InstallHostData (
  IN OUT CONSUMER_RUN &Run
)
{
  CONST PLAN_RECORD *Record;

  Record = PlanFirst (Run.Plan, CXL_RUN_PLAN_HOST_DATA);
  if (Record == nullptr) {
    return EFI_SUCCESS;
  }

  // The block gets its own pool copy, so the installed interface does not point into the plan
  // file's buffer.
  Run.HostData = ConsumerAllocatePool (Record->Length);
  if (Run.HostData == nullptr) {
    ReportError ("hostdata", EFI_OUT_OF_RESOURCES, "no pool for the host-data block");
    return EFI_OUT_OF_RESOURCES;
  }

  CopyMem (Run.HostData, Record->Data, Record->Length);
  return InstallOnNewHandle (Run.HostDataHandle, &gConsumerLnkHostDataProtocolGuid, Run.HostData, "hostdata", "cannot install the host-data protocol");
}

// Takes the protocol off its handle; the pool block is not freed here and Run.HostData keeps
// pointing to it.
VOID
WithdrawHostData (
  IN OUT CONSUMER_RUN &Run
)
{
  WithdrawFromHandle (Run.HostDataHandle, &gConsumerLnkHostDataProtocolGuid, Run.HostData);
}

EFI_STATUS
InstallSystemInfo (
  IN OUT CONSUMER_RUN &Run
)
{
  // Without the record the handle in Run is left untouched, so it has to start out null for
  // WithdrawSystemInfo to do nothing later.
  if (!PlanHas (Run.Plan, CXL_RUN_PLAN_SYSTEM_INFO)) {
    return EFI_SUCCESS;
  }

  return InstallOnNewHandle (Run.SystemInfoHandle, &gConsumerSystemInfoProtocolGuid, &mSystemInfo, "sysinfo", "cannot install the system-information protocol");
}

VOID
WithdrawSystemInfo (
  IN OUT CONSUMER_RUN &Run
)
{
  WithdrawFromHandle (Run.SystemInfoHandle, &gConsumerSystemInfoProtocolGuid, &mSystemInfo);
}

EFI_STATUS
InstallOnNewHandle (
  OUT EFI_HANDLE &Handle,
  IN EFI_GUID    *Guid,
  IN VOID        *Interface,
  IN CONST CHAR8 *Stage,
  IN CONST CHAR8 *What
)
{
  EFI_STATUS Status;

  // A null handle makes the boot service create a new one, so the protocol never joins a handle
  // left over in the caller's variable.
  Handle = nullptr;
  Status = gBS->InstallProtocolInterface (&Handle, Guid, EFI_NATIVE_INTERFACE, Interface);
  if (EFI_ERROR (Status)) {
    // Null marks the protocol as not installed, which is what WithdrawFromHandle tests.
    Handle = nullptr;
    ReportError (Stage, Status, What);
  }

  return Status;
}

VOID
WithdrawFromHandle (
  IN OUT EFI_HANDLE &Handle,
  IN EFI_GUID       *Guid,
  IN VOID           *Interface
)
{
  if (Handle != nullptr) {
    // The firmware matches the GUID and the interface pointer together, so Interface must be the
    // pointer given at installation.
    gBS->UninstallProtocolInterface (Handle, Guid, Interface);
    // Clearing the handle makes a second withdrawal do nothing.
    Handle = nullptr;
  }
}
