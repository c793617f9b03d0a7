/** @file
  The emulated machine's handle database: handles carrying protocol
  interfaces, the boot services that install, find and remove them, and the
  set-up helpers tests use directly.

  Installs are all or nothing, as on real firmware: a refused request leaves
  the database exactly as it was.
**/
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "MachineState.h"

namespace Emu {

namespace {

// Keeps handles as records that each hold a list of GUID and interface pairs, and answers the boot
// services and the EmuMachine helpers from the same lists. A service fetches the state through
// Live, may consult a failure countdown, does its work through the shared helpers and passes its
// status through Log. LiveHandles decides which handles exist, while HandleStore owns the records
// and keeps removed ones allocated. NextProtocolSeq stamps each interface, which gives searches by
// protocol their order.
constexpr size_t kMaxDevicePathBytes = 0x10000;

// Only compares pointers and never reads through Handle, so a null, stale or foreign value is
// simply not found. Callers can therefore pass in whatever they were given.
HandleRecord *
FindHandle (const State &S, EFI_HANDLE Handle)
{
  for (HandleRecord *Record : S.LiveHandles) {
    if (Record == Handle) {
      return Record;
    }
  }

  return nullptr;
}

// The result points into the Protocols vector, so it is good only until an entry is added to or
// erased from that handle.
ProtocolEntry *
FindProtocol (HandleRecord &Record, const EFI_GUID &Guid)
{
  for (ProtocolEntry &Entry : Record.Protocols) {
    if (GuidEqual (Entry.Guid, Guid)) {
      return &Entry;
    }
  }

  return nullptr;
}

}  // namespace

HandleRecord *
NewHandle (State &S)
{
  // The store holds pointers, not the records themselves, so a handle's address stays the same
  // when the vector grows. The new handle is live at once but has no protocols, so callers follow
  // up with AddProtocol.
  S.HandleStore.push_back (std::make_unique<HandleRecord> ());
  HandleRecord *Record = S.HandleStore.back ().get ();
  S.LiveHandles.push_back (Record);
  return Record;
}

void
AddProtocol (State &S, HandleRecord &Record, const EFI_GUID &Guid, void *Interface)
{
  // Nothing here rejects a GUID that the handle already carries. Callers must check that first,
  // because FindProtocol would only ever return the earlier entry.
  Record.Protocols.push_back ({ Guid, Interface, S.NextProtocolSeq++ });
}

namespace {

/// A handle with no protocols left leaves the database.
void
DropIfEmpty (State &S, HandleRecord *Record)
{
  if (Record->Protocols.empty ()) {
    // Record must still be in LiveHandles, since erasing the end iterator is undefined; callers
    // got it from FindHandle, which ensures this. Only the listing goes, and HandleStore keeps the
    // record.
    S.LiveHandles.erase (std::find (S.LiveHandles.begin (), S.LiveHandles.end (), Record));
  }
}

/// Handles carrying Guid, in the order their Guid interfaces were installed.
std::vector<EFI_HANDLE>
HandlesByProtocol (const State &S, const EFI_GUID &Guid)
{
  std::vector<std::pair<uint64_t, EFI_HANDLE>> Found;
  for (HandleRecord *Record : S.LiveHandles) {
    for (const ProtocolEntry &Entry : Record->Protocols) {
      if (GuidEqual (Entry.Guid, Guid)) {
        Found.push_back ({ Entry.Seq, Record });
      }
    }
  }

  // LiveHandles is in creation order, which can differ from installation order. If the first
  // handle got Guid with Seq 5 and the second got it with Seq 3, the second is returned first.
  std::sort (Found.begin (), Found.end (), [] (const auto &A, const auto &B) { return A.first < B.first; });
  std::vector<EFI_HANDLE> Handles;
  for (const auto &Item : Found) {
    Handles.push_back (Item.second);
  }

  return Handles;
}

/// Byte size of a device path up to and including its end node, or 0 when
/// the path is malformed.
size_t
DevicePathSize (const void *Path)
{
  const uint8_t *Node  = static_cast<const uint8_t *> (Path);
  size_t         Total = 0;
  for (;;) {
    // The length is stored low byte first, so bytes 0x0C 0x00 mean a node of 12 bytes.
    const size_t Length = Node[2] | (static_cast<size_t> (Node[3]) << 8);
    // A length below the 4-byte node header is refused, because a length of 0 would keep the walk
    // on the same node for ever. The cap on the total ends the walk on a path that has no end
    // node.
    if (Length < sizeof (EFI_DEVICE_PATH_PROTOCOL) || Total + Length > kMaxDevicePathBytes) {
      return 0;
    }

    Total += Length;
    // Both bytes must match. A node that ends just one instance of a multi-instance path has the
    // same type but another subtype, so it is counted and the walk goes on. Nodes of 12 and 4
    // bytes, the second being the end node, give 16.
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return Total;
    }

    Node += Length;
  }
}

bool
DevicePathPresent (const State &S, const void *Path, size_t Size)
{
  for (HandleRecord *Record : S.LiveHandles) {
    for (const ProtocolEntry &Entry : Record->Protocols) {
      if (!GuidEqual (Entry.Guid, DevicePathProtocolGuid) || Entry.Interface == nullptr) {
        continue;
      }

      // Sizes are compared first so that memcmp never reads past the shorter path. A malformed
      // installed path measures 0 and cannot match, as the caller has already refused a Size of 0.
      if (DevicePathSize (Entry.Interface) == Size && std::memcmp (Entry.Interface, Path, Size) == 0) {
        return true;
      }
    }
  }

  return false;
}

using ProtocolPairs = std::vector<std::pair<EFI_GUID *, void *>>;

EFI_STATUS
InstallOne (State &S, EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType, void *Interface)
{
  // Every refusal comes before NewHandle, so a bad request cannot leave an empty handle behind.
  if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }

  HandleRecord *Record = nullptr;
  if (*Handle != nullptr) {
    Record = FindHandle (S, *Handle);
    // An existing handle must be live and must not carry the GUID yet. A new handle starts empty
    // and needs neither check.
    if (Record == nullptr || FindProtocol (*Record, *Protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    Record  = NewHandle (S);
    *Handle = Record;
  }

  AddProtocol (S, *Record, *Protocol, Interface);
  return EFI_SUCCESS;
}

/// Validates every pair before touching the database, so a failure leaves
/// it exactly as it was (no handle created, nothing installed).
EFI_STATUS
InstallMany (State &S, EFI_HANDLE *Handle, const ProtocolPairs &Pairs)
{
  // Handle must point to a variable even when a new handle is wanted; it is the variable's value
  // that is null in that case.
  if (Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  HandleRecord *Record = nullptr;
  if (*Handle != nullptr) {
    Record = FindHandle (S, *Handle);
    if (Record == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }

  // This loop only reads. The installs further down have no failure path, so every reason to
  // refuse has to be found here.
  for (size_t Index = 0; Index < Pairs.size (); Index++) {
    const EFI_GUID &Guid      = *Pairs[Index].first;
    void           *Interface = Pairs[Index].second;
    if (GuidEqual (Guid, DevicePathProtocolGuid) && Interface != nullptr) {
      const size_t Size = DevicePathSize (Interface);
      if (Size == 0) {
        return EFI_INVALID_PARAMETER;
      }

      // The search covers all live handles, not just the target, so the same path bytes at another
      // address are refused too.
      if (DevicePathPresent (S, Interface, Size)) {
        return EFI_ALREADY_STARTED;
      }
    }

    if (Record != nullptr && FindProtocol (*Record, Guid) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }

    // Pairs of this request are not in the database yet, so FindProtocol cannot see a repeat among
    // them. For GUIDs A, B, A the third pair is refused when compared with the first.
    for (size_t Earlier = 0; Earlier < Index; Earlier++) {
      if (GuidEqual (*Pairs[Earlier].first, Guid)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }

  // Without this, an empty list with a null *Handle would create a handle that has no protocols.
  // An empty list succeeds and leaves *Handle as it was.
  if (Pairs.empty ()) {
    return EFI_SUCCESS;
  }

  if (Record == nullptr) {
    Record  = NewHandle (S);
    *Handle = Record;
  }

  for (const auto &Pair : Pairs) {
    AddProtocol (S, *Record, *Pair.first, Pair.second);
  }

  return EFI_SUCCESS;
}

/// Works on a copy of the handle's list and commits only if every pair matched.
EFI_STATUS
UninstallMany (State &S, EFI_HANDLE Handle, const ProtocolPairs &Pairs)
{
  HandleRecord *Record = FindHandle (S, Handle);
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  std::vector<ProtocolEntry> Remaining = Record->Protocols;
  for (const auto &Pair : Pairs) {
    // GUID and interface must both match. A pair listed twice fails the second time, because its
    // entry has already been erased from Remaining.
    auto It = std::find_if (Remaining.begin (), Remaining.end (), [&] (const ProtocolEntry &Entry) {
      return GuidEqual (Entry.Guid, *Pair.first) && Entry.Interface == Pair.second;
    });
    if (It == Remaining.end ()) {
      return EFI_INVALID_PARAMETER;
    }

    Remaining.erase (It);
  }

  // From here nothing can fail. If the list is now empty the handle goes as well, and later
  // lookups of it find nothing.
  Record->Protocols = std::move (Remaining);
  DropIfEmpty (S, Record);
  return EFI_SUCCESS;
}

// Reads GUID and interface in turn until a null GUID, which has no interface after it. The caller
// must supply that terminator, or the loop reads past the arguments. The GUIDs are kept as
// pointers, so they must stay valid while the pairs are in use.
ProtocolPairs
ReadPairs (__builtin_ms_va_list &Args)
{
  ProtocolPairs Pairs;
  for (;;) {
    EFI_GUID *Guid = __builtin_va_arg(Args, EFI_GUID *);
    if (Guid == nullptr) {
      return Pairs;
    }

    void *Interface = __builtin_va_arg(Args, void *);
    Pairs.push_back ({ Guid, Interface });
  }
}

EFI_STATUS EFIAPI
BsInstallProtocolInterface (EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType, VOID *Interface)
{
  const char *Name = "InstallProtocolInterface";
  State      &S    = Live (Name);
  // The countdown is consulted before the arguments are checked, so a call that would be refused
  // anyway still counts. InstallMultipleProtocolInterfaces shares it: armed with 2, it fails the
  // second call of either kind.
  if (S.FailInstall.Hit ()) {
    return Log (S, Name, S.FailInstall.Status);
  }

  return Log (S, Name, InstallOne (S, Handle, Protocol, InterfaceType, Interface));
}

EFI_STATUS EFIAPI
BsUninstallProtocolInterface (EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface)
{
  const char   *Name   = "UninstallProtocolInterface";
  State        &S      = Live (Name);
  HandleRecord *Record = FindHandle (S, Handle);
  if (Record == nullptr || Protocol == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  ProtocolEntry *Entry = FindProtocol (*Record, *Protocol);
  // A GUID that is absent and one installed with another interface give the same status.
  // UninstallMany reports EFI_INVALID_PARAMETER for both instead.
  if (Entry == nullptr || Entry->Interface != Interface) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  // Turns the entry's address into an index, and that into the iterator erase needs. Entry must
  // not be used afterwards.
  Record->Protocols.erase (Record->Protocols.begin () + (Entry - Record->Protocols.data ()));
  DropIfEmpty (S, Record);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI
BsHandleProtocol (EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface)
{
  const char *Name = "HandleProtocol";
  State      &S    = Live (Name);
  if (Protocol == nullptr || Interface == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  *Interface           = nullptr;
  // The output has just been cleared, so a caller that ignores a failure status finds null and not
  // an old pointer.
  HandleRecord *Record = FindHandle (S, Handle);
  if (Record == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  ProtocolEntry *Entry = FindProtocol (*Record, *Protocol);
  if (Entry == nullptr) {
    return Log (S, Name, EFI_UNSUPPORTED);
  }

  *Interface = Entry->Interface;
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI
BsLocateHandleBuffer (EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *, UINTN *NoHandles, EFI_HANDLE **Buffer)
{
  const char *Name = "LocateHandleBuffer";
  State      &S    = Live (Name);
  if (NoHandles == nullptr || Buffer == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  *NoHandles = 0;
  *Buffer    = nullptr;
  std::vector<EFI_HANDLE> Found;
  if (SearchType == AllHandles) {
    // Gives every live handle in creation order and does not look at Protocol, which may be null
    // here.
    Found.assign (S.LiveHandles.begin (), S.LiveHandles.end ());
  } else if (SearchType == ByProtocol) {
    if (Protocol == nullptr) {
      return Log (S, Name, EFI_INVALID_PARAMETER);
    }

    Found = HandlesByProtocol (S, *Protocol);
  } else if (SearchType == ByRegisterNotify) {
    return Log (S, Name, EFI_UNSUPPORTED);  // no notify can have been registered
  } else {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  if (Found.empty ()) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  // PoolAllocate leaves the allocation countdown to its callers, so it is consulted here. Searches
  // that are refused or find nothing have already returned and do not use it up.
  if (S.FailAllocation.Hit ()) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  void            *Block  = nullptr;
  // The array is a block from the machine's pool, separate from the database, so later installs
  // and removals do not change it. Three handles of 8 bytes take 24 bytes.
  const EFI_STATUS Status = PoolAllocate (S, EfiBootServicesData, Found.size () * sizeof (EFI_HANDLE), &Block);
  if (EFI_ERROR (Status)) {
    return Log (S, Name, Status);
  }

  std::memcpy (Block, Found.data (), Found.size () * sizeof (EFI_HANDLE));
  *Buffer    = static_cast<EFI_HANDLE *> (Block);
  *NoHandles = Found.size ();
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI
BsLocateProtocol (EFI_GUID *Protocol, VOID *, VOID **Interface)
{
  const char *Name = "LocateProtocol";
  State      &S    = Live (Name);
  // A forced failure comes before the argument checks, so Interface may still be null here and is
  // tested before it is cleared.
  if (S.FailLocate.Hit ()) {
    if (Interface != nullptr) {
      *Interface = nullptr;
    }

    return Log (S, Name, S.FailLocate.Status);
  }

  if (Protocol == nullptr || Interface == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  *Interface                            = nullptr;
  // The first handle holds the interface that was installed earliest. It is in the list because it
  // carries the GUID, so the FindProtocol call below cannot return null.
  const std::vector<EFI_HANDLE> Handles = HandlesByProtocol (S, *Protocol);
  if (Handles.empty ()) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  *Interface = FindProtocol (*static_cast<HandleRecord *> (Handles.front ()), *Protocol)->Interface;
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI
BsInstallMultipleProtocolInterfaces (EFI_HANDLE *Handle, ...)
{
  const char          *Name = "InstallMultipleProtocolInterfaces";
  State               &S    = Live (Name);
  // EFIAPI functions use the Microsoft calling convention, so the matching list type and macros
  // are needed to read the arguments correctly.
  __builtin_ms_va_list Args;
  __builtin_ms_va_start (Args, Handle);
  const ProtocolPairs Pairs = ReadPairs (Args);
  __builtin_ms_va_end (Args);

  // One call counts as one event however many pairs it carries, and a forced failure installs none
  // of them.
  if (S.FailInstall.Hit ()) {
    return Log (S, Name, S.FailInstall.Status);
  }

  return Log (S, Name, InstallMany (S, Handle, Pairs));
}

EFI_STATUS EFIAPI
BsUninstallMultipleProtocolInterfaces (EFI_HANDLE Handle, ...)
{
  const char          *Name = "UninstallMultipleProtocolInterfaces";
  State               &S    = Live (Name);
  __builtin_ms_va_list Args;
  __builtin_ms_va_start (Args, Handle);
  const ProtocolPairs Pairs = ReadPairs (Args);
  __builtin_ms_va_end (Args);

  // No countdown applies to removal; the status depends only on the handle and the pairs.
  return Log (S, Name, UninstallMany (S, Handle, Pairs));
}

}  // namespace

void
InstallHandleServices (EFI_BOOT_SERVICES &Bs)
{
  Bs.InstallProtocolInterface            = BsInstallProtocolInterface;
  Bs.UninstallProtocolInterface          = BsUninstallProtocolInterface;
  Bs.HandleProtocol                      = BsHandleProtocol;
  Bs.LocateHandleBuffer                  = BsLocateHandleBuffer;
  Bs.LocateProtocol                      = BsLocateProtocol;
  Bs.InstallMultipleProtocolInterfaces   = BsInstallMultipleProtocolInterfaces;
  Bs.UninstallMultipleProtocolInterfaces = BsUninstallMultipleProtocolInterfaces;
}

// Adds an interface directly, with no entry in the call log and no countdown consulted. Misuse
// stops the process where a boot service would return a status. Device paths are not checked for
// form or duplicates, and a null Handle makes a new one.
EFI_HANDLE
EmuMachine::InstallProtocol (EFI_HANDLE Handle, const EFI_GUID &Guid, void *Interface)
{
  HandleRecord *Record = nullptr;
  if (Handle == nullptr) {
    Record = NewHandle (*S_);
  } else {
    Record = FindHandle (*S_, Handle);
    if (Record == nullptr) {
      std::fprintf (stderr, "EmuMachine::InstallProtocol: %p is not a live handle\n", Handle);
      std::abort ();
    }

    if (FindProtocol (*Record, Guid) != nullptr) {
      std::fprintf (stderr, "EmuMachine::InstallProtocol: the GUID is already on handle %p\n", Handle);
      std::abort ();
    }
  }

  AddProtocol (*S_, *Record, Guid, Interface);
  return Record;
}

std::vector<EFI_HANDLE>
EmuMachine::HandlesWith (const EFI_GUID &Guid) const
{
  return HandlesByProtocol (*S_, Guid);
}

// Null can mean a handle that is not live, a missing GUID or an interface installed as null.
// HandlesWith tells the last case from the others.
void *
EmuMachine::InterfaceOn (EFI_HANDLE Handle, const EFI_GUID &Guid) const
{
  HandleRecord *Record = FindHandle (*S_, Handle);
  if (Record == nullptr) {
    return nullptr;
  }

  ProtocolEntry *Entry = FindProtocol (*Record, Guid);
  return Entry == nullptr ? nullptr : Entry->Interface;
}

// A handle that has left the database counts as 0, so this can be asked after an uninstall without
// keeping track of whether the handle went.
size_t
EmuMachine::ProtocolCount (EFI_HANDLE Handle) const
{
  HandleRecord *Record = FindHandle (*S_, Handle);
  return Record == nullptr ? 0 : Record->Protocols.size ();
}

// Includes the image handle that the machine's constructor creates, so tests should compare with
// an earlier count and not with zero.
size_t
EmuMachine::HandleCount () const
{
  return S_->LiveHandles.size ();
}

}  // namespace Emu
