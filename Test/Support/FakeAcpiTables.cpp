/** @file
  The installed ACPI tables of the CEDT table builders' host tests
  (FakeAcpiTables.h).
  Checksums are written here with their own sum, not the walk's helpers.
**/
#include "FakeAcpiTables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <gtest/gtest.h>

namespace ConsumerAppDoubles {

namespace {

// Keeps an ordered list of ACPI tables in memory and serves it two ways: through the SDT and table
// protocol structs, and through an XSDT reached from a root pointer. The protocol functions are
// static and get no context that leads to the object, so they reach the live instance through
// mCurrent, which the constructor sets and the destructor clears. A change to the list must end in
// Rebuild, or the XSDT would still hold the addresses of the old list. Install and uninstall calls
// are recorded before a configured failure status is returned.
FakeAcpiTables *mCurrent = nullptr;

void
Put (uint8_t *At, uint64_t Value, int Count)
{
  // Little-endian whatever the host's order: 0x1234 with Count 4 gives 34 12 00 00.
  for (int I = 0; I < Count; I++) {
    At[I] = uint8_t (Value >> (8 * I));
  }
}

// The byte at At that makes the first Length bytes sum to 0.
void
Seal (uint8_t *Bytes, std::size_t At, std::size_t Length)
{
  uint8_t Sum = 0;
  // The old checksum must not enter the sum, since Rebuild seals bytes that may already be set.
  Bytes[At]   = 0;
  for (std::size_t I = 0; I < Length; I++) {
    Sum = uint8_t (Sum + Bytes[I]);
  }
  Bytes[At] = uint8_t (0 - Sum);
}

}  // namespace

FakeAcpiTables::FakeAcpiTables ()
{
  if (mCurrent != nullptr) {
    std::fprintf (stderr, "FakeAcpiTables: a second live instance\n");
    std::abort ();
  }
  mCurrent                 = this;
  Sdt.AcpiVersion          = 0x3E;  // 1.0b through 6.x
  Sdt.GetAcpiTable         = GetAcpiTable;
  Table.InstallAcpiTable   = InstallAcpiTable;
  Table.UninstallAcpiTable = UninstallAcpiTable;
  Rebuild ();
}

FakeAcpiTables::~FakeAcpiTables ()
{
  mCurrent = nullptr;
}

UINTN
FakeAcpiTables::Add (const Bytes &Table)
{
  // The bytes sit behind a unique_ptr so that their address survives growth of the vector; the
  // XSDT and callers of GetAcpiTable hold raw pointers to them.
  Entries_.push_back ({ std::make_unique<Bytes> (Table), NextKey_++, true });
  Rebuild ();
  return Entries_.back ().Key;
}

void
FakeAcpiTables::AddUnlisted (const Bytes &Table)
{
  Entries_.insert (Entries_.begin (), { std::make_unique<Bytes> (Table), NextKey_++, false });
  Rebuild ();
}

std::vector<FakeAcpiTables::Bytes>
FakeAcpiTables::Listed () const
{
  std::vector<Bytes> Out;
  for (const Entry &E : Entries_) {
    Out.push_back (*E.Table);
  }
  return Out;
}

std::vector<const void *>
FakeAcpiTables::ListedAddresses () const
{
  std::vector<const void *> Out;
  for (const Entry &E : Entries_) {
    Out.push_back (E.Table->data ());
  }
  return Out;
}

// A fresh XSDT of every table in order; the root pointer moves to it.
void
FakeAcpiTables::Rebuild ()
{
  // A 36-byte header and one 8-byte address per table: two tables give 52 bytes.
  Bytes Xsdt (36 + 8 * Entries_.size (), 0);
  std::memcpy (Xsdt.data (), "XSDT", 4);
  Put (&Xsdt[4], Xsdt.size (), 4);
  Xsdt[8] = 1;
  for (std::size_t I = 0; I < Entries_.size (); I++) {
    Put (&Xsdt[36 + 8 * I], uint64_t (uintptr_t (Entries_[I].Table->data ())), 8);
  }
  Seal (Xsdt.data (), 9, Xsdt.size ());
  Xsdt_ = std::move (Xsdt);

  std::memset (Rsdp_, 0, sizeof (Rsdp_));
  std::memcpy (Rsdp_, "RSD PTR ", 8);
  Rsdp_[15] = 2;
  Put (&Rsdp_[20], sizeof (Rsdp_), 4);
  Put (&Rsdp_[24], uint64_t (uintptr_t (Xsdt_.data ())), 8);
  // This seal comes first because the second one sums all 36 bytes, byte 8 among them. Byte 32
  // lies outside the first 20, so the second seal leaves this one valid.
  Seal (Rsdp_, 8, 20);
  Seal (Rsdp_, 32, sizeof (Rsdp_));
}

EFI_STATUS EFIAPI
FakeAcpiTables::GetAcpiTable (
  IN UINTN                    Index,
  OUT EFI_ACPI_SDT_HEADER   **Table,
  OUT EFI_ACPI_TABLE_VERSION *Version,
  OUT UINTN                  *TableKey
)
{
  UINTN Seen = 0;
  for (Entry &E : mCurrent->Entries_) {
    // Seen advances for listed entries alone, so with one unlisted table in front, index 0 gives
    // the second entry.
    if (E.Listed && (Seen++ == Index)) {
      *Table    = (EFI_ACPI_SDT_HEADER *)E.Table->data ();
      *Version  = 0x3C;
      *TableKey = E.Key;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI
FakeAcpiTables::InstallAcpiTable (
  IN EFI_ACPI_TABLE_PROTOCOL *This,
  IN VOID                    *Table,
  IN UINTN                    TableSize,
  OUT UINTN                  *TableKey
)
{
  EXPECT_EQ (This, &mCurrent->Table);
  const uint8_t *From = (const uint8_t *)Table;
  mCurrent->InstallCalls.emplace_back (From, From + TableSize);
  if (EFI_ERROR (mCurrent->InstallStatus)) {
    return mCurrent->InstallStatus;
  }
  *TableKey = mCurrent->Add (mCurrent->InstallCalls.back ());
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
FakeAcpiTables::UninstallAcpiTable (
  IN EFI_ACPI_TABLE_PROTOCOL *This,
  IN UINTN                    TableKey
)
{
  EXPECT_EQ (This, &mCurrent->Table);
  mCurrent->UninstallCalls.push_back (TableKey);
  // The call is already counted here, so the size is at least 1 and a FailUninstallAt of 0 matches
  // no call.
  if (mCurrent->UninstallCalls.size () == mCurrent->FailUninstallAt) {
    return mCurrent->UninstallStatus;
  }
  std::vector<Entry> &Entries = mCurrent->Entries_;
  for (auto It = Entries.begin (); It != Entries.end (); ++It) {
    if (It->Listed && (It->Key == TableKey)) {
      Entries.erase (It);
      mCurrent->Rebuild ();
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace ConsumerAppDoubles
