/** @file
  The emulated machine's firmware tables: the system table with both service
  tables, the configuration table (HOB list, DXE services table), the runtime
  ResetSystem service, and every service the machine does not model.

  An unmodelled service answers EFI_UNSUPPORTED and is listed by
  UnsupportedCalls (), so a test sees the code reach for it instead of
  crashing on an empty slot.
**/
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "MachineState.h"

namespace Emu {

namespace {

// Upper bound on the bytes RtResetSystem copies from its caller, whatever size the caller states.
constexpr size_t   kMaxResetDataBytes   = 0x1000;
constexpr uint32_t kFirmwareRevision    = 0x00010000;
// The major revision sits in the upper 16 bits and the minor in the lower, which gives 0x00010050.
constexpr uint32_t kDxeServicesRevision = (1 << 16) | 80;

// A writable array rather than a pointer to a literal, because FillSystemTable hands it out
// through a non-const CHAR16 pointer.
char16_t gFirmwareVendor[] = u"Emulated platform";  // CHAR16 once cast

/// Logs a service the machine does not model.
EFI_STATUS
Unmodelled (State &S, const char *Name, EFI_STATUS Status = EFI_UNSUPPORTED)
{
  // Each name is listed once, in the order of first use, while every call still goes to Log.
  if (std::find (S.Unsupported.begin (), S.Unsupported.end (), Name) == S.Unsupported.end ()) {
    S.Unsupported.push_back (Name);
  }

  return Log (S, Name, Status);
}

// Bitwise CRC-32 with the reflected polynomial, as UEFI table headers use it. The register starts
// as all ones and is inverted at the end, so empty input gives 0 and the ASCII digits "123456789"
// give 0xCBF43926.
uint32_t
Crc32 (const void *Data, size_t Size)
{
  const uint8_t *Bytes = static_cast<const uint8_t *> (Data);
  uint32_t       Crc   = 0xFFFFFFFF;
  for (size_t Index = 0; Index < Size; Index++) {
    Crc ^= Bytes[Index];
    for (int Bit = 0; Bit < 8; Bit++) {
      // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
      // is applied only when the bit shifted out is 1.
      Crc = (Crc >> 1) ^ (0xEDB88320U & (0U - (Crc & 1)));
    }
  }

  return ~Crc;
}

// Works on any table that starts with a standard header in a field named Hdr. The sum covers the
// CRC field itself, which therefore has to be zero while it is computed. Any later change to the
// table makes the sum stale, so call this after the last field is written.
template <typename Table>
void
SealHeader (Table &T)
{
  T.Hdr.CRC32 = 0;
  T.Hdr.CRC32 = Crc32 (&T, sizeof (T));
}

//
// Configuration table.
//
void
SyncConfig (State &S)
{
  // Adding an entry can move the vector's storage and erasing changes the count, so both fields
  // are published again after each change. Since they lie inside the system table, its CRC must
  // then be renewed as well.
  S.System.NumberOfTableEntries = S.Config.size ();
  S.System.ConfigurationTable   = S.Config.empty () ? nullptr : S.Config.data ();
  SealHeader (S.System);
}

}  // namespace

// Keeps at most one entry per GUID: a known GUID gets its pointer replaced in place, keeping its
// position, and a new one goes to the end. A null Table is stored as it is; only the boot service
// below treats null as a request to remove. The table itself stays the caller's and must outlive
// its entry.
void
SetConfig (State &S, const EFI_GUID &Guid, void *Table)
{
  for (EFI_CONFIGURATION_TABLE &Entry : S.Config) {
    if (GuidEqual (Entry.VendorGuid, Guid)) {
      Entry.VendorTable = Table;
      SyncConfig (S);
      return;
    }
  }

  S.Config.push_back ({ Guid, Table });
  SyncConfig (S);
}

bool
RemoveConfig (State &S, const EFI_GUID &Guid)
{
  for (auto It = S.Config.begin (); It != S.Config.end (); ++It) {
    if (GuidEqual (It->VendorGuid, Guid)) {
      // Erasing invalidates the iterator, so the loop must not go on. It need not either, as
      // SetConfig never adds a GUID twice.
      S.Config.erase (It);
      SyncConfig (S);
      return true;
    }
  }

  return false;
}

namespace {

EFI_STATUS EFIAPI
BsInstallConfigurationTable (EFI_GUID *Guid, VOID *Table)
{
  const char *Name = "InstallConfigurationTable";
  State      &S    = Live (Name);
  if (Guid == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  if (Table == nullptr) {
    // A null Table means removal, and removing a GUID that is not listed answers EFI_NOT_FOUND.
    return Log (S, Name, RemoveConfig (S, *Guid) ? EFI_SUCCESS : EFI_NOT_FOUND);
  }

  SetConfig (S, *Guid, Table);
  return Log (S, Name, EFI_SUCCESS);
}

//
// Boot services the machine does not model.
//
// TPL is tracked so RaiseTPL answers a plausible old level, but no
// interrupt or event model stands behind it.
EFI_TPL EFIAPI
BsRaiseTPL (EFI_TPL NewTpl)
{
  State        &S   = Live ("RaiseTPL");
  const EFI_TPL Old = S.Tpl;
  S.Tpl             = NewTpl;
  // Passing EFI_SUCCESS keeps the log entry from looking like a failure, yet the name still lands
  // in the list of unsupported calls. The returned status is dropped because this service answers
  // with a TPL.
  Unmodelled (S, "RaiseTPL", EFI_SUCCESS);
  return Old;
}

VOID EFIAPI
BsRestoreTPL (EFI_TPL OldTpl)
{
  State &S = Live ("RestoreTPL");
  S.Tpl    = OldTpl;
  Unmodelled (S, "RestoreTPL", EFI_SUCCESS);
}

// Turns the bare service name into a string for both Live and Unmodelled, so the two cannot
// differ. It contains the return statement, so it must be the last thing in a stub.
#define EMU_UNMODELLED(Name) return Unmodelled (Live (#Name), #Name)

// This stub and those below leave their parameters unnamed and write no output, so a caller that
// ignores the status finds its variables as they were.
EFI_STATUS EFIAPI
BsGetMemoryMap (UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *)
{
  EMU_UNMODELLED (GetMemoryMap);
}
EFI_STATUS EFIAPI
BsSetTimer (EFI_EVENT, EFI_TIMER_DELAY, UINT64)
{
  EMU_UNMODELLED (SetTimer);
}
EFI_STATUS EFIAPI
BsWaitForEvent (UINTN, EFI_EVENT *, UINTN *)
{
  EMU_UNMODELLED (WaitForEvent);
}
EFI_STATUS EFIAPI
BsCheckEvent (EFI_EVENT)
{
  EMU_UNMODELLED (CheckEvent);
}
EFI_STATUS EFIAPI
BsReinstallProtocolInterface (EFI_HANDLE, EFI_GUID *, VOID *, VOID *)
{
  EMU_UNMODELLED (ReinstallProtocolInterface);
}
EFI_STATUS EFIAPI
BsRegisterProtocolNotify (EFI_GUID *, EFI_EVENT, VOID **)
{
  EMU_UNMODELLED (RegisterProtocolNotify);
}
EFI_STATUS EFIAPI
BsLocateHandle (EFI_LOCATE_SEARCH_TYPE, EFI_GUID *, VOID *, UINTN *, EFI_HANDLE *)
{
  EMU_UNMODELLED (LocateHandle);
}
EFI_STATUS EFIAPI
BsLocateDevicePath (EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **, EFI_HANDLE *)
{
  EMU_UNMODELLED (LocateDevicePath);
}
EFI_STATUS EFIAPI
BsLoadImage (BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *)
{
  EMU_UNMODELLED (LoadImage);
}
EFI_STATUS EFIAPI
BsStartImage (EFI_HANDLE, UINTN *, CHAR16 **)
{
  EMU_UNMODELLED (StartImage);
}
// Returns to the caller like any other stub instead of ending the image, so code after the call
// does run.
EFI_STATUS EFIAPI
BsExit (EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *)
{
  EMU_UNMODELLED (Exit);
}
EFI_STATUS EFIAPI
BsUnloadImage (EFI_HANDLE)
{
  EMU_UNMODELLED (UnloadImage);
}
EFI_STATUS EFIAPI
BsExitBootServices (EFI_HANDLE, UINTN)
{
  EMU_UNMODELLED (ExitBootServices);
}
EFI_STATUS EFIAPI
BsGetNextMonotonicCount (UINT64 *)
{
  EMU_UNMODELLED (GetNextMonotonicCount);
}
// Returns at once without advancing the processor's time stamp counter, so a polling loop that
// relies on Stall for its delay sees no time pass through it.
EFI_STATUS EFIAPI
BsStall (UINTN)
{
  EMU_UNMODELLED (Stall);
}
EFI_STATUS EFIAPI
BsSetWatchdogTimer (UINTN, UINT64, UINTN, CHAR16 *)
{
  EMU_UNMODELLED (SetWatchdogTimer);
}
EFI_STATUS EFIAPI
BsConnectController (EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN)
{
  EMU_UNMODELLED (ConnectController);
}
EFI_STATUS EFIAPI
BsDisconnectController (EFI_HANDLE, EFI_HANDLE, EFI_HANDLE)
{
  EMU_UNMODELLED (DisconnectController);
}
EFI_STATUS EFIAPI
BsOpenProtocol (EFI_HANDLE, EFI_GUID *, VOID **, EFI_HANDLE, EFI_HANDLE, UINT32)
{
  EMU_UNMODELLED (OpenProtocol);
}
EFI_STATUS EFIAPI
BsCloseProtocol (EFI_HANDLE, EFI_GUID *, EFI_HANDLE, EFI_HANDLE)
{
  EMU_UNMODELLED (CloseProtocol);
}
EFI_STATUS EFIAPI
BsOpenProtocolInformation (EFI_HANDLE, EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **, UINTN *)
{
  EMU_UNMODELLED (OpenProtocolInformation);
}
EFI_STATUS EFIAPI
BsProtocolsPerHandle (EFI_HANDLE, EFI_GUID ***, UINTN *)
{
  EMU_UNMODELLED (ProtocolsPerHandle);
}
// Does not use Crc32 above, which serves only the machine's own table headers.
EFI_STATUS EFIAPI
BsCalculateCrc32 (VOID *, UINTN, UINT32 *)
{
  EMU_UNMODELLED (CalculateCrc32);
}

#undef EMU_UNMODELLED

//
// Runtime services.
//
VOID EFIAPI
RtResetSystem (EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData)
{
  State    &S    = Live ("ResetSystem");
  ResetCall Call = { ResetType, ResetStatus, {} };
  // The bytes are copied, so the record does not depend on the caller's buffer afterwards. A
  // stated size of 0x5000 keeps only the first 0x1000 bytes, and a null pointer leaves the data
  // empty whatever the size.
  if (ResetData != nullptr) {
    const uint8_t *Bytes = static_cast<const uint8_t *> (ResetData);
    Call.Data.assign (Bytes, Bytes + std::min<UINTN> (DataSize, kMaxResetDataBytes));
  }

  S.Resets.push_back (std::move (Call));
  // Control goes back to the caller, unlike on real firmware, where a reset does not return. Code
  // placed after the call therefore runs, and several resets can pile up in the list.
  Log (S, "ResetSystem", EFI_SUCCESS);
}

// Each value is an index into kRuntimeNames, so both lists must keep the same order and length:
// RtGetVariable is 6 and picks "GetVariable". ResetSystem is absent because it has a handler of
// its own.
enum RuntimeSlot {
  RtGetTime,
  RtSetTime,
  RtGetWakeupTime,
  RtSetWakeupTime,
  RtSetVirtualAddressMap,
  RtConvertPointer,
  RtGetVariable,
  RtGetNextVariableName,
  RtSetVariable,
  RtGetNextHighMonotonicCount,
  RtUpdateCapsule,
  RtQueryCapsuleCapabilities,
  RtQueryVariableInfo
};

constexpr const char *kRuntimeNames[] = {
  "GetTime", "SetTime", "GetWakeupTime", "SetWakeupTime", "SetVirtualAddressMap",
  "ConvertPointer", "GetVariable", "GetNextVariableName", "SetVariable",
  "GetNextHighMonotonicCount", "UpdateCapsule", "QueryCapsuleCapabilities",
  "QueryVariableInfo"
};

// Each slot gets its own instance with the index fixed at compile time, since a plain function
// pointer has no other way to tell which service was called. It declares no parameters and so
// never looks at the caller's arguments.
template <RuntimeSlot Slot>
EFI_STATUS EFIAPI
RtUnmodelled (VOID)
{
  return Unmodelled (Live (kRuntimeNames[Slot]), kRuntimeNames[Slot]);
}

void
FillBootServices (EFI_BOOT_SERVICES &Bs, uint32_t Revision)
{
  Bs.Hdr.Signature  = EFI_BOOT_SERVICES_SIGNATURE;
  Bs.Hdr.Revision   = Revision;
  Bs.Hdr.HeaderSize = sizeof (EFI_BOOT_SERVICES);
  // The three installers run before the assignments below, so a slot set in both places ends up
  // with the handler named here.
  InstallMemoryServices (Bs);
  InstallHandleServices (Bs);
  InstallEventServices (Bs);
  Bs.RaiseTPL                   = BsRaiseTPL;
  Bs.RestoreTPL                 = BsRestoreTPL;
  Bs.GetMemoryMap               = BsGetMemoryMap;
  Bs.SetTimer                   = BsSetTimer;
  Bs.WaitForEvent               = BsWaitForEvent;
  Bs.CheckEvent                 = BsCheckEvent;
  Bs.ReinstallProtocolInterface = BsReinstallProtocolInterface;
  Bs.Reserved                   = nullptr;  // stays empty on real firmware too
  Bs.RegisterProtocolNotify     = BsRegisterProtocolNotify;
  Bs.LocateHandle               = BsLocateHandle;
  Bs.LocateDevicePath           = BsLocateDevicePath;
  Bs.InstallConfigurationTable  = BsInstallConfigurationTable;
  Bs.LoadImage                  = BsLoadImage;
  Bs.StartImage                 = BsStartImage;
  Bs.Exit                       = BsExit;
  Bs.UnloadImage                = BsUnloadImage;
  Bs.ExitBootServices           = BsExitBootServices;
  Bs.GetNextMonotonicCount      = BsGetNextMonotonicCount;
  Bs.Stall                      = BsStall;
  Bs.SetWatchdogTimer           = BsSetWatchdogTimer;
  Bs.ConnectController          = BsConnectController;
  Bs.DisconnectController       = BsDisconnectController;
  Bs.OpenProtocol               = BsOpenProtocol;
  Bs.CloseProtocol              = BsCloseProtocol;
  Bs.OpenProtocolInformation    = BsOpenProtocolInformation;
  Bs.ProtocolsPerHandle         = BsProtocolsPerHandle;
  Bs.CalculateCrc32             = BsCalculateCrc32;
  // Has to stay last: the CRC covers every function pointer in the table, so a slot assigned after
  // it would leave the header wrong.
  SealHeader (Bs);
}

void
FillRuntimeServices (EFI_RUNTIME_SERVICES &Rt, uint32_t Revision)
{
  Rt.Hdr.Signature             = EFI_RUNTIME_SERVICES_SIGNATURE;
  Rt.Hdr.Revision              = Revision;
  Rt.Hdr.HeaderSize            = sizeof (EFI_RUNTIME_SERVICES);
  Rt.GetTime                   = RtUnmodelled<RtGetTime>;
  Rt.SetTime                   = RtUnmodelled<RtSetTime>;
  Rt.GetWakeupTime             = RtUnmodelled<RtGetWakeupTime>;
  Rt.SetWakeupTime             = RtUnmodelled<RtSetWakeupTime>;
  Rt.SetVirtualAddressMap      = RtUnmodelled<RtSetVirtualAddressMap>;
  Rt.ConvertPointer            = RtUnmodelled<RtConvertPointer>;
  Rt.GetVariable               = RtUnmodelled<RtGetVariable>;
  Rt.GetNextVariableName       = RtUnmodelled<RtGetNextVariableName>;
  Rt.SetVariable               = RtUnmodelled<RtSetVariable>;
  Rt.GetNextHighMonotonicCount = RtUnmodelled<RtGetNextHighMonotonicCount>;
  Rt.ResetSystem               = RtResetSystem;
  Rt.UpdateCapsule             = RtUnmodelled<RtUpdateCapsule>;
  Rt.QueryCapsuleCapabilities  = RtUnmodelled<RtQueryCapsuleCapabilities>;
  Rt.QueryVariableInfo         = RtUnmodelled<RtQueryVariableInfo>;
  // Sealed only once all slots are filled, for the same reason as the boot services.
  SealHeader (Rt);
}

}  // namespace

// Fills the two service tables first, then the system table that points at them. Those pointers
// lead into S, so S must not move once code holds the system table.
void
FillSystemTable (State &S, uint32_t Revision)
{
  FillBootServices (S.Boot, Revision);
  FillRuntimeServices (S.Runtime, Revision);
  S.System.Hdr.Signature    = EFI_SYSTEM_TABLE_SIGNATURE;
  S.System.Hdr.Revision     = Revision;
  S.System.Hdr.HeaderSize   = sizeof (EFI_SYSTEM_TABLE);
  S.System.FirmwareVendor   = (CHAR16 *)gFirmwareVendor;
  S.System.FirmwareRevision = kFirmwareRevision;
  S.System.BootServices     = &S.Boot;
  S.System.RuntimeServices  = &S.Runtime;
  // Publishes the current configuration entries and also seals the system table, so no separate
  // seal is needed. Fields set after this call would not be covered by the CRC.
  SyncConfig (S);
}


//
// Firmware tables.
//
EFI_SYSTEM_TABLE *
EmuMachine::SystemTable ()
{
  return &S_->System;
}

EFI_BOOT_SERVICES *
EmuMachine::BootServices ()
{
  return &S_->Boot;
}

EFI_RUNTIME_SERVICES *
EmuMachine::RuntimeServices ()
{
  return &S_->Runtime;
}

const std::vector<ResetCall> &
EmuMachine::Resets () const
{
  return S_->Resets;
}

EFI_HANDLE
EmuMachine::ImageHandle ()
{
  return S_->Image;
}

void
EmuMachine::SetConfigurationTable (const EFI_GUID &Guid, void *Table)
{
  SetConfig (*S_, Guid, Table);
}

void
EmuMachine::RemoveConfigurationTable (const EFI_GUID &Guid)
{
  // The result is ignored, so removing a GUID that is not listed does nothing.
  RemoveConfig (*S_, Guid);
}

namespace {

// Firmware's producer records in the PHIT HOB where it wrote the end of its
// list; so does the machine, with the end the list's builder knows (End, an
// offset). Finding the end by walking the lengths would stop at the first
// corrupt HOB and hide a walker's missing checks behind that early end. A
// test that wants another end writes a non-zero value itself.
void
RecordEndOfHobList (uint8_t *List, size_t Size, size_t End)
{
  constexpr size_t kEndAt = offsetof (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList);
  uint16_t         Type;
  uint64_t         Recorded;

  // A list too short to hold the whole handoff HOB has no complete end field to read or write, so
  // it is left as it is.
  if (Size < sizeof (EFI_HOB_HANDOFF_INFO_TABLE)) {
    return;
  }

  std::memcpy (&Type, List, sizeof (Type));
  std::memcpy (&Recorded, List + kEndAt, sizeof (Recorded));
  // Only a list that opens with a handoff HOB whose end field is still zero is changed.
  if ((Type != EFI_HOB_TYPE_HANDOFF) || (Recorded != 0)) {
    return;
  }

  // The field holds an absolute address, so it can be worked out only for the final copy: a copy
  // at 0x5000 with End 0x148 records 0x5148.
  Recorded = reinterpret_cast<uintptr_t> (List) + End;
  std::memcpy (List + kEndAt, &Recorded, sizeof (Recorded));
}

}  // namespace

uint8_t *
EmuMachine::InstallHobList (const BuiltHobList &List)
{
  // The builder's own end is used, which may differ from the number of bytes in the list.
  return InstallHobListEndingAt (List, List.End);
}

uint8_t *
EmuMachine::InstallHobList (const std::vector<uint8_t> &Bytes)
{
  // Bytes put together by hand end where they stop.
  return InstallHobListEndingAt (Bytes, Bytes.size ());
}

// Copies the bytes into storage the machine owns, records the end inside that copy and publishes
// it under the HOB list GUID. A later install replaces the configuration entry. The caller's bytes
// are never changed, and the returned pointer is the one the firmware tables show.
uint8_t *
EmuMachine::InstallHobListEndingAt (const std::vector<uint8_t> &Bytes, size_t End)
{
  // Earlier copies stay valid: code may have cached the old pointer.
  const size_t Words = std::max<size_t> (1, (Bytes.size () + 7) / 8);
  // Allocating 64-bit words gives the copy the 8-byte alignment HOBs need. 13 bytes take 2 words
  // with the tail zeroed, and an empty list still takes 1, so the pointer is never null. Growing
  // the vector moves only the owning pointers, not the arrays.
  S_->HobCopies.push_back (std::make_unique<uint64_t[]> (Words));
  uint8_t *Copy = reinterpret_cast<uint8_t *> (S_->HobCopies.back ().get ());
  if (!Bytes.empty ()) {
    std::memcpy (Copy, Bytes.data (), Bytes.size ());
  }

  RecordEndOfHobList (Copy, Bytes.size (), End);
  SetConfig (*S_, HobListGuid, Copy);
  return Copy;
}

void
EmuMachine::InstallDxeServicesTable ()
{
  DXE_SERVICES &Dxe  = S_->Dxe;
  Dxe.Hdr.Signature  = DXE_SERVICES_SIGNATURE;
  Dxe.Hdr.Revision   = kDxeServicesRevision;
  Dxe.Hdr.HeaderSize = sizeof (DXE_SERVICES);
  // Only the header is filled in here, and it is sealed before the table is published under its
  // GUID.
  SealHeader (Dxe);
  S_->DxeInstalled = true;
  SetConfig (*S_, DxeServicesTableGuid, &Dxe);
}

void *
EmuMachine::DxeServicesTable ()
{
  // Tells whether the table was ever installed through InstallDxeServicesTable. Removing its GUID
  // from the configuration table does not reset this.
  return S_->DxeInstalled ? &S_->Dxe : nullptr;
}

}  // namespace Emu
