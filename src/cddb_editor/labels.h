// The labels of the editor's main window, each made at its design place.
#pragma once

#include <QFrame>
#include <QLabel>

#include "common/placed.h"

namespace tovrlook {

// A label of plain text.
inline QLabel* label(QWidget* parent, const QString& name, QRect where, const QString& text) {
  auto* l = corvane::placed<QLabel>(parent, name, where, text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A label that shows a value, in a sunken box.
inline QLabel* valueLabel(QWidget* parent, const QString& name, QRect where) {
  auto* l = label(parent, name, where, QString());
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return l;
}

}  // namespace tovrlook
