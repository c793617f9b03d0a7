/** @file
  The emulated machine: firmware tables, boot and runtime services, handle
  database, memory accounting, port bus, MMIO space and debug sink.

  Everything that touches the machine's private state lives in this one
  translation unit, so the state's layout stays private to it. The table
  functions are free EFIAPI functions with the exact typedef'd signatures;
  they reach the state of the current machine.
**/
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <EmuPlatform.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE  0x100000
#endif

namespace Emu {

namespace {

struct ProtocolEntry {
  EFI_GUID    Guid;
  void        *Interface;
  uint64_t    Seq;           // installation order across the database
};

struct HandleRecord {
  std::vector<ProtocolEntry>    Protocols;
};

struct MemoryBlock {
  Allocation    Info;
  uint64_t      Seq;
};

/// Fails the N-th event counted from arming; one shot.
struct Countdown {
  unsigned      Left = 0;
  EFI_STATUS    Status = EFI_SUCCESS;

  void Arm (unsigned N, EFI_STATUS S)
  {
    Left   = N;
    Status = S;
  }

  bool Hit ()
  {
    if (Left == 0) {
      return false;
    }

    return --Left == 0;
  }
};

struct PortRange {
  uint16_t      First;
  uint16_t      Last;
  PortDevice    *Device;
};

// Larger requests answer EFI_OUT_OF_RESOURCES instead of exhausting the host.
constexpr size_t   kMaxPoolBytes = size_t (1) << 30;
constexpr uint64_t kMaxPages = (uint64_t (1) << 30) / EFI_PAGE_SIZE;
// Fresh memory is not zero on real firmware; a pattern catches reliance on it.
constexpr uint8_t  kFreshMemoryFill = 0xAF;
constexpr uint64_t kUserSpaceTop = 0x00007FFFFFFFF000ULL;
constexpr uint64_t kLowestMapping = 0x10000;
constexpr size_t   kMaxDevicePathBytes = 0x10000;
constexpr size_t   kMaxResetDataBytes = 0x1000;
constexpr uint32_t kFirmwareRevision = 0x00010000;
constexpr uint32_t kDxeServicesRevision = (1 << 16) | 80;

CHAR16 gFirmwareVendor[] = u"Emulated platform";

}  // namespace

struct EmuMachine::State {
  EFI_SYSTEM_TABLE        System = {};
  EFI_BOOT_SERVICES       Boot = {};
  EFI_RUNTIME_SERVICES    Runtime = {};
  std::vector<EFI_CONFIGURATION_TABLE>    Config;
  std::vector<std::unique_ptr<uint64_t[]>> HobCopies;
  DXE_SERVICES            Dxe = {};
  bool                    DxeInstalled = false;

  // Every handle ever made stays allocated until the machine goes, so a
  // stale handle never aliases a new one.
  std::vector<std::unique_ptr<HandleRecord>> HandleStore;
  std::vector<HandleRecord *>  LiveHandles;      // creation order
  uint64_t                NextProtocolSeq = 1;
  EFI_HANDLE              Image = nullptr;
  alignas (8) uint8_t     LoadedImageBlock[256] = {};

  std::map<uintptr_t, MemoryBlock>  Memory;
  uint64_t                NextMemorySeq = 1;
  Countdown               FailAllocation;
  Countdown               FailInstall;
  Countdown               FailLocate;
  Countdown               FailFree;

  std::vector<ServiceCall>  Calls;
  std::vector<std::string>  Unsupported;
  std::vector<ResetCall>    Resets;
  EFI_TPL                 Tpl = TPL_APPLICATION;

  Cmos                    CmosDev;
  Uart16550               Com1Dev { 0x3F8 };
  Uart16550               Com2Dev { 0x2F8 };
  SuperIo                 SioDev;
  PmTimer                 TimerDev;
  Cpu                     Processor;
  std::vector<PortRange>  Ports;
  std::vector<PortAccess> PortLog;

  std::map<uint64_t, uint8_t>        Mmio;
  std::vector<EmuMachine::MmioAccess> MmioLog;

  DebugSinkInterface      Sink = {};
  bool                    SinkInstalled = false;
  uint32_t                SinkMask = 0;
  std::vector<DebugSinkRecord>        SinkWrites;
  std::vector<uint64_t>               SinkMaskQueries;
  std::vector<EmuMachine::SinkReport> SinkReports;
};

namespace {

using State = EmuMachine::State;

EmuMachine  *gCurrent = nullptr;
State       *gState = nullptr;

State &Live (const char *Who)
{
  if (gState == nullptr) {
    std::fprintf (stderr, "EmuMachine: %s called with no live machine\n", Who);
    std::abort ();
  }

  return *gState;
}

EFI_STATUS Log (State &S, const char *Name, EFI_STATUS Status)
{
  S.Calls.push_back ({ Name, Status });
  return Status;
}

/// Logs a service the machine does not model.
EFI_STATUS Unmodelled (State &S, const char *Name, EFI_STATUS Status = EFI_UNSUPPORTED)
{
  if (std::find (S.Unsupported.begin (), S.Unsupported.end (), Name) == S.Unsupported.end ()) {
    S.Unsupported.push_back (Name);
  }

  return Log (S, Name, Status);
}

uint32_t Crc32 (const void *Data, size_t Size)
{
  const uint8_t *Bytes = static_cast<const uint8_t *>(Data);
  uint32_t Crc = 0xFFFFFFFF;
  for (size_t Index = 0; Index < Size; Index++) {
    Crc ^= Bytes[Index];
    for (int Bit = 0; Bit < 8; Bit++) {
      Crc = (Crc >> 1) ^ (0xEDB88320U & (0U - (Crc & 1)));
    }
  }

  return ~Crc;
}

template <typename Table>
void SealHeader (Table &T)
{
  T.Hdr.CRC32 = 0;
  T.Hdr.CRC32 = Crc32 (&T, sizeof (T));
}

//
// Configuration table.
//
void SyncConfig (State &S)
{
  S.System.NumberOfTableEntries = S.Config.size ();
  S.System.ConfigurationTable   = S.Config.empty () ? nullptr : S.Config.data ();
  SealHeader (S.System);
}

void SetConfig (State &S, const EFI_GUID &Guid, void *Table)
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

bool RemoveConfig (State &S, const EFI_GUID &Guid)
{
  for (auto It = S.Config.begin (); It != S.Config.end (); ++It) {
    if (GuidEqual (It->VendorGuid, Guid)) {
      S.Config.erase (It);
      SyncConfig (S);
      return true;
    }
  }

  return false;
}

//
// Handle database.
//
HandleRecord *FindHandle (const State &S, EFI_HANDLE Handle)
{
  for (HandleRecord *Record : S.LiveHandles) {
    if (Record == Handle) {
      return Record;
    }
  }

  return nullptr;
}

ProtocolEntry *FindProtocol (HandleRecord &Record, const EFI_GUID &Guid)
{
  for (ProtocolEntry &Entry : Record.Protocols) {
    if (GuidEqual (Entry.Guid, Guid)) {
      return &Entry;
    }
  }

  return nullptr;
}

HandleRecord *NewHandle (State &S)
{
  S.HandleStore.push_back (std::make_unique<HandleRecord>());
  HandleRecord *Record = S.HandleStore.back ().get ();
  S.LiveHandles.push_back (Record);
  return Record;
}

void AddProtocol (State &S, HandleRecord &Record, const EFI_GUID &Guid, void *Interface)
{
  Record.Protocols.push_back ({ Guid, Interface, S.NextProtocolSeq++ });
}

/// A handle with no protocols left leaves the database.
void DropIfEmpty (State &S, HandleRecord *Record)
{
  if (Record->Protocols.empty ()) {
    S.LiveHandles.erase (std::find (S.LiveHandles.begin (), S.LiveHandles.end (), Record));
  }
}

/// Handles carrying Guid, in the order their Guid interfaces were installed.
std::vector<EFI_HANDLE> HandlesByProtocol (const State &S, const EFI_GUID &Guid)
{
  std::vector<std::pair<uint64_t, EFI_HANDLE>> Found;
  for (HandleRecord *Record : S.LiveHandles) {
    for (const ProtocolEntry &Entry : Record->Protocols) {
      if (GuidEqual (Entry.Guid, Guid)) {
        Found.push_back ({ Entry.Seq, Record });
      }
    }
  }

  std::sort (Found.begin (), Found.end (), [](const auto &A, const auto &B) { return A.first < B.first; });
  std::vector<EFI_HANDLE> Handles;
  for (const auto &Item : Found) {
    Handles.push_back (Item.second);
  }

  return Handles;
}

/// Byte size of a device path up to and including its end node, or 0 when
/// the path is malformed.
size_t DevicePathSize (const void *Path)
{
  const uint8_t *Node = static_cast<const uint8_t *>(Path);
  size_t Total = 0;
  for (;;) {
    const size_t Length = Node[2] | (static_cast<size_t>(Node[3]) << 8);
    if (Length < sizeof (EFI_DEVICE_PATH_PROTOCOL) || Total + Length > kMaxDevicePathBytes) {
      return 0;
    }

    Total += Length;
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return Total;
    }

    Node += Length;
  }
}

bool DevicePathPresent (const State &S, const void *Path, size_t Size)
{
  for (HandleRecord *Record : S.LiveHandles) {
    for (const ProtocolEntry &Entry : Record->Protocols) {
      if (!GuidEqual (Entry.Guid, DevicePathProtocolGuid) || Entry.Interface == nullptr) {
        continue;
      }

      if (DevicePathSize (Entry.Interface) == Size && std::memcmp (Entry.Interface, Path, Size) == 0) {
        return true;
      }
    }
  }

  return false;
}

using ProtocolPairs = std::vector<std::pair<EFI_GUID *, void *>>;

EFI_STATUS InstallOne (State &S, EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType, void *Interface)
{
  if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }

  HandleRecord *Record = nullptr;
  if (*Handle != nullptr) {
    Record = FindHandle (S, *Handle);
    if (Record == nullptr || FindProtocol (*Record, *Protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    Record = NewHandle (S);
    *Handle = Record;
  }

  AddProtocol (S, *Record, *Protocol, Interface);
  return EFI_SUCCESS;
}

/// Validates every pair before touching the database, so a failure leaves
/// it exactly as it was (no handle created, nothing installed).
EFI_STATUS InstallMany (State &S, EFI_HANDLE *Handle, const ProtocolPairs &Pairs)
{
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

  for (size_t Index = 0; Index < Pairs.size (); Index++) {
    const EFI_GUID &Guid = *Pairs[Index].first;
    void *Interface = Pairs[Index].second;
    if (GuidEqual (Guid, DevicePathProtocolGuid) && Interface != nullptr) {
      const size_t Size = DevicePathSize (Interface);
      if (Size == 0) {
        return EFI_INVALID_PARAMETER;
      }

      if (DevicePathPresent (S, Interface, Size)) {
        return EFI_ALREADY_STARTED;
      }
    }

    if (Record != nullptr && FindProtocol (*Record, Guid) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }

    for (size_t Earlier = 0; Earlier < Index; Earlier++) {
      if (GuidEqual (*Pairs[Earlier].first, Guid)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }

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
EFI_STATUS UninstallMany (State &S, EFI_HANDLE Handle, const ProtocolPairs &Pairs)
{
  HandleRecord *Record = FindHandle (S, Handle);
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  std::vector<ProtocolEntry> Remaining = Record->Protocols;
  for (const auto &Pair : Pairs) {
    auto It = std::find_if (Remaining.begin (), Remaining.end (), [&](const ProtocolEntry &Entry) {
      return GuidEqual (Entry.Guid, *Pair.first) && Entry.Interface == Pair.second;
    });
    if (It == Remaining.end ()) {
      return EFI_INVALID_PARAMETER;
    }

    Remaining.erase (It);
  }

  Record->Protocols = std::move (Remaining);
  DropIfEmpty (S, Record);
  return EFI_SUCCESS;
}

ProtocolPairs ReadPairs (__builtin_ms_va_list &Args)
{
  ProtocolPairs Pairs;
  for (;;) {
    EFI_GUID *Guid = __builtin_va_arg (Args, EFI_GUID *);
    if (Guid == nullptr) {
      return Pairs;
    }

    void *Interface = __builtin_va_arg (Args, void *);
    Pairs.push_back ({ Guid, Interface });
  }
}

//
// Memory.
//
bool ValidMemoryType (EFI_MEMORY_TYPE Type)
{
  if (Type >= 0x70000000U) {
    return true;   // OEM and OS ranges
  }

  return Type < EfiMaxMemoryType && Type != EfiConventionalMemory && Type != EfiPersistentMemory;
}

void Track (State &S, void *Address, size_t Size, EFI_MEMORY_TYPE Type, bool IsPages)
{
  S.Memory[reinterpret_cast<uintptr_t>(Address)] = { { Address, Size, Type, IsPages }, S.NextMemorySeq++ };
}

/// A pool block; callers have already consulted the allocation countdown.
EFI_STATUS PoolAllocate (State &S, EFI_MEMORY_TYPE Type, size_t Size, void **Buffer)
{
  if (Size > kMaxPoolBytes) {
    return EFI_OUT_OF_RESOURCES;
  }

  // Size 0 still gets a unique, non-null block.
  void *Block = std::malloc (Size == 0 ? 1 : Size);
  if (Block == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  std::memset (Block, kFreshMemoryFill, Size);
  Track (S, Block, Size, Type, false);
  *Buffer = Block;
  return EFI_SUCCESS;
}

void *TryMap (void *Hint, size_t Size, int ExtraFlags)
{
  void *Address = mmap (Hint, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | ExtraFlags, -1, 0);
  return Address == MAP_FAILED ? nullptr : Address;
}

/// Maps Size bytes lying entirely at or below Limit (inclusive).
void *MapAtOrBelow (size_t Size, uint64_t Limit)
{
  if (Limit >= kUserSpaceTop) {
    return TryMap (nullptr, Size, 0);
  }

  if (Size - 1 > Limit) {
    return nullptr;
  }

  auto Fits = [&](void *Address) { return reinterpret_cast<uint64_t>(Address) + Size - 1 <= Limit; };

  void *Address = TryMap (nullptr, Size, MAP_32BIT);
  if (Address != nullptr) {
    if (Fits (Address)) {
      return Address;
    }

    munmap (Address, Size);
  }

  // Walk hints downward from the highest start that fits.
  const uint64_t Top = (Limit - (Size - 1)) & ~static_cast<uint64_t>(EFI_PAGE_SIZE - 1);
  if (Top < kLowestMapping) {
    return nullptr;
  }

  const uint64_t MinStep = (Size + 0xFFFF) & ~0xFFFFULL;
  const uint64_t SpreadStep = (((Top - kLowestMapping) / 4096) + EFI_PAGE_SIZE - 1) & ~static_cast<uint64_t>(EFI_PAGE_SIZE - 1);
  const uint64_t Step = std::max (MinStep, SpreadStep);
  for (uint64_t Hint = Top;; Hint -= Step) {
    Address = TryMap (reinterpret_cast<void *>(Hint), Size, MAP_FIXED_NOREPLACE);
    if (Address != nullptr) {
      if (reinterpret_cast<uint64_t>(Address) == Hint) {
        return Address;
      }

      munmap (Address, Size);   // a kernel that took the flag as a mere hint
    }

    if (Hint < kLowestMapping + Step) {
      return nullptr;
    }
  }
}

void ReleaseBlock (const Allocation &Block)
{
  if (Block.IsPages) {
    munmap (Block.Address, Block.Size);
  } else {
    std::free (Block.Address);
  }
}

//
// Boot services: modelled ones first, then the unmodelled.
//
EFI_STATUS EFIAPI BsAllocatePages (EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory)
{
  const char *Name = "AllocatePages";
  State &S = Live (Name);
  if (S.FailAllocation.Hit ()) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  if (Memory == nullptr || Type >= MaxAllocateType || !ValidMemoryType (MemoryType) || Pages == 0) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  if (Type == AllocateAddress) {
    return Log (S, Name, EFI_UNSUPPORTED);
  }

  if (Pages > kMaxPages) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  const size_t Size = static_cast<size_t>(EFI_PAGES_TO_SIZE (Pages));
  void *Address = MapAtOrBelow (Size, Type == AllocateMaxAddress ? *Memory : MAX_UINT64);
  if (Address == nullptr) {
    return Log (S, Name, Type == AllocateMaxAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES);
  }

  std::memset (Address, kFreshMemoryFill, Size);
  Track (S, Address, Size, MemoryType, true);
  *Memory = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(Address);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI BsFreePages (EFI_PHYSICAL_ADDRESS Memory, UINTN Pages)
{
  const char *Name = "FreePages";
  State &S = Live (Name);
  if (S.FailFree.Hit ()) {
    return Log (S, Name, S.FailFree.Status);
  }

  auto It = S.Memory.find (static_cast<uintptr_t>(Memory));
  if (It == S.Memory.end () || !It->second.Info.IsPages) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  if (It->second.Info.Size != EFI_PAGES_TO_SIZE (Pages)) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  ReleaseBlock (It->second.Info);
  S.Memory.erase (It);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI BsAllocatePool (EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer)
{
  const char *Name = "AllocatePool";
  State &S = Live (Name);
  if (S.FailAllocation.Hit ()) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  if (Buffer == nullptr || !ValidMemoryType (PoolType)) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  return Log (S, Name, PoolAllocate (S, PoolType, Size, Buffer));
}

EFI_STATUS EFIAPI BsFreePool (VOID *Buffer)
{
  const char *Name = "FreePool";
  State &S = Live (Name);
  if (S.FailFree.Hit ()) {
    return Log (S, Name, S.FailFree.Status);
  }

  auto It = S.Memory.find (reinterpret_cast<uintptr_t>(Buffer));
  if (Buffer == nullptr || It == S.Memory.end () || It->second.Info.IsPages) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  ReleaseBlock (It->second.Info);
  S.Memory.erase (It);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI BsInstallProtocolInterface (EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType, VOID *Interface)
{
  const char *Name = "InstallProtocolInterface";
  State &S = Live (Name);
  if (S.FailInstall.Hit ()) {
    return Log (S, Name, S.FailInstall.Status);
  }

  return Log (S, Name, InstallOne (S, Handle, Protocol, InterfaceType, Interface));
}

EFI_STATUS EFIAPI BsUninstallProtocolInterface (EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface)
{
  const char *Name = "UninstallProtocolInterface";
  State &S = Live (Name);
  HandleRecord *Record = FindHandle (S, Handle);
  if (Record == nullptr || Protocol == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  ProtocolEntry *Entry = FindProtocol (*Record, *Protocol);
  if (Entry == nullptr || Entry->Interface != Interface) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  Record->Protocols.erase (Record->Protocols.begin () + (Entry - Record->Protocols.data ()));
  DropIfEmpty (S, Record);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI BsHandleProtocol (EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface)
{
  const char *Name = "HandleProtocol";
  State &S = Live (Name);
  if (Protocol == nullptr || Interface == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  *Interface = nullptr;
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

EFI_STATUS EFIAPI BsInstallConfigurationTable (EFI_GUID *Guid, VOID *Table)
{
  const char *Name = "InstallConfigurationTable";
  State &S = Live (Name);
  if (Guid == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  if (Table == nullptr) {
    return Log (S, Name, RemoveConfig (S, *Guid) ? EFI_SUCCESS : EFI_NOT_FOUND);
  }

  SetConfig (S, *Guid, Table);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI BsLocateHandleBuffer (EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *, UINTN *NoHandles, EFI_HANDLE **Buffer)
{
  const char *Name = "LocateHandleBuffer";
  State &S = Live (Name);
  if (NoHandles == nullptr || Buffer == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  *NoHandles = 0;
  *Buffer    = nullptr;
  std::vector<EFI_HANDLE> Found;
  if (SearchType == AllHandles) {
    Found.assign (S.LiveHandles.begin (), S.LiveHandles.end ());
  } else if (SearchType == ByProtocol) {
    if (Protocol == nullptr) {
      return Log (S, Name, EFI_INVALID_PARAMETER);
    }

    Found = HandlesByProtocol (S, *Protocol);
  } else if (SearchType == ByRegisterNotify) {
    return Log (S, Name, EFI_UNSUPPORTED);   // no notify can have been registered
  } else {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  if (Found.empty ()) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  if (S.FailAllocation.Hit ()) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  void *Block = nullptr;
  const EFI_STATUS Status = PoolAllocate (S, EfiBootServicesData, Found.size () * sizeof (EFI_HANDLE), &Block);
  if (EFI_ERROR (Status)) {
    return Log (S, Name, Status);
  }

  std::memcpy (Block, Found.data (), Found.size () * sizeof (EFI_HANDLE));
  *Buffer    = static_cast<EFI_HANDLE *>(Block);
  *NoHandles = Found.size ();
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI BsLocateProtocol (EFI_GUID *Protocol, VOID *, VOID **Interface)
{
  const char *Name = "LocateProtocol";
  State &S = Live (Name);
  if (S.FailLocate.Hit ()) {
    if (Interface != nullptr) {
      *Interface = nullptr;
    }

    return Log (S, Name, S.FailLocate.Status);
  }

  if (Protocol == nullptr || Interface == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  *Interface = nullptr;
  const std::vector<EFI_HANDLE> Handles = HandlesByProtocol (S, *Protocol);
  if (Handles.empty ()) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  *Interface = FindProtocol (*static_cast<HandleRecord *>(Handles.front ()), *Protocol)->Interface;
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI BsInstallMultipleProtocolInterfaces (EFI_HANDLE *Handle, ...)
{
  const char *Name = "InstallMultipleProtocolInterfaces";
  State &S = Live (Name);
  __builtin_ms_va_list Args;
  __builtin_ms_va_start (Args, Handle);
  const ProtocolPairs Pairs = ReadPairs (Args);
  __builtin_ms_va_end (Args);

  if (S.FailInstall.Hit ()) {
    return Log (S, Name, S.FailInstall.Status);
  }

  return Log (S, Name, InstallMany (S, Handle, Pairs));
}

EFI_STATUS EFIAPI BsUninstallMultipleProtocolInterfaces (EFI_HANDLE Handle, ...)
{
  const char *Name = "UninstallMultipleProtocolInterfaces";
  State &S = Live (Name);
  __builtin_ms_va_list Args;
  __builtin_ms_va_start (Args, Handle);
  const ProtocolPairs Pairs = ReadPairs (Args);
  __builtin_ms_va_end (Args);

  return Log (S, Name, UninstallMany (S, Handle, Pairs));
}

// Plain memory operations: every firmware performs them, so they are modelled.
VOID EFIAPI BsCopyMem (VOID *Destination, VOID *Source, UINTN Length)
{
  State &S = Live ("CopyMem");
  if (Length != 0) {
    std::memmove (Destination, Source, Length);
  }

  Log (S, "CopyMem", EFI_SUCCESS);
}

VOID EFIAPI BsSetMem (VOID *Buffer, UINTN Size, UINT8 Value)
{
  State &S = Live ("SetMem");
  if (Size != 0) {
    std::memset (Buffer, Value, Size);
  }

  Log (S, "SetMem", EFI_SUCCESS);
}

// TPL is tracked so RaiseTPL answers a plausible old level, but no
// interrupt or event model stands behind it.
EFI_TPL EFIAPI BsRaiseTPL (EFI_TPL NewTpl)
{
  State &S = Live ("RaiseTPL");
  const EFI_TPL Old = S.Tpl;
  S.Tpl = NewTpl;
  Unmodelled (S, "RaiseTPL", EFI_SUCCESS);
  return Old;
}

VOID EFIAPI BsRestoreTPL (EFI_TPL OldTpl)
{
  State &S = Live ("RestoreTPL");
  S.Tpl = OldTpl;
  Unmodelled (S, "RestoreTPL", EFI_SUCCESS);
}

#define EMU_UNMODELLED(Name)  return Unmodelled (Live (#Name), #Name)

EFI_STATUS EFIAPI BsGetMemoryMap (UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) { EMU_UNMODELLED (GetMemoryMap); }
EFI_STATUS EFIAPI BsCreateEvent (UINT32, EFI_TPL, EFI_EVENT_NOTIFY, VOID *, EFI_EVENT *) { EMU_UNMODELLED (CreateEvent); }
EFI_STATUS EFIAPI BsSetTimer (EFI_EVENT, EFI_TIMER_DELAY, UINT64) { EMU_UNMODELLED (SetTimer); }
EFI_STATUS EFIAPI BsWaitForEvent (UINTN, EFI_EVENT *, UINTN *) { EMU_UNMODELLED (WaitForEvent); }
EFI_STATUS EFIAPI BsSignalEvent (EFI_EVENT) { EMU_UNMODELLED (SignalEvent); }
EFI_STATUS EFIAPI BsCloseEvent (EFI_EVENT) { EMU_UNMODELLED (CloseEvent); }
EFI_STATUS EFIAPI BsCheckEvent (EFI_EVENT) { EMU_UNMODELLED (CheckEvent); }
EFI_STATUS EFIAPI BsReinstallProtocolInterface (EFI_HANDLE, EFI_GUID *, VOID *, VOID *) { EMU_UNMODELLED (ReinstallProtocolInterface); }
EFI_STATUS EFIAPI BsRegisterProtocolNotify (EFI_GUID *, EFI_EVENT, VOID **) { EMU_UNMODELLED (RegisterProtocolNotify); }
EFI_STATUS EFIAPI BsLocateHandle (EFI_LOCATE_SEARCH_TYPE, EFI_GUID *, VOID *, UINTN *, EFI_HANDLE *) { EMU_UNMODELLED (LocateHandle); }
EFI_STATUS EFIAPI BsLocateDevicePath (EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **, EFI_HANDLE *) { EMU_UNMODELLED (LocateDevicePath); }
EFI_STATUS EFIAPI BsLoadImage (BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *) { EMU_UNMODELLED (LoadImage); }
EFI_STATUS EFIAPI BsStartImage (EFI_HANDLE, UINTN *, CHAR16 **) { EMU_UNMODELLED (StartImage); }
EFI_STATUS EFIAPI BsExit (EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *) { EMU_UNMODELLED (Exit); }
EFI_STATUS EFIAPI BsUnloadImage (EFI_HANDLE) { EMU_UNMODELLED (UnloadImage); }
EFI_STATUS EFIAPI BsExitBootServices (EFI_HANDLE, UINTN) { EMU_UNMODELLED (ExitBootServices); }
EFI_STATUS EFIAPI BsGetNextMonotonicCount (UINT64 *) { EMU_UNMODELLED (GetNextMonotonicCount); }
EFI_STATUS EFIAPI BsStall (UINTN) { EMU_UNMODELLED (Stall); }
EFI_STATUS EFIAPI BsSetWatchdogTimer (UINTN, UINT64, UINTN, CHAR16 *) { EMU_UNMODELLED (SetWatchdogTimer); }
EFI_STATUS EFIAPI BsConnectController (EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) { EMU_UNMODELLED (ConnectController); }
EFI_STATUS EFIAPI BsDisconnectController (EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) { EMU_UNMODELLED (DisconnectController); }
EFI_STATUS EFIAPI BsOpenProtocol (EFI_HANDLE, EFI_GUID *, VOID **, EFI_HANDLE, EFI_HANDLE, UINT32) { EMU_UNMODELLED (OpenProtocol); }
EFI_STATUS EFIAPI BsCloseProtocol (EFI_HANDLE, EFI_GUID *, EFI_HANDLE, EFI_HANDLE) { EMU_UNMODELLED (CloseProtocol); }
EFI_STATUS EFIAPI BsOpenProtocolInformation (EFI_HANDLE, EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **, UINTN *) { EMU_UNMODELLED (OpenProtocolInformation); }
EFI_STATUS EFIAPI BsProtocolsPerHandle (EFI_HANDLE, EFI_GUID ***, UINTN *) { EMU_UNMODELLED (ProtocolsPerHandle); }
EFI_STATUS EFIAPI BsCalculateCrc32 (VOID *, UINTN, UINT32 *) { EMU_UNMODELLED (CalculateCrc32); }
EFI_STATUS EFIAPI BsCreateEventEx (UINT32, EFI_TPL, EFI_EVENT_NOTIFY, CONST VOID *, CONST EFI_GUID *, EFI_EVENT *) { EMU_UNMODELLED (CreateEventEx); }

#undef EMU_UNMODELLED

//
// Runtime services.
//
VOID EFIAPI RtResetSystem (EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData)
{
  State &S = Live ("ResetSystem");
  ResetCall Call = { ResetType, ResetStatus, {} };
  if (ResetData != nullptr) {
    const uint8_t *Bytes = static_cast<const uint8_t *>(ResetData);
    Call.Data.assign (Bytes, Bytes + std::min<UINTN>(DataSize, kMaxResetDataBytes));
  }

  S.Resets.push_back (std::move (Call));
  Log (S, "ResetSystem", EFI_SUCCESS);
}

enum RuntimeSlot {
  RtGetTime, RtSetTime, RtGetWakeupTime, RtSetWakeupTime, RtSetVirtualAddressMap,
  RtConvertPointer, RtGetVariable, RtGetNextVariableName, RtSetVariable,
  RtGetNextHighMonotonicCount, RtUpdateCapsule, RtQueryCapsuleCapabilities,
  RtQueryVariableInfo
};

constexpr const char *kRuntimeNames[] = {
  "GetTime", "SetTime", "GetWakeupTime", "SetWakeupTime", "SetVirtualAddressMap",
  "ConvertPointer", "GetVariable", "GetNextVariableName", "SetVariable",
  "GetNextHighMonotonicCount", "UpdateCapsule", "QueryCapsuleCapabilities",
  "QueryVariableInfo"
};

template <RuntimeSlot Slot>
EFI_STATUS EFIAPI RtUnmodelled (VOID)
{
  return Unmodelled (Live (kRuntimeNames[Slot]), kRuntimeNames[Slot]);
}

//
// Debug sink.
//
VOID EFIAPI SinkWrite (CONST CHAR8 *Buffer, UINTN Length)
{
  State &S = Live ("debug sink Write");
  S.SinkWrites.push_back ({ Buffer == nullptr ? std::string () : std::string (Buffer, Length), Length });
}

EFI_STATUS EFIAPI SinkUnused (VOID)
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SinkReportCode (UINTN Code, UINT64 Datum)
{
  State &S = Live ("debug sink ReportCode");
  S.SinkReports.push_back ({ Code, Datum });
  return EFI_SUCCESS;
}

UINTN EFIAPI SinkGetLevelMask (UINTN Selector)
{
  State &S = Live ("debug sink GetLevelMask");
  S.SinkMaskQueries.push_back (Selector);
  return S.SinkMask;
}

void FillBootServices (EFI_BOOT_SERVICES &Bs, uint32_t Revision)
{
  Bs.Hdr.Signature  = EFI_BOOT_SERVICES_SIGNATURE;
  Bs.Hdr.Revision   = Revision;
  Bs.Hdr.HeaderSize = sizeof (EFI_BOOT_SERVICES);
  Bs.RaiseTPL                   = BsRaiseTPL;
  Bs.RestoreTPL                 = BsRestoreTPL;
  Bs.AllocatePages              = BsAllocatePages;
  Bs.FreePages                  = BsFreePages;
  Bs.GetMemoryMap               = BsGetMemoryMap;
  Bs.AllocatePool               = BsAllocatePool;
  Bs.FreePool                   = BsFreePool;
  Bs.CreateEvent                = BsCreateEvent;
  Bs.SetTimer                   = BsSetTimer;
  Bs.WaitForEvent               = BsWaitForEvent;
  Bs.SignalEvent                = BsSignalEvent;
  Bs.CloseEvent                 = BsCloseEvent;
  Bs.CheckEvent                 = BsCheckEvent;
  Bs.InstallProtocolInterface   = BsInstallProtocolInterface;
  Bs.ReinstallProtocolInterface = BsReinstallProtocolInterface;
  Bs.UninstallProtocolInterface = BsUninstallProtocolInterface;
  Bs.HandleProtocol             = BsHandleProtocol;
  Bs.Reserved                   = nullptr;   // stays empty on real firmware too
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
  Bs.LocateHandleBuffer         = BsLocateHandleBuffer;
  Bs.LocateProtocol             = BsLocateProtocol;
  Bs.InstallMultipleProtocolInterfaces   = BsInstallMultipleProtocolInterfaces;
  Bs.UninstallMultipleProtocolInterfaces = BsUninstallMultipleProtocolInterfaces;
  Bs.CalculateCrc32             = BsCalculateCrc32;
  Bs.CopyMem                    = BsCopyMem;
  Bs.SetMem                     = BsSetMem;
  Bs.CreateEventEx              = BsCreateEventEx;
  SealHeader (Bs);
}

void FillRuntimeServices (EFI_RUNTIME_SERVICES &Rt, uint32_t Revision)
{
  Rt.Hdr.Signature  = EFI_RUNTIME_SERVICES_SIGNATURE;
  Rt.Hdr.Revision   = Revision;
  Rt.Hdr.HeaderSize = sizeof (EFI_RUNTIME_SERVICES);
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
  SealHeader (Rt);
}

uint32_t WidthMask (uint8_t Width)
{
  return Width >= 4 ? 0xFFFFFFFFU : (1U << (8 * Width)) - 1;
}

void CheckPortWidth (const char *Who, uint8_t Width)
{
  if (Width != 1 && Width != 2 && Width != 4) {
    std::fprintf (stderr, "EmuMachine::%s: port access width %u is not 1, 2 or 4\n", Who, Width);
    std::abort ();
  }
}

void CheckMmioWidth (const char *Who, uint8_t Width)
{
  if (Width != 1 && Width != 2 && Width != 4 && Width != 8) {
    std::fprintf (stderr, "EmuMachine::%s: MMIO access width %u is not 1, 2, 4 or 8\n", Who, Width);
    std::abort ();
  }
}

PortDevice *DeviceAt (const State &S, uint16_t Port)
{
  // Later attachments shadow earlier ones.
  for (auto It = S.Ports.rbegin (); It != S.Ports.rend (); ++It) {
    if (Port >= It->First && Port <= It->Last) {
      return It->Device;
    }
  }

  return nullptr;
}

}  // namespace

//
// Lifetime.
//
EmuMachine::EmuMachine (uint32_t SystemTableRevision) : S_ (std::make_unique<State>())
{
  if (gCurrent != nullptr) {
    std::fprintf (stderr, "EmuMachine: another machine is still alive; only one may exist at a time\n");
    std::abort ();
  }

  State &S = *S_;
  FillBootServices (S.Boot, SystemTableRevision);
  FillRuntimeServices (S.Runtime, SystemTableRevision);
  S.System.Hdr.Signature   = EFI_SYSTEM_TABLE_SIGNATURE;
  S.System.Hdr.Revision    = SystemTableRevision;
  S.System.Hdr.HeaderSize  = sizeof (EFI_SYSTEM_TABLE);
  S.System.FirmwareVendor  = gFirmwareVendor;
  S.System.FirmwareRevision = kFirmwareRevision;
  S.System.BootServices    = &S.Boot;
  S.System.RuntimeServices = &S.Runtime;
  SyncConfig (S);

  HandleRecord *Image = NewHandle (S);
  AddProtocol (S, *Image, LoadedImageProtocolGuid, S.LoadedImageBlock);
  S.Image = Image;

  S.Ports.push_back ({ 0x70, 0x71, &S.CmosDev });
  S.Ports.push_back ({ 0x3F8, 0x3FF, &S.Com1Dev });
  S.Ports.push_back ({ 0x2F8, 0x2FF, &S.Com2Dev });
  S.Ports.push_back ({ 0x4E, 0x4F, &S.SioDev });
  S.Ports.push_back ({ 0x508, 0x50B, &S.TimerDev });

  gCurrent = this;
  gState   = S_.get ();
}

EmuMachine::~EmuMachine ()
{
  for (auto &Entry : S_->Memory) {
    ReleaseBlock (Entry.second.Info);
  }

  S_->Memory.clear ();
  gCurrent = nullptr;
  gState   = nullptr;
}

EmuMachine *EmuMachine::Current ()
{
  return gCurrent;
}

//
// Firmware tables.
//
EFI_SYSTEM_TABLE *EmuMachine::SystemTable ()
{
  return &S_->System;
}

EFI_BOOT_SERVICES *EmuMachine::BootServices ()
{
  return &S_->Boot;
}

EFI_RUNTIME_SERVICES *EmuMachine::RuntimeServices ()
{
  return &S_->Runtime;
}

const std::vector<ResetCall> &EmuMachine::Resets () const
{
  return S_->Resets;
}

EFI_HANDLE EmuMachine::ImageHandle ()
{
  return S_->Image;
}

void EmuMachine::SetConfigurationTable (const EFI_GUID &Guid, void *Table)
{
  SetConfig (*S_, Guid, Table);
}

void EmuMachine::RemoveConfigurationTable (const EFI_GUID &Guid)
{
  RemoveConfig (*S_, Guid);
}

uint8_t *EmuMachine::InstallHobList (const std::vector<uint8_t> &Bytes)
{
  // Earlier copies stay valid: code may have cached the old pointer.
  const size_t Words = std::max<size_t>(1, (Bytes.size () + 7) / 8);
  S_->HobCopies.push_back (std::make_unique<uint64_t[]>(Words));
  uint8_t *Copy = reinterpret_cast<uint8_t *>(S_->HobCopies.back ().get ());
  if (!Bytes.empty ()) {
    std::memcpy (Copy, Bytes.data (), Bytes.size ());
  }

  SetConfig (*S_, HobListGuid, Copy);
  return Copy;
}

void EmuMachine::InstallDxeServicesTable ()
{
  DXE_SERVICES &Dxe = S_->Dxe;
  Dxe.Hdr.Signature  = DXE_SERVICES_SIGNATURE;
  Dxe.Hdr.Revision   = kDxeServicesRevision;
  Dxe.Hdr.HeaderSize = sizeof (DXE_SERVICES);
  SealHeader (Dxe);
  S_->DxeInstalled = true;
  SetConfig (*S_, DxeServicesTableGuid, &Dxe);
}

void *EmuMachine::DxeServicesTable ()
{
  return S_->DxeInstalled ? &S_->Dxe : nullptr;
}

//
// Handle database.
//
EFI_HANDLE EmuMachine::InstallProtocol (EFI_HANDLE Handle, const EFI_GUID &Guid, void *Interface)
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

std::vector<EFI_HANDLE> EmuMachine::HandlesWith (const EFI_GUID &Guid) const
{
  return HandlesByProtocol (*S_, Guid);
}

void *EmuMachine::InterfaceOn (EFI_HANDLE Handle, const EFI_GUID &Guid) const
{
  HandleRecord *Record = FindHandle (*S_, Handle);
  if (Record == nullptr) {
    return nullptr;
  }

  ProtocolEntry *Entry = FindProtocol (*Record, Guid);
  return Entry == nullptr ? nullptr : Entry->Interface;
}

size_t EmuMachine::ProtocolCount (EFI_HANDLE Handle) const
{
  HandleRecord *Record = FindHandle (*S_, Handle);
  return Record == nullptr ? 0 : Record->Protocols.size ();
}

size_t EmuMachine::HandleCount () const
{
  return S_->LiveHandles.size ();
}

//
// Memory and fault injection.
//
std::vector<Allocation> EmuMachine::Outstanding () const
{
  std::vector<const MemoryBlock *> Blocks;
  for (const auto &Entry : S_->Memory) {
    Blocks.push_back (&Entry.second);
  }

  std::sort (Blocks.begin (), Blocks.end (), [](const MemoryBlock *A, const MemoryBlock *B) { return A->Seq < B->Seq; });
  std::vector<Allocation> Out;
  for (const MemoryBlock *Block : Blocks) {
    Out.push_back (Block->Info);
  }

  return Out;
}

void EmuMachine::FailAllocation (unsigned N)
{
  S_->FailAllocation.Arm (N, EFI_OUT_OF_RESOURCES);
}

void EmuMachine::FailInstall (unsigned N, EFI_STATUS Status)
{
  S_->FailInstall.Arm (N, Status);
}

void EmuMachine::FailLocate (unsigned N, EFI_STATUS Status)
{
  S_->FailLocate.Arm (N, Status);
}

void EmuMachine::FailFree (unsigned N, EFI_STATUS Status)
{
  S_->FailFree.Arm (N, Status);
}

const std::vector<ServiceCall> &EmuMachine::Calls () const
{
  return S_->Calls;
}

std::vector<std::string> EmuMachine::UnsupportedCalls () const
{
  return S_->Unsupported;
}

//
// Hardware.
//
Cmos &EmuMachine::CmosDevice ()
{
  return S_->CmosDev;
}

Uart16550 &EmuMachine::Com1 ()
{
  return S_->Com1Dev;
}

Uart16550 &EmuMachine::Com2 ()
{
  return S_->Com2Dev;
}

SuperIo &EmuMachine::SuperIoDevice ()
{
  return S_->SioDev;
}

PmTimer &EmuMachine::Timer ()
{
  return S_->TimerDev;
}

Cpu &EmuMachine::Processor ()
{
  return S_->Processor;
}

const std::vector<PortAccess> &EmuMachine::PortLog () const
{
  return S_->PortLog;
}

void EmuMachine::ClearPortLog ()
{
  S_->PortLog.clear ();
}

void EmuMachine::AttachPortDevice (uint16_t First, uint16_t Last, PortDevice *Device)
{
  S_->Ports.push_back ({ First, Last, Device });
}

uint32_t EmuMachine::PortRead (uint16_t Port, uint8_t Width)
{
  CheckPortWidth ("PortRead", Width);
  // The access takes time before the device answers (the PM timer sees it).
  S_->Processor.Tsc += S_->Processor.TscPerAccess;
  PortDevice *Device = DeviceAt (*S_, Port);
  const uint32_t Value = (Device == nullptr ? 0xFFFFFFFFU : Device->Read (Port, Width)) & WidthMask (Width);
  S_->PortLog.push_back ({ false, Port, Width, Value });
  return Value;
}

void EmuMachine::PortWrite (uint16_t Port, uint8_t Width, uint32_t Value)
{
  CheckPortWidth ("PortWrite", Width);
  Value &= WidthMask (Width);
  S_->Processor.Tsc += S_->Processor.TscPerAccess;
  S_->PortLog.push_back ({ true, Port, Width, Value });
  PortDevice *Device = DeviceAt (*S_, Port);
  if (Device != nullptr) {
    Device->Write (Port, Width, Value);
  }
}

uint64_t EmuMachine::MmioRead (uint64_t Address, uint8_t Width)
{
  CheckMmioWidth ("MmioRead", Width);
  uint64_t Value = 0;
  for (uint8_t Lane = 0; Lane < Width; Lane++) {
    auto It = S_->Mmio.find (Address + Lane);
    const uint8_t Byte = It == S_->Mmio.end () ? MmioDefault : It->second;
    Value |= static_cast<uint64_t>(Byte) << (8 * Lane);
  }

  S_->MmioLog.push_back ({ false, Address, Width, Value });
  return Value;
}

void EmuMachine::MmioWrite (uint64_t Address, uint8_t Width, uint64_t Value)
{
  CheckMmioWidth ("MmioWrite", Width);
  if (Width < 8) {
    Value &= (1ULL << (8 * Width)) - 1;
  }

  for (uint8_t Lane = 0; Lane < Width; Lane++) {
    S_->Mmio[Address + Lane] = static_cast<uint8_t>(Value >> (8 * Lane));
  }

  S_->MmioLog.push_back ({ true, Address, Width, Value });
}

void EmuMachine::MmioPoke (uint64_t Address, const std::vector<uint8_t> &Bytes)
{
  for (size_t Index = 0; Index < Bytes.size (); Index++) {
    S_->Mmio[Address + Index] = Bytes[Index];
  }
}

const std::vector<EmuMachine::MmioAccess> &EmuMachine::MmioLog () const
{
  return S_->MmioLog;
}

//
// Debug sink.
//
void EmuMachine::InstallDebugSink (uint32_t Mask)
{
  S_->SinkMask = Mask;
  if (S_->SinkInstalled) {
    return;   // one producer; a second call only changes the mask
  }

  DebugSinkInterface &Sink = S_->Sink;
  Sink.Write        = SinkWrite;
  Sink.Unused1      = SinkUnused;
  Sink.Unused2      = SinkUnused;
  Sink.Unused3      = SinkUnused;
  Sink.ReportCode   = SinkReportCode;
  Sink.GetLevelMask = SinkGetLevelMask;
  HandleRecord *Record = NewHandle (*S_);
  AddProtocol (*S_, *Record, DebugSinkGuid, &Sink);
  S_->SinkInstalled = true;
}

const std::vector<DebugSinkRecord> &EmuMachine::SinkWrites () const
{
  return S_->SinkWrites;
}

const std::vector<uint64_t> &EmuMachine::SinkMaskQueries () const
{
  return S_->SinkMaskQueries;
}

const std::vector<EmuMachine::SinkReport> &EmuMachine::SinkReports () const
{
  return S_->SinkReports;
}

}  // namespace Emu
