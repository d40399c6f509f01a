// The state that more than one window or module of the main program shares:
// the records, the arrays built from them, the genre names and the module
// variables. Each group is one plain struct reached through one accessor, so
// every window sees the same single instance. Everything runs on the user
// interface thread; nothing here needs a lock.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// The tag of one source of a run.
struct TrackTag {
  std::string FileName;  // "TrackNN.cda" for a CD track, else the file name without folder
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Year;
  std::string Comment;
  int16_t Genre = 255;   // index into genreNames; 12 "Other"; 255 none
  std::string SubGenre;  // free genre text, when the source's genre is not in the list
  int16_t TrackPos = 0;  // track number; 0 for none
};

// One CD drive of the device table.
struct DeviceEntry {
  std::string Logical;     // "E:"
  std::string DeviceName;  // the CD extraction control's name of the device
  std::string DeviceId;    // the control's device number, as decimal text
};

// One disc section of cdplayer.ini, all text exactly as read.
struct CDEntry {
  std::string ID;  // the section name: the disc's CD ID
  std::string Title;
  std::string Artist;
  std::string Year;
  std::string Genre;
  std::string EntryType;
  std::string Order;
  std::string NumPlay;
  std::string NumTracks;
  std::vector<std::string> Tracks;  // index = track key; index 0 is the first track
};

// The result of one online lookup.
struct FreedbInfo {
  std::string Artist;
  std::string Album;
  std::string Genre;
  std::string Year;
  std::vector<std::string> Tracks;  // track titles numbered from 1; element 0 unused
  std::string CdId;                 // the CD ID of the disc looked up
};

// The proxy used for lookups.
struct ProxySettings {
  std::string Server;
  std::string Port;
  std::string User;
  std::string Password;
};

// The 126 genre names, index = ID3 genre number.
extern const std::array<const char*, 126> genreNames;

constexpr int16_t kGenreOther = 12;
constexpr int16_t kGenreNone = 255;

// The arrays of records. Each filler restarts its array from a single empty
// element 0 (see resetTables()).
struct Tables {
  std::vector<DeviceEntry> deviceList{DeviceEntry{}};  // element k = device k; 0 stays empty
  std::vector<TrackTag> trackTags{TrackTag{}};         // one record per job, in job order
  std::vector<TrackTag> tagImport;                     // imported before mapping onto sources
  TrackTag id3Tag;                                     // the tag last read from an MP3 file
  std::vector<CDEntry> cdEntries{CDEntry{}};           // the loaded cdplayer.ini, in file order
};

// Settings mirrored from corvane.ini.
struct Settings {
  std::string OutputFolder;
  bool RipToEncoder = false;
  bool RipToWaveOnly = false;
  int ReadMode = 0;  // 0 Normal, 1 Synchronise Sector, 2 Burst Buffer
  bool TagFiles = false;
  bool TagInternally = false;
  bool HandToPlayer = false;
  bool AutoFill = false;
  bool MakePlayList = false;
  bool ShowOutputFolder = false;
  bool CloseAtEnd = false;
  bool RebootAtEnd = false;
  bool NormalizeWaves = false;
  int NormalizePercent = 0;
  bool SaveToCdPlayerIni = false;
  bool AutoFreedb = false;
  bool CDPolling = false;
  std::string MixerCommand;
  std::string BadCharReplacement;
  bool ShowStartTips = false;
};

// The encoder choice and the state of the codecs.
struct EncoderState {
  int EncoderKind = 0;  // 0 none, 1 LAME, 2 Ogg Vorbis, 3 ACM MP3 codec
  bool UseExeEncoder = false;
  bool IsOggEncoder = false;
  std::string EncoderExe;
  std::string EncoderOptions;
  std::string LameOptions;
  std::string OggOptions;
  std::string EncoderDisplayText;
  std::string OutputExt;
  bool OutputTaggable = false;
  bool AcmCodecPresent = false;
  bool AcmLowRatesOnly = false;
  int AcmDriverIndex = 0;
  int AcmFormatTagIndex = 0;
  int AcmFormatIndex = 0;
  std::string AcmInputRate;
  bool PcmConverterFound = false;
  int PcmDriverIndex = 0;
  int PcmFormatTagIndex = 0;
  int PcmFormatIndex = 0;
  int DecodeFormatIndex = 0;
  bool Resample22k = false;
  bool LameExePresent = false;
  bool OggExePresent = false;
  // The console encoder's runner.
  bool EncoderStopFlag = false;
  std::string ProgressText;
  int ProgressPercent = 0;
};

// The state of a run.
struct RunState {
  bool RunBusy = false;
  bool RunCancelled = false;
  int JobIndex = 0;
  int JobCount = 0;
  int StagesPerJob = 0;
  int EncodesDone = 0;
  bool RippedFromCD = false;
  bool EncodeRunning = false;
  bool EncodeOk = false;
  bool NormalizeDone = false;
  std::string EncoderErrorText;
  std::string OutputPath;
  std::string OutputName;
  std::string PlayListPath;
  int64_t RunStartTime = 0;  // platform::clock().nowMs() when the run started
  int ProgressFullWidth = 0;
  int ItemProgressWidth = 0;
  int TotalProgressWidth = 0;
  bool TagCancelled = false;
  bool ListSaved = false;
  bool CloseRequested = false;
  bool RebootRetry = false;
  bool RestartCancelled = false;
};

// The CD and disc-information state.
struct DiscState {
  bool DevicesLoaded = false;
  std::string CurrentCDID;
  bool CDFound = false;
  int CDEntryIndex = 0;
  std::string CdPlayerIniPath;
  bool CdPlayerIniLoaded = false;
  bool CdPlayerIniPresent = false;
  bool CDPlaying = false;
  // The drives ("E:") whose tray the CD panel opened and has not closed since.
  std::set<std::string> OpenTrays;
  uint64_t FreeBytes = 0;
};

// Paths, folders, the instance, and the presence of windows and programs.
struct AppState {
  std::string AppFolder;
  std::string SettingsFile;
  bool NewInstance = false;
  std::string InstanceNumber;
  std::string InstanceFolder;
  std::string BaseOutputFolder;
  // The entries of InstanceFolder that this extra instance finished (see
  // NoteFinishedFile), which its Exit moves into BaseOutputFolder.
  std::vector<std::string> InstanceFiles;
  std::string SourceFolder;
  std::string RecordFileName;
  int FullHeight = 0;
  bool MainFormActive = false;
  bool RipComboFocused = false;
  bool PlayerPresent = false;
  bool EditorPresent = false;
  bool ToolTipsShown = false;
  bool SettingsNotSavedTold = false;  // a settings file could not be written, and the user knows

  // The row of the drive lists (the source dialog's and the tag editor's)
  // whose drive this instance works on: an extra instance's number is the
  // row of its drive, the first instance starts on the first drive.
  int DriveRow() const;
};

// The tag editor's and the online lookup's shared state.
struct LookupState {
  FreedbInfo freedbInfo;
  bool FreedbValid = false;
  bool FreedbReady = false;
  bool DetectConnection = false;
  bool DialledByUs = false;
  bool ProxyOn = false;
  bool ProxyAuthOn = false;
  bool ProxyPasswordAsked = false;  // the run's first lookup has asked for the password
  bool FreedbDecided = false;       // a button of the lookup's choice panel was pressed
  std::string TaggedFilePath;
  int SelectedGenre = 0;
  int TagFileCount = 0;
  ProxySettings proxy;
};

// What the MP3 header reader found in the last file it examined.
struct Mp3State {
  bool Mp3Valid = false;
  bool Mp3BadLayerII = false;
  std::string Mp3SampleRateText;
  std::string Mp3ModeText;
  std::string Mp3BitRateText;
  double Mp3Duration = 0;
  bool Mp3SyncFound = false;
};

Tables& tables();
Settings& settings();
EncoderState& encoder();
RunState& run();
DiscState& disc();
AppState& app();
LookupState& lookup();
// The online lookup's result when it is that of the disc `cdId`, else null.
// A lookup waits for its server, and the disc in the drive may change
// meanwhile: its titles serve only the disc it was asked for.
const FreedbInfo* LookedUpTitles(const std::string& cdId);
Mp3State& mp3();

// Every flag false, every number 0, every text empty, every array back to its
// single empty element: the state at process start. For tests.
void resetState();

}  // namespace corvane
