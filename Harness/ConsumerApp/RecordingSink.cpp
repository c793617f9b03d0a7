/** @file
  The recording debug sink: installed before the driver starts when the plan
  asks, it keeps every text and status code the driver's debug library sends
  it, in fixed buffers, and reports the texts once the driver has run.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DebugSink.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr UINTN SINK_TEXT_CAPACITY = 64 * 1024;
constexpr UINTN SINK_MAX_TEXTS     = 2048;
constexpr UINTN SINK_MAX_CODES     = 64;

struct SINK_TEXT {
  UINT32 Offset;
  UINT32 Length;
};

struct SINK_CODE {
  UINTN  Code;
  UINT64 Datum;
};

// The driver calls the sink without a context: its state is this file's.
CHAR8     mSinkBuffer[SINK_TEXT_CAPACITY];
UINTN     mSinkUsed = 0;
SINK_TEXT mSinkTexts[SINK_MAX_TEXTS];
UINTN     mSinkTextCount      = 0;
UINTN     mSinkTruncatedTexts = 0;  // texts cut short or dropped
UINTN     mSinkLostBytes      = 0;
SINK_CODE mSinkCodes[SINK_MAX_CODES];
UINTN     mSinkCodeCount = 0;
UINT32    mSinkLevelMask = 0;

VOID EFIAPI
SinkWrite (
  IN CONST CHAR8 *Buffer,
  IN UINTN        Length
)
{
  if ((Buffer == nullptr) || (mSinkTextCount >= SINK_MAX_TEXTS)) {
    mSinkTruncatedTexts++;
    mSinkLostBytes += Length;
    return;
  }

  UINTN Room = SINK_TEXT_CAPACITY - mSinkUsed;
  UINTN Kept = (Length > Room) ? Room : Length;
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
  IN UINTN  Code,
  IN UINT64 Datum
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
  IN UINTN Selector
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

typedef EFI_STATUS (EFIAPI *SINK_UNSUPPORTED_MEMBER) (VOID);

// The sink's table, typed with members that answer EFI_UNSUPPORTED where the
// shared layout leaves them opaque.
struct RECORDING_SINK {
  DEBUG_SINK_WRITE          Write;
  SINK_UNSUPPORTED_MEMBER   Member2;
  SINK_UNSUPPORTED_MEMBER   Member3;
  SINK_UNSUPPORTED_MEMBER   Member4;
  DEBUG_SINK_REPORT_CODE    ReportCode;
  DEBUG_SINK_GET_LEVEL_MASK GetLevelMask;
};

STATIC_ASSERT (sizeof (RECORDING_SINK) == sizeof (DEBUG_SINK_PROTOCOL), "RECORDING_SINK size");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, Write) == OFFSET_OF (DEBUG_SINK_PROTOCOL, Write), "RECORDING_SINK.Write");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, Member2) == OFFSET_OF (DEBUG_SINK_PROTOCOL, Member2), "RECORDING_SINK.Member2");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, Member4) == OFFSET_OF (DEBUG_SINK_PROTOCOL, Member4), "RECORDING_SINK.Member4");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, ReportCode) == OFFSET_OF (DEBUG_SINK_PROTOCOL, ReportCode), "RECORDING_SINK.ReportCode");
STATIC_ASSERT (OFFSET_OF (RECORDING_SINK, GetLevelMask) == OFFSET_OF (DEBUG_SINK_PROTOCOL, GetLevelMask), "RECORDING_SINK.GetLevelMask");

constinit RECORDING_SINK mRecordingSink = {
  SinkWrite, SinkUnsupported, SinkUnsupported, SinkUnsupported, SinkReportCode, SinkGetLevelMask
};

}  // namespace

EFI_STATUS
InstallRecordingSink (
  IN OUT CONSUMER_RUN &Run
)
{
  CONST PLAN_RECORD *Sink;

  // The last sink record sets the mask; the sink is installed once.
  Sink = PlanLast (Run.Plan, CXL_RUN_PLAN_DEBUG_SINK);
  if (Sink == nullptr) {
    return EFI_SUCCESS;
  }

  mSinkLevelMask = ReadUnaligned32 ((CONST UINT32 *)Sink->Data);

  return InstallOnNewHandle (Run.SinkHandle, &gDebugSinkProtocolGuid, &mRecordingSink, "sink", "cannot install the recording debug sink");
}

VOID
WithdrawRecordingSink (
  IN OUT CONSUMER_RUN &Run
)
{
  WithdrawFromHandle (Run.SinkHandle, &gDebugSinkProtocolGuid, &mRecordingSink);
}

EFI_STATUS
ReportRecordedSink (
  IN OUT CONSUMER_RUN &Run
)
{
  CHAR8 Message[128];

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

  return EFI_SUCCESS;
}
