/** @file
  End-to-end run of one shipped platform description (--platform=<name>):
  boots it in QEMU + OVMF with the real image and the consumer application,
  then checks the consumer's report (COM3) and the driver's lines (COM2)
  against values computed here from the description alone.

  The suites: EveryPlatform (checks that hold for any description) and
  <Name>Platform (what that scenario is about); main() picks both.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

constexpr uint64_t  Success           = 0;
constexpr uint64_t  InvalidParameter  = 0x8000000000000002ULL;
constexpr uint64_t  BufferTooSmall    = 0x8000000000000005ULL;
constexpr uint64_t  VolumeCorrupted   = 0x800000000000000AULL;
constexpr uint64_t  NotFound          = 0x800000000000000EULL;
constexpr uint64_t  AlreadyStarted    = 0x8000000000000014ULL;
constexpr uint32_t  ErrorLevel        = 0x80000000;
constexpr uint32_t  InfoLevel         = 0x00000040;

const char  DevicePathBytes[] = "02010c00098e1700544445437fff0400";

// The three host-data sections: their HOB names and sizes; the block they are copied into, back to back.
const std::array<std::size_t, 3>   SectionSizes   = { 504, 10680, 643 };
const std::array<const char *, 3>  SectionGuids   = { "3C1526FF-D33E-4BA8-970D-4B9F289250A5", "7080648F-430E-430C-BC7A-6625D4583B74",
                                                      "AC45D3D6-A36E-43A6-AD17-0A45BB47BED6" };
constexpr uint64_t                 HostDataBlock  = 0x3000;
constexpr uint64_t                 RuntimeCode    = 5;   // EfiRuntimeServicesCode
const char  Prefix[]          = "[CXL] ";

// ------------------------------------------------------------- the description, read here

uint64_t Value (const json &V)
{
  return V.is_string () ? std::stoull (V.get<std::string> (), nullptr, 16) : V.get<uint64_t> ();
}

// The fill pattern the description format documents: byte i = (Seed + 7 i + floor (i / 256)) mod 256.
std::vector<uint8_t> Pattern (uint64_t Seed, std::size_t Count)
{
  std::vector<uint8_t>  Bytes;
  for (std::size_t I = 0; I < Count; I++) {
    Bytes.push_back (uint8_t ((Seed + 7 * I + I / 256) % 256));
  }
  return Bytes;
}

std::vector<uint8_t> FromHex (const std::string &Text)
{
  std::vector<uint8_t>  Bytes;
  for (std::size_t I = 0; I + 1 < Text.size (); I += 2) {
    Bytes.push_back (uint8_t (std::stoul (Text.substr (I, 2), nullptr, 16)));
  }
  return Bytes;
}

std::string ToHex (const std::vector<uint8_t> &Bytes)
{
  static const char  Digits[] = "0123456789abcdef";
  std::string        Text;
  for (uint8_t B : Bytes) {
    Text += Digits[B >> 4];
    Text += Digits[B & 15];
  }
  return Text;
}

// A GUID HOB's length: 24-byte header and the payload, padded to 8.
std::size_t HobLength (std::size_t Payload) { return (24 + Payload + 7) / 8 * 8; }

struct Window {
  uint64_t                 Base, Size, Granularity, Ways, Arithmetic, QtgId, Restrictions;
  std::vector<uint64_t>    Targets;
};

struct Device {
  std::string    Name;
  uint32_t       Rl, Wl, Rb, Wb;
};

struct Platform {
  std::string                      Name;
  json                             Raw;
  bool                             HasCedt = false;
  bool                             Malformed = false;
  std::vector<Window>              Windows;      ///< record 0's windows, then record 1's, ...
  std::vector<std::size_t>         RecordSizes;
  std::vector<uint32_t>            Qtg;
  std::vector<Device>              Devices;
  uint32_t                         Level = 0;    ///< print level the image starts with
  std::optional<uint32_t>          SinkMask;
  std::optional<uint64_t>          NewMask;
  bool                             LoadTwice = false;
  bool                             SystemInfo = false;
  bool                             PointerTable = false;
  std::array<std::optional<std::vector<uint8_t>>, 3>  Sections;   ///< each host-data HOB's payload; nullopt: left out
  bool                             Preinstalled = false;          ///< the application installs a host-data block first
  bool                             TimeAgainstNoOp = false;
  uint64_t                         PlanRecords = 0, PlanHobs = 0, PlanCmos = 0;
};

Platform ReadPlatform (const std::string &Name)
{
  Platform       P;
  std::ifstream  File (std::string (CXL_REPO_ROOT) + "/Platforms/" + Name + ".json");
  P.Name = Name;
  P.Raw  = json::parse (File);
  const json  &D = P.Raw;

  // The first usable print-level HOB wins; without one, CMOS 0x7A..0x7D (QEMU reads 0 for bytes not written).
  std::optional<uint32_t>  Level;
  for (const json &L : D.value ("print_level", json::array ())) {
    uint64_t  V = Value (L["value"]);
    if (!Level && (L["hob"] == "generic")) {
      Level = uint32_t (V);
    } else if (!Level && (L["hob"] == "print_error_level") && ((V >> 63) == 0)) {
      Level = uint32_t (V);
    }
  }
  if (!Level) {
    uint32_t    Cmos  = 0;
    const json  Bytes = D.value ("cmos", json::object ());
    for (const auto &Item : Bytes.items ()) {
      uint64_t  Index = std::stoull (Item.key (), nullptr, 0);
      if ((Index >= 0x7A) && (Index <= 0x7D)) {
        Cmos |= uint32_t (Value (Item.value ())) << (8 * (Index - 0x7A));
      }
    }
    Level = Cmos;
  }
  P.Level = *Level;

  if (D.contains ("cedt")) {
    P.HasCedt = true;
    const json  &Cedt = D["cedt"];
    std::vector<uint64_t>  Counts;
    uint64_t               MostTargets = 0;
    for (const json &Record : Cedt["records"]) {
      P.RecordSizes.push_back (Record.size ());
      Counts.push_back (Record.size ());
      for (const json &W : Record) {
        Window  X{ Value (W["base_hpa"]), Value (W["window_size"]), Value (W["granularity"]), Value (W["ways"]),
                   Value (W["arithmetic"]), Value (W["qtg_id"]), Value (W["restrictions"]), {} };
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
    uint64_t  QtgCount = P.Qtg.size ();
    int64_t   Payload  = 27896 + 8 * int64_t (P.Qtg.size ());
    if (Cedt.contains ("raw")) {
      const json  &Raw = Cedt["raw"];
      if (Raw.contains ("record_counts")) {
        for (std::size_t R = 0; R < 4; R++) {
          Counts[R] = Value (Raw["record_counts"][R]);
        }
      }
      for (const json &O : Raw.value ("target_counts", json::array ())) {
        MostTargets = std::max<uint64_t> (MostTargets, Value (O["count"]));
      }
      QtgCount = Raw.contains ("qtg_table_count") ? Value (Raw["qtg_table_count"]) : QtgCount;
      Payload += Raw.value ("length_delta", int64_t (0));
    }
    uint64_t  Total = 0;
    for (uint64_t C : Counts) {
      P.Malformed = P.Malformed || (C > 96);
      Total      += C;
    }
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
  P.PointerTable = D.contains ("static_pointer_table");
  if (D.contains ("host_data")) {
    for (std::size_t I = 0; I < 3; I++) {
      const json  &S = D["host_data"]["sections"][I];
      if (!S.is_null ()) {
        P.Sections[I] = S.contains ("pattern") ? Pattern (Value (S["pattern"]), S.contains ("length") ? Value (S["length"]) : SectionSizes[I])
                                               : FromHex (S["bytes"].get<std::string> ());
      }
    }
  }
  P.Preinstalled    = D.contains ("host_data_preinstalled");
  P.TimeAgainstNoOp = D.contains ("consumer") && D["consumer"].value ("time_against_noop", false);

  std::size_t  SectionHobs = std::count_if (P.Sections.begin (), P.Sections.end (), [] (const auto &S) { return S.has_value (); });
  P.PlanHobs    = (D.contains ("timer_frequency_hz") ? 1 : 0) + D.value ("print_level", json::array ()).size () + (P.HasCedt ? 1 : 0) +
                  SectionHobs + (P.PointerTable ? 1 : 0);
  P.PlanCmos    = D.value ("cmos", json::object ()).size ();
  P.PlanRecords = P.PlanHobs + P.PlanCmos + (P.SinkMask ? 1 : 0) + (D.value ("system_info", false) ? 1 : 0) + P.Devices.size () +
                  (P.NewMask ? 1 : 0) + (P.LoadTwice ? 1 : 0) + (P.Preinstalled ? 1 : 0) + (P.TimeAgainstNoOp ? 1 : 0);
  return P;
}

bool Published (const Platform &P) { return P.HasCedt && !P.Malformed; }

/// A section is read when its HOB is there and long enough for it; a shorter one counts as missing.
bool SectionUsable (const Platform &P, std::size_t I)
{
  return P.Sections[I] && (HobLength (P.Sections[I]->size ()) >= 24 + SectionSizes[I]);
}

bool AllSectionsUsable (const Platform &P)
{
  return SectionUsable (P, 0) && SectionUsable (P, 1) && SectionUsable (P, 2);
}

/// The driver builds its own block when none was installed and all three sections can be read.
bool BuildsHostData (const Platform &P) { return !P.Preinstalled && AllSectionsUsable (P); }

/// Every input start-up demands is given: nothing to assert.
bool Healthy (const Platform &P) { return P.SystemInfo && P.PointerTable && (P.Preinstalled || AllSectionsUsable (P)); }

/// The bytes the driver's block must start with: the three sections back to back.
std::string ExpectedHostData (const Platform &P)
{
  std::vector<uint8_t>  All;
  for (const auto &S : P.Sections) {
    All.insert (All.end (), S->begin (), S->end ());
  }
  return ToHex (All);
}

/// The QTG positions i with bandwidth_i != 0 and floor(wb * 100 / bandwidth_i) <= 100, largest first.
std::vector<uint64_t> QtgAnswer (const Platform &P, uint32_t Wb)
{
  std::vector<uint64_t>  Ids;
  for (std::size_t I = 0; I < P.Qtg.size (); I++) {
    if ((P.Qtg[I] != 0) && ((uint64_t (Wb) * 100) / P.Qtg[I] <= 100)) {
      Ids.push_back (I);
    }
  }
  std::sort (Ids.rbegin (), Ids.rend ());
  return Ids;
}

// ------------------------------------------------------------- the run

struct Booted {
  Platform                   P;
  std::vector<json>          Events;
  std::vector<std::string>   Com2Lines;    ///< the driver's "[CXL] " lines, in order
  std::vector<std::string>   SinkLines;    ///< sink texts that are "[CXL] " lines
  std::vector<std::string>   ImageLines;   ///< every COM2 line in one of the images' formats ("[Tag] ..." or "ASSERT..."), in order
  std::vector<std::string>   SinkAll;      ///< every non-empty line of the sink's texts, in order
  std::string                Com2Text;     ///< COM2 as it was written
};

Booted  *gRun = nullptr;

std::string ReadText (const std::string &Path)
{
  std::ifstream      File (Path, std::ios::binary);
  std::stringstream  Text;
  Text << File.rdbuf ();
  return Text.str ();
}

std::vector<std::string> Lines (const std::string &Text)
{
  std::vector<std::string>  Result;
  std::stringstream         Stream (Text);
  std::string               Line;
  while (std::getline (Stream, Line)) {
    if (!Line.empty () && (Line.back () == '\r')) {
      Line.pop_back ();
    }
    Result.push_back (Line);
  }
  return Result;
}

bool IsDriverLine (const std::string &Line) { return Line.rfind (Prefix, 0) == 0; }

std::vector<json> EventsOf (const Booted &R, const std::string &Kind)
{
  std::vector<json>  Found;
  std::copy_if (R.Events.begin (), R.Events.end (), std::back_inserter (Found), [&] (const json &E) { return E["event"] == Kind; });
  return Found;
}

std::optional<json> EventOf (const Booted &R, const std::string &Kind, uint64_t Pass = 0)
{
  for (const json &E : R.Events) {
    if ((E["event"] == Kind) && ((Pass == 0) || (E.value ("pass", uint64_t (0)) == Pass))) {
      return E;
    }
  }
  return std::nullopt;
}

uint64_t Status (const json &E, const char *Key = "status")
{
  return std::stoull (E.at (Key).get<std::string> (), nullptr, 16);
}

// ------------------------------------------------------------- the driver's lines, computed

struct Line {
  uint32_t       Level;
  std::string    Text;   ///< ending in '*': only this prefix is known
};

const std::string  Install     = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: ";
const std::string  Count       = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsCount";
const std::string  Data        = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData";
const std::string  DataSmall   = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - buffer too small";
const std::string  QtgSmall    = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - buffer too small";
const std::string  QtgNone     = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - no QTG found";
const std::string  NotReady    = "[CXL] ERROR: InitializeCxlPlatformDevice - CXL CEDT HOB is not ready";
const std::string  Refusal     = "[CXL] ERROR: InitializeCxlPlatformDevice - *";

std::string QtgLine (uint32_t Rl, uint32_t Wl, uint32_t Rb, uint32_t Wb)
{
  char  Text[160];
  std::snprintf (Text, sizeof (Text), "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - RL: %d, WL: %d, RB: %d, WB: %d", int32_t (Rl),
                 int32_t (Wl), int32_t (Rb), int32_t (Wb));
  return Text;
}

/// Every line the driver prints for the calls the report shows, with the level
/// it prints it at and the print level in force at that moment.
struct Expected {
  std::vector<std::string>  Com2;   ///< selected by the print level
  std::vector<std::string>  Sink;   ///< selected by the sink's mask
};

/// OnStart adds what an image prints while it starts, before its entry point's first line.
Expected ExpectedLines (const Booted &R, const std::function<void (uint64_t Pass, Expected &Lines)> &OnStart = {})
{
  const Platform  &P     = R.P;
  uint32_t        Level  = P.Level;
  Expected        Result;
  std::size_t     Next   = 0;
  auto            Emit   = [&] (uint32_t At, const std::string &Text) {
    if ((At & Level) != 0) {
      Result.Com2.push_back (Text);
    }
    if (P.SinkMask && ((At & *P.SinkMask) != 0)) {
      Result.Sink.push_back (Text);
    }
  };
  for (const json &E : R.Events) {
    std::string  Kind = E["event"];
    if (Kind == "start") {
      Level = P.Level;   // each load is a new image that reads its level afresh
      if (OnStart) {
        OnStart (E["pass"].get<uint64_t> (), Result);
      }
      if (!P.HasCedt) {
        Emit (ErrorLevel, NotReady);
      } else if (P.Malformed) {
        Emit (ErrorLevel, Refusal);
      } else {
        Emit (ErrorLevel, Install + ((E["pass"] == 1) ? "Success" : "Already started"));
      }
    } else if (Kind == "count") {
      Emit (InfoLevel, Count);
    } else if (Kind == "size") {
      Emit (InfoLevel, Data);
      Emit (ErrorLevel, DataSmall);
    } else if (Kind == "window") {
      Emit (InfoLevel, Data);
    } else if (Kind == "beyond") {
      Emit (InfoLevel, Data);
      Emit (ErrorLevel, "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - index " + std::to_string (E["index"].get<uint64_t> ()) + " not found");
    } else if ((Kind == "qtg") && (Next < P.Devices.size ())) {
      const Device  &M      = P.Devices[Next++];
      std::size_t   Matches = QtgAnswer (P, M.Wb).size ();
      Emit (InfoLevel, QtgLine (M.Rl, M.Wl, M.Rb, M.Wb));
      if (Matches == 0) {
        Emit (ErrorLevel, QtgNone);
      } else if (Matches > 1) {
        Emit (ErrorLevel, QtgSmall);
        Emit (InfoLevel, QtgLine (M.Rl, M.Wl, M.Rb, M.Wb));
      }
    } else if (Kind == "setmask") {
      Level = uint32_t (Status (E, "mask"));
    }
  }
  return Result;
}

/// Marks an expected line that is a regular expression (ECMAScript, whole line).
const std::string  RegexMark = "regex:";

std::string Literal (const std::string &Text)
{
  static const std::regex  Meta (R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace (Text, Meta, R"(\$&)");
}

// ------------------------------------------------------------- what start-up prints, computed

const std::string  ChainFile   = "Universal/Dxe/CxlPlatformDevice/AutoGen.cpp";
const std::string  StatusCheck = "!(((INTN)(RETURN_STATUS)(Status)) < 0)";
const std::string  EfiNotFound = "ASSERT_EFI_ERROR (Status = Not Found)";
const std::string  RetNotFound = "ASSERT_RETURN_ERROR (Status = Not Found)";

/// "ASSERT [CxlPlatformDevice] <file>(<any line>): <expression>": on the serial output only, each ending in a breakpoint.
std::string AssertLine (const std::string &File, const std::string &Expression)
{
  return RegexMark + Literal ("ASSERT [CxlPlatformDevice] " + File) + R"(\(\d+\): )" + Literal (Expression);
}

/// What one start of the image prints for the start-up inputs, in the order its libraries start:
/// system information (step 10), static pointer table (11), host data (12). BlockThere: a host-data
/// block is installed already (the application's, or the one the first start built).
void StartUpLines (const Platform &P, bool BlockThere, Expected &Lines, uint64_t &Breakpoints)
{
  auto  Error = [&] (const std::string &Line) {
    if ((P.Level & ErrorLevel) != 0) {
      Lines.Com2.push_back (Line);
    }
    if (P.SinkMask && ((*P.SinkMask & ErrorLevel) != 0)) {
      Lines.Sink.push_back (Line);
    }
  };
  auto  Assert = [&] (const std::string &File, const std::string &Expression) {
    Lines.Com2.push_back (AssertLine (File, Expression));
    Breakpoints++;
  };
  if (!P.SystemInfo) {
    Error (EfiNotFound);
    Assert ("Library/SystemInfoLib/SystemInfoLibDxe.cpp", StatusCheck);
    Error (EfiNotFound);
    Assert (ChainFile, StatusCheck);
  }
  if (!P.PointerTable) {
    Assert ("Library/SysHostPointerLib/SysHostPointerLibGlobalVariable.cpp", "HobPtr != ((void *) 0)");
    Error (RetNotFound);
    Assert (ChainFile, StatusCheck);
  }
  if (!BlockThere && !AllSectionsUsable (P)) {
    for (std::size_t I = 0; I < 3; I++) {
      if (P.Sections[I] && !SectionUsable (P, I)) {
        // A short HOB is named with its length and its section's size.
        Error (RegexMark + Literal ("[LnkHostDataLib] ERROR: ") + ".*" + SectionGuids[I] + ".*\\b" +
               std::to_string (HobLength (P.Sections[I]->size ())) + "\\b.*\\b" + std::to_string (SectionSizes[I]) + "\\b.*");
      }
      if (!SectionUsable (P, I)) {
        Assert ("Lnk/Library/LnkHostDataLib/LnkHostDataLibDxe.cpp", "GuidHob != ((void *) 0)");
      }
    }
    Error (EfiNotFound);
    Assert (ChainFile, StatusCheck);
  }
}

/// All the images' lines of the run: each start's start-up lines, then the driver's own.
struct Run {
  Expected    Lines;
  uint64_t    Breakpoints = 0;
};

Run ExpectedRun (const Booted &R)
{
  Run   Result;
  bool  BlockThere = R.P.Preinstalled;
  Result.Lines = ExpectedLines (R, [&] (uint64_t, Expected &Lines) {
    StartUpLines (R.P, BlockThere, Lines, Result.Breakpoints);
    BlockThere = BlockThere || BuildsHostData (R.P);   // the block stays for the next load
  });
  return Result;
}

void ExpectLines (const std::vector<std::string> &Actual, const std::vector<std::string> &Wanted)
{
  bool  Same = Actual.size () == Wanted.size ();
  for (std::size_t I = 0; Same && (I < Actual.size ()); I++) {
    const std::string  &W = Wanted[I];
    if (W.rfind (RegexMark, 0) == 0) {
      Same = std::regex_match (Actual[I], std::regex (W.substr (RegexMark.size ())));
    } else {
      Same = (W.back () == '*') ? (Actual[I].rfind (W.substr (0, W.size () - 1), 0) == 0) : (Actual[I] == W);
    }
  }
  if (!Same) {
    std::string  Text = "actual lines:\n";
    for (const std::string &L : Actual) {
      Text += "  " + L + "\n";
    }
    Text += "expected lines:\n";
    for (const std::string &L : Wanted) {
      Text += "  " + L + "\n";
    }
    ADD_FAILURE () << Text;
  }
}

uint64_t Le (const std::string &Hex, std::size_t Offset, int Count)
{
  uint64_t  Value = 0;
  for (int I = Count - 1; I >= 0; I--) {
    Value = (Value << 8) | std::stoull (Hex.substr (2 * (Offset + I), 2), nullptr, 16);
  }
  return Value;
}

// ------------------------------------------------------------- checks for every description

class EveryPlatform : public ::testing::Test {
protected:
  const Booted       &R = *gRun;
  const Platform  &P = gRun->P;
};

// The report opens with the application's version, closes with done, and has no error event.
TEST_F (EveryPlatform, ReportIsComplete)
{
  ASSERT_FALSE (R.Events.empty ());
  EXPECT_EQ (R.Events.front ()["event"], "app");
  EXPECT_EQ (R.Events.front ()["version"], 1);
  EXPECT_EQ (R.Events.back ()["event"], "done");
  EXPECT_THAT (EventsOf (R, "error"), ::testing::IsEmpty ());
  auto  Restored = EventOf (R, "restored");
  ASSERT_TRUE (Restored);
  EXPECT_EQ (Status (*Restored), Success);
}

// The application read as many records, HOBs and CMOS bytes as the description gives.
TEST_F (EveryPlatform, PlanCountsMatchTheDescription)
{
  auto  Plan = EventOf (R, "plan");
  ASSERT_TRUE (Plan);
  EXPECT_EQ ((*Plan)["records"], P.PlanRecords);
  EXPECT_EQ ((*Plan)["hobs"], P.PlanHobs);
  EXPECT_EQ ((*Plan)["cmos"], P.PlanCmos);
}

// The image loads; it starts with success, or EFI_VOLUME_CORRUPTED for a CEDT HOB it must refuse.
TEST_F (EveryPlatform, StartStatusFollowsTheCedtHob)
{
  auto  Load  = EventOf (R, "load", 1);
  auto  Start = EventOf (R, "start", 1);
  ASSERT_TRUE (Load && Start);
  EXPECT_EQ (Status (*Load), Success);
  EXPECT_EQ (Status (*Start), P.Malformed ? VolumeCorrupted : Success);
}

// The protocol is found, with revision 0x10000, exactly when a good CEDT HOB was given.
TEST_F (EveryPlatform, ProtocolIsFoundOnlyForAGoodCedtHob)
{
  auto  Protocol = EventOf (R, "protocol");
  ASSERT_TRUE (Protocol);
  EXPECT_EQ ((*Protocol)["found"], Published (P));
  if (Published (P)) {
    EXPECT_EQ ((*Protocol)["revision"], 0x10000);
  }
}

// Every window is fetched once, sized 32 + 4 n, and its bytes decode to the description's fields (base and size in bytes = units << 28).
TEST_F (EveryPlatform, WindowsMatchTheDescription)
{
  if (!Published (P)) {
    EXPECT_THAT (EventsOf (R, "window"), ::testing::IsEmpty ());
    return;
  }
  auto  CountEvent = EventOf (R, "count");
  ASSERT_TRUE (CountEvent);
  EXPECT_EQ (Status (*CountEvent), Success);
  EXPECT_EQ ((*CountEvent)["count"], P.Windows.size ());

  auto  Sizes   = EventsOf (R, "size");
  auto  Windows = EventsOf (R, "window");
  ASSERT_EQ (Sizes.size (), P.Windows.size ());
  ASSERT_EQ (Windows.size (), P.Windows.size ());
  for (std::size_t I = 0; I < P.Windows.size (); I++) {
    SCOPED_TRACE ("window " + std::to_string (I));
    const Window  &W     = P.Windows[I];
    uint64_t      Needed = 32 + 4 * W.Targets.size ();
    EXPECT_EQ (Sizes[I]["index"], I);
    EXPECT_EQ (Status (Sizes[I]), BufferTooSmall);
    EXPECT_EQ (Sizes[I]["size"], Needed);
    EXPECT_EQ (Windows[I]["index"], I);
    EXPECT_EQ (Status (Windows[I]), Success);
    EXPECT_EQ (Windows[I]["size"], Needed);
    std::string  B = Windows[I]["bytes"];
    ASSERT_EQ (B.size (), 2 * Needed);
    EXPECT_EQ (Le (B, 0, 8), W.Base << 28) << "base";
    EXPECT_EQ (Le (B, 8, 8), W.Size << 28) << "size";
    EXPECT_EQ (Le (B, 16, 1), W.Ways) << "ways";
    EXPECT_EQ (Le (B, 17, 1), W.Arithmetic) << "arithmetic";
    EXPECT_EQ (Le (B, 20, 4), W.Granularity) << "granularity";
    EXPECT_EQ (Le (B, 24, 2), W.Restrictions) << "restrictions";
    EXPECT_EQ (Le (B, 26, 2), W.QtgId) << "QTG id";
    for (std::size_t T = 0; T < W.Targets.size (); T++) {
      EXPECT_EQ (Le (B, 28 + 4 * T, 4), W.Targets[T]) << "target " << T;
    }
  }
}

// Fetching index count (and 255 when the count is lower) is refused with EFI_NOT_FOUND.
TEST_F (EveryPlatform, IndicesBeyondTheCountAreRefused)
{
  if (!Published (P)) {
    return;
  }
  std::vector<uint64_t>  Wanted = { P.Windows.size () };
  if (P.Windows.size () < 255) {
    Wanted.push_back (255);
  }
  std::vector<uint64_t>  Asked;
  for (const json &E : EventsOf (R, "beyond")) {
    Asked.push_back (E["index"]);
    EXPECT_EQ (Status (E), NotFound) << "index " << E["index"];
  }
  EXPECT_EQ (Asked, Wanted);
}

// Each memory device gets the QTGs whose bandwidth carries its write bandwidth, largest position first; a capacity of 1 is too small for two or more, and none is EFI_INVALID_PARAMETER with count 0.
TEST_F (EveryPlatform, QtgAnswersFollowTheTable)
{
  auto  Answers = EventsOf (R, "qtg");
  ASSERT_EQ (Answers.size (), Published (P) ? P.Devices.size () : 0);
  for (std::size_t I = 0; I < Answers.size (); I++) {
    const Device  &M = P.Devices[I];
    const json    &E = Answers[I];
    SCOPED_TRACE (M.Name);
    EXPECT_EQ (E["rl"], M.Rl);
    EXPECT_EQ (E["wl"], M.Wl);
    EXPECT_EQ (E["rb"], M.Rb);
    EXPECT_EQ (E["wb"], M.Wb);
    std::vector<uint64_t>  Ids = QtgAnswer (P, M.Wb);
    if (Ids.empty ()) {
      EXPECT_EQ (Status (E, "first_status"), InvalidParameter);
      EXPECT_EQ (E["first_count"], 0);
      EXPECT_EQ (Status (E), InvalidParameter);
      EXPECT_EQ (E["count"], 0);
      EXPECT_THAT (E["list"], ::testing::IsEmpty ());
      continue;
    }
    EXPECT_EQ (Status (E, "first_status"), (Ids.size () > 1) ? BufferTooSmall : Success);
    EXPECT_EQ (E["first_count"], Ids.size ());
    EXPECT_EQ (Status (E), Success);
    EXPECT_EQ (E["count"], Ids.size ());
    EXPECT_EQ (E["id"], Ids.front ());
    EXPECT_EQ (E["list"].get<std::vector<uint64_t>> (), Ids);
  }
}

// The protocol's handle carries the ACPI device path 02 01 0C 00 09 8E 17 00 54 44 45 43 7F FF 04 00, and the firmware can show it as text.
TEST_F (EveryPlatform, DevicePathIsTheAcpiNode)
{
  auto  Path = EventOf (R, "devicepath");
  if (!Published (P)) {
    EXPECT_FALSE (Path);
    return;
  }
  ASSERT_TRUE (Path);
  EXPECT_EQ ((*Path)["bytes"], DevicePathBytes);
  EXPECT_FALSE ((*Path)["text"].get<std::string> ().empty ());
}

// A loaded image carries the Debug Mask protocol, reading the print level the description gives.
TEST_F (EveryPlatform, DebugMaskReadsTheStartingLevel)
{
  auto  Mask = EventOf (R, "debugmask");
  ASSERT_TRUE (Mask);
  if (P.Malformed) {
    return;   // the image returned an error and was unloaded
  }
  EXPECT_EQ ((*Mask)["present"], true);
  EXPECT_EQ (Status (*Mask), Success);
  EXPECT_EQ (Status (*Mask, "mask"), P.Level);
}

// The driver's lines on COM2 are exactly those its print level selects, for the calls the report shows.
TEST_F (EveryPlatform, Com2CarriesExactlyTheSelectedLines)
{
  ExpectLines (R.Com2Lines, ExpectedLines (R).Com2);
}

// The debug sink receives exactly the driver's lines its mask selects, whatever the print level.
TEST_F (EveryPlatform, SinkReceivesTheLinesItsMaskSelects)
{
  if (!P.SinkMask) {
    EXPECT_THAT (EventsOf (R, "sink"), ::testing::IsEmpty ());
    return;
  }
  ExpectLines (R.SinkLines, ExpectedLines (R).Sink);
}

// A second load happens only when asked; it is refused as already started when the first published.
TEST_F (EveryPlatform, SecondLoadOnlyWhenAsked)
{
  auto  Start = EventOf (R, "start", 2);
  ASSERT_EQ (Start.has_value (), P.LoadTwice);
  if (Start) {
    EXPECT_EQ (Status (*EventOf (R, "load", 2)), Success);
    EXPECT_EQ (Status (*Start), P.Malformed ? VolumeCorrupted : (P.HasCedt ? AlreadyStarted : Success));
  }
}

// Each start prints exactly what its missing start-up inputs call for, in the order its libraries start, before the driver's own lines.
TEST_F (EveryPlatform, Com2ImageLinesFollowTheStartUpInputs)
{
  ExpectLines (R.ImageLines, ExpectedRun (R).Lines.Com2);
}

// The debug sink also receives the start-up status reports its mask selects, never the assertion lines, in order with the driver's.
TEST_F (EveryPlatform, SinkReceivesTheStartUpReports)
{
  if (!P.SinkMask) {
    EXPECT_THAT (EventsOf (R, "sink"), ::testing::IsEmpty ());
    return;
  }
  ExpectLines (R.SinkAll, ExpectedRun (R).Lines.Sink);
}

// Every assertion report ends in a breakpoint the application returns from: as many as start-up calls for, and as many as COM2 shows.
TEST_F (EveryPlatform, BreakpointsMatchTheAssertionReports)
{
  auto  Event = EventOf (R, "breakpoints");
  ASSERT_TRUE (Event);
  uint64_t  Reports = std::count_if (R.ImageLines.begin (), R.ImageLines.end (), [] (const std::string &L) { return L.rfind ("ASSERT [", 0) == 0; });
  EXPECT_EQ ((*Event)["count"].get<uint64_t> (), ExpectedRun (R).Breakpoints);
  EXPECT_EQ ((*Event)["count"].get<uint64_t> (), Reports);
}

// With every start-up input given nothing asserts: no breakpoint, and no "ASSERT" anywhere on COM2.
TEST_F (EveryPlatform, HealthyStartUpAssertsNothing)
{
  if (!Healthy (P)) {
    return;
  }
  auto  Event = EventOf (R, "breakpoints");
  ASSERT_TRUE (Event);
  EXPECT_EQ ((*Event)["count"], 0);
  EXPECT_THAT (R.Com2Text, ::testing::Not (HasSubstr ("ASSERT")));
}

// The host-data block is the application's when it installed one; otherwise the driver's, 3 pages of EfiRuntimeServicesCode below 4 GiB holding sections 1, 2 and 3 back to back; none when a section cannot be read.
TEST_F (EveryPlatform, HostDataBlockFollowsTheInputs)
{
  auto  E = EventOf (R, "hostdata");
  ASSERT_TRUE (E);
  if (P.Preinstalled) {
    EXPECT_EQ ((*E)["found"], true);
    EXPECT_EQ ((*E)["preinstalled"], true);
    return;
  }
  if (!BuildsHostData (P)) {
    EXPECT_EQ ((*E)["found"], false);
    EXPECT_EQ ((*E)["preinstalled"], false);
    return;
  }
  EXPECT_EQ ((*E)["found"], true);
  EXPECT_EQ ((*E)["preinstalled"], false);
  uint64_t  Address = Status (*E, "address");
  EXPECT_NE (Address, 0u);
  EXPECT_EQ (Address % 4096, 0u) << "pages start on a page boundary";
  EXPECT_LE (Address + HostDataBlock - 1, 0xFFFFFFFFu) << std::hex << Address;
  ASSERT_TRUE (E->contains ("memory_type"));
  EXPECT_EQ ((*E)["memory_type"], RuntimeCode);
  EXPECT_EQ ((*E)["in_one_descriptor"], true);
  std::string  Bytes  = (*E)["bytes"];
  std::string  Wanted = ExpectedHostData (P);
  ASSERT_EQ (Wanted.size (), 2u * 11827);
  ASSERT_EQ (Bytes.size (), Wanted.size ());
  auto  Differ = std::mismatch (Bytes.begin (), Bytes.end (), Wanted.begin ());
  EXPECT_TRUE (Differ.first == Bytes.end ()) << "first differing byte at offset " << (Differ.first - Bytes.begin ()) / 2;
}

// The start-up timing is reported only when asked, with every count above zero; the ratio is printed, not judged.
TEST_F (EveryPlatform, TimingOnlyWhenAsked)
{
  auto  E = EventOf (R, "timing");
  ASSERT_EQ (E.has_value (), P.TimeAgainstNoOp);
  if (!E) {
    return;
  }
  uint64_t  Before = (*E)["noop_before"];
  uint64_t  Driver = (*E)["driver"];
  uint64_t  After  = (*E)["noop_after"];
  EXPECT_GT (Before, 0u);
  EXPECT_GT (Driver, 0u);
  EXPECT_GT (After, 0u);
  // The firmware-work image and LoadImage alone are timed in the same boot; a load is part of its whole.
  for (auto [Whole, Load] : { std::pair{ "noop_before", "noop_before_load" }, { "driver", "driver_load" },
                              { "firmware_work", "firmware_work_load" }, { "noop_after", "noop_after_load" } }) {
    ASSERT_TRUE (E->contains (Whole) && E->contains (Load)) << Whole;
    uint64_t  WholeTicks = (*E)[Whole];
    uint64_t  LoadTicks  = (*E)[Load];
    EXPECT_GT (LoadTicks, 0u) << Load;
    EXPECT_LT (LoadTicks, WholeTicks) << Load;
  }
  double  Ratio = (Before + After == 0) ? 0.0 : double (Driver) / ((double (Before) + double (After)) / 2);
  std::cout << "start-up ticks: do-nothing driver " << Before << ", this driver " << Driver << ", do-nothing driver again " << After
            << "; this driver / mean of the do-nothing runs = " << Ratio << std::endl;
  RecordProperty ("driver_over_noop", std::to_string (Ratio));
}

// ------------------------------------------------------------- one suite per scenario

// default: windows in records 0 and 2 with 1 and 3 empty, and three different QTG outcomes.
TEST (DefaultPlatform, CoversTheShapesItIsMeantTo)
{
  const Platform  &P = gRun->P;
  EXPECT_THAT (P.RecordSizes, ::testing::ElementsAre (::testing::Gt (0u), 0u, ::testing::Gt (0u), 0u));
  EXPECT_GE (P.Qtg.size (), 3u);
  std::vector<std::size_t>  Outcomes;
  for (const Device &M : P.Devices) {
    Outcomes.push_back (std::min<std::size_t> (QtgAnswer (P, M.Wb).size (), 2));
  }
  std::sort (Outcomes.begin (), Outcomes.end ());
  EXPECT_EQ (Outcomes, (std::vector<std::size_t>{ 0, 1, 2 })) << "one device with no QTG, one with one, one with several";
}

// default: the second load returns EFI_ALREADY_STARTED and says so on COM2 as its last line.
TEST (DefaultPlatform, SecondLoadIsAlreadyStarted)
{
  auto  Start = EventOf (*gRun, "start", 2);
  ASSERT_TRUE (Start);
  EXPECT_EQ (Status (*Start), AlreadyStarted);
  ASSERT_FALSE (gRun->Com2Lines.empty ());
  EXPECT_EQ (gRun->Com2Lines.back (), "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Already started");
  EXPECT_EQ (gRun->Com2Lines.front (), "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success");
}

// default: the sink (mask 0x80000000) got the error-level lines and none of the info-level ones.
TEST (DefaultPlatform, SinkGetsOnlyErrorLines)
{
  ASSERT_FALSE (gRun->SinkLines.empty ());
  for (const std::string &Line : gRun->SinkLines) {
    EXPECT_NE (Line, Count);
    EXPECT_NE (Line, Data);
    EXPECT_THAT (Line, ::testing::Not (HasSubstr ("RL: "))) << Line;
  }
  auto  Mask = EventOf (*gRun, "debugmask");
  ASSERT_TRUE (Mask);
  EXPECT_EQ ((*Mask)["mask"], "0x0000000080000040");
}

// no-cedt: the image starts with success, publishes nothing and says the HOB is not ready.
TEST (NoCedtPlatform, StartsWithoutPublishing)
{
  EXPECT_EQ (Status (*EventOf (*gRun, "start", 1)), Success);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], false);
  EXPECT_THAT (gRun->Com2Lines, ElementsAreArray ({ NotReady }));
}

// malformed-cedt: the image refuses the HOB with EFI_VOLUME_CORRUPTED and one error line, and publishes nothing.
TEST (MalformedCedtPlatform, IsRefusedAsVolumeCorrupted)
{
  EXPECT_TRUE (gRun->P.Malformed);
  EXPECT_EQ (Status (*EventOf (*gRun, "start", 1)), VolumeCorrupted);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], false);
  ASSERT_EQ (gRun->Com2Lines.size (), 1u);
  EXPECT_THAT (gRun->Com2Lines[0], ::testing::StartsWith ("[CXL] ERROR: InitializeCxlPlatformDevice - "));
}

// windows-255: all 255 windows (96 + 96 + 63 + 0) are fetched and index 255 is the one refused.
TEST (Windows255Platform, EveryIndexIsFetchedAndIndex255Refused)
{
  EXPECT_EQ (gRun->P.RecordSizes, (std::vector<std::size_t>{ 96, 96, 63, 0 }));
  EXPECT_EQ (gRun->P.Qtg.size (), 255u);
  EXPECT_EQ ((*EventOf (*gRun, "count"))["count"], 255);
  std::vector<uint64_t>  Fetched;
  for (const json &E : EventsOf (*gRun, "window")) {
    if (Status (E) == Success) {
      Fetched.push_back (E["index"]);
    }
  }
  std::vector<uint64_t>  All (255);
  for (uint64_t I = 0; I < 255; I++) {
    All[I] = I;
  }
  EXPECT_EQ (Fetched, All);
  auto  Beyond = EventsOf (*gRun, "beyond");
  ASSERT_EQ (Beyond.size (), 1u);
  EXPECT_EQ (Beyond[0]["index"], 255);
  EXPECT_EQ (Status (Beyond[0]), NotFound);
}

// set-debug-mask: the GetCfmwsCount line is absent at the starting level and appears once SetDebugMask raised it.
TEST (SetDebugMaskPlatform, CountLineAppearsOnlyAfterSetDebugMask)
{
  auto  Mask = EventOf (*gRun, "debugmask");
  ASSERT_TRUE (Mask);
  EXPECT_EQ ((*Mask)["mask"], "0x0000000080000000");
  auto  Set = EventOf (*gRun, "setmask");
  ASSERT_TRUE (Set);
  EXPECT_EQ (Status (*Set), Success);
  EXPECT_EQ (Status (*Set, "mask"), 0x80000040u);
  // Two count calls: one before SetDebugMask, one after; only the second is printed, and last.
  EXPECT_EQ (EventsOf (*gRun, "count").size (), 2u);
  EXPECT_EQ (std::count (gRun->Com2Lines.begin (), gRun->Com2Lines.end (), Count), 1);
  ASSERT_FALSE (gRun->Com2Lines.empty ());
  EXPECT_EQ (gRun->Com2Lines.back (), Count);
}

// missing-silicon-inputs: the assertion lines name the libraries in the order they start (system information, static pointer table, host data, each followed by the chain's), the sink gets the four status reports, and the driver still publishes.
TEST (MissingSiliconInputsPlatform, ReportsEachMissingInputInChainOrder)
{
  const Platform  &P = gRun->P;
  EXPECT_FALSE (P.SystemInfo);
  EXPECT_FALSE (P.PointerTable);
  EXPECT_TRUE (P.Sections[0] && !P.Sections[1] && P.Sections[2]) << "section 2 alone is left out";

  std::vector<std::string>  Files;
  const std::string         Head = "ASSERT [CxlPlatformDevice] ";
  for (const std::string &Line : gRun->ImageLines) {
    if (Line.rfind (Head, 0) == 0) {
      Files.push_back (Line.substr (Head.size (), Line.find ('(') - Head.size ()));
    }
  }
  EXPECT_EQ (Files, (std::vector<std::string>{ "Library/SystemInfoLib/SystemInfoLibDxe.cpp", ChainFile,
                                               "Library/SysHostPointerLib/SysHostPointerLibGlobalVariable.cpp", ChainFile,
                                               "Lnk/Library/LnkHostDataLib/LnkHostDataLibDxe.cpp", ChainFile }));
  EXPECT_EQ ((*EventOf (*gRun, "breakpoints"))["count"], 6);

  // Everything start-up printed comes before the driver's first line.
  auto  First = std::find_if (gRun->ImageLines.begin (), gRun->ImageLines.end (), IsDriverLine);
  EXPECT_TRUE (std::none_of (First, gRun->ImageLines.end (), [] (const std::string &L) { return L.rfind ("ASSERT", 0) == 0; }));

  std::vector<std::string>  SinkReports;
  std::copy_if (gRun->SinkAll.begin (), gRun->SinkAll.end (), std::back_inserter (SinkReports), [] (const std::string &L) { return !IsDriverLine (L); });
  EXPECT_EQ (SinkReports, (std::vector<std::string>{ EfiNotFound, EfiNotFound, RetNotFound, EfiNotFound }));

  EXPECT_EQ (Status (*EventOf (*gRun, "start", 1)), Success);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], true);
  EXPECT_EQ ((*EventOf (*gRun, "hostdata"))["found"], false);
}

// host-data-preinstalled: with no host-data HOB to build from, the driver takes the application's block: reported as preinstalled, and nothing asserted.
TEST (HostDataPreinstalledPlatform, DriverReusesTheApplicationsBlock)
{
  const Platform  &P = gRun->P;
  EXPECT_TRUE (P.Preinstalled);
  for (const auto &Section : P.Sections) {
    EXPECT_FALSE (Section.has_value ()) << "a driver that built a block would assert for the missing HOBs";
  }
  auto  E = EventOf (*gRun, "hostdata");
  ASSERT_TRUE (E);
  EXPECT_EQ ((*E)["found"], true);
  EXPECT_EQ ((*E)["preinstalled"], true);
  EXPECT_EQ ((*EventOf (*gRun, "breakpoints"))["count"], 0);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], true);
}

// startup-timing: debug output is off, so the images write nothing to COM2 and nothing reaches a sink; the timing event is there.
TEST (StartupTimingPlatform, ReportsTimingWithDebugOutputOff)
{
  const Platform  &P = gRun->P;
  EXPECT_FALSE (P.Raw.contains ("print_level"));
  EXPECT_EQ (P.Level, 0u);
  EXPECT_FALSE (P.SinkMask);
  EXPECT_TRUE (P.TimeAgainstNoOp);
  EXPECT_TRUE (Healthy (P));
  EXPECT_THAT (gRun->ImageLines, ::testing::IsEmpty ());
  EXPECT_THAT (EventsOf (*gRun, "sink"), ::testing::IsEmpty ());
  EXPECT_TRUE (EventOf (*gRun, "timing"));
  auto  Mask = EventOf (*gRun, "debugmask");
  ASSERT_TRUE (Mask);
  EXPECT_EQ ((*Mask)["mask"], "0x0000000000000000");
}

// short-host-data: the short section's HOB is named once on COM2 and once to the sink, counts as missing, and no block is built.
TEST (ShortHostDataPlatform, ShortSectionIsNamedAndCountsAsMissing)
{
  const Platform  &P = gRun->P;
  ASSERT_TRUE (P.Sections[2]);
  EXPECT_LT (P.Sections[2]->size (), SectionSizes[2]);
  EXPECT_TRUE (SectionUsable (P, 0) && SectionUsable (P, 1) && !SectionUsable (P, 2));
  auto  Naming = [] (const std::vector<std::string> &Lines) {
    return std::count_if (Lines.begin (), Lines.end (), [] (const std::string &L) {
      return (L.rfind ("[LnkHostDataLib] ERROR: ", 0) == 0) && (L.find (SectionGuids[2]) != std::string::npos);
    });
  };
  EXPECT_EQ (Naming (gRun->ImageLines), 1);
  EXPECT_EQ (Naming (gRun->SinkAll), 1);
  EXPECT_EQ ((*EventOf (*gRun, "breakpoints"))["count"], 2) << "the missing section's and the chain's";
  EXPECT_EQ ((*EventOf (*gRun, "hostdata"))["found"], false);
  EXPECT_EQ ((*EventOf (*gRun, "protocol"))["found"], true);
}

// ------------------------------------------------------------- boot

std::string SuiteOf (const std::string &Name)
{
  std::string  Suite;
  bool         Upper = true;
  for (char C : Name) {
    if ((C == '-') || (C == '_')) {
      Upper = true;
      continue;
    }
    Suite += Upper ? char (std::toupper (static_cast<unsigned char> (C))) : C;
    Upper  = false;
  }
  return Suite + "Platform";
}

int Boot (const std::string &Name, const std::string &Out)
{
  std::string  Command = std::string ("'") + CXL_BOOT_SCRIPT + "' --tool '" + CXL_PLATFORM_TOOL + "' --firmware '" + CXL_FIRMWARE_DIR +
                         "' --timeout 120 '" + CXL_REPO_ROOT + "/Platforms/" + Name + ".json' '" + Out + "' </dev/null";
  std::cout << "boot: " << Command << std::endl;
  int  Raw = std::system (Command.c_str ());
  return WIFEXITED (Raw) ? WEXITSTATUS (Raw) : -1;
}

} // namespace

int main (int Argc, char **Argv)
{
  ::testing::InitGoogleTest (&Argc, Argv);
  std::string  Name;
  for (int I = 1; I < Argc; I++) {
    std::string  Arg = Argv[I];
    if (Arg.rfind ("--platform=", 0) == 0) {
      Name = Arg.substr (11);
    }
  }
  if (Name.empty ()) {
    std::cerr << "usage: EndToEndTest --platform=<name of a description in Platforms/> [gtest flags]\n";
    return 64;
  }
  if (::testing::GTEST_FLAG (filter) == "*") {
    ::testing::GTEST_FLAG (filter) = "EveryPlatform.*:" + SuiteOf (Name) + ".*";
  }

  static Booted   R;
  std::string  Out    = std::string (CXL_RUNS_DIR) + "/" + Name;
  int          Status = Boot (Name, Out);
  if (Status != 0) {
    std::cerr << "EndToEndTest: booting " << Name << " failed (status " << Status << "); logs in " << Out << "\n";
    return 1;
  }
  R.P = ReadPlatform (Name);
  for (const std::string &Line : Lines (ReadText (Out + "/com3.log"))) {
    if (!Line.empty ()) {
      R.Events.push_back (json::parse (Line));
    }
  }
  R.Com2Text = ReadText (Out + "/com2.log");
  for (const std::string &Line : Lines (R.Com2Text)) {
    if (IsDriverLine (Line)) {
      R.Com2Lines.push_back (Line);
    }
    if ((Line.rfind ("[", 0) == 0) || (Line.rfind ("ASSERT", 0) == 0)) {
      R.ImageLines.push_back (Line);
    }
  }
  for (const json &E : R.Events) {
    if (E["event"] == "sink") {
      for (const std::string &Line : Lines (E["text"].get<std::string> ())) {
        if (IsDriverLine (Line)) {
          R.SinkLines.push_back (Line);
        }
        if (!Line.empty ()) {
          R.SinkAll.push_back (Line);
        }
      }
    }
  }
  gRun = &R;
  std::cout << "logs: " << Out << "\n";
  return RUN_ALL_TESTS ();
}
