/** @file
  Entry point of a UEFI driver image: library constructors, the module's
  entry routine, and the library destructors when that routine fails.
**/
extern "C" {
#include <Uefi.h>
#include <Library/UefiDriverEntryPoint.h>
}

EFI_STATUS
EFIAPI
_ModuleEntryPoint (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS Status;

  // A required revision of 0 accepts any system table.
  if ((_gUefiDriverRevision != 0) && (SystemTable->Hdr.Revision < _gUefiDriverRevision)) {
    return EFI_INCOMPATIBLE_VERSION;
  }

  ProcessLibraryConstructorList (ImageHandle, SystemTable);

  // The module has no unload routine (_gDriverUnloadImageCount is 0), so the
  // Loaded Image protocol is left alone.
  Status = ProcessModuleEntryPointList (ImageHandle, SystemTable);
  if (EFI_ERROR (Status)) {
    ProcessLibraryDestructorList (ImageHandle, SystemTable);
  }

  return Status;
}
