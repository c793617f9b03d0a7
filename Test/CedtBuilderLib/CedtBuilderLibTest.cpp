/** @file
  The CEDT builder's bytes and refusals, and the reader's walk, checked
  against the table layout written out here as offsets (not the unit's own
  constants). Tables sit in buffers of exactly their size, so a read past
  the end is caught by the sanitized build.
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Library/CedtBuilderLib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The CEDT as the OS reads it.
constexpr size_t kHeaderSize     = 36;
constexpr size_t kLengthAt       = 4;
constexpr size_t kRevisionAt     = 8;
constexpr size_t kChecksumAt     = 9;
constexpr size_t kOemAt          = 10;  // OEM ID .. creator revision, to 36
constexpr size_t kSubLengthAt    = 2;
constexpr size_t kChbsSize       = 32;
constexpr size_t kCfmwsBaseAt    = 8;
constexpr size_t kCfmwsSizeAt    = 16;
constexpr size_t kCfmwsWaysAt    = 24;
constexpr size_t kCfmwsArithAt   = 25;
constexpr size_t kCfmwsGranAt    = 28;
constexpr size_t kCfmwsRestrAt   = 32;
constexpr size_t kCfmwsQtgAt     = 34;
constexpr size_t kCfmwsTargetsAt = 36;

uint64_t
Get (const uint8_t *At, size_t Width)
{
  uint64_t V = 0;
  std::memcpy (&V, At, Width);
  return V;
}

void
Put (Bytes &B, size_t At, uint64_t V, size_t Width)
{
  std::memcpy (&B[At], &V, Width);
}

uint8_t
Sum (const Bytes &B)
{
  uint8_t S = 0;
  for (uint8_t C : B) {
    S = uint8_t (S + C);
  }
  return S;
}

// A CHBS marked by its UID, every other byte non-zero so a copy is visible.
Bytes
Chbs (uint32_t Uid)
{
  Bytes B (kChbsSize, 0);
  for (size_t I = 0; I < B.size (); I++) {
    B[I] = uint8_t (0x40 + I);
  }
  B[0] = 0;
  B[1] = 0;
  Put (B, kSubLengthAt, kChbsSize, 2);
  Put (B, 4, Uid, 4);
  return B;
}

// A subtable of another type (a CXIMS, say), which the builder keeps; of
// type 1 it stands for a firmware CFMWS, which the builder leaves out.
Bytes
Other (uint8_t Type, size_t Length)
{
  Bytes B (Length, 0x5A);
  B[0] = Type;
  Put (B, kSubLengthAt, Length, 2);
  return B;
}

// A firmware CEDT: its header's OEM fields a marker pattern, then Subtables.
Bytes
FirmwareCedt (const std::vector<Bytes> &Subtables, uint8_t Revision = 1)
{
  Bytes T (kHeaderSize, 0);
  std::memcpy (&T[0], "CEDT", 4);
  T[kRevisionAt] = Revision;
  for (size_t I = kOemAt; I < kHeaderSize; I++) {
    T[I] = uint8_t (0xA0 + I);
  }
  for (const Bytes &S : Subtables) {
    T.insert (T.end (), S.begin (), S.end ());
  }
  Put (T, kLengthAt, T.size (), 4);
  T[kChecksumAt] = uint8_t (T[kChecksumAt] - Sum (T));
  return T;
}

// One window as the protocol hands it out; the record's reserved bytes and
// its padding after the last target hold 0xEE, which must not reach the table.
struct Window {
  uint64_t              Base;
  uint64_t              Size;
  uint8_t               Ways;
  uint8_t               Arithmetic;
  uint32_t              Granularity;
  uint16_t              Restrictions;
  uint16_t              Qtg;
  std::vector<uint32_t> Targets;
};

Bytes
Record (const Window &W)
{
  Bytes R (CXL_CFMWS_DATA_SIZE (W.Targets.size ()), 0xEE);
  Put (R, 0, W.Base, 8);
  Put (R, 8, W.Size, 8);
  R[16] = W.Ways;
  R[17] = W.Arithmetic;
  Put (R, 20, W.Granularity, 4);
  Put (R, 24, W.Restrictions, 2);
  Put (R, 26, W.Qtg, 2);
  for (size_t I = 0; I < W.Targets.size (); I++) {
    Put (R, 28 + 4 * I, W.Targets[I], 4);
  }
  return R;
}

// The records of Windows, each at an odd address, and the builder's view.
struct Inputs {
  std::vector<Bytes>             Storage;
  std::vector<CEDT_CFMWS_RECORD> Records;

  explicit Inputs (const std::vector<Window> &Windows)
  {
    for (const Window &W : Windows) {
      Bytes R = Record (W);
      R.insert (R.begin (), 0xEE);
      Storage.push_back (R);
    }
    for (size_t I = 0; I < Windows.size (); I++) {
      Records.push_back ({ (const CXL_CFMWS_DATA *)(Storage[I].data () + 1), (UINT32)Windows[I].Targets.size () });
    }
  }
};

// Each encoded interleave ways the OS decodes, with its target count.
const std::vector<std::pair<uint8_t, uint32_t>> kDecodedWays = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 8 }, { 4, 16 }, { 8, 3 }, { 9, 6 }, { 10, 12 } };

// The encoding of a target count; 0xFF (reserved) when it has none.
uint8_t
WaysOf (size_t Targets)
{
  for (const auto &D : kDecodedWays) {
    if (D.second == Targets) {
      return D.first;
    }
  }
  return 0xFF;
}

// A window whose encoded ways name its target count.
Window
Plain (std::vector<uint32_t> Targets)
{
  return { 0x110000000ull, 0x100000000ull, WaysOf (Targets.size ()), 0, 0, 0xF, 0, std::move (Targets) };
}

// Checks the CFMWS at At against W, field by field at the OS's offsets.
void
ExpectCfmws (const Bytes &T, size_t At, const Window &W)
{
  const uint8_t *S = &T[At];
  EXPECT_EQ (S[0], 1) << "type";
  EXPECT_EQ (S[1], 0) << "reserved";
  EXPECT_EQ (Get (S + kSubLengthAt, 2), 36 + 4 * W.Targets.size ()) << "length";
  EXPECT_EQ (Get (S + 4, 4), 0u) << "reserved 4-7";
  EXPECT_EQ (Get (S + kCfmwsBaseAt, 8), W.Base);
  EXPECT_EQ (Get (S + kCfmwsSizeAt, 8), W.Size);
  EXPECT_EQ (S[kCfmwsWaysAt], W.Ways);
  EXPECT_EQ (S[kCfmwsArithAt], W.Arithmetic);
  EXPECT_EQ (Get (S + 26, 2), 0u) << "reserved 26-27";
  EXPECT_EQ (Get (S + kCfmwsGranAt, 4), W.Granularity);
  EXPECT_EQ (Get (S + kCfmwsRestrAt, 2), W.Restrictions);
  EXPECT_EQ (Get (S + kCfmwsQtgAt, 2), W.Qtg);
  for (size_t I = 0; I < W.Targets.size (); I++) {
    EXPECT_EQ (Get (S + kCfmwsTargetsAt + 4 * I, 4), W.Targets[I]) << "target " << I;
  }
}

struct BuildCase {
  const char         *Name;
  std::vector<Bytes>  FirmwareSubtables;
  std::vector<Window> Windows;
  std::vector<Bytes>  Kept;  // the firmware subtables expected, in order
  uint8_t             Revision = 1;
};

// The table's header, the firmware's subtables but its CFMWS copied byte for byte in their order, one
// CFMWS per record with every field at its offset, the length and checksum;
// nothing past the length is written.
TEST (CedtBuilderTest, TableBytes)
{
  const std::vector<Window>    TwoWay = { { 0x210000000ull, 0x200000000ull, 1, 1, 5, 0x1A, 0x0203, { 12, 222 } } };
  const std::vector<BuildCase> Cases  = {
     { "CHBS only, no window", { Chbs (12), Chbs (222) }, {}, { Chbs (12), Chbs (222) } },
     { "one 1-way window", { Chbs (12) }, { Plain ({ 12 }) }, { Chbs (12) } },
     { "2-way 8k, restrictions 0x1A, QTG 0x0203", { Chbs (12), Chbs (222) }, TwoWay, { Chbs (12), Chbs (222) } },
     // A CXIMS (2), an RDPAS (3) and a type to come stay, in order; the firmware's CFMWS go.
     { "firmware CFMWS dropped, the rest kept in order", { Chbs (7), Other (1, 40), Other (2, 16), Chbs (9), Other (3, 8), Other (1, 36), Other (0x7F, 4) }, { Plain ({ 7 }), TwoWay[0] }, { Chbs (7), Other (2, 16), Chbs (9), Other (3, 8), Other (0x7F, 4) } },
     { "a window of 16 targets", { Chbs (12) }, { Plain (std::vector<uint32_t> (16, 0x11223344)) }, { Chbs (12) } },
     { "3 and 12 targets (encoded 8 and 10)", { Chbs (12) }, { Plain ({ 1, 2, 3 }), Plain (std::vector<uint32_t> (12, 0x0A0B0C0D)) }, { Chbs (12) } },
     { "no CHBS, three windows", {}, { Plain ({ 1 }), Plain ({ 2, 3 }), Plain ({ 4, 5, 6, 7 }) }, {} },
     // A newer firmware's table keeps its revision: its subtables are of it.
     { "revision 2 kept", { Chbs (12), Other (2, 16) }, { Plain ({ 12 }) }, { Chbs (12), Other (2, 16) }, 2 },
  };

  for (const BuildCase &C : Cases) {
    SCOPED_TRACE (C.Name);
    Bytes  Firmware = FirmwareCedt (C.FirmwareSubtables, C.Revision);
    Inputs In (C.Windows);
    size_t Expected = kHeaderSize;
    for (const Bytes &S : C.Kept) {
      Expected += S.size ();
    }
    for (const Window &W : C.Windows) {
      Expected += 36 + 4 * W.Targets.size ();
    }

    UINTN Size = 0;
    ASSERT_EQ (CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), In.Records.size (), nullptr, &Size), EFI_BUFFER_TOO_SMALL);
    ASSERT_EQ (Size, Expected);
    Bytes Out (Size + 16, 0xCC);
    Size = Out.size ();
    ASSERT_EQ (CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), In.Records.size (), Out.data () + 1, &Size), EFI_SUCCESS);
    ASSERT_EQ (Size, Expected);
    EXPECT_EQ (Out[0], 0xCC);
    EXPECT_EQ (Bytes (Out.begin () + 1 + Size, Out.end ()), Bytes (15, 0xCC)) << "bytes past the table";
    Bytes T (Out.begin () + 1, Out.begin () + 1 + Size);

    EXPECT_EQ (std::string (T.begin (), T.begin () + 4), "CEDT");
    EXPECT_EQ (Get (&T[kLengthAt], 4), Expected);
    EXPECT_EQ (T[kRevisionAt], C.Revision);
    EXPECT_EQ (Sum (T), 0) << "checksum";
    EXPECT_EQ (Bytes (T.begin () + kOemAt, T.begin () + kHeaderSize), Bytes (Firmware.begin () + kOemAt, Firmware.begin () + kHeaderSize));

    size_t At = kHeaderSize;
    for (size_t K = 0; K < C.Kept.size (); K++) {
      ASSERT_LE (At + C.Kept[K].size (), T.size ());
      EXPECT_EQ (Bytes (T.begin () + At, T.begin () + At + C.Kept[K].size ()), C.Kept[K]) << "kept subtable " << K;
      At += C.Kept[K].size ();
    }
    for (const Window &W : C.Windows) {
      ExpectCfmws (T, At, W);
      At += 36 + 4 * W.Targets.size ();
    }
    EXPECT_EQ (At, T.size ());
  }
}

struct RefusalCase {
  const char         *Name;
  std::vector<Bytes>  FirmwareSubtables;
  std::vector<size_t> TargetCounts;     // one window per element
  size_t              BufferShortBy;    // bytes below what the table needs
  bool                NullData;         // a record without its Data
  bool                CorruptFirmware;  // the firmware CHBS's length runs past the table
  EFI_STATUS          Status;
  size_t              SizeAfter;  // *TableSize after the call (0: left as given)
};

// Each refusal leaves the caller's buffer untouched; the largest table
// accepted is 64 KiB, the one 4 bytes larger is refused, both with and
// without CHBS in the count.
TEST (CedtBuilderTest, Refusals)
{
  // Windows have 1, 2, 3, 4, 6, 8, 12 or 16 targets (36 + 4 x n bytes each).
  std::vector<size_t> Full (655, 16);        // 36 + 655 x 100 = 65536
  std::vector<size_t> OverNoChbs (654, 16);  // 36 + 654 x 100 + 2 x 52 = 65540
  std::vector<size_t> Fits (653, 16), Over (653, 16);
  OverNoChbs.insert (OverNoChbs.end (), { 4, 4 });
  Fits.insert (Fits.end (), { 12, 12 });    // 36 + 32 + 653 x 100 + 2 x 84 = 65536
  Over.insert (Over.end (), { 12, 2, 2 });  // 36 + 32 + 653 x 100 + 84 + 2 x 44 = 65540

  const std::vector<RefusalCase> Cases = {
    { "buffer one byte short", { Chbs (12) }, { 1, 2 }, 1, false, false, EFI_BUFFER_TOO_SMALL, 36 + 32 + 40 + 44 },
    { "buffer exactly the size", { Chbs (12) }, { 1, 2 }, 0, false, false, EFI_SUCCESS, 36 + 32 + 40 + 44 },
    { "16 targets", {}, { 16 }, 0, false, false, EFI_SUCCESS, 36 + 100 },
    { "17 targets", {}, { 1, 17 }, 0, false, false, EFI_INVALID_PARAMETER, 0 },
    { "a record without data", {}, { 1, 1 }, 0, true, false, EFI_INVALID_PARAMETER, 0 },
    { "firmware CEDT malformed", { Chbs (12) }, { 1 }, 0, false, true, EFI_VOLUME_CORRUPTED, 0 },
    { "64 KiB of windows", {}, Full, 0, false, false, EFI_SUCCESS, 65536 },
    { "64 KiB + 4 of windows", {}, OverNoChbs, 0, false, false, EFI_BAD_BUFFER_SIZE, 0 },
    { "64 KiB with a CHBS", { Chbs (12) }, Fits, 0, false, false, EFI_SUCCESS, 65536 },
    { "64 KiB + 4 with a CHBS", { Chbs (12) }, Over, 0, false, false, EFI_BAD_BUFFER_SIZE, 0 },
  };

  for (const RefusalCase &C : Cases) {
    SCOPED_TRACE (C.Name);
    Bytes Firmware = FirmwareCedt (C.FirmwareSubtables);
    if (C.CorruptFirmware) {
      Put (Firmware, kHeaderSize + kSubLengthAt, kChbsSize + 1, 2);
    }
    std::vector<Window> Windows;
    for (size_t N : C.TargetCounts) {
      Windows.push_back (Plain (std::vector<uint32_t> (N, 12)));
    }
    Inputs In (Windows);
    if (C.NullData) {
      In.Records.back ().Data = nullptr;
    }

    UINTN Needed = 0;
    (void)CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), In.Records.size (), nullptr, &Needed);
    const size_t Given = (C.Status == EFI_SUCCESS || C.Status == EFI_BUFFER_TOO_SMALL) ? Needed - C.BufferShortBy : 70000;
    Bytes        Out (Given, 0xCC);
    UINTN        Size = Given;
    EXPECT_EQ (CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), In.Records.size (), Out.data (), &Size), C.Status);
    EXPECT_EQ (Size, C.SizeAfter == 0 ? Given : C.SizeAfter);
    if (C.Status != EFI_SUCCESS) {
      EXPECT_EQ (Out, Bytes (Given, 0xCC)) << "nothing written";
    } else {
      EXPECT_EQ (Sum (Bytes (Out.begin (), Out.begin () + Size)), 0);
    }
  }
}

struct WaysCase {
  uint8_t    Ways;     // encoded, as the record carries it
  size_t     Targets;  // the record's target count
  EFI_STATUS Status;
};

// A window whose encoded ways do not name its target count is refused with
// the whole table, nothing written: the OS would size its CFMWS from the ways
// ("CFMWS length 40 less than expected 44" for 2 ways over 1 target). Every
// encoding with its own count and the ones beside it, and reserved encodings.
TEST (CedtBuilderTest, WaysMustNameTheTargetCount)
{
  const std::vector<WaysCase> Cases = {
    { 0, 1, EFI_SUCCESS },
    { 0, 0, EFI_UNSUPPORTED },
    { 0, 2, EFI_UNSUPPORTED },
    { 1, 2, EFI_SUCCESS },
    { 1, 1, EFI_UNSUPPORTED },
    { 1, 3, EFI_UNSUPPORTED },
    { 2, 4, EFI_SUCCESS },
    { 2, 3, EFI_UNSUPPORTED },
    { 3, 8, EFI_SUCCESS },
    { 3, 7, EFI_UNSUPPORTED },
    { 4, 16, EFI_SUCCESS },
    { 4, 15, EFI_UNSUPPORTED },
    { 5, 16, EFI_UNSUPPORTED },  // 32 ways: more than a CFMWS holds
    { 5, 0, EFI_UNSUPPORTED },
    { 6, 1, EFI_UNSUPPORTED },
    { 7, 1, EFI_UNSUPPORTED },
    { 8, 3, EFI_SUCCESS },
    { 8, 2, EFI_UNSUPPORTED },
    { 9, 6, EFI_SUCCESS },
    { 9, 4, EFI_UNSUPPORTED },
    { 10, 12, EFI_SUCCESS },
    { 10, 16, EFI_UNSUPPORTED },
    { 11, 16, EFI_UNSUPPORTED },
    { 0xFF, 1, EFI_UNSUPPORTED },
  };

  Bytes Firmware = FirmwareCedt ({ Chbs (12) });
  for (const WaysCase &C : Cases) {
    SCOPED_TRACE (testing::Message () << "ways " << unsigned (C.Ways) << ", " << C.Targets << " targets");
    // A good window first: the refusal is of the table, not of a window.
    Window Second = Plain (std::vector<uint32_t> (C.Targets, 12));
    Second.Ways   = C.Ways;
    Inputs In ({ Plain ({ 12, 13 }), Second });
    Bytes  Out (1024, 0xCC);
    UINTN  Size = Out.size ();
    EXPECT_EQ (CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), In.Records.size (), Out.data (), &Size), C.Status);
    if (C.Status == EFI_SUCCESS) {
      EXPECT_EQ (Size, 36u + 32 + 44 + 36 + 4 * C.Targets);
    } else {
      EXPECT_EQ (Size, 1024u) << "size left as given";
      EXPECT_EQ (Out, Bytes (1024, 0xCC)) << "nothing written";
      // Asking for the size is refused the same way.
      UINTN Needed = 0;
      EXPECT_EQ (CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), In.Records.size (), nullptr, &Needed), C.Status);
      EXPECT_EQ (Needed, 0u);
    }
  }
}

// Every encoding 0..255 against every count 0..17: only the eight pairs the
// OS decodes match; a reserved encoding matches no count, not even 0.
TEST (CedtBuilderTest, WaysMatchOnlyTheirOwnCount)
{
  for (unsigned Ways = 0; Ways < 256; Ways++) {
    for (UINT32 Targets = 0; Targets <= 17; Targets++) {
      bool Expected = false;
      for (const auto &D : kDecodedWays) {
        Expected = Expected || ((D.first == Ways) && (D.second == Targets));
      }
      EXPECT_EQ (bool (CedtWaysMatchTargets (uint8_t (Ways), Targets)), Expected) << "ways " << Ways << ", " << Targets << " targets";
    }
  }
}

// The argument checks, before anything is read or written.
TEST (CedtBuilderTest, Arguments)
{
  Bytes  Firmware = FirmwareCedt ({ Chbs (12) });
  Inputs In ({ Plain ({ 12 }) });
  Bytes  Out (200, 0xCC);
  UINTN  Size = Out.size ();
  EXPECT_EQ (CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), 1, Out.data (), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtBuild (nullptr, 0, In.Records.data (), 1, Out.data (), &Size), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtBuild (Firmware.data (), Firmware.size (), nullptr, 1, Out.data (), &Size), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Size, 200u);
  // A large enough size and no buffer: the size comes back, nothing else.
  EXPECT_EQ (CedtBuild (Firmware.data (), Firmware.size (), In.Records.data (), 1, nullptr, &Size), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Size, 36u + 32 + 40);
  EXPECT_EQ (Out, Bytes (200, 0xCC));
  // No records at all is a table of CHBS.
  Size = Out.size ();
  EXPECT_EQ (CedtBuild (Firmware.data (), Firmware.size (), nullptr, 0, Out.data (), &Size), EFI_SUCCESS);
  EXPECT_EQ (Size, 36u + 32);
}

// The CEDT that QEMU 7.2 writes for two host bridges (UIDs 12 and 222), a
// 4 GiB 1-way window and an 8 GiB 2-way window of 8k granularity.
const char kQemuCedt[] =
  "43454454b800000001f5424f43485320425850432020202001000000425850430100000000002000"
  "de000000010000000000000000000000010000000000010000000000000020000c00000001000000"
  "00000000000001000100000000000100000000000100280000000000000000100100000000000000"
  "0100000000000000000000000f0000000c00000001002c0000000000000000100200000000000000"
  "0200000001000000050000000f0000000c000000de000000";

Bytes
FromHex (const std::string &Hex)
{
  Bytes B;
  for (size_t I = 0; I + 1 < Hex.size (); I += 2) {
    B.push_back (uint8_t (std::stoul (Hex.substr (I, 2), nullptr, 16)));
  }
  return B;
}

// Reads every CFMWS of Table back into protocol records.
std::vector<Bytes>
ReadAll (const Bytes &Table)
{
  std::vector<Bytes> Out;
  CEDT_SUBTABLE      S;
  for (UINTN I = 0; CedtFindSubtable (Table.data (), Table.size (), 1, I, &S) == EFI_SUCCESS; I++) {
    UINT16 Size = 0;
    EXPECT_EQ (CedtReadCfmws (&S, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
    Bytes R (Size, 0xEE);
    EXPECT_EQ (CedtReadCfmws (&S, &Size, (CXL_CFMWS_DATA *)R.data ()), EFI_SUCCESS);
    Out.push_back (R);
  }
  return Out;
}

// The reader finds QEMU's subtables, hands its windows out as the protocol
// does (reserved bytes and the padding untouched), and the builder fed with
// them and QEMU's table makes QEMU's table again, byte for byte.
TEST (CedtReaderTest, QemuTableRoundTrip)
{
  Bytes Qemu = FromHex (kQemuCedt);
  ASSERT_EQ (Qemu.size (), 184u);
  UINT32 Length = 0;
  ASSERT_EQ (CedtCheck (Qemu.data (), Qemu.size (), &Length), EFI_SUCCESS);
  EXPECT_EQ (Length, 184u);

  CEDT_SUBTABLE S;
  ASSERT_EQ (CedtFindSubtable (Qemu.data (), Qemu.size (), 0, 0, &S), EFI_SUCCESS);
  EXPECT_EQ (Get (S.Bytes + 4, 4), 222u);
  ASSERT_EQ (CedtFindSubtable (Qemu.data (), Qemu.size (), 0, 1, &S), EFI_SUCCESS);
  EXPECT_EQ (S.Bytes, Qemu.data () + 36 + 32);
  EXPECT_EQ (S.Length, 32);
  EXPECT_EQ (Get (S.Bytes + 4, 4), 12u);  // QEMU lists the later bridge first
  EXPECT_EQ (CedtFindSubtable (Qemu.data (), Qemu.size (), 0, 2, &S), EFI_NOT_FOUND);
  EXPECT_EQ (CedtFindSubtable (Qemu.data (), Qemu.size (), 2, 0, &S), EFI_NOT_FOUND);

  std::vector<Bytes> Records = ReadAll (Qemu);
  ASSERT_EQ (Records.size (), 2u);
  EXPECT_EQ (Records[0], Record ({ 0x110000000ull, 0x100000000ull, 0, 0, 0, 0xF, 0, { 12 } }));
  EXPECT_EQ (Records[1], Record ({ 0x210000000ull, 0x200000000ull, 1, 0, 5, 0xF, 0, { 12, 222 } }));

  std::vector<CEDT_CFMWS_RECORD> In;
  for (const Bytes &R : Records) {
    In.push_back ({ (const CXL_CFMWS_DATA *)R.data (), (UINT32)(R.size () - 32) / 4 });
  }
  Bytes Out (Qemu.size ());
  UINTN Size = Out.size ();
  ASSERT_EQ (CedtBuild (Qemu.data (), Qemu.size (), In.data (), In.size (), Out.data (), &Size), EFI_SUCCESS);
  EXPECT_EQ (Out, Qemu);
}

struct ShapeCase {
  const char *Name;
  Bytes       Table;
  size_t      Size;    // bytes the reader is given (0: the table's own)
  EFI_STATUS  Status;  // of CedtCheck
};

Bytes
WithLength (Bytes T, uint32_t Length)
{
  Put (T, kLengthAt, Length, 4);
  return T;
}

Bytes
Truncated (Bytes T, size_t Size)
{
  T.resize (Size);
  return T;
}

// Which tables the reader walks and which it refuses: each framing rule at
// its boundary. A refused table answers every lookup with the same status.
TEST (CedtReaderTest, TableShapes)
{
  Bytes Good     = FirmwareCedt ({ Chbs (1), Other (1, 40), Other (9, 4) });
  Bytes WithTail = Good;
  WithTail.insert (WithTail.end (), { 1, 0, 0xFF, 0xFF });  // past Length: never read

  const std::vector<ShapeCase> Cases = {
    { "well formed", Good, 0, EFI_SUCCESS },
    { "header only", FirmwareCedt ({}), 0, EFI_SUCCESS },
    { "bytes after Length are not read", WithTail, 0, EFI_SUCCESS },
    { "fewer bytes than a header", Truncated (FirmwareCedt ({}), 35), 0, EFI_VOLUME_CORRUPTED },
    { "Length below the header", WithLength (FirmwareCedt ({}), 35), 0, EFI_VOLUME_CORRUPTED },
    { "Length past the bytes given", Good, Good.size () - 1, EFI_VOLUME_CORRUPTED },
    { "another signature", [] { Bytes T = FirmwareCedt ({}); T[0] = 'X'; return T; }(), 0, EFI_VOLUME_CORRUPTED },
    { "subtable of length 0", FirmwareCedt ({ Other (7, 4), [] { Bytes S = Other (7, 4); S[2] = 0; return S; }() }), 0, EFI_VOLUME_CORRUPTED },
    { "subtable of length 3", FirmwareCedt ({ [] { Bytes S = Other (7, 4); S[2] = 3; return S; }() }), 0, EFI_VOLUME_CORRUPTED },
    { "subtable header cut by the end", WithLength (FirmwareCedt ({ Chbs (1), Other (7, 4) }), 36 + 32 + 3), 0, EFI_VOLUME_CORRUPTED },
    { "subtable running 1 byte past the end", WithLength (FirmwareCedt ({ Chbs (1), Other (7, 8) }), 36 + 32 + 7), 0, EFI_VOLUME_CORRUPTED },
    { "subtable ending at the end", WithLength (FirmwareCedt ({ Chbs (1), Other (7, 8) }), 36 + 32 + 8), 0, EFI_SUCCESS },
    { "CHBS of 31 bytes", FirmwareCedt ({ [] { Bytes S = Chbs (1); S.pop_back (); S[2] = 31; return S; }() }), 0, EFI_VOLUME_CORRUPTED },
    { "CFMWS of 35 bytes", FirmwareCedt ({ Other (1, 35) }), 0, EFI_VOLUME_CORRUPTED },
    { "CFMWS of 36 bytes (no target)", FirmwareCedt ({ Other (1, 36) }), 0, EFI_SUCCESS },
    { "CFMWS not ending on a target", FirmwareCedt ({ Other (1, 38) }), 0, EFI_VOLUME_CORRUPTED },
    { "CFMWS of 16 targets", FirmwareCedt ({ Other (1, 36 + 64) }), 0, EFI_SUCCESS },
    { "CFMWS of 17 targets", FirmwareCedt ({ Other (1, 36 + 68) }), 0, EFI_VOLUME_CORRUPTED },
  };

  for (const ShapeCase &C : Cases) {
    SCOPED_TRACE (C.Name);
    const size_t Size = C.Size == 0 ? C.Table.size () : C.Size;
    // Exactly Size bytes on the heap: a read past them is a sanitizer error.
    Bytes Exact (C.Table.begin (), C.Table.begin () + Size);
    EXPECT_EQ (CedtCheck (Exact.data (), Exact.size (), nullptr), C.Status);
    CEDT_SUBTABLE S;
    EFI_STATUS    Find = CedtFindSubtable (Exact.data (), Exact.size (), 9, 0, &S);
    if (C.Status == EFI_SUCCESS) {
      EXPECT_TRUE (Find == EFI_SUCCESS || Find == EFI_NOT_FOUND) << Find;
    } else {
      EXPECT_EQ (Find, EFI_VOLUME_CORRUPTED);
    }
  }
  // Subtables of a type the reader has no rule for are found too.
  CEDT_SUBTABLE S;
  ASSERT_EQ (CedtFindSubtable (Good.data (), Good.size (), 9, 0, &S), EFI_SUCCESS);
  EXPECT_EQ (S.Bytes, Good.data () + 36 + 32 + 40);
  EXPECT_EQ (S.Length, 4);
  EXPECT_EQ (CedtCheck (nullptr, 100, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtFindSubtable (Good.data (), Good.size (), 0, 0, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtFindSubtable (nullptr, 0, 0, 0, &S), EFI_INVALID_PARAMETER);
}

struct WalkStep {
  size_t   Offset;
  uint8_t  Type;
  uint16_t Length;
};

struct WalkCase {
  const char           *Name;
  Bytes                 Table;  // exactly the bytes walked
  EFI_STATUS            Start;  // of CedtWalkStart
  std::vector<WalkStep> Steps;  // each subtable handed out, in order
  EFI_STATUS            End;    // of the step after the last
  size_t                EndAt;  // the walk's Offset then
};

Bytes
WithSubLength (Bytes S, uint16_t Length)
{
  Put (S, kSubLengthAt, Length, 2);
  return S;
}

Bytes
Append (Bytes T, const Bytes &Tail)
{
  T.insert (T.end (), Tail.begin (), Tail.end ());
  return T;
}

// The walk hands out each subtable in table order and stops at the end or
// at the first malformed one, which it names by offset and never steps past.
// The header is not read: the bytes given are the table.
TEST (CedtReaderTest, WalkSteps)
{
  const std::vector<WalkCase> Cases = {
    { "empty table", {}, EFI_VOLUME_CORRUPTED, {}, EFI_VOLUME_CORRUPTED, 0 },
    { "one byte short of a header", Truncated (FirmwareCedt ({}), 35), EFI_VOLUME_CORRUPTED, {}, EFI_VOLUME_CORRUPTED, 0 },
    { "a header only", FirmwareCedt ({}), EFI_SUCCESS, {}, EFI_NOT_FOUND, 36 },
    { "subtable header cut by the end", Append (FirmwareCedt ({ Chbs (1) }), { 7, 0, 4 }), EFI_SUCCESS, { { 36, 0, 32 } }, EFI_VOLUME_CORRUPTED, 68 },
    { "a length of 0", FirmwareCedt ({ Other (7, 4), WithSubLength (Other (7, 4), 0) }), EFI_SUCCESS, { { 36, 7, 4 } }, EFI_VOLUME_CORRUPTED, 40 },
    { "a length of 3", FirmwareCedt ({ WithSubLength (Other (7, 4), 3) }), EFI_SUCCESS, {}, EFI_VOLUME_CORRUPTED, 36 },
    { "a length of 4, the least", FirmwareCedt ({ Other (7, 4) }), EFI_SUCCESS, { { 36, 7, 4 } }, EFI_NOT_FOUND, 40 },
    { "CHBS of 31 bytes", FirmwareCedt ({ Other (7, 4), Other (0, 31) }), EFI_SUCCESS, { { 36, 7, 4 } }, EFI_VOLUME_CORRUPTED, 40 },
    { "CFMWS of 35 bytes", FirmwareCedt ({ Other (1, 35) }), EFI_SUCCESS, {}, EFI_VOLUME_CORRUPTED, 36 },
    { "CFMWS with half a target", FirmwareCedt ({ Other (1, 38) }), EFI_SUCCESS, {}, EFI_VOLUME_CORRUPTED, 36 },
    { "CFMWS of 17 targets", FirmwareCedt ({ Other (1, 36 + 68) }), EFI_SUCCESS, {}, EFI_VOLUME_CORRUPTED, 36 },
    { "a length 1 byte past the end", Truncated (FirmwareCedt ({ Chbs (1), Other (7, 8) }), 36 + 32 + 7), EFI_SUCCESS, { { 36, 0, 32 } }, EFI_VOLUME_CORRUPTED, 68 },
    { "a length ending at the end", Truncated (FirmwareCedt ({ Chbs (1), Other (7, 8) }), 36 + 32 + 8), EFI_SUCCESS, { { 36, 0, 32 }, { 68, 7, 8 } }, EFI_NOT_FOUND, 76 },
    { "an unknown type of an odd length", FirmwareCedt ({ Other (0xC8, 5) }), EFI_SUCCESS, { { 36, 0xC8, 5 } }, EFI_NOT_FOUND, 41 },
    // CHBS, CFMWS of 2 and of 16 targets, CXIMS, RDPAS, then a CHBS again.
    { "a mix in table order", FirmwareCedt ({ Chbs (1), Other (1, 44), Other (2, 16), Other (1, 100), Other (3, 16), Chbs (2) }), EFI_SUCCESS, { { 36, 0, 32 }, { 68, 1, 44 }, { 112, 2, 16 }, { 128, 1, 100 }, { 228, 3, 16 }, { 244, 0, 32 } }, EFI_NOT_FOUND, 276 },
  };

  for (const WalkCase &C : Cases) {
    SCOPED_TRACE (C.Name);
    // Exactly the bytes walked on the heap: a read past them is a sanitizer error.
    std::unique_ptr<uint8_t[]> Exact (new uint8_t[C.Table.size ()]);
    std::copy (C.Table.begin (), C.Table.end (), Exact.get ());
    CEDT_WALK Walk;
    ASSERT_EQ (CedtWalkStart (Exact.get (), C.Table.size (), &Walk), C.Start);
    if (C.Start != EFI_SUCCESS) {
      continue;
    }
    for (const WalkStep &Step : C.Steps) {
      CEDT_SUBTABLE S = { nullptr, 0 };
      ASSERT_EQ (CedtWalkNext (&Walk, &S), EFI_SUCCESS) << "at " << Step.Offset;
      EXPECT_EQ (S.Bytes, Exact.get () + Step.Offset);
      EXPECT_EQ (S.Bytes[0], Step.Type);
      EXPECT_EQ (S.Length, Step.Length);
    }
    // The end, and a walk that stopped stays where it stopped.
    for (int Again = 0; Again < 2; Again++) {
      CEDT_SUBTABLE S = { nullptr, 0 };
      EXPECT_EQ (CedtWalkNext (&Walk, &S), C.End);
      EXPECT_EQ (Walk.Offset, C.EndAt);
      EXPECT_EQ (S.Bytes, nullptr);
    }
  }

  Bytes         Good = FirmwareCedt ({ Chbs (1) });
  CEDT_WALK     Walk;
  CEDT_SUBTABLE S;
  EXPECT_EQ (CedtWalkStart (nullptr, 100, &Walk), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtWalkStart (Good.data (), Good.size (), nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ (CedtWalkStart (Good.data (), Good.size (), &Walk), EFI_SUCCESS);
  EXPECT_EQ (CedtWalkNext (&Walk, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtWalkNext (nullptr, &S), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Walk.Offset, 36u) << "a refused step does not move the walk";
}

// The record copy's size protocol, as GetCfmwsData's: the size needed, one
// byte short, larger and lowered, no buffer; and only a CFMWS is read.
TEST (CedtReaderTest, CfmwsRecordSizes)
{
  Bytes         Table = FirmwareCedt ({ Chbs (1), Other (1, 36 + 8) });
  CEDT_SUBTABLE Cfmws, Chbs0;
  ASSERT_EQ (CedtFindSubtable (Table.data (), Table.size (), 1, 0, &Cfmws), EFI_SUCCESS);
  ASSERT_EQ (CedtFindSubtable (Table.data (), Table.size (), 0, 0, &Chbs0), EFI_SUCCESS);

  Bytes  R (64, 0xEE);
  UINT16 Size = 39;
  EXPECT_EQ (CedtReadCfmws (&Cfmws, &Size, (CXL_CFMWS_DATA *)R.data ()), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ (Size, 40);
  EXPECT_EQ (R, Bytes (64, 0xEE));
  Size = 64;
  EXPECT_EQ (CedtReadCfmws (&Cfmws, &Size, (CXL_CFMWS_DATA *)R.data ()), EFI_SUCCESS);
  EXPECT_EQ (Size, 40);
  EXPECT_EQ (Bytes (R.begin (), R.begin () + 18), Bytes (Table.begin () + 68 + 8, Table.begin () + 68 + 26));
  EXPECT_EQ (Bytes (R.begin () + 18, R.begin () + 20), Bytes (2, 0xEE)) << "reserved";
  EXPECT_EQ (Bytes (R.begin () + 20, R.begin () + 36), Bytes (Table.begin () + 68 + 28, Table.begin () + 68 + 44));
  EXPECT_EQ (Bytes (R.begin () + 36, R.end ()), Bytes (28, 0xEE)) << "past the targets";
  Size = 64;
  EXPECT_EQ (CedtReadCfmws (&Cfmws, &Size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Size, 40);
  EXPECT_EQ (CedtReadCfmws (&Chbs0, &Size, (CXL_CFMWS_DATA *)R.data ()), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtReadCfmws (nullptr, &Size, (CXL_CFMWS_DATA *)R.data ()), EFI_INVALID_PARAMETER);
  EXPECT_EQ (CedtReadCfmws (&Cfmws, nullptr, (CXL_CFMWS_DATA *)R.data ()), EFI_INVALID_PARAMETER);
}

}  // namespace
