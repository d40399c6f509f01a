// What a screenshot of a window shows, for tests of the suite's windows.
#pragma once

class QWidget;

namespace testsupport {

// True when a screenshot of `window` (taken with QWidget::grab) shows the text
// of `control`, a label, a button or a text box: the control lies wholly
// inside the window, has room for its whole text (unless it wraps it), and
// the shot of its area changes when the text is taken away.
bool shotShowsText(QWidget& window, QWidget& control);

}  // namespace testsupport
