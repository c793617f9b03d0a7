/** @file
  Formatted output into ASCII buffers.

  AsciiSPrint, AsciiVSPrint and AsciiBSPrint share one formatting core; they
  differ only in how arguments are fetched (ArgList below).

  Choices where the format language leaves room:
  - A NULL buffer or NULL format returns 0 and writes nothing; callers that
    consider this a bug assert on their side.
  - An unknown conversion character prints nothing (its flags and width are
    dropped too) and formatting goes on after it.
  - Numbers always show at least one digit, so "%.0d" of 0 prints "0".
  - The '0' flag pads numbers up to the width with plain zeros after the
    sign; ',' groups only the digits (including the precision zeros).
  - Strings, characters, GUIDs and status names pad with spaces only.
  - %p and an unnamed %r status print 16 upper-case hex digits.
**/
extern "C" {
#include <Base.h>
#include <Uefi/UefiBaseType.h>
#include <Library/PrintLib.h>
}

namespace {

// Larger than any buffer, so clamping never changes what is printed, yet small
// enough that adding up a field's length cannot overflow.
constexpr UINTN kFieldLimit = 1ULL << 60;

constexpr CHAR8 kUpperHex[]   = "0123456789ABCDEF";
constexpr CHAR8 kLowerHex[]   = "0123456789abcdef";
constexpr CHAR8 kNullString[] = "<null string>";

// Indexed by the status value.
constexpr const CHAR8 *const kWarningNames[] = {
  "Success",
  "Warning Unknown Glyph",
  "Warning Delete Failure",
  "Warning Write Failure",
  "Warning Buffer Too Small",
  "Warning Stale Data",
  "Warning File System",
  "Warning Reset Required",
};

// Indexed by the status value without its error bit; 0 has no name.
constexpr const CHAR8 *const kErrorNames[] = {
  nullptr,
  "Load Error",
  "Invalid Parameter",
  "Unsupported",
  "Bad Buffer Size",
  "Buffer Too Small",
  "Not Ready",
  "Device Error",
  "Write Protected",
  "Out of Resources",
  "Volume Corrupt",
  "Volume Full",
  "No Media",
  "Media changed",
  "Not Found",
  "Access Denied",
  "No Response",
  "No mapping",
  "Time out",
  "Not started",
  "Already started",
  "Aborted",
  "ICMP Error",
  "TFTP Error",
  "Protocol Error",
  "Incompatible Version",
  "Security Violation",
  "CRC Error",
  "End of Media",
  "Reserved (29)",
  "Reserved (30)",
  "End of File",
  "Invalid Language",
  "Compromised Data",
  "IP Address Conflict",
  "HTTP Error",
};

// One source of arguments for the shared core: either a variadic list or a
// packed array of UINTN slots.
class ArgList {
 public:
  explicit ArgList (VA_LIST *Va)
      : mVa (Va), mBase (nullptr) {}
  explicit ArgList (BASE_LIST Base)
      : mVa (nullptr), mBase (Base) {}

  UINT64
  Next64 ()
  {
    return (mVa != nullptr) ? VA_ARG (*mVa, UINTN) : BASE_ARG (mBase, UINTN);
  }

  // 32-bit arguments still take a whole slot; the upper half may be garbage.
  UINT32
  Next32 ()
  {
    return (mVa != nullptr) ? VA_ARG (*mVa, UINT32) : (UINT32)BASE_ARG (mBase, UINTN);
  }

  CONST VOID *
  NextPointer ()
  {
    return (mVa != nullptr) ? VA_ARG (*mVa, CONST VOID *) : BASE_ARG (mBase, CONST VOID *);
  }

 private:
  VA_LIST  *mVa;
  BASE_LIST mBase;
};

// Bounded writer: keeps room for the terminating NUL.
class Output {
 public:
  Output (CHAR8 *Buffer, UINTN Capacity)
      : mBuffer (Buffer), mCapacity (Capacity), mCount (0) {}

  BOOLEAN
  Full () const
  {
    return mCount >= mCapacity;
  }

  VOID
  Put (CHAR8 Char)
  {
    if (mCount < mCapacity) {
      mBuffer[mCount++] = Char;
    }
  }

  // Stops at a full buffer so that huge widths finish quickly.
  VOID
  Repeat (CHAR8 Char, UINTN Times)
  {
    while (Times != 0 && !Full ()) {
      Put (Char);
      Times--;
    }
  }

  UINTN
  Finish ()
  {
    mBuffer[mCount] = '\0';
    return mCount;
  }

 private:
  CHAR8 *mBuffer;
  UINTN  mCapacity;
  UINTN  mCount;
};

struct Conversion {
  BOOLEAN LeftJustify;
  BOOLEAN ZeroPad;
  BOOLEAN Comma;
  BOOLEAN Space;
  BOOLEAN Plus;
  BOOLEAN Long;
  BOOLEAN HasPrecision;
  UINTN   Width;
  UINTN   Precision;
};

UINTN
Clamp (UINTN Value)
{
  return (Value > kFieldLimit) ? kFieldLimit : Value;
}

// Parses decimal digits, saturating instead of wrapping on absurd values.
UINTN
ParseDecimal (CONST CHAR8 *&Format)
{
  UINTN Value = 0;

  while (*Format >= '0' && *Format <= '9') {
    if (Value <= kFieldLimit) {
      Value = Value * 10 + (UINTN)(*Format - '0');
    }

    Format++;
  }

  return Clamp (Value);
}

VOID
PadBefore (Output &Out, CONST Conversion &Conv, UINTN Length)
{
  if (!Conv.LeftJustify && Conv.Width > Length) {
    Out.Repeat (' ', Conv.Width - Length);
  }
}

VOID
PadAfter (Output &Out, CONST Conversion &Conv, UINTN Length)
{
  if (Conv.LeftJustify && Conv.Width > Length) {
    Out.Repeat (' ', Conv.Width - Length);
  }
}

// Prints the low byte of each character; precision caps the characters taken.
template <typename CharT>
VOID
EmitString (Output &Out, CONST Conversion &Conv, CONST CharT *String)
{
  UINTN Length = 0;
  UINTN Index;

  if (String == nullptr) {
    EmitString (Out, Conv, kNullString);
    return;
  }

  while ((!Conv.HasPrecision || Length < Conv.Precision) && String[Length] != 0) {
    Length++;
  }

  PadBefore (Out, Conv, Length);
  for (Index = 0; Index < Length && !Out.Full (); Index++) {
    Out.Put ((CHAR8)(String[Index] & 0xFF));
  }

  PadAfter (Out, Conv, Length);
}

VOID
EmitChar (Output &Out, CONST Conversion &Conv, CHAR8 Char)
{
  PadBefore (Out, Conv, 1);
  Out.Put (Char);
  PadAfter (Out, Conv, 1);
}

// Digits are streamed rather than staged, so precision zeros and commas need
// no temporary space beyond the value's own digits.
VOID
EmitNumber (
  Output           &Out,
  CONST Conversion &Conv,
  UINT64            Magnitude,
  CHAR8             Sign,
  UINT32            Radix,
  BOOLEAN           Upper
)
{
  CONST CHAR8 *HexDigits = Upper ? kUpperHex : kLowerHex;
  CHAR8        Digits[20];
  UINTN        DigitCount = 0;
  UINTN        Total;
  UINTN        Length;
  UINTN        Pad;
  UINTN        Index;
  BOOLEAN      Group   = Conv.Comma && Radix == 10;
  BOOLEAN      ZeroPad = Conv.ZeroPad && !Conv.LeftJustify;

  // Least significant digit first.
  do {
    Digits[DigitCount++] = HexDigits[Magnitude % Radix];
    Magnitude /= Radix;
  } while (Magnitude != 0);

  Total = DigitCount;
  if (Conv.HasPrecision && Conv.Precision > Total) {
    Total = Conv.Precision;
  }

  Length = Total + (Group ? (Total - 1) / 3 : 0) + ((Sign != 0) ? 1 : 0);
  Pad    = (Conv.Width > Length) ? Conv.Width - Length : 0;

  if (!ZeroPad) {
    PadBefore (Out, Conv, Length);
  }

  if (Sign != 0) {
    Out.Put (Sign);
  }

  if (ZeroPad) {
    Out.Repeat ('0', Pad);
  }

  for (Index = 0; Index < Total && !Out.Full (); Index++) {
    UINTN FromRight = Total - 1 - Index;

    if (Group && Index != 0 && (FromRight + 1) % 3 == 0) {
      Out.Put (',');
    }

    Out.Put ((FromRight < DigitCount) ? Digits[FromRight] : '0');
  }

  PadAfter (Out, Conv, Length);
}

// Fixed 16 hex digits regardless of the requested precision.
VOID
EmitFullHex (Output &Out, CONST Conversion &Conv, UINT64 Value)
{
  Conversion Fixed = Conv;

  Fixed.HasPrecision = TRUE;
  Fixed.Precision    = 16;
  EmitNumber (Out, Fixed, Value, 0, 16, TRUE);
}

CHAR8 *
PutHex (CHAR8 *Destination, UINT64 Value, UINTN DigitCount)
{
  while (DigitCount != 0) {
    DigitCount--;
    *Destination++ = kUpperHex[(Value >> (DigitCount * 4)) & 0xF];
  }

  return Destination;
}

VOID
EmitGuid (Output &Out, CONST Conversion &Conv, CONST GUID *Guid)
{
  CHAR8  Text[37];
  CHAR8 *Cursor = Text;
  UINTN  Index;

  if (Guid == nullptr) {
    EmitString (Out, Conv, kNullString);
    return;
  }

  Cursor    = PutHex (Cursor, Guid->Data1, 8);
  *Cursor++ = '-';
  Cursor    = PutHex (Cursor, Guid->Data2, 4);
  *Cursor++ = '-';
  Cursor    = PutHex (Cursor, Guid->Data3, 4);
  *Cursor++ = '-';
  for (Index = 0; Index < 8; Index++) {
    if (Index == 2) {
      *Cursor++ = '-';
    }

    Cursor = PutHex (Cursor, Guid->Data4[Index], 2);
  }

  *Cursor = '\0';
  EmitString (Out, Conv, Text);
}

CONST CHAR8 *
StatusName (EFI_STATUS Status)
{
  if ((Status & MAX_BIT) != 0) {
    UINT64 Code = Status & ~MAX_BIT;

    return (Code < ARRAY_SIZE (kErrorNames)) ? kErrorNames[Code] : nullptr;
  }

  return (Status < ARRAY_SIZE (kWarningNames)) ? kWarningNames[Status] : nullptr;
}

VOID
EmitStatus (Output &Out, CONST Conversion &Conv, EFI_STATUS Status)
{
  CONST CHAR8 *Name = StatusName (Status);

  if (Name != nullptr) {
    EmitString (Out, Conv, Name);
  } else {
    EmitFullHex (Out, Conv, Status);
  }
}

VOID
EmitSigned (Output &Out, CONST Conversion &Conv, INT64 Value)
{
  CHAR8 Sign = 0;

  if (Value < 0) {
    Sign = '-';
  } else if (Conv.Plus) {
    Sign = '+';
  } else if (Conv.Space) {
    Sign = ' ';
  }

  // Negating in unsigned arithmetic keeps INT64 minimum well defined.
  EmitNumber (Out, Conv, (Value < 0) ? 0 - (UINT64)Value : (UINT64)Value, Sign, 10, FALSE);
}

UINTN
FormatCore (CHAR8 *Buffer, UINTN BufferSize, CONST CHAR8 *Format, ArgList &Args)
{
  if (Buffer == nullptr || Format == nullptr || BufferSize == 0) {
    return 0;
  }

  Output Out (Buffer, BufferSize - 1);

  while (*Format != '\0' && !Out.Full ()) {
    // Line ends as the class defines them: "\n", "\r\n" and "\n\r" all
    // become "\r\n"; a lone "\r" stays.
    if ((*Format == '\n') || ((*Format == '\r') && (Format[1] == '\n'))) {
      BOOLEAN Pair = (BOOLEAN)((Format[0] != Format[1]) && ((Format[1] == '\r') || (Format[1] == '\n')));
      Format += Pair ? 2 : 1;
      Out.Put ('\r');
      Out.Put ('\n');
      continue;
    }

    if (*Format != '%') {
      Out.Put (*Format++);
      continue;
    }

    Format++;

    Conversion Conv    = {};
    BOOLEAN    InFlags = TRUE;

    while (InFlags) {
      switch (*Format) {
        case '-':
          Conv.LeftJustify = TRUE;
          break;
        case '0':
          Conv.ZeroPad = TRUE;
          break;
        case ',':
          Conv.Comma = TRUE;
          break;
        case ' ':
          Conv.Space = TRUE;
          break;
        case '+':
          Conv.Plus = TRUE;
          break;
        default:
          InFlags = FALSE;
          continue;
      }

      Format++;
    }

    if (*Format == '*') {
      Conv.Width = Clamp (Args.Next64 ());
      Format++;
    } else {
      Conv.Width = ParseDecimal (Format);
    }

    if (*Format == '.') {
      Format++;
      Conv.HasPrecision = TRUE;
      if (*Format == '*') {
        Conv.Precision = Clamp (Args.Next64 ());
        Format++;
      } else {
        Conv.Precision = ParseDecimal (Format);
      }
    }

    while (*Format == 'L' || *Format == 'l') {
      Conv.Long = TRUE;
      Format++;
    }

    CHAR8 Type = *Format;

    if (Type == '\0') {
      break;
    }

    Format++;

    switch (Type) {
      case 'a':
        EmitString (Out, Conv, (CONST CHAR8 *)Args.NextPointer ());
        break;

      case 's':
      case 'S':
        EmitString (Out, Conv, (CONST CHAR16 *)Args.NextPointer ());
        break;

      case 'c':
        EmitChar (Out, Conv, (CHAR8)(Args.Next64 () & 0xFF));
        break;

      case 'd':
      case 'i':
        EmitSigned (Out, Conv, Conv.Long ? (INT64)Args.Next64 () : (INT64)(INT32)Args.Next32 ());
        break;

      case 'u':
        EmitNumber (Out, Conv, Conv.Long ? Args.Next64 () : Args.Next32 (), 0, 10, FALSE);
        break;

      case 'x':
      case 'X':
        EmitNumber (Out, Conv, Conv.Long ? Args.Next64 () : Args.Next32 (), 0, 16, Type == 'X');
        break;

      case 'p':
        EmitFullHex (Out, Conv, (UINT64)(UINTN)Args.NextPointer ());
        break;

      case 'g':
        EmitGuid (Out, Conv, (CONST GUID *)Args.NextPointer ());
        break;

      case 'r':
        // Status codes are UINTN, so always 64-bit.
        EmitStatus (Out, Conv, Args.Next64 ());
        break;

      case '%':
        Out.Put ('%');
        break;

      default:
        // Unknown conversion: print nothing, consume no argument.
        break;
    }
  }

  return Out.Finish ();
}

}  // namespace

UINTN
EFIAPI
AsciiVSPrint (
  OUT CHAR8      *StartOfBuffer,
  IN UINTN        BufferSize,
  IN CONST CHAR8 *FormatString,
  IN VA_LIST      Marker
)
{
  ArgList Args (&Marker);

  return FormatCore (StartOfBuffer, BufferSize, FormatString, Args);
}

UINTN
EFIAPI
AsciiBSPrint (
  OUT CHAR8      *StartOfBuffer,
  IN UINTN        BufferSize,
  IN CONST CHAR8 *FormatString,
  IN BASE_LIST    Marker
)
{
  ArgList Args (Marker);

  return FormatCore (StartOfBuffer, BufferSize, FormatString, Args);
}

UINTN
EFIAPI
AsciiSPrint (
  OUT CHAR8      *StartOfBuffer,
  IN UINTN        BufferSize,
  IN CONST CHAR8 *FormatString,
  ...
)
{
  VA_LIST Marker;
  UINTN   Count;

  VA_START (Marker, FormatString);
  Count = AsciiVSPrint (StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END (Marker);

  return Count;
}
