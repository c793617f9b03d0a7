/** @file
  The kernel's device path and command line: the bytes the firmware gets,
  and every refusal at its edge.
**/
#include "ConsumerApp.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A volume as OVMF names QEMU's virtual FAT disk: PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,…).
const std::vector<uint8_t> kVolume = CxlHarness::FromHex (
  "02010c00d041030a00000000"  // ACPI PNP0A03, UID 0
  "01010600021f"              // PCI device 0x1f function 2
  "03120a000000ffff0000"      // SATA port 0
  "04012a0001000000"          // hard drive, partition 1 ...
  "3f00000000000000c0f70f0000000000"
  "be1a0000000000000000000000000000"
  "0101"
);
// Type 0x7F, subtype 0xFF, then the length 4 with its low byte first. It is kept apart from
// kVolume because the measured size leaves the end node out.
const std::vector<uint8_t> kEnd = { 0x7F, 0xFF, 0x04, 0x00 };

// A is a copy, so appending to it leaves the shared kVolume as it was.
std::vector<uint8_t>
Cat (std::vector<uint8_t> A, const std::vector<uint8_t> &B)
{
  A.insert (A.end (), B.begin (), B.end ());
  return A;
}

TEST (KernelLoadPath, VolumePathThenFileNodeThenEnd)
{
  std::vector<uint8_t> Volume = Cat (kVolume, kEnd);
  // Starts at a wrong value, so the check below passes only if the call stores the size.
  UINTN                Bytes  = 99;
  ASSERT_EQ (MeasureDevicePath (Volume.data (), &Bytes), nullptr);
  EXPECT_EQ (Bytes, kVolume.size ());

  const CHAR16 *File = (const CHAR16 *)u"\\EFI\\LINUX\\VMLINUZ";
  // The name has 18 characters; with its NUL that is 19 CHAR16s, or 38 bytes, after a 4-byte node
  // header. With the volume's 70 bytes and the end node the path takes 116.
  ASSERT_EQ (KernelPathSize (Bytes, File), kVolume.size () + 4 + 38 + 4);
  // Filled with 0xCC so that a byte BuildKernelPath leaves unwritten shows in the comparison.
  std::vector<uint8_t> Path (KernelPathSize (Bytes, File), 0xCC);
  BuildKernelPath (Volume.data (), Bytes, File, Path.data ());

  // A media node (4) of subtype file path (4), whose length 42 counts its own header.
  std::vector<uint8_t> Node = { 0x04, 0x04, 42, 0 };
  for (char C : std::string ("\\EFI\\LINUX\\VMLINUZ")) {
    Node.push_back (uint8_t (C));
    Node.push_back (0);
  }
  Node.push_back (0);
  Node.push_back (0);
  EXPECT_EQ (CxlHarness::ToHex (Path), CxlHarness::ToHex (Cat (Cat (kVolume, Node), kEnd)));
}

// Size 0 is a valid answer here, while a refusal also stores 0: only the returned message tells
// the two apart.
TEST (KernelLoadPath, AnEmptyVolumePathIsTheEndNodeAlone)
{
  UINTN Bytes = 99;
  ASSERT_EQ (MeasureDevicePath (kEnd.data (), &Bytes), nullptr);
  EXPECT_EQ (Bytes, 0u);
}

struct PathCase {
  const char *Name;
  std::string Hex;  ///< the path's bytes; the test adds 1024 bytes of zeros after them
  const char *Problem;
};

class RefusedPath : public ::testing::TestWithParam<PathCase> {};

TEST_P (RefusedPath, SaysWhy)
{
  std::vector<uint8_t> Path = CxlHarness::FromHex (GetParam ().Hex);
  // The zeros keep a walk that runs past the row's bytes inside the block, up to the 1024-byte
  // limit.
  Path.resize (Path.size () + 1024, 0);
  UINTN        Bytes   = 99;
  // The padding makes Path non-empty even for an empty row, so that row has to pass the null
  // pointer explicitly.
  const CHAR8 *Problem = MeasureDevicePath (GetParam ().Hex.empty () ? nullptr : Path.data (), &Bytes);
  ASSERT_NE (Problem, nullptr);
  EXPECT_STREQ (Problem, GetParam ().Problem);
  EXPECT_EQ (Bytes, 0u);
}

// An end node of another instance (0x7F 0x01) does not end the whole path.
std::string
Nodes (std::size_t Count, const std::string &Node)
{
  std::string All;
  for (std::size_t I = 0; I < Count; I++) {
    All += Node;
  }
  return All;
}

// A node of length 0 would never move the walk forward, and one of length 3 would end inside its
// own header. In EndPastTheLimit 256 nodes of 4 bytes fill the 1024 exactly, so the end node
// starts just outside.
INSTANTIATE_TEST_SUITE_P (
  KernelLoadPath,
  RefusedPath,
  ::testing::Values (
    PathCase{ "NoPath", "", "the boot volume has no device path" },
    PathCase{ "NodeOfLengthZero", "01010000", "the boot volume's device path has a node shorter than its header" },
    PathCase{ "NodeOfLengthThree", "0101030000", "the boot volume's device path has a node shorter than its header" },
    PathCase{ "InstanceEndsOnly", Nodes (300, "7f010400"), "the boot volume's device path has no end within 1024 bytes" },
    PathCase{ "EndPastTheLimit", Nodes (255, "7f010400") + "7f010400" + "7fff0400", "the boot volume's device path has no end within 1024 bytes" }
  ),
  [] (const ::testing::TestParamInfo<PathCase> &Info) { return std::string (Info.param.Name); }
);

TEST (KernelLoadPath, EndJustInsideTheLimit)
{
  // 255 four-byte nodes and the end node: the end's header is bytes 1020..1023.
  std::vector<uint8_t> Path  = CxlHarness::FromHex (Nodes (255, "7f010400") + "7fff0400");
  UINTN                Bytes = 0;
  // Nothing is padded here: the block is exactly 1024 bytes, and the walk must stop at its last
  // node.
  ASSERT_EQ (MeasureDevicePath (Path.data (), &Bytes), nullptr);
  EXPECT_EQ (Bytes, 1020u);
}

TEST (KernelCommandLine, WidenedWithItsTerminator)
{
  std::string Text = "console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG";
  CHAR16      Wide[256];
  ASSERT_EQ (WidenCommandLine ((const UINT8 *)Text.data (), Text.size (), Wide), nullptr);
  for (std::size_t I = 0; I < Text.size (); I++) {
    ASSERT_EQ (Wide[I], CHAR16 (Text[I])) << I;
  }
  EXPECT_EQ (Wide[Text.size ()], 0);
}

TEST (KernelCommandLine, RefusedAtItsEdges)
{
  // Longer than the 256 elements that the longest accepted line needs with its NUL, so a missed
  // length check at 256 characters would still write inside the array.
  CHAR16      Wide[300];
  std::string Longest (255, 'x');
  EXPECT_EQ (WidenCommandLine ((const UINT8 *)Longest.data (), 255, Wide), nullptr);
  EXPECT_EQ (Wide[255], 0);
  std::string TooLong (256, 'x');
  EXPECT_STREQ (WidenCommandLine ((const UINT8 *)TooLong.data (), 256, Wide), "the kernel command line must have 1 to 255 characters");
  EXPECT_STREQ (WidenCommandLine ((const UINT8 *)"", 0, Wide), "the kernel command line must have 1 to 255 characters");
  // 0x1F and 0x7F lie just outside the printable range 0x20 to 0x7E, and 0xC3 has the top bit set.
  // The length is passed separately, so a 0x00 within it is a bad character, not an end.
  for (uint8_t Bad : { uint8_t (0x00), uint8_t (0x0A), uint8_t (0x1F), uint8_t (0x7F), uint8_t (0xC3) }) {
    // The bad byte sits between two good ones, so checking only the first or last character would
    // miss it.
    UINT8 Text[3] = { 'a', Bad, 'b' };
    EXPECT_STREQ (WidenCommandLine (Text, 3, Wide), "the kernel command line has a character that is not printable ASCII") << int (Bad);
  }
}

}  // namespace
