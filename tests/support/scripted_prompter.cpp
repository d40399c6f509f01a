#include "support/scripted_prompter.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/event_loop.h"

namespace testsupport {

using platform::Answer;

ScriptedPrompter::ScriptedPrompter() { platform::setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() {
  platform::setPrompter(nullptr);
  for (const Step& s : queue_) ADD_FAILURE() << "An expected " << s.kind << " never came";
}

void ScriptedPrompter::answerBox(Answer answer) { queue_.push_back({"box", answer, {}, {}}); }
void ScriptedPrompter::answerInput(const std::string& text) {
  queue_.push_back({"input", Answer::OK, text, {}});
}
void ScriptedPrompter::answerPassword(const std::string& text) {
  queue_.push_back({"password", Answer::OK, text, {}});
}
void ScriptedPrompter::answerOpen(const std::string& path) {
  queue_.push_back({"open", Answer::OK, path, {}});
}
void ScriptedPrompter::answerSave(const std::string& path) {
  queue_.push_back({"save", Answer::OK, path, {}});
}
void ScriptedPrompter::answerFolder(const std::string& path) {
  queue_.push_back({"folder", Answer::OK, path, {}});
}
void ScriptedPrompter::answerModal(std::function<void(QWidget&)> act) {
  queue_.push_back({"modal", Answer::OK, {}, std::move(act)});
}

std::vector<PromptRecord> ScriptedPrompter::boxes() const {
  std::vector<PromptRecord> out;
  for (const PromptRecord& r : records_)
    if (r.kind == "box") out.push_back(r);
  return out;
}

bool ScriptedPrompter::next(const std::string& kind, const PromptRecord& record, Step& step) {
  records_.push_back(record);
  if (queue_.empty()) {
    ADD_FAILURE() << "Unexpected " << kind << ": \"" << record.text << "\" titled \""
                  << record.title << "\"";
    return false;
  }
  if (queue_.front().kind != kind) {
    ADD_FAILURE() << "Expected a " << queue_.front().kind << " but got a " << kind << ": \""
                  << record.text << "\" titled \"" << record.title << "\"";
    return false;
  }
  step = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

Answer ScriptedPrompter::messageBox(const std::string& text, const std::string& title,
                                    platform::Icon icon, platform::Buttons buttons, int) {
  Step step;
  const PromptRecord record{"box", text, title, icon, buttons, {}};
  if (onBox) onBox(record);
  if (!next("box", record, step)) return Answer::Cancel;
  return step.answer;
}

std::string ScriptedPrompter::inputBox(const std::string& prompt, const std::string& title,
                                       const std::string& defaultText) {
  PromptRecord r{"input", prompt, title, platform::Icon::None, platform::Buttons::OKCancel,
                 defaultText};
  return dialogAnswer("input", r);
}

std::string ScriptedPrompter::passwordBox(const std::string& prompt, const std::string& title) {
  return dialogAnswer("password", {"password", prompt, title, platform::Icon::None,
                                   platform::Buttons::OKCancel, {}});
}

std::string ScriptedPrompter::openFileDialog(const std::string& title, const std::string& filter,
                                             const std::string& initialFolder) {
  return dialogAnswer("open", {"open", filter, title, platform::Icon::None,
                               platform::Buttons::OKCancel, initialFolder});
}

std::string ScriptedPrompter::saveFileDialog(const std::string& title, const std::string& filter,
                                             const std::string& initialFolder,
                                             const std::string& defaultName) {
  return dialogAnswer("save", {"save", filter, title, platform::Icon::None,
                               platform::Buttons::OKCancel, initialFolder + "|" + defaultName});
}

std::string ScriptedPrompter::folderDialog(const std::string& title,
                                           const std::string& startFolder) {
  return dialogAnswer("folder", {"folder", {}, title, platform::Icon::None,
                                 platform::Buttons::OKCancel, startFolder});
}

std::string ScriptedPrompter::dialogAnswer(const std::string& kind, PromptRecord record) {
  Step step;
  if (!next(kind, record, step)) return std::string();
  return step.text;
}

void ScriptedPrompter::showModal(QWidget& window) {
  Step step;
  PromptRecord r{"modal", window.objectName().toStdString(),
                 window.windowTitle().toStdString(), platform::Icon::None,
                 platform::Buttons::OK, {}};
  if (!next("modal", r, step)) {
    window.hide();
    return;
  }
  window.show();
  const QPointer<QWidget> shown(&window);
  step.act(window);
  // A close that the window takes as a request (its close box asks its
  // questions from the event loop, not from the close itself) is seen
  // through.
  spinUntil([&] { return !shown || !shown->isVisible(); }, 10000);
  if (!shown) return;
  if (window.isVisible()) {
    ADD_FAILURE() << "The modal window " << r.text << " was left open";
    window.hide();
  }
}

}  // namespace testsupport
