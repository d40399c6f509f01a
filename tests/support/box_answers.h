// A prompter for what runs without a user (benchmarks, fuzz targets): each
// message box gets the answer that `answer` gives for its text and buttons,
// every other prompt is cancelled, and a modal window is hidden at once.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/prompter.h"

namespace testsupport {

class BoxAnswers : public platform::Prompter {
 public:
  using Answerer = std::function<platform::Answer(const std::string& text, platform::Buttons)>;
  explicit BoxAnswers(Answerer answer) : answer_(std::move(answer)) {}

  platform::Answer messageBox(const std::string& text, const std::string&, platform::Icon,
                              platform::Buttons buttons, int) override {
    return answer_(text, buttons);
  }
  std::optional<std::string> inputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> passwordBox(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::string openFileDialog(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  std::string saveFileDialog(const std::string&, const std::string&, const std::string&,
                             const std::string&) override {
    return {};
  }
  std::string folderDialog(const std::string&, const std::string&) override { return {}; }
  void showModal(QWidget& window) override { window.hide(); }

 private:
  Answerer answer_;
};

}  // namespace testsupport
