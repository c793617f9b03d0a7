/** @file
  BaseMemoryLib: byte-wise copy, fill and compare. Plain loops keep the
  behaviour obvious and free of alignment assumptions.
**/
#include <Base.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

VOID *
EFIAPI
CopyMem (
  OUT VOID        *DestinationBuffer,
  IN  CONST VOID  *SourceBuffer,
  IN  UINTN       Length
  )
{
  // volatile: the loops must not be turned into calls of memcpy, which is
  // this routine itself in the image.
  volatile UINT8  *To   = (volatile UINT8 *)DestinationBuffer;
  CONST UINT8     *From = (CONST UINT8 *)SourceBuffer;

  if (Length == 0) {
    return DestinationBuffer;
  }

  ASSERT ((Length - 1) <= (MAX_UINTN - (UINTN)DestinationBuffer));
  ASSERT ((Length - 1) <= (MAX_UINTN - (UINTN)SourceBuffer));
  if ((CONST UINT8 *)To == From) {
    return DestinationBuffer;
  }

  // Overlap-safe: copy backwards when the destination starts inside the source.
  if (((CONST UINT8 *)To > From) && ((CONST UINT8 *)To < From + Length)) {
    while (Length-- != 0) {
      To[Length] = From[Length];
    }
  } else {
    for (UINTN Index = 0; Index < Length; Index++) {
      To[Index] = From[Index];
    }
  }

  return DestinationBuffer;
}

VOID *
EFIAPI
SetMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length,
  IN  UINT8  Value
  )
{
  // volatile: the loop must not be turned into a call of memset, which is
  // this routine itself in the image.
  volatile UINT8  *To = (volatile UINT8 *)Buffer;

  if (Length == 0) {
    return Buffer;
  }

  ASSERT (Buffer != NULL);
  for (UINTN Index = 0; Index < Length; Index++) {
    To[Index] = Value;
  }

  return Buffer;
}

VOID *
EFIAPI
ZeroMem (
  OUT VOID   *Buffer,
  IN  UINTN  Length
  )
{
  return SetMem (Buffer, Length, 0);
}

INTN
EFIAPI
CompareMem (
  IN CONST VOID  *DestinationBuffer,
  IN CONST VOID  *SourceBuffer,
  IN UINTN       Length
  )
{
  CONST UINT8  *A = (CONST UINT8 *)DestinationBuffer;
  CONST UINT8  *B = (CONST UINT8 *)SourceBuffer;

  if (Length == 0) {
    return 0;
  }

  ASSERT (DestinationBuffer != NULL);
  ASSERT (SourceBuffer != NULL);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return (INTN)A[Index] - (INTN)B[Index];
    }
  }

  return 0;
}
