/** @file
  The platform's CEDT, read from fw_cfg opt/cxl/cedt (and its QTG table,
  from opt/cxl/qtg, written from the same configuration): the CXL host bridges
  (CHBS) and fixed memory windows (CFMWS) of this machine as QEMU places
  them for its command line, written by whoever starts QEMU from the same
  configuration that gives QEMU its pxb-cxl and cxl-fmw arguments. It plays
  the part of a board's memory-init data.

  QEMU's own CEDT, in etc/acpi/tables, cannot be read here: QEMU builds its
  ACPI tables once per reset, at the first select of etc/acpi/tables,
  etc/table-loader or etc/acpi/rsdp, and a build made before PCI
  enumeration gives the CXL host bridges' _CRS no memory window, so an OS
  cannot map the devices below them. A user file's select does not trigger
  that build. The table builder checks the windows against QEMU's own CEDT
  at ready to boot.
**/
extern "C" {
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/QemuFwCfgLib.h>
}

#include "CxlQemuPei.h"

EFI_STATUS
ReadPlatformCedt (
  OUT UINT8 **Cedt,
  OUT UINT32 *Length
)
{
  FIRMWARE_CONFIG_ITEM Item;
  UINTN                Size;

  *Cedt   = nullptr;
  *Length = 0;
  if (!QemuFwCfgIsAvailable () || RETURN_ERROR (QemuFwCfgFindFile (PLATFORM_CEDT_FILE, &Item, &Size))) {
    return EFI_NOT_FOUND;
  }

  if ((Size < CEDT_HEADER_SIZE) || (Size > PLATFORM_CEDT_MAX_SIZE)) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: fw_cfg %a is %Lu bytes, not a CEDT of %u to %u bytes\n", PLATFORM_CEDT_FILE, (UINT64)Size, (UINT32)CEDT_HEADER_SIZE, (UINT32)PLATFORM_CEDT_MAX_SIZE));
    return EFI_VOLUME_CORRUPTED;
  }

  UINT8 *Table = (UINT8 *)AllocatePool (Size);
  if (Table == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  QemuFwCfgSelectItem (Item);
  QemuFwCfgReadBytes (Size, Table);
  CONST CHAR8 *Refusal = PlatformCedtRefusal (Table, (UINT32)Size);
  if (Refusal != nullptr) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: fw_cfg %a (%u bytes) is no CEDT: %a\n", PLATFORM_CEDT_FILE, (UINT32)Size, Refusal));
    FreePool (Table);
    return EFI_VOLUME_CORRUPTED;
  }

  DEBUG ((DEBUG_INFO, "CxlQemuPei: the platform's CEDT: %u bytes from fw_cfg %a\n", (UINT32)Size, PLATFORM_CEDT_FILE));
  *Cedt   = Table;
  *Length = (UINT32)Size;
  return EFI_SUCCESS;
}

EFI_STATUS
ReadPlatformQtg (
  OUT UINT8 **Qtg,
  OUT UINT32 *Count
)
{
  FIRMWARE_CONFIG_ITEM Item;
  UINTN                Size;
  UINT8                Bytes[PLATFORM_QTG_MAX_ENTRIES * sizeof (UINT32)];

  *Qtg   = nullptr;
  *Count = 0;
  if (!QemuFwCfgIsAvailable () || RETURN_ERROR (QemuFwCfgFindFile (PLATFORM_QTG_FILE, &Item, &Size))) {
    return EFI_NOT_FOUND;
  }

  // A file larger than any table is refused by its size alone, unread.
  UINT32 Length = (Size > MAX_UINT32) ? MAX_UINT32 : (UINT32)Size;
  if (Length <= sizeof (Bytes)) {
    QemuFwCfgSelectItem (Item);
    QemuFwCfgReadBytes (Length, Bytes);
  }

  CONST CHAR8 *Refusal = PlatformQtgRefusal (Bytes, Length);
  if (Refusal != nullptr) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: fw_cfg %a (%Lu bytes) is no QTG table: %a\n", PLATFORM_QTG_FILE, (UINT64)Size, Refusal));
    return EFI_VOLUME_CORRUPTED;
  }

  UINT8 *Table = (UINT8 *)AllocateCopyPool (Length, Bytes);
  if (Table == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  DEBUG ((DEBUG_INFO, "CxlQemuPei: the platform's QTG table: %u groups from fw_cfg %a\n", Length / (UINT32)sizeof (UINT32), PLATFORM_QTG_FILE));
  *Qtg   = Table;
  *Count = Length / (UINT32)sizeof (UINT32);
  return EFI_SUCCESS;
}
