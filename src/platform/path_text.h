// Paths are bytes, and the user reads them as text. These turn a path into
// the text shown for it, and text that a window holds back into a path.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLineEdit;

namespace platform {

// A path's bytes as text to show (UTF-8): as they are when they are UTF-8,
// else read as Windows-1252, as a line of a text file is read ("lat\xEDn.cue"
// shows as "latín.cue"). Only for showing: such text never becomes a path.
std::string shownPath(std::string_view path);
QString shownPathText(std::string_view path);

// The path behind the text of a field that showed `path` (shownPathText):
// `path` itself while the text is still the one shown for it, else the
// bytes of the text the user typed or chose; where `path` is not UTF-8, every
// run of characters left as it was keeps its bytes (a run between two edits
// that take characters away, each at least as long as itself, counts as
// typed over).
std::string pathOfShownText(const QString& text, const std::string& path);

// The bytes of a path that Qt gives as text (a file dialog's answer). Qt
// lists only names it can decode, so the text it gives stands for them exactly.
std::string pathOfQtText(const QString& text);

// A line edit that shows a path, or a command line that names one, and the
// bytes behind the text it holds. It follows each change as it is made, so
// every character left as it was keeps the bytes it was shown for, wherever
// the changes around it were; what is typed is UTF-8. A change the user makes
// is one stretch, which ends where the cursor does; a text the program sets
// is read against the one before as pathOfShownText reads it. A text the edit
// held before since the path was shown (an undo or a redo brings one back)
// stands for the bytes it stood for then, so a text just as shown for the
// path gives the path itself.
class ShownPathEdit : public QObject {
 public:
  // Follows `edit`, which owns it.
  explicit ShownPathEdit(QLineEdit* edit);

  // Shows `path` in the edit (shownPathText).
  void show(const std::string& path);
  // The bytes behind the edit's text.
  std::string path() const;

 private:
  void follow(const QString& text);
  // Where the characters of `text` come from, when the edit held it before.
  const std::vector<qsizetype>* heldBefore(const QString& text) const;

  QLineEdit* edit_;
  std::string path_;
  QString shown_;                // the edit's text as last followed
  std::vector<qsizetype> from_;  // for each character of shown_, its byte of path_; -1 typed
  bool userEdit_ = false;        // the change under way is the user's
  // Each text the edit held since the path was shown, with its from_.
  std::vector<std::pair<QString, std::vector<qsizetype>>> held_;
};

// The bytes that the path of a URI stands for: each "%XX" the byte it
// names (hex digits of either case), every other character as it is.
// std::nullopt for a broken escape and for "%00", which no path can hold.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace platform
