// The CD database editor on a large cdplayer.ini: 20,000 discs of 12 titles
// of 40 characters (--discs N for fewer), in the editor's own layout. Times,
// in one run: (a) a plain copy of the file, flushed to disk; (b) loading the
// file and saving it again with the editor's save; (c) an editing run through
// the editor's window (offscreen): the start-up load with its four sorted
// lists, 1,000 discs found by ID and each shown, one Apply, one Delete, and
// the save. Prints each step and the ratios to (a), and checks that (b) gives
// the input back byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cddb_editor/frmMain.h"
#include "common/cdplayer_ini.h"
#include "common/state.h"
#include "platform/prompter.h"
#include "support/box_answers.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string discId(int n) {
  char id[16];
  std::snprintf(id, sizeof id, "%X", 0x10000 + n * 7);
  return id;
}

// The file as the editor writes it.
std::string MakeIni(int discs) {
  std::string out;
  out.reserve(static_cast<size_t>(discs) * 660);
  const std::string pad(30, 'x');
  for (int n = 0; n < discs; ++n) {
    out += "[" + discId(n) + "]\r\nnumtracks=12\r\nartist=Artist " + std::to_string(n % 977) +
           "\r\ntitle=Album " + std::to_string(n) + "\r\ngenre=Rock\r\nyear=" +
           std::to_string(1960 + n % 60) + "\r\n";
    for (int k = 0; k < 12; ++k) {
      std::string title = "Title " + std::to_string(k + 1) + " of " + std::to_string(n) + pad;
      title.resize(40, 'y');
      out += std::to_string(k) + "=" + title + "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// (a): the bytes copied into a new file and flushed to disk.
bool PlainCopy(const std::string& from, const std::string& to) {
  const std::string bytes = ReadAll(from);
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int discs = 20000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--discs") == 0) discs = std::max(2, std::atoi(argv[i + 1]));
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("CORVANE_SESSION", "dry-run", 1);
  char folderTemplate[] = "/tmp/bench_cddb.XXXXXX";
  const char* made = mkdtemp(folderTemplate);
  if (!made) return 1;
  const std::string root = std::string(made) + "/";
  fs::create_directories(root + "app");
  fs::create_directories(root + "windows");
  setenv("CORVANE_HOME", (root + "app/").c_str(), 1);
  setenv("CORVANE_WINDOWS", (root + "windows/").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  setenv("CORVANE_DRIVES", "", 1);
  {
    std::ofstream settings(root + "app/tovrlook.ini", std::ios::binary);
    settings << "[SavedSettings]\r\nserver=gnudb.gnudb.org\r\ntool_tips=0\r\nno_start_tips=1\r\n";
  }
  QApplication application(argc, argv);
  // The save's backup question gets No, the delete question OK.
  testsupport::BoxAnswers answers([](const std::string&, platform::Buttons buttons) {
    return buttons == platform::Buttons::OKCancel ? platform::Answer::OK : platform::Answer::No;
  });
  platform::setPrompter(&answers);

  const std::string ini = root + "windows/cdplayer.ini";
  const std::string input = MakeIni(discs);
  {
    std::ofstream out(ini, std::ios::binary);
    out << input;
  }
  std::printf("cdplayer.ini: %d discs, %.1f MB\n", discs, static_cast<double>(input.size()) / 1e6);

  // (a)
  Clock::time_point t = Clock::now();
  if (!PlainCopy(ini, root + "copy.ini")) return 1;
  const double copy = Seconds(t);

  // (b)
  corvane::app().AppFolder = root + "app/";
  t = Clock::now();
  std::vector<corvane::CDEntry> entries;
  if (corvane::ReadCdPlayerIni(ini, entries) != corvane::CdIniRead::Loaded) return 1;
  const double load = Seconds(t);
  if (corvane::SaveCdPlayerIni(ini, entries) != corvane::CdIniSave::Saved) return 1;
  const double loadSave = Seconds(t);
  const bool same = ReadAll(ini) == input;

  // (c)
  corvane::resetState();
  corvane::app().AppFolder = root + "app/";
  corvane::app().SettingsFile = root + "app/tovrlook.ini";
  t = Clock::now();
  class tovrlook::frmMain& w = tovrlook::frmMain();
  const double startUp = Seconds(t);
  Clock::time_point steps = Clock::now();
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pick(0, discs - 1);
  for (int k = 0; k < 1000; ++k) {
    const std::optional<size_t> found =
        corvane::FindEntryID(corvane::tables().cdEntries, discId(pick(random)));
    if (!found) return 1;
    w.vscrEnt->setValue(static_cast<int>(*found));
  }
  const double finds = Seconds(steps);
  steps = Clock::now();
  w.cmbCDiniList[0]->lineEdit()->setText("Edited artist");
  w.fraEntry->cmbCDiniList_Typed(0);
  w.cmdApplyEd->click();
  w.cmdDelEntry->click();
  const double applyDelete = Seconds(steps);
  steps = Clock::now();
  w.cmdSave->click();
  const double saveStep = Seconds(steps);
  const double editing = Seconds(t);
  const bool saved = !w.saveMarked() && corvane::tables().cdEntries.size() ==
                                            static_cast<size_t>(discs - 1);

  std::printf("(a) plain copy, flushed          %8.3f s\n", copy);
  std::printf("(b) load + save                  %8.3f s  %5.2fx  (goal at most 4x)%s\n", loadSave,
              loadSave / copy, same ? "" : "  OUTPUT DIFFERS FROM INPUT");
  std::printf("    load                         %8.3f s\n", load);
  std::printf("(c) editing run through window   %8.3f s  %5.2fx  (goal at most 15x)\n", editing,
              editing / copy);
  std::printf("    start-up load and lists      %8.3f s\n", startUp);
  std::printf("    1,000 discs found and shown  %8.3f s\n", finds);
  std::printf("    Apply and Delete             %8.3f s\n", applyDelete);
  std::printf("    save                         %8.3f s\n", saveStep);
  delete &w;
  platform::setPrompter(nullptr);
  fs::remove_all(root);
  return same && saved ? 0 : 1;
}
