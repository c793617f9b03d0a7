// Host tests for PCI configuration access through the memory-mapped PCI
// Express window: the memory accesses each operation makes (from the
// machine's MmioLog), the values returned, the address check and its
// assertion report on the serial output, and the refusal of bad addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <EmuHobBuilder.h>
#include <EmuMachine.h>
extern "C" {
#include <Library/PciExpressLib.h>
#include <Library/PciLib.h>
}

extern "C" volatile UINT64 _gPcd_BinaryPatch_PcdPciExpressBaseAddress;

namespace {

constexpr uint64_t kWindowBase = 0x80000000;

// The assertion report's one MMIO access: the serial output reads the
// platform marker byte through this library.
constexpr uint64_t kMarkerByte = kWindowBase + 0xFC;

// MMIO accesses are compared as text, e.g. "rd2 80000044=0005", so a failing
// comparison shows the whole sequence readably (Emu::DescribeMmioLog).
using Emu::Describe;

// The MMIO log without the marker-byte reads of assertion reports.
std::vector<std::string>
TraceWithoutReports (const std::vector<Emu::EmuMachine::MmioAccess> &Log)
{
  std::vector<std::string> Lines;

  for (const auto &Access : Log) {
    if (!Access.Write && (Access.Address == kMarkerByte) && (Access.Width == 1)) {
      continue;
    }

    Lines.push_back (Describe (Access));
  }

  return Lines;
}

// One operation under test, through either entry point; Data is ignored by
// the reads. The result is widened so that every form fits one table.
struct Operation {
  const char                               *Name;
  unsigned                                  Width;
  std::function<uint64_t (UINTN, uint64_t)> Express;
  std::function<uint64_t (UINTN, uint64_t)> Pci;
};

const std::vector<Operation> &
Operations ()
{
  static const std::vector<Operation> Table = {
    { "Read8", 1, [] (UINTN A, uint64_t) { return (uint64_t)PciExpressRead8 (A); },
      [] (UINTN A, uint64_t) { return (uint64_t)PciRead8 (A); } },
    { "Or8", 1, [] (UINTN A, uint64_t D) { return (uint64_t)PciExpressOr8 (A, (UINT8)D); },
      [] (UINTN A, uint64_t D) { return (uint64_t)PciOr8 (A, (UINT8)D); } },
    { "Read16", 2, [] (UINTN A, uint64_t) { return (uint64_t)PciExpressRead16 (A); },
      [] (UINTN A, uint64_t) { return (uint64_t)PciRead16 (A); } },
    { "Write16", 2, [] (UINTN A, uint64_t D) { return (uint64_t)PciExpressWrite16 (A, (UINT16)D); },
      [] (UINTN A, uint64_t D) { return (uint64_t)PciWrite16 (A, (UINT16)D); } },
    { "Or16", 2, [] (UINTN A, uint64_t D) { return (uint64_t)PciExpressOr16 (A, (UINT16)D); },
      [] (UINTN A, uint64_t D) { return (uint64_t)PciOr16 (A, (UINT16)D); } },
    { "And16", 2, [] (UINTN A, uint64_t D) { return (uint64_t)PciExpressAnd16 (A, (UINT16)D); },
      [] (UINTN A, uint64_t D) { return (uint64_t)PciAnd16 (A, (UINT16)D); } },
    { "Read32", 4, [] (UINTN A, uint64_t) { return (uint64_t)PciExpressRead32 (A); },
      [] (UINTN A, uint64_t) { return (uint64_t)PciRead32 (A); } },
    { "Write32", 4, [] (UINTN A, uint64_t D) { return (uint64_t)PciExpressWrite32 (A, (UINT32)D); },
      [] (UINTN A, uint64_t D) { return (uint64_t)PciWrite32 (A, (UINT32)D); } },
  };

  return Table;
}

const Operation &
Op (const std::string &Name)
{
  for (const auto &Entry : Operations ()) {
    if (Name == Entry.Name) {
      return Entry;
    }
  }

  ADD_FAILURE () << "no operation " << Name;
  return Operations ()[0];
}

// Every test runs on a fresh machine whose UARTs firmware has already set up
// with FIFOs, so assertion reports reach the serial output.
class PciExpressLibTest : public ::testing::Test {
 protected:
  PciExpressLibTest ()
  {
    Machine.Com1 ().Fcr = 0x01;
    Machine.Com2 ().Fcr = 0x01;
  }

  ~PciExpressLibTest () override
  {
    _gPcd_BinaryPatch_PcdPciExpressBaseAddress = kWindowBase;
  }

  Emu::EmuMachine Machine;
};

struct AccessCase {
  const char              *Operation;
  UINTN                    Address;
  uint64_t                 Held;  // register contents before the call
  uint64_t                 Data;
  uint64_t                 Returned;
  std::vector<std::string> Accesses;
};

void
PrintTo (const AccessCase &Case, std::ostream *Out)
{
  *Out << Case.Operation << " at 0x" << std::hex << Case.Address;
}

const AccessCase kAccessCases[] = {
  { "Read8", 0xFC, 0x5A, 0, 0x5A, { "rd1 800000FC=5A" } },
  { "Read8", 0x1FFFFFFF, 0xC3, 0, 0xC3, { "rd1 9FFFFFFF=C3" } },
  { "Read8", 0x10000000, 0x11, 0, 0x11, { "rd1 90000000=11" } },
  { "Read8", PCI_LIB_ADDRESS (0xFF, 0x1F, 7, 0xFFF), 0x99, 0, 0x99, { "rd1 8FFFFFFF=99" } },
  { "Or8", PCI_LIB_ADDRESS (0, 0x1F, 0, 0x44), 0x05, 0x80, 0x85, { "rd1 800F8044=05", "wr1 800F8044=85" } },
  { "Read16", PCI_LIB_ADDRESS (1, 2, 3, 0x10), 0xBEEF, 0, 0xBEEF, { "rd2 80113010=BEEF" } },
  { "Read16", PCI_LIB_ADDRESS (0, 0, 1, 0xFFE), 0x1234, 0, 0x1234, { "rd2 80001FFE=1234" } },
  { "Write16", PCI_LIB_ADDRESS (0, 0x1F, 2, 0x40), 0xFFFF, 0x0501, 0x0501, { "wr2 800FA040=0501" } },
  { "Or16", PCI_LIB_ADDRESS (3, 0, 0, 0x04), 0x0005, 0x0002, 0x0007, { "rd2 80300004=0005", "wr2 80300004=0007" } },
  { "And16", PCI_LIB_ADDRESS (3, 0, 0, 0x44), 0x0003, 0xFFFC, 0x0000, { "rd2 80300044=0003", "wr2 80300044=0000" } },
  { "And16", PCI_LIB_ADDRESS (3, 0, 0, 0x44), 0x8103, 0xFFFC, 0x8100, { "rd2 80300044=8103", "wr2 80300044=8100" } },
  { "Read32", PCI_LIB_ADDRESS (0, 0, 0, 0x00), 0x29C08086, 0, 0x29C08086, { "rd4 80000000=29C08086" } },
  { "Read32", 0x1FFFFFFC, 0x01020304, 0, 0x01020304, { "rd4 9FFFFFFC=01020304" } },
  { "Write32", PCI_LIB_ADDRESS (2, 0, 1, 0x14), 0x00000001, 0x000003F8, 0x000003F8, { "wr4 80201014=000003F8" } },
};

// The entry point a case goes through: the PciExpressLib routine itself, or
// the PciLib routine of the same kind, which forwards to it.
enum class Entry { PciExpress,
                   Pci };

void
PrintTo (Entry Form, std::ostream *Out)
{
  *Out << ((Form == Entry::PciExpress) ? "PciExpressLib" : "PciLib");
}

class PciExpressAccessTest : public PciExpressLibTest,
                             public ::testing::WithParamInterface<std::tuple<AccessCase, Entry>> {};

// Each operation, through either entry point, makes exactly its memory
// access at base + address and returns the value read or written, without
// raising an assertion.
TEST_P (PciExpressAccessTest, OneAccessAtWindowBasePlusAddress)
{
  const AccessCase &Case = std::get<0> (GetParam ());
  const Operation  &Form = Op (Case.Operation);
  const auto       &Call = (std::get<1> (GetParam ()) == Entry::PciExpress) ? Form.Express : Form.Pci;

  Machine.MmioPoke (kWindowBase + Case.Address, Emu::Le (Case.Held, Form.Width));

  EXPECT_EQ (Call (Case.Address, Case.Data), Case.Returned);
  EXPECT_EQ (Emu::DescribeMmioLog (Machine), Case.Accesses);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
  EXPECT_EQ (Machine.Com1 ().Transmitted, "");
}

INSTANTIATE_TEST_SUITE_P (
  Operations,
  PciExpressAccessTest,
  ::testing::Combine (::testing::ValuesIn (kAccessCases), ::testing::Values (Entry::PciExpress, Entry::Pci))
);

// The window base is read afresh by every operation, and the sum is formed
// in 64 bits, so a base above 4 GiB is honoured.
TEST_F (PciExpressLibTest, EveryOperationReadsTheCurrentWindowBase)
{
  Machine.MmioPoke (0x800000FC, { 0x04 });
  Machine.MmioPoke (0x40000000FC, { 0x07 });

  EXPECT_EQ (PciRead8 (0xFC), 0x04);
  _gPcd_BinaryPatch_PcdPciExpressBaseAddress = 0x4000000000ULL;
  EXPECT_EQ (PciRead8 (0xFC), 0x07);
  EXPECT_EQ (PciExpressWrite32 (0x1FFFFFFC, 0xA5A5A5A5), 0xA5A5A5A5u);

  EXPECT_EQ (
    Emu::DescribeMmioLog (Machine),
    (std::vector<std::string>{ "rd1 800000FC=04", "rd1 40000000FC=07", "wr4 401FFFFFFC=A5A5A5A5" })
  );
}

// The write forms never read the register back: they return their argument
// even when the register would read something else.
TEST_F (PciExpressLibTest, WritesReturnTheirArgumentWithoutReadingBack)
{
  for (const char *Name : { "Write16", "Write32" }) {
    Machine.MmioPoke (kWindowBase + 0x100, { 0xFF, 0xFF, 0xFF, 0xFF });
    EXPECT_EQ (Op (Name).Express (0x100, 0x1234), 0x1234u) << Name;
  }

  EXPECT_EQ (
    Emu::DescribeMmioLog (Machine),
    (std::vector<std::string>{ "wr2 80000100=1234", "wr4 80000100=00001234" })
  );
}

struct BadAddressCase {
  UINTN Address;
};

void
PrintTo (const BadAddressCase &Case, std::ostream *Out)
{
  *Out << "0x" << std::hex << Case.Address;
}

const BadAddressCase kBadAddresses[] = {
  { 0x20000000 },  // bit 29, the first outside the window
  { 0x200000FC },  // bit 29 on a valid register
  { 0x40000000 },
  { 0x0000000100000000ULL },  // above 32 bits
  { 0x8000000000000000ULL },  // bit 63
  { 0xFFFFFFFFFFFFFFFCULL },  // every bit
};

class PciExpressBadAddressTest : public PciExpressLibTest,
                                 public ::testing::WithParamInterface<BadAddressCase> {};

// An address with any of bits 29..63 set raises the address assertion once
// per call, and after it every operation refuses: no memory access at all,
// and all-ones of its width returned, through both entry points.
TEST_P (PciExpressBadAddressTest, EveryFormReportsAndRefuses)
{
  const UINTN Address     = GetParam ().Address;
  uint64_t    Breakpoints = 0;

  for (const auto &Form : Operations ()) {
    const uint64_t AllOnes = (Form.Width == 4) ? 0xFFFFFFFFull : (1ull << (8 * Form.Width)) - 1;

    for (const auto *Entry : { &Form.Express, &Form.Pci }) {
      SCOPED_TRACE (Form.Name);
      EXPECT_EQ ((*Entry) (Address, 0), AllOnes);
      Breakpoints++;
      EXPECT_EQ (Machine.Processor ().BreakpointCount, Breakpoints);
    }
  }

  EXPECT_EQ (TraceWithoutReports (Machine.MmioLog ()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P (Addresses, PciExpressBadAddressTest, ::testing::ValuesIn (kBadAddresses));

// The report names this library's source file, a line number and the check
// as written, in the debug library's assertion format, on both UARTs.
TEST_F (PciExpressLibTest, BadAddressReportNamesTheCheck)
{
  const std::regex Line (
    R"(ASSERT \[CxlPlatformDevice\] (.*/)?PciExpressLib\.cpp\([0-9]+\): \(\(Address\) & ~0x1fffffff\) == 0)"
    "\r\n"
  );

  EXPECT_EQ (PciRead8 (0x200000FC), 0xFF);

  EXPECT_TRUE (std::regex_match (Machine.Com1 ().Transmitted, Line)) << Machine.Com1 ().Transmitted;
  EXPECT_EQ (Machine.Com2 ().Transmitted, Machine.Com1 ().Transmitted);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 1u);
}

struct StraddleCase {
  const char *Operation;
  UINTN       Address;
};

void
PrintTo (const StraddleCase &Case, std::ostream *Out)
{
  *Out << Case.Operation << " at 0x" << std::hex << Case.Address;
}

const StraddleCase kStraddles[] = {
  { "Write32", 0x1FFFFFFD },  // past the end of the window
  { "Write32", 0x1FFFFFFF },
  { "Read32", 0x1FFFFFFE },
  { "Or16", 0xFFF },                              // into register 0 of function 1
  { "And16", PCI_LIB_ADDRESS (3, 0, 7, 0xFFF) },  // into device 1
  { "Write16", PCI_LIB_ADDRESS (0, 0, 1, 0xFFF) },
  { "Read16", PCI_LIB_ADDRESS (0xFF, 0x1F, 7, 0xFFF) },
  { "Read32", 0xFFD },
};

class PciExpressStraddleTest : public PciExpressLibTest,
                               public ::testing::WithParamInterface<StraddleCase> {};

// An access that does not lie wholly inside one function's 4 KiB is
// reported once, naming the check, and refused like an address outside the
// window: all-ones returned and no memory access, so neither the next
// function's registers nor memory past the window are touched.
TEST_P (PciExpressStraddleTest, AccessAcrossAFunctionIsReportedAndRefused)
{
  const Operation &Form    = Op (GetParam ().Operation);
  const uint64_t   AllOnes = (Form.Width == 4) ? 0xFFFFFFFFull : (1ull << (8 * Form.Width)) - 1;

  EXPECT_EQ (Form.Pci (GetParam ().Address, 0x5A5A), AllOnes);

  EXPECT_EQ (TraceWithoutReports (Machine.MmioLog ()), std::vector<std::string>{});
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 1u);
  EXPECT_TRUE (std::regex_match (
    Machine.Com1 ().Transmitted,
    std::regex (R"(ASSERT \[CxlPlatformDevice\] (.*/)?PciExpressLib\.cpp\([0-9]+\): \(Address & 0xFFF\) \+ Width <= 0x00001000)"
                "\r\n")
  )) << Machine.Com1 ().Transmitted;
}

INSTANTIATE_TEST_SUITE_P (Addresses, PciExpressStraddleTest, ::testing::ValuesIn (kStraddles));

// The check leaves the rest to the memory access: a misaligned 16- or 32-bit
// register is passed on, and the access layer reports its own alignment
// check, not the window check.
TEST_F (PciExpressLibTest, MisalignedRegisterIsReportedByTheAccessLayer)
{
  struct {
    const char *Operation;
    UINTN       Address;
    const char *Check;
  } const Cases[] = {
    { "Read16", 0x41, "(Address & 1) == 0" },
    { "Write32", 0x42, "(Address & 3) == 0" },
  };

  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Operation);
    Machine.Com1 ().Transmitted.clear ();
    Op (Case.Operation).Pci (Case.Address, 0);
    EXPECT_NE (Machine.Com1 ().Transmitted.find (std::string ("): ") + Case.Check + "\r\n"), std::string::npos)
      << Machine.Com1 ().Transmitted;
    EXPECT_EQ (Machine.Com1 ().Transmitted.find ("0x1fffffff"), std::string::npos);
  }

  EXPECT_EQ (Machine.Processor ().BreakpointCount, 2u);
}

}  // namespace
