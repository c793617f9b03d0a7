/** @file
  The SSDT that answers the operating system's QTG query: a _DSM in the
  scope of QEMU's ACPI0017 device (\_SB.CXLM) over the CEDT HOB's QTG table.
  Pure: it writes into the caller's buffer, so the host tests build it as it
  is and run the AML in an independent interpreter.

  The _DSM (UUID f365f9a6-a7de-4071-a66a-b40c0b4f8e52, revision 1):
  - function 0: Buffer {0x03} (functions 0 and 1);
  - function 1, Arg3 = Package {read latency, write latency, read bandwidth,
    write bandwidth} of integers: Package {max id, Package {ids}}, the ids
    those of the QTGs whose bandwidth is not 0 and whose
    WriteBandwidth * 100 / Bandwidth (rounded down) is at most 100, larger
    first; max id = table count - 1 (0 for an empty table). It stores one
    line into the Debug object:
      "CXLM _DSM RL <n> WL <n> RB <n> WB <n> ids[ <id>]..."
  - anything else: Buffer {0}.
  The AML compares without products, so that its answer is the same on an
  interpreter with 32-bit integers (a DSDT of revision 1, as QEMU's is).
**/
#ifndef CXL_QEMU_QTG_SSDT_H_
#define CXL_QEMU_QTG_SSDT_H_

extern "C" {
#include <Uefi/UefiBaseType.h>
}

/// The OEM table id the SSDT carries (8 characters, space-padded).
#define QTG_SSDT_OEM_TABLE_ID "CXLQTG  "

/// The largest SSDT QtgSsdtBuild makes: 255 bandwidths that each need a
/// 32-bit constant (checked at compile time in QtgSsdt.cpp).
#define QTG_SSDT_MAX_SIZE 1678

/**
  Builds the SSDT over the QTG table's Count bandwidths (MB/s) into Buffer.

  @param[in]  Bandwidths  The QTG table, entry i the bandwidth of QTG id i
                          (may be NULL when Count is 0).
  @param[in]  Count       Its entries.
  @param[out] Buffer      Where the table goes.
  @param[in]  Capacity    Bytes at Buffer.

  @return The table's size (header and AML, checksum set), or 0 with
          nothing written when Capacity is too small or Buffer (or, with
          entries, Bandwidths) is NULL.
**/
UINT32
QtgSsdtBuild (
  IN CONST UINT32 *Bandwidths,
  IN UINT8         Count,
  OUT UINT8       *Buffer,
  IN UINT32        Capacity
);

#endif  // CXL_QEMU_QTG_SSDT_H_
