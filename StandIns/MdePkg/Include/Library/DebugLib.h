/** @file
  DebugLib: DEBUG lines with a print level, and ASSERT checks.

  The call sites test the build-time property mask and fixed print level, so
  a disabled line costs two tests of constants; DebugPrint itself tests
  neither.
**/
#ifndef DEBUG_LIB_H_
#define DEBUG_LIB_H_

#include <Base.h>


#define DEBUG_INIT          0x00000001ULL
#define DEBUG_WARN          0x00000002ULL
#define DEBUG_LOAD          0x00000004ULL
#define DEBUG_FS            0x00000008ULL
#define DEBUG_POOL          0x00000010ULL
#define DEBUG_PAGE          0x00000020ULL
#define DEBUG_INFO          0x00000040ULL
#define DEBUG_DISPATCH      0x00000080ULL
#define DEBUG_VARIABLE      0x00000100ULL
#define DEBUG_BM            0x00000400ULL
#define DEBUG_BLKIO         0x00001000ULL
#define DEBUG_NET           0x00004000ULL
#define DEBUG_UNDI          0x00010000ULL
#define DEBUG_LOADFILE      0x00020000ULL
#define DEBUG_EVENT         0x00080000ULL
#define DEBUG_GCD           0x00100000ULL
#define DEBUG_CACHE         0x00200000ULL
#define DEBUG_VERBOSE       0x00400000ULL
#define DEBUG_MANAGEABILITY 0x00800000ULL
#define DEBUG_ERROR         0x80000000ULL

#define DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED      0x01
#define DEBUG_PROPERTY_DEBUG_PRINT_ENABLED       0x02
#define DEBUG_PROPERTY_DEBUG_CODE_ENABLED        0x04
#define DEBUG_PROPERTY_CLEAR_MEMORY_ENABLED      0x08
#define DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED 0x10
#define DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED   0x20

/** Prints a formatted line at ErrorLevel through the module's outputs. **/
VOID EFIAPI DebugPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);

/** The same with a variable argument list. **/
VOID EFIAPI DebugVPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, IN VA_LIST VaListMarker);

/** The same with a packed argument list. **/
VOID EFIAPI DebugBPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, IN BASE_LIST BaseListMarker);

/** Reports a failed assertion; may not return (see the property mask). **/
VOID EFIAPI DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description);

BOOLEAN EFIAPI DebugAssertEnabled (VOID);
BOOLEAN EFIAPI DebugPrintEnabled (VOID);
BOOLEAN EFIAPI DebugPrintLevelEnabled (IN CONST UINTN ErrorLevel);


// The file's own name, as EDK II's header gives it when the compiler knows it.
#if defined(__FILE_NAME__)
#define _ASSERT(Expression) DebugAssert (__FILE_NAME__, __LINE__, #Expression)
#else
#define _ASSERT(Expression) DebugAssert (__FILE__, __LINE__, #Expression)
#endif

#if defined(MDEPKG_NDEBUG)
//
// RELEASE: nothing is printed or checked. The expressions stay in dead code
// so that a value kept only for an assertion still counts as used.
//
#define DEBUG(Expression)    \
  do {                       \
    if (FALSE) {             \
      DebugPrint Expression; \
    }                        \
  } while (FALSE)
#define ASSERT(Expression) \
  do {                     \
    if (FALSE) {           \
      (VOID) (Expression); \
    }                      \
  } while (FALSE)
#define ASSERT_EFI_ERROR(StatusParameter) \
  do {                                    \
    if (FALSE) {                          \
      (VOID) (StatusParameter);           \
    }                                     \
  } while (FALSE)
#define ASSERT_RETURN_ERROR(StatusParameter) \
  do {                                       \
    if (FALSE) {                             \
      (VOID) (StatusParameter);              \
    }                                        \
  } while (FALSE)
#else
#define _DEBUG_PRINT(PrintLevel, ...)          \
  do {                                         \
    if (DebugPrintLevelEnabled (PrintLevel)) { \
      DebugPrint (PrintLevel, ##__VA_ARGS__);  \
    }                                          \
  } while (FALSE)

#define _DEBUGLIB_DEBUG(Expression) _DEBUG_PRINT Expression

#define ASSERT(Expression)       \
  do {                           \
    if (DebugAssertEnabled ()) { \
      if (!(Expression)) {       \
        _ASSERT (Expression);    \
      }                          \
    }                            \
  } while (FALSE)

#define DEBUG(Expression)           \
  do {                              \
    if (DebugPrintEnabled ()) {     \
      _DEBUGLIB_DEBUG (Expression); \
    }                               \
  } while (FALSE)

#define ASSERT_EFI_ERROR(StatusParameter)                                             \
  do {                                                                                \
    if (DebugAssertEnabled ()) {                                                      \
      if (EFI_ERROR (StatusParameter)) {                                              \
        DEBUG ((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", StatusParameter)); \
        ASSERT (!EFI_ERROR (StatusParameter));                                        \
      }                                                                               \
    }                                                                                 \
  } while (FALSE)

#define ASSERT_RETURN_ERROR(StatusParameter)                                             \
  do {                                                                                   \
    if (DebugAssertEnabled ()) {                                                         \
      if (RETURN_ERROR (StatusParameter)) {                                              \
        DEBUG ((DEBUG_ERROR, "\nASSERT_RETURN_ERROR (Status = %r)\n", StatusParameter)); \
        ASSERT (!RETURN_ERROR (StatusParameter));                                        \
      }                                                                                  \
    }                                                                                    \
  } while (FALSE)

#endif  // MDEPKG_NDEBUG

#endif  // DEBUG_LIB_H_
