/** @file
  Fault-injection sweep of the whole start-up: the image's entry runs on a
  healthy boot once per failure point, with one pool or page allocation,
  one install, one protocol lookup or one free refused. For each point the
  entry's status, the error-level lines, the assertions raised and what is
  published must be the ones derived in the table below, and in every run
  nothing leaks, nothing is half installed, and a failed entry leaves no
  Debug Mask protocol on the image handle.
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"

extern "C" {
#include <Library/LnkHostDataLib.h>
#include <Guid/DebugMask.h>
#include <Library/UefiDriverEntryPoint.h>
}

namespace {

using CxlTest::BootScenario;

const std::string kInstalled       = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n";
const std::string kInstallFailed   = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Out of Resources\r\n";
const std::string kAssertNoRoom    = "\r\nASSERT_EFI_ERROR (Status = Out of Resources)\r\n";
const std::string kAssertMissing   = "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n";
const std::string kAssertRefused   = "\r\nASSERT_EFI_ERROR (Status = Invalid Parameter)\r\n";
const std::string kHostDataRefused = "[LnkHostDataLib] ERROR: cannot install the host-data protocol: Out of Resources\r\n";

enum class Kind { None,
                  Allocation,
                  Install,
                  Locate,
                  Free };

const char *
KindName (Kind K)
{
  switch (K) {
    case Kind::Allocation:
      return "allocation";
    case Kind::Install:
      return "install";
    case Kind::Locate:
      return "locate";
    case Kind::Free:
      return "free";
    default:
      return "none";
  }
}

// One refused call: the N-th of its kind, counted from the entry.
struct Fault {
  Kind     What = Kind::None;
  unsigned N    = 0;
};

// What a run shows.
struct Outcome {
  EFI_STATUS               Status = EFI_SUCCESS;
  std::vector<std::string> Lines;                  // at error level, as the debug sink got them
  uint64_t                 Assertions    = 0;      // assertion reports (each ends in a breakpoint)
  bool                     Cxl           = false;  // CxlPlatformProtocol and its device path published
  bool                     HostData      = false;  // the host-data protocol published
  bool                     HostDataKnown = false;  // and the library's pointer is its block
  bool                     DebugMask     = false;  // the Debug Mask protocol on the image handle
  std::vector<std::string> Kept;                   // blocks outstanding that nothing publishes (a refused free)
  unsigned                 Frees = 0;              // frees the run made
};

// Calls of each kind in a healthy start-up, in their order:
//   install  1  Debug Mask protocol on the image handle (print-level constructor)
//   locate   1  debug sink (debug-sink constructor)
//   locate   2  system-information protocol (its constructor)
//   locate   3  an existing host-data protocol (host-data constructor; none, so it fails)
//   alloc    1  the host-data block, 3 pages
//   install  2  the host-data protocol
//   locate   4  the host-data protocol again, for the library's pointer
//   alloc    2  the 16-byte device path (driver)
//   install  3  CxlPlatformProtocol with its device path (driver)
// No free is made: the frees swept are those of the failing paths.
constexpr unsigned kAllocations = 2;
constexpr unsigned kInstalls    = 3;
constexpr unsigned kLocates     = 4;
constexpr unsigned kFrees       = 0;

struct SweepCase {
  const char *Why;
  Fault       First;
  Fault       Second;  // a free refused in the path the first fault takes, if any
  Outcome     Expected;
};

Outcome
Healthy (std::vector<std::string> Lines = { kInstalled })
{
  Outcome O;
  O.Lines         = Lines;
  O.Cxl           = true;
  O.HostData      = true;
  O.HostDataKnown = true;
  O.DebugMask     = true;
  return O;
}

Outcome
With (Outcome O, void (*Change) (Outcome &))
{
  Change (O);
  return O;
}

// The table, derived from the call order above and from what each caller
// does with a refusal.
const std::vector<SweepCase> &
Table ()
{
  static const std::vector<SweepCase> Cases = {
    { "no fault: the reference start-up", {}, {}, Healthy () },

    { "host-data pages refused: that constructor asserts and returns the error, the chain asserts it again and goes on",
      { Kind::Allocation, 1 },
      {},
      With (Healthy ({ kAssertNoRoom, kAssertNoRoom, kInstalled }), [] (Outcome &O) { O.HostData = false; O.HostDataKnown = false; O.Assertions = 2; }) },
    { "device-path pool refused: the driver returns EFI_OUT_OF_RESOURCES without a line, the destructor removes the Debug Mask protocol",
      { Kind::Allocation, 2 },
      {},
      With (Healthy ({}), [] (Outcome &O) { O.Status = EFI_OUT_OF_RESOURCES; O.Cxl = false; O.DebugMask = false; }) },
    { "past the last allocation: nothing refused", { Kind::Allocation, 3 }, {}, Healthy () },

    { "Debug Mask install refused: the chain asserts before the sink is found (no line), the image starts",
      { Kind::Install, 1 },
      {},
      With (Healthy (), [] (Outcome &O) { O.DebugMask = false; O.Assertions = 1; }) },
    { "host-data install refused: an error line, its block freed, the install's error returned and asserted by the chain",
      { Kind::Install, 2 },
      {},
      With (Healthy ({ kHostDataRefused, kAssertNoRoom, kInstalled }), [] (Outcome &O) { O.HostData = false; O.HostDataKnown = false; O.Assertions = 1; O.Frees = 1; }) },
    { "CxlPlatformProtocol install refused: the install line tells, the device path is freed, the destructor runs",
      { Kind::Install, 3 },
      {},
      With (Healthy ({ kInstallFailed }), [] (Outcome &O) { O.Status = EFI_OUT_OF_RESOURCES; O.Cxl = false; O.DebugMask = false; O.Frees = 1; }) },
    { "past the last install: nothing refused", { Kind::Install, 4 }, {}, Healthy () },

    { "debug sink not found: start-up is the same, but no line reaches a sink", { Kind::Locate, 1 }, {}, Healthy ({}) },
    { "system-information protocol not found: that constructor asserts, the chain asserts, the image starts",
      { Kind::Locate, 2 },
      {},
      With (Healthy ({ kAssertMissing, kAssertMissing, kInstalled }), [] (Outcome &O) { O.Assertions = 2; }) },
    { "existing host-data protocol not found: that lookup fails in a healthy start-up too", { Kind::Locate, 3 }, {}, Healthy () },
    { "host-data lookup after its install fails: the protocol stays published, the library's pointer stays NULL",
      { Kind::Locate, 4 },
      {},
      With (Healthy (), [] (Outcome &O) { O.HostDataKnown= false; }) },
    { "past the last lookup: nothing refused", { Kind::Locate, 5 }, {}, Healthy () },
    { "a healthy start-up frees nothing: refusing the first free changes nothing", { Kind::Free, 1 }, {}, Healthy () },

    { "host-data install and then its free refused: the free asserted, the install's error returned, the chain asserts; the block stays allocated, unpublished",
      { Kind::Install, 2 },
      { Kind::Free, 1 },
      With (Healthy ({ kHostDataRefused, kAssertRefused, kAssertNoRoom, kInstalled }), [] (Outcome &O) { O.HostData = false; O.HostDataKnown = false; O.Assertions = 2; O.Kept = { "host-data pages" }; O.Frees = 1; }) },
    { "CxlPlatformProtocol install and then the device path's free refused: the free asserts; the path stays allocated, unpublished",
      { Kind::Install, 3 },
      { Kind::Free, 1 },
      With (Healthy ({ kInstallFailed, kAssertRefused }), [] (Outcome &O) { O.Status = EFI_OUT_OF_RESOURCES; O.Cxl = false; O.DebugMask = false; O.Assertions = 1;
                             O.Kept = { "device path" }; O.Frees = 1; }) },
  };
  return Cases;
}

class FaultSweepTest : public ::testing::Test {
 protected:
  static void Arm (Emu::EmuMachine &Machine, const Fault &F)
  {
    switch (F.What) {
      case Kind::Allocation:
        Machine.FailAllocation (F.N);
        break;
      case Kind::Install:
        Machine.FailInstall (F.N);
        break;
      case Kind::Locate:
        Machine.FailLocate (F.N);
        break;
      case Kind::Free:
        Machine.FailFree (F.N);
        break;
      default:
        break;
    }
  }

  // Boots with the faults armed and checks what holds for every run.
  static Outcome Boot (const std::vector<Fault> &Faults)
  {
    Outcome Seen;
    {
      Emu::EmuMachine Machine;
      BootScenario    Scenario;
      Scenario.CedtPayload = CxlTest::DefaultPayload ().Build ();
      Scenario.SinkMask    = 0x80000000;
      CxlTest::Prepare (Machine, Scenario);
      for (const Fault &F : Faults) {
        Arm (Machine, F);
      }

      Seen.Status     = _ModuleEntryPoint (Machine.ImageHandle (), Machine.SystemTable ());
      Seen.Lines      = CxlTest::SinkLines (Machine);
      Seen.Assertions = Machine.Processor ().BreakpointCount;
      for (const Emu::ServiceCall &Call : Machine.Calls ()) {
        Seen.Frees += (Call.Name == "FreePool" || Call.Name == "FreePages") ? 1 : 0;
      }

      // Nothing half installed: the protocol and its device path together on
      // one handle that is not the image's, or neither anywhere.
      const std::vector<EFI_HANDLE> Cxl   = Machine.HandlesWith (gCxlPlatformProtocolGuid);
      const std::vector<EFI_HANDLE> Paths = Machine.HandlesWith (gEfiDevicePathProtocolGuid);
      EXPECT_LE (Cxl.size (), 1u);
      EXPECT_EQ (Cxl, Paths);
      Seen.Cxl = Cxl.size () == 1;
      if (Seen.Cxl) {
        EXPECT_NE (Cxl[0], Machine.ImageHandle ());
        EXPECT_EQ (Machine.ProtocolCount (Cxl[0]), 2u);
        EXPECT_EQ (Machine.InterfaceOn (Cxl[0], gEfiDevicePathProtocolGuid), mCxlPlatformDevicePath);
      } else {
        // Nothing published: the driver keeps no pointer to a path it freed or never had.
        EXPECT_EQ (mCxlPlatformDevicePath, nullptr);
      }

      const std::vector<EFI_HANDLE> HostData = Machine.HandlesWith (gLnkHostDataProtocolGuid);
      EXPECT_LE (HostData.size (), 1u);
      Seen.HostData      = HostData.size () == 1;
      void *Block        = Seen.HostData ? Machine.InterfaceOn (HostData[0], gLnkHostDataProtocolGuid) : nullptr;
      Seen.HostDataKnown = Seen.HostData && (mLnkHostData == Block);
      if (!Seen.HostData) {
        EXPECT_EQ (mLnkHostData, nullptr);
      }

      Seen.DebugMask = Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid) == &mDebugMaskInterface;
      EXPECT_EQ (Machine.HandlesWith (gEfiDebugMaskProtocolGuid).size (), Seen.DebugMask ? 1u : 0u);
      if (EFI_ERROR (Seen.Status)) {
        EXPECT_FALSE (Seen.DebugMask);
      }

      // Nothing leaked: the blocks outstanding are the published ones, and
      // any other is one whose free the firmware refused.
      for (const Emu::Allocation &Live : Machine.Outstanding ()) {
        const bool Pages = Live.IsPages && (Live.Size == 0x3000) && (Live.Type == EfiRuntimeServicesCode);
        const bool Path  = !Live.IsPages && (Live.Size == 16) && (Live.Type == EfiBootServicesData);
        if (Pages && (Live.Address == Block)) {
          continue;
        }
        if (Path && Seen.Cxl && (Live.Address == mCxlPlatformDevicePath)) {
          continue;
        }
        EXPECT_TRUE (Pages || Path) << "unexpected block of " << Live.Size << " bytes";
        Seen.Kept.push_back (Pages ? "host-data pages" : "device path");
      }

      EXPECT_TRUE (Machine.UnsupportedCalls ().empty ());
    }
    return Seen;
  }

  static std::string Describe (const Fault &F)
  {
    return F.What == Kind::None ? "-" : std::string (KindName (F.What)) + " " + std::to_string (F.N);
  }
};

// A healthy start-up makes the calls the table is derived from, in that
// order, and frees nothing.
TEST_F (FaultSweepTest, HealthyStartUpCensus)
{
  std::vector<std::string> Names;
  {
    Emu::EmuMachine Machine;
    BootScenario    Scenario;
    Scenario.CedtPayload = CxlTest::DefaultPayload ().Build ();
    CxlTest::Prepare (Machine, Scenario);
    ASSERT_EQ (_ModuleEntryPoint (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);
    for (const Emu::ServiceCall &Call : Machine.Calls ()) {
      Names.push_back (Call.Name);
    }
  }
  EXPECT_EQ (Names, (std::vector<std::string>{ "InstallMultipleProtocolInterfaces", "LocateProtocol", "LocateProtocol", "LocateProtocol", "AllocatePages", "InstallProtocolInterface", "LocateProtocol", "AllocatePool", "InstallMultipleProtocolInterfaces" }));
  EXPECT_EQ (std::count (Names.begin (), Names.end (), "AllocatePages") + std::count (Names.begin (), Names.end (), "AllocatePool"), kAllocations);
  EXPECT_EQ (std::count (Names.begin (), Names.end (), "InstallProtocolInterface") + std::count (Names.begin (), Names.end (), "InstallMultipleProtocolInterfaces"), kInstalls);
  EXPECT_EQ (std::count (Names.begin (), Names.end (), "LocateProtocol"), kLocates);
  EXPECT_EQ (std::count (Names.begin (), Names.end (), "FreePool") + std::count (Names.begin (), Names.end (), "FreePages"), kFrees);
}

// Each failure point of the table gives its derived status, lines,
// assertions and publications; the table is printed for the record.
TEST_F (FaultSweepTest, EachFailurePoint)
{
  std::printf ("\n%-16s %-8s %-22s %-6s %-4s %-9s %-10s %-6s %s\r\n", "failure point", "then", "entry status", "lines", "asrt", "published", "debug mask", "frees", "kept (refused free)");
  for (const SweepCase &Case : Table ()) {
    SCOPED_TRACE (Case.Why);
    std::vector<Fault> Faults = { Case.First };
    if (Case.Second.What != Kind::None) {
      Faults.push_back (Case.Second);
    }
    const Outcome  Seen = Boot (Faults);
    const Outcome &Want = Case.Expected;
    EXPECT_EQ (Seen.Status, Want.Status);
    EXPECT_EQ (Seen.Lines, Want.Lines);
    EXPECT_EQ (Seen.Assertions, Want.Assertions);
    EXPECT_EQ (Seen.Cxl, Want.Cxl);
    EXPECT_EQ (Seen.HostData, Want.HostData);
    EXPECT_EQ (Seen.HostDataKnown, Want.HostDataKnown);
    EXPECT_EQ (Seen.DebugMask, Want.DebugMask);
    EXPECT_EQ (Seen.Kept, Want.Kept);
    EXPECT_EQ (Seen.Frees, Want.Frees);

    char Status[32];
    std::snprintf (Status, sizeof (Status), "0x%llx", (unsigned long long)Seen.Status);
    std::string Published = std::string (Seen.Cxl ? "cxl " : "") + (Seen.HostData ? (Seen.HostDataKnown ? "host" : "host*") : "");
    std::string Kept;
    for (const std::string &Block : Seen.Kept) {
      Kept += Block;
    }
    std::printf ("%-16s %-8s %-22s %-6zu %-4llu %-9s %-10s %-6u %s\r\n", Describe (Case.First).c_str (), Describe (Case.Second).c_str (), Seen.Status == EFI_SUCCESS ? "EFI_SUCCESS" : (Seen.Status == EFI_OUT_OF_RESOURCES ? "EFI_OUT_OF_RESOURCES" : Status), Seen.Lines.size (), (unsigned long long)Seen.Assertions, Published.empty () ? "-" : Published.c_str (), Seen.DebugMask ? "yes" : "no", Seen.Frees, Kept.empty () ? "-" : Kept.c_str ());
  }
}

// The table covers every single failure point of a healthy start-up and one
// past each kind's last, and each free a failing path makes.
TEST_F (FaultSweepTest, TableCoversEveryPoint)
{
  const struct {
    Kind     What;
    unsigned Count;
  } Kinds[] = {
    { Kind::Allocation, kAllocations }, { Kind::Install, kInstalls }, { Kind::Locate, kLocates }, { Kind::Free, kFrees }
  };
  for (const auto &K : Kinds) {
    for (unsigned N = 1; N <= K.Count + 1; N++) {
      bool Listed = false;
      for (const SweepCase &Case : Table ()) {
        Listed = Listed || ((Case.First.What == K.What) && (Case.First.N == N) && (Case.Second.What == Kind::None));
      }
      EXPECT_TRUE (Listed) << KindName (K.What) << " " << N;
    }
  }

  for (const SweepCase &Case : Table ()) {
    for (unsigned N = 1; (Case.Second.What == Kind::None) && (N <= Case.Expected.Frees); N++) {
      bool Listed = false;
      for (const SweepCase &Other : Table ()) {
        Listed = Listed || ((Other.First.What == Case.First.What) && (Other.First.N == Case.First.N) &&
                            (Other.Second.What == Kind::Free) && (Other.Second.N == N));
      }
      EXPECT_TRUE (Listed) << Describe (Case.First) << " then free " << N;
    }
  }
}

// Any two failure points of different kinds at once: the run still leaks
// nothing, half installs nothing, and a failed entry leaves no Debug Mask
// protocol (checked inside Boot); its status is one the entry can return.
TEST_F (FaultSweepTest, PairsOfFailurePoints)
{
  const struct {
    Kind     What;
    unsigned Count;
  } Kinds[] = {
    { Kind::Allocation, kAllocations }, { Kind::Install, kInstalls }, { Kind::Locate, kLocates }
  };
  for (size_t A = 0; A < 3; A++) {
    for (size_t B = A + 1; B < 3; B++) {
      for (unsigned N = 1; N <= Kinds[A].Count; N++) {
        for (unsigned M = 1; M <= Kinds[B].Count; M++) {
          const Fault First{ Kinds[A].What, N }, Second{ Kinds[B].What, M };
          SCOPED_TRACE (Describe (First) + " and " + Describe (Second));
          const Outcome Seen = Boot ({ First, Second });
          EXPECT_TRUE ((Seen.Status == EFI_SUCCESS) || (Seen.Status == EFI_OUT_OF_RESOURCES));
          EXPECT_TRUE (Seen.Kept.empty ());
          EXPECT_EQ (Seen.Cxl, Seen.Status == EFI_SUCCESS);
        }
      }
    }
  }
}

}  // namespace
