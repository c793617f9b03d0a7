/** @file
  Window by window, the protocol's record beside the root decoder Linux
  made of its CFMWS, field by field from a table of fields.
**/
#include "LinuxCedtCompare.h"

#include "Common/ReportDecoders.h"
#include "Common/ReportText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

namespace CxlPlatformTool::Linux {

namespace {

// The protocol's record (CXL_CFMWS_DATA) as Linux should show it.
struct Record {
  uint64_t              Base         = 0;
  uint64_t              Size         = 0;
  uint8_t               Ways         = 0;
  uint32_t              Granularity  = 0;
  uint16_t              Restrictions = 0;
  uint16_t              QtgId        = 0;
  std::vector<uint32_t> Targets;
};

// A record of n targets is 32 + 4 n bytes; a shorter one cannot be compared.
std::optional<Record>
ReadRecord (const std::vector<uint8_t> &B)
{
  if (B.size () < 32) {
    return std::nullopt;
  }
  Record R;
  R.Base         = ReadLe (B, 0, 8);
  R.Size         = ReadLe (B, 8, 8);
  R.Ways         = uint8_t (ReadLe (B, 16, 1));
  R.Granularity  = uint32_t (ReadLe (B, 20, 4));
  R.Restrictions = uint16_t (ReadLe (B, 24, 2));
  R.QtgId        = uint16_t (ReadLe (B, 26, 2));
  for (std::size_t T = 0; T < (B.size () - 32) / 4; T++) {
    R.Targets.push_back (uint32_t (ReadLe (B, 28 + 4 * T, 4)));
  }
  return R;
}

// One side of a row: the text shown, and the value compared (nullopt: none to compare).
struct Side {
  std::string                Shown;
  std::optional<std::string> Value;
};

struct Window {
  uint64_t                    K;  ///< the protocol's record, and the CFMWS of the table built from it
  const Record               &Protocol;
  const LinuxDecoder         &Decoder;
  const LinuxIomem           *Iomem;     ///< the "CXL Window" line of the record's range, nullptr when there is none
  uint64_t                    IomemK;    ///< N of its "CXL Window N"
  std::optional<uint64_t>     Overlaps;  ///< an earlier record whose range this one overlaps
  const std::vector<uint8_t> &Table;     ///< Linux's raw CEDT
  const RawCedt              &Raw;
};

Side
Same (const std::string &Value)
{
  return { Value, Value };
}

std::string
Range (uint64_t Start, uint64_t End)
{
  return LowerHex (Start) + "-" + LowerHex (End);
}

std::string
TargetList (const Record &R)
{
  std::string List;
  for (uint32_t T : R.Targets) {
    List += (List.empty () ? "" : ",") + std::to_string (T);
  }
  return List;
}

// Linux's granularity: 256 for every 1-way window, else 256 << the encoding.
Side
ExpectedGranularity (const Record &R)
{
  std::string Encoded = "encoded " + std::to_string (R.Granularity);
  if (DecodeWays (R.Ways) == "1") {
    return { "256 (1 way; " + Encoded + ")", "256" };
  }
  if (R.Granularity > 6) {
    return Same ("reserved (" + std::to_string (R.Granularity) + ")");
  }
  std::string Value = std::to_string (256u << R.Granularity);
  return { Value + " (" + Encoded + ")", Value };
}

Side
RestrictionBit (const Record &R, unsigned Bit)
{
  std::string Value = std::to_string ((R.Restrictions >> Bit) & 1);
  char        Restrictions[8];
  std::snprintf (Restrictions, sizeof (Restrictions), "0x%04X", unsigned (R.Restrictions));
  return { Value + " (restrictions " + Restrictions + " bit " + std::to_string (Bit) + ")", Value };
}

Side
ExpectedIomem (const Record &R)
{
  return (R.Size == 0) ? Same ("none") : Same (Range (R.Base, R.Base + R.Size - 1));
}

Side
Attribute (const Window &W, const char *Name)
{
  auto It = W.Decoder.Attributes.find (Name);
  if (It == W.Decoder.Attributes.end ()) {
    return { "(missing)", std::nullopt };
  }
  const LinuxValue &V = It->second;
  return { V.Value ? V.Text : Quoted (V.Text) + " (unreadable)", V.Value };
}

// The QTG id is in the raw table only: CFMWS K of the CEDT Linux read.
Side
RawQtgId (const Window &W)
{
  std::string Which = "its CEDT's CFMWS " + std::to_string (W.K);
  if ((W.K >= W.Raw.Cfmws.size ()) || (W.Raw.Cfmws[W.K].second < CfmwsFixedBytes)) {
    return { "(no " + Which + ")", std::nullopt };
  }
  std::string Value = std::to_string (ReadLe (W.Table, W.Raw.Cfmws[W.K].first + CfmwsQtgAt, 2));
  return { Value + " (" + Which + ")", Value };
}

Side
IomemLine (const Window &W)
{
  std::string Name = "CXL Window " + std::to_string (W.IomemK);
  if ((W.Iomem == nullptr) && W.Overlaps) {
    // Linux maps one of two windows over the same addresses: no line is what it does.
    return { "(none: it overlaps window " + std::to_string (*W.Overlaps) + ")", ExpectedIomem (W.Protocol).Value };
  }
  if (W.Iomem == nullptr) {
    return { "(no CXL Window line of that range)", "none" };
  }
  if (!W.Iomem->Start || !W.Iomem->End) {
    return { "(unreadable " + Name + " line)", std::nullopt };
  }
  return { Range (*W.Iomem->Start, *W.Iomem->End) + " (" + Name + ")", Range (*W.Iomem->Start, *W.Iomem->End) };
}

struct FieldRow {
  const char *Name;
  Side (*Protocol) (const Record &R);
  Side (*Linux) (const Window &W);
};

// What Linux 6.1 makes of each field of a CFMWS, and where it shows it.
const FieldRow FieldRows[] = {
  { "start", [] (const Record &R) { return Same ("0x" + LowerHex (R.Base)); }, [] (const Window &W) { return Attribute (W, "start"); } },
  { "size", [] (const Record &R) { return Side{ "0x" + LowerHex (R.Size) + " (" + HumanBytes (R.Size) + ")", "0x" + LowerHex (R.Size) }; }, [] (const Window &W) { return Attribute (W, "size"); } },
  { "ways", [] (const Record &R) { return Side{ DecodeWays (R.Ways) + " (encoded " + std::to_string (R.Ways) + ")", DecodeWays (R.Ways) }; }, [] (const Window &W) { return Attribute (W, "interleave_ways"); } },
  { "granularity", ExpectedGranularity, [] (const Window &W) { return Attribute (W, "interleave_granularity"); } },
  { "targets", [] (const Record &R) { return Same (TargetList (R)); }, [] (const Window &W) { return Attribute (W, "target_list"); } },
  { "cap_type2", [] (const Record &R) { return RestrictionBit (R, 0); }, [] (const Window &W) { return Attribute (W, "cap_type2"); } },
  { "cap_type3", [] (const Record &R) { return RestrictionBit (R, 1); }, [] (const Window &W) { return Attribute (W, "cap_type3"); } },
  { "cap_ram", [] (const Record &R) { return RestrictionBit (R, 2); }, [] (const Window &W) { return Attribute (W, "cap_ram"); } },
  { "cap_pmem", [] (const Record &R) { return RestrictionBit (R, 3); }, [] (const Window &W) { return Attribute (W, "cap_pmem"); } },
  { "locked", [] (const Record &R) { return RestrictionBit (R, 4); }, [] (const Window &W) { return Attribute (W, "locked"); } },
  { "QTG id", [] (const Record &R) { return Same (std::to_string (R.QtgId)); }, RawQtgId },
  { "iomem", ExpectedIomem, IomemLine },
};

std::string
Padded (const std::string &Text, std::size_t Width)
{
  return (Text.size () < Width) ? Text + std::string (Width - Text.size (), ' ') : Text + " ";
}

constexpr std::size_t NameColumn     = 14;
constexpr std::size_t ProtocolColumn = 40;

// Shows window K side by side; returns the names of the fields that differ.
std::string
CompareWindow (std::ostream &Out, const Window &W, const std::string &Column)
{
  std::string K = std::to_string (W.K);
  Out << "  " << Padded ("window " + K, NameColumn + 2) << Padded (Column + " " + K, ProtocolColumn) << "Linux's decoder0." << W.Decoder.Index << "\n";
  std::string Differ;
  for (const FieldRow &Row : FieldRows) {
    Side P    = Row.Protocol (W.Protocol);
    Side L    = Row.Linux (W);
    bool Same = P.Value && L.Value && (*P.Value == *L.Value);
    Out << "    " << Padded (Row.Name, NameColumn) << Padded (P.Shown, ProtocolColumn) << L.Shown << (Same ? "" : "   <- differs") << "\n";
    if (!Same) {
      Differ += (Differ.empty () ? "" : ", ") + std::string (Row.Name);
    }
  }
  return Differ;
}

}  // namespace

namespace {

// Whether Text holds Token as a whole hex number: "0x11" is not in "0x110".
bool
HasHexToken (const std::string &Text, const std::string &Token)
{
  for (std::size_t At = Text.find (Token); At != std::string::npos; At = Text.find (Token, At + 1)) {
    std::size_t End = At + Token.size ();
    if ((End == Text.size ()) || (std::isxdigit (static_cast<unsigned char> (Text[End])) == 0)) {
      return true;
    }
  }
  return false;
}

// The log lines Linux printed about a window: those naming its base or its
// last byte as Linux prints addresses ("CFMWS range 0x110000000-0x20fffffff
// not registered", "Failed to add decode range [...]"), each with the
// "CFMWS ..." lines just before it that give the reason and name no address.
std::vector<std::string>
SaidOf (const LinuxReport &Report, const Record &R)
{
  const std::string        Base = "0x" + LowerHex (R.Base);
  const std::string        Last = "0x" + LowerHex (R.Base + R.Size - 1);
  std::vector<std::string> Said;
  std::set<std::size_t>    Taken;
  for (std::size_t I = 0; I < Report.Log.size (); I++) {
    const std::string &Line = Report.Log[I];
    if (!HasHexToken (Line, Base) && ((R.Size == 0) || !HasHexToken (Line, Last))) {
      continue;
    }
    std::size_t First = I;
    while ((First > 0) && (Report.Log[First - 1].find ("CFMWS ") != std::string::npos) && (Report.Log[First - 1].find ("0x") == std::string::npos)) {
      First--;
    }
    for (std::size_t J = First; J <= I; J++) {
      if (Taken.insert (J).second) {
        Said.push_back (Report.Log[J]);
      }
    }
  }
  return Said;
}

bool
Overlap (const Record &A, const Record &B)
{
  return (A.Size != 0) && (B.Size != 0) && (A.Base < B.Base + B.Size) && (B.Base < A.Base + A.Size);
}

// The decoder's range as Linux printed it, for a decoder no record matches.
std::string
DecoderRange (const LinuxDecoder &D)
{
  auto Start = D.Attributes.find ("start");
  auto Size  = D.Attributes.find ("size");
  if ((Start == D.Attributes.end ()) || (Size == D.Attributes.end ()) || !Start->second.Value || !Size->second.Value) {
    return "[unreadable range]";
  }
  uint64_t Base  = std::stoull (*Start->second.Value, nullptr, 16);
  uint64_t Bytes = std::stoull (*Size->second.Value, nullptr, 16);
  return WindowRange (Base, Bytes);
}

// A CFMWS's fields by offset, for naming the bytes that differ.
struct CfmwsField {
  std::size_t At;
  std::size_t Bytes;
  const char *Name;
};

const CfmwsField CfmwsFields[] = {
  { 0, 1, "type" },
  { 1, 1, "reserved" },
  { 2, 2, "length" },
  { 4, 4, "reserved" },
  { 8, 8, "base HPA" },
  { 16, 8, "window size" },
  { 24, 1, "interleave ways" },
  { 25, 1, "interleave arithmetic" },
  { 26, 2, "reserved" },
  { 28, 4, "granularity" },
  { 32, 2, "restrictions" },
  { 34, 2, "QTG id" },
};

// The CFMWS the builder makes of a record: its header, the record's fields
// at their offsets, the reserved bytes zero.
std::vector<uint8_t>
ExpectedCfmws (const std::vector<uint8_t> &Record)
{
  std::size_t          Targets = (Record.size () - 32) / 4;
  std::size_t          Length  = CfmwsFixedBytes + 4 * Targets;
  std::vector<uint8_t> C (Length, 0);
  C[0] = 1;
  C[2] = uint8_t (Length);
  C[3] = uint8_t (Length >> 8);
  std::copy (Record.begin (), Record.begin () + 18, C.begin () + 8);
  std::copy (Record.begin () + 20, Record.begin () + 28 + 4 * Targets, C.begin () + 28);
  return C;
}

std::string
Offsets (std::size_t At, std::size_t Bytes)
{
  return (Bytes == 1) ? std::to_string (At) : std::to_string (At) + "-" + std::to_string (At + Bytes - 1);
}

// The fields whose bytes differ, with their offsets: "25 (interleave arithmetic), 32-33 (restrictions)".
std::string
DifferingFields (const std::vector<uint8_t> &Linux, const std::vector<uint8_t> &Expected)
{
  std::size_t End  = std::max (Linux.size (), Expected.size ());
  auto        Byte = [] (const std::vector<uint8_t> &B, std::size_t At) { return (At < B.size ()) ? int (B[At]) : -1; };
  std::string Said;
  for (std::size_t At = 0; At < End;) {
    std::size_t Bytes = 4;
    std::string Name  = "target " + std::to_string ((At - CfmwsFixedBytes) / 4);
    for (const CfmwsField &F : CfmwsFields) {
      if (F.At == At) {
        Bytes = F.Bytes;
        Name  = F.Name;
      }
    }
    bool Differs = false;
    for (std::size_t B = At; B < At + Bytes; B++) {
      Differs = Differs || (Byte (Linux, B) != Byte (Expected, B));
    }
    if (Differs) {
      Said += (Said.empty () ? "" : ", ") + Offsets (At, Bytes) + " (" + Name + ")";
    }
    At += Bytes;
  }
  return Said;
}

}  // namespace

std::string
WindowRange (uint64_t Base, uint64_t Size)
{
  return (Size == 0) ? "[0x" + LowerHex (Base) + ", 0 bytes]" : "[0x" + LowerHex (Base) + "-0x" + LowerHex (Base + Size - 1) + "]";
}

WindowVerdicts
CompareWindows (std::ostream &Out, const LinuxExpectation &Expected, const LinuxReport &Report, const std::vector<uint8_t> &Table, const RawCedt &Raw)
{
  WindowVerdicts Verdicts;
  auto           Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    Verdicts.Failing.push_back (Line);
  };
  std::map<uint64_t, Record> Records;
  for (const auto &[K, Bytes] : Expected.Records) {
    std::optional<Record> R = ReadRecord (Bytes);
    if (!R) {
      Fail ("window " + std::to_string (K) + ": " + Expected.Names.Record + " is " + std::to_string (Bytes.size ()) + " bytes, too short to compare with Linux's view");
      continue;
    }
    Records.emplace (K, *R);
  }
  std::set<uint64_t> Paired;
  std::set<uint64_t> UsedIomem;  // each "CXL Window" line is one window's
  for (const auto &[K, R] : Records) {
    const std::string Which = "window " + std::to_string (K) + " " + WindowRange (R.Base, R.Size) + ": ";
    // Linux numbers only the windows it accepts: its decoder is the one of
    // the record's range, else one of the same start whose fields then differ.
    const LinuxDecoder *Decoder = nullptr;
    const std::string   Base    = "0x" + LowerHex (R.Base);
    const std::string   Bytes   = "0x" + LowerHex (R.Size);
    for (bool SameSize : { true, false }) {
      for (const auto &[M, D] : Report.Decoders) {
        auto Start = D.Attributes.find ("start");
        auto Size  = D.Attributes.find ("size");
        if ((Decoder == nullptr) && (Paired.count (M) == 0) && (Start != D.Attributes.end ()) && (Size != D.Attributes.end ()) && (Start->second.Value == Base) && (!SameSize || (Size->second.Value == Bytes)))
        {
          Decoder = &D;
          Paired.insert (M);
        }
      }
    }
    std::optional<uint64_t> Overlaps;
    for (const auto &[J, Other] : Records) {
      if ((J < K) && Overlap (R, Other) && !Overlaps) {
        Overlaps = J;
      }
    }
    const std::string Overlapping = Overlaps ? "; it overlaps window " + std::to_string (*Overlaps) + " " + WindowRange (Records.at (*Overlaps).Base, Records.at (*Overlaps).Size) : "";
    if (Decoder == nullptr) {
      Out << "  " << Which << "Linux made no root decoder of it" << Overlapping << "\n";
      Verdicts.Refused.push_back ("window " + std::to_string (K) + " " + WindowRange (R.Base, R.Size));
    } else {
      const LinuxIomem *Iomem  = nullptr;
      uint64_t          IomemK = 0;
      for (bool SameEnd : { true, false }) {
        for (const auto &[N, I] : Report.Iomem) {
          if ((Iomem == nullptr) && (UsedIomem.count (N) == 0) && (R.Size != 0) && (I.Start == R.Base) && (!SameEnd || (I.End == R.Base + R.Size - 1))) {
            Iomem  = &I;
            IomemK = N;
            UsedIomem.insert (N);
          }
        }
      }
      Window      W      = { K, R, *Decoder, Iomem, IomemK, Overlaps, Table, Raw };
      std::string Differ = CompareWindow (Out, W, Expected.Names.Column);
      std::string Named  = "Linux's decoder0." + std::to_string (Decoder->Index);
      if (Differ.empty ()) {
        Out << "  " << Which << Named << " matches " << Expected.Names.Record << Overlapping << "\n";
      } else {
        Fail (Which + Named + " DIFFERS from " + Expected.Names.Record + " in: " + Differ);
      }
    }
    for (const std::string &Line : SaidOf (Report, R)) {
      Out << "    Linux said: " << ShownLine (Line) << "\n";
    }
  }
  for (const auto &[M, D] : Report.Decoders) {
    if (Paired.count (M) == 0) {
      Fail ("Linux's decoder0." + std::to_string (M) + " " + DecoderRange (D) + " has no " + Expected.Names.Kind + " of its range left to compare with");
    }
  }
  return Verdicts;
}

std::vector<std::string>
CompareRawCfmws (std::ostream &Out, const LinuxExpectation &Expected, const std::vector<uint8_t> &Table, const RawCedt &Raw)
{
  std::vector<std::string> Failing;
  auto                     Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    Failing.push_back (Line);
  };
  std::size_t Same = 0;
  for (std::size_t K = 0; K < Raw.Cfmws.size (); K++) {
    const auto [At, Length] = Raw.Cfmws[K];
    std::vector<uint8_t> Linux (Table.begin () + At, Table.begin () + At + Length);
    auto                 Found = Expected.Records.find (K);
    std::string          Which = "Linux's CFMWS " + std::to_string (K) + " " + WindowRange (ReadLe (Linux, 8, 8), ReadLe (Linux, 16, 8));
    if ((Found == Expected.Records.end ()) || (Found->second.size () < 32)) {
      Fail (Which + ": " + Expected.Names.Absent + " " + std::to_string (K) + " to build it from");
      continue;
    }
    std::string Differ = DifferingFields (Linux, ExpectedCfmws (Found->second));
    if (Differ.empty ()) {
      Same++;
    } else {
      const Record R = *ReadRecord (Found->second);
      Fail ("window " + std::to_string (K) + " " + WindowRange (R.Base, R.Size) + ": Linux's CFMWS " + std::to_string (K) + " differs from " + Expected.Names.Record + " at bytes " + Differ);
    }
  }
  for (const auto &[K, Bytes] : Expected.Records) {
    if ((K >= Raw.Cfmws.size ()) && (Bytes.size () >= 32)) {
      const Record R = *ReadRecord (Bytes);
      Fail ("window " + std::to_string (K) + " " + WindowRange (R.Base, R.Size) + ": Linux's CEDT has no CFMWS " + std::to_string (K));
    }
  }
  if (Failing.empty () && (Same != 0)) {
    Out << "  each CFMWS of Linux's CEDT is byte for byte " << Expected.Names.Record << " it was built from\n";
  }
  return Failing;
}

}  // namespace CxlPlatformTool::Linux
