// The fixtures of the source dialog's tests: the main window with the real
// source dialog installed (as the program installs it), disc images as CD
// drives with the tester's device table, cdplayer.ini entries for them, and
// a sound output that discards what it is given.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/cd_id.h"
#include "common/state.h"
#include "engine/engine_fixture.h"
#include "engine/services.h"
#include "sources/frmSource.h"
#include "sources/source_dialog.h"
#include "support/cd_image.h"
#include "support/test_env.h"

class SourceTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (const char* out = std::getenv("CORVANE_AUDIO_OUT")) savedAudioOut_ = out;
    setenv("CORVANE_AUDIO_OUT", "null", 1);
    corvane::setSourceDialog(&source);
    images.clear();
    cdPlayerText.clear();
  }

  void TearDown() override {
    RunFixture::TearDown();
    corvane::setSourceDialog(nullptr);
    if (savedAudioOut_)
      setenv("CORVANE_AUDIO_OUT", savedAudioOut_->c_str(), 1);
    else
      unsetenv("CORVANE_AUDIO_OUT");
  }

  // Disc images as drives E:, F:, ... (one per list of track lengths, in
  // sectors), the device table the tester writes for them, an encoder chosen
  // and the output folder; then the main window.
  void discs(const std::vector<std::vector<int32_t>>& sectors,
             testsupport::DataTrack data = testsupport::DataTrack::None,
             const std::vector<std::string>& moreSettings = {}) {
    std::vector<std::pair<std::string, std::string>> drives;
    std::vector<std::string> lines{"[options]", "enc_type=1", "enc_disp=LAME 128 kbit/s",
                                   "destination_folder=" + out};
    lines.insert(lines.end(), moreSettings.begin(), moreSettings.end());
    lines.push_back("[devices]");
    lines.push_back("num=" + std::to_string(sectors.size()));
    for (size_t i = 0; i < sectors.size(); ++i) {
      const std::string letter(1, static_cast<char>('E' + i));
      const std::string k = std::to_string(i + 1);
      images.push_back(testsupport::WriteCdImage(root(), "disc" + k, sectors[i], data));
      drives.emplace_back(letter + ":", images.back().cuePath);
      lines.insert(lines.end(), {"logical_" + k + "=" + letter,
                                 "device_name_" + k + "=Disc image disc" + k + ".cue",
                                 "device_id_" + k + "=" + k});
    }
    testsupport::SetDrives(drives);
    writeSettings(lines);
  }

  // A cdplayer.ini entry for the disc in `drive`, with the titles of the
  // keys 0, 1, ... (an empty optional leaves its key out).
  void cdPlayerEntry(const std::string& drive, const std::string& artist, const std::string& album,
                     const std::vector<std::optional<std::string>>& titles,
                     const std::string& genre = "") {
    std::string text = "[" + corvane::GetCDID(drive) + "]\r\nnumtracks=" +
                       std::to_string(titles.size()) + "\r\nartist=" + artist +
                       "\r\ntitle=" + album + "\r\n";
    if (!genre.empty()) text += "genre=" + genre + "\r\n";
    for (size_t key = 0; key < titles.size(); ++key)
      if (titles[key]) text += std::to_string(key) + "=" + *titles[key] + "\r\n";
    cdPlayerText += text + "\r\n";
    testsupport::writeFile(windowsFolder() + "cdplayer.ini", cdPlayerText);
  }

  class corvane::frmSource& dialog() { return corvane::frmSource(); }

  // "CD to Encode" from the main window's menu.
  class corvane::frmSource& openCdPanel() {
    window().mnuRip->trigger();
    return dialog();
  }

  // The texts of one column of the track list, row by row.
  std::vector<std::string> column(int c) {
    std::vector<std::string> texts;
    QTreeWidget* list = dialog().ListView1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts.push_back(list->topLevelItem(i)->text(c).toStdString());
    return texts;
  }

  // The rows that are ticked, by track number.
  std::vector<int> ticked() {
    std::vector<int> rows;
    QTreeWidget* list = dialog().ListView1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->checkState(0) == Qt::Checked) rows.push_back(i + 1);
    return rows;
  }

  QTreeWidgetItem* row(int track) { return dialog().ListView1->topLevelItem(track - 1); }

  // A click of the mouse on a row's check box, or on its title, as a user
  // gives it.
  void clickCheckBox(int track) {
    QTreeWidget* list = dialog().ListView1;
    const QModelIndex index = list->model()->index(track - 1, 0);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
  }
  void clickRow(int track) {
    QTreeWidget* list = dialog().ListView1;
    const QRect title = list->visualRect(list->model()->index(track - 1, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, title.center());
  }

  corvane::SourceDialogWindow source;
  std::vector<testsupport::CdImage> images;
  std::string cdPlayerText;

 private:
  std::optional<std::string> savedAudioOut_;
};
