/** @file
  CxlCedtHobWindowLib: one CFMWS subtable of a CEDT made a window of the CXL
  CEDT HOB. The platform's pre-DXE producer fills the HOB with it from the
  CEDT its firmware hands over, and the harness fills its test HOBs with the
  same code.

  The HOB keeps base and size in 256 MiB units and the other fields in
  narrower types than the subtable, so a window is refused when the HOB
  cannot hold it as it is, never cut to fit.
**/
#ifndef CXL_CEDT_HOB_WINDOW_LIB_H_
#define CXL_CEDT_HOB_WINDOW_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#include <Guid/CxlCedtHob.h>

/// CEDT subtable type of a CXL Fixed Memory Window Structure.
#define CXL_CEDT_SUBTABLE_TYPE_CFMWS 1
/// Bytes of a CFMWS subtable before its target list (4 bytes a target).
#define CXL_CEDT_CFMWS_FIXED_SIZE 36

#ifdef __cplusplus
extern "C" {
#endif

/**
  Adds one CFMWS subtable to the CEDT HOB payload as the next slot of Record:
  base and size converted to the HOB's 256 MiB units, the encoded
  granularity, ways, arithmetic, QTG id, targets and restrictions as the
  subtable has them.

  Nothing is written unless the window is added; then only the new slot and
  Record's count change.

  @param[in]      Subtable        The subtable's bytes, from its type byte.
  @param[in]      SubtableLength  The bytes readable at Subtable.
  @param[in]      Record          The HOB record to add the window to.
  @param[in, out] Hob             The HOB payload.
  @param[out]     Refusal         On RETURN_UNSUPPORTED, why the HOB cannot
                                  hold the window (a sentence without a
                                  period); otherwise NULL.

  @retval RETURN_SUCCESS            The window is the record's new last slot.
  @retval RETURN_INVALID_PARAMETER  Subtable, Hob or Refusal is NULL.
  @retval RETURN_VOLUME_CORRUPTED   The bytes are no CFMWS subtable: another
                                    type, a length of its own other than
                                    SubtableLength, or one that is not 36
                                    bytes and 4 a target.
  @retval RETURN_UNSUPPORTED        The HOB cannot hold the window: a base or
                                    size off the 256 MiB units or past their
                                    32 bits, more than 14 targets, a QTG id or
                                    encoded granularity over 255, a record
                                    past the 4th, a record with its 96 slots
                                    taken, or 255 windows in the HOB already.
**/
RETURN_STATUS
EFIAPI
CxlCedtHobAddCfmws (
  IN CONST VOID            *Subtable,
  IN UINTN                  SubtableLength,
  IN UINTN                  Record,
  IN OUT CXL_CEDT_HOB_DATA *Hob,
  OUT CONST CHAR8         **Refusal
);

#ifdef __cplusplus
}
#endif

#endif  // CXL_CEDT_HOB_WINDOW_LIB_H_
