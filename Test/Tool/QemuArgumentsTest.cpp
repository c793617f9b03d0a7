/** @file
  A description's machine as QEMU's arguments: q35 alone without a CXL
  topology; with one, every device, memory file and window, one argument a
  string, in the order QEMU needs (a bus before what sits on it).
**/
#include <gtest/gtest.h>

#include <Description/PlatformDescription.h>
#include <QemuModel/QemuArguments.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestBytes.h"

using CxlPlatformTool::CdatFiles;
using CxlPlatformTool::CdatTable;
using CxlPlatformTool::CxlPerformance;
using CxlPlatformTool::GenericPortsFile;
using CxlPlatformTool::HobRecords;
using CxlPlatformTool::ParsePlatformDescription;
using CxlPlatformTool::PlatformQtgFile;
using CxlPlatformTool::QemuCedtTable;
using CxlPlatformTool::QemuCedtWindows;
using CxlPlatformTool::QemuMachineArguments;
using Arguments = std::vector<std::string>;

namespace {

TEST (QemuArguments, NoTopologyIsPlainQ35)
{
  EXPECT_EQ (QemuMachineArguments (ParsePlatformDescription ("{}", "x.json"), "/run/m"), (Arguments{ "-machine", "q35" }));
}

TEST (QemuArguments, TopologyGivesEveryDeviceAndWindow)
{
  const char Text[]   = R"({ "cxl": {
    "host_bridges": [ { "id": "cxl.1", "bus_nr": 12 }, { "id": "cxl.2", "bus_nr": 222 } ],
    "root_ports": [ { "id": "rp0", "host_bridge": "cxl.2", "port": 3, "chassis": 1, "slot": 7 } ],
    "type3_devices": [ { "id": "pmem0", "root_port": "rp0", "size_mib": 512 } ],
    "windows": [ { "size_mib": 4096, "granularity": 256, "targets": [ "cxl.1" ] },
                 { "size_mib": 8192, "granularity": 8192, "targets": [ "cxl.2", "cxl.1" ] } ] } })";
  Arguments  Expected = {
     "-machine",
     "q35,cxl=on",
     "-device",
     "pxb-cxl,bus_nr=12,bus=pcie.0,id=cxl.1",
     "-device",
     "pxb-cxl,bus_nr=222,bus=pcie.0,id=cxl.2",
     "-device",
     "cxl-rp,port=3,bus=cxl.2,id=rp0,chassis=1,slot=7",
     // The empty second port the reader adds: Linux commits the bridge's decoder only with two.
     "-device",
     "cxl-rp,port=0,bus=cxl.2,id=cxl.2.rp0,chassis=0,slot=256",
     "-object",
     "memory-backend-file,id=pmem0-mem,share=on,mem-path=/run/m/pmem0.mem,size=512M",
     // A 2 MiB label area: libnvdimm reads all of it, and the device's size of it exhausts a 512 MiB guest.
     "-object",
     "memory-backend-file,id=pmem0-lsa,share=on,mem-path=/run/m/pmem0.lsa,size=2M",
     "-device",
     "cxl-type3,bus=rp0,memdev=pmem0-mem,lsa=pmem0-lsa,id=pmem0",
     "-M",
     "cxl-fmw.0.size=4096M,cxl-fmw.0.interleave-granularity=256,cxl-fmw.0.targets.0=cxl.1,"
      "cxl-fmw.1.size=8192M,cxl-fmw.1.interleave-granularity=8192,cxl-fmw.1.targets.0=cxl.2,cxl-fmw.1.targets.1=cxl.1",
  };
  EXPECT_EQ (QemuMachineArguments (ParsePlatformDescription (Text, "x.json"), "/run/m"), Expected);
}

// A host bridge with a device below it gets empty root ports up to two (the
// lowest free port number, the lowest free slot of chassis 0 from 256, an
// id no other device has), each said in a warning; a bridge with two ports,
// or without a device, gets none. CXL_TEST_SINGLE_ROOT_PORT keeps the one
// port, and says so.
TEST (QemuArguments, BridgeWithADeviceGetsASecondRootPort)
{
  const char Text[] = R"({ "timer_frequency_hz": 1, "cxl": {
    "host_bridges": [ { "id": "a", "bus_nr": 1 }, { "id": "b", "bus_nr": 2 }, { "id": "c", "bus_nr": 3 } ],
    "root_ports": [ { "id": "a.rp0", "host_bridge": "a", "port": 0, "chassis": 0, "slot": 256 },
                    { "id": "b0", "host_bridge": "b", "port": 0, "chassis": 0, "slot": 2 },
                    { "id": "b1", "host_bridge": "b", "port": 1, "chassis": 0, "slot": 3 },
                    { "id": "c0", "host_bridge": "c", "port": 0, "chassis": 0, "slot": 4 } ],
    "type3_devices": [ { "id": "m0", "root_port": "a.rp0", "size_mib": 256 }, { "id": "m1", "root_port": "b0", "size_mib": 256 } ] } })";
  auto       D      = ParsePlatformDescription (Text, "x.json");
  Arguments  Args   = QemuMachineArguments (D, "/m");
  Arguments  Ports;
  for (std::size_t I = 0; I + 1 < Args.size (); I++) {
    if (Args[I + 1].rfind ("cxl-rp,", 0) == 0) {
      Ports.push_back (Args[I + 1]);
    }
  }
  EXPECT_EQ (Ports, (Arguments{ "cxl-rp,port=0,bus=a,id=a.rp0,chassis=0,slot=256", "cxl-rp,port=0,bus=b,id=b0,chassis=0,slot=2", "cxl-rp,port=1,bus=b,id=b1,chassis=0,slot=3", "cxl-rp,port=0,bus=c,id=c0,chassis=0,slot=4", "cxl-rp,port=1,bus=a,id=a.rp1,chassis=0,slot=257" }));
  ASSERT_EQ (D.Warnings.size (), 1u);
  EXPECT_EQ (D.Warnings[0], "x.json: cxl.host_bridges[0]: \"a\" has a type-3 device and 1 root port: an empty root port \"a.rp1\" (port 1, chassis 0 slot 257) is added, since Linux 6.1 commits a host bridge's decoder only with two");

  ASSERT_EQ (setenv (CxlPlatformTool::CxlSingleRootPortVariable, "1", 1), 0);
  auto Kept = ParsePlatformDescription (Text, "x.json");
  unsetenv (CxlPlatformTool::CxlSingleRootPortVariable);
  EXPECT_EQ (Kept.Cxl->RootPorts.size (), 4u);
  ASSERT_EQ (Kept.Warnings.size (), 1u);
  EXPECT_EQ (Kept.Warnings[0], "x.json: cxl.host_bridges[0]: \"a\" has a type-3 device and 1 root port, kept so (CXL_TEST_SINGLE_ROOT_PORT is set, for fault tests): Linux never commits its decoder and its windows read zeros");
}

// Bridges alone: no -M, since QEMU takes no empty window list.
TEST (QemuArguments, TopologyWithoutWindowsHasNoWindowOption)
{
  const char Text[] = R"({ "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 1 } ] } })";
  EXPECT_EQ (QemuMachineArguments (ParsePlatformDescription (Text, "x.json"), "/m"), (Arguments{ "-machine", "q35,cxl=on", "-device", "pxb-cxl,bus_nr=1,bus=pcie.0,id=hb" }));
}

// The most windows QEMU takes, 256 on one bridge, in one -M option: the
// last is cxl-fmw.255, placed at 68 GiB.
TEST (QemuArguments, TwoHundredFiftySixWindowsInOneOption)
{
  std::string Windows;
  for (int K = 0; K < 256; K++) {
    Windows += std::string (K == 0 ? "" : ",") + R"({ "size_mib": 256, "granularity": 256, "targets": [ "hb" ] })";
  }
  auto        D    = ParsePlatformDescription (R"({ "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 1 } ], "windows": [)" + Windows + "] } }", "x.json");
  Arguments   Args = QemuMachineArguments (D, "/m");
  std::string Last = "cxl-fmw.255.size=256M,cxl-fmw.255.interleave-granularity=256,cxl-fmw.255.targets.0=hb";
  ASSERT_EQ (Args.size (), 6u);
  EXPECT_EQ (Args[4], "-M");
  EXPECT_EQ (Args[5].rfind ("cxl-fmw.0.size=256M,cxl-fmw.0.interleave-granularity=256,cxl-fmw.0.targets.0=hb,cxl-fmw.1.", 0), 0u);
  ASSERT_GE (Args[5].size (), Last.size ());
  EXPECT_EQ (Args[5].substr (Args[5].size () - Last.size ()), Last);
  EXPECT_EQ (Args[5].find ("cxl-fmw.256"), std::string::npos);
  auto Placed = QemuCedtWindows (*D.Cxl);
  ASSERT_EQ (Placed.size (), 256u);
  EXPECT_EQ (Placed[255].BaseHpa, 0x110u);
  EXPECT_EQ (Placed[255].WindowSize, 1u);
}

// QEMU's windows one after another from 4 GiB + 256 MiB, in 256 MiB units,
// ways and granularity encoded, targets the bridges' bus_nr, restrictions
// 0xF and QTG id 0; each in the record the description names.
TEST (QemuArguments, FirmwareWindowsGoToTheirRecords)
{
  const char Text[]  = R"({ "cedt": { "from_firmware": { "record": 2, "window_records": [1] }, "qtg_table": [] },
    "cxl": { "host_bridges": [ { "id": "a", "bus_nr": 12 }, { "id": "b", "bus_nr": 222 }, { "id": "c", "bus_nr": 3 } ],
             "windows": [ { "size_mib": 4096, "granularity": 256, "targets": [ "a" ] },
                          { "size_mib": 768, "granularity": 16384, "targets": [ "b", "a", "c" ] } ] } })";
  auto       Records = HobRecords (ParsePlatformDescription (Text, "x.json"));
  EXPECT_TRUE (Records[0].empty ());
  EXPECT_TRUE (Records[3].empty ());
  ASSERT_EQ (Records[1].size (), 1u);
  ASSERT_EQ (Records[2].size (), 1u);
  const auto &First  = Records[1][0];
  const auto &Second = Records[2][0];
  EXPECT_EQ (First.BaseHpa, 0x11u);
  EXPECT_EQ (First.WindowSize, 0x10u);
  EXPECT_EQ (First.Ways, 0);
  EXPECT_EQ (First.Granularity, 0);
  EXPECT_EQ (First.Targets, (std::vector<uint32_t>{ 12 }));
  EXPECT_EQ (First.Restrictions, 0xF);
  EXPECT_EQ (First.QtgId, 0);
  EXPECT_EQ (Second.BaseHpa, 0x21u);
  EXPECT_EQ (Second.WindowSize, 3u);
  EXPECT_EQ (Second.Ways, 8);  // 3 ways
  EXPECT_EQ (Second.Granularity, 6);
  EXPECT_EQ (Second.Targets, (std::vector<uint32_t>{ 222, 12, 3 }));
}

// The subtables of a CEDT, each as hex, in table order.
std::vector<std::string>
Subtables (const std::vector<uint8_t> &Table)
{
  std::vector<std::string> Found;
  for (std::size_t At = 36; At + 4 <= Table.size ();) {
    std::size_t Length = Table[At + 2] | (std::size_t (Table[At + 3]) << 8);
    if ((Length < 4) || (At + Length > Table.size ())) {
      Found.push_back ("cut at " + std::to_string (At));
      break;
    }
    Found.push_back (CxlHarness::ToHex (std::vector<uint8_t> (Table.begin () + At, Table.begin () + At + Length)));
    At += Length;
  }
  return Found;
}

// The CEDT the QEMU platform's PEIM reads for Harness/Linux/reference.json's
// topology: QEMU 7.2's own subtables as its reference boot's Linux read them
// (its CHBS in an order of QEMU's own), a header of that length whose
// checksum sums the table to zero.
TEST (QemuArguments, CedtIsQemusSubtables)
{
  const char                     Text[] = R"({ "cxl": {
    "host_bridges": [ { "id": "cxl.1", "bus_nr": 12 }, { "id": "cxl.2", "bus_nr": 222 } ],
    "windows": [ { "size_mib": 4096, "granularity": 256, "targets": ["cxl.1"] },
                 { "size_mib": 8192, "granularity": 8192, "targets": ["cxl.1", "cxl.2"] },
                 { "size_mib": 2048, "granularity": 4096, "targets": ["cxl.2"] } ] } })";
  const std::vector<std::string> Qemus  = {
     "00002000de000000010000000000000000000000010000000000010000000000",
     "000020000c000000010000000000000000000100010000000000010000000000",
     "01002800000000000000001001000000000000000100000000000000000000000f0000000c000000",
     "01002c00000000000000001002000000000000000200000001000000050000000f0000000c000000de000000",
     "01002800000000000000001004000000000000800000000000000000040000000f000000de000000",
  };
  std::vector<uint8_t> Table = QemuCedtTable (*ParsePlatformDescription (Text, "x.json").Cxl);
  ASSERT_GE (Table.size (), 36u);
  EXPECT_EQ (std::string (Table.begin (), Table.begin () + 4), "CEDT");
  EXPECT_EQ (Table[4] | (Table[5] << 8) | (Table[6] << 16) | (uint32_t (Table[7]) << 24), Table.size ());
  uint8_t Sum = 0;
  for (uint8_t Byte : Table) {
    Sum = uint8_t (Sum + Byte);
  }
  EXPECT_EQ (Sum, 0);
  std::vector<std::string> Ours = Subtables (Table);
  std::vector<std::string> Want = Qemus;
  std::sort (Ours.begin (), Ours.end ());
  std::sort (Want.begin (), Want.end ());
  EXPECT_EQ (Ours, Want);
}

// The topology of the QoS rows: two bridges, a window on each (the second
// with QTG id 2), a device with a CDAT of its own and one without.
const char QosText[] = R"({ "cedt": { "records": [[], [], [], []], "qtg_table": [ 16000, 3000, 7 ] },
  "cxl": {
    "host_bridges": [ { "id": "cxl.1", "bus_nr": 12, "performance": { "read_latency_ps": 100000, "write_latency_ps": 200000, "read_bandwidth": 8000, "write_bandwidth": 4000 } },
                      { "id": "cxl.2", "bus_nr": 222, "performance": { "read_latency_ps": 1, "write_latency_ps": 2, "read_bandwidth": 3, "write_bandwidth": 4294967295 } } ],
    "root_ports": [ { "id": "rp0", "host_bridge": "cxl.1", "port": 0, "chassis": 0, "slot": 2 }, { "id": "rp1", "host_bridge": "cxl.2", "port": 0, "chassis": 0, "slot": 3 } ],
    "type3_devices": [ { "id": "pmem0", "root_port": "rp0", "size_mib": 512, "cdat": { "read_latency_ps": 150000, "write_latency_ps": 65536, "read_bandwidth": 65535, "write_bandwidth": 100 } },
                       { "id": "pmem1", "root_port": "rp1", "size_mib": 256 } ],
    "windows": [ { "size_mib": 4096, "granularity": 256, "targets": [ "cxl.1" ] },
                 { "size_mib": 2048, "granularity": 256, "targets": [ "cxl.2" ], "qtg_id": 2 } ] } })";

// A device with a cdat names its file beside its memory files; one without keeps QEMU's default CDAT.
TEST (QemuArguments, CdatIsTheDevicesFile)
{
  Arguments Args = QemuMachineArguments (ParsePlatformDescription (QosText, "x.json"), "/run/m");
  EXPECT_NE (std::find (Args.begin (), Args.end (), "cxl-type3,bus=rp0,memdev=pmem0-mem,lsa=pmem0-lsa,id=pmem0,cdat=/run/m/pmem0.cdat"), Args.end ());
  EXPECT_NE (std::find (Args.begin (), Args.end (), "cxl-type3,bus=rp1,memdev=pmem1-mem,lsa=pmem1-lsa,id=pmem1"), Args.end ());
  auto Files = CdatFiles (*ParsePlatformDescription (QosText, "x.json").Cxl);
  ASSERT_EQ (Files.size (), 1u);
  EXPECT_EQ (Files[0].first, "pmem0.cdat");
  EXPECT_EQ (Files[0].second, CdatTable (512, { 150000, 65536, 65535, 100 }));
}

// The CDAT of 512 MiB with each figure on either side of a UINT16 entry,
// written out by hand: the header (length 136, revision 1, checksum), the
// DSMAS (handle 0, non-volatile, DPA 0 to 512 MiB) and the four DSLBIS of
// handle 0 (read latency, write latency, read bandwidth, write bandwidth),
// each value exactly its entry 0 times its base unit.
TEST (QemuArguments, CdatBytes)
{
  const std::string    Want  = "88000000"
                               "01"
                               "63"
                               "000000000000"
                               "00000000"
                               "00001800"
                               "0004"
                               "0000"
                               "0000000000000000"
                               "0000002000000000"
                               "01001800000001000100000000000000"
                               "ffff000000000000"
                               "01001800000002000000010000000000"
                               "0100000000000000"
                               "01001800000004000100000000000000"
                               "0100000000000000"
                               "01001800000005000100000000000000"
                               "6400000000000000";
  std::vector<uint8_t> Table = CdatTable (512, { 65535, 65536, 1, 100 });
  EXPECT_EQ (CxlHarness::ToHex (Table), Want);
  uint8_t Sum = 0;
  for (uint8_t Byte : Table) {
    Sum = uint8_t (Sum + Byte);
  }
  EXPECT_EQ (Sum, 0);
}

// The fw_cfg files: the QTG table as UINT32s, and a record of 20 bytes per host bridge.
TEST (QemuArguments, QtgAndGenericPortFiles)
{
  auto D = ParsePlatformDescription (QosText, "x.json");
  EXPECT_EQ (CxlHarness::ToHex (PlatformQtgFile (D)), "803e0000"
                                                      "b80b0000"
                                                      "07000000");
  EXPECT_EQ (CxlHarness::ToHex (GenericPortsFile (*D.Cxl)), "0c000000"
                                                            "a0860100"
                                                            "400d0300"
                                                            "401f0000"
                                                            "a00f0000"
                                                            "de000000"
                                                            "01000000"
                                                            "02000000"
                                                            "03000000"
                                                            "ffffffff");
  // No topology, an empty table, no performance: no file.
  EXPECT_TRUE (PlatformQtgFile (ParsePlatformDescription (R"({ "cedt": { "records": [[], [], [], []], "qtg_table": [ 0, 5 ] } })", "x.json")).empty ());
  EXPECT_TRUE (PlatformQtgFile (ParsePlatformDescription (R"({ "cedt": { "records": [[], [], [], []], "qtg_table": [] }, "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ] } })", "x.json")).empty ());
  EXPECT_TRUE (GenericPortsFile (*ParsePlatformDescription (R"({ "cxl": { "host_bridges": [ { "id": "hb", "bus_nr": 5 } ] } })", "x.json").Cxl).empty ());
}

// The platform's CEDT carries each window's QTG id at byte 34 of its CFMWS; QEMU's own keep 0.
TEST (QemuArguments, PlatformCedtCarriesTheQtgIds)
{
  auto                     D    = ParsePlatformDescription (QosText, "x.json");
  std::vector<std::string> Subs = Subtables (QemuCedtTable (*D.Cxl));
  ASSERT_EQ (Subs.size (), 4u);
  EXPECT_EQ (Subs[2].substr (2 * 34, 4), "0000");
  EXPECT_EQ (Subs[3].substr (2 * 34, 4), "0200");
  EXPECT_EQ (QemuCedtWindows (*D.Cxl)[1].QtgId, 0);
}

}  // namespace
