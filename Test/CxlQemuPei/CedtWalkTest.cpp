/** @file
  The PEIM's CEDT HOB fill from QEMU's CEDT, as raw table bytes: windows in
  table order across the records, the QTG table, and the tables it refuses
  (a window the HOB cannot hold, a subtable that overruns the table).
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <Library/BaseLib.h>
}

#include "CedtTestTables.h"
#include "CedtWalk.h"

namespace {

using Bytes = std::vector<uint8_t>;

using CedtTestTables::Put;

using CedtTestTables::Chbs;

// A 4 GiB window over Targets bridges from UID 12 up.
Bytes
Cfmws (uint64_t Base, std::size_t Targets, uint16_t QtgId = 0)
{
  std::vector<uint32_t> Uids;
  for (std::size_t I = 0; I < Targets; I++) {
    Uids.push_back (uint32_t (12 + I));
  }
  return CedtTestTables::Cfmws ({ Base, 1ull << 32, 0, 0, 0xF, QtgId, Uids });
}

// A CEDT: the 36-byte header, then the subtables back to back.
Bytes
Cedt (const std::vector<Bytes> &Subtables)
{
  Bytes B (36, 0);
  std::memcpy (B.data (), "CEDT", 4);
  for (const auto &S : Subtables) {
    B.insert (B.end (), S.begin (), S.end ());
  }

  Put (B, 4, B.size (), 4);
  return B;
}

struct Filled {
  EFI_STATUS                 Status;
  CEDT_HOB_FILL              Fill;
  std::unique_ptr<uint8_t[]> Payload;
  const CXL_CEDT_HOB_DATA   &Hob () const { return *(const CXL_CEDT_HOB_DATA *)Payload.get (); }
};

Filled
Fill (const Bytes &Table, uint32_t Bandwidth = 16000, const PLATFORM_QTG_TABLE *Qtg = nullptr)
{
  Filled      F;
  std::size_t Size = CXL_CEDT_HOB_DATA_SIZE (CedtHobQtgCount (Table.data (), uint32_t (Table.size ()), Qtg));
  F.Payload.reset (new uint8_t[Size]);
  std::memset (F.Payload.get (), 0, Size);
  F.Status = FillCedtHobPayload (Table.data (), uint32_t (Table.size ()), Bandwidth, Qtg, (CXL_CEDT_HOB_DATA *)F.Payload.get (), &F.Fill);
  return F;
}

// Count little-endian UINT32s from First up, by Step.
Bytes
Bandwidths (std::size_t Count, uint32_t First, uint32_t Step = 1)
{
  Bytes B (4 * Count, 0);
  for (std::size_t I = 0; I < Count; I++) {
    Put (B, 4 * I, First + Step * uint32_t (I), 4);
  }
  return B;
}

// QEMU's layout: host bridges first, then the windows; each window a slot of record 0, one QTG.
TEST (CxlQemuPeiCedt, WindowsFillRecordZeroInTableOrder)
{
  Filled F = Fill (Cedt ({ Chbs (12), Chbs (222), Cfmws (0x110000000ull, 1), Cfmws (0x210000000ull, 2), Cfmws (0x410000000ull, 1) }));
  ASSERT_EQ (F.Status, EFI_SUCCESS);
  EXPECT_EQ (F.Fill.Windows, 3u);
  EXPECT_EQ (F.Fill.Qtgs, 1u);
  EXPECT_EQ (F.Hob ().Record[0].CfmwsCount, 3);
  EXPECT_EQ (F.Hob ().Record[1].CfmwsCount, 0);
  EXPECT_EQ (ReadUnaligned32 (&F.Hob ().Record[0].Cfmws[0].BaseHpa), 0x11u);
  EXPECT_EQ (ReadUnaligned32 (&F.Hob ().Record[0].Cfmws[1].BaseHpa), 0x21u);
  EXPECT_EQ (F.Hob ().Record[0].Cfmws[1].TargetCount, 2);
  EXPECT_EQ (ReadUnaligned32 (&F.Hob ().Record[0].Cfmws[1].InterleaveTargetList[1]), 13u);
  EXPECT_EQ (ReadUnaligned32 (&F.Hob ().Record[0].Cfmws[2].BaseHpa), 0x41u);
  EXPECT_EQ (F.Hob ().QtgTableCount, 1);
  EXPECT_EQ (ReadUnaligned32 (&CXL_CEDT_QTG_TABLE (&F.Hob ())[0].Bandwidth), 16000u);
}

// The QTG table reaches the highest QTG id a window names, every entry the platform's bandwidth.
TEST (CxlQemuPeiCedt, QtgTableCoversTheHighestId)
{
  Filled F = Fill (Cedt ({ Cfmws (0x110000000ull, 1, 2), Cfmws (0x210000000ull, 1, 0) }), 777);
  ASSERT_EQ (F.Status, EFI_SUCCESS);
  EXPECT_EQ (F.Fill.Qtgs, 3u);
  EXPECT_EQ (F.Hob ().QtgTableCount, 3);
  for (int I = 0; I < 3; I++) {
    EXPECT_EQ (ReadUnaligned32 (&CXL_CEDT_QTG_TABLE (&F.Hob ())[I].Bandwidth), 777u) << I;
  }
}

// The platform's QTG table (fw_cfg opt/cxl/qtg) beside a CEDT.
struct PlatformQtgFill {
  const char *Name;
  Bytes       Cedt;
  Bytes       Qtg;
};

std::ostream &
operator<< (std::ostream &Out, const PlatformQtgFill &Row)
{
  return Out << Row.Name;
}

const PlatformQtgFill PlatformQtgFills[] = {
  // More groups than the windows name (ids 0 and 2 of 4), and fewer (id 2 of 1): the table is the platform's.
  { "more groups than the windows name", Cedt ({ Cfmws (0x110000000ull, 1, 2), Cfmws (0x210000000ull, 1, 0) }), Bandwidths (4, 1000, 500) },
  { "fewer groups than the windows name", Cedt ({ Cfmws (0x110000000ull, 1, 2) }), Bandwidths (1, 4000) },
  { "the most groups", Cedt ({ Cfmws (0x110000000ull, 1, 0) }), Bandwidths (255, 0xFFFFFF01u) },
  { "no window", Cedt ({ Chbs (12) }), Bandwidths (3, 7) },
};

class PlatformQtg : public ::testing::TestWithParam<PlatformQtgFill> {};

// With the platform's table the HOB's QTG table is that table, entry for
// entry, whatever ids the windows carry; the windows are filled as without.
TEST_P (PlatformQtg, IsTheHobsQtgTable)
{
  const PlatformQtgFill   &Row   = GetParam ();
  const uint32_t           Count = uint32_t (Row.Qtg.size () / 4);
  const PLATFORM_QTG_TABLE Qtg   = { Row.Qtg.data (), Count };
  Filled                   F     = Fill (Row.Cedt, 777, &Qtg);
  Filled                   Own   = Fill (Row.Cedt, 777);
  ASSERT_EQ (F.Status, EFI_SUCCESS);
  EXPECT_EQ (F.Fill.Windows, Own.Fill.Windows);
  EXPECT_EQ (F.Fill.Qtgs, Count);
  EXPECT_EQ (F.Hob ().QtgTableCount, Count);
  EXPECT_EQ (std::memcmp (&F.Hob (), &Own.Hob (), OFFSET_OF (CXL_CEDT_HOB_DATA, QtgTableCount)), 0) << "the windows as without the platform's table";
  for (uint32_t I = 0; I < Count; I++) {
    EXPECT_EQ (ReadUnaligned32 (&CXL_CEDT_QTG_TABLE (&F.Hob ())[I].Bandwidth), ReadUnaligned32 ((const UINT32 *)(Row.Qtg.data () + 4 * I))) << I;
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, PlatformQtg, ::testing::ValuesIn (PlatformQtgFills));

// A table without windows: an empty HOB, no QTG table.
TEST (CxlQemuPeiCedt, NoWindowsNoQtgs)
{
  Filled F = Fill (Cedt ({ Chbs (12) }));
  ASSERT_EQ (F.Status, EFI_SUCCESS);
  EXPECT_EQ (F.Fill.Windows, 0u);
  EXPECT_EQ (F.Hob ().QtgTableCount, 0);
  EXPECT_EQ (F.Hob ().Record[0].CfmwsCount, 0);
}

// The 97th window opens record 1.
TEST (CxlQemuPeiCedt, NinetySeventhWindowGoesToRecordOne)
{
  std::vector<Bytes> Windows;
  for (uint64_t W = 0; W < 97; W++) {
    Windows.push_back (Cfmws ((0x11 + W) << 28, 1));
  }

  Filled F = Fill (Cedt (Windows));
  ASSERT_EQ (F.Status, EFI_SUCCESS);
  EXPECT_EQ (F.Hob ().Record[0].CfmwsCount, 96);
  EXPECT_EQ (F.Hob ().Record[1].CfmwsCount, 1);
  EXPECT_EQ (ReadUnaligned32 (&F.Hob ().Record[1].Cfmws[0].BaseHpa), 0x11u + 96);
}

// A window the HOB cannot hold stops the fill: its number and the rule it breaks.
TEST (CxlQemuPeiCedt, WindowWithFifteenTargetsIsRefused)
{
  Filled F = Fill (Cedt ({ Chbs (12), Cfmws (0x110000000ull, 1), Cfmws (0x210000000ull, 15) }));
  EXPECT_EQ (F.Status, EFI_UNSUPPORTED);
  EXPECT_EQ (F.Fill.Windows, 1u);
  ASSERT_NE (F.Fill.Refusal, nullptr);
  EXPECT_EQ (std::string (F.Fill.Refusal), "it has more targets than the HOB's 14");
}

struct CorruptRow {
  const char *Name;
  Bytes       Table;
  uint32_t    Offset;  ///< where the fill says the bad subtable is
};

std::ostream &
operator<< (std::ostream &Out, const CorruptRow &Row)
{
  return Out << Row.Name;
}

Bytes
Cut (Bytes B, std::size_t Drop)
{
  B.resize (B.size () - Drop);
  return B;
}

Bytes
WithByte (Bytes B, std::size_t At, uint8_t Value)
{
  B[At] = Value;
  return B;
}

const CorruptRow CorruptRows[] = {
  // The CFMWS says 40 bytes, 39 are left.
  { "last subtable cut short", Cut (Cedt ({ Chbs (12), Cfmws (0x110000000ull, 1) }), 1), 68 },
  // Length 2 cannot even hold the subtable's own header.
  { "a subtable of 2 bytes", WithByte (Cedt ({ Chbs (12), Chbs (13) }), 68 + 2, 2), 68 },
  { "three bytes after the last", [] {
     Bytes B = Cedt ({ Chbs (12) });
     B.insert (B.end (), { 1, 0, 3 });
     return B;
   }(),
    68 },
  // A CFMWS of 38 bytes: half a target.
  { "a CFMWS with half a target", [] {
     Bytes B = Cfmws (0x110000000ull, 0);
     B.resize (38, 0);
     Put (B, 2, 38, 2);
     return Cedt ({ Chbs (12), B });
   }(),
    68 },
  // A CHBS shorter than its type allows refuses the table, as it does for every reader of it.
  { "a CHBS of 31 bytes", [] {
     Bytes B = Chbs (12);
     B.resize (31);
     Put (B, 2, 31, 2);
     return Cedt ({ B, Cfmws (0x110000000ull, 1) });
   }(),
    36 },
  // More targets than a CFMWS encodes: malformed, not a window the HOB cannot hold.
  { "a CFMWS of 17 targets", Cedt ({ Chbs (12), Cfmws (0x110000000ull, 1), Cfmws (0x210000000ull, 17) }), 108 },
};

class CorruptTable : public ::testing::TestWithParam<CorruptRow> {};

// A table that cannot be walked, or a CFMWS that is none: refused, naming the subtable's offset.
TEST_P (CorruptTable, IsRefusedAtTheSubtable)
{
  Filled F = Fill (GetParam ().Table);
  EXPECT_EQ (F.Status, EFI_VOLUME_CORRUPTED);
  EXPECT_EQ (F.Fill.Offset, GetParam ().Offset);
}

INSTANTIATE_TEST_SUITE_P (Rows, CorruptTable, ::testing::ValuesIn (CorruptRows));

}  // namespace

namespace {

struct HeaderRow {
  const char *Name;
  Bytes       File;
  const char *Refusal;  ///< nullptr: taken
};

std::ostream &
operator<< (std::ostream &Out, const HeaderRow &Row)
{
  return Out << Row.Name;
}

const Bytes Two = Cedt ({ Chbs (12), Cfmws (0x110000000ull, 1) });

const HeaderRow HeaderRows[] = {
  { "a CEDT of the file's length", Two, nullptr },
  { "a header alone", Cedt ({}), nullptr },
  { "35 bytes", Bytes (Two.begin (), Two.begin () + 35), "shorter than a CEDT header" },
  { "no bytes", Bytes (), "shorter than a CEDT header" },
  { "another signature", WithByte (Two, 0, 'X'), "its signature is not CEDT" },
  { "a length one short of the file's", WithByte (Two, 4, uint8_t (Two.size () - 1)), "the length in its header is not the file's" },
  { "a length one past the file's", WithByte (Two, 4, uint8_t (Two.size () + 1)), "the length in its header is not the file's" },
  { "the table and a byte more", [] { Bytes B = Two; B.push_back (0); return B; }(), "the length in its header is not the file's" },
};

class PlatformCedtFile : public ::testing::TestWithParam<HeaderRow> {};

// The fw_cfg file is taken only as a CEDT header of exactly its length; the
// refusal names the first rule it breaks.
TEST_P (PlatformCedtFile, IsTakenOnlyWhenItsHeaderIsItsLength)
{
  const HeaderRow &Row     = GetParam ();
  const char      *Refusal = PlatformCedtRefusal (Row.File.data (), uint32_t (Row.File.size ()));
  if (Row.Refusal == nullptr) {
    EXPECT_EQ (Refusal, nullptr) << Refusal;
  } else {
    ASSERT_NE (Refusal, nullptr);
    EXPECT_STREQ (Refusal, Row.Refusal);
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, PlatformCedtFile, ::testing::ValuesIn (HeaderRows));

Bytes
WithEntry (Bytes B, std::size_t Index, uint32_t Value)
{
  Put (B, 4 * Index, Value, 4);
  return B;
}

const HeaderRow QtgRows[] = {
  { "one group", Bandwidths (1, 16000), nullptr },
  { "255 groups", Bandwidths (255, 1), nullptr },
  { "the largest bandwidth", Bandwidths (1, 0xFFFFFFFFu), nullptr },
  { "no bytes", Bytes (), "it holds no entry" },
  { "3 bytes", Bytes (3, 1), "its size is not a multiple of 4 bytes (one UINT32 a QTG)" },
  { "a group and a byte", [] { Bytes B = Bandwidths (1, 9); B.push_back (1); return B; }(), "its size is not a multiple of 4 bytes (one UINT32 a QTG)" },
  { "256 groups", Bandwidths (256, 1), "it holds more than 255 entries" },
  { "a zero first", WithEntry (Bandwidths (3, 5), 0, 0), "an entry's bandwidth is 0" },
  { "a zero last of 255", WithEntry (Bandwidths (255, 5), 254, 0), "an entry's bandwidth is 0" },
  { "a zero only in its high byte", WithEntry (Bandwidths (2, 5), 1, 0x01000000u), nullptr },
};

class PlatformQtgFile : public ::testing::TestWithParam<HeaderRow> {};

// The fw_cfg QTG table is taken only as 1 to 255 UINT32s, none zero; the
// refusal names the first rule it breaks.
TEST_P (PlatformQtgFile, IsTakenOnlyAsNonZeroBandwidths)
{
  const HeaderRow &Row     = GetParam ();
  const char      *Refusal = PlatformQtgRefusal (Row.File.data (), uint32_t (Row.File.size ()));
  if (Row.Refusal == nullptr) {
    EXPECT_EQ (Refusal, nullptr) << Refusal;
  } else {
    ASSERT_NE (Refusal, nullptr);
    EXPECT_STREQ (Refusal, Row.Refusal);
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, PlatformQtgFile, ::testing::ValuesIn (QtgRows));

// A file past any table's size is refused by its size, its bytes unread.
TEST (PlatformQtgFileSize, PastTheLargestIsRefusedUnread)
{
  EXPECT_STREQ (PlatformQtgRefusal (nullptr, 4 * 256), "it holds more than 255 entries");
  EXPECT_STREQ (PlatformQtgRefusal (nullptr, 0xFFFFFFFFu), "its size is not a multiple of 4 bytes (one UINT32 a QTG)");
  EXPECT_STREQ (PlatformQtgRefusal (nullptr, 0xFFFFFFFCu), "it holds more than 255 entries");
}

}  // namespace
