/** @file
  CxlQemuDxe: installs, on one new handle, the system-information protocol
  and the debug sink. The sink's members are called without the interface
  pointer, so its state is this file's; it writes each line as given to
  QEMU's debug console (an I/O port that takes bytes and never stalls).
**/
extern "C" {
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DebugSink.h>

EFI_STATUS EFIAPI CxlQemuDxeEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

#include <CxlQemuPlatform.h>

namespace {

constexpr UINTN REPORT_TEXT_SIZE = 96;

VOID EFIAPI
SinkWrite (
  IN CONST CHAR8 *Buffer,
  IN UINTN        Length
)
{
  if (Buffer == nullptr) {
    return;
  }

  UINT16 Port = PcdGet16 (PcdDebugIoPort);
  for (UINTN Index = 0; Index < Length; Index++) {
    IoWrite8 (Port, (UINT8)Buffer[Index]);
  }
}

EFI_STATUS
EFIAPI
SinkReportCode (
  IN UINTN  Code,
  IN UINT64 Datum
)
{
  CHAR8 Text[REPORT_TEXT_SIZE];
  UINTN Length = AsciiSPrint (Text, sizeof (Text), "CxlQemuDxe: report code 0x%02Lx, datum 0x%016Lx\n", (UINT64)Code, Datum);
  SinkWrite (Text, Length);
  return EFI_SUCCESS;
}

/// Selector 0 is the only one the driver asks for; others take nothing.
UINTN
EFIAPI
SinkGetLevelMask (
  IN UINTN Selector
)
{
  return (Selector == 0) ? PcdGet32 (PcdCxlQemuDebugSinkLevelMask) : 0;
}

// The members the driver does not call stay NULL: no caller may rely on them.
constinit DEBUG_SINK_PROTOCOL mDebugSink = { SinkWrite, nullptr, nullptr, nullptr, SinkReportCode, SinkGetLevelMask };

constinit CXL_QEMU_SYSTEM_INFO mSystemInfo = { CXL_QEMU_SYSTEM_INFO_REVISION, 0, 0, 0 };

}  // namespace

EFI_STATUS
EFIAPI
CxlQemuDxeEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status;

  // The PEIM's sockets section carries QEMU's CPU counts.
  EFI_HOB_GUID_TYPE *Hob = (EFI_HOB_GUID_TYPE *)GetFirstGuidHob (&gLnkHostDataHob1Guid);
  if ((Hob != nullptr) && (GET_GUID_HOB_DATA_SIZE (Hob) >= sizeof (CXL_QEMU_HOST_DATA_1))) {
    CONST CXL_QEMU_HOST_DATA_1 *Sockets = (CONST CXL_QEMU_HOST_DATA_1 *)GET_GUID_HOB_DATA (Hob);
    if (ReadUnaligned32 (&Sockets->Header.Signature) == CXL_QEMU_HOST_DATA_1_SIGNATURE) {
      mSystemInfo.BootCpuCount = ReadUnaligned16 (&Sockets->BootCpuCount);
      mSystemInfo.MaxCpuCount  = ReadUnaligned16 (&Sockets->MaxCpuCount);
    }
  }

  Status = gBS->InstallMultipleProtocolInterfaces (&Handle, &gSystemInfoProtocolGuid, &mSystemInfo, &gDebugSinkProtocolGuid, &mDebugSink, nullptr);
  DEBUG ((EFI_ERROR (Status) ? DEBUG_ERROR : DEBUG_INFO, "CxlQemuDxe: system information (%u CPUs) and debug sink (mask 0x%08x): %r\n", mSystemInfo.BootCpuCount, PcdGet32 (PcdCxlQemuDebugSinkLevelMask), Status));
  return Status;
}
