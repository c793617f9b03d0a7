/** @file
  SerialPortLib: polled serial output.
**/
#ifndef SERIAL_PORT_LIB_H_
#define SERIAL_PORT_LIB_H_

#include <Base.h>


/** Sets up the serial hardware. Returns RETURN_SUCCESS or a device error. **/
RETURN_STATUS EFIAPI SerialPortInitialize (VOID);

/**
  Writes NumberOfBytes bytes from Buffer. NumberOfBytes 0 flushes.
  Returns the number of bytes written: NumberOfBytes when sent, 0 for a
  flush and 0 on failure or a NULL Buffer.
**/
UINTN EFIAPI SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes);


#endif  // SERIAL_PORT_LIB_H_
