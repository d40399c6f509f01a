// Rename templates: any template and tag entries give a name without a
// character that names may not hold, and the file that TagFile renames with
// them stays inside the output folder under such a name.
#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <set>

#include "common/state.h"
#include "fuzz_support.h"
#include "tagging/naming.h"
#include "tagging/tag_choices.h"
#include "tagging/tag_file.h"

namespace fs = std::filesystem;
using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

// True when any character of a name is one that IsBadNameChar rejects; used on each part of the
// renamed file's path.
bool holdsBadChar(const std::string& name) {
  for (char c : name)
    if (IsBadNameChar(c)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  resetState();
  // Fresh choices each run, so no value from an earlier input carries over.
  tagChoices() = TagChoices{};
  // A replacement chosen before, so that no question is asked.
  static const char* const kReplacements[] = {"-", "_", "~", "a b"};
  // Four fixed replacements, chosen by an index from 0 to 3.
  settings().BadCharReplacement = kReplacements[in.ConsumeIntegralInRange(0, 3)];
  TagChoices& choices = tagChoices();
  choices.Action = in.ConsumeBool() ? TagAction::RenameOnly : TagAction::TagAndRename;
  choices.CaseOn = in.ConsumeBool();
  choices.Case = static_cast<CaseRule>(in.ConsumeIntegralInRange(-1, 2));
  TrackTag record;
  record.FileName = "Track01.wav";
  record.Genre = in.ConsumeIntegralInRange<int16_t>(0, 255);
  record.TrackPos = in.ConsumeIntegral<int16_t>();
  for (std::string* s : {&record.Title, &record.Artist, &record.Album, &record.Year,
                         &record.Comment, &record.SubGenre})
    *s = in.ConsumeRandomLengthString(24);
  // The template takes all remaining bytes, so it has to be consumed last.
  choices.Template = in.ConsumeRemainingBytesAsString();

  // The sixth field is the fixed text "Other" rather than anything taken from the record.
  NameFields f{record.Title, record.Artist,  record.Album,   record.Year,
               record.Comment, "Other", record.SubGenre, record.TrackPos};
  const std::string expanded = ExpandTemplate(choices.Template, f);
  std::string report = "template: " + shown(choices.Template) + "\ntitle " + shown(record.Title) +
                       " artist " + shown(record.Artist) + " album " + shown(record.Album) +
                       " year " + shown(record.Year) + " comment " + shown(record.Comment) +
                       " sub-genre " + shown(record.SubGenre);
  // A backslash is exempt in the expanded text; the checks on the renamed file's path parts below
  // have no such exemption.
  for (char c : expanded)
    check(c == '\\' || !IsBadNameChar(c), "an expanded name holds no forbidden character",
          "name: " + shown(expanded) + "\n" + report);

  // The file that TagFile renames.
  const std::string root = fuzzsupport::scratch();
  const fs::path out = root + "out";
  // The output folder is emptied each run, so the one-file check sees only this run's file.
  fs::remove_all(out);
  fs::create_directories(out);
  fuzzsupport::writeBytes(out.string() + "/Track01.mp3", std::string(300, 'm'));
  // The record is the only entry, and TagFile is given index 0 for it.
  tables().trackTags = {record};
  settings().OutputFolder = out.string() + "/";
  encoder().OutputExt = ".mp3";
  TagFile("Track01.mp3", 0);

  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(root)) top.insert(e.path().filename().string());
  // The scratch root holds app and windows from the scratch setup plus out, so any other entry
  // means a file was made outside the output folder.
  check(top == std::set<std::string>{"app", "out", "windows"}, "nothing is made outside the output folder",
        report);
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (!e.is_directory()) files.push_back(e.path());
  // Exactly one file means the original was moved, not copied or duplicated.
  check(files.size() == 1, "the renamed file is the only file", report);
  // The name may hold several parts when the rename made subfolders under out.
  const fs::path relative = files[0].lexically_relative(out);
  report = "renamed to: " + shown(relative.string()) + "\n" + report;
  // An empty reported path is accepted only when the file kept its old name.
  check(!run().OutputPath.empty() || relative == "Track01.mp3", "a renamed file reports its path",
        report);
  if (!run().OutputPath.empty())
    check(fs::path(run().OutputPath) == files[0], "the reported path is the file's", report);
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    std::string name = part->string();
    if (std::next(part) == relative.end()) {
      check(name.ends_with(".mp3"), "the file keeps its extension", report);
      // The ".mp3" is cut off before the check, so only the name's own characters are judged.
      name.resize(name.size() - 4);
    }
    check(!holdsBadChar(name), "no part of the new name holds a forbidden character", report);
  }
  return 0;
}
