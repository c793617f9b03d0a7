/** @file
  BaseLib: bit arithmetic, string helpers, unaligned access.
**/
extern "C" {
#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

UINT64
EFIAPI
LShiftU64 (
  IN UINT64 Operand,
  IN UINTN  Count
)
{
  ASSERT (Count < 64);
  // Shifting by 64 or more is undefined in C++, and the x64 instruction would use only the low six
  // bits of the count. If execution continues after the assertion, the result is 0.
  return (Count < 64) ? (Operand << Count) : 0;
}

UINT64
EFIAPI
RShiftU64 (
  IN UINT64 Operand,
  IN UINTN  Count
)
{
  ASSERT (Count < 64);
  return (Count < 64) ? (Operand >> Count) : 0;
}

UINT16
EFIAPI
ReadUnaligned16 (
  IN CONST UINT16 *Buffer
)
{
  CONST UINT8 *Byte = (CONST UINT8 *)Buffer;

  ASSERT (Buffer != C_NULL);
  // The low byte comes first: bytes 34 12 read as 0x1234. Byte loads put no alignment demand on
  // Buffer.
  return (UINT16)(Byte[0] | (Byte[1] << 8));
}

UINT32
EFIAPI
ReadUnaligned32 (
  IN CONST UINT32 *Buffer
)
{
  CONST UINT8 *Byte = (CONST UINT8 *)Buffer;

  ASSERT (Buffer != C_NULL);
  // Each byte is widened to unsigned first; as a promoted int, a top byte of 0x80 or more would
  // shift into the sign bit.
  return (UINT32)Byte[0] | ((UINT32)Byte[1] << 8) | ((UINT32)Byte[2] << 16) | ((UINT32)Byte[3] << 24);
}

UINT64
EFIAPI
ReadUnaligned64 (
  IN CONST UINT64 *Buffer
)
{
  CONST UINT32 *Half = (CONST UINT32 *)(CONST VOID *)Buffer;

  ASSERT (Buffer != C_NULL);
  // The low half is at offset 0 and the high half at offset 4, each read bytewise.
  return (UINT64)ReadUnaligned32 (Half) | ((UINT64)ReadUnaligned32 ((CONST UINT32 *)((CONST UINT8 *)Buffer + 4)) << 32);
}

UINT16
EFIAPI
WriteUnaligned16 (
  OUT UINT16 *Buffer,
  IN UINT16   Value
)
{
  UINT8 *Byte = (UINT8 *)Buffer;

  ASSERT (Buffer != C_NULL);
  Byte[0] = (UINT8)Value;
  Byte[1] = (UINT8)(Value >> 8);
  return Value;
}

UINT32
EFIAPI
WriteUnaligned32 (
  OUT UINT32 *Buffer,
  IN UINT32   Value
)
{
  UINT8 *Byte = (UINT8 *)Buffer;

  ASSERT (Buffer != C_NULL);
  Byte[0] = (UINT8)Value;
  Byte[1] = (UINT8)(Value >> 8);
  Byte[2] = (UINT8)(Value >> 16);
  Byte[3] = (UINT8)(Value >> 24);
  return Value;
}

UINT64
EFIAPI
WriteUnaligned64 (
  OUT UINT64 *Buffer,
  IN UINT64   Value
)
{
  ASSERT (Buffer != C_NULL);
  // The cast drops the upper 32 bits, which the next call stores at offset 4.
  WriteUnaligned32 ((UINT32 *)(VOID *)Buffer, (UINT32)Value);
  WriteUnaligned32 ((UINT32 *)((UINT8 *)Buffer + 4), (UINT32)(Value >> 32));
  return Value;
}

UINT8
EFIAPI
CalculateSum8 (
  IN CONST UINT8 *Buffer,
  IN UINTN        Length
)
{
  UINT8 Sum = 0;

  ASSERT (Buffer != C_NULL);
  if (Buffer == nullptr) {
    return 0;
  }

  for (UINTN Index = 0; Index < Length; Index++) {
    // The sum wraps modulo 256: 0xFF plus 0x02 gives 0x01. A zero Length leaves it at 0.
    Sum = (UINT8)(Sum + Buffer[Index]);
  }

  return Sum;
}

UINT8
EFIAPI
CalculateCheckSum8 (
  IN CONST UINT8 *Buffer,
  IN UINTN        Length
)
{
  // The two's complement of the sum, so adding it to the bytes yields zero modulo 256: a sum of
  // 0x01 returns 0xFF.
  return (UINT8)(0 - CalculateSum8 (Buffer, Length));
}

UINTN
EFIAPI
AsciiStrLen (
  IN CONST CHAR8 *String
)
{
  UINTN Length;

  ASSERT (String != C_NULL);
  if (String == nullptr) {
    return 0;
  }

  // The scan has no upper limit, so the string must be NUL-terminated.
  for (Length = 0; String[Length] != '\0'; Length++) {
  }

  return Length;
}
