/** @file
  Firmware tables, configuration table, HOB list bytes and the service log.
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <EmuGuid.h>
#include <EmuHobBuilder.h>
#include <EmuMachine.h>

using namespace Emu;

namespace {

// Checks what the emulated machine shows to firmware code: its system and service tables, the
// configuration table, HOB lists and the record of service calls. HOB lists are put together by
// HobListBuilder as bytes, copied by InstallHobList into the machine's memory, where the first HOB
// receives its end address, and then found through a configuration table entry. The layout tests
// read the builder's bytes directly, while the log tests call services and compare the returned
// status with the one recorded. Machines are built one at a time, in a loop body where several are
// needed.
EFI_GUID GuidA = MakeGuid (0x66666666, 0x6666, 0x6666, { 6, 6, 6, 6, 6, 6, 6, 6 });
EFI_GUID GuidB = MakeGuid (0x77777777, 0x7777, 0x7777, { 7, 7, 7, 7, 7, 7, 7, 7 });

// Reads the 16-bit type at the start of the HOB at offset At, low byte first, so bytes 04 00 give
// 4. Access through at() throws when the offset is past the end, which fails the test instead of
// reading stray memory.
uint16_t
HobType (const std::vector<uint8_t> &Bytes, size_t At)
{
  return static_cast<uint16_t> (Bytes.at (At) | (Bytes.at (At + 1) << 8));
}

// Reads the 16-bit length that follows the type, two bytes into the header. Bytes 38 00 give 56,
// and the value counts the header itself.
uint16_t
HobLength (const std::vector<uint8_t> &Bytes, size_t At)
{
  return static_cast<uint16_t> (Bytes.at (At + 2) | (Bytes.at (At + 3) << 8));
}

}  // namespace

// The system table carries its signature, the revision asked for, and both service tables.
TEST (SystemTable, HeaderAndServiceTables)
{
  // The last value is not one of the named revisions; it shows that the constructor argument
  // reaches the table unchanged.
  for (uint32_t Revision : { (uint32_t)EFI_2_70_SYSTEM_TABLE_REVISION, (uint32_t)EFI_1_02_SYSTEM_TABLE_REVISION, 0x12345678U }) {
    EmuMachine        M (Revision);
    EFI_SYSTEM_TABLE *St = M.SystemTable ();
    EXPECT_EQ (St->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
    EXPECT_EQ (St->Hdr.Revision, Revision);
    // HeaderSize covers the whole table, not just the EFI_TABLE_HEADER at its front.
    EXPECT_EQ (St->Hdr.HeaderSize, sizeof (EFI_SYSTEM_TABLE));
    // The two pointer checks are ASSERTs because the lines after them read through these pointers.
    ASSERT_EQ (St->BootServices, M.BootServices ());
    ASSERT_EQ (St->RuntimeServices, M.RuntimeServices ());
    EXPECT_EQ (St->BootServices->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
    EXPECT_EQ (St->RuntimeServices->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
    EXPECT_EQ (EmuMachine::Current (), &M);
  }
}

// Every boot-service function slot and every runtime slot holds a function.
TEST (SystemTable, NoServiceSlotIsEmpty)
{
  EmuMachine M;
  // One entry per pointer after the table header. The static_assert stops the build if the table
  // gains or loses a slot, so that the loop cannot silently miss one.
  void      *Slots[43 + 1];
  static_assert (sizeof (Slots) == sizeof (EFI_BOOT_SERVICES) - sizeof (EFI_TABLE_HEADER));
  std::memcpy (Slots, reinterpret_cast<uint8_t *> (M.BootServices ()) + sizeof (EFI_TABLE_HEADER), sizeof (Slots));
  // Turns the byte offset of the reserved member into a slot index. In the UEFI layout with 8-byte
  // pointers and a 24-byte header, offset 160 gives (160 - 24) / 8 = 17.
  const size_t Reserved = (OFFSET_OF (EFI_BOOT_SERVICES, Reserved) - sizeof (EFI_TABLE_HEADER)) / sizeof (void *);
  for (size_t Index = 0; Index < ARRAY_SIZE (Slots); Index++) {
    // The reserved slot holds no service, so it may be null and is left out of the check.
    if (Index != Reserved) {
      EXPECT_NE (Slots[Index], nullptr) << "boot service slot " << Index;
    }
  }

  // The runtime table has no reserved slot, so the loop over this copy skips nothing.
  void *RtSlots[14];
  static_assert (sizeof (RtSlots) == sizeof (EFI_RUNTIME_SERVICES) - sizeof (EFI_TABLE_HEADER));
  std::memcpy (RtSlots, reinterpret_cast<uint8_t *> (M.RuntimeServices ()) + sizeof (EFI_TABLE_HEADER), sizeof (RtSlots));
  for (size_t Index = 0; Index < ARRAY_SIZE (RtSlots); Index++) {
    EXPECT_NE (RtSlots[Index], nullptr) << "runtime slot " << Index;
  }
}

// The configuration table starts empty; set-up helpers append, replace and remove entries.
TEST (ConfigurationTable, HelpersKeepCountInSync)
{
  EmuMachine        M;
  EFI_SYSTEM_TABLE *St     = M.SystemTable ();
  // The values do not matter; the variables only supply three distinct table addresses.
  int               TableA = 0, TableB = 0, TableC = 0;
  EXPECT_EQ (St->NumberOfTableEntries, 0u);

  M.SetConfigurationTable (GuidA, &TableA);
  M.SetConfigurationTable (GuidB, &TableB);
  // GuidA is already present, so its entry is changed in place: it stays at index 0 and the count
  // stays at 2.
  M.SetConfigurationTable (GuidA, &TableC);
  ASSERT_EQ (St->NumberOfTableEntries, 2u);
  EXPECT_TRUE (GuidEqual (St->ConfigurationTable[0].VendorGuid, GuidA));
  EXPECT_EQ (St->ConfigurationTable[0].VendorTable, &TableC);
  EXPECT_EQ (St->ConfigurationTable[1].VendorTable, &TableB);

  M.RemoveConfigurationTable (GuidA);
  ASSERT_EQ (St->NumberOfTableEntries, 1u);
  // Removing the first entry closes the gap, so GuidB moves from index 1 to index 0.
  EXPECT_TRUE (GuidEqual (St->ConfigurationTable[0].VendorGuid, GuidB));
}

// InstallConfigurationTable adds, replaces, and removes with a NULL table.
TEST (ConfigurationTable, InstallConfigurationTableService)
{
  EmuMachine         M;
  EFI_SYSTEM_TABLE  *St     = M.SystemTable ();
  EFI_BOOT_SERVICES *Bs     = M.BootServices ();
  int                TableA = 0, TableB = 0;
  EXPECT_EQ (Bs->InstallConfigurationTable (&GuidA, &TableA), EFI_SUCCESS);
  // A second install under the same GUID replaces the pointer, so the count checked next is 1, not
  // 2.
  EXPECT_EQ (Bs->InstallConfigurationTable (&GuidA, &TableB), EFI_SUCCESS);
  ASSERT_EQ (St->NumberOfTableEntries, 1u);
  EXPECT_EQ (St->ConfigurationTable[0].VendorTable, &TableB);

  // A null table asks for removal, and GuidB has no entry to remove. For GuidA the same request
  // succeeds below, because its entry exists.
  EXPECT_EQ (Bs->InstallConfigurationTable (&GuidB, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ (Bs->InstallConfigurationTable (nullptr, &TableA), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->InstallConfigurationTable (&GuidA, nullptr), EFI_SUCCESS);
  EXPECT_EQ (St->NumberOfTableEntries, 0u);
}

// The bytes of an installed list with the PHIT HOB's end-of-list field put
// back to 0, as the builder left it.
std::vector<uint8_t>
AsBuilt (const uint8_t *List, size_t Size)
{
  std::vector<uint8_t> Bytes (List, List + Size);
  // Installing a list writes an address into this field, which the builder cannot know before the
  // copy exists. Without clearing it, an installed list would differ from its source in these 8
  // bytes. The list must start with a complete handoff HOB, or the write would run past the
  // vector.
  std::fill_n (Bytes.begin () + offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), sizeof (uint64_t), 0);
  return Bytes;
}

// Returns the end address held in the first HOB. It is an absolute address, so callers compare it
// with the list's start plus an offset.
uint64_t
RecordedEnd (const uint8_t *List)
{
  uint64_t End;
  std::memcpy (&End, List + offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), sizeof (End));
  return End;
}

// InstallHobList copies the bytes to 8-aligned memory and points the HOB-list entry at the latest copy.
TEST (ConfigurationTable, HobListIsCopiedAndReplaced)
{
  EmuMachine           M;
  EFI_SYSTEM_TABLE    *St     = M.SystemTable ();
  std::vector<uint8_t> First  = HobListBuilder ().AddHandoff ().Build ();
  // Longer than First, 56 + 16 + 8 = 80 bytes against 64, so the second comparison also covers a
  // change of size.
  std::vector<uint8_t> Second = HobListBuilder ().AddHandoff ().AddHob (EFI_HOB_TYPE_CPU, 16).Build ();

  uint8_t *Copy = M.InstallHobList (First);
  EXPECT_EQ (reinterpret_cast<uintptr_t> (Copy) % 8, 0u);
  EXPECT_NE (Copy, First.data ());
  // The installed copy differs from its source only in the end address, which AsBuilt sets back to
  // 0.
  EXPECT_EQ (AsBuilt (Copy, First.size ()), First);
  ASSERT_EQ (St->NumberOfTableEntries, 1u);
  EXPECT_TRUE (GuidEqual (St->ConfigurationTable[0].VendorGuid, HobListGuid));
  EXPECT_EQ (St->ConfigurationTable[0].VendorTable, Copy);

  uint8_t *Replacement = M.InstallHobList (Second);
  // The second install reuses the entry under HobListGuid; a second entry would leave readers that
  // take the first match with the old list.
  ASSERT_EQ (St->NumberOfTableEntries, 1u);
  EXPECT_EQ (St->ConfigurationTable[0].VendorTable, Replacement);
  EXPECT_EQ (AsBuilt (Replacement, Second.size ()), Second);
}

struct EndCase {
  const char  *Name;
  // The type matters: it keeps the end its builder wrote. As a plain byte vector the list would
  // count as made by hand, and the end of its bytes would be recorded, 8 further on when there is
  // an end HOB.
  BuiltHobList List;
  size_t       End;  // the end the PHIT HOB records, as an offset into the list
};

// The PHIT HOB of an installed builder list records the end its builder
// wrote: the end HOB, the end of a list built without one, and the end HOB
// past a corrupt HOB too (a walk of the lengths would stop at that HOB); an
// end the list already records is kept.
TEST (ConfigurationTable, PhitRecordsTheBuildersEnd)
{
  // The offset is where the end HOB starts, or would start. EndHob and NoEndHob therefore both
  // expect 56 + 16 = 72. A raw HOB takes up 8 bytes whatever length it claims, so the other three
  // expect 56 + 8 + 16 = 80, although a walk would stop at offset 56.
  const EndCase Cases[] = {
    { "EndHob", HobListBuilder ().AddHandoff ().AddHob (EFI_HOB_TYPE_CPU, 16).Build (), 56 + 16 },
    { "NoEndHob", HobListBuilder ().AddHandoff ().AddHob (EFI_HOB_TYPE_CPU, 16).Build (false), 56 + 16 },
    { "ZeroLengthHobBeforeEnd", HobListBuilder ().AddHandoff ().AddRaw (RawHob (EFI_HOB_TYPE_CPU, 0)).AddHob (EFI_HOB_TYPE_CPU, 16).Build (), 56 + 8 + 16 },
    { "ShortHobBeforeEnd", HobListBuilder ().AddHandoff ().AddRaw (RawHob (EFI_HOB_TYPE_CPU, 4)).AddHob (EFI_HOB_TYPE_CPU, 16).Build (), 56 + 8 + 16 },
    { "EndTypeHobBeforeEnd", HobListBuilder ().AddHandoff ().AddRaw (RawHob (EFI_HOB_TYPE_END_OF_HOB_LIST, 8)).AddHob (EFI_HOB_TYPE_CPU, 16).Build (), 56 + 8 + 16 },
  };
  for (const EndCase &Case : Cases) {
    // Declared inside the loop so that it is gone before the next pass, and before the machine
    // built after the loop.
    EmuMachine M;
    uint8_t   *List = M.InstallHobList (Case.List);
    EXPECT_EQ (RecordedEnd (List), reinterpret_cast<uintptr_t> (List) + Case.End) << Case.Name;
  }

  // Any non-zero marker would do. A zero field means that no end is recorded yet, and this value
  // must survive the install.
  const uint64_t Given = 0x1234;
  BuiltHobList   Built = HobListBuilder ().AddHandoff ().Build ();
  // Patches the bytes in place, so Built remains a builder's list and this covers the builder
  // path, not the one for plain bytes.
  std::memcpy (Built.data () + offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), &Given, sizeof (Given));
  EmuMachine M;
  EXPECT_EQ (RecordedEnd (M.InstallHobList (Built)), Given);
}

// Bytes put together by hand record the end of the bytes, whatever their
// lengths say, and an end the list already records is kept.
TEST (ConfigurationTable, PhitRecordsTheEndOfHandMadeBytes)
{
  std::vector<uint8_t> Recorded = HobListBuilder ().AddHandoff ().Build ();
  const uint64_t       Given    = 0x1234;
  std::memcpy (Recorded.data () + offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), &Given, sizeof (Given));
  std::vector<uint8_t> NoEnd = HobListBuilder ().AddHandoff ().AddHob (EFI_HOB_TYPE_CPU, 16).Build ();
  // Cuts off the 8-byte end HOB, which takes the list from 80 bytes to 72.
  NoEnd.resize (NoEnd.size () - 8);
  std::vector<uint8_t> Jump  = HobListBuilder ().AddHandoff ().AddHob (EFI_HOB_TYPE_CPU, 16).Build ();
  // Offset 58 is the low byte of the length, so 16 becomes 240 and the next HOB would start at 56
  // + 240 = 296, far outside the 80-byte list.
  Jump[56 + 2]               = 0xF0;  // the CPU HOB's length jumps past the end HOB
  // The handoff part is built without an end HOB, since one would otherwise sit in the middle. The
  // CPU HOB claims 4 bytes, less than its own 8-byte header, but still fills 8.
  std::vector<uint8_t> Short = Cat ({ HobListBuilder ().AddHandoff ().Build (false), RawHob (EFI_HOB_TYPE_CPU, 4), RawHob (EFI_HOB_TYPE_END_OF_HOB_LIST, 8) });

  const struct {
    const char          *Name;
    std::vector<uint8_t> List;
    // Here the end is the size of the whole vector, a trailing end HOB included: 72, 80 and 72. A
    // list that keeps its builder's end stops before the end HOB instead.
    size_t               End;
  } Cases[] = {
    { "NoEndHob", NoEnd, 56 + 16 },
    { "LengthJumpsPast", Jump, 56 + 16 + 8 },
    { "ShortHobBeforeEnd", Short, 56 + 8 + 8 },
  };
  for (const auto &Case : Cases) {
    EmuMachine M;
    uint8_t   *List = M.InstallHobList (Case.List);
    EXPECT_EQ (RecordedEnd (List), reinterpret_cast<uintptr_t> (List) + Case.End) << Case.Name;
  }

  EmuMachine M;
  EXPECT_EQ (RecordedEnd (M.InstallHobList (Recorded)), Given);
}

// InstallDxeServicesTable adds an entry whose table has the DXE services signature.
TEST (ConfigurationTable, DxeServicesTableEntry)
{
  EmuMachine M;
  // Until it is installed the table does not exist for callers, so this check has to come before
  // the install.
  EXPECT_EQ (M.DxeServicesTable (), nullptr);
  M.InstallDxeServicesTable ();
  EFI_SYSTEM_TABLE *St = M.SystemTable ();
  ASSERT_EQ (St->NumberOfTableEntries, 1u);
  EXPECT_TRUE (GuidEqual (St->ConfigurationTable[0].VendorGuid, DxeServicesTableGuid));
  EXPECT_EQ (St->ConfigurationTable[0].VendorTable, M.DxeServicesTable ());
  auto *Dxe = static_cast<DXE_SERVICES *> (M.DxeServicesTable ());
  ASSERT_NE (Dxe, nullptr);
  EXPECT_EQ (Dxe->Hdr.Signature, DXE_SERVICES_SIGNATURE);
  EXPECT_EQ (Dxe->Hdr.HeaderSize, sizeof (DXE_SERVICES));
}

// The handoff HOB is 56 bytes of type 1 and the list ends with the 8-byte end HOB.
TEST (HobListBuilderBytes, HandoffAndEnd)
{
  std::vector<uint8_t> Bytes = HobListBuilder ().AddHandoff ().Build ();
  ASSERT_EQ (Bytes.size (), 56u + 8u);
  EXPECT_EQ (HobType (Bytes, 0), EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ (HobLength (Bytes, 0), 56u);
  EXPECT_EQ (HobType (Bytes, 56), EFI_HOB_TYPE_END_OF_HOB_LIST);
  EXPECT_EQ (HobLength (Bytes, 56), 8u);
  // The last 4 bytes of the end HOB are the reserved part of its header and must be zero.
  EXPECT_EQ (std::vector<uint8_t> (Bytes.begin () + 60, Bytes.end ()), std::vector<uint8_t> (4, 0));
}

// A GUID HOB is header, name and data, padded with zeros to a multiple of 8.
TEST (HobListBuilderBytes, GuidHobLengthIsPadded)
{
  struct Case {
    size_t   DataSize;
    // The length is 24 bytes of header and name plus the data, rounded up to a multiple of 8. For
    // 9 data bytes, 24 + 9 = 33 becomes 40; for 8, the sum 32 needs no padding.
    uint16_t Length;
  } Cases[] = { { 0, 24 }, { 1, 32 }, { 8, 32 }, { 9, 40 }, { 16, 40 } };
  for (const Case &C : Cases) {
    // A non-zero fill, so that data and zero padding cannot be mistaken for each other.
    std::vector<uint8_t> Data (C.DataSize, 0xA5);
    // Without the end HOB the vector's size is exactly that of the one HOB under test.
    std::vector<uint8_t> Bytes = HobListBuilder ().AddGuidHob (GuidA, Data).Build (false);
    ASSERT_EQ (Bytes.size (), C.Length) << C.DataSize;
    EXPECT_EQ (HobType (Bytes, 0), EFI_HOB_TYPE_GUID_EXTENSION);
    EXPECT_EQ (HobLength (Bytes, 0), C.Length);
    EXPECT_EQ (std::memcmp (Bytes.data () + 8, &GuidA, sizeof (EFI_GUID)), 0);
    EXPECT_EQ (std::vector<uint8_t> (Bytes.begin () + 24, Bytes.begin () + 24 + C.DataSize), Data);
    // The rest must be zeros: 40 - 24 - 9 = 7 of them for 9 data bytes. When the data fits
    // exactly, both sides are empty.
    EXPECT_EQ (std::vector<uint8_t> (Bytes.begin () + 24 + C.DataSize, Bytes.end ()), std::vector<uint8_t> (C.Length - 24 - C.DataSize, 0));
  }
}

// HOBs follow each other 8-aligned, raw bytes go in as given, and Build(false) leaves out the end HOB.
TEST (HobListBuilderBytes, SequenceAlignmentAndRaw)
{
  const uint32_t       Payload = 0xCAFEF00D;
  // Only 3 of the 4 payload bytes are used, so 24 + 3 = 27 is padded to 32, and the 12-byte HOB is
  // padded to 16. The raw bytes go last because they are not padded: a HOB added after them would
  // not start on a multiple of 8.
  std::vector<uint8_t> Bytes   = HobListBuilder ()
                                 .AddHandoff ()
                                 .AddGuidHob (GuidB, &Payload, 3)
                                 .AddHob (EFI_HOB_TYPE_UNUSED, 12)
                                 .AddRaw ({ 0xDE, 0xAD })
                                 .Build (false);
  ASSERT_EQ (Bytes.size (), 56u + 32u + 16u + 2u);
  EXPECT_EQ (HobType (Bytes, 56), EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ (HobLength (Bytes, 56), 32u);
  EXPECT_EQ (HobType (Bytes, 88), EFI_HOB_TYPE_UNUSED);
  // The length field holds the padded size, 16, not the 12 asked for. A reader that steps by this
  // length lands at 88 + 16 = 104, where the raw bytes begin.
  EXPECT_EQ (HobLength (Bytes, 88), 16u);
  EXPECT_EQ (Bytes[104], 0xDE);
  EXPECT_EQ (Bytes[105], 0xAD);
}

// Services the machine does not model answer EFI_UNSUPPORTED and are recorded as such.
TEST (ServiceLog, UnmodelledServicesAnswerUnsupported)
{
  EmuMachine         M;
  EFI_BOOT_SERVICES *Bs      = M.BootServices ();
  EFI_HANDLE         Handle  = M.ImageHandle ();
  UINTN              Number  = 0;
  EFI_EVENT          Event   = nullptr;
  void              *Pointer = nullptr;
  struct Case {
    // Must match the logged service name exactly, as it is compared with the log and not just used
    // in failure messages.
    const char                  *Name;
    // Wraps calls with different signatures so that one loop can run them. The lambdas capture by
    // reference and share the locals above as throwaway arguments.
    std::function<EFI_STATUS ()> Call;
  } Cases[] = {
    { "GetMemoryMap", [&] { return Bs->GetMemoryMap (&Number, nullptr, &Number, &Number, nullptr); } },
    { "SetTimer", [&] { return Bs->SetTimer (Event, 0, 0); } },
    { "WaitForEvent", [&] { return Bs->WaitForEvent (1, &Event, &Number); } },
    { "CheckEvent", [&] { return Bs->CheckEvent (Event); } },
    { "ReinstallProtocolInterface", [&] { return Bs->ReinstallProtocolInterface (Handle, &GuidA, nullptr, nullptr); } },
    { "RegisterProtocolNotify", [&] { return Bs->RegisterProtocolNotify (&GuidA, Event, &Pointer); } },
    { "LocateHandle", [&] { return Bs->LocateHandle (AllHandles, nullptr, nullptr, &Number, nullptr); } },
    { "LocateDevicePath", [&] { return Bs->LocateDevicePath (&GuidA, nullptr, &Handle); } },
    { "LoadImage", [&] { return Bs->LoadImage (FALSE, Handle, nullptr, nullptr, 0, &Handle); } },
    { "StartImage", [&] { return Bs->StartImage (Handle, &Number, nullptr); } },
    { "Exit", [&] { return Bs->Exit (Handle, EFI_SUCCESS, 0, nullptr); } },
    { "UnloadImage", [&] { return Bs->UnloadImage (Handle); } },
    { "ExitBootServices", [&] { return Bs->ExitBootServices (Handle, 0); } },
    { "GetNextMonotonicCount", [&] { UINT64 Count; return Bs->GetNextMonotonicCount (&Count); } },
    { "Stall", [&] { return Bs->Stall (10); } },
    { "SetWatchdogTimer", [&] { return Bs->SetWatchdogTimer (0, 0, 0, nullptr); } },
    { "ConnectController", [&] { return Bs->ConnectController (Handle, nullptr, nullptr, TRUE); } },
    { "DisconnectController", [&] { return Bs->DisconnectController (Handle, nullptr, nullptr); } },
    { "OpenProtocol", [&] { return Bs->OpenProtocol (Handle, &GuidA, &Pointer, Handle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL); } },
    { "CloseProtocol", [&] { return Bs->CloseProtocol (Handle, &GuidA, Handle, nullptr); } },
    { "OpenProtocolInformation", [&] { EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *E; return Bs->OpenProtocolInformation (Handle, &GuidA, &E, &Number); } },
    { "ProtocolsPerHandle", [&] { EFI_GUID **G; return Bs->ProtocolsPerHandle (Handle, &G, &Number); } },
    { "CalculateCrc32", [&] { UINT32 Crc; return Bs->CalculateCrc32 (&Number, sizeof (Number), &Crc); } },
  };
  std::vector<std::string> Names;
  for (const Case &C : Cases) {
    EXPECT_EQ (C.Call (), EFI_UNSUPPORTED) << C.Name;
    // Calling back() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE (M.Calls ().empty ());
    EXPECT_EQ (M.Calls ().back ().Name, C.Name);
    EXPECT_EQ (M.Calls ().back ().Status, EFI_UNSUPPORTED);
    Names.push_back (C.Name);
  }

  // The comparison depends on order: names come out in the order in which the services were first
  // called.
  EXPECT_EQ (M.UnsupportedCalls (), Names);
  // Still just the image handle, so the refused calls, LoadImage among them, created none.
  EXPECT_EQ (M.HandleCount (), 1u);
}

// RaiseTPL answers the previous level; both TPL calls are recorded as unmodelled.
TEST (ServiceLog, TplCallsRecordAndTrackLevel)
{
  EmuMachine         M;
  EFI_BOOT_SERVICES *Bs = M.BootServices ();
  // A new machine starts at TPL_APPLICATION, which is why the first raise returns it.
  EXPECT_EQ (Bs->RaiseTPL (TPL_NOTIFY), (EFI_TPL)TPL_APPLICATION);
  EXPECT_EQ (Bs->RaiseTPL (TPL_HIGH_LEVEL), (EFI_TPL)TPL_NOTIFY);
  Bs->RestoreTPL (TPL_APPLICATION);
  // RestoreTPL returns nothing, so its effect shows only in the previous level that this next
  // raise reports.
  EXPECT_EQ (Bs->RaiseTPL (TPL_CALLBACK), (EFI_TPL)TPL_APPLICATION);
  ASSERT_EQ (M.Calls ().size (), 4u);
  EXPECT_EQ (M.Calls ()[2].Name, "RestoreTPL");
  // RaiseTPL was called three times but is listed once. Calls keeps the repeats, four entries
  // here, while UnsupportedCalls names a service once, in order of first use.
  EXPECT_EQ (M.UnsupportedCalls (), (std::vector<std::string>{ "RaiseTPL", "RestoreTPL" }));
}

// Modelled calls are logged with the status they returned and are not listed as unmodelled.
TEST (ServiceLog, ModelledCallsAreLoggedWithStatus)
{
  EmuMachine         M;
  EFI_BOOT_SERVICES *Bs    = M.BootServices ();
  void              *Block = nullptr;
  ASSERT_EQ (Bs->AllocatePool (EfiBootServicesData, 4, &Block), EFI_SUCCESS);
  // Block is reused as the output, so the pool pointer may be lost here. That is harmless to the
  // test, because the machine releases outstanding memory when it is destroyed.
  EXPECT_EQ (Bs->LocateProtocol (&GuidA, nullptr, &Block), EFI_NOT_FOUND);
  ASSERT_EQ (M.Calls ().size (), 2u);
  EXPECT_EQ (M.Calls ()[0].Name, "AllocatePool");
  EXPECT_EQ (M.Calls ()[0].Status, EFI_SUCCESS);
  EXPECT_EQ (M.Calls ()[1].Name, "LocateProtocol");
  EXPECT_EQ (M.Calls ()[1].Status, EFI_NOT_FOUND);
  EXPECT_TRUE (M.UnsupportedCalls ().empty ());
}

// CopyMem and SetMem do the memory operation, overlapping copies included.
TEST (ServiceLog, CopyMemAndSetMemOperate)
{
  EmuMachine         M;
  EFI_BOOT_SERVICES *Bs       = M.BootServices ();
  uint8_t            Bytes[6] = { 1, 2, 3, 4, 5, 6 };
  // Source and target overlap by three bytes. A plain forward byte copy would spread the first
  // value and give 1, 1, 1, 1, 1, 6; the expected result needs memmove behaviour.
  Bs->CopyMem (Bytes + 1, Bytes, 4);
  EXPECT_EQ (std::vector<uint8_t> (Bytes, Bytes + 6), (std::vector<uint8_t>{ 1, 1, 2, 3, 4, 6 }));
  // The size comes before the value, the reverse of memset. Swapping them would ask for 0xEE bytes
  // in a 6-byte array.
  Bs->SetMem (Bytes, 3, 0xEE);
  EXPECT_EQ (std::vector<uint8_t> (Bytes, Bytes + 6), (std::vector<uint8_t>{ 0xEE, 0xEE, 0xEE, 3, 4, 6 }));
  EXPECT_TRUE (M.UnsupportedCalls ().empty ());
}

// ResetSystem records its arguments; the other runtime services answer EFI_UNSUPPORTED.
TEST (RuntimeServices, ResetIsRecordedOthersUnsupported)
{
  EmuMachine            M;
  EFI_RUNTIME_SERVICES *Rt       = M.RuntimeServices ();
  char16_t              Reason[] = u"ok";
  // On real firmware this call does not return. The emulated one records its arguments and comes
  // back, which the checks below depend on.
  Rt->ResetSystem (EfiResetShutdown, EFI_ABORTED, sizeof (Reason), Reason);
  ASSERT_EQ (M.Resets ().size (), 1u);
  EXPECT_EQ (M.Resets ()[0].Type, (EFI_RESET_TYPE)EfiResetShutdown);
  EXPECT_EQ (M.Resets ()[0].Status, EFI_ABORTED);
  // The size passed includes the terminator, so three 16-bit characters become 6 bytes, low byte
  // first.
  EXPECT_EQ (M.Resets ()[0].Data, (std::vector<uint8_t>{ 'o', 0, 'k', 0, 0, 0 }));
  ASSERT_FALSE (M.Calls ().empty ());
  EXPECT_EQ (M.Calls ().back ().Name, "ResetSystem");

  EXPECT_EQ (Rt->GetTime (), EFI_UNSUPPORTED);
  EXPECT_EQ (Rt->SetVariable (), EFI_UNSUPPORTED);
  // ResetSystem is missing from this list although it was called, so it counts as modelled.
  EXPECT_EQ (M.UnsupportedCalls (), (std::vector<std::string>{ "GetTime", "SetVariable" }));
}
