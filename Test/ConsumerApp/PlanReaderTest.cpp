/** @file
  The plan reader: every check of \CXLPLAN.BIN at its boundary, each row a
  plan's bytes and the exact report line it must give.
**/
#include "ConsumerAppDoubles.h"

#include "ConsumerApp.h"

#include <CxlRunPlan.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace ConsumerAppDoubles;

struct Record {
  uint32_t             Type;
  std::vector<uint8_t> Data;
  bool                 Padded = true;  ///< false: the padding to 8 is left out
};

void
Put32 (std::vector<uint8_t> &Bytes, uint32_t Value)
{
  for (int I = 0; I < 4; I++) {
    Bytes.push_back (uint8_t (Value >> (8 * I)));
  }
}

/// A plan as the tool writes it: header, then each record's header, data and padding.
std::vector<uint8_t>
PlanBytes (const std::vector<Record> &Records, const char *Signature = "CXLPLAN1", uint32_t Version = 1, int64_t Count = -1)
{
  std::vector<uint8_t> Bytes (Signature, Signature + 8);
  Put32 (Bytes, Version);
  Put32 (Bytes, (Count < 0) ? uint32_t (Records.size ()) : uint32_t (Count));
  for (const Record &R : Records) {
    Put32 (Bytes, R.Type);
    Put32 (Bytes, uint32_t (R.Data.size ()));
    Bytes.insert (Bytes.end (), R.Data.begin (), R.Data.end ());
    while (R.Padded && (Bytes.size () % 8 != 0)) {
      Bytes.push_back (0);
    }
  }
  return Bytes;
}

std::vector<uint8_t>
Fill (std::size_t Count)
{
  return std::vector<uint8_t> (Count, 0x5A);
}

std::string
Corrupt (const std::string &Message)
{
  return R"({"event":"error","stage":"plan","status":"0x800000000000000a","message":")" + Message + "\"}\n";
}

struct Case {
  const char          *Name;
  std::vector<uint8_t> Plan;
  EFI_STATUS           Status;
  std::string          Line;
};

std::ostream &
operator<< (std::ostream &Out, const Case &C)
{
  return Out << C.Name;
}

const Case Cases[] = {
  { "no records", PlanBytes ({}), EFI_SUCCESS, R"({"event":"plan","records":0,"hobs":0,"cmos":0})"
                                               "\n" },
  { "each kind at its smallest, the last unpadded",
    PlanBytes ({ { CXL_RUN_PLAN_HOB, {} }, { CXL_RUN_PLAN_CMOS, Fill (2) }, { CXL_RUN_PLAN_DEBUG_SINK, Fill (4) }, { CXL_RUN_PLAN_SYSTEM_INFO, {} }, { CXL_RUN_PLAN_QTG_QUERY, Fill (16) }, { CXL_RUN_PLAN_SET_DEBUG_MASK, Fill (8) }, { CXL_RUN_PLAN_LOAD_TWICE, {} }, { CXL_RUN_PLAN_HOST_DATA, {} }, { CXL_RUN_PLAN_HOB, Fill (29), false } }),
    EFI_SUCCESS, R"({"event":"plan","records":9,"hobs":2,"cmos":1})"
                 "\n" },
  { "15 bytes", std::vector<uint8_t> (15, 0), EFI_VOLUME_CORRUPTED, Corrupt ("plan is 15 bytes, shorter than its header") },
  { "another signature", PlanBytes ({}, "CXLPLAN2"), EFI_VOLUME_CORRUPTED, Corrupt ("plan signature is not CXLPLAN1") },
  { "version 2", PlanBytes ({}, "CXLPLAN1", 2), EFI_INCOMPATIBLE_VERSION,
    R"({"event":"error","stage":"plan","status":"0x8000000000000019","message":"plan version 2, expected 1"})"
    "\n" },
  // 16 bytes past the header hold at most two record headers.
  { "three records claimed in room for two", PlanBytes ({ { CXL_RUN_PLAN_LOAD_TWICE, {} }, { CXL_RUN_PLAN_LOAD_TWICE, {} } }, "CXLPLAN1", 1, 3),
    EFI_VOLUME_CORRUPTED, Corrupt ("plan claims 3 records, more than its 32 bytes can hold") },
  { "data one byte past the end", [] {
     std::vector<uint8_t> Bytes = PlanBytes ({ { CXL_RUN_PLAN_HOB, Fill (9), false } });
     Bytes.pop_back ();
     return Bytes;
   }(),
    EFI_VOLUME_CORRUPTED, Corrupt ("record 0 (type 1) data of 9 bytes lies past the end of the plan") },
  // The first record's missing padding puts the second header past the end.
  { "unpadded record followed by another", [] {
     std::vector<uint8_t> Bytes = PlanBytes ({ { CXL_RUN_PLAN_HOB, Fill (13), false } }, "CXLPLAN1", 1, 2);
     return Bytes;
   }(),
    EFI_VOLUME_CORRUPTED, Corrupt ("record 1 header lies past the end of the plan") },
  { "type 0", PlanBytes ({ { 0, {} } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 0 has unknown type 0") },
  { "type 12", PlanBytes ({ { 12, Fill (8) } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 0 has unknown type 12") },
  { "linux without a command line", PlanBytes ({ { CXL_RUN_PLAN_BOOT_LINUX, {} } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 0 (type 11) has 0 data bytes, needs 1") },
  { "windows from the firmware with 1 byte", PlanBytes ({ { CXL_RUN_PLAN_CEDT_FROM_FIRMWARE, Fill (1) } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 0 (type 10) has 1 data bytes, needs 2") },
  { "CMOS with 1 byte", PlanBytes ({ { CXL_RUN_PLAN_CMOS, Fill (1) } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 0 (type 2) has 1 data bytes, needs 2") },
  { "sink with 3 bytes", PlanBytes ({ { CXL_RUN_PLAN_DEBUG_SINK, Fill (3) } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 0 (type 3) has 3 data bytes, needs 4") },
  { "QTG query with 15 bytes", PlanBytes ({ { CXL_RUN_PLAN_LOAD_TWICE, {} }, { CXL_RUN_PLAN_QTG_QUERY, Fill (15) } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 1 (type 5) has 15 data bytes, needs 16") },
  { "new mask with 7 bytes", PlanBytes ({ { CXL_RUN_PLAN_SET_DEBUG_MASK, Fill (7) } }), EFI_VOLUME_CORRUPTED, Corrupt ("record 0 (type 6) has 7 data bytes, needs 8") },
};

class PlanReader : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown () override { Reset (); }
};

// The plan line counts records, HOBs and CMOS bytes; a plan that breaks a rule gives one error line naming it, on every channel.
TEST_P (PlanReader, ReportsThePlanOrWhatIsWrongWithIt)
{
  const Case &C    = GetParam ();
  gFile            = C.Plan;
  CONSUMER_RUN Run = {};
  EXPECT_EQ (ReadPlan (Run), C.Status);
  EXPECT_EQ (gFilesAsked, (std::vector<std::string>{ "\\CXLPLAN.BIN" }));
  EXPECT_EQ (gChannelText[0], C.Line);
  EXPECT_EQ (gChannelText[1], C.Line);
}

INSTANTIATE_TEST_SUITE_P (Plans, PlanReader, ::testing::ValuesIn (Cases));

class PlanReaderRecords : public ::testing::Test {
 protected:
  void TearDown () override { Reset (); }
};

// Each record keeps its type, its length and a pointer to its data in the file, padding skipped.
TEST_F (PlanReaderRecords, PointIntoTheFile)
{
  gFile            = PlanBytes ({ { CXL_RUN_PLAN_CMOS, { 0x7A, 0x40 } }, { CXL_RUN_PLAN_HOB, Fill (24) }, { CXL_RUN_PLAN_TIME_AGAINST_NOOP, {} } });
  CONSUMER_RUN Run = {};
  ASSERT_EQ (ReadPlan (Run), EFI_SUCCESS);
  ASSERT_EQ (Run.Plan.RecordCount, 3u);
  ASSERT_NE (Run.Plan.Records, nullptr);
  EXPECT_EQ (Run.Plan.HobBytes, 24u);
  const uint8_t *File = Run.PlanFile.Data;
  ASSERT_NE (File, nullptr);
  EXPECT_EQ (Run.Plan.Records[0].Type, uint32_t (CXL_RUN_PLAN_CMOS));
  ASSERT_EQ (Run.Plan.Records[0].Data, File + 24);
  EXPECT_EQ (Run.Plan.Records[0].Data[0], 0x7A);
  EXPECT_EQ (Run.Plan.Records[1].Length, 24u);
  EXPECT_EQ (Run.Plan.Records[1].Data, File + 40);
  EXPECT_EQ (Run.Plan.Records[2].Data, File + 72);
  EXPECT_TRUE (PlanHas (Run.Plan, CXL_RUN_PLAN_TIME_AGAINST_NOOP));
  EXPECT_FALSE (PlanHas (Run.Plan, CXL_RUN_PLAN_LOAD_TWICE));
}

// Of several records of one type, PlanFirst finds the first in file order and
// PlanLast the last; a type the plan lacks gives neither.
TEST_F (PlanReaderRecords, FirstAndLastOfAType)
{
  gFile            = PlanBytes ({ { CXL_RUN_PLAN_CMOS, { 0x7A, 0x01 } }, { CXL_RUN_PLAN_HOB, Fill (8) }, { CXL_RUN_PLAN_CMOS, { 0x7B, 0x02 } }, { CXL_RUN_PLAN_CMOS, { 0x7C, 0x03 } } });
  CONSUMER_RUN Run = {};
  ASSERT_EQ (ReadPlan (Run), EFI_SUCCESS);
  EXPECT_EQ (PlanFirst (Run.Plan, CXL_RUN_PLAN_CMOS), &Run.Plan.Records[0]);
  EXPECT_EQ (PlanLast (Run.Plan, CXL_RUN_PLAN_CMOS), &Run.Plan.Records[3]);
  EXPECT_EQ (PlanFirst (Run.Plan, CXL_RUN_PLAN_HOB), &Run.Plan.Records[1]);
  EXPECT_EQ (PlanLast (Run.Plan, CXL_RUN_PLAN_HOB), &Run.Plan.Records[1]);
  EXPECT_EQ (PlanFirst (Run.Plan, CXL_RUN_PLAN_LOAD_TWICE), nullptr);
  EXPECT_EQ (PlanLast (Run.Plan, CXL_RUN_PLAN_LOAD_TWICE), nullptr);
}

// A plan file that cannot be read gives no plan line: the reading reported it already.
TEST_F (PlanReaderRecords, UnreadableFileStopsBeforeTheLine)
{
  gFileStatus      = EFI_NOT_FOUND;
  CONSUMER_RUN Run = {};
  EXPECT_EQ (ReadPlan (Run), EFI_NOT_FOUND);
  EXPECT_EQ (gChannelText[0], "");
}

}  // namespace
