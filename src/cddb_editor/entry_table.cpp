#include "cddb_editor/entry_table.h"

#include <cstdio>
#include <unordered_map>

#include "common/settings.h"

namespace tovrlook {

bool IsEmptyTable(const EntryTable& table) { return table.size() == 1 && table[0].ID.empty(); }

bool HoldsRealEntry(const EntryTable& table) {
  return table.size() > 1 || (table.size() == 1 && !table[0].ID.empty());
}

size_t AddEntry(EntryTable& table, CDEntry entry) {
  if (table.empty() || IsEmptyTable(table)) {
    table.assign(1, std::move(entry));
    return 0;
  }
  table.push_back(std::move(entry));
  return table.size() - 1;
}

void DeleteEntry(EntryTable& table, size_t index) {
  if (index < table.size()) table.erase(table.begin() + static_cast<std::ptrdiff_t>(index));
  if (table.empty()) table = corvane::EmptyCdTable();
}

std::vector<std::pair<size_t, size_t>> DuplicatePairs(const EntryTable& table) {
  // Every index of each ID, so that a table of thousands of discs is not
  // compared pair by pair.
  std::unordered_map<std::string, std::vector<size_t>> byId;
  for (size_t i = 0; i < table.size(); ++i) byId[table[i].ID].push_back(i);
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t j = 0; j < table.size(); ++j) {
    const std::vector<size_t>& same = byId[table[j].ID];
    if (same.size() < 2) continue;
    for (size_t k : same)
      if (k > j) pairs.emplace_back(j, k);
  }
  return pairs;
}

int FixTrackCounts(EntryTable& table) {
  int fixed = 0;
  for (CDEntry& e : table) {
    const int titles = corvane::TitleCount(e);
    if (corvane::numericValue(e.NumTracks) == titles) continue;
    e.NumTracks = std::to_string(titles);
    ++fixed;
  }
  return fixed;
}

void DedupeMergeEntries(EntryTable& merge) {
  std::unordered_map<std::string, size_t> first;
  for (size_t i = 0; i < merge.size(); ++i) {
    if (merge[i].ID.empty()) continue;
    if (!first.emplace(merge[i].ID, i).second) merge[i].ID.clear();
  }
}

MergeCount MergeEntries(EntryTable& table, const EntryTable& merge) {
  std::unordered_map<std::string, bool> present;
  for (const CDEntry& e : table) present.emplace(e.ID, true);
  MergeCount count;
  for (const CDEntry& m : merge) {
    if (m.ID.empty()) continue;
    if (present.count(m.ID)) {
      ++count.duplicates;
      continue;
    }
    CDEntry added = m;
    added.NumTracks = std::to_string(corvane::TitleCount(m));
    AddEntry(table, std::move(added));
    ++count.merged;
  }
  return count;
}

namespace {

// Two entries hold the same disc; the track count is not compared, since the
// file gets the number of titles.
bool sameDisc(const CDEntry& a, const CDEntry& b) {
  return a.ID == b.ID && a.Artist == b.Artist && a.Title == b.Title && a.Year == b.Year &&
         a.Genre == b.Genre && a.EntryType == b.EntryType && a.Order == b.Order &&
         a.NumPlay == b.NumPlay && a.Tracks == b.Tracks;
}

// The sections of each ID, in file order.
using SectionsById = std::unordered_map<std::string, std::vector<const corvane::CdIniSection*>>;
SectionsById sectionsById(const std::vector<corvane::CdIniSection>& sections) {
  SectionsById out;
  for (const corvane::CdIniSection& s : sections) out[s.id].push_back(&s);
  return out;
}

}  // namespace

int TakeInOtherChanges(EntryTable& table, const std::vector<corvane::CdIniSection>& before,
                       const std::vector<corvane::CdIniSection>& now) {
  const SectionsById was = sectionsById(before);
  const SectionsById is = sectionsById(now);
  // The sections of `before` already found to be an entry's own: several
  // entries may share an ID, and each is compared with its own section.
  std::unordered_map<std::string, std::vector<bool>> taken;
  int changed = 0;
  for (CDEntry& e : table) {
    if (e.ID.empty()) continue;
    const auto own = was.find(e.ID);
    if (own == was.end()) continue;
    const std::vector<const corvane::CdIniSection*>& sections = own->second;
    std::vector<bool>& used = taken[e.ID];
    used.resize(sections.size());
    // The entry's own section: the first of its ID, not yet taken, that
    // holds it as it is; none when it was edited here.
    size_t k = 0;
    while (k < sections.size() &&
           (used[k] || !sections[k]->disc || !sameDisc(e, *sections[k]->disc)))
      ++k;
    if (k == sections.size()) continue;
    used[k] = true;
    // The same section in the file as it is now: the same place among the
    // sections of its ID, as long as the other program removed none of them
    // (an append leaves them where they were).
    const auto current = is.find(e.ID);
    if (current == is.end() || current->second.size() < sections.size()) continue;
    const std::optional<CDEntry>& disc = current->second[k]->disc;
    if (!disc || sameDisc(e, *disc)) continue;
    e = *disc;
    e.NumTracks = std::to_string(corvane::TitleCount(e));
    ++changed;
  }
  EntryTable added;
  for (const corvane::CdIniSection& s : now)
    if (s.disc && !was.count(s.id)) added.push_back(*s.disc);
  DedupeMergeEntries(added);
  return changed + MergeEntries(table, added).merged;
}

std::string ClipboardText(const CDEntry& entry, int number) {
  std::string text = "Entry number: " + std::to_string(number) + "\r\nDisc ID: " + entry.ID +
                     "\r\nArtist: " + entry.Artist + "\r\nAlbum: " + entry.Title +
                     "\r\nGenre: " + entry.Genre + "\r\nYear: " + entry.Year;
  const std::vector<std::string> none{std::string()};
  const std::vector<std::string>& titles = entry.Tracks.empty() ? none : entry.Tracks;
  for (size_t i = 0; i < titles.size(); ++i) {
    char number2[24];
    std::snprintf(number2, sizeof number2, "%02zu", i + 1);
    text += "\r\nTrack " + std::string(number2) + ": " + titles[i];
  }
  return text + "\r\n";
}

}  // namespace tovrlook
