/** @file
  Entry point of a UEFI driver image and the lists that the module's AutoGen
  source provides: library constructors, entry routines, library destructors.
**/
#ifndef UEFI_DRIVER_ENTRY_POINT_H_
#define UEFI_DRIVER_ENTRY_POINT_H_

#include <Uefi.h>


/// Lowest UEFI revision the driver accepts; 0 accepts any system table.
extern CONST UINT32 _gUefiDriverRevision;

/// Number of unload routines of the module.
extern CONST UINT8 _gDriverUnloadImageCount;

/**
  Image entry: runs the library constructors, then the module's entry
  routine, and the library destructors when that routine fails. Returns the
  entry routine's status.
**/
EFI_STATUS EFIAPI _ModuleEntryPoint (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

VOID EFIAPI       ProcessLibraryConstructorList (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI ProcessModuleEntryPointList (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
VOID EFIAPI       ProcessLibraryDestructorList (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);


#endif  // UEFI_DRIVER_ENTRY_POINT_H_
