// What the option dialogs share: their controls, each made at its design
// place with the object name the tool tips and the tests know it by, and
// their keys in corvane.ini.
#pragma once

#include <QRect>
#include <QString>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace corvane {

// The name of member `index` of a control array: "chkEndClose(1)".
QString indexed(const char* name, int index);

QFrame* makeFrame(QWidget* parent, const QString& name, QRect where);
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, QRect where);
QComboBox* makeList(QWidget* parent, const QString& name, QRect where);
QCheckBox* makeCheck(QWidget* parent, const QString& name, const QString& text, QRect where);
// A button that Enter never presses.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, QRect where);

// Sets a list's row or a box's tick without raising its signals. True when it
// changed: the caller then runs the control's handler, as for a value the
// program sets.
bool ChangeRow(QComboBox* list, int row);
bool ChangeCheck(QCheckBox* box, bool ticked);

// A key of corvane.ini, read afresh, and written.
std::string StoredSetting(const std::string& section, const std::string& key);
void StoreSetting(const std::string& section, const std::string& key, const std::string& value);

// A key that holds a path, read as the bytes written (ReadIniPath).
std::string StoredPath(const std::string& section, const std::string& key);

// Writes text the user typed (an option line, a command) so that it reads
// back as typed: a read takes one pair of enclosing quotes away, so a value
// enclosed in quotes gets one pair more.
void StoreTypedSetting(const std::string& section, const std::string& key,
                       const std::string& value);

}  // namespace corvane
