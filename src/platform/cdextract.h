// The CD extraction control: lists the CD drives, opens one, tells its tracks,
// rips a track to a WAV file, plays a track and moves the tray. Drives are
// numbered 1 to GetDeviceCount() in the order of the drive letters; 0 and
// unknown numbers fail harmlessly. Playing and the tray name their drive by
// its letter ("E:"), never "the device opened last": a scan or a run may have
// opened another drive since.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/drives.h"

namespace platform {

class AudioSink;

// Plays a stretch of a disc digitally: sectors read with libcdio go to the
// sound output ($CORVANE_AUDIO_OUT) on a thread of their own.
class CdPlayer {
 public:
  CdPlayer() = default;
  CdPlayer(const CdPlayer&) = delete;
  CdPlayer& operator=(const CdPlayer&) = delete;
  ~CdPlayer();

  // Plays sectors [first, end) of the disc behind `device`; stops what was
  // playing before. False when the disc or the sound output cannot be opened.
  bool play(const std::string& device, int32_t first, int32_t end);
  void stop();
  bool playing() const { return playing_; }
  // The device of the last play.
  const std::string& device() const { return device_; }
  // The sector that plays now, or where playing stopped.
  int32_t position() const { return position_; }

 private:
  void run(CdioHandle cdio, std::unique_ptr<AudioSink> sink, int32_t first, int32_t end);

  std::string device_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> playing_{false};
  std::atomic<int32_t> position_{0};
};

// The 44-byte header of a 44.1 kHz 16-bit stereo PCM WAV file holding
// `dataBytes` bytes of samples.
std::string CdWavHeader(uint32_t dataBytes);

class CdExtract : public QObject {
  Q_OBJECT

 public:
  // The code of the error event that ends an aborted rip.
  static constexpr int32_t kAborted = 701;
  static constexpr int32_t kBusy = 702;         // a rip is already running
  static constexpr int32_t kNoTrack = 703;      // no device open, or no such audio track
  static constexpr int32_t kNoDisc = 704;       // the disc cannot be read or has changed
  static constexpr int32_t kReadError = 705;    // a sector could not be read
  // The WAV file cannot be written; the event's text is the system's reason
  // ("No space left on device").
  static constexpr int32_t kWriteError = 706;

  explicit CdExtract(QObject* parent = nullptr);
  ~CdExtract() override;

  void InitAspi();
  // True when libcdio can list the drives (or $CORVANE_DRIVES gives them).
  bool IsAspiReady() const;
  int16_t GetDeviceCount() const;
  // A drive's vendor, model and revision; for a disc image "Disc image " and
  // its file name. Empty for no device.
  QString GetDeviceName(int16_t device) const;
  // Answers of OpenDevice besides 0.
  static constexpr int16_t kNoDevice = 1;   // no drive has that number
  static constexpr int16_t kEmptyDrive = 2; // no disc in the drive, or its tray is open
  // The disc's table of contents is none a disc can have (see ReadToc).
  static constexpr int16_t kBadToc = 3;
  // The file that a disc image's CUE sheet names cannot be read; OpenError
  // tells why.
  static constexpr int16_t kNoImageFile = 4;

  // 0 when the device is open with a disc in it; later calls act on it.
  int16_t OpenDevice(int16_t device);
  // The system's reason for the last answer kNoImageFile of OpenDevice
  // ("/discs/image data.bin: No such file or directory"); "" after any other.
  const std::string& OpenError() const { return openError_; }
  int16_t GetTrackCount() const;
  bool IsAudioTrack(int16_t track) const;
  int32_t GetTrackLength(int16_t track) const;  // milliseconds
  int16_t LockDrive();
  int16_t ReleaseDrive();
  // 0 normal, 1 synchronise sector, 2 burst buffer (see ParanoiaMode).
  int16_t SetReadMode(int16_t mode);
  // Starts ripping `track` to a 44.1 kHz 16-bit stereo WAV file at `wavPath`,
  // a new file: it never replaces one. When another file has taken that name
  // by the time the rip is whole, the WAV file gets the first free name that
  // `next` gives (called on the rip's thread); without `next` the rip then
  // fails with kWriteError. Zero or more RipProgress and then exactly one
  // RipDone or RipError follow, as queued signals.
  void RipTrack(int16_t track, const std::string& wavPath, NextName next = {});
  // The path the last whole rip was given, from its RipDone on.
  const std::string& RippedPath() const { return rippedPath_; }
  void AbortRip();
  // Plays `track` of the disc in `drive` from `fromMs` into the track up to
  // `toMs` (-1: its end); stops what played before. 0 when it plays.
  int16_t PlayTrack(const std::string& drive, int16_t track, int32_t fromMs, int32_t toMs);
  // Stops playing the disc in `drive`; a disc of another drive plays on.
  int16_t StopPlay(const std::string& drive);
  // Opens and closes the tray of `drive`. Opening it stops its playing, and
  // when it is the open device, releases it and forgets its disc.
  int16_t EjectTray(const std::string& drive);
  int16_t LoadTray(const std::string& drive);

  // The paranoia mode flags that a read mode stands for.
  static int ParanoiaMode(int16_t readMode);

 signals:
  void RipError(int32_t code, const QString& text);
  void RipDone();
  void RipProgress(int32_t permille);

 private:
  // The opened disc's track with number `track` (1 to the count), or null.
  const TocTrack* trackAt(int16_t track) const;
  void rip(std::string device, Toc toc, int index, std::string path, NextName next, int mode);
  // The rip itself; returns the end event to raise.
  std::function<void()> ripSteps(const std::string& device, const Toc& toc, int index,
                                 const std::string& path, const NextName& next, int mode);
  void fail(int32_t code, const QString& text);

  std::string device_;  // the opened device or CUE sheet
  std::string rippedPath_;
  std::optional<Toc> toc_;
  std::string openError_;
  bool locked_ = false;
  int16_t readMode_ = 0;
  std::thread ripThread_;
  std::atomic<bool> ripping_{false};
  std::atomic<bool> abort_{false};
  CdPlayer player_;
};

}  // namespace platform
