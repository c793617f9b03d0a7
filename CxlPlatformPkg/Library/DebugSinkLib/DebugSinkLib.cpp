/** @file
  DebugSinkLib: finds the platform's debug sink once, at start-up.

  The constructor runs before the boot-services table library, so it takes
  boot services from its SystemTable argument. A sink installed later is
  never used by this image.
**/
extern "C" {
#include <Uefi.h>
#include <Library/DebugSinkLib.h>

/// The sink located by the constructor; NULL when none existed then.
DEBUG_SINK_PROTOCOL *mDebugSinkProtocol = nullptr;

/** Locates the sink through SystemTable's boot services. Always EFI_SUCCESS. **/
EFI_STATUS EFIAPI DebugSinkLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

EFI_STATUS
EFIAPI
DebugSinkLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  // Absence is normal: lines then reach the serial output alone.
  SystemTable->BootServices->LocateProtocol (&gDebugSinkProtocolGuid, nullptr, (VOID **)&mDebugSinkProtocol);
  return EFI_SUCCESS;
}

VOID EFIAPI
DebugSinkWrite (
  IN CONST CHAR8 *Buffer,
  IN UINTN        Length
)
{
  if (mDebugSinkProtocol != nullptr) {
    mDebugSinkProtocol->Write (Buffer, Length);
  }
}

EFI_STATUS
EFIAPI
DebugSinkReportCode (
  IN UINT8  Code,
  IN UINT64 Datum
)
{
  if (mDebugSinkProtocol == nullptr) {
    return EFI_NOT_FOUND;
  }

  return mDebugSinkProtocol->ReportCode (Code, Datum);
}

UINT32
EFIAPI
DebugSinkGetLevelMask (
  IN UINT8 Selector
)
{
  if (mDebugSinkProtocol == nullptr) {
    return 0;
  }

  return (UINT32)mDebugSinkProtocol->GetLevelMask (Selector);
}
