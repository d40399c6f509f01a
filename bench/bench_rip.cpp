// Rips every track of a generated 10-minute disc image with the CD extraction
// control and with the cd-paranoia command, and prints the time ratio and how
// many bytes of sound came out equal.
//   bench_rip [minutes]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "platform/cdextract.h"
#include "support/cd_image.h"
#include "support/test_env.h"

using platform::CdExtract;

namespace {

// Rips one track with the control and waits for its end event; true when done.
bool RipWithControl(CdExtract& cd, int track, const std::string& path) {
  int ended = 0;
  bool done = false;
  auto a = QObject::connect(&cd, &CdExtract::RipDone, [&] { ++ended, done = true; });
  auto b = QObject::connect(&cd, &CdExtract::RipError, [&](int32_t code, const QString& text) {
    ++ended;
    std::fprintf(stderr, "rip error %d: %s\n", code, qPrintable(text));
  });
  cd.RipTrack(static_cast<int16_t>(track), path);
  while (ended == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QObject::disconnect(a);
  QObject::disconnect(b);
  return done;
}

// The peer is told that the drive gives little-endian samples, as the control
// assumes; left to guess from the noise-like test pattern it may swap them.
bool RipWithPeer(const std::string& cue, int track, const std::string& path) {
  QProcess peer;
  peer.start("cd-paranoia", {"-q", "-c", "-d", QString::fromStdString(cue), "-w", QString::number(track),
                             QString::fromStdString(path)});
  return peer.waitForFinished(-1) && peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  QTemporaryDir dir;
  std::string folder = dir.path().toStdString();

  // Eight tracks of uneven lengths that add up to the chosen playing time.
  const int32_t total = minutes * 60 * 75;
  const double shares[] = {0.11, 0.14, 0.09, 0.16, 0.12, 0.13, 0.13};
  std::vector<int32_t> sectors;
  int32_t used = 0;
  for (double s : shares) {
    sectors.push_back(static_cast<int32_t>(total * s) + 1);
    used += sectors.back();
  }
  sectors.push_back(total - used);
  auto image = testsupport::WriteCdImage(folder, "disc", sectors);
  testsupport::SetDrives({{"E:", image.cuePath}});

  CdExtract cd;
  if (cd.OpenDevice(1) != 0) {
    std::fprintf(stderr, "cannot open the image\n");
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  for (int t = 1; t <= cd.GetTrackCount(); ++t)
    if (!RipWithControl(cd, t, folder + "/ours" + std::to_string(t) + ".wav")) return 1;
  double ours = clock.nsecsElapsed() / 1e9;

  clock.restart();
  for (int t = 1; t <= cd.GetTrackCount(); ++t) {
    if (!RipWithPeer(image.cuePath, t, folder + "/peer" + std::to_string(t) + ".wav")) {
      std::fprintf(stderr, "cd-paranoia failed on track %d\n", t);
      return 1;
    }
  }
  double peer = clock.nsecsElapsed() / 1e9;

  // Sound bytes: both files carry a 44-byte header before the samples.
  long long equal = 0, compared = 0;
  for (int t = 1; t <= cd.GetTrackCount(); ++t) {
    std::string a = testsupport::readFile(folder + "/ours" + std::to_string(t) + ".wav");
    std::string b = testsupport::readFile(folder + "/peer" + std::to_string(t) + ".wav");
    std::string expected = testsupport::AudioBytes(t, sectors[t - 1]);
    size_t n = std::max({a.size(), b.size(), expected.size() + 44}) - 44;
    compared += static_cast<long long>(n);
    for (size_t i = 0; i < n; ++i)
      if (44 + i < a.size() && 44 + i < b.size() && a[44 + i] == b[44 + i] && a[44 + i] == expected[i]) ++equal;
  }
  std::printf("disc: %d minutes, %zu tracks, %lld bytes of sound\n", minutes, sectors.size(), compared);
  std::printf("control: %.3f s  cd-paranoia: %.3f s  ratio: %.3f (goal: at most 1.1)\n", ours, peer, ours / peer);
  std::printf("bytes equal in both and to the image: %lld of %lld\n", equal, compared);
  return equal == compared ? 0 : 1;
}
