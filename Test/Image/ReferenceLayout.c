/** @file
  Member offsets and sizes of the UEFI tables as an independent header set
  (gnu-efi) lays them out. Rows carry the module's member names, so a member
  that gnu-efi names differently is mapped here by position.
**/
#include <stddef.h>
#include <efi.h>

#include "UefiLayout.h"

/* Builds a name-to-number table from the gnu-efi structs, which the layout test matches by name
   against the rows built from the module's own headers. The macros turn a struct and member into a
   text key plus a compile-time offset, or a struct into a key plus its size, so nothing runs here.
   Label and Type are separate because the key must use the module's spelling while offsetof needs
   the gnu-efi type, as the device path rows show. The key text has to match the other table's
   exactly, or the test reports a missing row. */
#define FIELD_AS(Label, Type, Member)  { #Label "." #Member, offsetof (Type, Member) }
/* Keeps our member name in the key but measures theirs. The Reserved row becomes
   "EFI_BOOT_SERVICES.Reserved" with the offset of PCHandleProtocol: with 8-byte pointers, a
   24-byte header and 17 pointers before it, that is 24 + 17 * 8 = 160. */
#define RENAMED(Label, Type, Ours, Theirs)  { #Label "." #Ours, offsetof (Type, Theirs) }
/* Stores a size in the Offset field, so one comparison serves both kinds of row; the "sizeof(...)"
   key cannot clash with a "Type.Member" key. Size rows catch a member added at the end, which
   leaves the earlier offsets unchanged. */
#define SIZE_AS(Label, Type)  { "sizeof(" #Label ")", sizeof (Type) }
/* The arguments pass through a second macro, so they are macro-expanded before being turned into
   text. If a header defined one of these names as a macro, the key would hold the expansion and no
   longer match. */
#define FIELD(Type, Member)  FIELD_AS (Type, Type, Member)
#define SIZE(Type)  SIZE_AS (Type, Type)

/* Row order is free because the test looks rows up by key, but a key may appear just once and must
   exist in ProductLayout too, so add or remove rows on both sides together. An Hdr row checks just
   where the header sits; the header's inside is covered by the EFI_TABLE_HEADER rows. */
const struct LayoutEntry  ReferenceLayout[] = {
  FIELD (EFI_GUID, Data1),
  FIELD (EFI_GUID, Data2),
  FIELD (EFI_GUID, Data3),
  FIELD (EFI_GUID, Data4),
  SIZE (EFI_GUID),

  FIELD (EFI_TABLE_HEADER, Signature),
  FIELD (EFI_TABLE_HEADER, Revision),
  FIELD (EFI_TABLE_HEADER, HeaderSize),
  FIELD (EFI_TABLE_HEADER, CRC32),
  FIELD (EFI_TABLE_HEADER, Reserved),
  SIZE (EFI_TABLE_HEADER),

  FIELD (EFI_SYSTEM_TABLE, Hdr),
  FIELD (EFI_SYSTEM_TABLE, FirmwareVendor),
  FIELD (EFI_SYSTEM_TABLE, FirmwareRevision),
  FIELD (EFI_SYSTEM_TABLE, ConsoleInHandle),
  FIELD (EFI_SYSTEM_TABLE, ConIn),
  FIELD (EFI_SYSTEM_TABLE, ConsoleOutHandle),
  FIELD (EFI_SYSTEM_TABLE, ConOut),
  FIELD (EFI_SYSTEM_TABLE, StandardErrorHandle),
  FIELD (EFI_SYSTEM_TABLE, StdErr),
  FIELD (EFI_SYSTEM_TABLE, RuntimeServices),
  FIELD (EFI_SYSTEM_TABLE, BootServices),
  FIELD (EFI_SYSTEM_TABLE, NumberOfTableEntries),
  FIELD (EFI_SYSTEM_TABLE, ConfigurationTable),
  SIZE (EFI_SYSTEM_TABLE),

  FIELD (EFI_BOOT_SERVICES, Hdr),
  FIELD (EFI_BOOT_SERVICES, RaiseTPL),
  FIELD (EFI_BOOT_SERVICES, RestoreTPL),
  FIELD (EFI_BOOT_SERVICES, AllocatePages),
  FIELD (EFI_BOOT_SERVICES, FreePages),
  FIELD (EFI_BOOT_SERVICES, GetMemoryMap),
  FIELD (EFI_BOOT_SERVICES, AllocatePool),
  FIELD (EFI_BOOT_SERVICES, FreePool),
  FIELD (EFI_BOOT_SERVICES, CreateEvent),
  FIELD (EFI_BOOT_SERVICES, SetTimer),
  FIELD (EFI_BOOT_SERVICES, WaitForEvent),
  FIELD (EFI_BOOT_SERVICES, SignalEvent),
  FIELD (EFI_BOOT_SERVICES, CloseEvent),
  FIELD (EFI_BOOT_SERVICES, CheckEvent),
  FIELD (EFI_BOOT_SERVICES, InstallProtocolInterface),
  FIELD (EFI_BOOT_SERVICES, ReinstallProtocolInterface),
  FIELD (EFI_BOOT_SERVICES, UninstallProtocolInterface),
  FIELD (EFI_BOOT_SERVICES, HandleProtocol),
  RENAMED (EFI_BOOT_SERVICES, EFI_BOOT_SERVICES, Reserved, PCHandleProtocol),
  FIELD (EFI_BOOT_SERVICES, RegisterProtocolNotify),
  FIELD (EFI_BOOT_SERVICES, LocateHandle),
  FIELD (EFI_BOOT_SERVICES, LocateDevicePath),
  FIELD (EFI_BOOT_SERVICES, InstallConfigurationTable),
  FIELD (EFI_BOOT_SERVICES, LoadImage),
  FIELD (EFI_BOOT_SERVICES, StartImage),
  FIELD (EFI_BOOT_SERVICES, Exit),
  FIELD (EFI_BOOT_SERVICES, UnloadImage),
  FIELD (EFI_BOOT_SERVICES, ExitBootServices),
  FIELD (EFI_BOOT_SERVICES, GetNextMonotonicCount),
  FIELD (EFI_BOOT_SERVICES, Stall),
  FIELD (EFI_BOOT_SERVICES, SetWatchdogTimer),
  FIELD (EFI_BOOT_SERVICES, ConnectController),
  FIELD (EFI_BOOT_SERVICES, DisconnectController),
  FIELD (EFI_BOOT_SERVICES, OpenProtocol),
  FIELD (EFI_BOOT_SERVICES, CloseProtocol),
  FIELD (EFI_BOOT_SERVICES, OpenProtocolInformation),
  FIELD (EFI_BOOT_SERVICES, ProtocolsPerHandle),
  FIELD (EFI_BOOT_SERVICES, LocateHandleBuffer),
  FIELD (EFI_BOOT_SERVICES, LocateProtocol),
  FIELD (EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces),
  FIELD (EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces),
  FIELD (EFI_BOOT_SERVICES, CalculateCrc32),
  FIELD (EFI_BOOT_SERVICES, CopyMem),
  FIELD (EFI_BOOT_SERVICES, SetMem),
  FIELD (EFI_BOOT_SERVICES, CreateEventEx),
  SIZE (EFI_BOOT_SERVICES),

  FIELD (EFI_RUNTIME_SERVICES, Hdr),
  FIELD (EFI_RUNTIME_SERVICES, GetTime),
  FIELD (EFI_RUNTIME_SERVICES, SetTime),
  FIELD (EFI_RUNTIME_SERVICES, GetWakeupTime),
  FIELD (EFI_RUNTIME_SERVICES, SetWakeupTime),
  FIELD (EFI_RUNTIME_SERVICES, SetVirtualAddressMap),
  FIELD (EFI_RUNTIME_SERVICES, ConvertPointer),
  FIELD (EFI_RUNTIME_SERVICES, GetVariable),
  FIELD (EFI_RUNTIME_SERVICES, GetNextVariableName),
  FIELD (EFI_RUNTIME_SERVICES, SetVariable),
  FIELD (EFI_RUNTIME_SERVICES, GetNextHighMonotonicCount),
  FIELD (EFI_RUNTIME_SERVICES, ResetSystem),
  FIELD (EFI_RUNTIME_SERVICES, UpdateCapsule),
  FIELD (EFI_RUNTIME_SERVICES, QueryCapsuleCapabilities),
  FIELD (EFI_RUNTIME_SERVICES, QueryVariableInfo),
  SIZE (EFI_RUNTIME_SERVICES),

  FIELD (EFI_CONFIGURATION_TABLE, VendorGuid),
  FIELD (EFI_CONFIGURATION_TABLE, VendorTable),
  SIZE (EFI_CONFIGURATION_TABLE),

  FIELD_AS (EFI_DEVICE_PATH_PROTOCOL, EFI_DEVICE_PATH, Type),
  FIELD_AS (EFI_DEVICE_PATH_PROTOCOL, EFI_DEVICE_PATH, SubType),
  FIELD_AS (EFI_DEVICE_PATH_PROTOCOL, EFI_DEVICE_PATH, Length),
  SIZE_AS (EFI_DEVICE_PATH_PROTOCOL, EFI_DEVICE_PATH),

  FIELD (ACPI_HID_DEVICE_PATH, Header),
  FIELD (ACPI_HID_DEVICE_PATH, HID),
  FIELD (ACPI_HID_DEVICE_PATH, UID),
  SIZE (ACPI_HID_DEVICE_PATH),

  FIELD (EFI_MEMORY_DESCRIPTOR, Type),
  FIELD (EFI_MEMORY_DESCRIPTOR, Pad),
  FIELD (EFI_MEMORY_DESCRIPTOR, PhysicalStart),
  FIELD (EFI_MEMORY_DESCRIPTOR, VirtualStart),
  FIELD (EFI_MEMORY_DESCRIPTOR, NumberOfPages),
  FIELD (EFI_MEMORY_DESCRIPTOR, Attribute),
  SIZE (EFI_MEMORY_DESCRIPTOR),
};

/* Has to be computed here, after the initializer: the shared header declares the array without a
   length, so sizeof on it fails in other translation units. */
const unsigned long  ReferenceLayoutCount = sizeof (ReferenceLayout) / sizeof (ReferenceLayout[0]);
