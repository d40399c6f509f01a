// cdplayer.ini on any file: what loads is written and reads back the same,
// and written over the file keeps its bytes; the editor's save asks before it
// replaces a file that does not load, and keeps the old bytes as the backup;
// an appended disc reads back as it was looked up, after the entries that
// were there, whose bytes stay, and is the one section added, unless the file
// holds that disc already, which it then keeps as it is.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "common/cdplayer_ini.h"
#include "fuzz_support.h"
#include "platform/prompter.h"
#include "platform/textfile.h"
#include "support/box_answers.h"

using namespace corvane;
using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

std::string clean(const std::string& s) { return platform::stripLineBreaks(s); }

// `entries` as they read back after a write: CR, LF and NUL are not kept.
std::vector<CDEntry> written(std::vector<CDEntry> entries) {
  for (CDEntry& e : entries) {
    for (std::string* s : {&e.ID, &e.Title, &e.Artist, &e.Year, &e.Genre, &e.EntryType, &e.Order,
                           &e.NumPlay})
      *s = clean(*s);
    for (std::string& t : e.Tracks) t = clean(t);
  }
  return entries;
}

// Two tables hold the same discs (the number of titles is written from the
// titles themselves, so the numtracks field is not compared).
bool sameDiscs(const std::vector<CDEntry>& a, const std::vector<CDEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const CDEntry &x = a[i], &y = b[i];
    if (x.ID != y.ID || x.Title != y.Title || x.Artist != y.Artist || x.Year != y.Year ||
        x.Genre != y.Genre || x.EntryType != y.EntryType || x.Order != y.Order ||
        x.NumPlay != y.NumPlay || x.Tracks != y.Tracks)
      return false;
  }
  return true;
}

// A text of a looked-up disc as it reads back from the file: itself, or, in
// a file of Windows-1252 text, its Windows-1252 form read back.
bool readsAs(const std::string& got, const std::string& sent) {
  const std::string s = clean(sent);
  const std::string cp = platform::toWindows1252(s);
  return got == s || got == platform::fromWindows1252(cp) || got == platform::decodeText(cp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // A looked-up disc: its CD ID (hexadecimal, as the suite computes it) and
  // the texts of the lookup, which come from outside.
  std::string id = in.ConsumeRandomLengthString(8);
  for (char& c : id) c = "0123456789ABCDEF"[static_cast<unsigned char>(c) % 16];
  if (id.empty()) id = "A0D";
  FreedbInfo info;
  info.Artist = fuzzsupport::asText(in.ConsumeRandomLengthString(24));
  info.Album = fuzzsupport::asText(in.ConsumeRandomLengthString(24));
  info.Year = fuzzsupport::asText(in.ConsumeRandomLengthString(6));
  info.Genre = fuzzsupport::asText(in.ConsumeRandomLengthString(12));
  const int titles = in.ConsumeIntegralInRange(0, 99);
  info.Tracks.assign(1, std::string());
  for (int k = 0; k < titles && in.remaining_bytes() > 0; ++k)
    info.Tracks.push_back(fuzzsupport::asText(in.ConsumeRandomLengthString(16)));
  const std::string before = in.ConsumeRemainingBytesAsString();

  const std::string path = fuzzsupport::scratch() + "cdplayer.ini";
  fuzzsupport::writeBytes(path, before);
  std::vector<CDEntry> loaded;
  const CdIniRead read = ReadCdPlayerIni(path, loaded);

  // The save asks whether to replace the file exactly when it does not load;
  // a save keeps the old bytes whole as the backup.
  const std::string saved = fuzzsupport::scratch() + "saved.ini";
  fuzzsupport::writeBytes(saved, before);
  // No to every box (no backup copy, no replacing), counted.
  int boxes = 0;
  testsupport::BoxAnswers prompter([&](const std::string&, platform::Buttons) {
    ++boxes;
    return platform::Answer::No;
  });
  platform::setPrompter(&prompter);
  const CdIniSave save = SaveCdPlayerIni(saved, {CDEntry{}});
  platform::setPrompter(nullptr);
  const bool loads = read == CdIniRead::Loaded;
  check(save == (loads ? CdIniSave::Saved : CdIniSave::NotSaved) &&
            boxes == (loads ? 1 : 2),
        "the save asks before replacing exactly the file that does not load",
        "file: " + shown(before));
  if (loads)
    check(fuzzsupport::readBytes(fuzzsupport::scratch() + "saved.BAC") == before,
          "the backup holds the old bytes", "file: " + shown(before));
  if (!loads) return 0;

  // What loaded is written and reads back the same. A lone section whose
  // name is empty once written is how the empty table is kept: it writes as
  // no text.
  const std::vector<CDEntry> canonical = written(loaded);
  const bool emptyTable = canonical.size() == 1 && canonical[0].ID.empty();
  const std::string text = FormatCdPlayerIni(loaded);
  std::vector<CDEntry> again;
  check(ParseCdPlayerIni(text, again), "a written table loads", "file: " + shown(before));
  if (!emptyTable) {
    check(sameDiscs(again, canonical), "a written table reads back the same",
          "file: " + shown(before) + "\nwritten: " + shown(text));
    check(FormatCdPlayerIni(again) == text, "a table written twice gives the same text",
          "file: " + shown(before) + "\nwritten: " + shown(text));
  }

  // Written over its own bytes, the table keeps them all (a last line only
  // gets the line end it lacked), and no section is new since itself.
  if (!emptyTable) {
    const std::string whole =
        before.empty() || before.back() == '\n' ? before : before + "\r\n";
    const std::string kept = FormatCdPlayerIni(loaded, before);
    check(kept == whole, "a save that changes nothing keeps the file's bytes",
          "file: " + shown(before) + "\nwritten: " + shown(kept));
  }

  // An appended disc keeps the file's bytes and reads back after the others;
  // a disc the file holds already gets no second section.
  const std::vector<CdIniSection> sectionsBefore = ReadCdIniSections(before);
  const bool held = std::any_of(sectionsBefore.begin(), sectionsBefore.end(),
                                [&](const CdIniSection& s) { return s.id == id; });
  check(AppendCdPlayerIni(path, id, info), "a disc can be appended");
  const std::string after = fuzzsupport::readBytes(path).value_or("");
  const std::string report = "file: " + shown(before) + "\nafter: " + shown(after);
  if (held) {
    check(after == before, "a disc the file holds is not appended again", report);
    return 0;
  }
  check(after.starts_with(before), "an append keeps the bytes already there", report);
  std::vector<CDEntry> now;
  check(ReadCdPlayerIni(path, now) == CdIniRead::Loaded, "the file loads after an append", report);
  check(!now.empty() && now.back().ID == id, "the appended disc comes last", report);
  // Read section by section, the file holds one section more, the appended
  // disc's.
  const std::vector<CdIniSection> sectionsAfter = ReadCdIniSections(after);
  check(sectionsAfter.size() == sectionsBefore.size() + 1 && sectionsAfter.back().disc &&
            sectionsAfter.back().id == now.back().ID &&
            sameDiscs({*sectionsAfter.back().disc}, {now.back()}),
        "the appended disc is the one section added", report);
  // The entries there before read as they did (a file with no section read
  // as the empty table, whose place the new disc takes).
  std::vector<CDEntry> others(now.begin(), now.end() - 1);
  check(sameDiscs(others, loaded) || (emptyTable && others.empty()),
        "the entries before an append read as they did", report);
  const CDEntry& disc = now.back();
  bool same = readsAs(disc.Artist, info.Artist) && readsAs(disc.Title, info.Album) &&
              readsAs(disc.Year, info.Year) && readsAs(disc.Genre, info.Genre);
  // Every title reads back; one empty title may read as the empty list.
  const int sent = static_cast<int>(info.Tracks.size()) - 1;
  const int got = TitleCount(disc);
  same = same && (got == sent || (sent == 1 && got == 0 && clean(info.Tracks[1]).empty()));
  for (int k = 0; same && k < got; ++k) same = readsAs(disc.Tracks[k], info.Tracks[k + 1]);
  check(same, "the appended disc reads back as it was looked up", report);
  return 0;
}
