/** @file
  CedtBuilderLib: the platform's CEDT table builder and reader.

  CedtBuild makes a CEDT from CxlPlatformProtocol's answers: the firmware's
  CEDT gives the header (revision, OEM and creator fields) and every
  subtable that is not a CFMWS (CHBS, CXIMS, RDPAS, ...), copied byte for
  byte in their order; then comes one CFMWS subtable per CXL_CFMWS_DATA
  record, in record order. A window's encoded interleave ways must name
  exactly its target count: the OS sizes the CFMWS from the ways and refuses
  a window whose length disagrees. The caller owns the buffer: the
  builder allocates nothing.

  The reader finds subtables in a CEDT that may come from anywhere (firmware,
  the OS, a file): it never reads past the table's Length nor past the bytes
  the caller says it has, and a table with one malformed subtable is refused
  as a whole, so no lookup depends on how far a walk got. Its walk
  (CedtWalkStart, CedtWalkNext) steps through the subtables once, in table
  order, with the same rule for a malformed subtable; CedtCheck and
  CedtFindSubtable are built on it.

  Layout (little-endian, no alignment):
    header  36 bytes: "CEDT" at 0, Length (UINT32) at 4, Revision at 8,
            Checksum at 9, OEM ID, OEM table ID, OEM revision, creator ID and
            creator revision from 10 to 35
    subtable: Type (UINT8) at 0, reserved at 1, Length (UINT16) at 2
    CHBS    type 0, 32 bytes
    CFMWS   type 1, 36 + 4 x targets bytes; from offset 8 on it is the
            CXL_CFMWS_DATA record, without the record's padding after the
            last target
**/
#ifndef CEDT_BUILDER_LIB_H_
#define CEDT_BUILDER_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#include <Protocol/CxlPlatform.h>
#ifdef __cplusplus
}
#endif

#define CEDT_SIGNATURE            0x54444543u  ///< "CEDT" read as a UINT32
#define CEDT_HEADER_SIZE          36
#define CEDT_SUBTABLE_HEADER_SIZE 4
#define CEDT_TYPE_CHBS            0
#define CEDT_TYPE_CFMWS           1
#define CEDT_CHBS_SIZE            32
#define CEDT_CFMWS_FIXED_SIZE     36
/// One target per interleave way, and 16 ways is the most a CFMWS encodes.
#define CEDT_CFMWS_MAX_TARGETS 16
/// The largest table the builder makes.
#define CEDT_MAX_TABLE_SIZE 0x10000

/// Bytes of the CFMWS subtable for a window of TargetCount targets.
#define CEDT_CFMWS_SIZE(TargetCount) (CEDT_CFMWS_FIXED_SIZE + 4 * (TargetCount))

#ifdef __cplusplus
extern "C" {
#endif

/**
  Whether a CFMWS's encoded interleave ways stand for TargetCount targets:
  0..4 are 1, 2, 4, 8 and 16 ways, 8, 9 and 10 are 3, 6 and 12; every other
  encoding is reserved and stands for none.

  @param[in]  EncodedWays  The CFMWS's encoded interleave ways.
  @param[in]  TargetCount  Its interleave targets.

  @retval TRUE   The ways name exactly TargetCount targets.
  @retval FALSE  They name another count, or none.
**/
BOOLEAN
EFIAPI
CedtWaysMatchTargets (
  IN UINT8  EncodedWays,
  IN UINT32 TargetCount
);

///
/// One window for the builder: a record as GetCfmwsData returned it, and its
/// target count ((DataSize - sizeof (CXL_CFMWS_DATA)) / 4 of that answer).
/// Only the first 28 + 4 x TargetCount bytes of Data are read.
///
typedef struct {
  CONST CXL_CFMWS_DATA *Data;
  UINT32                TargetCount;
} CEDT_CFMWS_RECORD;

///
/// A subtable found by the reader: its bytes from the type byte on, all
/// Length of them inside the table.
///
typedef struct {
  CONST UINT8 *Bytes;
  UINT16       Length;
} CEDT_SUBTABLE;

///
/// A walk over a CEDT's subtables, in table order. CedtWalkStart sets it up
/// and CedtWalkNext steps it; the caller reads Offset only: where the next
/// subtable starts, and after EFI_VOLUME_CORRUPTED where the malformed one does.
///
typedef struct {
  CONST UINT8 *Table;
  UINTN        Length;
  UINTN        Offset;
} CEDT_WALK;

/**
  Builds a CEDT into Table.

  Nothing is written to Table unless the status is EFI_SUCCESS.

  @param[in]      FirmwareCedt      The firmware's CEDT.
  @param[in]      FirmwareCedtSize  Bytes readable at FirmwareCedt (at least its Length).
  @param[in]      Records           The windows, in the order their CFMWS go.
  @param[in]      RecordCount       Elements of Records (0 makes a table without CFMWS).
  @param[out]     Table             Receives the table.
  @param[in, out] TableSize         In: bytes at Table; out: the table's length,
                                    whenever the inputs were accepted.

  @retval EFI_SUCCESS            Table holds the table; *TableSize its length.
  @retval EFI_INVALID_PARAMETER  TableSize or FirmwareCedt is NULL, Records is
                                 NULL with RecordCount above 0, a record's Data
                                 is NULL or has more than CEDT_CFMWS_MAX_TARGETS
                                 targets, or Table is NULL (then *TableSize
                                 holds the length).
  @retval EFI_UNSUPPORTED        A record's encoded interleave ways do not
                                 stand for its TargetCount (CedtWaysMatchTargets).
  @retval EFI_VOLUME_CORRUPTED   The firmware's CEDT is refused by CedtCheck.
  @retval EFI_BAD_BUFFER_SIZE    The table would be over CEDT_MAX_TABLE_SIZE.
  @retval EFI_BUFFER_TOO_SMALL   *TableSize now holds the length needed.
**/
EFI_STATUS
EFIAPI
CedtBuild (
  IN CONST VOID              *FirmwareCedt,
  IN UINTN                    FirmwareCedtSize,
  IN CONST CEDT_CFMWS_RECORD *Records OPTIONAL,
  IN UINTN                    RecordCount,
  OUT VOID                   *Table OPTIONAL,
  IN OUT UINTN               *TableSize
);

/**
  Checks that Table is a CEDT that can be walked: signature "CEDT", a Length
  of at least the header and at most Size, and subtables that tile the rest
  exactly, none of them malformed (CedtWalkNext says which are). The
  checksum is not checked.

  @param[in]  Table   The table's bytes.
  @param[in]  Size    Bytes readable at Table.
  @param[out] Length  Optional: the table's Length.

  @retval EFI_SUCCESS            The table can be walked.
  @retval EFI_INVALID_PARAMETER  Table is NULL.
  @retval EFI_VOLUME_CORRUPTED   It cannot.
**/
EFI_STATUS
EFIAPI
CedtCheck (
  IN CONST VOID *Table,
  IN UINTN       Size,
  OUT UINT32    *Length OPTIONAL
);

/**
  Starts a walk over the subtables of the Length bytes at Table, from the end
  of the CEDT_HEADER_SIZE-byte header on. The header is not read (CedtCheck
  checks it): Length is the table's length as the caller knows it, and no
  byte at or past it is read.

  @param[in]  Table   The table's bytes.
  @param[in]  Length  Bytes of the table, all readable at Table.
  @param[out] Walk    Receives the walk, before its first subtable.

  @retval EFI_SUCCESS            *Walk is ready for CedtWalkNext.
  @retval EFI_INVALID_PARAMETER  Table or Walk is NULL.
  @retval EFI_VOLUME_CORRUPTED   Length is under CEDT_HEADER_SIZE.
**/
EFI_STATUS
EFIAPI
CedtWalkStart (
  IN CONST VOID *Table,
  IN UINTN       Length,
  OUT CEDT_WALK *Walk
);

/**
  Steps a walk to its next subtable. A subtable is malformed when its header
  is cut by the table's end, its length runs past that end, or its length is
  under CEDT_SUBTABLE_HEADER_SIZE, or for a CHBS under CEDT_CHBS_SIZE, or for
  a CFMWS other than CEDT_CFMWS_SIZE (n) for some n up to
  CEDT_CFMWS_MAX_TARGETS. Subtables of other types are handed out as they are.

  @param[in, out] Walk      A walk CedtWalkStart set up.
  @param[out]     Subtable  Receives the next subtable.

  @retval EFI_SUCCESS            *Subtable is the next subtable; the walk is past it.
  @retval EFI_INVALID_PARAMETER  Walk, its Table or Subtable is NULL.
  @retval EFI_NOT_FOUND          The walk is at the table's end.
  @retval EFI_VOLUME_CORRUPTED   The subtable at Walk->Offset is malformed; the
                                 walk stays there.
**/
EFI_STATUS
EFIAPI
CedtWalkNext (
  IN OUT CEDT_WALK  *Walk,
  OUT CEDT_SUBTABLE *Subtable
);

/**
  Finds the Index-th subtable (from 0) of the given Type in a table that
  CedtCheck accepts.

  @param[in]  Table     The table's bytes.
  @param[in]  Size      Bytes readable at Table.
  @param[in]  Type      The subtable type to find.
  @param[in]  Index     How many subtables of Type to pass over first.
  @param[out] Subtable  Receives the subtable.

  @retval EFI_SUCCESS            *Subtable is that subtable.
  @retval EFI_INVALID_PARAMETER  Table or Subtable is NULL.
  @retval EFI_VOLUME_CORRUPTED   CedtCheck refuses the table.
  @retval EFI_NOT_FOUND          The table has no more than Index subtables of Type.
**/
EFI_STATUS
EFIAPI
CedtFindSubtable (
  IN CONST VOID     *Table,
  IN UINTN           Size,
  IN UINT8           Type,
  IN UINTN           Index,
  OUT CEDT_SUBTABLE *Subtable
);

/**
  Copies a CFMWS subtable into a CXL_CFMWS_DATA record, as GetCfmwsData
  would hand it out: a record of n targets needs 32 + 4 x n bytes, and its
  reserved bytes 18-19 and the 4 bytes after the last target are not written.

  @param[in]      Subtable  A CFMWS found by CedtFindSubtable.
  @param[in, out] DataSize  In: bytes at Data; out: bytes the record needs.
  @param[out]     Data      Receives the record.

  @retval EFI_SUCCESS            Data holds the record.
  @retval EFI_INVALID_PARAMETER  Subtable or DataSize is NULL, the subtable is
                                 not a well-formed CFMWS, or Data is NULL (then
                                 *DataSize holds the size needed).
  @retval EFI_BUFFER_TOO_SMALL   *DataSize now holds the size needed.
**/
EFI_STATUS
EFIAPI
CedtReadCfmws (
  IN CONST CEDT_SUBTABLE *Subtable,
  IN OUT UINT16          *DataSize,
  OUT CXL_CFMWS_DATA     *Data OPTIONAL
);

#ifdef __cplusplus
}
#endif

#endif  // CEDT_BUILDER_LIB_H_
