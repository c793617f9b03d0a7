/** @file
  ACPI SDT protocol: the installed tables by index, each with the key the
  ACPI table protocol uninstalls it by. The members past GetAcpiTable are
  declared with their types only; nothing here calls them.
**/
#ifndef ACPI_SYSTEM_DESCRIPTION_TABLE_PROTOCOL_H_
#define ACPI_SYSTEM_DESCRIPTION_TABLE_PROTOCOL_H_

#include <Uefi/UefiBaseType.h>

// A brace initializer, not an expression, so it can set up an EFI_GUID object but cannot be passed
// to a service. Calls that take an EFI_GUID pointer use the address of gEfiAcpiSdtProtocolGuid.
#define EFI_ACPI_SDT_PROTOCOL_GUID                   \
  {                                                  \
    0xeb97088e, 0xcfdf, 0x49c6,                      \
    {                                                \
      0xbe, 0x4b, 0xd9, 0x06, 0xa5, 0xb2, 0x0e, 0x86 \
    }                                                \
  }

typedef UINT32 EFI_ACPI_TABLE_VERSION;
typedef VOID  *EFI_ACPI_HANDLE;
typedef UINT32 EFI_ACPI_DATA_TYPE;

/// The header every ACPI table starts with (36 bytes, no padding).
typedef struct {
  UINT32 Signature;
  // Counts the whole table in bytes, this header included, so the body is Length - 36 bytes long.
  UINT32 Length;
  UINT8  Revision;
  // Chosen so that all Length bytes of the table sum to 0 modulo 256, so changing any byte means
  // recomputing it. If the other bytes sum to 0x1234, the checksum is 0xCC, since 0x34 + 0xCC =
  // 0x100.
  UINT8  Checksum;
  // Fixed-width text with no guaranteed NUL, as is OemTableId. Compare or print it with an
  // explicit length.
  CHAR8  OemId[6];
  CHAR8  OemTableId[8];
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} EFI_ACPI_SDT_HEADER;

STATIC_ASSERT (sizeof (EFI_ACPI_SDT_HEADER) == 36, "EFI_ACPI_SDT_HEADER");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_SDT_HEADER, Checksum) == 9, "EFI_ACPI_SDT_HEADER.Checksum");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_SDT_HEADER, OemTableId) == 16, "EFI_ACPI_SDT_HEADER.OemTableId");

typedef EFI_STATUS (EFIAPI *EFI_ACPI_NOTIFICATION_FN) (IN EFI_ACPI_SDT_HEADER *Table, IN EFI_ACPI_TABLE_VERSION Version, IN UINTN TableKey);

/// The Index-th installed table (from 0), its versions and its key;
/// EFI_NOT_FOUND past the last one.
typedef EFI_STATUS (EFIAPI *EFI_ACPI_GET_ACPI_TABLE2) (IN UINTN Index, OUT EFI_ACPI_SDT_HEADER **Table, OUT EFI_ACPI_TABLE_VERSION *Version, OUT UINTN *TableKey);
// The same call adds and removes a callback: Register TRUE adds Notification, FALSE takes it off
// again.
typedef EFI_STATUS (EFIAPI *EFI_ACPI_REGISTER_NOTIFY) (IN BOOLEAN Register, IN EFI_ACPI_NOTIFICATION_FN Notification);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_OPEN) (IN VOID *Buffer, OUT EFI_ACPI_HANDLE *Handle);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_OPEN_SDT) (IN UINTN TableKey, OUT EFI_ACPI_HANDLE *Handle);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_CLOSE) (IN EFI_ACPI_HANDLE Handle);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_GET_CHILD) (IN EFI_ACPI_HANDLE ParentHandle, IN OUT EFI_ACPI_HANDLE *Handle);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_GET_OPTION) (IN EFI_ACPI_HANDLE Handle, IN UINTN Index, OUT EFI_ACPI_DATA_TYPE *DataType, OUT CONST VOID **Data, OUT UINTN *DataSize);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_SET_OPTION) (IN EFI_ACPI_HANDLE Handle, IN UINTN Index, IN CONST VOID *Data, IN UINTN DataSize);
typedef EFI_STATUS (EFIAPI *EFI_ACPI_FIND_PATH) (IN EFI_ACPI_HANDLE HandleIn, IN VOID *AcpiPath, OUT EFI_ACPI_HANDLE *HandleOut);

typedef struct _EFI_ACPI_SDT_PROTOCOL {
  // Four bytes of padding follow this UINT32, because the function pointers after it are aligned
  // on 8 bytes.
  EFI_ACPI_TABLE_VERSION   AcpiVersion;
  EFI_ACPI_GET_ACPI_TABLE2 GetAcpiTable;
  EFI_ACPI_REGISTER_NOTIFY RegisterNotify;
  EFI_ACPI_OPEN            Open;
  EFI_ACPI_OPEN_SDT        OpenSdt;
  EFI_ACPI_CLOSE           Close;
  EFI_ACPI_GET_CHILD       GetChild;
  EFI_ACPI_GET_OPTION      GetOption;
  EFI_ACPI_SET_OPTION      SetOption;
  EFI_ACPI_FIND_PATH       FindPath;
} EFI_ACPI_SDT_PROTOCOL;

// Offset 8 confirms the padding after AcpiVersion, and 8 + 9 pointers * 8 = 80 confirms that no
// slot was added or dropped.
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_SDT_PROTOCOL, GetAcpiTable) == 8, "EFI_ACPI_SDT_PROTOCOL.GetAcpiTable");
STATIC_ASSERT (sizeof (EFI_ACPI_SDT_PROTOCOL) == 80, "EFI_ACPI_SDT_PROTOCOL");

extern EFI_GUID gEfiAcpiSdtProtocolGuid;

#endif  // ACPI_SYSTEM_DESCRIPTION_TABLE_PROTOCOL_H_
