#include "platform/path_text.h"

#include <QFile>

#include <algorithm>

#include "platform/textfile.h"

namespace platform {

std::string shownPath(std::string_view path) { return decodeLine(path); }

QString shownPathText(std::string_view path) {
  return QString::fromStdString(shownPath(path));
}

std::string pathOfShownText(const QString& text, const std::string& path) {
  const QString shown = shownPathText(path);
  if (text == shown) return path;
  // A path that is not UTF-8 shows each of its bytes as one character, so
  // what the user left alone at either end of the text keeps its bytes.
  if (isValidUtf8(path) || shown.size() != static_cast<qsizetype>(path.size()))
    return pathOfQtText(text);
  const qsizetype most = std::min(text.size(), shown.size());
  qsizetype head = 0;
  while (head < most && text[head] == shown[head]) ++head;
  qsizetype tail = 0;
  while (tail < most - head && text[text.size() - 1 - tail] == shown[shown.size() - 1 - tail])
    ++tail;
  return path.substr(0, static_cast<size_t>(head)) +
         pathOfQtText(text.mid(head, text.size() - head - tail)) +
         path.substr(path.size() - static_cast<size_t>(tail));
}

std::string pathOfQtText(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace platform
