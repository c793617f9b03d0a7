/** @file
  The CxlCedtTable image's start-up lists for the CMake build: the debug
  chain's constructors and the table services', the module's entry, and
  the print level's destructor when the entry fails.

  The CMake build has one DebugLib, the package's (sink, then the UARTs),
  so this image prints as the CxlPlatformDevice image does, with its
  build-time settings (AutoGenPcd.cpp); an EDK II platform gives the module
  its own DebugLib instead.
**/
extern "C" {
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/UefiDriverEntryPoint.h>
}

#include "../CxlPlatformDevice/AutoGen.h"
#include "CxlCedtTable.h"

CONST UINT32 _gUefiDriverRevision     = 0x00000000;
CONST UINT8  _gDriverUnloadImageCount = 0;

namespace {

typedef EFI_STATUS (EFIAPI *IMAGE_LIBRARY_CONSTRUCTOR) (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
typedef RETURN_STATUS (EFIAPI *BASE_LIBRARY_CONSTRUCTOR) (VOID);

struct LIBRARY_CONSTRUCTOR {
  IMAGE_LIBRARY_CONSTRUCTOR Image;
  BASE_LIBRARY_CONSTRUCTOR  Base;
};

// The debug chain first, in the driver's order; then gRT, and gImageHandle,
// gST and gBS, which the entry and UefiLib use.
constexpr LIBRARY_CONSTRUCTOR mLibraryConstructors[] = {
  { PrintErrorLevelLibConstructor, nullptr },
  { DebugSinkLibConstructor, nullptr },
  { nullptr, BaseDebugLibSerialPortConstructor },
  { UefiRuntimeServicesTableLibConstructor, nullptr },
  { UefiBootServicesTableLibConstructor, nullptr },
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
  return InitializeCxlCedtTable (ImageHandle, SystemTable);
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
