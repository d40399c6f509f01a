// The encoder output window: one text box that shows what a console encoder
// wrote (its help text, or the output of an encode that failed).
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace corvane {

class frmLame : public QDialog {
  Q_OBJECT

 public:
  frmLame();

  QPlainTextEdit* txtLame;

 protected:
  // Closing the window empties the text box.
  void closeEvent(QCloseEvent* event) override;
};

// The output window, built hidden on first use.
class frmLame& frmLame();
bool frmLameLoaded();

}  // namespace corvane
