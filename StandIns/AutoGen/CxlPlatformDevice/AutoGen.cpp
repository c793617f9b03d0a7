/** @file
  The image's start-up lists: library constructors in their fixed order, the
  module's entry routine, and the library destructors run when it fails.

  A constructor's error is reported through the assertion path and never
  stops the chain; warnings pass silently.
**/
extern "C" {
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/UefiDriverEntryPoint.h>
}

#include "AutoGen.h"
#include "CxlPlatformDevice.h"

CONST UINT32 _gUefiDriverRevision     = 0x00000000;
CONST UINT8  _gDriverUnloadImageCount = 0;

namespace {

typedef EFI_STATUS (EFIAPI *IMAGE_LIBRARY_CONSTRUCTOR) (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
typedef RETURN_STATUS (EFIAPI *BASE_LIBRARY_CONSTRUCTOR) (VOID);

///
/// One constructor of the chain: exactly one of the two forms is set. The
/// form decides which report follows an error.
///
struct LIBRARY_CONSTRUCTOR {
  IMAGE_LIBRARY_CONSTRUCTOR Image;
  BASE_LIBRARY_CONSTRUCTOR  Base;
};

//
// The constructor chain, in start-up order; each comment says what the
// constructor needs from the ones before it. Constructors that would do no
// work are left out.
//
constexpr LIBRARY_CONSTRUCTOR mLibraryConstructors[] = {
  // First, so that every later line is filtered at the settled level. Needs
  // nothing: it takes boot services and the HOB list from SystemTable.
  { PrintErrorLevelLibConstructor, nullptr },
  // Takes boot services from SystemTable too; from here on lines reach the sink.
  { DebugSinkLibConstructor, nullptr },
  // Needs nothing; from here on lines and assertions reach the UARTs.
  { nullptr, BaseDebugLibSerialPortConstructor },
  // gRT, from SystemTable.
  { UefiRuntimeServicesTableLibConstructor, nullptr },
  // gImageHandle, gST and gBS, which the constructors below rely on.
  { UefiBootServicesTableLibConstructor, nullptr },
  // The HOB list, looked up through gST's configuration table.
  { HobLibConstructor, nullptr },
  // The performance-counter frequency, from a HOB of that list.
  { AcpiTimerLibConstructor, nullptr },
  // The system-information protocol, through gBS.
  { SystemInfoLibConstructor, nullptr },
  // The static pointer table, from a HOB of the list.
  { nullptr, SysHostPointerLibConstructor },
  // The host-data protocol: three HOBs of the list, pages and install through gBS.
  { LnkHostDataLibConstructor, nullptr },
  // gDS, through gST's configuration table.
  { DxeServicesTableLibConstructor, nullptr },
};

}  // namespace

VOID EFIAPI
ProcessLibraryConstructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  for (CONST LIBRARY_CONSTRUCTOR &Constructor : mLibraryConstructors) {
    if (Constructor.Image != nullptr) {
      EFI_STATUS Status = Constructor.Image (ImageHandle, SystemTable);
      ASSERT_EFI_ERROR (Status);
    } else {
      RETURN_STATUS Status = Constructor.Base ();
      ASSERT_RETURN_ERROR (Status);
    }
  }
}

EFI_STATUS
EFIAPI
ProcessModuleEntryPointList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  return InitializeCxlPlatformDevice (ImageHandle, SystemTable);
}

VOID EFIAPI
ProcessLibraryDestructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS Status;

  Status = PrintErrorLevelLibDestructor (ImageHandle, SystemTable);
  ASSERT_EFI_ERROR (Status);
}
