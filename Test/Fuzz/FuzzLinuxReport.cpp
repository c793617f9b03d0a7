/** @file
  Fuzz target FuzzLinuxReport: the input is Linux's report (linux.jsonl, as
  a guest's serial port delivered it) and, after the first NUL byte, the
  consumer's records of the windows it fetched, 40 bytes each (a shorter
  last one included), which also stand as the consumer's CEDT.
  ParseLinuxReport and RenderLinuxReport must return without an exception
  for any text, and their answer must agree with a model that reads each
  line on its own through the JSON library's own checks: every non-blank
  line that is not a JSON object with a string "kind" (or nests too deep,
  or is too long) is unreadable by its number; every readable line after
  the first `done` is damaged; each decoder, window and the CEDT taken
  comes from a readable line of its kind; and the run passes only for a
  whole report.
**/
#include "FuzzSupport.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LinuxReport/LinuxReport.h"
#include "ConsumerReport/ConsumerReportReader.h"
#include "TestBytes.h"

namespace CxlFuzz {

namespace {

using namespace CxlPlatformTool;
using nlohmann::json;

// The reader's limits, as Harness/Linux/LINUX-REPORT.md gives them.
const size_t kMaxDepth  = 4;
const size_t kMaxLine   = 1024 * 1024;
const size_t kMaxLines  = 65536;
const size_t kMaxLog    = 200;
const size_t kRecordLen = 40;

// Hex digits, two a byte, decoded here rather than by the tool's helper.
bool
DecodeHex (const std::string &Text, std::vector<uint8_t> &Out)
{
  auto Digit = [] (char C) -> int {
    if ((C >= '0') && (C <= '9')) {
      return C - '0';
    }
    if ((C >= 'a') && (C <= 'f')) {
      return C - 'a' + 10;
    }
    if ((C >= 'A') && (C <= 'F')) {
      return C - 'A' + 10;
    }
    return -1;
  };
  if (Text.size () % 2 != 0) {
    return false;
  }
  Out.clear ();
  for (size_t At = 0; At < Text.size (); At += 2) {
    const int High = Digit (Text[At]);
    const int Low  = Digit (Text[At + 1]);
    if ((High < 0) || (Low < 0)) {
      return false;
    }
    Out.push_back ((uint8_t)(High * 16 + Low));
  }
  return true;
}

// One line as the model reads it.
struct ModelLine {
  bool        Readable = false;
  std::string Kind;
  json        Event;
};

}  // namespace

int
FuzzLinuxReport (const uint8_t *Data, size_t Size)
{
  const std::string All (Data, Data + Size);
  const size_t      Nul  = All.find ('\0');
  const std::string Text = All.substr (0, Nul);
  ProtocolTables    Protocol;
  if (Nul != std::string::npos) {
    const std::string Records = All.substr (Nul + 1);
    for (size_t At = 0; At < Records.size (); At += kRecordLen) {
      const std::string Record          = Records.substr (At, kRecordLen);
      Protocol.Records[At / kRecordLen] = std::vector<uint8_t> (Record.begin (), Record.end ());
    }
    Protocol.CedtTable     = !Records.empty ();
    Protocol.CedtBuilt     = CxlHarness::ToHex (std::vector<uint8_t> (Records.begin (), Records.end ()));
    Protocol.CedtInstalled = Protocol.CedtBuilt;
  }

  LinuxReport Report;
  try {
    Report = ParseLinuxReport (Text);
  } catch (const std::exception &Error) {
    std::fprintf (stderr, "ParseLinuxReport threw: %s\n", Error.what ());
    FUZZ_CHECK (!"the reader let an exception out");
  }

  // The model: each line on its own.
  const std::vector<std::string> Lines = SplitLines (Text);
  std::vector<ModelLine>         Model (Lines.size ());
  std::set<size_t>               Unreadable;
  size_t                         NonBlank   = 0;
  size_t                         DoneAt     = 0;  // line number of the first readable done
  size_t                         LogLines   = 0;
  size_t                         QosLines   = 0;  // qos-log lines with a string text, before done
  size_t                         DebugLines = 0;  // acpi-debug lines likewise
  bool                           CedtKinds  = false;
  for (size_t Index = 0; Index < Lines.size (); Index++) {
    const std::string &Line = Lines[Index];
    if (Line.find_first_not_of (" \t") == std::string::npos) {
      continue;
    }
    if (++NonBlank > kMaxLines) {
      break;
    }
    ModelLine &M = Model[Index];
    M.Readable   = (Line.size () <= kMaxLine) && (JsonDepth (Line) <= kMaxDepth) && json::accept (Line);
    if (M.Readable) {
      M.Event    = json::parse (Line);
      M.Readable = M.Event.is_object () && M.Event.contains ("kind") && M.Event["kind"].is_string ();
    }
    if (!M.Readable) {
      Unreadable.insert (Index + 1);
      continue;
    }
    M.Kind = M.Event["kind"].get<std::string> ();
    if (DoneAt != 0) {
      continue;
    }
    if (M.Kind == "done") {
      DoneAt = Index + 1;
    }
    if ((M.Kind == "log") && M.Event.contains ("text") && M.Event["text"].is_string ()) {
      LogLines++;
    }
    const bool HasText = M.Event.contains ("text") && M.Event["text"].is_string ();
    QosLines += ((M.Kind == "qos-log") && HasText) ? 1 : 0;
    DebugLines += ((M.Kind == "acpi-debug") && HasText) ? 1 : 0;
    CedtKinds = CedtKinds || (M.Kind == "cedt");
  }

  FUZZ_CHECK (Report.Lines == std::min (NonBlank, kMaxLines + 1));
  FUZZ_CHECK (Report.Done == (DoneAt != 0));
  FUZZ_CHECK (Report.LogLines == LogLines);
  FUZZ_CHECK (Report.Log.size () == std::min (LogLines, kMaxLog));

  // Unreadable lines are exactly the model's, and each damage names a line.
  std::set<size_t> Reported;
  for (const LinuxDamage &D : Report.Damaged) {
    FUZZ_CHECK ((D.Line >= 1) && (D.Line <= Lines.size ()));
    FUZZ_CHECK (!D.Reason.empty ());
    if (D.Unreadable) {
      if (NonBlank > kMaxLines) {
        continue;  // the line past the limit is named as unreadable too
      }
      Reported.insert (D.Line);
      FUZZ_CHECK (D.Text == Lines[D.Line - 1]);
    } else {
      FUZZ_CHECK (Model[D.Line - 1].Readable);
    }
  }
  if (NonBlank <= kMaxLines) {
    FUZZ_CHECK (Reported == Unreadable);
  }

  // Every readable line after the first done is damaged.
  if (DoneAt != 0) {
    for (size_t Index = DoneAt; Index < Lines.size (); Index++) {
      if (!Model[Index].Readable) {
        continue;
      }
      bool Named = false;
      for (const LinuxDamage &D : Report.Damaged) {
        Named = Named || ((D.Line == Index + 1) && !D.Unreadable);
      }
      FUZZ_CHECK (Named);
    }
  }

  // What was taken comes from readable lines of its kind, before done.
  for (const auto &Entry : Report.Decoders) {
    const LinuxDecoder &D = Entry.second;
    FUZZ_CHECK ((D.Line >= 1) && (D.Line <= Lines.size ()));
    FUZZ_CHECK (D.Index == Entry.first);
    FUZZ_CHECK ((DoneAt == 0) || (D.Line < DoneAt));
    const ModelLine &M = Model[D.Line - 1];
    FUZZ_CHECK (M.Readable && (M.Kind == "decoder"));
    FUZZ_CHECK (M.Event.contains ("name") && M.Event["name"].is_string ());
    FUZZ_CHECK (M.Event["name"].get<std::string> ().rfind ("decoder0.", 0) == 0);
    for (const auto &Attribute : D.Attributes) {
      FUZZ_CHECK (M.Event.contains (Attribute.first) && M.Event[Attribute.first].is_string ());
      FUZZ_CHECK (M.Event[Attribute.first].get<std::string> () == Attribute.second.Text);
    }
  }
  for (const auto &Entry : Report.Iomem) {
    const LinuxIomem &I = Entry.second;
    FUZZ_CHECK ((I.Line >= 1) && (I.Line <= Lines.size ()));
    const ModelLine &M = Model[I.Line - 1];
    FUZZ_CHECK (M.Readable && (M.Kind == "iomem"));
    FUZZ_CHECK (M.Event["name"].get<std::string> ().rfind ("CXL Window ", 0) == 0);
  }
  FUZZ_CHECK (Report.Iomem.size () <= Report.IomemLines);

  // The QoS lines: counted as the model counts them, kept up to the limit,
  // each value from a readable line of its kind before done.
  FUZZ_CHECK (Report.QosLogLines == QosLines);
  FUZZ_CHECK (Report.QosLog.size () == std::min (QosLines, kMaxLog));
  FUZZ_CHECK (Report.AcpiDebugLines == DebugLines);
  FUZZ_CHECK (Report.AcpiDebug.size () == std::min (DebugLines, kMaxLog));
  FUZZ_CHECK (Report.DsmCalls.size () <= std::min (DebugLines, kMaxLog));
  auto Before = [&] (size_t Line, const char *Kind) {
    return (Line >= 1) && (Line <= Lines.size ()) && ((DoneAt == 0) || (Line < DoneAt)) && Model[Line - 1].Readable && (Model[Line - 1].Kind == Kind);
  };
  for (const auto &Entry : Report.MemoryQos) {
    FUZZ_CHECK (Before (Entry.second.Line, "memdev-qos"));
    const json &Event = Model[Entry.second.Line - 1].Event;
    FUZZ_CHECK (Event.contains ("pci") && Event["pci"].is_string () && (Event["pci"].get<std::string> () == Entry.first));
    FUZZ_CHECK (Entry.second.QosClass.has_value () == Event["qos_class"].is_string ());
    FUZZ_CHECK (!Entry.second.QosClass || (*Entry.second.QosClass <= 0xFFFF));
  }
  for (const auto &Entry : Report.DecoderQos) {
    FUZZ_CHECK (Before (Entry.second.Line, "decoder-qos"));
    FUZZ_CHECK (Entry.second.QosClass <= 0xFFFF);
  }
  for (const LinuxDsmCall &Call : Report.DsmCalls) {
    FUZZ_CHECK (Before (Call.Line, "acpi-debug"));
    const std::string Said = Model[Call.Line - 1].Event["text"].get<std::string> ();
    FUZZ_CHECK ((Said.rfind ("\"CXLM _DSM", 0) == 0) && (Said.back () == '"'));
    FUZZ_CHECK (Call.Ids.size () <= 256);
    // Each id the line gives is a word of it.
    for (uint64_t Id : Call.Ids) {
      FUZZ_CHECK ((Id <= 0xFFFF) && (Said.find (std::to_string (Id)) != std::string::npos));
    }
  }
  if (Report.Cedt) {
    FUZZ_CHECK (CedtKinds);
    bool Matches = false;
    for (size_t Index = 0; (Index < Lines.size ()) && ((DoneAt == 0) || (Index < DoneAt)); Index++) {
      const ModelLine     &M = Model[Index];
      std::vector<uint8_t> Bytes;
      if (M.Readable && (M.Kind == "cedt") && M.Event.contains ("hex") && M.Event["hex"].is_string () && DecodeHex (M.Event["hex"].get<std::string> (), Bytes)) {
        Matches = (Bytes == *Report.Cedt);
        break;  // the first readable table is the one taken
      }
    }
    FUZZ_CHECK (Matches);
  }

  // The reader gives the same answer a second time.
  const LinuxReport Again = ParseLinuxReport (Text);
  FUZZ_CHECK (Again.Lines == Report.Lines);
  FUZZ_CHECK (Again.Damaged.size () == Report.Damaged.size ());
  FUZZ_CHECK (Again.Decoders.size () == Report.Decoders.size ());

  std::ostringstream Out;
  std::string        Failure;
  try {
    Failure = RenderLinuxReport (Protocol, "linux.jsonl", Text, Out);
  } catch (const std::exception &Error) {
    std::fprintf (stderr, "RenderLinuxReport threw: %s\n", Error.what ());
    FUZZ_CHECK (!"the renderer let an exception out");
  }
  const std::string Shown = Out.str ();
  FUZZ_CHECK (Shown.rfind ("-- Linux", 0) == 0);
  FUZZ_CHECK (!Shown.empty () && (Shown.back () == '\n'));
  FUZZ_CHECK (Shown.find ("\n  Linux's verdict: ") != std::string::npos);
  if (Failure.empty ()) {
    FUZZ_CHECK (Report.Done && Report.Damaged.empty () && Report.Cedt.has_value ());
  }
  if (NonBlank == 0) {
    FUZZ_CHECK (!Failure.empty ());
  }
  return 0;
}

}  // namespace CxlFuzz
