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

//
// The firmware's ACPI protocols: SDT to find an installed table and its key,
// the table protocol to uninstall it and install another.
//
#define CONSUMER_ACPI_SDT_PROTOCOL_GUID              \
  {                                                  \
    0xeb97088e, 0xcfdf, 0x49c6,                      \
    {                                                \
      0xbe, 0x4b, 0xd9, 0x06, 0xa5, 0xb2, 0x0e, 0x86 \
    }                                                \
  }

#define CONSUMER_ACPI_TABLE_PROTOCOL_GUID            \
  {                                                  \
    0xffe06bdd, 0x6107, 0x46a6,                      \
    {                                                \
      0x7b, 0xb2, 0x5a, 0x9c, 0x7e, 0xc5, 0x27, 0x5c \
    }                                                \
  }

typedef EFI_STATUS (EFIAPI *CONSUMER_ACPI_GET_TABLE) (IN UINTN Index, OUT CONSUMER_ACPI_HEADER **Table, OUT UINT32 *Version, OUT UINTN *TableKey);
typedef VOID (EFIAPI *CONSUMER_ACPI_OPAQUE_MEMBER) (VOID);

typedef struct {
  UINT32                      AcpiVersion;
  CONSUMER_ACPI_GET_TABLE     GetAcpiTable;
  CONSUMER_ACPI_OPAQUE_MEMBER RegisterNotify;
  CONSUMER_ACPI_OPAQUE_MEMBER Open;
  CONSUMER_ACPI_OPAQUE_MEMBER OpenSdt;
  CONSUMER_ACPI_OPAQUE_MEMBER Close;
  CONSUMER_ACPI_OPAQUE_MEMBER GetChild;
  CONSUMER_ACPI_OPAQUE_MEMBER GetOption;
  CONSUMER_ACPI_OPAQUE_MEMBER SetOption;
  CONSUMER_ACPI_OPAQUE_MEMBER FindPath;
} CONSUMER_ACPI_SDT_PROTOCOL;

STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_SDT_PROTOCOL, GetAcpiTable) == 8, "AcpiSdt.GetAcpiTable");
STATIC_ASSERT (sizeof (CONSUMER_ACPI_SDT_PROTOCOL) == 80, "AcpiSdt size");

typedef struct _CONSUMER_ACPI_TABLE_PROTOCOL CONSUMER_ACPI_TABLE_PROTOCOL;

typedef EFI_STATUS (EFIAPI *CONSUMER_ACPI_INSTALL_TABLE) (IN CONSUMER_ACPI_TABLE_PROTOCOL *This, IN VOID *Table, IN UINTN TableSize, OUT UINTN *TableKey);
typedef EFI_STATUS (EFIAPI *CONSUMER_ACPI_UNINSTALL_TABLE) (IN CONSUMER_ACPI_TABLE_PROTOCOL *This, IN UINTN TableKey);

struct _CONSUMER_ACPI_TABLE_PROTOCOL {
  CONSUMER_ACPI_INSTALL_TABLE   InstallAcpiTable;
  CONSUMER_ACPI_UNINSTALL_TABLE UninstallAcpiTable;
};

STATIC_ASSERT (OFFSET_OF (CONSUMER_ACPI_TABLE_PROTOCOL, UninstallAcpiTable) == 8, "AcpiTable.UninstallAcpiTable");
STATIC_ASSERT (sizeof (CONSUMER_ACPI_TABLE_PROTOCOL) == 16, "AcpiTable size");

#endif  // CONSUMER_ACPI_H_
