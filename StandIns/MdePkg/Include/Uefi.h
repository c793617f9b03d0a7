/** @file
  Root include file for UEFI modules: the base types, and the system table,
  boot services and runtime services tables and the configuration table,
  laid out as the UEFI standard fixes them.
**/
#ifndef UEFI_H_
#define UEFI_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiMultiPhase.h>
#include <Protocol/DevicePath.h>

// The enumerations in this header are UINT32 with macros for the values, which fixes their width
// at 4 bytes whatever size a compiler would give a C enum.
typedef UINT32 EFI_ALLOCATE_TYPE;
#define AllocateAnyPages   0
// The type decides how AllocatePages reads *Memory on input: ignored for AllocateAnyPages, the
// highest acceptable address for AllocateMaxAddress, the exact start for AllocateAddress.
// MaxAllocateType is the bound of the range, not a request.
#define AllocateMaxAddress 1
#define AllocateAddress    2
#define MaxAllocateType    3

typedef UINT32 EFI_INTERFACE_TYPE;
#define EFI_NATIVE_INTERFACE 0

// Selects which LocateHandle argument matters: AllHandles uses neither Protocol nor SearchKey,
// ByRegisterNotify uses SearchKey, and ByProtocol uses Protocol.
typedef UINT32 EFI_LOCATE_SEARCH_TYPE;
#define AllHandles       0
#define ByRegisterNotify 1
#define ByProtocol       2

typedef UINT32 EFI_TIMER_DELAY;
typedef UINT32 EFI_RESET_TYPE;
#define EfiResetCold     0
#define EfiResetWarm     1
#define EfiResetShutdown 2

// Task priority levels: a higher number holds off notifications at lower or equal levels. Code
// running at TPL_NOTIFY (16) is therefore not interrupted by a TPL_CALLBACK (8) notification,
// which waits until the level drops.
#define TPL_APPLICATION 4
#define TPL_CALLBACK    8
#define TPL_NOTIFY      16
#define TPL_HIGH_LEVEL  31

// The notification function is queued when the event is signalled, as opposed to when something
// waits on it.
#define EVT_NOTIFY_SIGNAL 0x00000200

#define EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL 0x00000001
// An open with this attribute needs no matching CloseProtocol, but the caller is not told when the
// interface is uninstalled, so the pointer must not be assumed to last.
#define EFI_OPEN_PROTOCOL_GET_PROTOCOL       0x00000002

typedef struct {
  UINT32               Type;
  // Spells out the gap that aligns PhysicalStart on 8 bytes: 4 + 4 + 4 * 8 = 40.
  UINT32               Pad;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_VIRTUAL_ADDRESS  VirtualStart;
  // Counts 4 KiB pages, not bytes. A range that starts at 0x100000 with 0x100 pages ends just
  // before 0x200000.
  UINT64               NumberOfPages;
  UINT64               Attribute;
} EFI_MEMORY_DESCRIPTOR;

STATIC_ASSERT (sizeof (EFI_MEMORY_DESCRIPTOR) == 40, "EFI_MEMORY_DESCRIPTOR");

typedef struct {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32     Attributes;
  UINT32     OpenCount;
} EFI_OPEN_PROTOCOL_INFORMATION_ENTRY;

typedef VOID (EFIAPI *EFI_EVENT_NOTIFY) (IN EFI_EVENT Event, IN VOID *Context);

//
// Boot services.
//
typedef EFI_TPL (EFIAPI *EFI_RAISE_TPL) (IN EFI_TPL NewTpl);
// Takes the value that the matching RaiseTPL returned. Nested raises must be undone in reverse
// order, or code continues at the wrong level.
typedef VOID (EFIAPI *EFI_RESTORE_TPL) (IN EFI_TPL OldTpl);
typedef EFI_STATUS (EFIAPI *EFI_ALLOCATE_PAGES) (IN EFI_ALLOCATE_TYPE Type, IN EFI_MEMORY_TYPE MemoryType, IN UINTN Pages, IN OUT EFI_PHYSICAL_ADDRESS *Memory);
// Pages must be the count for the range being released, since the address alone does not tell the
// service how much to free.
typedef EFI_STATUS (EFIAPI *EFI_FREE_PAGES) (IN EFI_PHYSICAL_ADDRESS Memory, IN UINTN Pages);
// A buffer that is too small yields EFI_BUFFER_TOO_SMALL and the needed size in MemoryMapSize.
// Allocating that buffer can itself add descriptors, so leave some room. Step through the map by
// the returned DescriptorSize, not sizeof (EFI_MEMORY_DESCRIPTOR), because firmware may use larger
// entries.
typedef EFI_STATUS (EFIAPI *EFI_GET_MEMORY_MAP) (IN OUT UINTN *MemoryMapSize, OUT EFI_MEMORY_DESCRIPTOR *MemoryMap, OUT UINTN *MapKey, OUT UINTN *DescriptorSize, OUT UINT32 *DescriptorVersion);
typedef EFI_STATUS (EFIAPI *EFI_ALLOCATE_POOL) (IN EFI_MEMORY_TYPE PoolType, IN UINTN Size, OUT VOID **Buffer);
typedef EFI_STATUS (EFIAPI *EFI_FREE_POOL) (IN VOID *Buffer);
typedef EFI_STATUS (EFIAPI *EFI_CREATE_EVENT) (IN UINT32 Type, IN EFI_TPL NotifyTpl, IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL, IN VOID *NotifyContext OPTIONAL, OUT EFI_EVENT *Event);
// TriggerTime is in units of 100 ns, so 10 ms is 100000. Stall, by contrast, takes microseconds.
typedef EFI_STATUS (EFIAPI *EFI_SET_TIMER) (IN EFI_EVENT Event, IN EFI_TIMER_DELAY Type, IN UINT64 TriggerTime);
typedef EFI_STATUS (EFIAPI *EFI_WAIT_FOR_EVENT) (IN UINTN NumberOfEvents, IN EFI_EVENT *Event, OUT UINTN *Index);
typedef EFI_STATUS (EFIAPI *EFI_SIGNAL_EVENT) (IN EFI_EVENT Event);
typedef EFI_STATUS (EFIAPI *EFI_CLOSE_EVENT) (IN EFI_EVENT Event);
typedef EFI_STATUS (EFIAPI *EFI_CHECK_EVENT) (IN EFI_EVENT Event);
// If *Handle is NULL on input, a new handle is created and returned there; otherwise the protocol
// is added to the existing handle. Initialize the variable before the call.
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_PROTOCOL_INTERFACE) (IN OUT EFI_HANDLE *Handle, IN EFI_GUID *Protocol, IN EFI_INTERFACE_TYPE InterfaceType, IN VOID *Interface);
typedef EFI_STATUS (EFIAPI *EFI_REINSTALL_PROTOCOL_INTERFACE) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, IN VOID *OldInterface, IN VOID *NewInterface);
typedef EFI_STATUS (EFIAPI *EFI_UNINSTALL_PROTOCOL_INTERFACE) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, IN VOID *Interface);
typedef EFI_STATUS (EFIAPI *EFI_HANDLE_PROTOCOL) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, OUT VOID **Interface);
// The Registration value returned here is what LocateHandle takes as SearchKey with
// ByRegisterNotify, and what LocateProtocol takes as Registration.
typedef EFI_STATUS (EFIAPI *EFI_REGISTER_PROTOCOL_NOTIFY) (IN EFI_GUID *Protocol, IN EFI_EVENT Event, OUT VOID **Registration);
// BufferSize is in bytes, not handles, and is updated with the size needed. LocateHandleBuffer
// avoids this sizing step.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_HANDLE) (IN EFI_LOCATE_SEARCH_TYPE SearchType, IN EFI_GUID *Protocol OPTIONAL, IN VOID *SearchKey OPTIONAL, IN OUT UINTN *BufferSize, OUT EFI_HANDLE *Buffer);
// On success *DevicePath is moved on to the part of the path that the found handle does not cover,
// so pass a copy of the pointer if the start is still needed.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_DEVICE_PATH) (IN EFI_GUID *Protocol, IN OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath, OUT EFI_HANDLE *Device);
// A GUID that is already listed has its pointer replaced, and a NULL Table removes the entry. The
// pointer itself is stored, so the memory behind it must outlive the entry.
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_CONFIGURATION_TABLE) (IN EFI_GUID *Guid, IN VOID *Table);
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_LOAD) (IN BOOLEAN BootPolicy, IN EFI_HANDLE ParentImageHandle, IN EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL, IN VOID *SourceBuffer OPTIONAL, IN UINTN SourceSize, OUT EFI_HANDLE *ImageHandle);
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_START) (IN EFI_HANDLE ImageHandle, OUT UINTN *ExitDataSize, OUT CHAR16 **ExitData OPTIONAL);
typedef EFI_STATUS (EFIAPI *EFI_EXIT) (IN EFI_HANDLE ImageHandle, IN EFI_STATUS ExitStatus, IN UINTN ExitDataSize, IN CHAR16 *ExitData OPTIONAL);
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_UNLOAD) (IN EFI_HANDLE ImageHandle);
// MapKey must come from the latest GetMemoryMap call. Any allocation or free in between can make
// it stale, and the call then fails; fetch the map again and retry.
typedef EFI_STATUS (EFIAPI *EFI_EXIT_BOOT_SERVICES) (IN EFI_HANDLE ImageHandle, IN UINTN MapKey);
typedef EFI_STATUS (EFIAPI *EFI_GET_NEXT_MONOTONIC_COUNT) (OUT UINT64 *Count);
typedef EFI_STATUS (EFIAPI *EFI_STALL) (IN UINTN Microseconds);
// Timeout is in seconds, and 0 turns the watchdog off.
typedef EFI_STATUS (EFIAPI *EFI_SET_WATCHDOG_TIMER) (IN UINTN Timeout, IN UINT64 WatchdogCode, IN UINTN DataSize, IN CHAR16 *WatchdogData OPTIONAL);
typedef EFI_STATUS (EFIAPI *EFI_CONNECT_CONTROLLER) (IN EFI_HANDLE ControllerHandle, IN EFI_HANDLE *DriverImageHandle OPTIONAL, IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath OPTIONAL, IN BOOLEAN Recursive);
typedef EFI_STATUS (EFIAPI *EFI_DISCONNECT_CONTROLLER) (IN EFI_HANDLE ControllerHandle, IN EFI_HANDLE DriverImageHandle OPTIONAL, IN EFI_HANDLE ChildHandle OPTIONAL);
typedef EFI_STATUS (EFIAPI *EFI_OPEN_PROTOCOL) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, OUT VOID **Interface OPTIONAL, IN EFI_HANDLE AgentHandle, IN EFI_HANDLE ControllerHandle, IN UINT32 Attributes);
typedef EFI_STATUS (EFIAPI *EFI_CLOSE_PROTOCOL) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, IN EFI_HANDLE AgentHandle, IN EFI_HANDLE ControllerHandle);
typedef EFI_STATUS (EFIAPI *EFI_OPEN_PROTOCOL_INFORMATION) (IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, OUT EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer, OUT UINTN *EntryCount);
typedef EFI_STATUS (EFIAPI *EFI_PROTOCOLS_PER_HANDLE) (IN EFI_HANDLE Handle, OUT EFI_GUID ***ProtocolBuffer, OUT UINTN *ProtocolBufferCount);
// The service allocates *Buffer from pool and the caller releases it with FreePool. NoHandles
// counts handles, unlike the byte count of LocateHandle.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_HANDLE_BUFFER) (IN EFI_LOCATE_SEARCH_TYPE SearchType, IN EFI_GUID *Protocol OPTIONAL, IN VOID *SearchKey OPTIONAL, OUT UINTN *NoHandles, OUT EFI_HANDLE **Buffer);
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_PROTOCOL) (IN EFI_GUID *Protocol, IN VOID *Registration OPTIONAL, OUT VOID **Interface);
// The variable arguments are pairs of GUID pointer and interface pointer, ended by a NULL in place
// of a GUID. Without that NULL the service reads past the arguments. If one pair fails, those
// already installed are taken back.
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES) (IN OUT EFI_HANDLE *Handle, ...);
typedef EFI_STATUS (EFIAPI *EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES) (IN EFI_HANDLE Handle, ...);
typedef EFI_STATUS (EFIAPI *EFI_CALCULATE_CRC32) (IN VOID *Data, IN UINTN DataSize, OUT UINT32 *Crc32);
typedef VOID (EFIAPI *EFI_COPY_MEM) (IN VOID *Destination, IN VOID *Source, IN UINTN Length);
typedef VOID (EFIAPI *EFI_SET_MEM) (IN VOID *Buffer, IN UINTN Size, IN UINT8 Value);
// EventGroup ties the event to others with the same GUID, so signalling one signals the whole
// group. NULL makes it behave like CreateEvent.
typedef EFI_STATUS (EFIAPI *EFI_CREATE_EVENT_EX) (IN UINT32 Type, IN EFI_TPL NotifyTpl, IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL, IN CONST VOID *NotifyContext OPTIONAL, IN CONST EFI_GUID *EventGroup OPTIONAL, OUT EFI_EVENT *Event);

#define EFI_BOOT_SERVICES_SIGNATURE 0x56524553544f4f42ULL

// Firmware fills this table and callers reach a service by its offset, so the order of the members
// is a binary contract: never insert, remove or reorder one. After the 24-byte header come 44
// pointer-sized slots, 24 + 44 * 8 = 376 bytes.
typedef struct {
  EFI_TABLE_HEADER                           Hdr;
  EFI_RAISE_TPL                              RaiseTPL;
  EFI_RESTORE_TPL                            RestoreTPL;
  EFI_ALLOCATE_PAGES                         AllocatePages;
  EFI_FREE_PAGES                             FreePages;
  EFI_GET_MEMORY_MAP                         GetMemoryMap;
  EFI_ALLOCATE_POOL                          AllocatePool;
  EFI_FREE_POOL                              FreePool;
  EFI_CREATE_EVENT                           CreateEvent;
  EFI_SET_TIMER                              SetTimer;
  EFI_WAIT_FOR_EVENT                         WaitForEvent;
  EFI_SIGNAL_EVENT                           SignalEvent;
  EFI_CLOSE_EVENT                            CloseEvent;
  EFI_CHECK_EVENT                            CheckEvent;
  EFI_INSTALL_PROTOCOL_INTERFACE             InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE           ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE           UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL                        HandleProtocol;
  // Holds the slot at offset 160; dropping it would shift RegisterProtocolNotify and everything
  // after it by 8 bytes.
  VOID                                      *Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY               RegisterProtocolNotify;
  EFI_LOCATE_HANDLE                          LocateHandle;
  EFI_LOCATE_DEVICE_PATH                     LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE            InstallConfigurationTable;
  EFI_IMAGE_LOAD                             LoadImage;
  EFI_IMAGE_START                            StartImage;
  EFI_EXIT                                   Exit;
  EFI_IMAGE_UNLOAD                           UnloadImage;
  EFI_EXIT_BOOT_SERVICES                     ExitBootServices;
  EFI_GET_NEXT_MONOTONIC_COUNT               GetNextMonotonicCount;
  EFI_STALL                                  Stall;
  EFI_SET_WATCHDOG_TIMER                     SetWatchdogTimer;
  EFI_CONNECT_CONTROLLER                     ConnectController;
  EFI_DISCONNECT_CONTROLLER                  DisconnectController;
  EFI_OPEN_PROTOCOL                          OpenProtocol;
  EFI_CLOSE_PROTOCOL                         CloseProtocol;
  EFI_OPEN_PROTOCOL_INFORMATION              OpenProtocolInformation;
  EFI_PROTOCOLS_PER_HANDLE                   ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER                   LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL                        LocateProtocol;
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES   InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES UninstallMultipleProtocolInterfaces;
  EFI_CALCULATE_CRC32                        CalculateCrc32;
  EFI_COPY_MEM                               CopyMem;
  EFI_SET_MEM                                SetMem;
  EFI_CREATE_EVENT_EX                        CreateEventEx;
} EFI_BOOT_SERVICES;

// These checks stop the build if a slot moves. With one missing, a call would still compile but
// jump to a neighbouring service. HandleProtocol, the 17th slot, is at 24 + 16 * 8 = 152.
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, RaiseTPL) == 24, "EFI_BOOT_SERVICES.RaiseTPL");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, AllocatePages) == 40, "EFI_BOOT_SERVICES.AllocatePages");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, FreePages) == 48, "EFI_BOOT_SERVICES.FreePages");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, GetMemoryMap) == 56, "EFI_BOOT_SERVICES.GetMemoryMap");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, AllocatePool) == 64, "EFI_BOOT_SERVICES.AllocatePool");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, FreePool) == 72, "EFI_BOOT_SERVICES.FreePool");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, CreateEvent) == 80, "EFI_BOOT_SERVICES.CreateEvent");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, InstallProtocolInterface) == 128, "EFI_BOOT_SERVICES.InstallProtocolInterface");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, UninstallProtocolInterface) == 144, "EFI_BOOT_SERVICES.UninstallProtocolInterface");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, HandleProtocol) == 152, "EFI_BOOT_SERVICES.HandleProtocol");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, InstallConfigurationTable) == 192, "EFI_BOOT_SERVICES.InstallConfigurationTable");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, LoadImage) == 200, "EFI_BOOT_SERVICES.LoadImage");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, StartImage) == 208, "EFI_BOOT_SERVICES.StartImage");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, Stall) == 248, "EFI_BOOT_SERVICES.Stall");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, OpenProtocol) == 280, "EFI_BOOT_SERVICES.OpenProtocol");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, LocateHandleBuffer) == 312, "EFI_BOOT_SERVICES.LocateHandleBuffer");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, LocateProtocol) == 320, "EFI_BOOT_SERVICES.LocateProtocol");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces) == 328, "EFI_BOOT_SERVICES.InstallMultipleProtocolInterfaces");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces) == 336, "EFI_BOOT_SERVICES.UninstallMultipleProtocolInterfaces");
STATIC_ASSERT (OFFSET_OF (EFI_BOOT_SERVICES, CreateEventEx) == 368, "EFI_BOOT_SERVICES.CreateEventEx");
STATIC_ASSERT (sizeof (EFI_BOOT_SERVICES) == 376, "EFI_BOOT_SERVICES size");

//
// Runtime services. Only ResetSystem is called by code in this tree (the
// test loader); the other members are typed opaquely.
//
typedef VOID (EFIAPI *EFI_RESET_SYSTEM) (IN EFI_RESET_TYPE ResetType, IN EFI_STATUS ResetStatus, IN UINTN DataSize, IN VOID *ResetData OPTIONAL);
// A placeholder signature that keeps each slot one pointer wide. Before calling one of these
// services, give its member a type with the real parameters; the layout does not change.
typedef EFI_STATUS (EFIAPI *EFI_RUNTIME_SERVICE) (VOID);

#define EFI_RUNTIME_SERVICES_SIGNATURE 0x56524553544e5552ULL

typedef struct {
  EFI_TABLE_HEADER    Hdr;
  EFI_RUNTIME_SERVICE GetTime;
  EFI_RUNTIME_SERVICE SetTime;
  EFI_RUNTIME_SERVICE GetWakeupTime;
  EFI_RUNTIME_SERVICE SetWakeupTime;
  EFI_RUNTIME_SERVICE SetVirtualAddressMap;
  EFI_RUNTIME_SERVICE ConvertPointer;
  EFI_RUNTIME_SERVICE GetVariable;
  EFI_RUNTIME_SERVICE GetNextVariableName;
  EFI_RUNTIME_SERVICE SetVariable;
  EFI_RUNTIME_SERVICE GetNextHighMonotonicCount;
  // The eleventh slot, at 24 + 10 * 8 = 104. It has no status to return because a successful reset
  // does not come back to the caller.
  EFI_RESET_SYSTEM    ResetSystem;
  EFI_RUNTIME_SERVICE UpdateCapsule;
  EFI_RUNTIME_SERVICE QueryCapsuleCapabilities;
  EFI_RUNTIME_SERVICE QueryVariableInfo;
} EFI_RUNTIME_SERVICES;

STATIC_ASSERT (OFFSET_OF (EFI_RUNTIME_SERVICES, GetTime) == 24, "EFI_RUNTIME_SERVICES.GetTime");
STATIC_ASSERT (OFFSET_OF (EFI_RUNTIME_SERVICES, ResetSystem) == 104, "EFI_RUNTIME_SERVICES.ResetSystem");
STATIC_ASSERT (sizeof (EFI_RUNTIME_SERVICES) == 136, "EFI_RUNTIME_SERVICES size");

///
/// One entry of the system configuration table.
///
typedef struct {
  EFI_GUID VendorGuid;
  // What this points to depends wholly on VendorGuid, so match the GUID before casting.
  VOID    *VendorTable;
} EFI_CONFIGURATION_TABLE;

// The 16-byte GUID leaves the pointer aligned without padding, giving the 24-byte stride used to
// walk the array.
STATIC_ASSERT (OFFSET_OF (EFI_CONFIGURATION_TABLE, VendorTable) == 16, "EFI_CONFIGURATION_TABLE.VendorTable");
STATIC_ASSERT (sizeof (EFI_CONFIGURATION_TABLE) == 24, "EFI_CONFIGURATION_TABLE size");

#define EFI_SYSTEM_TABLE_SIGNATURE     0x5453595320494249ULL
// The major number is in the upper 16 bits and the minor in the lower, so 2.70 is 0x00020046 and
// 1.02 is 0x00010002. Later revisions compare greater as plain integers.
#define EFI_2_70_SYSTEM_TABLE_REVISION ((2 << 16) | (70))
#define EFI_1_02_SYSTEM_TABLE_REVISION ((1 << 16) | (02))

typedef struct {
  EFI_TABLE_HEADER         Hdr;
  CHAR16                  *FirmwareVendor;
  // This UINT32 sits at offset 32 and is followed by 4 bytes of padding, which puts
  // ConsoleInHandle at 40 and ConIn at 48.
  UINT32                   FirmwareRevision;
  EFI_HANDLE               ConsoleInHandle;
  // The console interfaces are untyped here, so using ConIn, ConOut or StdErr takes a cast to the
  // right protocol type.
  VOID                    *ConIn;
  EFI_HANDLE               ConsoleOutHandle;
  VOID                    *ConOut;
  EFI_HANDLE               StandardErrorHandle;
  VOID                    *StdErr;
  EFI_RUNTIME_SERVICES    *RuntimeServices;
  // Not to be used after ExitBootServices succeeds; RuntimeServices stays usable.
  EFI_BOOT_SERVICES       *BootServices;
  // Number of entries in the ConfigurationTable array. InstallConfigurationTable can change both
  // the count and the array pointer, so read them afresh for each walk instead of keeping copies.
  UINTN                    NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE *ConfigurationTable;
} EFI_SYSTEM_TABLE;

// The checks around the console members confirm the padding after FirmwareRevision; the last one,
// 112 + 8 = 120, confirms that nothing follows ConfigurationTable.
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, FirmwareVendor) == 24, "EFI_SYSTEM_TABLE.FirmwareVendor");
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, ConIn) == 48, "EFI_SYSTEM_TABLE.ConIn");
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, RuntimeServices) == 88, "EFI_SYSTEM_TABLE.RuntimeServices");
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, BootServices) == 96, "EFI_SYSTEM_TABLE.BootServices");
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, NumberOfTableEntries) == 104, "EFI_SYSTEM_TABLE.NumberOfTableEntries");
STATIC_ASSERT (OFFSET_OF (EFI_SYSTEM_TABLE, ConfigurationTable) == 112, "EFI_SYSTEM_TABLE.ConfigurationTable");
STATIC_ASSERT (sizeof (EFI_SYSTEM_TABLE) == 120, "EFI_SYSTEM_TABLE size");

///
/// Image entry point form of a UEFI driver or application.
///
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_ENTRY_POINT) (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#endif  // UEFI_H_
