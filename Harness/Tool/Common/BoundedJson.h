/** @file
  Reading JSON text whose nesting is bounded before anything walks it. The
  JSON library's own parser does not recurse, but copying, dumping and
  comparing a value do: a file of 200,000 nested arrays would end the tool
  on a stack overflow. This reader builds the value through the library's
  SAX interface and stops at the first container past the limit, so a value
  it returns is never deeper than that. It also finds keys given twice
  (the library keeps the last), in one look-up per key.
**/
#ifndef CXL_BOUNDED_JSON_H_
#define CXL_BOUNDED_JSON_H_

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace CxlPlatformTool {

struct BoundedJson {
  std::optional<nlohmann::json> Value;   ///< nullopt: Path and Reason say why
  std::string                   Path;    ///< JSON path of the failure; empty for the top level
  std::string                   Reason;  ///< "not valid JSON: ..." or "nested deeper than N levels"
  bool                          TooDeep = false;
  std::optional<std::string>    Duplicate;  ///< path of the first key given twice (the value keeps the last)
};

/// Parses Text with at most MaxDepth open objects and arrays at any point
/// (the top-level value counts as one).
BoundedJson ParseBoundedJson (const std::string &Text, std::size_t MaxDepth);

/// "a.b", or "b" at the top level.
std::string JsonMember (const std::string &Path, const std::string &Key);

/// "a[3]".
std::string JsonElement (const std::string &Path, std::size_t Index);

}  // namespace CxlPlatformTool

#endif  // CXL_BOUNDED_JSON_H_
