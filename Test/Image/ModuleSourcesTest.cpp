/** @file
  Checks that the firmware build compiles exactly what the INFs list: reads
  every INF in the tree and the manifest the firmware build writes
  (<INF>\t<SOURCE|GENERATED>\t<file>: a source relative to the INF's directory,
  a generated file relative to the tree's root).
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef CXL_REPO_ROOT
#error "CXL_REPO_ROOT names the source tree"
#endif
#ifndef CXL_MANIFEST_PATH
#error "CXL_MANIFEST_PATH names the firmware build's module-sources.txt"
#endif

namespace fs = std::filesystem;

namespace {

const char DriverInf[] = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf";

std::string
Trim (const std::string &Text)
{
  std::size_t First = Text.find_first_not_of (" \t\r\n");
  if (First == std::string::npos) {
    return "";
  }
  std::size_t Last = Text.find_last_not_of (" \t\r\n");
  return Text.substr (First, Last - First + 1);
}

std::string
Lower (std::string Text)
{
  std::transform (Text.begin (), Text.end (), Text.begin (), [] (unsigned char C) { return char (std::tolower (C)); });
  return Text;
}

bool
IsCompiled (const std::string &File)
{
  std::string Ext = Lower (fs::path (File).extension ().string ());
  return (Ext == ".c") || (Ext == ".cpp");
}

struct Inf {
  std::set<std::string>              Sources;  // relative to the INF's directory
  std::map<std::string, std::string> Defines;
};

// Only the sections an X64 build compiles from; a header may join several with commas.
bool
IsX64SourcesSection (const std::string &Header)
{
  std::stringstream Names (Header);
  std::string       Name;
  while (std::getline (Names, Name, ',')) {
    std::string N = Lower (Trim (Name));
    if ((N == "sources") || (N == "sources.x64") || (N == "sources.common")) {
      return true;
    }
  }
  return false;
}

Inf
ParseInf (const fs::path &Path)
{
  Inf           Result;
  std::ifstream File (Path);
  std::string   Line;
  std::string   Section;
  while (std::getline (File, Line)) {
    Line = Trim (Line.substr (0, Line.find ('#')));
    if (Line.empty ()) {
      continue;
    }
    if (Line.front () == '[') {
      Section = Line.substr (1, Line.find (']') - 1);
      continue;
    }
    if (IsX64SourcesSection (Section)) {
      // "File | Family" limits a file to one tool chain family; the file is still listed.
      std::string Name = Trim (Line.substr (0, Line.find ('|')));
      std::replace (Name.begin (), Name.end (), '\\', '/');
      Result.Sources.insert (Name);
    } else if (Lower (Trim (Section)) == "defines") {
      std::size_t Equals = Line.find ('=');
      if (Equals != std::string::npos) {
        Result.Defines[Trim (Line.substr (0, Equals))] = Trim (Line.substr (Equals + 1));
      }
    }
  }
  return Result;
}

// Directories that hold build output or host-only code, not module INFs.
bool
IsSkippedDir (const fs::path &Dir, const fs::path &Root)
{
  std::string Name = Dir.filename ().string ();
  if (Name.empty () || (Name[0] == '.') || (Name.rfind ("build", 0) == 0)) {
    return true;
  }
  if (fs::exists (Dir / "CMakeCache.txt")) {
    return true;
  }
  // CxlQemuPkg is built by EDK II alone, into the QEMU platform (its boot test checks it).
  return (Dir.parent_path () == Root) && ((Name == "Test") || (Name == "Emulator") || (Name == "CxlQemuPkg"));
}

struct ManifestEntry {
  std::string Inf;
  std::string Kind;
  std::string File;
};

class ModuleSourcesTest : public ::testing::Test {
 protected:
  static fs::path                   Root;
  static std::map<std::string, Inf> Infs;  // keyed by path relative to Root
  static std::vector<ManifestEntry> Manifest;
  static std::vector<std::string>   BadLines;

  static void SetUpTestSuite ()
  {
    Root = fs::weakly_canonical (CXL_REPO_ROOT);
    for (auto It = fs::recursive_directory_iterator (Root); It != fs::recursive_directory_iterator (); ++It) {
      if (It->is_directory () && IsSkippedDir (It->path (), Root)) {
        It.disable_recursion_pending ();
      } else if (It->is_regular_file () && (Lower (It->path ().extension ().string ()) == ".inf")) {
        Infs[fs::relative (It->path (), Root).generic_string ()] = ParseInf (It->path ());
      }
    }

    std::ifstream File (CXL_MANIFEST_PATH);
    std::string   Line;
    while (std::getline (File, Line)) {
      if (Trim (Line).empty ()) {
        continue;
      }
      std::stringstream Fields (Line);
      ManifestEntry     Entry;
      std::string       Extra;
      if (!std::getline (Fields, Entry.Inf, '\t') || !std::getline (Fields, Entry.Kind, '\t') || !std::getline (Fields, Entry.File, '\t') || std::getline (Fields, Extra, '\t') || ((Entry.Kind != "SOURCE") && (Entry.Kind != "GENERATED")))
      {
        BadLines.push_back (Line);
        continue;
      }
      Manifest.push_back (Entry);
    }
  }

  static fs::path InfDir (const std::string &InfPath)
  {
    return (Root / InfPath).parent_path ();
  }
};

fs::path                   ModuleSourcesTest::Root;
std::map<std::string, Inf> ModuleSourcesTest::Infs;
std::vector<ManifestEntry> ModuleSourcesTest::Manifest;
std::vector<std::string>   ModuleSourcesTest::BadLines;

// The manifest is non-empty and every line has the three fields with a known kind.
TEST_F (ModuleSourcesTest, ManifestLinesAreWellFormed)
{
  EXPECT_FALSE (Manifest.empty ()) << "empty or missing: " << CXL_MANIFEST_PATH;
  for (const auto &Line : BadLines) {
    ADD_FAILURE () << "malformed manifest line: " << Line;
  }
}

// Every file an INF lists exists beside the INF.
TEST_F (ModuleSourcesTest, EveryListedFileExists)
{
  ASSERT_FALSE (Infs.empty ());
  for (const auto &[Path, Module] : Infs) {
    for (const auto &Source : Module.Sources) {
      EXPECT_TRUE (fs::is_regular_file (InfDir (Path) / Source)) << Path << " lists missing " << Source;
    }
  }
}

// For each built INF, the compiled sources are exactly the C and C++ files the INF lists.
TEST_F (ModuleSourcesTest, BuiltSourcesMatchTheInf)
{
  std::map<std::string, std::set<std::string>> Built;
  for (const auto &Entry : Manifest) {
    if ((Entry.Kind == "SOURCE") && IsCompiled (Entry.File)) {
      Built[Entry.Inf].insert (Entry.File);
    } else {
      Built[Entry.Inf];
    }
  }
  for (const auto &[Path, Files] : Built) {
    auto Found = Infs.find (Path);
    if (Found == Infs.end ()) {
      ADD_FAILURE () << "manifest names an INF not in the tree: " << Path;
      continue;
    }
    std::set<std::string> Listed;
    for (const auto &Source : Found->second.Sources) {
      if (IsCompiled (Source)) {
        Listed.insert (Source);
      }
    }
    EXPECT_EQ (Files, Listed) << Path;
  }
}

// Every INF that lists a C or C++ file is built into the image.
TEST_F (ModuleSourcesTest, EveryInfWithCodeIsBuilt)
{
  std::set<std::string> Built;
  for (const auto &Entry : Manifest) {
    Built.insert (Entry.Inf);
  }
  for (const auto &[Path, Module] : Infs) {
    bool HasCode = std::any_of (Module.Sources.begin (), Module.Sources.end (), IsCompiled);
    if (HasCode) {
      EXPECT_TRUE (Built.count (Path) != 0) << Path << " is not built";
    }
  }
}

// Generated files stand in for build-tool output: they exist, and no INF lists them.
TEST_F (ModuleSourcesTest, GeneratedFilesExistAndAreUnlisted)
{
  std::set<fs::path> Listed;
  for (const auto &[Path, Module] : Infs) {
    for (const auto &Source : Module.Sources) {
      Listed.insert (fs::weakly_canonical (InfDir (Path) / Source));
    }
  }
  for (const auto &Entry : Manifest) {
    if (Entry.Kind != "GENERATED") {
      continue;
    }
    fs::path File = fs::weakly_canonical (Root / Entry.File);
    EXPECT_TRUE (fs::is_regular_file (File)) << Entry.Inf << ": " << Entry.File << " is missing";
    EXPECT_EQ (Listed.count (File), 0u) << Entry.Inf << ": " << Entry.File << " is listed by an INF";
  }
}

// The driver INF declares a DXE driver with the module's entry point.
TEST_F (ModuleSourcesTest, DriverInfDefines)
{
  auto Found = Infs.find (DriverInf);
  ASSERT_NE (Found, Infs.end ()) << DriverInf;
  const struct {
    const char *Key;
    const char *Value;
  } Cases[] = {
    { "ENTRY_POINT", "InitializeCxlPlatformDevice" },
    { "MODULE_TYPE", "DXE_DRIVER" },
  };
  for (const auto &Case : Cases) {
    auto Define = Found->second.Defines.find (Case.Key);
    ASSERT_NE (Define, Found->second.Defines.end ()) << Case.Key;
    EXPECT_EQ (Define->second, Case.Value) << Case.Key;
  }
}

}  // namespace
