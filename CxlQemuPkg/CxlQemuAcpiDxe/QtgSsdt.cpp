/** @file
  The QTG SSDT, encoded here byte for byte: a handful of AML opcodes are
  all the _DSM needs, and the table must be built in DXE without a compiler.

  The AML, as ASL (N the table's count, M its max id):

    If (Zero) { External (\_SB.CXLM, DeviceObj) }
    Scope (\_SB.CXLM) {
      Name (QTGB, Package (N) { <bandwidths> })
      Method (_DSM, 4, Serialized) {
        If (Arg0 == ToUUID ("f365f9a6-a7de-4071-a66a-b40c0b4f8e52")) {
          If (Arg1 == 1) {
            If (Arg2 == 0) { Return (Buffer (1) { 0x03 }) }
            If (Arg2 == 1) {
              If (ObjectType (Arg3) == 4) {
                If (!(SizeOf (Arg3) < 4)) {
                  Local2 = 0
                  While (Local2 < 4) {
                    If (ObjectType (DerefOf (Arg3[Local2])) != 1) { Return (Buffer (1) { 0 }) }
                    Local2++
                  }
                  Local0 = DerefOf (Arg3[3])
                  Local2 = N
                  Local3 = 0
                  Local5 = Package (Local2) {}
                  While (Local2) {                    // ids larger first
                    Local2--
                    Local4 = DerefOf (QTGB[Local2])
                    If (Local4) {
                      Local7 = (Local0 < Local4)
                      If (!Local7) { Local7 = !((Local0 - Local4) > ((Local4 - 1) / 100)) }
                      If (Local7) { Local5[Local3] = Local2; Local3++ }
                    }
                  }
                  Local1 = "CXLM _DSM RL <Arg3[0]> WL <Arg3[1]> RB <Arg3[2]> WB <Local0> ids"
                  Local6 = Package (Local3) {}
                  Local2 = 0
                  While (Local2 < Local3) {
                    Local4 = DerefOf (Local5[Local2])
                    Local6[Local2] = Local4
                    Local1 = Local1 + " " + ToDecimalString (Local4)
                    Local2++
                  }
                  Debug = Local1
                  Local7 = Package (2) { M, 0 }
                  Local7[1] = Local6
                  Return (Local7)
                }
              }
            }
          }
        }
        Return (Buffer (1) { 0 })
      }
    }

  The rule is WriteBandwidth * 100 / Bandwidth <= 100, rounded down. It is
  evaluated as "WB < BW, or WB - BW <= (BW - 1) / 100", which is the same for
  every pair of 32-bit values (WB * 100 < 101 * BW, split at WB = BW) but
  needs no product: an interpreter takes its integer width from the DSDT's
  revision, and QEMU's DSDT (revision 1) gives it 32 bits, where
  WB * 100 would wrap.
**/
#include "QtgSsdt.h"

extern "C" {
#include <Library/BaseMemoryLib.h>
}

namespace {

// AML opcodes (ACPI 6.5, section 20.3); named apart from EDK II's
// IndustryStandard/AcpiAml.h macros, which Uefi.h brings in.
constexpr UINT8 AML_OP_ZERO        = 0x00;  // also NullName, an omitted target
constexpr UINT8 AML_OP_ONE         = 0x01;
constexpr UINT8 AML_OP_NAME        = 0x08;
constexpr UINT8 AML_OP_BYTE        = 0x0A;
constexpr UINT8 AML_OP_WORD        = 0x0B;
constexpr UINT8 AML_OP_DWORD       = 0x0C;
constexpr UINT8 AML_OP_STRING      = 0x0D;
constexpr UINT8 AML_OP_SCOPE       = 0x10;
constexpr UINT8 AML_OP_BUFFER      = 0x11;
constexpr UINT8 AML_OP_PACKAGE     = 0x12;
constexpr UINT8 AML_OP_VAR_PACKAGE = 0x13;
constexpr UINT8 AML_OP_METHOD      = 0x14;
constexpr UINT8 AML_OP_EXTERNAL    = 0x15;
constexpr UINT8 AML_OP_ROOT        = 0x5C;  // '\'
constexpr UINT8 AML_OP_DUAL_NAME   = 0x2E;
constexpr UINT8 AML_OP_EXT_PREFIX  = 0x5B;
constexpr UINT8 AML_OP_DEBUG       = 0x31;  // after AML_OP_EXT_PREFIX
constexpr UINT8 AML_OP_LOCAL0      = 0x60;
constexpr UINT8 AML_OP_ARG0        = 0x68;
constexpr UINT8 AML_OP_STORE       = 0x70;
constexpr UINT8 AML_OP_SUBTRACT    = 0x74;
constexpr UINT8 AML_OP_CONCATENATE = 0x73;
constexpr UINT8 AML_OP_INCREMENT   = 0x75;
constexpr UINT8 AML_OP_DECREMENT   = 0x76;
constexpr UINT8 AML_OP_DIVIDE      = 0x78;
constexpr UINT8 AML_OP_DEREF_OF    = 0x83;
constexpr UINT8 AML_OP_SIZE_OF     = 0x87;
constexpr UINT8 AML_OP_INDEX       = 0x88;
constexpr UINT8 AML_OP_OBJECT_TYPE = 0x8E;
constexpr UINT8 AML_OP_LNOT        = 0x92;
constexpr UINT8 AML_OP_LEQUAL      = 0x93;
constexpr UINT8 AML_OP_LGREATER    = 0x94;
constexpr UINT8 AML_OP_LLESS       = 0x95;
constexpr UINT8 AML_OP_TO_DECIMAL  = 0x97;
constexpr UINT8 AML_OP_IF          = 0xA0;
constexpr UINT8 AML_OP_WHILE       = 0xA2;
constexpr UINT8 AML_OP_RETURN      = 0xA4;

// ObjectType's answers.
constexpr UINT8 AML_TYPE_INTEGER = 1;
constexpr UINT8 AML_TYPE_DEVICE  = 6;
constexpr UINT8 AML_TYPE_PACKAGE = 4;

// Method flags: 4 arguments, serialized, sync level 0.
constexpr UINT8 DSM_METHOD_FLAGS = 4 | (1 << 3);

// ToUUID ("f365f9a6-a7de-4071-a66a-b40c0b4f8e52"): the first three fields
// little-endian, the last two as written.
constexpr UINT8 QTG_DSM_UUID[16] = {
  0xA6, 0xF9, 0x65, 0xF3, 0xDE, 0xA7, 0x71, 0x40, 0xA6, 0x6A, 0xB4, 0x0C, 0x0B, 0x4F, 0x8E, 0x52
};

constexpr UINT32 ACPI_HEADER_SIZE     = 36;
constexpr UINT32 ACPI_LENGTH_OFFSET   = 4;
constexpr UINT32 ACPI_CHECKSUM_OFFSET = 9;
// Revision 2 (64-bit integers), as asked of a table of ours; the integer
// width an interpreter uses is still the DSDT's, and the AML needs none.
constexpr UINT8 SSDT_REVISION = 2;

/// An AML byte stream into a buffer of Capacity bytes, or only counted
/// (Out NULL). Bytes past Capacity are counted and never written, so one
/// walk both sizes a table and writes it.
class AmlWriter {
 public:
  constexpr AmlWriter (UINT8 *Out, UINT32 Capacity)
      : mOut (Out), mCapacity ((Out == nullptr) ? 0 : Capacity), mSize (0) {}

  constexpr UINT32 Size () const { return mSize; }

  constexpr void Put (UINT32 At, UINT8 Value)
  {
    if (At < mCapacity) {
      mOut[At] = Value;
    }
  }

  constexpr void Byte (UINT8 Value) { Put (mSize++, Value); }

  constexpr void Ascii (CONST CHAR8 *Text)
  {
    while (*Text != '\0') {
      Byte ((UINT8)*Text++);
    }
  }

  constexpr void Little (UINT32 Value, UINT32 Width)
  {
    for (UINT32 Index = 0; Index < Width; Index++) {
      Byte ((UINT8)(Value >> (8 * Index)));
    }
  }

  /// The shortest constant that holds Value.
  constexpr void Integer (UINT32 Value)
  {
    if ((Value == 0) || (Value == 1)) {
      Byte ((Value == 0) ? AML_OP_ZERO : AML_OP_ONE);
    } else if (Value <= MAX_UINT8) {
      Byte (AML_OP_BYTE);
      Little (Value, 1);
    } else if (Value <= MAX_UINT16) {
      Byte (AML_OP_WORD);
      Little (Value, 2);
    } else {
      Byte (AML_OP_DWORD);
      Little (Value, 4);
    }
  }

  constexpr void String (CONST CHAR8 *Text)
  {
    Byte (AML_OP_STRING);
    Ascii (Text);
    Byte (0);
  }

  constexpr void Local (UINT8 Number) { Byte ((UINT8)(AML_OP_LOCAL0 + Number)); }
  constexpr void Arg (UINT8 Number) { Byte ((UINT8)(AML_OP_ARG0 + Number)); }

  /// \_SB.CXLM, QEMU's ACPI0017 device.
  constexpr void DevicePath ()
  {
    Byte (AML_OP_ROOT);
    Byte (AML_OP_DUAL_NAME);
    Ascii ("_SB_CXLM");
  }

  /// Op and a PkgLength to be set by Close (At), the returned position.
  constexpr UINT32 Open (UINT8 Op)
  {
    Byte (Op);
    Byte (0);
    return mSize - 1;
  }

  /// Sets the PkgLength at At to cover everything written since: one to
  /// four bytes, the body moved up when it takes more than one.
  constexpr void Close (UINT32 At)
  {
    // One byte holds 6 bits of length; each further byte 8 more after 4.
    UINT32 Body  = mSize - (At + 1);
    UINT32 Bytes = 1;
    while ((Bytes < 4) && (Body + Bytes > ((Bytes == 1) ? 0x3Fu : (1u << (4 + 8 * (Bytes - 1))) - 1))) {
      Bytes++;
    }

    UINT32 Length = Body + Bytes;

    if ((Bytes > 1) && (At + 1 < mCapacity)) {
      // Counted-only bytes past the capacity have nothing to move.
      UINT32 Moved = mSize - (At + 1);
      if (At + Bytes + Moved > mCapacity) {
        Moved = (mCapacity > At + Bytes) ? mCapacity - (At + Bytes) : 0;
      }

      CopyMem (mOut + At + Bytes, mOut + At + 1, Moved);
    }

    mSize += Bytes - 1;
    if (Bytes == 1) {
      Put (At, (UINT8)Length);
    } else {
      Put (At, (UINT8)(((Bytes - 1) << 6) | (Length & 0x0F)));
      for (UINT32 Index = 1; Index < Bytes; Index++) {
        Put (At + Index, (UINT8)(Length >> (4 + 8 * (Index - 1))));
      }
    }
  }

 private:
  UINT8 *mOut;
  UINT32 mCapacity;
  UINT32 mSize;
};

/// Buffer (1) { Value }
constexpr void
OneByteBuffer (
  AmlWriter &W,
  UINT8      Value
)
{
  UINT32 Buffer = W.Open (AML_OP_BUFFER);
  W.Integer (1);
  W.Byte (Value);
  W.Close (Buffer);
}

/// Return (Buffer (1) { Value })
constexpr void
ReturnBuffer (
  AmlWriter &W,
  UINT8      Value
)
{
  W.Byte (AML_OP_RETURN);
  OneByteBuffer (W, Value);
}

/// DerefOf (Index (Arg3, Element)), Element a constant.
constexpr void
InputElement (
  AmlWriter &W,
  UINT32     Element
)
{
  W.Byte (AML_OP_DEREF_OF);
  W.Byte (AML_OP_INDEX);
  W.Arg (3);
  W.Integer (Element);
  W.Byte (AML_OP_ZERO);
}

/// Concatenate (Local1, <what the caller writes next>, Local1): opens it.
constexpr void
AppendToLine (
  AmlWriter &W
)
{
  W.Byte (AML_OP_CONCATENATE);
  W.Local (1);
}

/// Local1 = Local1 + Text
constexpr void
AppendText (
  AmlWriter   &W,
  CONST CHAR8 *Text
)
{
  AppendToLine (W);
  W.String (Text);
  W.Local (1);
}

/// Local1 = Local1 + ToDecimalString (<what Value writes>)
template <typename ValueWriter>
constexpr void
AppendDecimal (
  AmlWriter  &W,
  ValueWriter Value
)
{
  AppendToLine (W);
  W.Byte (AML_OP_TO_DECIMAL);
  Value ();
  W.Byte (AML_OP_ZERO);
  W.Local (1);
}

/// The ids that pass, larger first, into Local5[0 .. Local3 - 1]; Local0
/// holds the write bandwidth.
constexpr void
SelectQtgs (
  AmlWriter &W,
  UINT8      Count
)
{
  // Local2 = N; Local3 = 0; Local5 = Package (Local2) {}
  W.Byte (AML_OP_STORE);
  W.Integer (Count);
  W.Local (2);
  W.Byte (AML_OP_STORE);
  W.Integer (0);
  W.Local (3);
  W.Byte (AML_OP_STORE);
  UINT32 Scratch = W.Open (AML_OP_VAR_PACKAGE);
  W.Local (2);
  W.Close (Scratch);
  W.Local (5);

  // While (Local2) { Local2--; Local4 = DerefOf (QTGB[Local2]) ...
  UINT32 Loop = W.Open (AML_OP_WHILE);
  W.Local (2);
  W.Byte (AML_OP_DECREMENT);
  W.Local (2);
  W.Byte (AML_OP_STORE);
  W.Byte (AML_OP_DEREF_OF);
  W.Byte (AML_OP_INDEX);
  W.Ascii ("QTGB");
  W.Local (2);
  W.Byte (AML_OP_ZERO);
  W.Local (4);

  // A QTG without bandwidth carries nothing (and is not divided by).
  UINT32 HasBandwidth = W.Open (AML_OP_IF);
  W.Local (4);

  // Local7 = (Local0 < Local4)
  W.Byte (AML_OP_STORE);
  W.Byte (AML_OP_LLESS);
  W.Local (0);
  W.Local (4);
  W.Local (7);

  // If (!Local7) { Local7 = !((Local0 - Local4) > ((Local4 - 1) / 100)) }
  UINT32 AtLeast = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LNOT);
  W.Local (7);
  W.Byte (AML_OP_STORE);
  W.Byte (AML_OP_LNOT);
  W.Byte (AML_OP_LGREATER);
  W.Byte (AML_OP_SUBTRACT);
  W.Local (0);
  W.Local (4);
  W.Byte (AML_OP_ZERO);
  W.Byte (AML_OP_DIVIDE);
  W.Byte (AML_OP_SUBTRACT);
  W.Local (4);
  W.Integer (1);
  W.Byte (AML_OP_ZERO);
  W.Integer (100);
  W.Byte (AML_OP_ZERO);  // remainder
  W.Byte (AML_OP_ZERO);  // quotient: the operator's value
  W.Local (7);
  W.Close (AtLeast);

  // If (Local7) { Local5[Local3] = Local2; Local3++ }
  UINT32 Passes = W.Open (AML_OP_IF);
  W.Local (7);
  W.Byte (AML_OP_STORE);
  W.Local (2);
  W.Byte (AML_OP_INDEX);
  W.Local (5);
  W.Local (3);
  W.Byte (AML_OP_ZERO);
  W.Byte (AML_OP_INCREMENT);
  W.Local (3);
  W.Close (Passes);

  W.Close (HasBandwidth);
  W.Close (Loop);
}

/// Function 1 on a valid Arg3: the selection, its Debug line and its answer.
constexpr void
AnswerQuery (
  AmlWriter &W,
  UINT8      Count
)
{
  // Local0 = DerefOf (Arg3[3]): the write bandwidth.
  W.Byte (AML_OP_STORE);
  InputElement (W, 3);
  W.Local (0);

  SelectQtgs (W, Count);

  // Local1 = "CXLM _DSM RL <RL> WL <WL> RB <RB> WB <WB> ids"
  W.Byte (AML_OP_STORE);
  W.String ("CXLM _DSM RL ");
  W.Local (1);
  AppendDecimal (W, [&W] () { InputElement (W, 0); });
  AppendText (W, " WL ");
  AppendDecimal (W, [&W] () { InputElement (W, 1); });
  AppendText (W, " RB ");
  AppendDecimal (W, [&W] () { InputElement (W, 2); });
  AppendText (W, " WB ");
  AppendDecimal (W, [&W] () { W.Local (0); });
  AppendText (W, " ids");

  // Local6 = Package (Local3) {}; the ids copied in and onto the line.
  W.Byte (AML_OP_STORE);
  UINT32 Ids = W.Open (AML_OP_VAR_PACKAGE);
  W.Local (3);
  W.Close (Ids);
  W.Local (6);
  W.Byte (AML_OP_STORE);
  W.Integer (0);
  W.Local (2);
  UINT32 Copy = W.Open (AML_OP_WHILE);
  W.Byte (AML_OP_LLESS);
  W.Local (2);
  W.Local (3);
  W.Byte (AML_OP_STORE);
  W.Byte (AML_OP_DEREF_OF);
  W.Byte (AML_OP_INDEX);
  W.Local (5);
  W.Local (2);
  W.Byte (AML_OP_ZERO);
  W.Local (4);
  W.Byte (AML_OP_STORE);
  W.Local (4);
  W.Byte (AML_OP_INDEX);
  W.Local (6);
  W.Local (2);
  W.Byte (AML_OP_ZERO);
  AppendText (W, " ");
  AppendDecimal (W, [&W] () { W.Local (4); });
  W.Byte (AML_OP_INCREMENT);
  W.Local (2);
  W.Close (Copy);

  // Debug = Local1
  W.Byte (AML_OP_STORE);
  W.Local (1);
  W.Byte (AML_OP_EXT_PREFIX);
  W.Byte (AML_OP_DEBUG);

  // Local7 = Package (2) { M, 0 }; Local7[1] = Local6; Return (Local7)
  W.Byte (AML_OP_STORE);
  UINT32 Answer = W.Open (AML_OP_PACKAGE);
  W.Byte (2);
  W.Integer ((Count == 0) ? 0 : Count - 1u);
  W.Integer (0);
  W.Close (Answer);
  W.Local (7);
  W.Byte (AML_OP_STORE);
  W.Local (6);
  W.Byte (AML_OP_INDEX);
  W.Local (7);
  W.Integer (1);
  W.Byte (AML_OP_ZERO);
  W.Byte (AML_OP_RETURN);
  W.Local (7);
}

/// Function 1: Arg3 must be a package of at least four integers.
constexpr void
QueryFunction (
  AmlWriter &W,
  UINT8      Count
)
{
  UINT32 IsPackage = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LEQUAL);
  W.Byte (AML_OP_OBJECT_TYPE);
  W.Arg (3);
  W.Integer (AML_TYPE_PACKAGE);

  UINT32 LongEnough = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LNOT);
  W.Byte (AML_OP_LLESS);
  W.Byte (AML_OP_SIZE_OF);
  W.Arg (3);
  W.Integer (4);

  // Local2 = 0; While (Local2 < 4) { If (ObjectType (DerefOf (Arg3[Local2])) != 1) {...}; Local2++ }
  W.Byte (AML_OP_STORE);
  W.Integer (0);
  W.Local (2);
  UINT32 Check = W.Open (AML_OP_WHILE);
  W.Byte (AML_OP_LLESS);
  W.Local (2);
  W.Integer (4);
  UINT32 NotInteger = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LNOT);
  W.Byte (AML_OP_LEQUAL);
  W.Byte (AML_OP_OBJECT_TYPE);
  W.Byte (AML_OP_DEREF_OF);
  W.Byte (AML_OP_INDEX);
  W.Arg (3);
  W.Local (2);
  W.Byte (AML_OP_ZERO);
  W.Integer (AML_TYPE_INTEGER);
  ReturnBuffer (W, 0);
  W.Close (NotInteger);
  W.Byte (AML_OP_INCREMENT);
  W.Local (2);
  W.Close (Check);

  AnswerQuery (W, Count);
  W.Close (LongEnough);
  W.Close (IsPackage);
}

constexpr void
DsmMethod (
  AmlWriter &W,
  UINT8      Count
)
{
  UINT32 Method = W.Open (AML_OP_METHOD);
  W.Ascii ("_DSM");
  W.Byte (DSM_METHOD_FLAGS);

  // If (Arg0 == ToUUID (...))
  UINT32 Uuid = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LEQUAL);
  W.Arg (0);
  UINT32 UuidBuffer = W.Open (AML_OP_BUFFER);
  W.Integer (sizeof (QTG_DSM_UUID));
  for (UINT8 Value : QTG_DSM_UUID) {
    W.Byte (Value);
  }

  W.Close (UuidBuffer);

  // If (Arg1 == 1): the only revision.
  UINT32 Revision = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LEQUAL);
  W.Arg (1);
  W.Integer (1);

  // If (Arg2 == 0) { Return (Buffer (1) { 0x03 }) }: functions 0 and 1.
  UINT32 Functions = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LEQUAL);
  W.Arg (2);
  W.Integer (0);
  ReturnBuffer (W, 0x03);
  W.Close (Functions);

  UINT32 Query = W.Open (AML_OP_IF);
  W.Byte (AML_OP_LEQUAL);
  W.Arg (2);
  W.Integer (1);
  QueryFunction (W, Count);
  W.Close (Query);

  W.Close (Revision);
  W.Close (Uuid);
  ReturnBuffer (W, 0);
  W.Close (Method);
}

/// The whole table; with an output, its length and checksum set.
constexpr UINT32
EmitSsdt (
  CONST UINT32 *Bandwidths,
  UINT8         Count,
  UINT8        *Out,
  UINT32        Capacity
)
{
  AmlWriter W (Out, Capacity);

  W.Ascii ("SSDT");
  W.Little (0, 4);  // length, below
  W.Byte (SSDT_REVISION);
  W.Byte (0);  // checksum, below
  W.Ascii ("CXLQMU");
  W.Ascii (QTG_SSDT_OEM_TABLE_ID);
  W.Little (1, 4);  // OEM revision
  W.Ascii ("CXLQ");
  W.Little (1, 4);  // creator revision

  // If (Zero) { External (\_SB.CXLM, DeviceObj) }: QEMU's DSDT has the
  // device. Placed as iasl places it, where no interpreter runs it: ACPICA
  // (20200925) takes an External it runs for a second definition of the
  // device and loses the rest of the table.
  UINT32 Never = W.Open (AML_OP_IF);
  W.Integer (0);
  W.Byte (AML_OP_EXTERNAL);
  W.DevicePath ();
  W.Byte (AML_TYPE_DEVICE);
  W.Byte (0);  // no arguments
  W.Close (Never);

  UINT32 Scope = W.Open (AML_OP_SCOPE);
  W.DevicePath ();

  // Name (QTGB, Package (N) { ... })
  W.Byte (AML_OP_NAME);
  W.Ascii ("QTGB");
  UINT32 Table = W.Open (AML_OP_PACKAGE);
  W.Byte (Count);
  for (UINT32 Index = 0; Index < Count; Index++) {
    W.Integer (Bandwidths[Index]);
  }

  W.Close (Table);

  DsmMethod (W, Count);
  W.Close (Scope);

  UINT32 Size = W.Size ();
  if ((Out != nullptr) && (Size <= Capacity)) {
    for (UINT32 Index = 0; Index < 4; Index++) {
      W.Put (ACPI_LENGTH_OFFSET + Index, (UINT8)(Size >> (8 * Index)));
    }

    UINT8 Sum = 0;
    for (UINT32 Index = 0; Index < Size; Index++) {
      Sum = (UINT8)(Sum + Out[Index]);
    }

    W.Put (ACPI_CHECKSUM_OFFSET, (UINT8)(0 - Sum));
  }

  return Size;
}

/// 255 bandwidths that each take a 32-bit constant: the largest table.
struct WidestTable {
  UINT32 Bandwidths[MAX_UINT8];

  constexpr WidestTable ()
      : Bandwidths ()
  {
    for (UINT32 &Bandwidth : Bandwidths) {
      Bandwidth = MAX_UINT32;
    }
  }
};

constexpr WidestTable WIDEST;

STATIC_ASSERT (EmitSsdt (WIDEST.Bandwidths, MAX_UINT8, nullptr, 0) == QTG_SSDT_MAX_SIZE, "QTG_SSDT_MAX_SIZE is the size of 255 32-bit bandwidths");
STATIC_ASSERT (EmitSsdt (nullptr, 0, nullptr, 0) > ACPI_HEADER_SIZE, "an empty table still has its _DSM");

}  // namespace

UINT32
QtgSsdtBuild (
  IN CONST UINT32 *Bandwidths,
  IN UINT8         Count,
  OUT UINT8       *Buffer,
  IN UINT32        Capacity
)
{
  if ((Buffer == nullptr) || ((Bandwidths == nullptr) && (Count != 0))) {
    return 0;
  }

  // Sized first, so that a short buffer is left as it was.
  UINT32 Size = EmitSsdt (Bandwidths, Count, nullptr, 0);
  if (Size > Capacity) {
    return 0;
  }

  return EmitSsdt (Bandwidths, Count, Buffer, Capacity);
}
