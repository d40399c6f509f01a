// Paths are bytes, and the user reads them as text. These turn a path into
// the text shown for it, and text that a window holds back into a path.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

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

// The bytes that the path of a URI stands for: each "%XX" the byte it
// names (hex digits of either case), every other character as it is.
// std::nullopt for a broken escape and for "%00", which no path can hold.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace platform
