/*
 * Keeps at most one duplicates window, reachable through a function-static QPointer. frmLogLook()
 * builds it on first use. unload clears the pointer, hides the window and schedules its deletion,
 * and the Close button, closing the window and Escape all lead there. The QPointer also becomes
 * null if the window is destroyed some other way, so frmLogLookLoaded stays true.
 */
#include "cddb_editor/frmLogLook.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace tovrlook {
namespace {

QPointer<class frmLogLook>& loaded() {
  static QPointer<class frmLogLook> window;
  return window;
}

// With integer division, the 1000-twip offset is 66 pixels.
constexpr int kTwipsPerPixel = 15;

}  // namespace

frmLogLook::frmLogLook() {
  setObjectName("frmLogLook");
  setWindowTitle("Duplicates list");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  txtlog = new QPlainTextEdit(this);
  txtlog->setObjectName("txtlog");
  txtlog->setReadOnly(true);
  txtlog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Command1 = new QPushButton("Close", this);
  Command1->setObjectName("Command1");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtlog, 1);
  layout->addWidget(Command1, 0, Qt::AlignRight);
  setFixedSize(320, 240);
  connect(Command1, &QPushButton::clicked, this, &frmLogLook::unload);
}

void frmLogLook::logActivity(const std::string& text) {
  const QString line = "> " + QString::fromStdString(text);
  // An empty log takes the line as its whole text; otherwise the line is appended as a new
  // paragraph.
  if (txtlog->toPlainText().isEmpty())
    txtlog->setPlainText(line);
  else
    txtlog->appendPlainText(line);
  txtlog->moveCursor(QTextCursor::End);
  // The view scrolls to the bottom, so the newest line is in view.
  txtlog->verticalScrollBar()->setValue(txtlog->verticalScrollBar()->maximum());
}

void frmLogLook::placeNear(const QPoint& topLeft) {
  constexpr int away = 1000 / kTwipsPerPixel;
  QPoint at = topLeft - QPoint(away, away);
  QScreen* screen = QGuiApplication::screenAt(topLeft);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // The upper bound never drops below the lower one, as std::clamp requires. A window wider than
    // the area is pinned to its left edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
  }
  move(at);
}

void frmLogLook::unload() {
  // The pointer is cleared only if it still names this window, so closing an old window never
  // forgets a newer one.
  if (loaded() == this) loaded() = nullptr;
  hide();
  // Deferred, so the window is not destroyed while its own click or close event is still being
  // handled.
  deleteLater();
}

void frmLogLook::closeEvent(QCloseEvent* event) {
  unload();
  event->accept();
}

void frmLogLook::reject() { unload(); }

// The class keyword is needed here, since this function hides the class's name at namespace scope.
class frmLogLook& frmLogLook() {
  if (!loaded()) loaded() = new class frmLogLook();
  return *loaded();
}

bool frmLogLookLoaded() { return !loaded().isNull(); }

}  // namespace tovrlook
