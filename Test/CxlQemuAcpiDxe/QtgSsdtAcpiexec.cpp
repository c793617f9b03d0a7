/** @file
  acpiexec runs of the QTG SSDT, the reader of their output, and the
  driver's answers for the same tables.
**/
#include "QtgSsdtAcpiexec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <algorithm>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"
#include "QtgSsdt.h"
#include "DriverQtgAnswer.h"

extern char **environ;

namespace CxlTest {

namespace {

// acpiexec's own limit of an AML loop, and the whole run's: a run of a few
// hundred calls takes well under a second, so either means a hang.
constexpr const char *kRunLimitSeconds = "60";
constexpr const char *kAmlLoopSeconds  = "10";
constexpr size_t      kParallelRuns    = 6;

/// A DSDT of the given revision with what QEMU's declares of the device:
///   DefinitionBlock ("", "DSDT", <Revision>, "CXLQMU", "CXLTEST ", 1)
///   { Scope (\_SB) { Device (CXLM) { Name (_HID, "ACPI0017") } } }
/// (QEMU's own DSDT defines a _UID twice in one scope, which acpiexec refuses.)
std::vector<uint8_t>
TestDsdt (uint8_t Revision)
{
  std::vector<uint8_t> Body = {
    0x10, 28, '\\', '_', 'S', 'B', '_',              // Scope (\_SB), PkgLength 28
    0x5B, 0x82, 20, 'C', 'X', 'L', 'M',              // Device (CXLM), PkgLength 20
    0x08, '_', 'H', 'I', 'D',                        // Name (_HID,
    0x0D, 'A', 'C', 'P', 'I', '0', '0', '1', '7', 0  // "ACPI0017")
  };
  std::vector<uint8_t> Table  = { 'D', 'S', 'D', 'T', 0, 0, 0, 0, Revision, 0 };
  const std::string    Fields = std::string ("CXLQMU") + "CXLTEST " + std::string ("\x01\0\0\0", 4) + "TEST" + std::string ("\x01\0\0\0", 4);
  Table.insert (Table.end (), Fields.begin (), Fields.end ());
  Table.insert (Table.end (), Body.begin (), Body.end ());
  uint32_t Size = (uint32_t)Table.size ();
  for (int Index = 0; Index < 4; Index++) {
    Table[4 + Index] = (uint8_t)(Size >> (8 * Index));
  }

  uint8_t Sum = 0;
  for (uint8_t Byte : Table) {
    Sum = (uint8_t)(Sum + Byte);
  }

  Table[9] = (uint8_t)(0 - Sum);
  return Table;
}

void
WriteFile (const std::string &Path, const std::vector<uint8_t> &Bytes)
{
  std::ofstream File (Path, std::ios::binary);
  File.write ((const char *)Bytes.data (), (std::streamsize)Bytes.size ());
  ASSERT_TRUE (File.good ()) << Path;
}

/// Runs Argv with stdin from the file Input and stderr into the file Errors
/// (apart: acpiexec buffers its stdout, not its stderr); its stdout.
bool
RunCapturing (const std::vector<std::string> &Argv, const std::string &Input, const std::string &Errors, std::string *Output, int *Status)
{
  // Close-on-exec: a child spawned by another thread must not hold this
  // pipe's write end open.
  int Pipe[2];
  if (pipe2 (Pipe, O_CLOEXEC) != 0) {
    return false;
  }

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init (&Actions);
  posix_spawn_file_actions_addopen (&Actions, 0, Input.c_str (), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2 (&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addopen (&Actions, 2, Errors.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char *> Args;
  for (const std::string &Arg : Argv) {
    Args.push_back (const_cast<char *> (Arg.c_str ()));
  }

  Args.push_back (nullptr);
  pid_t Child   = 0;
  int   Spawned = posix_spawnp (&Child, Args[0], &Actions, nullptr, Args.data (), environ);
  posix_spawn_file_actions_destroy (&Actions);
  close (Pipe[1]);
  if (Spawned != 0) {
    close (Pipe[0]);
    return false;
  }

  char    Chunk[65536];
  ssize_t Got;
  while ((Got = read (Pipe[0], Chunk, sizeof (Chunk))) > 0) {
    Output->append (Chunk, (size_t)Got);
  }

  close (Pipe[0]);
  return waitpid (Child, Status, 0) == Child;
}

std::string
Trim (const std::string &Text)
{
  size_t First = Text.find_first_not_of (" \t\r");
  size_t Last  = Text.find_last_not_of (" \t\r");
  return (First == std::string::npos) ? "" : Text.substr (First, Last - First + 1);
}

/// The object printed from Lines[*At] on (acpiexec's "[Integer] = ...",
/// "[Package] Contains N Elements:" with its elements below, "[Buffer]
/// Length NN = 0000: ..."), as text; *At is moved past it.
std::string
ReadObject (const std::vector<std::string> &Lines, size_t *At)
{
  if (*At >= Lines.size ()) {
    return "<missing>";
  }

  std::string Line = Trim (Lines[(*At)++]);
  if (Line.rfind ("[Integer] = ", 0) == 0) {
    return std::to_string (std::stoull (Line.substr (12), nullptr, 16));
  }

  unsigned Count = 0;
  if (std::sscanf (Line.c_str (), "[Package] Contains %u Elements:", &Count) == 1) {
    std::string Text = "{";
    for (unsigned Index = 0; Index < Count; Index++) {
      Text += ((Index == 0) ? "" : ", ") + ReadObject (Lines, At);
    }

    return Text + "}";
  }

  if (Line.rfind ("[Buffer] Length ", 0) == 0) {
    // "[Buffer] Length 01 =     0000: 03      // ." (one line for up to 16 bytes)
    size_t      Data  = Line.find (": ");
    size_t      End   = Line.find ("//");
    std::string Bytes = (Data == std::string::npos) ? "" : Trim (Line.substr (Data + 2, End - Data - 2));
    std::string Text;
    for (char Ch : Bytes) {
      Text += (char)std::toupper ((unsigned char)Ch);
    }

    return "Buffer {" + Text + "}";
  }

  return "<unread: " + Line + ">";
}

}  // namespace

const std::vector<uint8_t> kQtgDsmUuid = {
  // f365f9a6-a7de-4071-a66a-b40c0b4f8e52
  0xA6, 0xF9, 0x65, 0xF3, 0xDE, 0xA7, 0x71, 0x40, 0xA6, 0x6A, 0xB4, 0x0C, 0x0B, 0x4F, 0x8E, 0x52
};

std::string
BufferArgument (const std::vector<uint8_t> &Bytes)
{
  std::string Text = "(";
  char        Hex[4];
  for (size_t Index = 0; Index < Bytes.size (); Index++) {
    std::snprintf (Hex, sizeof (Hex), "%02x", Bytes[Index]);
    Text += ((Index == 0) ? "" : " ") + std::string (Hex);
  }

  return Text + ")";
}

std::string
DsmArguments (const std::vector<uint8_t> &Uuid, uint64_t Revision, uint64_t Function, const std::string &Arg3)
{
  return BufferArgument (Uuid) + " " + std::to_string (Revision) + " " + std::to_string (Function) + " " + Arg3;
}

std::string
InputPackage (const QtgInput &Input)
{
  return "[" + std::to_string (Input.ReadLatency) + " " + std::to_string (Input.WriteLatency) + " " + std::to_string (Input.ReadBandwidth) + " " + std::to_string (Input.WriteBandwidth) + "]";
}

AcpiexecBatch::AcpiexecBatch (uint8_t DsdtRevision)
{
  std::string Template = ::testing::TempDir () + "QtgSsdtXXXXXX";
  char       *Made     = mkdtemp (Template.data ());
  if (Made == nullptr) {
    ADD_FAILURE () << "mkdtemp " << Template;
    return;
  }

  Dir_ = Made;
  WriteFile (Dir_ + "/dsdt.aml", TestDsdt (DsdtRevision));
}

AcpiexecBatch::~AcpiexecBatch ()
{
  if (!Dir_.empty ()) {
    std::error_code Ignored;
    std::filesystem::remove_all (Dir_, Ignored);
  }
}

void
AcpiexecBatch::Add (const std::vector<uint8_t> &Ssdt, const std::string &Arguments)
{
  // A table like the call before's is loaded from the same file (and, in
  // one run, only once).
  if (Calls_.empty () || (Ssdt != Last_)) {
    Last_ = Ssdt;
    WriteFile (Dir_ + "/ssdt" + std::to_string (Calls_.size ()) + ".aml", Ssdt);
    Calls_.push_back ({ Dir_ + "/ssdt" + std::to_string (Calls_.size ()) + ".aml", Arguments });
  } else {
    Calls_.push_back ({ Calls_.back ().Table, Arguments });
  }
}

AcpiexecBatch::Part
AcpiexecBatch::RunPart (size_t Index, size_t First, size_t End) const
{
  // A script on its standard input: a -b batch holds 1023 characters.
  std::string Script;
  for (size_t Call = First; Call < End; Call++) {
    if ((Call == First) || (Calls_[Call].Table != Calls_[Call - 1].Table)) {
      Script += ((Call == First) ? "" : "unload \\_SB.CXLM._DSM\n") + ("load " + Calls_[Call].Table + "\n");
    }

    Script += "execute \\_SB.CXLM._DSM " + Calls_[Call].Arguments + "\n";
  }

  Script += "quit\n";
  Part        Result;
  std::string Name = Dir_ + "/part" + std::to_string (Index);
  {
    std::ofstream File (Name + ".commands", std::ios::binary);
    File << Script;
  }

  Result.Ran = RunCapturing ({ "timeout", kRunLimitSeconds, CXL_ACPIEXEC, "-to", kAmlLoopSeconds, Dir_ + "/dsdt.aml" }, Name + ".commands", Name + ".errors", &Result.Output, &Result.Status);
  // Its stderr names the files it read, and any trouble: kept after stdout.
  std::ifstream     Errors (Name + ".errors");
  std::stringstream ErrorText;
  ErrorText << Errors.rdbuf ();
  Result.Errors = ErrorText.str ();
  return Result;
}

std::vector<DsmResult>
AcpiexecBatch::Run (std::string *Output)
{
  if (std::string (CXL_ACPIEXEC).empty ()) {
    ADD_FAILURE () << "no acpiexec was found when the tree was configured (Debian's acpica-tools; ./test installs it)";
    return {};
  }

  // acpiexec spends some 10 ms of sleep on each evaluation: the calls are
  // shared among a few runs at once.
  const size_t      Runs = std::min<size_t> (kParallelRuns, std::max<size_t> (1, Calls_.size () / 16));
  std::vector<Part> Parts (Runs);
  {
    std::vector<std::thread> Threads;
    for (size_t Index = 0; Index < Runs; Index++) {
      Threads.emplace_back ([this, &Parts, Index, Runs] () { Parts[Index] = RunPart (Index, Calls_.size () * Index / Runs, Calls_.size () * (Index + 1) / Runs); });
    }

    for (std::thread &Thread : Threads) {
      Thread.join ();
    }
  }

  std::vector<DsmResult> Results;
  std::string            Text;
  for (const Part &Part : Parts) {
    EXPECT_TRUE (Part.Ran) << "could not run " << CXL_ACPIEXEC;
    EXPECT_TRUE (WIFEXITED (Part.Status) && (WEXITSTATUS (Part.Status) == 0)) << "acpiexec ended with status " << Part.Status << ":\n"
                                                                              << Part.Output << Part.Errors;
    std::vector<DsmResult> Read = ParseAcpiexecOutput (Part.Output);
    Results.insert (Results.end (), Read.begin (), Read.end ());
    Text += Part.Output + Part.Errors;
  }

  if (Output != nullptr) {
    *Output = Text;
  }

  EXPECT_EQ (Results.size (), Calls_.size ()) << Text;
  return Results;
}

std::vector<DsmResult>
ParseAcpiexecOutput (const std::string &Output)
{
  std::vector<std::string> Lines;
  std::istringstream       Stream (Output);
  for (std::string Line; std::getline (Stream, Line);) {
    Lines.push_back (Line);
  }

  std::vector<DsmResult> Results;
  const std::string      kDebug = "ACPI Debug:  \"";
  for (size_t At = 0; At < Lines.size ();) {
    const std::string &Line = Lines[At++];
    if (Line.rfind ("Evaluating ", 0) == 0) {
      Results.push_back ({ "<no result>", {} });
    } else if (Results.empty ()) {
      continue;
    } else if (Line.rfind (kDebug, 0) == 0) {
      std::string Text = Line.substr (kDebug.size ());
      Results.back ().DebugLines.push_back (Text.substr (0, Text.rfind ('"')));
    } else if (Line.rfind ("Evaluation of ", 0) == 0) {
      size_t Failed = Line.find ("failed with status ");
      if (Failed != std::string::npos) {
        Results.back ().Answer = "failed " + Trim (Line.substr (Failed + 19));
      } else if (Line.find (" returned object ") != std::string::npos) {
        Results.back ().Answer = ReadObject (Lines, &At);
      }
    }
  }

  return Results;
}

std::vector<uint8_t>
BuildQtgSsdt (const std::vector<uint32_t> &Bandwidths)
{
  std::vector<uint8_t> Table (QTG_SSDT_MAX_SIZE);
  UINT32               Size = QtgSsdtBuild (Bandwidths.data (), (UINT8)Bandwidths.size (), Table.data (), (UINT32)Table.size ());
  EXPECT_NE (Size, 0u);
  Table.resize (Size);
  return Table;
}

std::vector<DriverAnswer>
DriverQtgAnswers (const std::vector<uint32_t> &Bandwidths, const std::vector<QtgInput> &Inputs)
{
  std::vector<QtgQuery> Queries;
  for (const QtgInput &Input : Inputs) {
    Queries.push_back ({ Input.ReadLatency, Input.WriteLatency, Input.ReadBandwidth, Input.WriteBandwidth });
  }

  auto Ids = DriverQtgIds (Bandwidths, Queries);
  EXPECT_TRUE (Ids.has_value ()) << "the driver did not start, publish or answer";
  if (!Ids) {
    return {};
  }

  std::vector<DriverAnswer> Answers;
  for (std::size_t I = 0; I < Inputs.size (); I++) {
    const QtgInput &Input = Inputs[I];
    std::string     List, Line;
    for (std::size_t K = 0; K < (*Ids)[I].size (); K++) {
      List += ((K == 0) ? "" : ", ") + std::to_string ((*Ids)[I][K]);
      Line += " " + std::to_string ((*Ids)[I][K]);
    }

    uint32_t MaxId = Bandwidths.empty () ? 0 : (uint32_t)Bandwidths.size () - 1;
    Answers.push_back ({ "{" + std::to_string (MaxId) + ", {" + List + "}}",
                         "CXLM _DSM RL " + std::to_string (Input.ReadLatency) + " WL " + std::to_string (Input.WriteLatency) + " RB " + std::to_string (Input.ReadBandwidth) + " WB " + std::to_string (Input.WriteBandwidth) + " ids" + Line });
  }

  return Answers;
}

}  // namespace CxlTest
