/** @file
  The performance tables the QEMU platform gives an OS for its CXL host
  bridges: QEMU's SRAT with one Generic Port Affinity structure per bridge,
  and an HMAT with the latency and bandwidth from the CPUs to each of those
  ports. Linux asks a host bridge's QTG only when both describe it.

  Pure: the caller's buffers, no services, so the host tests build the same
  bytes the driver installs.
**/
#ifndef PERFORMANCE_TABLES_H_
#define PERFORMANCE_TABLES_H_

extern "C" {
#include <Uefi.h>
#include <IndustryStandard/Acpi65.h>
}

/// One record of fw_cfg opt/cxl/generic-ports: five little-endian UINT32.
#define GENERIC_PORT_RECORD_SIZE 20
#define GENERIC_PORT_MAX_COUNT   16

/// The figures from the CPUs' proximity domain to one host bridge.
typedef struct {
  UINT32 Uid;  ///< the host bridge's CHBS UID (its _UID)
  UINT32 ReadLatencyPs;
  UINT32 WriteLatencyPs;
  UINT32 ReadBandwidthMBps;
  UINT32 WriteBandwidthMBps;
} GENERIC_PORT_RECORD;

typedef struct {
  UINT32              Count;
  GENERIC_PORT_RECORD Port[GENERIC_PORT_MAX_COUNT];
} GENERIC_PORTS;

/// The merged SRAT grows by one 32-byte structure a port.
#define SRAT_GENERIC_PORT_SIZE 32
/// A larger firmware SRAT is damage, not a table.
#define SRAT_MAX_SIZE (16 * 1024 * 1024)

/// The HMAT: its header, one proximity-domain structure a port, and four
/// locality structures (read and write latency, read and write bandwidth)
/// from one initiator to every port.
#define HMAT_HEADER_SIZE          40
#define HMAT_DOMAIN_SIZE          40
#define HMAT_LOCALITY_SIZE(Ports) (32 + 4 + 4 * (Ports) + 2 * (Ports))
#define HMAT_SIZE(Ports)          (HMAT_HEADER_SIZE + HMAT_DOMAIN_SIZE * (Ports) + 4 * HMAT_LOCALITY_SIZE (Ports))
#define HMAT_MAX_SIZE             HMAT_SIZE (GENERIC_PORT_MAX_COUNT)

/// The CPUs' proximity domain on this platform: QEMU's node 0.
#define PERFORMANCE_INITIATOR_DOMAIN 0

/**
  Reads the records of opt/cxl/generic-ports.

  Taken: 1 to GENERIC_PORT_MAX_COUNT whole records, no UID twice, no figure 0
  (Linux reads 0 as "no figure" and then asks no QTG), and for each figure
  one unit in which every port's value is a whole entry of at most 65534 (the
  HMAT's 16-bit entries share one base unit per figure).

  @param[in]  Bytes  The file's bytes; read only when Size is 1 to 16 whole
                     records (NULL for a file left unread).
  @param[in]  Size   Its size.
  @param[out] Ports  The records, in file order, when taken.

  @return NULL when taken, else why not: a phrase for a log line.
**/
CONST CHAR8 *
GenericPortsParse (
  IN CONST UINT8    *Bytes,
  IN UINTN           Size,
  OUT GENERIC_PORTS *Ports
);

/// What SratMerge made.
typedef struct {
  UINT32 Size;             ///< the merged table's length (set also when Capacity is short)
  UINT32 FirstPortDomain;  ///< port i's proximity domain is FirstPortDomain + i
} SRAT_MERGE;

/**
  Builds QEMU's SRAT followed by one Generic Port Affinity structure per
  port (ACPI device handle "ACPI0016" + the UID, enabled), their proximity
  domains after the highest any structure of the SRAT names, with the
  header's length and checksum set.

  Refused: a table that is no SRAT (signature, a length under its header or
  past Size or SRAT_MAX_SIZE, a structure shorter than 2 bytes or than its
  type's layout, or past the end), one without an enabled processor in
  PERFORMANCE_INITIATOR_DOMAIN (the HMAT's initiator must be a node with
  CPUs), one that already has a generic port of one of the UIDs, domains
  past 0xFFFFFFFF, and a Capacity under the merged size.

  @param[in]  Srat      QEMU's SRAT.
  @param[in]  SratSize  The bytes readable at Srat.
  @param[in]  Ports     Records GenericPortsParse took.
  @param[out] Buffer    The merged table (Capacity bytes).
  @param[in]  Capacity  Buffer's size.
  @param[out] Merge     Its size and the ports' first domain.

  @return NULL when built, else why not (Buffer then holds nothing meant).
**/
CONST CHAR8 *
SratMerge (
  IN CONST UINT8         *Srat,
  IN UINTN                SratSize,
  IN CONST GENERIC_PORTS *Ports,
  OUT UINT8              *Buffer,
  IN UINTN                Capacity,
  OUT SRAT_MERGE         *Merge
);

/**
  Builds the HMAT (revision 2) for the ports: one Memory Proximity Domain
  Attributes structure a port (no attached initiator: with one, Linux 6.12
  leaves a generic port's figures unset) and the four locality structures from
  InitiatorDomain to FirstPortDomain + i, latency in picoseconds and
  bandwidth in MB/s times each structure's base unit.

  @return The table's size, HMAT_SIZE (Ports->Count); 0 when Capacity is
          short, there is no port, or a figure is 0 or has no unit
          GenericPortsParse would take.
**/
UINT32
HmatBuild (
  IN CONST GENERIC_PORTS *Ports,
  IN UINT32               InitiatorDomain,
  IN UINT32               FirstPortDomain,
  OUT UINT8              *Buffer,
  IN UINT32               Capacity
);

#endif  // PERFORMANCE_TABLES_H_
