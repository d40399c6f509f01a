// Normalizes one generated 16-bit stereo 44.1 kHz WAV file (10 minutes unless
// --seconds N says otherwise) with NormalizeWav, with `sox --norm=-0.17` (the
// same 98% peak) and with a plain `cp`, and prints the times and the ratios.
// Each is run several times on a warm page cache; the best time counts.
// NormalizeWav flushes its result to disk before renaming it into place, which
// neither peer does; `cp` followed by `sync` of the copy is printed beside them
// to show what that flush costs.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Normalizer/norm_control.h"
#include "platform/acm_wave.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

// A stereo tone pair with a peak near half scale, so that normalizing has
// every sample to change.
void WriteTestWav(const std::string& path, uint32_t seconds) {
  const uint32_t rate = 44100, frames = rate * seconds;
  const std::string header =
      platform::WaveHeader(platform::PcmFmtPayload({static_cast<int32_t>(rate), 2, 16}), frames * 4);
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::vector<int16_t> block(rate * 2);
  for (uint32_t done = 0; done < frames; done += rate) {
    const uint32_t n = std::min(rate, frames - done);
    for (uint32_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(done + i) / rate;
      block[2 * i] = static_cast<int16_t>(std::lround(15000 * std::sin(2 * M_PI * 440 * t)));
      block[2 * i + 1] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 523.25 * t)));
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n * 4));
  }
}

// Runs a program with its arguments (no shell) and waits for it.
bool RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Times {
  double first = 0;
  double best = 1e9;
};

// The first and the best of kRuns wall-clock times of `work`, in seconds;
// `dest` is removed before each run so that no run pays for replacing an
// earlier result.
Times Measure(const std::string& dest, const std::function<bool()>& work) {
  Times times;
  for (int i = 0; i < kRuns; ++i) {
    fs::remove(dest);
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
      std::fprintf(stderr, "run failed: %s\n", dest.c_str());
      std::exit(1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (i == 0) times.first = took.count();
    times.best = std::min(times.best, took.count());
  }
  fs::remove(dest);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t seconds = 600;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = static_cast<uint32_t>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
      return 2;
    }
  }

  std::string folder = (fs::temp_directory_path() / "bench-normalize-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string src = folder + "/source.wav";
  WriteTestWav(src, seconds);
  const double megabytes = static_cast<double>(fs::file_size(src)) / 1e6;

  tovrnorm::NormControl control;
  const std::string ours = folder + "/ours.wav", soxOut = folder + "/sox.wav",
                    copy = folder + "/copy.wav";
  RunProgram({"cp", src, copy});  // warms the page cache
  const Times copyTimes = Measure(copy, [&] { return RunProgram({"cp", src, copy}); });
  const Times syncedCopy = Measure(copy, [&] {
    return RunProgram({"cp", src, copy}) && RunProgram({"sync", "--data", copy});
  });
  const Times ourTimes = Measure(ours, [&] {
    control.NormalizeWav(src, ours, 98);
    return fs::exists(ours) && fs::file_size(ours) == fs::file_size(src);
  });
  const Times soxTimes = Measure(soxOut, [&] {
    return RunProgram({"sox", "--norm=-0.17", src, soxOut});
  });
  const double tOurs = ourTimes.best, tSox = soxTimes.best, tCopy = copyTimes.best;
  fs::remove_all(folder);

  std::printf("input: %u s of 16-bit stereo at 44.1 kHz, %.1f MB, best of %d runs\n", seconds,
              megabytes, kRuns);
  std::printf("NormalizeWav: reads, scales, writes a temporary file, flushes it to disk, renames it\n");
  std::printf("  NormalizeWav           %8.3f s (first call %.3f s)\n", tOurs, ourTimes.first);
  std::printf("  sox --norm=-0.17       %8.3f s (reads, scales, writes; no flush)\n", tSox);
  std::printf("  cp                     %8.3f s (copies; no flush)\n", tCopy);
  std::printf("  cp, then sync --data   %8.3f s (copies and flushes the copy to disk)\n",
              syncedCopy.best);
  std::printf("NormalizeWav / sox --norm     = %.3f (goal: at most 0.5)\n", tOurs / tSox);
  std::printf("NormalizeWav / cp             = %.3f (goal: at most 2; only NormalizeWav flushes)\n",
              tOurs / tCopy);
  std::printf("NormalizeWav / (cp, then sync) = %.3f (both flush; no goal)\n",
              tOurs / syncedCopy.best);
  return 0;
}
