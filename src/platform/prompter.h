// Every message box, input box, file or folder dialog and modal window of the
// suite goes through the current Prompter. The Qt one shows real dialogs; tests
// install a scripted one that answers from a queue.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

enum class Icon { None, Critical, Question, Exclamation, Information };

enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// The answers keep the Windows numbering, which settings and callers compare with.
enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The answers a message box of `buttons` offers, left to right.
std::vector<Answer> answersOf(Buttons buttons);

// The answer of a message box that nobody answers: the one that writes
// nothing and starts nothing. Cancel where the box has one (Esc and its close
// box answer so too), No of a box of Yes and No, Ignore of Abort, Retry and
// Ignore (its caller starts nothing once the program ends), the OK of a
// notice. Esc and the close box close only a box with Cancel or a notice: a
// box of Yes and No, or of Abort, Retry and Ignore, stays until one of its
// buttons is pressed.
Answer unseenAnswer(Buttons buttons);

class Prompter {
 public:
  virtual ~Prompter() = default;

  // A message box. `defaultButton` counts the buttons from 1, left to right.
  virtual Answer messageBox(const std::string& text, const std::string& title, Icon icon,
                            Buttons buttons, int defaultButton = 1) = 0;

  // An input box: the text typed (which may be empty) once OK is pressed;
  // nothing when it was cancelled (Cancel, Esc, its close box, or answered
  // unseen).
  virtual std::optional<std::string> inputBox(const std::string& prompt,
                                              const std::string& title,
                                              const std::string& defaultText) = 0;

  // A masked input box for a password: each character typed shows as a dot.
  // The text typed once OK is pressed; nothing when it was cancelled. Nobody
  // keeps or shows the answer but the caller.
  virtual std::optional<std::string> passwordBox(const std::string& prompt,
                                                 const std::string& title) = 0;

  // File dialogs. `filter` is "description|pattern|description|pattern";
  // patterns may hold several globs separated by ";". Empty on cancel.
  virtual std::string openFileDialog(const std::string& title, const std::string& filter,
                                     const std::string& initialFolder) = 0;
  virtual std::string saveFileDialog(const std::string& title, const std::string& filter,
                                     const std::string& initialFolder,
                                     const std::string& defaultName) = 0;

  // A folder chooser starting at `startFolder`; the empty text on cancel.
  virtual std::string folderDialog(const std::string& title, const std::string& startFolder) = 0;

  // Shows `window` modally and returns when it has been hidden or closed.
  virtual void showModal(QWidget& window) = 0;
};

// The prompter in use: the Qt one unless another was installed.
Prompter& prompter();

// Installs `p` (not owned) as the prompter in use; nullptr restores the Qt one.
void setPrompter(Prompter* p);

// The Qt prompter, which shows real dialogs, whichever is in use: for a
// prompter that passes some prompts on to it.
Prompter& qtPrompter();

// How many prompts (boxes, dialogs, modal windows) the prompter in use is
// showing at this moment; a prompt shown inside another counts too.
int openPrompts();

// Calls `watcher` each time a prompt opens or closes, openPrompts() already
// telling the new count; an empty function stops the calls.
void setPromptWatcher(std::function<void()> watcher);

// The level of the wait in which the prompter shows `window` modally at this
// moment, where the window's own questions are asked: fixed by the show,
// whatever the window manager does meanwhile. 0 for a window that no modal
// show holds: it lives in the main loop.
int waitShowing(const QWidget& window);

// For a program that ends with nobody there to answer (a signal ends it):
// from now on every prompt is answered at once, unseen (a message box with
// unseenAnswer; a dialog: cancelled; a modal window: hidden at once), and the
// modal prompts open at this moment are closed the same way; a modal window
// that refuses to close while a wait of its own runs inside it is closed as
// that wait returns. `false` shows the prompts again (the ending that asked
// for it is over).
void answerPromptsUnseen(bool on = true);
// Whether the prompts are answered unseen now: a window that closes as its
// close box closes it asks this where its cancel is something else.
bool promptsAnsweredUnseen();

}  // namespace platform
