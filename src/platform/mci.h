// Multimedia command strings: a small interpreter for the commands the suite
// sends, such as "open E: type cdaudio alias cd", "status cd number of tracks"
// or "play cd from 4000 to 9000". Devices are opened under an alias and
// addressed by it; replies come back in the caller's buffer and errors as
// MCI-style numbers with texts. This file brings the "cdaudio" device; other
// device types register themselves.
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
  kMciDeviceNotReady = 276,
  kMciExtensionNotFound = 281,
  kMciOutOfRange = 282,
  kMciDuplicateAlias = 289,
  kMciMissingDeviceName = 292,
  kMciBadTimeFormat = 293,
  kMciNoClosingQuote = 294,
};

// One open device. It is given the words of each command after the alias.
class MciDevice {
 public:
  virtual ~MciDevice() = default;
  // `verb` is lower case ("status", "set", "play", ...). Fills `reply` for
  // commands that answer.
  virtual uint32_t command(const std::string& verb, const std::vector<std::string>& words,
                           std::string& reply) = 0;
};

// Opens a device of one type for an element (a drive "E:", a file, "new" or
// ""); sets `error` and gives null when it cannot.
using MciOpener = std::function<std::unique_ptr<MciDevice>(const std::string& element, uint32_t& error)>;

// Makes a device type known by its name ("waveaudio") and the file
// extensions (".wav") that choose it when an open command names no type.
void RegisterMciDeviceType(const std::string& type, MciOpener opener,
                           const std::vector<std::string>& extensions = {});

// Runs one command. The reply, if any, goes into `reply` (a buffer of
// `replyLength` characters, ended by a NUL); a reply that does not fit gives
// kMciParamOverflow. 0 on success, else an error number.
uint32_t mciSendString(const std::string& command, char* reply, int replyLength);

// The text of an error number into `text` (ended by a NUL); false for an
// unknown number.
bool mciGetErrorString(uint32_t error, char* text, int textLength);

}  // namespace platform
