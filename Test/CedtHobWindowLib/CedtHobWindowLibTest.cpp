/** @file
  CxlCedtHobWindowLib: CFMWS subtables as raw bytes, the HOB's slots as the
  driver reads them, every refusal at its boundary with the HOB untouched.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <Library/BaseLib.h>
#include <Library/CxlCedtHobWindowLib.h>
}

#include "CedtTestTables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A CFMWS subtable as a CEDT carries it; every field a distinct marker.
struct Cfmws {
  uint64_t              Base         = 0x110000000ull;  // 0x11 units
  uint64_t              Size         = 0x200000000ull;  // 0x20 units
  uint8_t               Ways         = 1;
  uint8_t               Arithmetic   = 0x01;
  uint32_t              Granularity  = 5;
  uint16_t              Restrictions = 0x1A;
  uint16_t              QtgId        = 7;
  std::vector<uint32_t> Targets      = { 12, 222 };
};

using CedtTestTables::Put;

Bytes
Subtable (const Cfmws &W)
{
  return CedtTestTables::Cfmws ({ W.Base, W.Size, W.Ways, W.Granularity, W.Restrictions, W.QtgId, W.Targets, W.Arithmetic });
}

// The payload filled with 0xCC, so a test sees every byte that was written.
std::unique_ptr<CXL_CEDT_HOB_DATA>
FilledHob ()
{
  auto Hob = std::make_unique<CXL_CEDT_HOB_DATA> ();
  std::memset (Hob.get (), 0xCC, sizeof (*Hob));
  for (auto &Record : Hob->Record) {
    Record.CfmwsCount = 0;
  }

  return Hob;
}

RETURN_STATUS
Add (const Bytes &B, std::size_t Record, CXL_CEDT_HOB_DATA *Hob, const CHAR8 **Refusal)
{
  return CxlCedtHobAddCfmws (B.data (), B.size (), Record, Hob, Refusal);
}

// The second slot of record 2: its fields read from their unaligned places
// (record offset 169 on), the bytes after its last target untouched.
TEST (CedtHobWindowLib, SecondSlotCarriesTheSubtable)
{
  auto         Hob = FilledHob ();
  const CHAR8 *Refusal;
  ASSERT_EQ (Add (Subtable ({}), 2, Hob.get (), &Refusal), RETURN_SUCCESS);
  ASSERT_EQ (Add (Subtable ({ .Base = 0xFFFFFFFull << 28, .Size = 1ull << 28, .Ways = 8, .Granularity = 255, .QtgId = 255 }), 2, Hob.get (), &Refusal), RETURN_SUCCESS);
  EXPECT_EQ (Refusal, nullptr);
  EXPECT_EQ (Hob->Record[2].CfmwsCount, 2);

  const uint8_t *Slot     = (const uint8_t *)&Hob->Record[2] + 98 + 71;
  const Bytes    Expected = {
       0xFF,
       0xFF,
       0xFF,
       0x0F,  // base: 0x0FFFFFFF units
       0x01,
       0x00,
       0x00,
       0x00,  // size: 1 unit
       0xFF,  // encoded granularity
       0x08,  // encoded ways (3 ways)
       0x01,  // arithmetic
       0xFF,  // QTG id
       0x02,  // targets
       0x0C,
       0x00,
       0x00,
       0x00,
       0xDE,
       0x00,
       0x00,
       0x00,
  };
  EXPECT_EQ (Bytes (Slot, Slot + Expected.size ()), Expected);
  EXPECT_EQ (Bytes (Slot + Expected.size (), Slot + 69), Bytes (69 - Expected.size (), 0xCC));
  EXPECT_EQ (ReadUnaligned16 ((const UINT16 *)(Slot + 69)), 0x1A);
  EXPECT_EQ (ReadUnaligned32 (&Hob->Record[2].Cfmws[0].BaseHpa), 0x11u);
  EXPECT_EQ (Hob->Record[0].CfmwsCount, 0);
}

// 14 targets fill the whole list; the restrictions follow it directly.
TEST (CedtHobWindowLib, FourteenTargetsFillTheList)
{
  auto         Hob = FilledHob ();
  const CHAR8 *Refusal;
  Cfmws        W;
  W.Targets.clear ();
  for (uint32_t T = 1; T <= 14; T++) {
    W.Targets.push_back (0x01010101u * T);
  }

  ASSERT_EQ (Add (Subtable (W), 0, Hob.get (), &Refusal), RETURN_SUCCESS);
  const CXL_CEDT_CFMWS_ENTRY &E = Hob->Record[0].Cfmws[0];
  EXPECT_EQ (E.TargetCount, 14);
  EXPECT_EQ (ReadUnaligned32 (&E.InterleaveTargetList[13]), 0x0E0E0E0Eu);
  EXPECT_EQ (ReadUnaligned16 (&E.WindowRestrictions), 0x1A);
}

struct RefusalRow {
  std::string Name;
  Cfmws       Window;
  std::size_t Record;
  uint8_t     Counts[4];  ///< windows already in each record
  std::string Refusal;
};

std::ostream &
operator<< (std::ostream &Out, const RefusalRow &Row)
{
  return Out << Row.Name;
}

Cfmws
With (void (*Change) (Cfmws &))
{
  Cfmws W;
  Change (W);
  return W;
}

const std::string Units = "its base or size is not a whole number of the HOB's 256 MiB units";

// Base and size one bit off the unit, at every bit below it: a mask that
// misses a bit (the 128 MiB one too) lets that row through.
std::vector<RefusalRow>
OffTheUnit ()
{
  std::vector<RefusalRow> Rows;
  for (unsigned Bit = 0; Bit < 28; Bit++) {
    Cfmws Base;
    Cfmws Size;
    Base.Base += 1ull << Bit;
    Size.Size += 1ull << Bit;
    Rows.push_back ({ "base 2^" + std::to_string (Bit) + " bytes off", Base, 0, {}, Units });
    Rows.push_back ({ "size 2^" + std::to_string (Bit) + " bytes off", Size, 0, {}, Units });
  }

  return Rows;
}

const RefusalRow RefusalRows[] = {
  { "base 1 MiB off", With ([] (Cfmws &W) { W.Base += 1ull << 20; }), 0, {}, Units },
  { "size 1 byte short", With ([] (Cfmws &W) { W.Size -= 1; }), 0, {}, Units },
  { "base 2^32 units", With ([] (Cfmws &W) { W.Base= 1ull << 60; }), 0, {}, Units },
  { "size 2^32 units", With ([] (Cfmws &W) { W.Size= 1ull << 60; }), 0, {}, Units },
  { "15 targets", With ([] (Cfmws &W) { W.Targets.assign (15, 12); }), 0, {}, "it has more targets than the HOB's 14" },
  { "QTG id 256", With ([] (Cfmws &W) { W.QtgId= 256; }), 0, {}, "its QTG id does not fit the HOB's byte" },
  { "granularity 0x100", With ([] (Cfmws &W) { W.Granularity= 0x100; }), 0, {}, "its encoded granularity does not fit the HOB's byte" },
  { "granularity 0x105", With ([] (Cfmws &W) { W.Granularity= 0x105; }), 0, {}, "its encoded granularity does not fit the HOB's byte" },
  { "record 4", Cfmws (), 4, {}, "its record is past the HOB's 4" },
  { "record 1 has 96", Cfmws (), 1, { 0, 96, 0, 0 }, "its record's 96 slots are full" },
  { "255 windows", Cfmws (), 3, { 96, 96, 63, 0 }, "the HOB holds 255 windows at most" },
};

class Refused : public ::testing::TestWithParam<RefusalRow> {};

// A window the HOB cannot hold: the row's reason, and not one byte of the HOB changed.
TEST_P (Refused, NamesTheRuleAndWritesNothing)
{
  auto Hob = FilledHob ();
  for (std::size_t R = 0; R < 4; R++) {
    Hob->Record[R].CfmwsCount = GetParam ().Counts[R];
  }

  Bytes        Before ((const uint8_t *)Hob.get (), (const uint8_t *)Hob.get () + sizeof (*Hob));
  const CHAR8 *Refusal = nullptr;
  EXPECT_EQ (Add (Subtable (GetParam ().Window), GetParam ().Record, Hob.get (), &Refusal), RETURN_UNSUPPORTED);
  ASSERT_NE (Refusal, nullptr);
  EXPECT_EQ (std::string (Refusal), GetParam ().Refusal);
  EXPECT_EQ (Bytes ((const uint8_t *)Hob.get (), (const uint8_t *)Hob.get () + sizeof (*Hob)), Before);
}

INSTANTIATE_TEST_SUITE_P (Rows, Refused, ::testing::ValuesIn (RefusalRows));
INSTANTIATE_TEST_SUITE_P (OffTheUnit, Refused, ::testing::ValuesIn (OffTheUnit ()));

// The last value each rule lets through: 0xFFFFFFFF units, a whole unit more, QTG id 255, a record's 96th slot, the 255th window.
TEST (CedtHobWindowLib, LastValuesAreTaken)
{
  const CHAR8 *Refusal;
  auto         Hob = FilledHob ();
  ASSERT_EQ (Add (Subtable (With ([] (Cfmws &W) { W.Base = 0xFFFFFFFFull << 28; W.Size = 0xFFFFFFFFull << 28; })), 0, Hob.get (), &Refusal), RETURN_SUCCESS);
  EXPECT_EQ (ReadUnaligned32 (&Hob->Record[0].Cfmws[0].BaseHpa), 0xFFFFFFFFu);
  EXPECT_EQ (ReadUnaligned32 (&Hob->Record[0].Cfmws[0].WindowSize), 0xFFFFFFFFu);

  // One unit more than the default's base and size: the bit above the unit's mask.
  ASSERT_EQ (Add (Subtable (With ([] (Cfmws &W) { W.Base += 1ull << 28; W.Size += 1ull << 28; })), 1, Hob.get (), &Refusal), RETURN_SUCCESS);
  EXPECT_EQ (ReadUnaligned32 (&Hob->Record[1].Cfmws[0].BaseHpa), 0x12u);
  EXPECT_EQ (ReadUnaligned32 (&Hob->Record[1].Cfmws[0].WindowSize), 0x21u);

  Hob->Record[0].CfmwsCount = 95;
  ASSERT_EQ (Add (Subtable ({}), 0, Hob.get (), &Refusal), RETURN_SUCCESS);
  EXPECT_EQ (Hob->Record[0].CfmwsCount, 96);
  EXPECT_EQ (ReadUnaligned32 (&Hob->Record[0].Cfmws[95].BaseHpa), 0x11u);

  Hob->Record[1].CfmwsCount = 96;
  Hob->Record[2].CfmwsCount = 62;
  ASSERT_EQ (Add (Subtable ({}), 3, Hob.get (), &Refusal), RETURN_SUCCESS);
  EXPECT_EQ (Hob->Record[3].CfmwsCount, 1);
}

struct MalformedRow {
  const char *Name;
  Bytes       Subtable;
  std::size_t Given;  ///< the length passed in
};

std::ostream &
operator<< (std::ostream &Out, const MalformedRow &Row)
{
  return Out << Row.Name;
}

Bytes
Changed (std::size_t At, uint64_t Value, std::size_t Width)
{
  Bytes B = Subtable ({});
  Put (B, At, Value, Width);
  return B;
}

Bytes
Grown (std::size_t By)
{
  Bytes B = Subtable ({});
  B.resize (B.size () + By, 0);
  Put (B, 2, B.size (), 2);
  return B;
}

// The first Length bytes of a whole subtable, its own length saying so.
Bytes
Shortened (std::size_t Length)
{
  Bytes B = Subtable ({});
  B.resize (Length);
  Put (B, 2, Length, 2);
  return B;
}

const MalformedRow MalformedRows[] = {
  { "a CHBS", Changed (0, 0, 1), 44 },
  { "own length 2 more", Changed (2, 46, 2), 44 },
  { "own length 4 less", Changed (2, 40, 2), 44 },
  { "a target and a half", Grown (2), 46 },
  { "35 bytes", Shortened (35), 35 },
};

class Malformed : public ::testing::TestWithParam<MalformedRow> {};

// Bytes that are no CFMWS subtable of whole targets: corrupted, no reason, nothing written.
TEST_P (Malformed, IsRefusedAsCorrupted)
{
  auto         Hob     = FilledHob ();
  Bytes        B       = GetParam ().Subtable;
  const CHAR8 *Refusal = "unset";
  EXPECT_EQ (CxlCedtHobAddCfmws (B.data (), GetParam ().Given, 0, Hob.get (), &Refusal), RETURN_VOLUME_CORRUPTED);
  EXPECT_EQ (Refusal, nullptr);
  EXPECT_EQ (Hob->Record[0].CfmwsCount, 0);
}

INSTANTIATE_TEST_SUITE_P (Rows, Malformed, ::testing::ValuesIn (MalformedRows));

// Every pointer is required.
TEST (CedtHobWindowLib, NullPointersAreRefused)
{
  auto         Hob = FilledHob ();
  Bytes        B   = Subtable ({});
  const CHAR8 *Refusal;
  EXPECT_EQ (CxlCedtHobAddCfmws (nullptr, B.size (), 0, Hob.get (), &Refusal), RETURN_INVALID_PARAMETER);
  EXPECT_EQ (CxlCedtHobAddCfmws (B.data (), B.size (), 0, nullptr, &Refusal), RETURN_INVALID_PARAMETER);
  EXPECT_EQ (CxlCedtHobAddCfmws (B.data (), B.size (), 0, Hob.get (), nullptr), RETURN_INVALID_PARAMETER);
  EXPECT_EQ (Hob->Record[0].CfmwsCount, 0);
}

}  // namespace
