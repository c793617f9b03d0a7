/** @file
  The image's start-up lists: library constructors in their fixed order, the
  module's entry routine, and the library destructors run when it fails.

  A constructor's error is reported through the assertion path and never
  stops the chain; warnings pass silently.
**/
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/DxeServicesTableLib.h>
#include <Library/HobLib.h>
#include <Library/TimerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiDriverEntryPoint.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/DebugSinkLib.h>
#include <Library/PrintErrorLevelLib.h>
#include <Library/SystemInfoLib.h>
#include <Library/SysHostPointerLib.h>
#include <Library/LnkHostDataLib.h>

#include "CxlPlatformDevice.h"

extern "C" RETURN_STATUS EFIAPI BaseDebugLibSerialPortConstructor (VOID);

CONST UINT32  _gUefiDriverRevision     = 0x00000000;
CONST UINT8   _gDriverUnloadImageCount = 0;

namespace {

typedef EFI_STATUS (EFIAPI *IMAGE_LIBRARY_CONSTRUCTOR)(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
typedef RETURN_STATUS (EFIAPI *BASE_LIBRARY_CONSTRUCTOR)(VOID);

///
/// One constructor of the chain: exactly one of the two forms is set. The
/// form decides which report follows an error.
///
struct LIBRARY_CONSTRUCTOR {
  IMAGE_LIBRARY_CONSTRUCTOR    Image;
  BASE_LIBRARY_CONSTRUCTOR     Base;
};

//
// The constructor chain, in start-up order. The two steps that do no work
// (2, base form, and 7, image form) are left out.
//
constexpr LIBRARY_CONSTRUCTOR  mLibraryConstructors[] = {
  { PrintErrorLevelLibConstructor,          nullptr                           }, //  1 print level, Debug Mask protocol
  { DebugSinkLibConstructor,                nullptr                           }, //  3 debug sink lookup
  { nullptr,                                BaseDebugLibSerialPortConstructor }, //  4 serial output
  { UefiRuntimeServicesTableLibConstructor, nullptr                           }, //  5 gRT
  { UefiBootServicesTableLibConstructor,    nullptr                           }, //  6 gImageHandle, gST, gBS
  { HobLibConstructor,                      nullptr                           }, //  8 HOB list
  { AcpiTimerLibConstructor,                nullptr                           }, //  9 performance-counter frequency
  { SystemInfoLibConstructor,               nullptr                           }, // 10 system-information protocol
  { nullptr,                                SysHostPointerLibConstructor      }, // 11 static pointer table
  { LnkHostDataLibConstructor,              nullptr                           }, // 12 host-data protocol
  { DxeServicesTableLibConstructor,         nullptr                           }, // 13 gDS
};

}  // namespace

VOID
EFIAPI
ProcessLibraryConstructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  for (CONST LIBRARY_CONSTRUCTOR &Constructor : mLibraryConstructors) {
    if (Constructor.Image != nullptr) {
      EFI_STATUS  Status = Constructor.Image (ImageHandle, SystemTable);
      ASSERT_EFI_ERROR (Status);
    } else {
      RETURN_STATUS  Status = Constructor.Base ();
      ASSERT_RETURN_ERROR (Status);
    }
  }
}

EFI_STATUS
EFIAPI
ProcessModuleEntryPointList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  return InitializeCxlPlatformDevice (ImageHandle, SystemTable);
}

VOID
EFIAPI
ProcessLibraryDestructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  Status = PrintErrorLevelLibDestructor (ImageHandle, SystemTable);
  ASSERT_EFI_ERROR (Status);
}
