/** @file
  The description's CEDT HOB: its windows, its deliberate damage, windows
  taken from the firmware's CEDT, and the check that windows do not overlap.
**/
#include "DescriptionReader.h"
#include "Common/ReportDecoders.h"

#include <algorithm>

namespace CxlPlatformTool {

namespace Description {

namespace {

// Turns the "cedt" object of a description into a CedtDescription and checks it on the way.
// ReadCedt is the way in: it takes either a firmware reference or the description's own records,
// whose windows are read one by one, then the QTG table, and last the optional raw damage, whose
// length check needs that table. Values that cannot be stored or contradict the format end in
// Fail, while odd but encodable window values only add a warning. RequireDistinctWindows and
// FlattenWindows work afterwards on the filled result.
CfmwsWindow
ReadWindow (const Checker &C, const json &Value, const std::string &Path, std::vector<std::string> &Warnings, const std::string &File)
{
  C.Object (Value, Path, { "base_hpa", "window_size", "granularity", "ways", "arithmetic", "qtg_id", "targets", "restrictions" });
  CfmwsWindow W;
  // The bound given to Unsigned matches the width of the cast around it, here and below, so the
  // narrowing loses nothing. Change a field's width and both must change. Base and size count
  // units of 256 MiB: a base_hpa of 16 is 4 GiB.
  W.BaseHpa      = uint32_t (C.Unsigned (C.Required (Value, Path, "base_hpa"), Path + ".base_hpa", UINT32_MAX));
  W.WindowSize   = uint32_t (C.Unsigned (C.Required (Value, Path, "window_size"), Path + ".window_size", UINT32_MAX));
  W.Granularity  = uint8_t (C.Unsigned (C.Required (Value, Path, "granularity"), Path + ".granularity", UINT8_MAX));
  W.Ways         = uint8_t (C.Unsigned (C.Required (Value, Path, "ways"), Path + ".ways", UINT8_MAX));
  W.Arithmetic   = uint8_t (C.Unsigned (C.Required (Value, Path, "arithmetic"), Path + ".arithmetic", UINT8_MAX));
  W.QtgId        = uint8_t (C.Unsigned (C.Required (Value, Path, "qtg_id"), Path + ".qtg_id", UINT8_MAX));
  W.Restrictions = uint16_t (C.Unsigned (C.Required (Value, Path, "restrictions"), Path + ".restrictions", UINT16_MAX));

  std::string TargetsPath = Path + ".targets";
  const json &Targets     = C.Array (C.Required (Value, Path, "targets"), TargetsPath);
  if (Targets.size () > MaxTargets) {
    C.Fail (TargetsPath, std::to_string (Targets.size ()) + " targets, at most " + std::to_string (MaxTargets));
  }
  for (std::size_t I = 0; I < Targets.size (); I++) {
    W.Targets.push_back (uint32_t (C.Unsigned (Targets[I], Checker::Element (TargetsPath, I), UINT32_MAX)));
  }

  // Usable but suspicious: the driver passes these through, a reader would not expect them.
  std::string Where = File + ": " + Path;
  // The ways field holds an encoding, not a count, so it is decoded before it is compared with the
  // targets. Encoding 2 stands for 4 ways; with three targets it gives the warning "4 interleave
  // ways but 3 targets". An encoding that does not decode gets its own warning and no comparison.
  auto        Ways  = DecodedWays (W.Ways);
  if (!Ways) {
    Warnings.push_back (Where + ".ways: " + std::to_string (W.Ways) + " is not a known interleave-ways encoding");
  } else if (*Ways != W.Targets.size ()) {
    Warnings.push_back (Where + ": " + std::to_string (*Ways) + " interleave ways but " + std::to_string (W.Targets.size ()) + ((W.Targets.size () == 1) ? " target" : " targets"));
  }
  // The encoding n stands for 256 << n bytes, so 6 is 16 KiB, the largest known one.
  if (W.Granularity > 6) {
    Warnings.push_back (Where + ".granularity: " + std::to_string (W.Granularity) + " is not a known granularity encoding (0..6)");
  }
  if (W.Arithmetic > 1) {
    Warnings.push_back (Where + ".arithmetic: " + std::to_string (W.Arithmetic) + " is neither modulo (0) nor XOR (1)");
  }
  if (W.Restrictions > 0x1F) {
    Warnings.push_back (Where + ".restrictions: bits above bit 4 are set (" + Hex (W.Restrictions) + ")");
  }
  return W;
}

// Every member is optional, and an absent one leaves its field at the default. The counts are not
// compared with the records, since a count that contradicts them is the point of the damage. The
// resulting HOB length is checked in ReadCedt, which knows the size of the QTG table.
CedtRawOverride
ReadRaw (const Checker &C, const json &Value, const std::string &Path)
{
  C.Object (Value, Path, { "record_counts", "target_counts", "qtg_table_count", "length_delta" });
  CedtRawOverride Raw;
  if (const json *Counts = Checker::Optional (Value, "record_counts")) {
    std::string CountsPath = Path + ".record_counts";
    C.Array (*Counts, CountsPath);
    if (Counts->size () != RecordCount) {
      C.Fail (CountsPath, std::to_string (Counts->size ()) + " counts, exactly 4 needed (one per record)");
    }
    // The array's size is a literal 4 while the loop runs to RecordCount, so the two must stay
    // equal. Raw.RecordCounts is set only once all the counts have been read.
    std::array<uint8_t, 4> Bytes{};
    for (std::size_t I = 0; I < RecordCount; I++) {
      Bytes[I] = uint8_t (C.Unsigned ((*Counts)[I], Checker::Element (CountsPath, I), UINT8_MAX));
    }
    Raw.RecordCounts = Bytes;
  }
  if (const json *Overrides = Checker::Optional (Value, "target_counts")) {
    std::string ListPath = Path + ".target_counts";
    C.List (*Overrides, ListPath, MaxTargetCounts, "overrides", "one per slot of the 4 records");
    for (std::size_t I = 0; I < Overrides->size (); I++) {
      std::string ItemPath = Checker::Element (ListPath, I);
      const json &Item     = (*Overrides)[I];
      C.Object (Item, ItemPath, { "record", "slot", "count" });
      TargetCountOverride O;
      // Record and slot must name a real position, so they are bounded by index, whereas the count
      // may be anything a byte holds.
      O.Record = uint8_t (C.Unsigned (C.Required (Item, ItemPath, "record"), ItemPath + ".record", RecordCount - 1));
      O.Slot   = uint8_t (C.Unsigned (C.Required (Item, ItemPath, "slot"), ItemPath + ".slot", SlotsPerRecord - 1));
      O.Count  = uint8_t (C.Unsigned (C.Required (Item, ItemPath, "count"), ItemPath + ".count", UINT8_MAX));
      Raw.TargetCounts.push_back (O);
    }
  }
  if (const json *Count = Checker::Optional (Value, "qtg_table_count")) {
    Raw.QtgTableCount = uint8_t (C.Unsigned (*Count, Path + ".qtg_table_count", UINT8_MAX));
  }
  if (const json *Delta = Checker::Optional (Value, "length_delta")) {
    std::string DeltaPath = Path + ".length_delta";
    Raw.LengthDelta       = C.Signed (*Delta, DeltaPath, -MaxHobLength, MaxHobLength);
    // The remainder keeps the sign of the delta, so the test must be against zero: -12 leaves -4
    // and fails, -16 leaves 0 and passes.
    if (Raw.LengthDelta % 8 != 0) {
      C.Fail (DeltaPath, std::to_string (Raw.LengthDelta) + " is not a multiple of 8 (HOBs stay 8-byte aligned)");
    }
  }
  return Raw;
}

// Appends to Cedt.Records, which must be empty on entry. The position in the outer list is the
// record number, so an unused record has to be written as [] to keep the later ones in place.
void
ReadRecords (const Checker &C, const json &Value, CedtDescription &Cedt, std::vector<std::string> &Warnings, const std::string &File)
{
  const std::string RecordsPath = "cedt.records";
  const json       &Records     = C.Array (C.Required (Value, "cedt", "records"), RecordsPath);
  if (Records.size () != RecordCount) {
    C.Fail (RecordsPath, std::to_string (Records.size ()) + " records, exactly 4 needed (use [] for an empty one)");
  }
  std::size_t Total = 0;
  for (std::size_t R = 0; R < RecordCount; R++) {
    std::string RecordPath = Checker::Element (RecordsPath, R);
    const json &Windows    = C.Array (Records[R], RecordPath);
    if (Windows.size () > SlotsPerRecord) {
      C.Fail (RecordPath, std::to_string (Windows.size ()) + " windows, at most 96 (use cedt.raw.record_counts for a malformed count)");
    }
    for (std::size_t I = 0; I < Windows.size (); I++) {
      Cedt.Records[R].push_back (ReadWindow (C, Windows[I], Checker::Element (RecordPath, I), Warnings, File));
    }
    Total += Windows.size ();
  }
  // The limit per record does not imply this one: records of 96, 96, 64 and 0 windows each pass
  // above, yet make 256 in all.
  if (Total > MaxWindows) {
    C.Fail (RecordsPath, std::to_string (Total) + " windows in all, at most 255 (use cedt.raw.record_counts for a malformed count)");
  }
}

// Reads only record numbers, no windows, so ReadCedt leaves Cedt.Records empty for such a
// description.
CedtFromFirmware
ReadFromFirmware (const Checker &C, const json &Value)
{
  const std::string Path = "cedt.from_firmware";
  C.Object (Value, Path, { "record", "window_records" });
  CedtFromFirmware F;
  if (const json *Record = Checker::Optional (Value, "record")) {
    F.Record = uint8_t (C.Unsigned (*Record, Path + ".record", RecordCount - 1));
  }
  if (const json *List = Checker::Optional (Value, "window_records")) {
    const std::string ListPath = Path + ".window_records";
    C.List (*List, ListPath, MaxWindows, "records", "one per window of the firmware's CEDT");
    for (std::size_t I = 0; I < List->size (); I++) {
      F.WindowRecords.push_back (uint8_t (C.Unsigned ((*List)[I], Checker::Element (ListPath, I), RecordCount - 1)));
    }
  }
  return F;
}

}  // namespace

CedtDescription
ReadCedt (const Checker &C, const json &Value, std::vector<std::string> &Warnings, const std::string &File)
{
  const std::string Path = "cedt";
  C.Object (Value, Path, { "records", "from_firmware", "qtg_table", "raw" });
  CedtDescription Cedt;

  if (const json *From = Checker::Optional (Value, "from_firmware")) {
    if (Checker::Optional (Value, "records") != nullptr) {
      C.Fail ("cedt.records", "give records or from_firmware, not both");
    }
    if (Checker::Optional (Value, "raw") != nullptr) {
      C.Fail ("cedt.raw", "damage needs the description's own records, not from_firmware");
    }
    Cedt.FromFirmware = ReadFromFirmware (C, *From);
  } else {
    // Without from_firmware the records are required, even if all four are empty.
    ReadRecords (C, Value, Cedt, Warnings, File);
  }

  const std::string QtgPath = "cedt.qtg_table";
  const json       &Qtg     = C.Array (C.Required (Value, Path, "qtg_table"), QtgPath);
  if (Qtg.size () > MaxQtgEntries) {
    C.Fail (QtgPath, std::to_string (Qtg.size ()) + " entries, at most 255");
  }
  for (std::size_t I = 0; I < Qtg.size (); I++) {
    Cedt.QtgTable.push_back (uint32_t (C.Unsigned (Qtg[I], Checker::Element (QtgPath, I), UINT32_MAX)));
  }

  if (const json *Raw = Checker::Optional (Value, "raw")) {
    Cedt.Raw       = ReadRaw (C, *Raw, "cedt.raw");
    // Computed in signed 64 bits because the delta may be negative. Each QTG entry counts 8 bytes,
    // so with 3 entries a delta of -24 gives the length of a HOB with an empty table, which is
    // still accepted.
    int64_t Length = CedtHobHeader + CedtFixedPart + 8 * int64_t (Cedt.QtgTable.size ()) + Cedt.Raw->LengthDelta;
    if ((Length < CedtHobHeader) || (Length > MaxHobLength)) {
      C.Fail ("cedt.raw.length_delta", std::to_string (Cedt.Raw->LengthDelta) + " gives a HOB of " + std::to_string (Length) + " bytes, outside 24.." + std::to_string (MaxHobLength));
    }
  }
  return Cedt;
}

// Windows are address ranges of the host: two that overlap map the same
// addresses twice, and an OS takes only one of them (Linux makes both root
// decoders but one "CXL Window"). Only a description that boots an OS is
// held to it; the driver itself passes any windows through. Sorted by base,
// a window overlaps an earlier one exactly when it starts before the
// furthest end seen so far.
void
RequireDistinctWindows (const Checker &C, const CedtDescription &Cedt)
{
  const std::string RecordsPath = "cedt.records";
  // End is exclusive, so windows that merely touch do not overlap. Path is kept because sorting
  // loses the record and slot that the error message names.
  struct Placed {
    uint64_t    Base, End;
    std::string Path;
  };
  std::vector<Placed> Ranges;
  for (std::size_t R = 0; R < RecordCount; R++) {
    for (std::size_t I = 0; I < Cedt.Records[R].size (); I++) {
      const CfmwsWindow &W = Cedt.Records[R][I];
      // An empty window covers no address, and End - 1 in the message would fall below its base.
      if (W.WindowSize != 0) {
        // Widening comes before the sum and the shift, as 32 bits would overflow in both. Base 16
        // and size 4 give 0x100000000 up to 0x140000000.
        Ranges.push_back ({ uint64_t (W.BaseHpa) << 28, (uint64_t (W.BaseHpa) + W.WindowSize) << 28, Checker::Element (Checker::Element (RecordsPath, R), I) });
      }
    }
  }
  // Stable, so that of two windows with the same base the later one in the description is reported
  // as overlapping the earlier.
  std::stable_sort (Ranges.begin (), Ranges.end (), [] (const Placed &A, const Placed &B) { return A.Base < B.Base; });
  for (std::size_t K = 1, Furthest = 0; K < Ranges.size (); K++) {
    if (Ranges[K].Base < Ranges[Furthest].End) {
      C.Fail (Ranges[K].Path, "bytes " + Hex (Ranges[K].Base) + ".." + Hex (Ranges[K].End - 1) + " overlap " + Ranges[Furthest].Path + " (" + Hex (Ranges[Furthest].Base) + ".." + Hex (Ranges[Furthest].End - 1) + "): an OS maps only one of two windows over the same addresses");
    }
    if (Ranges[K].End > Ranges[Furthest].End) {
      Furthest = K;
    }
  }
}

}  // namespace Description

// Copies the windows in record order, then slot order, zero-sized ones included. Empty slots leave
// no gap: with 2, 0 and 3 windows in the first three records, the first window of record 2 lands
// at index 2.
std::vector<CfmwsWindow>
FlattenWindows (const CedtDescription &Cedt)
{
  std::vector<CfmwsWindow> All;
  for (const auto &Record : Cedt.Records) {
    All.insert (All.end (), Record.begin (), Record.end ());
  }
  return All;
}

}  // namespace CxlPlatformTool
