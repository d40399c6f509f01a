/*
 * Creates the option dialogs' controls at fixed rectangles under a parent, each with an object
 * name. It sets list rows and check ticks with their signals blocked, and reads and writes keys of
 * the file named by app().SettingsFile on every call. ChangeRow and ChangeCheck report whether the
 * value moved, so the caller can run the control's handler itself. The settings helpers hold no
 * state of their own.
 */
#include "option_dialogs/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "common/placed.h"
#include "common/settings.h"
#include "common/state.h"
#include "platform/textfile.h"

namespace corvane {

// For example, indexed("Label5", 3) gives "Label5(3)"; the dialogs name every member of a control
// array this way.
QString indexed(const char* name, int index) { return QString("%1(%2)").arg(name).arg(index); }

QFrame* makeFrame(QWidget* parent, const QString& name, QRect where) {
  return placed<QFrame>(parent, name, where);
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, QRect where) {
  return placed<QLabel>(parent, name, where, text);
}

QComboBox* makeList(QWidget* parent, const QString& name, QRect where) {
  return placed<QComboBox>(parent, name, where);
}

QCheckBox* makeCheck(QWidget* parent, const QString& name, const QString& text, QRect where) {
  return placed<QCheckBox>(parent, name, where, text);
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, QRect where) {
  auto* button = placed<QPushButton>(parent, name, where, text);
  button->setAutoDefault(false);
  return button;
}

bool ChangeRow(QComboBox* list, int row) {
  // Asking for the row the list already has returns false, so the caller's handler is not run for
  // a value that did not move. The blocker stays in force until it goes out of scope, which is
  // after the change.
  if (list->currentIndex() == row) return false;
  const QSignalBlocker quiet(list);
  list->setCurrentIndex(row);
  return true;
}

bool ChangeCheck(QCheckBox* box, bool ticked) {
  if (box->isChecked() == ticked) return false;
  const QSignalBlocker quiet(box);
  box->setChecked(ticked);
  return true;
}

std::string StoredSetting(const std::string& section, const std::string& key) {
  return ReadIniValue(section, key, app().SettingsFile);
}

void StoreSetting(const std::string& section, const std::string& key, const std::string& value) {
  WriteIniValue(section, key, value, app().SettingsFile);
}

std::string StoredPath(const std::string& section, const std::string& key) {
  return ReadIniPath(section, key, app().SettingsFile);
}

void StoreTypedSetting(const std::string& section, const std::string& key,
                       const std::string& typed) {
  // The write trims the value; the quotes that count are those of the rest.
  const std::string value(platform::trimChars(typed));
  // A value counts as enclosed only when it is at least two characters long and starts and ends
  // with the same kind of quote. So `'a'` is stored as `"'a'"` and `"a"` as `""a""`, while `"a'`
  // or a lone `"` is stored unchanged.
  const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
  StoreSetting(section, key, enclosed ? "\"" + value + "\"" : value);
}

}  // namespace corvane
