// A Prompter for tests: answers message boxes, input boxes, file and folder
// dialogs and modal windows from a queue, records every one of them, and fails
// the test on one that nobody expected or on expected answers left unused.
#pragma once

#include <deque>
#include <functional>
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

  void answerBox(platform::Answer answer);
  void answerInput(const std::string& text);  // "" answers like Cancel
  // Answers the next password box; its record keeps the prompt, never the answer.
  void answerPassword(const std::string& text);  // "" answers like Cancel
  void answerOpen(const std::string& path);
  void answerSave(const std::string& path);
  void answerFolder(const std::string& path);
  // Acts inside the next modal window; the act must hide or close it.
  void answerModal(std::function<void(QWidget&)> act);

  // Runs as each message box comes, before it is answered: a test looks at
  // what stands at that moment.
  std::function<void(const PromptRecord& box)> onBox;

  const std::vector<PromptRecord>& records() const { return records_; }
  // Records of message boxes only.
  std::vector<PromptRecord> boxes() const;

  platform::Answer messageBox(const std::string& text, const std::string& title,
                              platform::Icon icon, platform::Buttons buttons,
                              int defaultButton) override;
  std::string inputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) override;
  std::string passwordBox(const std::string& prompt, const std::string& title) override;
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
  };
  // The next queued step, which must be of `kind`; false (and a test failure)
  // when the queue is empty or holds another kind.
  bool next(const std::string& kind, const PromptRecord& record, Step& step);
  std::string dialogAnswer(const std::string& kind, PromptRecord record);

  std::deque<Step> queue_;
  std::vector<PromptRecord> records_;
};

}  // namespace testsupport
