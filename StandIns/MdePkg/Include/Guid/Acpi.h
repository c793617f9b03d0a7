/** @file
  Configuration table entry whose table is the ACPI 2.0 root pointer (RSDP).
**/
#ifndef ACPI_GUID_H_
#define ACPI_GUID_H_

#include <Uefi/UefiBaseType.h>

#define EFI_ACPI_TABLE_GUID                          \
  {                                                  \
    0x8868e871, 0xe4f1, 0x11d3,                      \
    {                                                \
      0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81 \
    }                                                \
  }

#define EFI_ACPI_20_TABLE_GUID EFI_ACPI_TABLE_GUID

extern EFI_GUID gEfiAcpi20TableGuid;

#endif  // ACPI_GUID_H_
