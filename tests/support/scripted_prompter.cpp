/*
 * Each prompt call builds a PromptRecord and hands it to next. next records it and pops the front
 * queued Step only if its kind matches, and the call turns that step into the prompt's return
 * value. Message boxes check the queued answer against their buttons. With tryClosing_ on,
 * questions are shown for real through the Qt prompter while a ModalBoxes handler tries to dismiss
 * them. Modal windows are shown, acted on, and waited on until they are hidden or destroyed.
 */
#include "support/scripted_prompter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

#include "support/event_loop.h"
#include "support/modal_boxes.h"

namespace testsupport {

using platform::Answer;

// The destructor undoes this with setPrompter(nullptr).
ScriptedPrompter::ScriptedPrompter() { platform::setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() {
  platform::setPrompter(nullptr);
  // Each step still queued is a separate failure that names its kind.
  for (const Step& s : queue_) ADD_FAILURE() << "An expected " << s.kind << " never came";
}

void ScriptedPrompter::answerBox(Answer answer) { queue_.push_back({"box", answer, {}, {}}); }
void ScriptedPrompter::answerInput(const std::string& text) {
  queue_.push_back({"input", Answer::OK, text, {}});
}
void ScriptedPrompter::cancelInput() {
  // The fifth field sets Step::cancelled, which is what textAnswer checks; the Answer alone is
  // not.
  queue_.push_back({"input", Answer::Cancel, {}, {}, true});
}
void ScriptedPrompter::answerPassword(const std::string& text) {
  queue_.push_back({"password", Answer::OK, text, {}});
}
void ScriptedPrompter::cancelPassword() {
  queue_.push_back({"password", Answer::Cancel, {}, {}, true});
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
  // The record is kept even when the call then fails, so records() also lists prompts nobody
  // expected.
  records_.push_back(record);
  if (queue_.empty()) {
    ADD_FAILURE() << "Unexpected " << kind << ": \"" << record.text << "\" titled \""
                  << record.title << "\"";
    return false;
  }
  // A mismatched kind leaves the queued step in place, so the following prompt is compared against
  // that same step.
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
                                    platform::Icon icon, platform::Buttons buttons,
                                    int defaultButton) {
  Step step;
  const PromptRecord record{"box", text, title, icon, buttons, {}};
  // onBox runs before next, so it also sees a box that nobody expected.
  if (onBox) onBox(record);
  // Nobody expected it: it goes as a box that nobody answers goes.
  if (!next("box", record, step)) return platform::unseenAnswer(buttons);
  // A box gives only the answers of its buttons: one closed without a button
  // (Esc, its close box) answers Cancel where it has one, and a box of Yes
  // and No alone cannot be closed so.
  const std::vector<Answer> offered = platform::answersOf(buttons);
  // A queued answer that is not among answersOf(buttons) fails the test and falls back to
  // unseenAnswer, as an unexpected box does.
  if (std::find(offered.begin(), offered.end(), step.answer) == offered.end()) {
    ADD_FAILURE() << "The box \"" << text << "\" has no button for the answer "
                  << static_cast<int>(step.answer);
    return platform::unseenAnswer(buttons);
  }
  // Only Yes/No and Yes/No/Cancel boxes are shown for real; any other box returns the queued
  // answer directly.
  if (tryClosing_ &&
      (buttons == platform::Buttons::YesNo || buttons == platform::Buttons::YesNoCancel))
    return tryClosing(record, defaultButton, step.answer);
  return step.answer;
}

Answer ScriptedPrompter::tryClosing(const PromptRecord& record, int defaultButton,
                                    Answer answer) {
  // The handler below captures tried by reference and sets stayed on it before the real box
  // returns.
  CloseTry tried{record.text, record.buttons};
  ModalBoxes boxes;
  boxes.then([&](QWidget& box) {
    // Events are processed first, so a close sent by the previous attempt takes effect before
    // visibility is checked.
    auto gone = [&] {
      QCoreApplication::processEvents();
      return !box.isVisible();
    };
    // Esc, close() and the window manager's close are tried in that order; the first that hides
    // the box ends the handler with stayed false, and the answer is whatever that close gave.
    ModalBoxes::escape(box);
    if (gone()) return;
    box.close();
    if (gone()) return;
    windowManagerClose(box);
    if (gone()) return;
    tried.stayed = true;
    // Any queued answer other than Yes or No presses Cancel.
    switch (answer) {
      case Answer::Yes: ModalBoxes::press(box, QMessageBox::Yes); break;
      case Answer::No: ModalBoxes::press(box, QMessageBox::No); break;
      default: ModalBoxes::press(box, QMessageBox::Cancel); break;
    }
  });
  // The real box's answer, not the queued one, is what gets returned and stored in closeTries_; a
  // difference also fails the test.
  tried.answer = platform::qtPrompter().messageBox(record.text, record.title, record.icon,
                                                   record.buttons, defaultButton);
  if (tried.answer != answer)
    ADD_FAILURE() << "The box \"" << record.text << "\" answered "
                  << static_cast<int>(tried.answer) << " where " << static_cast<int>(answer)
                  << " was queued";
  closeTries_.push_back(tried);
  return tried.answer;
}

::testing::AssertionResult ScriptedPrompter::closedOnlyByAnAnswer() const {
  if (closeTries_.empty()) return ::testing::AssertionFailure() << "no question came";
  for (const CloseTry& tried : closeTries_) {
    const bool cancels = tried.buttons == platform::Buttons::YesNoCancel;
    // A Yes/No/Cancel box must have been closed by the tries and have answered Cancel. A box
    // without Cancel must have stayed open through all three tries, so a Yes/No box that Esc
    // closed fails.
    if (cancels ? tried.stayed || tried.answer != Answer::Cancel : !tried.stayed)
      return ::testing::AssertionFailure()
             << "\"" << tried.text << "\" was closed without an answer";
  }
  return ::testing::AssertionSuccess();
}

std::optional<std::string> ScriptedPrompter::inputBox(const std::string& prompt,
                                                      const std::string& title,
                                                      const std::string& defaultText) {
  // The input's default text is kept in the record's initial field.
  PromptRecord r{"input", prompt, title, platform::Icon::None, platform::Buttons::OKCancel,
                 defaultText};
  return textAnswer("input", r);
}

std::optional<std::string> ScriptedPrompter::passwordBox(const std::string& prompt,
                                                         const std::string& title) {
  // The password record has no initial text, and the answer is never stored in it.
  return textAnswer("password", {"password", prompt, title, platform::Icon::None,
                                 platform::Buttons::OKCancel, {}});
}

std::optional<std::string> ScriptedPrompter::textAnswer(const std::string& kind,
                                                        PromptRecord record) {
  Step step;
  // An unexpected box and a cancelled one both return nullopt, so the code under test sees either
  // as a cancel.
  if (!next(kind, record, step) || step.cancelled) return std::nullopt;
  return step.text;
}

std::string ScriptedPrompter::openFileDialog(const std::string& title, const std::string& filter,
                                             const std::string& initialFolder) {
  return dialogAnswer("open", {"open", filter, title, platform::Icon::None,
                               platform::Buttons::OKCancel, initialFolder});
}

std::string ScriptedPrompter::saveFileDialog(const std::string& title, const std::string& filter,
                                             const std::string& initialFolder,
                                             const std::string& defaultName) {
  // The initial field joins folder and default name with "|", e.g. "/tmp/" and "a.wav" give
  // "/tmp/|a.wav".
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
  // An unexpected dialog returns an empty path.
  if (!next(kind, record, step)) return std::string();
  return step.text;
}

void ScriptedPrompter::showModal(QWidget& window) {
  Step step;
  // A modal window is recorded with its objectName as text.
  PromptRecord r{"modal", window.objectName().toStdString(),
                 window.windowTitle().toStdString(), platform::Icon::None,
                 platform::Buttons::OK, {}};
  if (!next("modal", r, step)) {
    // An unexpected modal window is hidden without being shown or acted on.
    window.hide();
    return;
  }
  window.show();
  // The QPointer turns null if the act deletes the window, so the checks after the wait never
  // touch a destroyed widget.
  const QPointer<QWidget> shown(&window);
  step.act(window);
  // A close that the window takes as a request (its close box asks its
  // questions from the event loop, not from the close itself) is seen
  // through.
  spinUntil([&] { return !shown || !shown->isVisible(); }, 10000);
  if (!shown) return;
  // Still visible after the wait means the act did not close it; it is hidden so that it does not
  // stay up for later tests.
  if (window.isVisible()) {
    ADD_FAILURE() << "The modal window " << r.text << " was left open";
    window.hide();
  }
}

}  // namespace testsupport
