/** @file
  The few firmware interfaces the consumer application calls beyond the
  shared UEFI headers: its own loaded image, the file system it was loaded
  from, device-path-to-text, and the CPU architectural protocol (for the
  breakpoint handler). Only the members used here are typed precisely; the
  others keep their place as opaque pointers.
**/
#ifndef CONSUMER_PROTOCOLS_H_
#define CONSUMER_PROTOCOLS_H_

extern "C" {
#include <Uefi.h>
}

//
// Loaded image.
//
#define CONSUMER_LOADED_IMAGE_PROTOCOL_GUID          \
  {                                                  \
    0x5b1b31a1, 0x9562, 0x11d2,                      \
    {                                                \
      0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b \
    }                                                \
  }

// Describes firmware-owned interface tables to the compiler, so that a pointer from a protocol
// lookup can be used directly. Member order and width are therefore a binary contract, and the
// assertions after the structures pin it for 8-byte pointers. Control runs from a loaded image's
// DeviceHandle to that device's file system, whose OpenVolume gives the root directory, from which
// Open reaches files. The CPU table works the other way round: it takes a callback that the
// firmware later calls, so both sides must keep to EFIAPI.
typedef struct {
  UINT32                    Revision;
  EFI_HANDLE                ParentHandle;
  EFI_SYSTEM_TABLE         *SystemTable;
  EFI_HANDLE                DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID                     *Reserved;
  UINT32                    LoadOptionsSize;
  VOID                     *LoadOptions;
  VOID                     *ImageBase;
  UINT64                    ImageSize;
  EFI_MEMORY_TYPE           ImageCodeType;
  EFI_MEMORY_TYPE           ImageDataType;
  EFI_IMAGE_UNLOAD          Unload;
} CONSUMER_LOADED_IMAGE_PROTOCOL;

// Revision takes 4 bytes and the compiler pads 4 more to align the pointer after it, which gives
// 8. With 4-byte pointers this would fail at compile time instead of misreading the image at run
// time.
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, ParentHandle) == 8, "LoadedImage.ParentHandle");
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, SystemTable) == 16, "LoadedImage.SystemTable");
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 24, "LoadedImage.DeviceHandle");
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, FilePath) == 32, "LoadedImage.FilePath");
// The same padding follows this 4-byte size: it sits at 48, and LoadOptions starts at 56, not 52.
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 48, "LoadedImage.LoadOptionsSize");
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, LoadOptions) == 56, "LoadedImage.LoadOptions");
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, ImageBase) == 64, "LoadedImage.ImageBase");
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, ImageSize) == 72, "LoadedImage.ImageSize");
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, ImageCodeType) == 80, "LoadedImage.ImageCodeType");
// The two memory types are 4-byte enums that share bytes 80 to 87, so Unload follows at 88 without
// padding.
STATIC_ASSERT (OFFSET_OF (CONSUMER_LOADED_IMAGE_PROTOCOL, Unload) == 88, "LoadedImage.Unload");
STATIC_ASSERT (sizeof (CONSUMER_LOADED_IMAGE_PROTOCOL) == 96, "LoadedImage size");

//
// Simple file system and its file handles.
//
#define CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID    \
  {                                                  \
    0x964e5b22, 0x6459, 0x11d2,                      \
    {                                                \
      0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b \
    }                                                \
  }

#define CONSUMER_FILE_MODE_READ 0x0000000000000001ULL
/// Position value that moves a file's position to its end.
#define CONSUMER_FILE_POSITION_END 0xFFFFFFFFFFFFFFFFULL

// Declared ahead of its body because the function types below take a pointer to it and the body in
// turn holds those functions.
typedef struct _CONSUMER_FILE_PROTOCOL CONSUMER_FILE_PROTOCOL;

// FileName is resolved relative to This, so the first call goes through the root handle. NewHandle
// is a separate handle that needs its own Close. Attributes matter only when a file is created.
typedef EFI_STATUS (EFIAPI *CONSUMER_FILE_OPEN) (IN CONSUMER_FILE_PROTOCOL *This, OUT CONSUMER_FILE_PROTOCOL **NewHandle, IN CHAR16 *FileName, IN UINT64 OpenMode, IN UINT64 Attributes);
typedef EFI_STATUS (EFIAPI *CONSUMER_FILE_CLOSE) (IN CONSUMER_FILE_PROTOCOL *This);
// BufferSize goes in as the buffer's capacity and comes back as the bytes read. A short count at
// the end of the file is still success, so a caller that needs the whole file must compare the
// count as well as the status.
typedef EFI_STATUS (EFIAPI *CONSUMER_FILE_READ) (IN CONSUMER_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, OUT VOID *Buffer);
// After a move to CONSUMER_FILE_POSITION_END this yields the file's size in bytes, without
// GetInfo, which is not callable as typed here.
typedef EFI_STATUS (EFIAPI *CONSUMER_FILE_GET_POSITION) (IN CONSUMER_FILE_PROTOCOL *This, OUT UINT64 *Position);
// Position counts from the start of the file. After measuring the size, set it back to 0, or the
// next Read starts at the end and returns no bytes.
typedef EFI_STATUS (EFIAPI *CONSUMER_FILE_SET_POSITION) (IN CONSUMER_FILE_PROTOCOL *This, IN UINT64 Position);
// Holds a slot of pointer width. To call such a member, first give it its real signature, since
// this one passes no arguments.
typedef VOID (EFIAPI *CONSUMER_OPAQUE_MEMBER) (VOID);

// Never reorder or drop a member, even an unused one: each call goes to whatever address lies at
// the member's offset.
struct _CONSUMER_FILE_PROTOCOL {
  UINT64                     Revision;
  CONSUMER_FILE_OPEN         Open;
  CONSUMER_FILE_CLOSE        Close;
  CONSUMER_OPAQUE_MEMBER     Delete;
  CONSUMER_FILE_READ         Read;
  CONSUMER_OPAQUE_MEMBER     Write;
  CONSUMER_FILE_GET_POSITION GetPosition;
  CONSUMER_FILE_SET_POSITION SetPosition;
  CONSUMER_OPAQUE_MEMBER     GetInfo;
  CONSUMER_OPAQUE_MEMBER     SetInfo;
  CONSUMER_OPAQUE_MEMBER     Flush;
};

STATIC_ASSERT (OFFSET_OF (CONSUMER_FILE_PROTOCOL, Open) == 8, "File.Open");
STATIC_ASSERT (OFFSET_OF (CONSUMER_FILE_PROTOCOL, Close) == 16, "File.Close");
// Read is the fourth pointer after the 8-byte Revision: 8 + 3 * 8 = 32. Without the Delete slot it
// would land on 24 and a read would call Delete.
STATIC_ASSERT (OFFSET_OF (CONSUMER_FILE_PROTOCOL, Read) == 32, "File.Read");
STATIC_ASSERT (OFFSET_OF (CONSUMER_FILE_PROTOCOL, GetPosition) == 48, "File.GetPosition");
STATIC_ASSERT (OFFSET_OF (CONSUMER_FILE_PROTOCOL, SetPosition) == 56, "File.SetPosition");
// No total size is asserted, as later revisions of the protocol may append members after Flush.
STATIC_ASSERT (OFFSET_OF (CONSUMER_FILE_PROTOCOL, Flush) == 80, "File.Flush");

typedef struct _CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL;

// Root is an open directory handle that the caller must close, like the handles Open returns.
typedef EFI_STATUS (EFIAPI *CONSUMER_OPEN_VOLUME) (IN CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL *This, OUT CONSUMER_FILE_PROTOCOL **Root);

struct _CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64               Revision;
  CONSUMER_OPEN_VOLUME OpenVolume;
};

STATIC_ASSERT (OFFSET_OF (CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL, OpenVolume) == 8, "SimpleFileSystem.OpenVolume");
STATIC_ASSERT (sizeof (CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL) == 16, "SimpleFileSystem size");

//
// Device path to text.
//
#define CONSUMER_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID   \
  {                                                  \
    0x8b843e20, 0x8132, 0x4852,                      \
    {                                                \
      0x90, 0xcc, 0x55, 0x1a, 0x4e, 0x4a, 0x7f, 0x1c \
    }                                                \
  }

// The text comes back in boot-services pool that the caller must free, or as nullptr when the
// conversion fails.
typedef CHAR16 *(EFIAPI *CONSUMER_DEVICE_PATH_TO_TEXT) (IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, IN BOOLEAN DisplayOnly, IN BOOLEAN AllowShortcuts);

typedef struct {
  CONSUMER_DEVICE_PATH_TO_TEXT ConvertDeviceNodeToText;
  CONSUMER_DEVICE_PATH_TO_TEXT ConvertDevicePathToText;
} CONSUMER_DEVICE_PATH_TO_TEXT_PROTOCOL;

// Both members have the same function type, so the compiler would accept them swapped; this offset
// catches it. The first converts a single node, the second a whole path up to its end node.
STATIC_ASSERT (OFFSET_OF (CONSUMER_DEVICE_PATH_TO_TEXT_PROTOCOL, ConvertDevicePathToText) == 8, "DevicePathToText.ConvertDevicePathToText");
STATIC_ASSERT (sizeof (CONSUMER_DEVICE_PATH_TO_TEXT_PROTOCOL) == 16, "DevicePathToText size");

//
// CPU architectural protocol.
//
#define CONSUMER_CPU_ARCH_PROTOCOL_GUID              \
  {                                                  \
    0x26baccb1, 0x6f42, 0x11d4,                      \
    {                                                \
      0xbc, 0xe7, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81 \
    }                                                \
  }

// The x86 vector that int3 raises. The saved instruction pointer is already past the instruction,
// so a handler that simply returns does not hit it again.
#define CONSUMER_EXCEPT_BREAKPOINT 3

// UEFI defines the context as a union of pointers to per-architecture register records. It is
// passed as one pointer-sized value, so VOID * fits as long as the handler does not look inside.
typedef VOID (EFIAPI *CONSUMER_CPU_INTERRUPT_HANDLER) (IN INTN ExceptionType, IN VOID *SystemContext);

typedef struct _CONSUMER_CPU_ARCH_PROTOCOL CONSUMER_CPU_ARCH_PROTOCOL;

// A null InterruptHandler removes the one registered for InterruptType, which is how
// ReportBreakpoints hands the vector back. The firmware keeps the address it is given, so the
// handler must be removed before its code goes away.
typedef EFI_STATUS (EFIAPI *CONSUMER_CPU_REGISTER_INTERRUPT_HANDLER) (IN CONSUMER_CPU_ARCH_PROTOCOL *This, IN INTN InterruptType, IN CONSUMER_CPU_INTERRUPT_HANDLER InterruptHandler);

// Unlike the file tables, this one has no Revision, so its first function lies at offset 0.
struct _CONSUMER_CPU_ARCH_PROTOCOL {
  CONSUMER_OPAQUE_MEMBER                  FlushDataCache;
  CONSUMER_OPAQUE_MEMBER                  EnableInterrupt;
  CONSUMER_OPAQUE_MEMBER                  DisableInterrupt;
  CONSUMER_OPAQUE_MEMBER                  GetInterruptState;
  CONSUMER_OPAQUE_MEMBER                  Init;
  CONSUMER_CPU_REGISTER_INTERRUPT_HANDLER RegisterInterruptHandler;
  CONSUMER_OPAQUE_MEMBER                  GetTimerValue;
  CONSUMER_OPAQUE_MEMBER                  SetMemoryAttributes;
  UINT32                                  NumberOfTimers;
  UINT32                                  DmaBufferAlignment;
};

// Five pointers come before it: 5 * 8 = 40. A wrong slot here would call another CPU service with
// a handler's arguments.
STATIC_ASSERT (OFFSET_OF (CONSUMER_CPU_ARCH_PROTOCOL, RegisterInterruptHandler) == 40, "CpuArch.RegisterInterruptHandler");
STATIC_ASSERT (OFFSET_OF (CONSUMER_CPU_ARCH_PROTOCOL, NumberOfTimers) == 64, "CpuArch.NumberOfTimers");
// Eight pointers take 64 bytes and the two UINT32 fields 8 more, with no padding.
STATIC_ASSERT (sizeof (CONSUMER_CPU_ARCH_PROTOCOL) == 72, "CpuArch size");

//
// The system-information protocol this application publishes when the plan
// asks; consumers only look for its presence.
//
#define CONSUMER_SYSTEM_INFO_PROTOCOL_GUID           \
  {                                                  \
    0x83e72b1e, 0x6842, 0x407c,                      \
    {                                                \
      0x96, 0xc3, 0x6b, 0xde, 0xe8, 0x25, 0x50, 0x34 \
    }                                                \
  }

// ConsumerGuids.cpp holds the definitions; a new GUID needs its entry there too, or its users fail
// to link.
extern EFI_GUID gConsumerLoadedImageProtocolGuid;
extern EFI_GUID gConsumerSimpleFileSystemProtocolGuid;
extern EFI_GUID gConsumerDevicePathToTextProtocolGuid;
extern EFI_GUID gConsumerCpuArchProtocolGuid;
extern EFI_GUID gConsumerSystemInfoProtocolGuid;

/// The socket-interconnect host-data protocol: its interface is a 3-page block.
extern EFI_GUID gConsumerLnkHostDataProtocolGuid;

// With UEFI's 4096-byte pages this is 12288 bytes, the smallest whole number of pages that holds
// the used size below, as two give only 8192.
#define CONSUMER_HOST_DATA_PAGES     3
// In bytes: 461 less than the three pages, so the end of the block lies outside the used part. If
// this grows past 12288, the page count must grow with it.
#define CONSUMER_HOST_DATA_USED_SIZE 11827

#endif  // CONSUMER_PROTOCOLS_H_
