/** @file
  LnkHostDataLib: makes sure the socket-interconnect host-data protocol
  exists, building its 3-page block below 4 GiB from three HOBs when no other
  image has installed it.

  Block layout (LNK_HOST_DATA), 0x3000 bytes of EfiRuntimeServicesCode:
    0x0000  section 1, 504 bytes    (HOB 3C1526FF-D33E-4BA8-970D-4B9F289250A5)
    0x01F8  section 2, 10680 bytes  (HOB 7080648F-430E-430C-BC7A-6625D4583B74)
    0x2BB0  section 3, 643 bytes    (HOB AC45D3D6-A36E-43A6-AD17-0A45BB47BED6)
    0x2E33  not written
**/
#ifndef LNK_HOST_DATA_LIB_H_
#define LNK_HOST_DATA_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi.h>
#ifdef __cplusplus
}
#endif

// The constructor looks this GUID up before it builds anything, so an image using a different
// value would miss an existing instance and install a second block.
#define LNK_HOST_DATA_PROTOCOL_GUID                  \
  {                                                  \
    0x76c8dfce, 0x9908, 0x4fc2,                      \
    {                                                \
      0x98, 0x2f, 0x6c, 0x03, 0x02, 0xdc, 0x2f, 0x6c \
    }                                                \
  }
#define LNK_HOST_DATA_HOB1_GUID                      \
  {                                                  \
    0x3c1526ff, 0xd33e, 0x4ba8,                      \
    {                                                \
      0x97, 0x0d, 0x4b, 0x9f, 0x28, 0x92, 0x50, 0xa5 \
    }                                                \
  }
#define LNK_HOST_DATA_HOB2_GUID                      \
  {                                                  \
    0x7080648f, 0x430e, 0x430c,                      \
    {                                                \
      0xbc, 0x7a, 0x66, 0x25, 0xd4, 0x58, 0x3b, 0x74 \
    }                                                \
  }
#define LNK_HOST_DATA_HOB3_GUID                      \
  {                                                  \
    0xac45d3d6, 0xa36e, 0x43a6,                      \
    {                                                \
      0xad, 0x17, 0x0a, 0x45, 0xbb, 0x47, 0xbe, 0xd6 \
    }                                                \
  }

// Passed to both AllocatePages and FreePages, so the two must keep using the same count. Three 4
// KiB pages give 12288 bytes, of which the sections fill 11827.
#define LNK_HOST_DATA_PAGES           3
// Each size is both the number of bytes copied and the least payload accepted: with the 24-byte
// GUID HOB header, section 1 needs a HobLength of at least 528. Payload beyond the size is
// ignored.
#define LNK_HOST_DATA_SECTION1_SIZE   504
#define LNK_HOST_DATA_SECTION2_SIZE   10680
#define LNK_HOST_DATA_SECTION3_SIZE   643
#define LNK_HOST_DATA_SECTION2_OFFSET LNK_HOST_DATA_SECTION1_SIZE
// Sections lie back to back without padding, so resizing one moves all that follow: 504 + 10680 =
// 11184, or 0x2BB0.
#define LNK_HOST_DATA_SECTION3_OFFSET (LNK_HOST_DATA_SECTION1_SIZE + LNK_HOST_DATA_SECTION2_SIZE)
#define LNK_HOST_DATA_USED_SIZE       (LNK_HOST_DATA_SECTION3_OFFSET + LNK_HOST_DATA_SECTION3_SIZE)

// Pins the layout to literal offsets, so a changed section size stops the build instead of
// silently shifting data for readers of the block.
STATIC_ASSERT (LNK_HOST_DATA_SECTION2_OFFSET == 0x1F8, "section 2 offset");
STATIC_ASSERT (LNK_HOST_DATA_SECTION3_OFFSET == 0x2BB0, "section 3 offset");
STATIC_ASSERT (LNK_HOST_DATA_USED_SIZE == 0x2E33, "sections end");
// The constructor copies without a run-time bounds check against the block; this keeps its last
// write inside the allocated pages.
STATIC_ASSERT (LNK_HOST_DATA_USED_SIZE <= LNK_HOST_DATA_PAGES * EFI_PAGE_SIZE, "sections fit the block");

#ifdef __cplusplus
extern "C" {
#endif
// Not CONST, because boot services take a plain EFI_GUID pointer.
extern EFI_GUID gLnkHostDataProtocolGuid;
extern EFI_GUID gLnkHostDataHob1Guid;
extern EFI_GUID gLnkHostDataHob2Guid;
extern EFI_GUID gLnkHostDataHob3Guid;
#ifdef __cplusplus
}
#endif

#endif  // LNK_HOST_DATA_LIB_H_
