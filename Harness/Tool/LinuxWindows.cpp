/** @file
  Window by window, the protocol's record beside the root decoder Linux
  made of its CFMWS, field by field from a table of fields.
**/
#include "LinuxReportShared.h"

#include "ReportDecoders.h"
#include "ReportText.h"

#include <cstdio>
#include <set>

namespace CxlPlatformTool::Linux {

namespace {

// The protocol's record (CXL_CFMWS_DATA) as Linux should show it.
struct Record {
  uint64_t              Base         = 0;
  uint64_t              Size         = 0;
  // Ways and Granularity hold the encoded values from the record, not counts or bytes. DecodeWays
  // and ExpectedGranularity translate them before they are compared with Linux's figures.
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
  // This check also covers the fixed reads below, the last of which ends at byte 27.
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
  // Targets start at byte 28, though the size counts 32 bytes before them. A record of 40 bytes
  // has (40 - 32) / 4 = 2 targets, at 28 and 32, and its last 4 bytes are not read. Exactly 32
  // bytes gives no targets.
  for (std::size_t T = 0; T < (B.size () - 32) / 4; T++) {
    R.Targets.push_back (uint32_t (ReadLe (B, 28 + 4 * T, 4)));
  }
  return R;
}

// One side of a row: the text shown, and the value compared (nullopt: none to compare).
struct Side {
  // Shown may carry extra explanation, such as the encoded form, without affecting the comparison,
  // which uses Value alone.
  std::string                Shown;
  std::optional<std::string> Value;
};

// Everything one row needs about window K. Apart from K, it holds references and a pointer, so it
// must not outlive the report, the table or the Record it was built from; CompareWindows builds a
// new one in each pass.
struct Window {
  // One index ties the sources together: protocol record K, decoder0.K, "CXL Window K" in iomem
  // and CFMWS K of the raw table.
  uint64_t                    K;
  const Record               &Protocol;
  const LinuxDecoder         &Decoder;
  const LinuxIomem           *Iomem;  ///< "CXL Window K", nullptr when there is none
  const std::vector<uint8_t> &Table;  ///< Linux's raw CEDT
  const RawCedt              &Raw;
};

// For values that need no explanation: the text shown is also the text compared.
Side
Same (const std::string &Value)
{
  return { Value, Value };
}

// End is inclusive, and there is no "0x" prefix. Both sides of the iomem row are formatted here,
// so equal ranges give equal strings.
std::string
Range (uint64_t Start, uint64_t End)
{
  return LowerHex (Start) + "-" + LowerHex (End);
}

// Joins the targets with commas and no spaces, in record order. The comparison is by text, so
// "4,5" and "5,4" differ.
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
  // Tested before the reserved range, so a 1-way window expects 256 whatever its encoding is, even
  // one above 6.
  if (DecodeWays (R.Ways) == "1") {
    return { "256 (1 way; " + Encoded + ")", "256" };
  }
  // Encodings 0 to 6 give 256 to 16384; 2, for example, gives 256 << 2 = 1024. Larger ones become
  // a "reserved" text that cannot equal a number, and are kept away from the shift.
  if (R.Granularity > 6) {
    return Same ("reserved (" + std::to_string (R.Granularity) + ")");
  }
  std::string Value = std::to_string (256u << R.Granularity);
  return { Value + " (" + Encoded + ")", Value };
}

// Picks one bit as "0" or "1" and shows the whole word for context. With restrictions 0x0006, bits
// 1 and 2 give "1" while bits 0, 3 and 4 give "0".
Side
RestrictionBit (const Record &R, unsigned Bit)
{
  std::string Value = std::to_string ((R.Restrictions >> Bit) & 1);
  // Four hex digits are enough for 16 bits, so the text is at most 6 characters plus the
  // terminator.
  char        Restrictions[8];
  std::snprintf (Restrictions, sizeof (Restrictions), "0x%04X", unsigned (R.Restrictions));
  return { Value + " (restrictions " + Restrictions + " bit " + std::to_string (Bit) + ")", Value };
}

Side
ExpectedIomem (const Record &R)
{
  // Size 0 is handled apart because Size - 1 would wrap; "none" is also what IomemLine gives for a
  // missing line, so the two match. Base 0x100000000 with size 0x10000000 ends at 0x10fffffff.
  return (R.Size == 0) ? Same ("none") : Same (Range (R.Base, R.Base + R.Size - 1));
}

// Looks up one decoder attribute by name. A missing or unreadable one has no value, so its row
// counts as differing, while the text shown tells the two cases apart.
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
  // Each Cfmws entry is an offset and a length. K is tested first so that the index is valid, then
  // the length, so that the QTG field is read only from an entry holding the full fixed part.
  if ((W.K >= W.Raw.Cfmws.size ()) || (W.Raw.Cfmws[W.K].second < CfmwsFixedBytes)) {
    return { "(no " + Which + ")", std::nullopt };
  }
  std::string Value = std::to_string (ReadLe (W.Table, W.Raw.Cfmws[W.K].first + CfmwsQtgAt, 2));
  return { Value + " (" + Which + ")", Value };
}

Side
IomemLine (const Window &W)
{
  std::string Name = "CXL Window " + std::to_string (W.K);
  if (W.Iomem == nullptr) {
    // A missing line is a real value, "none", and matches a window of size 0. An unreadable line
    // has no value and so can match nothing.
    return { "(no " + Name + " line)", "none" };
  }
  if (!W.Iomem->Start || !W.Iomem->End) {
    return { "(unreadable " + Name + " line)", std::nullopt };
  }
  return { Range (*W.Iomem->Start, *W.Iomem->End) + " (" + Name + ")", Range (*W.Iomem->Start, *W.Iomem->End) };
}

// One compared field: how to derive the expected side from the record and the actual side from
// Linux's data. Plain function pointers suffice because the lambdas in the table capture nothing.
// A new row is printed and compared without changes elsewhere, in table order.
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
  // Text that fills or exceeds the column is not cut; it gets one space, so it never runs into the
  // next column.
  return (Text.size () < Width) ? Text + std::string (Width - Text.size (), ' ') : Text + " ";
}

constexpr std::size_t NameColumn     = 14;
constexpr std::size_t ProtocolColumn = 40;

// Shows window K side by side; returns the names of the fields that differ.
std::string
CompareWindow (std::ostream &Out, const Window &W)
{
  // Every row is printed, equal or not, so the reader sees the whole window. An empty result means
  // that all the fields match.
  std::string K = std::to_string (W.K);
  // The header is indented by 2 and the rows by 4, so its first column is 2 wider: 2 + 16 and 4 +
  // 14 both put the protocol column at 18.
  Out << "  " << Padded ("window " + K, NameColumn + 2) << Padded ("protocol's record " + K, ProtocolColumn) << "Linux's decoder0." << K << "\n";
  std::string Differ;
  for (const FieldRow &Row : FieldRows) {
    Side P    = Row.Protocol (W.Protocol);
    Side L    = Row.Linux (W);
    // Both sides need a value: two absent values count as a difference, not as a match.
    bool Same = P.Value && L.Value && (*P.Value == *L.Value);
    Out << "    " << Padded (Row.Name, NameColumn) << Padded (P.Shown, ProtocolColumn) << L.Shown << (Same ? "" : "   <- differs") << "\n";
    if (!Same) {
      Differ += (Differ.empty () ? "" : ", ") + std::string (Row.Name);
    }
  }
  return Differ;
}

}  // namespace

// Returns one line for each window that fails, in ascending order of K; RenderLinuxReport quotes
// the first as the reason for the run's failure.
std::vector<std::string>
CompareWindows (std::ostream &Out, const ProtocolTables &Protocol, const LinuxReport &Report, const std::vector<uint8_t> &Table, const RawCedt &Raw)
{
  std::vector<std::string> Failing;
  // Prints and records the same text, so the returned reason can be found word for word in the
  // report.
  auto                     Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    Failing.push_back (Line);
  };
  // With no decoders there is nothing to set side by side; the verdict line covers this case, and
  // no window is counted as failing.
  if (Report.Decoders.empty ()) {
    return Failing;
  }
  // The union of both sides, sorted and without duplicates. Records 0, 1, 2 and decoders 0, 1, 3
  // visit 0 to 3, so window 2 is noted as not made and window 3 fails for want of a record.
  std::set<uint64_t> Indexes;
  for (const auto &[K, Bytes] : Protocol.Records) {
    Indexes.insert (K);
  }
  for (const auto &[K, D] : Report.Decoders) {
    Indexes.insert (K);
  }
  for (uint64_t K : Indexes) {
    const std::string Which   = "window " + std::to_string (K) + ": ";
    const std::string Decoder = "Linux's decoder0." + std::to_string (K);
    auto              Found   = Protocol.Records.find (K);
    auto              D       = Report.Decoders.find (K);
    if (D == Report.Decoders.end ()) {
      // Not accepted: part of Linux's verdict on the table, not a difference.
      Out << "  " << Which << "Linux made no decoder0." << K << " of the protocol's record\n";
      continue;
    }
    if (Found == Protocol.Records.end ()) {
      Fail (Which + Decoder + " has no protocol record to compare with");
      continue;
    }
    std::optional<Record> R = ReadRecord (Found->second);
    if (!R) {
      Fail (Which + "the protocol's record is " + std::to_string (Found->second.size ()) + " bytes, too short to compare with " + Decoder);
      continue;
    }
    auto        Iomem  = Report.Iomem.find (K);
    // W refers to the contents of R, so R has to stay in scope until CompareWindow returns. A
    // missing iomem entry is passed as nullptr, which IomemLine expects.
    Window      W      = { K, *R, D->second, (Iomem == Report.Iomem.end ()) ? nullptr : &Iomem->second, Table, Raw };
    std::string Differ = CompareWindow (Out, W);
    if (Differ.empty ()) {
      Out << "  " << Which << Decoder << " matches the protocol's record\n";
    } else {
      Fail (Which + Decoder + " DIFFERS from the protocol's record in: " + Differ);
    }
  }
  return Failing;
}

}  // namespace CxlPlatformTool::Linux
