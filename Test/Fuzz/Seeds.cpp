/** @file
  The seed corpus of each fuzz target: valid inputs, each rule's boundary on
  both sides, and the malformed framings the walkers stop at.
**/
#include "FuzzSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "SratBytes.h"

extern "C" {
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Library/LnkHostDataLib.h>
#include <Library/SysHostPointerLib.h>
}

namespace {

using Bytes = std::vector<uint8_t>;
using CxlTest::CedtPayload;
using Emu::Cat;
using Emu::ExactGuidHob;
using Emu::GuidBytes;
using Emu::Le;

// The list that the running Seeds() call fills. Write appends through it without a null check, so
// the seed builders may run only between the two assignments in Seeds(), and two calls of Seeds()
// must not overlap.
std::vector<CxlFuzz::Seed> *gSeeds = nullptr;

// The Target strings passed below are names from the table in Targets(). The order of the calls is
// the order of the seeds in the result.
void
Write (const char *Target, const std::string &Name, const Bytes &Data)
{
  gSeeds->push_back ({ Target, Name, Data });
}

// Derives the fields from Seed, so that windows of different seeds can be told apart. Window (17,
// 14) starts with 0x111 and 0x21, takes 17 % 7 = 3 and 17 % 5 = 2, and gets the targets 0xA0000110
// to 0xA000011D. Seeds are 16 targets apart, so up to 16 targets never overlap the next seed's.
CxlTest::CfmwsEntry
Window (uint32_t Seed, size_t Targets)
{
  CxlTest::CfmwsEntry Entry{ 0x100 + Seed, 0x10 + Seed, (uint8_t)(Seed % 7), (uint8_t)(Seed % 5), (uint8_t)(Seed & 1), (uint8_t)Seed, {}, (uint16_t)(0x1F & Seed) };
  for (size_t Target = 0; Target < Targets; Target++) {
    Entry.Targets.push_back (0xA0000000u + (uint32_t)(Seed * 16 + Target));
  }
  return Entry;
}

void
CedtSeeds ()
{
  const char *T = "FuzzCedtHob";
  Write (T, "default", CxlTest::DefaultPayload ().Build ());
  Write (T, "empty-tables", CedtPayload ().Build ());

  // Every limit reached: 96 + 96 + 63 entries of 14 targets, 255 QTGs.
  CedtPayload  Full;
  // The sum is 255, so the fourth record has to stay empty. Seed runs on across the records: 0 to
  // 95, 96 to 191 and 192 to 254, and no two entries are alike.
  const size_t Counts[4] = { 96, 96, 63, 0 };
  uint32_t     Seed      = 0;
  for (size_t Record = 0; Record < 4; Record++) {
    for (size_t Slot = 0; Slot < Counts[Record]; Slot++) {
      Full.Records[Record].push_back (Window (Seed++, 14));
    }
  }
  for (uint32_t Qtg = 0; Qtg < 255; Qtg++) {
    // Zero bandwidths are mixed in at 0, 17, 34 and so on up to 238; the others are distinct, from
    // 2000 for entry 1 to 255000 for entry 254.
    Full.QtgBandwidths.push_back (Qtg % 17 == 0 ? 0 : 1000 * (Qtg + 1));
  }
  Write (T, "all-limits", Full.Build ());

  // Each rule broken by one.
  Bytes Payload                           = CxlTest::DefaultPayload ().Build ();
  // The count is patched in the finished bytes, so record 1 claims one entry more than the 96 of
  // the seed above while the payload keeps its length.
  Payload[CxlTest::Cedt::CountOffset (1)] = 97;
  Write (T, "record-97-entries", Payload);

  Payload                                                                    = CxlTest::DefaultPayload ().Build ();
  // One more than the 14 targets that the all-limits seed gives its entries. Again only the count
  // changes, not the entry's size.
  Payload[CxlTest::Cedt::EntryOffset (0, 1) + CxlTest::Cedt::kTargetCountAt] = 15;
  Write (T, "entry-15-targets", Payload);

  // 96 + 96 + 64 entries: no record exceeds 96, so the total of 256 is the only limit passed. One
  // target an entry is enough for that.
  CedtPayload Over;
  for (size_t Record = 0; Record < 3; Record++) {
    for (size_t Slot = 0; Slot < (Record == 2 ? 64u : 96u); Slot++) {
      Over.Records[Record].push_back (Window ((uint32_t)Slot, 1));
    }
  }
  Write (T, "total-256-entries", Over.Build ());

  Payload = CedtPayload ().Build ();
  // Cutting 8 bytes is the smallest cut that rounding up to 8 cannot undo: 27,896 becomes 27,888,
  // which is already a multiple of 8. The seed padded-to-fixed-part below is the other side of
  // this edge.
  Payload.resize (CxlTest::Cedt::kFixedPart - 8);
  Write (T, "fixed-part-short", Payload);

  Payload                             = CxlTest::DefaultPayload ().Build ();
  // Only the count byte is patched; the bandwidths behind it keep their length.
  Payload[CxlTest::Cedt::kQtgCountAt] = 4;
  Write (T, "qtg-table-short", Payload);

  // 6 bytes short of the fixed part: the HOB's 8-byte padding covers them.
  Payload = CedtPayload ().Build ();
  // 27,896 less 6 is 27,890, and rounding that up to 8 gives 27,896 again, so the padded HOB
  // reaches the whole fixed part.
  Payload.resize (CxlTest::Cedt::kFixedPart - 6);
  Write (T, "padded-to-fixed-part", Payload);

  // QTG edges, and write bandwidths chosen through the unread bytes.
  CedtPayload Edges;
  // The one window sits in the last record and has no targets at all.
  Edges.Records[3]        = { Window (7, 0) };
  // Holds zeros at both ends, 1000 twice, and the largest 32-bit value. 42949673 is the least
  // number whose product with 100 no longer fits in 32 bits: 4294967300 is 4 past the 32-bit
  // range.
  Edges.QtgBandwidths     = { 0, 1, 100, 0xFFFFFFFF, 1000, 42949673, 1000, 0 };
  Payload                 = Edges.Build ();
  const uint32_t Picks[4] = { 1010, 1009, 0xFFFFFFFF, 42949673 };
  for (size_t Index = 0; Index < 4; Index++) {
    // Puts the four values side by side in the 16 bytes that follow the records, at offsets 0, 4,
    // 8 and 12 from kRecordsEnd. They are copied in the host's byte order, and the built payload
    // has to reach that far.
    std::memcpy (&Payload[CxlTest::Cedt::kRecordsEnd + 4 * Index], &Picks[Index], 4);
  }
  Write (T, "qtg-edges", Payload);

  Write (T, "one-byte", Bytes{ 0 });
}

// Adds the three host-data sections to the caller's list, which may already hold other HOBs, and
// returns the whole list built. Sections count from 1, so the default ShortSection of 0 matches
// none and all three stay whole.
Bytes
HostDataHobs (Emu::HobListBuilder &Hobs, int ShortSection = 0)
{
  const EFI_GUID *Names[3] = { &gLnkHostDataHob1Guid, &gLnkHostDataHob2Guid, &gLnkHostDataHob3Guid };
  for (int Number = 1; Number <= 3; Number++) {
    Bytes Section = CxlTest::HostDataSection (Number);
    if (Number == ShortSection) {
      // Takes the largest multiple of 8 below the section's size: 40 and 37 both give 32. Padding
      // a HOB to 8 bytes therefore cannot bring the lost bytes back. The section must not be
      // empty, or the subtraction would wrap.
      Section.resize ((Section.size () - 1) & ~(size_t)7);
    }
    Hobs.AddGuidHob (*Names[Number - 1], Section);
  }
  return Hobs.Build ();
}

void
HobListSeeds ()
{
  const char    *T         = "FuzzHobList";
  const uint64_t Frequency = 2000000000ULL;

  // The list a healthy boot gets, without its large CEDT HOB.
  Emu::HobListBuilder Boot;
  Boot.AddHandoff ().AddGuidHob (gPerformanceCounterFrequencyHobGuid, &Frequency, sizeof (Frequency)).AddGuidHob (gStaticPointerTableHobGuid, Bytes (64, 0x5A));
  Write (T, "boot", HostDataHobs (Boot));

  Emu::HobListBuilder Cedt;
  // The resource descriptor stands between the handoff HOB and the CEDT, so a walker has to step
  // over a HOB of another type by its length to reach the payload.
  Cedt.AddHandoff ().AddHob (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 48).AddGuidHob (gCxlCedtHobGuid, CxlTest::DefaultPayload ().Build ());
  Write (T, "cedt", Cedt.Build ());

  // Shared by the lists below that carry a generic HOB; finding this value in a result shows that
  // the generic HOB was the one read.
  uint32_t            Level = 0x80000040;
  Emu::HobListBuilder Generic;
  Generic.AddHandoff ().AddGuidHob (gEfiGenericVariableGuid, &Level, sizeof (Level));
  Write (T, "print-generic", Generic.Build ());

  // A print-level HOB without a level passes over the next of its name,
  // and the generic one after them wins.
  uint64_t            NoLevel = 0x8000000000000000ULL, Valid = 0x80000000ULL;
  Emu::HobListBuilder Rejected;
  Rejected.AddHandoff ().AddGuidHob (gPrintErrorLevelHobGuid, &NoLevel, 8).AddGuidHob (gPrintErrorLevelHobGuid, &Valid, 8).AddGuidHob (gEfiGenericVariableGuid, &Level, sizeof (Level));
  Write (T, "print-rejected-then-generic", Rejected.Build ());

  // Data too short for its value: 3 bytes of a generic HOB, 4 of a print-level one.
  Emu::HobListBuilder Short;
  // The HOB is added raw at its exact size, since padding 3 bytes up to 8 would supply the missing
  // fourth byte of the value.
  Short.AddHandoff ().AddRaw (ExactGuidHob (gEfiGenericVariableGuid, Bytes (3, 0x11)));
  Write (T, "print-generic-short", Short.Build ());
  Emu::HobListBuilder ShortLevel;
  // Four bytes are half of the 8-byte value that the print-level HOBs above carry.
  ShortLevel.AddHandoff ().AddRaw (ExactGuidHob (gPrintErrorLevelHobGuid, Le (0x40, 4)));
  Write (T, "print-level-short", ShortLevel.Build ());

  // Framings that stop the walk before HOBs it would otherwise find.
  Bytes HalfName = GuidBytes (gEfiGenericVariableGuid);
  // Half of a GUID's 16 bytes. With the 8-byte HOB header it makes the 16-byte HOB below, which
  // ends before its name does.
  HalfName.resize (8);
  const struct {
    const char *Name;
    Bytes       Raw;
  } Stops[] = {
    { "zero-length", { 0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0 } },
    { "shorter-than-header", { 0x03, 0x00, 0x04, 0x00, 0, 0, 0, 0 } },
    { "short-guid-hob", Emu::RawHob (EFI_HOB_TYPE_GUID_EXTENSION, 16, HalfName) },
  };
  // Each framing stands before a valid generic HOB. A length of 0 would keep a careless walker on
  // the spot, and a length of 4 would land it inside the 8-byte header; a walk that still reports
  // Level has gone past a framing that should have stopped it.
  for (const auto &Stop : Stops) {
    Emu::HobListBuilder Hobs;
    Hobs.AddHandoff ().AddRaw (Stop.Raw).AddGuidHob (gEfiGenericVariableGuid, &Level, sizeof (Level));
    Write (T, Stop.Name, Hobs.Build ());
  }

  Emu::HobListBuilder ShortHostData;
  ShortHostData.AddHandoff ();
  // Only section 2 is cut; sections 1 and 3 on either side stay whole.
  Write (T, "host-data-short", HostDataHobs (ShortHostData, 2));

  // Section 3 in a HOB of exactly its size, last in the list.
  Emu::HobListBuilder Exact;
  // The first two sections go through AddGuidHob and only the third is raw. With no end HOB after
  // it, the last byte of section 3 is also the last byte of the input, so reading one byte more
  // leaves the list.
  Exact.AddHandoff ().AddGuidHob (gLnkHostDataHob1Guid, CxlTest::HostDataSection (1)).AddGuidHob (gLnkHostDataHob2Guid, CxlTest::HostDataSection (2)).AddRaw (ExactGuidHob (gLnkHostDataHob3Guid, CxlTest::HostDataSection (3)));
  Write (T, "host-data-exact-last", Exact.Build (false));

  Emu::HobListBuilder ShortFrequency;
  // 2000000000 fits in 32 bits, so these 4 bytes hold the whole number. The HOB is short by its
  // size alone, not by a value that was cut.
  ShortFrequency.AddHandoff ().AddRaw (ExactGuidHob (gPerformanceCounterFrequencyHobGuid, Le (Frequency, 4)));
  Write (T, "frequency-short", ShortFrequency.Build ());

  // A HOB whose length runs past the input, and no end HOB at all.
  Emu::HobListBuilder Overrun;
  // The raw bytes give type 4 and a length of 0x0100, 256 bytes, but only 8 are there. The valid
  // generic HOB comes first, so it can be found before the walk meets the bad length.
  Overrun.AddHandoff ().AddGuidHob (gEfiGenericVariableGuid, &Level, sizeof (Level)).AddRaw ({ 0x04, 0x00, 0x00, 0x01, 0, 0, 0, 0 });
  Write (T, "length-past-end", Overrun.Build (false));
}

// Measures with strlen, so it stops at the first NUL. Inputs of several NUL-separated parts are
// built from std::string instead, as in RunInput.
Bytes
Text (const char *Json)
{
  return Bytes (Json, Json + std::strlen (Json));
}

void
DescriptionSeeds ()
{
  const char *T = "FuzzPlatformDescription";
  Write (T, "empty.json", Text ("{}"));
  Write (T, "one-window.json", Text (R"({
  "summary": "one window, hex and decimal fields",
  "timer_frequency_hz": 1000000000,
  "cedt": {
    "records": [
      [ { "base_hpa": "0x40", "window_size": "0x40", "granularity": 0, "ways": 0, "arithmetic": 0, "qtg_id": 1,
          "targets": ["0x10"], "restrictions": "0x0006" } ],
      [], [], []
    ],
    "qtg_table": [1000, 0, "0xFFFFFFFF"]
  },
  "memory_devices": [
    { "name": "a", "read_latency": 1, "write_latency": 2, "read_bandwidth": 3, "write_bandwidth": 1010 },
    { "name": "b", "read_latency": 1, "write_latency": 2, "read_bandwidth": 3, "write_bandwidth": 0 }
  ]
})"));
  // Values on the edges of their widths: 65535 and 65536 around 16 bits, and 4294967295, the most
  // 32 bits hold. "0x30D40" is 200000 written in hex, and the second window leaves out qtg_id.
  Write (T, "qos.json", Text (R"({
  "cedt": { "records": [[], [], [], []], "qtg_table": [16000, 3000, 7] },
  "cxl": {
    "host_bridges": [
      { "id": "cxl.1", "bus_nr": 12, "performance": { "read_latency_ps": 100000, "write_latency_ps": "0x30D40", "read_bandwidth": 8000, "write_bandwidth": 4000 } },
      { "id": "cxl.2", "bus_nr": 222, "performance": { "read_latency_ps": 1, "write_latency_ps": 2, "read_bandwidth": 3, "write_bandwidth": 4294967295 } }
    ],
    "root_ports": [ { "id": "rp0", "host_bridge": "cxl.1", "port": 0, "chassis": 0, "slot": 2 } ],
    "type3_devices": [ { "id": "m0", "root_port": "rp0", "size_mib": 256, "cdat": { "read_latency_ps": 150000, "write_latency_ps": 65536, "read_bandwidth": 65535, "write_bandwidth": 100 } } ],
    "windows": [ { "size_mib": 256, "granularity": 256, "targets": ["cxl.1"], "qtg_id": 2 }, { "size_mib": 512, "granularity": 4096, "targets": ["cxl.2"] } ]
  },
  "linux": true,
  "linux_kernel": "6.12"
})"));
  // The records are empty and the QTG table has one entry, so the raw block contradicts the rest:
  // 97 entries claimed in record 0, two QTGs, and a length 8 bytes less. Slot 95 is the last of a
  // record's 96, counted from 0.
  Write (T, "raw-overrides.json", Text (R"({
  "cedt": {
    "records": [[], [], [], []],
    "qtg_table": [5],
    "raw": { "record_counts": [97, 0, 0, "0x1"], "target_counts": [ { "record": 3, "slot": 95, "count": 15 } ],
             "qtg_table_count": 2, "length_delta": -8 }
  }
})"));
  // Numbers come in both notations: 2147483712 is 0x80000040, and the CMOS key "123" is 0x7B, next
  // to hex keys in either case. 18446744073709551615 is the largest unsigned 64-bit value and
  // would not fit a signed one.
  Write (T, "levels-and-cmos.json", Text (R"({
  "print_level": [ { "hob": "print_error_level", "value": "0x8000000000000000" }, { "hob": "generic", "value": 2147483712 } ],
  "cmos": { "0x7A": 64, "123": "0xFF", "0x6f": 2 },
  "debug_sink": { "mask": "0x80000000" },
  "system_info": true,
  "consumer": { "load_twice": true, "set_debug_mask": 18446744073709551615 }
})"));
  // The repeated qtg_table can be noticed only during parsing, because an object that keeps one
  // value for each key has already lost the other.
  Write (T, "duplicate-key.json", Text (R"({ "summary": "a", "cedt": { "records": [[], [], [], []], "qtg_table": [], "qtg_table": [1] } })"));
  Write (T, "not-json.json", Text ("{ \"summary\": "));
}


// Description, COM3 report and COM2 lines, NUL between them.
Bytes
RunInput (const std::string &Description, const std::string &Com3, const std::string &Com2)
{
  // The separators are added as characters: a "\0" literal would be taken as an empty string and
  // add nothing. Only two are written here, so a caller who wants a Linux report puts the third
  // NUL and the report into Com2.
  const std::string All = Description + '\0' + Com3 + '\0' + Com2;
  return Bytes (All.begin (), All.end ());
}

void
RunReportSeeds ()
{
  const char       *T           = "FuzzRunReport";
  // Describes one window and two QTGs, which the window and qtg events below report back.
  const std::string Description = R"({
  "timer_frequency_hz": 1,
  "cedt": { "records": [ [ { "base_hpa": "0x40", "window_size": "0x40", "granularity": 1, "ways": 1, "arithmetic": 1, "qtg_id": 2,
                             "targets": [16, 17], "restrictions": 6 } ], [], [], [] ],
            "qtg_table": [100, 200] },
  "memory_devices": [ { "name": "dram-near", "read_latency": 1, "write_latency": 2, "read_bandwidth": 3, "write_bandwidth": 50 } ]
})";
  const std::string Start       = R"({"event":"app","version":1}
{"event":"plan","records":3,"hobs":2,"cmos":0}
{"event":"hoblist","original":"0x000000000f000000","installed":"0x000000000e000000","bytes":5000}
{"event":"load","status":"0x0000000000000000","pass":1}
{"event":"start","status":"0x0000000000000000","pass":1}
{"event":"timing","noop_before":100,"driver":250,"firmware_work":180,"noop_after":110,"noop_before_load":40,"driver_load":60,"firmware_work_load":50,"noop_after_load":41}
{"event":"protocol","found":true,"revision":65536,"handle":"0x1"}
{"event":"count","status":"0x0000000000000000","count":1}
)";
  // The bytes are the described window as a 40-byte record. base_hpa 0x40 counts units of 256 MiB,
  // so it reads 0x400000000, stored as 0000000004000000, and the size is the same. Restrictions 6,
  // QTG 2 and the targets 0x10 and 0x11 follow the granularity. A change to Description's window
  // has to be made here as well.
  const std::string Window      = R"({"event":"size","index":0,"status":"0x8000000000000005","size":40}
{"event":"window","index":0,"status":"0x0000000000000000","size":40,"bytes":"00000000040000000000000004000000010100000100000006000200100000001100000000000000"}
{"event":"beyond","index":1,"status":"0x800000000000000e","size":0}
)";
  // In a raw string the \n of the sink event stays a backslash and an n. JSON decodes it later, so
  // the event remains on one report line.
  const std::string End         = R"({"event":"qtg","rl":1,"wl":2,"rb":3,"wb":50,"first_status":"0x8000000000000005","first_count":2,"status":"0x0000000000000000","count":2,"id":1,"list":[1,0]}
{"event":"devicepath","bytes":"01041400","text":"VenHw-CXL"}
{"event":"hostdata","found":true,"preinstalled":false,"address":"0x000000000f655000","memory_type":5,"in_one_descriptor":true,"bytes":"3a41484f"}
{"event":"debugmask","present":true,"status":"0x0000000000000000","mask":"0x0000000080000000"}
{"event":"setmask","mask":"0x0000000080000040","status":"0x0000000000000000"}
{"event":"sink","text":"\n[CXL] seen by the sink\n"}
{"event":"breakpoints","count":1}
{"event":"restored","status":"0x0000000000000000"}
{"event":"done"}
)";
  // An ordinary literal, unlike the reports, because the terminal escapes and the CR LF line ends
  // have to be real control bytes. The clear-screen sequence shares a line with the first text.
  const std::string Com2        = "\x1b[2J\x1b[01;01HBoot: starting disk 2\r\nASSERT [CxlPlatformDevice] x.c(1): y\r\n[CXL] one\r\n";
  Write (T, "complete", RunInput (Description, Start + Window + End, Com2));
  // The report has a done line and no damaged one, so the run can be incomplete only for a reason
  // that the last check of FuzzRunReport accepts, such as the refused load.
  Write (T, "refused-load", RunInput ("{}", R"({"event":"app","version":1}
{"event":"load","status":"0x800000000000001a","pass":1}
{"event":"error","stage":"load","status":"0x800000000000001a","message":"LoadImage"}
{"event":"done"}
)",
                                      ""));
  // Four lines count as damaged in the model of FuzzRunReport: bytes that are not hex, brackets
  // nested past 8, plain text, and a last line cut inside a string. The unknown event "later" is
  // readable and does not count. The done line is present, so the damage alone must keep the run
  // from being complete.
  Write (T, "damaged", RunInput (Description, Start + R"({"event":"window","index":0,"status":"0x0000000000000000","size":2,"bytes":"zz0"}
[[[[[[[[[[[[]]]]]]]]]]]]
{"event":"later","x":[1,{"y":null}],"z":1.5}
not json
{"event":"done"}
{"event":"siz)",
                                 "[CXL] two"));
  Write (T, "empty", RunInput ("{}", "", ""));

  // A run that boots Linux: one window, the CEDT the consumer installed, and
  // Linux's report after a third NUL, accepted and then refused and damaged.
  const std::string Cedt      = "434544546c00000001e6424f434853204258504320202020010000004258504301000000000020000c00000001000000000000000000a0fe0000000000000100000000000"
                                "1002800000000000000001001000000000000000100000000000000000000000f0000000c000000";
  // Bus number 12 is the target that the window, the CEDT and Linux's decoder line name below.
  const std::string LinuxRun  = R"({ "timer_frequency_hz": 1, "cxl": { "host_bridges": [ { "id": "cxl.1", "bus_nr": 12 } ] }, "linux": true })";
  // The table's length of 108 is a 36-byte header, a 32-byte CHBS and a 40-byte CFMWS with one
  // target, and it equals the 0x6C in the table's own length field. The same text is spliced in as
  // the bytes built and the bytes installed, so the two agree.
  const std::string LinuxCom3 = R"({"event":"app","version":1}
{"event":"count","status":"0x0000000000000000","count":1}
{"event":"window","index":0,"status":"0x0000000000000000","size":36,"bytes":"0000001001000000000000000100000000000000000000000f0000000c00000000000000"}
{"event":"cedt-table","cfmws":1,"uninstall":"0x0000000000000000","install":"0x0000000000000000","length":108,"bytes":")" +
                                Cedt + R"(","installed":")" + Cedt + R"(","address":"0x000000007E5F8000"}
{"event":"linux","status":"0x0000000000000000","path":"\\EFI\\LINUX\\VMLINUZ","options":"console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG panic=-1 quiet loglevel=4"}
{"event":"done"}
)";
  // Meets each condition that CheckLinuxReport sets for a pass: readable lines, a cedt line with
  // an address, and a last line that is done with "bound". The ranges agree too: 0x110000000 +
  // 0x100000000 - 1 is 0x20fffffff. The address is the one in the cedt-table event of LinuxCom3.
  const std::string Accepted = R"({"kind":"decoder","name":"decoder0.0","start":"0x110000000","size":"0x100000000","interleave_ways":"1","interleave_granularity":"256","target_list":"12","cap_ram":"1","cap_pmem":"1","cap_type2":"1","cap_type3":"1","locked":"0"}
{"kind":"iomem","start":"110000000","end":"20fffffff","name":"CXL Window 0"}
{"kind":"log","text":"ACPI: CEDT 0x000000007E5F8000 00006C"}
{"kind":"cedt","hex":")" + Cedt +
                               R"(","address":"0x000000007E5F8000","tables":1}
{"kind":"done","decoders":1,"waited_ms":200,"settled":"bound"}
)";
  // Each line is readable JSON, so the trouble lies in the fields and the order: a start that is
  // no number, a table of 4 bytes without an address, a done line without "settled", and a log
  // line after done. CheckLinuxReport lets none of the last three pass.
  const std::string Refused = R"({"kind":"insmod-failed","module":"cxl_pmem","message":"unknown symbol"}
{"kind":"log","text":"cxl_acpi ACPI0017:00: Failed to add decode range [0x110000000 - 0x20fffffff]"}
{"kind":"decoder","name":"decoder0.x","start":"0xzz","target_list":"12,"}
{"kind":"cedt","hex":"43454454"}
{"kind":"done","decoders":"0"}
{"kind":"log","text":"late"}
)";
  // The NUL between the COM2 text and Accepted is the third in the input. Without it Parts would
  // take the whole report for more COM2 lines.
  Write (T, "linux-accepted", RunInput (LinuxRun, LinuxCom3, std::string ("[CXL] one") + '\0' + Accepted));
  // The refused window Linux names by its range, the table read elsewhere.
  const std::string Elsewhere = R"({"kind":"log","text":"cxl_acpi ACPI0017:00: CFMWS length 40 less than expected 44"}
{"kind":"log","text":"cxl_acpi ACPI0017:00: CFMWS range 0x110000000-0x20fffffff not registered"}
{"kind":"cedt","hex":")" + Cedt +
                                R"(","address":"0x000000007FB7B000"}
{"kind":"done","decoders":0,"waited_ms":2000}
)";
  // COM2 is empty here, but its NUL is still needed to open the fourth part. The table address
  // differs from the 0x7E5F8000 in LinuxCom3, and the done line has no "settled", so Linux's side
  // cannot pass.
  Write (T, "linux-elsewhere", RunInput (LinuxRun, LinuxCom3, std::string () + '\0' + Elsewhere));
  // The extra COM3 line is appended after the done event, so the kernel's return is reported by an
  // otherwise finished run.
  Write (T, "linux-refused", RunInput (LinuxRun, LinuxCom3 + "{\"event\":\"linux-returned\",\"status\":\"0x8000000000000001\"}\n", std::string () + '\0' + Refused));
}

void
LinuxReportSeeds ()
{
  const char       *T     = "FuzzLinuxReport";
  const std::string Cedt  = "434544546c00000001e6424f434853204258504320202020010000004258504301000000000020000c00000001000000000000000000a0fe0000000000000100000000000"
                            "1002800000000000000001001000000000000000100000000000000000000000f0000000c000000";
  const std::string Whole = R"({"kind":"decoder","name":"decoder0.0","start":"0x110000000","size":"0x100000000","interleave_ways":"1","interleave_granularity":"256","target_list":"12","cap_ram":"1","cap_pmem":"1","cap_type2":"1","cap_type3":"1","locked":"0"}
{"kind":"iomem","start":"110000000","end":"20fffffff","name":"CXL Window 0"}
{"kind":"log","text":"ACPI: CEDT 0x000000007FB7B000 00006C"}
{"kind":"cedt","hex":")" + Cedt +
                            R"(","address":"0x000000007FB7B000","tables":1}
{"kind":"done","decoders":1,"waited_ms":200,"settled":"bound"}
)";
  // The record GetCfmwsData gave for that window: base, size, ways, granularity, restrictions, QTG, target.
  const uint8_t Record[36] = { 0, 0, 0, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0 };
  // The record is full of zero bytes, so its length is given explicitly; built as a C string it
  // would end at once. The first NUL after the report separates the two.
  std::string   WithRecord = Whole + '\0' + std::string ((const char *)Record, sizeof (Record));
  // Whole has no NUL inside, so Text copies all of it. WithRecord has several and is copied by its
  // iterators.
  Write (T, "whole", Text (Whole.c_str ()));
  Write (T, "whole-with-record", Bytes (WithRecord.begin (), WithRecord.end ()));
  // Covers trouble inside readable lines and lines that cannot be read: one decoder name with two
  // starts, hex of 7 digits, three cedt lines, five nested arrays where the limit is 4, a kind
  // that is a number, and a line after done.
  Write (T, "damaged", Text (R"({"kind":"insmod-failed","module":"cxl_acpi","message":"unknown symbol"}
{"kind":"decoder","name":"decoder0.x","start":"0xzz","target_list":"12,"}
{"kind":"decoder","name":"decoder0.0","start":"0x1"}
{"kind":"decoder","name":"decoder0.0","start":"0x2"}
{"kind":"iomem","start":"zz","end":"1","name":"CXL Window 0"}
{"kind":"cedt","hex":"4345445"}
{"kind":"cedt","hex":"43454454"}
{"kind":"cedt","hex":"00"}
[[[[[1]]]]]
{"kind":7}
not json
{"kind":"later","x":[1,{"y":null}],"z":1.5}
{"kind":"done","decoders":"0"}
{"kind":"log","text":"late"}
)"));
  Write (T, "empty", Bytes ());
  // Linux 6.12's QoS lines as a platform boot wrote them, then damaged ones.
  Write (T, "qos", Text (R"({"kind":"decoder","name":"decoder0.0","start":"0x110000000","size":"0x100000000","interleave_ways":"1","interleave_granularity":"256","target_list":"12","cap_ram":"1","cap_pmem":"1","cap_type2":"1","cap_type3":"1","locked":"0"}
{"kind":"memdev-qos","pci":"0000:df:00.0","qos_class":null}
{"kind":"memdev-qos","pci":"0000:0d:00.0","qos_class":"2"}
{"kind":"decoder-qos","name":"decoder0.0","qos_class":"0"}
{"kind":"acpi-debug","text":"\"CXLM _DSM RL 418000 WL 488000 RB 200 WB 100 ids 2 1 0\""}
{"kind":"acpi-debug","text":"\"CXLM _DSM RL 1 WL 2 RB 3 WB 4 ids\""}
{"kind":"acpi-debug","text":"Package (Contains 0x02 Elements):"}
{"kind":"qos-log","text":"[    1.980817] cxl_port endpoint3: Failed to do perf coord calculations."}
{"kind":"memdev-qos","pci":"0000:0d:00.0","qos_class":"x"}
{"kind":"memdev-qos","pci":"","qos_class":7}
{"kind":"decoder-qos","name":"decoder0.9","qos_class":"65536"}
{"kind":"decoder-qos","name":"decoder0.8","qos_class":"1"}
{"kind":"acpi-debug","text":"\"CXLM _DSM RL 1 WL x RB 3 WB 4 ids 99999\""}
{"kind":"acpi-debug","text":"\"CXLM _DSM RL"}
{"kind":"qos-log","text":1}
{"kind":"done","decoders":1,"waited_ms":200,"settled":"bound"}
)"));
}

void
PlatformBootSeeds ()
{
  const char       *T           = "FuzzPlatformBoot";
  // 4096 MiB is 0x100000000, the size of the decoder in Linux's report, and bus number 12 is its
  // target.
  const std::string Description = R"({ "timer_frequency_hz": 1, "cxl": { "host_bridges": [ { "id": "cxl.1", "bus_nr": 12 } ],
    "windows": [ { "size_mib": 4096, "granularity": 256, "targets": ["cxl.1"] } ] } })";
  const std::string Cedt        = "434544546c00000001e6424f434853204258504320202020010000004258504301000000000020000c00000001000000000000000000a0fe0000000000000100000000000"
                                  "1002800000000000000001001000000000000000100000000000000000000000f0000000c000000";
  // The log has to agree with the other parts: one window, a table of 108 bytes, and the address
  // 0x7FB7B000, which is also the one in Linux's cedt line.
  const std::string Debug       = "CxlQemuPei: CEDT HOB: 1 windows, 1 QTGs\r\nLoading driver 6C1D7A95-3E48-4B02-8F6A-D29E51C40B87\r\n"
                                  "Loading driver at 0x0001E000000 EntryPoint=0x0001E001000 CxlPlatformDevice.efi\r\n"
                                  "[CXL] CxlCedtTableReadyToBoot - each of the 1 windows is the firmware's CFMWS at its base, byte for byte\r\n"
                                  "[CXL] CxlCedtTableReadyToBoot - CEDT of 108 bytes with 1 CFMWS installed at 0x7FB7B000 in place of 1 firmware CEDT\r\n";
  const std::string Com2        = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\n\x1b[2J";
  const std::string Linux       = R"({"kind":"decoder","name":"decoder0.0","start":"0x110000000","size":"0x100000000","interleave_ways":"1","interleave_granularity":"256","target_list":"12","cap_ram":"1","cap_pmem":"1","cap_type2":"1","cap_type3":"1","locked":"0"}
{"kind":"iomem","start":"110000000","end":"20fffffff","name":"CXL Window 0"}
{"kind":"cedt","hex":")" + Cedt +
                            R"(","address":"0x000000007FB7B000","tables":1}
{"kind":"done","decoders":1,"waited_ms":200,"settled":"bound"}
)";
  auto Input = [] (const std::vector<std::string> &Pieces) {
    std::string All;
    for (const std::string &Piece : Pieces) {
      // Puts a NUL before each piece once All holds something. An empty piece later on keeps its
      // place, as the empty COM2 part of refused-hob does, but the first piece must not be empty,
      // or the pieces after it would move up by one.
      All += (All.empty () ? "" : std::string (1, '\0')) + Piece;
    }
    return Bytes (All.begin (), All.end ());
  };
  Write (T, "clean", Input ({ Description, Debug, Com2, Linux }));
  // Leaves out the fourth piece together with its NUL, so the report is absent, not empty.
  Write (T, "no-linux-report", Input ({ Description, Debug, Com2 }));
  // 256 windows on one bridge, one past the CEDT HOB's 255: the PEIM's refusal, no CFMWS, no decoder.
  std::string Windows;
  // Counting from 0, the window past the limit is number 255, the number that the PEIM's error
  // line in the log below gives. The comma goes before each window but the first, as JSON allows
  // none at the end.
  for (int W = 0; W < 256; W++) {
    Windows += std::string (W == 0 ? "" : ",") + "{\"size_mib\":256,\"granularity\":256,\"targets\":[\"b\"]}";
  }
  const std::string Wide = "{\"cxl\":{\"host_bridges\":[{\"id\":\"b\",\"bus_nr\":1}],\"windows\":[" + Windows + "]}}";
  // A CEDT of the header alone: its length field is 0x24, the 36 bytes that the log line names
  // with 0 CFMWS.
  const std::string Bare = "434544542400000001e6424f434853204258504320202020010000004258504301000000";
  Write (T, "refused-hob", Input ({ Wide, "CxlQemuPei: ERROR: CFMWS 255: the HOB holds 255 windows at most: no CEDT HOB\nCxlQemuPei: ERROR: no CEDT HOB: Unsupported\nLoading driver 6C1D7A95-3E48-4B02-8F6A-D29E51C40B87\n"
                                          "Loading driver at 0x1E000000 EntryPoint=0x1E001000 CxlPlatformDevice.efi\n"
                                          "[CXL] CxlCedtTableReadyToBoot - CEDT of 36 bytes with 0 CFMWS installed at 0x7FB7B000 in place of 1 firmware CEDT\n",
                                    "", "{\"kind\":\"cedt\",\"hex\":\"" + Bare + "\",\"address\":\"0x000000007FB7B000\",\"tables\":1}\n{\"kind\":\"done\",\"decoders\":0,\"waited_ms\":200,\"settled\":\"bound\"}\n" }));
  // Near misses of the lines a reader looks for: a length of twenty nines, more than 64 bits hold,
  // a CFMWS error without its number, blank lines with stray carriage returns, a lone escape byte,
  // and a JSON line cut short.
  Write (T, "noise", Input ({ Description, "Error: Image at 1E000000 start failed\nASSERT x\n[CXL] CxlCedtTableReadyToBoot - CEDT of 99999999999999999999 bytes\nCxlQemuPei: ERROR: CFMWS : no CEDT HOB\n\r\r\n", "\x1b", "{\"kind\":\"cedt\"" }));
}

// Sets the byte at At so that Length bytes from Start sum to 0.
void
SealSum (Bytes &B, size_t Start, size_t At, size_t Length)
{
  // Cleared first so that an old checksum does not enter the sum, which lets a table be sealed
  // again after a change. If the other bytes add up to 0xE6, 0x1A is stored and the total wraps to
  // 0. At has to lie within the summed range.
  B[At]       = 0;
  uint8_t Sum = 0;
  for (size_t Index = Start; Index < Start + Length; Index++) {
    Sum = (uint8_t)(Sum + B[Index]);
  }
  B[At] = (uint8_t)(0 - Sum);
}

// Stores the low Width bytes, lowest first, and drops higher ones without notice: 0x1234 in 2
// bytes becomes 34 12. It overwrites and never grows B, so the bytes must exist already, and Width
// may be at most 8.
void
PutLe (Bytes &B, size_t At, uint64_t Value, size_t Width)
{
  for (size_t Index = 0; Index < Width; Index++) {
    B[At + Index] = (uint8_t)(Value >> (8 * Index));
  }
}

// An ACPI table with its checksum: the 36-byte header, then Body.
Bytes
AcpiTable (const char *Signature, const Bytes &Body)
{
  Bytes Table (36, 0);
  std::memcpy (Table.data (), Signature, 4);
  Table.insert (Table.end (), Body.begin (), Body.end ());
  // The length goes in once the body is attached, and the checksum comes last because it covers
  // every byte, the length and revision included. A caller who patches the table later has to seal
  // it again.
  PutLe (Table, 4, Table.size (), 4);
  Table[8] = 1;
  SealSum (Table, 0, 9, Table.size ());
  return Table;
}

// A CEDT of one CHBS and a CFMWS of each target count given.
Bytes
FirmwareCedt (const std::vector<size_t> &TargetCounts)
{
  // The CHBS: type 0 from the zero fill, a length of 32 and the UID 12, which the first target of
  // each window below refers to.
  Bytes Body (32, 0);
  PutLe (Body, 2, 32, 2);
  PutLe (Body, 4, 12, 4);
  for (size_t Targets : TargetCounts) {
    // Each target adds 4 bytes to the 36 fixed ones, so 0, 1 and 16 targets give 36, 40 and 100
    // bytes. The length field is taken from this size.
    Bytes Cfmws (36 + 4 * Targets, 0);
    Cfmws[0] = 1;
    PutLe (Cfmws, 2, Cfmws.size (), 2);
    PutLe (Cfmws, 8, 0x110000000ULL, 8);
    // The window's size grows with its target count, 0x200000000 for one target and 0x300000000
    // for two, so windows that share the base can still be told apart.
    PutLe (Cfmws, 16, 0x100000000ULL * (Targets + 1), 8);
    Cfmws[24] = (uint8_t)Targets;
    PutLe (Cfmws, 32, 0xF, 2);
    for (size_t Target = 0; Target < Targets; Target++) {
      PutLe (Cfmws, 36 + 4 * Target, 12 + Target, 4);
    }
    Body.insert (Body.end (), Cfmws.begin (), Cfmws.end ());
  }
  return AcpiTable ("CEDT", Body);
}

// The firmware's memory from address 0x7FB70000: the root pointer, the XSDT
// listing each table at the address it lands on, then the tables. Extra
// XSDT entries are listed after the tables' own.
Bytes
FirmwareMemory (const std::vector<Bytes> &Tables, const std::vector<uint64_t> &Extra = {})
{
  const uint64_t First = 0x7FB70000;
  const size_t   Xsdt  = 36;
  const size_t   Count = Tables.size () + Extra.size ();
  Bytes          Memory (36, 0);
  std::memcpy (Memory.data (), "RSD PTR ", 8);
  Memory[15] = 2;
  PutLe (Memory, 20, 36, 4);
  PutLe (Memory, 24, First + Xsdt, 8);
  // The first checksum covers bytes 0 to 19 and the second all 36, including the first checksum's
  // byte. Sealing them in the other order would break the second. Both come after the fields are
  // set.
  SealSum (Memory, 0, 8, 20);
  SealSum (Memory, 0, 32, 36);

  Bytes  Entries (8 * Count, 0);
  // The first table lands after the root pointer, the XSDT header and all entries, extra ones
  // included. With two tables that is 36 + 36 + 16 = 88, address 0x7FB70058; if the first is 40
  // bytes long, the second is at 0x7FB70080. The loop at the end must append the tables in this
  // same order.
  size_t At = Xsdt + 36 + Entries.size ();
  for (size_t Index = 0; Index < Tables.size (); Index++) {
    PutLe (Entries, 8 * Index, First + At, 8);
    At += Tables[Index].size ();
  }
  for (size_t Index = 0; Index < Extra.size (); Index++) {
    PutLe (Entries, 8 * (Tables.size () + Index), Extra[Index], 8);
  }
  // Built only now, since its checksum covers the finished entries.
  const Bytes XsdtTable = AcpiTable ("XSDT", Entries);
  Memory.insert (Memory.end (), XsdtTable.begin (), XsdtTable.end ());
  for (const Bytes &Table : Tables) {
    Memory.insert (Memory.end (), Table.begin (), Table.end ());
  }
  return Memory;
}

void
FirmwareCedtSeeds ()
{
  const char *T = "FuzzFirmwareCedt";
  // The OEM1 table comes first, so a search has to pass a table of another signature. The second
  // CEDT holds a CHBS but no window.
  Write (T, "intact", FirmwareMemory ({ AcpiTable ("OEM1", Bytes (4, 7)), FirmwareCedt ({ 1, 2 }), FirmwareCedt ({}) }));
  Write (T, "sixteen-targets", FirmwareMemory ({ FirmwareCedt ({ 16, 0 }) }));

  // An entry past the input's end before the CEDT: refused, never followed.
  Write (T, "entry-outside", FirmwareMemory ({ FirmwareCedt ({ 1 }) }, { 0x7FB70000 + 0x10000 }));
  Write (T, "entry-zero", FirmwareMemory ({ FirmwareCedt ({ 1 }) }, { 0 }));

  // The CEDT last in memory, one byte short of its Length.
  Bytes Cut = FirmwareMemory ({ FirmwareCedt ({ 1 }) });
  // Works because the CEDT is the last table in memory. Its Length field is unchanged and now
  // reaches one byte past the end.
  Cut.pop_back ();
  Write (T, "cedt-cut-short", Cut);

  // The XSDT's address one byte past the end of memory.
  Bytes Outside = FirmwareMemory ({ FirmwareCedt ({ 1 }) });
  PutLe (Outside, 24, 0x7FB70000 + Outside.size (), 8);
  // Both checksums are made good again, so the root pointer itself holds and the XSDT's address is
  // what is wrong.
  SealSum (Outside, 0, 8, 20);
  SealSum (Outside, 0, 32, 36);
  Write (T, "xsdt-outside", Outside);

  // A CHBS one byte short: the subtables do not tile the table.
  Bytes Untiled = FirmwareCedt ({ 1 });
  // Offset 36 is the CHBS right after the header, and its length sits 2 bytes in. With 31 for 32,
  // the next subtable would be read from the last byte of the CHBS. The table is sealed again so
  // that its checksum is not the reason for a refusal.
  PutLe (Untiled, 36 + 2, 31, 2);
  SealSum (Untiled, 0, 9, Untiled.size ());
  Write (T, "untiled-cedt", FirmwareMemory ({ Untiled }));

  // The CEDT alone: the reader's input without a root pointer.
  Write (T, "cedt-only", FirmwareCedt ({ 1, 2, 3 }));
  Bytes Root = FirmwareMemory ({});
  // Keeps just the 20 bytes that the first checksum covers; the length at offset 20 and the XSDT
  // address at 24 are gone.
  Root.resize (20);
  Write (T, "root-only", Root);
}


// FuzzAcpiTables: [2-byte n][generic-ports file][2-byte m][SRAT][QTG table].
Bytes
Le32s (const std::vector<uint32_t> &Values)
{
  Bytes Out;
  for (uint32_t Value : Values) {
    // Grows the output by one value, then fills in those last 4 bytes, as PutLe cannot extend it.
    Out.resize (Out.size () + 4);
    PutLe (Out, Out.size () - 4, Value, 4);
  }
  return Out;
}

Bytes
AcpiTablesInput (const Bytes &Ports, const Bytes &Srat, const std::vector<uint32_t> &Qtg)
{
  // Each of the first two parts follows its 2-byte size, so 320 bytes of ports begin with 40 01,
  // and a part over 65535 bytes would get a wrong size. The QTG table has no size of its own and
  // must come last: it is whatever remains.
  Bytes Out (2);
  PutLe (Out, 0, Ports.size (), 2);
  Out.insert (Out.end (), Ports.begin (), Ports.end ());
  Out.resize (Out.size () + 2);
  PutLe (Out, Out.size () - 2, Srat.size (), 2);
  Out.insert (Out.end (), Srat.begin (), Srat.end ());
  const Bytes Table = Le32s (Qtg);
  Out.insert (Out.end (), Table.begin (), Table.end ());
  return Out;
}

// SRAT structures as QEMU writes them.
namespace SratBytes = CxlTest::SratBytes;

void
AcpiTablesSeeds ()
{
  const char *T = "FuzzAcpiTables";
  // QEMU with -smp 2 and one NUMA node of 512 MiB.
  const Bytes Qemu = SratBytes::Table ({ SratBytes::Apic (0, 0), SratBytes::Apic (0, 1), SratBytes::Memory (0, 0, 0xA0000), SratBytes::Memory (0, 0x100000, 0x1FF00000), SratBytes::Memory (0, 0, 0, 0) });
  // Platforms/cxl-qos.json's four bridges (UID = bus_nr) and QTG table.
  const Bytes QosPorts = Le32s ({ 12, 10000, 20000, 20000, 20000, 60, 10000, 20000, 20000, 20000, 120, 10000, 20000, 20000, 20000, 222, 10000, 20000, 20000, 20000 });
  // Each port record is five 32-bit values, 20 bytes, beginning with the UID; the four records
  // take 80 bytes.
  Write (T, "cxl-qos", AcpiTablesInput (QosPorts, Qemu, { 200, 120, 60, 30 }));

  const Bytes Three = Le32s ({ 12, 100000, 150000, 20000, 10000, 100, 250000, 300000, 8000, 4000, 222, 418000, 488000, 200, 100 });
  Write (T, "three-bridges", AcpiTablesInput (Three, Qemu, { 16000, 3000, 7 }));

  // Sixteen records, the most a file holds, and one more.
  std::vector<uint32_t> Sixteen;
  // Collects 17 records in spite of the vector's name; the seed with sixteen is cut from them
  // below. The bandwidths are 65534 * 3 and 3, so with a common unit of 3 they are 65534 and 1,
  // the largest ratio that still fits. The no-common-unit seed goes one further with 65535 and 1.
  for (uint32_t Port = 0; Port < 17; Port++) {
    const std::vector<uint32_t> Record = { 0x10 + Port, 1000 * (Port + 1), 2000, 65534 * 3, 3 };
    Sixteen.insert (Sixteen.end (), Record.begin (), Record.end ());
  }
  Bytes Most = Le32s (Sixteen);
  // 16 records of 20 bytes are 320, which drops exactly the seventeenth.
  Most.resize (16 * 20);
  Write (T, "sixteen-records", AcpiTablesInput (Most, Qemu, {}));
  Write (T, "seventeen-records", AcpiTablesInput (Le32s (Sixteen), Qemu, { 0, 1 }));

  // A bandwidth past 65534 units of the others' common one.
  Write (T, "no-common-unit", AcpiTablesInput (Le32s ({ 1, 10, 10, 65535, 10, 2, 10, 10, 1, 10 }), Qemu, {}));

  // Domains up to the last, a generic port of the UID already, a memory-only
  // node 3, revision 2, and no CPU in node 0.
  const std::vector<uint32_t> One = { 12, 10000, 20000, 20000, 20000 };
  Write (T, "domain-last", AcpiTablesInput (Le32s (One), SratBytes::Table ({ SratBytes::Apic (0, 0), SratBytes::Memory (0xFFFFFFFE, 0, 0x1000) }), {}));
  Write (T, "port-present", AcpiTablesInput (Le32s (One), SratBytes::Table ({ SratBytes::Apic (0, 0), SratBytes::GenericPort (1, 12) }), {}));
  Write (T, "revision-2", AcpiTablesInput (Le32s (One), SratBytes::Table ({ SratBytes::Apic (0, 0), SratBytes::Apic (0, 1), SratBytes::Memory (3, 0, 0x1000), SratBytes::GenericPort (7, 99) }, 2), { 0xFFFFFFFF }));
  Write (T, "no-cpu-in-node-0", AcpiTablesInput (Le32s (One), SratBytes::Table ({ SratBytes::Apic (1, 0), SratBytes::Apic (0, 1, 0) }), {}));

  // A structure past the table's end, and the QTG table's 255 entries.
  Bytes Past   = Qemu;
  // The structures start at offset 48, and the second byte of each is its length. The first now
  // claims 200 bytes and would end at 248, while the whole table is 200 bytes long. Sealing it
  // again leaves the length as the only thing wrong.
  Past[48 + 1] = 200;
  SealSum (Past, 0, 9, Past.size ());
  std::vector<uint32_t> Full;
  for (uint32_t Qtg = 0; Qtg < 255; Qtg++) {
    // Zeros at each multiple of 17, as in the CEDT's all-limits seed, and distinct values between
    // them.
    Full.push_back (Qtg % 17 == 0 ? 0 : 0x10000000u + 977 * Qtg);
  }
  Write (T, "structure-past-end", AcpiTablesInput (QosPorts, Past, Full));
}

}  // namespace

namespace CxlFuzz {

std::vector<Seed>
Seeds ()
{
  std::vector<Seed> Out;
  // Write appends to this local list through the pointer, so it has to be set before the first
  // builder runs.
  gSeeds = &Out;
  CedtSeeds ();
  HobListSeeds ();
  DescriptionSeeds ();
  RunReportSeeds ();
  LinuxReportSeeds ();
  FirmwareCedtSeeds ();
  PlatformBootSeeds ();
  AcpiTablesSeeds ();
  // Out leaves this function now, so the pointer is cleared and cannot refer to a list that is
  // gone.
  gSeeds = nullptr;
  return Out;
}

}  // namespace CxlFuzz
