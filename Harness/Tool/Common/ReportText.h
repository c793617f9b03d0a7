/** @file
  The text of the reports as both readers take it: lines, byte strings in
  hex, little-endian fields, and lines shown safely.
**/
#ifndef CXL_REPORT_TEXT_H_
#define CXL_REPORT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// "0x1F"; with Digits, zero-padded to that many hex digits.
std::string Hex (uint64_t Value, int Digits = 0);

/// Lines of Text without their line ends ("\n" or "\r\n"); a last line without one counts.
std::vector<std::string> SplitLines (const std::string &Text);

/// The firmware's console also reaches COM2 until it starts the
/// application. The images' own lines begin at the first line in one of
/// their formats ("[Tag] ..." or "ASSERT..."). Escape sequences and empty
/// lines are dropped.
std::vector<std::string> ImageLinesOnCom2 (const std::string &Com2);

/// Why Text is not a byte string of the reports (two hex digits a byte, either case); nullopt when it is one.
std::optional<std::string> HexProblem (const std::string &Text);

/// The bytes of Text, which has passed HexProblem.
std::vector<uint8_t> FromHex (const std::string &Text);

/// The little-endian value of Count bytes at Offset; bytes past the end read 0.
uint64_t ReadLe (const std::vector<uint8_t> &Bytes, std::size_t Offset, int Count);

/// Text with each byte that is no printable ASCII as \xNN, so that a line
/// of noise from a serial port cannot drive the terminal.
std::string Printable (const std::string &Text);

/// A damaged line as shown: its first 200 bytes, Printable, then
/// "... (N bytes)" when there are more.
std::string ShownLine (const std::string &Line);

}  // namespace CxlPlatformTool

#endif  // CXL_REPORT_TEXT_H_
