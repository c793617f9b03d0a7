/** @file
  The Linux run fixture: record, CHBS and CFMWS bytes from their layouts,
  and Linux's attributes as Linux 6.1 derives them from a CFMWS.
**/
#include "LinuxRunFixture.h"

#include "TestBytes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace LinuxRunFixture {

namespace {

using nlohmann::json;

// Count bytes of Value, little-endian, as hex.
std::string
Le (uint64_t Value, int Count)
{
  // Count must stay within 0 to 8, since a shift by 64 or more is undefined for a 64-bit value.
  // Bytes of Value beyond Count are dropped silently: Le (0x1234, 1) keeps only 0x34.
  std::vector<uint8_t> Bytes;
  for (int I = 0; I < Count; I++) {
    Bytes.push_back (uint8_t (Value >> (8 * I)));
  }
  return CxlHarness::ToHex (Bytes);
}

std::string
Ascii (const std::string &Text)
{
  return CxlHarness::ToHex (std::vector<uint8_t> (Text.begin (), Text.end ()));
}

// Base HPA at 0, size at 8, ways 16, arithmetic 17, 2 reserved, granularity
// 20, restrictions 24, QTG id 26, targets from 28: the CFMWS from byte 8 on.
std::string
Fields (const Window &W)
{
  // The parts add up to 28 bytes before the targets. Ways and Granularity go in as encoded values,
  // not as counts or byte sizes, and each target adds 4 bytes.
  std::string Hex = Le (W.Base, 8) + Le (W.Size, 8) + Le (W.Ways, 1) + Le (0, 1) + Le (0, 2) + Le (W.Granularity, 4) + Le (W.Restrictions, 2) + Le (W.QtgId, 2);
  for (uint32_t T : W.Targets) {
    Hex += Le (T, 4);
  }
  return Hex;
}

// One 32-byte CHBS; the third field states that length and must change with the layout. Uid is
// what a window's targets refer to.
std::string
ChbsHex (uint32_t Uid, uint64_t Base)
{
  return Le (0, 1) + Le (0, 1) + Le (32, 2) + Le (Uid, 4) + Le (1, 4) + Le (0, 4) + Le (Base, 8) + Le (0x10000, 8);
}

std::string
Hex (uint64_t Value, bool Prefix)
{
  std::ostringstream S;
  S << (Prefix ? "0x" : "") << std::hex << Value;
  return S.str ();
}

// Decodes the ways field: below 8 it is a power of two (1 gives 2 ways), from 8 on it is three
// times a power of two (8 gives 3, 9 gives 6).
uint64_t
WaysOf (uint8_t Encoded)
{
  return (Encoded >= 8) ? (3ull << (Encoded - 8)) : (1ull << Encoded);
}

}  // namespace

// Order matters, because the other builders number windows by position. Here the 2-way window is
// last although its base is the second lowest.
std::vector<Window>
ThreeWindows ()
{
  return {
    { 0x110000000, 0x100000000, 0, 0, 0xF, 0, { 12 } },
    { 0x410000000, 0x80000000, 0, 4, 0xF, 0, { 222 } },
    { 0x210000000, 0x200000000, 1, 5, 0xF, 0, { 12, 222 } },
  };
}

// The same three windows in ascending base order, so the 2-way window has index 1 and the 1-way
// ones 0 and 2, the indexes that AddFirstMemoryBoot writes about.
std::vector<Window>
QemuCxlLinuxWindows ()
{
  return {
    { 0x110000000, 0x100000000, 0, 0, 0xF, 0, { 12 } },
    { 0x210000000, 0x200000000, 1, 5, 0xF, 0, { 12, 222 } },
    { 0x410000000, 0x80000000, 0, 4, 0xF, 0, { 222 } },
  };
}

std::string
Description ()
{
  // The bus numbers 12 and 222 are the same values as the window targets and the CHBS UIDs in
  // CedtHex, and have to change together with them.
  return R"({ "timer_frequency_hz": 1000000000,
    "cxl": { "host_bridges": [ { "id": "cxl.1", "bus_nr": 12 }, { "id": "cxl.2", "bus_nr": 222 } ] }, "linux": true })";
}

// A record is the CFMWS without its 8-byte header but with 4 zero bytes appended: 36 bytes for one
// target, 40 for two. Com3 computes the same size on its own.
std::string
RecordHex (const Window &W)
{
  return Fields (W) + Le (0, 4);
}

std::string
CedtHex (const std::vector<Window> &Windows)
{
  std::string Body = ChbsHex (12, 0xFEA00000) + ChbsHex (222, 0xFEA10000);
  for (const Window &W : Windows) {
    Body += Le (1, 1) + Le (0, 1) + Le (36 + 4 * W.Targets.size (), 2) + Le (0, 4) + Fields (W);
  }
  // Body is hex, two digits to a byte, hence the halving; 36 is the table header. The three
  // windows give 36 + 2 * 32 + 40 + 40 + 44 = 224 bytes.
  std::size_t Length = 36 + Body.size () / 2;
  // Signature, length, revision 1, checksum, OEM ID, table ID, revision, creator and its revision.
  return Ascii ("CEDT") + Le (Length, 4) + Le (1, 1) + Le (0x5A, 1) + Ascii ("BOCHS ") + Ascii ("BXPC    ") + Le (1, 4) + Ascii ("BXPC") + Le (1, 4) + Body;
}

// Builds the serial log as one JSON object per line. Built, Installed and Address are passed
// separately, so a caller can make the installed table differ from the built one; After follows
// the done event unchanged.
std::string
Com3 (const std::vector<Window> &Windows, const std::string &Built, const std::string &Installed, const std::string &After, const std::string &Address)
{
  const std::string Success = "0x0000000000000000";
  std::string       Text    = "{\"event\":\"app\",\"version\":1}\n"
                              "{\"event\":\"load\",\"status\":\"" +
                     Success + "\",\"pass\":1}\n{\"event\":\"start\",\"status\":\"" + Success + "\",\"pass\":1}\n";
  Text += json ({ { "event", "count" }, { "status", Success }, { "count", Windows.size () } }).dump () + "\n";
  for (std::size_t K = 0; K < Windows.size (); K++) {
    std::size_t Size = 32 + 4 * Windows[K].Targets.size ();
    // Each window takes two lines: a size line with a nonzero status that still reports the size,
    // then a window line with success and that many bytes.
    Text += json ({ { "event", "size" }, { "index", K }, { "status", "0x8000000000000005" }, { "size", Size } }).dump () + "\n";
    Text += json ({ { "event", "window" }, { "index", K }, { "status", Success }, { "size", Size }, { "bytes", RecordHex (Windows[K]) } }).dump () + "\n";
  }
  Text += json ({ { "event", "cedt-table" }, { "cfmws", Windows.size () }, { "uninstall", Success }, { "install", Success }, { "length", Built.size () / 2 }, { "bytes", Built }, { "installed", Installed }, { "address", Address } }).dump () + "\n";
  Text += json ({ { "event", "restored" }, { "status", Success } }).dump () + "\n";
  // dump () escapes the backslashes, so the single ones in these C++ strings come out doubled in
  // the log.
  Text += json ({ { "event", "linux" }, { "status", Success }, { "path", "\\EFI\\LINUX\\VMLINUZ" }, { "options", "console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG panic=-1 quiet loglevel=4" } }).dump () + "\n";
  return Text + "{\"event\":\"done\"}\n" + After;
}

json &
LinuxLines::Of (const std::string &Kind, std::size_t Index)
{
  for (json &Line : Lines) {
    // The short circuit lets Index count down only on lines of this kind, so 0 is the first match.
    // The result refers into Lines: edits through it change the report, and it must not be kept
    // across Drop.
    if ((Line.value ("kind", "") == Kind) && (Index-- == 0)) {
      return Line;
    }
  }
  throw std::out_of_range ("no such line: " + Kind);
}

void
LinuxLines::Drop (const std::string &Kind)
{
  std::vector<json> Kept;
  for (const json &Line : Lines) {
    if (Line.value ("kind", "") != Kind) {
      Kept.push_back (Line);
    }
  }
  Lines = Kept;
}

std::string
LinuxLines::Text () const
{
  std::string All;
  for (const json &Line : Lines) {
    All += Line.dump () + "\n";
  }
  return All;
}

// Derives what Linux would report if it took every window, decoder K and CXL Window K both
// standing for Windows[K].
LinuxLines
Accepted (const std::vector<Window> &Windows, const std::string &Cedt)
{
  LinuxLines Report;
  for (std::size_t K = 0; K < Windows.size (); K++) {
    const Window &W    = Windows[K];
    uint64_t      Ways = WaysOf (W.Ways);
    std::string   List;
    for (uint32_t T : W.Targets) {
      List += (List.empty () ? "" : ",") + std::to_string (T);
    }
    auto Bit = [&] (unsigned N) { return std::to_string ((W.Restrictions >> N) & 1); };
    // With one way the granularity is 256 whatever the field encodes; otherwise it is 256 shifted
    // by it, so 5 gives 8192. Restrictions 0xF sets the four cap attributes to 1 and leaves locked
    // at 0.
    Report.Lines.push_back ({ { "kind", "decoder" }, { "name", "decoder0." + std::to_string (K) }, { "start", Hex (W.Base, true) }, { "size", Hex (W.Size, true) }, { "interleave_ways", std::to_string (Ways) }, { "interleave_granularity", std::to_string ((Ways == 1) ? 256 : (256u << W.Granularity)) }, { "target_list", List }, { "cap_ram", Bit (2) }, { "cap_pmem", Bit (3) }, { "cap_type2", Bit (0) }, { "cap_type3", Bit (1) }, { "locked", Bit (4) } });
  }
  for (std::size_t K = 0; K < Windows.size (); K++) {
    // The end is inclusive and has no 0x prefix: base 0x110000000 with size 0x100000000 ends at
    // 20fffffff.
    Report.Lines.push_back ({ { "kind", "iomem" }, { "start", Hex (Windows[K].Base, false) }, { "end", Hex (Windows[K].Base + Windows[K].Size - 1, false) }, { "name", "CXL Window " + std::to_string (K) } });
  }
  // The length 0000E0 is fixed text, equal to the 224 bytes CedtHex gives for the three windows.
  // The address is shared with the cedt line below.
  Report.Lines.push_back ({ { "kind", "log" }, { "text", "[    1.234567] ACPI: CEDT " + CedtAddress + " 0000E0 (v01 BOCHS  BXPC     00000001 BXPC 00000001)" } });
  Report.Lines.push_back ({ { "kind", "cedt" }, { "hex", Cedt }, { "address", CedtAddress } });
  Report.Lines.push_back ({ { "kind", "done" }, { "decoders", Windows.size () }, { "waited_ms", 400 }, { "settled", "bound" } });
  return Report;
}

void
AddFirstMemoryBoot (LinuxLines &Report, const std::string &RunDir)
{
  // Before `done`, as the init writes them.
  std::vector<json> Memory = { { { "kind", "memory-plan" }, { "windows", "0,2" } } };
  // K is the window's index as text, and Start repeats that window's base from
  // QemuCxlLinuxWindows.
  const struct {
    const char *K;
    const char *Start;
    const char *Device;
    const char *Pci;
  } Regions[] = { { "0", "0x110000000", "pmem0", "0000:0d:00.0" }, { "2", "0x410000000", "pmem1", "0000:df:00.0" } };
  // An ofstream does not create missing directories, so this has to come before the files are
  // opened.
  std::filesystem::create_directories (RunDir + "/memory");
  for (const auto &R : Regions) {
    Memory.push_back ({ { "kind", "memory-step" }, { "window", R.K }, { "step", "commit" }, { "status", 0 }, { "message", "" } });
    Memory.push_back ({ { "kind", "memory-region" }, { "window", R.K }, { "region", std::string ("region") + R.K }, { "start", R.Start }, { "size", "0x10000000" }, { "interleave_ways", "1" }, { "interleave_granularity", "256" }, { "targets", R.Pci }, { "namespace", "namespace0.0" }, { "namespace_start", R.Start }, { "device", "pmem0" }, { "first", 128 }, { "stride", 4096 }, { "records", 32 } });
    Memory.push_back ({ { "kind", "memory-records" }, { "window", R.K }, { "written", 32 }, { "read_back", 32 }, { "message", "" } });
    // A 1-way window's region at its base: record i at 128 + 4096 i of the device (measured).
    std::ofstream File (RunDir + "/memory/" + R.Device + ".mem", std::ios::binary | std::ios::trunc);
    for (unsigned I = 0; I < 32; I++) {
      char Text[65];
      // The text is exactly 64 characters including the newline, and the 65th byte of the buffer
      // holds the terminator, which is not written. Changing the wording means adjusting the
      // padding.
      std::snprintf (Text, sizeof (Text), "CXL-MEMORY-RECORD window %03d record %02u ========================\n", std::atoi (R.K), I);
      // Record 1 lands at 4224 and record 31 at 127104; seeking past the end leaves gaps between
      // records that read as zeros.
      File.seekp (std::streamoff (128 + 4096 * I));
      File.write (Text, 64);
    }
  }
  // Inserting before the last element keeps done at the end, so the report must already be
  // non-empty and end with that line, as Accepted leaves it.
  Report.Lines.insert (Report.Lines.end () - 1, Memory.begin (), Memory.end ());
}

}  // namespace LinuxRunFixture
