// The multimedia devices of sound files, for the command strings of mci.h.
//
// "waveaudio" opens a WAV file, read by our own RIFF reader: PCM samples
// play as they are, MP3 data in a WAV file (format tag 85) is decoded with
// libmpg123, and other formats only answer status questions. "mpegvideo"
// opens an MP3 file, decoded with libmpg123. Both know:
//   set ALIAS time format ms
//   status ALIAS length | position | format tag | channels | samplespersec |
//                bitspersample
//   play ALIAS [from MS], pause ALIAS, stop ALIAS, info ALIAS file
// Times are milliseconds: frames × 1000 / rate, whole numbers, so the
// position at the end of a file equals its length. A file plays on a thread
// of its own into the sound output (audio.h); play waits at most 5 s for the
// output to open.
//
// "waveaudio" with the element "new" records from the sound input:
//   set ALIAS bitspersample 8|16 bytespersec B samplespersec R channels 1|2
//             alignment A     (A = channels × bits / 8, B = R × A)
//   record ALIAS [overwrite], pause ALIAS, stop ALIAS,
//   status ALIAS position | length    (bytes × 1000 / B)
//   status ALIAS mode                 ("recording", or "stopped" once stopped
//                                      or once the take ended by itself: the
//                                      input failed or the file is full)
//   save ALIAS "PATH" [new], info ALIAS file (the capture file), close
// A take that the input ended is told by the next pause or stop, whose error
// carries the cause.
// The sound goes as it comes to a capture file in CaptureFolder(), never
// whole into memory. record waits at most 5 s for the input to open; pause
// and stop leave the capture a complete WAV file. save writes PATH through a
// temporary name in its folder and a rename; with "new" it never replaces a
// file (not even one that came under that name while it was written), and a
// name that is taken fails with kMciFileExists, leaving the take to be saved
// under another name. Closing removes the capture once
// it has been saved (or when it holds no sound); an unsaved take stays there
// as take<N>.wav, and from a failed save on "info ALIAS file" names it so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mci.h"

namespace platform {

// Where recordings are kept while they are made: AppFolder + "capture/".
std::string CaptureFolder();

// Keeps the captures of recordings whose process was killed (see
// removeStaleTemporaries) as takes for the user, "take<N>.wav" in the capture
// folder, each a WAV file whose header tells all the sound that reached it;
// one that holds no sound goes. How many were kept; `takes`, when given,
// receives their paths.
int KeepOrphanedTakes(std::vector<std::string>* takes = nullptr);

// The openers of the two device types.
std::unique_ptr<MciDevice> OpenWaveAudio(const std::string& element, uint32_t& error,
                                         std::string& cause);
std::unique_ptr<MciDevice> OpenMpegVideo(const std::string& element, uint32_t& error,
                                         std::string& cause);

}  // namespace platform
