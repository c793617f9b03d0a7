/** @file
  Root include file for every module: processor-independent base types,
  return status codes and the small set of macros that all libraries use.

  Freestanding: nothing here includes a compiler or C library header, so the
  same file serves the firmware image and the host test build.
**/
#ifndef BASE_H_
#define BASE_H_

//
// Fixed-width types of the x86-64 firmware environment (LP64 on the host,
// LLP64 in the image; only the fixed-width names are used, so both agree).
//
typedef unsigned long long UINT64;
typedef long long          INT64;
typedef unsigned int       UINT32;
typedef int                INT32;
typedef unsigned short     UINT16;
typedef short              INT16;
typedef unsigned char      UINT8;
typedef signed char        INT8;
typedef char               CHAR8;
// As EDK II's, in C++ too: a UCS-2 literal (u"...") is char16_t there and
// needs a cast, so a source that relies on the two being one type does not
// build with EDK II's headers either.
typedef unsigned short CHAR16;
typedef unsigned char  BOOLEAN;
typedef UINT64         UINTN;
typedef INT64          INTN;
#define VOID void

#define CONST  const
#define STATIC static
#define IN
#define OUT
#define OPTIONAL

#define TRUE  ((BOOLEAN)(1 == 1))
#define FALSE ((BOOLEAN)(0 == 1))

#undef NULL
// As EDK II's: nullptr in C++. A source that asserts on a null pointer
// spells C's NULL, ((VOID *) 0), so the assertion text is the one C modules
// print.
#ifdef __cplusplus
#define NULL nullptr
#else
// clang-format off
#define NULL  ((VOID *) 0)
// clang-format on
#endif

//
// Every firmware-facing routine uses the UEFI (Microsoft x64) calling
// convention, also in the host build, so host fakes and the image agree.
//
#define EFIAPI __attribute__ ((ms_abi))

#define STATIC_ASSERT          static_assert
#define OFFSET_OF(TYPE, Field) ((UINTN) __builtin_offsetof(TYPE, Field))
#define ARRAY_SIZE(Array)      (sizeof (Array) / sizeof ((Array)[0]))

#define MAX_UINT8  ((UINT8)0xFF)
#define MAX_UINT16 ((UINT16)0xFFFF)
#define MAX_UINT32 ((UINT32)0xFFFFFFFF)
#define MAX_UINT64 ((UINT64)0xFFFFFFFFFFFFFFFFULL)
#define MAX_UINTN  MAX_UINT64
#define MAX_INTN   ((INTN)0x7FFFFFFFFFFFFFFFULL)
#define MAX_BIT    0x8000000000000000ULL

#define BIT0  0x00000001
#define BIT1  0x00000002
#define BIT4  0x00000010
#define BIT5  0x00000020
#define BIT6  0x00000040
#define BIT7  0x00000080
#define BIT9  0x00000200
#define BIT23 0x00800000
#define BIT63 0x8000000000000000ULL

#define SIZE_4KB 0x00001000

/** The caller's return address (the address after the call). **/
#define RETURN_ADDRESS(L) ((VOID *)__builtin_return_address (L))

#define ALIGN_VALUE(Value, Alignment) ((Value) + (((Alignment) - (Value)) & ((Alignment)-1)))

///
/// 128-bit GUID in the UEFI layout (Data1..3 little-endian, Data4 bytes).
///
typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8  Data4[8];
} GUID;

STATIC_ASSERT (sizeof (GUID) == 16, "GUID is 16 bytes");
STATIC_ASSERT (OFFSET_OF (GUID, Data2) == 4, "GUID.Data2");
STATIC_ASSERT (OFFSET_OF (GUID, Data3) == 6, "GUID.Data3");
STATIC_ASSERT (OFFSET_OF (GUID, Data4) == 8, "GUID.Data4");

STATIC_ASSERT (sizeof (UINT8) == 1 && sizeof (UINT16) == 2, "8/16-bit types");
STATIC_ASSERT (sizeof (UINT32) == 4 && sizeof (UINT64) == 8, "32/64-bit types");
STATIC_ASSERT (sizeof (UINTN) == 8 && sizeof (VOID *) == 8, "x64 natural width");
STATIC_ASSERT (sizeof (BOOLEAN) == 1, "BOOLEAN is one byte");
STATIC_ASSERT (sizeof (CHAR16) == 2, "CHAR16 is two bytes");

typedef UINT64 PHYSICAL_ADDRESS;

//
// Variable argument lists in the UEFI calling convention.
//
typedef __builtin_ms_va_list VA_LIST;
#define VA_START(Marker, Parameter) __builtin_ms_va_start (Marker, Parameter)
#define VA_ARG(Marker, TYPE)        ((sizeof (TYPE) < sizeof (UINTN)) ? (TYPE)(__builtin_va_arg(Marker, UINTN)) : (TYPE)(__builtin_va_arg(Marker, TYPE)))
#define VA_END(Marker)              __builtin_ms_va_end (Marker)
#define VA_COPY(Dest, Start)        __builtin_ms_va_copy (Dest, Start)

///
/// A packed argument list: every argument occupies a whole UINTN slot.
///
typedef UINTN *BASE_LIST;
#define _BASE_INT_SIZE_OF(TYPE) ((sizeof (TYPE) + sizeof (UINTN) - 1) / sizeof (UINTN))
#define BASE_ARG(Marker, TYPE)  (*(TYPE *)((Marker += _BASE_INT_SIZE_OF (TYPE)) - _BASE_INT_SIZE_OF (TYPE)))

//
// Return status codes shared by every phase. Errors have bit 63 set;
// warnings are small positive values.
//
typedef UINTN RETURN_STATUS;

#define ENCODE_ERROR(StatusCode)   ((RETURN_STATUS)(MAX_BIT | (StatusCode)))
#define ENCODE_WARNING(StatusCode) ((RETURN_STATUS)(StatusCode))
#define RETURN_ERROR(StatusCode)   (((INTN)(RETURN_STATUS)(StatusCode)) < 0)

#define RETURN_SUCCESS              ((RETURN_STATUS)0)
#define RETURN_LOAD_ERROR           ENCODE_ERROR (1)
#define RETURN_INVALID_PARAMETER    ENCODE_ERROR (2)
#define RETURN_UNSUPPORTED          ENCODE_ERROR (3)
#define RETURN_BAD_BUFFER_SIZE      ENCODE_ERROR (4)
#define RETURN_BUFFER_TOO_SMALL     ENCODE_ERROR (5)
#define RETURN_NOT_READY            ENCODE_ERROR (6)
#define RETURN_DEVICE_ERROR         ENCODE_ERROR (7)
#define RETURN_WRITE_PROTECTED      ENCODE_ERROR (8)
#define RETURN_OUT_OF_RESOURCES     ENCODE_ERROR (9)
#define RETURN_VOLUME_CORRUPTED     ENCODE_ERROR (10)
#define RETURN_VOLUME_FULL          ENCODE_ERROR (11)
#define RETURN_NO_MEDIA             ENCODE_ERROR (12)
#define RETURN_MEDIA_CHANGED        ENCODE_ERROR (13)
#define RETURN_NOT_FOUND            ENCODE_ERROR (14)
#define RETURN_ACCESS_DENIED        ENCODE_ERROR (15)
#define RETURN_NO_RESPONSE          ENCODE_ERROR (16)
#define RETURN_NO_MAPPING           ENCODE_ERROR (17)
#define RETURN_TIMEOUT              ENCODE_ERROR (18)
#define RETURN_NOT_STARTED          ENCODE_ERROR (19)
#define RETURN_ALREADY_STARTED      ENCODE_ERROR (20)
#define RETURN_ABORTED              ENCODE_ERROR (21)
#define RETURN_ICMP_ERROR           ENCODE_ERROR (22)
#define RETURN_TFTP_ERROR           ENCODE_ERROR (23)
#define RETURN_PROTOCOL_ERROR       ENCODE_ERROR (24)
#define RETURN_INCOMPATIBLE_VERSION ENCODE_ERROR (25)
#define RETURN_SECURITY_VIOLATION   ENCODE_ERROR (26)
#define RETURN_CRC_ERROR            ENCODE_ERROR (27)
#define RETURN_END_OF_MEDIA         ENCODE_ERROR (28)
#define RETURN_END_OF_FILE          ENCODE_ERROR (31)
#define RETURN_INVALID_LANGUAGE     ENCODE_ERROR (32)
#define RETURN_COMPROMISED_DATA     ENCODE_ERROR (33)
#define RETURN_HTTP_ERROR           ENCODE_ERROR (35)

#define RETURN_WARN_UNKNOWN_GLYPH    ENCODE_WARNING (1)
#define RETURN_WARN_DELETE_FAILURE   ENCODE_WARNING (2)
#define RETURN_WARN_WRITE_FAILURE    ENCODE_WARNING (3)
#define RETURN_WARN_BUFFER_TOO_SMALL ENCODE_WARNING (4)
#define RETURN_WARN_STALE_DATA       ENCODE_WARNING (5)
#define RETURN_WARN_FILE_SYSTEM      ENCODE_WARNING (6)

#endif  // BASE_H_
