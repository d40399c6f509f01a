#include "platform/prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/path_text.h"
#include "platform/textfile.h"
#include "platform/waits.h"

namespace platform {
namespace {

// Text as a window shows it. A line that holds a path's bytes that are not
// UTF-8 reads as Windows-1252, as a line of a text file does.
QString q(const std::string& s) { return QString::fromStdString(decodeText(s)); }

// The folder a file dialog starts in: `folder`, or, when its name is not
// UTF-8, its nearest parent folder that is, as a Qt dialog shows and enters
// only folders whose names it can decode.
std::string dialogFolder(std::string folder) {
  while (!isValidUtf8(folder)) {
    const size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
    if (slash == std::string::npos) return std::string();
    folder.resize(slash == 0 ? 1 : slash);
  }
  return folder;
}

// "desc|*.wav;*.mp3|desc|*.*" becomes "desc (*.wav *.mp3);;desc (*)".
QString qtFilter(const std::string& filter) {
  QStringList parts = q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList globs = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& g : globs) {
      g = g.trimmed();
      if (g == "*.*") g = "*";
    }
    out << parts[i] + " (" + globs.join(' ') + ")";
  }
  return out.join(";;");
}

QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

std::vector<std::pair<QMessageBox::StandardButton, Answer>> buttonsOf(Buttons b) {
  using B = QMessageBox;
  switch (b) {
    case Buttons::OK: return {{B::Ok, Answer::OK}};
    case Buttons::OKCancel: return {{B::Ok, Answer::OK}, {B::Cancel, Answer::Cancel}};
    case Buttons::AbortRetryIgnore:
      return {{B::Abort, Answer::Abort}, {B::Retry, Answer::Retry}, {B::Ignore, Answer::Ignore}};
    case Buttons::YesNoCancel:
      return {{B::Yes, Answer::Yes}, {B::No, Answer::No}, {B::Cancel, Answer::Cancel}};
    case Buttons::YesNo: return {{B::Yes, Answer::Yes}, {B::No, Answer::No}};
    case Buttons::RetryCancel: return {{B::Retry, Answer::Retry}, {B::Cancel, Answer::Cancel}};
  }
  return {{B::Ok, Answer::OK}};
}

// A box closes without one of its buttons (Esc, its own close box, a window
// manager's close) only where that changes nothing: a box with Cancel is
// cancelled, and a box of OK alone is the notice it was. Any other box (Yes
// and No, Abort Retry Ignore) stays until one of its buttons is pressed.
bool closesWithoutButton(Buttons buttons) {
  const auto list = buttonsOf(buttons);
  if (list.size() == 1) return true;
  return std::any_of(list.begin(), list.end(),
                     [](const auto& button) { return button.second == Answer::Cancel; });
}

// A message box that cannot be closed without an answer where its buttons
// say so: Esc and a close (its close box, Alt+F4, a window manager's close)
// do nothing then, and it asks the window manager for no close box in its
// title bar (some offer one all the same, which then does nothing).
class QuestionBox : public QMessageBox {
 public:
  QuestionBox(QMessageBox::Icon icon, const QString& title, const QString& text, bool closable,
              QWidget* parent)
      : QMessageBox(icon, title, text, QMessageBox::NoButton, parent), closable_(closable) {
    if (!closable_)
      setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                     ~Qt::WindowCloseButtonHint);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!closable_ && event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (!closable_) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }

 private:
  const bool closable_;
};

Prompter* installed = nullptr;
int promptsOpen = 0;
std::function<void()> promptWatcher;
bool unseen = false;  // see answerPromptsUnseen
// The loops of the modal windows being shown, the innermost last.
std::vector<QEventLoop*> modalLoops;
// The windows that a modal show holds at this moment, each with the level
// of the wait it is shown in.
std::vector<std::pair<const QWidget*, int>> shownModally;

// Closes a modal window as its close box would: a dialog is cancelled, any
// other window hidden.
void closeUnseen(QWidget& window) {
  if (auto* dialog = qobject_cast<QDialog*>(&window)) dialog->reject();
  else window.hide();
}

// Ends a local event loop when the watched window is hidden, a close that
// it accepts among others. A close that it refuses (its questions asked
// later, a help still running inside it) leaves it shown and waiting, and so
// does a minimize: the hide that the window system sends then is no end.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(QEventLoop& loop) : loop_(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && !event->spontaneous()) loop_.quit();
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop& loop_;
};

class QtPrompter : public Prompter {
 public:
  Answer messageBox(const std::string& text, const std::string& title, Icon icon,
                    Buttons buttons, int defaultButton) override {
    QuestionBox box(qtIcon(icon), q(title), q(text), closesWithoutButton(buttons),
                    QApplication::activeWindow());
    // The text may carry a server's or a file's words: it is shown as written.
    box.setTextFormat(Qt::PlainText);
    auto list = buttonsOf(buttons);
    QMessageBox::StandardButtons all;
    for (auto& [b, a] : list) all |= b;
    box.setStandardButtons(all);
    if (defaultButton >= 1 && defaultButton <= static_cast<int>(list.size()))
      box.setDefaultButton(list[defaultButton - 1].first);
    auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (auto& [b, a] : list)
      if (b == pressed) return a;
    // Closed without a button: by Esc or its close box where that is
    // Cancel (or the OK of a notice), else as the ending closes it unseen.
    return unseenAnswer(buttons);
  }

  std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    bool ok = false;
    QString s = QInputDialog::getText(QApplication::activeWindow(), q(title), q(prompt),
                                      QLineEdit::Normal, q(defaultText), &ok);
    if (!ok) return std::nullopt;
    // The text offered, taken as it was shown, keeps its own bytes.
    return pathOfShownText(s, defaultText);
  }

  std::optional<std::string> passwordBox(const std::string& prompt,
                                         const std::string& title) override {
    bool ok = false;
    QString s = QInputDialog::getText(QApplication::activeWindow(), q(title), q(prompt),
                                      QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return s.toStdString();
  }

  std::string openFileDialog(const std::string& title, const std::string& filter,
                             const std::string& initialFolder) override {
    return pathOfQtText(QFileDialog::getOpenFileName(
        QApplication::activeWindow(), q(title), q(dialogFolder(initialFolder)), qtFilter(filter)));
  }

  std::string saveFileDialog(const std::string& title, const std::string& filter,
                             const std::string& initialFolder,
                             const std::string& defaultName) override {
    const std::string folder = dialogFolder(initialFolder);
    std::string offered = defaultName;
    if (!folder.empty() && !defaultName.empty()) offered = folder + "/" + defaultName;
    const QString answer = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), q(title), shownPathText(offered), qtFilter(filter));
    // The name offered, taken as it was shown, keeps its own bytes.
    return pathOfShownText(answer, offered);
  }

  std::string folderDialog(const std::string& title, const std::string& startFolder) override {
    return pathOfQtText(QFileDialog::getExistingDirectory(QApplication::activeWindow(), q(title),
                                                          q(dialogFolder(startFolder))));
  }

  void showModal(QWidget& window) override {
    QPointer<QWidget> guard(&window);
    // A window already shown without it (an encoder's output after a failed
    // encode) takes its modality only from a new show.
    if (window.isVisible() && !window.isModal()) window.hide();
    QEventLoop loop;
    HideWatcher watcher(loop);
    window.installEventFilter(&watcher);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    if (window.isVisible()) {
      modalLoops.push_back(&loop);
      loop.exec();
      modalLoops.erase(std::find(modalLoops.begin(), modalLoops.end(), &loop));
    }
    if (guard) {
      guard->removeEventFilter(&watcher);
      // Ended unseen while the window would not close then (its own wait
      // under way): it is closed as its close box closes it, now that the
      // wait inside it has returned.
      if (unseen && guard->isVisible()) closeUnseen(*guard);
      if (guard) guard->setWindowModality(Qt::NonModal);
    }
  }
};

// Counts the prompts that are open, whichever prompter shows them.
class PromptCount {
 public:
  PromptCount() { changed(+1); }
  ~PromptCount() { changed(-1); }
  PromptCount(const PromptCount&) = delete;
  PromptCount& operator=(const PromptCount&) = delete;

 private:
  static void changed(int by) {
    promptsOpen += by;
    // A copy: the watcher may replace itself.
    if (std::function<void()> watcher = promptWatcher) watcher();
  }
};

// The prompter that callers get: it passes each prompt on to the prompter in
// use and keeps the count of those open.
class CountingPrompter : public Prompter {
 public:
  Answer messageBox(const std::string& text, const std::string& title, Icon icon,
                    Buttons buttons, int defaultButton) override {
    if (unseen) return unseenAnswer(buttons);
    PromptCount open;
    return inner().messageBox(text, title, icon, buttons, defaultButton);
  }
  std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    if (unseen) return std::nullopt;
    PromptCount open;
    return inner().inputBox(prompt, title, defaultText);
  }
  std::optional<std::string> passwordBox(const std::string& prompt,
                                         const std::string& title) override {
    if (unseen) return std::nullopt;
    PromptCount open;
    return inner().passwordBox(prompt, title);
  }
  std::string openFileDialog(const std::string& title, const std::string& filter,
                             const std::string& initialFolder) override {
    if (unseen) return {};
    PromptCount open;
    return inner().openFileDialog(title, filter, initialFolder);
  }
  std::string saveFileDialog(const std::string& title, const std::string& filter,
                             const std::string& initialFolder,
                             const std::string& defaultName) override {
    if (unseen) return {};
    PromptCount open;
    return inner().saveFileDialog(title, filter, initialFolder, defaultName);
  }
  std::string folderDialog(const std::string& title, const std::string& startFolder) override {
    if (unseen) return {};
    PromptCount open;
    return inner().folderDialog(title, startFolder);
  }
  void showModal(QWidget& window) override {
    if (unseen) {
      window.hide();
      return;
    }
    PromptCount open;
    // The window lives in the wait that shows it, one deeper than the
    // caller: whatever the window manager does to it meanwhile.
    shownModally.emplace_back(&window, nestedWaits() + 1);
    struct Shown {
      const QWidget* window;
      ~Shown() {
        for (auto it = shownModally.end(); it != shownModally.begin();)
          if ((--it)->first == window) {
            shownModally.erase(it);
            break;
          }
      }
    } shown{&window};
    inner().showModal(window);
  }

 private:
  static Prompter& inner() { return installed ? *installed : qtPrompter(); }
};

}  // namespace

Prompter& qtPrompter() {
  static QtPrompter qt;
  return qt;
}

std::vector<Answer> answersOf(Buttons buttons) {
  std::vector<Answer> out;
  for (const auto& [button, answer] : buttonsOf(buttons)) out.push_back(answer);
  return out;
}

Answer unseenAnswer(Buttons buttons) {
  const std::vector<Answer> list = answersOf(buttons);
  for (Answer a : {Answer::Cancel, Answer::No, Answer::Ignore})
    if (std::find(list.begin(), list.end(), a) != list.end()) return a;
  return list.front();
}

int waitShowing(const QWidget& window) {
  for (auto it = shownModally.rbegin(); it != shownModally.rend(); ++it)
    if (it->first == &window) return it->second;
  return 0;
}

Prompter& prompter() {
  static CountingPrompter counting;
  return counting;
}

int openPrompts() { return promptsOpen; }

void setPromptWatcher(std::function<void()> watcher) { promptWatcher = std::move(watcher); }

void setPrompter(Prompter* p) { installed = p; }

void answerPromptsUnseen(bool on) {
  unseen = on;
  if (!on) return;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->isModal()) closeUnseen(*window);
  // A modal window that would not close now (a wait of its own under way
  // inside it) ends its wait all the same: it closes as that wait returns.
  for (QEventLoop* loop : modalLoops) loop->quit();
}

bool promptsAnsweredUnseen() { return unseen; }

}  // namespace platform
