#include "platform/path_text.h"

#include <QFile>

#include "platform/textfile.h"

namespace platform {

std::string shownPath(std::string_view path) { return decodeLine(path); }

QString shownPathText(std::string_view path) {
  return QString::fromStdString(shownPath(path));
}

std::string pathOfShownText(const QString& text, const std::string& path) {
  return text == shownPathText(path) ? path : pathOfQtText(text);
}

std::string pathOfQtText(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace platform
