/** @file
  The ACPI tables OVMF installed, found from the ACPI 2.0 configuration
  table (RSDP, then XSDT): the ECAM window of MCFG, the PM blocks of the
  FADT, the local APICs of the MADT and the CHBS of the CEDT. Every length
  is checked against its table before anything past it is read, and every
  walk is bounded, so a damaged table ends in a line, not a fault.
**/
extern "C" {
#include <Guid/Acpi.h>
#include <Library/BaseLib.h>
#include <Library/UefiLib.h>
}

#include "HobProbe.h"

namespace {

// The same 36-byte header opens the XSDT and the tables it lists. It is the lower limit for a
// usable length, and the place where XSDT entries and CEDT subtables begin.
constexpr UINT32 HEADER_SIZE     = 36;
constexpr UINT32 MAX_XSDT_TABLES = 256;

// Offsets in the tables, from their first byte (ACPI 6.x).
constexpr UINT32 RSDP_REVISION     = 15;
constexpr UINT32 RSDP_XSDT         = 24;
constexpr UINT32 MCFG_FIRST        = 44;  // after 8 reserved bytes
constexpr UINT32 MCFG_ENTRY_SIZE   = 16;
constexpr UINT32 FADT_PM1A_EVT     = 56;
constexpr UINT32 FADT_PM_TMR       = 76;
// A generic address structure has four descriptor bytes before its 64-bit address, so the added 4
// skips them and the read lands on the address itself.
constexpr UINT32 FADT_X_PM1A_EVT   = 148 + 4;  // the GAS's address
constexpr UINT32 FADT_X_PM_TMR     = 208 + 4;
constexpr UINT32 MADT_FIRST        = 44;  // after the local APIC address and flags
constexpr UINT8  MADT_LOCAL_APIC   = 0;
constexpr UINT8  MADT_LOCAL_X2APIC = 9;
constexpr UINT32 MADT_ENABLED      = BIT0;
constexpr UINT8  CEDT_CHBS         = 0;
constexpr UINT32 CEDT_CHBS_SIZE    = 32;

// Packs the first four characters with the first in the lowest byte, which is how a little-endian
// 32-bit read sees them in a table: "MCFG" becomes 0x4746434D. Text must hold at least four
// characters.
UINT32
Signature (
  IN CONST CHAR8 *Text
)
{
  return SIGNATURE_32 (Text[0], Text[1], Text[2], Text[3]);
}

VOID
ReportMcfg (
  IN CONST UINT8 *Table,
  IN UINT32       Length
)
{
  UINT32 Count = 0;
  // An entry is read only when all 16 of its bytes fit. A Length of 76 gives entries at 44 and 60
  // and a count of 2; a Length of 44 or less gives no entry lines and a count of 0, and a partial
  // entry at the end is dropped.
  for (UINT32 Offset = MCFG_FIRST; Offset + MCFG_ENTRY_SIZE <= Length; Offset += MCFG_ENTRY_SIZE, Count++) {
    Report (
      "acpi.mcfg %u base 0x%lx segment %u buses %u-%u",
      Count,
      ReadUnaligned64 ((CONST UINT64 *)(Table + Offset)),
      ReadUnaligned16 ((CONST UINT16 *)(Table + Offset + 8)),
      Table[Offset + 10],
      Table[Offset + 11]
    );
  }

  Report ("acpi.mcfg.windows %u", Count);
}

VOID
ReportFadt (
  IN CONST UINT8 *Table,
  IN UINT32       Length
)
{
  // The timer block is the later of the two 32-bit fields, so 76 + 4 = 80 bytes cover both reads.
  if (Length < FADT_PM_TMR + 4) {
    Report ("acpi.fadt %u bytes: too short for its PM blocks", Length);
    return;
  }

  Report ("acpi.fadt.pm1a-evt-blk 0x%x", ReadUnaligned32 ((CONST UINT32 *)(Table + FADT_PM1A_EVT)));
  Report ("acpi.fadt.pm-tmr-blk 0x%x", ReadUnaligned32 ((CONST UINT32 *)(Table + FADT_PM_TMR)));
  // A shorter, older FADT ends before the 64-bit fields. They are read from 212 + 8 = 220 bytes
  // on, and otherwise their lines are simply absent.
  if (Length >= FADT_X_PM_TMR + 8) {
    Report ("acpi.fadt.x-pm1a-evt-blk 0x%lx", ReadUnaligned64 ((CONST UINT64 *)(Table + FADT_X_PM1A_EVT)));
    Report ("acpi.fadt.x-pm-tmr-blk 0x%lx", ReadUnaligned64 ((CONST UINT64 *)(Table + FADT_X_PM_TMR)));
  }
}

VOID
ReportMadt (
  IN CONST UINT8 *Table,
  IN UINT32       Length
)
{
  UINT32 All = 0, Enabled = 0;
  UINT32 Offset = MADT_FIRST;
  // Two bytes, type and size, must fit before either is read.
  while (Offset + 2 <= Length) {
    UINT8 Type = Table[Offset], Size = Table[Offset + 1];
    // A size of 0 would leave Offset where it is and loop forever, and a size past the end would
    // let the field reads leave the table. Breaking out, not returning, still prints the
    // processors counted so far.
    if ((Size < 2) || (Offset + Size > Length)) {
      Report ("acpi.madt entry at %u of %u bytes is malformed", Offset, Size);
      break;
    }

    UINT32  Flags = 0;
    BOOLEAN Apic  = FALSE;
    // The size test covers the flags at bytes 4 to 7. An entry of this type that is shorter is
    // stepped over and not counted.
    if ((Type == MADT_LOCAL_APIC) && (Size >= 8)) {
      Flags = ReadUnaligned32 ((CONST UINT32 *)(Table + Offset + 4));
      Apic  = TRUE;
      Report ("acpi.madt.local-apic uid %u apic-id %u flags 0x%x", Table[Offset + 2], Table[Offset + 3], Flags);
    } else if ((Type == MADT_LOCAL_X2APIC) && (Size >= 16)) {
      // The x2APIC entry orders its fields differently: the id is at 4, the flags at 8 and the uid
      // at 12, so 16 bytes are needed.
      Flags = ReadUnaligned32 ((CONST UINT32 *)(Table + Offset + 8));
      Apic  = TRUE;
      Report ("acpi.madt.local-x2apic uid %u x2apic-id %u flags 0x%x", ReadUnaligned32 ((CONST UINT32 *)(Table + Offset + 12)), ReadUnaligned32 ((CONST UINT32 *)(Table + Offset + 4)), Flags);
    }

    if (Apic) {
      All++;
      // Bit 0 alone decides: flags of 0x1 raise both counts, while 0x2 raises just All.
      Enabled += ((Flags & MADT_ENABLED) != 0) ? 1 : 0;
    }

    Offset += Size;
  }

  Report ("acpi.madt.cpus enabled %u all %u", Enabled, All);
}

VOID
ReportCedt (
  IN CONST UINT8 *Table,
  IN UINT32       Length
)
{
  UINT32 Offset = HEADER_SIZE;
  // Subtables carry a 16-bit size at byte 2, so four bytes must fit first. A 68-byte CEDT holds
  // one 32-byte CHBS at 36, and the walk ends at 68.
  while (Offset + 4 <= Length) {
    UINT8  Type = Table[Offset];
    UINT16 Size = ReadUnaligned16 ((CONST UINT16 *)(Table + Offset + 2));
    if ((Size < 4) || (Offset + Size > Length)) {
      Report ("acpi.cedt subtable at %u of %u bytes is malformed", Offset, Size);
      return;
    }

    if ((Type == CEDT_CHBS) && (Size >= CEDT_CHBS_SIZE)) {
      Report (
        "acpi.cedt.chbs uid %u version %u base 0x%lx length 0x%lx",
        ReadUnaligned32 ((CONST UINT32 *)(Table + Offset + 4)),
        ReadUnaligned32 ((CONST UINT32 *)(Table + Offset + 8)),
        ReadUnaligned64 ((CONST UINT64 *)(Table + Offset + 16)),
        ReadUnaligned64 ((CONST UINT64 *)(Table + Offset + 24))
      );
    }

    Offset += Size;
  }
}

struct TABLE_READER {
  CONST CHAR8 *Signature;
  CONST CHAR8 *Name;
  VOID (*Read)
  (CONST UINT8 *Table, UINT32 Length);
};

// The position of a row here is also its index in Found. The FADT and MADT carry the signatures
// FACP and APIC, so the printed name is kept apart from the one matched.
constexpr TABLE_READER mReaders[] = {
  { "MCFG", "mcfg", ReportMcfg },
  { "FACP", "fadt", ReportFadt },
  { "APIC", "madt", ReportMadt },
  { "CEDT", "cedt", ReportCedt },
};

}  // namespace

VOID
ReportAcpiTables (
  VOID
)
{
  CONST UINT8 *Rsdp = nullptr;
  // The order of the tests matters: the revision byte is read after the pointer is known to be
  // set. Below revision 2 the root pointer has no XSDT address to read.
  if (EFI_ERROR (EfiGetSystemConfigurationTable (&gEfiAcpi20TableGuid, (VOID **)&Rsdp)) || (Rsdp == nullptr) || (Rsdp[RSDP_REVISION] < 2)) {
    Report ("acpi none: no ACPI 2.0 root pointer");
    return;
  }

  CONST UINT8 *Xsdt       = (CONST UINT8 *)(UINTN)ReadUnaligned64 ((CONST UINT64 *)(Rsdp + RSDP_XSDT));
  UINT32       XsdtLength = (Xsdt == nullptr) ? 0 : ReadUnaligned32 ((CONST UINT32 *)(Xsdt + 4));
  // The length test also protects the subtraction below, which is unsigned and would wrap to a
  // huge table count for a length under 36.
  if ((Xsdt == nullptr) || (ReadUnaligned32 ((CONST UINT32 *)Xsdt) != Signature ("XSDT")) || (XsdtLength < HEADER_SIZE)) {
    Report ("acpi none: no XSDT");
    return;
  }

  UINT32 Tables = (XsdtLength - HEADER_SIZE) / 8;
  if (Tables > MAX_XSDT_TABLES) {
    Report ("acpi.xsdt lists %u tables: the first %u read", Tables, MAX_XSDT_TABLES);
    Tables = MAX_XSDT_TABLES;
  }

  UINT32 Found[sizeof (mReaders) / sizeof (mReaders[0])] = {};
  for (UINT32 Index = 0; Index < Tables; Index++) {
    // Entries start at 36 and are 8 bytes wide, so they need not be 8-byte aligned, hence the
    // unaligned read.
    CONST UINT8 *Table = (CONST UINT8 *)(UINTN)ReadUnaligned64 ((CONST UINT64 *)(Xsdt + HEADER_SIZE + 8 * Index));
    if (Table == nullptr) {
      continue;
    }

    UINT32 Length = ReadUnaligned32 ((CONST UINT32 *)(Table + 4));
    for (UINTN Reader = 0; Reader < sizeof (mReaders) / sizeof (mReaders[0]); Reader++) {
      if (ReadUnaligned32 ((CONST UINT32 *)Table) != Signature (mReaders[Reader].Signature)) {
        continue;
      }

      // The first of a signature is the one an OS reads.
      if (Found[Reader]++ == 0) {
        if (Length < HEADER_SIZE) {
          Report ("acpi.%a %u bytes: shorter than its header", mReaders[Reader].Name, Length);
        } else {
          mReaders[Reader].Read (Table, Length);
        }
      }
    }
  }

  // Printed after the walk so that a table that was not found shows as 0 and a duplicate, counted
  // but not read, shows as 2 or more.
  for (UINTN Reader = 0; Reader < sizeof (mReaders) / sizeof (mReaders[0]); Reader++) {
    Report ("acpi.%a.tables %u", mReaders[Reader].Name, Found[Reader]);
  }
}
