#include "common/handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "common/state.h"
#include "support/file_size_limit.h"
#include "support/pipes.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

using platform::Answer;
using platform::Icon;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class HandOverTest : public testsupport::TempEnv {
 protected:
  void SetUp() override {
    TempEnv::SetUp();
    corvane::resetState();
    corvane::app().AppFolder = appFolder();
  }
  void TearDown() override {
    corvane::resetState();
    TempEnv::TearDown();
  }
  testsupport::ScriptedPrompter prompter;
};

TEST_F(HandOverTest, EachLineIsAPathAsItsBytes) {
  // Files named in UTF-8 and in Latin-1.
  const std::string utf8 = root() + "Mot\xC3\xB6rhead.wav", latin = root() + "caf\xE9.wav",
                    named = root() + "Caf\xC3\xA9.wav";
  for (const std::string& path : {utf8, latin, named}) writeFile(path, "");
  writeFile(corvane::HandOverFile(),
            utf8 + "\r\n" + latin + "\r\n" +
                // Latin-1 bytes of a name that exists in UTF-8 only: the
                // Windows-1252 reading is taken.
                root() + "Caf\xE9.wav\r\n" +
                // Neither exists: the bytes stay.
                root() + "gone\xE9.wav\r\n");
  EXPECT_EQ(corvane::takeHandOver(),
            (std::vector<std::string>{utf8, latin, named, root() + "gone\xE9.wav"}));
}

// A path goes over whole or not at all, and one that does not is told: a name
// that a line cannot hold, or a settings folder without room.
TEST_F(HandOverTest, APathThatCannotBeHandedOverIsTold) {
  struct Case {
    const char* name;
    std::string path;
    uint64_t room;  // bytes the file may grow to; 0 for no limit
    Icon icon;
    std::string says;
  };
  const std::string earlier = "/music/earlier.wav";
  const std::vector<Case> cases = {
      {"a line break", "/music/nl\nx.wav", 0, Icon::Exclamation,
       "Cannot hand over\r\n/music/nl?x.wav\r\n\r\nIts name holds a line break"},
      {"a carriage return", "/music/cr\rx.wav", 0, Icon::Exclamation, "Its name holds a line break"},
      {"a name that is not UTF-8, shown as the lists show it", "/music/\xE9t\xE9\nx.wav", 0,
       Icon::Exclamation, "Cannot hand over\r\n/music/\xC3\xA9t\xC3\xA9?x.wav\r\n"},
      {"a full folder", "/music/song.wav", earlier.size() + 2 + 6, Icon::Critical,
       "Cannot hand over\r\n/music/song.wav\r\n\r\nCould not write " + corvane::HandOverFile() +
           "\r\n" + corvane::HandOverFile() + ": File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(corvane::HandOverFile(), earlier + "\r\n");
    prompter.answerBox(Answer::OK);
    {
      std::optional<testsupport::FileSizeLimit> full;
      if (c.room) full.emplace(c.room);
      EXPECT_FALSE(corvane::handOverOrTell(c.path));
    }
    ASSERT_FALSE(prompter.boxes().empty());
    const testsupport::PromptRecord box = prompter.boxes().back();
    EXPECT_EQ(box.title, "Corvane");
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_NE(box.text.find(c.says), std::string::npos) << box.text;
    EXPECT_EQ(readFile(corvane::HandOverFile()), earlier + "\r\n") << "nothing of it is written";
  }
  const size_t told = prompter.boxes().size();
  EXPECT_TRUE(corvane::handOverOrTell(" /music/blank.wav "));
  EXPECT_EQ(prompter.boxes().size(), told) << "a path handed over is not told";
  EXPECT_EQ(corvane::takeHandOver(), (std::vector<std::string>{earlier, " /music/blank.wav "}));
}

// A FIFO under the name of the hand-over file, or of the list kept for the
// next start, in the settings folder holds nothing up: every step that reads
// or writes them returns at once, and a hand-over that cannot go is told with
// what is under the name.
TEST_F(HandOverTest, AFifoUnderTheHandOverFilesNameHoldsNothingUp) {
  const std::string file = corvane::HandOverFile(), kept = appFolder() + "tovrt.kept";
  struct Case {
    const char* step;
    std::string fifo;
    std::function<bool()> done;  // the step's result is what it should be
  } cases[] = {
      {"a hand-over", file,
       [&] {
         prompter.answerBox(Answer::OK);
         return !corvane::handOverOrTell("/music/song.wav") &&
                prompter.boxes().back().text ==
                    "Cannot hand over\r\n/music/song.wav\r\n\r\nCould not write " + file +
                        "\r\n" + file + ": not a regular file";
       }},
      {"the look for waiting lines", file, [] { return !corvane::handOverWaits(); }},
      {"the take", file, [] { return !corvane::takeHandOver(); }},
      {"the lines kept for the next start", kept,
       [] { return corvane::keptForNextStart().empty() && !corvane::takeHandOver(); }},
      {"giving back a killed take", file, [] { return corvane::giveBackHandOvers(), true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    std::filesystem::remove(file);
    std::filesystem::remove(kept);
    ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0);
    bool done = false;
    EXPECT_TRUE(testsupport::returnsWithoutAPeer(c.fifo, [&] { done = c.done(); }));
    EXPECT_TRUE(done);
    EXPECT_TRUE(std::filesystem::is_fifo(c.fifo)) << "it stays where it is";
  }
}

// A list kept for the next start keeps the paths handed over meanwhile after
// its jobs; a job that a line cannot hold is left out and told.
TEST_F(HandOverTest, ASavedListKeepsTheLinesWaitingInTheFile) {
  EXPECT_FALSE(corvane::handOverWaits());
  writeFile(corvane::HandOverFile(), "\r\n");
  EXPECT_FALSE(corvane::handOverWaits()) << "an empty line hands nothing over";
  ASSERT_TRUE(corvane::appendHandOver("/music/c.wav"));
  EXPECT_TRUE(corvane::handOverWaits());

  EXPECT_TRUE(corvane::saveHandOver({"/music/a.wav", "/music/b.wav"}));
  EXPECT_EQ(readFile(corvane::HandOverFile()), "/music/a.wav\r\n/music/b.wav\r\n\r\n/music/c.wav\r\n");
  EXPECT_TRUE(prompter.boxes().empty());

  prompter.answerBox(Answer::OK);
  EXPECT_FALSE(corvane::saveHandOver({"/music/nl\nx.wav", "/music/d.wav"}));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text.rfind("Cannot keep\r\n/music/nl?x.wav\r\nin the list", 0), 0u)
      << prompter.boxes()[0].text;
  EXPECT_EQ(corvane::takeHandOver(), (std::vector<std::string>{"/music/d.wav", "/music/a.wav",
                                                               "/music/b.wav", "", "/music/c.wav"}));
}

// A take that leaves the kept list in the file replaces the file in one
// step: when that cannot be done (a full disk), nothing is taken and every
// line waits as it was, the kept list and what came after it; the next take
// gets what came after it, and the kept list still waits.
TEST_F(HandOverTest, ATakeThatCannotKeepTheKeptListTakesNothing) {
  ASSERT_TRUE(corvane::keepForNextStart({"/music/a.wav", "/music/b.wav"}));
  ASSERT_TRUE(corvane::appendHandOver("/music/c.wav"));
  const std::string waiting = "/music/a.wav\r\n/music/b.wav\r\n/music/c.wav\r\n";
  {
    testsupport::FileSizeLimit full(0);
    EXPECT_EQ(corvane::takeHandOver(), std::nullopt);
  }
  EXPECT_EQ(readFile(corvane::HandOverFile()), waiting);
  EXPECT_EQ(corvane::keptForNextStart(), (std::vector<std::string>{"/music/a.wav", "/music/b.wav"}));
  EXPECT_EQ(corvane::takeHandOver(), std::vector<std::string>{"/music/c.wav"});
  EXPECT_EQ(readFile(corvane::HandOverFile()), "/music/a.wav\r\n/music/b.wav\r\n");
  EXPECT_EQ(corvane::keptForNextStart(), (std::vector<std::string>{"/music/a.wav", "/music/b.wav"}));
  EXPECT_EQ(corvane::takeHandOver(), std::nullopt) << "only the kept list waits";
  EXPECT_TRUE(prompter.boxes().empty());
}

// A list kept for the next start whose note cannot be written is told as not
// saved, and nothing of it waits in the file for the running instance to take
// at once; one whose file cannot be written leaves the note as it was.
TEST_F(HandOverTest, AListWhoseNoteCannotBeWrittenIsNotLeftInTheFile) {
  ASSERT_TRUE(corvane::appendHandOver("/music/c.wav"));
  std::filesystem::create_directory(appFolder() + "tovrt.kept");  // no note can take its place
  prompter.answerBox(Answer::OK);
  EXPECT_FALSE(corvane::keepForNextStart({"/music/a.wav"}));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(readFile(corvane::HandOverFile()), "/music/c.wav\r\n");
  std::filesystem::remove(appFolder() + "tovrt.kept");

  ASSERT_TRUE(corvane::keepForNextStart({"/music/a.wav"}));
  {
    testsupport::FileSizeLimit full(0);
    prompter.answerBox(Answer::OK);
    EXPECT_FALSE(corvane::keepForNextStart({"/music/b.wav"}));
  }
  EXPECT_EQ(corvane::keptForNextStart(), std::vector<std::string>{"/music/a.wav"});
  EXPECT_EQ(readFile(corvane::HandOverFile()), "/music/a.wav\r\n/music/c.wav\r\n");
}

}  // namespace
