/** @file
  The description model: a platform description read as the driver will
  see it once the tool has turned it into a plan.
**/
#include "PlatformModel.h"

#include "TestBytes.h"

#include <algorithm>
#include <fstream>

namespace EndToEnd {

namespace {

// A JSON string is parsed as hexadecimal with or without a 0x prefix, so "10" gives 16, while a
// JSON number keeps its value. A string that does not start with a hex number makes std::stoull
// throw.
uint64_t
Value (const json &V)
{
  return V.is_string () ? std::stoull (V.get<std::string> (), nullptr, 16) : V.get<uint64_t> ();
}

// The four records as description windows, filled from what QEMU 7.2 puts in
// its CEDT for the cxl topology: the windows one after another from 4 GiB +
// 256 MiB, restrictions 0xF, QTG id 0, targets the bridges' bus_nr; window k
// in from_firmware.window_records[k], past that list in from_firmware.record.
json
FirmwareRecords (const json &D)
{
  const json &From    = D["cedt"]["from_firmware"];
  const json  Listed  = From.value ("window_records", json::array ());
  json        Records = { json::array (), json::array (), json::array (), json::array () };
  // Bases and sizes are counted in units of 256 MiB: 4352 / 256 = 17 = 0x11, which shifted left by
  // 28 is 0x110000000.
  uint64_t    At      = (4096 + 256) / 256;
  std::size_t K       = 0;
  for (const json &F : D["cxl"].value ("windows", json::array ())) {
    json Targets = json::array ();
    // Targets keep the order in which the window lists its bridges, since interleave position
    // depends on it. An id that matches no host bridge adds nothing and so lowers the way count
    // below.
    for (const json &Id : F["targets"]) {
      for (const json &B : D["cxl"]["host_bridges"]) {
        if (B["id"] == Id) {
          Targets.push_back (B["bus_nr"]);
        }
      }
    }
    uint64_t Ways        = Targets.size ();
    uint64_t Granularity = 0;
    // Finds the smallest exponent whose 256 << n reaches the byte count: 256 gives 0, 1024 gives
    // 2.
    while ((256ull << Granularity) < Value (F["granularity"])) {
      Granularity++;
    }
    // The CFMWS encoding of the interleave ways: 1, 2, 4, 8 and 16 become 0 to 4, while 3, 6 and
    // 12 become 8, 9 and 10.
    uint64_t    Encoded = (Ways % 3 == 0) ? 8 + (Ways / 3 == 4 ? 2 : Ways / 3 == 2 ? 1
                                                                                   : 0)
                                          : (Ways == 16 ? 4 : Ways == 8 ? 3
                                                            : Ways == 4 ? 2
                                                            : Ways == 2 ? 1
                                                                        : 0);
    uint64_t    Size    = Value (F["size_mib"]) / 256;
    std::size_t Record  = (K < Listed.size ()) ? std::size_t (Value (Listed[K])) : std::size_t (From.value ("record", 0));
    Records[Record].push_back ({ { "base_hpa", At }, { "window_size", Size }, { "granularity", Granularity }, { "ways", Encoded }, { "arithmetic", 0 }, { "qtg_id", 0 }, { "targets", Targets }, { "restrictions", 0xF } });
    // The next window starts where this one ends, whichever record either goes to: a 4096 MiB
    // window moves the base from 17 to 33, or 0x210000000.
    At += Size;
    K++;
  }
  return Records;
}

}  // namespace

// Fills the model in one pass over the JSON. The plan counts come last because they are summed
// from fields set earlier. A description that cannot be opened or parsed ends in an exception from
// json::parse.
Platform
ReadPlatform (const std::string &Name)
{
  Platform      P;
  std::ifstream File (std::string (CXL_REPO_ROOT) + "/Platforms/" + Name + ".json");
  P.Name        = Name;
  P.Raw         = json::parse (File);
  const json &D = P.Raw;

  // The first usable print-level HOB wins; without one, CMOS 0x7A..0x7D (QEMU reads 0 for bytes not written).
  std::optional<uint32_t> Level;
  for (const json &L : D.value ("print_level", json::array ())) {
    uint64_t V = Value (L["value"]);
    if (!Level && (L["hob"] == "generic")) {
      // Only the low 32 bits become the level. A print_error_level value with bit 63 set is passed
      // over, and the search goes on with the next entry.
      Level = uint32_t (V);
    } else if (!Level && (L["hob"] == "print_error_level") && ((V >> 63) == 0)) {
      Level = uint32_t (V);
    }
  }
  if (!Level) {
    uint32_t   Cmos  = 0;
    // A named copy, because items () only refers to its object and a temporary would be gone
    // before the loop ran.
    const json Bytes = D.value ("cmos", json::object ());
    for (const auto &Item : Bytes.items ()) {
      // Base 0 accepts keys written as "0x7A" or as "122".
      uint64_t Index = std::stoull (Item.key (), nullptr, 0);
      if ((Index >= 0x7A) && (Index <= 0x7D)) {
        // Index 0x7A holds the lowest byte, so 0x80 at 0x7D alone gives level 0x80000000.
        Cmos |= uint32_t (Value (Item.value ())) << (8 * (Index - 0x7A));
      }
    }
    Level = Cmos;
  }
  P.Level = *Level;

  if (D.contains ("cedt")) {
    P.HasCedt                  = true;
    P.FromFirmware             = D["cedt"].contains ("from_firmware");
    const json           &Cedt = D["cedt"];
    // Kept apart from RecordSizes: the raw overrides below change the counts the HOB claims, not
    // the windows the description holds.
    std::vector<uint64_t> Counts;
    uint64_t              MostTargets = 0;
    for (const json &Record : Cedt.contains ("from_firmware") ? FirmwareRecords (D) : Cedt["records"]) {
      P.RecordSizes.push_back (Record.size ());
      Counts.push_back (Record.size ());
      for (const json &W : Record) {
        // The values follow the declaration order of Window's fields; reordering that struct would
        // silently swap them.
        Window X{ Value (W["base_hpa"]), Value (W["window_size"]), Value (W["granularity"]), Value (W["ways"]), Value (W["arithmetic"]), Value (W["qtg_id"]), Value (W["restrictions"]), {} };
        for (const json &T : W["targets"]) {
          X.Targets.push_back (Value (T));
        }
        MostTargets = std::max<uint64_t> (MostTargets, X.Targets.size ());
        P.Windows.push_back (X);
      }
    }
    for (const json &B : Cedt["qtg_table"]) {
      P.Qtg.push_back (uint32_t (Value (B)));
    }
    // What the driver refuses: more than 96 in a record, 14 targets in an entry, 255 in all, or a short payload.
    uint64_t QtgCount = P.Qtg.size ();
    int64_t  Payload  = 27896 + 8 * int64_t (P.Qtg.size ());
    if (Cedt.contains ("raw")) {
      const json &Raw = Cedt["raw"];
      if (Raw.contains ("record_counts")) {
        for (std::size_t R = 0; R < 4; R++) {
          // Needs four entries in record_counts and four records in the description, as neither
          // index is checked.
          Counts[R] = Value (Raw["record_counts"][R]);
        }
      }
      for (const json &O : Raw.value ("target_counts", json::array ())) {
        MostTargets = std::max<uint64_t> (MostTargets, Value (O["count"]));
      }
      // Payload still follows the entries really listed, so claiming 3 entries while listing 2
      // asks for 27920 bytes where only 27912 are there, and the HOB counts as malformed.
      QtgCount = Raw.contains ("qtg_table_count") ? Value (Raw["qtg_table_count"]) : QtgCount;
      Payload += Raw.value ("length_delta", int64_t (0));
    }
    uint64_t Total = 0;
    for (uint64_t C : Counts) {
      P.Malformed = P.Malformed || (C > 96);
      Total += C;
    }
    // The limits themselves pass: 96, 14 and 255 are accepted, and so is a payload longer than
    // needed.
    P.Malformed = P.Malformed || (MostTargets > 14) || (Total > 255) || (Payload < int64_t (27896 + 8 * QtgCount));
  }

  for (const json &M : D.value ("memory_devices", json::array ())) {
    P.Devices.push_back ({ M["name"], uint32_t (Value (M["read_latency"])), uint32_t (Value (M["write_latency"])),
                           uint32_t (Value (M["read_bandwidth"])), uint32_t (Value (M["write_bandwidth"])) });
  }
  if (D.contains ("debug_sink")) {
    P.SinkMask = uint32_t (Value (D["debug_sink"]["mask"]));
  }
  if (D.contains ("consumer")) {
    P.LoadTwice = D["consumer"].value ("load_twice", false);
    if (D["consumer"].contains ("set_debug_mask")) {
      P.NewMask = Value (D["consumer"]["set_debug_mask"]);
    }
  }

  P.SystemInfo   = D.value ("system_info", false);
  // The key's presence decides here, whatever its value, as it does for host_data_preinstalled;
  // system_info is read as a boolean.
  P.PointerTable = D.contains ("static_pointer_table");
  if (D.contains ("host_data")) {
    for (std::size_t I = 0; I < 3; I++) {
      const json &S = D["host_data"]["sections"][I];
      if (!S.is_null ()) {
        // A pattern without a length fills exactly the section's size; giving a length makes a
        // section short or long.
        P.Sections[I] = S.contains ("pattern") ? CxlHarness::Pattern (Value (S["pattern"]), S.contains ("length") ? Value (S["length"]) : SectionSizes[I])
                                               : CxlHarness::FromHex (S["bytes"].get<std::string> ());
      }
    }
  }
  P.Preinstalled    = D.contains ("host_data_preinstalled");
  P.TimeAgainstNoOp = D.contains ("consumer") && D["consumer"].value ("time_against_noop", false);
  P.Linux           = D.value ("linux", false);

  // Sections too short to be used count too, since their HOBs are still in the plan.
  std::size_t SectionHobs = std::count_if (P.Sections.begin (), P.Sections.end (), [] (const auto &S) { return S.has_value (); });
  P.PlanHobs              = (D.contains ("timer_frequency_hz") ? 1 : 0) + D.value ("print_level", json::array ()).size () + (P.HasCedt ? 1 : 0) +
               SectionHobs + (P.PointerTable ? 1 : 0);
  P.PlanCmos    = D.value ("cmos", json::object ()).size ();
  // SinkMask and NewMask are tested for being set, not for their value, so a mask of 0 still takes
  // a record.
  P.PlanRecords = P.PlanHobs + P.PlanCmos + (P.SinkMask ? 1 : 0) + (D.value ("system_info", false) ? 1 : 0) + P.Devices.size () +
                  (P.NewMask ? 1 : 0) + (P.LoadTwice ? 1 : 0) + (P.Preinstalled ? 1 : 0) + (P.TimeAgainstNoOp ? 1 : 0) + (P.FromFirmware ? 1 : 0) + (P.Linux ? 1 : 0);
  return P;
}

bool
Published (const Platform &P)
{
  return P.HasCedt && !P.Malformed;
}

bool
SectionUsable (const Platform &P, std::size_t I)
{
  // The comparison uses the padded HOB length, so a payload slightly short still passes: for the
  // 643-byte section 641 bytes pad to 672, enough for 24 + 643 = 667, but 640 bytes give 664 and
  // fail.
  return P.Sections[I] && (HobLength (P.Sections[I]->size ()) >= 24 + SectionSizes[I]);
}

bool
AllSectionsUsable (const Platform &P)
{
  return SectionUsable (P, 0) && SectionUsable (P, 1) && SectionUsable (P, 2);
}

bool
BuildsHostData (const Platform &P)
{
  return !P.Preinstalled && AllSectionsUsable (P);
}

bool
Healthy (const Platform &P)
{
  // A preinstalled block stands in for the sections, which may then be absent.
  return P.SystemInfo && P.PointerTable && (P.Preinstalled || AllSectionsUsable (P));
}

// Every section must be present, as the optionals are dereferenced unchecked; call it only where
// AllSectionsUsable holds.
std::string
ExpectedHostData (const Platform &P)
{
  std::vector<uint8_t> All;
  for (const auto &S : P.Sections) {
    All.insert (All.end (), S->begin (), S->end ());
  }
  return CxlHarness::ToHex (All);
}

std::vector<uint64_t>
QtgAnswer (const Platform &P, uint32_t Wb)
{
  std::vector<uint64_t> Ids;
  for (std::size_t I = 0; I < P.Qtg.size (); I++) {
    // The zero test must come first to keep the division defined, and the 64-bit product keeps a
    // large Wb from wrapping. Rounding down lets Wb slightly exceed the entry: against 1000, 1009
    // gives 100 and is answered, 1010 gives 101 and is not.
    if ((P.Qtg[I] != 0) && ((uint64_t (Wb) * 100) / P.Qtg[I] <= 100)) {
      Ids.push_back (I);
    }
  }
  std::sort (Ids.rbegin (), Ids.rend ());
  return Ids;
}

}  // namespace EndToEnd
