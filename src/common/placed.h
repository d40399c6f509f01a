// Controls of the suite's windows, each made at its design place.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

namespace corvane {

// A new `Control` in `parent`, with the object name the windows' tool tips and
// tests know it by, at `where`; `args` go to its constructor before the parent
// (a label's or button's text, a group's title).
template <class Control, class... Args>
Control* placed(QWidget* parent, const QString& name, QRect where, Args&&... args) {
  auto* control = new Control(std::forward<Args>(args)..., parent);
  control->setObjectName(name);
  control->setGeometry(where);
  return control;
}

}  // namespace corvane
