/** @file
  BaseLib: bit arithmetic, GUID and string helpers, unaligned access.
**/
#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

UINT64
EFIAPI
LShiftU64 (
  IN UINT64 Operand,
  IN UINTN  Count
)
{
  ASSERT (Count < 64);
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

  ASSERT (Buffer != NULL);
  return (UINT16)(Byte[0] | (Byte[1] << 8));
}

UINT32
EFIAPI
ReadUnaligned32 (
  IN CONST UINT32 *Buffer
)
{
  CONST UINT8 *Byte = (CONST UINT8 *)Buffer;

  ASSERT (Buffer != NULL);
  return (UINT32)Byte[0] | ((UINT32)Byte[1] << 8) | ((UINT32)Byte[2] << 16) | ((UINT32)Byte[3] << 24);
}

UINT64
EFIAPI
ReadUnaligned64 (
  IN CONST UINT64 *Buffer
)
{
  CONST UINT32 *Half = (CONST UINT32 *)(CONST VOID *)Buffer;

  ASSERT (Buffer != NULL);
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

  ASSERT (Buffer != NULL);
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

  ASSERT (Buffer != NULL);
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
  ASSERT (Buffer != NULL);
  WriteUnaligned32 ((UINT32 *)(VOID *)Buffer, (UINT32)Value);
  WriteUnaligned32 ((UINT32 *)((UINT8 *)Buffer + 4), (UINT32)(Value >> 32));
  return Value;
}

BOOLEAN
EFIAPI
CompareGuid (
  IN CONST GUID *Guid1,
  IN CONST GUID *Guid2
)
{
  ASSERT (Guid1 != NULL);
  ASSERT (Guid2 != NULL);
  if ((Guid1 == nullptr) || (Guid2 == nullptr)) {
    return FALSE;
  }

  // GUIDs inside HOBs and tables need not be aligned: compare as bytes.
  CONST UINT8 *A = (CONST UINT8 *)Guid1;
  CONST UINT8 *B = (CONST UINT8 *)Guid2;
  for (UINTN Index = 0; Index < sizeof (GUID); Index++) {
    if (A[Index] != B[Index]) {
      return FALSE;
    }
  }

  return TRUE;
}

GUID *EFIAPI
CopyGuid (
  OUT GUID      *DestinationGuid,
  IN CONST GUID *SourceGuid
)
{
  UINT8       *To   = (UINT8 *)DestinationGuid;
  CONST UINT8 *From = (CONST UINT8 *)SourceGuid;

  ASSERT (DestinationGuid != NULL);
  ASSERT (SourceGuid != NULL);
  for (UINTN Index = 0; Index < sizeof (GUID); Index++) {
    To[Index] = From[Index];
  }

  return DestinationGuid;
}

UINT8
EFIAPI
CalculateSum8 (
  IN CONST UINT8 *Buffer,
  IN UINTN        Length
)
{
  UINT8 Sum = 0;

  ASSERT (Buffer != NULL);
  if (Buffer == nullptr) {
    return 0;
  }

  for (UINTN Index = 0; Index < Length; Index++) {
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
  return (UINT8)(0 - CalculateSum8 (Buffer, Length));
}

UINTN
EFIAPI
AsciiStrLen (
  IN CONST CHAR8 *String
)
{
  UINTN Length;

  ASSERT (String != NULL);
  if (String == nullptr) {
    return 0;
  }

  for (Length = 0; String[Length] != '\0'; Length++) {
  }

  return Length;
}
