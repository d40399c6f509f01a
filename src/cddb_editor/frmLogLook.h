// The duplicates window "Duplicates list": one line per pair of entries that
// share a CD ID, kept while the window stays loaded.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace tovrlook {

class frmLogLook : public QDialog {
  Q_OBJECT

 public:
  frmLogLook();

  QPlainTextEdit* txtlog;
  QPushButton* Command1;  // "Close"

  // Appends "> " and `text` as a line of its own and brings it into view.
  void logActivity(const std::string& text);
  // Places the window 1000 twips left of and above `topLeft` (a point on
  // the screen), kept on the screen.
  void placeNear(const QPoint& topLeft);
  // Hides and destroys the window; the next frmLogLook() builds it again.
  void unload();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
};

class frmLogLook& frmLogLook();
bool frmLogLookLoaded();

}  // namespace tovrlook
