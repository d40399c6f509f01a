// What the tag editor asks of the main window, which owns the job list, its
// menus and the hand-over file. The main window installs the link while it
// exists; without one, the tag editor leaves the main window alone.
#pragma once

#include <string>

namespace corvane {

class TagEditorLink {
 public:
  virtual ~TagEditorLink() = default;

  // Replaces the hand-over file with the sources of the jobs from JobIndex
  // to the last, one a line, so that the next start takes them up.
  virtual void saveRemainingJobs() = 0;
  // Drops the run that was about to start: JobIndex = JobCount, the job
  // lists emptied, RunBusy cleared and the run counted as cancelled, so that
  // a list kept waits for the next start; the menus follow.
  virtual void dropRun() = 0;
  // Shows a new output folder in the main window's label.
  virtual void showOutputFolder(const std::string& folder) = 0;
};

// The installed link; nullptr when none is. The setter does not take
// ownership; nullptr uninstalls.
TagEditorLink* tagEditorLink();
void setTagEditorLink(TagEditorLink* link);

}  // namespace corvane
