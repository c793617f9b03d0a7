/** @file
  QEMU's CEDT, read from fw_cfg. QEMU hands its ACPI tables over as one
  blob (etc/acpi/tables) and a list of loader commands (etc/table-loader);
  each table of the blob has one checksum command, whose range is exactly
  that table. The CEDT is the range whose first bytes say "CEDT".
**/
extern "C" {
#include <IndustryStandard/QemuLoader.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/QemuFwCfgLib.h>
}

#include "CxlQemuPei.h"

namespace {

constexpr CHAR8 TABLES_FILE[] = "etc/acpi/tables";
constexpr CHAR8 LOADER_FILE[] = "etc/table-loader";
// QEMU's blob holds a dozen tables; a loader naming more is not QEMU's.
constexpr UINTN MAX_TABLES = 128;
// Far above any CEDT QEMU builds (255 host bridges, 16 windows of 16 targets).
constexpr UINT32 MAX_CEDT_LENGTH = 64 * 1024;

STATIC_ASSERT (sizeof (QEMU_LOADER_ENTRY) == 128, "QEMU_LOADER_ENTRY size");

struct TABLE_RANGE {
  UINT32 Start;
  UINT32 Length;
};

/// Whether a loader file name (NUL-terminated within its field) is Name.
BOOLEAN
IsFile (
  IN CONST UINT8 *Field,
  IN CONST CHAR8 *Name
)
{
  UINTN Length = AsciiStrLen (Name);
  return (BOOLEAN)((CompareMem (Field, Name, Length) == 0) && (Field[Length] == '\0'));
}

/// The ranges of the blob's tables, from the loader's checksum commands.
EFI_STATUS
TableRanges (
  IN FIRMWARE_CONFIG_ITEM LoaderItem,
  IN UINTN                LoaderSize,
  IN UINTN                TablesSize,
  OUT TABLE_RANGE        *Ranges,
  OUT UINTN              *Count
)
{
  QEMU_LOADER_ENTRY Entry;

  if ((LoaderSize == 0) || (LoaderSize % sizeof (QEMU_LOADER_ENTRY) != 0)) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: %a is %Lu bytes, no whole number of loader commands\n", LOADER_FILE, (UINT64)LoaderSize));
    return EFI_VOLUME_CORRUPTED;
  }

  *Count = 0;
  QemuFwCfgSelectItem (LoaderItem);
  for (UINTN Index = 0; Index < LoaderSize / sizeof (QEMU_LOADER_ENTRY); Index++) {
    QemuFwCfgReadBytes (sizeof (Entry), &Entry);
    if ((Entry.Type != QemuLoaderCmdAddChecksum) || !IsFile (Entry.Command.AddChecksum.File, TABLES_FILE)) {
      continue;
    }

    CONST QEMU_LOADER_ADD_CHECKSUM &Checksum = Entry.Command.AddChecksum;
    if ((Checksum.Start > TablesSize) || (Checksum.Length > TablesSize - Checksum.Start)) {
      DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: a checksum command of %a reaches past its %Lu bytes\n", TABLES_FILE, (UINT64)TablesSize));
      return EFI_VOLUME_CORRUPTED;
    }

    if (*Count == MAX_TABLES) {
      DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: %a names more than %u tables\n", LOADER_FILE, (UINT32)MAX_TABLES));
      return EFI_VOLUME_CORRUPTED;
    }

    Ranges[*Count].Start  = Checksum.Start;
    Ranges[*Count].Length = Checksum.Length;
    (*Count)++;
  }

  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS
ReadQemuCedt (
  OUT UINT8 **Cedt,
  OUT UINT32 *Length
)
{
  FIRMWARE_CONFIG_ITEM LoaderItem;
  FIRMWARE_CONFIG_ITEM TablesItem;
  UINTN                LoaderSize;
  UINTN                TablesSize;
  TABLE_RANGE          Ranges[MAX_TABLES];
  UINTN                Count;
  EFI_STATUS           Status;

  *Cedt   = nullptr;
  *Length = 0;
  if (!QemuFwCfgIsAvailable () || RETURN_ERROR (QemuFwCfgFindFile (LOADER_FILE, &LoaderItem, &LoaderSize)) || RETURN_ERROR (QemuFwCfgFindFile (TABLES_FILE, &TablesItem, &TablesSize)))
  {
    return EFI_NOT_FOUND;
  }

  Status = TableRanges (LoaderItem, LoaderSize, TablesSize, Ranges, &Count);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    UINT32 Header[2];  // signature, length
    if (Ranges[Index].Length < sizeof (Header)) {
      continue;
    }

    QemuFwCfgSelectItem (TablesItem);
    QemuFwCfgSkipBytes (Ranges[Index].Start);
    QemuFwCfgReadBytes (sizeof (Header), Header);
    if (Header[0] != CEDT_SIGNATURE) {
      continue;
    }

    if ((Header[1] != Ranges[Index].Length) || (Header[1] < CEDT_HEADER_SIZE) || (Header[1] > MAX_CEDT_LENGTH)) {
      DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: the CEDT says it is %u bytes, the loader %u\n", Header[1], Ranges[Index].Length));
      return EFI_VOLUME_CORRUPTED;
    }

    UINT8 *Table = (UINT8 *)AllocatePool (Header[1]);
    if (Table == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }

    QemuFwCfgSelectItem (TablesItem);
    QemuFwCfgSkipBytes (Ranges[Index].Start);
    QemuFwCfgReadBytes (Header[1], Table);
    DEBUG ((DEBUG_INFO, "CxlQemuPei: QEMU's CEDT: %u bytes at offset 0x%x of %a\n", Header[1], Ranges[Index].Start, TABLES_FILE));
    *Cedt   = Table;
    *Length = Header[1];
    return EFI_SUCCESS;
  }

  return EFI_NOT_FOUND;
}
