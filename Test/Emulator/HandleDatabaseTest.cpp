/** @file
  Handle database of the emulated machine, driven through the boot services.
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <EmuGuid.h>
#include <EmuMachine.h>
extern "C" {
#include <Library/DevicePathLib.h>
}

using namespace Emu;

namespace {

EFI_GUID GuidA      = MakeGuid (0x11111111, 0x1111, 0x1111, { 1, 1, 1, 1, 1, 1, 1, 1 });
EFI_GUID GuidB      = MakeGuid (0x22222222, 0x2222, 0x2222, { 2, 2, 2, 2, 2, 2, 2, 2 });
EFI_GUID GuidC      = MakeGuid (0x33333333, 0x3333, 0x3333, { 3, 3, 3, 3, 3, 3, 3, 3 });
EFI_GUID DevicePath = DevicePathProtocolGuid;

struct AcpiPath {
  ACPI_HID_DEVICE_PATH     Acpi;
  EFI_DEVICE_PATH_PROTOCOL End;
};

AcpiPath
MakeAcpiPath (UINT32 Hid, UINT32 Uid)
{
  AcpiPath Path              = {};
  Path.Acpi.Header.Type      = ACPI_DEVICE_PATH;
  Path.Acpi.Header.SubType   = ACPI_DP;
  Path.Acpi.Header.Length[0] = sizeof (ACPI_HID_DEVICE_PATH);
  Path.Acpi.HID              = Hid;
  Path.Acpi.UID              = Uid;
  Path.End.Type              = END_DEVICE_PATH_TYPE;
  Path.End.SubType           = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  Path.End.Length[0]         = END_DEVICE_PATH_LENGTH;
  return Path;
}

class HandleDatabase : public ::testing::Test {
 protected:
  EmuMachine         M;
  EFI_BOOT_SERVICES *Bs     = M.BootServices ();
  int                IfaceA = 0, IfaceB = 0, IfaceC = 0;
};

}  // namespace

// A fresh machine holds exactly the image handle, which carries a loaded-image interface.
TEST_F (HandleDatabase, FreshMachineHasOnlyTheImageHandle)
{
  EXPECT_EQ (M.HandleCount (), 1u);
  EXPECT_EQ (M.ProtocolCount (M.ImageHandle ()), 1u);
  EXPECT_NE (M.InterfaceOn (M.ImageHandle (), LoadedImageProtocolGuid), nullptr);
  EXPECT_EQ (M.HandlesWith (LoadedImageProtocolGuid), std::vector<EFI_HANDLE>{ M.ImageHandle () });
}

// Installing with a null *Handle creates a new handle that carries the interface.
TEST_F (HandleDatabase, InstallWithNullHandleCreatesHandle)
{
  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ (Bs->InstallProtocolInterface (&Handle, &GuidA, EFI_NATIVE_INTERFACE, &IfaceA), EFI_SUCCESS);
  ASSERT_NE (Handle, nullptr);
  EXPECT_NE (Handle, M.ImageHandle ());
  EXPECT_EQ (M.HandleCount (), 2u);
  EXPECT_EQ (M.InterfaceOn (Handle, GuidA), &IfaceA);
}

// Installing on an existing handle adds the interface to that handle.
TEST_F (HandleDatabase, InstallOnExistingHandleAddsInterface)
{
  EFI_HANDLE Handle = M.ImageHandle ();
  EXPECT_EQ (Bs->InstallProtocolInterface (&Handle, &GuidA, EFI_NATIVE_INTERFACE, &IfaceA), EFI_SUCCESS);
  EXPECT_EQ (Handle, M.ImageHandle ());
  EXPECT_EQ (M.HandleCount (), 1u);
  EXPECT_EQ (M.ProtocolCount (Handle), 2u);
}

// Bad install requests answer EFI_INVALID_PARAMETER and leave the database unchanged.
TEST_F (HandleDatabase, InstallRejectsBadRequests)
{
  EFI_HANDLE Existing = M.InstallProtocol (nullptr, GuidA, &IfaceA);
  int        Unknown  = 0;
  struct Case {
    const char        *What;
    EFI_HANDLE         Handle;
    bool               NullHandlePointer;
    EFI_GUID          *Guid;
    EFI_INTERFACE_TYPE Type;
  } Cases[] = {
    { "null handle pointer", nullptr, true, &GuidB, EFI_NATIVE_INTERFACE },
    { "null GUID", nullptr, false, nullptr, EFI_NATIVE_INTERFACE },
    { "non-native interface type", nullptr, false, &GuidB, 1 },
    { "unknown handle", &Unknown, false, &GuidB, EFI_NATIVE_INTERFACE },
    { "GUID already on the handle", Existing, false, &GuidA, EFI_NATIVE_INTERFACE },
  };
  for (const Case &C : Cases) {
    EFI_HANDLE Handle = C.Handle;
    EXPECT_EQ (Bs->InstallProtocolInterface (C.NullHandlePointer ? nullptr : &Handle, C.Guid, C.Type, &IfaceB), EFI_INVALID_PARAMETER) << C.What;
    EXPECT_EQ (M.HandleCount (), 2u) << C.What;
    EXPECT_EQ (M.ProtocolCount (Existing), 1u) << C.What;
    EXPECT_EQ (M.InterfaceOn (Existing, GuidA), &IfaceA) << C.What;
  }
}

// Uninstalling with an interface that does not match answers EFI_NOT_FOUND and keeps it installed.
TEST_F (HandleDatabase, UninstallNeedsMatchingInterface)
{
  EFI_HANDLE Handle = M.InstallProtocol (nullptr, GuidA, &IfaceA);
  EXPECT_EQ (Bs->UninstallProtocolInterface (Handle, &GuidA, &IfaceB), EFI_NOT_FOUND);
  EXPECT_EQ (Bs->UninstallProtocolInterface (Handle, &GuidB, &IfaceA), EFI_NOT_FOUND);
  EXPECT_EQ (M.InterfaceOn (Handle, GuidA), &IfaceA);
}

// Removing the last interface makes the handle disappear; the stale handle is then refused.
TEST_F (HandleDatabase, HandleWithoutProtocolsDisappears)
{
  EFI_HANDLE Handle = M.InstallProtocol (nullptr, GuidA, &IfaceA);
  M.InstallProtocol (Handle, GuidB, &IfaceB);
  EXPECT_EQ (Bs->UninstallProtocolInterface (Handle, &GuidA, &IfaceA), EFI_SUCCESS);
  EXPECT_EQ (M.HandleCount (), 2u);
  EXPECT_EQ (Bs->UninstallProtocolInterface (Handle, &GuidB, &IfaceB), EFI_SUCCESS);
  EXPECT_EQ (M.HandleCount (), 1u);

  void *Interface = &IfaceC;
  EXPECT_EQ (Bs->HandleProtocol (Handle, &GuidA, &Interface), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->UninstallProtocolInterface (Handle, &GuidB, &IfaceB), EFI_INVALID_PARAMETER);
}

// HandleProtocol answers the interface, or EFI_UNSUPPORTED with NULL when the handle lacks it.
TEST_F (HandleDatabase, HandleProtocolFindsInterfaceOnHandle)
{
  EFI_HANDLE Handle    = M.InstallProtocol (nullptr, GuidA, &IfaceA);
  void      *Interface = nullptr;
  EXPECT_EQ (Bs->HandleProtocol (Handle, &GuidA, &Interface), EFI_SUCCESS);
  EXPECT_EQ (Interface, &IfaceA);
  EXPECT_EQ (Bs->HandleProtocol (Handle, &GuidB, &Interface), EFI_UNSUPPORTED);
  EXPECT_EQ (Interface, nullptr);
  EXPECT_EQ (Bs->HandleProtocol (Handle, &GuidA, nullptr), EFI_INVALID_PARAMETER);
}

// InstallMultiple with a null *Handle puts every pair on one new handle.
TEST_F (HandleDatabase, InstallMultipleOnNewHandle)
{
  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Handle, &GuidA, &IfaceA, &GuidB, &IfaceB, nullptr), EFI_SUCCESS);
  ASSERT_NE (Handle, nullptr);
  EXPECT_EQ (M.HandleCount (), 2u);
  EXPECT_EQ (M.ProtocolCount (Handle), 2u);
  EXPECT_EQ (M.InterfaceOn (Handle, GuidA), &IfaceA);
  EXPECT_EQ (M.InterfaceOn (Handle, GuidB), &IfaceB);
}

// A failing pair in InstallMultiple leaves nothing installed, and no new handle behind.
TEST_F (HandleDatabase, InstallMultipleIsAllOrNothing)
{
  EFI_HANDLE Existing = M.InstallProtocol (nullptr, GuidB, &IfaceB);

  EFI_HANDLE Handle = Existing;
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Handle, &GuidA, &IfaceA, &GuidB, &IfaceC, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (M.ProtocolCount (Existing), 1u);
  EXPECT_EQ (M.InterfaceOn (Existing, GuidA), nullptr);

  Handle = nullptr;
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Handle, &GuidA, &IfaceA, &GuidC, &IfaceC, &GuidA, &IfaceB, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Handle, nullptr);
  EXPECT_EQ (M.HandleCount (), 2u);
  EXPECT_TRUE (M.HandlesWith (GuidA).empty ());
  EXPECT_TRUE (M.HandlesWith (GuidC).empty ());
}

// A device path equal byte for byte to one already installed is refused with EFI_ALREADY_STARTED.
TEST_F (HandleDatabase, InstallMultipleRefusesDuplicateDevicePath)
{
  AcpiPath   First = MakeAcpiPath (0x0501D041, 0);
  AcpiPath   Same  = MakeAcpiPath (0x0501D041, 0);
  AcpiPath   Other = MakeAcpiPath (0x0501D041, 1);
  EFI_HANDLE Owner = nullptr;
  ASSERT_EQ (Bs->InstallMultipleProtocolInterfaces (&Owner, &DevicePath, &First, nullptr), EFI_SUCCESS);

  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Handle, &GuidA, &IfaceA, &DevicePath, &Same, nullptr), EFI_ALREADY_STARTED);
  EXPECT_EQ (Handle, nullptr);
  EXPECT_EQ (M.HandleCount (), 2u);
  EXPECT_TRUE (M.HandlesWith (GuidA).empty ());

  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Handle, &GuidA, &IfaceA, &DevicePath, &Other, nullptr), EFI_SUCCESS);
  EXPECT_EQ (M.InterfaceOn (Handle, DevicePathProtocolGuid), &Other);
}

// InstallMultiple on a handle that is not in the database is refused.
TEST_F (HandleDatabase, InstallMultipleRefusesUnknownHandle)
{
  int        NotAHandle = 0;
  EFI_HANDLE Handle     = &NotAHandle;
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Handle, &GuidA, &IfaceA, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (nullptr, &GuidA, &IfaceA, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE (M.HandlesWith (GuidA).empty ());
}

// UninstallMultiple removes nothing unless every pair is installed as given.
TEST_F (HandleDatabase, UninstallMultipleIsAllOrNothing)
{
  EFI_HANDLE Handle = M.InstallProtocol (nullptr, GuidA, &IfaceA);
  M.InstallProtocol (Handle, GuidB, &IfaceB);

  EXPECT_EQ (Bs->UninstallMultipleProtocolInterfaces (Handle, &GuidA, &IfaceA, &GuidB, &IfaceC, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->UninstallMultipleProtocolInterfaces (Handle, &GuidA, &IfaceA, &GuidC, &IfaceC, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (M.ProtocolCount (Handle), 2u);

  EXPECT_EQ (Bs->UninstallMultipleProtocolInterfaces (Handle, &GuidB, &IfaceB, &GuidA, &IfaceA, nullptr), EFI_SUCCESS);
  EXPECT_EQ (M.HandleCount (), 1u);
  EXPECT_EQ (M.ProtocolCount (Handle), 0u);
}

// LocateProtocol answers the interface installed first, and NULL with EFI_NOT_FOUND when none is.
TEST_F (HandleDatabase, LocateProtocolTakesFirstInstalled)
{
  EFI_HANDLE Later = M.InstallProtocol (nullptr, GuidB, &IfaceB);
  M.InstallProtocol (nullptr, GuidA, &IfaceA);
  M.InstallProtocol (Later, GuidA, &IfaceC);

  void *Interface = nullptr;
  EXPECT_EQ (Bs->LocateProtocol (&GuidA, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ (Interface, &IfaceA);

  Interface = &IfaceA;
  EXPECT_EQ (Bs->LocateProtocol (&GuidC, nullptr, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ (Interface, nullptr);
  EXPECT_EQ (Bs->LocateProtocol (&GuidA, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// LocateHandleBuffer ByProtocol lists carriers in installation order in a pool buffer the caller frees.
TEST_F (HandleDatabase, LocateHandleBufferByProtocol)
{
  EFI_HANDLE First = M.InstallProtocol (nullptr, GuidA, &IfaceA);
  M.InstallProtocol (nullptr, GuidB, &IfaceB);
  EFI_HANDLE Second = M.InstallProtocol (nullptr, GuidA, &IfaceC);

  UINTN       Count  = 0;
  EFI_HANDLE *Buffer = nullptr;
  ASSERT_EQ (Bs->LocateHandleBuffer (ByProtocol, &GuidA, nullptr, &Count, &Buffer), EFI_SUCCESS);
  ASSERT_EQ (Count, 2u);
  EXPECT_EQ (Buffer[0], First);
  EXPECT_EQ (Buffer[1], Second);
  ASSERT_EQ (M.Outstanding ().size (), 1u);
  EXPECT_EQ (M.Outstanding ()[0].Address, Buffer);
  EXPECT_EQ (M.Outstanding ()[0].Size, 2 * sizeof (EFI_HANDLE));
  EXPECT_EQ (Bs->FreePool (Buffer), EFI_SUCCESS);
  EXPECT_TRUE (M.Outstanding ().empty ());
}

// LocateHandleBuffer AllHandles lists every handle in creation order, the image handle first.
TEST_F (HandleDatabase, LocateHandleBufferAllHandles)
{
  EFI_HANDLE  Added  = M.InstallProtocol (nullptr, GuidB, &IfaceB);
  UINTN       Count  = 0;
  EFI_HANDLE *Buffer = nullptr;
  ASSERT_EQ (Bs->LocateHandleBuffer (AllHandles, nullptr, nullptr, &Count, &Buffer), EFI_SUCCESS);
  ASSERT_EQ (Count, 2u);
  EXPECT_EQ (Buffer[0], M.ImageHandle ());
  EXPECT_EQ (Buffer[1], Added);
  EXPECT_EQ (Bs->FreePool (Buffer), EFI_SUCCESS);
}

// LocateHandleBuffer errors: nothing found, or bad arguments; no buffer is left allocated.
TEST_F (HandleDatabase, LocateHandleBufferErrors)
{
  UINTN       Count  = 7;
  EFI_HANDLE *Buffer = nullptr;
  struct Case {
    const char            *What;
    EFI_LOCATE_SEARCH_TYPE Type;
    EFI_GUID              *Guid;
    bool                   NullCount;
    EFI_STATUS             Expected;
  } Cases[] = {
    { "no carrier", ByProtocol, &GuidC, false, EFI_NOT_FOUND },
    { "ByProtocol without GUID", ByProtocol, nullptr, false, EFI_INVALID_PARAMETER },
    { "null count pointer", AllHandles, nullptr, true, EFI_INVALID_PARAMETER },
    { "unknown search type", 9, &GuidA, false, EFI_INVALID_PARAMETER },
  };
  for (const Case &C : Cases) {
    EXPECT_EQ (Bs->LocateHandleBuffer (C.Type, C.Guid, nullptr, C.NullCount ? nullptr : &Count, &Buffer), C.Expected) << C.What;
  }

  EXPECT_TRUE (M.Outstanding ().empty ());
}

// The set-up helper installs without appearing in the service call log.
TEST_F (HandleDatabase, InstallProtocolHelperIsNotLogged)
{
  EFI_HANDLE Handle = M.InstallProtocol (nullptr, GuidA, &IfaceA);
  EXPECT_EQ (M.InterfaceOn (Handle, GuidA), &IfaceA);
  EXPECT_TRUE (M.Calls ().empty ());
}
