// The rows of the encoder settings dialog's option lists, and what the dialog
// makes of its panels: the option text of each console encoder and the
// one-line description of the chosen encoder. All of it depends only on the
// panel state given, so it is the same with or without a window.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The rows of the option lists, in the order the settings file's row numbers
// count them.
std::vector<std::string> LameBitRows();     // "32 kps MP3 Encoding" ... "320 kps MP3 Encoding"
std::vector<std::string> LameVbrRows(int end);  // end 0: "32 kps Min" ...; end 1: "32 kps Max" ...
std::vector<std::string> LameQualityRows();  // "0 High", "1", ... "4 Default", ... "9 Low"
std::vector<std::string> ExtensionRows();    // ".mp3 (Standard)", ".wav (Wrapped MP3 / RIFF WAV)"
std::vector<std::string> LameModeRows();     // CBR, VBR, Classic
std::vector<std::string> LameStereoRows();   // "Stereo", "Joint Stereo", "Mono"
std::vector<std::string> OggBitRows();       // "No average rate set", "32 kps OGG Encoding", ...
std::vector<std::string> OggMaxRows();       // "No Max limit", "32 kps Max", ...
std::vector<std::string> OggQualityRows();   // "10 High", "9.5", ... "5 Default", ... "1 Low"
std::vector<std::string> OggModeRows();      // by quality, by bit rates, Classic
std::vector<std::string> OggStereoRows();    // "Stereo", "Mono"

// The bit rate in kbit/s of a row of the 14-rate lists (32 ... 320); 0 for
// any other row.
int RateOfRow(int row);

// The state of the LAME panel. A list's row is -1 when it has none chosen.
struct LamePanel {
  int mode = -1;        // cmbExeType: 0 constant bit rate, 1 variable bit rate, 2 classic
  bool checksum = false;
  bool highQuality = false;
  bool fastEnc = false;
  int stereoMode = -1;  // cmbLameSterModes: 0 Stereo, 1 Joint Stereo, 2 Mono
  int bitRate = -1;     // cmbLameBit
  int quality = -1;     // cmbLameQual: quality 0 to 9
  int vbrMin = -1;      // cmbLameVbrBit(0)
  int vbrMax = -1;      // cmbLameVbrBit(1)
  std::string classic;  // txtCmdLine
  bool operator==(const LamePanel&) const = default;
};

// The state of the Ogg Vorbis panel.
struct OggPanel {
  int mode = -1;        // cmbOggExeType: 0 by quality, 1 by bit rates, 2 classic
  int stereoMode = -1;  // cmbOggSterModes: 0 Stereo, 1 Mono
  int quality = -1;     // cmbOggQual
  int bitRate = -1;     // cmbOggBit: 0 no average rate, then the 14 rates
  int maxRate = -1;     // cmbOggVbrBit: 0 no maximum, then the 14 rates
  std::string classic;  // txtOggCmdLine
  bool operator==(const OggPanel&) const = default;
};

// The option texts of the two console encoders: the switches in a fixed
// order, each followed by a blank (the last LAME one excepted), or in classic
// mode the typed text alone, without its surrounding blanks.
// "-p -h -m j -b 128", "--downmix -q 5 ", "-b 128 -M 192 ".
std::string BuildLameOptions(const LamePanel& panel);
std::string BuildOggOptions(const OggPanel& panel);

// The quality number an Ogg quality row begins with, in its shortest form
// with a point whatever the locale: "10", "9.5", "5". "" for no such row.
std::string OggQualityNumber(int row);

// The description the main window shows for a confirmed choice; "" when the
// panel's mode list has no row (the description then stays as it was).
// `options` is the option text the classic modes show.
std::string LameDescription(const LamePanel& panel, const std::string& options);
std::string OggDescription(const OggPanel& panel, const std::string& options);
// "Encoder is FnGH, set at: 128 kBit/s" for the format "128 kBit/s, 44,100 Hz, Stereo".
std::string CodecDescription(const std::string& formatText);
// The input rate of a codec format: the six characters after its "/s, ",
// trimmed ("44,100").
std::string CodecInputRate(const std::string& formatText);

// The version suffix of the LAME row from the first line `lame --version`
// writes: "LAME 64bits version 3.100 (http://lame.sf.net)" gives " / 3.100";
// any other text gives "".
std::string LameVersionSuffix(const std::string& firstLine);

}  // namespace corvane
