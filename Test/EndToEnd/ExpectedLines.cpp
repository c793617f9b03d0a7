/** @file
  The images' lines, computed from the description and the report.
**/
#include "ExpectedLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace EndToEnd {

const std::string Count       = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsCount";
const std::string Data        = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData";
std::string       ChainFile   = "AutoGen.cpp";
std::string       StatusCheck = "!(((INTN)(RETURN_STATUS)(Status)) < 0)";

void
ExpectEdk2Build ()
{
  ChainFile   = "AutoGen.c";
  StatusCheck = "!(((RETURN_STATUS)(Status)) >= 0x8000000000000000ULL)";
}
const std::string EfiNotFound = "ASSERT_EFI_ERROR (Status = Not Found)";
const std::string RetNotFound = "ASSERT_RETURN_ERROR (Status = Not Found)";
const std::string NotReady    = "[CXL] ERROR: InitializeCxlPlatformDevice - CXL CEDT HOB is not ready";

namespace {

const std::string Install   = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: ";
const std::string DataSmall = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - buffer too small";
const std::string QtgSmall  = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - buffer too small";
const std::string QtgNone   = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - no QTG found";
const std::string Refusal   = "[CXL] ERROR: InitializeCxlPlatformDevice - *";

std::string
QtgLine (uint32_t Rl, uint32_t Wl, uint32_t Rb, uint32_t Wb)
{
  char Text[160];
  std::snprintf (Text, sizeof (Text), "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - RL: %d, WL: %d, RB: %d, WB: %d", int32_t (Rl), int32_t (Wl), int32_t (Rb), int32_t (Wb));
  return Text;
}

}  // namespace

Expected
ExpectedLines (const Booted &R, const std::function<void (uint64_t Pass, Expected &Lines)> &OnStart)
{
  const Platform &P     = R.P;
  uint32_t        Level = P.Level;
  Expected        Result;
  std::size_t     Next = 0;
  auto            Emit = [&] (uint32_t At, const std::string &Text) {
    if ((At & Level) != 0) {
      Result.Com2.push_back (Text);
    }
    if (P.SinkMask && ((At & *P.SinkMask) != 0)) {
      Result.Sink.push_back (Text);
    }
  };
  for (const json &E : R.Events) {
    std::string Kind = E["event"];
    if (Kind == "start") {
      Level = P.Level;  // each load is a new image that reads its level afresh
      if (OnStart) {
        OnStart (E["pass"].get<uint64_t> (), Result);
      }
      if (!P.HasCedt) {
        Emit (ErrorLevel, NotReady);
      } else if (P.Malformed) {
        Emit (ErrorLevel, Refusal);
      } else {
        Emit (ErrorLevel, Install + ((E["pass"] == 1) ? "Success" : "Already started"));
      }
    } else if (Kind == "count") {
      Emit (InfoLevel, Count);
    } else if (Kind == "size") {
      Emit (InfoLevel, Data);
      Emit (ErrorLevel, DataSmall);
    } else if (Kind == "window") {
      Emit (InfoLevel, Data);
    } else if (Kind == "beyond") {
      Emit (InfoLevel, Data);
      Emit (ErrorLevel, "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - index " + std::to_string (E["index"].get<uint64_t> ()) + " not found");
    } else if ((Kind == "qtg") && (Next < P.Devices.size ())) {
      const Device &M       = P.Devices[Next++];
      std::size_t   Matches = QtgAnswer (P, M.Wb).size ();
      Emit (InfoLevel, QtgLine (M.Rl, M.Wl, M.Rb, M.Wb));
      if (Matches == 0) {
        Emit (ErrorLevel, QtgNone);
      } else if (Matches > 1) {
        Emit (ErrorLevel, QtgSmall);
        Emit (InfoLevel, QtgLine (M.Rl, M.Wl, M.Rb, M.Wb));
      }
    } else if ((Kind == "cedt-table") && Published (P)) {
      // The table builder asks the protocol as the exchange did: the count, then each window sized and fetched.
      Emit (InfoLevel, Count);
      for (uint64_t I = 0; I < E["cfmws"].get<uint64_t> (); I++) {
        Emit (InfoLevel, Data);
        Emit (ErrorLevel, DataSmall);
        Emit (InfoLevel, Data);
      }
    } else if (Kind == "setmask") {
      Level = uint32_t (Status (E, "mask"));
    }
  }
  return Result;
}

namespace {

/// Marks an expected line that is a regular expression (ECMAScript, whole line).
const std::string RegexMark = "regex:";

std::string
Literal (const std::string &Text)
{
  static const std::regex Meta (R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace (Text, Meta, R"(\$&)");
}


/// "ASSERT [CxlPlatformDevice] <file>(<any line>): <expression>": on the serial output only, each ending in a breakpoint.
std::string
AssertLine (const std::string &File, const std::string &Expression)
{
  return RegexMark + Literal ("ASSERT [CxlPlatformDevice] " + File) + R"(\(\d+\): )" + Literal (Expression);
}

/// What one start of the image prints for the start-up inputs it misses, in the order its
/// libraries' constructors run: the system-information protocol, then the static pointer
/// table's HOB, then the host-data sections. Each missing input makes its library assert, and
/// the constructor chain then reports the failed status and asserts too; status reports reach
/// COM2 and the sink only where they select the error level. BlockThere: a host-data block is
/// installed already (the application's, or the one the first start built), so no section is
/// looked for.
void
StartUpLines (const Platform &P, bool BlockThere, Expected &Lines, uint64_t &Breakpoints)
{
  auto Error = [&] (const std::string &Line) {
    if ((P.Level & ErrorLevel) != 0) {
      Lines.Com2.push_back (Line);
    }
    if (P.SinkMask && ((*P.SinkMask & ErrorLevel) != 0)) {
      Lines.Sink.push_back (Line);
    }
  };
  auto Assert = [&] (const std::string &File, const std::string &Expression) {
    Lines.Com2.push_back (AssertLine (File, Expression));
    Breakpoints++;
  };
  if (!P.SystemInfo) {
    Error (EfiNotFound);
    Assert ("SystemInfoLibDxe.cpp", StatusCheck);
    Error (EfiNotFound);
    Assert (ChainFile, StatusCheck);
  }
  if (!P.PointerTable) {
    Assert ("SysHostPointerLibGlobalVariable.cpp", "HobPtr != ((void *) 0)");
    Error (RetNotFound);
    Assert (ChainFile, StatusCheck);
  }
  if (!BlockThere && !AllSectionsUsable (P)) {
    for (std::size_t I = 0; I < 3; I++) {
      if (P.Sections[I] && !SectionUsable (P, I)) {
        // A short HOB is named with its length and its section's size.
        Error (RegexMark + Literal ("[LnkHostDataLib] ERROR: ") + ".*" + SectionGuids[I] + ".*\\b" + std::to_string (HobLength (P.Sections[I]->size ())) + "\\b.*\\b" + std::to_string (SectionSizes[I]) + "\\b.*");
      }
      if (!SectionUsable (P, I)) {
        Assert ("LnkHostDataLibDxe.cpp", "GuidHob != ((void *) 0)");
      }
    }
    Error (EfiNotFound);
    Assert (ChainFile, StatusCheck);
  }
}

}  // namespace

ExpectedBoot
ExpectedRun (const Booted &R)
{
  ExpectedBoot Result;
  bool         BlockThere = R.P.Preinstalled;
  Result.Lines            = ExpectedLines (R, [&] (uint64_t, Expected &Lines) {
    StartUpLines (R.P, BlockThere, Lines, Result.Breakpoints);
    BlockThere = BlockThere || BuildsHostData (R.P);  // the block stays for the next load
  });
  return Result;
}

void
ExpectLines (const std::vector<std::string> &Actual, const std::vector<std::string> &Wanted)
{
  bool Same = Actual.size () == Wanted.size ();
  for (std::size_t I = 0; Same && (I < Actual.size ()); I++) {
    const std::string &W = Wanted[I];
    if (W.rfind (RegexMark, 0) == 0) {
      Same = std::regex_match (Actual[I], std::regex (W.substr (RegexMark.size ())));
    } else {
      Same = (W.back () == '*') ? (Actual[I].rfind (W.substr (0, W.size () - 1), 0) == 0) : (Actual[I] == W);
    }
  }
  if (!Same) {
    std::string Text = "actual lines:\n";
    for (const std::string &L : Actual) {
      Text += "  " + L + "\n";
    }
    Text += "expected lines:\n";
    for (const std::string &L : Wanted) {
      Text += "  " + L + "\n";
    }
    ADD_FAILURE () << Text;
  }
}

}  // namespace EndToEnd
