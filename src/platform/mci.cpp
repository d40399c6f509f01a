#include "platform/mci.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "platform/cdextract.h"
#include "platform/drives.h"
#include "platform/mci_wave.h"
#include "platform/textfile.h"

namespace platform {
namespace {

// Splits a command into words at blanks; a word in double quotes keeps its
// blanks and loses the quotes. A quote anywhere else, or text straight after
// a closing quote, is refused: a path holding a quote cannot be named.
uint32_t SplitWords(const std::string& command, std::vector<std::string>& words) {
  auto blank = [&command](size_t i) { return std::isspace(static_cast<unsigned char>(command[i])); };
  size_t i = 0;
  while (i < command.size()) {
    if (blank(i)) {
      ++i;
      continue;
    }
    if (command[i] == '"') {
      size_t close = command.find('"', i + 1);
      if (close == std::string::npos) return kMciNoClosingQuote;
      if (close + 1 < command.size() && !blank(close + 1)) return kMciExtraCharacters;
      words.push_back(command.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < command.size() && !blank(end)) {
      if (command[end] == '"') return kMciExtraCharacters;
      ++end;
    }
    words.push_back(command.substr(i, end - i));
    i = end;
  }
  return kMciOk;
}

// ------------------------------------------------------------ cdaudio

enum class TimeFormat { Milliseconds, Msf, Tmsf, Hms };

// A CD drive as a multimedia device: its table of contents, a time format,
// a position, and digital playback to the sound output.
class CdAudioDevice : public MciDevice {
 public:
  CdAudioDevice(std::string device, Toc toc) : device_(std::move(device)), toc_(std::move(toc)) {}

  uint32_t command(const std::string& verb, const std::vector<std::string>& words, std::string& reply) override {
    if (verb == "status") return status(words, reply);
    if (verb == "set") return set(words);
    if (verb == "play") return play(words);
    if (verb == "stop") {
      if (!words.empty()) return kMciUnrecognizedKeyword;
      player_.stop();
      return kMciOk;
    }
    return kMciUnrecognizedCommand;
  }

 private:
  // Where playing is or stopped; the first track's start before any play.
  int32_t position() const { return played_ ? player_.position() : toc_.tracks.front().start; }

  // The index of the track that holds a sector; the last track past the end.
  int trackIndexAt(int32_t sector) const {
    int index = 0;
    for (int i = 0; i < toc_.trackCount(); ++i)
      if (toc_.tracks[i].start <= sector) index = i;
    return index;
  }

  // The end of the disc's sound: the lead-out, or the start of a data track
  // that comes last.
  int32_t audioEnd() const {
    const TocTrack& last = toc_.tracks.back();
    return last.audio || toc_.trackCount() == 1 ? toc_.leadOut : last.start;
  }

  // A position as the time format writes it. Positions count sectors from
  // the start of the program area, where the first track normally begins;
  // MSF gives the drive's address (+ 2 s).
  std::string formatPosition(int32_t sector) const {
    char text[32];
    switch (format_) {
      case TimeFormat::Milliseconds:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(sector) * 1000 / 75);
        break;
      case TimeFormat::Hms: {
        int32_t s = sector / 75;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
        break;
      }
      case TimeFormat::Msf: {
        int32_t a = sector + 150;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", a / 4500, (a / 75) % 60, a % 75);
        break;
      }
      case TimeFormat::Tmsf: {
        int index = trackIndexAt(sector);
        int32_t r = sector - toc_.tracks[index].start;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", toc_.tracks[index].number, r / 4500,
                      (r / 75) % 60, r % 75);
        break;
      }
    }
    return text;
  }

  // A length as the time format writes it (TMSF lengths are written as MSF).
  std::string formatLength(int32_t sectors) const {
    if (format_ == TimeFormat::Msf || format_ == TimeFormat::Tmsf) {
      char text[32];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / 4500, (sectors / 75) % 60, sectors % 75);
      return text;
    }
    return formatPosition(sectors);
  }

  // A position given in the time format, as a sector. The parts are 32-bit
  // numbers and the sector is worked out in 64 bits, so no time wraps round
  // to a sector on the disc; one beyond 32 bits is out of range.
  uint32_t parsePosition(const std::string& text, int32_t& sector) const {
    std::vector<int64_t> parts;
    size_t begin = 0;
    while (true) {
      size_t colon = text.find(':', begin);
      int32_t value = 0;
      if (uint32_t error = ReadMciNumber(text.substr(begin, colon - begin), value)) return error;
      parts.push_back(value);
      if (colon == std::string::npos) break;
      begin = colon + 1;
    }
    auto part = [&parts](size_t i) { return i < parts.size() ? parts[i] : int64_t{0}; };
    int64_t at = 0;
    switch (format_) {
      case TimeFormat::Milliseconds:
        // The first sector that starts at or after the time: a position or a
        // sum of lengths as this device writes them leads back to its sector.
        if (parts.size() != 1) return kMciBadInteger;
        at = (parts[0] * 75 + 999) / 1000;
        break;
      case TimeFormat::Hms:
        if (parts.size() > 3) return kMciBadInteger;
        at = (part(0) * 3600 + part(1) * 60 + part(2)) * 75;
        break;
      case TimeFormat::Msf:
        if (parts.size() > 3) return kMciBadInteger;
        at = part(0) * 4500 + part(1) * 75 + part(2) - 150;
        break;
      case TimeFormat::Tmsf: {
        if (parts.size() > 4) return kMciBadInteger;
        int64_t index = part(0) - toc_.firstTrack;
        if (index < 0 || index >= toc_.trackCount()) return kMciOutOfRange;
        at = toc_.tracks[index].start + part(1) * 4500 + part(2) * 75 + part(3);
        break;
      }
    }
    if (at < std::numeric_limits<int32_t>::min() || at > std::numeric_limits<int32_t>::max())
      return kMciOutOfRange;
    sector = static_cast<int32_t>(at);
    return kMciOk;
  }

  uint32_t status(const std::vector<std::string>& words, std::string& reply) {
    if (words.empty()) return kMciMissingParameter;
    std::string item;
    for (const auto& w : words) item += (item.empty() ? "" : " ") + asciiLower(w);
    if (item == "number of tracks") {
      reply = std::to_string(toc_.trackCount());
    } else if (item == "length") {
      reply = formatLength(toc_.leadOut - toc_.tracks.front().start);
    } else if (item.starts_with("length track") || item.starts_with("position track")) {
      // A track's length, or its start: "position track N".
      if (words.size() != 3) return kMciMissingParameter;
      int32_t n = 0;
      if (uint32_t error = ReadMciNumber(words[2], n)) return error;
      int index = n - toc_.firstTrack;
      if (index < 0 || index >= toc_.trackCount()) return kMciOutOfRange;
      reply = asciiLower(words[0]) == "position" ? formatPosition(toc_.tracks[index].start)
                                                 : formatLength(toc_.sectors(index));
    } else if (item == "position") {
      reply = formatPosition(position());
    } else if (item == "current track") {
      reply = std::to_string(toc_.tracks[trackIndexAt(position())].number);
    } else if (item == "mode") {
      reply = mode();
    } else {
      return kMciUnrecognizedKeyword;
    }
    return kMciOk;
  }

  // "playing" while the disc plays; else "open" with the tray open, "not
  // ready" when the disc cannot be read, and "stopped".
  std::string mode() const {
    if (player_.playing()) return "playing";
    if (TrayOpen(device_)) return "open";
    if (!OpenDisc(device_)) return "not ready";
    return "stopped";
  }

  uint32_t set(const std::vector<std::string>& words) {
    if (words.size() != 3 || asciiLower(words[0]) != "time" || asciiLower(words[1]) != "format")
      return words.empty() ? kMciMissingParameter : kMciUnrecognizedKeyword;
    static const std::map<std::string, TimeFormat> formats = {
        {"milliseconds", TimeFormat::Milliseconds}, {"ms", TimeFormat::Milliseconds},
        {"msf", TimeFormat::Msf}, {"tmsf", TimeFormat::Tmsf}, {"hms", TimeFormat::Hms}};
    auto it = formats.find(asciiLower(words[2]));
    if (it == formats.end()) return kMciBadTimeFormat;
    format_ = it->second;
    return kMciOk;
  }

  uint32_t play(const std::vector<std::string>& words) {
    int32_t from = position();
    int32_t to = audioEnd();
    if (from >= to) from = toc_.tracks.front().start;
    for (size_t i = 0; i < words.size(); i += 2) {
      std::string key = asciiLower(words[i]);
      if (key != "from" && key != "to") return kMciUnrecognizedKeyword;
      if (i + 1 >= words.size()) return kMciMissingParameter;
      int32_t sector = 0;
      if (uint32_t error = parsePosition(words[i + 1], sector)) return error;
      (key == "from" ? from : to) = sector;
    }
    if (from < toc_.tracks.front().start || to > audioEnd() || from >= to) return kMciOutOfRange;
    if (!player_.play(device_, from, to)) return kMciHardware;
    played_ = true;
    return kMciOk;
  }

  std::string device_;
  Toc toc_;
  TimeFormat format_ = TimeFormat::Msf;
  bool played_ = false;
  CdPlayer player_;
};

std::unique_ptr<MciDevice> OpenCdAudio(const std::string& element, uint32_t& error, std::string&) {
  std::string letter = element.empty() ? "" : DriveLetterOf(element);
  if (element.empty()) {
    auto letters = CdDriveLetters();
    if (!letters.empty()) letter = letters.front();
  }
  if (letter.empty() || GetDriveType(letter) != DriveType::CdRom) {
    error = kMciInvalidDeviceName;
    return nullptr;
  }
  std::string device = DriveDevice(letter);
  auto toc = ReadDeviceToc(device);
  if (!toc) {
    error = kMciDeviceNotReady;
    return nullptr;
  }
  return std::make_unique<CdAudioDevice>(device, std::move(*toc));
}

// ---------------------------------------------------------- the table

struct DeviceType {
  MciOpener open;
  std::vector<std::string> extensions;
};

struct Interpreter {
  std::mutex mutex;
  std::map<std::string, DeviceType> types{{"cdaudio", {OpenCdAudio, {}}},
                                          {"waveaudio", {OpenWaveAudio, {".wav"}}},
                                          {"mpegvideo", {OpenMpegVideo, {".mp3"}}}};
  std::map<std::string, std::unique_ptr<MciDevice>> open;  // by lower-case alias
  std::map<std::string, int> ids;                          // the device id of each alias
  int nextId = 1;
};

Interpreter& interpreter() {
  static Interpreter instance;
  return instance;
}

// "open ELEMENT [type TYPE] [alias ALIAS] [shareable] [wait]"; on an error
// `reply` may hold its cause.
uint32_t Open(Interpreter& in, const std::vector<std::string>& words, std::string& reply) {
  if (words.size() < 2) return kMciMissingDeviceName;
  std::string first = words[1], type, alias;
  for (size_t i = 2; i < words.size(); ++i) {
    std::string key = asciiLower(words[i]);
    if (key == "shareable" || key == "wait") continue;
    if (key != "type" && key != "alias") return kMciUnrecognizedKeyword;
    if (i + 1 >= words.size()) return kMciMissingStringArgument;
    (key == "type" ? type : alias) = words[++i];
  }
  std::string element = first;
  if (type.empty()) {
    if (in.types.contains(asciiLower(first))) {
      type = first;
      element.clear();
    } else {
      // The extension of the last part of a path.
      const size_t dot = first.rfind('.');
      const size_t slash = first.rfind('/');
      const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
      std::string ext = hasExt ? asciiLower(first.substr(dot)) : "";
      for (const auto& [name, t] : in.types)
        if (std::find(t.extensions.begin(), t.extensions.end(), ext) != t.extensions.end()) type = name;
      if (type.empty()) return kMciExtensionNotFound;
    }
  }
  auto it = in.types.find(asciiLower(type));
  if (it == in.types.end()) return kMciInvalidDeviceName;
  if (alias.empty() && asciiLower(element) == "new") return kMciNewRequiresAlias;
  std::string key = asciiLower(alias.empty() ? first : alias);
  if (in.open.contains(key)) return kMciDuplicateAlias;
  uint32_t error = kMciHardware;
  std::string cause;
  auto device = it->second.open(element, error, cause);
  if (!device) {
    reply = cause;
    return error;
  }
  in.open[key] = std::move(device);
  in.ids[key] = in.nextId++;
  reply = std::to_string(in.ids[key]);
  return kMciOk;
}

uint32_t Run(const std::string& command, std::string& reply) {
  std::vector<std::string> words;
  if (uint32_t error = SplitWords(command, words)) return error;
  if (words.empty()) return kMciMissingCommandString;
  Interpreter& in = interpreter();
  std::lock_guard lock(in.mutex);
  std::string verb = asciiLower(words[0]);
  if (verb == "open") return Open(in, words, reply);
  if (words.size() < 2) return kMciMissingDeviceName;
  std::string alias = asciiLower(words[1]);
  if (verb == "close" && alias == "all") {
    in.open.clear();
    in.ids.clear();
    return kMciOk;
  }
  auto it = in.open.find(alias);
  if (it == in.open.end()) return kMciInvalidDeviceName;
  if (verb == "close") {
    if (words.size() > 2) return kMciUnrecognizedKeyword;
    in.open.erase(it);
    in.ids.erase(alias);
    return kMciOk;
  }
  return it->second->command(verb, std::vector<std::string>(words.begin() + 2, words.end()), reply);
}

const std::map<uint32_t, const char*>& ErrorTexts() {
  static const std::map<uint32_t, const char*> texts = {
      {kMciUnrecognizedKeyword, "The driver cannot recognize the specified command parameter."},
      {kMciUnrecognizedCommand, "The driver cannot recognize the specified command."},
      {kMciHardware, "There is a problem with your media device. Make sure it is working correctly."},
      {kMciInvalidDeviceName, "The specified device is not open or is not recognized by MCI."},
      {kMciMissingCommandString, "No command was specified."},
      {kMciParamOverflow, "The output string was too large to fit in the return buffer."},
      {kMciMissingStringArgument, "The specified command requires a character-string parameter."},
      {kMciBadInteger, "The specified integer is invalid for this command."},
      {kMciMissingParameter, "The specified command requires a parameter."},
      {kMciUnsupportedFunction, "The MCI device does not support the specified command."},
      {kMciFileNotFound, "Cannot find the specified file. Make sure the path and filename are correct."},
      {kMciDeviceNotReady, "The device is not ready."},
      {kMciExtensionNotFound, "The specified extension has no device type associated with it."},
      {kMciOutOfRange, "The specified parameter is out of range for the specified command."},
      {kMciFileNotSaved, "The file was not saved."},
      {kMciDuplicateAlias, "The specified alias is already being used in this application. Use a unique alias."},
      {kMciMissingDeviceName, "The specified command requires a device name."},
      {kMciBadTimeFormat, "The specified value for the time format is invalid."},
      {kMciNoClosingQuote, "A closing double-quotation mark is missing from the parameter value."},
      {kMciInvalidFile, "The specified file cannot be played on the specified MCI device. The file may be corrupt or not in the correct format."},
      {kMciNewRequiresAlias, "An alias must be used with the \"new\" device name."},
      {kMciNonapplicableFunction, "The specified MCI command sequence cannot be performed in the given order."},
      {kMciFilenameRequired, "A valid filename is required."},
      {kMciExtraCharacters, "Cannot specify extra characters after a string enclosed in quotation marks, nor a quotation mark inside a word."},
      {kMciWaveOutputUnavailable, "The sound output cannot be opened."},
      {kMciWaveInputUnavailable, "The sound input cannot be opened."},
      {kMciWaveOutputsUnsuitable, "The sound output cannot play files in the current format."},
      {kMciFileRead, "A problem occurred in reading the specified file."},
      {kMciFileWrite, "A problem occurred in writing the specified file."},
      {kMciFileExists, "A file of that name is there already; it was not recorded over."},
  };
  return texts;
}

// Copies a text into a caller's buffer with its NUL; false when it does not fit.
bool CopyOut(const std::string& text, char* buffer, int length) {
  if (!buffer || length <= 0) return true;  // the caller wants no reply
  if (text.size() + 1 > static_cast<size_t>(length)) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// The last failed command of this thread: its error and what caused it.
struct LastError {
  uint32_t error = kMciOk;
  std::string cause;
};
thread_local LastError lastError;

MciObserver& observer() {
  static MciObserver instance;
  return instance;
}

// Copies as much of a text as fits, ended by a NUL, without cutting a UTF-8
// sequence in two.
void CopyCut(const std::string& text, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

uint32_t ReadMciNumber(const std::string& text, int32_t& value) {
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(text.data(), last, value);
  if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return kMciBadInteger;
  if (ec == std::errc::result_out_of_range) return text[0] == '-' ? kMciBadInteger : kMciOutOfRange;
  return value < 0 ? kMciBadInteger : kMciOk;
}

MciOpener RegisterMciDeviceType(const std::string& type, MciOpener opener,
                                const std::vector<std::string>& extensions) {
  Interpreter& in = interpreter();
  std::lock_guard lock(in.mutex);
  std::vector<std::string> lower;
  for (const auto& e : extensions) lower.push_back(asciiLower(e));
  DeviceType& entry = in.types[asciiLower(type)];
  MciOpener before = std::move(entry.open);
  entry = {std::move(opener), std::move(lower)};
  return before;
}

uint32_t mciSendString(const std::string& command, char* reply, int replyLength) {
  std::string text;
  uint32_t error = Run(command, text);
  lastError = {error, error ? text : std::string()};
  if (error) {
    CopyOut("", reply, replyLength);
  } else if (!CopyOut(text, reply, replyLength)) {
    error = kMciParamOverflow;
  }
  if (observer()) observer()(command, error);
  return error;
}

bool mciGetErrorString(uint32_t error, char* text, int textLength) {
  auto it = ErrorTexts().find(error);
  if (it == ErrorTexts().end()) {
    CopyOut("", text, textLength);
    return false;
  }
  std::string full = it->second;
  if (error == lastError.error && !lastError.cause.empty()) full += "\r\n" + lastError.cause;
  CopyCut(full, text, textLength);
  return true;
}

void setMciObserver(MciObserver watcher) { observer() = std::move(watcher); }

}  // namespace platform
