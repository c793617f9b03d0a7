/** @file
  The socket-interconnect host-data protocol. Its interface is a 3-page
  block below 4 GiB (LNK_HOST_DATA), 0x3000 bytes of
  EfiRuntimeServicesCode, in three sections, each filled from one HOB of
  Guid/LnkHostDataHob.h:
    0x0000  section 1, 504 bytes    (HOB 3C1526FF-D33E-4BA8-970D-4B9F289250A5)
    0x01F8  section 2, 10680 bytes  (HOB 7080648F-430E-430C-BC7A-6625D4583B74)
    0x2BB0  section 3, 643 bytes    (HOB AC45D3D6-A36E-43A6-AD17-0A45BB47BED6)
    0x2E33  not written
**/
#ifndef LNK_HOST_DATA_PROTOCOL_H_
#define LNK_HOST_DATA_PROTOCOL_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi.h>
#ifdef __cplusplus
}
#endif

#define LNK_HOST_DATA_PROTOCOL_GUID                  \
  {                                                  \
    0x76c8dfce, 0x9908, 0x4fc2,                      \
    {                                                \
      0x98, 0x2f, 0x6c, 0x03, 0x02, 0xdc, 0x2f, 0x6c \
    }                                                \
  }

#define LNK_HOST_DATA_PAGES           3
#define LNK_HOST_DATA_SECTION1_SIZE   504
#define LNK_HOST_DATA_SECTION2_SIZE   10680
#define LNK_HOST_DATA_SECTION3_SIZE   643
#define LNK_HOST_DATA_SECTION2_OFFSET LNK_HOST_DATA_SECTION1_SIZE
#define LNK_HOST_DATA_SECTION3_OFFSET (LNK_HOST_DATA_SECTION1_SIZE + LNK_HOST_DATA_SECTION2_SIZE)
#define LNK_HOST_DATA_USED_SIZE       (LNK_HOST_DATA_SECTION3_OFFSET + LNK_HOST_DATA_SECTION3_SIZE)

STATIC_ASSERT (LNK_HOST_DATA_SECTION2_OFFSET == 0x1F8, "section 2 offset");
STATIC_ASSERT (LNK_HOST_DATA_SECTION3_OFFSET == 0x2BB0, "section 3 offset");
STATIC_ASSERT (LNK_HOST_DATA_USED_SIZE == 0x2E33, "sections end");
STATIC_ASSERT (LNK_HOST_DATA_USED_SIZE <= LNK_HOST_DATA_PAGES * EFI_PAGE_SIZE, "sections fit the block");

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gLnkHostDataProtocolGuid;
#ifdef __cplusplus
}
#endif

#endif  // LNK_HOST_DATA_PROTOCOL_H_
