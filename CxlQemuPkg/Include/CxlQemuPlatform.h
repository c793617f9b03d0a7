/** @file
  What this platform puts in the HOBs and protocols whose contents the
  CxlPlatformDevice driver leaves to the platform: the static pointer
  table, the three host-data sections and the system-information
  protocol's interface. QEMU has no socket interconnect, so these hold what
  QEMU's configuration says about the machine (Readme.md gives the why).
  All little-endian, packed, each starting with its signature, revision
  and length.
**/
#ifndef CXL_QEMU_PLATFORM_H_
#define CXL_QEMU_PLATFORM_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#define CXL_QEMU_REVISION 1

/// The host-data sections' sizes, as the driver copies them.
#define CXL_QEMU_HOST_DATA_1_SIZE 504
#define CXL_QEMU_HOST_DATA_2_SIZE 10680
#define CXL_QEMU_HOST_DATA_3_SIZE 643

#define CXL_QEMU_STATIC_POINTER_TABLE_SIGNATURE SIGNATURE_32 ('C', 'X', 'Q', 'T')
#define CXL_QEMU_HOST_DATA_1_SIGNATURE          SIGNATURE_32 ('C', 'X', 'Q', '1')
#define CXL_QEMU_HOST_DATA_2_SIGNATURE          SIGNATURE_32 ('C', 'X', 'Q', '2')
#define CXL_QEMU_HOST_DATA_3_SIGNATURE          SIGNATURE_32 ('C', 'X', 'Q', '3')

/// The system-information protocol's revision.
#define CXL_QEMU_SYSTEM_INFO_REVISION 0x00010000

#pragma pack(push, 1)

typedef struct {
  UINT32 Signature;
  UINT16 Revision;
  UINT16 Length;  ///< bytes of the whole structure or section
} CXL_QEMU_HEADER;

///
/// The static pointer table HOB's payload: where the platform's fixed
/// structures are on this machine.
///
typedef struct {
  CXL_QEMU_HEADER Header;
  UINT64          PciExpressBase;  ///< q35's ECAM window (PcdPciExpressBaseAddress)
  UINT16          AcpiPmBase;      ///< the ACPI PM I/O block, as the LPC bridge decodes it; 0 when off
  UINT16          BootCpuCount;    ///< fw_cfg's CPU count
  UINT32          Reserved;
} CXL_QEMU_STATIC_POINTER_TABLE;

///
/// Host-data section 1: the sockets. QEMU's machine is one socket.
///
typedef struct {
  CXL_QEMU_HEADER Header;
  UINT16          SocketCount;
  UINT16          BootCpuCount;     ///< fw_cfg's CPU count
  UINT16          MaxCpuCount;      ///< the possible CPUs, as OVMF's PlatformPei counted them
  UINT16          HostBridgeCount;  ///< the CXL host bridges (CHBS) of the platform's CEDT
} CXL_QEMU_HOST_DATA_1;

///
/// One CXL host bridge of host-data section 2, as its CHBS gives it.
///
typedef struct {
  UINT32 Uid;
  UINT32 CxlVersion;
  UINT64 Base;
  UINT64 Length;
} CXL_QEMU_HOST_BRIDGE;

#define CXL_QEMU_MAX_HOST_BRIDGES ((CXL_QEMU_HOST_DATA_2_SIZE - 16) / sizeof (CXL_QEMU_HOST_BRIDGE))

///
/// Host-data section 2: the CXL host bridges, in CEDT order.
///
typedef struct {
  CXL_QEMU_HEADER      Header;
  UINT32               HostBridgeCount;
  UINT32               Reserved;
  CXL_QEMU_HOST_BRIDGE HostBridge[CXL_QEMU_MAX_HOST_BRIDGES];
} CXL_QEMU_HOST_DATA_2;

///
/// The system-information protocol's interface.
///
typedef struct {
  UINT64 Revision;
  UINT16 BootCpuCount;  ///< fw_cfg's CPU count
  UINT16 MaxCpuCount;   ///< the possible CPUs, as OVMF's PlatformPei counted them
  UINT32 Reserved;
} CXL_QEMU_SYSTEM_INFO;

#pragma pack(pop)

STATIC_ASSERT (sizeof (CXL_QEMU_HEADER) == 8, "CXL_QEMU_HEADER size");
STATIC_ASSERT (sizeof (CXL_QEMU_STATIC_POINTER_TABLE) == 24, "CXL_QEMU_STATIC_POINTER_TABLE size");
STATIC_ASSERT (OFFSET_OF (CXL_QEMU_STATIC_POINTER_TABLE, AcpiPmBase) == 16, "CXL_QEMU_STATIC_POINTER_TABLE.AcpiPmBase");
STATIC_ASSERT (sizeof (CXL_QEMU_HOST_DATA_1) == 16, "CXL_QEMU_HOST_DATA_1 size");
STATIC_ASSERT (sizeof (CXL_QEMU_HOST_BRIDGE) == 24, "CXL_QEMU_HOST_BRIDGE size");
STATIC_ASSERT (OFFSET_OF (CXL_QEMU_HOST_DATA_2, HostBridge) == 16, "CXL_QEMU_HOST_DATA_2.HostBridge");
STATIC_ASSERT (sizeof (CXL_QEMU_HOST_DATA_2) <= CXL_QEMU_HOST_DATA_2_SIZE, "CXL_QEMU_HOST_DATA_2 fits its section");
STATIC_ASSERT (sizeof (CXL_QEMU_HOST_DATA_1) <= CXL_QEMU_HOST_DATA_1_SIZE, "CXL_QEMU_HOST_DATA_1 fits its section");
STATIC_ASSERT (sizeof (CXL_QEMU_HEADER) <= CXL_QEMU_HOST_DATA_3_SIZE, "section 3's header fits it");
STATIC_ASSERT (sizeof (CXL_QEMU_SYSTEM_INFO) == 16, "CXL_QEMU_SYSTEM_INFO size");

#endif  // CXL_QEMU_PLATFORM_H_
