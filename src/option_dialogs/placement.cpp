/*
 * Centres a dialog over the encoder window while that window is loaded and shown, else over the
 * primary screen's usable area. It then moves the dialog back inside that screen. If there is
 * neither a shown encoder window nor a screen, the dialog keeps its position.
 */
#include "option_dialogs/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "engine/frmEncoder.h"

namespace corvane {

void CentreOnMainWindow(QWidget& dialog) {
  QRect owner;
  if (EncoderLoaded() && frmEncoder().isVisible())
    owner = frmEncoder().frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    owner = screen->availableGeometry();
  if (!owner.isValid()) return;
  QRect at(owner.center() - dialog.rect().center(), dialog.size());
  // Wholly on the screen, also beside a main window at its edge.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    // std::max keeps the upper bound at least the lower one, so a dialog wider than the screen is
    // pinned to its left edge; for a room starting at 0 and 1920 wide, a 2000-wide dialog gives
    // 1919 - 2000 = -81, raised to 0.
    at.moveLeft(
        std::clamp(at.left(), room.left(), std::max(room.left(), room.right() - at.width())));
    at.moveTop(std::clamp(at.top(), room.top(), std::max(room.top(), room.bottom() - at.height())));
  }
  dialog.move(at.topLeft());
}

}  // namespace corvane
