/** @file
  UefiLib: system configuration table lookup.
**/
extern "C" {
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

EFI_STATUS
EFIAPI
EfiGetSystemConfigurationTable (
  IN EFI_GUID *TableGuid,
  OUT VOID   **Table
)
{
  ASSERT (TableGuid != C_NULL);
  ASSERT (Table != C_NULL);
  if ((TableGuid == nullptr) || (Table == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }

  EFI_SYSTEM_TABLE *SystemTable = gST;
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid (TableGuid, &SystemTable->ConfigurationTable[Index].VendorGuid)) {
      *Table = SystemTable->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }

  return EFI_NOT_FOUND;
}
