/** @file
  The DXE HOB library over real HOB bytes: the list from the configuration
  table, first-of-a-name lookup, and walks that end safely on corrupt lists.
**/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/HobLib.h>
}

namespace {

const EFI_GUID kWanted = Emu::MakeGuid (0x11111111, 0x2222, 0x3333, { 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55 });
const EFI_GUID kOther  = Emu::MakeGuid (0x99999999, 0x2222, 0x3333, { 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55 });

class HobLibTest : public ::testing::Test {
 protected:
  uint8_t *Install (const Emu::BuiltHobList &Hobs)
  {
    uint8_t *List = Machine.InstallHobList (Hobs);
    CxlTest::UseMachineTables (Machine, nullptr);
    EXPECT_EQ (HobLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);
    return List;
  }

  Emu::EmuMachine Machine;
};

// The constructor takes the HOB list from the configuration table; lookups
// return the first HOB of a name in list order, passing other HOB types.
TEST_F (HobLibTest, FirstOfNameAfterOtherTypes)
{
  uint8_t             Data1[] = { 1 }, Data2[] = { 2 };
  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ().AddHob (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 48).AddGuidHob (kOther, Data1, 1).AddGuidHob (kWanted, Data1, 1).AddGuidHob (kWanted, Data2, 1);
  uint8_t *List = Install (Hobs.Build ());

  EXPECT_EQ (GetHobList (), List);
  const uint8_t *Found = (const uint8_t *)GetFirstGuidHob (&kWanted);
  ASSERT_EQ (Found, List + 56 + 48 + 32);
  EXPECT_EQ (Found[24], 1);
  const uint8_t *Next = (const uint8_t *)GetNextGuidHob (&kWanted, Found + 32);
  ASSERT_NE (Next, nullptr);
  EXPECT_EQ (Next[24], 2);
}

struct CorruptCase {
  const char          *Name;
  std::vector<uint8_t> Bytes;  // appended after the PHIT HOB, before the wanted HOB
};

class CorruptHobListTest : public HobLibTest, public ::testing::WithParamInterface<CorruptCase> {};

// A HOB whose length is 0 or shorter than its header ends the walk as the
// end of the list would: the lookup returns nothing instead of looping or
// running off the list; a GUID HOB too short for its name never matches.
TEST_P (CorruptHobListTest, WalkEndsSafely)
{
  uint8_t             Data[] = { 7 };
  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ().AddRaw (GetParam ().Bytes).AddGuidHob (kWanted, Data, 1);
  Install (Hobs.Build ());
  EXPECT_EQ (GetFirstGuidHob (&kWanted), nullptr);
}

// A 16-byte GUID-type HOB whose "name" would reach into the next HOB.
std::vector<uint8_t>
ShortGuidHob ()
{
  std::vector<uint8_t> Bytes = { 0x04, 0x00, 0x10, 0x00, 0, 0, 0, 0 };
  const uint8_t       *Name  = (const uint8_t *)&kWanted;
  Bytes.insert (Bytes.end (), Name, Name + 8);
  return Bytes;
}

// A 4-byte HOB followed at once by a whole GUID HOB of the wanted name: a
// walk that stepped by the short length would find it.
std::vector<uint8_t>
ShortHeaderBeforeWanted ()
{
  uint8_t                    Data[] = { 7 };
  std::vector<uint8_t>       Bytes  = { 0x03, 0x00, 0x04, 0x00 };
  const std::vector<uint8_t> Hob    = Emu::HobListBuilder ().AddGuidHob (kWanted, Data, 1).Build (false);
  Bytes.insert (Bytes.end (), Hob.begin (), Hob.end ());
  return Bytes;
}

INSTANTIATE_TEST_SUITE_P (
  Lists,
  CorruptHobListTest,
  ::testing::Values (
    CorruptCase{ "ZeroLength", { 0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0 } },
    // Its reserved half reads as a second 4-byte header, so a walk that
    // stepped by the short lengths would reach the wanted HOB.
    CorruptCase{ "ShorterThanHeader", { 0x03, 0x00, 0x04, 0x00, 0x03, 0x00, 0x04, 0x00 } },
    CorruptCase{ "ShorterThanHeaderBeforeNonZeroBytes", ShortHeaderBeforeWanted () },
    CorruptCase{ "EndHob", { 0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0 } }
  ),
  [] (const ::testing::TestParamInfo<CorruptCase> &Info) { return std::string (Info.param.Name); }
);

// A GUID HOB too short to hold its name is passed over, and the walk goes on
// to the real HOB after it.
TEST_F (HobLibTest, ShortGuidHobNeverMatches)
{
  uint8_t             Data[] = { 7 };
  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ().AddRaw (ShortGuidHob ()).AddGuidHob (kWanted, Data, 1);
  uint8_t *List = Install (Hobs.Build ());
  EXPECT_EQ (GetFirstGuidHob (&kWanted), List + 56 + 16);
}

struct BoundCase {
  const char          *Name;
  std::vector<uint8_t> Bytes;    // after the PHIT HOB; the list has no end HOB of the builder's
  size_t               PhitEnd;  // the end the PHIT HOB records, as an offset into the list
  size_t               FoundAt;  // 0: nothing found
};

void
PrintTo (const BoundCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class HobListEndTest : public HobLibTest, public ::testing::WithParamInterface<BoundCase> {};

// Every walk also ends at the end of the list that the PHIT HOB records: a
// length that jumps past the end HOB, a HOB that runs past it and a list
// without an end HOB are not followed out of the list. A PHIT HOB whose end
// lies inside itself gives no bound.
TEST_P (HobListEndTest, WalkEndsAtThePhitEnd)
{
  const BoundCase &Case = GetParam ();
  uint8_t         *List = Install (Emu::HobListBuilder ().AddHandoff ().AddRaw (Case.Bytes).Build (false));
  const uint64_t   End  = (uint64_t)(uintptr_t)(List + Case.PhitEnd);
  std::memcpy (List + OFFSET_OF (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), &End, sizeof (End));

  EXPECT_EQ (GetFirstGuidHob (&kWanted), (Case.FoundAt == 0) ? nullptr : List + Case.FoundAt);
  EXPECT_EQ (GetNextGuidHob (&kWanted, List + 56), (Case.FoundAt == 0) ? nullptr : List + Case.FoundAt);
}

std::vector<uint8_t>
Wanted ()
{
  uint8_t Data[] = { 7 };
  return Emu::HobListBuilder ().AddGuidHob (kWanted, Data, 1).Build (false);
}

std::vector<uint8_t>
Cat (std::initializer_list<std::vector<uint8_t>> Parts)
{
  std::vector<uint8_t> Out;
  for (const auto &Part : Parts) {
    Out.insert (Out.end (), Part.begin (), Part.end ());
  }
  return Out;
}

const std::vector<uint8_t> kEnd = { 0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0 };

INSTANTIATE_TEST_SUITE_P (
  Lists,
  HobListEndTest,
  ::testing::Values (
    BoundCase{ "WantedBeforeEnd", Cat ({ Wanted (), kEnd }), 56 + 32, 56 },
    BoundCase{ "LengthJumpsPastEndHob", Cat ({ { 0x03, 0x00, 0x10, 0x00, 0, 0, 0, 0 }, kEnd, Wanted (), kEnd }), 56 + 8, 0 },
    BoundCase{ "WantedRunsPastEnd", Wanted (), 56 + 24, 0 },
    BoundCase{ "NoEndHob", Emu::HobListBuilder ().AddGuidHob (kOther, std::vector<uint8_t> (8, 0)).Build (false), 56 + 32, 0 },
    BoundCase{ "EndInsidePhitGivesNoBound", Cat ({ Wanted (), kEnd }), 8, 56 }
  ),
  [] (const ::testing::TestParamInfo<BoundCase> &Info) { return std::string (Info.param.Name); }
);

// A 16-byte GUID HOB holds the first half of a name whose second half is
// the next HOB's header (a valid 32-byte GUID HOB of another name): the
// short HOB never matches, though the 16 bytes from its name field would.
TEST_F (HobLibTest, ShortGuidHobNeverMatchesAcrossItsEnd)
{
  const EFI_GUID       Bait  = Emu::MakeGuid (0x11111111, 0x2222, 0x3333, { 0x04, 0x00, 0x20, 0x00, 0, 0, 0, 0 });
  std::vector<uint8_t> Short = { 0x04, 0x00, 0x10, 0x00, 0, 0, 0, 0 };
  const uint8_t       *Name  = (const uint8_t *)&Bait;
  Short.insert (Short.end (), Name, Name + 8);
  uint8_t             Data[8] = { 1 };
  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ().AddRaw (Short).AddGuidHob (kOther, Data, 8);
  uint8_t *List = Install (Hobs.Build ());

  ASSERT_EQ (std::memcmp (List + 56 + 8, &Bait, sizeof (Bait)), 0);
  EXPECT_EQ (GetFirstGuidHob (&Bait), nullptr);
  EXPECT_EQ (GetFirstGuidHob (&kOther), List + 56 + 16);
}

// Without a HOB-list entry the constructor reports the failed lookup and
// the null list through the assertion path, and still returns success.
TEST_F (HobLibTest, MissingHobListAsserted)
{
  CxlTest::UseMachineTables (Machine, nullptr);
  EXPECT_EQ (HobLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);
  EXPECT_EQ (mHobList, nullptr);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 2u);
}

}  // namespace
