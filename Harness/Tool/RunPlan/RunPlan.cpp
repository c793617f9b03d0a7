/** @file
  Builds the run plan. The layouts come from the firmware's own headers, so
  the plan cannot drift from what the application and the driver read.
**/
#include "RunPlan.h"

#include <cstring>
#include <stdexcept>

// The firmware headers last: they define NULL, IN, OUT and friends.
#include <CxlRunPlan.h>
extern "C" {
#include <Guid/CxlCedtHob.h>
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Guid/StaticPointerTableHob.h>
#include <Guid/LnkHostDataHob.h>
#include <Protocol/LnkHostData.h>
#include <Pi/PiHob.h>
}

namespace CxlPlatformTool {

namespace {

// Serialises a platform description into the binary plan: a 16-byte header, then typed records
// padded to 8 bytes. BuildRunPlan walks the description in a fixed order, wraps firmware data in
// GUID HOBs through GuidHob and passes each piece to a PlanWriter, which counts the records and
// writes the header last. BuildCedtHob fills its payload by the firmware structures' offsets, then
// applies raw overrides. CountRunPlan repeats BuildRunPlan's conditions to predict the counts, so
// the two must change together. LinuxCommandLineFor and IsPlanCommandLine likewise form a pair,
// one composing the kernel line and the other recognising it.
constexpr EFI_GUID CedtHobGuid            = CXL_CEDT_HOB_GUID;
constexpr EFI_GUID TimerFrequencyHobGuid  = PERFORMANCE_COUNTER_FREQUENCY_HOB_GUID;
constexpr EFI_GUID GenericLevelHobGuid    = PRINT_ERROR_LEVEL_GENERIC_VARIABLE_GUID;
constexpr EFI_GUID PrintErrorLevelHobGuid = PRINT_ERROR_LEVEL_HOB_GUID;
constexpr EFI_GUID StaticPointerTableGuid = STATIC_POINTER_TABLE_HOB_GUID;
// Indexed like the description's HostDataSections, so the order here decides which GUID a section
// gets.
constexpr EFI_GUID HostDataHobGuids[3]    = { LNK_HOST_DATA_HOB1_GUID, LNK_HOST_DATA_HOB2_GUID, LNK_HOST_DATA_HOB3_GUID };

// The description's sizes are the driver's.
static_assert (HostDataSectionSizes[0] == LNK_HOST_DATA_SECTION1_SIZE);
static_assert (HostDataSectionSizes[1] == LNK_HOST_DATA_SECTION2_SIZE);
static_assert (HostDataSectionSizes[2] == LNK_HOST_DATA_SECTION3_SIZE);
static_assert (HostDataBlockSize == LNK_HOST_DATA_PAGES * EFI_PAGE_SIZE);

// The command line goes into the plan as it is: the consumer takes 1 to 255
// printable ASCII bytes.
constexpr bool
PrintableAscii (const char *Text)
{
  // Bytes above 0x7E fail whether char is signed or not: as negative values they are below 0x20.
  // An empty string passes, which is why its length is asserted separately.
  for (; *Text != '\0'; Text++) {
    if ((*Text < 0x20) || (*Text > 0x7E)) {
      return false;
    }
  }
  return true;
}

// sizeof counts the terminating NUL, hence the - 1. It needs LinuxCommandLine to be an array; a
// pointer would yield the pointer's size.
static_assert (sizeof (LinuxCommandLine) - 1 >= 1);
static_assert (sizeof (LinuxCommandLine) - 1 <= CXL_RUN_PLAN_BOOT_LINUX_MAX_COMMAND_LINE);
static_assert (PrintableAscii (LinuxCommandLine));

// An append-only buffer that writes integers low byte first. The setters take 64-bit values and
// keep just the low bytes of their width.
class Bytes {
 public:
  void U8 (uint64_t Value) { mData.push_back (uint8_t (Value)); }
  void U16 (uint64_t Value) { Le (Value, 2); }
  void U32 (uint64_t Value) { Le (Value, 4); }
  void U64 (uint64_t Value) { Le (Value, 8); }
  void Raw (const void *Data, std::size_t Size)
  {
    const uint8_t *P = static_cast<const uint8_t *> (Data);
    mData.insert (mData.end (), P, P + Size);
  }
  void Append (const std::vector<uint8_t> &Other) { mData.insert (mData.end (), Other.begin (), Other.end ()); }
  // Aligns relative to the start of this buffer, so the padding holds in the final file only if
  // the buffer is placed at a multiple of Alignment.
  void PadTo (std::size_t Alignment)
  {
    while (mData.size () % Alignment != 0) {
      mData.push_back (0);
    }
  }
  std::vector<uint8_t> &Data () { return mData; }

 private:
  void Le (uint64_t Value, int Count)
  {
    for (int I = 0; I < Count; I++) {
      mData.push_back (uint8_t (Value >> (8 * I)));
    }
  }
  std::vector<uint8_t> mData;
};

// A GUID HOB: type 4, HobLength covering the header and the data padded to 8.
std::vector<uint8_t>
GuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data)
{
  Bytes       Hob;
  // The header and GUID take 24 bytes, so 4 bytes of data give 28, rounded up to 32. HobLength is
  // a 16-bit field, so Data can be at most 65504 bytes. PadTo below must reach this same length
  // for a walk of the HOB list to find the next HOB.
  std::size_t Length = ALIGN_VALUE (sizeof (EFI_HOB_GUID_TYPE) + Data.size (), 8);
  Hob.U16 (EFI_HOB_TYPE_GUID_EXTENSION);
  Hob.U16 (Length);
  Hob.U32 (0);
  Hob.Raw (&Name, sizeof (Name));  // x86-64 host: the in-memory layout is the little-endian one
  Hob.Append (Data);
  Hob.PadTo (8);
  return Hob.Data ();
}

std::vector<uint8_t>
LittleEndian (uint64_t Value, int Count)
{
  std::vector<uint8_t> Data;
  for (int I = 0; I < Count; I++) {
    Data.push_back (uint8_t (Value >> (8 * I)));
  }
  return Data;
}

// Overwrites in place and does not grow Data: Offset + Count must lie within its current size.
void
PutLe (std::vector<uint8_t> &Data, std::size_t Offset, uint64_t Value, int Count)
{
  for (int I = 0; I < Count; I++) {
    Data[Offset + I] = uint8_t (Value >> (8 * I));
  }
}

// Collects the body first because the header in front of it carries the record count, known only
// at the end.
class PlanWriter {
 public:
  void Record (uint32_t Type, const std::vector<uint8_t> &Data)
  {
    mBody.U32 (Type);
    // The stored size excludes the padding, so a reader rounds it up to 8 to reach the next
    // record. A 2-byte record takes 4 + 4 + 2 = 10 bytes, padded to 16.
    mBody.U32 (Data.size ());
    mBody.Append (Data);
    mBody.PadTo (8);
    mCount++;
  }

  // The header is 8 + 4 + 4 = 16 bytes, which keeps the 8-byte alignment the body was padded for.
  std::vector<uint8_t> Finish ()
  {
    Bytes File;
    File.Raw (CXL_RUN_PLAN_SIGNATURE, 8);
    File.U32 (CXL_RUN_PLAN_VERSION);
    File.U32 (mCount);
    File.Append (mBody.Data ());
    return File.Data ();
  }

 private:
  Bytes    mBody;
  uint32_t mCount = 0;
};

}  // namespace

std::vector<uint8_t>
BuildCedtHob (const CedtDescription &Cedt)
{
  // Sized for the fixed structure plus the QTG entries and zeroed, so unused slots and reserved
  // bytes read as 0. The windows per record and targets per window must fit the firmware's arrays,
  // since the offsets below would otherwise reach into neighbouring fields.
  std::vector<uint8_t> Payload (CXL_CEDT_HOB_DATA_SIZE (Cedt.QtgTable.size ()), 0);
  for (std::size_t R = 0; R < CXL_CEDT_RECORD_COUNT; R++) {
    std::size_t RecordAt                                        = OFFSET_OF (CXL_CEDT_HOB_DATA, Record) + R * sizeof (CXL_CEDT_RECORD);
    const auto &Windows                                         = Cedt.Records[R];
    Payload[RecordAt + OFFSET_OF (CXL_CEDT_RECORD, CfmwsCount)] = uint8_t (Windows.size ());
    for (std::size_t S = 0; S < Windows.size (); S++) {
      const CfmwsWindow &W  = Windows[S];
      // Start of slot S within record R. Going through the firmware's offsets and sizes keeps any
      // structure padding right.
      std::size_t        At = RecordAt + OFFSET_OF (CXL_CEDT_RECORD, Cfmws) + S * sizeof (CXL_CEDT_CFMWS_ENTRY);
      PutLe (Payload, At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, BaseHpa), W.BaseHpa, 4);
      PutLe (Payload, At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, WindowSize), W.WindowSize, 4);
      Payload[At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, HostBridgeInterleaveGranularity)] = W.Granularity;
      Payload[At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, EncodedInterleaveWays)]           = W.Ways;
      Payload[At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, InterleaveArithmetic)]            = W.Arithmetic;
      Payload[At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, QtgId)]                           = W.QtgId;
      Payload[At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, TargetCount)]                     = uint8_t (W.Targets.size ());
      for (std::size_t T = 0; T < W.Targets.size (); T++) {
        PutLe (Payload, At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, InterleaveTargetList) + 4 * T, W.Targets[T], 4);
      }
      PutLe (Payload, At + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, WindowRestrictions), W.Restrictions, 2);
    }
  }
  Payload[OFFSET_OF (CXL_CEDT_HOB_DATA, QtgTableCount)] = uint8_t (Cedt.QtgTable.size ());
  for (std::size_t I = 0; I < Cedt.QtgTable.size (); I++) {
    // The QTG entries follow directly after the fixed structure, hence the offset from its full
    // size.
    PutLe (Payload, sizeof (CXL_CEDT_HOB_DATA) + I * sizeof (CXL_CEDT_QTG_ENTRY) + OFFSET_OF (CXL_CEDT_QTG_ENTRY, Bandwidth), Cedt.QtgTable[I], 4);
  }

  // Overrides come after the regular fill, so they replace the true counts while the entries stay
  // as written. They also come before the resize, while every offset still lies inside the
  // payload.
  if (Cedt.Raw) {
    const CedtRawOverride &Raw = *Cedt.Raw;
    if (Raw.RecordCounts) {
      for (std::size_t R = 0; R < CXL_CEDT_RECORD_COUNT; R++) {
        Payload[R * sizeof (CXL_CEDT_RECORD) + OFFSET_OF (CXL_CEDT_RECORD, CfmwsCount)] = (*Raw.RecordCounts)[R];
      }
    }
    for (const TargetCountOverride &O : Raw.TargetCounts) {
      Payload[O.Record * sizeof (CXL_CEDT_RECORD) + OFFSET_OF (CXL_CEDT_RECORD, Cfmws) + O.Slot * sizeof (CXL_CEDT_CFMWS_ENTRY) + OFFSET_OF (CXL_CEDT_CFMWS_ENTRY, TargetCount)] = O.Count;
    }
    if (Raw.QtgTableCount) {
      Payload[OFFSET_OF (CXL_CEDT_HOB_DATA, QtgTableCount)] = *Raw.QtgTableCount;
    }
    // The HOB really shrinks or grows, so HobLength and the bytes agree and the list stays walkable.
    int64_t Size = int64_t (Payload.size ()) + Raw.LengthDelta;
    // Checked while signed: a negative size cast to size_t would become a huge one. Removing
    // exactly the whole payload is allowed and leaves an empty HOB.
    if (Size < 0) {
      throw std::invalid_argument ("cedt.raw.length_delta removes more than the payload");
    }
    // Growth is filled with zeros. GuidHob rounds up to 8 afterwards, so a small delta may leave
    // HobLength unchanged: payloads of 100 and 101 bytes both give 128.
    Payload.resize (std::size_t (Size), 0);
  }
  return GuidHob (CedtHobGuid, Payload);
}

// Each optional part of the description adds a record only when present, and the records keep the
// order below. MemoryWindows matters only when the description boots Linux.
std::vector<uint8_t>
BuildRunPlan (const PlatformDescription &D, const std::string &MemoryWindows)
{
  PlanWriter Plan;
  if (D.TimerFrequencyHz) {
    Plan.Record (CXL_RUN_PLAN_HOB, GuidHob (TimerFrequencyHobGuid, LittleEndian (*D.TimerFrequencyHz, 8)));
  }
  for (const PrintLevelHob &Level : D.PrintLevels) {
    // The two kinds differ in GUID and in width: the generic level is 4 bytes, the other 8.
    if (Level.Kind == PrintLevelHobKind::Generic) {
      Plan.Record (CXL_RUN_PLAN_HOB, GuidHob (GenericLevelHobGuid, LittleEndian (Level.Value, 4)));
    } else {
      Plan.Record (CXL_RUN_PLAN_HOB, GuidHob (PrintErrorLevelHobGuid, LittleEndian (Level.Value, 8)));
    }
  }
  if (D.Cedt) {
    Plan.Record (CXL_RUN_PLAN_HOB, BuildCedtHob (*D.Cedt));
  }
  for (std::size_t I = 0; I < D.HostDataSections.size (); I++) {
    if (D.HostDataSections[I]) {
      Plan.Record (CXL_RUN_PLAN_HOB, GuidHob (HostDataHobGuids[I], D.HostDataSections[I]->Bytes));
    }
  }
  if (D.StaticPointerTable) {
    Plan.Record (CXL_RUN_PLAN_HOB, GuidHob (StaticPointerTableGuid, *D.StaticPointerTable));
  }
  // One record per CMOS byte, its data being the index followed by the value.
  for (const auto &[Index, Value] : D.Cmos) {
    Plan.Record (CXL_RUN_PLAN_CMOS, { Index, Value });
  }
  if (D.DebugSinkMask) {
    Plan.Record (CXL_RUN_PLAN_DEBUG_SINK, LittleEndian (*D.DebugSinkMask, 4));
  }
  if (D.SystemInfo) {
    // No data: the record's presence is the whole message, as for the load-twice and timing
    // records below.
    Plan.Record (CXL_RUN_PLAN_SYSTEM_INFO, {});
  }
  if (D.PreinstalledHostData) {
    Plan.Record (CXL_RUN_PLAN_HOST_DATA, *D.PreinstalledHostData);
  }
  // One 16-byte query per memory device, in the description's order.
  for (const MemoryDevice &M : D.MemoryDevices) {
    Bytes Query;
    Query.U32 (M.ReadLatency);
    Query.U32 (M.WriteLatency);
    Query.U32 (M.ReadBandwidth);
    Query.U32 (M.WriteBandwidth);
    Plan.Record (CXL_RUN_PLAN_QTG_QUERY, Query.Data ());
  }
  if (D.Consumer.SetDebugMask) {
    Plan.Record (CXL_RUN_PLAN_SET_DEBUG_MASK, LittleEndian (*D.Consumer.SetDebugMask, 8));
  }
  if (D.Consumer.LoadTwice) {
    Plan.Record (CXL_RUN_PLAN_LOAD_TWICE, {});
  }
  if (D.Consumer.TimeAgainstNoOp) {
    Plan.Record (CXL_RUN_PLAN_TIME_AGAINST_NOOP, {});
  }
  // Comes in addition to the CEDT HOB recorded above, so such a description yields two records.
  // The data is the default record, the number of per-window choices and then one byte for each,
  // the same choices HobRecords applies. The number is a single byte, so at most 255 fit.
  if (D.Cedt && D.Cedt->FromFirmware) {
    const CedtFromFirmware &From = *D.Cedt->FromFirmware;
    Bytes                   Data;
    Data.U8 (From.Record);
    Data.U8 (From.WindowRecords.size ());
    Data.Append (From.WindowRecords);
    Plan.Record (CXL_RUN_PLAN_CEDT_FROM_FIRMWARE, Data.Data ());
  }
  if (D.BootLinux) {
    const std::string Line = LinuxCommandLineFor (MemoryWindows);
    // The compile-time check covers only the base line; the appended window list can still push it
    // over the limit. The text is stored without a terminating NUL, its length being the record's
    // size.
    if (Line.size () > CXL_RUN_PLAN_BOOT_LINUX_MAX_COMMAND_LINE) {
      throw std::length_error ("the kernel's command line would be " + std::to_string (Line.size ()) + " bytes, over the plan's " + std::to_string (CXL_RUN_PLAN_BOOT_LINUX_MAX_COMMAND_LINE));
    }
    Plan.Record (CXL_RUN_PLAN_BOOT_LINUX, std::vector<uint8_t> (Line.begin (), Line.end ()));
  }
  return Plan.Finish ();
}

// "0,2" appends " cxl_memory=0,2"; an empty string leaves the base line untouched.
std::string
LinuxCommandLineFor (const std::string &MemoryWindows)
{
  return std::string (LinuxCommandLine) + (MemoryWindows.empty () ? "" : " cxl_memory=" + MemoryWindows);
}

// Accepts what LinuxCommandLineFor makes from an empty or well-formed window list, and nothing
// with further options behind it.
bool
IsPlanCommandLine (const std::string &Options)
{
  const std::string Base = LinuxCommandLine;
  if (Options == Base) {
    return true;
  }
  const std::string Prefix = Base + " cxl_memory=";
  // compare copes with Options shorter than the prefix. Refusing an empty list here is what makes
  // front and back valid below.
  if ((Options.compare (0, Prefix.size (), Prefix) != 0) || (Options.size () == Prefix.size ())) {
    return false;
  }
  // "0,2": decimal windows, one comma between two.
  std::string List = Options.substr (Prefix.size ());
  // "0,2" passes, while ",2", "0," and "0,,2" fail. The numbers themselves are not checked against
  // the windows that exist.
  return (List.find_first_not_of ("0123456789,") == std::string::npos) && (List.front () != ',') && (List.back () != ',') && (List.find (",,") == std::string::npos);
}

// Every record BuildRunPlan can write needs a term here, under the same condition. A timer, one
// print level and a CEDT from firmware give 3 HOBs but 4 records, as that CEDT counts once as a
// HOB and once as its own record.
PlanCounts
CountRunPlan (const PlatformDescription &D)
{
  PlanCounts Counts;
  uint32_t   Sections = 0;
  for (const auto &Section : D.HostDataSections) {
    Sections += Section ? 1 : 0;
  }
  Counts.Hobs = (D.TimerFrequencyHz ? 1 : 0) + uint32_t (D.PrintLevels.size ()) + (D.Cedt ? 1 : 0) + Sections +
                (D.StaticPointerTable ? 1 : 0);
  Counts.Cmos    = uint32_t (D.Cmos.size ());
  Counts.Records = Counts.Hobs + Counts.Cmos + (D.DebugSinkMask ? 1 : 0) + (D.SystemInfo ? 1 : 0) + (D.PreinstalledHostData ? 1 : 0) +
                   uint32_t (D.MemoryDevices.size ()) + (D.Consumer.SetDebugMask ? 1 : 0) + (D.Consumer.LoadTwice ? 1 : 0) +
                   (D.Consumer.TimeAgainstNoOp ? 1 : 0) + ((D.Cedt && D.Cedt->FromFirmware) ? 1 : 0) + (D.BootLinux ? 1 : 0);
  return Counts;
}

}  // namespace CxlPlatformTool
