/** @file
  Names of the GUID HOBs through which the pre-DXE phase hands a print error
  level to the module.
**/
#ifndef PRINT_ERROR_LEVEL_HOB_GUID_H_
#define PRINT_ERROR_LEVEL_HOB_GUID_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

///
/// Data begins with the level as a UINT32; any value, 0 included, is a level.
///
#define PRINT_ERROR_LEVEL_GENERIC_VARIABLE_GUID      \
  {                                                  \
    0x59d1c24f, 0x50f1, 0x401a,                      \
    {                                                \
      0xb1, 0x01, 0xf3, 0x3e, 0x0d, 0xae, 0xd4, 0x43 \
    }                                                \
  }

///
/// Data begins with a UINT64: bit 63 set means no level is carried; with it
/// clear, bits 0 to 31 are the level.
///
#define PRINT_ERROR_LEVEL_HOB_GUID                   \
  {                                                  \
    0x823a73e4, 0x4d7e, 0x4084,                      \
    {                                                \
      0xaf, 0xad, 0xe7, 0x22, 0xc8, 0x81, 0xb3, 0xa2 \
    }                                                \
  }

#define PRINT_ERROR_LEVEL_HOB_NO_LEVEL BIT63

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gEfiGenericVariableGuid;
extern EFI_GUID gPrintErrorLevelHobGuid;
#ifdef __cplusplus
}
#endif

#endif  // PRINT_ERROR_LEVEL_HOB_GUID_H_
