/** @file
  The CXL CEDT HOB left by the pre-DXE phase: four records of CFMWS entries
  and a QTG table. The layout is byte-packed, so most multi-byte fields sit
  at unaligned addresses; the structures below are packed and their members
  are read with unaligned-safe loads.

  Payload map (offsets from the start of the payload, which follows the
  24-byte GUID HOB header):

      0      Record[0]   6914 bytes   (CfmwsCount at +97, slot k at +98 + 71k)
      6914   Record[1]
      13828  Record[2]
      20742  Record[3]
      27656  not read                  239 bytes
      27895  QtgTableCount             1 byte
      27896  QtgTable[QtgTableCount]   8 bytes each
**/
#ifndef CXL_CEDT_HOB_H_
#define CXL_CEDT_HOB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#define CXL_CEDT_HOB_GUID                            \
  {                                                  \
    0x58f943e7, 0xbb51, 0x445f,                      \
    {                                                \
      0xb9, 0x81, 0xf8, 0xbe, 0xbb, 0x0a, 0x30, 0x1b \
    }                                                \
  }

#define CXL_CEDT_RECORD_COUNT    4
#define CXL_CEDT_MAX_CFMWS_SLOTS 96
#define CXL_CEDT_MAX_TARGETS     14
#define CXL_CEDT_MAX_CFMWS_TOTAL 255

#pragma pack(push, 1)

typedef struct {
  UINT32 BaseHpa;     ///< 256 MiB units
  UINT32 WindowSize;  ///< 256 MiB units
  UINT8  HostBridgeInterleaveGranularity;
  UINT8  EncodedInterleaveWays;
  UINT8  InterleaveArithmetic;
  UINT8  QtgId;
  UINT8  TargetCount;  ///< valid entries of InterleaveTargetList
  UINT32 InterleaveTargetList[CXL_CEDT_MAX_TARGETS];
  UINT16 WindowRestrictions;
} CXL_CEDT_CFMWS_ENTRY;

typedef struct {
  UINT8                Reserved[97];
  UINT8                CfmwsCount;  ///< valid slots of Cfmws
  CXL_CEDT_CFMWS_ENTRY Cfmws[CXL_CEDT_MAX_CFMWS_SLOTS];
} CXL_CEDT_RECORD;

typedef struct {
  UINT32 Bandwidth;
  UINT8  Reserved[4];
} CXL_CEDT_QTG_ENTRY;

///
/// The fixed part of the payload; QtgTableCount entries of
/// CXL_CEDT_QTG_ENTRY follow it directly.
///
typedef struct {
  CXL_CEDT_RECORD Record[CXL_CEDT_RECORD_COUNT];
  UINT8           Reserved[239];
  UINT8           QtgTableCount;
} CXL_CEDT_HOB_DATA;

#pragma pack(pop)

STATIC_ASSERT (sizeof (CXL_CEDT_CFMWS_ENTRY) == 71, "CXL_CEDT_CFMWS_ENTRY size");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, WindowSize) == 4, "CXL_CEDT_CFMWS_ENTRY.WindowSize");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, HostBridgeInterleaveGranularity) == 8, "CXL_CEDT_CFMWS_ENTRY.HostBridgeInterleaveGranularity");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, EncodedInterleaveWays) == 9, "CXL_CEDT_CFMWS_ENTRY.EncodedInterleaveWays");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, InterleaveArithmetic) == 10, "CXL_CEDT_CFMWS_ENTRY.InterleaveArithmetic");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, QtgId) == 11, "CXL_CEDT_CFMWS_ENTRY.QtgId");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, TargetCount) == 12, "CXL_CEDT_CFMWS_ENTRY.TargetCount");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, InterleaveTargetList) == 13, "CXL_CEDT_CFMWS_ENTRY.InterleaveTargetList");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, WindowRestrictions) == 69, "CXL_CEDT_CFMWS_ENTRY.WindowRestrictions");
STATIC_ASSERT (sizeof (CXL_CEDT_RECORD) == 6914, "CXL_CEDT_RECORD size");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_RECORD, CfmwsCount) == 97, "CXL_CEDT_RECORD.CfmwsCount");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_RECORD, Cfmws) == 98, "CXL_CEDT_RECORD.Cfmws");
STATIC_ASSERT (sizeof (CXL_CEDT_QTG_ENTRY) == 8, "CXL_CEDT_QTG_ENTRY size");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_HOB_DATA, Record[1]) == 6914, "CXL_CEDT_HOB_DATA.Record[1]");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_HOB_DATA, Reserved) == 27656, "CXL_CEDT_HOB_DATA.Reserved");
STATIC_ASSERT (OFFSET_OF (CXL_CEDT_HOB_DATA, QtgTableCount) == 27895, "CXL_CEDT_HOB_DATA.QtgTableCount");
STATIC_ASSERT (sizeof (CXL_CEDT_HOB_DATA) == 27896, "CXL_CEDT_HOB_DATA fixed part");

/// The QTG table that follows the fixed part.
#define CXL_CEDT_QTG_TABLE(Data) ((CONST CXL_CEDT_QTG_ENTRY *)((CONST UINT8 *)(Data) + sizeof (CXL_CEDT_HOB_DATA)))

/// Payload bytes a HOB with QtgTableCount QTG entries must carry.
#define CXL_CEDT_HOB_DATA_SIZE(QtgTableCount) (sizeof (CXL_CEDT_HOB_DATA) + sizeof (CXL_CEDT_QTG_ENTRY) * (QtgTableCount))

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gCxlCedtHobGuid;
#ifdef __cplusplus
}
#endif

#endif  // CXL_CEDT_HOB_H_
