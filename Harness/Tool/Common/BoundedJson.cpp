/** @file
  The bounded JSON reader: a SAX handler that builds the value as the
  library's DOM parser would, with a depth limit and duplicate-key
  detection. Its work per event is constant but for one map look-up per key.
**/
#include "BoundedJson.h"

#include <vector>

namespace CxlPlatformTool {

namespace {

using nlohmann::json;

class Builder : public nlohmann::json_sax<json> {
 public:
  explicit Builder (std::size_t MaxDepth)
      : mMaxDepth (MaxDepth) {}

  bool null () override { return Add (json (nullptr)); }
  bool boolean (bool Value) override { return Add (json (Value)); }
  bool number_integer (number_integer_t Value) override { return Add (json (Value)); }
  bool number_unsigned (number_unsigned_t Value) override { return Add (json (Value)); }
  bool number_float (number_float_t Value, const string_t &) override { return Add (json (Value)); }
  bool string (string_t &Value) override { return Add (json (std::move (Value))); }
  bool binary (binary_t &Value) override { return Add (json::binary (std::move (Value))); }

  bool start_object (std::size_t) override { return Open (json::object (), false); }
  bool start_array (std::size_t) override { return Open (json::array (), true); }

  bool key (string_t &Key) override
  {
    Frame &Top = mFrames.back ();
    if (Top.Value->contains (Key) && !Result.Duplicate) {
      Top.Key          = Key;
      Result.Duplicate = Path ();
    }
    Top.Key = std::move (Key);
    return true;
  }

  bool end_object () override { return Close (); }
  bool end_array () override { return Close (); }

  bool parse_error (std::size_t, const std::string &, const nlohmann::detail::exception &Error) override
  {
    // what() starts with "[json.exception.parse_error.101] " (or out_of_range.406
    // for a number beyond a double); people need the rest.
    std::string Message = Error.what ();
    std::size_t Bracket = Message.find ("] ");
    Result.Reason       = "not valid JSON: " + ((Bracket == std::string::npos) ? Message : Message.substr (Bracket + 2));
    return false;
  }

  BoundedJson Result;
  json        Root;

 private:
  struct Frame {
    json       *Value   = nullptr;
    bool        IsArray = false;
    std::string Key;  ///< the key being read, in an object
  };

  // Where the next value goes: the root, the end of an array, or the current key.
  json *Slot ()
  {
    if (mFrames.empty ()) {
      return &Root;
    }
    Frame &Top = mFrames.back ();
    if (Top.IsArray) {
      Top.Value->push_back (nullptr);
      return &Top.Value->back ();
    }
    return &(*Top.Value)[Top.Key];
  }

  bool Add (json &&Value)
  {
    *Slot () = std::move (Value);
    return true;
  }

  bool Open (json &&Empty, bool IsArray)
  {
    json *At = Slot ();
    if (mFrames.size () >= mMaxDepth) {
      Result.TooDeep = true;
      Result.Path    = Path ();
      Result.Reason  = "nested deeper than " + std::to_string (mMaxDepth) + " levels";
      return false;
    }
    *At = std::move (Empty);
    mFrames.push_back ({ At, IsArray, {} });
    return true;
  }

  bool Close ()
  {
    mFrames.pop_back ();
    return true;
  }

  // The path of the value being read: keys of objects, indexes of arrays.
  std::string Path () const
  {
    std::string Text;
    for (const Frame &F : mFrames) {
      // An array's current element is its last one: Slot appends it first.
      Text = F.IsArray ? JsonElement (Text, F.Value->empty () ? 0 : F.Value->size () - 1) : JsonMember (Text, F.Key);
    }
    return Text;
  }

  std::size_t        mMaxDepth;
  std::vector<Frame> mFrames;
};

}  // namespace

std::string
JsonMember (const std::string &Path, const std::string &Key)
{
  return Path.empty () ? Key : Path + "." + Key;
}

std::string
JsonElement (const std::string &Path, std::size_t Index)
{
  return Path + "[" + std::to_string (Index) + "]";
}

BoundedJson
ParseBoundedJson (const std::string &Text, std::size_t MaxDepth)
{
  Builder B (MaxDepth);
  if (!json::sax_parse (Text, &B)) {
    return std::move (B.Result);
  }
  // The library's lexer takes a NUL byte for the end of the text, so
  // "{...}<NUL>anything" would read as the value before it. JSON has no NUL
  // outside a string (and one inside fails above): the text is not JSON.
  if (std::size_t Nul = Text.find ('\0'); Nul != std::string::npos) {
    B.Result.Reason = "not valid JSON: a NUL byte at offset " + std::to_string (Nul);
    return std::move (B.Result);
  }
  B.Result.Value = std::move (B.Root);
  return std::move (B.Result);
}

}  // namespace CxlPlatformTool
