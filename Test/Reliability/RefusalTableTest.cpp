/** @file
  What the start-up refuses, one row per rule: each rule of the CEDT HOB at
  its boundary on both sides, and each framing check of the HOB walks. Every
  row boots what it describes and checks the observable outcome (status,
  lines, what is published); the table is printed for the record.
**/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "FaultGuard.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Guid/PrintErrorLevelHob.h>
#include <Library/DebugSinkLib.h>
#include <Library/LnkHostDataLib.h>
#include <Protocol/DevicePath.h>
}

namespace {

using CxlTest::CedtPayload;
using Emu::ExactGuidHob;
using Emu::RawHob;
using Bytes = std::vector<uint8_t>;

// Prefix of the CEDT rule refusals. The test compares whole lines, so the text a row appends, with
// its numbers and the closing \r\n, has to match the driver's output exactly.
const std::string kRule      = "[CXL] ERROR: InitializeCxlPlatformDevice - ";
const std::string kInstalled = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n";
// This line comes with EFI_SUCCESS, not with a failure status: a start that finds no CEDT HOB logs
// it and publishes nothing. Rows for that outcome therefore depend on the line and the result text
// to tell it from a normal start.
const std::string kNotReady  = "[CXL] ERROR: InitializeCxlPlatformDevice - CXL CEDT HOB is not ready\r\n";

// The first Size bytes of Guid's name.
Bytes
Name (const EFI_GUID &Guid, size_t Size = 16)
{
  Bytes Out = Emu::GuidBytes (Guid);
  // A Size of 8 keeps half of the GUID, which is what the 16-byte GUID HOB row needs: an 8-byte
  // header and 8 name bytes fill that HOB exactly. A Size above 16 would append zeros.
  Out.resize (Size);
  return Out;
}

// Count entries without targets, all in record Record.
CedtPayload
InRecord (size_t Record, size_t Count)
{
  CedtPayload Payload;
  for (size_t Index = 0; Index < Count; Index++) {
    Payload.Records[Record].push_back (CxlTest::CfmwsEntry{ (uint32_t)Index, 1, 0, 0, 0, 0, {}, 0 });
  }
  return Payload;
}

// Builds a payload of Total windows with Targets targets each, and Qtgs QTG entries. The limits
// are not enforced here, so a row can also ask for one too many.
CedtPayload
Limits (size_t Total, size_t Targets, size_t Qtgs)
{
  CedtPayload Payload;
  for (size_t Index = 0; Index < Total; Index++) {
    CxlTest::CfmwsEntry Entry{ (uint32_t)Index, 1, 0, 0, 0, 0, {}, 0 };
    Entry.Targets.assign (Targets, 0x10);
    // Fills the records in order, 96 entries at a time: a Total of 255 gives 96, 96 and 63, and
    // 256 gives 96, 96 and 64. No record passes 96, so the 256 case breaks the overall limit
    // alone. Total must stay at or below 384, since there are four records.
    Payload.Records[Index / 96].push_back (Entry);
  }
  Payload.QtgBandwidths.assign (Qtgs, 1000);
  return Payload;
}

// What a row shows.
struct Seen {
  EFI_STATUS               Status = EFI_SUCCESS;
  // Stays empty for the print-level rows, because ReadLevel collects no sink lines; an empty list
  // there says nothing about what was logged.
  std::vector<std::string> Lines;
  std::string              Result;  // what was published or read
};

// The driver's start over [PHIT][Before][CEDT HOB of Payload, if any].
Seen
StartDriver (const std::optional<Bytes> &Payload, const Bytes &Before = {})
{
  Seen Out;
  {
    Emu::EmuMachine     Machine;
    Emu::HobListBuilder Hobs;
    Hobs.AddHandoff ().AddRaw (Before);
    if (Payload) {
      Hobs.AddGuidHob (gCxlCedtHobGuid, *Payload);
    }
    uint8_t *List = Machine.InstallHobList (Hobs.Build ());
    CxlTest::UseMachineTablesAndSink (Machine, List, 0x80000000);
    // A rule let through makes the start read past the HOB: a fault there
    // fails the row (EFI_ABORTED) and the table goes on.
    Out.Status = EFI_ABORTED;
    CxlTest::RunCatchingFaults ("the driver's start", [&] { Out.Status = InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ()); });
    Out.Lines = CxlTest::SinkLines (Machine);
    // Published is the record and its device path on one handle, over the
    // payload; refused or absent is none of the three: anything between is
    // shown as it is.
    const size_t Records = Machine.HandlesWith (gCxlPlatformProtocolGuid).size ();
    const size_t Paths   = Machine.HandlesWith (gEfiDevicePathProtocolGuid).size ();
    if ((Records == 1) && (Paths == 1) && (mCxlCedtData != nullptr)) {
      UINT8 Count = 0;
      mCxlPlatformProtocol.GetCfmwsCount (&mCxlPlatformProtocol, &Count);
      Out.Result = "published, " + std::to_string (Count) + " windows";
    } else if ((Records == 0) && (Paths == 0) && (mCxlCedtData == nullptr)) {
      Out.Result = "nothing published";
    } else {
      Out.Result = std::to_string (Records) + " record handles, " + std::to_string (Paths) + " device paths, payload " + ((mCxlCedtData != nullptr) ? "kept" : "dropped");
    }
    EXPECT_EQ (Machine.Outstanding ().size (), Records);
  }
  return Out;
}

// The print-level constructor over [PHIT][Hobs]; CMOS holds 0x00000040.
Seen
ReadLevel (const Bytes &Hobs)
{
  Seen Out;
  {
    Emu::EmuMachine Machine;
    Machine.InstallHobList (Emu::HobListBuilder ().AddHandoff ().AddRaw (Hobs).Build ());
    // The CMOS value is what the constructor falls back to when no HOB supplies a level. It
    // differs from the values the HOB rows use, so the level read shows which source won. It must
    // be set before the constructor runs.
    Machine.CmosDevice ().Bytes[0x7A] = 0x40;
    Out.Status                        = PrintErrorLevelLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
    char Text[64];
    // mPrintErrorLevel is a global shared by all rows, so its value is turned into text right
    // after this row's constructor call.
    std::snprintf (Text, sizeof (Text), "level 0x%08X", mPrintErrorLevel);
    Out.Result = Text;
  }
  return Out;
}

// The host-data constructor over the three sections, section Short one HOB
// step short.
Seen
BuildHostData (int Short)
{
  // Short is the section number from 1 to 3, or 0 to give every section its full size.
  Seen Out;
  {
    Emu::EmuMachine     Machine;
    Emu::HobListBuilder Hobs;
    Hobs.AddHandoff ();
    const EFI_GUID *Names[3] = { &gLnkHostDataHob1Guid, &gLnkHostDataHob2Guid, &gLnkHostDataHob3Guid };
    // The short HOB goes last: its unpadded length leaves no aligned HOB after it.
    for (int Number = 1; Number <= 3; Number++) {
      if (Number != Short) {
        Hobs.AddGuidHob (*Names[Number - 1], CxlTest::HostDataSection (Number));
      }
    }
    if (Short != 0) {
      Bytes Section = CxlTest::HostDataSection (Short);
      Section.resize (Section.size () - 1);
      // The HOB is added raw at its exact length because AddGuidHob pads to a multiple of 8, which
      // would hide the missing byte. For section 2, 24 + 10679 is 10703 bytes; padding would make
      // it 10704, the length of a HOB with the full 10680-byte section.
      Hobs.AddRaw (ExactGuidHob (*Names[Short - 1], Section));
    }
    uint8_t *List = Machine.InstallHobList (Hobs.Build ());
    CxlTest::UseMachineTablesAndSink (Machine, List, 0x80000000);
    Out.Status = LnkHostDataLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
    Out.Lines  = CxlTest::SinkLines (Machine);
    Out.Result = Machine.HandlesWith (gLnkHostDataProtocolGuid).empty () ? "nothing published" : "published";
    EXPECT_EQ (Machine.Outstanding ().size (), Machine.HandlesWith (gLnkHostDataProtocolGuid).size ());
  }
  return Out;
}

// One case of the table: Check and Input are labels, Run boots the case, and the last three fields
// are the expected outcome. Run is stored as a function so that nothing boots until the test
// reaches the row, and failures inside it carry that row's trace.
struct Row {
  const char              *Check;
  const char              *Input;
  std::function<Seen ()>   Run;
  EFI_STATUS               Status;
  std::vector<std::string> Lines;
  std::string              Result;
};

// Works on its own copy, so the shared Default payload stays intact for the other rows. At must
// lie inside the payload; it is not checked.
Bytes
Patched (Bytes Payload, size_t At, uint8_t Value)
{
  Payload[At] = Value;
  return Payload;
}

// Also works on a copy. When combined with Patched, the patch goes first, so that the count still
// claims the entries the cut then removes.
Bytes
Cut (Bytes Payload, size_t Size)
{
  Payload.resize (Size);
  return Payload;
}

const std::vector<Row> &
Rows ()
{
  static const Bytes            Default = CxlTest::DefaultPayload ().Build ();
  static const uint32_t         Level   = 0x80000000;
  static const std::vector<Row> Table   = {
      { "CEDT: payload covers the fixed part", "0-byte payload", [] { return StartDriver (Bytes ()); }, EFI_VOLUME_CORRUPTED, { kRule + "CEDT HOB payload is 0 bytes, shorter than its fixed part of 27896 bytes\r\n" }, "nothing published" },
    { "CEDT: payload covers the fixed part", "27888-byte payload", [] { return StartDriver (Cut (CedtPayload ().Build (), 27888)); }, EFI_VOLUME_CORRUPTED, { kRule + "CEDT HOB payload is 27888 bytes, shorter than its fixed part of 27896 bytes\r\n" }, "nothing published" },
    { "CEDT: payload covers the fixed part", "27890-byte payload, padded to 27896 by the HOB", [] { return StartDriver (Cut (CedtPayload ().Build (), 27890)); }, EFI_SUCCESS, { kInstalled }, "published, 0 windows" },
    { "CEDT: payload covers its QTG entries", "3 QTG entries counted, 2 present", [] { return StartDriver (Cut (Patched (Default, CxlTest::Cedt::kQtgCountAt, 3), CxlTest::Cedt::QtgOffset (2))); }, EFI_VOLUME_CORRUPTED, { kRule + "CEDT HOB payload is 27912 bytes, shorter than the 27920 bytes its 3 QTG entries need\r\n" }, "nothing published" },
    { "CEDT: payload covers its QTG entries", "255 QTG entries counted, 3 present", [] { return StartDriver (Patched (Default, CxlTest::Cedt::kQtgCountAt, 255)); }, EFI_VOLUME_CORRUPTED, { kRule + "CEDT HOB payload is 27920 bytes, shorter than the 29936 bytes its 255 QTG entries need\r\n" }, "nothing published" },
    { "CEDT: payload covers its QTG entries", "255 QTG entries, all present", [] { return StartDriver (Limits (0, 0, 255).Build ()); }, EFI_SUCCESS, { kInstalled }, "published, 0 windows" },
    { "CEDT: at most 96 entries in a record", "record 1 counts 97", [] { return StartDriver (Patched (Default, CxlTest::Cedt::CountOffset (1), 97)); }, EFI_VOLUME_CORRUPTED, { kRule + "CEDT record 1 holds 97 CFMWS entries, more than 96\r\n" }, "nothing published" },
    { "CEDT: at most 96 entries in a record", "record 2 counts 97", [] { return StartDriver (Patched (Default, CxlTest::Cedt::CountOffset (2), 97)); }, EFI_VOLUME_CORRUPTED, { kRule + "CEDT record 2 holds 97 CFMWS entries, more than 96\r\n" }, "nothing published" },
    { "CEDT: at most 96 entries in a record", "records of 96, 96, 63", [] { return StartDriver (Limits (255, 14, 0).Build ()); }, EFI_SUCCESS, { kInstalled }, "published, 255 windows" },
    { "CEDT: at most 14 targets in a valid entry", "entry 1 of record 0 counts 15", [] { return StartDriver (Patched (Default, CxlTest::Cedt::EntryOffset (0, 1) + 12, 15)); }, EFI_VOLUME_CORRUPTED, { kRule + "CFMWS entry 1 of CEDT record 0 has 15 targets, more than 14\r\n" }, "nothing published" },
    { "CEDT: at most 14 targets in a valid entry", "entry 5 of record 1, the last of 6, counts 15", [] { return StartDriver (Patched (InRecord (1, 6).Build (), CxlTest::Cedt::EntryOffset (1, 5) + 12, 15)); }, EFI_VOLUME_CORRUPTED, { kRule + "CFMWS entry 5 of CEDT record 1 has 15 targets, more than 14\r\n" }, "nothing published" },
    { "CEDT: at most 14 targets in a valid entry", "slot 2 of record 0 (past its count) counts 255", [] { return StartDriver (Patched (Default, CxlTest::Cedt::EntryOffset (0, 2) + 12, 255)); }, EFI_SUCCESS, { kInstalled }, "published, 3 windows" },
    { "CEDT: at most 255 entries in all", "records of 96, 96, 64", [] { return StartDriver (Limits (256, 1, 0).Build ()); }, EFI_VOLUME_CORRUPTED, { kRule + "CEDT HOB holds 256 CFMWS entries, more than 255\r\n" }, "nothing published" },
    { "CEDT: the HOB exists", "no CEDT HOB", [] { return StartDriver (std::nullopt); }, EFI_SUCCESS, { kNotReady }, "nothing published" },

    { "walk: a zero-length HOB ends it", "length-0 HOB before the CEDT HOB", [] { return StartDriver (Default, RawHob (EFI_HOB_TYPE_MEMORY_ALLOCATION, 0)); }, EFI_SUCCESS, { kNotReady }, "nothing published" },
    { "walk: a HOB shorter than its header ends it", "length-4 HOB before the CEDT HOB", [] { return StartDriver (Default, RawHob (EFI_HOB_TYPE_MEMORY_ALLOCATION, 4, Bytes (0, 0))); }, EFI_SUCCESS, { kNotReady }, "nothing published" },
    { "walk: a GUID HOB shorter than 24 bytes never matches", "16-byte GUID HOB with half the CEDT name, then the CEDT HOB", [] { return StartDriver (Default, RawHob (EFI_HOB_TYPE_GUID_EXTENSION, 16, Name (gCxlCedtHobGuid, 8))); }, EFI_SUCCESS, { kInstalled }, "published, 3 windows" },
    { "print level: data too short for the value is passed over", "generic HOB of 24 bytes (no data)", [] { return ReadLevel (RawHob (EFI_HOB_TYPE_GUID_EXTENSION, 24, Name (gEfiGenericVariableGuid))); }, EFI_SUCCESS, {}, "level 0x00000040" },
    { "print level: data too short for the value is passed over", "print-level HOB of 24 bytes (no data), then a generic one", [] {
       Bytes                    Hobs    = RawHob (EFI_HOB_TYPE_GUID_EXTENSION, 24, Name (gPrintErrorLevelHobGuid));
       Bytes                    Generic = Emu::HobListBuilder ().AddGuidHob (gEfiGenericVariableGuid, &Level, 4).Build (false);
       Hobs.insert (Hobs.end (), Generic.begin (), Generic.end ());
       return ReadLevel (Hobs);
     },
      EFI_SUCCESS,
      {},
      "level 0x80000000" },
    { "print level: data too short for the value is passed over", "generic HOB with 3 data bytes, last", [] { return ReadLevel (ExactGuidHob (gEfiGenericVariableGuid, Bytes (3, 0xFF))); }, EFI_SUCCESS, {}, "level 0x00000040" },
    { "print level: data too short for the value is passed over", "print-level HOB with 7 data bytes, last", [] { return ReadLevel (ExactGuidHob (gPrintErrorLevelHobGuid, Bytes (7, 0))); }, EFI_SUCCESS, {}, "level 0x00000040" },
    { "print level: data too short for the value is passed over", "generic HOB with exactly 4 data bytes, last", [] { return ReadLevel (ExactGuidHob (gEfiGenericVariableGuid, { 0x40, 0, 0, 0x80 })); }, EFI_SUCCESS, {}, "level 0x80000040" },
    { "host data: a HOB shorter than its section counts as missing", "section 2 HOB one byte short", [] { return BuildHostData (2); }, EFI_NOT_FOUND, { "[LnkHostDataLib] ERROR: host-data HOB 7080648F-430E-430C-BC7A-6625D4583B74 is 10703 bytes, too short for its 10680-byte section\r\n" }, "nothing published" },
    { "host data: a HOB shorter than its section counts as missing", "every section exactly its size", [] { return BuildHostData (0); }, EFI_SUCCESS, {}, "published" },
  };
  return Table;
}

const char *
StatusName (EFI_STATUS Status)
{
  switch (Status) {
    case EFI_SUCCESS:
      return "EFI_SUCCESS";
    case EFI_VOLUME_CORRUPTED:
      return "EFI_VOLUME_CORRUPTED";
    case EFI_NOT_FOUND:
      return "EFI_NOT_FOUND";
    case EFI_ABORTED:
      return "EFI_ABORTED (faulted)";
    default:
      return "other";
  }
}

// Each rule refuses at its boundary and accepts just inside it, with the
// status, lines and publication the row names; the table is printed.
TEST (RefusalTableTest, EachRuleAtItsBoundary)
{
  std::printf ("\n| Check | Input | Status | Result | Line |\n|---|---|---|---|---|\r\n");
  for (const Row &R : Rows ()) {
    SCOPED_TRACE (std::string (R.Check) + ": " + R.Input);
    const Seen Out = R.Run ();
    // These are EXPECT checks, not ASSERT, so a failing row is still printed and the rows after it
    // still run.
    EXPECT_EQ (Out.Status, R.Status);
    EXPECT_EQ (Out.Lines, R.Lines);
    EXPECT_EQ (Out.Result, R.Result);

    // The table shows the first line only, or "-" when there is none; the comparison above has
    // already covered the full list.
    std::string Line = Out.Lines.empty () ? "-" : Out.Lines[0];
    while (!Line.empty () && (Line.back () == '\n')) {
      Line.pop_back ();
    }
    std::printf ("| %s | %s | %s | %s | `%s` |\r\n", R.Check, R.Input, StatusName (Out.Status), Out.Result.c_str (), Line.c_str ());
  }
}

}  // namespace
