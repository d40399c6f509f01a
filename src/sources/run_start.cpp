// The Start buttons of the source dialog: the user's choices become the main
// window's job list, the tag records and the tag editor's rows, and the run
// starts with its first job (a rip for CD tracks, an encode for files). The
// engine goes on with the other jobs from the event loop.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "common/helpers.h"
#include "common/shell.h"
#include "common/state.h"
#include "engine/frmEncoder.h"
#include "engine/intake.h"
#include "engine/rest.h"
#include "engine/run_rules.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "platform/path_text.h"
#include "platform/prompter.h"
#include "sources/frmSource.h"
#include "sources/track_texts.h"
#include "tagging/id3.h"
#include "tagging/mp3info.h"
#include "tagging/naming.h"
#include "tagging/tag_entries.h"

namespace corvane {
namespace {

bool taggingOn() { return settings().TagInternally && settings().TagFiles; }

// A stop before anything has started: neither the dialog nor a run is active
// any more.
void stopEarly(const std::string& text) {
  platform::prompter().messageBox(text, kMainCaption, platform::Icon::Exclamation,
                                  platform::Buttons::OK);
  run().RunBusy = false;
}

// The tag record of the job added last: record 0 first, then one more per
// job.
TrackTag& nextRecord(class frmEncoder& window) {
  std::vector<TrackTag>& tags = tables().trackTags;
  if (!tags.front().FileName.empty()) tags.emplace_back();
  window.setJobRecord(0, window.cmbPath[0]->count() - 1, static_cast<int>(tags.size()) - 1);
  return tags.back();
}

// Asks where the run's play list goes, proposing `proposed` in the output
// folder. A name typed without ".m3u" gets it; a cancelled dialog leaves no
// play list.
void askPlayList(const std::string& proposed) {
  std::string& path = run().PlayListPath;
  path.clear();
  std::string chosen = ShowSaveDialog("PlayList File (*.m3u)|*.m3u",
                                      "Create Name for PlayList (m3u) File",
                                      settings().OutputFolder, proposed);
  if (chosen.empty()) return;
  if (chosen.size() < 4 || chosen.compare(chosen.size() - 4, 4, ".m3u") != 0) chosen += ".m3u";
  path = chosen;
}

// The name proposed for the play list of a rip: the artist of the disc the
// run rips, as its tags take it (from cdplayer.ini, else from the lookup),
// or the generic name when that disc is unknown. The Artist line may still
// show a disc scanned before, in another drive.
std::string proposedPlayList() {
  const DiscState& d = disc();
  const std::vector<CDEntry>& entries = tables().cdEntries;
  std::string artist;
  if (d.CDFound && d.CDEntryIndex >= 0 && static_cast<size_t>(d.CDEntryIndex) < entries.size())
    artist = entries[static_cast<size_t>(d.CDEntryIndex)].Artist;
  else if (const FreedbInfo* looked = LookedUpTitles(d.CurrentCDID))
    artist = looked->Artist;
  return artist.empty() ? "playlist.m3u" : ReplaceBadChars(artist) + ".m3u";
}

void addJob(class frmEncoder& window, const std::string& source, const std::string& shown,
            int kind) {
  window.addJob(0, source, kind);
  window.lstPath->addItem(platform::shownPathText(shown));
}

// Starts the run with the first job of the list, filled by now: the user
// starts work again.
void startRun(class frmEncoder& window) {
  if (!runSteps()) {
    run().RunBusy = false;
    return;
  }
  if (settings().ShowOutputFolder) OpenExplorer(Trimmed(settings().OutputFolder));
  window.beginRun(frmEncoder::RunStart::ByUser);
}

}  // namespace

void frmSource::cmdOK_Click(int index) {
  // A run starts only when nothing else is under way: a recording goes on
  // behind either panel and writes into the same folders.
  if (!rest().mayRunStartFromSourceDialog()) {
    if (rest().busy(Rest::Work::Recording))
      platform::prompter().messageBox(
          "A recording is under way.\r\nStop it before you press Start.", kMainCaption,
          platform::Icon::Exclamation, platform::Buttons::OK);
    else if (scanLookingUp_)
      platform::prompter().messageBox(
          "The CD is being looked up online.\r\nPress Start again when the lookup has ended.",
          kMainCaption, platform::Icon::Information, platform::Buttons::OK);
    return;
  }
  // Building the run is work from here on, so that nothing else starts
  // while its boxes and the tag editor wait for the user.
  const Rest::Hold building(Rest::Work::Pass);
  hide();
  tables().trackTags.assign(1, TrackTag{});
  run().RunCancelled = false;
  class frmEncoder& window = frmEncoder();
  Settings& s = settings();
  TagEditor* editor = tagEditor();
  const bool tagging = taggingOn();

  if (index == 0) {
    s.RipToEncoder = cmbRipToEnc->currentIndex() == 1;
    s.RipToWaveOnly = !s.RipToEncoder;
    if (s.RipToEncoder && encoder().EncoderDisplayText.empty()) {
      stopEarly("Encoder is not set, you must set Encoder type and options first");
      ShowEncoderSettings();
      return;
    }
    if (disc().CDPlaying) cmdCDPlay_Click(1);
    window.cmbPath[0]->clear();
    window.lstPath->clear();
    if (editor) editor->clearFileLists();
    const std::string root = cmbCDlist->currentText().toStdString() + "\\";
    for (int n = 1; n <= ListView1->topLevelItemCount(); ++n) {
      if (ListView1->topLevelItem(n - 1)->checkState(0) != Qt::Checked) continue;
      const std::string name = "Track" + TwoDigits(n) + ".cda";
      addJob(window, root + name, name, kJobCdTrack);
      if (!tagging) continue;
      TrackTag& tag = nextRecord(window);
      tag.FileName = name;
      if (editor) editor->addFile(name, n);
      tag.TrackPos = static_cast<int16_t>(n);
      fillDiscFields(tag, static_cast<size_t>(n - 1), name);
    }
    if (window.cmbPath[0]->count() == 0) {
      stopEarly("No Tracks Selected to Rip");
      return;
    }
    window.lblTimer->setText("");
    if (s.MakePlayList && !s.RipToWaveOnly)
      askPlayList(proposedPlayList());
    if (tagging) {
      const bool described = disc().CDFound || LookedUpTitles(disc().CurrentCDID);
      prepareTagEditor(!s.RipToEncoder ? 1 : described ? 2 : 0);
      if (run().TagCancelled) return;  // the editor's Cancel Run has ended it
    }
    startRun(window);
    return;
  }

  run().RippedFromCD = false;
  std::vector<TrackTag> savedTags;
  const std::vector<std::string> paths = workList();
  if (paths.empty()) {
    stopEarly("You need to shift files to the list to the right to Encode");
    return;
  }
  app().SourceFolder = folder_;
  s.RipToWaveOnly = false;
  disc().CurrentCDID.clear();
  window.cmbPath[0]->clear();
  window.lstPath->clear();
  if (editor) editor->clearFileLists();
  window.lblTimer->setText("");
  if (chkDelWave->isChecked() &&
      platform::prompter().messageBox(
          "Delete Wave is selected\r\n\r\n"
          "This means the source file be it Wave or MP3 file you are\r\n"
          "encoding from will be Deleted at completion of encoding\r\n\r\n"
          "Do you want to to de-select the Delete Wave function ?",
          "Delete Wave Warning", platform::Icon::Question,
          platform::Buttons::YesNo) == platform::Answer::Yes)
    chkDelWave->setChecked(false);

  // cvtag.dat takes the sources' own tags only when every source is an MP3 file.
  bool allMp3 = true;
  const EncoderState& e = encoder();
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (!FileExists(path)) continue;
    const std::string name = GetFileName(path);
    if (endsWithNoCase(path, ".mp3")) {
      Mp3State& m = mp3();
      m.Mp3Valid = false;
      m.Mp3BadLayerII = false;
      GetMP3Info(path);
      if (!m.Mp3Valid || m.Mp3BadLayerII) continue;
      // Only the codec takes its input at one rate; lame takes any.
      if (!e.UseExeEncoder && e.AcmLowRatesOnly &&
          m.Mp3SampleRateText.find(e.AcmInputRate) == std::string::npos) {
        stopEarly("The sample rate of the MP3 file does not match the ACM Encoder input rate\r\n"
                  "MP3 File sample rate is " + m.Mp3SampleRateText + "\r\n"
                  "Encoder set for " + e.AcmInputRate + " Hz\r\n\r\n"
                  "Set ACM encoder to the same sample rate as the Decoded file\r\n"
                  "if one is listed for the sample rate of the file.\r\n\r\n"
                  "Using L.A.M.E. need not set input sample rate.");
        ShowEncoderSettings();
        return;
      }
      addJob(window, path, name, kJobFile);
      if (tagging) {
        ClearId3Tag();
        ReadID3v1Tag(path);
        savedTags.push_back(tables().id3Tag);
        ClearId3Tag();
      }
    } else {
      allMp3 = false;
      addJob(window, path, name, kJobFile);
    }
    if (tagging) fillFileFields(nextRecord(window), name, static_cast<int>(i));
  }
  if (tagging && allMp3 && !savedTags.empty()) SaveTagEntries(savedTags);
  if (s.MakePlayList) askPlayList("playlist.m3u");
  if (tagging) {
    s.RipToWaveOnly = false;
    prepareTagEditor(0);
    if (run().TagCancelled) return;
  }
  if (window.cmbPath[0]->count() == 0) {
    stopEarly("No Files Selected to Encode to MP3");
    return;
  }
  startRun(window);
}

}  // namespace corvane
