#include "common/handover.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/state.h"
#include "platform/ending.h"
#include "platform/path_text.h"
#include "platform/prompter.h"
#include "platform/textfile.h"

namespace corvane {
namespace {

constexpr char kTitle[] = "Corvane";

// A path as a box shows it: decoded for the screen as every path is shown,
// and with each character that would break the box's line shown as "?".
std::string shown(const std::string& path) {
  std::string text = platform::shownPath(path);
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\0') c = '?';
  return text;
}

void tell(const std::string& text, platform::Icon icon) {
  platform::prompter().messageBox(text, kTitle, icon, platform::Buttons::OK);
}

void tellNotSaved(int error) {
  tell("Could not save the list in " + shown(HandOverFile()) +
           (error != 0 ? "\r\n" + std::string(std::strerror(error)) : std::string()),
       platform::Icon::Critical);
}

// Where the lines kept for the next start are noted. It lies beside the
// hand-over file and is written under the same lock.
std::string KeptFile() { return app().AppFolder + "tovrt.kept"; }

// The lines of a file of the suite's own, a byte-order mark skipped; none
// when it is missing.
std::vector<std::string> linesOf(const std::string& path) {
  const std::optional<std::string> bytes = platform::readFileBytes(path);
  if (!bytes) return {};
  std::string_view text = *bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return platform::splitLines(text);
}

}  // namespace

std::string HandOverFile() { return app().AppFolder + "tovrt.tmp"; }

bool appendHandOver(const std::string& line, std::string* fault) {
  return platform::appendLineLocked(HandOverFile(), line, fault);
}

std::string UnholdableHandOverText(const std::string& path) {
  return "Cannot hand over\r\n" + shown(path) +
         "\r\n\r\nIts name holds a line break, which the list of files to encode cannot "
         "hold.\r\nRename the file, then try again.";
}

bool handOverOrTell(const std::string& path) {
  // Why the file cannot be written, in words that name what is under its
  // name ("…: not a regular file", "… belongs to another user (…)").
  std::string fault;
  if (appendHandOver(path, &fault)) return true;
  if (!platform::lineHolds(path)) {
    tell(UnholdableHandOverText(path), platform::Icon::Exclamation);
  } else {
    tell("Cannot hand over\r\n" + shown(path) + "\r\n\r\nCould not write " +
             shown(HandOverFile()) + "\r\n" + fault,
         platform::Icon::Critical);
  }
  return false;
}

bool handOverWaits() {
  const std::optional<std::string> bytes = platform::readFileBytes(HandOverFile());
  return bytes && bytes->find_first_not_of(std::string_view("\xEF\xBB\xBF \t\r\n", 7)) !=
                      std::string::npos;
}

// Writes `jobs` into the file before the lines waiting in it; with `kept`,
// notes them as kept for the next start, under the same lock as the take of
// the file reads the note.
static bool saveBeforeWaiting(const std::vector<std::string>& jobs, bool kept) {
  const std::string file = HandOverFile();
  std::vector<std::string> lines;
  std::vector<std::string> leftOut;
  for (const std::string& job : jobs)
    (platform::lineHolds(job) ? lines : leftOut).push_back(job);
  bool written = false;
  int error = 0;
  {
    errno = 0;
    platform::FileLock lock(file);
    if (lock.locked()) {
      bool missing = false;
      const std::optional<std::string> waiting = platform::readFileBytes(file, &missing);
      if (waiting || missing) {
        const std::vector<std::string> noted = linesOf(KeptFile());
        std::vector<std::string> note = noted;
        note.insert(note.end(), lines.begin(), lines.end());
        if (waiting) {
          std::string_view text = *waiting;
          if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
          for (std::string& line : platform::splitLines(text)) lines.push_back(std::move(line));
        }
        // The note first: lines in the file that it does not name would be
        // taken by the running instance at once, though the list was told as
        // not saved. A note whose lines did not reach the file goes back.
        written = (!kept || platform::writeTextFile(KeptFile(), note)) &&
                  platform::writeTextFile(file, lines);
        if (!written && kept) {
          const int failed = errno;
          if (noted.empty()) std::remove(KeptFile().c_str());
          else platform::writeTextFile(KeptFile(), noted);
          errno = failed;
        }
      }
    }
    error = errno;
  }
  if (!written) {
    tellNotSaved(error);
    return false;
  }
  for (const std::string& job : leftOut)
    tell("Cannot keep\r\n" + shown(job) +
             "\r\nin the list: its name holds a line break, which the list cannot hold.",
         platform::Icon::Exclamation);
  return leftOut.empty();
}

bool saveHandOver(const std::vector<std::string>& jobs) { return saveBeforeWaiting(jobs, false); }

bool keepForNextStart(const std::vector<std::string>& jobs) {
  return saveBeforeWaiting(jobs, true);
}

std::vector<std::string> keptForNextStart() {
  platform::FileLock lock(HandOverFile());
  return linesOf(KeptFile());
}

void releaseKeptHandOvers() {
  platform::FileLock lock(HandOverFile());
  std::remove(KeptFile().c_str());
}

std::vector<std::string> linesBeyond(const std::vector<std::string>& lines,
                                     std::vector<std::string> known,
                                     std::vector<std::string>* matched) {
  std::vector<std::string> rest;
  for (const std::string& line : lines) {
    const auto found = std::find(known.begin(), known.end(), line);
    if (found == known.end()) {
      rest.push_back(line);
      continue;
    }
    known.erase(found);
    if (matched) matched->push_back(line);
  }
  return rest;
}

void giveBackHandOvers() { platform::giveBackTakes(HandOverFile()); }

std::optional<std::vector<std::string>> takeHandOver() {
  // A program that has begun to end takes nothing: every line waits in the
  // file for the next start.
  if (platform::Ending::begun()) return std::nullopt;
  const std::string file = HandOverFile();
  std::optional<std::vector<std::string>> lines;
  {
    // The kept lines stay, and the note follows what was found, under the
    // lock of the take: a list kept meanwhile by another instance is either
    // wholly in this take, noted, or wholly after it.
    platform::FileLock lock(file);
    const std::vector<std::string> kept = linesOf(KeptFile());
    std::vector<std::string> back;
    std::vector<std::string> fresh;
    if (!kept.empty()) {
      bool missing = false;
      const std::optional<std::string> bytes = platform::readFileBytes(file, &missing);
      if (!bytes && !missing) return std::nullopt;
      std::string_view text = bytes ? std::string_view(*bytes) : std::string_view();
      if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
      fresh = linesBeyond(platform::splitLines(text), kept, &back);
      // Noted lines that are no longer in the file wait for nothing.
      if (back.size() != kept.size()) {
        if (back.empty()) std::remove(KeptFile().c_str());
        else platform::writeTextFile(KeptFile(), back);
      }
    }
    if (back.empty()) {
      lines = platform::takeFile(file);
    } else {
      std::erase_if(fresh, [](const std::string& line) {
        return platform::trimChars(line).empty();
      });
      // The kept lines take the file's place in one step, so that a crash or
      // a full disk leaves the file as it was, every line still waiting in
      // it, and the next pass takes what this one could not.
      if (fresh.empty() || !platform::writeTextFile(file, back)) return std::nullopt;
      lines = std::move(fresh);
    }
  }
  if (!lines) return lines;
  // The system reads a path up to its first NUL: such a line would name a
  // file other than the one it says, and what a job does to its source and
  // names its output after would fall on that file.
  std::erase_if(*lines, [](const std::string& line) {
    if (line.find('\0') == std::string::npos) return false;
    tell("Cannot encode\r\n" + shown(line) +
             "\r\n\r\nIts line in the list of files to encode holds a NUL character, which "
             "no file name can hold.",
         platform::Icon::Exclamation);
    return true;
  });
  for (std::string& line : *lines) {
    // A path is bytes: a line that is not UTF-8 names a file in another
    // encoding, and keeps its bytes. Only when no file has that name but one
    // has the line's Windows-1252 reading (a list written in an older
    // editor) is the reading taken.
    if (platform::isValidUtf8(line)) continue;
    const std::string text = platform::decodeLine(line);
    std::error_code ec;
    const std::string path(platform::trimChars(line)), decoded(platform::trimChars(text));
    if (!std::filesystem::exists(path, ec) && std::filesystem::exists(decoded, ec)) line = text;
  }
  return lines;
}

}  // namespace corvane
