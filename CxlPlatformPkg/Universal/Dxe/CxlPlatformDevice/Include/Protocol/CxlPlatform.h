/** @file
  CxlPlatformProtocol: the platform's CXL fixed memory windows (CFMWS) and
  QoS throttling group (QTG) answers, for the CEDT builder and CXL memory
  drivers.

  A consumer locates the protocol and:
    1. calls GetCfmwsCount;
    2. for each index below the count, calls GetCfmwsData with *DataSize 0,
       receives EFI_BUFFER_TOO_SMALL with the size it needs, and calls again
       with a buffer of that size;
    3. for each memory device, calls GetQtqId with its latencies and
       bandwidths; on EFI_BUFFER_TOO_SMALL it retries with the count it got.

  The record layouts below are a contract with separately built images.
**/
#ifndef CXL_PLATFORM_PROTOCOL_H_
#define CXL_PLATFORM_PROTOCOL_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#define CXL_PLATFORM_PROTOCOL_GUID                   \
  {                                                  \
    0x7708c163, 0xdbe5, 0x4c66,                      \
    {                                                \
      0xa1, 0xef, 0x7e, 0x9d, 0xc1, 0xed, 0xc6, 0x15 \
    }                                                \
  }

#define CXL_PLATFORM_PROTOCOL_REVISION 0x10000

///
/// One CFMWS entry as the CEDT CFMWS structure lays it out from its
/// base-address field on, with base and size in bytes. A buffer for an entry
/// with n targets must hold 32 + 4 * n bytes; bytes 18-19 and the last 4
/// bytes of that size are not written.
///
typedef struct {
  UINT64 BaseHpa;
  UINT64 WindowSize;
  UINT8  EncodedInterleaveWays;
  UINT8  InterleaveArithmetic;
  UINT16 Reserved;
  UINT32 HostBridgeInterleaveGranularity;
  UINT16 WindowRestrictions;
  UINT16 QtgId;
  UINT32 InterleaveTargetList[1];
} CXL_CFMWS_DATA;

STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, BaseHpa) == 0, "CXL_CFMWS_DATA.BaseHpa");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, WindowSize) == 8, "CXL_CFMWS_DATA.WindowSize");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, EncodedInterleaveWays) == 16, "CXL_CFMWS_DATA.EncodedInterleaveWays");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, InterleaveArithmetic) == 17, "CXL_CFMWS_DATA.InterleaveArithmetic");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, Reserved) == 18, "CXL_CFMWS_DATA.Reserved");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity) == 20, "CXL_CFMWS_DATA.HostBridgeInterleaveGranularity");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, WindowRestrictions) == 24, "CXL_CFMWS_DATA.WindowRestrictions");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, QtgId) == 26, "CXL_CFMWS_DATA.QtgId");
STATIC_ASSERT (OFFSET_OF (CXL_CFMWS_DATA, InterleaveTargetList) == 28, "CXL_CFMWS_DATA.InterleaveTargetList");
STATIC_ASSERT (sizeof (CXL_CFMWS_DATA) == 32, "CXL_CFMWS_DATA fixed part");

/// Bytes a CXL_CFMWS_DATA buffer needs for an entry with TargetCount targets.
#define CXL_CFMWS_DATA_SIZE(TargetCount) ((UINT16)(sizeof (CXL_CFMWS_DATA) + 4 * (TargetCount)))

typedef struct _CXL_PLATFORM_PROTOCOL CXL_PLATFORM_PROTOCOL;

/**
  Returns the QTGs that can carry a memory device of the given write
  bandwidth, larger ids first.

  @param[in]      This            The protocol instance (not read).
  @param[in]      ReadLatency     Printed only.
  @param[in]      WriteLatency    Printed only.
  @param[in]      ReadBandwidth   Printed only.
  @param[in]      WriteBandwidth  Tested against each QTG's bandwidth (same unit).
  @param[out]     QtgId           Optional: receives the first element of the list.
  @param[in, out] QtgCount        In: capacity of QtgList; out: elements in the answer.
  @param[out]     QtgList         Receives the ordered list.

  @retval EFI_SUCCESS            The list, its count and QtgId were written.
  @retval EFI_INVALID_PARAMETER  QtgCount or QtgList is NULL, or no QTG can
                                 carry the device (*QtgCount is then 0).
  @retval EFI_BUFFER_TOO_SMALL   *QtgCount now holds the count needed.
  @retval EFI_OUT_OF_RESOURCES   No pool for the scratch list.
**/
typedef EFI_STATUS (EFIAPI *CXL_PLATFORM_GET_QTG_ID) (
  IN CXL_PLATFORM_PROTOCOL *This,
  IN UINT32                 ReadLatency,
  IN UINT32                 WriteLatency,
  IN UINT32                 ReadBandwidth,
  IN UINT32                 WriteBandwidth,
  OUT UINT16               *QtgId OPTIONAL,
  IN OUT UINT16            *QtgCount,
  OUT UINT16               *QtgList
);

/**
  Returns the number of CFMWS entries.

  @retval EFI_SUCCESS            *CfmwsCount holds the count.
  @retval EFI_INVALID_PARAMETER  CfmwsCount is NULL.
**/
typedef EFI_STATUS (EFIAPI *CXL_PLATFORM_GET_CFMWS_COUNT) (
  IN CXL_PLATFORM_PROTOCOL *This,
  OUT UINT8                *CfmwsCount
);

/**
  Copies CFMWS entry Index into Data.

  @param[in, out] DataSize  In: bytes at Data; out: bytes the entry needs.

  @retval EFI_SUCCESS            Data holds the entry; *DataSize the size it needs.
  @retval EFI_INVALID_PARAMETER  DataSize is NULL, or Data is NULL (then
                                 *DataSize holds the size needed).
  @retval EFI_BUFFER_TOO_SMALL   *DataSize now holds the size needed.
  @retval EFI_NOT_FOUND          Index is not below the count; nothing written.
**/
typedef EFI_STATUS (EFIAPI *CXL_PLATFORM_GET_CFMWS_DATA) (
  IN CXL_PLATFORM_PROTOCOL *This,
  IN UINT8                  Index,
  IN OUT UINT16            *DataSize,
  OUT CXL_CFMWS_DATA       *Data
);

// GetQtqId (CxlPlatformGetQtqId in the driver) has a q where QTG has its g, on
// purpose: callers are built against that name.
struct _CXL_PLATFORM_PROTOCOL {
  UINT64                       Revision;
  CXL_PLATFORM_GET_QTG_ID      GetQtqId;
  CXL_PLATFORM_GET_CFMWS_COUNT GetCfmwsCount;
  CXL_PLATFORM_GET_CFMWS_DATA  GetCfmwsData;
};

STATIC_ASSERT (OFFSET_OF (CXL_PLATFORM_PROTOCOL, Revision) == 0, "CXL_PLATFORM_PROTOCOL.Revision");
STATIC_ASSERT (OFFSET_OF (CXL_PLATFORM_PROTOCOL, GetQtqId) == 8, "CXL_PLATFORM_PROTOCOL.GetQtqId");
STATIC_ASSERT (OFFSET_OF (CXL_PLATFORM_PROTOCOL, GetCfmwsCount) == 16, "CXL_PLATFORM_PROTOCOL.GetCfmwsCount");
STATIC_ASSERT (OFFSET_OF (CXL_PLATFORM_PROTOCOL, GetCfmwsData) == 24, "CXL_PLATFORM_PROTOCOL.GetCfmwsData");
STATIC_ASSERT (sizeof (CXL_PLATFORM_PROTOCOL) == 32, "CXL_PLATFORM_PROTOCOL size");

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gCxlPlatformProtocolGuid;
#ifdef __cplusplus
}
#endif

#endif  // CXL_PLATFORM_PROTOCOL_H_
