/** @file
  BaseMemoryLib: copy, fill and compare, eight bytes at a time where the
  length allows, with no alignment assumptions.

  The image is built freestanding, so the compiler does not turn these loops
  back into calls of memcpy and memset (which are these routines there).
**/
#include <Base.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

namespace {

// An 8-byte word that may sit at any address and alias any object.
typedef UINT64 __attribute__ ((aligned (1), may_alias)) UNALIGNED_UINT64;

}  // namespace

VOID *EFIAPI
CopyMem (
  OUT VOID      *DestinationBuffer,
  IN CONST VOID *SourceBuffer,
  IN UINTN       Length
)
{
  UINT8       *To   = (UINT8 *)DestinationBuffer;
  CONST UINT8 *From = (CONST UINT8 *)SourceBuffer;

  if (Length == 0) {
    return DestinationBuffer;
  }

  ASSERT ((Length - 1) <= (MAX_UINTN - (UINTN)DestinationBuffer));
  ASSERT ((Length - 1) <= (MAX_UINTN - (UINTN)SourceBuffer));
  if (To == From) {
    return DestinationBuffer;
  }

  // Overlap-safe: copy backwards when the destination starts inside the source.
  if (((UINTN)To > (UINTN)From) && ((UINTN)To - (UINTN)From < Length)) {
    while (Length >= sizeof (UINT64)) {
      Length -= sizeof (UINT64);
      UINT64 Word                        = *(CONST UNALIGNED_UINT64 *)(From + Length);
      *(UNALIGNED_UINT64 *)(To + Length) = Word;
    }

    while (Length-- != 0) {
      To[Length] = From[Length];
    }

    return DestinationBuffer;
  }

  UINTN Index = 0;
  for (; Index + sizeof (UINT64) <= Length; Index += sizeof (UINT64)) {
    *(UNALIGNED_UINT64 *)(To + Index) = *(CONST UNALIGNED_UINT64 *)(From + Index);
  }

  for (; Index < Length; Index++) {
    To[Index] = From[Index];
  }

  return DestinationBuffer;
}

VOID *EFIAPI
SetMem (
  OUT VOID *Buffer,
  IN UINTN  Length,
  IN UINT8  Value
)
{
  UINT8 *To = (UINT8 *)Buffer;
  UINT64 Word;
  UINTN  Index;

  if (Length == 0) {
    return Buffer;
  }

  ASSERT (Buffer != NULL);
  Word = Value * 0x0101010101010101ULL;
  for (Index = 0; Index + sizeof (UINT64) <= Length; Index += sizeof (UINT64)) {
    *(UNALIGNED_UINT64 *)(To + Index) = Word;
  }

  for (; Index < Length; Index++) {
    To[Index] = Value;
  }

  return Buffer;
}

VOID *EFIAPI
ZeroMem (
  OUT VOID *Buffer,
  IN UINTN  Length
)
{
  return SetMem (Buffer, Length, 0);
}

INTN EFIAPI
CompareMem (
  IN CONST VOID *DestinationBuffer,
  IN CONST VOID *SourceBuffer,
  IN UINTN       Length
)
{
  CONST UINT8 *A = (CONST UINT8 *)DestinationBuffer;
  CONST UINT8 *B = (CONST UINT8 *)SourceBuffer;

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
