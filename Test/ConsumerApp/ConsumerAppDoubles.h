/** @file
  What the consumer application's test doubles record and serve.
**/
#ifndef CONSUMER_APP_DOUBLES_H_
#define CONSUMER_APP_DOUBLES_H_

extern "C" {
#include <Uefi.h>
}

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ConsumerAppDoubles {

/// The bytes ReadBootFile serves, and the status it answers (an error: no bytes).
extern std::vector<uint8_t> gFile;
extern EFI_STATUS           gFileStatus;
/// The names ReadBootFile was asked for, as ASCII.
extern std::vector<std::string> gFilesAsked;

/// What each of the two memory channels received, and how often each was opened.
extern std::string gChannelText[2];
extern int         gChannelOpens[2];

/// What FindConfigurationTable answers: the HOB list and the ACPI 2.0 root pointer.
extern VOID *gHobList;
extern VOID *gAcpi20Rsdp;

/// Pool blocks handed out and not freed yet.
std::size_t LivePoolBlocks ();

/// A value as the report writes its hex fields: "0x" and 16 digits.
std::string Hex64 (uint64_t Value);

/// The report's error line of Stage.
std::string ErrorLine (const std::string &Stage, EFI_STATUS Status, const std::string &Message);

/// Back to no file, no configuration tables, no channel output; ends every pool block the plan reader left.
void Reset ();

}  // namespace ConsumerAppDoubles

#endif  // CONSUMER_APP_DOUBLES_H_
