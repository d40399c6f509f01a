// The CD database editor's work on its table of discs (the entries of
// cdplayer.ini in file order), apart from any window: the empty table and
// the rule for adding to it, the checks for duplicate IDs and wrong track
// counts, merging the discs of a second file, and the text of an entry for
// the clipboard.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/cdplayer_ini.h"
#include "common/state.h"

namespace tovrlook {

using corvane::CDEntry;
using EntryTable = std::vector<CDEntry>;

// The table is the empty table: one entry whose ID is empty.
bool IsEmptyTable(const EntryTable& table);

// The table holds a real entry: more than one entry, or entry 0 has an ID.
bool HoldsRealEntry(const EntryTable& table);

// Adds `entry`: it takes the empty table's place, else goes at the end.
// Gives its index.
size_t AddEntry(EntryTable& table, CDEntry entry);

// Removes the entry at `index`; the last one leaves the empty table.
void DeleteEntry(EntryTable& table, size_t index);

// The pairs of entries (j < k, counted from 0, in the order j then k) whose
// IDs are equal, case mattering and two empty IDs counting as equal.
std::vector<std::pair<size_t, size_t>> DuplicatePairs(const EntryTable& table);

// Sets the NumTracks of every entry whose value, read as a number, differs
// from its number of titles to that number. Gives how many it set.
int FixTrackCounts(EntryTable& table);

// Empties the ID of each merge entry whose non-empty ID an earlier merge
// entry has, so that the first of equal entries is the one merged.
void DedupeMergeEntries(EntryTable& merge);

struct MergeCount {
  int merged = 0;
  int duplicates = 0;
};

// Adds each merge entry with an ID that no entry of `table` had before the
// merge has (case mattering), with NumTracks set to its number of titles;
// entries without an ID are counted nowhere.
MergeCount MergeEntries(EntryTable& table, const EntryTable& merge);

// Takes into `table` what another program wrote to cdplayer.ini between
// `before` (the file the table was loaded from or last saved as) and `now`
// (the file as it is): a disc is new only when no section of `before` had its
// ID, and is then added as a merge adds it; a disc the table holds as
// `before` had it (its track count aside) takes the text `now` gives it; a
// disc deleted or edited here stays as it is. Where several sections share
// an ID, each entry goes with its own section: the n-th of that ID in
// `before` and in `now`. Gives how many entries were added or changed.
int TakeInOtherChanges(EntryTable& table, const std::vector<corvane::CdIniSection>& before,
                       const std::vector<corvane::CdIniSection>& now);

// The entry as the clipboard gets it: "Entry number: n", its ID, artist,
// album, genre and year, a "Track NN: title" line per title (one empty title
// when it has none), each line ended by CR LF.
std::string ClipboardText(const CDEntry& entry, int number);

}  // namespace tovrlook
