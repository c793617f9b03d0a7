/** @file
  The run plan: what the real-firmware harness hands the consumer
  application on the ESP (file \CXLPLAN.BIN), built on the host from a
  platform description.

  Layout, all little-endian:
    CXL_RUN_PLAN_HEADER, then RecordCount records. Each record is a
    CXL_RUN_PLAN_RECORD header followed by Length bytes of data and padding
    to the next multiple of 8.
**/
#ifndef CXL_RUN_PLAN_H_
#define CXL_RUN_PLAN_H_

extern "C" {
#include <Base.h>
}

#define CXL_RUN_PLAN_SIGNATURE "CXLPLAN1"
#define CXL_RUN_PLAN_VERSION   1

typedef struct {
  CHAR8  Signature[8];  ///< CXL_RUN_PLAN_SIGNATURE, no NUL
  UINT32 Version;       ///< CXL_RUN_PLAN_VERSION
  UINT32 RecordCount;
} CXL_RUN_PLAN_HEADER;

typedef struct {
  UINT32 Type;    ///< CXL_RUN_PLAN_*
  UINT32 Length;  ///< data bytes after this header, without padding
} CXL_RUN_PLAN_RECORD;

STATIC_ASSERT (sizeof (CXL_RUN_PLAN_HEADER) == 16, "CXL_RUN_PLAN_HEADER");
STATIC_ASSERT (sizeof (CXL_RUN_PLAN_RECORD) == 8, "CXL_RUN_PLAN_RECORD");

///
/// Record types and their data.
///
/// One whole HOB, header included (its HobLength may differ from Length only
/// for deliberately malformed HOBs), appended to the HOB list in plan order.
#define CXL_RUN_PLAN_HOB 1
/// UINT8 Index, UINT8 Value: written to CMOS (ports 0x70/0x71) before loading.
#define CXL_RUN_PLAN_CMOS 2
/// UINT32 LevelMask: install a recording debug sink with this mask before loading.
#define CXL_RUN_PLAN_DEBUG_SINK 3
/// No data: install a system-information protocol before loading.
#define CXL_RUN_PLAN_SYSTEM_INFO 4
/// UINT32 ReadLatency, WriteLatency, ReadBandwidth, WriteBandwidth: one QTG query.
#define CXL_RUN_PLAN_QTG_QUERY 5
/// UINT64 Mask: after the start, set the driver's level through the Debug
/// Mask protocol, then make one more protocol call (GetCfmwsCount).
#define CXL_RUN_PLAN_SET_DEBUG_MASK 6
/// No data: load and start the image a second time at the end.
#define CXL_RUN_PLAN_LOAD_TWICE 7
/// The bytes of a host-data block: installed as the socket-interconnect
/// host-data protocol (on a new handle) before loading, so the driver finds
/// one already there.
#define CXL_RUN_PLAN_HOST_DATA 8
/// No data: time LoadImage to the return of StartImage of the driver's first
/// load against \NoOpDriver.efi, loaded just before and just after it, and
/// time \FirmwareWorkDriver.efi (the driver's firmware calls only) after it.
#define CXL_RUN_PLAN_TIME_AGAINST_NOOP 9
/// UINT8 Record, UINT8 Count, UINT8 WindowRecord[Count]: before loading,
/// fill the plan's CEDT HOB (whose records the plan leaves empty) from the
/// CFMWS subtables of the firmware's CEDT, found through the ACPI 2.0
/// configuration table: CFMWS k goes to WindowRecord[k], past Count to Record.
#define CXL_RUN_PLAN_CEDT_FROM_FIRMWARE 10
/// CHAR8 CommandLine[Length] (printable ASCII, no NUL, 1 to 255 bytes): once
/// the report is written and the firmware's HOB list is back, load
/// \EFI\LINUX\VMLINUZ from the boot volume and start it with this command
/// line as its load options.
#define CXL_RUN_PLAN_BOOT_LINUX                  11
#define CXL_RUN_PLAN_BOOT_LINUX_MAX_COMMAND_LINE 255

#endif  // CXL_RUN_PLAN_H_
