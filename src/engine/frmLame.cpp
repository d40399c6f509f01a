/*
 * Builds the encoder output dialog and keeps at most one live instance: frmLame() creates it on
 * first call and returns that same window afterwards, frmLameLoaded asks whether it exists without
 * building it, and closing empties the text box so the next showing starts blank.
 */
#include "engine/frmLame.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane {
namespace {

QPointer<class frmLame>& loaded() {
  // QPointer turns null once the dialog is deleted, so a later frmLame() call builds a new window
  // instead of handing back a dangling one.
  static QPointer<class frmLame> window;
  return window;
}

}  // namespace

frmLame::frmLame() {
  setObjectName("frmLame");
  setWindowTitle("Encoder Output");
  txtLame = new QPlainTextEdit(this);
  txtLame->setObjectName("txtLame");
  txtLame->setReadOnly(true);
  txtLame->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Encoders line their columns up with blanks.
  txtLame->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtLame);
  resize(640, 400);
}

void frmLame::closeEvent(QCloseEvent* event) {
  txtLame->clear();
  QDialog::closeEvent(event);
}

class frmLame& frmLame() {
  if (!loaded()) loaded() = new class frmLame();
  return *loaded();
}

bool frmLameLoaded() { return !loaded().isNull(); }

}  // namespace corvane
