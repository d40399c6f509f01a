#include "cddb_editor/entry_table.h"

#include <cstdio>
#include <unordered_map>

#include "common/cdplayer_ini.h"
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
