// The real tag editor behind the TagEditor of services.h, and the main
// window's side of the tag editor's link: the jobs, menus and output folder
// label that the editor's Cancel Run and folder button change.
#pragma once

#include <QObject>

#include "engine/services.h"
#include "tagging/tag_link.h"

namespace corvane {

class frmEncoder;

// Forwards every call to frmTag(), which is built on first use.
class TagEditorWindow : public TagEditor {
 public:
  void addGenre(const std::string& name, int genre) override;
  void addLookupDrive(const std::string& logical) override;
  void clearFileLists() override;
  void addFile(const std::string& name, int itemData) override;
  void addTitle(const std::string& title) override;
  void prepareRun(int action, const std::string& outputFolder) override;
  void setDestFolderEnabled(bool on) override;
  QWidget& window() override;
};

// Installed by the main window while it exists (a child object of it).
class EncoderTagLink : public QObject, public TagEditorLink {
 public:
  explicit EncoderTagLink(class frmEncoder& window);
  ~EncoderTagLink() override;

  void saveRemainingJobs() override;
  void dropRun() override;
  void showOutputFolder(const std::string& folder) override;

 private:
  class frmEncoder& window_;
};

}  // namespace corvane
