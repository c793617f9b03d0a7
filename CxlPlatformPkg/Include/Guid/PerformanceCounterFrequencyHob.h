/** @file
  GUID HOB that carries the performance-counter (time-stamp counter)
  frequency in Hz as a UINT64 at the start of its data, measured by the
  pre-DXE phase.
**/
#ifndef PERFORMANCE_COUNTER_FREQUENCY_HOB_H_
#define PERFORMANCE_COUNTER_FREQUENCY_HOB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#define PERFORMANCE_COUNTER_FREQUENCY_HOB_GUID       \
  {                                                  \
    0x3fca54f6, 0xe1a2, 0x4b20,                      \
    {                                                \
      0xbe, 0x76, 0x92, 0x6b, 0x4b, 0x48, 0xbf, 0xaa \
    }                                                \
  }

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gPerformanceCounterFrequencyHobGuid;
#ifdef __cplusplus
}
#endif

#endif  // PERFORMANCE_COUNTER_FREQUENCY_HOB_H_
