/** @file
  Finds one of the firmware's ACPI tables as an operating system does:
  RSDP -> XSDT -> the first table with the signature. Every length is
  checked before the bytes it covers are read, and every checksum over
  exactly those bytes, so a damaged table is refused, never walked past.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
}

#include <Library/CedtReplaceLib.h>

namespace {

// The ACPI 2.0 root pointer: the first 20 bytes carry their own checksum;
// revision 2 or more adds Length, the XSDT's address and an extended
// checksum over Length bytes.
constexpr UINTN  kRsdpRevision    = 15;
constexpr UINTN  kRsdpLength      = 20;
constexpr UINTN  kRsdpXsdtAddress = 24;
constexpr UINT32 kRsdpSize        = 36;
constexpr UINT32 kXsdtSignature   = 0x54445358u;  // "XSDT"

// Far beyond any table here; a Length past them is damage, not a table.
constexpr UINT32 MAX_RSDP_LENGTH  = 1024;
constexpr UINT32 MAX_TABLE_LENGTH = 16 * 1024 * 1024;

/// Size bytes at Address when all of them lie in Memory, else nullptr: an
/// address from a table is followed only into memory the caller gave.
CONST UINT8 *
Readable (
  IN CONST CEDT_ACPI_MEMORY &Memory,
  IN UINT64                  Address,
  IN UINT64                  Size
)
{
  if ((Size == 0) || (Address < Memory.First) || (Address > Memory.Last) || (Size - 1 > Memory.Last - Address)) {
    return nullptr;
  }

  return (CONST UINT8 *)(Memory.Host + (UINTN)(Address - Memory.First));
}

/// The table at Address when its header, length and checksum hold.
CONST CHAR8 *
CheckTable (
  IN CONST CEDT_ACPI_MEMORY &Memory,
  IN UINT64                  Address,
  IN UINT32                  Signature,
  OUT CONST UINT8          **Table,
  OUT UINT32                *Length
)
{
  CONST UINT8 *Bytes;

  if (Address == 0) {
    return "a table address is 0";
  }

  Bytes = Readable (Memory, Address, sizeof (EFI_ACPI_SDT_HEADER));
  if (Bytes == nullptr) {
    return "its header lies outside the tables' memory";
  }

  if (ReadUnaligned32 ((CONST UINT32 *)Bytes) != Signature) {
    return "the signature differs";
  }

  *Length = ReadUnaligned32 ((CONST UINT32 *)(Bytes + OFFSET_OF (EFI_ACPI_SDT_HEADER, Length)));
  if ((*Length < sizeof (EFI_ACPI_SDT_HEADER)) || (*Length > MAX_TABLE_LENGTH)) {
    return "its Length is outside 36 bytes..16 MiB";
  }

  if (Readable (Memory, Address, *Length) == nullptr) {
    return "its Length runs past the tables' memory";
  }

  if (CalculateSum8 (Bytes, *Length) != 0) {
    return "its checksum is wrong";
  }

  *Table = Bytes;
  return nullptr;
}

}  // namespace

CONST CHAR8 *EFIAPI
CedtReplaceFindAcpiTable (
  IN CONST CEDT_ACPI_MEMORY *MemoryIn,
  IN UINT64                  RsdpAddress,
  IN UINT32                  Signature,
  OUT CONST UINT8          **Table,
  OUT UINT32                *Length
)
{
  CONST UINT8 *Root;
  CONST UINT8 *Xsdt;
  UINT32       XsdtLength;
  UINT32       RootLength;

  CONST CEDT_ACPI_MEMORY &Memory = *MemoryIn;

  *Table  = nullptr;
  *Length = 0;
  Root    = Readable (Memory, RsdpAddress, 20);
  if (Root == nullptr) {
    return "the root pointer lies outside the tables' memory";
  }

  if ((CompareMem (Root, "RSD PTR ", 8) != 0) || (CalculateSum8 (Root, 20) != 0)) {
    return "the root pointer's signature or checksum is wrong";
  }

  // The XSDT's fields follow the first 20 bytes, and Length is one of them.
  if ((Root[kRsdpRevision] >= 2) && (Readable (Memory, RsdpAddress, kRsdpSize) == nullptr)) {
    return "the root pointer lies outside the tables' memory";
  }

  RootLength = (Root[kRsdpRevision] < 2) ? 0 : ReadUnaligned32 ((CONST UINT32 *)(Root + kRsdpLength));
  if ((RootLength >= kRsdpSize) && (RootLength <= MAX_RSDP_LENGTH) && (Readable (Memory, RsdpAddress, RootLength) == nullptr)) {
    return "the root pointer's Length runs past the tables' memory";
  }

  if ((Root[kRsdpRevision] < 2) || (RootLength < kRsdpSize) || (RootLength > MAX_RSDP_LENGTH) || (CalculateSum8 (Root, RootLength) != 0)) {
    return "the root pointer has no XSDT (revision below 2, or a wrong length or extended checksum)";
  }

  UINT64 XsdtAddress = ReadUnaligned64 ((CONST UINT64 *)(Root + kRsdpXsdtAddress));
  if ((XsdtAddress != 0) && (Readable (Memory, XsdtAddress, sizeof (EFI_ACPI_SDT_HEADER)) == nullptr)) {
    return "the XSDT address points outside the tables' memory";
  }

  if (CheckTable (Memory, XsdtAddress, kXsdtSignature, &Xsdt, &XsdtLength) != nullptr) {
    return "the XSDT is damaged (signature, length or checksum)";
  }

  if ((XsdtLength - sizeof (EFI_ACPI_SDT_HEADER)) % sizeof (UINT64) != 0) {
    return "the XSDT's entries are not whole 8-byte addresses";
  }

  // The first table with the signature, as an operating system takes it.
  for (UINT32 At = sizeof (EFI_ACPI_SDT_HEADER); At < XsdtLength; At += sizeof (UINT64)) {
    UINT64 Address = ReadUnaligned64 ((CONST UINT64 *)(Xsdt + At));
    if (Address == 0) {
      continue;
    }

    CONST UINT8 *Header = Readable (Memory, Address, sizeof (EFI_ACPI_SDT_HEADER));
    if (Header == nullptr) {
      return "an XSDT entry points outside the tables' memory";
    }

    if (ReadUnaligned32 ((CONST UINT32 *)Header) != Signature) {
      continue;
    }

    if (CheckTable (Memory, Address, Signature, Table, Length) != nullptr) {
      *Table  = nullptr;
      *Length = 0;
      return "the table is damaged (length or checksum)";
    }

    return nullptr;
  }

  return "the XSDT lists no such table";
}
