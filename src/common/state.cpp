/*
 * Keeps every shared group of the main program in one AllState, built on the first accessor call
 * as a function-local static. Each accessor returns a reference into that one object, so every
 * window works on the same instance. resetState assigns a freshly built AllState over it, which
 * brings the arrays back to their single empty element from the member initialisers of Tables. The
 * genre names and two small queries over AppState and LookupState live here too.
 */
#include "common/state.h"

#include "common/settings.h"

namespace corvane {

// Index is the ID3 genre number; kGenreNone (255) lies outside the 126 entries, so a genre needs a
// range check before it is looked up here.
const std::array<const char*, 126> genreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Heavy Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alternate Rock", "Bass", "Soul",
    "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno Industrial", "Electronic", "Pop Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebop", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening",
    "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "Acapella", "Euro-House", "Dance Hall"};

namespace {

struct AllState {
  Tables tables;
  Settings settings;
  EncoderState encoder;
  RunState run;
  DiscState disc;
  AppState app;
  LookupState lookup;
  Mp3State mp3;
};

AllState& all() {
  // Built on first use, which also fixes the point of construction relative to other statics.
  static AllState s;
  return s;
}

}  // namespace

Tables& tables() { return all().tables; }
Settings& settings() { return all().settings; }
EncoderState& encoder() { return all().encoder; }
RunState& run() { return all().run; }
DiscState& disc() { return all().disc; }
AppState& app() { return all().app; }
LookupState& lookup() { return all().lookup; }
Mp3State& mp3() { return all().mp3; }

// The first instance is on row 0; an extra instance numbered "3" is on row 3, and a number text
// that does not begin with a number gives row 0 through numericValue.
int AppState::DriveRow() const { return NewInstance ? numericValue(InstanceNumber) : 0; }

// Assigning over the same object keeps every reference the accessors handed out valid.
void resetState() { all() = AllState{}; }

const FreedbInfo* LookedUpTitles(const std::string& cdId) {
  const LookupState& l = lookup();
  // An empty cdId never matches, even against a stored empty CdId; a result not marked valid is
  // never handed out.
  if (!l.FreedbValid || cdId.empty() || l.freedbInfo.CdId != cdId) return nullptr;
  return &l.freedbInfo;
}

}  // namespace corvane
