/** @file
  Checks each GUID the image links, byte for byte in the UEFI layout, against
  the value the platform defines, and that no two share a value.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "ImageGuids.h"

namespace {

// "AABBCCDD-EEFF-GGHH-IIJJ-KKLLMMNNOOPP" in the UEFI layout: the first three
// fields little-endian, the last eight bytes in order.
bool
ParseRegistryGuid (const char *Text, EFI_GUID *Guid)
{
  unsigned int D1, D2, D3, B[8];
  char         End;
  if (std::sscanf (Text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &D1, &D2, &D3, &B[0], &B[1], &B[2], &B[3], &B[4], &B[5], &B[6], &B[7], &End) != 11 || std::strlen (Text) != 36)
  {
    return false;
  }
  uint8_t Bytes[16] = {
    uint8_t (D1),
    uint8_t (D1 >> 8),
    uint8_t (D1 >> 16),
    uint8_t (D1 >> 24),
    uint8_t (D2),
    uint8_t (D2 >> 8),
    uint8_t (D3),
    uint8_t (D3 >> 8),
  };
  for (int Index = 0; Index < 8; Index++) {
    Bytes[8 + Index] = uint8_t (B[Index]);
  }
  static_assert (sizeof (EFI_GUID) == sizeof (Bytes), "EFI_GUID is 16 bytes");
  std::memcpy (Guid, Bytes, sizeof (Bytes));
  return true;
}

class ImageGuidTest : public ::testing::TestWithParam<IMAGE_GUID_ROW> {};

// The linked definition holds the platform's value.
TEST_P (ImageGuidTest, LinkedValueIsThePlatformValue)
{
  const IMAGE_GUID_ROW &Row = GetParam ();
  EFI_GUID              Expected;
  ASSERT_TRUE (ParseRegistryGuid (Row.Expected, &Expected)) << Row.Expected;
  EXPECT_EQ (std::memcmp (Row.Linked, &Expected, sizeof (EFI_GUID)), 0) << Row.Name;
}

INSTANTIATE_TEST_SUITE_P (
  Rows,
  ImageGuidTest,
  ::testing::ValuesIn (gImageGuidRows, gImageGuidRows + gImageGuidRowCount),
  [] (const ::testing::TestParamInfo<IMAGE_GUID_ROW> &Info) { return std::string (Info.param.Name); }
);

// The parser itself: the layout of one known value, and malformed text refused.
TEST (ImageGuidParse, RegistryFormToUefiLayout)
{
  EFI_GUID      Guid;
  const uint8_t Bytes[16] = { 0xE7, 0x43, 0xF9, 0x58, 0x51, 0xBB, 0x5F, 0x44,
                              0xB9, 0x81, 0xF8, 0xBE, 0xBB, 0x0A, 0x30, 0x1B };
  ASSERT_TRUE (ParseRegistryGuid ("58F943E7-BB51-445F-B981-F8BEBB0A301B", &Guid));
  EXPECT_EQ (std::memcmp (&Guid, Bytes, sizeof (Bytes)), 0);
  for (const char *Bad : { "58F943E7-BB51-445F-B981-F8BEBB0A301", "58F943E7-BB51-445F-B981-F8BEBB0A301BX",
                           "58F943E7BB51-445F-B981-F8BEBB0A301B", "" }) {
    EXPECT_FALSE (ParseRegistryGuid (Bad, &Guid)) << Bad;
  }
}

// No two GUIDs of the image share a value, and each name is in the table once.
TEST (ImageGuidTable, ValuesAndNamesAreDistinct)
{
  std::set<std::string> Names, Values;
  for (std::size_t Index = 0; Index < gImageGuidRowCount; Index++) {
    EXPECT_TRUE (Names.insert (gImageGuidRows[Index].Name).second) << gImageGuidRows[Index].Name;
    EXPECT_TRUE (Values.insert (std::string ((const char *)gImageGuidRows[Index].Linked, sizeof (EFI_GUID))).second)
      << gImageGuidRows[Index].Name;
  }
}

}  // namespace
