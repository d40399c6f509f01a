#include "platform/path_text.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include "platform/textfile.h"

namespace platform {

std::string shownPath(std::string_view path) { return decodeLine(path); }

QString shownPathText(std::string_view path) {
  return QString::fromStdString(shownPath(path));
}

namespace {

// The lengths of the longest common subsequences of a[a0, a1) and the first
// j characters of b[b0, b1) (or, `backward`, its last j), for every j.
std::vector<qsizetype> commonLengths(const QString& a, qsizetype a0, qsizetype a1, const QString& b,
                                     qsizetype b0, qsizetype b1, bool backward) {
  const qsizetype m = b1 - b0;
  std::vector<qsizetype> row(static_cast<size_t>(m) + 1, 0);
  for (qsizetype s = 0; s < a1 - a0; ++s) {
    const QChar c = backward ? a[a1 - 1 - s] : a[a0 + s];
    qsizetype diagonal = 0;
    for (qsizetype j = 1; j <= m; ++j) {
      const qsizetype above = row[static_cast<size_t>(j)];
      const QChar d = backward ? b[b1 - j] : b[b0 + j - 1];
      row[static_cast<size_t>(j)] =
          c == d ? diagonal + 1 : std::max(above, row[static_cast<size_t>(j - 1)]);
      diagonal = above;
    }
  }
  return row;
}

// Marks in `kept` (an entry for each character of b) the characters of
// b[b0, b1) that stay of a[a0, a1) in a longest common subsequence of the
// two, each with its index in a. Halving a each time keeps memory linear.
void markCommon(const QString& a, qsizetype a0, qsizetype a1, const QString& b, qsizetype b0,
                qsizetype b1, std::vector<qsizetype>& kept) {
  if (a0 == a1 || b0 == b1) return;
  if (a1 - a0 == 1) {
    for (qsizetype j = b0; j < b1; ++j) {
      if (b[j] == a[a0]) {
        kept[static_cast<size_t>(j)] = a0;
        return;
      }
    }
    return;
  }
  const qsizetype mid = (a0 + a1) / 2, m = b1 - b0;
  const std::vector<qsizetype> front = commonLengths(a, a0, mid, b, b0, b1, false);
  const std::vector<qsizetype> back = commonLengths(a, mid, a1, b, b0, b1, true);
  const auto length = [&](qsizetype k) {
    return front[static_cast<size_t>(k)] + back[static_cast<size_t>(m - k)];
  };
  qsizetype split = 0;
  for (qsizetype k = 1; k <= m; ++k)
    if (length(k) > length(split)) split = k;
  markCommon(a, a0, mid, b, b0, b0 + split, kept);
  markCommon(a, mid, a1, b, b0 + split, b1, kept);
}

// A stretch of an edited text against the text shown before: characters left
// as they were (`same`: as many of each), or an edit that took `shownLength`
// characters of the shown text away and put `textLength` typed ones in.
struct Stretch {
  bool same;
  qsizetype shownFrom, shownLength, textFrom, textLength;
};

// The edited text as stretches of the shown one. The longest run of
// characters the two share, in order, stays, except that a run between two
// edits that each take characters away and are each at least as long goes
// into them: a text typed over the whole keeps no stray character that
// happens to match one shown before, while characters typed around one that
// was left never take it.
std::vector<Stretch> stretchesOf(const QString& shown, const QString& text) {
  const qsizetype most = std::min(text.size(), shown.size());
  qsizetype head = 0;
  while (head < most && text[head] == shown[head]) ++head;
  qsizetype tail = 0;
  while (tail < most - head && text[text.size() - 1 - tail] == shown[shown.size() - 1 - tail])
    ++tail;
  std::vector<qsizetype> kept(static_cast<size_t>(text.size()), -1);
  for (qsizetype j = 0; j < head; ++j) kept[static_cast<size_t>(j)] = j;
  for (qsizetype j = 1; j <= tail; ++j)
    kept[static_cast<size_t>(text.size() - j)] = shown.size() - j;
  markCommon(shown, head, shown.size() - tail, text, head, text.size() - tail, kept);

  std::vector<Stretch> stretches;
  for (qsizetype i = 0, j = 0; i < shown.size() || j < text.size();) {
    const qsizetype mark = j < text.size() ? kept[static_cast<size_t>(j)] : -2;
    const bool same = mark == i;
    if (stretches.empty() || stretches.back().same != same) stretches.push_back({same, i, 0, j, 0});
    Stretch& s = stretches.back();
    if (same || mark == -1) ++s.textLength, ++j;  // kept, or typed
    if (same || mark != -1) ++s.shownLength, ++i;  // kept, or taken away
  }
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t k = 1; k + 1 < stretches.size() && !merged; ++k) {
      const Stretch &before = stretches[k - 1], &run = stretches[k], &after = stretches[k + 1];
      if (!run.same || before.shownLength == 0 || after.shownLength == 0 ||
          run.textLength > std::max(before.shownLength, before.textLength) ||
          run.textLength > std::max(after.shownLength, after.textLength))
        continue;
      const Stretch edit{false, before.shownFrom,
                         before.shownLength + run.shownLength + after.shownLength, before.textFrom,
                         before.textLength + run.textLength + after.textLength};
      stretches.erase(stretches.begin() + static_cast<std::ptrdiff_t>(k),
                      stretches.begin() + static_cast<std::ptrdiff_t>(k + 2));
      stretches[k - 1] = edit;
      merged = true;
    }
  }
  return stretches;
}

}  // namespace

std::string pathOfShownText(const QString& text, const std::string& path) {
  const QString shown = shownPathText(path);
  if (text == shown) return path;
  if (isValidUtf8(path) || shown.size() != static_cast<qsizetype>(path.size()))
    return pathOfQtText(text);
  // A path that is not UTF-8 shows each of its bytes as one character, so
  // every character the user left as it was keeps its byte; what was typed
  // is UTF-8.
  std::string bytes;
  for (const Stretch& s : stretchesOf(shown, text))
    bytes += s.same ? path.substr(static_cast<size_t>(s.shownFrom), static_cast<size_t>(s.shownLength))
                    : pathOfQtText(text.mid(s.textFrom, s.textLength));
  return bytes;
}

std::string pathOfQtText(const QString& text) { return QFile::encodeName(text).toStdString(); }

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexValue(text[i + 2]);
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return bytes;
}

}  // namespace platform
