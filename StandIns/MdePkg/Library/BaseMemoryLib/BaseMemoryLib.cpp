/** @file
  BaseMemoryLib: copy, fill and compare, eight bytes at a time where the
  length allows, with no alignment assumptions.

  The image is built freestanding, so the compiler does not turn these loops
  back into calls of memcpy and memset (which are these routines there).
**/
extern "C" {
#include <Base.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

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

  ASSERT (Buffer != C_NULL);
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

  ASSERT (DestinationBuffer != C_NULL);
  ASSERT (SourceBuffer != C_NULL);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return (INTN)A[Index] - (INTN)B[Index];
    }
  }

  return 0;
}

BOOLEAN
EFIAPI
CompareGuid (
  IN CONST GUID *Guid1,
  IN CONST GUID *Guid2
)
{
  ASSERT (Guid1 != C_NULL);
  ASSERT (Guid2 != C_NULL);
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

  ASSERT (DestinationGuid != C_NULL);
  ASSERT (SourceGuid != C_NULL);
  for (UINTN Index = 0; Index < sizeof (GUID); Index++) {
    To[Index] = From[Index];
  }

  return DestinationGuid;
}
