#include "platform/drives.h"

#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/acm.h"
#include "platform/atomic_file.h"
#include "platform/fileio.h"
#include "platform/path_text.h"
#include "platform/riff.h"
#include "platform/textfile.h"

namespace platform {
namespace {

constexpr int64_t kSectorBytes = CDIO_CD_FRAMESIZE_RAW;  // 2352: 588 stereo samples

// CD drives by letter ("E:" -> "/tmp/disc.cue"), in letter order.
using DriveMap = std::map<std::string, std::string>;

// "E:=/tmp/disc.cue;F:=/dev/sr1": entries that name no letter or no path are
// passed over, "C:" stays the root folder and the first entry of a letter wins.
DriveMap DrivesFromText(const std::string& text) {
  DriveMap drives;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(';', begin);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(begin, end - begin);
    size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      std::string letter = DriveLetterOf(entry.substr(0, eq));
      std::string device = entry.substr(eq + 1);
      if (!letter.empty() && letter != "C:" && !device.empty()) drives.emplace(letter, device);
    }
    begin = end + 1;
  }
  return drives;
}

// The CD devices that libcdio finds, lettered from "D:".
DriveMap DrivesFromLibcdio() {
  DriveMap drives;
  char** list = cdio_get_devices(DRIVER_DEVICE);
  if (!list) return drives;
  char letter = 'D';
  for (char** d = list; *d && letter <= 'Z'; ++d, ++letter)
    drives.emplace(std::string(1, letter) + ":", *d);
  cdio_free_device_list(list);
  return drives;
}

// Read afresh on every call: drives come and go, and tests change the variable.
DriveMap CdDrives() {
  if (const char* text = std::getenv("CORVANE_DRIVES")) return DrivesFromText(text);
  return DrivesFromLibcdio();
}

// A place on a disc: the device it is in and the track (0 for the whole
// disc).
struct DiscPlace {
  std::string device;
  int track = 0;
};

// The track that the desktop names a file of an audio CD after ("Track 5.wav",
// in any case); 0 for any other name.
int TrackOfDesktopName(std::string_view name) {
  if (name.size() < 10 || !equalsNoCase(name.substr(0, 5), "track") ||
      !equalsNoCase(name.substr(name.size() - 4), ".wav"))
    return 0;
  const std::string_view digits = trimChars(name.substr(5, name.size() - 9), " ");
  if (digits.empty() || digits.size() > 2 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  const int track = std::stoi(std::string(digits));
  return track >= 1 && track <= 99 ? track : 0;
}

// The place that `name` (the part of an address or path after the disc's
// own, "" for the whole disc) names on the disc in `device`.
std::optional<DiscPlace> PlaceOn(const std::string& device, std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  while (name.ends_with('/')) name.remove_suffix(1);
  if (device.empty()) return std::nullopt;
  if (name.empty()) return DiscPlace{device, 0};
  const int track = TrackOfDesktopName(name);
  if (track == 0) return std::nullopt;
  return DiscPlace{device, track};
}

// The place that a "cdda://" address names: "cdda://sr0/...", whose name is
// escaped as URIs are, or "cdda:///dev/sr0/...".
std::optional<DiscPlace> PlaceOfCddaAddress(std::string_view address) {
  if (address.size() < 7 || !equalsNoCase(address.substr(0, 7), "cdda://")) return std::nullopt;
  std::string_view rest = address.substr(7);
  const bool devicePath = rest.starts_with("/dev/");
  const size_t end = std::min(rest.find('/', devicePath ? 5 : 0), rest.size());
  const std::string_view device = rest.substr(devicePath ? 5 : 0, end - (devicePath ? 5 : 0));
  const std::optional<std::string> name = percentDecoded(rest.substr(end));
  if (device.empty() || !name) return std::nullopt;
  return PlaceOn("/dev/" + std::string(device), *name);
}

// The desktop mounts an audio CD as a folder named after its device,
// "cdda:host=sr0", in its folder of mounts ("gvfs").
constexpr std::string_view kMountedDiscPrefix = "cdda:host=";

// The place that a path in such a folder names; nothing for any other path.
std::optional<DiscPlace> PlaceOfMountedDisc(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  for (size_t at = path.find("/gvfs/"); at != std::string_view::npos;
       at = path.find("/gvfs/", at + 1)) {
    const std::string_view folder = path.substr(at + 6);
    if (!folder.starts_with(kMountedDiscPrefix)) continue;
    const size_t end = std::min(folder.find('/'), folder.size());
    const std::string_view name = folder.substr(end);
    // The folder itself or a file in it, nothing deeper.
    if (name.find('/', 1) != std::string_view::npos) return std::nullopt;
    const std::string_view device =
        folder.substr(kMountedDiscPrefix.size(), end - kMountedDiscPrefix.size());
    return PlaceOn("/dev/" + std::string(device), name);
  }
  return std::nullopt;
}

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  return ec ? path : canonical.string();
}

}  // namespace

bool IsDiscImage(const std::string& device) {
  return equalsNoCase(std::filesystem::path(device).extension().string(), ".cue");
}

std::string DriveLetterOf(const std::string& root) {
  if (root.size() < 2 || root.size() > 3 || root[1] != ':') return "";
  if (!std::isalpha(static_cast<unsigned char>(root[0]))) return "";
  if (root.size() == 3 && root[2] != '\\' && root[2] != '/') return "";
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])))) + ":";
}

bool IsDrivePath(const std::string& text) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return text.size() >= 2 && letter(text[0]) && text[1] == ':' &&
         (text.size() == 2 || text[2] == '\\');
}

std::vector<std::string> CdDriveLetters() {
  std::vector<std::string> letters;
  for (const auto& [letter, device] : CdDrives()) letters.push_back(letter);
  return letters;
}

bool CanListCdDrives() {
  if (std::getenv("CORVANE_DRIVES")) return true;
  char** list = cdio_get_devices(DRIVER_DEVICE);
  if (!list) return false;
  cdio_free_device_list(list);
  return true;
}

std::vector<std::string> DriveLetters() {
  std::vector<std::string> letters{"C:"};
  for (auto& letter : CdDriveLetters()) letters.push_back(letter);
  return letters;
}

DriveType GetDriveType(const std::string& root) {
  std::string letter = DriveLetterOf(root);
  if (letter == "C:") return DriveType::Fixed;
  if (!letter.empty() && CdDrives().contains(letter)) return DriveType::CdRom;
  return DriveType::NoRootDir;
}

std::string DriveDevice(const std::string& root) {
  DriveMap drives = CdDrives();
  auto it = drives.find(DriveLetterOf(root));
  return it == drives.end() ? std::string() : it->second;
}

bool IsCdAddress(std::string_view text) {
  return text.size() >= 5 && equalsNoCase(text.substr(0, 5), "cdda:");
}

bool IsDesktopDiscPath(const std::string& text) {
  return IsCdAddress(text) || PlaceOfMountedDisc(text).has_value();
}

std::string DrivePathForDevice(const std::string& argument) {
  std::optional<DiscPlace> place;
  if (IsCdAddress(argument)) place = PlaceOfCddaAddress(argument);
  else if (IsDesktopDiscPath(argument)) place = PlaceOfMountedDisc(argument);
  else if (!argument.empty()) place = DiscPlace{argument, 0};
  if (!place) return "";
  const std::string wanted = CanonicalPath(place->device);
  for (const auto& [letter, path] : CdDrives()) {
    if (path != place->device && CanonicalPath(path) != wanted) continue;
    return letter + "\\" + (place->track == 0 ? "" : TrackFileName(place->track));
  }
  return "";
}

namespace {

// The disc images whose tray is open, by CUE path.
std::mutex imageTrayMutex;
std::set<std::string> openImageTrays;

bool ImageTrayOpen(const std::string& cue) {
  std::lock_guard lock(imageTrayMutex);
  return openImageTrays.contains(cue);
}

void SetImageTray(const std::string& cue, bool open) {
  std::lock_guard lock(imageTrayMutex);
  if (open)
    openImageTrays.insert(cue);
  else
    openImageTrays.erase(cue);
}

}  // namespace

bool EjectDevice(const std::string& device) {
  if (device.empty()) return false;
  if (IsDiscImage(device)) {
    SetImageTray(device, true);
    return true;
  }
  return cdio_eject_media_drive(device.c_str()) == DRIVER_OP_SUCCESS;
}

bool LoadDevice(const std::string& device) {
  if (device.empty()) return false;
  if (IsDiscImage(device)) {
    SetImageTray(device, false);
    return true;
  }
  driver_id_t driver = DRIVER_DEVICE;
  return cdio_close_tray(device.c_str(), &driver) == DRIVER_OP_SUCCESS;
}

bool TrayOpen(const std::string& device) {
  if (device.empty()) return false;
  if (IsDiscImage(device)) return ImageTrayOpen(device);
  CdioHandle cdio(cdio_open(device.c_str(), DRIVER_DEVICE));
  return cdio && mmc_get_tray_status(cdio.get()) == 1;
}

ImageSound::~ImageSound() { ::close(fd); }

void CdioCloser::operator()(CdIo_t* cdio) const {
  cdio_destroy(cdio);
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

namespace {

// What opening a disc image needs of its CUE sheet.
struct Sheet {
  // The name that the first FILE line gives (quoted, or up to a blank);
  // nullopt without a FILE line.
  std::optional<std::string> dataName;
  // The word after that name: the type of the file ("BINARY", "WAVE"), as
  // written; "" when the line ends with the name.
  std::string dataType;
  // The other names that later FILE lines give, each once.
  std::vector<std::string> otherNames;
  // The sheet as libcdio's CUE driver reads it: without a byte-order mark,
  // every word outside quotes in upper case (the driver knows its keywords
  // and modes only so), and the first FILE line naming "disc.bin" BINARY
  // (whatever the file's type, the driver reads only the tracks).
  std::string forDriver;
};

// A text with every letter outside double quotes in upper case.
std::string UpperOutsideQuotes(std::string_view text) {
  std::string upper(text);
  bool quoted = false;
  for (char& c : upper) {
    if (c == '"') quoted = !quoted;
    else if (!quoted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return upper;
}

Sheet ReadSheet(std::string_view bytes) {
  Sheet sheet;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Each line, less the name of the first FILE line, which is no keyword.
  auto add = [&sheet](std::string_view text) { sheet.forDriver += UpperOutsideQuotes(text); };
  for (const std::string& line : splitLines(bytes)) {
    const std::string_view rest = trimChars(line, " \t");
    const bool fileLine = rest.size() > 4 && equalsNoCase(rest.substr(0, 4), "FILE") &&
                          (rest[4] == ' ' || rest[4] == '\t');
    if (!fileLine) {
      add(line);
      sheet.forDriver += "\n";
      continue;
    }
    const std::string_view text = line;
    const std::string_view name = trimChars(rest.substr(5), " \t");
    size_t after = 0;  // where the words after the name begin, in `name`
    std::string named;
    if (name.starts_with('"')) {
      // "FILE "name with blanks.bin" BINARY"
      const size_t close = name.find('"', 1);
      named = std::string(name.substr(1, close == std::string_view::npos ? close : close - 1));
      after = close == std::string_view::npos ? name.size() : close + 1;
    } else {
      // An unquoted name, up to a blank.
      after = std::min(name.find_first_of(" \t"), name.size());
      named = std::string(name.substr(0, after));
    }
    if (sheet.dataName) {
      // A later FILE line: the driver reads every track from the first file.
      if (named != *sheet.dataName && std::ranges::find(sheet.otherNames, named) == sheet.otherNames.end())
        sheet.otherNames.push_back(std::move(named));
      add(line);
      sheet.forDriver += "\n";
      continue;
    }
    sheet.dataName = std::move(named);
    const std::string_view words = trimChars(name.substr(after), " \t");
    const size_t typeEnd = std::min(words.find_first_of(" \t"), words.size());
    sheet.dataType = std::string(words.substr(0, typeEnd));
    const size_t nameAt = static_cast<size_t>(name.data() - text.data());
    add(text.substr(0, nameAt));
    sheet.forDriver += "\"disc.bin\" BINARY";
    add(words.substr(sheet.dataType.size()));
    sheet.forDriver += "\n";
  }
  return sheet;
}

// The sheet's bytes, read without waiting; nullopt when it is not there (an
// empty drive) or is no regular file (`fault` then says so).
std::optional<std::string> SheetBytes(const std::string& cue, std::string* fault) {
  const int fd = openRegularFile(cue, fault, false);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

// The path of the file a sheet names as its writer meant it: an absolute name
// as it stands, a relative one from the sheet's folder (left for the system
// to read, so that "../x.bin" and a name through a link lead where they lead
// from there); the folder itself (ending with "/") for a FILE line that
// names nothing.
std::string DataPathOf(const std::string& cue, const std::string& name) {
  if (name.starts_with('/')) return name;
  const std::string folder = std::filesystem::path(cue).parent_path().string();
  return (folder.empty() || folder.ends_with('/') ? folder : folder + "/") + name;
}

// True when the two paths name one file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || (std::filesystem::equivalent(a, b, ec) && !ec);
}

}  // namespace

std::vector<std::string> ImageDataFiles(const std::string& cue) {
  std::vector<std::string> files;
  const std::optional<std::string> bytes = SheetBytes(cue, nullptr);
  if (!bytes) return files;
  const Sheet sheet = ReadSheet(*bytes);
  if (sheet.dataName) files.push_back(DataPathOf(cue, *sheet.dataName));
  for (const std::string& name : sheet.otherNames) files.push_back(DataPathOf(cue, name));
  return files;
}

namespace {

// The sound of the file open in `fd` (`data`), read as the sheet `cue` says
// its type is; null with the reason in `fault` when it cannot be read so (the
// file is then closed). Only the sound of a CD can be ripped as a disc's:
// 16-bit stereo samples at 44.1 kHz, which a WAVE file must hold as PCM in
// its data chunk, whatever chunks come before it.
std::shared_ptr<const ImageSound> SoundOf(const std::string& cue, const std::string& type,
                                          const std::string& data, int fd, std::string* fault) {
  auto refuse = [&](const std::string& why) -> std::shared_ptr<const ImageSound> {
    if (fault) *fault = why;
    ::close(fd);
    return nullptr;
  };
  const std::string word = asciiLower(type);
  const std::string types =
      ", and a disc image is read from a file of type BINARY, MOTOROLA or WAVE only";
  if (word.empty()) return refuse(shownPath(cue) + ": its FILE line gives no type" + types);
  if (word == "binary" || word == "motorola") {
    struct stat info{};
    if (::fstat(fd, &info) != 0) return refuse(shownPath(data) + ": " + std::strerror(errno));
    return std::make_shared<const ImageSound>(fd, 0, info.st_size, word == "motorola");
  }
  if (word != "wave")
    return refuse(shownPath(cue) + ": its FILE line gives the type " + shownPath(type) + types);
  // The header is read through a stream of its own on the same file.
  const int copy = ::dup(fd);
  std::FILE* file = copy < 0 ? nullptr : ::fdopen(copy, "rb");
  if (!file) {
    const int error = errno;
    if (copy >= 0) ::close(copy);
    return refuse(shownPath(data) + ": " + std::strerror(error));
  }
  RiffWave wave;
  std::string why;
  const bool read = ReadRiffWave(file, wave, &why);
  std::fclose(file);
  const std::string cdSound = PcmFormat(44100, 16, 2).text + " PCM sound only";
  if (!read)
    return refuse(shownPath(data) + ": its FILE line says WAVE, and it is no WAV file. " + why);
  if (wave.encoding != kWaveFormatPcm)
    return refuse(shownPath(data) + ": its sound is not PCM (format " +
                  std::to_string(wave.encoding) + "), and a disc image is read from " + cdSound);
  if (wave.samplesPerSec != 44100 || wave.bitsPerSample != 16 || wave.channels != 2)
    return refuse(shownPath(data) + ": its sound is " +
                  PcmFormat(static_cast<int32_t>(wave.samplesPerSec),
                            static_cast<int16_t>(wave.bitsPerSample),
                            static_cast<int16_t>(wave.channels))
                      .text +
                  ", and a disc image is read from " + cdSound);
  return std::make_shared<const ImageSound>(fd, static_cast<int64_t>(wave.dataOffset),
                                            static_cast<int64_t>(wave.dataPresent), false);
}

// The file that libcdio's CUE driver reads a sheet without a FILE line from:
// the sheet's own name with "bin" for its "cue" ("BIN" for "CUE"); nullopt
// when the name does not end so, and the driver reads no such sheet.
std::optional<std::string> DriversGuess(const std::string& cue) {
  if (cue.size() <= 3) return std::nullopt;
  const std::string_view end = std::string_view(cue).substr(cue.size() - 3);
  if (end != "cue" && end != "CUE") return std::nullopt;
  return cue.substr(0, cue.size() - 3) + (end == "cue" ? "bin" : "BIN");
}

std::mutex& hookGuard() {
  static std::mutex guard;
  return guard;
}

std::function<void(const std::string&)>& afterCheckingImage() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// A CUE sheet opened through libcdio. Its CUE driver reads an image's sectors
// from the file named as the sheet with "bin" for its "cue", whatever the
// sheet names, and reads keywords in upper case only. The driver is given
// only what was checked, whatever becomes of the paths meanwhile: a private
// folder in the temporary folder that holds the sheet as it reads it
// ("disc.cue"), copied from the bytes read, and a link ("disc.bin") to the
// named file as it is open here (/proc/self/fd), held open for as long as
// the driver reads it. The driver reads the tracks only: the sound is read
// from the file as its type says (SoundOf). Only a regular file is opened,
// and never in a way that waits. A sheet whose tracks lie in files of their
// own is told: the driver reads every track from one file.
CdioHandle OpenImage(const std::string& cue, std::string* fault) {
  const std::optional<std::string> bytes = SheetBytes(cue, fault);
  if (!bytes) return nullptr;
  Sheet sheet = ReadSheet(*bytes);
  if (!sheet.dataName) {
    const std::optional<std::string> guessed = DriversGuess(cue);
    if (!guessed) return nullptr;
    sheet.dataName = std::filesystem::path(*guessed).filename().string();
    sheet.dataType = "BINARY";
  }
  if (sheet.dataName->empty()) {
    if (fault) *fault = shownPath(cue) + ": its FILE line names no file";
    return nullptr;
  }
  const std::string data = DataPathOf(cue, *sheet.dataName);
  for (const std::string& name : sheet.otherNames) {
    if (SameFile(DataPathOf(cue, name), data)) continue;
    // The CUE driver reads every track from one file, at the sheet's times;
    // the times of a file for each track start again at each file.
    if (fault)
      *fault = shownPath(cue) + ": its tracks lie in more than one file, and a disc image is "
                                "read from one file only";
    return nullptr;
  }
  const int fd = openRegularFile(data, fault);
  if (fd < 0) return nullptr;
  std::shared_ptr<const ImageSound> sound = SoundOf(cue, sheet.dataType, data, fd, fault);
  if (!sound) return nullptr;
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(hookGuard());
    hook = afterCheckingImage();
  }
  if (hook) hook(cue);

  // The temporary folder ($TMPDIR, else /tmp) must be a folder we may write.
  std::error_code ec;
  std::string temporary = std::filesystem::temp_directory_path(ec).string();
  std::string folder;
  int error = ec.value();
  if (ec) {
    const char* variable = std::getenv("TMPDIR");
    temporary = variable ? variable : "/tmp";
  } else if ((folder = makeScratchFolder(temporary)).empty()) {
    error = errno;
  }
  if (folder.empty()) {
    if (fault)
      *fault = "The disc image needs a folder of its own in the temporary folder " +
               shownPath(temporary) + ": " + std::strerror(error);
    return nullptr;
  }
  CdioCloser closer{folder, std::move(sound)};
  const std::string copy = folder + "/disc.cue";
  CdIo_t* cdio = nullptr;
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool copied = out >= 0 && writeAll(out, sheet.forDriver.data(), sheet.forDriver.size());
  if (out >= 0) ::close(out);
  // The file as it is open in `fd`, which the sound holds open.
  const std::string opened = "/proc/self/fd/" + std::to_string(closer.sound->fd);
  if (copied && ::symlink(opened.c_str(), (folder + "/disc.bin").c_str()) == 0)
    cdio = cdio_open(copy.c_str(), DRIVER_BINCUE);
  if (!cdio) {
    std::filesystem::remove_all(folder, ec);
    return nullptr;
  }
  return CdioHandle(cdio, std::move(closer));
}

}  // namespace

void setAfterCheckingImage(std::function<void(const std::string& cue)> hook) {
  std::lock_guard<std::mutex> lock(hookGuard());
  afterCheckingImage() = std::move(hook);
}

CdioHandle OpenDisc(const std::string& device, std::string* fault) {
  if (fault) fault->clear();
  if (device.empty() || (IsDiscImage(device) && ImageTrayOpen(device))) return nullptr;
  // libcdio reports a missing image or an empty drive on stderr as well as by
  // its result; the result is all that counts here.
  static std::once_flag quiet;
  std::call_once(quiet, [] { cdio_loglevel_default = CDIO_LOG_ERROR; });
  if (IsDiscImage(device)) return OpenImage(device, fault);
  return CdioHandle(cdio_open(device.c_str(), DRIVER_DEVICE));
}

int32_t Toc::sectors(int i) const {
  int32_t end = i + 1 < trackCount() ? tracks[i + 1].start : leadOut;
  return end - tracks[i].start;
}

namespace {

// Every track starts after the one before it, from the first sector of the
// program area on, and the lead-out follows the last one within the longest
// disc: each track then has a length of at least one sector, and no length
// or size computed from the addresses can overflow.
bool Plausible(const Toc& toc) {
  int32_t previous = -1;
  for (const TocTrack& track : toc.tracks) {
    if (track.start <= previous) return false;
    previous = track.start;
  }
  return toc.leadOut > previous && toc.leadOut <= CDIO_CD_MAX_SECTORS;
}

}  // namespace

std::optional<Toc> ReadToc(const CdioHandle& disc, bool* refused) {
  if (refused) *refused = false;
  CdIo_t* cdio = disc.get();
  if (!cdio) return std::nullopt;
  track_t first = cdio_get_first_track_num(cdio);
  track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return std::nullopt;
  Toc toc;
  toc.firstTrack = first;
  bool readable = true;
  for (int t = first; t < first + count && readable; ++t) {
    lsn_t start = cdio_get_track_lsn(cdio, static_cast<track_t>(t));
    readable = start != CDIO_INVALID_LSN;
    toc.tracks.push_back({t, start, cdio_get_track_format(cdio, static_cast<track_t>(t)) == TRACK_FORMAT_AUDIO});
  }
  // The driver ends an image where its file ends, which holds more than the
  // sound when it is a WAVE file.
  const ImageSound* sound = disc.get_deleter().sound.get();
  toc.leadOut = sound ? static_cast<int32_t>(std::min<int64_t>(sound->bytes / kSectorBytes,
                                                              CDIO_CD_MAX_SECTORS + 1))
                      : cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (readable && toc.leadOut != CDIO_INVALID_LSN && Plausible(toc)) return toc;
  if (refused) *refused = true;
  return std::nullopt;
}

std::optional<Toc> ReadDeviceToc(const std::string& device) { return ReadToc(OpenDisc(device)); }

int32_t ReadAudioSectors(const CdioHandle& disc, char* into, int32_t lsn, int32_t count) {
  if (!disc || lsn < 0 || count <= 0) return 0;
  const ImageSound* sound = disc.get_deleter().sound.get();
  if (!sound)
    return cdio_read_audio_sectors(disc.get(), into, lsn, static_cast<uint32_t>(count)) ==
                   DRIVER_OP_SUCCESS
               ? count
               : 0;
  // Only the sound: never past its end into what follows it in the file.
  const int64_t from = int64_t{lsn} * kSectorBytes;
  const int64_t wanted =
      std::min(int64_t{count} * kSectorBytes, std::max<int64_t>(sound->bytes - from, 0));
  int64_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::pread(sound->fd, into + got, static_cast<size_t>(wanted - got),
                              static_cast<off_t>(sound->offset + from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  const int32_t whole = static_cast<int32_t>(got / kSectorBytes);
  if (sound->bigEndian)
    for (int64_t i = 0; i + 1 < int64_t{whole} * kSectorBytes; i += 2)
      std::swap(into[i], into[i + 1]);
  return whole;
}

std::optional<Toc> ReadDriveToc(const std::string& root) { return ReadDeviceToc(DriveDevice(root)); }

std::string TrackFileName(int track) {
  char name[24];
  std::snprintf(name, sizeof name, "Track%02d.cda", track);
  return name;
}

std::vector<std::string> AudioTrackFiles(const std::string& root) {
  std::vector<std::string> names;
  auto toc = ReadDriveToc(root);
  if (!toc) return names;
  for (const auto& track : toc->tracks)
    if (track.audio) names.push_back(TrackFileName(track.number));
  return names;
}

std::string WindowsCdId(const Toc& toc) {
  if (toc.tracks.empty()) return "";
  // Minutes, seconds and frames of the address as the drive reports it.
  auto msf = [](int32_t lba) {
    uint32_t a = static_cast<uint32_t>(lba + 150);
    return ((a / 4500) << 16) + (((a / 75) % 60) << 8) + a % 75;
  };
  uint32_t sum = 0;
  for (const auto& track : toc.tracks) sum += msf(track.start);
  if (toc.trackCount() < 3)
    sum += static_cast<uint32_t>(toc.leadOut - toc.tracks.front().start);
  if (toc.trackCount() == 2) sum += msf(toc.tracks.front().start) & 0xFF;
  char text[16];
  std::snprintf(text, sizeof text, "%X", sum);
  return text;
}

}  // namespace platform
