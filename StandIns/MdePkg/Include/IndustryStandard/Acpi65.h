/** @file
  ACPI 6.5 layouts for the host build: the description header, the SRAT
  structures that carry a proximity domain and the HMAT's, under EDK II's
  names. Only the ones this tree reads or writes.
**/
#ifndef ACPI_6_5_H_
#define ACPI_6_5_H_

#include <Base.h>

#pragma pack(1)

typedef struct {
  UINT32 Signature;
  UINT32 Length;
  UINT8  Revision;
  UINT8  Checksum;
  UINT8  OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} EFI_ACPI_DESCRIPTION_HEADER;

typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT32                      Reserved1;
  UINT64                      Reserved2;
} EFI_ACPI_6_5_SYSTEM_RESOURCE_AFFINITY_TABLE_HEADER;

#define EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_AFFINITY 0x00
#define EFI_ACPI_6_5_MEMORY_AFFINITY                     0x01
#define EFI_ACPI_6_5_PROCESSOR_LOCAL_X2APIC_AFFINITY     0x02
#define EFI_ACPI_6_5_GICC_AFFINITY                       0x03
#define EFI_ACPI_6_5_GIC_ITS_AFFINITY                    0x04
#define EFI_ACPI_6_5_GENERIC_INITIATOR_AFFINITY          0x05
#define EFI_ACPI_6_5_GENERIC_PORT_AFFINITY               0x06

typedef struct {
  UINT8  Type;
  UINT8  Length;
  UINT8  ProximityDomain7To0;
  UINT8  ApicId;
  UINT32 Flags;
  UINT8  LocalSapicEid;
  UINT8  ProximityDomain31To8[3];
  UINT32 ClockDomain;
} EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_AFFINITY_STRUCTURE;

#define EFI_ACPI_6_5_PROCESSOR_LOCAL_APIC_SAPIC_ENABLED (1 << 0)

typedef struct {
  UINT8  Type;
  UINT8  Length;
  UINT32 ProximityDomain;
  UINT16 Reserved1;
  UINT32 AddressBaseLow;
  UINT32 AddressBaseHigh;
  UINT32 LengthLow;
  UINT32 LengthHigh;
  UINT32 Reserved2;
  UINT32 Flags;
  UINT64 Reserved3;
} EFI_ACPI_6_5_MEMORY_AFFINITY_STRUCTURE;

typedef struct {
  UINT8  Type;
  UINT8  Length;
  UINT8  Reserved1[2];
  UINT32 ProximityDomain;
  UINT32 X2ApicId;
  UINT32 Flags;
  UINT32 ClockDomain;
  UINT8  Reserved2[4];
} EFI_ACPI_6_5_PROCESSOR_LOCAL_X2APIC_AFFINITY_STRUCTURE;

typedef struct {
  UINT8  Type;
  UINT8  Length;
  UINT32 ProximityDomain;
  UINT32 AcpiProcessorUid;
  UINT32 Flags;
  UINT32 ClockDomain;
} EFI_ACPI_6_5_GICC_AFFINITY_STRUCTURE;

#define EFI_ACPI_6_5_GICC_ENABLED (1 << 0)

typedef struct {
  UINT8  Type;
  UINT8  Length;
  UINT32 ProximityDomain;
  UINT8  Reserved[2];
  UINT32 ItsId;
} EFI_ACPI_6_5_GIC_ITS_AFFINITY_STRUCTURE;

#define EFI_ACPI_6_5_ACPI_DEVICE_HANDLE 0x00
#define EFI_ACPI_6_5_PCI_DEVICE_HANDLE  0x01

typedef struct {
  UINT64 AcpiHid;
  UINT32 AcpiUid;
  UINT8  Reserved[4];
} EFI_ACPI_6_5_DEVICE_HANDLE_ACPI;

typedef struct {
  UINT16 PciSegment;
  UINT16 PciBdfNumber;
  UINT8  Reserved[12];
} EFI_ACPI_6_5_DEVICE_HANDLE_PCI;

typedef union {
  EFI_ACPI_6_5_DEVICE_HANDLE_ACPI Acpi;
  EFI_ACPI_6_5_DEVICE_HANDLE_PCI  Pci;
} EFI_ACPI_6_5_DEVICE_HANDLE;

typedef struct {
  UINT8                      Type;
  UINT8                      Length;
  UINT8                      Reserved1;
  UINT8                      DeviceHandleType;
  UINT32                     ProximityDomain;
  EFI_ACPI_6_5_DEVICE_HANDLE DeviceHandle;
  UINT32                     Flags;
  UINT8                      Reserved2[4];
} EFI_ACPI_6_5_GENERIC_INITIATOR_AFFINITY_STRUCTURE;

typedef EFI_ACPI_6_5_GENERIC_INITIATOR_AFFINITY_STRUCTURE EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE;

#define EFI_ACPI_6_5_GENERIC_PORT_AFFINITY_STRUCTURE_ENABLED BIT0

typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT8                       Reserved[4];
} EFI_ACPI_6_5_HETEROGENEOUS_MEMORY_ATTRIBUTE_TABLE_HEADER;

#define EFI_ACPI_6_5_HETEROGENEOUS_MEMORY_ATTRIBUTE_TABLE_REVISION 0x02

#define EFI_ACPI_6_5_HMAT_TYPE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES         0x00
#define EFI_ACPI_6_5_HMAT_TYPE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO 0x01

typedef struct {
  UINT16 InitiatorProximityDomainValid : 1;
  UINT16 Reserved : 15;
} EFI_ACPI_6_5_HMAT_STRUCTURE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES_FLAGS;

typedef struct {
  UINT16                                                               Type;
  UINT8                                                                Reserved[2];
  UINT32                                                               Length;
  EFI_ACPI_6_5_HMAT_STRUCTURE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES_FLAGS Flags;
  UINT8                                                                Reserved1[2];
  UINT32                                                               InitiatorProximityDomain;
  UINT32                                                               MemoryProximityDomain;
  UINT8                                                                Reserved2[20];
} EFI_ACPI_6_5_HMAT_STRUCTURE_MEMORY_PROXIMITY_DOMAIN_ATTRIBUTES;

typedef struct {
  UINT8 MemoryHierarchy : 4;
  UINT8 AccessAttributes : 2;
  UINT8 Reserved : 2;
} EFI_ACPI_6_5_HMAT_STRUCTURE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO_FLAGS;

typedef struct {
  UINT16                                                                       Type;
  UINT8                                                                        Reserved[2];
  UINT32                                                                       Length;
  EFI_ACPI_6_5_HMAT_STRUCTURE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO_FLAGS Flags;
  UINT8                                                                        DataType;
  UINT8                                                                        MinTransferSize;
  UINT8                                                                        Reserved1;
  UINT32                                                                       NumberOfInitiatorProximityDomains;
  UINT32                                                                       NumberOfTargetProximityDomains;
  UINT8                                                                        Reserved2[4];
  UINT64                                                                       EntryBaseUnit;
} EFI_ACPI_6_5_HMAT_STRUCTURE_SYSTEM_LOCALITY_LATENCY_AND_BANDWIDTH_INFO;

#pragma pack()

#endif  // ACPI_6_5_H_
