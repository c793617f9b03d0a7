/** @file
  Member offsets and sizes of the UEFI tables as the module's own headers lay
  them out; compared row by row with ReferenceLayout.c.
**/
#include <cstddef>

extern "C" {
#include <Uefi.h>
#include <Pi/PiHob.h>
#include <Protocol/DevicePath.h>
}

#include "UefiLayout.h"

// Builds one table row from a type and a member: a label, then the member's byte offset. The
// preprocessor turns both arguments into strings and the adjacent literals join, so FIELD
// (EFI_GUID, Data2) becomes { "EFI_GUID.Data2", offsetof(EFI_GUID, Data2) }, with offset 4 when
// Data1 takes four bytes. Label and offset come from the same arguments and so cannot drift apart,
// and a member the headers don't declare stops the build. The label keeps the spelling given here,
// even if that name is itself a macro.
#define FIELD(Type, Member)                   \
  {                                           \
#Type "." #Member, offsetof(Type, Member) \
  }
// Adds the row that offsets alone can't replace: padding at the end of a type, or a member added
// after the last one listed, changes no earlier offset but can change sizeof. The label follows
// the same stringizing scheme, so SIZE (EFI_GUID) is labelled "sizeof(EFI_GUID)".
#define SIZE(Type)                     \
  {                                    \
    "sizeof(" #Type ")", sizeof (Type) \
  }

// Each group lists a type's members and closes with its SIZE row. Since the comparison pairs rows
// by position, adding, removing or moving a row here needs the same change in ReferenceLayout.c,
// or later rows pair with the wrong entries. The values are compile-time constants, fixed by the
// headers and compiler settings of this translation unit. A namespace-scope const is normally
// private to its file in C++; the extern "C" written directly on the definition gives it external
// linkage and an unmangled name.
extern "C" const LayoutEntry ProductLayout[] = {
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
  FIELD (EFI_BOOT_SERVICES, Reserved),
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

  FIELD (EFI_DEVICE_PATH_PROTOCOL, Type),
  FIELD (EFI_DEVICE_PATH_PROTOCOL, SubType),
  FIELD (EFI_DEVICE_PATH_PROTOCOL, Length),
  SIZE (EFI_DEVICE_PATH_PROTOCOL),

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

// Counted here because the initializer above fixes the array's bound, while a declaration without
// a bound gives other files nothing to apply sizeof to. The division yields rows, not bytes: the
// EFI_GUID and EFI_TABLE_HEADER groups alone would give 5 + 6 = 11. New rows are counted
// automatically, and the trailing comma in the table adds none.
extern "C" const unsigned long ProductLayoutCount = sizeof (ProductLayout) / sizeof (ProductLayout[0]);
