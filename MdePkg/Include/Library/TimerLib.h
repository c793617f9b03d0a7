/** @file
  TimerLib (ACPI timer flavour): the performance-counter frequency settled at
  start-up. No code of this module calls delay services, so none is offered.
**/
#ifndef TIMER_LIB_H_
#define TIMER_LIB_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Performance-counter frequency in Hz, as the constructor settled it; 0 when unknown. **/
UINT64 EFIAPI GetPerformanceCounterFrequency (VOID);

EFI_STATUS EFIAPI AcpiTimerLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

extern UINT64  mPerformanceCounterFrequency;

#ifdef __cplusplus
}
#endif

#endif // TIMER_LIB_H_
