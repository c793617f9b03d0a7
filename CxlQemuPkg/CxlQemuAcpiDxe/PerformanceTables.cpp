/** @file
  The generic-port records, the SRAT merge and the HMAT builder. Every
  length is checked before the bytes it covers are read; the output is
  written through byte copies, so no buffer needs any alignment.
**/
#include "PerformanceTables.h"

extern "C" {
#include <Library/BaseMemoryLib.h>
}

// The layouts other images read, as ACPI 6.5 gives them.
STATIC_ASSERT (sizeof (EFI_ACPI_DESCRIPTION_HEADER) == 36, "ACPI header");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_SYSTEM_RESOURCE_AFFINITY_TABLE_HEADER) == 48, "SRAT header");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_AFFINITY_STRUCTURE) == 16, "SRAT APIC");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_MEMORY_AFFINITY_STRUCTURE) == 40, "SRAT memory");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_PROCESSOR_LOCAL_X2APIC_AFFINITY_STRUCTURE) == 24, "SRAT x2APIC");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_GICC_AFFINITY_STRUCTURE) == 18, "SRAT GICC");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_GIC_ITS_AFFINITY_STRUCTURE) == 12, "SRAT ITS");
// SratMerge copies one of these per port and steps by SRAT_GENERIC_PORT_SIZE, so the constant and
// the structure must stay the same size.
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE) == SRAT_GENERIC_PORT_SIZE, "SRAT generic port");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE, ProximityDomain) == 4, "generic port domain");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE, DeviceHandle) == 8, "generic port handle");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE, Flags) == 24, "generic port flags");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_6_5_DEVICE_HANDLE_ACPI, AcpiUid) == 8, "ACPI handle UID");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_HETEROGENEOUS_MEMORY_ATTRIBUTE_TABLE_HEADER) == HMAT_HEADER_SIZE, "HMAT header");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_HMAT_STRUCTURE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES) == HMAT_DOMAIN_SIZE, "HMAT domain");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_6_5_HMAT_STRUCTURE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES, MemoryProximityDomain) == 16, "HMAT memory domain");
STATIC_ASSERT (sizeof (EFI_ACPI_6_5_HMAT_STRUCTURE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO) == 32, "HMAT locality");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_6_5_HMAT_STRUCTURE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO, DataType) == 9, "HMAT data type");
STATIC_ASSERT (OFFSET_OF (EFI_ACPI_6_5_HMAT_STRUCTURE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO, EntryBaseUnit) == 24, "HMAT base unit");
// For one port: the 40-byte header, one 40-byte domain structure, and four locality structures of
// 42 bytes each. The 42 are 32 fixed bytes, a 4-byte initiator domain, a 4-byte target domain and
// one 2-byte entry.
STATIC_ASSERT (HMAT_SIZE (1) == 40 + 40 + 4 * 42, "HMAT of one port");

namespace {

// Signatures are stored least significant byte first: 0x53 is 'S', 0x52 'R', 0x41 'A' and 0x54
// 'T', so the constant reads backwards.
constexpr UINT32 kSratSignature = 0x54415253u;  // "SRAT"
constexpr UINT32 kHmatSignature = 0x54414D48u;  // "HMAT"
// A CXL host bridge's _HID, as the 8 bytes of an ACPI device handle.
constexpr UINT64 kHostBridgeHid = 0x3631303049504341ull;  // "ACPI0016"
// Ours, not QEMU's: QEMU did not make this table.
constexpr UINT8  kOemId[6]       = { 'C', 'X', 'L', 'Q', 'M', 'U' };
constexpr UINT64 kHmatOemTableId = 0x2054414D484C5843ull;  // "CXLHMAT "
constexpr UINT32 kCreatorId      = 0x514C5843u;            // "CXLQ"

// 0 is "no figure" and 0xFFFF "unreachable" to an OS.
constexpr UINT32 kMaxEntry = 0xFFFE;

// HMAT data types, ACPI 6.5 table 5.146.
constexpr UINT8 kReadLatency    = 1;
constexpr UINT8 kWriteLatency   = 2;
constexpr UINT8 kReadBandwidth  = 4;
constexpr UINT8 kWriteBandwidth = 5;

// Ties one member of a port record to the HMAT data type it is published as and to the refusal
// text for it. The member pointer lets FigureUnit and HmatBuild handle latencies and bandwidths
// with the same loop.
struct FIGURE {
  UINT32 GENERIC_PORT_RECORD::*Field;
  UINT8                        DataType;
  CONST CHAR8                 *NoUnit;
};

// The row order is the order of the locality structures in the HMAT and of the Units array in
// HmatBuild. That method loops over exactly four rows, and HMAT_SIZE reckons with four, so a new
// row needs changes there too.
constexpr FIGURE kFigures[] = {
  { &GENERIC_PORT_RECORD::ReadLatencyPs, kReadLatency, "the read latencies have no common unit in which each fits a 16-bit HMAT entry" },
  { &GENERIC_PORT_RECORD::WriteLatencyPs, kWriteLatency, "the write latencies have no common unit in which each fits a 16-bit HMAT entry" },
  { &GENERIC_PORT_RECORD::ReadBandwidthMBps, kReadBandwidth, "the read bandwidths have no common unit in which each fits a 16-bit HMAT entry" },
  { &GENERIC_PORT_RECORD::WriteBandwidthMBps, kWriteBandwidth, "the write bandwidths have no common unit in which each fits a 16-bit HMAT entry" },
};

// Assembles a little-endian value byte by byte, so Bytes may have any alignment. The caller must
// have checked that 4 bytes are there.
UINT32
Read32 (
  IN CONST UINT8 *Bytes
)
{
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

VOID
Write32 (
  OUT UINT8 *Bytes,
  IN UINT32  Value
)
{
  for (UINTN Index = 0; Index < 4; Index++) {
    Bytes[Index] = (UINT8)(Value >> (8 * Index));
  }
}

VOID
Write16 (
  OUT UINT8 *Bytes,
  IN UINT16  Value
)
{
  Bytes[0] = (UINT8)Value;
  Bytes[1] = (UINT8)(Value >> 8);
}

/// Sets the checksum byte so that the table's bytes add up to 0.
VOID
SetChecksum (
  IN OUT UINT8 *Table,
  IN UINT32     Length
)
{
  UINT8 Sum = 0;

  // The old checksum byte must not count towards the sum, or the new value would be off by it.
  Table[OFFSET_OF (EFI_ACPI_DESCRIPTION_HEADER, Checksum)] = 0;
  for (UINT32 Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Table[Index]);
  }

  // The cast matters when Sum is 0: 0x100 then wraps to 0. A Sum of 0x30 gives 0xD0, and the two
  // add up to 0x100, which is 0 in a byte.
  Table[OFFSET_OF (EFI_ACPI_DESCRIPTION_HEADER, Checksum)] = (UINT8)(0x100 - Sum);
}

// Euclid's algorithm. Gcd (0, B) returns B, which lets FigureUnit start from 0 and fold in the
// first figure without a special case. Gcd (150000, 100000) goes through the pairs (100000, 50000)
// and (50000, 0) and returns 50000.
UINT32
Gcd (
  IN UINT32 A,
  IN UINT32 B
)
{
  while (B != 0) {
    UINT32 Rest = A % B;
    A           = B;
    B           = Rest;
  }

  return A;
}

/// The largest unit that divides every port's figure (the one that keeps
/// the entries smallest and exact), or 0 when an entry would still exceed
/// kMaxEntry in it (no other exact unit does better) or a figure is 0 (its
/// entry would read as "no figure").
UINT32
FigureUnit (
  IN CONST GENERIC_PORTS &Ports,
  IN CONST FIGURE        &Figure
)
{
  UINT32 Unit    = 0;
  UINT32 Largest = 0;

  for (UINT32 Index = 0; Index < Ports.Count; Index++) {
    UINT32 Value = Ports.Port[Index].*Figure.Field;
    if (Value == 0) {
      return 0;
    }

    Unit    = Gcd (Unit, Value);
    Largest = (Value > Largest) ? Value : Largest;
  }

  // Unit is still 0 here only when there are no ports; testing that first keeps the division from
  // dividing by 0. Figures of 150000 and 100000 give unit 50000 and entries 3 and 2. Figures of
  // 100000 and 100001 share only unit 1, and 100001 exceeds kMaxEntry, so the answer is 0.
  if ((Unit == 0) || (Largest / Unit > kMaxEntry)) {
    return 0;
  }

  return Unit;
}

/// Byte count of a structure of Type that this file reads a domain of; 0
/// for the types it passes over.
UINT8
LayoutSize (
  IN UINT8 Type
)
{
  // The result is a minimum: SratMerge refuses a structure shorter than this, which is what allows
  // ScanStructure to copy the whole layout out of the table.
  switch (Type) {
    case EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_AFFINITY:
      return sizeof (EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_AFFINITY_STRUCTURE);
    case EFI_ACPI_6_5_MEMORY_AFFINITY:
      return sizeof (EFI_ACPI_6_5_MEMORY_AFFINITY_STRUCTURE);
    case EFI_ACPI_6_5_PROCESSOR_LOCAL_X2APIC_AFFINITY:
      return sizeof (EFI_ACPI_6_5_PROCESSOR_LOCAL_X2APIC_AFFINITY_STRUCTURE);
    case EFI_ACPI_6_5_GICC_AFFINITY:
      return sizeof (EFI_ACPI_6_5_GICC_AFFINITY_STRUCTURE);
    case EFI_ACPI_6_5_GIC_ITS_AFFINITY:
      return sizeof (EFI_ACPI_6_5_GIC_ITS_AFFINITY_STRUCTURE);
    // Both types have the same layout, so ScanStructure reads either one through the generic
    // initiator structure.
    case EFI_ACPI_6_5_GENERIC_INITIATOR_AFFINITY:
    case EFI_ACPI_6_5_GENERIC_PORT_AFFINITY:
      return sizeof (EFI_ACPI_6_5_GENERIC_INITIATOR_AFFINITY_STRUCTURE);
    default:
      return 0;
  }
}

/// What one pass over QEMU's structures found.
struct SRAT_SCAN {
  // Largest proximity domain read so far. The new ports are numbered from the one after it, so
  // they share no domain with a structure that was read.
  UINT32  Highest;
  // Set once an enabled processor is found in PERFORMANCE_INITIATOR_DOMAIN, and not cleared by
  // later structures.
  BOOLEAN CpuInInitiator;
  // Set once the table already has a generic port for a CXL host bridge with one of the requested
  // UIDs.
  BOOLEAN PortTaken;
};

/// Reads the domain of a structure whose layout LayoutSize vouched for. An
/// SRAT before revision 2 gives a processor's domain in its low byte alone.
VOID
ScanStructure (
  IN CONST UINT8         *Structure,
  IN UINT8                Revision,
  IN CONST GENERIC_PORTS &Ports,
  IN OUT SRAT_SCAN       &Scan
)
{
  UINT32  Domain;
  BOOLEAN Cpu = FALSE;

  switch (Structure[0]) {
    case EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_AFFINITY: {
      EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_AFFINITY_STRUCTURE Apic;
      CopyMem (&Apic, Structure, sizeof (Apic));
      Domain = Apic.ProximityDomain7To0;
      // With a low byte of 0x01 and upper bytes 02 00 00, revision 2 gives domain 0x201, while
      // revision 1 gives domain 1.
      if (Revision >= 2) {
        Domain |= ((UINT32)Apic.ProximityDomain31To8[0] << 8) | ((UINT32)Apic.ProximityDomain31To8[1] << 16) | ((UINT32)Apic.ProximityDomain31To8[2] << 24);
      }

      // A disabled processor does not qualify as the initiator, but its domain still counts
      // towards Highest below.
      Cpu = (Apic.Flags & EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_ENABLED) != 0;
      break;
    }
    case EFI_ACPI_6_5_PROCESSOR_LOCAL_X2APIC_AFFINITY: {
      EFI_ACPI_6_5_PROCESSOR_LOCAL_X2APIC_AFFINITY_STRUCTURE X2Apic;
      CopyMem (&X2Apic, Structure, sizeof (X2Apic));
      Domain = X2Apic.ProximityDomain;
      // Its enabled bit is bit 0, as the APIC structure's.
      Cpu = (X2Apic.Flags & EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_ENABLED) != 0;
      break;
    }
    case EFI_ACPI_6_5_GICC_AFFINITY: {
      EFI_ACPI_6_5_GICC_AFFINITY_STRUCTURE Gicc;
      CopyMem (&Gicc, Structure, sizeof (Gicc));
      Domain = Gicc.ProximityDomain;
      Cpu    = (Gicc.Flags & EFI_ACPI_6_5_GICC_ENABLED) != 0;
      break;
    }
    case EFI_ACPI_6_5_MEMORY_AFFINITY:
    case EFI_ACPI_6_5_GIC_ITS_AFFINITY:
      // Both keep the domain at byte 2.
      Domain = Read32 (Structure + OFFSET_OF (EFI_ACPI_6_5_MEMORY_AFFINITY_STRUCTURE, ProximityDomain));
      break;
    // Only generic initiators and generic ports get here, because SratMerge skips the types for
    // which LayoutSize returns 0. An initiator contributes its domain only; a port is also
    // compared with the requested UIDs, and only if its ACPI handle names a CXL host bridge.
    default: {
      EFI_ACPI_6_5_GENERIC_INITIATOR_AFFINITY_STRUCTURE Generic;
      CopyMem (&Generic, Structure, sizeof (Generic));
      Domain = Generic.ProximityDomain;
      if ((Generic.Type == EFI_ACPI_6_5_GENERIC_PORT_AFFINITY) && (Generic.DeviceHandleType == EFI_ACPI_6_5_ACPI_DEVICE_HANDLE) && (Generic.DeviceHandle.Acpi.AcpiHid == kHostBridgeHid)) {
        for (UINT32 Index = 0; Index < Ports.Count; Index++) {
          Scan.PortTaken = Scan.PortTaken || (Generic.DeviceHandle.Acpi.AcpiUid == Ports.Port[Index].Uid);
        }
      }

      break;
    }
  }

  Scan.Highest        = (Domain > Scan.Highest) ? Domain : Scan.Highest;
  Scan.CpuInInitiator = Scan.CpuInInitiator || (Cpu && (Domain == PERFORMANCE_INITIATOR_DOMAIN));
}

}  // namespace

// Returns nullptr on success, otherwise a text that completes the caller's error line. The size
// checks all come before the first read of Bytes: ReadGenericPorts passes a null pointer for a
// file larger than its buffer and relies on being refused here.
CONST CHAR8 *
GenericPortsParse (
  IN CONST UINT8    *Bytes,
  IN UINTN           Size,
  OUT GENERIC_PORTS *Ports
)
{
  // A refused file leaves an empty list, since the records are gathered in Taken and copied out
  // only after the last check.
  Ports->Count = 0;
  if (Size == 0) {
    return "it is empty";
  }

  if (Size % GENERIC_PORT_RECORD_SIZE != 0) {
    return "its size is no whole number of 20-byte records";
  }

  if (Size / GENERIC_PORT_RECORD_SIZE > GENERIC_PORT_MAX_COUNT) {
    return "it holds more than 16 records";
  }

  GENERIC_PORTS Taken;
  Taken.Count = (UINT32)(Size / GENERIC_PORT_RECORD_SIZE);
  for (UINT32 Index = 0; Index < Taken.Count; Index++) {
    CONST UINT8         *Record = Bytes + Index * GENERIC_PORT_RECORD_SIZE;
    GENERIC_PORT_RECORD &Port   = Taken.Port[Index];
    Port.Uid                    = Read32 (Record);
    Port.ReadLatencyPs          = Read32 (Record + 4);
    Port.WriteLatencyPs         = Read32 (Record + 8);
    Port.ReadBandwidthMBps      = Read32 (Record + 12);
    Port.WriteBandwidthMBps     = Read32 (Record + 16);
    if ((Port.ReadLatencyPs == 0) || (Port.WriteLatencyPs == 0) || (Port.ReadBandwidthMBps == 0) || (Port.WriteBandwidthMBps == 0)) {
      return "a record has a latency or bandwidth of 0";
    }

    // The UID is what tells one host bridge from another in the SRAT device handles, so two
    // records with the same UID would describe one bridge twice.
    for (UINT32 Before = 0; Before < Index; Before++) {
      if (Taken.Port[Before].Uid == Port.Uid) {
        return "two records have the same UID";
      }
    }
  }

  // HmatBuild needs a unit for each figure, but it runs only after the SRAT has been replaced.
  // Testing the units here refuses a bad list before any performance table is touched.
  for (CONST FIGURE &Figure : kFigures) {
    if (FigureUnit (Taken, Figure) == 0) {
      return Figure.NoUnit;
    }
  }

  CopyMem (Ports, &Taken, sizeof (Taken));
  return nullptr;
}

// Meant to be called twice. With a null Buffer it checks the whole table, fills in Merge and still
// returns a reason; a nonzero Merge->Size then tells the caller that only the buffer was lacking.
// The second call, with a buffer of that size, repeats the checks and writes the table.
CONST CHAR8 *
SratMerge (
  IN CONST UINT8         *Srat,
  IN UINTN                SratSize,
  IN CONST GENERIC_PORTS *Ports,
  OUT UINT8              *Buffer,
  IN UINTN                Capacity,
  OUT SRAT_MERGE         *Merge
)
{
  constexpr UINT32 kHeaderSize = sizeof (EFI_ACPI_6_5_SYSTEM_RESOURCE_AFFINITY_TABLE_HEADER);

  // Size stays 0 on each refusal of the table itself, which is how the caller tells those from a
  // missing buffer.
  Merge->Size            = 0;
  Merge->FirstPortDomain = 0;
  if ((Ports->Count == 0) || (Ports->Count > GENERIC_PORT_MAX_COUNT)) {
    return "there is no generic port to add";
  }

  if ((Srat == nullptr) || (SratSize < kHeaderSize)) {
    return "it is shorter than an SRAT header";
  }

  EFI_ACPI_DESCRIPTION_HEADER Header;
  CopyMem (&Header, Srat, sizeof (Header));
  if (Header.Signature != kSratSignature) {
    return "its signature is not SRAT";
  }

  if (Header.Length < kHeaderSize) {
    return "its length is shorter than an SRAT header";
  }

  if ((Header.Length > SratSize) || (Header.Length > SRAT_MAX_SIZE)) {
    return "its length is past the table's bytes";
  }

  SRAT_SCAN Scan = { 0, FALSE, FALSE };
  for (UINT32 Offset = kHeaderSize; Offset < Header.Length;) {
    UINT32 Left = Header.Length - Offset;
    // Left is tested first so that the length byte is read only inside the table. A length of 0
    // would leave Offset where it is and the loop would not end.
    if ((Left < 2) || (Srat[Offset + 1] < 2)) {
      return "a structure is shorter than 2 bytes";
    }

    UINT8 Length = Srat[Offset + 1];
    if (Length > Left) {
      return "a structure runs past the table's end";
    }

    UINT8 Layout = LayoutSize (Srat[Offset]);
    // Types that LayoutSize does not know have Layout 0, pass this test and are stepped over by
    // their own length.
    if (Length < Layout) {
      return "a structure is shorter than its type's layout";
    }

    if (Layout != 0) {
      ScanStructure (Srat + Offset, Header.Revision, *Ports, Scan);
    }

    Offset += Length;
  }

  // HmatBuild names this domain as the initiator of each figure, so it has to be one that holds a
  // usable processor.
  if (!Scan.CpuInInitiator) {
    return "no enabled processor is in proximity domain 0";
  }

  if (Scan.PortTaken) {
    return "it has a generic port of one of the UIDs already";
  }

  // The last port gets domain Highest + Count. With Highest at 0xFFFFFFFE one port still fits, at
  // 0xFFFFFFFF, while two are refused.
  if (Scan.Highest > MAX_UINT32 - Ports->Count) {
    return "the ports' proximity domains would pass 0xFFFFFFFF";
  }

  // Set before the buffer test, because the sizing pass ends there. A 304-byte table whose highest
  // domain is 1 grows by 32 bytes a port: two ports give 368 bytes and domains 2 and 3.
  Merge->Size            = Header.Length + Ports->Count * SRAT_GENERIC_PORT_SIZE;
  Merge->FirstPortDomain = Scan.Highest + 1;
  if ((Buffer == nullptr) || (Capacity < Merge->Size)) {
    return "the buffer is smaller than the merged table";
  }

  // QEMU's structures and header fields are carried over unchanged; only the length and checksum
  // are rewritten once the ports are appended.
  CopyMem (Buffer, Srat, Header.Length);
  for (UINT32 Index = 0; Index < Ports->Count; Index++) {
    EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE Port;
    ZeroMem (&Port, sizeof (Port));
    Port.Type                      = EFI_ACPI_6_5_GENERIC_PORT_AFFINITY;
    Port.Length                    = sizeof (Port);
    Port.DeviceHandleType          = EFI_ACPI_6_5_ACPI_DEVICE_HANDLE;
    // HmatBuild numbers its targets by the same rule, FirstPortDomain plus the index in Ports.
    // Both must walk the list in the same order, or a port would get another port's figures.
    Port.ProximityDomain           = Merge->FirstPortDomain + Index;
    Port.DeviceHandle.Acpi.AcpiHid = kHostBridgeHid;
    Port.DeviceHandle.Acpi.AcpiUid = Ports->Port[Index].Uid;
    Port.Flags                     = EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE_ENABLED;
    CopyMem (Buffer + Header.Length + Index * SRAT_GENERIC_PORT_SIZE, &Port, sizeof (Port));
  }

  // The length has to be in place before the checksum, which covers it.
  Write32 (Buffer + OFFSET_OF (EFI_ACPI_DESCRIPTION_HEADER, Length), Merge->Size);
  SetChecksum (Buffer, Merge->Size);
  return nullptr;
}

// Returns the table's byte count, or 0 when it refuses. Each refusal comes before the first write,
// so Buffer is untouched then. FirstPortDomain must be the one SratMerge reported for the same
// Ports.
UINT32
HmatBuild (
  IN CONST GENERIC_PORTS *Ports,
  IN UINT32               InitiatorDomain,
  IN UINT32               FirstPortDomain,
  OUT UINT8              *Buffer,
  IN UINT32               Capacity
)
{
  UINT32 Count = Ports->Count;
  if ((Count == 0) || (Count > GENERIC_PORT_MAX_COUNT) || (FirstPortDomain > MAX_UINT32 - (Count - 1))) {
    return 0;
  }

  // Two ports take 40 bytes of header, 2 * 40 of domain structures and 4 * 48 of locality
  // structures, 312 in all.
  UINT32 Size = HMAT_SIZE (Count);
  if ((Buffer == nullptr) || (Capacity < Size)) {
    return 0;
  }

  UINT32 Units[4];
  for (UINTN Index = 0; Index < 4; Index++) {
    Units[Index] = FigureUnit (*Ports, kFigures[Index]);
    if (Units[Index] == 0) {
      return 0;
    }
  }

  EFI_ACPI_6_5_HETEROGENEOUS_MEMORY_ATTRIBUTE_TABLE_HEADER Header;
  ZeroMem (&Header, sizeof (Header));
  Header.Header.Signature       = kHmatSignature;
  Header.Header.Length          = Size;
  Header.Header.Revision        = EFI_ACPI_6_5_HETEROGENEOUS_MEMORY_ATTRIBUTE_TABLE_REVISION;
  Header.Header.OemTableId      = kHmatOemTableId;
  Header.Header.OemRevision     = 1;
  Header.Header.CreatorId       = kCreatorId;
  Header.Header.CreatorRevision = 1;
  CopyMem (Header.Header.OemId, kOemId, sizeof (kOemId));
  CopyMem (Buffer, &Header, sizeof (Header));
  UINT32 Offset = sizeof (Header);

  // No attached initiator: with one, Linux 6.12 takes that node's figures
  // for the port and never fills the generic port's own access classes.
  for (UINT32 Index = 0; Index < Count; Index++) {
    EFI_ACPI_6_5_HMAT_STRUCTURE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES Domain;
    // The zeroed flags also mark the attached-initiator field as not valid.
    ZeroMem (&Domain, sizeof (Domain));
    Domain.Type                  = EFI_ACPI_6_5_HMAT_TYPE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES;
    Domain.Length                = sizeof (Domain);
    Domain.MemoryProximityDomain = FirstPortDomain + Index;
    CopyMem (Buffer + Offset, &Domain, sizeof (Domain));
    Offset += sizeof (Domain);
  }

  for (UINTN Figure = 0; Figure < 4; Figure++) {
    EFI_ACPI_6_5_HMAT_STRUCTURE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO Locality;
    ZeroMem (&Locality, sizeof (Locality));
    Locality.Type                              = EFI_ACPI_6_5_HMAT_TYPE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO;
    Locality.Length                            = HMAT_LOCALITY_SIZE (Count);
    Locality.DataType                          = kFigures[Figure].DataType;
    // One initiator makes the matrix a single row, with one entry per port.
    Locality.NumberOfInitiatorProximityDomains = 1;
    Locality.NumberOfTargetProximityDomains    = Count;
    // A reader multiplies each entry by this unit to get the figure back: entry 3 with unit 50000
    // is 150000 ps.
    Locality.EntryBaseUnit                     = Units[Figure];
    CopyMem (Buffer + Offset, &Locality, sizeof (Locality));
    Offset += sizeof (Locality);
    // The variable part has a fixed order: the initiator domain list, the target domain list, then
    // the 16-bit entries in target order.
    Write32 (Buffer + Offset, InitiatorDomain);
    Offset += 4;
    for (UINT32 Index = 0; Index < Count; Index++) {
      Write32 (Buffer + Offset, FirstPortDomain + Index);
      Offset += 4;
    }

    for (UINT32 Index = 0; Index < Count; Index++) {
      // FigureUnit chose a unit that divides each figure and keeps the quotient at or below
      // 0xFFFE, so nothing is rounded and the cast drops no bits.
      Write16 (Buffer + Offset, (UINT16)(Ports->Port[Index].*kFigures[Figure].Field / Units[Figure]));
      Offset += 2;
    }
  }

  SetChecksum (Buffer, Size);
  return Size;
}
