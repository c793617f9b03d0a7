/** @file
  ACPI table protocol: installs a table (the firmware keeps its own copy and
  lists it in the RSDT/XSDT) and uninstalls one by its key.
**/
#ifndef ACPI_TABLE_PROTOCOL_H_
#define ACPI_TABLE_PROTOCOL_H_

#include <Uefi/UefiBaseType.h>

#define EFI_ACPI_TABLE_PROTOCOL_GUID                 \
  {                                                  \
    0xffe06bdd, 0x6107, 0x46a6,                      \
    {                                                \
      0x7b, 0xb2, 0x5a, 0x9c, 0x7e, 0xc5, 0x27, 0x5c \
    }                                                \
  }

typedef struct _EFI_ACPI_TABLE_PROTOCOL EFI_ACPI_TABLE_PROTOCOL;

typedef EFI_STATUS (EFIAPI *EFI_ACPI_TABLE_INSTALL_ACPI_TABLE) (IN EFI_ACPI_TABLE_PROTOCOL *This, IN VOID *AcpiTableBuffer, IN UINTN AcpiTableBufferSize, OUT UINTN *TableKey);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE) (IN EFI_ACPI_TABLE_PROTOCOL *This, IN UINTN TableKey);

struct _EFI_ACPI_TABLE_PROTOCOL {
  EFI_ACPI_TABLE_INSTALL_ACPI_TABLE   InstallAcpiTable;
  EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE UninstallAcpiTable;
};

STATIC_ASSERT (OFFSET_OF (EFI_ACPI_TABLE_PROTOCOL, UninstallAcpiTable) == 8, "EFI_ACPI_TABLE_PROTOCOL.UninstallAcpiTable");
STATIC_ASSERT (sizeof (EFI_ACPI_TABLE_PROTOCOL) == 16, "EFI_ACPI_TABLE_PROTOCOL");

extern EFI_GUID gEfiAcpiTableProtocolGuid;

#endif  // ACPI_TABLE_PROTOCOL_H_
