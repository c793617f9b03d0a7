/** @file
  How Linux 6.1 shows a CFMWS in a root decoder's sysfs attributes, as the
  harness's host tests expect it: written apart from the tool's renderer, so
  that they stay a second opinion.
**/
#ifndef CXL_HARNESS_LINUX_DECODER_VIEW_H_
#define CXL_HARNESS_LINUX_DECODER_VIEW_H_

#include <cstdint>

namespace CxlHarness {

/// interleave_ways for a CFMWS's encoded ways: 0..4 -> 1..16, 8..10 -> 3, 6, 12.
inline uint64_t
LinuxInterleaveWays (uint64_t Encoded)
{
  return (Encoded >= 8) ? (3ull << (Encoded - 8)) : (1ull << Encoded);
}

/// interleave_granularity: 256 << the encoded granularity, and 256 for every 1-way window.
inline uint64_t
LinuxInterleaveGranularity (uint64_t EncodedWays, uint64_t EncodedGranularity)
{
  return (LinuxInterleaveWays (EncodedWays) == 1) ? 256 : (256ull << EncodedGranularity);
}

}  // namespace CxlHarness

#endif  // CXL_HARNESS_LINUX_DECODER_VIEW_H_
