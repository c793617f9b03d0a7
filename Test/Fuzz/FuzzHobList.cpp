/** @file
  Fuzz target FuzzHobList: the input is a whole HOB list. Every HOB walker of
  the image runs over it (the GUID HOB lookups for each name the image asks
  for, the print-level constructor's own walk, and the constructors that take
  their data from HOBs); each answer is checked against a walk done here, and
  the list sits in an exact-size heap copy so a read outside it is reported
  by the address sanitizer.

  A walker trusts each HOB's length to reach the next HOB, so the input is
  first cut where that trust would fail; the end HOB it cannot do without
  follows the cut.
**/
#include "FuzzSupport.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Protocol/CxlPlatform.h>

#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Library/DebugSinkLib.h>
#include <Library/HobLib.h>
#include <Library/LnkHostDataLib.h>
#include <Guid/DebugMask.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/SysHostPointerLib.h>
#include <Library/TimerLib.h>
}

namespace CxlFuzz {

namespace {

constexpr uint16_t kGuidType         = 0x0004;
constexpr uint16_t kEndType          = 0xFFFF;
constexpr size_t   kHeader           = 8;
constexpr size_t   kGuidHead         = 24;
constexpr uint32_t kCmosLevel        = 0x5A3C0F81;
constexpr uint16_t kTimerPort        = 0x508;
constexpr size_t   kSectionSize[3]   = { 504, 10680, 643 };
constexpr size_t   kSectionOffset[3] = { 0, 504, 11184 };
const uint8_t      kEndHob[kHeader]  = { 0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0 };

const EFI_GUID kNeverPresent = Emu::MakeGuid (0x0BADF00D, 0x1234, 0x5678, { 0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78 });

//
// Bytes of the input the walkers can be given: whole HOBs that start
// 8-aligned and end within the input. The cut falls before the first HOB
// that breaks that; a HOB that stops the walk (the end type, or a length
// below its header) is kept with its header only; a HOB whose length is not
// a multiple of 8 may end the list, the end HOB then following it unaligned.
//
size_t
FramedLength (const uint8_t *Data, size_t Size)
{
  size_t At = 0;
  for (;;) {
    if (At + kHeader > Size) {
      return At;
    }

    const uint16_t Type   = (uint16_t)Le (Data + At, 2);
    const uint16_t Length = (uint16_t)Le (Data + At + 2, 2);
    if ((Type == kEndType) || (Length < kHeader)) {
      return At + kHeader;
    }

    if (At + Length > Size) {
      return At;
    }

    At += Length;
    if ((Length % 8) != 0) {
      return At;
    }
  }
}

struct Hob {
  size_t   At;
  uint16_t Type;
  uint16_t Length;
};

//
// The walk as the list's framing defines it, and what each walker must find.
//
struct Model {
  const uint8_t   *List;
  size_t           Size;  // the list with its end HOB
  std::vector<Hob> Hobs;  // every HOB before the one that stops the walk

  Model (const uint8_t *List, size_t Size)
      : List (List), Size (Size)
  {
    for (size_t At = 0;;) {
      const uint16_t Type   = (uint16_t)Le (List + At, 2);
      const uint16_t Length = (uint16_t)Le (List + At + 2, 2);
      if ((Type == kEndType) || (Length < kHeader)) {
        return;
      }

      Hobs.push_back ({ At, Type, Length });
      At += Length;
    }
  }

  bool Named (const Hob &H, const EFI_GUID &Guid) const
  {
    return (H.Type == kGuidType) && (H.Length >= kGuidHead) && (std::memcmp (List + H.At + 8, &Guid, sizeof (Guid)) == 0);
  }

  std::vector<size_t> Matches (const EFI_GUID &Guid, size_t From = 0) const
  {
    std::vector<size_t> Out;
    for (const Hob &H : Hobs) {
      if ((H.At >= From) && Named (H, Guid)) {
        Out.push_back (H.At);
      }
    }
    return Out;
  }

  std::optional<Hob> First (const EFI_GUID &Guid) const
  {
    for (const Hob &H : Hobs) {
      if (Named (H, Guid)) {
        return H;
      }
    }
    return std::nullopt;
  }

  // The first usable print-level HOB's level; a print-level HOB that says it
  // carries none passes over later ones of its name but not generic ones.
  std::optional<uint32_t> PrintLevel () const
  {
    bool Rejected = false;
    for (const Hob &H : Hobs) {
      if ((H.Type != kGuidType) || (H.Length < kGuidHead)) {
        continue;
      }

      const size_t   DataSize = H.Length - kGuidHead;
      const uint8_t *Data     = List + H.At + kGuidHead;
      if (Named (H, gEfiGenericVariableGuid)) {
        if (DataSize >= 4) {
          return (uint32_t)Le (Data, 4);
        }
        continue;
      }

      if (!Rejected && (DataSize >= 8) && Named (H, gPrintErrorLevelHobGuid)) {
        const uint64_t Value = Le (Data, 8);
        if ((Value >> 63) == 0) {
          return (uint32_t)Value;
        }
        Rejected = true;
      }
    }
    return std::nullopt;
  }
};

void
CheckGuidWalks (const Model &M)
{
  std::vector<EFI_GUID> Names = {
    gCxlCedtHobGuid, gPerformanceCounterFrequencyHobGuid, gEfiGenericVariableGuid, gPrintErrorLevelHobGuid,
    gLnkHostDataHob1Guid, gLnkHostDataHob2Guid, gLnkHostDataHob3Guid, gStaticPointerTableHobGuid, kNeverPresent
  };
  // Names the input itself carries, so that any name can be matched.
  for (const Hob &H : M.Hobs) {
    if ((H.Type == kGuidType) && (H.Length >= kGuidHead) && (Names.size () < 12)) {
      EFI_GUID Name;
      std::memcpy (&Name, M.List + H.At + 8, sizeof (Name));
      Names.push_back (Name);
    }
  }

  FUZZ_CHECK (GetHobList () == M.List);
  for (const EFI_GUID &Name : Names) {
    std::vector<size_t> Found;
    for (const uint8_t *Hob = (const uint8_t *)GetFirstGuidHob (&Name); Hob != nullptr;) {
      FUZZ_CHECK ((Hob >= M.List) && (Hob + kGuidHead <= M.List + M.Size));
      FUZZ_CHECK (Found.size () <= M.Hobs.size ());
      Found.push_back ((size_t)(Hob - M.List));
      Hob = (const uint8_t *)GetNextGuidHob (&Name, Hob + Le (Hob + 2, 2));
    }
    FUZZ_CHECK (Found == M.Matches (Name));

    // A walk may start at any HOB.
    for (size_t Index = 0; (Index < M.Hobs.size ()) && (Index < 16); Index++) {
      const std::vector<size_t> After = M.Matches (Name, M.Hobs[Index].At);
      const uint8_t            *Hob   = (const uint8_t *)GetNextGuidHob (&Name, M.List + M.Hobs[Index].At);
      FUZZ_CHECK (Hob == (After.empty () ? nullptr : M.List + After[0]));
    }
  }

  FUZZ_CHECK (GetNextGuidHob (&gCxlCedtHobGuid, nullptr) == nullptr);
}

void
CheckPrintLevel (Emu::EmuMachine &Machine, const Model &M)
{
  const uint32_t Expected = M.PrintLevel ().value_or (kCmosLevel);
  FUZZ_CHECK (PrintErrorLevelLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()) == EFI_SUCCESS);
  FUZZ_CHECK (mPrintErrorLevel == Expected);
  FUZZ_CHECK (GetDebugPrintErrorLevel () == Expected);
  FUZZ_CHECK (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid) == &mDebugMaskInterface);
  FUZZ_CHECK (PrintErrorLevelLibDestructor (Machine.ImageHandle (), Machine.SystemTable ()) == EFI_SUCCESS);
  FUZZ_CHECK (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid) == nullptr);
  // The constructors below need no serial lines to be checked.
  mPrintErrorLevel = 0;
}

void
CheckTimer (Emu::EmuMachine &Machine, const Model &M)
{
  const std::optional<Hob> Frequency = M.First (gPerformanceCounterFrequencyHobGuid);
  Machine.ClearPortLog ();
  FUZZ_CHECK (AcpiTimerLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()) == EFI_SUCCESS);
  size_t TimerReads = 0;
  for (const Emu::PortAccess &Access : Machine.PortLog ()) {
    TimerReads += (Access.Port == kTimerPort) ? 1 : 0;
  }

  if (Frequency && (Frequency->Length >= kGuidHead + 8)) {
    FUZZ_CHECK (GetPerformanceCounterProperties (nullptr, nullptr) == Le (M.List + Frequency->At + kGuidHead, 8));
    FUZZ_CHECK (TimerReads == 0);
  } else {
    FUZZ_CHECK (TimerReads != 0);
  }
}

void
CheckStaticPointerTable (const Model &M)
{
  const std::optional<Hob> Table  = M.First (gStaticPointerTableHobGuid);
  const RETURN_STATUS      Status = SysHostPointerLibConstructor ();
  if (Table) {
    FUZZ_CHECK (Status == RETURN_SUCCESS);
    FUZZ_CHECK (mStaticPointerTable == M.List + Table->At + kGuidHead);
  } else {
    FUZZ_CHECK (Status == RETURN_NOT_FOUND);
    FUZZ_CHECK (mStaticPointerTable == nullptr);
  }
}

void
CheckHostData (Emu::EmuMachine &Machine, const Model &M)
{
  const EFI_GUID *Names[3]  = { &gLnkHostDataHob1Guid, &gLnkHostDataHob2Guid, &gLnkHostDataHob3Guid };
  const uint8_t  *Source[3] = {};
  bool            Complete  = true;
  for (size_t Index = 0; Index < 3; Index++) {
    const std::optional<Hob> Section = M.First (*Names[Index]);
    if (Section && (Section->Length >= kGuidHead + kSectionSize[Index])) {
      Source[Index] = M.List + Section->At + kGuidHead;
    } else {
      Complete = false;
    }
  }

  const EFI_STATUS                   Status  = LnkHostDataLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  const std::vector<Emu::Allocation> Live    = Machine.Outstanding ();
  const std::vector<EFI_HANDLE>      Handles = Machine.HandlesWith (gLnkHostDataProtocolGuid);
  if (!Complete) {
    FUZZ_CHECK (Status == EFI_NOT_FOUND);
    FUZZ_CHECK (Handles.empty ());
    FUZZ_CHECK (Live.empty ());
    FUZZ_CHECK (mLnkHostData == nullptr);
    return;
  }

  FUZZ_CHECK (Status == EFI_SUCCESS);
  FUZZ_CHECK (Handles.size () == 1);
  FUZZ_CHECK (Live.size () == 1);
  FUZZ_CHECK (Live[0].IsPages && (Live[0].Size == 0x3000));
  FUZZ_CHECK (mLnkHostData == Live[0].Address);
  FUZZ_CHECK (Machine.InterfaceOn (Handles[0], gLnkHostDataProtocolGuid) == Live[0].Address);
  for (size_t Index = 0; Index < 3; Index++) {
    FUZZ_CHECK (std::memcmp ((const uint8_t *)Live[0].Address + kSectionOffset[Index], Source[Index], kSectionSize[Index]) == 0);
  }
}

// The driver's start over the first CEDT HOB of the list, wherever it lies
// and however long it says it is, against the CEDT model of its payload.
void
CheckCedt (Emu::EmuMachine &Machine, const Model &M)
{
  static GuardedRegion          Out (4096);
  const std::optional<Hob>      Cedt    = M.First (gCxlCedtHobGuid);
  const EFI_STATUS              Status  = InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ());
  const std::vector<EFI_HANDLE> Handles = Machine.HandlesWith (gCxlPlatformProtocolGuid);
  if (!Cedt) {
    FUZZ_CHECK (Status == EFI_SUCCESS);
    FUZZ_CHECK (Handles.empty ());
    return;
  }

  const uint8_t *Payload = M.List + Cedt->At + kGuidHead;
  const CedtView View    = ReadCedtPayload (Payload, Cedt->Length - kGuidHead, false);
  if (!View.Accepted) {
    FUZZ_CHECK (Status == EFI_VOLUME_CORRUPTED);
    FUZZ_CHECK (Handles.empty ());
    return;
  }

  FUZZ_CHECK (Status == EFI_SUCCESS);
  FUZZ_CHECK (Handles.size () == 1);
  FUZZ_CHECK ((const uint8_t *)mCxlCedtData == Payload);
  CXL_PLATFORM_PROTOCOL *Protocol = (CXL_PLATFORM_PROTOCOL *)Machine.InterfaceOn (Handles[0], gCxlPlatformProtocolGuid);
  UINT8                  Count    = 0;
  FUZZ_CHECK (Protocol->GetCfmwsCount (Protocol, &Count) == EFI_SUCCESS);
  FUZZ_CHECK (Count == View.Windows.size ());
  for (size_t Index = 0; Index < View.Windows.size (); Index++) {
    const CedtWindow &Want   = View.Windows[Index];
    const UINT16      Need   = (UINT16)(32 + 4 * Want.Targets.size ());
    UINT16            Size   = Need;
    uint8_t          *Record = Out.Guard () - Need;
    FUZZ_CHECK (Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, (CXL_CFMWS_DATA *)Record) == EFI_SUCCESS);
    FUZZ_CHECK (Le (Record, 8) == (uint64_t)Want.BaseHpa << 28);
    FUZZ_CHECK (Le (Record + 8, 8) == (uint64_t)Want.WindowSize << 28);
    FUZZ_CHECK ((Record[16] == Want.Ways) && (Record[17] == Want.Arithmetic));
    FUZZ_CHECK (Le (Record + 20, 4) == Want.Granularity);
    FUZZ_CHECK ((Le (Record + 24, 2) == Want.Restrictions) && (Le (Record + 26, 2) == Want.QtgId));
    for (size_t Target = 0; Target < Want.Targets.size (); Target++) {
      FUZZ_CHECK (Le (Record + 28 + 4 * Target, 4) == Want.Targets[Target]);
    }
  }

  UINT16           List[256];
  UINT16           Found    = 256;
  const EFI_STATUS Query    = Protocol->GetQtqId (Protocol, 0, 0, 0, 0, nullptr, &Found, List);
  size_t           Carrying = 0;
  for (uint32_t Bandwidth : View.Bandwidths) {
    Carrying += Bandwidth != 0 ? 1 : 0;
  }
  FUZZ_CHECK (Query == (Carrying == 0 ? EFI_INVALID_PARAMETER : EFI_SUCCESS));
  FUZZ_CHECK (Found == Carrying);
}

}  // namespace

int
FuzzHobList (const uint8_t *Data, size_t Size)
{
  // The cut input and the end HOB, in a heap block of exactly their size.
  const size_t               Framed = FramedLength (Data, Size);
  const size_t               Total  = Framed + kHeader;
  std::unique_ptr<uint8_t[]> List (new uint8_t[Total]);
  if (Framed != 0) {
    std::memcpy (List.get (), Data, Framed);
  }
  std::memcpy (List.get () + Framed, kEndHob, kHeader);

  const Model M (List.get (), Total);

  {
    Emu::EmuMachine Machine;
    // The HOB list is not the first configuration table entry.
    Machine.InstallDxeServicesTable ();
    Machine.SetConfigurationTable (Emu::HobListGuid, List.get ());
    for (size_t Index = 0; Index < 4; Index++) {
      Machine.CmosDevice ().Bytes[0x7A + Index] = (uint8_t)(kCmosLevel >> (8 * Index));
    }
    // A calibration, when no frequency HOB gives one, takes a read or two.
    Machine.Processor ().TscPerAccess = 1000000;

    CheckPrintLevel (Machine, M);

    CxlTest::UseMachineTables (Machine, nullptr);
    FUZZ_CHECK (HobLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()) == EFI_SUCCESS);
    CheckGuidWalks (M);
    CheckTimer (Machine, M);
    CheckStaticPointerTable (M);
    CheckHostData (Machine, M);
    CheckCedt (Machine, M);
  }

  return 0;
}

}  // namespace CxlFuzz
