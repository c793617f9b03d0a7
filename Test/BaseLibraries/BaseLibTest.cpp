/** @file
  BaseLib's arithmetic, GUID and string helpers, and the memory routines,
  on unaligned data where it matters.
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CxlTestSupport.h"

extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
}

namespace {

// Shifts by 0..63 work; a shift of 64 or more asserts and yields 0.
TEST (BaseLibTest, Shifts)
{
  Emu::EmuMachine Machine;
  EXPECT_EQ (LShiftU64 (0xFFFFFFFF, 28), 0x0FFFFFFFF0000000ull);
  EXPECT_EQ (LShiftU64 (1, 63), 0x8000000000000000ull);
  EXPECT_EQ (RShiftU64 (0x8000000000000000ull, 63), 1u);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
  EXPECT_EQ (LShiftU64 (1, 64), 0u);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 1u);
}

// GUIDs compare over all 16 bytes at any alignment.
TEST (BaseLibTest, CompareGuidUnaligned)
{
  EFI_GUID Guid = Emu::MakeGuid (0x58F943E7, 0xBB51, 0x445F, { 0xB9, 0x81, 0xF8, 0xBE, 0xBB, 0x0A, 0x30, 0x1B });
  uint8_t  Bytes[17 + 16];
  std::memcpy (Bytes + 1, &Guid, 16);
  EXPECT_TRUE (CompareGuid (&Guid, (const GUID *)(Bytes + 1)));
  for (size_t Byte = 0; Byte < 16; Byte++) {
    std::memcpy (Bytes + 17, &Guid, 16);
    Bytes[17 + Byte] ^= 0x01;
    EXPECT_FALSE (CompareGuid (&Guid, (const GUID *)(Bytes + 17))) << "byte " << Byte;
  }
}

// The 8-bit sum wraps, and the checksum is the byte that brings a buffer's
// sum to 0, at any alignment; an empty buffer sums to 0.
TEST (BaseLibTest, Sum8AndCheckSum8)
{
  struct Case {
    std::vector<uint8_t> Bytes;
    uint8_t              Sum;
    uint8_t              CheckSum;
  };
  const Case Cases[] = {
    { {}, 0x00, 0x00 },
    { { 0x01 }, 0x01, 0xFF },
    { { 0x80, 0x80 }, 0x00, 0x00 },
    { { 0xFF, 0xFF, 0x03 }, 0x01, 0xFF },
    { { 0x43, 0x45, 0x44, 0x54, 0x24 }, 0x44, 0xBC },
  };
  for (const Case &C : Cases) {
    std::vector<uint8_t> Odd (C.Bytes.size () + 1);
    std::copy (C.Bytes.begin (), C.Bytes.end (), Odd.begin () + 1);
    EXPECT_EQ (CalculateSum8 (Odd.data () + 1, C.Bytes.size ()), C.Sum);
    EXPECT_EQ (CalculateCheckSum8 (Odd.data () + 1, C.Bytes.size ()), C.CheckSum);
    Odd.push_back (C.CheckSum);
    EXPECT_EQ (CalculateSum8 (Odd.data () + 1, C.Bytes.size () + 1), 0);
  }
}

// Unaligned reads and writes are little-endian and touch only their bytes.
TEST (BaseLibTest, UnalignedAccess)
{
  uint8_t Bytes[12] = {};
  WriteUnaligned64 ((UINT64 *)(Bytes + 1), 0x0807060504030201ull);
  WriteUnaligned16 ((UINT16 *)(Bytes + 9), 0x0B0A);
  EXPECT_EQ (Bytes[0], 0);
  EXPECT_EQ (Bytes[11], 0);
  EXPECT_EQ (ReadUnaligned32 ((const UINT32 *)(Bytes + 3)), 0x06050403u);
  EXPECT_EQ (ReadUnaligned64 ((const UINT64 *)(Bytes + 1)), 0x0807060504030201ull);
  EXPECT_EQ (ReadUnaligned16 ((const UINT16 *)(Bytes + 9)), 0x0B0A);
}

// CopyMem handles overlap in both directions; ZeroMem and CompareMem as named.
TEST (BaseLibTest, MemoryRoutines)
{
  std::vector<uint8_t> Buffer = { 1, 2, 3, 4, 5, 6, 7, 8 };
  CopyMem (Buffer.data () + 2, Buffer.data (), 5);
  EXPECT_EQ (Buffer, (std::vector<uint8_t>{ 1, 2, 1, 2, 3, 4, 5, 8 }));
  CopyMem (Buffer.data (), Buffer.data () + 3, 5);
  EXPECT_EQ (Buffer, (std::vector<uint8_t>{ 2, 3, 4, 5, 8, 4, 5, 8 }));
  ZeroMem (Buffer.data () + 1, 2);
  EXPECT_EQ (Buffer[0], 2);
  EXPECT_EQ (Buffer[1], 0);
  EXPECT_EQ (Buffer[3], 5);
  uint8_t A[] = { 1, 2, 3 }, B[] = { 1, 2, 5 };
  EXPECT_EQ (CompareMem (A, B, 2), 0);
  EXPECT_LT (CompareMem (A, B, 3), 0);
  EXPECT_EQ (AsciiStrLen ("CxlPlatformDevice"), 17u);
}

}  // namespace

namespace {

// CopyMem matches memmove for every length up to 40 at every relative
// offset of -9..9 (overlapping both ways) and any alignment; SetMem fills
// exactly its range.
TEST (BaseLibTest, CopyAndFillAgainstReference)
{
  for (size_t Length = 0; Length <= 40; Length++) {
    for (int Shift = -9; Shift <= 9; Shift++) {
      std::vector<uint8_t> Ours (80), Reference (80);
      for (size_t Index = 0; Index < Ours.size (); Index++) {
        Ours[Index] = Reference[Index] = (uint8_t)(Index * 13 + 1);
      }
      size_t From = 20 + (Length % 3);
      CopyMem (Ours.data () + From + Shift, Ours.data () + From, Length);
      std::memmove (Reference.data () + From + Shift, Reference.data () + From, Length);
      ASSERT_EQ (Ours, Reference) << "length " << Length << " shift " << Shift;
    }

    std::vector<uint8_t> Filled (60, 0x11);
    SetMem (Filled.data () + 3, Length, 0xA7);
    for (size_t Index = 0; Index < Filled.size (); Index++) {
      ASSERT_EQ (Filled[Index], ((Index >= 3) && (Index < 3 + Length)) ? 0xA7 : 0x11) << "length " << Length;
    }
  }
}

}  // namespace
