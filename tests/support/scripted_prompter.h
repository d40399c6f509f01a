// A Prompter for tests: answers message boxes, input boxes, file and folder
// dialogs and modal windows from a queue, records every one of them, and fails
// the test on one that nobody expected or on expected answers left unused.
#pragma once

#include <deque>
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.h"

namespace testsupport {

struct PromptRecord {
  std::string kind;  // "box", "input", "password", "open", "save", "folder", "modal"
  std::string text;  // box text or input prompt; for a modal window its objectName
  std::string title;
  platform::Icon icon = platform::Icon::None;
  platform::Buttons buttons = platform::Buttons::OK;
  std::string initial;  // a dialog's initial folder or default name; an input's default
};

class ScriptedPrompter : public platform::Prompter {
 public:
  // Installs itself as the prompter in use; the destructor restores the Qt one
  // and fails the test when queued answers were not used.
  ScriptedPrompter();
  ~ScriptedPrompter() override;

  // Answers the next message box with one of its buttons; an answer it has
  // no button for fails the test (a box of Yes and No is never Cancelled).
  void answerBox(platform::Answer answer);
  // Answers the next input box with `text` and OK (an empty text too).
  void answerInput(const std::string& text);
  // Cancels the next input box (its Cancel, Esc, its close box).
  void cancelInput();
  // Answers the next password box with `text` and OK; its record keeps the
  // prompt, never the answer.
  void answerPassword(const std::string& text);
  void cancelPassword();
  void answerOpen(const std::string& path);
  void answerSave(const std::string& path);
  void answerFolder(const std::string& path);
  // Acts inside the next modal window; the act must hide or close it.
  void answerModal(std::function<void(QWidget&)> act);

  // From now on each question (a box of Yes and No, or of Yes, No and
  // Cancel) is shown for real before it is answered: Esc, its own close box
  // and the window manager's close are tried on it in turn, and a box that
  // they leave open takes the queued answer's button. A box that they close
  // must close with the queued answer.
  void tryClosingQuestions() { tryClosing_ = true; }
  struct CloseTry {
    std::string text;
    platform::Buttons buttons = platform::Buttons::YesNo;
    bool stayed = false;  // Esc, the close box and the window manager's close left it open
    platform::Answer answer = platform::Answer::Cancel;  // what it answered
  };
  // What the tries did to each question, in order.
  const std::vector<CloseTry>& closeTries() const { return closeTries_; }
  // Some question was tried, and each one tried stayed open until it was
  // answered, or closed as its Cancel.
  ::testing::AssertionResult closedOnlyByAnAnswer() const;

  // Runs as each message box comes, before it is answered: a test looks at
  // what stands at that moment.
  std::function<void(const PromptRecord& box)> onBox;

  const std::vector<PromptRecord>& records() const { return records_; }
  // Records of message boxes only.
  std::vector<PromptRecord> boxes() const;

  platform::Answer messageBox(const std::string& text, const std::string& title,
                              platform::Icon icon, platform::Buttons buttons,
                              int defaultButton) override;
  std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::optional<std::string> passwordBox(const std::string& prompt,
                                         const std::string& title) override;
  std::string openFileDialog(const std::string& title, const std::string& filter,
                             const std::string& initialFolder) override;
  std::string saveFileDialog(const std::string& title, const std::string& filter,
                             const std::string& initialFolder,
                             const std::string& defaultName) override;
  std::string folderDialog(const std::string& title, const std::string& startFolder) override;
  void showModal(QWidget& window) override;

 private:
  struct Step {
    std::string kind;
    platform::Answer answer = platform::Answer::OK;
    std::string text;
    std::function<void(QWidget&)> act;
    bool cancelled = false;  // an input or password box cancelled
  };
  // The next queued step, which must be of `kind`; false (and a test failure)
  // when the queue is empty or holds another kind.
  bool next(const std::string& kind, const PromptRecord& record, Step& step);
  std::string dialogAnswer(const std::string& kind, PromptRecord record);
  // An input or password box's answer: nothing when cancelled, as an
  // unexpected one is.
  std::optional<std::string> textAnswer(const std::string& kind, PromptRecord record);

  // A question shown for real, closed as tryClosingQuestions says.
  platform::Answer tryClosing(const PromptRecord& record, int defaultButton,
                              platform::Answer answer);

  std::deque<Step> queue_;
  std::vector<PromptRecord> records_;
  bool tryClosing_ = false;
  std::vector<CloseTry> closeTries_;
};

}  // namespace testsupport
