// Encodes generated WAV files (ten of one minute unless --count N and
// --seconds S say otherwise) to MP3 twice in one process: as the jobs of one
// whole run of the engine, handed over and collected as a second start hands
// them over (lame as a child, its output read and parsed, each file recorded,
// the next job started from the event loop), and with lame run by
// hand on each file in turn, its output thrown away. Both use the same lame
// options. Prints the times and their ratio; the best of three rounds counts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/handover.h"
#include "common/state.h"
#include "engine/frmEncoder.h"
#include "engine/run_steps.h"
#include "engine/services.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "support/encoder_choice.h"
#include "support/wav_writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;
const std::vector<std::string> kOptions{"-b", "128"};

// No box may come up during a benchmark: it would wait for a user.
class NoBoxes : public platform::Prompter {
 public:
  [[noreturn]] static void fail(const std::string& what) {
    std::fprintf(stderr, "unexpected %s\n", what.c_str());
    std::exit(1);
  }
  platform::Answer messageBox(const std::string& text, const std::string&, platform::Icon,
                              platform::Buttons, int) override {
    fail("message box: " + text);
  }
  std::optional<std::string> inputBox(const std::string& prompt, const std::string&,
                                      const std::string&) override {
    fail("input box: " + prompt);
  }
  std::optional<std::string> passwordBox(const std::string& prompt,
                                         const std::string&) override {
    fail("password box: " + prompt);
  }
  std::string openFileDialog(const std::string&, const std::string&,
                             const std::string&) override {
    fail("open dialog");
  }
  std::string saveFileDialog(const std::string&, const std::string&, const std::string&,
                             const std::string&) override {
    fail("save dialog");
  }
  std::string folderDialog(const std::string&, const std::string&) override {
    fail("folder dialog");
  }
  void showModal(QWidget&) override { fail("modal window"); }
};

void writeTones(const std::string& path, int seconds, int seed) {
  const int frames = 44100 * seconds;
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(frames) * 2);
  const double f1 = 220.0 + 30 * seed, f2 = 330.0 + 20 * seed;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100;
    samples.push_back(static_cast<int16_t>(9000 * std::sin(2 * M_PI * f1 * t)));
    samples.push_back(static_cast<int16_t>(7000 * std::sin(2 * M_PI * f2 * t)));
  }
  testsupport::writeWav(path, samples);
}

// lame by hand: one file, output thrown away, waited for.
bool runLame(const std::string& lame, const std::string& in, const std::string& out) {
  std::vector<std::string> args{lame};
  args.insert(args.end(), kOptions.begin(), kOptions.end());
  args.push_back(in);
  args.push_back(out);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  const int failed = posix_spawn(&pid, lame.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The files as the jobs of one run of the engine: handed over, collected,
// and waited for until the run has ended. True when every file was made.
bool runEngine(const std::vector<std::string>& sources, const std::string& folder) {
  using namespace corvane;
  std::string text;
  for (const std::string& s : sources) text += s + "\r\n";
  std::ofstream(HandOverFile(), std::ios::binary) << text;
  frmEncoder().collectIt();
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!run().RunBusy) loop.quit();
  });
  tick.start(5);
  if (run().RunBusy) loop.exec();
  for (const std::string& s : sources) {
    const std::string made = folder + fs::path(s).stem().string() + ".mp3";
    if (!fs::exists(made)) return false;
    fs::remove(made);
  }
  return true;
}

double timed(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  if (!work()) {
    std::fprintf(stderr, "an encode failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10, seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      count = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--count N] [--seconds S]\n", argv[0]);
      return 2;
    }
  }

  std::string root = (fs::temp_directory_path() / "bench-encode-XXXXXX").string();
  if (!mkdtemp(root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  // The program's folders, and the home it might write into, all inside root.
  for (const char* sub : {"app", "home", "in", "engine", "hand"})
    fs::create_directories(root + "/" + sub);
  setenv("CORVANE_HOME", (root + "/app/").c_str(), 1);
  setenv("CORVANE_WINDOWS", (root + "/app/windows/").c_str(), 1);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/home").c_str(), 1);
  setenv("CORVANE_SESSION", "dry-run", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  {
    std::ofstream ini(root + "/app/corvane.ini");
    ini << "[options]\r\nenc_disp=LAME 128 kbit/s\r\n";
  }

  QApplication application(argc, argv);
  NoBoxes noBoxes;
  platform::setPrompter(&noBoxes);
  const std::string lame = platform::ProgramPath("lame");
  if (lame.empty()) {
    std::fprintf(stderr, "lame is not installed\n");
    return 1;
  }

  std::vector<std::string> sources;
  for (int i = 0; i < count; ++i) {
    sources.push_back(root + "/in/take" + std::to_string(i + 1) + ".wav");
    writeTones(sources.back(), seconds, i);
  }

  using namespace corvane;
  app().AppFolder = root + "/app/";
  app().SettingsFile = root + "/app/corvane.ini";
  EncoderRunSteps steps;
  setRunSteps(&steps);
  frmEncoder();
  const std::string engineFolder = root + "/engine/";
  settings().OutputFolder = engineFolder;
  testsupport::useConsoleEncoder(false, kOptions[0] + " " + kOptions[1]);

  double engine = 1e9, byHand = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    byHand = std::min(byHand, timed([&] {
      for (const std::string& s : sources)
        if (!runLame(lame, s, root + "/hand/" + fs::path(s).stem().string() + ".mp3"))
          return false;
      return true;
    }));
    engine = std::min(engine, timed([&] { return runEngine(sources, engineFolder); }));
  }
  delete &frmEncoder();
  setRunSteps(nullptr);
  platform::setPrompter(nullptr);
  fs::remove_all(root);

  std::printf("input: %d WAV files of %d s, 16-bit stereo at 44.1 kHz; lame -b 128; best of %d\n",
              count, seconds, kRounds);
  std::printf("engine's console path  %8.3f s\n", engine);
  std::printf("lame by hand           %8.3f s\n", byHand);
  std::printf("engine / by hand = %.3f (goal at most 1.05)\n", engine / byHand);
  return 0;
}
