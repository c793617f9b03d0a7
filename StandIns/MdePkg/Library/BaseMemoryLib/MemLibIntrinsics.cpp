/** @file
  memcpy and memset for the freestanding image: the compiler emits calls to
  them for structure copies and zeroing. Not built for the host, whose C
  library provides them.
**/
extern "C" {
#include <Base.h>
#include <Library/BaseMemoryLib.h>


void *
memcpy (
  void       *Destination,
  const void *Source,
  UINTN       Count
)
{
  return CopyMem (Destination, Source, Count);
}

void *
memmove (
  void       *Destination,
  const void *Source,
  UINTN       Count
)
{
  return CopyMem (Destination, Source, Count);
}

void *
memset (
  void *Buffer,
  int   Value,
  UINTN Count
)
{
  return SetMem (Buffer, Count, (UINT8)Value);
}
}
