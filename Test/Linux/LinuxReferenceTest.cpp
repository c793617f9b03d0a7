/** @file
  Linux as the reference reader: boots the reference topology once with
  QEMU's own CEDT, then checks Linux's root decoders and "CXL Window" lines
  against what the topology implies, and the raw CEDT it read, through the
  platform's CEDT reader, against the decoders. The topology is a
  description's "cxl" key, read by the same reader that gave QEMU its
  arguments.
**/
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LinuxDecoderView.h"
#include "TestBytes.h"
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <Library/CedtBuilderLib.h>
#include "Description/PlatformDescription.h"


namespace {

using nlohmann::json;

// Where QEMU 7.2 puts the first fixed memory window (above 4 GiB and its
// 256 MiB of host-bridge registers), and what it writes in every CFMWS.
constexpr uint64_t kFirstWindow      = (4ull << 30) + (256ull << 20);
constexpr uint16_t kQemuRestrictions = 0xF;
constexpr uint16_t kQemuQtg          = 0;
// Linux shows no granularity for a 1-way window but this one.
constexpr uint64_t kOneWayGranularity = 256;

struct Window {
  uint64_t                 Mib;
  uint64_t                 Granularity;
  std::vector<std::string> Targets;  // host-bridge ids
};

struct Topology {
  std::map<std::string, uint32_t> BusNr;  // host-bridge id -> bus_nr
  std::vector<Window>             Windows;
};

// The topology as the description reader reads it: the same one QEMU got.
Topology
ReadTopology (const std::string &Path)
{
  Topology                             T;
  CxlPlatformTool::PlatformDescription D = CxlPlatformTool::LoadPlatformDescription (Path);
  for (const CxlPlatformTool::CxlHostBridge &B : D.Cxl.value ().HostBridges) {
    T.BusNr[B.Id] = B.BusNr;
  }
  for (const CxlPlatformTool::CxlFixedWindow &W : D.Cxl->Windows) {
    T.Windows.push_back ({ W.SizeMib, W.Granularity, W.Targets });
  }
  return T;
}

uint64_t
Log2 (uint64_t V)
{
  uint64_t L = 0;
  while ((V >>= 1) != 0) {
    L++;
  }
  return L;
}

/// The CFMWS encoding of an interleave of Ways ways.
uint8_t
EncodedWays (size_t Ways)
{
  return (Ways % 3 == 0) ? uint8_t (8 + Log2 (Ways / 3)) : uint8_t (Log2 (Ways));
}

class LinuxReference : public ::testing::Test {
 protected:
  static void SetUpTestSuite ()
  {
    mTopology                          = ReadTopology (CXL_LINUX_TOPOLOGY);
    std::vector<std::string> Arguments = { CXL_LINUX_BOOT_SCRIPT, "--tool", CXL_PLATFORM_TOOL, "--linux", CXL_LINUX_DIR, "--timeout", "120", CXL_LINUX_TOPOLOGY, CXL_LINUX_RUN_DIR };
    std::cout << "boot:";
    for (const std::string &A : Arguments) {
      std::cout << " " << A;
    }
    std::cout << std::endl;
    mBootStatus = CxlHarness::Spawn (Arguments);
    std::ifstream In (std::string (CXL_LINUX_RUN_DIR) + "/linux.jsonl");
    std::string   Line;
    while (std::getline (In, Line)) {
      json J = json::parse (Line, nullptr, false);
      if (J.is_discarded () || !J.contains ("kind")) {
        mUnreadable.push_back (Line);
        continue;
      }
      mLines[J["kind"].get<std::string> ()].push_back (J);
    }
  }

  void SetUp () override
  {
    ASSERT_EQ (mBootStatus, 0) << "boot-linux.sh failed; logs in " CXL_LINUX_RUN_DIR;
    ASSERT_TRUE (mUnreadable.empty ()) << "not JSON: " << mUnreadable.front ();
    ASSERT_EQ (mLines["done"].size (), 1u);
    ASSERT_EQ (mLines["cedt"].size (), 1u);
  }

  static const std::vector<json> &Decoders () { return mLines["decoder"]; }

  static std::vector<uint8_t> Cedt () { return CxlHarness::FromHex (mLines["cedt"][0]["hex"].get<std::string> ()); }

  // Window K's place: right after the windows before it.
  static uint64_t Start (size_t K)
  {
    uint64_t At = kFirstWindow;
    for (size_t I = 0; I < K; I++) {
      At += mTopology.Windows[I].Mib << 20;
    }
    return At;
  }

  static std::string TargetList (const Window &W)
  {
    std::string List;
    for (const std::string &Id : W.Targets) {
      List += (List.empty () ? "" : ",") + std::to_string (mTopology.BusNr.at (Id));
    }
    return List;
  }

  static inline Topology                                 mTopology;
  static inline int                                      mBootStatus = -1;
  static inline std::map<std::string, std::vector<json>> mLines;
  static inline std::vector<std::string>                 mUnreadable;
};

// Every module loaded, cxl_acpi bound to ACPI0017, and one root decoder per
// window, decoder0.K for window K, with its place, size, ways, granularity
// (256 for 1 way) and host-bridge UIDs as the topology implies.
TEST_F (LinuxReference, RootDecodersFollowTheTopology)
{
  EXPECT_TRUE (mLines["insmod-failed"].empty ()) << mLines["insmod-failed"][0].dump ();
  EXPECT_EQ (mLines["done"][0].value ("settled", ""), "bound") << mLines["done"][0].dump ();
  ASSERT_EQ (Decoders ().size (), mTopology.Windows.size ());
  EXPECT_EQ (mLines["done"][0]["decoders"], mTopology.Windows.size ());
  for (size_t K = 0; K < mTopology.Windows.size (); K++) {
    const Window &W = mTopology.Windows[K];
    const json   &D = Decoders ()[K];
    SCOPED_TRACE (D.dump ());
    EXPECT_EQ (D["name"], "decoder0." + std::to_string (K));
    EXPECT_EQ (D["start"], CxlHarness::HexNumber (Start (K), true));
    EXPECT_EQ (D["size"], CxlHarness::HexNumber (W.Mib << 20, true));
    EXPECT_EQ (D["interleave_ways"], std::to_string (W.Targets.size ()));
    EXPECT_EQ (D["interleave_granularity"], std::to_string (W.Targets.size () > 1 ? W.Granularity : kOneWayGranularity));
    EXPECT_EQ (D["target_list"], TargetList (W));
    // QEMU's restrictions 0xF: every device and memory kind, not locked.
    EXPECT_EQ (D["cap_type2"], "1");
    EXPECT_EQ (D["cap_type3"], "1");
    EXPECT_EQ (D["cap_ram"], "1");
    EXPECT_EQ (D["cap_pmem"], "1");
    EXPECT_EQ (D["locked"], "0");
  }
}

// One "CXL Window K" line of /proc/iomem per window, spanning it exactly.
TEST_F (LinuxReference, IomemLinesSpanTheWindows)
{
  const std::vector<json> &Iomem = mLines["iomem"];
  ASSERT_EQ (Iomem.size (), mTopology.Windows.size ());
  for (size_t K = 0; K < Iomem.size (); K++) {
    SCOPED_TRACE (Iomem[K].dump ());
    EXPECT_EQ (Iomem[K]["name"], "CXL Window " + std::to_string (K));
    EXPECT_EQ (Iomem[K]["start"], CxlHarness::HexNumber (Start (K), false));
    EXPECT_EQ (Iomem[K]["end"], CxlHarness::HexNumber (Start (K) + (mTopology.Windows[K].Mib << 20) - 1, false));
  }
}

// The raw CEDT Linux read: the only one its table list names, the reader
// walks it, its checksum is right, and it has one CHBS per host bridge with
// the bridge's bus_nr as UID.
TEST_F (LinuxReference, RawCedtHasAChbsPerHostBridge)
{
  EXPECT_EQ (mLines["cedt"][0]["tables"], 1);
  EXPECT_TRUE (std::regex_match (mLines["cedt"][0].value ("address", ""), std::regex ("0x[0-9A-F]{16}"))) << mLines["cedt"][0]["address"];
  std::vector<uint8_t> Table  = Cedt ();
  UINT32               Length = 0;
  ASSERT_EQ (CedtCheck (Table.data (), Table.size (), &Length), EFI_SUCCESS);
  EXPECT_EQ (Length, Table.size ());
  uint8_t Sum = 0;
  for (uint8_t B : Table) {
    Sum = uint8_t (Sum + B);
  }
  EXPECT_EQ (Sum, 0) << "checksum";

  std::set<uint32_t> Expected, Found;
  for (const auto &[Id, Bus] : mTopology.BusNr) {
    Expected.insert (Bus);
  }
  CEDT_SUBTABLE Chbs;
  for (UINTN I = 0; CedtFindSubtable (Table.data (), Table.size (), CEDT_TYPE_CHBS, I, &Chbs) == EFI_SUCCESS; I++) {
    uint32_t Uid = 0;
    std::memcpy (&Uid, Chbs.Bytes + 4, 4);
    Found.insert (Uid);
  }
  EXPECT_EQ (Found, Expected);
}

// Each CFMWS of the raw table, as the reader hands it out, says what
// decoder0.K shows: base, size, ways, granularity, targets and the
// restriction bits behind the cap_* flags; its QTG id is QEMU's 0.
TEST_F (LinuxReference, RawCfmwsAgreeWithTheDecoders)
{
  std::vector<uint8_t> Table = Cedt ();
  size_t               K     = 0;
  CEDT_SUBTABLE        Cfmws;
  for (; CedtFindSubtable (Table.data (), Table.size (), CEDT_TYPE_CFMWS, K, &Cfmws) == EFI_SUCCESS; K++) {
    ASSERT_LT (K, Decoders ().size ());
    const json &D = Decoders ()[K];
    SCOPED_TRACE (D.dump ());
    UINT16 Size = 0;
    ASSERT_EQ (CedtReadCfmws (&Cfmws, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> Buffer (Size);
    ASSERT_EQ (CedtReadCfmws (&Cfmws, &Size, (CXL_CFMWS_DATA *)Buffer.data ()), EFI_SUCCESS);
    const CXL_CFMWS_DATA *R       = (const CXL_CFMWS_DATA *)Buffer.data ();
    const size_t          Targets = (Size - sizeof (CXL_CFMWS_DATA)) / 4;

    EXPECT_EQ (CxlHarness::HexNumber (R->BaseHpa, true), D["start"]);
    EXPECT_EQ (CxlHarness::HexNumber (R->WindowSize, true), D["size"]);
    EXPECT_EQ (std::to_string (CxlHarness::LinuxInterleaveWays (R->EncodedInterleaveWays)), D["interleave_ways"]);
    EXPECT_EQ (CxlHarness::LinuxInterleaveWays (R->EncodedInterleaveWays), Targets);
    EXPECT_EQ (R->EncodedInterleaveWays, EncodedWays (mTopology.Windows[K].Targets.size ()));
    EXPECT_EQ (Log2 (mTopology.Windows[K].Granularity / 256), R->HostBridgeInterleaveGranularity);
    if (Targets > 1) {
      EXPECT_EQ (std::to_string (256ull << R->HostBridgeInterleaveGranularity), D["interleave_granularity"]);
    }
    std::string List;
    for (size_t T = 0; T < Targets; T++) {
      uint32_t Uid = 0;
      std::memcpy (&Uid, Buffer.data () + OFFSET_OF (CXL_CFMWS_DATA, InterleaveTargetList) + 4 * T, 4);
      List += (T == 0 ? "" : ",") + std::to_string (Uid);
    }
    EXPECT_EQ (List, D["target_list"]);
    EXPECT_EQ (R->WindowRestrictions, kQemuRestrictions);
    const char *Bits[] = { "cap_type2", "cap_type3", "cap_ram", "cap_pmem", "locked" };
    for (unsigned Bit = 0; Bit < 5; Bit++) {
      EXPECT_EQ (D[Bits[Bit]], std::to_string ((R->WindowRestrictions >> Bit) & 1)) << Bits[Bit];
    }
    EXPECT_EQ (R->QtgId, kQemuQtg);
  }
  EXPECT_EQ (K, Decoders ().size ());
}

// The memory step with QEMU's own table: the windows of the first boot
// (cxl-platform-tool memory-groups ... reference) each get a region, and
// all 32 records of each are in the device QEMU's decode names, at the
// offset it gives (check-memory over the kept backing files).
TEST_F (LinuxReference, RecordsLandWhereQemuDecodes)
{
  ASSERT_EQ (mLines["memory-plan"].size (), 1u);
  EXPECT_EQ (mLines["memory-plan"][0]["windows"], "0,2");
  const std::string Out    = std::string (CXL_LINUX_RUN_DIR) + "/check-memory.txt";
  int               Status = CxlHarness::Spawn ({ CXL_PLATFORM_TOOL, "check-memory", CXL_LINUX_TOPOLOGY, "reference", std::string (CXL_LINUX_RUN_DIR) + "/linux.jsonl", std::string (CXL_LINUX_RUN_DIR) + "/memory" }, Out);
  std::ifstream     In (Out);
  std::stringstream Text;
  Text << In.rdbuf ();
  EXPECT_EQ (Status, 0) << Text.str ();
  EXPECT_NE (Text.str ().find ("  window 0 [0x110000000-0x20fffffff]: 32 of 32 records in the devices at the decoded offsets\n"), std::string::npos) << Text.str ();
  EXPECT_NE (Text.str ().find ("  window 2 [0x410000000-0x48fffffff]: 32 of 32 records in the devices at the decoded offsets\n"), std::string::npos) << Text.str ();
}

}  // namespace
