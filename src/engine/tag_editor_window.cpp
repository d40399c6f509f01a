/*
 * TagEditorWindow passes each TagEditor call to the frmTag() window, except the folder-button
 * switch, which sets cmdDestFold directly. EncoderTagLink registers itself as the tag editor's
 * link when built and unregisters when destroyed, so the editor reaches the main window's jobs,
 * lists, menus and output label only while the link is alive.
 */
#include "engine/tag_editor_window.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "common/handover.h"
#include "engine/frmEncoder.h"
#include "platform/path_text.h"
#include "tagging/frmTag.h"

namespace corvane {

void TagEditorWindow::addGenre(const std::string& name, int genre) {
  frmTag().addGenre(name, genre);
}
void TagEditorWindow::addLookupDrive(const std::string& logical) {
  frmTag().addLookupDrive(logical);
}
void TagEditorWindow::clearFileLists() { frmTag().clearFileLists(); }
void TagEditorWindow::addFile(const std::string& name, int itemData) {
  frmTag().addFile(name, itemData);
}
void TagEditorWindow::addTitle(const std::string& title) { frmTag().addTitle(title); }
void TagEditorWindow::prepareRun(int action, const std::string& outputFolder) {
  frmTag().prepareRun(action, outputFolder);
}
void TagEditorWindow::setDestFolderEnabled(bool on) { frmTag().cmdDestFold->setEnabled(on); }
QWidget& TagEditorWindow::window() { return frmTag(); }

// As a child of the main window, the link is deleted along with that window, and its destructor
// then unregisters it.
EncoderTagLink::EncoderTagLink(class frmEncoder& window) : QObject(&window), window_(window) {
  setTagEditorLink(this);
}

EncoderTagLink::~EncoderTagLink() {
  // The check leaves a link installed later in place.
  if (tagEditorLink() == this) setTagEditorLink(nullptr);
}

void EncoderTagLink::saveRemainingJobs() { window_.keepJobsNotDone(); }

void EncoderTagLink::dropRun() {
  RunState& r = run();
  // A cancelled run: a list kept for the next start waits for it.
  r.RunCancelled = true;
  // With JobIndex at JobCount no job is left between them. The lists are emptied and RunBusy
  // cleared before updateMenus, so the menus are set for an idle window.
  r.JobIndex = r.JobCount;
  window_.cmbPath[0]->clear();
  window_.lstPath->clear();
  r.RunBusy = false;
  window_.updateMenus();
}

void EncoderTagLink::showOutputFolder(const std::string& folder) {
  const QString shown = platform::shownPathText(folder);
  window_.lblDest->setText("Output Folder: " + shown);
  window_.lblDest->setToolTip(shown);
}

}  // namespace corvane
