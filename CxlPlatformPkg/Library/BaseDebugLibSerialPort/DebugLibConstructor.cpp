/** @file
  Start-up of the debug library's serial output.
**/
extern "C" {
#include <Base.h>
#include <Library/SerialPortLib.h>
}

extern "C" RETURN_STATUS EFIAPI BaseDebugLibSerialPortConstructor (VOID);

RETURN_STATUS
EFIAPI
BaseDebugLibSerialPortConstructor (
  VOID
)
{
  return SerialPortInitialize ();
}
