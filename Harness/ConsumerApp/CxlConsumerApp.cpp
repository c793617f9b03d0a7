/** @file
  The consumer application of the real-firmware harness. Booted by the
  firmware from the ESP, it reads the run plan and the driver image from its
  own volume, prepares the platform as the plan says (CMOS bytes, a recording
  debug sink, a system-information protocol, extra HOBs), loads and starts
  the driver, uses CxlPlatformProtocol as a consumer would, and reports every
  step as a JSON line on the third UART (see REPORT.md), then shuts down.
**/
#include <Uefi.h>
#include <Guid/HobList.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/PrintLib.h>
#include <Pi/PiHob.h>
#include <Protocol/CxlPlatform.h>
#include <Protocol/DebugMask.h>
#include <Protocol/DebugSink.h>
#include <Protocol/DevicePath.h>

#include <CxlRunPlan.h>

#include "ConsumerProtocols.h"
#include "ConsumerReport.h"

namespace {

constexpr UINT32  REPORT_VERSION           = 1;
constexpr UINTN   MAX_FILE_SIZE            = 16 * 1024 * 1024;
// Bounds on the firmware's HOB list walk: a list without an end must not
// run the walk through all of memory.
constexpr UINTN   MAX_HOB_COUNT            = 0x10000;
constexpr UINTN   MAX_HOB_LIST_BYTES       = 16 * 1024 * 1024;
constexpr UINTN   PHIT_END_OF_HOB_LIST     = 48;
constexpr UINTN   MAX_DEVICE_PATH_BYTES    = 1024;
constexpr UINTN   MAX_DEVICE_PATH_TEXT     = 1024;
constexpr UINTN   BEYOND_BUFFER_SIZE       = 88;
constexpr UINT8   FILL_BYTE                = 0xCC;
constexpr UINTN   CMOS_INDEX_PORT          = 0x70;
constexpr UINTN   CMOS_DATA_PORT           = 0x71;
constexpr UINTN   SINK_TEXT_CAPACITY       = 64 * 1024;
constexpr UINTN   SINK_MAX_TEXTS           = 2048;
constexpr UINTN   SINK_MAX_CODES           = 64;

EFI_HANDLE            mImageHandle = nullptr;
EFI_SYSTEM_TABLE      *mSt         = nullptr;
EFI_BOOT_SERVICES     *mBs         = nullptr;
EFI_RUNTIME_SERVICES  *mRt         = nullptr;

CHAR16  mPlanFileName[]   = u"\\CXLPLAN.BIN";
CHAR16  mDriverFileName[] = u"\\CxlPlatformDevice.efi";
CHAR16  mNoOpFileName[]   = u"\\NoOpDriver.efi";
CHAR16  mWorkFileName[]   = u"\\FirmwareWorkDriver.efi";

//
// The recording debug sink.
//
struct SINK_TEXT {
  UINT32    Offset;
  UINT32    Length;
};

struct SINK_CODE {
  UINTN     Code;
  UINT64    Datum;
};

CHAR8      mSinkBuffer[SINK_TEXT_CAPACITY];
UINTN      mSinkUsed           = 0;
SINK_TEXT  mSinkTexts[SINK_MAX_TEXTS];
UINTN      mSinkTextCount      = 0;
UINTN      mSinkTruncatedTexts = 0;   // texts cut short or dropped
UINTN      mSinkLostBytes      = 0;
SINK_CODE  mSinkCodes[SINK_MAX_CODES];
UINTN      mSinkCodeCount      = 0;
UINT32     mSinkLevelMask      = 0;

VOID
EFIAPI
SinkWrite (
  IN CONST CHAR8  *Buffer,
  IN UINTN        Length
  )
{
  if ((Buffer == nullptr) || (mSinkTextCount >= SINK_MAX_TEXTS)) {
    mSinkTruncatedTexts++;
    mSinkLostBytes += Length;
    return;
  }

  UINTN  Room = SINK_TEXT_CAPACITY - mSinkUsed;
  UINTN  Kept = (Length > Room) ? Room : Length;
  if (Kept < Length) {
    mSinkTruncatedTexts++;
    mSinkLostBytes += Length - Kept;
  }

  CopyMem (&mSinkBuffer[mSinkUsed], Buffer, Kept);
  mSinkTexts[mSinkTextCount].Offset = (UINT32)mSinkUsed;
  mSinkTexts[mSinkTextCount].Length = (UINT32)Kept;
  mSinkTextCount++;
  mSinkUsed += Kept;
}

EFI_STATUS
EFIAPI
SinkReportCode (
  IN UINTN   Code,
  IN UINT64  Datum
  )
{
  if (mSinkCodeCount < SINK_MAX_CODES) {
    mSinkCodes[mSinkCodeCount].Code  = Code;
    mSinkCodes[mSinkCodeCount].Datum = Datum;
    mSinkCodeCount++;
  }

  return EFI_SUCCESS;
}

UINTN
EFIAPI
SinkGetLevelMask (
  IN UINTN  Selector
  )
{
  return mSinkLevelMask;
}

EFI_STATUS
EFIAPI
SinkUnsupported (
  VOID
  )
{
  return EFI_UNSUPPORTED;
}

typedef EFI_STATUS (EFIAPI *SINK_UNSUPPORTED_MEMBER)(VOID);

// The sink's table, typed with members that answer EFI_UNSUPPORTED where the
// shared layout leaves them opaque.
struct RECORDING_SINK {
  DEBUG_SINK_WRITE             Write;
  SINK_UNSUPPORTED_MEMBER      Member2;
  SINK_UNSUPPORTED_MEMBER      Member3;
  SINK_UNSUPPORTED_MEMBER      Member4;
  DEBUG_SINK_REPORT_CODE       ReportCode;
  DEBUG_SINK_GET_LEVEL_MASK    GetLevelMask;
};

STATIC_ASSERT (sizeof (RECORDING_SINK) == sizeof (DEBUG_SINK_PROTOCOL), "RECORDING_SINK size");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, Write) == OFFSET_OF (DEBUG_SINK_PROTOCOL, Write), "RECORDING_SINK.Write");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, Member2) == OFFSET_OF (DEBUG_SINK_PROTOCOL, Member2), "RECORDING_SINK.Member2");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, Member4) == OFFSET_OF (DEBUG_SINK_PROTOCOL, Member4), "RECORDING_SINK.Member4");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, ReportCode) == OFFSET_OF (DEBUG_SINK_PROTOCOL, ReportCode), "RECORDING_SINK.ReportCode");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, GetLevelMask) == OFFSET_OF (DEBUG_SINK_PROTOCOL, GetLevelMask), "RECORDING_SINK.GetLevelMask");

constinit RECORDING_SINK  mRecordingSink = {
  SinkWrite, SinkUnsupported, SinkUnsupported, SinkUnsupported, SinkReportCode, SinkGetLevelMask
};

// Consumers only test for the system-information protocol's presence.
struct SYSTEM_INFO_INTERFACE {
  UINT64    Revision;
  UINT64    Reserved;
};

constinit SYSTEM_INFO_INTERFACE  mSystemInfo = { 0x00010000, 0 };

//
// The breakpoint handler: int3 is a trap, so returning resumes after it.
//
volatile UINTN  mBreakpointCount = 0;

VOID
EFIAPI
BreakpointHandler (
  IN INTN  ExceptionType,
  IN VOID  *SystemContext
  )
{
  mBreakpointCount = mBreakpointCount + 1;
}

//
// The run plan, validated.
//
struct PLAN_RECORD {
  UINT32         Type;
  UINT32         Length;
  CONST UINT8    *Data;
};

struct PLAN {
  UINT32         RecordCount;
  PLAN_RECORD    *Records;
  UINTN          HobCount;
  UINTN          CmosCount;
  UINTN          HobBytes;
};

VOID *
AllocatePool (
  IN UINTN  Size
  )
{
  VOID  *Buffer = nullptr;

  // Some pool managers refuse a zero size; one byte stands for it.
  if (EFI_ERROR (mBs->AllocatePool (EfiBootServicesData, (Size == 0) ? 1 : Size, &Buffer))) {
    return nullptr;
  }

  return Buffer;
}

VOID
FreePool (
  IN VOID  *Buffer
  )
{
  if (Buffer != nullptr) {
    mBs->FreePool (Buffer);
  }
}

/// Ends the run: the last line, then power off. Returns only if the reset does.
EFI_STATUS
Finish (
  IN EFI_STATUS  Status
  )
{
  ReportBegin ("done");
  ReportEnd ();
  mRt->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return Status;
}

EFI_STATUS
ReadWholeFile (
  IN  CONSUMER_FILE_PROTOCOL  *Root,
  IN  CHAR16                  *Name,
  IN  CONST CHAR8             *Label,
  OUT UINT8                   **Data,
  OUT UINTN                   *Size
  )
{
  CONSUMER_FILE_PROTOCOL  *File;
  EFI_STATUS              Status;
  UINT64                  End;
  UINT8                   *Buffer;
  UINTN                   Done;
  CHAR8                   Message[128];

  File   = nullptr;
  Status = Root->Open (Root, &File, Name, CONSUMER_FILE_MODE_READ, 0);
  if (EFI_ERROR (Status)) {
    AsciiSPrint (Message, sizeof (Message), "cannot open %a on the boot volume", Label);
    ReportError ("open", Status, Message);
    return Status;
  }

  // Moving to the end reveals the size without the file-information GUID.
  End    = 0;
  Status = File->SetPosition (File, CONSUMER_FILE_POSITION_END);
  if (!EFI_ERROR (Status)) {
    Status = File->GetPosition (File, &End);
  }

  if (!EFI_ERROR (Status)) {
    Status = File->SetPosition (File, 0);
  }

  if (EFI_ERROR (Status)) {
    AsciiSPrint (Message, sizeof (Message), "cannot find the size of %a", Label);
    ReportError ("read", Status, Message);
    File->Close (File);
    return Status;
  }

  if (End > MAX_FILE_SIZE) {
    AsciiSPrint (Message, sizeof (Message), "%a is %lu bytes, more than %lu", Label, End, (UINT64)MAX_FILE_SIZE);
    ReportError ("read", EFI_BAD_BUFFER_SIZE, Message);
    File->Close (File);
    return EFI_BAD_BUFFER_SIZE;
  }

  Buffer = (UINT8 *)AllocatePool ((UINTN)End);
  if (Buffer == nullptr) {
    AsciiSPrint (Message, sizeof (Message), "no pool for %a (%lu bytes)", Label, End);
    ReportError ("read", EFI_OUT_OF_RESOURCES, Message);
    File->Close (File);
    return EFI_OUT_OF_RESOURCES;
  }

  Done = 0;
  while (Done < (UINTN)End) {
    UINTN  Chunk = (UINTN)End - Done;
    Status = File->Read (File, &Chunk, Buffer + Done);
    if (EFI_ERROR (Status) || (Chunk == 0)) {
      break;
    }

    Done += Chunk;
  }

  File->Close (File);
  if (EFI_ERROR (Status) || (Done != (UINTN)End)) {
    AsciiSPrint (Message, sizeof (Message), "read %lu of the %lu bytes of %a", (UINT64)Done, End, Label);
    ReportError ("read", EFI_ERROR (Status) ? Status : EFI_END_OF_FILE, Message);
    FreePool (Buffer);
    return EFI_ERROR (Status) ? Status : EFI_END_OF_FILE;
  }

  *Data = Buffer;
  *Size = (UINTN)End;
  return EFI_SUCCESS;
}

/// Smallest data length each record type needs.
BOOLEAN
RecordLengthFits (
  IN UINT32  Type,
  IN UINT32  Length,
  OUT UINT32 *Needed
  )
{
  switch (Type) {
    case CXL_RUN_PLAN_HOB:            *Needed = 0;  return TRUE;
    case CXL_RUN_PLAN_CMOS:           *Needed = 2;  break;
    case CXL_RUN_PLAN_DEBUG_SINK:     *Needed = 4;  break;
    case CXL_RUN_PLAN_SYSTEM_INFO:    *Needed = 0;  break;
    case CXL_RUN_PLAN_QTG_QUERY:      *Needed = 16; break;
    case CXL_RUN_PLAN_SET_DEBUG_MASK: *Needed = 8;  break;
    case CXL_RUN_PLAN_LOAD_TWICE:     *Needed = 0;  break;
    case CXL_RUN_PLAN_HOST_DATA:      *Needed = 0;  return TRUE;
    case CXL_RUN_PLAN_TIME_AGAINST_NOOP: *Needed = 0;  break;
    default:                          *Needed = 0;  return FALSE;
  }

  return (BOOLEAN)(Length >= *Needed);
}

EFI_STATUS
ParsePlan (
  IN  CONST UINT8  *File,
  IN  UINTN        Size,
  OUT PLAN         *Plan
  )
{
  CHAR8                      Message[128];
  CONST CXL_RUN_PLAN_HEADER  *Header;
  UINTN                      Offset;

  ZeroMem (Plan, sizeof (*Plan));
  if (Size < sizeof (CXL_RUN_PLAN_HEADER)) {
    AsciiSPrint (Message, sizeof (Message), "plan is %lu bytes, shorter than its header", (UINT64)Size);
    ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
    return EFI_VOLUME_CORRUPTED;
  }

  Header = (CONST CXL_RUN_PLAN_HEADER *)File;
  if (CompareMem (Header->Signature, CXL_RUN_PLAN_SIGNATURE, sizeof (Header->Signature)) != 0) {
    ReportError ("plan", EFI_VOLUME_CORRUPTED, "plan signature is not CXLPLAN1");
    return EFI_VOLUME_CORRUPTED;
  }

  if (Header->Version != CXL_RUN_PLAN_VERSION) {
    AsciiSPrint (Message, sizeof (Message), "plan version %u, expected %u", Header->Version, (UINT32)CXL_RUN_PLAN_VERSION);
    ReportError ("plan", EFI_INCOMPATIBLE_VERSION, Message);
    return EFI_INCOMPATIBLE_VERSION;
  }

  // Each record takes at least its header: a larger count cannot fit.
  if (Header->RecordCount > (Size - sizeof (CXL_RUN_PLAN_HEADER)) / sizeof (CXL_RUN_PLAN_RECORD)) {
    AsciiSPrint (Message, sizeof (Message), "plan claims %u records, more than its %lu bytes can hold", Header->RecordCount, (UINT64)Size);
    ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
    return EFI_VOLUME_CORRUPTED;
  }

  Plan->RecordCount = Header->RecordCount;
  Plan->Records     = (PLAN_RECORD *)AllocatePool (sizeof (PLAN_RECORD) * Plan->RecordCount);
  if (Plan->Records == nullptr) {
    ReportError ("plan", EFI_OUT_OF_RESOURCES, "no pool for the plan records");
    return EFI_OUT_OF_RESOURCES;
  }

  Offset = sizeof (CXL_RUN_PLAN_HEADER);
  for (UINT32 Index = 0; Index < Plan->RecordCount; Index++) {
    CXL_RUN_PLAN_RECORD  Record;
    UINT32               Needed;

    if ((Offset > Size) || (Size - Offset < sizeof (CXL_RUN_PLAN_RECORD))) {
      AsciiSPrint (Message, sizeof (Message), "record %u header lies past the end of the plan", Index);
      ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
      return EFI_VOLUME_CORRUPTED;
    }

    CopyMem (&Record, File + Offset, sizeof (Record));
    Offset += sizeof (CXL_RUN_PLAN_RECORD);
    if (Record.Length > Size - Offset) {
      AsciiSPrint (Message, sizeof (Message), "record %u (type %u) data of %u bytes lies past the end of the plan", Index, Record.Type, Record.Length);
      ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
      return EFI_VOLUME_CORRUPTED;
    }

    if (!RecordLengthFits (Record.Type, Record.Length, &Needed)) {
      if (Record.Length >= Needed) {
        AsciiSPrint (Message, sizeof (Message), "record %u has unknown type %u", Index, Record.Type);
      } else {
        AsciiSPrint (Message, sizeof (Message), "record %u (type %u) has %u data bytes, needs %u", Index, Record.Type, Record.Length, Needed);
      }

      ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
      return EFI_VOLUME_CORRUPTED;
    }

    Plan->Records[Index].Type   = Record.Type;
    Plan->Records[Index].Length = Record.Length;
    Plan->Records[Index].Data   = File + Offset;
    if (Record.Type == CXL_RUN_PLAN_HOB) {
      Plan->HobCount++;
      Plan->HobBytes += Record.Length;
    } else if (Record.Type == CXL_RUN_PLAN_CMOS) {
      Plan->CmosCount++;
    }

    // The padding of the last record may be missing; nothing reads it.
    Offset += ALIGN_VALUE ((UINTN)Record.Length, 8);
  }

  return EFI_SUCCESS;
}

BOOLEAN
PlanHas (
  IN CONST PLAN  &Plan,
  IN UINT32      Type
  )
{
  for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
    if (Plan.Records[Index].Type == Type) {
      return TRUE;
    }
  }

  return FALSE;
}

VOID *
FindConfigurationTable (
  IN CONST EFI_GUID  *Guid
  )
{
  for (UINTN Index = 0; Index < mSt->NumberOfTableEntries; Index++) {
    if (CompareGuid (&mSt->ConfigurationTable[Index].VendorGuid, Guid)) {
      return mSt->ConfigurationTable[Index].VendorTable;
    }
  }

  return nullptr;
}

/**
  Builds a copy of the firmware's HOB list with the plan's HOBs before the
  end HOB and points the HOB-list configuration entry at it.
**/
EFI_STATUS
InstallPlanHobList (
  IN  CONST PLAN  &Plan,
  OUT VOID        **Original
  )
{
  CHAR8        Message[128];
  CONST UINT8  *Old;
  UINTN        Prefix;
  UINTN        Walked;
  UINTN        Total;
  UINT8        *New;
  UINTN        Offset;
  EFI_STATUS   Status;

  Old       = (CONST UINT8 *)FindConfigurationTable (&gEfiHobListGuid);
  *Original = (VOID *)Old;
  if (Old == nullptr) {
    ReportError ("hoblist", EFI_NOT_FOUND, "no HOB list in the configuration table");
    return EFI_NOT_FOUND;
  }

  Prefix = 0;
  for (Walked = 0; Walked < MAX_HOB_COUNT; Walked++) {
    EFI_HOB_GENERIC_HEADER  Header;

    CopyMem (&Header, Old + Prefix, sizeof (Header));
    if ((Header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) || (Header.HobLength < sizeof (EFI_HOB_GENERIC_HEADER))) {
      break;
    }

    Prefix += Header.HobLength;
    if (Prefix > MAX_HOB_LIST_BYTES) {
      break;
    }
  }

  if ((Walked == MAX_HOB_COUNT) || (Prefix > MAX_HOB_LIST_BYTES)) {
    AsciiSPrint (Message, sizeof (Message), "no end HOB within %lu HOBs or %lu bytes", (UINT64)MAX_HOB_COUNT, (UINT64)MAX_HOB_LIST_BYTES);
    ReportError ("hoblist", EFI_VOLUME_CORRUPTED, Message);
    return EFI_VOLUME_CORRUPTED;
  }

  Total = Prefix + Plan.HobBytes + sizeof (EFI_HOB_GENERIC_HEADER);
  New   = (UINT8 *)AllocatePool (Total);
  if (New == nullptr) {
    AsciiSPrint (Message, sizeof (Message), "no pool for a HOB list of %lu bytes", (UINT64)Total);
    ReportError ("hoblist", EFI_OUT_OF_RESOURCES, Message);
    return EFI_OUT_OF_RESOURCES;
  }

  CopyMem (New, Old, Prefix);
  Offset = Prefix;
  // Byte for byte and unpadded: a malformed HOB's own length decides where
  // a walker lands next, exactly as the plan built it.
  for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
    if (Plan.Records[Index].Type == CXL_RUN_PLAN_HOB) {
      CopyMem (New + Offset, Plan.Records[Index].Data, Plan.Records[Index].Length);
      Offset += Plan.Records[Index].Length;
    }
  }

  WriteUnaligned16 ((UINT16 *)(New + Offset), EFI_HOB_TYPE_END_OF_HOB_LIST);
  WriteUnaligned16 ((UINT16 *)(New + Offset + 2), (UINT16)sizeof (EFI_HOB_GENERIC_HEADER));
  WriteUnaligned32 ((UINT32 *)(New + Offset + 4), 0);

  if ((Prefix >= sizeof (EFI_HOB_HANDOFF_INFO_TABLE)) &&
      (ReadUnaligned16 ((CONST UINT16 *)New) == EFI_HOB_TYPE_HANDOFF) &&
      (ReadUnaligned16 ((CONST UINT16 *)(New + 2)) >= sizeof (EFI_HOB_HANDOFF_INFO_TABLE)))
  {
    WriteUnaligned64 ((UINT64 *)(New + PHIT_END_OF_HOB_LIST), (UINT64)(UINTN)(New + Offset));
  }

  Status = mBs->InstallConfigurationTable (&gEfiHobListGuid, New);
  if (EFI_ERROR (Status)) {
    ReportError ("hoblist", Status, "cannot install the new HOB list");
    FreePool (New);
    return Status;
  }

  ReportBegin ("hoblist");
  ReportHex64 ("original", (UINT64)(UINTN)Old);
  ReportHex64 ("installed", (UINT64)(UINTN)New);
  ReportNumber ("bytes", Total);
  ReportEnd ();
  return EFI_SUCCESS;
}

EFI_HANDLE
LoadAndStartDriver (
  IN CONST UINT8  *Image,
  IN UINTN        ImageSize,
  IN UINT64       Pass,
  OUT UINT64      *Ticks = nullptr,
  OUT UINT64      *LoadTicks = nullptr
  )
{
  EFI_HANDLE  Handle;
  EFI_STATUS  Status;
  UINTN       ExitDataSize;
  CHAR16      *ExitData;
  UINT64      Start;
  UINT64      Loaded;

  Handle = nullptr;
  Start  = AsmReadTsc ();
  Status = mBs->LoadImage (FALSE, mImageHandle, nullptr, (VOID *)Image, ImageSize, &Handle);
  Loaded = AsmReadTsc ();

  ReportBegin ("load");
  ReportHex64 ("status", Status);
  ReportNumber ("pass", Pass);
  ReportEnd ();
  if (EFI_ERROR (Status)) {
    return nullptr;
  }

  ExitDataSize = 0;
  ExitData     = nullptr;
  // The load report above is written between the two calls: time only the
  // firmware's work, so restart the clock around StartImage and add LoadImage's.
  {
    UINT64  Begin = AsmReadTsc ();
    Status = mBs->StartImage (Handle, &ExitDataSize, &ExitData);
    if (Ticks != nullptr) {
      *Ticks = (AsmReadTsc () - Begin) + (Loaded - Start);
    }

    if (LoadTicks != nullptr) {
      *LoadTicks = Loaded - Start;
    }
  }

  ReportBegin ("start");
  ReportHex64 ("status", Status);
  ReportNumber ("pass", Pass);
  ReportEnd ();
  FreePool (ExitData);
  return Handle;
}

//
// Loads and starts a yardstick image (unloading it again when asked) and
// returns the ticks from LoadImage to the return of StartImage, and those of
// LoadImage alone.
//
VOID
TimeYardstick (
  IN  CONST UINT8  *Image,
  IN  UINTN        ImageSize,
  IN  BOOLEAN      Unload,
  OUT UINT64       *Ticks,
  OUT UINT64       *LoadTicks
  )
{
  EFI_HANDLE  Handle = nullptr;
  UINT64      Start  = AsmReadTsc ();

  if (!EFI_ERROR (mBs->LoadImage (FALSE, mImageHandle, nullptr, (VOID *)Image, ImageSize, &Handle))) {
    *LoadTicks = AsmReadTsc () - Start;
    mBs->StartImage (Handle, nullptr, nullptr);
    *Ticks = AsmReadTsc () - Start;
    if (Unload) {
      mBs->UnloadImage (Handle);
    }
  }
}

VOID
ReportCount (
  IN CXL_PLATFORM_PROTOCOL  *Protocol,
  OUT UINT8                 *Count
  )
{
  EFI_STATUS  Status;
  UINT8       Value;

  Value  = 0;
  Status = Protocol->GetCfmwsCount (Protocol, &Value);
  ReportBegin ("count");
  ReportHex64 ("status", Status);
  ReportNumber ("count", Value);
  ReportEnd ();
  *Count = EFI_ERROR (Status) ? 0 : Value;
}

VOID
ExchangeWindows (
  IN CXL_PLATFORM_PROTOCOL  *Protocol
  )
{
  UINT8       Count;
  EFI_STATUS  Status;
  UINT16      Size;

  ReportCount (Protocol, &Count);
  for (UINTN Index = 0; Index < Count; Index++) {
    Size   = 0;
    Status = Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, nullptr);
    ReportBegin ("size");
    ReportNumber ("index", Index);
    ReportHex64 ("status", Status);
    ReportNumber ("size", Size);
    ReportEnd ();

    UINT16  Asked  = Size;
    UINT8   *Data  = (UINT8 *)AllocatePool (Asked);
    if (Data == nullptr) {
      ReportError ("window", EFI_OUT_OF_RESOURCES, "no pool for a CFMWS record");
      continue;
    }

    SetMem (Data, Asked, FILL_BYTE);
    Status = Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, (CXL_CFMWS_DATA *)Data);
    ReportBegin ("window");
    ReportNumber ("index", Index);
    ReportHex64 ("status", Status);
    ReportNumber ("size", Size);
    ReportBytes ("bytes", Data, Asked);
    ReportEnd ();
    FreePool (Data);
  }

  UINT8  Beyond[BEYOND_BUFFER_SIZE];
  UINTN  Indices[2] = { Count, 255 };
  UINTN  Tries      = (Count < 255) ? 2 : 1;
  for (UINTN Try = 0; Try < Tries; Try++) {
    SetMem (Beyond, sizeof (Beyond), FILL_BYTE);
    Size   = (UINT16)sizeof (Beyond);
    Status = Protocol->GetCfmwsData (Protocol, (UINT8)Indices[Try], &Size, (CXL_CFMWS_DATA *)Beyond);
    ReportBegin ("beyond");
    ReportNumber ("index", Indices[Try]);
    ReportHex64 ("status", Status);
    ReportNumber ("size", Size);
    ReportEnd ();
  }
}

VOID
ExchangeQtg (
  IN CXL_PLATFORM_PROTOCOL  *Protocol,
  IN CONST PLAN_RECORD      &Record
  )
{
  UINT32      Rl = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 0));
  UINT32      Wl = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 4));
  UINT32      Rb = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 8));
  UINT32      Wb = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 12));
  UINT16      One[1]     = { 0xFFFF };
  UINT16      Id         = 0xFFFF;   // stays so when the driver does not write it
  UINT16      FirstCount = 1;
  EFI_STATUS  FirstStatus;
  EFI_STATUS  Status;
  UINT16      Count;
  UINT16      *List     = One;
  UINT16      *Retry    = nullptr;
  UINTN       Capacity  = 1;

  FirstStatus = Protocol->GetQtqId (Protocol, Rl, Wl, Rb, Wb, &Id, &FirstCount, One);
  Status      = FirstStatus;
  Count       = FirstCount;
  if (FirstStatus == EFI_BUFFER_TOO_SMALL) {
    Capacity = FirstCount;
    Retry    = (UINT16 *)AllocatePool (sizeof (UINT16) * ((Capacity == 0) ? 1 : Capacity));
    if (Retry == nullptr) {
      ReportError ("qtg", EFI_OUT_OF_RESOURCES, "no pool for the QTG list");
      Capacity = 0;
    } else {
      SetMem (Retry, sizeof (UINT16) * Capacity, 0xFF);
      List   = Retry;
      Count  = FirstCount;
      Status = Protocol->GetQtqId (Protocol, Rl, Wl, Rb, Wb, &Id, &Count, Retry);
    }
  }

  // The list holds an answer only on success, and never more than was lent.
  UINTN  Listed = EFI_ERROR (Status) ? 0 : ((Count < Capacity) ? Count : Capacity);

  ReportBegin ("qtg");
  ReportNumber ("rl", Rl);
  ReportNumber ("wl", Wl);
  ReportNumber ("rb", Rb);
  ReportNumber ("wb", Wb);
  ReportHex64 ("first_status", FirstStatus);
  ReportNumber ("first_count", FirstCount);
  ReportHex64 ("status", Status);
  ReportNumber ("count", Count);
  ReportNumber ("id", Id);
  ReportNumberList ("list", List, Listed);
  ReportEnd ();
  FreePool (Retry);
}

VOID
ReportDevicePath (
  IN EFI_HANDLE  Handle
  )
{
  EFI_STATUS                             Status;
  CONST UINT8                            *Path;
  UINTN                                  PathBytes;
  CONSUMER_DEVICE_PATH_TO_TEXT_PROTOCOL  *ToText;
  CHAR8                                  Text[MAX_DEVICE_PATH_TEXT];
  UINTN                                  TextLength;

  Path      = nullptr;
  PathBytes = 0;
  if (Handle != nullptr) {
    Status = mBs->HandleProtocol (Handle, &gEfiDevicePathProtocolGuid, (VOID **)&Path);
    if (EFI_ERROR (Status)) {
      Path = nullptr;
    }
  }

  // Up to and including the end node; a node shorter than its header, or a
  // path longer than the bound, ends the walk where it is.
  BOOLEAN  Ended = FALSE;
  while ((Path != nullptr) && !Ended && (PathBytes + sizeof (EFI_DEVICE_PATH_PROTOCOL) <= MAX_DEVICE_PATH_BYTES)) {
    CONST UINT8  *Node   = Path + PathBytes;
    UINTN        Length  = (UINTN)Node[2] | ((UINTN)Node[3] << 8);
    if (Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) {
      break;
    }

    if (PathBytes + Length > MAX_DEVICE_PATH_BYTES) {
      break;
    }

    Ended      = (BOOLEAN)((Node[0] == END_DEVICE_PATH_TYPE) && (Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE));
    PathBytes += Length;
  }

  TextLength = 0;
  ToText     = nullptr;
  if ((Path != nullptr) && Ended &&
      !EFI_ERROR (mBs->LocateProtocol (&gConsumerDevicePathToTextProtocolGuid, nullptr, (VOID **)&ToText)) &&
      (ToText != nullptr))
  {
    CHAR16  *Wide = ToText->ConvertDevicePathToText ((CONST EFI_DEVICE_PATH_PROTOCOL *)Path, FALSE, FALSE);
    if (Wide != nullptr) {
      for (UINTN Index = 0; (Wide[Index] != 0) && (TextLength < sizeof (Text)); Index++) {
        Text[TextLength++] = (Wide[Index] < 0x80) ? (CHAR8)Wide[Index] : '?';
      }

      FreePool (Wide);
    }
  }

  ReportBegin ("devicepath");
  ReportBytes ("bytes", Path, PathBytes);
  ReportText ("text", Text, TextLength);
  ReportEnd ();
}

EFI_DEBUG_MASK_PROTOCOL *
ReportDebugMask (
  IN EFI_HANDLE  DriverHandle
  )
{
  EFI_DEBUG_MASK_PROTOCOL  *DebugMask;
  EFI_STATUS               Status;
  UINTN                    Mask;

  DebugMask = nullptr;
  Mask      = 0;
  Status    = EFI_NOT_STARTED;
  if (DriverHandle != nullptr) {
    Status = mBs->HandleProtocol (DriverHandle, &gEfiDebugMaskProtocolGuid, (VOID **)&DebugMask);
  }

  if (EFI_ERROR (Status)) {
    DebugMask = nullptr;
  } else {
    Status = DebugMask->GetDebugMask (DebugMask, &Mask);
  }

  ReportBegin ("debugmask");
  ReportBool ("present", (BOOLEAN)(DebugMask != nullptr));
  ReportHex64 ("status", Status);
  ReportHex64 ("mask", Mask);
  ReportEnd ();
  return DebugMask;
}

VOID
ReportSink (
  VOID
  )
{
  CHAR8  Message[128];

  if (mSinkTruncatedTexts != 0) {
    AsciiSPrint (
      Message,
      sizeof (Message),
      "sink buffer full: %lu texts cut or dropped, %lu bytes lost",
      (UINT64)mSinkTruncatedTexts,
      (UINT64)mSinkLostBytes
      );
    ReportError ("sink", EFI_BUFFER_TOO_SMALL, Message);
  }

  for (UINTN Index = 0; Index < mSinkTextCount; Index++) {
    ReportBegin ("sink");
    ReportText ("text", &mSinkBuffer[mSinkTexts[Index].Offset], mSinkTexts[Index].Length);
    ReportEnd ();
  }
}

}  // namespace

extern "C"
//
// Where the host-data block the driver found or built lies, and what it holds.
//
VOID
ReportHostData (
  IN CONST VOID  *Preinstalled
  )
{
  VOID                   *Block;
  EFI_STATUS             Status;
  UINTN                  MapSize;
  UINTN                  MapKey;
  UINTN                  DescriptorSize;
  UINT32                 DescriptorVersion;
  UINT8                  *Map;
  INT64                  MemoryType;
  BOOLEAN                Inside;

  Block  = nullptr;
  Status = mBs->LocateProtocol (&gConsumerLnkHostDataProtocolGuid, nullptr, &Block);
  if (EFI_ERROR (Status)) {
    Block = nullptr;
  }

  MemoryType = -1;
  Inside     = FALSE;
  MapSize    = 0;
  Map        = nullptr;
  if (Block != nullptr) {
    Status = mBs->GetMemoryMap (&MapSize, nullptr, &MapKey, &DescriptorSize, &DescriptorVersion);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      // Room for the descriptors this allocation itself may add.
      MapSize += 8 * DescriptorSize;
      Map      = (UINT8 *)AllocatePool (MapSize);
      if (Map != nullptr) {
        Status = mBs->GetMemoryMap (&MapSize, (EFI_MEMORY_DESCRIPTOR *)Map, &MapKey, &DescriptorSize, &DescriptorVersion);
      }
    }

    if ((Map != nullptr) && !EFI_ERROR (Status) && (DescriptorSize >= sizeof (EFI_MEMORY_DESCRIPTOR))) {
      UINT64  Start = (UINT64)(UINTN)Block;
      UINT64  End   = Start + CONSUMER_HOST_DATA_PAGES * EFI_PAGE_SIZE;
      for (UINTN Offset = 0; Offset + DescriptorSize <= MapSize; Offset += DescriptorSize) {
        CONST EFI_MEMORY_DESCRIPTOR  *Descriptor = (CONST EFI_MEMORY_DESCRIPTOR *)(Map + Offset);
        UINT64                       First       = Descriptor->PhysicalStart;
        UINT64                       Last        = First + Descriptor->NumberOfPages * EFI_PAGE_SIZE;
        if ((Start >= First) && (Start < Last)) {
          MemoryType = Descriptor->Type;
          Inside     = (BOOLEAN)(End <= Last);
          break;
        }
      }
    }

    FreePool (Map);
  }

  ReportBegin ("hostdata");
  ReportBool ("found", (BOOLEAN)(Block != nullptr));
  ReportBool ("preinstalled", (BOOLEAN)((Block != nullptr) && (Block == Preinstalled)));
  ReportHex64 ("address", (UINT64)(UINTN)Block);
  if (MemoryType >= 0) {
    ReportNumber ("memory_type", (UINT64)MemoryType);
  }

  ReportBool ("in_one_descriptor", Inside);
  if ((Block != nullptr) && (Block != Preinstalled)) {
    ReportBytes ("bytes", Block, CONSUMER_HOST_DATA_USED_SIZE);
  } else {
    ReportBytes ("bytes", nullptr, 0);
  }

  ReportEnd ();
}

EFI_STATUS
EFIAPI
CxlConsumerAppEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS                            Status;
  CONSUMER_LOADED_IMAGE_PROTOCOL        *LoadedImage;
  CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL  *FileSystem;
  CONSUMER_FILE_PROTOCOL                *Root;
  UINT8                                 *PlanFile;
  UINTN                                 PlanSize;
  UINT8                                 *DriverFile;
  UINTN                                 DriverSize;
  PLAN                                  Plan;
  EFI_HANDLE                            SinkHandle;
  EFI_HANDLE                            SystemInfoHandle;
  VOID                                  *OriginalHobList;
  CONSUMER_CPU_ARCH_PROTOCOL            *Cpu;
  BOOLEAN                               HandlerRegistered;
  EFI_HANDLE                            DriverHandle;
  CXL_PLATFORM_PROTOCOL                 *Protocol;
  EFI_HANDLE                            ProtocolHandle;
  EFI_DEBUG_MASK_PROTOCOL               *DebugMask;
  EFI_HANDLE                            HostDataHandle;
  VOID                                  *HostData;
  UINT8                                 *NoOpFile;
  UINTN                                 NoOpSize;
  UINT8                                 *WorkFile;
  UINTN                                 WorkSize;

  mImageHandle = ImageHandle;
  mSt          = SystemTable;
  mBs          = SystemTable->BootServices;
  mRt          = SystemTable->RuntimeServices;

  ReportInit ();
  ReportBegin ("app");
  ReportNumber ("version", REPORT_VERSION);
  ReportEnd ();

  //
  // 1. The plan and the driver image, from the volume this application came from.
  //
  LoadedImage = nullptr;
  Status      = mBs->HandleProtocol (ImageHandle, &gConsumerLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (EFI_ERROR (Status)) {
    ReportError ("loadedimage", Status, "no loaded-image protocol on the application's handle");
    return Finish (Status);
  }

  FileSystem = nullptr;
  Status     = mBs->HandleProtocol (LoadedImage->DeviceHandle, &gConsumerSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  if (EFI_ERROR (Status)) {
    ReportError ("filesystem", Status, "no simple file system on the boot device");
    return Finish (Status);
  }

  Root   = nullptr;
  Status = FileSystem->OpenVolume (FileSystem, &Root);
  if (EFI_ERROR (Status)) {
    ReportError ("filesystem", Status, "cannot open the boot volume");
    return Finish (Status);
  }

  PlanFile   = nullptr;
  DriverFile = nullptr;
  PlanSize   = 0;
  DriverSize = 0;
  Status     = ReadWholeFile (Root, mPlanFileName, "\\CXLPLAN.BIN", &PlanFile, &PlanSize);
  if (!EFI_ERROR (Status)) {
    Status = ReadWholeFile (Root, mDriverFileName, "\\CxlPlatformDevice.efi", &DriverFile, &DriverSize);
  }

  if (!EFI_ERROR (Status)) {
    Status = ParsePlan (PlanFile, PlanSize, &Plan);
  }

  // The yardstick images are read only for a plan that times against them.
  NoOpFile = nullptr;
  NoOpSize = 0;
  WorkFile = nullptr;
  WorkSize = 0;
  if (!EFI_ERROR (Status) && PlanHas (Plan, CXL_RUN_PLAN_TIME_AGAINST_NOOP)) {
    Status = ReadWholeFile (Root, mNoOpFileName, "\\NoOpDriver.efi", &NoOpFile, &NoOpSize);
    if (!EFI_ERROR (Status)) {
      Status = ReadWholeFile (Root, mWorkFileName, "\\FirmwareWorkDriver.efi", &WorkFile, &WorkSize);
    }
  }

  Root->Close (Root);
  if (EFI_ERROR (Status)) {
    return Finish (Status);
  }

  ReportBegin ("plan");
  ReportNumber ("records", Plan.RecordCount);
  ReportNumber ("hobs", Plan.HobCount);
  ReportNumber ("cmos", Plan.CmosCount);
  ReportEnd ();

  //
  // 2. The platform the plan describes: CMOS bytes, then the protocols the
  //    driver's libraries look for while it starts.
  //
  SinkHandle       = nullptr;
  SystemInfoHandle = nullptr;
  for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
    CONST PLAN_RECORD  &Record = Plan.Records[Index];
    if (Record.Type == CXL_RUN_PLAN_CMOS) {
      IoWrite8 (CMOS_INDEX_PORT, Record.Data[0]);
      IoWrite8 (CMOS_DATA_PORT, Record.Data[1]);
    } else if (Record.Type == CXL_RUN_PLAN_DEBUG_SINK) {
      // The last such record sets the mask; the sink is installed once.
      mSinkLevelMask = ReadUnaligned32 ((CONST UINT32 *)Record.Data);
    }
  }

  if (PlanHas (Plan, CXL_RUN_PLAN_DEBUG_SINK)) {
    Status = mBs->InstallProtocolInterface (&SinkHandle, &gDebugSinkProtocolGuid, EFI_NATIVE_INTERFACE, &mRecordingSink);
    if (EFI_ERROR (Status)) {
      ReportError ("sink", Status, "cannot install the recording debug sink");
      return Finish (Status);
    }
  }

  HostDataHandle = nullptr;
  HostData       = nullptr;
  for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
    if ((Plan.Records[Index].Type != CXL_RUN_PLAN_HOST_DATA) || (HostData != nullptr)) {
      continue;
    }

    HostData = AllocatePool (Plan.Records[Index].Length);
    if (HostData == nullptr) {
      ReportError ("hostdata", EFI_OUT_OF_RESOURCES, "no pool for the host-data block");
      return Finish (EFI_OUT_OF_RESOURCES);
    }

    CopyMem (HostData, Plan.Records[Index].Data, Plan.Records[Index].Length);
    Status = mBs->InstallProtocolInterface (&HostDataHandle, &gConsumerLnkHostDataProtocolGuid, EFI_NATIVE_INTERFACE, HostData);
    if (EFI_ERROR (Status)) {
      ReportError ("hostdata", Status, "cannot install the host-data protocol");
      return Finish (Status);
    }
  }

  if (PlanHas (Plan, CXL_RUN_PLAN_SYSTEM_INFO)) {
    Status = mBs->InstallProtocolInterface (&SystemInfoHandle, &gConsumerSystemInfoProtocolGuid, EFI_NATIVE_INTERFACE, &mSystemInfo);
    if (EFI_ERROR (Status)) {
      ReportError ("sysinfo", Status, "cannot install the system-information protocol");
      return Finish (Status);
    }
  }

  //
  // 3. The HOB list the driver will read.
  //
  Status = InstallPlanHobList (Plan, &OriginalHobList);
  if (EFI_ERROR (Status)) {
    return Finish (Status);
  }

  //
  // 4. A breakpoint handler, so that an assertion ending in int3 returns.
  //
  Cpu               = nullptr;
  HandlerRegistered = FALSE;
  Status            = mBs->LocateProtocol (&gConsumerCpuArchProtocolGuid, nullptr, (VOID **)&Cpu);
  if (EFI_ERROR (Status) || (Cpu == nullptr)) {
    ReportError ("breakpoint", EFI_ERROR (Status) ? Status : EFI_NOT_FOUND, "no CPU architectural protocol");
  } else {
    Status = Cpu->RegisterInterruptHandler (Cpu, CONSUMER_EXCEPT_BREAKPOINT, BreakpointHandler);
    if (EFI_ERROR (Status)) {
      ReportError ("breakpoint", Status, "cannot register the breakpoint handler");
    } else {
      HandlerRegistered = TRUE;
    }
  }

  //
  // 5. The driver.
  //
  if (PlanHas (Plan, CXL_RUN_PLAN_TIME_AGAINST_NOOP) && (NoOpFile != nullptr) && (WorkFile != nullptr)) {
    UINT64  NoOpBefore     = 0;
    UINT64  NoOpBeforeLoad = 0;
    UINT64  Driver         = 0;
    UINT64  DriverLoad     = 0;
    UINT64  Work           = 0;
    UINT64  WorkLoad       = 0;
    UINT64  NoOpAfter      = 0;
    UINT64  NoOpAfterLoad  = 0;
    // The firmware-work image goes after the driver, so the driver starts in
    // the same firmware state as without the timing; it stays resident.
    TimeYardstick (NoOpFile, NoOpSize, TRUE, &NoOpBefore, &NoOpBeforeLoad);
    DriverHandle = LoadAndStartDriver (DriverFile, DriverSize, 1, &Driver, &DriverLoad);
    TimeYardstick (WorkFile, WorkSize, FALSE, &Work, &WorkLoad);
    TimeYardstick (NoOpFile, NoOpSize, TRUE, &NoOpAfter, &NoOpAfterLoad);
    ReportBegin ("timing");
    ReportNumber ("noop_before", NoOpBefore);
    ReportNumber ("driver", Driver);
    ReportNumber ("noop_after", NoOpAfter);
    ReportNumber ("firmware_work", Work);
    ReportNumber ("noop_before_load", NoOpBeforeLoad);
    ReportNumber ("driver_load", DriverLoad);
    ReportNumber ("noop_after_load", NoOpAfterLoad);
    ReportNumber ("firmware_work_load", WorkLoad);
    ReportEnd ();
  } else {
    DriverHandle = LoadAndStartDriver (DriverFile, DriverSize, 1);
  }

  //
  // 6. The consumer's exchange.
  //
  Protocol = nullptr;
  Status   = mBs->LocateProtocol (&gCxlPlatformProtocolGuid, nullptr, (VOID **)&Protocol);
  if (EFI_ERROR (Status)) {
    Protocol = nullptr;
  }

  ProtocolHandle = nullptr;
  {
    UINTN       HandleCount    = 0;
    EFI_HANDLE  *Handles       = nullptr;
    if ((Protocol != nullptr) &&
        !EFI_ERROR (mBs->LocateHandleBuffer (ByProtocol, &gCxlPlatformProtocolGuid, nullptr, &HandleCount, &Handles)) &&
        (HandleCount > 0))
    {
      ProtocolHandle = Handles[0];
    }

    FreePool (Handles);
    ReportBegin ("protocol");
    ReportBool ("found", (BOOLEAN)(Protocol != nullptr));
    ReportNumber ("revision", (Protocol != nullptr) ? Protocol->Revision : 0);
    ReportHex64 ("handle", (UINT64)(UINTN)ProtocolHandle);
    ReportEnd ();
  }

  if (Protocol != nullptr) {
    ExchangeWindows (Protocol);
    for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
      if (Plan.Records[Index].Type == CXL_RUN_PLAN_QTG_QUERY) {
        ExchangeQtg (Protocol, Plan.Records[Index]);
      }
    }

    ReportDevicePath (ProtocolHandle);
  }

  ReportHostData (HostData);

  //
  // 7. The driver's print level, read and changed from outside.
  //
  DebugMask = ReportDebugMask (DriverHandle);
  for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
    if (Plan.Records[Index].Type != CXL_RUN_PLAN_SET_DEBUG_MASK) {
      continue;
    }

    UINT64  Mask = ReadUnaligned64 ((CONST UINT64 *)Plan.Records[Index].Data);
    Status = (DebugMask != nullptr) ? DebugMask->SetDebugMask (DebugMask, (UINTN)Mask) : EFI_NOT_FOUND;
    ReportBegin ("setmask");
    ReportHex64 ("mask", Mask);
    ReportHex64 ("status", Status);
    ReportEnd ();
    if (Protocol != nullptr) {
      UINT8  Count;
      ReportCount (Protocol, &Count);
    }
  }

  //
  // 8. A second load of the same image.
  //
  if (PlanHas (Plan, CXL_RUN_PLAN_LOAD_TWICE)) {
    LoadAndStartDriver (DriverFile, DriverSize, 2);
  }

  //
  // 9. What was recorded, then the firmware as it was.
  //
  ReportSink ();
  ReportBegin ("breakpoints");
  ReportNumber ("count", mBreakpointCount);
  ReportEnd ();

  if (HandlerRegistered) {
    Cpu->RegisterInterruptHandler (Cpu, CONSUMER_EXCEPT_BREAKPOINT, nullptr);
  }

  Status = mBs->InstallConfigurationTable (&gEfiHobListGuid, OriginalHobList);
  ReportBegin ("restored");
  ReportHex64 ("status", Status);
  ReportEnd ();

  Finish (EFI_SUCCESS);

  // Reached only if the reset returned: withdraw what points into this
  // image before the firmware unloads it.
  if (SinkHandle != nullptr) {
    mBs->UninstallProtocolInterface (SinkHandle, &gDebugSinkProtocolGuid, &mRecordingSink);
  }

  if (SystemInfoHandle != nullptr) {
    mBs->UninstallProtocolInterface (SystemInfoHandle, &gConsumerSystemInfoProtocolGuid, &mSystemInfo);
  }

  if (HostDataHandle != nullptr) {
    mBs->UninstallProtocolInterface (HostDataHandle, &gConsumerLnkHostDataProtocolGuid, HostData);
  }

  return EFI_SUCCESS;
}
