/** @file
  Bytes as the harness's host tests write and read them: the fill pattern
  descriptions document, and hex text as the reports carry it. The tests'
  own forms, written apart from the tool's, so that they stay a second
  opinion.
**/
#ifndef CXL_HARNESS_TEST_BYTES_H_
#define CXL_HARNESS_TEST_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CxlHarness {

/// The documented fill pattern: byte i = (Seed + 7 i + floor (i / 256)) mod 256.
std::vector<uint8_t>
Pattern (uint64_t Seed, std::size_t Count);

/// Hex text (two digits a byte, either case) as bytes; a last odd digit is dropped.
std::vector<uint8_t>
FromHex (const std::string &Text);

/// Bytes as lower-case hex text, two digits a byte.
std::string
ToHex (const std::vector<uint8_t> &Bytes);

/// A number in lower-case hex as Linux's sysfs ("0x110000000") or
/// /proc/iomem ("110000000", Prefix false) prints it.
std::string
HexNumber (uint64_t Value, bool Prefix);

}  // namespace CxlHarness

#endif  // CXL_HARNESS_TEST_BYTES_H_
