/** @file
  The QTG SSDT's _DSM run by ACPICA's acpiexec against the driver's own
  GetQtqId for the same QTG table and input: every row boundary, the
  rounding edges, the widest values and tables, the calls it must refuse,
  its Debug line, and a few hundred random tables. Each case runs on a DSDT
  of revision 1 (32-bit AML integers, as QEMU's DSDT) and of revision 2.
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "QtgSsdtAcpiexec.h"

namespace {

using CxlTest::AcpiexecBatch;
using CxlTest::DriverQtgAnswers;
using CxlTest::DsmArguments;
using CxlTest::DsmResult;
using CxlTest::InputPackage;
using CxlTest::kQtgDsmUuid;
using CxlTest::QtgInput;

/// 255 groups of 100 .. 2640 MB/s, shuffled (as the driver's own 255-entry test).
std::vector<uint32_t>
FullTable ()
{
  std::vector<uint32_t> Table;
  for (uint32_t Index = 0; Index < 255; Index++) {
    Table.push_back (100 + ((Index * 73) % 255) * 10);
  }

  return Table;
}

/// One query of the OS: the answer must be the driver's.
struct QueryCase {
  const char           *Name;
  std::vector<uint32_t> Bandwidths;
  QtgInput              Input;
};

const std::vector<QueryCase> kQueries = {
  { "EqualBandwidth100Percent", { 1000 }, { 418000, 488000, 200, 1000 } },
  { "RoundsDown1009", { 1000 }, { 1, 2, 3, 1009 } },
  { "Fails1010", { 1000 }, { 1, 2, 3, 1010 } },
  { "OneBelowEqual", { 1000 }, { 1, 2, 3, 999 } },
  { "WriteBandwidthZeroPassesAll", { 5, 7, 9 }, { 1, 2, 3, 0 } },
  { "TwoOfThree", { 4000, 1000, 500 }, { 418000, 488000, 200, 1000 } },
  { "NoRowPasses", { 100, 200, 300 }, { 1, 2, 3, 1000 } },
  { "ZeroBandwidthRowSkipped", { 0, 1000, 0 }, { 1, 2, 3, 0 } },
  { "ZeroBandwidthRowNoOther", { 0 }, { 1, 2, 3, 0 } },
  { "BandwidthOneFits", { 1 }, { 1, 2, 3, 1 } },
  { "BandwidthOneTooSmall", { 1 }, { 1, 2, 3, 2 } },
  // 656 * 100 / 1 = 65600: past 16 bits.
  { "QuotientBeyond16Bits", { 1 }, { 1, 2, 3, 656 } },
  // 42949673 * 100 passes 2^32: in 32 bits it would wrap to 4 and pass.
  { "ProductBeyond32Bits", { 1000 }, { 1, 2, 3, 42949673 } },
  // 4e9 and its last passing value (100.99.. percent) and the first failing one.
  { "Near2To32LastPassing", { 4000000000u }, { 1, 2, 3, 4039999999u } },
  { "Near2To32FirstFailing", { 4000000000u }, { 1, 2, 3, 4040000000u } },
  { "AllOnesFitsExactly", { 0xFFFFFFFF }, { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF } },
  { "AllOnesOverOneLess", { 0xFFFFFFFE, 0xFFFFFFFF, 1 }, { 0, 0, 0, 0xFFFFFFFF } },
  { "MaxWriteOverSmall", { 100, 0x7FFFFFFF }, { 0, 0, 0, 0xFFFFFFFF } },
  { "FullTableSomePass", FullTable (), { 1, 2, 3, 1200 } },
  { "FullTableAllPass", FullTable (), { 1, 2, 3, 0 } },
  { "FullTableNonePass", FullTable (), { 1, 2, 3, 2667 } },
  { "FullTableWidest", std::vector<uint32_t> (255, 0xFFFFFFFF), { 1, 2, 3, 0xFFFFFFFF } },
  { "EmptyTable", {}, { 1, 2, 3, 0 } },
  // The table's package at the last length of a one-byte PkgLength (63) and
  // the first of a two-byte one.
  { "TablePkgLengthOneByte", std::vector<uint32_t> (61, 1), { 1, 2, 3, 1 } },
  { "TablePkgLengthTwoBytes", std::vector<uint32_t> (62, 1), { 1, 2, 3, 1 } },
};

class QtgSsdtAcpiexecTest : public ::testing::TestWithParam<uint8_t> {};

// Every row's _DSM answer, read from acpiexec, is the driver's
// "{max id, {ids}}", and its one Debug line carries the input and the ids.
TEST_P (QtgSsdtAcpiexecTest, AnswersAsTheDriver)
{
  AcpiexecBatch                      Batch (GetParam ());
  std::vector<CxlTest::DriverAnswer> Expected;
  for (const QueryCase &Case : kQueries) {
    Batch.Add (CxlTest::BuildQtgSsdt (Case.Bandwidths), DsmArguments (kQtgDsmUuid, 1, 1, InputPackage (Case.Input)));
    std::vector<CxlTest::DriverAnswer> Answer = DriverQtgAnswers (Case.Bandwidths, { Case.Input });
    ASSERT_EQ (Answer.size (), 1u);
    Expected.push_back (Answer[0]);
  }

  std::string            Output;
  std::vector<DsmResult> Results = Batch.Run (&Output);
  ASSERT_EQ (Results.size (), kQueries.size ());
  EXPECT_EQ (Output.find ("Error"), std::string::npos) << Output;
  for (size_t Index = 0; Index < kQueries.size (); Index++) {
    const QueryCase &Case = kQueries[Index];
    std::printf ("  %-28s WB %-10u acpiexec %-22s driver %s\n", Case.Name, Case.Input.WriteBandwidth, Results[Index].Answer.substr (0, 22).c_str (), Expected[Index].Answer.substr (0, 22).c_str ());
    EXPECT_EQ (Results[Index].Answer, Expected[Index].Answer) << Case.Name;
    EXPECT_EQ (Results[Index].DebugLines, std::vector<std::string>{ Expected[Index].DebugLine }) << Case.Name;
  }
}

// The line of the example a kernel with acpi.aml_debug_output=1 logs.
TEST_P (QtgSsdtAcpiexecTest, DebugLine)
{
  AcpiexecBatch Batch (GetParam ());
  Batch.Add (CxlTest::BuildQtgSsdt ({ 100, 200, 400 }), DsmArguments (kQtgDsmUuid, 1, 1, "[418000 488000 200 100]"));
  std::string            Output;
  std::vector<DsmResult> Results = Batch.Run (&Output);
  ASSERT_EQ (Results.size (), 1u);
  EXPECT_EQ (Results[0].Answer, "{2, {2, 1, 0}}");
  EXPECT_EQ (Results[0].DebugLines, std::vector<std::string>{ "CXLM _DSM RL 418000 WL 488000 RB 200 WB 100 ids 2 1 0" });
  EXPECT_NE (Output.find ("ACPI Debug:  \"CXLM _DSM RL 418000 WL 488000 RB 200 WB 100 ids 2 1 0\"\n"), std::string::npos) << Output;
}

/// A call the _DSM answers without the rule.
struct RefusalCase {
  const char          *Name;
  std::vector<uint8_t> Uuid;
  std::string          Revision;
  std::string          Function;
  std::string          Arg3;
  const char          *Answer;
};

std::vector<uint8_t>
OtherUuid ()
{
  std::vector<uint8_t> Uuid = kQtgDsmUuid;
  Uuid[15] ^= 1;
  return Uuid;
}

// Function 0 lists functions 0 and 1; another UUID, revision or function,
// or an Arg3 that is not four integers, gets Buffer {0}, with no Debug line.
TEST_P (QtgSsdtAcpiexecTest, OtherCalls)
{
  const std::vector<RefusalCase> Cases = {
    { "Function0", kQtgDsmUuid, "1", "0", "[0 0 0 0]", "Buffer {03}" },
    { "OtherUuid", OtherUuid (), "1", "1", "[1 2 3 4]", "Buffer {00}" },
    { "OtherUuidFunction0", OtherUuid (), "1", "0", "[1 2 3 4]", "Buffer {00}" },
    { "Revision0", kQtgDsmUuid, "0", "1", "[1 2 3 4]", "Buffer {00}" },
    { "Revision2", kQtgDsmUuid, "2", "1", "[1 2 3 4]", "Buffer {00}" },
    { "Revision2Function0", kQtgDsmUuid, "2", "0", "[1 2 3 4]", "Buffer {00}" },
    { "Function2", kQtgDsmUuid, "1", "2", "[1 2 3 4]", "Buffer {00}" },
    { "FunctionHuge", kQtgDsmUuid, "1", "0xFFFFFFFF", "[1 2 3 4]", "Buffer {00}" },
    { "Arg3ThreeElements", kQtgDsmUuid, "1", "1", "[1 2 3]", "Buffer {00}" },
    { "Arg3Empty", kQtgDsmUuid, "1", "1", "[]", "Buffer {00}" },
    { "Arg3String", kQtgDsmUuid, "1", "1", "[1 2 3 \"4\"]", "Buffer {00}" },
    { "Arg3FirstString", kQtgDsmUuid, "1", "1", "[\"x\" 2 3 4]", "Buffer {00}" },
    { "Arg3Buffer", kQtgDsmUuid, "1", "1", "[1 2 3 (04)]", "Buffer {00}" },
  };
  AcpiexecBatch Batch (GetParam ());
  for (const RefusalCase &Case : Cases) {
    Batch.Add (CxlTest::BuildQtgSsdt ({ 4000, 1000, 500 }), CxlTest::BufferArgument (Case.Uuid) + " " + Case.Revision + " " + Case.Function + " " + Case.Arg3);
  }

  std::vector<DsmResult> Results = Batch.Run ();
  ASSERT_EQ (Results.size (), Cases.size ());
  for (size_t Index = 0; Index < Cases.size (); Index++) {
    EXPECT_EQ (Results[Index].Answer, Cases[Index].Answer) << Cases[Index].Name;
    EXPECT_TRUE (Results[Index].DebugLines.empty ()) << Cases[Index].Name;
  }
}

// Random tables and inputs from a fixed seed, 300 calls in one batch: every
// answer and Debug line is the driver's. Values cluster where the rule
// turns: 0, 1, an entry's last passing write bandwidth and the next, and the
// top of the 32-bit range; the answers include empty and long id lists.
TEST_P (QtgSsdtAcpiexecTest, RandomTablesAsTheDriver)
{
  std::mt19937                            Random (20270103u + GetParam ());
  std::uniform_int_distribution<uint32_t> Any (0, 0xFFFFFFFF);
  auto                                    Pick      = [&] (uint32_t Limit) { return std::uniform_int_distribution<uint32_t> (0, Limit) (Random); };
  auto                                    Bandwidth = [&] () -> uint32_t {
    switch (Pick (5)) {
      case 0:
        return 0;
      case 1:
        return Pick (3);
      case 2:
        return 0xFFFFFFFF - Pick (3);
      case 3:
        return Pick (100000);
      default:
        return Any (Random);
    }
  };

  const int                          kTables          = 60;
  const int                          kQueriesPerTable = 5;
  AcpiexecBatch                      Batch (GetParam ());
  std::vector<CxlTest::DriverAnswer> Expected;
  for (int TableIndex = 0; TableIndex < kTables; TableIndex++) {
    std::vector<uint32_t> Table (Pick (4) == 0 ? Pick (255) : Pick (8));
    for (uint32_t &Entry : Table) {
      Entry = Bandwidth ();
    }

    std::vector<QtgInput> Inputs;
    for (int Query = 0; Query < kQueriesPerTable; Query++) {
      uint32_t Write = Bandwidth ();
      if (!Table.empty () && (Pick (1) == 0)) {
        // At an entry's edge: the largest WB with WB * 100 / BW <= 100, or one more.
        uint64_t Entry = Table[Pick ((uint32_t)Table.size () - 1)];
        uint64_t Edge  = ((Entry == 0) ? 0 : Entry + (Entry - 1) / 100) + Pick (1);
        Write          = (Edge > 0xFFFFFFFF) ? 0xFFFFFFFF : (uint32_t)Edge;
      }

      Inputs.push_back ({ Any (Random), Any (Random), Any (Random), Write });
    }

    std::vector<uint8_t>               Ssdt    = CxlTest::BuildQtgSsdt (Table);
    std::vector<CxlTest::DriverAnswer> Answers = DriverQtgAnswers (Table, Inputs);
    ASSERT_EQ (Answers.size (), Inputs.size ());
    for (size_t Query = 0; Query < Inputs.size (); Query++) {
      Batch.Add (Ssdt, DsmArguments (kQtgDsmUuid, 1, 1, InputPackage (Inputs[Query])));
      Expected.push_back (Answers[Query]);
    }
  }

  std::string            Output;
  std::vector<DsmResult> Results = Batch.Run (&Output);
  ASSERT_EQ (Results.size (), Expected.size ());
  EXPECT_EQ (Output.find ("Error"), std::string::npos) << "acpiexec reported an error";
  size_t Mismatches = 0, Empty = 0, Long = 0;
  for (size_t Index = 0; Index < Expected.size (); Index++) {
    Empty += (Expected[Index].Answer.find (", {}}") != std::string::npos);
    Long += (std::count (Expected[Index].Answer.begin (), Expected[Index].Answer.end (), ',') > 10);
    if ((Results[Index].Answer != Expected[Index].Answer) || (Results[Index].DebugLines != std::vector<std::string>{ Expected[Index].DebugLine })) {
      Mismatches++;
      ADD_FAILURE () << "call " << Index << ": acpiexec " << Results[Index].Answer << ", driver " << Expected[Index].Answer << "; Debug "
                     << (Results[Index].DebugLines.empty () ? std::string ("none") : Results[Index].DebugLines[0]) << ", wanted " << Expected[Index].DebugLine;
      if (Mismatches == 5) {
        break;
      }
    }
  }

  EXPECT_GT (Empty, 30u);
  EXPECT_GT (Long, 10u);
}

INSTANTIATE_TEST_SUITE_P (
  Dsdt,
  QtgSsdtAcpiexecTest,
  ::testing::Values (1, 2),
  [] (const ::testing::TestParamInfo<uint8_t> &Info) { return "Revision" + std::to_string (Info.param); }
);

}  // namespace
