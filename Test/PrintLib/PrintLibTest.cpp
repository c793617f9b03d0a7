// Host tests for the ASCII print library: exact output text, returned counts
// and that nothing is written past the terminating NUL or the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <Base.h>
#include <Uefi/UefiBaseType.h>
#include <Library/PrintLib.h>
}

namespace {

constexpr unsigned char kCanary = 0xA5;
constexpr UINTN         kArea   = 160;

// Same shape as AsciiSPrint, so a case can run through either entry point.
typedef UINTN (EFIAPI *VarPrinter) (CHAR8 *, UINTN, CONST CHAR8 *, ...);

UINTN EFIAPI
VsPrintHelper (CHAR8 *Buffer, UINTN Size, CONST CHAR8 *Format, ...)
{
  VA_LIST Marker;

  VA_START (Marker, Format);
  UINTN Count = AsciiVSPrint (Buffer, Size, Format, Marker);

  VA_END (Marker);
  return Count;
}

UINTN
Slot (const void *Pointer)
{
  return reinterpret_cast<UINTN> (Pointer);
}

const GUID kGuid = {
  0x12345678, 0x9ABC, 0xDEF0, { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF }
};
const GUID kSmall = {
  0x1, 0x2, 0x3, { 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05 }
};

// A canary-filled area; Check verifies the text, the NUL and that every byte
// after the NUL is still untouched.
struct Area {
  CHAR8 Bytes[kArea];

  Area () { std::memset (Bytes, kCanary, sizeof (Bytes)); }

  void
  Check (UINTN Returned, const std::string &Expected) const
  {
    ASSERT_EQ (Returned, Expected.size ());
    EXPECT_EQ (std::string (Bytes, Returned), Expected);
    EXPECT_EQ (Bytes[Returned], '\0');
    for (UINTN Index = Returned + 1; Index < kArea; Index++) {
      ASSERT_EQ ((unsigned char)Bytes[Index], kCanary) << "byte " << Index << " overwritten";
    }
  }

  void
  CheckUntouched () const
  {
    for (UINTN Index = 0; Index < kArea; Index++) {
      ASSERT_EQ ((unsigned char)Bytes[Index], kCanary) << "byte " << Index << " overwritten";
    }
  }
};

UINTN
BsPrint (CHAR8 *Buffer, UINTN Size, const char *Format, std::vector<UINTN> Args)
{
  Args.push_back (0);  // keeps data() valid for argument-free formats
  return AsciiBSPrint (Buffer, Size, Format, Args.data ());
}

struct BaseCase {
  const char        *Format;
  std::vector<UINTN> Args;
  std::string        Expected;
};

void
PrintTo (const BaseCase &Case, std::ostream *Stream)
{
  *Stream << '"' << Case.Format << "\" -> \"" << Case.Expected << '"';
}

const std::vector<BaseCase> kBaseCases = {
  // Literal text and %%.
  { "plain text", {}, "plain text" },
  { "", {}, "" },
  { "100%%", {}, "100%" },
  { "[%5%]", {}, "[%]" },

  // Line ends: "\n", "\r\n" and "\n\r" each become one "\r\n"; a lone "\r"
  // stays; two "\n" are two line ends.
  { "a\nb", {}, "a\r\nb" },
  { "a\r\nb", {}, "a\r\nb" },
  { "a\n\rb", {}, "a\r\nb" },
  { "a\rb", {}, "a\rb" },
  { "a\n\nb", {}, "a\r\n\r\nb" },
  { "\n\r\n", {}, "\r\n\r\n" },
  { "%a\n", { Slot ("x\ny") }, "x\ny\r\n" },

  // ASCII strings with width, justification and precision.
  { "%a", { Slot ("hello") }, "hello" },
  { "[%8a]", { Slot ("abc") }, "[     abc]" },
  { "[%-8a]", { Slot ("abc") }, "[abc     ]" },
  { "[%2a]", { Slot ("abcdef") }, "[abcdef]" },
  { "[%08a]", { Slot ("ab") }, "[      ab]" },
  { "[%.2a]", { Slot ("abc") }, "[ab]" },
  { "[%.0a]", { Slot ("abc") }, "[]" },
  { "[%.10a]", { Slot ("abc") }, "[abc]" },
  { "[%6.2a]", { Slot ("abc") }, "[    ab]" },
  { "[%*a]", { 5, Slot ("ab") }, "[   ab]" },
  { "[%.*a]", { 1, Slot ("ab") }, "[a]" },
  { "[%-*.*a]", { 6, 3, Slot ("abcdef") }, "[abc   ]" },
  { "%a", { 0 }, "<null string>" },
  { "[%.4a]", { 0 }, "[<nul]" },
  { "[%15a]", { 0 }, "[  <null string>]" },

  // UCS-2 strings print the low byte of each character.
  { "%s", { Slot (u"wide") }, "wide" },
  { "%S", { Slot (u"Wide") }, "Wide" },
  { "%s", { Slot (u"\u0141\u0142") }, "AB" },
  { "%s", { Slot (u"\u00E9\u01FF") }, "\xE9\xFF" },
  { "[%-6s]", { Slot (u"ab") }, "[ab    ]" },
  { "[%6s]", { Slot (u"ab") }, "[    ab]" },
  { "%.3s", { Slot (u"abcdef") }, "abc" },
  { "%s", { 0 }, "<null string>" },
  { "%S", { 0 }, "<null string>" },

  // Characters come in a whole slot; only the low byte counts.
  { "%c", { 'Z' }, "Z" },
  { "%c", { 0x0141 }, "A" },
  { "%c", { 0x01C3 }, "\xC3" },
  { "%c", { 0xFFFFFFFFFFFF0042ULL }, "B" },
  { "[%3c]", { 'x' }, "[  x]" },
  { "[%-3c]", { 'x' }, "[x  ]" },
  { "[%c]", { 0 }, std::string ("[\0]", 3) },

  // 32-bit signed decimal: truncated to 32 bits, then sign-extended.
  { "%d", { 0 }, "0" },
  { "%d", { 42 }, "42" },
  { "%i", { (UINTN)-42 }, "-42" },
  { "%d", { 0xFFFFFFD6 }, "-42" },
  { "%d", { 0xDEADBEEF00000007ULL }, "7" },
  { "%d", { 0x7FFFFFFF }, "2147483647" },
  { "%d", { 0x80000000 }, "-2147483648" },

  // 64-bit signed decimal with either prefix letter.
  { "%ld", { 0x8000000000000000ULL }, "-9223372036854775808" },
  { "%Ld", { 0x7FFFFFFFFFFFFFFFULL }, "9223372036854775807" },
  { "%Li", { (UINTN)-1 }, "-1" },
  { "%ld", { 0xFFFFFFFF }, "4294967295" },
  { "%lld", { 0x100000000ULL }, "4294967296" },

  // Sign flags.
  { "%+d", { 5 }, "+5" },
  { "%+d", { 0 }, "+0" },
  { "%+d", { (UINTN)-5 }, "-5" },
  { "% d", { 5 }, " 5" },
  { "% d", { (UINTN)-5 }, "-5" },
  { "%+ d", { 5 }, "+5" },
  { "% +ld", { 7 }, "+7" },

  // Width, justification and zero padding.
  { "[%5d]", { 42 }, "[   42]" },
  { "[%-5d]", { 42 }, "[42   ]" },
  { "[%05d]", { 42 }, "[00042]" },
  { "[%05d]", { (UINTN)-42 }, "[-0042]" },
  { "[%+05d]", { 42 }, "[+0042]" },
  { "[% 05d]", { 42 }, "[ 0042]" },
  { "[%-05d]", { 42 }, "[42   ]" },
  { "[%0-5d]", { 42 }, "[42   ]" },
  { "[%1d]", { 12345 }, "[12345]" },
  { "[%*d]", { 6, 42 }, "[    42]" },
  { "[%-*d]", { 4, 7 }, "[7   ]" },
  { "[%0*d]", { 4, 7 }, "[0007]" },

  // Precision is the minimum digit count.
  { "[%.5d]", { 42 }, "[00042]" },
  { "[%.5d]", { (UINTN)-42 }, "[-00042]" },
  { "[%8.5d]", { 42 }, "[   00042]" },
  { "[%-8.5d]", { 42 }, "[00042   ]" },
  { "[%08.3d]", { 5 }, "[00000005]" },
  { "[%.1d]", { 12345 }, "[12345]" },
  { "[%.0d]", { 0 }, "[0]" },
  { "[%.d]", { 3 }, "[3]" },
  { "[%.*d]", { 4, 7 }, "[0007]" },
  { "[%*.*d]", { 6, 3, (UINTN)-7 }, "[  -007]" },

  // Comma grouping applies to decimal digits only.
  { "%,d", { 0 }, "0" },
  { "%,d", { 999 }, "999" },
  { "%,d", { 1000 }, "1,000" },
  { "%,d", { 123456 }, "123,456" },
  // Digit counts that are whole groups: no separator before the first one.
  { "%,d", { 100 }, "100" },
  { "%,d", { (UINTN)-100 }, "-100" },
  { "%,u", { 100000 }, "100,000" },
  { "%,d", { (UINTN)-999999 }, "-999,999" },
  { "%,u", { 123456789 }, "123,456,789" },
  { "%,d", { (UINTN)-100000000 }, "-100,000,000" },
  { "[%,11d]", { 999999999 }, "[999,999,999]" },
  // Wider than such a number: the padding is the width less the digits and
  // the separators between groups, none before the first.
  { "[%,4d]", { 100 }, "[ 100]" },
  { "[%,5d]", { 100 }, "[  100]" },
  { "[%-,6d]", { 100 }, "[100   ]" },
  { "[%,5d]", { (UINTN)-100 }, "[ -100]" },
  { "[%+,6d]", { 100 }, "[  +100]" },
  { "[%,8d]", { 100000 }, "[ 100,000]" },
  { "[%,9d]", { 100000 }, "[  100,000]" },
  { "[%,09d]", { 100000 }, "[00100,000]" },
  { "[%-,10d]", { (UINTN)-999999 }, "[-999,999  ]" },
  { "[%,9.6d]", { 123 }, "[  000,123]" },
  { "[%,12d]", { 999999999 }, "[ 999,999,999]" },
  { "[%,13d]", { 999999999 }, "[  999,999,999]" },
  { "[%,14d]", { (UINTN)-100000000 }, "[  -100,000,000]" },
  { "%,.6d", { 123 }, "000,123" },
  { "%,d", { 1234567 }, "1,234,567" },
  { "%,d", { (UINTN)-1234567 }, "-1,234,567" },
  { "%,d", { 0x80000000 }, "-2,147,483,648" },
  { "%,u", { 0xFFFFFFFF }, "4,294,967,295" },
  { "%,ld", { 0x8000000000000000ULL }, "-9,223,372,036,854,775,808" },
  { "%,lu", { MAX_UINT64 }, "18,446,744,073,709,551,615" },
  { "[%,12d]", { 1234567 }, "[   1,234,567]" },
  { "[%-,12d]", { 1234567 }, "[1,234,567   ]" },
  { "[%,.5d]", { 12 }, "[00,012]" },
  { "[%,08d]", { 1234 }, "[0001,234]" },
  { "[%+,d]", { 1000 }, "[+1,000]" },
  { "%,x", { 0x12345 }, "12345" },

  // Unsigned decimal.
  { "%u", { 0 }, "0" },
  { "%u", { 0xFFFFFFFF }, "4294967295" },
  { "%u", { 0x1FFFFFFFFULL }, "4294967295" },
  { "%u", { (UINTN)-1 }, "4294967295" },
  { "%lu", { MAX_UINT64 }, "18446744073709551615" },
  { "%+u", { 5 }, "5" },
  { "% u", { 5 }, "5" },

  // Hexadecimal: lower case for x, upper case for X.
  { "%x", { 0 }, "0" },
  { "%x", { 0xDEADBEEF }, "deadbeef" },
  { "%X", { 0xDEADBEEF }, "DEADBEEF" },
  { "%x", { 0x123456789AULL }, "3456789a" },
  { "%x", { 0xFFFFFFFF00000010ULL }, "10" },
  { "%x", { (UINTN)-1 }, "ffffffff" },
  { "%lx", { 0x123456789ABCDEF0ULL }, "123456789abcdef0" },
  { "%LX", { 0x123456789ABCDEF0ULL }, "123456789ABCDEF0" },
  { "%lX", { MAX_UINT64 }, "FFFFFFFFFFFFFFFF" },
  { "%08X", { 0xBEEF }, "0000BEEF" },
  { "%.4x", { 0xA }, "000a" },
  { "[%-6x]", { 0xAB }, "[ab    ]" },
  { "[%6X]", { 0xAB }, "[    AB]" },
  { "%+x", { 0xAB }, "ab" },

  // Pointers: always 16 upper-case digits.
  { "%p", { 0xDEADBEEF }, "00000000DEADBEEF" },
  { "%p", { 0 }, "0000000000000000" },
  { "%p", { 0xFFFF800012345678ULL }, "FFFF800012345678" },
  { "%.4p", { 0x1 }, "0000000000000001" },
  { "[%18p]", { 0x1 }, "[  0000000000000001]" },
  { "[%-18p]", { 0x1 }, "[0000000000000001  ]" },

  // GUIDs.
  { "%g", { Slot (&kGuid) }, "12345678-9ABC-DEF0-0123-456789ABCDEF" },
  { "%g", { Slot (&kSmall) }, "00000001-0002-0003-0004-000000000005" },
  { "[%38g]", { Slot (&kSmall) }, "[  00000001-0002-0003-0004-000000000005]" },
  { "%g", { 0 }, "<null string>" },

  // Status codes (the full name table has its own test).
  { "%r", { EFI_SUCCESS }, "Success" },
  { "%r", { EFI_NOT_FOUND }, "Not Found" },
  { "[%-12r]", { EFI_NOT_FOUND }, "[Not Found   ]" },
  { "[%12r]", { EFI_NOT_FOUND }, "[   Not Found]" },
  { "%r", { 0x12345 }, "0000000000012345" },
  { "%r", { 0x8000000000000064ULL }, "8000000000000064" },

  // Unknown conversions print nothing and take no argument; a trailing
  // incomplete conversion ends the output.
  { "a%qb", {}, "ab" },
  { "a%-5.3qb", {}, "ab" },
  { "%k%d", { 5 }, "5" },
  { "abc%", {}, "abc" },
  { "abc%-08", {}, "abc" },
  { "abc%l", {}, "abc" },

  // Several arguments, one slot each.
  { "%a=%d (%r) %c%lx", { Slot ("x"), (UINTN)-3, EFI_ABORTED, '!', 0x1122334455667788ULL }, "x=-3 (Aborted) !1122334455667788" },
};

class BaseListFormat : public ::testing::TestWithParam<BaseCase> {};

// Every conversion, flag, width and precision form gives the exact text and
// count through a packed UINTN argument list.
TEST_P (BaseListFormat, ProducesExactText)
{
  const BaseCase &Case = GetParam ();
  Area            Out;

  Out.Check (BsPrint (Out.Bytes, kArea, Case.Format, Case.Args), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P (Table, BaseListFormat, ::testing::ValuesIn (kBaseCases));

struct StatusCase {
  EFI_STATUS  Status;
  const char *Name;
};

// Statuses that have no macro in the headers use their raw encodings.
const StatusCase kStatusCases[] = {
  { EFI_SUCCESS, "Success" },
  { EFI_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph" },
  { EFI_WARN_DELETE_FAILURE, "Warning Delete Failure" },
  { EFI_WARN_WRITE_FAILURE, "Warning Write Failure" },
  { EFI_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small" },
  { EFI_WARN_STALE_DATA, "Warning Stale Data" },
  { EFI_WARN_FILE_SYSTEM, "Warning File System" },
  { ENCODE_WARNING (7), "Warning Reset Required" },
  { EFI_LOAD_ERROR, "Load Error" },
  { EFI_INVALID_PARAMETER, "Invalid Parameter" },
  { EFI_UNSUPPORTED, "Unsupported" },
  { EFI_BAD_BUFFER_SIZE, "Bad Buffer Size" },
  { EFI_BUFFER_TOO_SMALL, "Buffer Too Small" },
  { EFI_NOT_READY, "Not Ready" },
  { EFI_DEVICE_ERROR, "Device Error" },
  { EFI_WRITE_PROTECTED, "Write Protected" },
  { EFI_OUT_OF_RESOURCES, "Out of Resources" },
  { EFI_VOLUME_CORRUPTED, "Volume Corrupt" },
  { EFI_VOLUME_FULL, "Volume Full" },
  { EFI_NO_MEDIA, "No Media" },
  { EFI_MEDIA_CHANGED, "Media changed" },
  { EFI_NOT_FOUND, "Not Found" },
  { EFI_ACCESS_DENIED, "Access Denied" },
  { EFI_NO_RESPONSE, "No Response" },
  { EFI_NO_MAPPING, "No mapping" },
  { EFI_TIMEOUT, "Time out" },
  { EFI_NOT_STARTED, "Not started" },
  { EFI_ALREADY_STARTED, "Already started" },
  { EFI_ABORTED, "Aborted" },
  { EFI_ICMP_ERROR, "ICMP Error" },
  { EFI_TFTP_ERROR, "TFTP Error" },
  { EFI_PROTOCOL_ERROR, "Protocol Error" },
  { EFI_INCOMPATIBLE_VERSION, "Incompatible Version" },
  { EFI_SECURITY_VIOLATION, "Security Violation" },
  { EFI_CRC_ERROR, "CRC Error" },
  { EFI_END_OF_MEDIA, "End of Media" },
  { ENCODE_ERROR (29), "Reserved (29)" },
  { ENCODE_ERROR (30), "Reserved (30)" },
  { EFI_END_OF_FILE, "End of File" },
  { EFI_INVALID_LANGUAGE, "Invalid Language" },
  { EFI_COMPROMISED_DATA, "Compromised Data" },
  { ENCODE_ERROR (34), "IP Address Conflict" },
  { EFI_HTTP_ERROR, "HTTP Error" },
  // Outside the tables: 16 upper-case hex digits.
  { ENCODE_ERROR (0), "8000000000000000" },
  { ENCODE_ERROR (36), "8000000000000024" },
  { ENCODE_WARNING (8), "0000000000000008" },
  { 0x12345, "0000000000012345" },
  { 0x8000000000000064ULL, "8000000000000064" },
  { 0x4000000000000002ULL, "4000000000000002" },
  { MAX_UINT64, "FFFFFFFFFFFFFFFF" },
};

// Each status prints its exact name, or its hex value when it has none, via
// both the packed list and the variadic entry point.
TEST (StatusNames, EveryStatusPrintsItsName)
{
  for (const StatusCase &Case : kStatusCases) {
    SCOPED_TRACE (Case.Name);
    Area Packed;
    Area Variadic;

    Packed.Check (BsPrint (Packed.Bytes, kArea, "%r", { Case.Status }), Case.Name);
    Variadic.Check (AsciiSPrint (Variadic.Bytes, kArea, "%r", Case.Status), Case.Name);
  }
}

struct VarCase {
  std::string Expected;
  UINTN (*Call)
  (VarPrinter Print, CHAR8 *Buffer, UINTN Size);
};

const VarCase kVarCases[] = {
  { "-5 -2147483648 4000000000 7fffffff",
    [] (VarPrinter P, CHAR8 *B, UINTN N) { return P (B, N, "%d %i %u %x", -5, (INT32)0x80000000, 4000000000U, 0x7FFFFFFF); } },
  { "-9223372036854775808 18446744073709551615 123456789abcdef0",
    [] (VarPrinter P, CHAR8 *B, UINTN N) {
      return P (B, N, "%ld %lu %lx", (INT64)0x8000000000000000ULL, MAX_UINT64, 0x123456789ABCDEF0ULL);
    } },
  // Enough arguments that most travel on the stack, mixing widths.
  { "-1 -2 -3 -4 -5 -6 -7 -8",
    [] (VarPrinter P, CHAR8 *B, UINTN N) { return P (B, N, "%d %d %d %d %d %d %d %d", -1, -2, -3, -4, -5, -6, -7, -8); } },
  { "deadbeef 1122334455667788 1 FFFFFFFFFFFFFFFF -3 4294967295",
    [] (VarPrinter P, CHAR8 *B, UINTN N) {
      return P (B, N, "%x %lx %x %LX %d %u", 0xDEADBEEFU, 0x1122334455667788ULL, 1U, MAX_UINT64, -3, 0xFFFFFFFFU);
    } },
  { "abc wide W z Q",
    [] (VarPrinter P, CHAR8 *B, UINTN N) { return P (B, N, "%a %s %S %c %c", "abc", u"wide", u"W", 'z', u'Q'); } },
  { "   42|xy  |",
    [] (VarPrinter P, CHAR8 *B, UINTN N) { return P (B, N, "%*d|%-*.*a|", (UINTN)5, 42, (UINTN)4, (UINTN)2, "xyz"); } },
  { "-1,234,567 +0042",
    [] (VarPrinter P, CHAR8 *B, UINTN N) { return P (B, N, "%,d %+05d", -1234567, 42); } },
  { "00000000DEADBEEF 12345678-9ABC-DEF0-0123-456789ABCDEF",
    [] (VarPrinter P, CHAR8 *B, UINTN N) { return P (B, N, "%p %g", (VOID *)0xDEADBEEF, &kGuid); } },
  { "Buffer Too Small 0000000000012345 Warning Stale Data",
    [] (VarPrinter P, CHAR8 *B, UINTN N) {
      return P (B, N, "%r %r %r", EFI_BUFFER_TOO_SMALL, (EFI_STATUS)0x12345, EFI_WARN_STALE_DATA);
    } },
  { "<null string> <null string> <null string>",
    [] (VarPrinter P, CHAR8 *B, UINTN N) {
      return P (B, N, "%a %s %g", (const CHAR8 *)nullptr, (const CHAR16 *)nullptr, (const GUID *)nullptr);
    } },
  { "100% done",
    [] (VarPrinter P, CHAR8 *B, UINTN N) { return P (B, N, "%d%% %a", 100, "done"); } },
  // Truncation behaves the same through the variadic path.
  { "1234",
    [] (VarPrinter P, CHAR8 *B, UINTN /*unused*/) { return P (B, 5, "%d", 123456789); } },
};

// Typed variadic arguments (32-bit ints, 64-bit values, pointers, statuses)
// format identically through AsciiSPrint and through AsciiVSPrint.
TEST (VariadicFormat, BothEntryPointsProduceExactText)
{
  const VarPrinter Printers[] = { AsciiSPrint, VsPrintHelper };

  for (VarPrinter Print : Printers) {
    SCOPED_TRACE (Print == AsciiSPrint ? "AsciiSPrint" : "AsciiVSPrint");
    for (const VarCase &Case : kVarCases) {
      SCOPED_TRACE (Case.Expected);
      Area Out;

      Out.Check (Case.Call (Print, Out.Bytes, kArea), Case.Expected);
    }
  }
}

struct TruncCase {
  UINTN              Size;
  const char        *Format;
  std::vector<UINTN> Args;
  std::string        Expected;
};

const TruncCase kTruncCases[] = {
  { 1, "hello", {}, "" },
  { 6, "hello", {}, "hello" },
  { 5, "hello", {}, "hell" },
  { 2, "hello", {}, "h" },
  { 4, "%d", { 123 }, "123" },
  { 3, "%d", { 123 }, "12" },
  { 4, "%d", { (UINTN)-123456 }, "-12" },
  { 2, "%d", { (UINTN)-5 }, "-" },
  { 5, "%,d", { 1234567 }, "1,23" },
  { 4, "%5d", { 42 }, "   " },
  { 6, "%-8d|", { 42 }, "42   " },
  { 4, "%05d", { 42 }, "000" },
  { 4, "%.6d", { 42 }, "000" },
  { 10, "%g", { Slot (&kGuid) }, "12345678-" },
  { 37, "%g", { Slot (&kGuid) }, "12345678-9ABC-DEF0-0123-456789ABCDEF" },
  { 36, "%g", { Slot (&kGuid) }, "12345678-9ABC-DEF0-0123-456789ABCDE" },
  { 8, "%r", { EFI_NOT_FOUND }, "Not Fou" },
  { 9, "%p", { 0xDEADBEEF }, "00000000" },
  { 6, "%a", { 0 }, "<null" },
  { 4, "%s", { Slot (u"wide") }, "wid" },
  { 6, "abc%%def", {}, "abc%d" },
  // Absurd widths and precisions must finish and stop at the buffer end.
  { 8, "%*d", { MAX_UINTN, 5 }, "       " },
  { 8, "%-*d", { MAX_UINTN, 5 }, "5      " },
  { 8, "%.*d", { MAX_UINTN, 5 }, "0000000" },
  { 8, "%0*d", { MAX_UINTN, 5 }, "0000000" },
  { 8, "%*a", { MAX_UINTN, Slot ("x") }, "       " },
  { 8, "%.*a|", { MAX_UINTN, Slot ("x") }, "x|" },
  { 8, "%*d", { 0x100000003ULL, 5 }, "       " },
  { 8, "%+10.*d", { MAX_UINTN, 5 }, "+000000" },
  { 8, "%99999999999999999999999d", { 5 }, "       " },
  { 8, "%.99999999999999999999999d", { 5 }, "0000000" },
  // 2^64 + 1 digits in the format must saturate, not wrap around to 1.
  { 8, "%18446744073709551617d", { 5 }, "       " },
  { 8, "%.18446744073709551617d", { 5 }, "0000000" },
};

// Output stops at BufferSize - 1 characters plus a NUL, even inside a
// conversion, the count excludes the NUL, and nothing past it is written.
TEST (Truncation, StopsAtBufferEnd)
{
  for (const TruncCase &Case : kTruncCases) {
    SCOPED_TRACE (std::string (Case.Format) + " size " + std::to_string (Case.Size));
    Area Out;

    Out.Check (BsPrint (Out.Bytes, Case.Size, Case.Format, Case.Args), Case.Expected);
  }
}

// A zero-sized buffer receives nothing at all, not even a NUL.
TEST (Truncation, ZeroSizeWritesNothing)
{
  Area Packed;
  Area Variadic;
  Area ViaList;

  EXPECT_EQ (BsPrint (Packed.Bytes, 0, "hello %d", { 5 }), 0u);
  EXPECT_EQ (AsciiSPrint (Variadic.Bytes, 0, "hello %d", 5), 0u);
  EXPECT_EQ (VsPrintHelper (ViaList.Bytes, 0, "hello %d", 5), 0u);
  Packed.CheckUntouched ();
  Variadic.CheckUntouched ();
  ViaList.CheckUntouched ();
}

struct NullCase {
  const char *What;
  UINTN (*Call)
  (CHAR8 *Buffer);
};

const NullCase kNullCases[] = {
  { "BS null buffer", [] (CHAR8 *) { UINTN A[] = { 1 }; return AsciiBSPrint (nullptr, 16, "abc%d", A); } },
  { "BS null format", [] (CHAR8 *B) { UINTN A[] = { 1 }; return AsciiBSPrint (B, 16, nullptr, A); } },
  { "S null buffer", [] (CHAR8 *) { return AsciiSPrint (nullptr, 16, "abc%d", 1); } },
  { "S null format", [] (CHAR8 *B) { return AsciiSPrint (B, 16, nullptr, 1); } },
  { "VS null buffer", [] (CHAR8 *) { return VsPrintHelper (nullptr, 16, "abc%d", 1); } },
  { "VS null format", [] (CHAR8 *B) { return VsPrintHelper (B, 16, nullptr, 1); } },
  { "null buffer, zero size", [] (CHAR8 *) { return AsciiSPrint (nullptr, 0, "abc"); } },
};

// A NULL buffer or NULL format returns 0 and leaves memory untouched.
TEST (NullArguments, ReturnZeroAndWriteNothing)
{
  for (const NullCase &Case : kNullCases) {
    SCOPED_TRACE (Case.What);
    Area Out;

    EXPECT_EQ (Case.Call (Out.Bytes), 0u);
    Out.CheckUntouched ();
  }
}

// Formatting into a buffer that held earlier text replaces it with exactly
// the new text and terminator, leaving the rest of the old bytes alone.
TEST (Reuse, SecondCallOverwritesOnlyItsOwnText)
{
  CHAR8 Buffer[16];

  std::memset (Buffer, kCanary, sizeof (Buffer));
  ASSERT_EQ (AsciiSPrint (Buffer, sizeof (Buffer), "%a", "longer text"), 11u);
  ASSERT_EQ (AsciiSPrint (Buffer, sizeof (Buffer), "%d", 7), 1u);
  EXPECT_EQ (std::string (Buffer, 12), std::string ("7\0nger text\0", 12));
  EXPECT_EQ ((unsigned char)Buffer[12], kCanary);
}

}  // namespace
