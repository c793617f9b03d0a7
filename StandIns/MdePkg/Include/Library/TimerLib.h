/** @file
  TimerLib (ACPI timer flavour): the performance-counter frequency settled at
  start-up. No code of this module calls delay services, so none is offered.
**/
#ifndef TIMER_LIB_H_
#define TIMER_LIB_H_

#include <Uefi.h>


/** Performance-counter frequency in Hz, as the constructor settled it; 0 when unknown. **/
UINT64 EFIAPI GetPerformanceCounterFrequency (VOID);


#endif  // TIMER_LIB_H_
