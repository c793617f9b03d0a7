/** @file
  The CEDT HOB payload's layout as the tests know it: byte offsets written
  down here from the payload's description, not taken from the driver's
  header, so that a test is a second opinion on where the driver reads.
  Plain C++ only, for models that must not see the driver's headers.

    0       record 0: 97 bytes the driver never reads, its entry count,
            then 96 entries of 71 bytes
    6914    record 1, 13828 record 2, 20742 record 3 (the same shape)
    27656   bytes the driver never reads
    27895   QTG table count
    27896   QTG entries, 8 bytes each: write bandwidth (UINT32), 4 unread
**/
#ifndef CXL_TEST_CEDT_LAYOUT_H_
#define CXL_TEST_CEDT_LAYOUT_H_

#include <cstddef>

namespace CxlTest::Cedt {

constexpr size_t kRecordCount   = 4;
constexpr size_t kRecordBytes   = 6914;
constexpr size_t kCountAt       = 97;  // in a record: its entry count
constexpr size_t kEntriesAt     = 98;  // in a record: its first entry
constexpr size_t kEntryBytes    = 71;
constexpr size_t kRecordsEnd    = kRecordCount * kRecordBytes;
constexpr size_t kQtgCountAt    = 27895;
constexpr size_t kFixedPart     = 27896;  // all before the QTG entries
constexpr size_t kQtgEntryBytes = 8;

// The driver's limits.
constexpr size_t kMaxEntries = 96;   // in one record
constexpr size_t kMaxTargets = 14;   // in one entry
constexpr size_t kMaxTotal   = 255;  // entries in all records

// An entry's fields, from its start (addresses and sizes in 256 MiB units).
constexpr size_t kBaseHpaAt      = 0;  // UINT32
constexpr size_t kWindowSizeAt   = 4;  // UINT32
constexpr size_t kGranularityAt  = 8;
constexpr size_t kWaysAt         = 9;
constexpr size_t kArithmeticAt   = 10;
constexpr size_t kQtgIdAt        = 11;
constexpr size_t kTargetCountAt  = 12;
constexpr size_t kTargetsAt      = 13;  // kMaxTargets UINT32 slots
constexpr size_t kRestrictionsAt = 69;  // UINT16

constexpr size_t
RecordOffset (size_t Record)
{
  return kRecordBytes * Record;
}
constexpr size_t
CountOffset (size_t Record)
{
  return RecordOffset (Record) + kCountAt;
}
constexpr size_t
EntryOffset (size_t Record, size_t Slot)
{
  return RecordOffset (Record) + kEntriesAt + kEntryBytes * Slot;
}
constexpr size_t
QtgOffset (size_t Index)
{
  return kFixedPart + kQtgEntryBytes * Index;
}

static_assert (kEntriesAt + kMaxEntries * kEntryBytes == kRecordBytes, "a record is its entries");
static_assert (kTargetsAt + 4 * kMaxTargets == kRestrictionsAt, "the targets end at the restrictions");
static_assert (kRestrictionsAt + 2 == kEntryBytes, "the restrictions end the entry");
static_assert (kRecordsEnd < kQtgCountAt && kQtgCountAt + 1 == kFixedPart, "the QTG count ends the fixed part");

}  // namespace CxlTest::Cedt

#endif  // CXL_TEST_CEDT_LAYOUT_H_
