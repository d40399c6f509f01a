// Small helpers that every part of the main program calls: paths and texts,
// file and folder tests, the genre lookup, and finding the program's windows
// and its running instance. None of them throws; a failure shows as an empty
// text, false or 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace corvane {

// Paths. A folder path ends with "/" once AddBackslash has passed it.
std::string AddBackslash(const std::string& path);     // "/" appended unless empty or present
std::string RemoveBackslash(const std::string& path);  // one trailing "/" removed; "/" stays
std::string GetFileName(const std::string& path);      // the text after the last "/"
// A file's name less its extension, the text from its last dot on ("trail.wav "
// gives "trail"): what an output and a title are named after. A name without
// a dot stays whole. So that no output is hidden, the dots that a name begins
// with go too, and a name that is then all extension keeps its letters:
// ".hidden.wav" gives "hidden", ".wav" and "..wav" give "wav".
std::string NameLessExtension(const std::string& fileName);
// The title a file's name gives a tag: its name less its extension, as text,
// shown as the name is (a name that is not UTF-8 reads as Windows-1252).
std::string TitleOfFileName(const std::string& fileName);

// Texts from fixed-size buffers: the text before the first NUL. When there is
// none, TrimNull gives the whole text and CutAtNull the empty text.
std::string TrimNull(const std::string& text);
std::string CutAtNull(const std::string& text);

// "32 kps" ... "320 kps" for the rows 0 to 13 of the bit rate lists; otherwise "".
std::string BitRateText(int index);

// The genre number of a genre text: the name equal to it without regard to
// case first, else the first name that contains it; 12 ("Other") when no name
// does, 255 (none) for an empty or blank text.
int16_t GetGenreIndex(const std::string& genre);

// True when a file (of any size) or a folder exists at the path.
bool FileExists(const std::string& path);

// Creates the folder and every missing folder above it. Failures are ignored;
// a caller that needs the folder tests for it afterwards.
void CreateFolderPath(const std::string& path);

// The path itself when it exists, else "". Paths here have no short form.
std::string GetShortName(const std::string& path);

// The command line of the desktop's volume control program, the system mixer.
constexpr const char* kSystemMixer = "pavucontrol";

// True when the system mixer's program is installed.
bool SndVolExists();

// The platform always is of the NT kind.
bool IsWinNT();

// The first of the program's own top-level windows whose title, trimmed and
// in lower case, begins with `titlePrefix` in lower case: a shown one (a
// minimized one counts as shown) before any hidden one, so that a hidden
// dialog whose title begins the same is never taken for the window on screen;
// nullptr when none matches. An empty prefix finds a window with a title.
QWidget* FindWindowByTitle(const std::string& titlePrefix);

// True when another instance of this program (known by its window title
// prefix, or by `key` where one program keeps several kinds of instance)
// runs for this user: that instance has been asked to bring its window to the
// front, and this start should end. False when none runs: this process is now
// the running instance, and from then on a later start brings the window
// found by FindWindowByTitle(titlePrefix) to the front.
bool CheckPrevInstance(const std::string& titlePrefix, const std::string& key = {});

// Keeps the takes of recordings whose program was killed outright (see
// platform::KeepOrphanedTakes) and tells the user where they are, in one box
// with the title `title`. Each is told at every start until the user has
// seen the box: a start that a signal ends while the box is open, or before
// it, leaves it to be told by the next (UntoldTakesFile notes them meanwhile).
void KeepOrphanedTakesAndTell(const std::string& title);

// The note of the kept takes that are still to be told: a path a line.
std::string UntoldTakesFile();

// The note of what extra instances finished in their own folders and have
// not moved back: a path a line, each added as the entry is finished, and
// gone once the entry is.
std::string InstanceFilesFile();

// The paths noted in `note` (UntoldTakesFile, InstanceFilesFile) that are
// still there, as their bytes.
std::vector<std::string> NotedPaths(const std::string& note);

// The user has seen the paths `told` of `note`: they leave it, with those
// that are no longer there; lines noted meanwhile stay.
void ForgetNoted(const std::string& note, const std::vector<std::string>& told);

// Ends the running-instance claim taken by CheckPrevInstance, so that a new
// start is a first start again. Happens by itself when the application ends.
void ReleaseInstance();

// An extra instance moves, as it ends, only what it finished in its own
// folder (AppState::InstanceFolder), never a file that someone else put
// there: notes the entry of that folder that holds `path`, a file this
// process has just finished under its name (an output, a ripped track, a
// recording, a play list) or has named from its tag, also in
// InstanceFilesFile, so that what it never moves back (it is killed, or a
// move fails) is told by the first instance's next start. Nothing for a
// path elsewhere, nor in the first instance.
void NoteFinishedFile(const std::string& path);

}  // namespace corvane
