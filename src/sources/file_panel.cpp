// The file panel's browsing and work list: a list of places (the root, the
// home folder, mounted media), the folder list (the folders above the one in
// view and those in it), the files of that folder that match the chosen
// type, and the work list the Start button encodes. Paths are kept as their
// bytes; the lists only show them. A click on a file checks it: its format
// and length through the multimedia interface, and for an MP3 file its frame
// header. The sound editor and the mixer start from here too.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "common/helpers.h"
#include "common/shell.h"
#include "common/state.h"
#include "engine/frmEncoder.h"
#include "engine/run_rules.h"
#include "engine/settings_values.h"
#include "platform/launcher.h"
#include "platform/mci.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "sources/frmSource.h"
#include "sources/panel_mci.h"
#include "sources/track_texts.h"
#include "tagging/mp3info.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

QString shown(const std::string& bytes) { return platform::shownPathText(bytes); }

std::string bytesOf(const QVariant& data) { return data.toByteArray().toStdString(); }

// The entries of a folder that are not hidden, folders and files apart, each
// sorted by name without regard to case; false when the folder cannot be read.
bool readFolder(const std::string& folder, std::vector<std::string>& folders,
                std::vector<std::string>& files) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) continue;
    std::error_code typeError;
    if (it->is_directory(typeError)) {
      folders.push_back(name);
    } else if (it->is_regular_file(typeError)) {
      files.push_back(name);
    }
  }
  auto byName = [](const std::string& a, const std::string& b) {
    return shown(a).compare(shown(b), Qt::CaseInsensitive) < 0;
  };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  return true;
}

}  // namespace

void frmSource::fillPlaces() {
  std::vector<std::string> places{"/"};
  const std::string home = AddBackslash(platform::HomeFolder());
  if (home != "/") places.push_back(home);
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const std::string root = AddBackslash(QFile::encodeName(volume.rootPath()).toStdString());
    const bool media = root.starts_with("/media/") || root.starts_with("/run/media/") ||
                       root.starts_with("/mnt/");
    if (media && volume.isReady() && std::find(places.begin(), places.end(), root) == places.end())
      places.push_back(root);
  }
  const QSignalBlocker quiet(Drive2);
  Drive2->clear();
  for (const std::string& place : places) Drive2->addItem(shown(place), QByteArray::fromStdString(place));
}

int frmSource::placeOf(const std::string& folder) const {
  int best = 0;
  size_t bestLength = 0;
  for (int i = 0; i < Drive2->count(); ++i) {
    const std::string place = bytesOf(Drive2->itemData(i));
    if (folder.starts_with(place) && place.size() > bestLength) {
      best = i;
      bestLength = place.size();
    }
  }
  return best;
}

bool frmSource::setFolder(const std::string& wanted) {
  const std::string folder = AddBackslash(wanted);
  std::vector<std::string> folders, files;
  if (folder.empty() || folder.front() != '/' || !readFolder(folder, folders, files)) return false;
  folder_ = folder;
  {
    const QSignalBlocker quiet(Drive2);
    Drive2->setCurrentIndex(placeOf(folder_));
  }
  // The folders from the root down to this one, then the folders in it.
  const QSignalBlocker quiet(Dir1);
  Dir1->clear();
  QTreeWidgetItem* parent = new QTreeWidgetItem(Dir1, {"/"});
  parent->setData(0, kPathRole, QByteArray("/"));
  std::string path = "/";
  size_t start = 1;
  while (start < folder_.size()) {
    const size_t end = folder_.find('/', start);
    const std::string name = folder_.substr(start, end - start);
    path += name + "/";
    auto* item = new QTreeWidgetItem(parent, {shown(name)});
    item->setData(0, kPathRole, QByteArray::fromStdString(path));
    parent = item;
    start = end + 1;
  }
  Dir1->setCurrentItem(parent);
  for (const std::string& name : folders) {
    auto* item = new QTreeWidgetItem(parent, {shown(name)});
    item->setData(0, kPathRole, QByteArray::fromStdString(folder_ + name + "/"));
  }
  Dir1->expandAll();
  fillFileList();
  return true;
}

void frmSource::fillFileList() {
  std::vector<std::string> folders, files;
  FileWav->clear();
  if (!readFolder(folder_, folders, files)) return;
  for (const std::string& name : files) {
    if (!endsWithNoCase(name, filePattern_)) continue;
    auto* item = new QListWidgetItem(shown(name), FileWav);
    item->setData(kPathRole, QByteArray::fromStdString(name));
  }
}

void frmSource::folderNotAvailable(const std::string& folder) {
  platform::prompter().messageBox(folder + " Drive not available", kMainCaption,
                                  platform::Icon::Exclamation, platform::Buttons::OK);
  const QSignalBlocker quiet(Drive2);
  Drive2->setCurrentIndex(placeOf(folder_));
}

void frmSource::showFilesAt(const std::string& folder) {
  fillPlaces();  // media may have come or gone since the panel was last shown
  if (!setFolder(folder) && !folder_.empty()) {
    const QSignalBlocker quiet(Drive2);
    Drive2->setCurrentIndex(placeOf(folder_));
  }
}

void frmSource::Drive2_Change() {
  const std::string place = bytesOf(Drive2->currentData());
  if (!setFolder(place)) folderNotAvailable(place);
}

void frmSource::Dir1_Change(QTreeWidgetItem* item) {
  if (!item) return;
  const std::string folder = bytesOf(item->data(0, kPathRole));
  if (folder == folder_) return;
  if (!setFolder(folder)) folderNotAvailable(folder);
}

void frmSource::cmbSrcFormat_Click() {
  lstWaveDo->clear();
  const bool mp3Files = cmbSrcFormat->currentIndex() == 1;
  filePattern_ = mp3Files ? ".mp3" : ".wav";
  fillFileList();
  // Recordings are WAV files; Record stays off while a file plays or records.
  cmdRecord->setEnabled(!mp3Files && !Playing && !Recording);
}

std::vector<std::string> frmSource::workList() const {
  std::vector<std::string> paths;
  for (int i = 0; i < lstWaveDo->count(); ++i)
    paths.push_back(bytesOf(lstWaveDo->item(i)->data(kPathRole)));
  return paths;
}

void frmSource::cmdAddWave_Click(int index) {
  if (index == 1) {
    if (const QList<QListWidgetItem*> chosen = lstWaveDo->selectedItems(); !chosen.isEmpty()) {
      delete chosen.front();
      lstWaveDo->setToolTip("");
    }
    return;
  }
  if (index == 2) {
    lstWaveDo->clear();
    return;
  }
  if (!FileWav->currentItem()) return;
  std::vector<std::string> present = workList();
  for (int i = 0; i < FileWav->count(); ++i) {
    QListWidgetItem* file = FileWav->item(i);
    if (!file->isSelected()) continue;
    const std::string path = folder_ + bytesOf(file->data(kPathRole));
    if (std::find(present.begin(), present.end(), path) == present.end()) {
      auto* entry = new QListWidgetItem(shown(path), lstWaveDo);
      entry->setData(kPathRole, QByteArray::fromStdString(path));
      present.push_back(path);
    }
    lstWaveDo->setToolTip(shown(path));
  }
}

void frmSource::lstWaveDo_Click() {
  if (QListWidgetItem* item = lstWaveDo->currentItem())
    lstWaveDo->setToolTip(shown(bytesOf(item->data(kPathRole))));
}

std::string frmSource::currentFileName() const {
  const QListWidgetItem* item = FileWav->currentItem();
  return item ? bytesOf(item->data(kPathRole)) : std::string();
}

void frmSource::ShowMciError(uint32_t code, const std::string& context) {
  char text[256];
  platform::mciGetErrorString(code, text, sizeof text);
  platform::prompter().messageBox(context + " Error: " + text, kMainCaption, platform::Icon::Critical,
                                  platform::Buttons::OK);
}

void frmSource::FileWav_Click() {
  const std::string name = currentFileName();
  txtFileName->setText(shown(name));
  const std::string path = folder_ + name;
  if (name.empty() || !FileExists(path)) {
    fillFileList();  // the file has gone
    return;
  }
  const bool waveMode = cmbSrcFormat->currentIndex() == 0;
  // While a take is recorded the format and length lines show its format and
  // time limit, and Start stays off: Stop gives it back.
  const bool recording = Recording;
  if (!recording) cmdOK[1]->setEnabled(true);

  const std::string shortName = GetShortName(path);
  auto fail = [this](uint32_t code, const std::string& context) {
    ShowMciError(code, context);
    mci("close checkwave");
    cmdPlayWave->setEnabled(false);
  };
  if (uint32_t code = mci("open " + inQuotes(shortName) + " alias checkwave"))
    return fail(code, "File Opening " + platform::shownPath(shortName));
  mci("set checkwave time format ms");
  // Play stays off while a file plays or records: Stop gives it back.
  if (!Playing && !Recording) cmdPlayWave->setEnabled(true);
  FileChecked = true;
  std::string reply;
  if (uint32_t code = mci("status checkwave length", reply)) return fail(code, "Status Length");
  const int32_t length = mciNumber(reply);
  if (waveMode) {
    std::string tag, channels, rate, bits;
    if (uint32_t code = mci("status checkwave format tag", tag)) return fail(code, "Status Format");
    if (uint32_t code = mci("status checkwave channels", channels)) return fail(code, "Status Channels");
    if (uint32_t code = mci("status checkwave samplespersec", rate))
      return fail(code, "Status SamplesPerSec");
    if (uint32_t code = mci("status checkwave bitspersample", bits))
      return fail(code, "Status BitsPerSample");
    if (!recording)
      lblWavFmt->setText(shown(tag).toUpper() + " " + QString::number(mciNumber(rate) / 1000) +
                         "Khz " + shown(bits) + " Bit " + (mciNumber(channels) == 1 ? "Mono" : "Stereo"));
  }
  if (!recording) lblTotal->setText(QString::fromStdString(MSToTimeStr(length)));
  if (uint32_t code = mci("close checkwave")) return fail(code, "Closing");

  if (!endsWithNoCase(path, ".mp3")) return;
  // The file is checked first, wherever it lies: only an MP3 file can be
  // decoded over the output folder's.
  if (!recording) {
    Mp3State& m = mp3();
    m.Mp3Valid = false;
    m.Mp3BadLayerII = false;
    GetMP3Info(path);
    if (!m.Mp3Valid || m.Mp3BadLayerII) {
      // Nothing in it can be played either.
      cmdOK[1]->setEnabled(false);
      cmdPlayWave->setEnabled(false);
      lblWavFmt->setText("Invalid mp3");
      return;
    }
    cmdOK[1]->setEnabled(true);
    lblWavFmt->setText(QString::fromStdString(m.Mp3BitRateText + " " + m.Mp3SampleRateText + " " +
                                              m.Mp3ModeText));
    lblTotal->setText(QString::fromStdString(FormatDuration(m.Mp3Duration)));
  }
  if (settings().OutputFolder == AddBackslash(folder_)) {
    cmdOK[1]->setEnabled(false);
    platform::prompter().messageBox(
        "Do not re-encode mp3 files to the same folder\r\nas the output path set on the main face\r\n" +
            platform::shownPath(settings().OutputFolder) +
            "\r\nor the old file will be over-written\r\n\r\nSelect an alternative output path or "
            "place the source mp3\r\nfile in a different folder than the output path folder",
        "Decode Overwrite Warning", platform::Icon::Exclamation, platform::Buttons::OK);
  }
}

void frmSource::cmdEdit_Click() {
  if (!app().EditorPresent) {
    platform::prompter().messageBox(
        "Clipsmith editor must be installed to send a file to for editing.\r\n\r\n"
        "Clipsmith is provided in the full Tools installation.",
        "Clipsmith not installed", platform::Icon::Exclamation, platform::Buttons::OK);
    return;
  }
  if (FileWav->selectedItems().isEmpty() || currentFileName().empty()) return;
  const std::string path = folder_ + currentFileName();
  // Only an MP3 file needs the codec to open in the editor.
  if (endsWithNoCase(path, ".mp3") && !encoder().AcmCodecPresent) {
    platform::prompter().messageBox(
        "ACM mp3 codec must be installed to open mp3 files in Clipsmith for editing.\r\n\r\n"
        "Decode file to Wav in Spindeck or install an ACM codec.",
        "No ACM for Clipsmith", platform::Icon::Exclamation, platform::Buttons::OK);
    return;
  }
  StartOrSay(platform::ProgramPath("clipsmith"), path);
}

void frmSource::cmdMixer_Click() { OpenMixer(); }

void StartOrSay(const std::string& program, const std::string& argument) {
  if (!platform::startProgram(program, {argument})) ShowShellError(program + " " + argument);
}

void OpenMixer() {
  const std::string& mixer = settings().MixerCommand;
  if (!Trimmed(mixer).empty()) {
    RunShell(mixer, true);
    return;
  }
  // The system mixer is missing, or a custom mixer was chosen without a path.
  platform::prompter().messageBox(
      "No mixer is set.\r\n\r\nInstall pavucontrol for the system mixer, or choose a custom "
      "mixer in Options.",
      "Mixer", platform::Icon::Exclamation, platform::Buttons::OK);
}

}  // namespace corvane
