/** @file
  Loading and checking a platform description. Every refusal names the file,
  the JSON path of the field and the reason, so a person can fix the file
  without reading this code.
**/
#include "PlatformDescription.h"

#include "Common/BoundedJson.h"
#include "DescriptionReader.h"
#include "QemuModel/QemuArguments.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace CxlPlatformTool {


namespace {

using namespace Description;

// One reader per top-level key. Each checks its value and fills its part of D.
void
ReadSummary (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.Summary = C.String (Value, "summary");
}

void
ReadTimerFrequency (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.TimerFrequencyHz = C.Unsigned (Value, "timer_frequency_hz", UINT64_MAX);
}

void
WarnNoTimerFrequency (PlatformDescription &D)
{
  D.Warnings.push_back (D.File + ": timer_frequency_hz: absent: no timer-frequency HOB is built, and q35 has no PM timer at I/O 0x508, "
                                 "so the driver's timer calibration gives up after 65536 reads with frequency 0");
}

void
ReadPrintLevels (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.List (Value, "print_level", MaxPrintLevelHobs, "print-level HOBs", "the driver reads the first usable one");
  for (std::size_t I = 0; I < Value.size (); I++) {
    std::string ItemPath = Checker::Element ("print_level", I);
    const json &Item     = Value[I];
    C.Object (Item, ItemPath, { "hob", "value" });
    std::string   Kind = C.String (C.Required (Item, ItemPath, "hob"), ItemPath + ".hob");
    PrintLevelHob Hob;
    if (Kind == "generic") {
      Hob.Kind  = PrintLevelHobKind::Generic;
      Hob.Value = C.Unsigned (C.Required (Item, ItemPath, "value"), ItemPath + ".value", UINT32_MAX);
    } else if (Kind == "print_error_level") {
      Hob.Kind  = PrintLevelHobKind::PrintErrorLevel;
      Hob.Value = C.Unsigned (C.Required (Item, ItemPath, "value"), ItemPath + ".value", UINT64_MAX);
    } else {
      C.Fail (ItemPath + ".hob", "\"" + Kind + "\" is not a print-level HOB; use \"generic\" (UINT32 level) or \"print_error_level\" (UINT64)");
    }
    D.PrintLevels.push_back (Hob);
  }
}

void
ReadCmos (const Checker &C, const json &Value, PlatformDescription &D)
{
  if (!Value.is_object ()) {
    C.Fail ("cmos", "expected an object of index -> value, got " + TypeName (Value));
  }
  if (Value.size () > MaxCmosEntries) {
    C.Fail ("cmos", std::to_string (Value.size ()) + " entries, at most 128 (indexes 0x0..0x7F)");
  }
  for (const auto &Item : Value.items ()) {
    std::string        ItemPath = Checker::Member ("cmos", Item.key ());
    uint64_t           Index    = 0;
    const std::string &Key      = Item.key ();
    if ((Key.size () > 2) && (Key[0] == '0') && ((Key[1] == 'x') || (Key[1] == 'X'))) {
      Index = C.ParseHex (Key, ItemPath);
    } else if (!Key.empty () && (Key.size () <= 3) && (Key.find_first_not_of ("0123456789") == std::string::npos)) {
      Index = std::stoul (Key);
    } else {
      C.Fail (ItemPath, "a CMOS index is a decimal or \"0x..\" number, got \"" + Key + "\"");
    }
    if (Index > 0x7F) {
      C.Fail (ItemPath, "index " + Hex (Index) + " is out of range 0x0..0x7F (bit 7 of port 0x70 is the NMI mask)");
    }
    if (D.Cmos.count (uint8_t (Index)) != 0) {
      C.Fail (ItemPath, "index " + Hex (Index) + " given twice");
    }
    D.Cmos[uint8_t (Index)] = uint8_t (C.Unsigned (Item.value (), ItemPath, UINT8_MAX));
  }
}

void
ReadCedtKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.Cedt = ReadCedt (C, Value, D.Warnings, D.File);
}

void
ReadSystemInfo (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.SystemInfo = C.Bool (Value, "system_info");
}

void
ReadStaticPointerTableKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.StaticPointerTable = ReadStaticPointerTable (C, Value);
}

void
ReadHostDataKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.HostDataSections = ReadHostData (C, Value);
}

void
ReadPreinstalledHostData (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.Object (Value, "host_data_preinstalled", { "pattern" });
  uint8_t Seed           = uint8_t (C.Unsigned (C.Required (Value, "host_data_preinstalled", "pattern"), "host_data_preinstalled.pattern", UINT8_MAX));
  D.PreinstalledHostData = PatternBytes (Seed, HostDataBlockSize);
}

void
ReadDebugSink (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.Object (Value, "debug_sink", { "mask" });
  D.DebugSinkMask = uint32_t (C.Unsigned (C.Required (Value, "debug_sink", "mask"), "debug_sink.mask", UINT32_MAX));
}

void
ReadMemoryDevices (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.List (Value, "memory_devices", MaxMemoryDevices, "memory devices", "one QTG query and one report line each");
  std::map<std::string, std::size_t> Names;
  for (std::size_t I = 0; I < Value.size (); I++) {
    std::string ItemPath = Checker::Element ("memory_devices", I);
    const json &Item     = Value[I];
    C.Object (Item, ItemPath, { "name", "read_latency", "write_latency", "read_bandwidth", "write_bandwidth" });
    MemoryDevice M;
    M.Name = C.String (C.Required (Item, ItemPath, "name"), ItemPath + ".name");
    if (M.Name.empty ()) {
      C.Fail (ItemPath + ".name", "empty; the report names each device");
    }
    if (!Names.emplace (M.Name, I).second) {
      C.Fail (ItemPath + ".name", "\"" + M.Name + "\" is used by memory_devices[" + std::to_string (Names[M.Name]) + "] too");
    }
    M.ReadLatency    = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "read_latency"), ItemPath + ".read_latency", UINT32_MAX));
    M.WriteLatency   = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "write_latency"), ItemPath + ".write_latency", UINT32_MAX));
    M.ReadBandwidth  = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "read_bandwidth"), ItemPath + ".read_bandwidth", UINT32_MAX));
    M.WriteBandwidth = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "write_bandwidth"), ItemPath + ".write_bandwidth", UINT32_MAX));
    D.MemoryDevices.push_back (M);
  }
}

void
ReadConsumer (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.Object (Value, "consumer", { "load_twice", "set_debug_mask", "time_against_noop" });
  if (const json *Twice = Checker::Optional (Value, "load_twice")) {
    D.Consumer.LoadTwice = C.Bool (*Twice, "consumer.load_twice");
  }
  if (const json *Mask = Checker::Optional (Value, "set_debug_mask")) {
    D.Consumer.SetDebugMask = C.Unsigned (*Mask, "consumer.set_debug_mask", UINT64_MAX);
  }
  if (const json *Timing = Checker::Optional (Value, "time_against_noop")) {
    D.Consumer.TimeAgainstNoOp = C.Bool (*Timing, "consumer.time_against_noop");
  }
}


// Linux's execve takes no argument of 128 KiB or more (MAX_ARG_STRLEN), and
// QEMU takes the windows in one -M option only (a second one is "used
// inconsistently"): many wide windows would start no QEMU. The memory
// files' directory is given the longest path, 4095 bytes.
constexpr std::size_t MaxQemuArgumentBytes = 128 * 1024 - 1;

void
RequireQemuArgumentsFit (const Checker &C, const PlatformDescription &D)
{
  for (const std::string &Argument : QemuMachineArguments (D, std::string (4095, 'd'))) {
    if (Argument.size () > MaxQemuArgumentBytes) {
      C.Fail ((Argument.rfind ("cxl-fmw.", 0) == 0) ? "cxl.windows" : "cxl", "QEMU's argument \"" + Argument.substr (0, 24) + "...\" would be " + std::to_string (Argument.size ()) + " bytes, beyond the " + std::to_string (MaxQemuArgumentBytes) + " Linux passes in one argument");
    }
  }
}

// On the CXL platform the description's QTG table is the CEDT HOB's (fw_cfg
// opt/cxl/qtg): its PEIM takes no zero bandwidth, and a window's QTG id
// names one of its entries. Without a table the PEIM gives every id a
// bandwidth of its own, and any id goes.
void
RequirePlatformQtgTable (const Checker &C, const PlatformDescription &D)
{
  if (!D.Cedt || D.Cedt->QtgTable.empty ()) {
    return;
  }
  const std::vector<uint32_t> &Table = D.Cedt->QtgTable;
  for (std::size_t I = 0; I < Table.size (); I++) {
    if (Table[I] == 0) {
      C.Fail (Checker::Element ("cedt.qtg_table", I), "0 is out of range 1.." + Limit (UINT32_MAX) + " for a description with a cxl topology (its QTG table is the CXL platform's fw_cfg opt/cxl/qtg, which holds no zero bandwidth)");
    }
  }
  for (std::size_t K = 0; K < D.Cxl->Windows.size (); K++) {
    uint8_t Id = D.Cxl->Windows[K].QtgId;
    if (Id >= Table.size ()) {
      C.Fail (Checker::Element ("cxl.windows", K) + ".qtg_id", std::to_string (Id) + " is past cedt.qtg_table's " + std::to_string (Table.size ()) + ((Table.size () == 1) ? " entry" : " entries") + " (ids 0.." + std::to_string (Table.size () - 1) + ")");
    }
  }
}

void
ReadCxlKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.Cxl = ReadCxl (C, Value, D.Warnings, D.File);
  RequireQemuArgumentsFit (C, D);
  RequirePlatformQtgTable (C, D);
  if (!D.Cedt || !D.Cedt->FromFirmware) {
    return;
  }
  // The windows QEMU's CEDT will hold must fit the HOB the consumer fills from it.
  const std::size_t Listed = D.Cedt->FromFirmware->WindowRecords.size ();
  if (Listed > D.Cxl->Windows.size ()) {
    C.Fail ("cedt.from_firmware.window_records", std::to_string (Listed) + " records for the " + std::to_string (D.Cxl->Windows.size ()) + " windows of cxl.windows");
  }
  if (D.Cxl->Windows.size () > MaxWindows) {
    C.Fail ("cxl.windows", std::to_string (D.Cxl->Windows.size ()) + " windows; the CEDT HOB that cedt.from_firmware fills holds at most 255");
  }
  std::array<std::size_t, RecordCount> Filled = {};
  for (std::size_t K = 0; K < D.Cxl->Windows.size (); K++) {
    // QEMU 7.2's 8 targets keep its windows inside the HOB's 14; a later QEMU's 12 or 16 would not.
    if (D.Cxl->Windows[K].Targets.size () > MaxTargets) {
      C.Fail (Checker::Element ("cxl.windows", K) + ".targets", std::to_string (D.Cxl->Windows[K].Targets.size ()) + " targets; the CEDT HOB that cedt.from_firmware fills holds at most 14");
    }
    // Unlisted windows go to cedt.from_firmware.record, which the consumer does not spill over.
    uint8_t Record = (K < Listed) ? D.Cedt->FromFirmware->WindowRecords[K] : D.Cedt->FromFirmware->Record;
    if (++Filled[Record] > SlotsPerRecord) {
      C.Fail (Checker::Element ("cxl.windows", K), "window " + std::to_string (K) + " would be the 97th of CEDT HOB record " + std::to_string (Record) + ", which holds 96 (list its record in cedt.from_firmware.window_records)");
    }
  }
}

void
RequireCxlForFromFirmware (PlatformDescription &D)
{
  if (D.Cedt && D.Cedt->FromFirmware) {
    throw DescriptionError (D.File + ": cedt.from_firmware: needs a cxl topology (without one the firmware has no CEDT)");
  }
}

// Linux's CXL driver finds root decoders only on QEMU's CXL machine, which
// the topology gives; read after "cxl", so that D.Cxl is known.
void
ReadLinux (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.BootLinux = C.Bool (Value, "linux");
  if (D.BootLinux && !D.Cxl) {
    C.Fail ("linux", "needs a cxl topology (Linux's CXL driver needs QEMU's CXL machine)");
  }
  if (D.BootLinux && D.Cedt) {
    RequireDistinctWindows (C, *D.Cedt);
  }
}

// The kernel a Linux boot takes; read after "linux", so that D.BootLinux is known.
void
ReadLinuxKernel (const Checker &C, const json &Value, PlatformDescription &D)
{
  std::string Kernel = C.String (Value, "linux_kernel");
  if ((Kernel != "6.1") && (Kernel != "6.12")) {
    C.Fail ("linux_kernel", "\"" + Printable (Kernel) + "\" is no kernel of the harness; use \"6.1\" (the default) or \"6.12\"");
  }
  if (!D.BootLinux) {
    C.Fail ("linux_kernel", "needs \"linux\": true (no Linux boots without it)");
  }
  D.LinuxKernel = Kernel;
}

struct TopLevelKey {
  const char *Name;
  void (*Read) (const Checker &C, const json &Value, PlatformDescription &D);
  void (*Absent) (PlatformDescription &D);  ///< nullptr: nothing to do when the key is left out
};

// Read in this order, which is also the order the refusal of an unknown key lists them in.
const TopLevelKey TopLevelKeys[] = {
  { "summary", ReadSummary, nullptr },
  { "timer_frequency_hz", ReadTimerFrequency, WarnNoTimerFrequency },
  { "print_level", ReadPrintLevels, nullptr },
  { "cmos", ReadCmos, nullptr },
  { "cedt", ReadCedtKey, nullptr },
  { "system_info", ReadSystemInfo, nullptr },
  { "static_pointer_table", ReadStaticPointerTableKey, nullptr },
  { "host_data", ReadHostDataKey, nullptr },
  { "host_data_preinstalled", ReadPreinstalledHostData, nullptr },
  { "debug_sink", ReadDebugSink, nullptr },
  { "memory_devices", ReadMemoryDevices, nullptr },
  { "consumer", ReadConsumer, nullptr },
  { "cxl", ReadCxlKey, RequireCxlForFromFirmware },
  { "linux", ReadLinux, nullptr },
  { "linux_kernel", ReadLinuxKernel, nullptr },
};

// The JSON value of the whole text, bounded in size and depth before anything walks it.
json
ReadText (const Checker &C, const std::string &Text)
{
  if (Text.size () > MaxDescriptionBytes) {
    C.Fail ("", std::to_string (Text.size ()) + " bytes, at most " + std::to_string (MaxDescriptionBytes) + " (16 MiB)");
  }
  BoundedJson Parsed = ParseBoundedJson (Text, MaxDepth);
  if (!Parsed.Value) {
    C.Fail (Parsed.Path, Parsed.Reason + (Parsed.TooDeep ? " (a description needs 6)" : ""));
  }
  if (Parsed.Duplicate) {
    C.Fail (*Parsed.Duplicate, "key given twice");
  }
  return std::move (*Parsed.Value);
}

}  // namespace

PlatformDescription
ParsePlatformDescription (const std::string &Text, const std::string &File)
{
  Checker C (File);
  json    Root = ReadText (C, Text);

  PlatformDescription D;
  D.File = File;
  D.Name = std::filesystem::path (File).stem ().string ();
  std::vector<const char *> Known;
  for (const TopLevelKey &Key : TopLevelKeys) {
    Known.push_back (Key.Name);
  }
  C.Object (Root, "", Known);

  for (const TopLevelKey &Key : TopLevelKeys) {
    if (const json *Value = Checker::Optional (Root, Key.Name)) {
      Key.Read (C, *Value, D);
    } else if (Key.Absent != nullptr) {
      Key.Absent (D);
    }
  }
  return D;
}

PlatformDescription
LoadPlatformDescription (const std::string &Path)
{
  std::ifstream File (Path, std::ios::binary);
  if (!File) {
    throw DescriptionError (Path + ": cannot be read");
  }
  // Read no further than one byte past the limit: enough for the refusal by size.
  std::string Text;
  char        Chunk[64 * 1024];
  while (File && (Text.size () <= MaxDescriptionBytes)) {
    File.read (Chunk, sizeof (Chunk));
    Text.append (Chunk, std::size_t (File.gcount ()));
  }
  if (File.bad ()) {
    throw DescriptionError (Path + ": cannot be read");
  }
  return ParsePlatformDescription (Text, Path);
}

}  // namespace CxlPlatformTool
