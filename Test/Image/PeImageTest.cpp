/** @file
  Reads the built driver image as a UEFI loader would and checks the header
  fields that decide whether it loads: machine, PE32+, subsystem, relocations,
  no imports, no TLS, and an entry point in code.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef CXL_IMAGE_PATH
#error "CXL_IMAGE_PATH names the image under test"
#endif

namespace {

// Data directory indexes of the optional header.
enum : unsigned {
  DirImport      = 1,
  DirBaseReloc   = 5,
  DirTls         = 9,
  DirIat         = 12,
  DirDelayImport = 13,
};

struct Section {
  std::string   Name;
  std::uint32_t VirtualSize;
  std::uint32_t VirtualAddress;
  std::uint32_t RawSize;
  std::uint32_t RawOffset;
};

struct Directory {
  std::uint32_t Rva;
  std::uint32_t Size;
};

struct PeImage {
  std::vector<std::uint8_t> Bytes;
  bool                      Valid = false;
  std::string               Error;
  std::uint16_t             Machine       = 0;
  std::uint16_t             OptionalMagic = 0;
  std::uint16_t             Subsystem     = 0;
  std::uint32_t             EntryPoint    = 0;
  std::vector<Directory>    Directories;
  std::vector<Section>      Sections;

  // Little-endian reads; Ok drops to false on any read past the end.
  bool Ok = true;

  std::uint64_t Read (std::size_t Offset, unsigned Width)
  {
    if ((Offset > Bytes.size ()) || (Width > Bytes.size () - Offset)) {
      Ok = false;
      return 0;
    }
    std::uint64_t Value = 0;
    for (unsigned Index = 0; Index < Width; Index++) {
      Value |= std::uint64_t (Bytes[Offset + Index]) << (8 * Index);
    }
    return Value;
  }

  std::uint16_t U16 (std::size_t Offset) { return std::uint16_t (Read (Offset, 2)); }
  std::uint32_t U32 (std::size_t Offset) { return std::uint32_t (Read (Offset, 4)); }

  const Section *Find (const std::string &Name) const
  {
    for (const auto &S : Sections) {
      if (S.Name == Name) {
        return &S;
      }
    }
    return nullptr;
  }

  const Section *Containing (std::uint32_t Rva) const
  {
    for (const auto &S : Sections) {
      if ((Rva >= S.VirtualAddress) && (Rva - S.VirtualAddress < S.VirtualSize)) {
        return &S;
      }
    }
    return nullptr;
  }

  // File offset of an RVA, or SIZE_MAX when no section's raw data holds it.
  std::size_t FileOffset (std::uint32_t Rva) const
  {
    const Section *S = Containing (Rva);
    if ((S == nullptr) || (Rva - S->VirtualAddress >= S->RawSize)) {
      return SIZE_MAX;
    }
    return std::size_t (S->RawOffset) + (Rva - S->VirtualAddress);
  }

  void Parse ()
  {
    if ((Bytes.size () < 0x40) || (Bytes[0] != 'M') || (Bytes[1] != 'Z')) {
      Error = "no DOS header";
      return;
    }
    std::size_t Pe = U32 (0x3C);
    if (!Ok || (Read (Pe, 4) != 0x00004550)) {
      Error = "no PE signature";
      return;
    }
    std::size_t Coff           = Pe + 4;
    Machine                    = U16 (Coff);
    std::uint16_t SectionCount = U16 (Coff + 2);
    std::uint16_t OptionalSize = U16 (Coff + 16);
    std::size_t   Optional     = Coff + 20;
    OptionalMagic              = U16 (Optional);
    if (OptionalMagic != 0x20B) {
      Error = "optional header is not PE32+";
      Valid = Ok;
      return;
    }
    EntryPoint                   = U32 (Optional + 16);
    Subsystem                    = U16 (Optional + 68);
    std::uint32_t DirectoryCount = U32 (Optional + 108);
    if (112 + std::size_t (DirectoryCount) * 8 > OptionalSize) {
      Error = "data directories overrun the optional header";
      return;
    }
    for (std::uint32_t Index = 0; Index < DirectoryCount; Index++) {
      Directories.push_back ({ U32 (Optional + 112 + Index * 8), U32 (Optional + 116 + Index * 8) });
    }
    std::size_t Table = Optional + OptionalSize;
    for (std::uint16_t Index = 0; Index < SectionCount; Index++) {
      std::size_t Header = Table + std::size_t (Index) * 40;
      if (Header + 40 > Bytes.size ()) {
        Error = "section table overruns the file";
        return;
      }
      char Name[9] = {};
      std::memcpy (Name, &Bytes[Header], 8);
      Sections.push_back ({ Name, U32 (Header + 8), U32 (Header + 12), U32 (Header + 16), U32 (Header + 20) });
    }
    Valid = Ok;
    if (!Ok) {
      Error = "header read past the end of the file";
    }
  }

  Directory Dir (unsigned Index) const
  {
    return Index < Directories.size () ? Directories[Index] : Directory{ 0, 0 };
  }
};

class PeImageTest : public ::testing::Test {
 protected:
  static PeImage Image;

  static void SetUpTestSuite ()
  {
    std::ifstream File (CXL_IMAGE_PATH, std::ios::binary);
    Image.Bytes.assign (std::istreambuf_iterator<char> (File), std::istreambuf_iterator<char> ());
    Image.Parse ();
  }

  void SetUp () override
  {
    ASSERT_FALSE (Image.Bytes.empty ()) << "cannot read " << CXL_IMAGE_PATH;
    ASSERT_TRUE (Image.Valid) << CXL_IMAGE_PATH << ": " << Image.Error;
  }
};

PeImage PeImageTest::Image;

// Machine, optional header kind and subsystem are those of an x64 boot-service driver.
TEST_F (PeImageTest, HeaderFieldsNameAnX64BootServiceDriver)
{
  const struct {
    const char   *Field;
    std::uint32_t Actual;
    std::uint32_t Expected;
  } Cases[] = {
    { "Machine", Image.Machine, 0x8664 },
    { "OptionalHeader.Magic", Image.OptionalMagic, 0x20B },
    { "Subsystem", Image.Subsystem, 11 },
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ (Case.Actual, Case.Expected) << Case.Field;
  }
}

// The image can be loaded anywhere: it has a .reloc section holding a non-empty base relocation directory.
TEST_F (PeImageTest, CarriesBaseRelocations)
{
  const Section *Reloc = Image.Find (".reloc");
  ASSERT_NE (Reloc, nullptr);
  Directory Dir = Image.Dir (DirBaseReloc);
  EXPECT_GT (Dir.Size, 0u);
  EXPECT_EQ (Image.Containing (Dir.Rva), Reloc);
}

// Every base relocation is a 64-bit fixup or padding, the kinds an x64 loader applies.
TEST_F (PeImageTest, RelocationsAreDir64OrPadding)
{
  Directory   Dir    = Image.Dir (DirBaseReloc);
  std::size_t Offset = Image.FileOffset (Dir.Rva);
  ASSERT_NE (Offset, SIZE_MAX);
  ASSERT_LE (Offset + Dir.Size, Image.Bytes.size ());
  std::size_t End    = Offset + Dir.Size;
  unsigned    Fixups = 0;
  while (Offset + 8 <= End) {
    std::uint32_t BlockSize = Image.U32 (Offset + 4);
    ASSERT_GE (BlockSize, 8u);
    ASSERT_LE (Offset + BlockSize, End);
    for (std::size_t Entry = Offset + 8; Entry + 2 <= Offset + BlockSize; Entry += 2) {
      unsigned Type = Image.U16 (Entry) >> 12;
      EXPECT_TRUE ((Type == 10) || (Type == 0)) << "relocation type " << Type;
      Fixups += (Type == 10);
    }
    Offset += BlockSize;
  }
  EXPECT_GT (Fixups, 0u);
}

// A driver has nothing to import from and no thread-local data: those directories are empty.
TEST_F (PeImageTest, ImportAndTlsDirectoriesAreEmpty)
{
  const struct {
    const char *Name;
    unsigned    Index;
  } Cases[] = {
    { "import", DirImport },
    { "IAT", DirIat },
    { "delay import", DirDelayImport },
    { "TLS", DirTls },
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ (Image.Dir (Case.Index).Size, 0u) << Case.Name;
  }
  EXPECT_EQ (Image.Find (".idata"), nullptr);
  EXPECT_EQ (Image.Find (".tls"), nullptr);
}

// The entry point is set and lies inside .text.
TEST_F (PeImageTest, EntryPointIsInText)
{
  const Section *Text = Image.Find (".text");
  ASSERT_NE (Text, nullptr);
  EXPECT_NE (Image.EntryPoint, 0u);
  EXPECT_EQ (Image.Containing (Image.EntryPoint), Text);
}

}  // namespace
