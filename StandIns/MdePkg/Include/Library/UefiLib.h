/** @file
  UefiLib: the configuration-table lookup.
**/
#ifndef UEFI_LIB_H_
#define UEFI_LIB_H_

#include <Uefi.h>


/**
  Walks the system table's configuration table from its first entry and
  returns, in Table, the vendor table of the first entry whose GUID is
  TableGuid. Returns EFI_NOT_FOUND (and leaves Table unchanged) when none
  matches.
  If TableGuid is NULL, then ASSERT(). If Table is NULL, then ASSERT().
**/
EFI_STATUS EFIAPI EfiGetSystemConfigurationTable (IN EFI_GUID *TableGuid, OUT VOID **Table);


#endif  // UEFI_LIB_H_
