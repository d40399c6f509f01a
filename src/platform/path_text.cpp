#include "platform/path_text.h"

#include <QFile>
#include <QLineEdit>

#include <algorithm>
#include <utility>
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

constexpr qsizetype kTyped = -1;

// Where each character of a text shown for `path` comes from: a path that
// is not UTF-8 shows each of its bytes as one character, which stands for
// that byte; UTF-8 is what typing gives too.
std::vector<qsizetype> originsOf(const std::string& path, const QString& shown) {
  std::vector<qsizetype> from(static_cast<size_t>(shown.size()), kTyped);
  if (!isValidUtf8(path) && shown.size() == static_cast<qsizetype>(path.size()))
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<qsizetype>(i);
  return from;
}

// The origins of `text`, set in place of `before` (whose origins are `from`):
// each character left as it was keeps its origin, and the others were typed.
std::vector<qsizetype> originsAfter(const QString& before, const std::vector<qsizetype>& from,
                                    const QString& text) {
  std::vector<qsizetype> after(static_cast<size_t>(text.size()), kTyped);
  for (const Stretch& s : stretchesOf(before, text))
    if (s.same)
      for (qsizetype k = 0; k < s.textLength; ++k)
        after[static_cast<size_t>(s.textFrom + k)] = from[static_cast<size_t>(s.shownFrom + k)];
  return after;
}

// The bytes of `text`: a character with an origin is its byte of `path`, and
// a run of typed ones is UTF-8.
std::string bytesOf(const QString& text, const std::vector<qsizetype>& from,
                    const std::string& path) {
  std::string bytes;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype origin = from[static_cast<size_t>(i)];
    if (origin != kTyped) {
      bytes += path[static_cast<size_t>(origin)];
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && from[static_cast<size_t>(end)] == kTyped) ++end;
    bytes += pathOfQtText(text.mid(i, end - i));
    i = end;
  }
  return bytes;
}

}  // namespace

std::string pathOfShownText(const QString& text, const std::string& path) {
  const QString shown = shownPathText(path);
  if (text == shown) return path;
  return bytesOf(text, originsAfter(shown, originsOf(path, shown), text), path);
}

std::string pathOfQtText(const QString& text) { return QFile::encodeName(text).toStdString(); }

ShownPathEdit::ShownPathEdit(QLineEdit* edit) : QObject(edit), edit_(edit) {
  shown_ = edit->text();
  from_.assign(static_cast<size_t>(shown_.size()), kTyped);
  // The user's changes raise textEdited just before textChanged.
  connect(edit, &QLineEdit::textEdited, this, [this] { userEdit_ = true; });
  connect(edit, &QLineEdit::textChanged, this, &ShownPathEdit::follow);
}

void ShownPathEdit::show(const std::string& path) {
  path_ = path;
  shown_ = shownPathText(path);
  from_ = originsOf(path_, shown_);
  held_.assign(1, {shown_, from_});
  edit_->setText(shown_);
}

std::string ShownPathEdit::path() const {
  const QString text = edit_->text();
  if (text == shownPathText(path_)) return path_;
  if (text == shown_) return bytesOf(text, from_, path_);
  // A text set while the edit's signals were blocked has not been followed.
  if (const std::vector<qsizetype>* from = heldBefore(text)) return bytesOf(text, *from, path_);
  return bytesOf(text, originsAfter(shown_, from_, text), path_);
}

const std::vector<qsizetype>* ShownPathEdit::heldBefore(const QString& text) const {
  for (const auto& [held, from] : held_)
    if (held == text) return &from;
  return nullptr;
}

void ShownPathEdit::follow(const QString& text) {
  const bool user = std::exchange(userEdit_, false);
  if (text == shown_) return;
  // A text held before comes back as it was (undo, redo): its characters
  // come from where they came from then.
  if (const std::vector<qsizetype>* from = heldBefore(text)) {
    from_ = *from;
    shown_ = text;
    return;
  }
  if (!user) {
    from_ = originsAfter(shown_, from_, text);
    shown_ = text;
    held_.emplace_back(shown_, from_);
    return;
  }
  // One stretch changed: what lies before and after it is as it was. Where
  // that leaves a choice (a character typed beside one just like it), the
  // stretch ends at the cursor, as typing and pasting leave it.
  const qsizetype most = std::min(text.size(), shown_.size());
  qsizetype head = 0;
  while (head < most && text[head] == shown_[head]) ++head;
  qsizetype tail = 0;
  while (tail < most && text[text.size() - 1 - tail] == shown_[shown_.size() - 1 - tail]) ++tail;
  tail = std::min(tail, std::max<qsizetype>(0, text.size() - edit_->cursorPosition()));
  head = std::min(head, most - tail);
  std::vector<qsizetype> from(from_.begin(), from_.begin() + head);
  from.resize(static_cast<size_t>(text.size() - tail), kTyped);
  from.insert(from.end(), from_.end() - tail, from_.end());
  from_ = std::move(from);
  shown_ = text;
  held_.emplace_back(shown_, from_);
}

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
