/*
 * Sets up each recorder test by giving it a temporary tree, a PATH that holds only its own bin
 * folder, a corvane.ini naming the wave folder, a drive E: and scripted "cdaudio" and "waveaudio"
 * device types in place of the suite's own. TearDown undoes these steps. The scripted devices hold
 * the test's `cd` and `input` by reference, so a test can change those fields between calls and
 * the next command answers from the new values. An observer logs every command with its error, and
 * sent() hands that log over and empties it.
 */
#include "recorder_fixture.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/state.h"
#include "platform/launcher.h"
#include "platform/textfile.h"
#include "support/cd_image.h"

namespace fs = std::filesystem;
using platform::MciDevice;

namespace recordertest {
namespace {

// Lowers each word with platform::asciiLower and joins the words with single spaces, so
// {"Length","Track","3"} becomes "length track 3", which the string comparisons below match.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + platform::asciiLower(w);
  return text;
}

// The number after `head` in `item`; -1 when `item` does not begin so.
int numberAfter(const std::string& item, const std::string& head) {
  if (!item.starts_with(head)) return -1;
  // A head followed by no digits gives atoi's 0, which the callers' `n >= 1` test rejects.
  return std::atoi(item.c_str() + head.size());
}

// Whole seconds only, the milliseconds cut off: 301000 gives "00:05:01".
std::string hms(int32_t ms) {
  char text[16];
  const int32_t s = ms / 1000;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
  return text;
}

class ScriptedCdDevice : public MciDevice {
 public:
  explicit ScriptedCdDevice(ScriptedDisc& disc) : disc_(disc) {}

  // "set" only records whether hms time was chosen, and that choice changes nothing but the track
  // lengths; positions and starts are always sent in milliseconds.
  uint32_t command(const std::string& verb, const std::vector<std::string>& words,
                   std::string& reply) override {
    const std::string item = joined(words);
    if (verb == "set") {
      hms_ = item == "time format hms";
      return 0;
    }
    // A playError of 0 means the disc plays.
    if (verb == "play") return disc_.playError;
    if (verb == "stop") return 0;
    // Verbs other than set, play, stop and status fail as unrecognized commands; an unknown status
    // item fails later as an unrecognized keyword.
    if (verb != "status") return platform::kMciUnrecognizedCommand;
    const int tracks = static_cast<int>(disc_.lengths.size());
    if (item == "number of tracks") {
      reply = std::to_string(tracks);
    } else if (int n = numberAfter(item, "length track "); n >= 1 && n <= tracks) {
      const int32_t length = disc_.lengths[static_cast<size_t>(n - 1)];
      reply = hms_ ? hms(length) : std::to_string(length);
    } else if (int t = numberAfter(item, "position track "); t >= 1 && t <= tracks) {
      reply = std::to_string(disc_.starts[static_cast<size_t>(t - 1)]);
    } else if (item == "position") {
      if (!disc_.positionReadable) return platform::kMciDeviceNotReady;
      reply = std::to_string(disc_.position);
    } else if (item == "current track") {
      // The last track whose start is at or before the position; a position before every start
      // still answers 1. For starts 0, 4000, 7000 and position 5000 the answer is 2.
      int current = 1;
      for (int i = 0; i < tracks; ++i)
        if (disc_.starts[static_cast<size_t>(i)] <= disc_.position) current = i + 1;
      reply = std::to_string(current);
    } else if (item == "mode") {
      reply = disc_.mode;
    } else {
      return platform::kMciUnrecognizedKeyword;
    }
    return 0;
  }

 private:
  ScriptedDisc& disc_;
  bool hms_ = false;
};

class ScriptedInputDevice : public MciDevice {
 public:
  explicit ScriptedInputDevice(ScriptedInput& input) : input_(input) {}

  uint32_t command(const std::string& verb, const std::vector<std::string>& words,
                   std::string& reply) override {
    if (verb == "set") return input_.formatError;
    if (verb == "record") {
      if (input_.recordError) reply = "The sound server says: Connection refused";
      return input_.recordError;
    }
    if (verb == "stop") {
      // Records the status label at each stop, only while the window exists.
      if (linecatch::frm1Loaded())
        input_.statusAtStop.push_back(linecatch::frm1().lblStatus->text().toStdString());
      if (input_.stopError) reply = "The sound input stopped during the recording.";
      return input_.stopError;
    }
    if (verb == "status" && joined(words) == "mode") {
      reply = input_.mode;
      return 0;
    }
    // With keptAt empty, "info" falls through to an unrecognized command.
    if (verb == "info" && !input_.keptAt.empty()) {
      reply = input_.keptAt;
      return 0;
    }
    if (verb == "save") {
      if (input_.saveError) {
        reply = "It cannot be written as " + words.at(0) + ": Permission denied";
        return input_.saveError;
      }
      // The file appears once, just before this save, and comesAtSave is then cleared; a save with
      // "new" to that path therefore fails with kMciFileExists.
      if (!input_.comesAtSave.empty() && words.at(0) == input_.comesAtSave) {
        testsupport::writeFile(input_.comesAtSave, "came");
        input_.comesAtSave.clear();
      }
      // A save as a new file, as the real device does it, never replaces one.
      if (words.size() > 1 && words[1] == "new" && std::filesystem::exists(words.at(0)))
        return platform::kMciFileExists;
      // saves counts only writes that succeed, so the first take holds "take 1".
      testsupport::writeFile(words.at(0), "take " + std::to_string(++input_.saves));
      return 0;
    }
    return platform::kMciUnrecognizedCommand;
  }

 private:
  ScriptedInput& input_;
};

}  // namespace

void RecorderTest::SetUp() {
  TempEnv::SetUp();
  const char* path = std::getenv("PATH");
  savedPath_ = path ? path : "";
  fs::create_directories(root() + "bin");
  // Replaces PATH outright, so only scripts made by program(name, true) can be found.
  setenv("PATH", (root() + "bin").c_str(), 1);
  fs::create_directories(waveFolder());
  testsupport::writeFile(appFolder() + "corvane.ini",
                         "[options]\r\ndestination_folder=" + waveFolder() + "\r\n");
  testsupport::SetDrives({{"E:", root() + "disc.cue"}});
  // One TiB free, so size checks pass unless a test sets less.
  space.emplace(uint64_t{1} << 40);
  // The default disc has seven tracks, starting at 0, 4000, 7000 and so on.
  disc({4000, 3000, 5000, 6000, 2000, 7000, 8000});
  platform::launchRecords().clear();
  corvane::resetState();

  // RegisterMciDeviceType returns the opener it replaces; that opener is kept so useRealDevices
  // and TearDown can put it back.
  realCd_ = platform::RegisterMciDeviceType(
      "cdaudio", [this](const std::string&, uint32_t& error, std::string&) {
        error = cd.openError;
        return error ? nullptr : std::make_unique<ScriptedCdDevice>(cd);
      });
  realWave_ = platform::RegisterMciDeviceType(
      "waveaudio",
      [this](const std::string& element, uint32_t& error,
             std::string&) -> std::unique_ptr<MciDevice> {
        // Only the element "new" opens; any file element fails as not found.
        error = element == "new" ? input.openError : platform::kMciFileNotFound;
        if (error) return nullptr;
        return std::make_unique<ScriptedInputDevice>(input);
      },
      {".wav"});
  platform::setMciObserver([this](const std::string& command, uint32_t result) {
    log_.push_back(command + (result ? " -> " + std::to_string(result) : ""));
  });
}

// The window is deleted, and its deferred deletes are flushed, before the devices are closed and
// the openers restored.
void RecorderTest::TearDown() {
  if (linecatch::frm1Loaded()) delete &linecatch::frm1();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::setMciObserver(nullptr);
  platform::mciSendString("close all", nullptr, 0);
  useRealDevices();
  space.reset();
  corvane::resetState();
  setenv("PATH", savedPath_.c_str(), 1);
  TempEnv::TearDown();
}

void RecorderTest::useRealDevices() {
  platform::RegisterMciDeviceType("cdaudio", realCd_);
  platform::RegisterMciDeviceType("waveaudio", realWave_, {".wav"});
}

// Each track starts where the one before it ends: {4000, 3000} from 0 gives starts 0 and 4000. The
// position is left as it was.
void RecorderTest::disc(std::initializer_list<int32_t> lengths, int32_t firstStart) {
  cd.lengths = lengths;
  cd.starts.clear();
  int32_t at = firstStart;
  for (int32_t length : lengths) {
    cd.starts.push_back(at);
    at += length;
  }
}

std::string RecorderTest::program(const std::string& name, bool onPath) {
  const std::string path = (onPath ? root() + "bin/" : appFolder()) + name;
  // The script appends one line per start, the argument count, a colon and the arguments, to its
  // own path plus ".ran".
  testsupport::writeFile(path, "#!/bin/sh\necho \"$#:$*\" >> \"$0.ran\"\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

std::vector<std::string> RecorderTest::runsOf(const std::string& program, size_t count) {
  // Polls every 10 ms; after 60 s it returns whatever lines exist, even if there are fewer than
  // `count`.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<std::string> lines;
  do {
    lines = platform::splitLines(testsupport::readFile(program + ".ran"));
    if (lines.size() >= count) break;
    QThread::msleep(10);
  } while (std::chrono::steady_clock::now() < end);
  return lines;
}

class linecatch::frm1& RecorderTest::load(bool answerMixerNote) {
  if (answerMixerNote) prompter.answerBox(platform::Answer::OK);
  class linecatch::frm1& window = linecatch::frm1();
  // Boxes shown while loading are counted as seen, so newBoxes() leaves them out.
  boxesSeen_ = prompter.boxes().size();
  return window;
}

void RecorderTest::select(std::initializer_list<int> tracks) {
  QListWidget* list = linecatch::frm1().lstTracks;
  {
    // Signals are blocked while the selection changes so that no handler runs midway;
    // lstTracks_Click then runs once, as for a single click.
    const QSignalBlocker quiet(list);
    list->clearSelection();
    for (int track : tracks) list->item(track - 1)->setSelected(true);
  }
  linecatch::frm1().lstTracks_Click();
}

void RecorderTest::tick(int32_t position) {
  cd.position = position;
  linecatch::frm1().tmrRecord_Timer();
}

std::vector<std::string> RecorderTest::sent() {
  std::vector<std::string> commands;
  commands.swap(log_);
  return commands;
}

std::vector<std::string> RecorderTest::boxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : prompter.boxes()) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> RecorderTest::newBoxes() {
  std::vector<std::string> texts = boxTexts();
  // min keeps the erase within range when there are fewer boxes than were counted.
  texts.erase(texts.begin(), texts.begin() + static_cast<long>(std::min(boxesSeen_, texts.size())));
  boxesSeen_ = prompter.boxes().size();
  return texts;
}

}  // namespace recordertest
