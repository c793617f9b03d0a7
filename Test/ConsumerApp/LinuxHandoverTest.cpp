/** @file
  The hand-over to Linux (LoadLinux, StartLinux) on the emulated boot
  services, with a boot volume that holds the kernel or not and an image
  loader whose answers each case picks: the exact COM3 lines, the statuses,
  the path and load options the firmware got, what was unloaded, and the
  pool left (only the command line the kernel keeps).
**/
#include "ConsumerAppDoubles.h"

#include "ConsumerApp.h"

#include <CxlRunPlan.h>
#include <EmuMachine.h>
#include <TestBytes.h>

extern "C" {
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ConsumerAppDoubles;
using Bytes = std::vector<uint8_t>;

// The boot volume as OVMF names a disk: PciRoot(0x0)/Pci(0x1F,0x2), then the end node.
const Bytes kVolumeNodes = CxlHarness::FromHex ("02010c00d041030a00000000"
                                                "01010600021f");
const Bytes kEnd         = { 0x7F, 0xFF, 0x04, 0x00 };

// The kernel's path as the firmware must get it: the volume's nodes, a
// file-path node of "\EFI\LINUX\VMLINUZ" (4 + 38 bytes) and the end node.
Bytes
KernelPath ()
{
  Bytes Path = kVolumeNodes;
  Bytes Node = { 0x04, 0x04, 42, 0 };
  for (char C : std::string ("\\EFI\\LINUX\\VMLINUZ")) {
    Node.push_back (uint8_t (C));
    Node.push_back (0);
  }
  Node.insert (Node.end (), { 0, 0 });
  Path.insert (Path.end (), Node.begin (), Node.end ());
  Path.insert (Path.end (), kEnd.begin (), kEnd.end ());
  return Path;
}

const EFI_GUID kOtherGuid = { 0x1234abcd, 0x1111, 0x2222, { 3, 3, 3, 3, 3, 3, 3, 3 } };

// The image services of a firmware whose boot volume holds the kernel when
// KernelOnVolume; LoadStatus is its answer for a kernel it finds.
struct FakeLoader {
  bool                           KernelOnVolume = true;
  EFI_STATUS                     LoadStatus     = EFI_SUCCESS;
  bool                           HandleOnError  = false;  ///< a refused load still made a handle
  bool                           LoadedImage    = true;   ///< the kernel's handle has the loaded-image protocol
  EFI_STATUS                     StartStatus    = EFI_SUCCESS;
  CONSUMER_LOADED_IMAGE_PROTOCOL Image          = {};
  Emu::EmuMachine               *Machine        = nullptr;
  EFI_HANDLE                     Kernel         = nullptr;
  std::vector<Bytes>             Loads;  ///< the paths LoadImage got
  std::vector<EFI_HANDLE>        Starts, Unloads;
  bool                           PolicyAndParentRight = true;

  static FakeLoader *Current;

  static EFI_STATUS EFIAPI
  LoadImage (BOOLEAN BootPolicy, EFI_HANDLE Parent, EFI_DEVICE_PATH_PROTOCOL *Path, VOID *Source, UINTN SourceSize, EFI_HANDLE *Handle)
  {
    FakeLoader &F          = *Current;
    const Bytes Want       = KernelPath ();
    F.PolicyAndParentRight = F.PolicyAndParentRight && !BootPolicy && (Parent == gImageHandle) && (Source == nullptr) && (SourceSize == 0);
    F.Loads.emplace_back ((const uint8_t *)Path, (const uint8_t *)Path + Want.size ());
    if (!F.KernelOnVolume || (F.Loads.back () != Want)) {
      return EFI_NOT_FOUND;
    }
    if (EFI_ERROR (F.LoadStatus) && !F.HandleOnError) {
      return F.LoadStatus;
    }
    F.Kernel = F.LoadedImage ? F.Machine->InstallProtocol (nullptr, gConsumerLoadedImageProtocolGuid, &F.Image) : F.Machine->InstallProtocol (nullptr, kOtherGuid, &F.Image);
    *Handle  = F.Kernel;
    return F.LoadStatus;
  }

  static EFI_STATUS EFIAPI
  StartImage (EFI_HANDLE Handle, UINTN *, CHAR16 **)
  {
    Current->Starts.push_back (Handle);
    return Current->StartStatus;
  }

  static EFI_STATUS EFIAPI
  UnloadImage (EFI_HANDLE Handle)
  {
    Current->Unloads.push_back (Handle);
    return EFI_SUCCESS;
  }
};

FakeLoader *FakeLoader::Current = nullptr;

std::string
LinuxLine (EFI_STATUS Status, const std::string &Options)
{
  return "{\"event\":\"linux\",\"status\":\"" + Hex64 (Status) + "\",\"path\":\"\\\\EFI\\\\LINUX\\\\VMLINUZ\",\"options\":\"" + Options + "\"}\n";
}

std::string
ErrorLine (EFI_STATUS Status, const std::string &Message)
{
  return ConsumerAppDoubles::ErrorLine ("linux", Status, Message);
}

class LinuxHandoverTest : public ::testing::Test {
 protected:
  void SetUp () override
  {
    Reset ();
    FakeLoader::Current   = &Loader;
    Loader.Machine        = &Machine;
    EFI_BOOT_SERVICES *Bs = Machine.BootServices ();
    Bs->LoadImage         = FakeLoader::LoadImage;
    Bs->StartImage        = FakeLoader::StartImage;
    Bs->UnloadImage       = FakeLoader::UnloadImage;
    gBS                   = Bs;
    gImageHandle          = Machine.ImageHandle ();
    Volume                = kVolumeNodes;
    Volume.insert (Volume.end (), kEnd.begin (), kEnd.end ());
    Run.VolumeHandle = Machine.InstallProtocol (nullptr, gEfiDevicePathProtocolGuid, Volume.data ());
    UsePlan (CommandLine);
  }

  void TearDown () override
  {
    Reset ();
    FakeLoader::Current = nullptr;
    gBS                 = nullptr;
    gImageHandle        = nullptr;
  }

  // A plan whose one record boots Linux with Text as the command line.
  void UsePlan (const std::string &Text)
  {
    Line.assign (Text.begin (), Text.end ());
    Record               = { CXL_RUN_PLAN_BOOT_LINUX, UINT32 (Line.size ()), Line.data () };
    Run.Plan.RecordCount = 1;
    Run.Plan.Records     = &Record;
  }

  const std::string CommandLine = "console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG quiet";
  const std::string Escaped     = "console=ttyS0 initrd=\\\\EFI\\\\LINUX\\\\INITRD.IMG quiet";

  Emu::EmuMachine Machine;
  FakeLoader      Loader;
  Bytes           Volume;
  Bytes           Line;
  PLAN_RECORD     Record = {};
  CONSUMER_RUN    Run    = {};
};

// The kernel is loaded from the volume's path with the plan's command line
// as UCS-2 load options (with their NUL); only that buffer stays in pool.
TEST_F (LinuxHandoverTest, LoadsTheKernelWithItsCommandLine)
{
  EXPECT_EQ (LoadLinux (Run), EFI_SUCCESS) << gChannelText[1];
  EXPECT_EQ (gChannelText[1], LinuxLine (EFI_SUCCESS, Escaped));
  EXPECT_EQ (Loader.Loads, std::vector<Bytes> ({ KernelPath () }));
  EXPECT_TRUE (Loader.PolicyAndParentRight);
  EXPECT_EQ (Run.Kernel, Loader.Kernel);
  ASSERT_NE (Loader.Image.LoadOptions, nullptr);
  EXPECT_EQ (Loader.Image.LoadOptionsSize, 2 * (CommandLine.size () + 1));
  const uint16_t *Wide = (const uint16_t *)Loader.Image.LoadOptions;
  std::string     Narrow;
  for (std::size_t I = 0; I <= CommandLine.size (); I++) {
    Narrow += char (Wide[I]);
  }
  EXPECT_EQ (Narrow, CommandLine + '\0');
  EXPECT_EQ (LivePoolBlocks (), 1u) << "the path freed, the options kept for the kernel";
  EXPECT_TRUE (Loader.Starts.empty ());
  EXPECT_TRUE (Loader.Unloads.empty ());
}

struct RefusedLoad {
  const char *Name;
  bool        KernelOnVolume;
  EFI_STATUS  LoadStatus;
  bool        HandleOnError;
};

std::ostream &
operator<< (std::ostream &Out, const RefusedLoad &Row)
{
  return Out << Row.Name;
}

const RefusedLoad RefusedLoads[] = {
  { "no kernel file on the volume", false, EFI_SUCCESS, false },
  { "a file that is no image", true, EFI_LOAD_ERROR, false },
  { "an image the firmware does not run", true, EFI_UNSUPPORTED, false },
  // The firmware made a handle for an image it will not start: it must go.
  { "an image refused by the security policy", true, EFI_SECURITY_VIOLATION, true },
};

class LinuxLoadRefused : public LinuxHandoverTest, public ::testing::WithParamInterface<RefusedLoad> {};

// A kernel LoadImage refuses: its line with the status, then the error line;
// no kernel to start, any handle made unloaded, no pool left.
TEST_P (LinuxLoadRefused, ReportsAndLeavesNothing)
{
  Loader.KernelOnVolume   = GetParam ().KernelOnVolume;
  Loader.LoadStatus       = GetParam ().LoadStatus;
  Loader.HandleOnError    = GetParam ().HandleOnError;
  const EFI_STATUS Status = GetParam ().KernelOnVolume ? GetParam ().LoadStatus : EFI_NOT_FOUND;
  EXPECT_EQ (LoadLinux (Run), Status);
  EXPECT_EQ (gChannelText[1], LinuxLine (Status, Escaped) + ErrorLine (Status, "cannot load \\\\EFI\\\\LINUX\\\\VMLINUZ from the boot volume"));
  EXPECT_EQ (Run.Kernel, nullptr);
  EXPECT_EQ (Loader.Unloads, GetParam ().HandleOnError ? std::vector<EFI_HANDLE> ({ Loader.Kernel }) : std::vector<EFI_HANDLE> ());
  EXPECT_EQ (LivePoolBlocks (), 0u);
}

INSTANTIATE_TEST_SUITE_P (Rows, LinuxLoadRefused, ::testing::ValuesIn (RefusedLoads));

// A kernel handle without the loaded-image protocol cannot take its command
// line: the kernel is unloaded, not started without one.
TEST_F (LinuxHandoverTest, NoLoadedImageUnloadsTheKernel)
{
  Loader.LoadedImage = false;
  EXPECT_EQ (LoadLinux (Run), EFI_UNSUPPORTED);
  EXPECT_EQ (gChannelText[1], LinuxLine (EFI_SUCCESS, Escaped) + ErrorLine (EFI_UNSUPPORTED, "no loaded-image protocol on the kernel's handle"));
  EXPECT_EQ (Loader.Unloads, std::vector<EFI_HANDLE> ({ Loader.Kernel }));
  EXPECT_EQ (Run.Kernel, nullptr);
  EXPECT_EQ (LivePoolBlocks (), 0u);
}

// What stops the hand-over before LoadImage: no plan record (nothing to do),
// a volume without a device path, a command line the kernel cannot take.
TEST_F (LinuxHandoverTest, NothingLoadedBeforeThePathAndLineAreRight)
{
  Run.Plan.RecordCount = 0;
  EXPECT_EQ (LoadLinux (Run), EFI_SUCCESS);
  EXPECT_EQ (gChannelText[1], "");

  UsePlan (CommandLine);
  Run.VolumeHandle = Machine.InstallProtocol (nullptr, kOtherGuid, Volume.data ());
  EXPECT_EQ (LoadLinux (Run), EFI_NOT_FOUND);
  EXPECT_EQ (gChannelText[1], ErrorLine (EFI_NOT_FOUND, "the boot volume has no device path"));

  gChannelText[1].clear ();
  UsePlan ("console=ttyS0\tquiet");
  EXPECT_EQ (LoadLinux (Run), EFI_INVALID_PARAMETER);
  EXPECT_EQ (gChannelText[1], ErrorLine (EFI_INVALID_PARAMETER, "the kernel command line has a character that is not printable ASCII"));

  EXPECT_TRUE (Loader.Loads.empty ());
  EXPECT_EQ (Run.Kernel, nullptr);
  EXPECT_EQ (LivePoolBlocks (), 0u);
}

// A kernel whose StartImage comes back did not take over: the status it
// returned is reported after the report's end, success or not.
TEST_F (LinuxHandoverTest, AKernelThatReturnsIsReported)
{
  for (EFI_STATUS Returned : { EFI_LOAD_ERROR, EFI_SUCCESS }) {
    SCOPED_TRACE (Hex64 (Returned));
    gChannelText[1].clear ();
    Loader.StartStatus = Returned;
    Loader.Starts.clear ();
    Run.Kernel = Machine.InstallProtocol (nullptr, kOtherGuid, &Loader);
    StartLinux (Run);
    EXPECT_EQ (Loader.Starts, std::vector<EFI_HANDLE> ({ Run.Kernel }));
    EXPECT_EQ (gChannelText[1], "{\"event\":\"linux-returned\",\"status\":\"" + Hex64 (Returned) + "\"}\n");
  }
}

}  // namespace
