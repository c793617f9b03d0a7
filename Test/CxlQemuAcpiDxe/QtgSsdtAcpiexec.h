/** @file
  The QTG SSDT run by ACPICA's acpiexec, an interpreter of its own, and the
  driver's answer for the same table and input to hold it against.
**/
#ifndef CXL_QTG_SSDT_ACPIEXEC_H_
#define CXL_QTG_SSDT_ACPIEXEC_H_

#include <cstdint>
#include <string>
#include <vector>

namespace CxlTest {

/// The four integers the OS passes in Arg3.
struct QtgInput {
  uint32_t ReadLatency;
  uint32_t WriteLatency;
  uint32_t ReadBandwidth;
  uint32_t WriteBandwidth;
};

/// The _DSM's UUID as ToUUID lays it out, typed out here apart from the
/// builder's.
extern const std::vector<uint8_t> kQtgDsmUuid;

/// A buffer in acpiexec's syntax: "(a6 f9 ...)".
std::string BufferArgument (const std::vector<uint8_t> &Bytes);

/// acpiexec's argument text of one _DSM call: the UUID buffer, revision,
/// function and Arg3 as given (e.g. "[1 2 3 4]").
std::string DsmArguments (const std::vector<uint8_t> &Uuid, uint64_t Revision, uint64_t Function, const std::string &Arg3);

/// Arg3 = Package {RL, WL, RB, WB} in acpiexec's syntax.
std::string InputPackage (const QtgInput &Input);

/// What one evaluation gave, as read from acpiexec's output: the returned
/// object as text ("{2, {1, 0}}", "Buffer {03}", or "failed AE_...") and
/// the strings stored into the Debug object.
struct DsmResult {
  std::string              Answer;
  std::vector<std::string> DebugLines;
};

/// Calls of the _DSM run by acpiexec over a DSDT of the given revision (1:
/// 32-bit AML integers, as QEMU's; 2: 64-bit) that declares \_SB.CXLM
/// (_HID "ACPI0017"): each call's SSDT is loaded (once for a run of calls
/// with the same table), \_SB.CXLM._DSM evaluated, and the table unloaded
/// before the next. Several acpiexec processes share the calls.
class AcpiexecBatch {
 public:
  explicit AcpiexecBatch (uint8_t DsdtRevision);
  ~AcpiexecBatch ();
  AcpiexecBatch (const AcpiexecBatch &)            = delete;
  AcpiexecBatch &operator= (const AcpiexecBatch &) = delete;

  void Add (const std::vector<uint8_t> &Ssdt, const std::string &Arguments);

  /// Runs the calls (under a time limit); one result per call, in order.
  /// Output receives acpiexec's whole output. Fails the test (and returns
  /// what it could read) when acpiexec is missing or ends badly.
  std::vector<DsmResult> Run (std::string *Output = nullptr);

 private:
  struct Call {
    std::string Table;  // the SSDT's file
    std::string Arguments;
  };

  /// One acpiexec run over calls [First, End).
  struct Part {
    bool        Ran    = false;
    int         Status = 0;
    std::string Output;
    std::string Errors;
  };

  Part RunPart (size_t Index, size_t First, size_t End) const;

  std::string          Dir_;
  std::vector<Call>    Calls_;
  std::vector<uint8_t> Last_;  // the table of the last call
};

/// Reads the results of the evaluations in acpiexec's output, one per
/// "Evaluating" line.
std::vector<DsmResult> ParseAcpiexecOutput (const std::string &Output);

/// The SSDT QtgSsdtBuild makes for Bandwidths (the test fails on a 0 size).
std::vector<uint8_t> BuildQtgSsdt (const std::vector<uint32_t> &Bandwidths);

/// The driver's answers over a CEDT HOB with Bandwidths as its QTG table: the
/// host build of the driver started on an emulated machine and asked through
/// its protocol's GetQtqId, as the _DSM must answer them: "{max id, {ids}}"
/// and the Debug line the _DSM must store.
struct DriverAnswer {
  std::string Answer;
  std::string DebugLine;
};

std::vector<DriverAnswer> DriverQtgAnswers (const std::vector<uint32_t> &Bandwidths, const std::vector<QtgInput> &Inputs);

}  // namespace CxlTest

#endif  // CXL_QTG_SSDT_ACPIEXEC_H_
