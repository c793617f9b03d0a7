/** @file
  Names of the three GUID HOBs through which the pre-DXE phase hands the
  sections of the socket-interconnect host-data block
  (Protocol/LnkHostData.h) to DXE, one HOB a section.
**/
#ifndef LNK_HOST_DATA_HOB_GUID_H_
#define LNK_HOST_DATA_HOB_GUID_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

/// Section 1 of the block.
#define LNK_HOST_DATA_HOB1_GUID                      \
  {                                                  \
    0x3c1526ff, 0xd33e, 0x4ba8,                      \
    {                                                \
      0x97, 0x0d, 0x4b, 0x9f, 0x28, 0x92, 0x50, 0xa5 \
    }                                                \
  }
/// Section 2 of the block.
#define LNK_HOST_DATA_HOB2_GUID                      \
  {                                                  \
    0x7080648f, 0x430e, 0x430c,                      \
    {                                                \
      0xbc, 0x7a, 0x66, 0x25, 0xd4, 0x58, 0x3b, 0x74 \
    }                                                \
  }
/// Section 3 of the block.
#define LNK_HOST_DATA_HOB3_GUID                      \
  {                                                  \
    0xac45d3d6, 0xa36e, 0x43a6,                      \
    {                                                \
      0xad, 0x17, 0x0a, 0x45, 0xbb, 0x47, 0xbe, 0xd6 \
    }                                                \
  }

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gLnkHostDataHob1Guid;
extern EFI_GUID gLnkHostDataHob2Guid;
extern EFI_GUID gLnkHostDataHob3Guid;
#ifdef __cplusplus
}
#endif

#endif  // LNK_HOST_DATA_HOB_GUID_H_
