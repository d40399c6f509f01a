// The fixture of the tag editor's tests: the tag core's environment, the
// scripted prompter, the editor filled as the main window fills it before a
// run, and ways to act on it as a user does.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "common/state.h"
#include "platform/drives.h"
#include "platform/textfile.h"
#include "support/scripted_prompter.h"
#include "tag_env.h"
#include "tagging/frmSortLookup.h"
#include "tagging/frmTag.h"
#include "tagging/tag_sources.h"

namespace tagtest {

using platform::Answer;

class TagEditorEnv : public TagEnv {
 protected:
  void SetUp() override {
    TagEnv::SetUp();
    corvane::app().AppFolder = appFolder();
    // As the main window's start sets it.
    corvane::app().MainFormActive = true;
    corvane::settings().OutputFolder = root() + "out/";
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }

  void TearDown() override {
    // Every window the test built goes, the editor's pickers too.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
    for (QPointer<QWidget>& w : windows) delete w.data();
    prompter.reset();
    TagEnv::TearDown();
  }

  // The editor, its genre list filled as the main window's load fills it.
  class corvane::frmTag& editor() {
    if (!corvane::frmTagLoaded()) {
      class corvane::frmTag& t = corvane::frmTag();
      for (size_t g = 0; g < corvane::genreNames.size(); ++g)
        t.addGenre(corvane::genreNames[g], static_cast<int>(g));
    }
    return corvane::frmTag();
  }

  // A run of files: one record, file line and title line each (a file line's
  // item data as given, else its place counted from 1), then the editor
  // prepared with the tag action `action`.
  void fill(const std::vector<corvane::TrackTag>& records, std::vector<int> itemData = {},
            int action = 0) {
    class corvane::frmTag& t = editor();
    corvane::tables().trackTags = records;
    t.clearFileLists();
    for (size_t i = 0; i < records.size(); ++i) {
      t.addFile(records[i].FileName, i < itemData.size() ? itemData[i] : static_cast<int>(i + 1));
      t.addTitle(records[i].Title);
    }
    t.prepareRun(action, corvane::settings().OutputFolder);
  }

  // Records of files "Track01.cda" ... with the titles given.
  static std::vector<corvane::TrackTag> tracks(const std::vector<std::string>& titles) {
    std::vector<corvane::TrackTag> records;
    for (size_t i = 0; i < titles.size(); ++i) {
      corvane::TrackTag t;
      t.FileName = "Track" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + ".cda";
      t.Title = titles[i];
      records.push_back(t);
    }
    return records;
  }

  std::vector<std::string> titleLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < editor().lstTitles->count(); ++i)
      lines.push_back(editor().lstTitles->item(i)->text().toStdString());
    return lines;
  }

  std::vector<std::string> recordTitles() {
    std::vector<std::string> titles;
    for (const corvane::TrackTag& t : corvane::tables().trackTags) titles.push_back(t.Title);
    return titles;
  }

  // The user picks the row of a drop-down list.
  static void choose(QComboBox* list, int row) {
    list->setCurrentIndex(row);
    emit list->activated(row);
  }

  // The user clicks a line of a list.
  static void clickLine(QListWidget* list, int row) {
    list->window()->show();
    const QRect where = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where.center());
  }

  // In the track picker: the rows chosen, in list order.
  static std::vector<int> chosenRows(class corvane::frmSortLookup& picker) {
    std::vector<int> rows;
    for (int p = 0; p < picker.lstTracks->count(); ++p)
      if (picker.lstTracks->item(p)->isSelected()) rows.push_back(p);
    return rows;
  }

  std::unique_ptr<testsupport::ScriptedPrompter> prompter;
};

}  // namespace tagtest
