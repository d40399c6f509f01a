// The main window's reading of corvane.ini at start and its writing back of
// the keys it owns at close.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/helpers.h"
#include "common/settings.h"
#include "common/shell.h"
#include "engine/frmEncoder.h"
#include "engine/services.h"
#include "engine/settings_values.h"
#include "platform/atomic_file.h"
#include "platform/fileio.h"
#include "platform/launcher.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"

namespace corvane {
namespace {

// Window positions are stored in twips: 1/1440 inch, 15 to a pixel of 96 dpi.
constexpr int kTwipsPerPixel = 15;

std::string readOption(const char* key) {
  return ReadIniValue("options", key, app().SettingsFile);
}

// A key of "options" that holds a path, as the bytes written.
std::string readOptionPath(const char* key) {
  return ReadIniPath("options", key, app().SettingsFile);
}

bool optionOn(const char* key) { return flagOn(readOption(key)); }

void writeOption(const char* key, const std::string& value) {
  WriteIniValue("options", key, value, app().SettingsFile);
}

}  // namespace

void frmEncoder::loadSettings() {
  Settings& s = settings();
  EncoderState& e = encoder();
  const AppState& a = app();
  SourceDialog* source = sourceDialog();

  const std::string mixer = readOptionPath("mixer");
  if (!mixer.empty()) {
    s.MixerCommand = mixer;
  } else if (!SndVolExists()) {
    s.MixerCommand.clear();
    if (RecordSettingsDialog* recordSettings = recordSettingsDialog())
      recordSettings->setRecordMixerEnabled(false);
  } else {
    s.MixerCommand = kSystemMixer;
  }

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize room = screen->geometry().size() - frameGeometry().size();
    QPoint at = pos();
    // A negative stored position leaves the window where the layout put it.
    const int storedTop = numericValue(readOption("open_top"));
    const int top = storedTop / kTwipsPerPixel;
    if (storedTop >= 0 && room.height() > top) at.setY(top);
    const int storedLeft = numericValue(readOption("open_left"));
    const int left = storedLeft / kTwipsPerPixel;
    if (storedLeft >= 0 && room.width() > left)
      at.setX(left);
    else if (room.width() < left)
      at.setX(room.width());
    move(at);
  }

  e.LameExePresent = !platform::ProgramPath("lame").empty();
  e.OggExePresent = !platform::ProgramPath("oggenc").empty();

  e.EncoderKind = numericValue(readOption("enc_type"));
  switch (e.EncoderKind) {
    case 1:
    case 2: {
      // The console encoders: 1 is LAME, 2 is Ogg Vorbis.
      const bool ogg = e.EncoderKind == 2;
      e.UseExeEncoder = true;
      e.OutputExt = ogg ? ".ogg" : ".mp3";
      e.IsOggEncoder = ogg;
      e.EncoderExe = ogg ? "oggenc" : "lame";
      std::string& options = ogg ? e.OggOptions : e.LameOptions;
      options = Trimmed(ReadIniValue(ogg ? "ogg_exe_options" : "lame_exe_options",
                                     "options_command", a.SettingsFile));
      e.EncoderOptions = options;
      break;
    }
    case 3: {
      auto acm = [&](const char* key) { return ReadIniValue("acm_options", key, a.SettingsFile); };
      e.AcmCodecPresent = true;
      e.UseExeEncoder = false;
      e.OutputExt = ".mp3";
      e.AcmDriverIndex = numericValue(acm("codec"));
      if (e.AcmDriverIndex == 0) e.AcmDriverIndex = 1;
      e.AcmFormatTagIndex = numericValue(acm("type"));
      if (e.AcmFormatTagIndex == 0) e.AcmFormatTagIndex = 2;
      e.AcmFormatIndex = numericValue(acm("rate"));
      if (e.AcmFormatIndex <= 0) e.AcmFormatIndex = 1;
      e.AcmLowRatesOnly = numericValue(acm("is_PRO")) == 0;
      e.OutputExt = numericValue(acm("wav_ext")) == 0 ? ".mp3" : ".wav";
      e.AcmInputRate = acm("enc_in");
      break;
    }
    default:
      break;
  }

  const std::string display = readOption("enc_disp");
  if (!display.empty()) {
    e.EncoderDisplayText = display;
    lblCurrEnc->setText(QString::fromStdString(display));
  } else {
    // No encoder chosen yet: the page on getting the encoders, then the
    // encoder settings dialog.
    if (!e.LameExePresent) {
      const std::string page = platform::ShippedFile("enclink.htm");
      if (!page.empty()) platform::openDocument(page);
    }
    ShowEncoderSettings();
  }

  if (RunSteps* steps = runSteps()) e.PcmConverterFound = steps->findPcmConverter();

  s.CDPolling = flagOn(ReadIniValue("devices", "polling", a.SettingsFile));

  s.RipToEncoder = optionOn("cd_to_mp3");
  s.RipToWaveOnly = !s.RipToEncoder;

  if (source) source->setDeleteWaveState(numericValue(readOption("delete_wav")));

  s.TagFiles = optionOn("mp_to_tag");
  if (source) source->setAutoTag(s.TagFiles);

  if (optionOn("auto_fill")) s.AutoFill = true;

  const int tagByPlayer = numericValue(readOption("to_tagnplay"));
  if (tagByPlayer == 1 && s.TagFiles)
    s.TagInternally = a.NewInstance;
  else if (tagByPlayer == 0)
    s.TagInternally = true;

  s.HandToPlayer = optionOn("to_play") && !a.NewInstance;

  s.ReadMode = numericValue(readOption("rip_mode"));
  if (source) source->setReadModeRow(s.ReadMode);

  std::string folder = readOptionPath("destination_folder");
  if (folder.empty()) {
    // Until one is chosen the files go to the documents folder, which a new
    // account may not have yet. A chosen folder is never made here: it may be
    // on a drive that is not plugged in.
    folder = GetSpecialFolderPath(kFolderPersonal);
    CreateFolderPath(folder);
  }
  s.OutputFolder = AddBackslash(folder);

  if (a.NewInstance) {
    // An extra instance works in its own folder below the saved one. Where
    // others may write the saved folder (a shared music folder, /tmp), the
    // name may be another user's: a link to a folder of theirs, or a file.
    // The instance then works nowhere, as when the folder cannot be made: it
    // says so and ends, unshown, from the main loop, and its Exit moves and
    // removes nothing. Its own folder is held from here on: nothing is
    // written, moved or removed through another that takes its name later.
    AppState& instance = app();
    instance.BaseOutputFolder = s.OutputFolder;
    char name[24];
    std::snprintf(name, sizeof name, "TmpDrv%02d", numericValue(instance.InstanceNumber));
    const std::string path = s.OutputFolder + name;
    std::error_code made;
    std::filesystem::create_directories(path, made);
    if (platform::holdOwnFolder(path)) {
      instance.InstanceFolder = AddBackslash(path);
      s.OutputFolder = instance.InstanceFolder;
    } else {
      std::error_code ignored;
      const bool taken = std::filesystem::symlink_status(path, ignored).type() !=
                         std::filesystem::file_type::not_found;
      platform::prompter().messageBox(
          "Cannot work in " + platform::shownPath(path) + "\r\n\r\n" +
              (taken ? "It is not a folder of yours. Remove it, or choose another output folder "
                       "in the first instance."
                     : "It cannot be made: " + made.message()),
          kMainCaption, platform::Icon::Exclamation, platform::Buttons::OK);
      close();
    }
  }

  lblDest->setText("Output Folder: " + platform::shownPathText(s.OutputFolder));
  lblDest->setToolTip(platform::shownPathText(s.OutputFolder));

  s.CloseAtEnd = optionOn("close_end");
  s.RebootAtEnd = optionOn("boot_end") && !a.NewInstance;
  s.ShowOutputFolder = optionOn("show_dest") && !a.NewInstance;
  s.MakePlayList = optionOn("make_pl") && !a.NewInstance;
  if (optionOn("saveto_cdini")) s.SaveToCdPlayerIni = true;
  if (optionOn("auto_freedb")) s.AutoFreedb = true;
  s.NormalizePercent = numericValue(readOption("normalize_percent"));
  if (s.NormalizePercent < 1 || s.NormalizePercent > 100) s.NormalizePercent = 98;
  s.NormalizeWaves = optionOn("normalize");
  const std::string badChar = readOption("bad_file_char");
  if (!badChar.empty()) s.BadCharReplacement = badChar;
  s.ShowStartTips = numericValue(readOption("no_start_tips")) == 0 && !a.NewInstance;
}

void frmEncoder::saveSettings() {
  const Settings& s = settings();
  const AppState& a = app();
  // One write of the file: a lock another program holds is waited for once.
  IniWrites writes(a.SettingsFile);
  const std::string folder = a.NewInstance ? a.BaseOutputFolder : s.OutputFolder;
  writeOption("destination_folder", Trimmed(AddBackslash(folder)));
  const QPoint at = pos();
  writeOption("open_top", std::to_string(at.y() * kTwipsPerPixel));
  writeOption("open_left", std::to_string(at.x() * kTwipsPerPixel));
  // Without the source dialog the check box's saved state stays as it is.
  if (SourceDialog* source = sourceDialog())
    writeOption("delete_wav", std::to_string(source->deleteWaveState()));
  writeOption("cd_to_mp3", s.RipToEncoder ? "1" : "0");
  writeOption("rip_mode", std::to_string(s.ReadMode));
  writeOption("enc_disp", encoder().EncoderDisplayText);
  WriteIniValue("acm_options", "enc_in", encoder().AcmInputRate, a.SettingsFile);
  writeOption("mp_to_tag", s.TagFiles ? "1" : "0");
}

}  // namespace corvane
