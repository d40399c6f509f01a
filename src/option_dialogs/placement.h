// Where the option dialogs come up.
#pragma once

class QWidget;

namespace corvane {

// Moves `dialog` to the middle of the main window (of the screen while that
// is not shown), wholly on the screen.
void CentreOnMainWindow(QWidget& dialog);

}  // namespace corvane
