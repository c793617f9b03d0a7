/** @file
  CedtReplaceLib: puts the CEDT built from CxlPlatformProtocol's answers in
  place of every CEDT the firmware installed, and checks that the first CEDT
  an operating system finds (RSDP -> XSDT) is that one, byte for byte.

  CedtReplaceFirmwareCedt does the whole replacement and says what happened
  in a CEDT_REPLACE_RESULT, from which the caller reports in its own manner
  (a DXE driver with DEBUG, a test application on its report channel). It
  takes the protocols from the caller and locates nothing. Its pool comes
  from MemoryAllocationLib (AllocatePool, FreePool): the window records and
  the table built; the table stays with the result until
  CedtReplaceFreeResult.

  Steps, each of which can end the replacement with nothing changed until
  the uninstall step:
    1. the first CEDT the SDT protocol lists is the base (none: nothing to do);
    2. the protocol's windows, each fetched as GetCfmwsData answers it: the
       size asked for first, the record then, its size checked again;
    3. CedtBuild on the base and the windows (CedtBuilderLib), and each
       CFMWS built compared with the base's CFMWS of the same base address
       (the firmware and the driver must describe one machine; a difference
       is reported, and the protocol's window still goes in);
    4. every CEDT the SDT protocol lists is uninstalled, keys taken first;
    5. the table built is installed once;
    6. the RSDP -> XSDT walk finds the first CEDT, which must be ours.
**/
#ifndef CEDT_REPLACE_LIB_H_
#define CEDT_REPLACE_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>
#include <Protocol/CxlPlatform.h>
#ifdef __cplusplus
}
#endif

#include <Library/CedtBuilderLib.h>

/// A firmware has one CEDT, two by mistake; more is no table set to repair.
#define CEDT_REPLACE_MAX_FIRMWARE_CEDTS 16
/// The largest record a window may answer: the fixed part and 16 targets.
#define CEDT_REPLACE_RECORD_CAPACITY (sizeof (CXL_CFMWS_DATA) + 4 * CEDT_CFMWS_MAX_TARGETS)

///
/// How a replacement ended. Up to CedtReplaceNotBuilt nothing was changed
/// and Table is NULL; from CedtReplaceTooManyCedts on the table was built
/// and Table holds it.
///
typedef enum {
  CedtReplaceDone,              ///< replaced; the OS's first CEDT is ours
  CedtReplaceNoFirmwareCedt,    ///< no SDT protocol, or it lists no CEDT: nothing built
  CedtReplaceNoTableProtocol,   ///< a CEDT, but no table protocol to replace it with
  CedtReplaceNoPool,            ///< no pool for the window records
  CedtReplaceBadWindow,         ///< Window answered no record of 32..CEDT_REPLACE_RECORD_CAPACITY bytes
  CedtReplaceMisencodedWindow,  ///< Window's Ways do not name its Targets (CedtWaysMatchTargets)
  CedtReplaceNotBuilt,          ///< CedtBuild refused (Status), or no pool for the table
  CedtReplaceTooManyCedts,      ///< more than CEDT_REPLACE_MAX_FIRMWARE_CEDTS listed; none uninstalled
  CedtReplaceUninstallRefused,  ///< Uninstall refused CEDT Removed + 1 of Listed; ours not installed
  CedtReplaceInstallRefused,    ///< Install refused the table built
  CedtReplaceOsFindsNone,       ///< the walk finds no CEDT; Unseen says why
  CedtReplaceOsFindsAnother     ///< the walk's first CEDT is not the table built
} CEDT_REPLACE_OUTCOME;

/// No window, or no firmware CFMWS, in a CEDT_WINDOW_DIFFERENCE.
#define CEDT_REPLACE_NONE MAX_UINT32

///
/// A window the protocol and the firmware's CEDT describe differently: both
/// have a CFMWS at Base that differ from byte Offset of the subtable on, or
/// only one of them has a CFMWS at Base. A firmware that cannot say a
/// window's QTG (QEMU's CFMWS always carry 0) differs in the QTG id alone:
/// QtgIdOnly tells that apart from a window of another machine.
///
typedef struct {
  UINT32  Window;         ///< the protocol's window, or CEDT_REPLACE_NONE
  UINT32  Firmware;       ///< the firmware CEDT's CFMWS (from 0), or CEDT_REPLACE_NONE
  UINT64  Base;           ///< the window's base address (bytes)
  UINT64  Size;           ///< its size, as the side that has it says (the protocol's when both)
  UINT32  Offset;         ///< the first byte that differs, when both have it
  BOOLEAN QtgIdOnly;      ///< both have it, and only their QTG ids (bytes 34-35) differ
  UINT16  QtgId;          ///< the protocol's CFMWS QTG id, when QtgIdOnly
  UINT16  FirmwareQtgId;  ///< the firmware's, when QtgIdOnly
} CEDT_WINDOW_DIFFERENCE;

///
/// What the comparison of step 3 found.
///
typedef enum {
  CedtCompareNotRun,           ///< the table was not built
  CedtCompareSame,             ///< every CFMWS of both tables has its twin at its base
  CedtCompareDiffer,           ///< Differences lists each that has none
  CedtCompareNoFirmwareCfmws,  ///< the firmware describes no window: nothing to compare with
  CedtCompareNoPool            ///< no pool to compare with
} CEDT_COMPARE_OUTCOME;

typedef struct {
  CEDT_REPLACE_OUTCOME    Outcome;
  EFI_STATUS              Status;       ///< what CedtReplaceFirmwareCedt returned
  UINTN                   WindowCount;  ///< windows fetched (CFMWS in the table)
  UINTN                   Window;       ///< the window refused (BadWindow, MisencodedWindow)
  UINT8                   Ways;         ///< its encoded interleave ways (MisencodedWindow)
  UINT32                  Targets;      ///< its target count (MisencodedWindow)
  UINTN                   Listed;       ///< firmware CEDTs the SDT protocol listed (step 4)
  UINTN                   Removed;      ///< of them uninstalled
  EFI_STATUS              Uninstall;    ///< the first refusal of step 4, or EFI_SUCCESS
  EFI_STATUS              Install;      ///< step 5's status; EFI_NOT_STARTED when it did not run
  UINT8                  *Table;        ///< the table built (pool), or NULL
  UINTN                   TableSize;
  CONST UINT8            *Seen;  ///< the first CEDT of the walk, or NULL
  UINT32                  SeenLength;
  CONST CHAR8            *Unseen;  ///< why the walk found none, or NULL
  CEDT_COMPARE_OUTCOME    Compare;
  CEDT_WINDOW_DIFFERENCE *Differences;      ///< pool, DifferenceCount of them, or NULL
  UINTN                   DifferenceCount;  ///< in window order, then the firmware's unmatched
} CEDT_REPLACE_RESULT;

///
/// The firmware's memory a walk may read: addresses First..Last, whose first
/// byte is at Host in this program (the firmware's own memory: 1, MAX_UINTN, 1).
///
typedef struct {
  UINT64 First;
  UINT64 Last;
  UINTN  Host;
} CEDT_ACPI_MEMORY;

#ifdef __cplusplus
extern "C" {
#endif

/**
  Replaces every CEDT the firmware installed with one built from the
  protocol's windows on the first of them, and checks the OS's view.

  @param[in]  Cxl        The platform's CxlPlatformProtocol; NULL (the driver
                         published nothing) makes a table with no CFMWS, and so
                         does a GetCfmwsCount that fails.
  @param[in]  Sdt        The ACPI SDT protocol, or NULL.
  @param[in]  AcpiTable  The ACPI table protocol, or NULL.
  @param[in]  Rsdp       The ACPI 2.0 root pointer the OS will read, or NULL.
  @param[out] Result     What happened; its Table is the caller's to free
                         with CedtReplaceFreeResult.

  @retval EFI_SUCCESS            Done, or no firmware CEDT (nothing to do).
  @retval EFI_INVALID_PARAMETER  Result is NULL.
  @retval EFI_NOT_FOUND          No table protocol, or the walk finds no CEDT.
  @retval EFI_OUT_OF_RESOURCES   No pool, or too many firmware CEDTs.
  @retval EFI_DEVICE_ERROR       A window answered no usable record.
  @retval EFI_UNSUPPORTED        A window's ways do not name its targets.
  @retval EFI_ABORTED            The walk's first CEDT is another.
  @retval other                  CedtBuild's, UninstallAcpiTable's or
                                 InstallAcpiTable's refusal.
**/
EFI_STATUS
EFIAPI
CedtReplaceFirmwareCedt (
  IN CXL_PLATFORM_PROTOCOL   *Cxl OPTIONAL,
  IN EFI_ACPI_SDT_PROTOCOL   *Sdt OPTIONAL,
  IN EFI_ACPI_TABLE_PROTOCOL *AcpiTable OPTIONAL,
  IN CONST VOID              *Rsdp OPTIONAL,
  OUT CEDT_REPLACE_RESULT    *Result
);

/**
  Frees the table and the differences a result holds (if any) and clears them.
**/
VOID EFIAPI
CedtReplaceFreeResult (
  IN OUT CEDT_REPLACE_RESULT *Result
);

/**
  The first table with Signature that the XSDT of the root pointer at
  RsdpAddress lists, as an operating system takes it. Only Memory is read:
  a root pointer, XSDT or table outside it is refused, never followed; every
  length is checked before the bytes it covers are read, and every checksum
  over exactly those bytes.

  @param[in]  Memory       The memory the walk may read.
  @param[in]  RsdpAddress  The root pointer's address.
  @param[in]  Signature    The table's signature as a UINT32.
  @param[out] Table        The table, or NULL.
  @param[out] Length       Its Length, or 0.

  @return NULL when found, else why not (a sentence without a final stop).
**/
CONST CHAR8 *EFIAPI
CedtReplaceFindAcpiTable (
  IN CONST CEDT_ACPI_MEMORY *Memory,
  IN UINT64                  RsdpAddress,
  IN UINT32                  Signature,
  OUT CONST UINT8          **Table,
  OUT UINT32                *Length
);

#ifdef __cplusplus
}
#endif

#endif  // CEDT_REPLACE_LIB_H_
