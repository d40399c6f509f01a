// The steps of a run that the console encode hands its job back to when the
// encoder has ended. They belong to the run's sequencing.
#pragma once

namespace corvane {

// Starts the next job of the run, or finishes the run.
void nextFile();

// Records the file just made (OutputPath, OutputName): tags it, or writes its
// player and play-list lines.
void recordFinishedFile();

// Sets the progress widths of the current item and of the whole run from the
// fraction done of the current item (0 to 1).
void showProgress(double fraction);

}  // namespace corvane
