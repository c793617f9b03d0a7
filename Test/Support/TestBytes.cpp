/** @file
  Bytes as the harness's host tests write and read them.
**/
#include "TestBytes.h"

#include <sstream>

namespace CxlHarness {

// Makes test bytes and converts them to and from hex text, each function working from its
// arguments alone.
std::vector<uint8_t>
Pattern (uint64_t Seed, std::size_t Count)
{
  std::vector<uint8_t> Bytes;
  for (std::size_t I = 0; I < Count; I++) {
    // The I / 256 term shifts each block of 256 by one: with Seed 0, byte 0 is 0 and byte 256 is
    // (1792 + 1) % 256 = 1.
    Bytes.push_back (uint8_t ((Seed + 7 * I + I / 256) % 256));
  }

  return Bytes;
}

std::vector<uint8_t>
FromHex (const std::string &Text)
{
  std::vector<uint8_t> Bytes;
  // A pair is needed, so "abc" gives the single byte 0xab.
  for (std::size_t I = 0; I + 1 < Text.size (); I += 2) {
    Bytes.push_back (uint8_t (std::stoul (Text.substr (I, 2), nullptr, 16)));
  }

  return Bytes;
}

std::string
ToHex (const std::vector<uint8_t> &Bytes)
{
  static const char Digits[] = "0123456789abcdef";
  std::string       Text;
  for (uint8_t B : Bytes) {
    Text += Digits[B >> 4];
    Text += Digits[B & 15];
  }

  return Text;
}

std::string
HexNumber (uint64_t Value, bool Prefix)
{
  std::ostringstream Text;
  Text << (Prefix ? "0x" : "") << std::hex << Value;
  return Text.str ();
}

}  // namespace CxlHarness
