/** @file
  The run plan's bytes for a small description, written out here from the
  layouts (offsets and GUID bytes as literals), not from the tool's code.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Description/PlatformDescription.h>
#include <RunPlan/RunPlan.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using CxlPlatformTool::BuildRunPlan;
using CxlPlatformTool::ParsePlatformDescription;
using Bytes = std::vector<uint8_t>;

namespace {

// Record offsets in the CEDT payload: record r at 6914 r, its count at +97,
// slot k at +98 + 71 k; the QTG count at 27895, the table at 27896.
constexpr std::size_t RecordSize = 6914;
constexpr std::size_t CountAt    = 97;
constexpr std::size_t SlotsAt    = 98;
constexpr std::size_t SlotSize   = 71;
constexpr std::size_t QtgCountAt = 27895;
constexpr std::size_t QtgTableAt = 27896;

const Bytes TimerGuid        = { 0xf6, 0x54, 0xca, 0x3f, 0xa2, 0xe1, 0x20, 0x4b, 0xbe, 0x76, 0x92, 0x6b, 0x4b, 0x48, 0xbf, 0xaa };
const Bytes GenericLevelGuid = { 0x4f, 0xc2, 0xd1, 0x59, 0xf1, 0x50, 0x1a, 0x40, 0xb1, 0x01, 0xf3, 0x3e, 0x0d, 0xae, 0xd4, 0x43 };
const Bytes ErrorLevelGuid   = { 0xe4, 0x73, 0x3a, 0x82, 0x7e, 0x4d, 0x84, 0x40, 0xaf, 0xad, 0xe7, 0x22, 0xc8, 0x81, 0xb3, 0xa2 };
const Bytes CedtGuid         = { 0xe7, 0x43, 0xf9, 0x58, 0x51, 0xbb, 0x5f, 0x44, 0xb9, 0x81, 0xf8, 0xbe, 0xbb, 0x0a, 0x30, 0x1b };
// A6A8D25B-FAB2-411A-9877-FE9FE407C7BA and the host-data HOBs 3C1526FF-..., 7080648F-..., AC45D3D6-...
const Bytes PointerTableGuid = { 0x5b, 0xd2, 0xa8, 0xa6, 0xb2, 0xfa, 0x1a, 0x41, 0x98, 0x77, 0xfe, 0x9f, 0xe4, 0x07, 0xc7, 0xba };
const Bytes HostDataGuids[3] = {
  { 0xff, 0x26, 0x15, 0x3c, 0x3e, 0xd3, 0xa8, 0x4b, 0x97, 0x0d, 0x4b, 0x9f, 0x28, 0x92, 0x50, 0xa5 },
  { 0x8f, 0x64, 0x80, 0x70, 0x0e, 0x43, 0x0c, 0x43, 0xbc, 0x7a, 0x66, 0x25, 0xd4, 0x58, 0x3b, 0x74 },
  { 0xd6, 0xd3, 0x45, 0xac, 0x6e, 0xa3, 0xa6, 0x43, 0xad, 0x17, 0x0a, 0x45, 0xbb, 0x47, 0xbe, 0xd6 },
};

const char SmallDescription[] = R"({
  "timer_frequency_hz": "0x1122334455667788",
  "print_level": [ { "hob": "generic", "value": "0x80000040" }, { "hob": "print_error_level", "value": "0x8000000000000000" } ],
  "cmos": { "0x7D": "0x80", "0x7A": 1 },
  "cedt": {
    "records": [
      [ { "base_hpa": "0x11223344", "window_size": "0x55667788", "granularity": 5, "ways": 9, "arithmetic": 1, "qtg_id": "0xAB",
          "targets": ["0xA1B2C3D4", 2, 3, 4, 5, 6], "restrictions": "0x1234" } ],
      [],
      [ { "base_hpa": 1, "window_size": 2, "granularity": 0, "ways": 0, "arithmetic": 0, "qtg_id": 7, "targets": [9], "restrictions": 4 } ],
      []
    ],
    "qtg_table": ["0xDEADBEEF", 7]
  },
  "debug_sink": { "mask": "0x80000000" },
  "system_info": true,
  "memory_devices": [ { "name": "m", "read_latency": 1, "write_latency": 2, "read_bandwidth": 3, "write_bandwidth": 4 } ],
  "consumer": { "set_debug_mask": "0x80000040", "load_twice": true }
})";

struct PlanRecord {
  uint32_t Type;
  Bytes    Data;
};

uint64_t
Le (const Bytes &B, std::size_t At, int Count)
{
  uint64_t Value = 0;
  for (int I = Count - 1; I >= 0; I--) {
    Value = (Value << 8) | B.at (At + I);
  }
  return Value;
}

void
PutLe (Bytes &B, std::size_t At, uint64_t Value, int Count)
{
  for (int I = 0; I < Count; I++) {
    B.at (At + I) = uint8_t (Value >> (8 * I));
  }
}

Bytes
Cat (std::initializer_list<Bytes> Parts)
{
  Bytes All;
  for (const Bytes &Part : Parts) {
    All.insert (All.end (), Part.begin (), Part.end ());
  }
  return All;
}

// Reads the plan as the application would: header, then records padded to 8.
std::vector<PlanRecord>
ReadPlan (const Bytes &Plan)
{
  EXPECT_EQ (std::string (Plan.begin (), Plan.begin () + 8), "CXLPLAN1");
  EXPECT_EQ (Le (Plan, 8, 4), 1u);
  std::vector<PlanRecord> Records;
  std::size_t             At = 16;
  for (uint64_t I = 0; I < Le (Plan, 12, 4); I++) {
    uint32_t Type   = uint32_t (Le (Plan, At, 4));
    uint32_t Length = uint32_t (Le (Plan, At + 4, 4));
    Records.push_back ({ Type, Bytes (Plan.begin () + At + 8, Plan.begin () + At + 8 + Length) });
    for (std::size_t Pad = At + 8 + Length; Pad % 8 != 0; Pad++) {
      EXPECT_EQ (Plan.at (Pad), 0) << "padding after record " << I;
    }
    At += 8 + ((Length + 7) / 8) * 8;
  }
  EXPECT_EQ (At, Plan.size ()) << "bytes after the last record";
  return Records;
}

std::vector<PlanRecord>
PlanOf (const std::string &Text)
{
  return ReadPlan (BuildRunPlan (ParsePlatformDescription (Text, "Platforms/small.json")));
}

// The records come in the fixed order, each with its type.
TEST (RunPlan, RecordsComeInTheFixedOrder)
{
  std::vector<uint32_t> Types;
  for (const PlanRecord &R : PlanOf (SmallDescription)) {
    Types.push_back (R.Type);
  }
  // timer, 2 print levels, CEDT, CMOS 0x7A, CMOS 0x7D, sink, system info, QTG query, Debug Mask, second load.
  EXPECT_EQ (Types, (std::vector<uint32_t>{ 1, 1, 1, 1, 2, 2, 3, 4, 5, 6, 7 }));
}

// The timer-frequency and print-level HOBs are GUID HOBs of 32 bytes with the value first.
TEST (RunPlan, SmallHobsAreExact)
{
  auto Records = PlanOf (SmallDescription);
  EXPECT_EQ (Records[0].Data, Cat ({ { 0x04, 0x00, 0x20, 0x00, 0, 0, 0, 0 }, TimerGuid, { 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11 } }));
  EXPECT_EQ (Records[1].Data, Cat ({ { 0x04, 0x00, 0x20, 0x00, 0, 0, 0, 0 }, GenericLevelGuid, { 0x40, 0x00, 0x00, 0x80, 0, 0, 0, 0 } }));
  EXPECT_EQ (Records[2].Data, Cat ({ { 0x04, 0x00, 0x20, 0x00, 0, 0, 0, 0 }, ErrorLevelGuid, { 0, 0, 0, 0, 0, 0, 0, 0x80 } }));
}

// The CEDT HOB holds each window in its record's slots and the QTG table after the fixed part; all else is zero.
TEST (RunPlan, CedtHobIsExact)
{
  auto  Records = PlanOf (SmallDescription);
  Bytes Payload (QtgTableAt + 2 * 8, 0);
  Payload[CountAt] = 1;
  std::size_t W0   = SlotsAt;
  PutLe (Payload, W0 + 0, 0x11223344, 4);
  PutLe (Payload, W0 + 4, 0x55667788, 4);
  Payload[W0 + 8]  = 5;     // granularity
  Payload[W0 + 9]  = 9;     // ways
  Payload[W0 + 10] = 1;     // arithmetic
  Payload[W0 + 11] = 0xAB;  // QTG id
  Payload[W0 + 12] = 6;     // target count
  PutLe (Payload, W0 + 13, 0xA1B2C3D4, 4);
  for (unsigned T = 1; T < 6; T++) {
    PutLe (Payload, W0 + 13 + 4 * T, T + 1, 4);
  }
  PutLe (Payload, W0 + 69, 0x1234, 2);
  Payload[2 * RecordSize + CountAt] = 1;
  std::size_t W1                    = 2 * RecordSize + SlotsAt;
  PutLe (Payload, W1 + 0, 1, 4);
  PutLe (Payload, W1 + 4, 2, 4);
  Payload[W1 + 11] = 7;
  Payload[W1 + 12] = 1;
  PutLe (Payload, W1 + 13, 9, 4);
  PutLe (Payload, W1 + 69, 4, 2);
  Payload[QtgCountAt] = 2;
  PutLe (Payload, QtgTableAt, 0xDEADBEEF, 4);
  PutLe (Payload, QtgTableAt + 8, 7, 4);

  // 24 + 27896 + 16 = 27936 = 0x6D20.
  EXPECT_EQ (Records[3].Data, Cat ({ { 0x04, 0x00, 0x20, 0x6D, 0, 0, 0, 0 }, CedtGuid, Payload }));
}

// CMOS bytes by index, the sink mask, the query, the new mask; the flag records carry no data.
TEST (RunPlan, OtherRecordsAreExact)
{
  auto Records = PlanOf (SmallDescription);
  EXPECT_EQ (Records[4].Data, (Bytes{ 0x7A, 0x01 }));
  EXPECT_EQ (Records[5].Data, (Bytes{ 0x7D, 0x80 }));
  EXPECT_EQ (Records[6].Data, (Bytes{ 0x00, 0x00, 0x00, 0x80 }));
  EXPECT_EQ (Records[7].Data, Bytes{});
  EXPECT_EQ (Records[8].Data, (Bytes{ 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 }));
  EXPECT_EQ (Records[9].Data, (Bytes{ 0x40, 0, 0, 0x80, 0, 0, 0, 0 }));
  EXPECT_EQ (Records[10].Data, Bytes{});
}

// Windows from the firmware: the CEDT HOB with empty records and the QTG
// table, and last the record saying where each of the firmware's windows goes.
TEST (RunPlan, CedtFromFirmwareIsAnEmptyHobAndItsRecord)
{
  auto Records = PlanOf (R"({ "cedt": { "from_firmware": { "record": 1, "window_records": [2, 0, 3] }, "qtg_table": [9] },
    "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 7 } ],
             "windows": [ { "size_mib": 256, "granularity": 256, "targets": ["hb"] }, { "size_mib": 256, "granularity": 256, "targets": ["hb"] },
                          { "size_mib": 256, "granularity": 256, "targets": ["hb"] } ] } })");
  ASSERT_EQ (Records.size (), 2u);
  Bytes Payload (QtgTableAt + 8, 0);
  Payload[QtgCountAt] = 1;
  Payload[QtgTableAt] = 9;
  // 24 + 27896 + 8 = 27928 = 0x6D18.
  EXPECT_EQ (Records[0].Data, Cat ({ { 0x04, 0x00, 0x18, 0x6D, 0, 0, 0, 0 }, CedtGuid, Payload }));
  EXPECT_EQ (Records[1].Type, 10u);
  EXPECT_EQ (Records[1].Data, (Bytes{ 1, 3, 2, 0, 3 }));
  // The default record 0 and no list.
  Records = PlanOf (R"({ "cedt": { "from_firmware": {}, "qtg_table": [] }, "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 7 } ] } })");
  ASSERT_EQ (Records.size (), 2u);
  EXPECT_EQ (Records[1].Data, (Bytes{ 0, 0 }));
}

// Booting Linux: the last record, type 11, whose data is the kernel's command
// line as its bytes, without a NUL; a description that does not boot has none.
TEST (RunPlan, LinuxBootIsTheLastRecord)
{
  const std::string Topology = R"("cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 7 } ] })";
  auto              Records  = PlanOf ("{ \"cmos\": { \"5\": 6 }, \"consumer\": { \"load_twice\": true }, " + Topology + ", \"linux\": true }");
  ASSERT_EQ (Records.size (), 3u);
  EXPECT_EQ (Records[2].Type, 11u);
  const std::string Line = "console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG panic=-1 quiet loglevel=4";
  EXPECT_EQ (Records[2].Data, Bytes (Line.begin (), Line.end ()));
  EXPECT_EQ (Records[2].Data.size (), 68u);  // 68 bytes, padded to 72 (ReadPlan checks the padding)
  EXPECT_EQ (CxlPlatformTool::CountRunPlan (ParsePlatformDescription ("{ " + Topology + ", \"linux\": true }", "Platforms/l.json")).Records, 1u);
  for (const char *Off : { "", ", \"linux\": false" }) {
    EXPECT_TRUE (PlanOf ("{ " + Topology + Off + " }").empty ()) << Off;
  }
}

// Without a timer frequency, print levels, CEDT or consumer actions the plan is only what is left.
TEST (RunPlan, AbsentPartsLeaveNoRecords)
{
  auto Records = PlanOf (R"({ "cmos": { "5": 6 } })");
  ASSERT_EQ (Records.size (), 1u);
  EXPECT_EQ (Records[0].Type, 2u);
  EXPECT_EQ (Records[0].Data, (Bytes{ 5, 6 }));
}

struct RawRow {
  const char                          *Name;
  std::string                          Raw;
  std::function<void (Bytes &Payload)> Expect;  ///< changes the undamaged payload into the expected one
  unsigned                             HobLength;
};

void
PrintTo (const RawRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// One window in records 0 and 2 each, one QTG entry: a 27928-byte HOB when undamaged.
const char RawBase[] = R"({ "cedt": { "records": [
  [ { "base_hpa": 1, "window_size": 1, "granularity": 0, "ways": 0, "arithmetic": 0, "qtg_id": 0, "targets": [1], "restrictions": 0 } ], [],
  [ { "base_hpa": 2, "window_size": 1, "granularity": 0, "ways": 0, "arithmetic": 0, "qtg_id": 0, "targets": [2], "restrictions": 0 } ], [] ],
  "qtg_table": [50], "raw": RAW } })";

const RawRow RawRows[] = {
  { "RecordCounts", R"({ "record_counts": [97, 0, 0, 5] })",
    [] (Bytes &P) { P[CountAt] = 97; P[2 * RecordSize + CountAt] = 0; P[3 * RecordSize + CountAt] = 5; }, 27928 },
  { "TargetCount", R"({ "target_counts": [ { "record": 2, "slot": 0, "count": 15 }, { "record": 3, "slot": 95, "count": 1 } ] })",
    [] (Bytes &P) { P[2 * RecordSize + SlotsAt + 12] = 15; P[3 * RecordSize + SlotsAt + 95 * SlotSize + 12] = 1; }, 27928 },
  { "QtgTableCount", R"({ "qtg_table_count": 9 })", [] (Bytes &P) { P[QtgCountAt] = 9; }, 27928 },
  { "ShorterByOneQtgEntry", R"({ "length_delta": -8 })", [] (Bytes &P) { P.resize (P.size () - 8); }, 27920 },
  { "LongerBy16", R"({ "length_delta": 16 })", [] (Bytes &P) { P.resize (P.size () + 16, 0); }, 27944 },
  { "Nothing", R"({})", [] (Bytes &) {}, 27928 },
};

class RunPlanRaw : public ::testing::TestWithParam<RawRow> {};

// A raw override changes exactly the bytes it names; HobLength always equals the bytes carried.
TEST_P (RunPlanRaw, ChangesOnlyWhatItNames)
{
  std::string Undamaged = RawBase;
  std::string Damaged   = RawBase;
  Undamaged.replace (Undamaged.find ("RAW"), 3, "{}");
  Damaged.replace (Damaged.find ("RAW"), 3, GetParam ().Raw);

  Bytes Expected = PlanOf (Undamaged).at (0).Data;
  ASSERT_EQ (Expected.size (), 27928u);
  Bytes Payload (Expected.begin () + 24, Expected.end ());
  GetParam ().Expect (Payload);

  Bytes Actual = PlanOf (Damaged).at (0).Data;
  EXPECT_EQ (Le (Actual, 2, 2), GetParam ().HobLength);
  EXPECT_EQ (Actual.size (), GetParam ().HobLength);
  EXPECT_EQ (Bytes (Actual.begin () + 24, Actual.end ()), Payload);
}

INSTANTIATE_TEST_SUITE_P (Rows, RunPlanRaw, ::testing::ValuesIn (RawRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// The documented fill pattern: byte i = (Seed + 7 i + floor (i / 256)) mod 256.
Bytes
Pattern (unsigned Seed, std::size_t Count)
{
  Bytes B;
  for (std::size_t I = 0; I < Count; I++) {
    B.push_back (uint8_t ((Seed + 7 * I + I / 256) % 256));
  }
  return B;
}

// A GUID HOB as the firmware lays it out: type 4, HobLength, 4 reserved bytes, the name, the data padded with zeros to 8.
Bytes
GuidHob (const Bytes &Guid, const Bytes &Data)
{
  std::size_t Length = (24 + Data.size () + 7) / 8 * 8;
  Bytes       Hob    = Cat ({ { 0x04, 0x00, uint8_t (Length), uint8_t (Length >> 8), 0, 0, 0, 0 }, Guid, Data });
  Hob.resize (Length, 0);
  return Hob;
}

const char SiliconDescription[] = R"({
  "cedt": { "records": [ [ { "base_hpa": 1, "window_size": 1, "granularity": 0, "ways": 0, "arithmetic": 0, "qtg_id": 0, "targets": [1],
                             "restrictions": 0 } ], [], [], [] ], "qtg_table": [1] },
  "system_info": true,
  "static_pointer_table": { "bytes": "0102030405060708090a" },
  "host_data": { "sections": [ { "pattern": 16 }, null, { "pattern": "0xC0", "length": 9, "short": true } ] },
  "host_data_preinstalled": { "pattern": 254 },
  "memory_devices": [ { "name": "m", "read_latency": 1, "write_latency": 2, "read_bandwidth": 3, "write_bandwidth": 4 } ],
  "consumer": { "load_twice": true, "time_against_noop": true }
})";

// The host-data HOBs follow the CEDT HOB in section order, then the static pointer table; the block comes after the system information, the timing last.
TEST (RunPlan, StartUpInputsComeInTheFixedOrder)
{
  std::vector<uint32_t> Types;
  for (const PlanRecord &R : PlanOf (SiliconDescription)) {
    Types.push_back (R.Type);
  }
  // CEDT, host data 1, host data 3, static pointer table, system info, host-data block, QTG query, second load, timing.
  EXPECT_EQ (Types, (std::vector<uint32_t>{ 1, 1, 1, 1, 4, 8, 5, 7, 9 }));
  auto Records = PlanOf (SiliconDescription);
  EXPECT_EQ (Records[1].Data, GuidHob (HostDataGuids[0], Pattern (16, 504)));
  // 24 + 9 bytes pad to a 40-byte HOB.
  EXPECT_EQ (Records[2].Data, GuidHob (HostDataGuids[2], Pattern (0xC0, 9)));
  EXPECT_EQ (Le (Records[2].Data, 2, 2), 40u);
  EXPECT_EQ (Records[3].Data, GuidHob (PointerTableGuid, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
  EXPECT_EQ (Records[5].Data, Pattern (254, 12288));
  EXPECT_EQ (Records[8].Data, Bytes{});
  auto Counts = CxlPlatformTool::CountRunPlan (ParsePlatformDescription (SiliconDescription, "Platforms/silicon.json"));
  EXPECT_EQ (Counts.Records, 9u);
  EXPECT_EQ (Counts.Hobs, 4u);
  EXPECT_EQ (Counts.Cmos, 0u);
}

struct InputRow {
  const char        *Name;
  std::string        Json;  ///< the start-up keys of a description
  std::vector<Bytes> Hobs;  ///< every HOB record, in plan order
};

void
PrintTo (const InputRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

const InputRow InputRows[] = {
  { "AllThreeSections", R"("host_data": { "sections": [ { "pattern": 1 }, { "pattern": 2 }, { "pattern": 3 } ] })", { GuidHob (HostDataGuids[0], Pattern (1, 504)), GuidHob (HostDataGuids[1], Pattern (2, 10680)), GuidHob (HostDataGuids[2], Pattern (3, 643)) } },
  { "FirstShortFromBytesThirdLeftOut", R"("host_data": { "sections": [ { "bytes": "a1B2c3", "short": true }, { "pattern": 0 }, null ] })", { GuidHob (HostDataGuids[0], { 0xa1, 0xb2, 0xc3 }), GuidHob (HostDataGuids[1], Pattern (0, 10680)) } },
  { "AllSectionsLeftOut", R"("host_data": { "sections": [ null, null, null ] })", {} },
  { "PointerTableOf8", R"("static_pointer_table": { "size": 8 })", { GuidHob (PointerTableGuid, Pattern (0x53, 8)) } },
  { "PointerTableOf4096", R"("static_pointer_table": { "size": 4096 })", { GuidHob (PointerTableGuid, Pattern (0x53, 4096)) } },
  { "PointerTableOfNoBytes", R"("static_pointer_table": { "bytes": "" })", { GuidHob (PointerTableGuid, {}) } },
  { "PointerTableAfterSections", R"("static_pointer_table": { "bytes": "ff" }, "host_data": { "sections": [ null, null, { "pattern": 7 } ] })", { GuidHob (HostDataGuids[2], Pattern (7, 643)), GuidHob (PointerTableGuid, { 0xff }) } },
};

class RunPlanStartUpInputs : public ::testing::TestWithParam<InputRow> {};

// Each start-up input becomes exactly the GUID HOB written out here, header, name, payload and padding.
TEST_P (RunPlanStartUpInputs, GiveExactHobs)
{
  std::vector<Bytes> Hobs;
  for (const PlanRecord &R : PlanOf ("{ " + GetParam ().Json + " }")) {
    EXPECT_EQ (R.Type, 1u);
    Hobs.push_back (R.Data);
  }
  ASSERT_EQ (Hobs.size (), GetParam ().Hobs.size ());
  for (std::size_t I = 0; I < Hobs.size (); I++) {
    EXPECT_EQ (Hobs[I], GetParam ().Hobs[I]) << "HOB " << I;
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, RunPlanStartUpInputs, ::testing::ValuesIn (InputRows), [] (const auto &Info) { return std::string (Info.param.Name); });

}  // namespace
