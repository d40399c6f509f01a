// The console encoders: lame (MP3) and oggenc (Ogg Vorbis) run as children
// with an argument vector and LC_ALL=C. Their merged output is read as it
// comes and parsed for progress only; the job ends when the child does, and
// it succeeded when the child exited with status 0 and left its whole output.
// The run goes on from the event loop. Also the two plain
// runners that capture everything a console program writes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One progress reading cut from a piece of encoder output.
struct ProgressReading {
  std::string text;    // the percentage text, trimmed ("9", "45.3")
  int percent = 0;     // its value rounded, 1 when that is 0
  bool moves = false;  // the bars move: the text's leading number is not 0
  bool operator==(const ProgressReading&) const = default;
};

// Reads the percentage of one piece of output (one line, as cut at CR or LF).
// LAME: the two characters before the first "%". Ogg Vorbis: the four before
// the first "%", or, when that one stands too early, those before the next.
// None for pieces of fewer than 5 characters or without a usable "%".
std::optional<ProgressReading> readProgress(const std::string& piece, bool ogg);

// What the encoder output window shows of a console program's output: its
// lines ended by LF alone (a lone CR, which a terminal uses to write a line
// over, ends a line too), without the terminal control sequences that
// encoders write to move the cursor and erase lines ("ESC[K"), and without
// other control characters but the tab.
std::string OutputWindowText(const std::string& output);

// The console branch of the encode of one job: encodes `source` into
// OutputPath with the chosen console encoder. Returns at once; when the
// encoder has ended, lameEnd follows from the event loop.
void consoleEncode(const std::string& source);

// True when `program` (EncoderExe: a name or a path, with ".exe" or without)
// is the Ogg Vorbis encoder oggenc; any other program is taken for LAME.
bool IsOggProgram(const std::string& program);

// The argument vector that runs `program` on one file: the program, the
// option text split by the Windows rules, and the two files, each one
// argument and made absolute, named as that program takes them, whatever the
// switches hold. oggenc gets "-o" and the output before the switches and
// again after them, then the input: a switch that takes the next word can
// take only the second "-o", and the encoder then finds two input files and
// refuses; and the last "-o" wins over an output that a switch names. LAME
// gets the input and the output as its last two words: a file name among the
// switches makes a third, which it refuses. std::nullopt, with `refused`
// naming the switch, when the switches hold one with which LAME names its
// output files itself (--nogap, --nogapout).
std::optional<std::vector<std::string>> EncoderArguments(const std::string& program,
                                                         const std::string& options,
                                                         const std::string& input,
                                                         const std::string& output,
                                                         std::string* refused = nullptr);

// Runs the chosen encoder (EncoderExe) on one file with the arguments that
// EncoderArguments gives; a switch it refuses fails the encode, and
// EncoderErrorText names it. `options` loses its surrounding blanks. `done`
// gets the outcome, once, from the event loop.
void RunEncoder(std::string& options, const std::string& input, const std::string& output,
                std::function<void(bool ok)> done);

// Runs command[0] (a program name, found in `folder` first) with the rest of
// `command` as its arguments: reads progress until the child ends and honours
// EncoderStopFlag. `done` gets the outcome, once, from the event loop: true
// only when the child ended by itself with exit status 0, whatever it printed.
// EncoderStopFlag is false again when `done` runs.
void RunConsoleProcess(const std::string& folder, const std::vector<std::string>& command,
                       std::function<void(bool ok)> done);

// A stop request for the running console encoder (the Stop command, while a
// console encode is under way): sets EncoderStopFlag and ends the encoder at
// once. A flag set without this call is seen within 100 ms.
void StopConsoleEncoder();

// Ends a running console encoder at once and waits for it (the main window's
// closing): its end, and the removal of its unfinished output, happen before
// this returns.
void EndConsoleEncoder();

// True while a console encoder runs.
bool ConsoleEncoderRunning();

// Ends a console encode: deletes the source where asked, records the finished
// file and goes on with the next job. A failed encode ends the run: a box
// tells why when no file can be written in the output folder, else the
// output window shows the encoder's error.
void lameEnd();

// Runs `program` with `args` until it ends and returns everything it wrote;
// "" when it cannot be started.
std::string RunAndCapture(const std::string& program, const std::vector<std::string>& args);

// Runs `command` (a program name of `folder`, such as "lame.exe --help", with
// its arguments) and puts everything it wrote into frmLame's txtLame. When it
// cannot be started, txtLame keeps its text. Window messages go on while it
// runs. Neither shows nor titles the window.
void ShowConsoleOutput(const std::string& folder, const std::string& command);

// Ends the program that ShowConsoleOutput runs, if one runs: its wait returns.
void StopConsoleOutput();

}  // namespace corvane
