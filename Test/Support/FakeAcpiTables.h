/** @file
  The firmware's installed ACPI tables for the host tests of the CEDT table
  builders (the consumer's stage and the CxlCedtTable driver), kept as a
  table manager keeps them: tables in installation order, each with its
  key; an XSDT listing them in that order and an ACPI 2.0 root pointer to
  it, rebuilt on every change. The SDT protocol hands the tables out by
  index, the table protocol uninstalls by key and appends what it installs.
**/
#ifndef FAKE_ACPI_TABLES_H_
#define FAKE_ACPI_TABLES_H_

#include "ConsumerAcpi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ConsumerAppDoubles {

class FakeAcpiTables {
 public:
  using Bytes = std::vector<uint8_t>;

  /// Becomes the tables the protocols serve; one instance is live at a time.
  FakeAcpiTables ();
  ~FakeAcpiTables ();
  FakeAcpiTables (const FakeAcpiTables &)            = delete;
  FakeAcpiTables &operator= (const FakeAcpiTables &) = delete;

  /// Installs Table as the firmware did before the test; its key.
  UINTN Add (const Bytes &Table);
  /// Lists Table in the XSDT ahead of the rest, unknown to the SDT protocol
  /// (a table another agent patched in).
  void AddUnlisted (const Bytes &Table);

  /// The root pointer, at a fixed address for the whole test.
  const void *Rsdp () const { return Rsdp_; }
  /// The tables the XSDT lists, in its order, and where each lies.
  std::vector<Bytes>        Listed () const;
  std::vector<const void *> ListedAddresses () const;

  EFI_ACPI_SDT_PROTOCOL   Sdt   = {};
  EFI_ACPI_TABLE_PROTOCOL Table = {};

  /// UninstallAcpiTable call number FailUninstallAt (1-based; 0: none) and
  /// every InstallAcpiTable answer with these statuses, changing nothing.
  unsigned   FailUninstallAt = 0;
  EFI_STATUS UninstallStatus = EFI_SUCCESS;
  EFI_STATUS InstallStatus   = EFI_SUCCESS;

  /// Keys given to UninstallAcpiTable, and the tables given to InstallAcpiTable, in call order.
  std::vector<UINTN> UninstallCalls;
  std::vector<Bytes> InstallCalls;

 private:
  struct Entry {
    std::unique_ptr<Bytes> Table;
    UINTN                  Key;
    bool                   Listed;  ///< the SDT protocol gives it
  };

  void Rebuild ();

  static EFI_STATUS EFIAPI GetAcpiTable (IN UINTN Index, OUT EFI_ACPI_SDT_HEADER **Table, OUT EFI_ACPI_TABLE_VERSION *Version, OUT UINTN *TableKey);
  static EFI_STATUS EFIAPI InstallAcpiTable (IN EFI_ACPI_TABLE_PROTOCOL *This, IN VOID *Table, IN UINTN TableSize, OUT UINTN *TableKey);
  static EFI_STATUS EFIAPI UninstallAcpiTable (IN EFI_ACPI_TABLE_PROTOCOL *This, IN UINTN TableKey);

  std::vector<Entry> Entries_;
  UINTN              NextKey_ = 0x100;
  Bytes              Xsdt_;
  alignas (16) uint8_t Rsdp_[36] = {};
};

}  // namespace ConsumerAppDoubles

#endif  // FAKE_ACPI_TABLES_H_
