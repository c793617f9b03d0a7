/** @file
  BaseMemoryLib: copying, filling and comparing memory.
**/
#ifndef BASE_MEMORY_LIB_H_
#define BASE_MEMORY_LIB_H_

#include <Base.h>


/**
  Copies Length bytes from SourceBuffer to DestinationBuffer; the buffers
  may overlap. Returns DestinationBuffer.
  If Length is greater than (MAX_UINTN - DestinationBuffer + 1), then ASSERT().
  If Length is greater than (MAX_UINTN - SourceBuffer + 1), then ASSERT().
**/
VOID *EFIAPI CopyMem (OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length);

/**
  Fills Length bytes of Buffer with Value. Returns Buffer.
  If Length > 0 and Buffer is NULL, then ASSERT().
**/
VOID *EFIAPI SetMem (OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value);

/**
  Fills Length bytes of Buffer with zeros. Returns Buffer.
  If Length > 0 and Buffer is NULL, then ASSERT().
**/
VOID *EFIAPI ZeroMem (OUT VOID *Buffer, IN UINTN Length);

/**
  Compares Length bytes. Returns 0 when equal, otherwise the difference of
  the first mismatching bytes (DestinationBuffer minus SourceBuffer).
  If Length > 0 and either buffer is NULL, then ASSERT().
**/
INTN EFIAPI CompareMem (IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length);

/**
  Compares two GUIDs over all 16 bytes. Either may be unaligned.
  Returns TRUE when they are equal.
  If Guid1 or Guid2 is NULL, then ASSERT().
**/
BOOLEAN EFIAPI CompareGuid (IN CONST GUID *Guid1, IN CONST GUID *Guid2);

/**
  Copies a GUID; source and destination may be unaligned.
  Returns DestinationGuid.
**/
GUID *EFIAPI CopyGuid (OUT GUID *DestinationGuid, IN CONST GUID *SourceGuid);

#endif  // BASE_MEMORY_LIB_H_
