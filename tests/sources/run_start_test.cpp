// The Start buttons: the CD panel's ticked tracks or the file panel's work
// list become the main window's jobs, the tag records and the tag editor's
// rows; the early stops; and whole runs started from the dialog.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/cdplayer_ini.h"
#include "platform/cdextract.h"
#include "platform/console.h"
#include "source_fixture.h"
#include "support/encoder_choice.h"
#include "support/fake_windows.h"
#include "support/wav_writer.h"
#include "tagging/id3.h"
#include "tagging/tag_choices.h"
#include "tagging/tag_entries.h"

using namespace corvane;
using platform::Answer;
using testsupport::readFile;
namespace fs = std::filesystem;

// Fixture for the Start buttons on top of SourceTest. The helpers build a disc and tick rows, fill
// the work list, make MP3 files with lame, switch tagging and answer the tag editor. Tests that
// loop over cases call TearDown and then SetUp at the head of each case, so every case starts from
// a fresh dialog, disc and run state.
class StartButtonTest : public SourceTest {
 protected:
  void TearDown() override {
    // The shared tag choices go back to their defaults, so the Action that one test leaves does
    // not carry into the next. Several tests read tagChoices().Action directly.
    tagChoices() = TagChoices{};
    SourceTest::TearDown();
  }

  // The CD panel on a disc of `tracks` one-second tracks, every row unticked,
  // then the rows `rows` ticked as the user ticks them.
  void tickOnDisc(int tracks, const std::vector<int>& rows,
                  const std::vector<std::string>& moreSettings = {}) {
    // Each track is 75 sectors, one second of CD audio. DataTrack::None keeps every row an audio
    // track, and `moreSettings` carries extra settings lines such as "make_pl=1".
    discs({std::vector<int32_t>(static_cast<size_t>(tracks), 75)}, testsupport::DataTrack::None,
          moreSettings);
    openCdPanel();
    // Button 1 clears the ticks (button 0, used elsewhere, ticks every track), so after the loop
    // only `rows` are ticked, in the order they were clicked.
    dialog().cmdChoose_Click(1);
    for (int r : rows) clickCheckBox(r);
  }

  // The work list holding `paths`, in order.
  void workList(const std::vector<std::string>& paths) {
    // Clearing first makes the list hold exactly `paths`. Each item also keeps its path as raw
    // bytes under kPathRole. QString::fromStdString reads the text as UTF-8, so a name whose bytes
    // are not UTF-8 only keeps its exact bytes in that role.
    dialog().lstWaveDo->clear();
    for (const std::string& path : paths) {
      auto* item = new QListWidgetItem(QString::fromStdString(path), dialog().lstWaveDo);
      item->setData(frmSource::kPathRole, QByteArray::fromStdString(path));
    }
  }

  // An MP3 file made by lame from a one-second WAV file, at `rate`.
  std::string makeMp3(const std::string& path, const std::string& rate = "44.1") {
    // The one-second tone is rewritten at the same root path on each call. lame's --resample takes
    // kHz, so "22.05" yields the 22,050 Hz file the rate checks use. The path comes back even when
    // lame fails; the EXPECT then reports lame's output.
    const std::string wav = testsupport::writeToneWav(root() + "tone.wav", 1.0);
    const platform::ConsoleResult r = platform::runAndCapture(
        "lame", {"--quiet", "-b", "64", "--resample", rate, wav, path});
    EXPECT_TRUE(r.succeeded()) << r.output;
    return path;
  }

  // Only title and track vary; Artist "Ann", Album "Blue", Year "2001" and Genre 17 are the values
  // the saved-entries test expects to find again, padded, in cvtag.dat.
  std::string makeTaggedMp3(const std::string& path, const std::string& title, int16_t track) {
    makeMp3(path);
    TrackTag tag;
    tag.Title = title;
    tag.Artist = "Ann";
    tag.Album = "Blue";
    tag.Year = "2001";
    tag.Genre = 17;
    tag.TrackPos = track;
    EXPECT_TRUE(WriteTag(path, tag));
    return path;
  }

  void tagging(bool on) {
    // TagInternally is set true even when `on` is false; `on` only switches the auto-tag box on
    // both panels, 0 for CD and 1 for files.
    settings().TagInternally = true;
    dialog().setAutTag(0, on);
    dialog().setAutTag(1, on);
  }

  void closeEditor(bool cancelRun = false) {
    // Registers the answer to the next modal window. With `cancelRun`, TagCancelled is set before
    // the editor hides, which is how the editor's Cancel Run is played.
    prompter->answerModal([cancelRun](QWidget& editor) {
      if (cancelRun) run().TagCancelled = true;
      editor.hide();
    });
  }
};

// FakeRunSteps records the run's steps instead of ripping, so only the start is checked. Jobs
// carry the panel number first (0 for CD), and the run opens the drive and rips just the first
// job, Track02, with the counter at " > 01 of 02".
TEST_F(StartButtonTest, TickedRowsBecomeJobsAndTheRunStartsWithTheFirstRip) {
  testsupport::FakeRunSteps steps;
  tickOnDisc(6, {2, 5});
  dialog().cmdOK[0]->click();
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_EQ(jobs(), (std::vector<std::string>{"0 E:\\Track02.cda", "0 E:\\Track05.cda"}));
  EXPECT_EQ(shownJobs(), (std::vector<std::string>{"Track02.cda", "Track05.cda"}));
  EXPECT_EQ(run().JobIndex, 0);
  EXPECT_EQ(run().JobCount, 2);
  EXPECT_EQ(window().lbFileTotal->text(), " > 01 of 02");
  EXPECT_EQ(window().lstPath->currentRow(), 0);
  EXPECT_EQ(window().lblTimer->text(), "");
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"OpenCD E:\\", "ripWave E:\\Track02.cda"}));
  EXPECT_TRUE(run().RunBusy);
  EXPECT_FALSE(settings().RipToEncoder);
  EXPECT_TRUE(settings().RipToWaveOnly);
}

TEST_F(StartButtonTest, TitlesAndGenresOfTheTagRecords) {
  struct Case {
    const char* what;
    // An empty vector means no cdplayer.ini entry at all. Row n takes keys[n-1], and an empty or
    // missing title falls back to "TrackNN". For example, in "entry, key 4 empty", row 5 reads the
    // fifth key "" and gets "Track05".
    std::vector<std::optional<std::string>> keys;  // cdplayer.ini titles; none: no entry
    std::string genre;
    bool lookup;
    std::vector<int> rows;
    std::vector<std::string> titles;
    int16_t genreNumber;
    std::string subGenre;
  };
  // Genre results as the cases expect them: "Rock" gives 17 with no SubGenre. A name such as
  // "Polka Metal" or the lookup's "Spacewave" gives 12 and is kept as SubGenre. With nothing
  // known, Genre stays 0 and Artist is empty.
  const std::vector<Case> cases{
      {"entry, key 4 empty", {"One", "Two", "Three", "Four", "", "Six"}, "Rock", false, {1, 5},
       {"One", "Track05"}, 17, ""},
      {"entry with fewer titles", {"One", "Two"}, "Polka Metal", false, {2, 5},
       {"Two", "Track05"}, 12, "Polka Metal"},
      {"lookup of 8 titles", {}, "", true, {3, 10}, {"Net 3", "Track10"}, 12, "Spacewave"},
      {"nothing known", {}, "", false, {2}, {"Track02"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case restarts the fixture by hand, so the fakes declared below belong to this case
    // alone.
    TearDown();
    SetUp();
    testsupport::FakeRunSteps steps;
    testsupport::FakeTagEditor editor;
    testsupport::FakeOnlineLookup online;
    online.found = c.lookup;
    online.result.Artist = "Net Artist";
    online.result.Album = "Net Album";
    online.result.Genre = "Spacewave";
    online.result.Year = "1977";
    // Entry 0 is a blank placeholder, so track n reads "Net n". Only eight titles exist, which is
    // why row 10 in the lookup case falls back to "Track10".
    online.result.Tracks = {""};
    for (int n = 1; n <= 8; ++n) online.result.Tracks.push_back("Net " + std::to_string(n));
    if (!c.keys.empty()) {
      // tickOnDisc below builds the same ten 75-sector tracks, so the entry written here matches
      // the disc that the panel opens.
      discs({std::vector<int32_t>(10, 75)});  // for the disc's ID
      cdPlayerEntry("E:", "Band", "LP", c.keys, c.genre);
    }
    tickOnDisc(10, c.rows, {"auto_freedb=1", "cd_to_mp3=1", "mp_to_tag=1"});
    tagging(true);
    closeEditor();
    dialog().cmdOK[0]->click();

    const std::vector<TrackTag>& tags = tables().trackTags;
    ASSERT_EQ(tags.size(), c.rows.size());
    std::vector<testsupport::FakeTagEditor::FileRow> files;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      // Track numbers below 10 are zero-padded: row 2 gives "Track02.cda", row 10 gives
      // "Track10.cda". Records follow the ticked order, and TrackPos equals the row.
      const std::string name = "Track" + std::string(c.rows[i] < 10 ? "0" : "") +
                               std::to_string(c.rows[i]) + ".cda";
      files.push_back({name, c.rows[i]});
      EXPECT_EQ(tags[i].FileName, name);
      EXPECT_EQ(tags[i].Title, c.titles[i]);
      EXPECT_EQ(tags[i].TrackPos, c.rows[i]);
      if (c.genreNumber) {
        EXPECT_EQ(tags[i].Genre, c.genreNumber);
        EXPECT_EQ(tags[i].SubGenre, c.subGenre);
        EXPECT_EQ(tags[i].Artist, c.lookup ? "Net Artist" : "Band");
        EXPECT_EQ(tags[i].Album, c.lookup ? "Net Album" : "LP");
      } else {
        EXPECT_EQ(tags[i].Artist, "");
      }
    }
    EXPECT_EQ(editor.files, files);
    EXPECT_EQ(editor.titles, c.titles);
    // Two steps, opening the drive and the first rip, show the run started once the editor closed.
    EXPECT_EQ(steps.calls.size(), 2u);
  }
}

TEST_F(StartButtonTest, TagActionFollowsTheRipTargetAndWhatIsKnownOfTheDisc) {
  struct Case {
    // The expected Action by case: row 0 always gives 1; row 1 gives 2 when the disc was found or
    // a lookup of it is valid, and 0 when neither holds.
    int ripToEncoderRow;
    bool found, looked;
    int action;
  };
  for (const Case& c : {Case{0, true, true, 1}, Case{0, false, false, 1}, Case{1, true, false, 2},
                        Case{1, false, true, 2}, Case{1, false, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.ripToEncoderRow) + std::to_string(c.found) + std::to_string(c.looked));
    TearDown();
    SetUp();
    testsupport::FakeRunSteps steps;
    testsupport::FakeTagEditor editor;
    tickOnDisc(3, {1});
    tagging(true);
    dialog().selectRipToEncRow(c.ripToEncoderRow);
    disc().CDFound = c.found;
    lookup().FreedbValid = c.looked;
    // The lookup's CdId is set to the current disc's ID, so FreedbValid speaks for the disc that
    // is listed rather than for another one.
    lookup().freedbInfo.CdId = disc().CurrentCDID;  // a lookup of the disc listed
    closeEditor();
    dialog().cmdOK[0]->click();
    EXPECT_EQ(editor.action, c.action);
    EXPECT_EQ(static_cast<int>(tagChoices().Action), c.action);
    EXPECT_EQ(editor.destFolder, out);
    EXPECT_EQ(steps.calls.size(), 2u);
  }
}

// No FakeTagEditor exists here, so no editor runs: Action stays 0, the record keeps its default
// title "Track03", and the rip starts at once.
TEST_F(StartButtonTest, WithoutATagEditorTheRunStartsWithTheRecordsAsFilled) {
  testsupport::FakeRunSteps steps;
  tickOnDisc(3, {3}, {"cd_to_mp3=1"});
  tagging(true);
  dialog().cmdOK[0]->click();
  EXPECT_EQ(static_cast<int>(tagChoices().Action), 0);
  ASSERT_EQ(tables().trackTags.size(), 1u);
  EXPECT_EQ(tables().trackTags[0].Title, "Track03");
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"OpenCD E:\\", "ripWave E:\\Track03.cda"}));
}

TEST_F(StartButtonTest, PlayListNames) {
  struct Case {
    int ripToEncoderRow;
    // Typed names gain ".m3u" unless they already end in lowercase ".m3u", so "mix.M3U" becomes
    // "mix.M3U.m3u". An empty answer, a cancelled save, leaves the path empty. Row 0 never asks
    // and keeps "kept.m3u".
    std::optional<std::string> typed;  // none: not asked
    std::string playList;
  };
  for (const Case& c : {Case{1, "mix", "mix.m3u"}, Case{1, "mix.M3U", "mix.M3U.m3u"},
                        Case{1, "/music/a.m3u", "/music/a.m3u"}, Case{1, "", ""},
                        Case{0, std::nullopt, "kept.m3u"}}) {
    SCOPED_TRACE(c.playList);
    TearDown();
    SetUp();
    testsupport::FakeRunSteps steps;
    discs({{75, 75}}, testsupport::DataTrack::None, {"make_pl=1"});
    cdPlayerEntry("E:", "AC/DC", "Live", {"A", "B"});
    openCdPanel();
    settings().BadCharReplacement = "-";
    dialog().selectRipToEncRow(c.ripToEncoderRow);
    run().PlayListPath = "kept.m3u";
    if (c.typed) prompter->answerSave(*c.typed);
    dialog().cmdOK[0]->click();
    EXPECT_EQ(run().PlayListPath, c.playList);
    if (c.typed) {
      const testsupport::PromptRecord& save = prompter->records().back();
      EXPECT_EQ(save.kind, "save");
      EXPECT_EQ(save.title, "Create Name for PlayList (m3u) File");
      // The proposal is recorded as folder, a bar, then name. The "/" in "AC/DC" is replaced by
      // BadCharReplacement, giving "AC-DC.m3u".
      EXPECT_EQ(save.initial, out + "|AC-DC.m3u");
    }
    EXPECT_EQ(steps.calls.size(), 2u);  // a cancelled name still starts the run
  }
}

// The play list is proposed under the name of the disc the run rips: with
// E:'s disc known and F:'s not, choosing F: keeps E:'s Artist and Album
// lines, and a rip of F: proposes the generic name, not E:'s.
TEST_F(StartButtonTest, ThePlayListIsNamedAfterTheDiscTheRunRips) {
  struct Case {
    // Row 0 of cmbCDlist is E: and row 1 is F:. In the case {1, 0}, choosing F: and then E: again
    // must bring back E:'s name.
    std::vector<int> chosen;  // the rows of cmbCDlist chosen after E:'s, in order
    std::string proposed;
    std::string ripped;
  } cases[] = {
      {{}, "KnownE.m3u", "E:\\"},
      {{1}, "playlist.m3u", "F:\\"},
      {{1, 0}, "KnownE.m3u", "E:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed + " for " + c.ripped);
    TearDown();
    SetUp();
    testsupport::FakeRunSteps steps;
    discs({{75, 75}, {90, 60}}, testsupport::DataTrack::None, {"make_pl=1"});
    cdPlayerEntry("E:", "KnownE", "AlbumE", {"A", "B"});
    openCdPanel();
    dialog().selectRipToEncRow(1);
    ASSERT_EQ(dialog().cmbCDlist->currentText().toStdString(), "E:");
    for (int row : c.chosen) dialog().selectCdDrive(row);
    EXPECT_EQ(dialog().lblInfo[0]->text().toStdString(), "KnownE") << "the lines are kept";
    dialog().cmdChoose_Click(0);
    // An empty answer cancels the name, so only the proposed initial name and the first step are
    // checked.
    prompter->answerSave("");
    dialog().cmdOK[0]->click();
    ASSERT_FALSE(prompter->records().empty());
    const testsupport::PromptRecord& save = prompter->records().back();
    EXPECT_EQ(save.kind, "save");
    EXPECT_EQ(save.initial, out + "|" + c.proposed);
    ASSERT_FALSE(steps.calls.empty());
    // The first recorded step names the drive the run opens, which must be the drive chosen last.
    EXPECT_EQ(steps.calls[0], "OpenCD " + c.ripped);
  }
}

TEST_F(StartButtonTest, EarlyStopsSayWhyClearRunBusyAndStartNothing) {
  struct Case {
    const char* what;
    std::string box;
    bool encoderDialog;
  };
  // Each case sets up a single failing condition. Every stop must show an exclamation box, clear
  // RunBusy (asserted true before the click), start no step and hide the dialog. The cases marked
  // `encoderDialog` also open the encoder setup window, which is recorded as "frmEncSet2".
  const std::string noWav = "You need to shift files to the list to the right to Encode";
  for (const Case& c :
       {Case{"encoder not set", "Encoder is not set, you must set Encoder type and options first",
             true},
        Case{"no row ticked", "No Tracks Selected to Rip", false},
        Case{"empty work list", noWav, false},
        Case{"no file accepted", "No Files Selected to Encode to MP3", false},
        Case{"MP3 at another rate than the codec's",
             "The sample rate of the MP3 file does not match the ACM Encoder input rate\r\n"
             "MP3 File sample rate is 22,050 Hz\r\n"
             "Encoder set for 44,100 Hz\r\n\r\n"
             "Set ACM encoder to the same sample rate as the Decoded file\r\n"
             "if one is listed for the sample rate of the file.\r\n\r\n"
             "Using L.A.M.E. need not set input sample rate.",
             true}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    testsupport::FakeRunSteps steps;
    testsupport::FakeSettingsDialogs dialogs;
    const std::string what = c.what;
    // Only the "no row ticked" case leaves the CD panel empty; the other cases tick row 1, so
    // their own condition is what stops the run.
    tickOnDisc(3, what == "no row ticked" ? std::vector<int>{} : std::vector<int>{1});
    int panel = 0;
    if (what == "encoder not set") {
      // An empty encoder display text together with row 1 of the rip-target list is what triggers
      // "Encoder is not set".
      encoder().EncoderDisplayText.clear();
      dialog().selectRipToEncRow(1);
    } else if (what == "no file accepted") {
      panel = 1;
      // Neither path exists, so the list is not empty but no file is accepted.
      workList({root() + "gone.wav", root() + "gone.mp3"});
    } else if (what == "empty work list") {
      panel = 1;
    } else if (what.starts_with("MP3")) {
      panel = 1;
      EncoderState& e = encoder();
      e.UseExeEncoder = false;
      e.AcmCodecPresent = true;
      e.AcmLowRatesOnly = true;
      e.AcmInputRate = "44,100";
      // The ACM encoder's input is 44,100 Hz; the WAV comes first and the 22,050 Hz MP3 second.
      // The box names both rates with thousands commas.
      workList({testsupport::writeToneWav(root() + "a.wav"), makeMp3(root() + "b.mp3", "22.05")});
    }
    prompter->answerBox(Answer::OK);
    // The encoder setup window is answered by hiding it, so the stop can finish.
    if (c.encoderDialog) prompter->answerModal([](QWidget& w) { w.hide(); });
    ASSERT_TRUE(run().RunBusy);
    dialog().cmdOK_Click(panel);
    ASSERT_FALSE(prompter->boxes().empty());
    EXPECT_EQ(prompter->boxes().back().text, c.box);
    EXPECT_EQ(prompter->boxes().back().icon, platform::Icon::Exclamation);
    if (c.encoderDialog) {
      EXPECT_EQ(prompter->records().back().text, "frmEncSet2");
    }
    EXPECT_FALSE(run().RunBusy);
    EXPECT_TRUE(steps.calls.empty());
    EXPECT_FALSE(dialog().isVisible());
  }
}

TEST_F(StartButtonTest, CancelRunInTheTagEditorStartsNothing) {
  testsupport::FakeRunSteps steps;
  testsupport::FakeTagEditor editor;
  // closeEditor(true) plays the editor's Cancel Run, so the ticked rows never reach a rip step.
  tickOnDisc(3, {1, 2});
  tagging(true);
  closeEditor(true);
  dialog().cmdOK[0]->click();
  EXPECT_TRUE(steps.calls.empty());
  EXPECT_TRUE(run().RunBusy);  // the editor's Cancel Run clears it
}

TEST_F(StartButtonTest, WithMp3FromLameTheCodecsInputRateDoesNotMatter) {
  testsupport::FakeRunSteps steps;
  // A one-track disc with nothing ticked only opens the dialog; the run comes from the file panel.
  tickOnDisc(1, {});
  EncoderState& e = encoder();
  e.AcmCodecPresent = true;
  e.AcmLowRatesOnly = true;
  e.AcmInputRate = "44,100";
  // Because lame is the encoder, the ACM rate of 44,100 Hz is not checked against the 22,050 Hz
  // file, and the MP3 goes straight to EncWave.
  ASSERT_TRUE(e.UseExeEncoder);
  const std::string mp3 = makeMp3(root() + "low.mp3", "22.05");
  workList({mp3});
  dialog().cmdOK_Click(1);
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + mp3}));
}

TEST_F(StartButtonTest, FilesBecomeJobsMissingAndInvalidMp3SkippedSilently) {
  testsupport::FakeRunSteps steps;
  testsupport::FakeTagEditor editor;
  tickOnDisc(1, {});
  const std::string a = testsupport::writeToneWav(root() + "a.wav");
  const std::string upper = makeTaggedMp3(root() + "b.MP3", "Bee", 2);
  const std::string garbage = root() + "c.mp3";
  testsupport::writeFile(garbage, std::string(4000, 'x'));
  const std::string garbageUpper = root() + "d.Mp3";
  testsupport::writeFile(garbageUpper, std::string(4000, 'y'));
  const std::string e = testsupport::writeToneWav(root() + "e.wav");
  // Six entries: a missing WAV, two MP3 files of 4000 filler bytes, and three real sources. Only
  // a.wav, b.MP3 and e.wav become jobs, and no box appears.
  workList({a, root() + "gone.wav", upper, garbage, garbageUpper, e});
  tagging(true);
  closeEditor();
  dialog().toglFrames(1);
  dialog().cmdOK[1]->click();
  EXPECT_EQ(jobs(), (std::vector<std::string>{"1 " + a, "1 " + upper, "1 " + e}));
  EXPECT_EQ(shownJobs(), (std::vector<std::string>{"a.wav", "b.MP3", "e.wav"}));
  // a.wav and e.wav get 0 and 5, their places in the six-entry list counted from 0. For b.MP3 the
  // 2 is both its place and its tag's track.
  EXPECT_EQ(editor.files, (std::vector<testsupport::FakeTagEditor::FileRow>{
                              {"a.wav", 0}, {"b.MP3", 2}, {"e.wav", 5}}));
  // Titles are the file names without their extensions, so b.MP3 becomes "b", not its tag's "Bee".
  EXPECT_EQ(editor.titles, (std::vector<std::string>{"a", "b", "e"}));
  EXPECT_EQ(editor.action, 0);
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"EncWave " + a}));
  EXPECT_EQ(window().lbFileTotal->text(), " > 01 of 03");
  EXPECT_EQ(app().SourceFolder, dialog().fileFolder());
  EXPECT_FALSE(run().RippedFromCD);
  EXPECT_TRUE(disc().CurrentCDID.empty());
  EXPECT_TRUE(prompter->boxes().empty());
}

// A name that is not UTF-8 titles its record as the name shows: the title is
// text, whatever bytes the name has.
TEST_F(StartButtonTest, AFileNameThatIsNotUtf8GivesTheTitleItShows) {
  testsupport::FakeRunSteps steps;
  testsupport::FakeTagEditor editor;
  tickOnDisc(1, {});
  // FileName keeps the raw bytes of the name, while Title, and the editor's title, are a different
  // byte string that is valid UTF-8.
  const std::string file = testsupport::writeToneWav(root() + "\xE9t\xE9.wav");
  workList({file});
  tagging(true);
  closeEditor();
  dialog().toglFrames(1);
  dialog().cmdOK[1]->click();
  ASSERT_EQ(tables().trackTags.size(), 1u);
  EXPECT_EQ(tables().trackTags[0].FileName, "\xE9t\xE9.wav");
  EXPECT_EQ(tables().trackTags[0].Title, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(editor.titles, std::vector<std::string>{"\xC3\xA9t\xC3\xA9"});
}

TEST_F(StartButtonTest, SavedTagEntriesAreTheMp3FilesOwnTagsWhenEverySourceIsMp3) {
  tickOnDisc(1, {});
  const std::string first = makeTaggedMp3(root() + "one.mp3", "First", 1);
  const std::string second = makeTaggedMp3(root() + "two.MP3", "Second", 2);
  const std::string wav = testsupport::writeToneWav(root() + "three.wav");
  // The entries file is rewritten only when every source is an MP3. A WAV anywhere in the list,
  // first or second, leaves it as it was.
  const std::string entries = appFolder() + "cvtag.dat";
  struct Case {
    std::vector<std::string> sources;
    bool rewritten;
  };
  for (const Case& c : {Case{{first, second}, true}, Case{{first, wav}, false},
                        Case{{wav, second}, false}}) {
    testsupport::FakeRunSteps steps;
    // The file is reset to the same old line before each case, so finding it unchanged proves
    // nothing was written.
    testsupport::writeFile(entries, "old%entries%\r\n");
    workList(c.sources);
    tagging(true);
    dialog().cmdOK_Click(1);
    // The fields as the tag holds them, padded to their widths.
    auto field = [](const std::string& text, size_t width) {
      // Each field is padded with spaces to its width and ends with "%": "Blue" at width 30
      // becomes "Blue" and 26 spaces, then "%".
      return text + std::string(width - text.size(), ' ') + "%";
    };
    auto line = [&](const std::string& title, const std::string& track) {
      // Field order: album, artist, an empty field (the "%%" between artist and genre), genre 17,
      // a 20-wide blank field, the title, the unpadded track number, then the year.
      return field("Blue", 30) + field("Ann", 30) + "%17%" + field("", 20) + field(title, 30) +
             track + "%2001%\r\n";
    };
    if (c.rewritten)
      EXPECT_EQ(readFile(entries), line("First", "1") + line("Second", "2"));
    else
      EXPECT_EQ(readFile(entries), "old%entries%\r\n");
    EXPECT_EQ(steps.calls.size(), 1u);
    // The run this case started is ended before the next case presses Start again.
    endRun();
  }
}

TEST_F(StartButtonTest, DeleteWaveQuestion) {
  tickOnDisc(1, {});
  const std::string a = testsupport::writeToneWav(root() + "a.wav");
  // Answering No keeps Delete Wave ticked, while Yes de-selects it. Either way the run starts with
  // one step.
  for (Answer answer : {Answer::No, Answer::Yes}) {
    testsupport::FakeRunSteps steps;
    workList({a});
    dialog().chkDelWave->setChecked(true);
    prompter->tryClosingQuestions();  // the real question
    prompter->answerBox(answer);
    dialog().cmdOK_Click(1);
    // The question box may close only through the answer given, not through the attempts to close
    // it.
    EXPECT_TRUE(prompter->closedOnlyByAnAnswer());
    const testsupport::PromptRecord box = prompter->boxes().back();
    EXPECT_EQ(box.title, "Delete Wave Warning");
    EXPECT_EQ(box.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(box.text,
              "Delete Wave is selected\r\n\r\n"
              "This means the source file be it Wave or MP3 file you are\r\n"
              "encoding from will be Deleted at completion of encoding\r\n\r\n"
              "Do you want to to de-select the Delete Wave function ?");
    EXPECT_EQ(dialog().chkDelWave->isChecked(), answer == Answer::No);
    EXPECT_EQ(steps.calls.size(), 1u);
    endRun();
  }
}

// The dialog opened on a disc of two audio tracks and a data track, listed in
// cdplayer.ini: both audio tracks ticked by the user, Start, and the run of
// the real engine rips them into the output folder.
TEST_F(StartButtonTest, TwoAudioTracksOfAMixedDiscAreRippedToWaveFiles) {
  // Tracks of two, three and four seconds. The last one is the data track, so its row reads "Track
  // 03 is Not Audio" and ticking rows 1 and 2 takes only the audio.
  const std::vector<int32_t> sectors{150, 225, 300};
  discs({sectors}, testsupport::DataTrack::Last);
  cdPlayerEntry("E:", "The Band", "The Album", {"Opening", "Closing", "Data"});
  openCdPanel();
  EXPECT_EQ(column(1), (std::vector<std::string>{"Opening", "Closing", "Track 03 is Not Audio"}));
  dialog().cmdChoose[1]->click();
  clickCheckBox(1);
  clickCheckBox(2);
  ASSERT_EQ(ticked(), (std::vector<int>{1, 2}));
  dialog().cmdOK[0]->click();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(testsupport::filesIn(out), (std::vector<std::string>{"Track01.wav", "Track02.wav"}));
  for (int t = 1; t <= 2; ++t) {
    // Each file must be the CD WAV header for n sectors of kSectorBytes, followed by that track's
    // audio bytes.
    const int32_t n = sectors[static_cast<size_t>(t - 1)];
    EXPECT_EQ(readFile(out + "Track0" + std::to_string(t) + ".wav"),
              platform::CdWavHeader(static_cast<uint32_t>(n * testsupport::kSectorBytes)) +
                  testsupport::AudioBytes(t, n))
        << "track " << t;
  }
  EXPECT_FALSE(run().RunBusy);
  EXPECT_TRUE(window().mnuRip->isEnabled());
}

TEST_F(StartButtonTest, RowsTwoAndFiveRippedByTheEngine) {
  // No FakeRunSteps here, so the real engine rips, and only the ticked tracks 2 and 5 appear in
  // the output folder.
  tickOnDisc(6, {2, 5});
  dialog().cmdOK[0]->click();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(testsupport::filesIn(out), (std::vector<std::string>{"Track02.wav", "Track05.wav"}));
  EXPECT_EQ(readFile(out + "Track05.wav"),
            platform::CdWavHeader(75 * testsupport::kSectorBytes) + testsupport::AudioBytes(5, 75));
}

TEST_F(StartButtonTest, TwoWaveFilesFromTheFilePanelAreEncodedWithLame) {
  discs({{75}});
  const std::string folder = root() + "my songs/";
  fs::create_directories(folder);
  testsupport::writeToneWav(folder + "one.wav");
  testsupport::writeToneWav(folder + "Two.WAV");
  // notes.txt is left out of the file list, while "Two.WAV" with its uppercase extension is
  // listed, which makes the count 2.
  testsupport::writeFile(folder + "notes.txt", "x");
  window().mnuEnc->trigger();
  dialog().showFilesAt(folder);
  ASSERT_EQ(dialog().FileWav->count(), 2);
  dialog().FileWav->selectAll();
  dialog().FileWav->setCurrentRow(0, QItemSelectionModel::Select);
  dialog().cmdAddWave[0]->click();
  ASSERT_EQ(dialog().workList(), (std::vector<std::string>{folder + "one.wav", folder + "Two.WAV"}));
  // lame is set as the encoder before Start. After the run, each WAV has its MP3 in the output
  // folder and the sources are not deleted.
  testsupport::useConsoleEncoder(false, "-b 64");
  dialog().cmdOK[1]->click();
  ASSERT_TRUE(runFinished());
  EXPECT_EQ(testsupport::filesIn(out), (std::vector<std::string>{"Two.mp3", "one.mp3"}));
  EXPECT_TRUE(fs::exists(folder + "one.wav"));  // the sources stay
}
