/** @file
  Fuzz target FuzzPlatformDescription: the input is the JSON text of a
  platform description for the run harness. Reading it either refuses it
  with a DescriptionError that names the file, or gives a description that
  keeps the limits the reader promises; then the run plan builds, and the
  CEDT HOB built from it goes through the driver exactly as FuzzCedtHob's
  input does, with the description's memory devices among the QTG queries.
  A description without raw overrides must give a HOB the driver accepts,
  carrying the very windows and QTG table the description lists.
**/
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Description/PlatformDescription.h"
#include "RunPlan/RunPlan.h"

namespace CxlFuzz {

namespace {

using namespace CxlPlatformTool;

const std::string kFile = "fuzz.json";
// The CEDT HOB's name as it lies in memory.
const uint8_t kCedtName[16] = { 0xE7, 0x43, 0xF9, 0x58, 0x51, 0xBB, 0x5F, 0x44, 0xB9, 0x81, 0xF8, 0xBE, 0xBB, 0x0A, 0x30, 0x1B };

// Open findings a long run steps over, so that it can look for others:
// CXL_FUZZ_KNOWN="text|text" makes an escaped exception whose message holds
// one of the texts count as a refusal. The replay test never sets it, so
// the regression input of an open finding keeps failing until it is fixed.
bool
KnownFinding (const char *What)
{
  static const std::vector<std::string> Known = [] {
    std::vector<std::string> List;
    const char              *Env  = std::getenv ("CXL_FUZZ_KNOWN");
    std::string              Text = Env == nullptr ? "" : Env;
    for (size_t At = 0; At <= Text.size ();) {
      size_t End = Text.find ('|', At);
      End        = End == std::string::npos ? Text.size () : End;
      if (End > At) {
        List.push_back (Text.substr (At, End - At));
      }
      At = End + 1;
    }
    return List;
  }();
  for (const std::string &Text : Known) {
    if (std::strstr (What, Text.c_str ()) != nullptr) {
      return true;
    }
  }
  return false;
}

// Whether the driver itself runs over this HOB. FuzzCedtHob already holds
// the driver to the model over any payload, so here the model's reading is
// checked every time and the driver's for one HOB in eight (chosen by its
// bytes, so a replay does the same), or for every one when
// CXL_FUZZ_DRIVER_ALWAYS is set, as the replay test does.
bool
DriverRun (const std::vector<uint8_t> &Hob)
{
  static const bool Always = std::getenv ("CXL_FUZZ_DRIVER_ALWAYS") != nullptr;
  uint32_t          Hash   = 2166136261u;
  for (uint8_t Byte : Hob) {
    Hash = (Hash ^ Byte) * 16777619u;
  }
  return Always || (Hash % 8 == 0);
}

void
CheckLimits (const PlatformDescription &D)
{
  FUZZ_CHECK (D.File == kFile);
  FUZZ_CHECK (D.Name == "fuzz");
  for (const auto &Entry : D.Cmos) {
    FUZZ_CHECK (Entry.first <= 0x7F);
  }
  for (const PrintLevelHob &Level : D.PrintLevels) {
    FUZZ_CHECK ((Level.Kind == PrintLevelHobKind::PrintErrorLevel) || (Level.Value <= 0xFFFFFFFF));
  }
  for (size_t Index = 0; Index < D.MemoryDevices.size (); Index++) {
    FUZZ_CHECK (!D.MemoryDevices[Index].Name.empty ());
    for (size_t Other = 0; Other < Index; Other++) {
      FUZZ_CHECK (D.MemoryDevices[Index].Name != D.MemoryDevices[Other].Name);
    }
  }

  if (!D.Cedt) {
    return;
  }

  size_t Total = 0;
  for (const auto &Record : D.Cedt->Records) {
    FUZZ_CHECK (Record.size () <= 96);
    for (const CfmwsWindow &Window : Record) {
      FUZZ_CHECK (Window.Targets.size () <= 14);
    }
    Total += Record.size ();
  }
  FUZZ_CHECK (Total <= 255);
  FUZZ_CHECK (D.Cedt->QtgTable.size () <= 255);
  FUZZ_CHECK (FlattenWindows (*D.Cedt).size () == Total);
  if (D.Cedt->Raw) {
    FUZZ_CHECK (D.Cedt->Raw->LengthDelta % 8 == 0);
  }
}

void
CheckCedtHob (const PlatformDescription &D)
{
  const std::vector<uint8_t> Hob = BuildCedtHob (*D.Cedt);
  FUZZ_CHECK (Hob.size () >= 24);
  FUZZ_CHECK (Hob.size () % 8 == 0);
  FUZZ_CHECK (Hob.size () <= 0xFFF8);
  FUZZ_CHECK ((Hob[0] | (Hob[1] << 8)) == 4);
  FUZZ_CHECK ((size_t)(Hob[2] | (Hob[3] << 8)) == Hob.size ());
  FUZZ_CHECK (std::memcmp (&Hob[8], kCedtName, sizeof (kCedtName)) == 0);

  const uint8_t *Payload = Hob.data () + 24;
  const size_t   Size    = Hob.size () - 24;
  if (!D.Cedt->Raw) {
    const CedtView View = ReadCedtPayload (Payload, Size);
    FUZZ_CHECK (View.Accepted);
    const std::vector<CfmwsWindow> Windows = FlattenWindows (*D.Cedt);
    FUZZ_CHECK (View.Windows.size () == Windows.size ());
    for (size_t Index = 0; Index < Windows.size (); Index++) {
      const CfmwsWindow &W = Windows[Index];
      const CedtWindow   Want{ W.BaseHpa, W.WindowSize, W.Granularity, W.Ways, W.Arithmetic, W.QtgId, W.Targets, W.Restrictions };
      FUZZ_CHECK (View.Windows[Index] == Want);
    }
    FUZZ_CHECK (View.Bandwidths == D.Cedt->QtgTable);
  }

  if (!DriverRun (Hob)) {
    return;
  }

  std::vector<uint32_t> WriteBandwidths;
  for (const MemoryDevice &Device : D.MemoryDevices) {
    if (WriteBandwidths.size () < 8) {
      WriteBandwidths.push_back (Device.WriteBandwidth);
    }
  }
  FUZZ_CHECK (CheckCedtPayload (Payload, Size, WriteBandwidths) == 0);
}

}  // namespace

int
FuzzPlatformDescription (const uint8_t *Data, size_t Size)
{
  const std::string   Text ((const char *)Data, Size);
  PlatformDescription D;
  try {
    D = ParsePlatformDescription (Text, kFile);
  } catch (const DescriptionError &Error) {
    // Refused as a whole, with the file named first.
    FUZZ_CHECK (std::string (Error.what ()).rfind (kFile + ": ", 0) == 0);
    return 0;
  } catch (const std::exception &Error) {
    if (KnownFinding (Error.what ())) {
      return 0;
    }
    std::fprintf (stderr, "not a DescriptionError: %s\n", Error.what ());
    FUZZ_CHECK (!"the reader let another exception out");
  }

  CheckLimits (D);
  try {
    FUZZ_CHECK (!BuildRunPlan (D).empty ());
    if (D.Cedt) {
      CheckCedtHob (D);
    }
  } catch (const std::exception &Error) {
    std::fprintf (stderr, "building from an accepted description threw: %s\n", Error.what ());
    FUZZ_CHECK (!"an accepted description did not build");
  }
  return 0;
}

}  // namespace CxlFuzz
