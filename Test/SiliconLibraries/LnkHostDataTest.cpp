/** @file
  The socket-interconnect host-data protocol: reused when present, otherwise
  built from the three HOBs into 3 pages below 4 GiB and installed; every
  failure leaves nothing allocated or installed.
**/
#include "SiliconFixture.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

#include <cstring>

extern "C" {
#include <Library/LnkHostDataLib.h>
}

namespace {

const EFI_GUID *kHobGuids[3] = { &gLnkHostDataHob1Guid, &gLnkHostDataHob2Guid, &gLnkHostDataHob3Guid };

class LnkHostDataTest : public SiliconFixture {
 protected:
  // HOBs of the three sections; Skip leaves one out, ShortOne cuts one.
  static Emu::HobListBuilder HostDataHobs (int Skip = 0, int ShortOne = 0)
  {
    Emu::HobListBuilder Hobs;
    Hobs.AddHandoff ();
    for (int Number = 1; Number <= 3; Number++) {
      std::vector<uint8_t> Section = CxlTest::HostDataSection (Number);
      if (Number == ShortOne) {
        Section.resize ((Section.size () - 1) & ~(size_t)7);  // one HOB step short
      }
      if (Number != Skip) {
        Hobs.AddGuidHob (*kHobGuids[Number - 1], Section);
      }
    }
    return Hobs;
  }

  EFI_STATUS Construct () { return LnkHostDataLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()); }

  void ExpectNothingLeft ()
  {
    EXPECT_TRUE (Machine.HandlesWith (gLnkHostDataProtocolGuid).empty ());
    EXPECT_TRUE (Machine.Outstanding ().empty ());
    EXPECT_EQ (mLnkHostData, nullptr);
  }
};

// An existing instance is reused: no HOB is searched (there is no HOB list),
// nothing is allocated, success.
TEST_F (LnkHostDataTest, ExistingProtocolReused)
{
  static uint8_t Existing[16];
  Machine.InstallProtocol (nullptr, gLnkHostDataProtocolGuid, Existing);
  CxlTest::UseMachineTables (Machine, nullptr);
  EXPECT_EQ (Construct (), EFI_SUCCESS);
  EXPECT_EQ (mLnkHostData, Existing);
  EXPECT_TRUE (Machine.Outstanding ().empty ());
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

// Built from the HOBs: 3 pages of runtime-services code below 4 GiB on a new
// handle, the three sections back to back, and the pointer kept.
TEST_F (LnkHostDataTest, BuiltFromHobs)
{
  Start (HostDataHobs ());
  EXPECT_EQ (Construct (), EFI_SUCCESS);

  std::vector<EFI_HANDLE> Handles = Machine.HandlesWith (gLnkHostDataProtocolGuid);
  ASSERT_EQ (Handles.size (), 1u);
  EXPECT_NE (Handles[0], Machine.ImageHandle ());
  ASSERT_EQ (Machine.Outstanding ().size (), 1u);
  Emu::Allocation Block = Machine.Outstanding ()[0];
  EXPECT_TRUE (Block.IsPages);
  EXPECT_EQ (Block.Size, 0x3000u);
  EXPECT_EQ (Block.Type, (EFI_MEMORY_TYPE)EfiRuntimeServicesCode);
  EXPECT_LE ((uint64_t)(uintptr_t)Block.Address + Block.Size - 1, 0xFFFFFFFFull);
  EXPECT_EQ (Machine.InterfaceOn (Handles[0], gLnkHostDataProtocolGuid), Block.Address);
  EXPECT_EQ (mLnkHostData, Block.Address);

  std::vector<uint8_t> Expected;
  for (int Number = 1; Number <= 3; Number++) {
    std::vector<uint8_t> Section = CxlTest::HostDataSection (Number);
    Expected.insert (Expected.end (), Section.begin (), Section.end ());
  }
  ASSERT_EQ (Expected.size (), 11827u);
  EXPECT_EQ (std::memcmp (Block.Address, Expected.data (), Expected.size ()), 0);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

// With two HOBs of one name, the first supplies the section.
TEST_F (LnkHostDataTest, FirstHobOfNameUsed)
{
  Emu::HobListBuilder Hobs = HostDataHobs ();
  Hobs.AddGuidHob (gLnkHostDataHob2Guid, std::vector<uint8_t> (10680, 0xEE));
  Start (Hobs);
  ASSERT_EQ (Construct (), EFI_SUCCESS);
  EXPECT_EQ (std::memcmp ((uint8_t *)mLnkHostData + 504, CxlTest::HostDataSection (2).data (), 10680), 0);
}

class MissingHobTest : public LnkHostDataTest, public ::testing::WithParamInterface<int> {};

// A missing HOB is asserted; then nothing is read, allocated or installed,
// and the constructor returns EFI_NOT_FOUND.
TEST_P (MissingHobTest, NothingBuilt)
{
  Start (HostDataHobs (GetParam ()));
  EXPECT_EQ (Construct (), EFI_NOT_FOUND);
  EXPECT_EQ (Assertions (), std::vector<std::string>{ "GuidHob != ((void *) 0)" });
  ExpectNothingLeft ();
}

INSTANTIATE_TEST_SUITE_P (Sections, MissingHobTest, ::testing::Values (1, 2, 3));

class ShortHobTest : public LnkHostDataTest, public ::testing::WithParamInterface<int> {};

// A HOB whose length leaves less than its section is never read past its
// end: an error line names it, and it counts as missing.
TEST_P (ShortHobTest, TreatedAsMissing)
{
  int Number = GetParam ();
  Start (HostDataHobs (0, Number));
  EXPECT_EQ (Construct (), EFI_NOT_FOUND);
  static const char *Lines[] = {
    "[LnkHostDataLib] ERROR: host-data HOB 3C1526FF-D33E-4BA8-970D-4B9F289250A5 is 520 bytes, too short for its 504-byte section\r\n",
    "[LnkHostDataLib] ERROR: host-data HOB 7080648F-430E-430C-BC7A-6625D4583B74 is 10696 bytes, too short for its 10680-byte section\r\n",
    "[LnkHostDataLib] ERROR: host-data HOB AC45D3D6-A36E-43A6-AD17-0A45BB47BED6 is 664 bytes, too short for its 643-byte section\r\n",
  };
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ Lines[Number - 1] });
  EXPECT_EQ (Assertions (), std::vector<std::string>{ "GuidHob != ((void *) 0)" });
  ExpectNothingLeft ();
}

INSTANTIATE_TEST_SUITE_P (Sections, ShortHobTest, ::testing::Values (1, 2, 3));

struct ExactSection3Case {
  const char *Name;
  size_t      PayloadSize;  // the section-3 HOB's length is 24 + this, unpadded
  const char *Line;         // nullptr: accepted
};

class ExactSection3Test : public LnkHostDataTest, public ::testing::WithParamInterface<ExactSection3Case> {};

// The section-3 HOB with no padding: a payload of exactly 643 bytes is taken
// whole, one byte less is refused before it is read. The boot services are
// called in the constructor's order, and only the first lookup on a refusal.
TEST_P (ExactSection3Test, AcceptedAtItsSizeRefusedOneShort)
{
  const ExactSection3Case &Case    = GetParam ();
  std::vector<uint8_t>     Section = CxlTest::HostDataSection (3);
  Section.resize (Case.PayloadSize);
  // Sections 1 and 2 come first, so no lookup walks past the unpadded HOB.
  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ();
  Hobs.AddGuidHob (gLnkHostDataHob1Guid, CxlTest::HostDataSection (1));
  Hobs.AddGuidHob (gLnkHostDataHob2Guid, CxlTest::HostDataSection (2));
  Hobs.AddRaw (Emu::ExactGuidHob (gLnkHostDataHob3Guid, Section));
  Start (Hobs);
  const size_t CallsBefore = Machine.Calls ().size ();

  EFI_STATUS               Status = Construct ();
  std::vector<std::string> Calls;
  for (size_t Index = CallsBefore; Index < Machine.Calls ().size (); Index++) {
    Calls.push_back (Machine.Calls ()[Index].Name);
  }

  if (Case.Line != nullptr) {
    EXPECT_EQ (Status, EFI_NOT_FOUND);
    EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ Case.Line });
    EXPECT_EQ (Assertions (), std::vector<std::string>{ "GuidHob != ((void *) 0)" });
    EXPECT_EQ (Calls, std::vector<std::string>{ "LocateProtocol" });
    ExpectNothingLeft ();
    return;
  }

  ASSERT_EQ (Status, EFI_SUCCESS);
  EXPECT_TRUE (Machine.SinkWrites ().empty ());
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
  EXPECT_EQ (Calls, (std::vector<std::string>{ "LocateProtocol", "AllocatePages", "InstallProtocolInterface", "LocateProtocol" }));
  const std::vector<Emu::ServiceCall> &Log = Machine.Calls ();
  EXPECT_EQ (Log[CallsBefore].Status, EFI_NOT_FOUND);
  EXPECT_EQ (Log[CallsBefore + 1].Status, EFI_SUCCESS);
  EXPECT_EQ (Log[CallsBefore + 2].Status, EFI_SUCCESS);
  EXPECT_EQ (Log[CallsBefore + 3].Status, EFI_SUCCESS);
  ASSERT_EQ (Machine.HandlesWith (gLnkHostDataProtocolGuid).size (), 1u);
  ASSERT_NE (mLnkHostData, nullptr);
  EXPECT_EQ (std::memcmp ((const uint8_t *)mLnkHostData + 11184, Section.data (), 643), 0);
}

INSTANTIATE_TEST_SUITE_P (
  Sizes,
  ExactSection3Test,
  ::testing::Values (
    ExactSection3Case{ "Exact643", 643, nullptr },
    ExactSection3Case{ "Short642", 642,
                       "[LnkHostDataLib] ERROR: host-data HOB AC45D3D6-A36E-43A6-AD17-0A45BB47BED6 is 666 bytes, too short for its 643-byte section\r\n" }
  ),
  [] (const ::testing::TestParamInfo<ExactSection3Case> &Info) { return std::string (Info.param.Name); }
);

// Refused pages are reported through the assertion path and returned.
TEST_F (LnkHostDataTest, PagesRefused)
{
  Start (HostDataHobs ());
  Machine.FailAllocation (1);
  EXPECT_EQ (Construct (), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ "\r\nASSERT_EFI_ERROR (Status = Out of Resources)\r\n" });
  ExpectNothingLeft ();
}

const std::string kInstallRefused = "[LnkHostDataLib] ERROR: cannot install the host-data protocol: Out of Resources\r\n";

// A refused install is reported in an error line, releases the block and
// returns the install's error, so the chain reports the missing protocol.
TEST_F (LnkHostDataTest, InstallRefusedReleasesBlock)
{
  Start (HostDataHobs ());
  Machine.FailInstall (1, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Construct (), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ kInstallRefused });
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
  ExpectNothingLeft ();
  EXPECT_EQ (Machine.Calls ().back ().Name, "FreePages");
}

// A release that fails too is asserted after the error line; the install's
// error is still what is returned.
TEST_F (LnkHostDataTest, ReleaseFailureReported)
{
  Start (HostDataHobs ());
  Machine.FailInstall (1, EFI_OUT_OF_RESOURCES);
  Machine.FailFree (1, EFI_INVALID_PARAMETER);
  EXPECT_EQ (Construct (), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (CxlTest::SinkLines (Machine), (std::vector<std::string>{ kInstallRefused, "\r\nASSERT_EFI_ERROR (Status = Invalid Parameter)\r\n" }));
  EXPECT_TRUE (Machine.HandlesWith (gLnkHostDataProtocolGuid).empty ());
}

}  // namespace
