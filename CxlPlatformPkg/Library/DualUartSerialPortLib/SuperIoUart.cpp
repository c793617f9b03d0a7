/** @file
  DualUartSerialPortLib's Super I/O set-up: logical devices 3 and 2 of the
  chip at 0x4E placed at 0x3F8 and 0x2F8 and activated, unless the
  firmware has already activated one of them.
**/
extern "C" {
#include <Base.h>
#include <Library/IoLib.h>
}

#include "DualUartSerialPortLibInternal.h"

//
// Super I/O configuration ports and registers.
//
#define SIO_INDEX_PORT 0x4E
#define SIO_DATA_PORT  0x4F
#define SIO_LDN_SELECT 0x07
#define SIO_ACTIVATE   0x30
#define SIO_ACTIVE     0x01
#define SIO_LDN_UART_A 0x03
#define SIO_LDN_UART_B 0x02

namespace {

struct SUPER_IO_PAIR {
  UINT8 Index;
  UINT8 Value;
};

//
// Places logical device 3 at 0x3F8 (IRQ 4) and logical device 2 at 0x2F8
// (IRQ 3) and activates both.
//
CONST SUPER_IO_PAIR mSuperIoUartTable[] = {
  { SIO_LDN_SELECT, SIO_LDN_UART_A },
  { 0x60, 0x03 },
  { 0x61, 0xF8 },
  { 0x70, 0x04 },
  { SIO_ACTIVATE, SIO_ACTIVE },
  { SIO_LDN_SELECT, SIO_LDN_UART_B },
  { 0x60, 0x02 },
  { 0x61, 0xF8 },
  { 0x70, 0x03 },
  { SIO_ACTIVATE, SIO_ACTIVE },
};

}  // namespace

VOID
SuperIoUartSetup (
  VOID
)
{
  UINT8 ActiveA;
  UINT8 ActiveB;
  UINTN Index;

  IoWrite8 (SIO_INDEX_PORT, SIO_LDN_SELECT);
  IoWrite8 (SIO_DATA_PORT, SIO_LDN_UART_A);
  IoWrite8 (SIO_INDEX_PORT, SIO_ACTIVATE);
  ActiveA = IoRead8 (SIO_DATA_PORT);

  IoWrite8 (SIO_INDEX_PORT, SIO_LDN_SELECT);
  IoWrite8 (SIO_DATA_PORT, SIO_LDN_UART_B);
  IoWrite8 (SIO_INDEX_PORT, SIO_ACTIVATE);
  ActiveB = IoRead8 (SIO_DATA_PORT);

  if ((ActiveA == SIO_ACTIVE) || (ActiveB == SIO_ACTIVE)) {
    return;
  }

  for (Index = 0; Index < ARRAY_SIZE (mSuperIoUartTable); Index++) {
    IoWrite8 (SIO_INDEX_PORT, mSuperIoUartTable[Index].Index);
    IoWrite8 (SIO_DATA_PORT, mSuperIoUartTable[Index].Value);
  }
}
