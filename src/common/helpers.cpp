#include "common/helpers.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <filesystem>
#include <sys/stat.h>

#include "common/state.h"
#include "platform/mci_wave.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/single_instance.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

std::string lowerTrimmed(const std::string& text) {
  return platform::asciiLower(platform::trimChars(text));
}

// Restores a minimized window (keeping it maximized when it was), and the
// windows it belongs to (a box of the program found by its title belongs to
// the main window), shows it, and brings it to the front with the focus.
void bringToFront(QWidget* window) {
  for (QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

QPointer<platform::SingleInstance>& runningInstance() {
  static QPointer<platform::SingleInstance> instance;
  return instance;
}

}  // namespace

std::string AddBackslash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + '/';
}

std::string RemoveBackslash(const std::string& path) {
  // The root folder keeps its "/": without it the path would be empty.
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

std::string GetFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameLessExtension(const std::string& fileName) {
  // An output named after a name that begins with a dot would be hidden: the
  // dots it begins with go, and a name that is then all extension (".wav",
  // "..wav") keeps that extension's letters.
  const std::string name = GetFileName(fileName);
  const size_t shown = std::min(name.find_first_not_of('.'), name.size());
  const size_t dot = name.rfind('.');
  return name.substr(shown, dot == std::string::npos || dot < shown ? std::string::npos : dot - shown);
}

std::string TitleOfFileName(const std::string& fileName) {
  return platform::shownPath(NameLessExtension(fileName));
}

std::string TrimNull(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string CutAtNull(const std::string& text) {
  const size_t nul = text.find('\0');
  return nul == std::string::npos ? std::string() : text.substr(0, nul);
}

std::string BitRateText(int index) {
  static constexpr std::array<int, 14> kRates = {32,  40,  48,  56,  64,  80,  96,
                                                 112, 128, 160, 192, 224, 256, 320};
  if (index < 0 || index >= static_cast<int>(kRates.size())) return std::string();
  return std::to_string(kRates[index]) + " kps";
}

int16_t GetGenreIndex(const std::string& genre) {
  const std::string wanted = lowerTrimmed(genre);
  if (wanted.empty()) return kGenreNone;
  for (size_t i = 0; i < genreNames.size(); ++i)
    if (lowerTrimmed(genreNames[i]) == wanted) return static_cast<int16_t>(i);
  for (size_t i = 0; i < genreNames.size(); ++i)
    if (lowerTrimmed(genreNames[i]).find(wanted) != std::string::npos)
      return static_cast<int16_t>(i);
  return kGenreOther;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void CreateFolderPath(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

std::string GetShortName(const std::string& path) {
  return FileExists(path) ? path : std::string();
}

bool SndVolExists() { return !platform::ProgramPath(kSystemMixer).empty(); }

bool IsWinNT() { return true; }

QWidget* FindWindowByTitle(const std::string& titlePrefix) {
  const QString prefix = QString::fromStdString(titlePrefix).toLower();
  QWidget* hidden = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    const QString title = window->windowTitle();
    if (title.isEmpty() || !title.trimmed().toLower().startsWith(prefix)) continue;
    if (window->isVisible()) return window;
    if (!hidden) hidden = window;
  }
  // A hidden window only when no shown one matches: a dialog kept loaded but
  // hidden ("Corvane Options") is never taken for the main window on screen.
  return hidden;
}

bool CheckPrevInstance(const std::string& titlePrefix, const std::string& key) {
  QPointer<platform::SingleInstance>& instance = runningInstance();
  if (instance) return false;  // this process already is the running instance
  auto* claim =
      new platform::SingleInstance(key.empty() ? titlePrefix : key, QCoreApplication::instance());
  if (claim->anotherRuns()) {
    delete claim;
    return true;
  }
  QObject::connect(claim, &platform::SingleInstance::activationRequested, [titlePrefix] {
    if (QWidget* window = FindWindowByTitle(titlePrefix)) bringToFront(window);
    // A box or dialog shown modally, whatever its title, is where the user
    // is to answer: it comes back too, above the window it holds.
    if (QWidget* modal = QApplication::activeModalWidget()) bringToFront(modal);
  });
  instance = claim;
  return false;
}

std::string UntoldTakesFile() { return platform::AppFolder() + "takes.dat"; }

std::string InstanceFilesFile() { return platform::AppFolder() + "instfile.dat"; }

std::vector<std::string> NotedPaths(const std::string& note) {
  std::vector<std::string> paths;
  const std::optional<std::string> bytes = platform::readFileBytes(note);
  if (!bytes) return paths;
  for (std::string& path : platform::splitLines(platform::withoutByteOrderMark(*bytes))) {
    struct stat entry {};
    if (!path.empty() && ::lstat(path.c_str(), &entry) == 0 &&
        std::find(paths.begin(), paths.end(), path) == paths.end())
      paths.push_back(std::move(path));
  }
  return paths;
}

void ForgetNoted(const std::string& note, const std::vector<std::string>& told) {
  platform::FileLock lock(note);
  if (!lock.locked()) return;
  const std::optional<std::string> bytes = platform::readFileBytes(note);
  if (!bytes) return;
  const std::vector<std::string> there = NotedPaths(note);
  std::vector<std::string> kept;
  for (const std::string& path : there)
    if (std::find(told.begin(), told.end(), path) == told.end()) kept.push_back(path);
  if (kept == there && there.size() == platform::splitLines(*bytes).size()) return;
  if (kept.empty()) ::unlink(note.c_str());
  else platform::writeTextFile(note, kept);
}

void KeepOrphanedTakesAndTell(const std::string& title) {
  std::vector<std::string> kept;
  platform::KeepOrphanedTakes(&kept);
  // Noted first: the box may never be seen.
  const std::string note = UntoldTakesFile();
  for (const std::string& take : kept) platform::appendLineLocked(note, take);
  std::vector<std::string> takes = NotedPaths(note);
  for (const std::string& take : kept)
    if (std::find(takes.begin(), takes.end(), take) == takes.end()) takes.push_back(take);
  if (takes.empty()) return;
  std::string text;
  for (const std::string& take : takes)
    text += (text.empty() ? "" : "\r\n") + std::string("What was recorded is in ") +
            platform::shownPath(take);
  platform::prompter().messageBox(text, title, platform::Icon::Information,
                                  platform::Buttons::OK);
  if (!platform::promptsAnsweredUnseen()) ForgetNoted(note, takes);
}

void ReleaseInstance() { delete runningInstance().data(); }

void NoteFinishedFile(const std::string& path) {
  AppState& a = app();
  if (!a.NewInstance || a.InstanceFolder.empty() || path.empty()) return;
  const std::filesystem::path inside =
      std::filesystem::path(path).lexically_normal().lexically_relative(
          std::filesystem::path(RemoveBackslash(a.InstanceFolder)).lexically_normal());
  if (inside.empty() || *inside.begin() == "." || *inside.begin() == "..") return;
  const std::string entry = inside.begin()->string();
  if (std::find(a.InstanceFiles.begin(), a.InstanceFiles.end(), entry) != a.InstanceFiles.end())
    return;
  a.InstanceFiles.push_back(entry);
  platform::appendLineLocked(InstanceFilesFile(), AddBackslash(a.InstanceFolder) + entry);
}

}  // namespace corvane
