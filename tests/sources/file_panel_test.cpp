// The file panel's browsing and work list.
#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "source_fixture.h"
#include "support/fake_windows.h"

using namespace corvane;
using platform::Answer;
namespace fs = std::filesystem;

// Fixture that builds a music folder with two subfolders and six files of mixed letter case, then
// opens the file panel there, so each test starts with the WAV type chosen and nothing selected.
class FilePanelTest : public SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    encoderChosen();
    folder = root() + "music/";
    fs::create_directories(folder + "Live");
    fs::create_directories(folder + "studio");
    // The file named just "wav" and e.txt must never match: only A.WAV and b.wav pass the WAV
    // filter, and c.Mp3 and d.mp3 pass the MP3 filter.
    for (const char* name : {"b.wav", "A.WAV", "c.Mp3", "d.mp3", "e.txt", "wav"})
      testsupport::writeFile(folder + name, "");
    dialog().toglFrames(1);
    dialog().showFilesAt(folder);
  }

  // Returns the file list's rows in the order the panel shows them.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (int i = 0; i < dialog().FileWav->count(); ++i)
      names.push_back(dialog().FileWav->item(i)->text().toStdString());
    return names;
  }

  // The folder list's entries, each indented by its depth.
  std::vector<std::string> folders() {
    std::vector<std::string> names;
    // Declared as std::function, not auto, so the lambda can call itself for each child item.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      names.push_back(std::string(static_cast<size_t>(depth), ' ') + item->text(0).toStdString());
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < dialog().Dir1->topLevelItemCount(); ++i)
      walk(dialog().Dir1->topLevelItem(i), 0);
    return names;
  }

  // Clears the selection first, then adds each row with the Select flag so the earlier rows stay
  // selected; an empty vector leaves nothing chosen.
  void select(const std::vector<int>& rows) {
    dialog().FileWav->clearSelection();
    for (int r : rows) dialog().FileWav->setCurrentRow(r, QItemSelectionModel::Select);
  }

  std::string folder;
};

TEST_F(FilePanelTest, FilesOfTheChosenTypeWhateverTheirLetterCase) {
  EXPECT_EQ(dialog().fileFolder(), folder);
  EXPECT_EQ(files(), (std::vector<std::string>{"A.WAV", "b.wav"}));
  // Index 1 is the MP3 type, as the expected names show; the click handler must be called by hand
  // to refilter.
  dialog().cmbSrcFormat->setCurrentIndex(1);
  dialog().cmbSrcFormat_Click();
  EXPECT_EQ(files(), (std::vector<std::string>{"c.Mp3", "d.mp3"}));
}

TEST_F(FilePanelTest, FolderListShowsTheWayDownAndTheFoldersInside) {
  // Builds one entry per path part, each one space deeper: a folder of "/tmp/x/music/" gives "/",
  // " tmp", "  x", "   music", then Live and studio at four spaces. The loop needs the folder to
  // start and end with '/'.
  std::vector<std::string> expected{"/"};
  std::string indent = " ";
  size_t start = 1;
  while (start < folder.size()) {
    const size_t end = folder.find('/', start);
    expected.push_back(indent + folder.substr(start, end - start));
    indent += " ";
    start = end + 1;
  }
  expected.push_back(indent + "Live");
  expected.push_back(indent + "studio");
  EXPECT_EQ(folders(), expected);

  // The current item is the music folder, and Live is its first child because it is listed before
  // studio.
  QTreeWidgetItem* live = dialog().Dir1->currentItem()->child(0);
  dialog().Dir1_Change(live);
  EXPECT_EQ(dialog().fileFolder(), folder + "Live/");
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(dialog().Drive2->currentText().toStdString(), "/");
}

TEST_F(FilePanelTest, FolderThatCannotBeReadKeepsTheListsOnTheLastGoodFolder) {
  // The item is taken before the folder is removed, so the tree still holds a node for a folder
  // that no longer exists.
  QTreeWidgetItem* studio = dialog().Dir1->currentItem()->child(1);
  fs::remove(folder + "studio");
  prompter->answerBox(Answer::OK);
  dialog().Dir1_Change(studio);
  ASSERT_EQ(prompter->boxes().size(), 1u);
  // The message is the folder path with " Drive not available" appended.
  EXPECT_EQ(prompter->boxes()[0].text, folder + "studio/ Drive not available");
  EXPECT_EQ(prompter->boxes()[0].icon, platform::Icon::Exclamation);
  EXPECT_EQ(dialog().fileFolder(), folder);
  EXPECT_EQ(files(), (std::vector<std::string>{"A.WAV", "b.wav"}));

  // Opening the panel at a folder that has gone is silent.
  dialog().showFilesAt(root() + "nowhere/");
  EXPECT_EQ(dialog().fileFolder(), folder);
}

TEST_F(FilePanelTest, PlacesAreTheRootTheHomeFolderAndMountedMedia) {
  ASSERT_GE(dialog().Drive2->count(), 2);
  EXPECT_EQ(dialog().Drive2->itemText(0), "/");
  EXPECT_EQ(dialog().Drive2->itemText(1).toStdString(), home() + "/");
  fs::create_directories(home() + "/Music");
  dialog().Drive2->setCurrentIndex(1);
  dialog().Drive2_Change();
  EXPECT_EQ(dialog().fileFolder(), home() + "/");
  const std::string h = home();
  // Home "/home/u" has two slashes, so the tree holds root at depth 0, home at 1 and u at 2, which
  // puts Music at depth 3.
  const auto depth = static_cast<size_t>(std::count(h.begin(), h.end(), '/')) + 1;
  EXPECT_EQ(folders().back(), std::string(depth, ' ') + "Music");
}

TEST_F(FilePanelTest, AddingRemovingAndClearingTheWorkList) {
  // The argument picks the action: 0 adds the chosen files, 1 removes the chosen work-list entry
  // and 2 clears the list.
  dialog().cmdAddWave_Click(0);  // nothing chosen: nothing added
  EXPECT_TRUE(dialog().workList().empty());
  select({0, 1});
  dialog().cmdAddWave_Click(0);
  dialog().cmdAddWave_Click(0);  // the same files again are not added twice
  EXPECT_EQ(dialog().workList(), (std::vector<std::string>{folder + "A.WAV", folder + "b.wav"}));
  // After adding, the tooltip shows the last entry that was added.
  EXPECT_EQ(dialog().lstWaveDo->toolTip().toStdString(), folder + "b.wav");

  dialog().lstWaveDo->clearSelection();
  dialog().cmdAddWave_Click(1);  // nothing chosen: nothing removed
  EXPECT_EQ(dialog().workList().size(), 2u);
  dialog().lstWaveDo->setCurrentRow(0);
  dialog().lstWaveDo_Click();
  EXPECT_EQ(dialog().lstWaveDo->toolTip().toStdString(), folder + "A.WAV");
  dialog().cmdAddWave_Click(1);
  EXPECT_EQ(dialog().workList(), (std::vector<std::string>{folder + "b.wav"}));
  // Removing the entry the tooltip named leaves the tooltip empty.
  EXPECT_EQ(dialog().lstWaveDo->toolTip(), "");
  select({0});
  dialog().cmdAddWave_Click(0);
  dialog().cmdAddWave_Click(2);
  EXPECT_TRUE(dialog().workList().empty());

  // Changing the file type empties the work list.
  select({0});
  dialog().cmdAddWave_Click(0);
  dialog().cmbSrcFormat->setCurrentIndex(1);
  dialog().cmbSrcFormat_Click();
  EXPECT_TRUE(dialog().workList().empty());
}

TEST_F(FilePanelTest, NamesThatAreNotUtf8KeepTheirBytesUpToTheJob) {
  testsupport::FakeRunSteps steps;
  // Byte 0xe9 alone is not valid UTF-8, and the name also holds double quotes; the path must reach
  // the job unchanged.
  const std::string odd = folder + "caf\xe9 \"x\".wav";
  testsupport::writeFile(odd, "");
  dialog().showFilesAt(folder);
  ASSERT_EQ(files().size(), 3u);
  select({2});
  dialog().cmdAddWave_Click(0);
  ASSERT_EQ(dialog().workList(), (std::vector<std::string>{odd}));
  // With RunBusy set, Start puts a job on the queue; both the job line and the encode step must
  // carry the raw bytes of the path.
  run().RunBusy = true;
  dialog().cmdOK_Click(1);
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + odd}));
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + odd}));
}
