/*
 * Both calls fetch the application's clipboard and give false, touching nothing, when Qt has none;
 * text goes from UTF-8 into a QString.
 */
#include "cddb_editor/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovrlook {

bool CClipboard::Clear() {
  QClipboard* board = QGuiApplication::clipboard();
  if (!board) return false;
  board->clear();
  return true;
}

bool CClipboard::SetText(const std::string& text) {
  QClipboard* board = QGuiApplication::clipboard();
  if (!board) return false;
  board->setText(QString::fromStdString(text));
  return true;
}

}  // namespace tovrlook
