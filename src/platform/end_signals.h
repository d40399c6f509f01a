// The signals that end a program from outside (SIGTERM: a logout, a
// shutdown, kill; SIGHUP: its terminal gone; SIGINT: Ctrl+C) end it as its
// Exit does, asking nothing: what it holds (a recording's take) is saved as
// Exit saves it, and its temporaries go. The handler only writes a byte to a
// pipe; the interface thread reads it as an event of its loop and runs the
// program's own way out there.
#pragma once

#include <functional>

namespace platform {

// Called once, on the interface thread, once the application object exists:
// from then on a first such signal answers every prompt unseen (see
// answerPromptsUnseen) and calls `exit`, which runs the program's Exit. Later
// signals change nothing. A signal that the program was started with ignored
// (nohup) stays ignored.
void EndOnSignals(std::function<void()> exit);

}  // namespace platform
