#include "platform/cdextract.h"

#include <cdio/paranoia/cdda.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/paranoia/paranoia.h>

#include <QMetaObject>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/acm_wave.h"
#include "platform/atomic_file.h"
#include "platform/audio.h"
#include "platform/path_text.h"

namespace platform {
namespace {

constexpr int kSectorBytes = CDIO_CD_FRAMESIZE_RAW;  // 2352: 588 stereo samples

int32_t SectorsToMs(int32_t sectors) { return static_cast<int32_t>(int64_t{sectors} * 1000 / 75); }
int32_t MsToSectors(int32_t ms) { return static_cast<int32_t>(int64_t{ms} * 75 / 1000); }

// The read-error events of the paranoia callback for the rip on this thread;
// the callback has no argument of its own to carry them.
thread_local bool readFailed = false;

void ParanoiaCallback(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP) readFailed = true;
}

struct DriveCloser {
  void operator()(cdrom_drive_t* d) const { cdio_cddap_close_no_free_cdio(d); }
};
struct ParanoiaCloser {
  void operator()(cdrom_paranoia_t* p) const { cdio_paranoia_free(p); }
};

bool SameToc(const Toc& a, const Toc& b) {
  if (a.leadOut != b.leadOut || a.trackCount() != b.trackCount()) return false;
  for (int i = 0; i < a.trackCount(); ++i)
    if (a.tracks[i].start != b.tracks[i].start || a.tracks[i].audio != b.tracks[i].audio) return false;
  return true;
}

}  // namespace

std::string CdWavHeader(uint32_t dataBytes) {
  return WaveHeader(PcmFmtPayload({44100, 2, 16}), dataBytes);
}

// ---------------------------------------------------------------- CdPlayer

CdPlayer::~CdPlayer() { stop(); }

bool CdPlayer::play(const std::string& device, int32_t first, int32_t end) {
  stop();
  device_ = device;
  if (first >= end) return false;
  CdioHandle cdio = OpenDisc(device);
  std::unique_ptr<AudioSink> sink = cdio ? OpenAudioOut() : nullptr;
  if (!sink) return false;
  sink->cancelWhen(&stop_);  // Stop does not wait for the output to take a sector
  stop_ = false;
  playing_ = true;
  position_ = first;
  thread_ = std::thread(&CdPlayer::run, this, std::move(cdio), std::move(sink), first, end);
  return true;
}

void CdPlayer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  playing_ = false;
}

void CdPlayer::run(CdioHandle cdio, std::unique_ptr<AudioSink> sink, int32_t first, int32_t end) {
  // Read a tenth of a second at a time, and hand it to the output a sector at
  // a time: the position then moves on every 1/75 s, so a caller that stops
  // at a position (a recording that ends with its track) stops there, and
  // Stop takes effect at once.
  constexpr int32_t kBlock = 8;
  std::vector<char> buffer(kBlock * kSectorBytes);
  for (int32_t at = first; at < end && !stop_;) {
    int32_t n = std::min(kBlock, end - at);
    if (ReadAudioSectors(cdio, buffer.data(), at, n) != n) break;
    int32_t written = 0;
    while (written < n && !stop_ &&
           sink->write(buffer.data() + static_cast<size_t>(written) * kSectorBytes, kSectorBytes))
      position_ = at + ++written;
    if (written < n) break;
    at += n;
  }
  if (!stop_) sink->drain();
  playing_ = false;
}

// --------------------------------------------------------------- CdExtract

CdExtract::CdExtract(QObject* parent) : QObject(parent) {}

CdExtract::~CdExtract() {
  abort_ = true;
  if (ripThread_.joinable()) ripThread_.join();
}

void CdExtract::InitAspi() {}

bool CdExtract::IsAspiReady() const { return CanListCdDrives(); }

int16_t CdExtract::GetDeviceCount() const { return static_cast<int16_t>(CdDriveLetters().size()); }

namespace {

// The device or CUE sheet of drive number `device` (1 to the count).
std::string DeviceOfNumber(int16_t device) {
  auto letters = CdDriveLetters();
  if (device < 1 || device > static_cast<int>(letters.size())) return "";
  return DriveDevice(letters[device - 1]);
}

}  // namespace

QString CdExtract::GetDeviceName(int16_t device) const {
  std::string path = DeviceOfNumber(device);
  if (path.empty()) return QString();
  if (IsDiscImage(path))
    return "Disc image " + shownPathText(std::filesystem::path(path).filename().string());
  cdio_hwinfo_t info{};
  CdioHandle cdio(cdio_open(path.c_str(), DRIVER_DEVICE));
  if (!cdio || !cdio_get_hwinfo(cdio.get(), &info)) return shownPathText(path);
  QString name = QString("%1 %2 %3").arg(info.psz_vendor, info.psz_model, info.psz_revision);
  return name.simplified();
}

int16_t CdExtract::OpenDevice(int16_t device) {
  ReleaseDrive();
  device_ = DeviceOfNumber(device);
  toc_.reset();
  openError_.clear();
  if (device_.empty()) return kNoDevice;
  bool refused = false;
  toc_ = ReadToc(OpenDisc(device_, &openError_), &refused);
  return toc_ ? 0 : !openError_.empty() ? kNoImageFile : refused ? kBadToc : kEmptyDrive;
}

int16_t CdExtract::GetTrackCount() const { return toc_ ? static_cast<int16_t>(toc_->trackCount()) : 0; }

const TocTrack* CdExtract::trackAt(int16_t track) const {
  if (!toc_ || track < 1 || track > toc_->trackCount()) return nullptr;
  return &toc_->tracks[track - 1];
}

bool CdExtract::IsAudioTrack(int16_t track) const {
  const TocTrack* t = trackAt(track);
  return t && t->audio;
}

int32_t CdExtract::GetTrackLength(int16_t track) const {
  return trackAt(track) ? SectorsToMs(toc_->sectors(track - 1)) : 0;
}

int16_t CdExtract::LockDrive() {
  if (!toc_) return 1;
  // An image has no tray to hold shut; a drive that refuses the command
  // rips all the same.
  if (!IsDiscImage(device_))
    if (CdioHandle cdio = OpenDisc(device_)) mmc_prevent_allow_medium_removal(cdio.get(), false, true, 0);
  locked_ = true;
  return 0;
}

int16_t CdExtract::ReleaseDrive() {
  if (!locked_) return 0;
  locked_ = false;
  if (IsDiscImage(device_)) return 0;
  if (CdioHandle cdio = OpenDisc(device_)) mmc_prevent_allow_medium_removal(cdio.get(), false, false, 0);
  return 0;
}

// Read modes and the paranoia checks they stand for:
//  0 normal: paranoia's full checks (verification of overlapping reads,
//    jitter and scratch repair), giving up on a sector after its retries.
//  1 synchronise sector: overlapping reads only, which line up the sectors
//    of drives that jitter, without further verification.
//  2 burst buffer: plain reads in large blocks, no checks.
// In every mode a sector that the drive reports unreadable, or that paranoia
// gives up on, ends the rip with a read error: paranoia fills such a sector
// with silence, which would otherwise end up in the WAV file unnoticed.
int CdExtract::ParanoiaMode(int16_t readMode) {
  switch (readMode) {
    case 1: return PARANOIA_MODE_OVERLAP;
    case 2: return PARANOIA_MODE_DISABLE;
    default: return PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP;
  }
}

int16_t CdExtract::SetReadMode(int16_t mode) {
  readMode_ = mode >= 0 && mode <= 2 ? mode : 0;
  return 0;
}

void CdExtract::fail(int32_t code, const QString& text) {
  QMetaObject::invokeMethod(this, [this, code, text] { emit RipError(code, text); }, Qt::QueuedConnection);
}

void CdExtract::RipTrack(int16_t track, const std::string& wavPath, NextName next) {
  if (ripping_) return fail(kBusy, "A track is being ripped already");
  if (ripThread_.joinable()) ripThread_.join();
  if (!IsAudioTrack(track)) return fail(kNoTrack, QString("Track %1 is not an audio track of the open disc").arg(track));
  abort_ = false;
  ripping_ = true;
  ripThread_ = std::thread(&CdExtract::rip, this, device_, *toc_, track - 1, wavPath,
                           std::move(next), ParanoiaMode(readMode_));
}

void CdExtract::AbortRip() { abort_ = true; }

void CdExtract::rip(std::string device, Toc toc, int index, std::string path, NextName next,
                    int mode) {
  // The end event goes out only once the rip's files and handles are closed,
  // so whoever hears it finds no temporary file left behind.
  std::function<void()> event = ripSteps(device, toc, index, path, next, mode);
  ripping_ = false;
  QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
}

std::function<void()> CdExtract::ripSteps(const std::string& device, const Toc& toc, int index,
                                          const std::string& path, const NextName& next,
                                          int mode) {
  auto error = [this](int32_t code, const QString& text) -> std::function<void()> {
    return [this, code, text] { emit RipError(code, text); };
  };
  // The system's reason, taken at once, before anything else can change it.
  // Why the file could not be written: in the writer's words where it has
  // them (another user's entry under a name on the way).
  std::string fault;
  auto writeError = [&error, &fault] {
    const int cause = errno;
    return error(kWriteError, QString::fromStdString(
                                  !fault.empty() ? fault
                                  : cause != 0   ? std::generic_category().message(cause)
                                                 : std::string("The file could not be written")));
  };

  CdioHandle cdio = OpenDisc(device);
  auto now = ReadToc(cdio);
  if (!now || !SameToc(*now, toc)) return error(kNoDisc, "The disc cannot be read or has been changed");
  const int32_t first = toc.tracks[index].start;

  // Reads the next `n` sectors into `into`: the number read whole before one
  // that could not be read. A disc image is read from its file as its sheet
  // says (ReadAudioSectors): a file has no jitter or scratches to repair. A
  // drive is read through paranoia, in the read mode's checks.
  std::function<int32_t(char*, int32_t)> read;
  std::unique_ptr<cdrom_drive_t, DriveCloser> drive;
  std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia;
  if (cdio.get_deleter().sound) {
    read = [&cdio, at = first](char* into, int32_t n) mutable {
      const int32_t done = ReadAudioSectors(cdio, into, at, n);
      at += done;
      return done;
    };
  } else {
    drive.reset(cdio_cddap_identify_cdio(cdio.get(), CDDA_MESSAGE_FORGETIT, nullptr));
    if (!drive) return error(kNoDisc, "The disc cannot be read");
    // CD audio comes off the drive little-endian; no guessing from the samples.
    drive->bigendianp = 0;
    if (cdio_cddap_open(drive.get()) != 0) return error(kNoDisc, "The disc cannot be read");
    paranoia.reset(cdio_paranoia_init(drive.get()));
    cdio_paranoia_modeset(paranoia.get(), mode);
    cdio_paranoia_seek(paranoia.get(), first, SEEK_SET);
    readFailed = false;
    read = [this, &paranoia](char* into, int32_t n) {
      // A slow drive may take long over a second of sound: Abort is heard
      // at every sector.
      for (int32_t done = 0; done < n; ++done) {
        if (abort_) return done;
        int16_t* samples = cdio_paranoia_read_limited(paranoia.get(), ParanoiaCallback, 20);
        if (!samples || readFailed) return done;
        if constexpr (std::endian::native == std::endian::big) {
          for (int i = 0; i < kSectorBytes / 2; ++i) {
            auto v = static_cast<uint16_t>(samples[i]);
            samples[i] = static_cast<int16_t>((v >> 8) | (v << 8));
          }
        }
        std::memcpy(into + static_cast<size_t>(done) * kSectorBytes, samples, kSectorBytes);
      }
      return n;
    };
  }

  const int32_t count = toc.sectors(index);
  const uint32_t dataBytes = static_cast<uint32_t>(count) * kSectorBytes;
  // The WAV file shows under its name only once it is whole: a failed or
  // aborted rip leaves nothing behind, and no file is ever replaced.
  errno = 0;  // a target the writer refuses outright sets none
  AtomicFileWriter file(path, next);
  if (!file.write(CdWavHeader(dataBytes))) {
    fault = file.fault();
    return writeError();
  }

  constexpr int32_t kBlock = 75;  // one second of sound per write
  std::vector<char> block(kBlock * kSectorBytes);
  int32_t lastPermille = -1;
  for (int32_t done = 0; done < count;) {
    if (abort_) return error(kAborted, "Rip aborted");
    const int32_t n = std::min(kBlock, count - done);
    const int32_t got = read(block.data(), n);
    if (abort_) return error(kAborted, "Rip aborted");
    if (got != n)
      return error(kReadError, QString("Read error at sector %1").arg(first + done + got));
    done += n;
    if (!file.write(block.data(), static_cast<size_t>(n) * kSectorBytes)) return writeError();
    int32_t permille = static_cast<int32_t>(int64_t{done} * 1000 / count);
    if (permille != lastPermille) {
      lastPermille = permille;
      QMetaObject::invokeMethod(this, [this, permille] { emit RipProgress(permille); }, Qt::QueuedConnection);
    }
  }
  if (!file.commit()) {
    fault = file.fault();
    return writeError();
  }
  return [this, placed = file.placed()] {
    rippedPath_ = placed;
    emit RipDone();
  };
}

int16_t CdExtract::PlayTrack(const std::string& drive, int16_t track, int32_t fromMs,
                             int32_t toMs) {
  const std::string device = DriveDevice(drive);
  const std::optional<Toc> toc = ReadDeviceToc(device);
  if (!toc || track < 1 || track > toc->trackCount() || !toc->tracks[track - 1].audio) return 1;
  const int32_t start = toc->tracks[track - 1].start;
  const int32_t length = toc->sectors(track - 1);
  const int32_t from = std::clamp(MsToSectors(std::max(fromMs, 0)), 0, length);
  const int32_t to = toMs < 0 ? length : std::clamp(MsToSectors(toMs), from, length);
  return player_.play(device, start + from, start + to) ? 0 : 1;
}

int16_t CdExtract::StopPlay(const std::string& drive) {
  const std::string device = DriveDevice(drive);
  if (device.empty()) return 1;
  if (player_.device() == device) player_.stop();
  return 0;
}

int16_t CdExtract::EjectTray(const std::string& drive) {
  const std::string device = DriveDevice(drive);
  if (device.empty()) return 1;
  StopPlay(drive);
  if (device == device_) {
    ReleaseDrive();
    toc_.reset();
  }
  return EjectDevice(device) ? 0 : 1;
}

int16_t CdExtract::LoadTray(const std::string& drive) {
  const std::string device = DriveDevice(drive);
  if (device.empty()) return 1;
  return LoadDevice(device) ? 0 : 1;
}

}  // namespace platform
