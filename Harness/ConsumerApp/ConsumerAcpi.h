/** @file
  The firmware's ACPI tables as the consumer application reads them: the
  ACPI 2.0 configuration table's root pointer, the XSDT it points to, and
  the header every table starts with; and the SDT and table protocols that
  find, uninstall and install tables. Little-endian and unaligned: every
  field is read with unaligned-safe loads at the offsets below.
**/
#ifndef CONSUMER_ACPI_H_
#define CONSUMER_ACPI_H_

extern "C" {
#include <Uefi.h>
}

/// The configuration table entry holding the ACPI 2.0 root pointer.
#define CONSUMER_ACPI_20_TABLE_GUID                  \
  {                                                  \
    0x8868e871, 0xe4f1, 0x11d3,                      \
    {                                                \
      0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81 \
    }                                                \
  }

#pragma pack(push, 1)
typedef struct {
  CHAR8  Signature[8];  ///< "RSD PTR "
  UINT8  Checksum;      ///< over the first 20 bytes
  CHAR8  OemId[6];
  UINT8  Revision;  ///< 2 or more: the XSDT fields are there
  UINT32 RsdtAddress;
  UINT32 Length;  ///< the whole structure
  UINT64 XsdtAddress;
  UINT8  ExtendedChecksum;  ///< over Length bytes
  UINT8  Reserved[3];
} CONSUMER_ACPI_RSDP;

typedef struct {
  UINT32 Signature;
  UINT32 Length;  ///< the whole table, header included
  UINT8  Revision;
  UINT8  Checksum;  ///< the table's bytes sum to 0
  CHAR8  OemId[6];
  CHAR8  OemTableId[8];
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} CONSUMER_ACPI_HEADER;
#pragma pack(pop)

STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_RSDP, Checksum) == 8, "Rsdp.Checksum");
STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_RSDP, Revision) == 15, "Rsdp.Revision");
STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_RSDP, Length) == 20, "Rsdp.Length");
STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_RSDP, XsdtAddress) == 24, "Rsdp.XsdtAddress");
STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_RSDP, ExtendedChecksum) == 32, "Rsdp.ExtendedChecksum");
STATIC_ASSERT (sizeof (CONSUMER_ACPI_RSDP) == 36, "Rsdp size");
STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_HEADER, Length) == 4, "AcpiHeader.Length");
STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_HEADER, Checksum) == 9, "AcpiHeader.Checksum");
STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_HEADER, OemTableId) == 16, "AcpiHeader.OemTableId");
STATIC_ASSERT (sizeof (CONSUMER_ACPI_HEADER) == 36, "AcpiHeader size");

/// "XSDT" read as a UINT32.
#define CONSUMER_XSDT_SIGNATURE 0x54445358u

// The firmware's ACPI protocols: SDT to find an installed table and its key,
// the table protocol to uninstall it and install another.
extern "C" {
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>
}

#endif  // CONSUMER_ACPI_H_
