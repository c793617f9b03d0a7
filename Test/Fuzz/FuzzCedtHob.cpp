/** @file
  Fuzz target FuzzCedtHob: the input is the payload of the CEDT GUID HOB.
  The driver starts over it on a fresh machine; when it refuses the HOB the
  model must name the same broken rule, and when it publishes, every
  operation over every index and a set of QTG queries must give what the
  model, computed here from the raw bytes, says.

  The model reads the input at fixed offsets and never uses the driver's
  structures, so a layout mistake in either shows up as a mismatch. The HOB
  and every output buffer end right before an unreadable page, so a read
  past the HOB or a write past a buffer faults.
**/
#include "FuzzSupport.h"

#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "CedtLayout.h"
#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugSinkLib.h>
}

namespace CxlFuzz {

namespace {

using namespace CxlTest::Cedt;

// The first byte after the records, which the driver never reads.
constexpr size_t kUnreadAt    = kRecordsEnd;
constexpr size_t kPhitBytes   = 56;
constexpr size_t kGuidHobHead = 24;
// The largest payload a 16-bit HobLength can frame once rounded up to 8.
constexpr size_t   kMaxPayload = 0xFFF8 - kGuidHobHead;
constexpr size_t   kMaxRecord  = 32 + 4 * kMaxTargets;
constexpr uint8_t  kUnwritten  = 0xCC;
constexpr size_t   kCanary     = 16;
constexpr uint32_t kErrorLevel = 0x80000000;

const std::string kInstallLine  = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n";
const std::string kDataPrefix   = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - ";
const std::string kDataTooSmall = kDataPrefix + "buffer too small\r\n";
const std::string kQtgNone      = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - no QTG found\r\n";
const std::string kQtgTooSmall  = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - buffer too small\r\n";
const std::string kRulePrefix   = "[CXL] ERROR: InitializeCxlPlatformDevice - ";

std::string Format (const char *Fmt, ...) __attribute__ ((format (printf, 1, 2)));

std::string
Format (const char *Fmt, ...)
{
  char    Buffer[256];
  va_list Args;
  va_start (Args, Fmt);
  std::vsnprintf (Buffer, sizeof (Buffer), Fmt, Args);
  va_end (Args);
  return Buffer;
}

void
Put (uint8_t *Bytes, size_t At, uint64_t Value, size_t Width)
{
  for (size_t Index = 0; Index < Width; Index++) {
    Bytes[At + Index] = (uint8_t)(Value >> (8 * Index));
  }
}

//
// The payload as the driver sees it: the HOB's length covers the input
// rounded up to 8 bytes, and the padding is zero.
//
struct Model {
  const uint8_t      *Data;
  size_t              Size;     // input bytes
  size_t              Padded;   // payload bytes the HOB's length gives
  std::vector<size_t> Entries;  // payload offset of each CFMWS index, in index order

  Model (const uint8_t *Data, size_t Size, bool PadTo8 = true)
      : Data (Data), Size (Size), Padded (PadTo8 ? (Size + 7) & ~(size_t)7 : Size) {}

  uint8_t Byte (size_t At) const { return At < Size ? Data[At] : 0; }

  uint64_t Le (size_t At, size_t Width) const
  {
    uint64_t Value = 0;
    for (size_t Index = 0; Index < Width; Index++) {
      Value |= (uint64_t)Byte (At + Index) << (8 * Index);
    }
    return Value;
  }

  size_t   Count (size_t Record) const { return Byte (CountOffset (Record)); }
  size_t   Entry (size_t Record, size_t Slot) const { return EntryOffset (Record, Slot); }
  size_t   Targets (size_t Entry) const { return Byte (Entry + kTargetCountAt); }
  size_t   QtgCount () const { return Byte (kQtgCountAt); }
  uint32_t Bandwidth (size_t Qtg) const { return (uint32_t)Le (QtgOffset (Qtg), 4); }

  // The line of the first rule the payload breaks, in the order the rules
  // are checked, or nothing when it keeps them all.
  std::optional<std::string> Refusal () const
  {
    if (Padded < kFixedPart) {
      return kRulePrefix + Format ("CEDT HOB payload is %zu bytes, shorter than its fixed part of %zu bytes\r\n", Padded, kFixedPart);
    }

    const size_t Need = QtgOffset (QtgCount ());
    if (Padded < Need) {
      return kRulePrefix + Format ("CEDT HOB payload is %zu bytes, shorter than the %zu bytes its %zu QTG entries need\r\n", Padded, Need, QtgCount ());
    }

    size_t Total = 0;
    for (size_t Record = 0; Record < kRecordCount; Record++) {
      if (Count (Record) > kMaxEntries) {
        return kRulePrefix + Format ("CEDT record %zu holds %zu CFMWS entries, more than %zu\r\n", Record, Count (Record), kMaxEntries);
      }

      for (size_t Slot = 0; Slot < Count (Record); Slot++) {
        if (Targets (Entry (Record, Slot)) > kMaxTargets) {
          return kRulePrefix + Format ("CFMWS entry %zu of CEDT record %zu has %zu targets, more than %zu\r\n", Slot, Record, Targets (Entry (Record, Slot)), kMaxTargets);
        }
      }

      Total += Count (Record);
    }

    if (Total > kMaxTotal) {
      return kRulePrefix + Format ("CEDT HOB holds %zu CFMWS entries, more than %zu\r\n", Total, kMaxTotal);
    }

    return std::nullopt;
  }

  // Only for a payload that keeps every rule.
  void ListEntries ()
  {
    for (size_t Record = 0; Record < kRecordCount; Record++) {
      for (size_t Slot = 0; Slot < Count (Record); Slot++) {
        Entries.push_back (Entry (Record, Slot));
      }
    }
  }

  // The record GetCfmwsData fills for the entry at payload offset At, into
  // Out; bytes it must not write keep kUnwritten. Returns its size.
  size_t CfmwsData (size_t At, uint8_t *Out) const
  {
    const size_t Targets = Byte (At + kTargetCountAt);
    const size_t Size    = 32 + 4 * Targets;
    std::memset (Out, kUnwritten, Size);
    Put (Out, 0, Le (At + kBaseHpaAt, 4) << 28, 8);
    Put (Out, 8, Le (At + kWindowSizeAt, 4) << 28, 8);
    Out[16] = Byte (At + kWaysAt);
    Out[17] = Byte (At + kArithmeticAt);
    Put (Out, 20, Byte (At + kGranularityAt), 4);
    Put (Out, 24, Le (At + kRestrictionsAt, 2), 2);
    Put (Out, 26, Byte (At + kQtgIdAt), 2);
    for (size_t Target = 0; Target < Targets; Target++) {
      Put (Out, 28 + 4 * Target, Le (At + kTargetsAt + 4 * Target, 4), 4);
    }
    return Size;
  }

  // QTG ids that can carry WriteBandwidth, larger first.
  std::vector<uint16_t> Qtgs (uint32_t WriteBandwidth) const
  {
    std::vector<uint16_t> Out;
    for (size_t Qtg = QtgCount (); Qtg-- > 0;) {
      const uint64_t Share = Bandwidth (Qtg);
      if ((Share != 0) && ((uint64_t)WriteBandwidth * 100 / Share <= 100)) {
        Out.push_back ((uint16_t)Qtg);
      }
    }
    return Out;
  }
};

//
// The error-level lines an operation adds, compared only when On. Lines
// reach the sink only where they are compared: elsewhere the sink is out of
// the debug library's sight, so the driver formats nothing and the fuzzer
// spends its time on new inputs.
//
struct LineCheck {
  Emu::EmuMachine     &Machine;
  bool                 On;
  DEBUG_SINK_PROTOCOL *Sink = mDebugSinkProtocol;
  size_t               Mark = 0;

  bool Active () const { return On && (mDebugSinkProtocol != nullptr); }

  void Listen (bool Wanted) { mDebugSinkProtocol = (On && Wanted) ? Sink : nullptr; }

  void Begin () { Mark = Machine.SinkWrites ().size (); }

  void Expect (const std::string *First = nullptr, const std::string *Second = nullptr) const
  {
    if (!Active ()) {
      return;
    }

    const std::vector<Emu::DebugSinkRecord> &Writes = Machine.SinkWrites ();
    const size_t                             Count  = (First != nullptr ? 1 : 0) + (Second != nullptr ? 1 : 0);
    FUZZ_CHECK (Writes.size () == Mark + Count);
    if (First != nullptr) {
      FUZZ_CHECK (Writes[Mark].Text == *First);
    }
    if (Second != nullptr) {
      FUZZ_CHECK (Writes[Mark + 1].Text == *Second);
    }
  }
};

//
// Output buffers: one whose end is the guard page of a region, and one at an
// odd address between canaries that must stay as they were.
//
struct OutputBuffers {
  GuardedRegion Guarded{ 4096 };
  uint8_t       Framed[kCanary + 1 + kMaxRecord + kCanary];

  uint8_t *AtGuard (size_t Size) { return Guarded.Guard () - Size; }

  uint8_t *Odd ()
  {
    std::memset (Framed, 0x5C, sizeof (Framed));
    return Framed + kCanary + 1;
  }

  void CheckCanaries (size_t Size) const
  {
    for (size_t Index = 0; Index < sizeof (Framed); Index++) {
      if ((Index < kCanary + 1) || (Index >= kCanary + 1 + Size)) {
        FUZZ_CHECK (Framed[Index] == 0x5C);
      }
    }
  }
};

void
CheckCfmws (CXL_PLATFORM_PROTOCOL *Protocol, const Model &M, LineCheck &Lines, OutputBuffers &Out)
{
  UINT8 Count = 0xEE;
  FUZZ_CHECK (Protocol->GetCfmwsCount (Protocol, nullptr) == EFI_INVALID_PARAMETER);
  FUZZ_CHECK (Protocol->GetCfmwsCount (Protocol, &Count) == EFI_SUCCESS);
  FUZZ_CHECK (Count == M.Entries.size ());

  for (unsigned Number = 0; Number < 256; Number++) {
    const UINT8 Index = (UINT8)Number;
    UINT16      Size  = 0;

    // Indices of a kind answer alike: the lines of the first two and the
    // last valid ones, the first two past the count and the last are compared.
    const size_t Valid = M.Entries.size ();
    Lines.Listen ((Number < 2) || (Number + 2 >= Valid && Number < Valid + 2) || (Number == 255));

    Lines.Begin ();
    FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, nullptr, nullptr) == EFI_INVALID_PARAMETER);
    Lines.Expect ();

    if (Number >= M.Entries.size ()) {
      // Past the count nothing is written, whatever the size offers.
      uint8_t *Probe = Out.AtGuard (kMaxRecord);
      std::memset (Probe, kUnwritten, kMaxRecord);
      Size = kMaxRecord;
      Lines.Begin ();
      FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, &Size, (CXL_CFMWS_DATA *)Probe) == EFI_NOT_FOUND);
      FUZZ_CHECK (Size == kMaxRecord);
      for (size_t Byte = 0; Byte < kMaxRecord; Byte++) {
        FUZZ_CHECK (Probe[Byte] == kUnwritten);
      }
      Size = 0;
      FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, &Size, nullptr) == EFI_NOT_FOUND);
      FUZZ_CHECK (Size == 0);
      if (Lines.Active ()) {
        const std::string NotFound = kDataPrefix + Format ("index %u not found\r\n", Number);
        Lines.Expect (&NotFound, &NotFound);
      }
      continue;
    }

    uint8_t      Expected[kMaxRecord];
    const UINT16 Need = (UINT16)M.CfmwsData (M.Entries[Number], Expected);

    Lines.Begin ();
    FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, &Size, nullptr) == EFI_BUFFER_TOO_SMALL);
    FUZZ_CHECK (Size == Need);
    Size = (UINT16)(Need - 1);
    FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, &Size, nullptr) == EFI_BUFFER_TOO_SMALL);
    FUZZ_CHECK (Size == Need);
    Size = Need;
    FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, &Size, nullptr) == EFI_INVALID_PARAMETER);
    FUZZ_CHECK (Size == Need);
    Lines.Expect (&kDataTooSmall, &kDataTooSmall);

    // Exactly Need bytes before the guard page, offered as exactly that and
    // as far more; then at an odd address between canaries.
    for (UINT16 Offered : { Need, (UINT16)0xFFFF }) {
      uint8_t *Buffer = Out.AtGuard (Need);
      std::memset (Buffer, kUnwritten, Need);
      Size = Offered;
      Lines.Begin ();
      FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, &Size, (CXL_CFMWS_DATA *)Buffer) == EFI_SUCCESS);
      FUZZ_CHECK (Size == Need);
      FUZZ_CHECK (std::memcmp (Buffer, Expected, Need) == 0);
      Lines.Expect ();
    }

    uint8_t *Buffer = Out.Odd ();
    std::memset (Buffer, kUnwritten, Need);
    Size = Need;
    FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, Index, &Size, (CXL_CFMWS_DATA *)Buffer) == EFI_SUCCESS);
    FUZZ_CHECK (std::memcmp (Buffer, Expected, Need) == 0);
    Out.CheckCanaries (Need);
  }
}

// Write bandwidths around each interesting edge: 0 and all-ones, 32-bit
// overflow of WriteBandwidth * 100, the first QTGs' own bandwidths and
// their 100 percent limits, and values the input picks from bytes the
// driver never reads.
std::vector<uint32_t>
WriteBandwidths (const Model &M, const std::vector<uint32_t> &Extra)
{
  std::vector<uint32_t> Out = { 0, 42949673, 0xFFFFFFFF };
  Out.insert (Out.end (), Extra.begin (), Extra.end ());
  for (size_t Qtg = 0; (Qtg < M.QtgCount ()) && (Qtg < 2); Qtg++) {
    const uint64_t Bandwidth = M.Bandwidth (Qtg);
    const uint64_t Limit     = Bandwidth == 0 ? 0 : (101 * Bandwidth - 1) / 100;  // the largest that still passes
    for (uint64_t Value : { Bandwidth, Limit, Limit + 1 }) {
      Out.push_back ((uint32_t)Value);
    }
  }

  for (size_t At = kUnreadAt; At < kUnreadAt + 8; At += 4) {
    Out.push_back ((uint32_t)M.Le (At, 4));
  }

  return Out;
}

void
CheckQtg (Emu::EmuMachine &Machine, CXL_PLATFORM_PROTOCOL *Protocol, const Model &M, LineCheck &Lines, GuardedRegion &Lists, const std::vector<uint32_t> &Extra)
{
  const size_t Live    = Machine.Outstanding ().size ();
  size_t       Queries = 0;
  UINT16       Count;
  UINT16       One = 0xEEEE;

  Count = 8;
  FUZZ_CHECK (Protocol->GetQtqId (Protocol, 1, 2, 3, 4, nullptr, nullptr, &One) == EFI_INVALID_PARAMETER);
  FUZZ_CHECK (Protocol->GetQtqId (Protocol, 1, 2, 3, 4, nullptr, &Count, nullptr) == EFI_INVALID_PARAMETER);
  FUZZ_CHECK (Count == 8);

  for (uint32_t WriteBandwidth : WriteBandwidths (M, Extra)) {
    const std::vector<uint16_t> Want = M.Qtgs (WriteBandwidth);
    UINT16                      Id   = 0xEEEE;

    One   = 0xEEEE;
    Count = 0;
    Lines.Begin ();
    EFI_STATUS Status = Protocol->GetQtqId (Protocol, 11, 22, 33, WriteBandwidth, &Id, &Count, &One);
    FUZZ_CHECK (Id == 0xEEEE);
    FUZZ_CHECK (One == 0xEEEE);
    if (Want.empty ()) {
      FUZZ_CHECK (Status == EFI_INVALID_PARAMETER);
      FUZZ_CHECK (Count == 0);
      Lines.Expect (&kQtgNone);
      FUZZ_CHECK (Machine.Outstanding ().size () == Live);
      continue;
    }

    FUZZ_CHECK (Status == EFI_BUFFER_TOO_SMALL);
    FUZZ_CHECK (Count == Want.size ());
    Lines.Expect (&kQtgTooSmall);

    // Exactly the needed elements before the guard page; every other query
    // puts them one byte lower (an odd address) and asks for no id.
    const size_t Bytes = 2 * Want.size ();
    const bool   Odd   = (Queries++ % 2) != 0;
    uint8_t     *List  = Lists.Guard () - Bytes - (Odd ? 1 : 0);
    std::memset (List, 0xEE, Bytes + (Odd ? 1 : 0));
    Count = (UINT16)Want.size ();
    Lines.Begin ();
    Status = Protocol->GetQtqId (Protocol, 11, 22, 33, WriteBandwidth, Odd ? nullptr : &Id, &Count, (UINT16 *)List);
    FUZZ_CHECK (Status == EFI_SUCCESS);
    FUZZ_CHECK (Count == Want.size ());
    FUZZ_CHECK (std::memcmp (List, Want.data (), Bytes) == 0);
    FUZZ_CHECK (!Odd || (List[Bytes] == 0xEE));
    FUZZ_CHECK (Id == (Odd ? 0xEEEE : Want[0]));
    Lines.Expect ();

    // The scratch list went back to the pool.
    FUZZ_CHECK (Machine.Outstanding ().size () == Live);
  }
}

// Writes [PHIT][CEDT GUID HOB] so that the HOB's last byte is the last one
// before the guard page; returns the list's first byte.
uint8_t *
PlaceHobList (GuardedRegion &Region, const uint8_t *Data, size_t Size)
{
  const size_t Padded = (Size + 7) & ~(size_t)7;
  const size_t Length = kGuidHobHead + Padded;
  uint8_t     *List   = Region.Guard () - kPhitBytes - Length;

  std::memset (List, 0, kPhitBytes + Length);
  Put (List, 0, EFI_HOB_TYPE_HANDOFF, 2);
  Put (List, 2, kPhitBytes, 2);
  Put (List, 8, 9, 4);  // the handoff table's version
  uint8_t *Hob = List + kPhitBytes;
  Put (Hob, 0, EFI_HOB_TYPE_GUID_EXTENSION, 2);
  Put (Hob, 2, Length, 2);
  std::memcpy (Hob + 8, &gCxlCedtHobGuid, sizeof (EFI_GUID));
  if (Size != 0) {
    std::memcpy (Hob + kGuidHobHead, Data, Size);
  }
  return List;
}

}  // namespace

int
FuzzCedtHob (const uint8_t *Data, size_t Size)
{
  return CheckCedtPayload (Data, Size, {});
}

CedtView
ReadCedtPayload (const uint8_t *Data, size_t Size, bool Padded)
{
  CedtView View;
  Model    M (Data, Size, Padded);
  if ((Size > kMaxPayload) || M.Refusal ()) {
    return View;
  }

  View.Accepted = true;
  M.ListEntries ();
  for (size_t At : M.Entries) {
    CedtWindow Window;
    Window.BaseHpa     = (uint32_t)M.Le (At + kBaseHpaAt, 4);
    Window.WindowSize  = (uint32_t)M.Le (At + kWindowSizeAt, 4);
    Window.Granularity = M.Byte (At + kGranularityAt);
    Window.Ways        = M.Byte (At + kWaysAt);
    Window.Arithmetic  = M.Byte (At + kArithmeticAt);
    Window.QtgId       = M.Byte (At + kQtgIdAt);
    for (size_t Target = 0; Target < M.Targets (At); Target++) {
      Window.Targets.push_back ((uint32_t)M.Le (At + kTargetsAt + 4 * Target, 4));
    }
    Window.Restrictions = (uint16_t)M.Le (At + kRestrictionsAt, 2);
    View.Windows.push_back (Window);
  }
  for (size_t Qtg = 0; Qtg < M.QtgCount (); Qtg++) {
    View.Bandwidths.push_back (M.Bandwidth (Qtg));
  }
  return View;
}

int
CheckCedtPayload (const uint8_t *Data, size_t Size, const std::vector<uint32_t> &Extra)
{
  if (Size > kMaxPayload) {
    return -1;
  }

  // The CEDT HOB's lookup stops at it, so no end HOB follows it and any
  // read past the HOB faults.
  static GuardedRegion Region (kPhitBytes + kGuidHobHead + kMaxPayload);
  static GuardedRegion Lists (4096);
  static OutputBuffers Out;
  uint8_t             *List    = PlaceHobList (Region, Data, Size);
  const uint8_t       *Payload = List + kPhitBytes + kGuidHobHead;

  Model                            M (Data, Size);
  const std::optional<std::string> Refusal = M.Refusal ();

  {
    Emu::EmuMachine Machine;
    Machine.SetConfigurationTable (Emu::HobListGuid, List);
    CxlTest::UseMachineTablesAndSink (Machine, List, kErrorLevel);

    const EFI_STATUS               Status = InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ());
    const std::vector<std::string> Lines  = CxlTest::SinkLines (Machine);

    if (Refusal) {
      FUZZ_CHECK (Status == EFI_VOLUME_CORRUPTED);
      FUZZ_CHECK (Lines == std::vector<std::string>{ *Refusal });
      FUZZ_CHECK (Machine.HandlesWith (gCxlPlatformProtocolGuid).empty ());
      FUZZ_CHECK (Machine.HandlesWith (gEfiDevicePathProtocolGuid).empty ());
      FUZZ_CHECK (Machine.Outstanding ().empty ());
      FUZZ_CHECK (mCxlCedtData == nullptr);
    } else {
      FUZZ_CHECK (Status == EFI_SUCCESS);
      FUZZ_CHECK (Lines == std::vector<std::string>{ kInstallLine });
      const std::vector<EFI_HANDLE> Handles = Machine.HandlesWith (gCxlPlatformProtocolGuid);
      FUZZ_CHECK (Handles.size () == 1);
      FUZZ_CHECK (Handles[0] != Machine.ImageHandle ());
      FUZZ_CHECK (Machine.ProtocolCount (Handles[0]) == 2);
      FUZZ_CHECK (Machine.InterfaceOn (Handles[0], gCxlPlatformProtocolGuid) == &mCxlPlatformProtocol);
      FUZZ_CHECK (Machine.InterfaceOn (Handles[0], gEfiDevicePathProtocolGuid) == mCxlPlatformDevicePath);
      const std::vector<Emu::Allocation> Live = Machine.Outstanding ();
      FUZZ_CHECK (Live.size () == 1);
      FUZZ_CHECK (Live[0].Address == mCxlPlatformDevicePath);
      FUZZ_CHECK (Live[0].Size == 16);
      FUZZ_CHECK ((const uint8_t *)mCxlCedtData == Payload);

      VOID *Interface = nullptr;
      FUZZ_CHECK (Machine.BootServices ()->LocateProtocol (&gCxlPlatformProtocolGuid, nullptr, &Interface) == EFI_SUCCESS);
      CXL_PLATFORM_PROTOCOL *Protocol = (CXL_PLATFORM_PROTOCOL *)Interface;

      // An odd byte the driver never reads decides whether the operations'
      // lines are compared too; without that the sink takes no lines.
      LineCheck Check{ Machine, (M.Byte (kUnreadAt) & 1) != 0 };

      M.ListEntries ();
      CheckCfmws (Protocol, M, Check, Out);
      Check.Listen (true);
      CheckQtg (Machine, Protocol, M, Check, Lists, Extra);
      Check.Listen (true);
    }

    // The driver never writes into its HOB.
    FUZZ_CHECK ((Size == 0) || (std::memcmp (Payload, Data, Size) == 0));
  }

  return 0;
}

}  // namespace CxlFuzz
