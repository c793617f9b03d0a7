/** @file
  PrintLib: formatted output into ASCII buffers.

  Format language (EDK II):
    %[flags][width][.precision][L|l]type
  flags:  '-' left-justify, '0' pad with zeros, ',' group decimal digits in
          threes, ' ' / '+' sign handling for %d.
  width, precision: decimal numbers or '*' (taken from the argument list as UINTN).
  L, l:   the integer argument is 64 bits (otherwise 32 bits).
  types:  %a ASCII string, %s UCS-2 string, %c UCS-2 character, %d / %i
          signed decimal, %u unsigned decimal, %x / %X hexadecimal (lower /
          upper case), %p pointer, %g GUID, %r EFI_STATUS as its name, %% a '%'.
  A NULL string argument prints "<null string>".

  Output never goes past the buffer: at most BufferSize - 1 characters are
  written, always followed by a NUL when BufferSize is not 0. The routines
  return the number of characters written without the NUL.
**/
#ifndef PRINT_LIB_H_
#define PRINT_LIB_H_

#include <Base.h>


UINTN EFIAPI AsciiVSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI AsciiBSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, IN BASE_LIST Marker);
UINTN EFIAPI AsciiSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, ...);


#endif  // PRINT_LIB_H_
