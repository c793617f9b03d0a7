/** @file
  Checks of platform descriptions: every refusal names the file, the JSON
  path and the reason; boundary values are accepted; suspicious but usable
  values give warnings; the shipped descriptions are clean.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Description/PlatformDescription.h>

#include "TestBytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using CxlPlatformTool::DescriptionError;
using CxlPlatformTool::ParsePlatformDescription;
using CxlPlatformTool::PlatformDescription;
using nlohmann::json;

namespace {

// Load and RefusalOf hand this name to the parser, and ExpectMessage puts it before each expected
// text, so both sides change together. AreReadIntoTheirFields also depends on it: it expects the
// description's Name to be "x", the file name without directory and extension.
const char File[] = "Platforms/x.json";

// The addresses count in units of 256 MiB: base 16 is 0x100000000 and size 4 is 0x40000000, so the
// window ends at 0x13FFFFFFF, as the LinuxOverlappingWindows row spells out. Ways 0 means one way,
// which agrees with the default single target; another target count brings a warning unless the
// caller changes ways too.
json
Window (unsigned Targets = 1)
{
  // Targets starts as an explicit empty array, since a default json value is null and would stay
  // null for zero targets.
  json W = { { "base_hpa", 16 }, { "window_size", 4 }, { "granularity", 0 }, { "ways", 0 }, { "arithmetic", 0 }, { "qtg_id", 0 }, { "targets", json::array () }, { "restrictions", 6 } };
  for (unsigned T = 0; T < Targets; T++) {
    // Targets count up from 1, so Window (2) holds 1 and 2, the list that AreReadIntoTheirFields
    // compares with.
    W["targets"].push_back (T + 1);
  }
  return W;
}

// The windows are identical and so lie over the same addresses. That is accepted as long as the
// description does not boot Linux; a Linux row needs windows with different bases.
json
Windows (std::size_t Count)
{
  json List = json::array ();
  for (std::size_t I = 0; I < Count; I++) {
    List.push_back (Window ());
  }
  return List;
}

// A small description every row starts from: accepted, without warnings.
json
Base ()
{
  // In these nested braces the JSON library makes an object of a list whose items are all two-item
  // lists starting with a string, and an array of anything else. That is why print_level has one
  // brace level more than cmos: the extra one makes an array of one object. Records 0 and 1 hold
  // the same window, so a row that sets linux has to empty record 1 or move its window.
  return {
    { "timer_frequency_hz", 1000000000 },
    { "print_level", { { { "hob", "generic" }, { "value", "0x80000040" } } } },
    { "cmos", { { "0x7A", 0 } } },
    { "cedt", { { "records", { { Window () }, { Window () }, json::array (), json::array () } }, { "qtg_table", { 100 } } } },
    { "memory_devices", { { { "name", "dram" }, { "read_latency", 1 }, { "write_latency", 2 }, { "read_bandwidth", 3 }, { "write_bandwidth", 4 } } } },
    { "consumer", { { "load_twice", true } } },
  };
}

// The value goes through text, so the rows exercise the same parser entry as the raw texts in
// TextRows. A refusal leaves here as a DescriptionError, which callers either expect not to happen
// or get as a string from RefusalOf. dump () throws on strings that are not valid UTF-8, so a row
// can hold control characters, which are escaped, but no stray bytes.
PlatformDescription
Load (const json &Description)
{
  return ParsePlatformDescription (Description.dump (), File);
}

// Turns the outcome of a parse into a string that ExpectMessage can compare. An exception of
// another type is not caught and fails the test by itself.
std::string
RefusalOf (const std::string &Text)
{
  try {
    ParsePlatformDescription (Text, File);
  } catch (const DescriptionError &Error) {
    return Error.what ();
  }
  // This text does not start with the file name, so a description that is accepted by mistake
  // fails the comparison in ExpectMessage and shows up there as "(accepted)".
  return "(accepted)";
}

// One way to break the Base description. Change edits a fresh copy in place, and Expected is the
// message that must come back. Name becomes part of the test's name, so it has to be unique within
// its table and made of letters, digits and underscores.
struct RefusalRow {
  const char                  *Name;
  std::function<void (json &)> Change;
  std::string                  Expected;  ///< after "<file>: "; a trailing "..." matches a prefix
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of the row type. Without it a failing row would be printed as the raw bytes of the struct
// instead of its name.
void
PrintTo (const RefusalRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// Compares the whole message unless Expected ends in "...", which serves messages with a long key
// list or with the JSON library's own wording at the end. A "..." elsewhere is literal: the text
// expected an integer or a "0x..." string, got null has to match to the last character.
void
ExpectMessage (const std::string &Actual, const std::string &Expected)
{
  std::string Full = std::string (File) + ": " + Expected;
  // The size test comes first because size () - 3 is unsigned and would wrap around for a shorter
  // text. An Expected of exactly "..." is compared literally rather than matching everything.
  if ((Expected.size () > 3) && (Expected.compare (Expected.size () - 3, 3, "...") == 0)) {
    // Cutting three characters off Full removes just the dots, as Expected is its tail. For
    // "expected an integer, got 1.5..." the message has to start with "Platforms/x.json: " and run
    // on to "got 1.5".
    EXPECT_THAT (Actual, ::testing::StartsWith (Full.substr (0, Full.size () - 3)));
  } else {
    EXPECT_EQ (Actual, Full);
  }
}

// Returns a reference into D, so a row can set, erase or replace the first window of record 0 in
// place. The non-const operator[] creates keys it does not find, so a row that has erased records
// would silently get a new one here.
json &
W00 (json &D)
{
  return D["cedt"]["records"][0][0];
}

// Three full host-data sections from pattern seeds 1, 2 and 3.
json
Sections ()
{
  return { { { "pattern", 1 } }, { { "pattern", 2 } }, { { "pattern", 3 } } };
}

// The two sections a row leaves alone stay full and valid, so the one it changes is what the
// message is about. A second call finds host_data present and keeps earlier changes, which lets
// HostDataLongestShorts set three sections one after the other. Assigning to the result replaces
// the whole section, even by null or a number. An Index past the end would add null sections
// instead of failing.
json &
Section (json &D, std::size_t Index)
{
  if (!D.contains ("host_data")) {
    D["host_data"] = { { "sections", Sections () } };
  }
  return D["host_data"]["sections"][Index];
}

using CxlHarness::Pattern;
using CxlHarness::ToHex;


// Count memory devices with distinct names.
json
Devices (std::size_t Count)
{
  json List = json::array ();
  for (std::size_t I = 0; I < Count; I++) {
    // Names run d0, d1 and so on, because a name used twice is refused and would hide the limit on
    // the count.
    List.push_back ({ { "name", "d" + std::to_string (I) }, { "read_latency", 1 }, { "write_latency", 2 }, { "read_bandwidth", 3 }, { "write_bandwidth", 4 } });
  }
  return List;
}

// Count generic print-level HOBs.
json
Levels (std::size_t Count)
{
  // The round parentheses matter twice: they ask the vector for Count copies, and they turn the
  // vector itself into the array. Braces would make a list of the two arguments, or wrap the array
  // in another one.
  return json (std::vector<json> (Count, { { "hob", "generic" }, { "value", 0 } }));
}

// CMOS bytes at indexes 0..Count-1.
json
CmosEntries (std::size_t Count)
{
  json Entries = json::object ();
  for (std::size_t I = 0; I < Count; I++) {
    // Keys are decimal, so 128 of them fill the indexes 0x0 to 0x7F. CmosEntriesOver128 then adds
    // "0x0", a new key for an index already in use; it expects the message about 129 entries, so
    // the count is judged before repeated indexes.
    Entries[std::to_string (I)] = 1;
  }
  return Entries;
}

// A CXL topology of two host bridges, a device below each and two windows;
// Cxl (D) adds it to D when D has none, and returns it.
json &
Cxl (json &D)
{
  if (!D.contains ("cxl")) {
    // Ports rp0 and rp2 sit on cxl.1, rp1 and rp3 on cxl.2, and the devices are below rp0 and rp1.
    // Port numbers repeat between bridges but not within one, and slots 2 to 5 differ within
    // chassis 0. Rows such as CxlPortNumberTwice and CxlSlotTwice break one of these rules by
    // changing a single value, so changes here can alter which rule they hit. The granularity
    // "0x2000" also covers the hex form, read back as 8192.
    D["cxl"] = {
      { "host_bridges", { { { "id", "cxl.1" }, { "bus_nr", 12 } }, { { "id", "cxl.2" }, { "bus_nr", 222 } } } },
      { "root_ports", { { { "id", "rp0" }, { "host_bridge", "cxl.1" }, { "port", 0 }, { "chassis", 0 }, { "slot", 2 } }, { { "id", "rp1" }, { "host_bridge", "cxl.2" }, { "port", 0 }, { "chassis", 0 }, { "slot", 3 } }, { { "id", "rp2" }, { "host_bridge", "cxl.1" }, { "port", 1 }, { "chassis", 0 }, { "slot", 4 } }, { { "id", "rp3" }, { "host_bridge", "cxl.2" }, { "port", 1 }, { "chassis", 0 }, { "slot", 5 } } } },
      { "type3_devices", { { { "id", "pmem0" }, { "root_port", "rp0" }, { "size_mib", 256 } }, { { "id", "pmem1" }, { "root_port", "rp1" }, { "size_mib", 512 } } } },
      { "windows", { { { "size_mib", 4096 }, { "granularity", 256 }, { "targets", { "cxl.1" } } }, { { "size_mib", 8192 }, { "granularity", "0x2000" }, { "targets", { "cxl.1", "cxl.2" } } } } },
    };
  }
  return D["cxl"];
}

// Performance figures of a path, each of them distinct.
json
Figures (uint32_t Base = 1000)
{
  // Four consecutive values make a swapped pair of fields visible: Figures (10) has to come back
  // as 10, 11, 12, 13. Base has to be at least 1, as a figure of 0 is refused.
  return { { "read_latency_ps", Base }, { "write_latency_ps", Base + 1 }, { "read_bandwidth", Base + 2 }, { "write_bandwidth", Base + 3 } };
}

// Every host bridge of the topology with performance figures.
json &
AllPerformance (json &D)
{
  // Performance is given for every host bridge or for none, so a row that damages one figure fills
  // in all bridges first; otherwise the message could be about the bridge without figures. The
  // result is D itself, not the topology that Cxl returns.
  for (json &Bridge : Cxl (D)["host_bridges"]) {
    Bridge["performance"] = Figures ();
  }
  return D;
}

// Count host bridges with performance (bus numbers from 1), no port, device or window.
void
ManyBridges (json &D, std::size_t Count)
{
  json Bridges = json::array ();
  for (std::size_t I = 0; I < Count; I++) {
    // Bus numbers start at 1 because 0 is out of range. The count is what decides: 16 bridges with
    // performance are accepted by a boundary row and 17 are refused.
    Bridges.push_back ({ { "id", "cxl." + std::to_string (I) }, { "bus_nr", I + 1 }, { "performance", Figures () } });
  }
  D["cxl"] = { { "host_bridges", Bridges } };
}

// A description that boots Linux: the topology, and no overlapping windows of its own.
void
LinuxBoot (json &D)
{
  // The topology has to be there for linux to be accepted, so it is added along with the flag.
  // Rows then change linux_kernel or the performance figures on top of this.
  Cxl (D);
  // Base has the same window in records 0 and 1, and windows over the same addresses are refused
  // once linux is true. The record is emptied rather than erased because exactly four records are
  // needed.
  D["cedt"]["records"][1] = json::array ();
  D["linux"]              = true;
}

// Adds the topology when D has none, so a row can start from here without calling Cxl. Index 0 is
// the 4096 MiB window on cxl.1, index 1 the 8192 MiB window over both bridges.
json &
CxlWindow (json &D, std::size_t Index)
{
  return Cxl (D)["windows"][Index];
}

// Count windows of 256 MiB on the first host bridge in place of the topology's.
json &
CxlWindows (json &D, std::size_t Count)
{
  json List = json::array ();
  for (std::size_t I = 0; I < Count; I++) {
    // At 256 MiB, the smallest size allowed, even 257 windows come to 65792 MiB. That is far below
    // the 999168 MiB available for windows, so rows built on this meet a limit on the number of
    // windows and not on the addresses.
    List.push_back ({ { "size_mib", 256 }, { "granularity", 256 }, { "targets", { "cxl.1" } } });
  }
  // Assigning to a json value returns a reference to it, so the caller gets the list inside D and
  // not the local copy.
  return Cxl (D)["windows"] = List;
}

// A host bridge that no window names, for the rows about QEMU's arguments.
void
AddBridge (json &D, const std::string &Id)
{
  // Bus 99 differs from the topology's 12 and 222 and from the 30 and up that BridgeTargets uses.
  // A second call on the same D would repeat the bus number and be refused for that. The new
  // bridge follows the two of the topology, which gives the path cxl.host_bridges[2] in the
  // expected message.
  Cxl (D)["host_bridges"].push_back ({ { "id", Id }, { "bus_nr", 99 } });
}

// 256 windows of 2048 MiB, each over 8 host bridges whose ids are 40 bytes:
// QEMU's -M option for them is 143795 bytes (worked out apart from the tool).
void
WideWindowsOfLongIds (json &D)
{
  // Replaces the topology as a whole, without ports or devices, so the length of the window
  // argument is what the parser objects to. The windows add up to 256 * 2048 = 524288 MiB, which
  // stays within the 999168 MiB allowed, and their count of 256 is the largest accepted.
  json Bridges = json::array (), Targets = json::array (), Windows = json::array ();
  for (int I = 0; I < 8; I++) {
    // Two characters, one digit and 37 fill characters give 40 bytes, well within the 256 allowed
    // for an id, so the ids pass on their own.
    std::string Id = "b0" + std::to_string (I) + std::string (37, 'x');
    Bridges.push_back ({ { "id", Id }, { "bus_nr", 1 + I } });
    Targets.push_back (Id);
  }
  for (int K = 0; K < 256; K++) {
    Windows.push_back ({ { "size_mib", 2048 }, { "granularity", 256 }, { "targets", Targets } });
  }
  D["cxl"] = { { "host_bridges", Bridges }, { "windows", Windows } };
}

// Count targets naming the first host bridge.
json
BridgeTargets (json &D, std::size_t Count)
{
  // Distinct host bridges: a window names each at most once.
  json Ids = json::array ();
  // Adds the bridges it names to the topology as it goes, so the targets it returns exist in D.
  // Ids run from hb0 and bus numbers from 30; with the largest count used here, 17, they end at 46
  // and meet none of the topology's.
  for (std::size_t I = 0; I < Count; I++) {
    std::string Id    = "hb" + std::to_string (I);
    // A reference to the list inside D: the bridge pushed below has to land in the description
    // itself, or the window would name a bridge that does not exist.
    json       &Known = Cxl (D)["host_bridges"];
    // A second call on the same D reuses bridges instead of repeating their ids. CxlWidestWindow
    // relies on this: it asks for 8 targets and then for 6, and the second call finds hb0 to hb5
    // already there.
    if (std::none_of (Known.begin (), Known.end (), [&] (const json &B) { return B["id"] == Id; })) {
      Known.push_back ({ { "id", Id }, { "bus_nr", 30 + I } });
    }
    Ids.push_back (Id);
  }
  return Ids;
}

// Count target-count overrides, walking the slots record by record.
json
TargetCounts (std::size_t Count)
{
  json List = json::array ();
  for (std::size_t I = 0; I < Count; I++) {
    // With 96 slots a record, 384 overrides cover the four records exactly; the last, I = 383, is
    // record 3, slot 95. The modulo matters from I = 384 on: it gives record 0 again instead of
    // record 4, which would be out of range, so the 385-entry row stays about the count.
    List.push_back ({ { "record", (I / 96) % 4 }, { "slot", I % 96 }, { "count", 1 } });
  }
  return List;
}

// Every row starts from a fresh Base and expects one message, so apart from the broken value a row
// has to stay valid, or the message can come from an earlier check. Several numbers are derived:
// Base's CEDT HOB has 24 + 27896 + 8 = 27928 bytes, so a length_delta of 37608 gives 65536, just
// past 65528. The table has to stand before the INSTANTIATE line that copies it, since objects in
// one source file are initialized in order.
const RefusalRow RefusalRows[] = {
  { "FifteenTargets", [] (json &D) { D["cedt"]["records"][1][0] = Window (15); }, "cedt.records[1][0].targets: 15 targets, at most 14" },
  { "UnknownTopLevelKey", [] (json &D) { D["cedt_table"]= 1; },
    "cedt_table: unknown key; known keys here: summary, timer_frequency_hz, print_level, cmos, cedt, system_info, static_pointer_table, host_data, "
    "host_data_preinstalled, debug_sink, memory_devices, consumer, cxl, linux, linux_kernel" },
  { "UnknownWindowKey", [] (json &D) { W00 (D)
                                       ["size"]= 1; }, "cedt.records[0][0].size: unknown key; known keys here: base_hpa, window_size, ..." },
  { "UnknownConsumerKey", [] (json &D) { D["consumer"]["load_thrice"]= true; }, "consumer.load_thrice: unknown key; known keys here: load_twice, set_debug_mask, time_against_noop" },
  { "MissingWindowField", [] (json &D) { W00 (D).erase ("qtg_id"); }, "cedt.records[0][0].qtg_id: missing, required" },
  { "MissingRecords", [] (json &D) { D["cedt"].erase ("records"); }, "cedt.records: missing, required" },
  { "MissingQtgTable", [] (json &D) { D["cedt"].erase ("qtg_table"); }, "cedt.qtg_table: missing, required" },
  { "MissingDeviceBandwidth", [] (json &D) { D["memory_devices"][0].erase ("write_bandwidth"); }, "memory_devices[0].write_bandwidth: missing, required" },
  { "MissingSinkMask", [] (json &D) { D["debug_sink"]= json::object (); }, "debug_sink.mask: missing, required" },
  { "BoolAsString", [] (json &D) { D["consumer"]["load_twice"]= "yes"; }, "consumer.load_twice: expected true or false, got a string" },
  { "SystemInfoAsNumber", [] (json &D) { D["system_info"]= 1; }, "system_info: expected true or false, got a number" },
  { "QtgTableAsObject", [] (json &D) { D["cedt"]["qtg_table"]= json::object (); }, "cedt.qtg_table: expected an array, got an object" },
  { "WindowAsArray", [] (json &D) { W00 (D)= json::array (); }, "cedt.records[0][0]: expected an object, got an array" },
  { "SummaryAsNumber", [] (json &D) { D["summary"]= 3; }, "summary: expected a string, got a number" },
  { "TargetAsNull", [] (json &D) { W00 (D)
                                   ["targets"][0]= nullptr; }, "cedt.records[0][0].targets[0]: expected an integer or a \"0x...\" string, got null" },
  { "QtgIdAbove8Bits", [] (json &D) { W00 (D)
                                      ["qtg_id"]= 256; }, "cedt.records[0][0].qtg_id: 256 is out of range 0..255" },
  { "BaseAbove32BitsInHex", [] (json &D) { W00 (D)
                                           ["base_hpa"]= "0x100000000"; }, "cedt.records[0][0].base_hpa: \"0x100000000\" is out of range 0..0xFFFFFFFF" },
  { "NegativeSize", [] (json &D) { W00 (D)
                                   ["window_size"]= -1; }, "cedt.records[0][0].window_size: -1 is out of range 0..0xFFFFFFFF" },
  { "FractionalGranularity", [] (json &D) { W00 (D)
                                            ["granularity"]= 1.5; }, "cedt.records[0][0].granularity: expected an integer, got 1.5..." },
  { "BadHexDigit", [] (json &D) { W00 (D)
                                  ["restrictions"]= "0x1G"; }, "cedt.records[0][0].restrictions: \"0x1G\" is not a hex number" },
  { "HexWithoutDigits", [] (json &D) { W00 (D)
                                       ["restrictions"]= "0x"; }, "cedt.records[0][0].restrictions: expected an integer or a \"0x...\" string of at most 16 hex digits, got \"0x\"" },
  { "RestrictionsAbove16Bits", [] (json &D) { W00 (D)
                                              ["restrictions"]= 65536; }, "cedt.records[0][0].restrictions: 65536 is out of range 0..0xFFFF" },
  { "TargetAbove32Bits", [] (json &D) { W00 (D)
                                        ["targets"][0]= 4294967296ULL; }, "cedt.records[0][0].targets[0]: 4294967296 is out of range 0..0xFFFFFFFF" },
  { "ThreeRecords", [] (json &D) { D["cedt"]["records"].erase (3); }, "cedt.records: 3 records, exactly 4 needed (use [] for an empty one)" },
  { "FiveRecords", [] (json &D) { D["cedt"]["records"].push_back (json::array ()); }, "cedt.records: 5 records, exactly 4 needed (use [] for an empty one)" },
  { "NinetySevenWindowsInARecord", [] (json &D) { D["cedt"]["records"][2]= Windows (97); },
    "cedt.records[2]: 97 windows, at most 96 (use cedt.raw.record_counts for a malformed count)" },
  { "TwoHundredFiftySixWindows", [] (json &D) { D["cedt"]["records"]= { Windows (96), Windows (96), Windows (64), json::array () }; },
    "cedt.records: 256 windows in all, at most 255 (use cedt.raw.record_counts for a malformed count)" },
  { "QtgTableOf256", [] (json &D) { D["cedt"]["qtg_table"]= json (std::vector<int> (256, 1)); }, "cedt.qtg_table: 256 entries, at most 255" },
  { "UnknownPrintLevelHob", [] (json &D) { D["print_level"][0]["hob"]= "uefi"; },
    "print_level[0].hob: \"uefi\" is not a print-level HOB; use \"generic\" (UINT32 level) or \"print_error_level\" (UINT64)" },
  { "GenericLevelAbove32Bits", [] (json &D) { D["print_level"][0]["value"]= "0x100000000"; }, "print_level[0].value: \"0x100000000\" is out of range 0..0xFFFFFFFF" },
  { "PrintLevelNotAList", [] (json &D) { json First = D["print_level"][0]; D["print_level"] = First; }, "print_level: expected an array, got an object" },
  { "CmosIndexWithNmiBit", [] (json &D) { D["cmos"]["0x80"]= 1; }, "cmos.0x80: index 0x80 is out of range 0x0..0x7F (bit 7 of port 0x70 is the NMI mask)" },
  { "CmosValueAbove8Bits", [] (json &D) { D["cmos"]["0x7A"]= 256; }, "cmos.0x7A: 256 is out of range 0..255" },
  { "CmosIndexTwice", [] (json &D) { D["cmos"]["122"]= 1; }, "cmos.122: index 0x7A given twice" },
  { "CmosIndexNotANumber", [] (json &D) { D["cmos"]["seven"]= 1; }, "cmos.seven: a CMOS index is a decimal or \"0x..\" number, got \"seven\"" },
  { "CmosAsArray", [] (json &D) { D["cmos"]= json::array (); }, "cmos: expected an object of index -> value, got an array" },
  { "DeviceNameTwice", [] (json &D) { D["memory_devices"].push_back (D["memory_devices"][0]); }, "memory_devices[1].name: \"dram\" is used by memory_devices[0] too" },
  { "DeviceNameEmpty", [] (json &D) { D["memory_devices"][0]["name"]= ""; }, "memory_devices[0].name: empty; the report names each device" },
  { "NegativeLatency", [] (json &D) { D["memory_devices"][0]["read_latency"]= -5; }, "memory_devices[0].read_latency: -5 is out of range 0..0xFFFFFFFF" },
  { "DebugMaskNotHex", [] (json &D) { D["consumer"]["set_debug_mask"]= "high"; },
    "consumer.set_debug_mask: expected an integer or a \"0x...\" string of at most 16 hex digits, got \"high\"" },
  { "SinkMaskAbove32Bits", [] (json &D) { D["debug_sink"]= { { "mask", "0x100000000" } }; }, "debug_sink.mask: \"0x100000000\" is out of range 0..0xFFFFFFFF" },
  { "RawRecordCountsOfThree", [] (json &D) { D["cedt"]["raw"]= { { "record_counts", { 97, 0, 0 } } }; },
    "cedt.raw.record_counts: 3 counts, exactly 4 needed (one per record)" },
  { "RawRecordCountAbove8Bits", [] (json &D) { D["cedt"]["raw"]= { { "record_counts", { 256, 0, 0, 0 } } }; }, "cedt.raw.record_counts[0]: 256 is out of range 0..255" },
  { "RawTargetCountRecord4", [] (json &D) { D["cedt"]["raw"]= { { "target_counts", { { { "record", 4 }, { "slot", 0 }, { "count", 15 } } } } }; },
    "cedt.raw.target_counts[0].record: 4 is out of range 0..3" },
  { "RawTargetCountSlot96", [] (json &D) { D["cedt"]["raw"]= { { "target_counts", { { { "record", 0 }, { "slot", 96 }, { "count", 15 } } } } }; },
    "cedt.raw.target_counts[0].slot: 96 is out of range 0..95" },
  { "RawUnknownKey", [] (json &D) { D["cedt"]["raw"]= { { "hob_length", 8 } }; },
    "cedt.raw.hob_length: unknown key; known keys here: record_counts, target_counts, qtg_table_count, length_delta" },
  { "RawDeltaNotAligned", [] (json &D) { D["cedt"]["raw"]= { { "length_delta", -3 } }; },
    "cedt.raw.length_delta: -3 is not a multiple of 8 (HOBs stay 8-byte aligned)" },
  // 24-byte header + 27896 + 8 (one QTG entry) = 27928 bytes; removing all of it leaves no header.
  { "RawDeltaRemovesTheHeader", [] (json &D) { D["cedt"]["raw"]= { { "length_delta", -27928 } }; },
    "cedt.raw.length_delta: -27928 gives a HOB of 0 bytes, outside 24..65528" },
  { "RawDeltaBeyond16BitLength", [] (json &D) { D["cedt"]["raw"]= { { "length_delta", 37608 } }; },
    "cedt.raw.length_delta: 37608 gives a HOB of 65536 bytes, outside 24..65528" },
  { "TimeAgainstNoOpAsString", [] (json &D) { D["consumer"]["time_against_noop"]= "yes"; },
    "consumer.time_against_noop: expected true or false, got a string" },
  { "StaticPointerTableBothForms", [] (json &D) { D["static_pointer_table"]= { { "size", 8 }, { "bytes", "00" } }; },
    "static_pointer_table: give exactly one of size (a generated payload) or bytes (hex)" },
  { "StaticPointerTableNeitherForm", [] (json &D) { D["static_pointer_table"]= json::object (); },
    "static_pointer_table: give exactly one of size (a generated payload) or bytes (hex)" },
  { "StaticPointerTableAsArray", [] (json &D) { D["static_pointer_table"]= json::array (); }, "static_pointer_table: expected an object, got an array" },
  { "StaticPointerTableUnknownKey", [] (json &D) { D["static_pointer_table"]= { { "size", 8 }, { "seed", 1 } }; },
    "static_pointer_table.seed: unknown key; known keys here: size, bytes" },
  { "StaticPointerTableOf7", [] (json &D) { D["static_pointer_table"]= { { "size", 7 } }; }, "static_pointer_table.size: 7 is out of range 8..4096" },
  { "StaticPointerTableOf4097", [] (json &D) { D["static_pointer_table"]= { { "size", "0x1001" } }; },
    "static_pointer_table.size: \"0x1001\" is out of range 8..4096" },
  { "StaticPointerTableNegative", [] (json &D) { D["static_pointer_table"]= { { "size", -8 } }; }, "static_pointer_table.size: -8 is out of range 8..4096" },
  { "StaticPointerTableSizeAsBool", [] (json &D) { D["static_pointer_table"]= { { "size", true } }; },
    "static_pointer_table.size: expected an integer or a \"0x...\" string, got a boolean" },
  { "StaticPointerTableOddHex", [] (json &D) { D["static_pointer_table"]= { { "bytes", "abc" } }; },
    "static_pointer_table.bytes: 3 hex digits, an odd count (two digits a byte)" },
  { "StaticPointerTableHexWithPrefix", [] (json &D) { D["static_pointer_table"]= { { "bytes", "0x12" } }; },
    "static_pointer_table.bytes: character 1 is not a hex digit (two digits a byte, no \"0x\", no separators)" },
  { "StaticPointerTableHexAsNumber", [] (json &D) { D["static_pointer_table"]= { { "bytes", 12 } }; },
    "static_pointer_table.bytes: expected a string, got a number" },
  { "StaticPointerTableOf4097Bytes", [] (json &D) { D["static_pointer_table"]= { { "bytes", std::string (8194, 'a') } }; },
    "static_pointer_table.bytes: 4097 bytes, at most 4096" },
  { "HostDataWithoutSections", [] (json &D) { D["host_data"]= json::object (); }, "host_data.sections: missing, required" },
  { "HostDataUnknownKey", [] (json &D) { D["host_data"]= { { "sections", Sections () }, { "blocks", 1 } }; },
    "host_data.blocks: unknown key; known keys here: sections" },
  { "HostDataSectionsAsObject", [] (json &D) { D["host_data"]= { { "sections", json::object () } }; },
    "host_data.sections: expected an array, got an object" },
  { "HostDataTwoSections", [] (json &D) { Section (D, 0); D["host_data"]["sections"].erase (2); },
    "host_data.sections: 2 sections, exactly 3 needed (null leaves that HOB out)" },
  { "HostDataFourSections", [] (json &D) { Section (D, 0); D["host_data"]["sections"].push_back (nullptr); },
    "host_data.sections: 4 sections, exactly 3 needed (null leaves that HOB out)" },
  { "HostDataSectionAsNumber", [] (json &D) { Section (D, 0)= 5; },
    "host_data.sections[0]: expected an object, or null to leave the HOB out, got a number" },
  { "HostDataSectionUnknownKey", [] (json &D) { Section (D, 0)["seed"]= 2; },
    "host_data.sections[0].seed: unknown key; known keys here: pattern, bytes, length, short" },
  { "HostDataSectionBothForms", [] (json &D) { Section (D, 1)["bytes"]= ""; },
    "host_data.sections[1]: give exactly one of pattern (a seed 0..255) or bytes (hex)" },
  { "HostDataSectionNeitherForm", [] (json &D) { Section (D, 1)= { { "short", true } }; },
    "host_data.sections[1]: give exactly one of pattern (a seed 0..255) or bytes (hex)" },
  { "HostDataSeedAbove8Bits", [] (json &D) { Section (D, 2)["pattern"]= 256; }, "host_data.sections[2].pattern: 256 is out of range 0..255" },
  { "HostDataShortAsString", [] (json &D) { Section (D, 0)["short"]= "yes"; }, "host_data.sections[0].short: expected true or false, got a string" },
  { "HostDataLengthWithBytes", [] (json &D) { Section (D, 0)= { { "bytes", "00" }, { "length", 1 }, { "short", true } }; },
    "host_data.sections[0].length: only with pattern; the hex bytes give their own length" },
  { "HostDataPatternOneShort", [] (json &D) { Section (D, 0)["length"]= 503; },
    "host_data.sections[0].length: 503 bytes, section 1 needs exactly 504 (\"short\": true makes a deliberately short HOB)" },
  { "HostDataBytesOneShort", [] (json &D) { Section (D, 2)= { { "bytes", ToHex (Pattern (9, 642)) } }; },
    "host_data.sections[2].bytes: 642 bytes, section 3 needs exactly 643 (\"short\": true makes a deliberately short HOB)" },
  { "HostDataEmptyBytes", [] (json &D) { Section (D, 1)= { { "bytes", "" } }; },
    "host_data.sections[1].bytes: 0 bytes, section 2 needs exactly 10680 (\"short\": true makes a deliberately short HOB)" },
  { "HostDataPatternOneLong", [] (json &D) { Section (D, 1)["length"]= 10681; },
    "host_data.sections[1].length: 10681 bytes, more than the 10680-byte section 2" },
  { "HostDataBytesOneLongEvenIfShort", [] (json &D) { Section (D, 2)= { { "bytes", ToHex (Pattern (9, 644)) }, { "short", true } }; },
    "host_data.sections[2].bytes: 644 bytes, more than the 643-byte section 3" },
  { "HostDataShortButFull", [] (json &D) { Section (D, 0)["short"]= true; },
    "host_data.sections[0].short: true, but the section has all its 504 bytes" },
  // 24 + 642 pads to 672, and 672 >= 24 + 643: the driver would read the section from the padding.
  { "HostDataShortHiddenByPadding3", [] (json &D) { Section (D, 2)= { { "pattern", 1 }, { "length", 642 }, { "short", true } }; },
    "host_data.sections[2].length: 642 bytes pad to a 672-byte HOB, which still holds the 643-byte section; a short one has at most 640" },
  { "HostDataShortHiddenByPadding1", [] (json &D) { Section (D, 0)= { { "pattern", 1 }, { "length", 497 }, { "short", true } }; },
    "host_data.sections[0].length: 497 bytes pad to a 528-byte HOB, which still holds the 504-byte section; a short one has at most 496" },
  { "HostDataShortHiddenByPadding2", [] (json &D) { Section (D, 1)= { { "bytes", ToHex (Pattern (0, 10673)) }, { "short", true } }; },
    "host_data.sections[1].bytes: 10673 bytes pad to a 10704-byte HOB, which still holds the 10680-byte section; a short one has at most 10672" },
  { "PreinstalledWithoutPattern", [] (json &D) { D["host_data_preinstalled"]= json::object (); }, "host_data_preinstalled.pattern: missing, required" },
  { "PreinstalledSeedAbove8Bits", [] (json &D) { D["host_data_preinstalled"]= { { "pattern", 300 } }; },
    "host_data_preinstalled.pattern: 300 is out of range 0..255" },
  { "PreinstalledUnknownKey", [] (json &D) { D["host_data_preinstalled"]= { { "pattern", 1 }, { "bytes", "" } }; },
    "host_data_preinstalled.bytes: unknown key; known keys here: pattern" },
  { "PreinstalledAsBool", [] (json &D) { D["host_data_preinstalled"]= true; }, "host_data_preinstalled: expected an object, got a boolean" },
  // Every list has a limit, named in its refusal.
  { "PrintLevelsOver1024", [] (json &D) { D["print_level"]= Levels (1025); },
    "print_level: 1025 print-level HOBs, at most 1024 (the driver reads the first usable one)" },
  { "MemoryDevicesOver1024", [] (json &D) { D["memory_devices"]= Devices (1025); },
    "memory_devices: 1025 memory devices, at most 1024 (one QTG query and one report line each)" },
  { "CmosEntriesOver128", [] (json &D) { D["cmos"] = CmosEntries (128); D["cmos"]["0x0"] = 1; },
    "cmos: 129 entries, at most 128 (indexes 0x0..0x7F)" },
  { "TargetCountsOver384", [] (json &D) { D["cedt"]["raw"]= { { "target_counts", TargetCounts (385) } }; },
    "cedt.raw.target_counts: 385 overrides, at most 384 (one per slot of the 4 records)" },
  { "ManyEmptyDevices", [] (json &D) { D["memory_devices"]= json (std::vector<json> (100000, json::object ())); },
    "memory_devices: 100000 memory devices, at most 1024 (one QTG query and one report line each)" },
  // A CXL topology QEMU would refuse is refused here, by its JSON path.
  { "CxlUnknownKey", [] (json &D) { Cxl (D)["switches"]= json::array (); },
    "cxl.switches: unknown key; known keys here: host_bridges, root_ports, type3_devices, windows" },
  { "CxlWithoutHostBridges", [] (json &D) { Cxl (D).erase ("host_bridges"); }, "cxl.host_bridges: missing, required" },
  { "CxlNoHostBridge", [] (json &D) { D["cxl"]= { { "host_bridges", json::array () } }; },
    "cxl.host_bridges: empty; a CXL topology needs at least one host bridge" },
  { "CxlBusNrTwice", [] (json &D) { Cxl (D)["host_bridges"][1]["bus_nr"]= 12; },
    "cxl.host_bridges[1].bus_nr: 12 is the bus_nr of cxl.host_bridges[0] too" },
  { "CxlBusNr0", [] (json &D) { Cxl (D)["host_bridges"][0]["bus_nr"]= 0; }, "cxl.host_bridges[0].bus_nr: 0 is out of range 1..255" },
  { "CxlBusNr256", [] (json &D) { Cxl (D)["host_bridges"][0]["bus_nr"]= 256; }, "cxl.host_bridges[0].bus_nr: 256 is out of range 1..255" },
  { "CxlIdTwice", [] (json &D) { Cxl (D)["type3_devices"][1]["id"]= "rp0"; },
    "cxl.type3_devices[1].id: \"rp0\" is the id of cxl.root_ports[0] too" },
  { "CxlIdWithComma", [] (json &D) { Cxl (D)["host_bridges"][0]["id"]= "cxl,1"; },
    "cxl.host_bridges[0].id: \"cxl,1\" is not a QEMU id (a letter, then letters, digits, '-', '.' or '_')" },
  { "CxlIdStartingWithADigit", [] (json &D) { Cxl (D)["root_ports"][0]["id"]= "0rp"; },
    "cxl.root_ports[0].id: \"0rp\" is not a QEMU id (a letter, then letters, digits, '-', '.' or '_')" },
  { "CxlRootPortOfNoBridge", [] (json &D) { Cxl (D)["root_ports"][1]["host_bridge"]= "cxl.3"; },
    "cxl.root_ports[1].host_bridge: \"cxl.3\" is none of cxl.host_bridges" },
  { "CxlPortNumberTwice", [] (json &D) { Cxl (D)["root_ports"][1]["host_bridge"]= "cxl.1"; },
    "cxl.root_ports[1].port: port 0 of \"cxl.1\" is cxl.root_ports[0] too" },
  { "CxlSlotTwice", [] (json &D) { Cxl (D)["root_ports"][1]["slot"]= 2; },
    "cxl.root_ports[1].slot: chassis 0 slot 2 is cxl.root_ports[0]'s too" },
  { "CxlDeviceOfNoPort", [] (json &D) { Cxl (D)["type3_devices"][0]["root_port"]= "cxl.1"; },
    "cxl.type3_devices[0].root_port: \"cxl.1\" is none of cxl.root_ports" },
  { "CxlTwoDevicesOnAPort", [] (json &D) { Cxl (D)["type3_devices"][1]["root_port"]= "rp0"; },
    "cxl.type3_devices[1].root_port: \"rp0\" has cxl.type3_devices[0] below it already (one device a port)" },
  { "CxlDeviceOf255Mib", [] (json &D) { Cxl (D)["type3_devices"][0]["size_mib"]= 255; },
    "cxl.type3_devices[0].size_mib: 255 is out of range 256..0x1000000" },
  { "CxlDeviceOf257Mib", [] (json &D) { Cxl (D)["type3_devices"][0]["size_mib"]= 257; },
    "cxl.type3_devices[0].size_mib: 257 MiB is not a multiple of 256 MiB" },
  { "CxlWindowOf4352PlusOneMib", [] (json &D) { CxlWindow (D, 1)["size_mib"]= 4353; },
    "cxl.windows[1].size_mib: 4353 MiB is not a multiple of 256 MiB" },
  { "CxlWindowOfNothing", [] (json &D) { CxlWindow (D, 0)["size_mib"]= 0; }, "cxl.windows[0].size_mib: 0 is out of range 256..0x1000000" },
  { "CxlGranularity128", [] (json &D) { CxlWindow (D, 0)["granularity"]= 128; },
    "cxl.windows[0].granularity: 128 is not a power of two from 256 to 16384 bytes" },
  { "CxlGranularity32K", [] (json &D) { CxlWindow (D, 0)["granularity"]= 32768; },
    "cxl.windows[0].granularity: 32768 is not a power of two from 256 to 16384 bytes" },
  { "CxlGranularity768", [] (json &D) { CxlWindow (D, 1)["granularity"]= 768; },
    "cxl.windows[1].granularity: 768 is not a power of two from 256 to 16384 bytes" },
  { "CxlWindowOfNoBridge", [] (json &D) { CxlWindow (D, 1)["targets"][1]= "rp1"; },
    "cxl.windows[1].targets[1]: \"rp1\" is none of cxl.host_bridges" },
  { "CxlWindowWithoutTargets", [] (json &D) { CxlWindow (D, 0)["targets"]= json::array (); },
    "cxl.windows[0].targets: 0 targets; an interleave QEMU builds has 1, 2, 3, 4, 6 or 8 ways" },
  { "CxlWindowOf5Targets", [] (json &D) { CxlWindow (D, 0)["targets"]= BridgeTargets (D, 5); },
    "cxl.windows[0].targets: 5 targets; an interleave QEMU builds has 1, 2, 3, 4, 6 or 8 ways" },
  // QEMU 7.2 keeps 8 bridges a window: 12 and 16, which the CEDT encodes, crash it at start.
  { "CxlWindowOf9Targets", [] (json &D) { CxlWindow (D, 0)["targets"]= BridgeTargets (D, 9); },
    "cxl.windows[0].targets: 9 targets, at most 8 (QEMU 7.2's most)" },
  { "CxlWindowOf12Targets", [] (json &D) { CxlWindow (D, 0)["targets"]= BridgeTargets (D, 12); },
    "cxl.windows[0].targets: 12 targets, at most 8 (QEMU 7.2's most)" },
  { "CxlWindowOf16Targets", [] (json &D) { CxlWindow (D, 0)["targets"]= BridgeTargets (D, 16); },
    "cxl.windows[0].targets: 16 targets, at most 8 (QEMU 7.2's most)" },
  { "CxlWindowOf17Targets", [] (json &D) { CxlWindow (D, 0)["targets"]= BridgeTargets (D, 17); },
    "cxl.windows[0].targets: 17 targets, at most 8 (QEMU 7.2's most)" },
  { "CxlTargetAsNumber", [] (json &D) { CxlWindow (D, 0)["targets"][0]= 12; }, "cxl.windows[0].targets[0]: expected a string, got a number" },
  // Arguments that Linux's execve refuses (131072 bytes with the NUL): QEMU would not start.
  { "CxlWindowsOverOneQemuArgument", WideWindowsOfLongIds,
    "cxl.windows: QEMU's argument \"cxl-fmw.0.size=2048M,cxl...\" would be 143795 bytes, beyond the 131071 Linux passes in one argument" },
  // An id is bounded apart, or one long id named by every window would make the -M option gigabytes long.
  { "CxlIdOf257Bytes", [] (json &D) { AddBridge (D, std::string (257, 'a')); }, "cxl.host_bridges[2].id: 257 bytes, at most 256 (QEMU's arguments repeat it)" },
  // The widest -M option ids of 256 bytes allow, 256 windows of 8 targets: 585907 bytes (worked out apart from the tool), built and refused.
  { "CxlWidestWindowsOfLongestIds", [] (json &D) {
     // The expected length follows from the 143795 bytes of WideWindowsOfLongIds. Each of the 256
     // * 8 = 2048 targets has an id 216 bytes longer, which adds 442368, and "256M" is one
     // character shorter than "2048M" in 256 windows, which takes away 256. The result is 143795 +
     // 442368 - 256 = 585907.
     json        Bridges       = json::array (), Targets = json::array (), Windows = json::array ();
     for (int I = 0; I < 8; I++) {
       // One letter, one digit and 254 fill characters make 256 bytes, the longest id accepted.
       // One character more and the row would be refused for the id before the argument is looked
       // at.
       std::string Id = "b" + std::to_string (I) + std::string (254, 'x');
       Bridges.push_back ({ { "id", Id }, { "bus_nr", 1 + I } });
       Targets.push_back (Id);
     }
     // The same window 256 times, by count and value in round parentheses as in Levels. The number
     // is itself at the limit for windows, so it passes and leaves the argument's length to be
     // refused.
     Windows                   = json (std::vector<json> (256, { { "size_mib", 256 }, { "granularity", 256 }, { "targets", Targets } }));
     D["cxl"]                  = { { "host_bridges", Bridges }, { "windows", Windows } };
   },
    "cxl.windows: QEMU's argument \"cxl-fmw.0.size=256M,cxl-...\" would be 585907 bytes, beyond the 131071 Linux passes in one argument" },
  // One window more than QEMU was seen to take.
  { "CxlWindowsOf257", [] (json &D) { CxlWindows (D, 257); }, "cxl.windows: 257 windows, at most 256 (one cxl-fmw each)" },
  { "CxlWindowUnknownKey", [] (json &D) { CxlWindow (D, 0)["ways"]= 1; }, "cxl.windows[0].ways: unknown key; known keys here: size_mib, granularity, targets, qtg_id" },
  // QTG ids and performance figures for the platform's CEDT, SRAT, HMAT and the devices' CDAT.
  { "CxlQtgIdOf256", [] (json &D) { D["cedt"]["qtg_table"]= json::array (); CxlWindow (D, 1)["qtg_id"]= 256; }, "cxl.windows[1].qtg_id: 256 is out of range 0..255" },
  { "CxlQtgIdNegative", [] (json &D) { CxlWindow (D, 0)["qtg_id"]= -1; }, "cxl.windows[0].qtg_id: -1 is out of range 0..255" },
  { "CxlQtgIdAsString", [] (json &D) { CxlWindow (D, 0)["qtg_id"]= "1"; }, "cxl.windows[0].qtg_id: expected an integer or a \"0x...\" string of at most 16 hex digits, got \"1\"" },
  { "CxlQtgIdPastTheTable", [] (json &D) { D["cedt"]["qtg_table"]= { 100, 200 }; CxlWindow (D, 1)["qtg_id"]= 2; }, "cxl.windows[1].qtg_id: 2 is past cedt.qtg_table's 2 entries (ids 0..1)" },
  { "CxlQtgIdPastATableOfOne", [] (json &D) { CxlWindow (D, 0)["qtg_id"]= 1; }, "cxl.windows[0].qtg_id: 1 is past cedt.qtg_table's 1 entry (ids 0..0)" },
  { "CxlZeroQtgBandwidth", [] (json &D) { Cxl (D); D["cedt"]["qtg_table"]= { 100, 0, 300 }; }, "cedt.qtg_table[1]: 0 is out of range 1..0xFFFFFFFF for a description with a cxl topology (its QTG table is the CXL platform's fw_cfg opt/cxl/qtg, which holds no zero bandwidth)" },
  { "CxlQtgTableOf256", [] (json &D) { Cxl (D); D["cedt"]["qtg_table"]= json (std::vector<int> (256, 1)); }, "cedt.qtg_table: 256 entries, at most 255" },
  { "CxlQtgBandwidthPast32Bits", [] (json &D) { Cxl (D); D["cedt"]["qtg_table"]= { 4294967296ull }; }, "cedt.qtg_table[0]: 4294967296 is out of range 0..0xFFFFFFFF" },
  { "BridgePerformancePartial", [] (json &D) { Cxl (D)["host_bridges"][1]["performance"]= Figures (); }, "cxl.host_bridges[0].performance: missing, while cxl.host_bridges[1] has one (every host bridge has performance, or none)" },
  { "BridgePerformanceMissingFigure", [] (json &D) { AllPerformance (D); Cxl (D)["host_bridges"][1]["performance"].erase ("write_bandwidth"); }, "cxl.host_bridges[1].performance.write_bandwidth: missing, required" },
  { "BridgePerformanceZeroLatency", [] (json &D) { AllPerformance (D); Cxl (D)["host_bridges"][0]["performance"]["read_latency_ps"]= 0; }, "cxl.host_bridges[0].performance.read_latency_ps: 0 is out of range 1..0xFFFFFFFF" },
  { "BridgePerformanceZeroBandwidth", [] (json &D) { AllPerformance (D); Cxl (D)["host_bridges"][1]["performance"]["write_bandwidth"]= 0; }, "cxl.host_bridges[1].performance.write_bandwidth: 0 is out of range 1..0xFFFFFFFF" },
  { "BridgePerformancePast32Bits", [] (json &D) { AllPerformance (D); Cxl (D)["host_bridges"][1]["performance"]["read_bandwidth"]= "0x100000000"; }, "cxl.host_bridges[1].performance.read_bandwidth: \"0x100000000\" is out of range 1..0xFFFFFFFF" },
  { "BridgePerformanceNegative", [] (json &D) { AllPerformance (D); Cxl (D)["host_bridges"][0]["performance"]["write_latency_ps"]= -5; }, "cxl.host_bridges[0].performance.write_latency_ps: -5 is out of range 1..0xFFFFFFFF" },
  { "BridgePerformanceFraction", [] (json &D) { AllPerformance (D); Cxl (D)["host_bridges"][0]["performance"]["write_latency_ps"]= 1.5; }, "cxl.host_bridges[0].performance.write_latency_ps: expected an integer, got 1.5 (integers beyond 64 bits also read as such)" },
  { "BridgePerformanceUnknownKey", [] (json &D) { AllPerformance (D); Cxl (D)["host_bridges"][0]["performance"]["latency"]= 1; }, "cxl.host_bridges[0].performance.latency: unknown key; known keys here: read_latency_ps, write_latency_ps, read_bandwidth, write_bandwidth" },
  { "BridgePerformanceAsArray", [] (json &D) { Cxl (D)["host_bridges"][0]["performance"]= { 1, 2, 3, 4 }; }, "cxl.host_bridges[0].performance: expected an object, got an array" },
  { "BridgePerformanceOf17", [] (json &D) { ManyBridges (D, 17); }, "cxl.host_bridges: 17 host bridges with performance, at most 16 (the records of fw_cfg opt/cxl/generic-ports)" },
  { "DeviceCdatZeroBandwidth", [] (json &D) { Cxl (D)["type3_devices"][1]["cdat"]= Figures (); Cxl (D)["type3_devices"][1]["cdat"]["read_bandwidth"]= 0; }, "cxl.type3_devices[1].cdat.read_bandwidth: 0 is out of range 1..0xFFFFFFFF" },
  { "DeviceCdatPast32Bits", [] (json &D) { Cxl (D)["type3_devices"][0]["cdat"]= Figures (); Cxl (D)["type3_devices"][0]["cdat"]["write_latency_ps"]= 4294967296ull; }, "cxl.type3_devices[0].cdat.write_latency_ps: 4294967296 is out of range 1..0xFFFFFFFF" },
  { "DeviceCdatMissingFigure", [] (json &D) { Cxl (D)["type3_devices"][0]["cdat"]= { { "read_latency_ps", 1 } }; }, "cxl.type3_devices[0].cdat.write_latency_ps: missing, required" },
  { "DeviceCdatAsNumber", [] (json &D) { Cxl (D)["type3_devices"][0]["cdat"]= 7; }, "cxl.type3_devices[0].cdat: expected an object, got a number" },
  { "DeviceUnknownKey", [] (json &D) { Cxl (D)["type3_devices"][0]["qos"]= 7; }, "cxl.type3_devices[0].qos: unknown key; known keys here: id, root_port, size_mib, cdat" },
  { "BridgeUnknownKey", [] (json &D) { Cxl (D)["host_bridges"][0]["qos"]= 7; }, "cxl.host_bridges[0].qos: unknown key; known keys here: id, bus_nr, performance" },
  // The kernel of a Linux boot.
  { "LinuxKernelUnknown", [] (json &D) { LinuxBoot (D); D["linux_kernel"]= "6.6"; }, "linux_kernel: \"6.6\" is no kernel of the harness; use \"6.1\" (the default) or \"6.12\"" },
  { "LinuxKernelNoPrintable", [] (json &D) { LinuxBoot (D); D["linux_kernel"]= std::string ("6.12\n\x01", 6); }, "linux_kernel: \"6.12\\x0a\\x01\" is no kernel of the harness; use \"6.1\" (the default) or \"6.12\"" },
  { "LinuxKernelAsNumber", [] (json &D) { LinuxBoot (D); D["linux_kernel"]= 6.12; }, "linux_kernel: expected a string, got a number with a fraction or exponent" },
  { "LinuxKernelWithoutLinux", [] (json &D) { Cxl (D); D["linux_kernel"]= "6.12"; }, "linux_kernel: needs \"linux\": true (no Linux boots without it)" },
  { "LinuxKernelWithLinuxFalse", [] (json &D) { Cxl (D); D["linux"]= false; D["linux_kernel"]= "6.1"; }, "linux_kernel: needs \"linux\": true (no Linux boots without it)" },
  // Windows from the firmware's CEDT: with a topology, without own records or damage.
  { "FromFirmwareWithRecords", [] (json &D) { Cxl (D); D["cedt"]["from_firmware"]= json::object (); }, "cedt.records: give records or from_firmware, not both" },
  { "FromFirmwareWithRaw", [] (json &D) { Cxl (D); D["cedt"]= { { "from_firmware", json::object () }, { "qtg_table", json::array () }, { "raw", { { "qtg_table_count", 1 } } } }; }, "cedt.raw: damage needs the description's own records, not from_firmware" },
  { "FromFirmwareWithoutTopology", [] (json &D) { D["cedt"]= { { "from_firmware", json::object () }, { "qtg_table", json::array () } }; }, "cedt.from_firmware: needs a cxl topology (without one the firmware has no CEDT)" },
  { "FromFirmwareRecord4", [] (json &D) { Cxl (D); D["cedt"]= { { "from_firmware", { { "record", 4 } } }, { "qtg_table", json::array () } }; }, "cedt.from_firmware.record: 4 is out of range 0..3" },
  { "FromFirmwareListedRecord4", [] (json &D) { Cxl (D); D["cedt"]= { { "from_firmware", { { "window_records", { 0, 4 } } } }, { "qtg_table", json::array () } }; }, "cedt.from_firmware.window_records[1]: 4 is out of range 0..3" },
  { "FromFirmwareMoreRecordsThanWindows", [] (json &D) { Cxl (D); D["cedt"]= { { "from_firmware", { { "window_records", { 0, 1, 2 } } } }, { "qtg_table", json::array () } }; }, "cedt.from_firmware.window_records: 3 records for the 2 windows of cxl.windows" },
  // What QEMU would take but no platform has: a host bridge twice in one
  // interleave, windows beyond the guest's physical address space, and,
  // for a description that boots an OS, windows over the same addresses.
  { "CxlWindowTargetTwice", [] (json &D) { CxlWindow (D, 1)["targets"]= { "cxl.2", "cxl.2" }; }, "cxl.windows[1].targets[1]: host bridge \"cxl.2\" is already target 0 of this window; an interleave spreads over distinct host bridges" },
  { "CxlWindowsPastTheAddressSpace", [] (json &D) { CxlWindow (D, 1)["size_mib"]= 980 * 1024 - 4352 - 4096 + 256; }, "cxl.windows[1].size_mib: the windows would end at 1003776 MiB, beyond the 1003520 MiB the guest's 40 physical address bits leave QEMU for them (999168 MiB of windows in all)" },
  { "LinuxOverlappingWindows", [] (json &D) {
     // The topology comes first, as linux without one is refused with a different message.
     Cxl (D);
     D["linux"]                = true;
     // Base 0x13 puts the window at 0x130000000, inside the last 256 MiB of the window in record
     // 0, which ends at 0x13FFFFFFF. With its size of 4 units it ends at 0x16FFFFFFF, the range
     // the message gives.
     D["cedt"]["records"][1][0]["base_hpa"]= "0x13";
   },
    "cedt.records[1][0]: bytes 0x130000000..0x16FFFFFFF overlap cedt.records[0][0] (0x100000000..0x13FFFFFFF): an OS maps only one of two windows over the same addresses" },
  // Past the HOB's 14 targets, QEMU's own 8 refuses the window first.
  { "FromFirmwareSixteenTargets", [] (json &D) {
     CxlWindow (D, 0)["targets"]= BridgeTargets (D, 16);
     // Replacing cedt as a whole drops Base's records, which may not be given together with
     // from_firmware. The expected message is still about the targets of the cxl window.
     D["cedt"]                 = { { "from_firmware", json::object () }, { "qtg_table", json::array () } };
   },
    "cxl.windows[0].targets: 16 targets, at most 8 (QEMU 7.2's most)" },
  // QEMU's 256 windows: one more than the HOB the consumer fills holds, and
  // 97 put in one record, which the consumer does not spill over.
  { "FromFirmware256Windows", [] (json &D) {
     // A topology may have 256 windows, and the boundary row CxlWindowsOf256 accepts that many.
     // What refuses them here is from_firmware, whose HOB holds 255.
     CxlWindows (D, 256);
     D["cedt"]                 = { { "from_firmware", json::object () }, { "qtg_table", json::array () } };
   },
    "cxl.windows: 256 windows; the CEDT HOB that cedt.from_firmware fills holds at most 255" },
  { "FromFirmware97InRecord2", [] (json &D) {
     // One window goes to record 0 and the other 97 to record 2. Windows 1 to 97 fill record 2 in
     // order, window 96 takes its 96th and last place, and window 97 is the first without one, so
     // the message names cxl.windows[97].
     CxlWindows (D, 98);
     // window_records gives a record to the windows in the order of cxl.windows, here just to
     // window 0; the windows after the end of the list go to the record named by record.
     D["cedt"]                 = { { "from_firmware", { { "record", 2 }, { "window_records", { 0 } } } }, { "qtg_table", json::array () } };
   },
    "cxl.windows[97]: window 97 would be the 97th of CEDT HOB record 2, which holds 96 (list its record in cedt.from_firmware.window_records)" },
  { "FromFirmwareUnknownKey", [] (json &D) { Cxl (D); D["cedt"]= { { "from_firmware", { { "table", 0 } } }, { "qtg_table", json::array () } }; }, "cedt.from_firmware.table: unknown key; known keys here: record, window_records" },
  { "CxlSlotAbove16Bits", [] (json &D) { Cxl (D)["root_ports"][0]["slot"]= 65536; }, "cxl.root_ports[0].slot: 65536 is out of range 0..0xFFFF" },
  // Booting Linux: a boolean, and only on QEMU's CXL machine.
  { "LinuxWithoutTopology", [] (json &D) { D["linux"]= true; }, "linux: needs a cxl topology (Linux's CXL driver needs QEMU's CXL machine)" },
  { "LinuxAsString", [] (json &D) { Cxl (D); D["linux"]= "true"; }, "linux: expected true or false, got a string" },
  { "LinuxAsNumber", [] (json &D) { Cxl (D); D["linux"]= 1; }, "linux: expected true or false, got a number" },
  { "LinuxAsNull", [] (json &D) { D["linux"]= nullptr; }, "linux: expected true or false, got null" },
};

// An empty fixture whose one purpose is to carry the row type. The separate classes for refusals,
// texts, boundaries and warnings let each table be instantiated with its own test body.
class DescriptionRefusal : public ::testing::TestWithParam<RefusalRow> {};

// Each broken field is refused with the file, its JSON path and the reason.
TEST_P (DescriptionRefusal, NamesFilePathAndReason)
{
  json D = Base ();
  // Proves that the starting point is accepted, so the refusal checked below comes from the row's
  // change. If Base itself stops being valid, the rows fail here rather than with a puzzling
  // message comparison.
  ASSERT_NO_THROW (Load (D));
  // The change is made on a local copy, so rows do not affect one another and can run in any order
  // or alone.
  GetParam ().Change (D);
  ExpectMessage (RefusalOf (D.dump ()), GetParam ().Expected);
}

// Names the tests after their rows, so one can be picked with a filter; without the lambda they
// would be numbered and would shift when a row is inserted. GoogleTest rejects names that repeat
// or contain other characters than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Rows, DescriptionRefusal, ::testing::ValuesIn (RefusalRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// A row given as raw text, for input that a json value cannot hold: syntax errors, a key given
// twice, NUL bytes outside a string, or numbers too large to store.
struct TextRow {
  const char *Name;
  std::string Text;
  std::string Expected;
};

void
PrintTo (const TextRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// Builds deeply nested texts and the long paths expected for them; a Count of zero gives an empty
// string.
std::string
Repeat (const std::string &Text, std::size_t Count)
{
  std::string All;
  for (std::size_t I = 0; I < Count; I++) {
    All += Text;
  }
  return All;
}

// Prefix, then Count arrays each holding the next, then the closing brace of Prefix's object.
std::string
Nested (const std::string &Prefix, std::size_t Count)
{
  // The object in Prefix is level 1 and each bracket adds one, so 15 arrays after the summary key
  // make 16 levels and 16 make 17. The path in the message has one "[0]" less than the array that
  // goes too deep: the 16th array lies inside 15 others. When the prefix opens two objects, the
  // 17th level is the 15th array and the path ends in 14 indexes.
  return Prefix + std::string (Count, '[') + std::string (Count, ']') + "}";
}

// A consumer object of Count distinct keys, then the key Again once more.
std::string
ManyKeys (std::size_t Count, const std::string &Again)
{
  std::string Text = "{\"consumer\":{";
  for (std::size_t I = 0; I < Count; I++) {
    // Each entry ends with a comma, which is valid because the caller's Again key always follows
    // the loop. None of the keys k0, k1 and so on is known to consumer, yet the message expected
    // is about the repeated key, which shows that repeats are found while parsing and before keys
    // are checked against the known ones.
    Text += "\"k" + std::to_string (I) + "\":{},";
  }
  return Text + "\"" + Again + "\":1}}";
}

// A json object keeps one value per key, so the second targets key has to be written into the
// dumped text.
std::string
WithSecondTargets ()
{
  std::string Text = Base ().dump ();
  // The library dumps keys in alphabetical order, so cedt comes first and the first "ways" belongs
  // to records[0][0]. For the same reason targets is already written at that point, and the
  // inserted key is the second one. If Base lost its ways field, find would return npos and insert
  // would throw.
  Text.insert (Text.find ("\"ways\""), "\"targets\":[2],");
  return Text;
}

// Texts with a NUL byte are built with an explicit length, because a plain C string would end at
// the NUL. The lengths have to match the literals: "{}", the NUL and the 13 characters after it
// make 16, and the NUL is at offset 2. In the size row, 2 + 16777215 spaces make 16777217 bytes,
// one more than allowed, although the object itself is complete.
const TextRow TextRows[] = {
  { "NotJson", "{\"cedt\": }", "(top level): not valid JSON: parse error at line 1, column 10: syntax error while parsing value..." },
  { "TopLevelArray", "[]", "(top level): expected an object, got an array" },
  { "DuplicateTopLevelKey", "{\"summary\": \"a\", \"summary\": \"b\"}", "summary: key given twice" },
  { "DuplicateNestedKey", WithSecondTargets (), "cedt.records[0][0].targets: key given twice" },
  { "NumberBeyondADouble", "{\"timer_frequency_hz\": 1e400}", "(top level): not valid JSON: number overflow parsing '1e400'" },
  // The JSON library's lexer stops at a NUL byte: what follows must not go unread.
  { "NulAfterTheObject", std::string ("{}\0{\"summary\": 1", 16), "(top level): not valid JSON: a NUL byte at offset 2" },
  { "NulAtTheEnd", std::string ("{\"summary\": \"a\"}\0", 17), "(top level): not valid JSON: a NUL byte at offset 16" },
  { "NulInAString", std::string ("{\"summary\": \"a\0b\"}", 18), "(top level): not valid JSON: parse error at line 1, column 15: syntax error while parsing value..." },
  { "IntegerBeyond64Bits", "{\"timer_frequency_hz\": 18446744073709551616}", "timer_frequency_hz: expected an integer, got ..." },
  // Depth is bounded while parsing: 16 levels are read (and refused for their type), the 17th is not.
  { "SixteenLevels", Nested ("{\"summary\":", 15), "summary: expected a string, got an array" },
  { "SeventeenLevels", Nested ("{\"summary\":", 16),
    "summary" + Repeat ("[0]", 15) + ": nested deeper than 16 levels (a description needs 6)" },
  { "DeepArrayForASize", Nested ("{\"static_pointer_table\":{\"size\":", 200000),
    "static_pointer_table.size" + Repeat ("[0]", 14) + ": nested deeper than 16 levels (a description needs 6)" },
  { "DeepObjects", Repeat ("{\"a\":", 200000), "a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a: nested deeper than 16 levels (a description needs 6)" },
  { "DuplicateAmongManyKeys", ManyKeys (100000, "k7"), "consumer.k7: key given twice" },
  { "DuplicateInSecondListItem", "{\"memory_devices\": [{\"name\": \"a\"}, {\"name\": \"b\", \"name\": \"c\"}]}",
    "memory_devices[1].name: key given twice" },
  { "LargerThan16MiB", "{}" + std::string (16 * 1024 * 1024 - 1, ' '), "(top level): 16777217 bytes, at most 16777216 (16 MiB)" },
};

class DescriptionTextRefusal : public ::testing::TestWithParam<TextRow> {};

// Text that is not a usable JSON object is refused before any field is read.
TEST_P (DescriptionTextRefusal, NamesFilePathAndReason)
{
  // The text goes to the parser as it stands, without Base and without dump (), which would
  // normalize it and lose what the row is about.
  ExpectMessage (RefusalOf (GetParam ().Text), GetParam ().Expected);
}

INSTANTIATE_TEST_SUITE_P (Rows, DescriptionTextRefusal, ::testing::ValuesIn (TextRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// Warnings is the number expected after an accepted parse. It defaults to 0, so a row that leaves
// it out also claims that the value raises no warning.
struct BoundaryRow {
  const char                  *Name;
  std::function<void (json &)> Change;
  std::size_t                  Warnings = 0;
};

void
PrintTo (const BoundaryRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// The counterpart of RefusalRows: most limits have a row on either side, such as 1024 and 1025
// print levels, or 96 + 96 + 63 = 255 windows here and 96 + 96 + 64 = 256 there. When a limit
// moves, both tables have to follow.
const BoundaryRow BoundaryRows[] = {
  { "PrintLevelsOf1024", [] (json &D) { D["print_level"]                = Levels (1024); } },
  { "MemoryDevicesOf1024", [] (json &D) { D["memory_devices"]= Devices (1024); } },
  { "CmosEntriesOf128", [] (json &D) { D["cmos"]= CmosEntries (128); } },
  { "TargetCountsOf384", [] (json &D) { D["cedt"]["raw"]= { { "target_counts", TargetCounts (384) } }; } },
  // No ways encoding has 14: the one warning is about the ways, not the count.
  { "FourteenTargets", [] (json &D) { D["cedt"]["records"][0][0]= Window (14); }, 1 },
  { "NinetySixWindowsInARecord", [] (json &D) { D["cedt"]["records"][3]= Windows (96); } },
  { "TwoHundredFiftyFiveWindows", [] (json &D) { D["cedt"]["records"]= { Windows (96), Windows (96), Windows (63), json::array () }; } },
  { "QtgTableOf255", [] (json &D) { D["cedt"]["qtg_table"]= json (std::vector<int> (255, 1)); } },
  { "EmptyQtgTable", [] (json &D) { D["cedt"]["qtg_table"]= json::array (); } },
  { "AllRecordsEmpty", [] (json &D) { D["cedt"]["records"]= { json::array (), json::array (), json::array (), json::array () }; } },
  { "LargestFields", [] (json &D) {
     // These are the largest values that are accepted without a warning, which is not the same as
     // the largest a field can hold: granularity 7 and a restriction bit above bit 4 would each
     // warn. Ways 0 stays in step with the one target for the same reason.
     W00 (D)                     = { { "base_hpa", "0xFFFFFFFF" }, { "window_size", 4294967295ULL }, { "granularity", 6 }, { "ways", 0 }, { "arithmetic", 1 }, { "qtg_id", 255 }, { "targets", { "0xFFFFFFFF" } }, { "restrictions", "0x1F" } };
   } },
  { "CmosIndex0x7FAndDecimalIndex", [] (json &D) { D["cmos"]= { { "0x7F", 255 }, { "111", "0xFF" } }; } },
  { "LargestMasks", [] (json &D) {
     // The mask of the consumer takes the full 64 bits, while the one of debug_sink below ends at
     // 32; both are given as hex strings of their greatest length.
     D["consumer"]["set_debug_mask"]= "0xFFFFFFFFFFFFFFFF";
     D["debug_sink"]             = { { "mask", "0xFFFFFFFF" } };
     // A value of this size needs the print_error_level kind. The generic kind is limited to 32
     // bits, as GenericLevelAbove32Bits shows.
     D["print_level"].push_back ({ { "hob", "print_error_level" }, { "value", "0x8000000000000000" } });
   } },
  { "RawDeltaOfMinus8", [] (json &D) { D["cedt"]["raw"]= { { "length_delta", -8 } }; } },
  { "NoCedt", [] (json &D) { D.erase ("cedt"); } },
  { "StaticPointerTableOf8", [] (json &D) { D["static_pointer_table"]= { { "size", 8 } }; } },
  { "StaticPointerTableOf4096", [] (json &D) { D["static_pointer_table"]= { { "size", "0x1000" } }; } },
  { "StaticPointerTableOfNoBytes", [] (json &D) { D["static_pointer_table"]= { { "bytes", "" } }; } },
  { "StaticPointerTableOf4096UpperCaseBytes", [] (json &D) { D["static_pointer_table"]= { { "bytes", std::string (8192, 'F') } }; } },
  { "HostDataAllLeftOut", [] (json &D) { D["host_data"]= { { "sections", { nullptr, nullptr, nullptr } } }; } },
  { "HostDataExactBytes", [] (json &D) { Section (D, 2)= { { "bytes", ToHex (Pattern (200, 643)) }, { "short", false } }; } },
  { "HostDataLongestShorts", [] (json &D) {
     // A short section has to stay short after the HOB is padded to a multiple of 8. With its
     // 24-byte header, 496 bytes make 520, below the 528 that the full 504-byte section needs. One
     // byte more gives 521, padded to 528, and the section would look complete; that is the row
     // HostDataShortHiddenByPadding1.
     Section (D, 0)              = { { "pattern", 0 }, { "length", 496 }, { "short", true } };
     // Here 24 + 10672 = 10696 is below the 10704 bytes of the full section, and 10673 would pad
     // up to exactly that.
     Section (D, 1)              = { { "bytes", ToHex (Pattern (1, 10672)) }, { "short", true } };
     // This section has 643 bytes, not a multiple of 8, so the limit lies 3 below it: 24 + 640 =
     // 664 is less than 667, whereas 641 or 642 bytes pad to 672 and cover the whole section.
     Section (D, 2)              = { { "pattern", "0xFF" }, { "length", 640 }, { "short", true } };
   } },
  { "HostDataEmptyShort", [] (json &D) { Section (D, 1)= { { "bytes", "" }, { "short", true } }; } },
  { "PreinstalledSeed255AndTiming", [] (json &D) {
     D["host_data_preinstalled"] = { { "pattern", "0xFF" } };
     D["consumer"]["time_against_noop"]= true;
   } },
  { "Empty", [] (json &D) { D    = { { "timer_frequency_hz", 0 } }; } },
  { "CxlTopology", [] (json &D) { Cxl (D); } },
  { "FromFirmwareEveryWindowListed", [] (json &D) {
     Cxl (D);
     // The list has one entry for each of the two windows, the most allowed: window 0 goes to
     // record 3 and window 1 to record 0. A third entry is refused by
     // FromFirmwareMoreRecordsThanWindows.
     D["cedt"]                   = { { "from_firmware", { { "record", 3 }, { "window_records", { 3, 0 } } } }, { "qtg_table", { 1 } } };
   } },
  { "CxlIdOf256Bytes", [] (json &D) { AddBridge (D, std::string (256, 'a')); } },
  // The most windows QEMU takes: the platform's PEIM refuses the HOB of the 256th.
  { "CxlWindowsOf256", [] (json &D) {
     CxlWindows (D, 256);
     D["linux"]                  = true;
     // Without cedt the limit of 255 windows that from_firmware brings does not apply. It also
     // removes Base's two windows over the same addresses, which linux would refuse.
     D.erase ("cedt");
   } },
  // 255 of QEMU's windows, 96 + 96 + 63 over three records of the HOB the consumer fills.
  { "FromFirmware255WindowsOverThreeRecords", [] (json &D) {
     CxlWindows (D, 255);
     json         Records        = json (std::vector<int> (96, 1));
     // Inserting 96 zeros before the 96 ones gives 192 entries: windows 0 to 95 go to record 0 and
     // 96 to 191 to record 1. The remaining 63, windows 192 to 254, are not listed and go to
     // record 3, so no record exceeds its 96.
     Records.insert (Records.begin (), 96, 0);
     D["cedt"]                   = { { "from_firmware", { { "record", 3 }, { "window_records", Records } } }, { "qtg_table", json::array () } };
   } },
  { "CxlHostBridgeAlone", [] (json &D) { D["cxl"]= { { "host_bridges", { { { "id", "a" }, { "bus_nr", 255 } } } } }; } },
  { "LinuxOnTheSmallestTopology", [] (json &D) {
     // One host bridge is the least a topology can have; ports, devices and windows may be left
     // out, even when Linux boots.
     D["cxl"]                    = { { "host_bridges", { { { "id", "a" }, { "bus_nr", 1 } } } } };
     D["linux"]                  = true;
     D["cedt"]["records"][1]     = json::array ();  // the OS takes windows that do not overlap
   } },
  // Two windows that touch without sharing a byte, for an OS.
  { "LinuxAdjacentWindows", [] (json &D) {
     Cxl (D);
     D["linux"]                  = true;
     // Base 0x14 is 0x140000000, the first byte after the window in record 0. With 0x13 the two
     // would share 256 MiB, which is the row LinuxOverlappingWindows.
     D["cedt"]["records"][1][0]["base_hpa"]= "0x14";
   } },
  { "LinuxFalseWithoutTopology", [] (json &D) { D["linux"]= false; } },
  { "CxlQtgIdsOfTheWholeTable", [] (json &D) {
     // 255 entries give the ids 0 to 254, so 254 in the next line is the last one the table has.
     // The entries have the largest bandwidth a field holds; with a topology the smallest would be
     // 1.
     D["cedt"]["qtg_table"]      = json (std::vector<uint32_t> (255, 0xFFFFFFFFu));
     CxlWindow (D, 0)["qtg_id"]  = 254;
     CxlWindow (D, 1)["qtg_id"]  = 0;
   } },
  { "CxlQtgId255WithoutATable", [] (json &D) { D["cedt"]["qtg_table"]= json::array (); CxlWindow (D, 0)["qtg_id"]= 255; } },
  { "CxlQtgIdWithoutACedt", [] (json &D) { D.erase ("cedt"); CxlWindow (D, 1)["qtg_id"]= "0xFF"; } },
  // Without a topology the QTG table is the consumer's, whose driver skips a zero bandwidth.
  { "ZeroQtgBandwidthWithoutTopology", [] (json &D) { D["cedt"]["qtg_table"]= { 0, 5 }; } },
  { "BridgePerformanceExtremes", [] (json &D) {
     // Fills in both bridges first, since bridge 1 has to have figures as soon as bridge 0 does.
     AllPerformance (D);
     // The two ends of the accepted range, 1 and 0xFFFFFFFF, once as a hex string and once as a
     // number. Zero and 0x100000000 are refused by rows of their own.
     Cxl (D)["host_bridges"][0]["performance"]= { { "read_latency_ps", 1 }, { "write_latency_ps", "0xFFFFFFFF" }, { "read_bandwidth", 1 }, { "write_bandwidth", 4294967295u } };
   } },
  { "BridgePerformanceOf16", [] (json &D) { ManyBridges (D, 16); } },
  { "DeviceCdatExtremes", [] (json &D) { Cxl (D)["type3_devices"][0]["cdat"]= { { "read_latency_ps", 1 }, { "write_latency_ps", 65535 }, { "read_bandwidth", 65536 }, { "write_bandwidth", 4294967295u } }; } },
  { "LinuxKernel612", [] (json &D) { LinuxBoot (D); D["linux_kernel"]= "6.12"; } },
  { "LinuxKernel61", [] (json &D) { LinuxBoot (D); D["linux_kernel"]= "6.1"; } },
  { "CxlWidestWindow", [] (json &D) {
     // Adds the bridges hb0 to hb7 to the topology; 8 is the largest number of targets accepted.
     CxlWindow (D, 0)["targets"] = BridgeTargets (D, 8);
     CxlWindow (D, 0)["granularity"]= 16384;
     // The six targets are bridges that window 0 uses as well. A bridge may serve several windows;
     // it is a repeat within one window that is refused.
     CxlWindow (D, 1)["targets"] = BridgeTargets (D, 6);
     // The most QEMU can place after window 0's 4 GiB, from 4 GiB + 256 MiB to 980 GiB.
     CxlWindow (D, 1)["size_mib"]= 980 * 1024 - 4352 - 4096;
   } },
};

class DescriptionBoundary : public ::testing::TestWithParam<BoundaryRow> {};

// The last valid value of each limit is accepted, without warnings unless the row says.
TEST_P (DescriptionBoundary, IsAcceptedWithoutWarnings)
{
  json D = Base ();
  GetParam ().Change (D);
  // Declared outside the assertion, because ASSERT_NO_THROW runs its statement in a block of its
  // own and the result is needed afterwards.
  PlatformDescription P;
  // The text after << is evaluated just when the assertion fails. It parses once more to show the
  // refusal's message.
  ASSERT_NO_THROW (P = Load (D)) << RefusalOf (D.dump ());
  // Compares the number of warnings and not their wording, which the WarningRows check.
  EXPECT_EQ (P.Warnings.size (), GetParam ().Warnings);
}

INSTANTIATE_TEST_SUITE_P (Rows, DescriptionBoundary, ::testing::ValuesIn (BoundaryRows), [] (const auto &Info) { return std::string (Info.param.Name); });

struct WarningRow {
  const char                  *Name;
  std::function<void (json &)> Change;
  std::string                  Expected;  ///< after "<file>: "
};

void
PrintTo (const WarningRow &Row, std::ostream *Out)
{
  *Out << Row.Name;
}

// A row has to raise exactly one warning, so its value must not upset a second check. Ways 1
// stands for two ways and disagrees with the one target. Ways 5 has no known meaning and gives the
// warning about the encoding alone. Restrictions 0x26 are Base's 6 with bit 5 added, the first bit
// above those known.
const WarningRow WarningRows[] = {
  { "NoTimerFrequency", [] (json &D) { D.erase ("timer_frequency_hz"); }, "timer_frequency_hz: absent: no timer-frequency HOB is built..." },
  { "WaysAndTargetsDisagree", [] (json &D) { W00 (D)
                                             ["ways"]= 1; }, "cedt.records[0][0]: 2 interleave ways but 1 target" },
  { "UnknownWaysEncoding", [] (json &D) { W00 (D)
                                          ["ways"]= 5; }, "cedt.records[0][0].ways: 5 is not a known interleave-ways encoding" },
  { "UnknownGranularity", [] (json &D) { W00 (D)
                                         ["granularity"]= 7; }, "cedt.records[0][0].granularity: 7 is not a known granularity encoding (0..6)" },
  { "UnknownArithmetic", [] (json &D) { W00 (D)
                                        ["arithmetic"]= 2; }, "cedt.records[0][0].arithmetic: 2 is neither modulo (0) nor XOR (1)" },
  { "UnknownRestrictionBit", [] (json &D) { W00 (D)
                                            ["restrictions"]= 0x26; }, "cedt.records[0][0].restrictions: bits above bit 4 are set (0x26)" },
};

class DescriptionWarning : public ::testing::TestWithParam<WarningRow> {};

// A usable but suspicious value is accepted with one warning naming it.
TEST_P (DescriptionWarning, IsAcceptedWithOneWarning)
{
  json D = Base ();
  GetParam ().Change (D);
  PlatformDescription P = Load (D);
  // ASSERT rather than EXPECT, as the next line reads the first warning and must not run on an
  // empty list.
  ASSERT_EQ (P.Warnings.size (), 1u);
  ExpectMessage (P.Warnings[0], GetParam ().Expected);
}

INSTANTIATE_TEST_SUITE_P (Rows, DescriptionWarning, ::testing::ValuesIn (WarningRows), [] (const auto &Info) { return std::string (Info.param.Name); });

// Values are read into the fields they name, hex strings included; windows are numbered record by record.
TEST (DescriptionValues, AreReadIntoTheirFields)
{
  json D                                 = Base ();
  // The window goes into record 2, which Base leaves empty, so its place in the flattened list
  // differs from its record number. json::array spells out that this is a list with one window in
  // it.
  D["cedt"]["records"][2]                = json::array ({ Window (2) });
  D["cedt"]["records"][2][0]["base_hpa"] = "0xABCD";
  // Two targets need the encoding for two ways; with Base's 0 the description would carry a
  // warning.
  D["cedt"]["records"][2][0]["ways"]     = 1;
  D["print_level"].push_back ({ { "hob", "print_error_level" }, { "value", "0x8000000000000000" } });
  D["consumer"]["set_debug_mask"] = "0x80000040";
  D["debug_sink"]                 = { { "mask", 2147483648u } };
  PlatformDescription P           = Load (D);

  EXPECT_EQ (P.Name, "x");
  EXPECT_EQ (P.TimerFrequencyHz, 1000000000u);
  ASSERT_EQ (P.PrintLevels.size (), 2u);
  EXPECT_EQ (P.PrintLevels[0].Value, 0x80000040u);
  EXPECT_EQ (P.PrintLevels[1].Kind, CxlPlatformTool::PrintLevelHobKind::PrintErrorLevel);
  EXPECT_EQ (P.PrintLevels[1].Value, 0x8000000000000000u);
  EXPECT_EQ (P.DebugSinkMask, 0x80000000u);
  EXPECT_EQ (P.Consumer.SetDebugMask, 0x80000040u);
  EXPECT_TRUE (P.Consumer.LoadTwice);
  ASSERT_TRUE (P.Cedt.has_value ());
  // Records 0 and 1 hold one window each, so the window of record 2 comes out at index 2. The
  // check above makes sure that there is a Cedt to dereference.
  auto All = CxlPlatformTool::FlattenWindows (*P.Cedt);
  ASSERT_EQ (All.size (), 3u);
  EXPECT_EQ (All[2].BaseHpa, 0xABCDu);
  EXPECT_EQ (All[2].Targets, (std::vector<uint32_t>{ 1, 2 }));
  EXPECT_EQ (P.MemoryDevices.at (0).WriteBandwidth, 4u);
}

// The start-up inputs are read into their fields: generated payloads follow the documented pattern, hex gives its bytes.
TEST (DescriptionValues, StartUpInputsAreReadIntoTheirFields)
{
  json D                             = Base ();
  D["system_info"]                   = true;
  D["static_pointer_table"]          = { { "size", 300 } };
  // Covers the three forms of a section at once: a seed given as a hex string, null for a HOB that
  // is left out, and short hex bytes. The digits mix upper and lower case on purpose of the
  // comparison below, where "00FFa5" gives 0x00, 0xFF and 0xA5.
  D["host_data"]                     = { { "sections", { { { "pattern", "0x10" } }, nullptr, { { "bytes", "00FFa5" }, { "short", true } } } } };
  D["host_data_preinstalled"]        = { { "pattern", 254 } };
  D["consumer"]["time_against_noop"] = true;
  PlatformDescription P              = Load (D);

  EXPECT_TRUE (P.SystemInfo);
  EXPECT_TRUE (P.Consumer.TimeAgainstNoOp);
  ASSERT_TRUE (P.StaticPointerTable.has_value ());
  EXPECT_EQ (*P.StaticPointerTable, Pattern (0x53, 300));
  ASSERT_TRUE (P.HostDataSections[0].has_value ());
  // No length was given, so the pattern fills the whole first section of 504 bytes.
  EXPECT_EQ (P.HostDataSections[0]->Bytes, Pattern (0x10, 504));
  EXPECT_FALSE (P.HostDataSections[0]->Short);
  // Seed 0x10: byte 1 = 0x17, byte 255 = (16 + 1785) mod 256 = 0x09, byte 256 = (16 + 1792 + 1) mod 256 = 0x11.
  EXPECT_EQ (P.HostDataSections[0]->Bytes[1], 0x17);
  EXPECT_EQ (P.HostDataSections[0]->Bytes[255], 0x09);
  EXPECT_EQ (P.HostDataSections[0]->Bytes[256], 0x11);
  EXPECT_FALSE (P.HostDataSections[1].has_value ());
  ASSERT_TRUE (P.HostDataSections[2].has_value ());
  EXPECT_EQ (P.HostDataSections[2]->Bytes, (std::vector<uint8_t>{ 0x00, 0xFF, 0xA5 }));
  EXPECT_TRUE (P.HostDataSections[2]->Short);
  ASSERT_TRUE (P.PreinstalledHostData.has_value ());
  // Seed 254 passes the end of a byte at once: byte 1 is (254 + 7) mod 256 = 5, so the arithmetic
  // has to wrap from the start.
  EXPECT_EQ (*P.PreinstalledHostData, Pattern (254, 12288));
  // Sets the tool's generator against the one of the test harness. The rows above take their
  // expected bytes from the harness, so the two have to produce the same pattern.
  EXPECT_EQ (CxlPlatformTool::PatternBytes (254, 12288), Pattern (254, 12288));
}

// The CXL topology is read into its fields, in the order given; without the key there is none.
TEST (DescriptionValues, CxlTopologyIsReadIntoItsFields)
{
  // The optional has to be empty when the key is absent; an empty topology would not be the same,
  // as a topology needs at least one host bridge.
  EXPECT_FALSE (Load (Base ()).Cxl.has_value ());
  json D = Base ();
  Cxl (D);
  PlatformDescription P = Load (D);
  ASSERT_TRUE (P.Cxl.has_value ());
  const CxlPlatformTool::CxlTopology &T = *P.Cxl;
  ASSERT_EQ (T.HostBridges.size (), 2u);
  EXPECT_EQ (T.HostBridges[1].Id, "cxl.2");
  EXPECT_EQ (T.HostBridges[1].BusNr, 222);
  ASSERT_EQ (T.RootPorts.size (), 4u);
  // The second entry is checked rather than the first, so that a parser that mixed up the order or
  // repeated the first entry would be noticed.
  EXPECT_EQ (T.RootPorts[1].HostBridge, "cxl.2");
  EXPECT_EQ (T.RootPorts[1].Slot, 3);
  ASSERT_EQ (T.Type3Devices.size (), 2u);
  EXPECT_EQ (T.Type3Devices[1].RootPort, "rp1");
  EXPECT_EQ (T.Type3Devices[1].SizeMib, 512u);
  ASSERT_EQ (T.Windows.size (), 2u);
  EXPECT_EQ (T.Windows[1].SizeMib, 8192u);
  EXPECT_EQ (T.Windows[1].Granularity, 8192u);
  EXPECT_EQ (T.Windows[1].Targets, (std::vector<std::string>{ "cxl.1", "cxl.2" }));
}

// "linux": true asks for the boot; false and absence are the same: no boot.
TEST (DescriptionValues, LinuxIsReadIntoItsField)
{
  json D = Base ();
  EXPECT_FALSE (Load (D).BootLinux);
  Cxl (D);
  D["cedt"]["records"][1] = json::array ();  // an OS takes no overlapping windows
  // Setting false explicitly on a description that could boot Linux shows that the value of the
  // key decides and not its presence.
  D["linux"]              = false;
  EXPECT_FALSE (Load (D).BootLinux);
  D["linux"] = true;
  EXPECT_TRUE (Load (D).BootLinux);
}

// The QoS keys land in their fields; left out, each is its default.
TEST (DescriptionValues, QosKeysAreReadIntoTheirFields)
{
  json D = Base ();
  LinuxBoot (D);
  // Loaded before any of the optional keys is set, so this result shows the defaults; P further
  // down is a second, independent parse of the extended description.
  PlatformDescription Plain = Load (D);
  EXPECT_EQ (Plain.LinuxKernel, "6.1");
  EXPECT_EQ (Plain.Cxl->Windows[1].QtgId, 0);
  EXPECT_FALSE (Plain.Cxl->HostBridges[0].Performance.has_value ());
  EXPECT_FALSE (Plain.Cxl->Type3Devices[0].Cdat.has_value ());

  D["linux_kernel"]                         = "6.12";
  // Base's table has one entry, so id 2 below would be refused; three entries allow the ids 0 to
  // 2. The entries are nonzero because a zero bandwidth is refused when there is a topology.
  D["cedt"]["qtg_table"]                    = { 100, 200, 300 };
  CxlWindow (D, 1)["qtg_id"]                = 2;
  // Different bases for the two bridges and the device, 10, 20 and 30, show whether figures ended
  // up on the wrong one. Both bridges get them because performance on one alone is refused.
  Cxl (D)["host_bridges"][0]["performance"] = Figures (10);
  Cxl (D)["host_bridges"][1]["performance"] = Figures (20);
  // Unlike the bridges, the devices are independent: device 1 has figures here and device 0 is
  // expected to stay without.
  Cxl (D)["type3_devices"][1]["cdat"]       = Figures (30);
  PlatformDescription P                     = Load (D);
  EXPECT_EQ (P.LinuxKernel, "6.12");
  EXPECT_EQ (P.Cxl->Windows[0].QtgId, 0);
  EXPECT_EQ (P.Cxl->Windows[1].QtgId, 2);
  EXPECT_EQ (P.Cxl->HostBridges[1].Performance, (CxlPlatformTool::CxlPerformance{ 20, 21, 22, 23 }));
  EXPECT_EQ (P.Cxl->HostBridges[0].Performance, (CxlPlatformTool::CxlPerformance{ 10, 11, 12, 13 }));
  EXPECT_FALSE (P.Cxl->Type3Devices[0].Cdat.has_value ());
  EXPECT_EQ (P.Cxl->Type3Devices[1].Cdat, (CxlPlatformTool::CxlPerformance{ 30, 31, 32, 33 }));
}

// A description without system_info, static_pointer_table, host_data,
// host_data_preinstalled and consumer.time_against_noop asks for none of them.
TEST (DescriptionValues, StartUpInputsAreAbsentByDefault)
{
  PlatformDescription P = Load (Base ());
  EXPECT_FALSE (P.SystemInfo);
  EXPECT_FALSE (P.StaticPointerTable.has_value ());
  // Without the host_data key the three sections still have places in the result, and these have
  // to be empty.
  for (const auto &Section : P.HostDataSections) {
    EXPECT_FALSE (Section.has_value ());
  }
  EXPECT_FALSE (P.PreinstalledHostData.has_value ());
  EXPECT_FALSE (P.Consumer.TimeAgainstNoOp);
}

// Every description in Platforms/ is accepted without a warning.
TEST (ShippedDescriptions, AreAcceptedWithoutWarnings)
{
  std::size_t Count = 0;
  // Looks at the files directly in Platforms and not in directories below it. A directory that
  // does not exist makes the iterator throw, which fails the test.
  for (const auto &Entry : std::filesystem::directory_iterator (std::string (CXL_REPO_ROOT) + "/Platforms")) {
    if (Entry.path ().extension () != ".json") {
      continue;
    }
    // Adds the path to failure messages from this pass of the loop, as the assertions below are
    // the same for every file.
    SCOPED_TRACE (Entry.path ().string ());
    PlatformDescription P;
    // Reads from disk through the loader, unlike the other tests, which hand text to the parser. A
    // refused file ends the test here, while a file with warnings is reported and the loop goes
    // on.
    ASSERT_NO_THROW (P = CxlPlatformTool::LoadPlatformDescription (Entry.path ().string ()));
    EXPECT_THAT (P.Warnings, ::testing::IsEmpty ());
    Count++;
  }
  // Guards against passing without having checked anything, for example when the files move or
  // change their extension. The bound is a minimum, so adding descriptions needs no change, but
  // going below eight does.
  EXPECT_GE (Count, 8u);
}

}  // namespace
