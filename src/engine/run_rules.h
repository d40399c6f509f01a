// The small rules of a run that need no window: the progress bars' widths,
// the track number of a track job, the name a ripped track gets, the
// elapsed-time text and the leading number of a format text.
#pragma once

#include <cstdint>
#include <string>

namespace corvane {

struct ProgressWidths {
  int item = 0;   // the current item's bar
  int total = 0;  // the whole run's bar
};

// The bars for a fraction (0 to 1) of the current item. The whole run is
// jobCount × stagesPerJob equal parts, of which jobIndex + encodesDone are
// done. Both widths are rounded to the nearest integer, halves to even.
ProgressWidths progressWidths(int fullWidth, double fraction, int jobCount, int stagesPerJob,
                              int jobIndex, int encodesDone);

// The track number of a track job: the first two digits after the path's first
// character ("E:\Track05.cda" gives 5); 0 when there are fewer than two.
int trackFromPath(const std::string& path);

// The path without extension for a ripped track: `stem` itself when neither
// stem + ".wav" nor stem + outputExt exists, else the first free
// stem + "Tmp01", "Tmp02" ... (the count goes on past 99).
std::string freeRipName(const std::string& stem, const std::string& outputExt);

// The path without extension for the output of an encode, in the same style:
// `stem` itself when stem + ext is free, else the first free stem + "Tmp01",
// "Tmp02" ... A name is free when no file has it, or when it is `own`: the
// WAV file ripped for this very job, which its encode may replace.
std::string freeOutputStem(const std::string& stem, const std::string& ext,
                           const std::string& own = {});

// Puts a finished output, written at `temp`, in its place: at `wanted`, or,
// when another file has taken that name meanwhile, at stem + the first free
// "TmpNN" + ext (see freeOutputStem). The bytes are on disk before the name
// appears, and no file but `own` is ever replaced. Returns the path used, or
// "" when the output cannot be placed (`temp` is then still there).
std::string placeOutput(const std::string& temp, const std::string& wanted,
                        const std::string& stem, const std::string& ext,
                        const std::string& own = {});

// Elapsed milliseconds as "h:mm:ss".
std::string elapsedText(int64_t ms);

// The number a text begins with: blanks skipped, then digits and decimal
// points ("44,100 Hz" reads as 44); 0 when there is none.
double leadingNumber(const std::string& text);

// True when `text` ends with `suffix`, without regard to ASCII case.
bool endsWithNoCase(const std::string& text, const std::string& suffix);

// The file name of a job's source: the text after its last "\\" or "/".
std::string sourceFileName(const std::string& source);

}  // namespace corvane
