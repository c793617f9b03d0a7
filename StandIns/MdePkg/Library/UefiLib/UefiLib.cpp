/** @file
  UefiLib: system configuration table lookup.
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>

EFI_STATUS
EFIAPI
EfiGetSystemConfigurationTable (
  IN EFI_GUID *TableGuid,
  OUT VOID   **Table
)
{
  ASSERT (TableGuid != NULL);
  ASSERT (Table != NULL);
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
