/** @file
  Finds one of the firmware's ACPI tables from the ACPI 2.0 root pointer
  with CedtReplaceLib's walk (RSDP -> XSDT -> the first table with the
  signature), the same one the platform's CEDT table builder checks its
  table with.
**/
#include <Library/CedtReplaceLib.h>

#include "ConsumerApp.h"

CONST CHAR8 *
FindAcpiTable (
  IN CONST VOID    *Rsdp,
  IN UINT32         Signature,
  OUT CONST UINT8 **Table,
  OUT UINT32       *Length
)
{
  // The firmware's tables may lie anywhere in its memory.
  CONST CONSUMER_ACPI_MEMORY Everywhere = { 1, MAX_UINTN, 1 };

  *Table  = nullptr;
  *Length = 0;
  if (Rsdp == nullptr) {
    return "no ACPI 2.0 root pointer in the configuration table";
  }

  return FindAcpiTableIn (Everywhere, (UINT64)(UINTN)Rsdp, Signature, Table, Length);
}

CONST CHAR8 *
FindAcpiTableIn (
  IN CONST CONSUMER_ACPI_MEMORY &Memory,
  IN UINT64                      RsdpAddress,
  IN UINT32                      Signature,
  OUT CONST UINT8              **Table,
  OUT UINT32                    *Length
)
{
  return CedtReplaceFindAcpiTable (&Memory, RsdpAddress, Signature, Table, Length);
}
