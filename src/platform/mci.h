// Multimedia command strings: a small interpreter for the commands the suite
// sends, such as "open E: type cdaudio alias cd", "status cd number of tracks",
// "status cd position track 2" (where a track starts), "status cd mode"
// ("playing", "stopped", "not ready" or "open") or "play cd from 4000 to
// 9000". Devices are opened under an alias and addressed by it; replies come
// back in the caller's buffer and errors as MCI-style numbers with texts. The
// suite's own device types are "cdaudio" (a CD drive), "waveaudio" (a WAV
// file, or "new" to record one) and "mpegvideo" (an MP3 file); other device
// types register themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Error numbers in the numbering of MCI (0 is success).
enum MciError : uint32_t {
  kMciOk = 0,
  kMciUnrecognizedKeyword = 259,
  kMciUnrecognizedCommand = 261,
  kMciHardware = 262,
  kMciInvalidDeviceName = 263,
  kMciMissingCommandString = 267,
  kMciParamOverflow = 268,
  kMciMissingStringArgument = 269,
  kMciBadInteger = 270,
  kMciMissingParameter = 273,
  kMciUnsupportedFunction = 274,
  kMciFileNotFound = 275,
  kMciDeviceNotReady = 276,
  kMciExtensionNotFound = 281,
  kMciOutOfRange = 282,
  kMciFileNotSaved = 286,
  kMciDuplicateAlias = 289,
  kMciMissingDeviceName = 292,
  kMciBadTimeFormat = 293,
  kMciNoClosingQuote = 294,
  kMciInvalidFile = 296,
  kMciNewRequiresAlias = 299,
  kMciNonapplicableFunction = 302,
  kMciFilenameRequired = 304,
  kMciExtraCharacters = 305,
  kMciWaveOutputUnavailable = 320,
  kMciWaveInputUnavailable = 322,
  kMciWaveOutputsUnsuitable = 326,
  kMciFileRead = 348,
  kMciFileWrite = 349,
  // "save ALIAS PATH new" found a file under that name: nothing was saved.
  kMciFileExists = 512,
};

// One open device. It is given the words of each command after the alias.
class MciDevice {
 public:
  virtual ~MciDevice() = default;
  // `verb` is lower case ("status", "set", "play", ...). Fills `reply` for
  // commands that answer; on an error `reply` may say what caused it, in a
  // sentence that the error's text then carries.
  virtual uint32_t command(const std::string& verb, const std::vector<std::string>& words,
                           std::string& reply) = 0;
};

// Opens a device of one type for an element (a drive "E:", a file, "new" or
// ""); sets `error` (and, where it can say more, `cause`) and gives null when
// it cannot.
using MciOpener = std::function<std::unique_ptr<MciDevice>(const std::string& element,
                                                           uint32_t& error, std::string& cause)>;

// Reads a whole non-negative decimal number of a command, as every device
// takes them: a number too large for 32 bits is kMciOutOfRange, any other
// text that is no such number kMciBadInteger.
uint32_t ReadMciNumber(const std::string& text, int32_t& value);

// Makes a device type known by its name ("waveaudio") and the file
// extensions (".wav") that choose it when an open command names no type.
// Returns the opener the name had before (empty for a new name), so that a
// test that stands in for a device type can put the real one back.
MciOpener RegisterMciDeviceType(const std::string& type, MciOpener opener,
                           const std::vector<std::string>& extensions = {});

// Runs one command. A word holding blanks is written in double quotes; a
// double quote anywhere else is refused (kMciExtraCharacters), so no path
// holding one can be named. The reply, if any, goes into `reply` (a buffer of
// `replyLength` characters, ended by a NUL); a reply that does not fit gives
// kMciParamOverflow. 0 on success, else an error number.
uint32_t mciSendString(const std::string& command, char* reply, int replyLength);

// The text of an error number into `text` (ended by a NUL, cut to fit); false
// for an unknown number. When the last command this thread sent failed with
// that number, the text goes on with the cause, on a line of its own ("The
// sound server says: Connection refused").
bool mciGetErrorString(uint32_t error, char* text, int textLength);

// Tests watch the commands sent: `observer` is told each command and its
// result, on the thread that sent it; nullptr stops.
using MciObserver = std::function<void(const std::string& command, uint32_t result)>;
void setMciObserver(MciObserver observer);

}  // namespace platform
