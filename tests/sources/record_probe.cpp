// corvane recording through its file panel, for the tests of what ends the
// program from outside: the program's start routine with the windows that
// recording needs installed as the program installs them, and, once the main
// window shows, Record into the file that argv[1] names, with a time limit
// far away, from whatever sound input the environment chooses. Once the take
// runs, nobody is there to answer: a box then ends the process with status
// 3. The program then runs until something ends it.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <unistd.h>
#include <string>

#include "engine/frmEncoder.h"
#include "engine/run_steps.h"
#include "engine/services.h"
#include "engine/start.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "platform/prompter.h"
#include "sources/frmRecSet.h"
#include "sources/frmSource.h"
#include "sources/source_dialog.h"

namespace {

// Answers as a user who records into `path` would.
class Recordist : public platform::Prompter {
 public:
  explicit Recordist(std::string path) : path_(std::move(path)) {}
  platform::Answer messageBox(const std::string&, const std::string&, platform::Icon,
                              platform::Buttons, int) override {
    if (recording) ::_exit(3);
    return platform::Answer::OK;
  }
  bool recording = false;
  std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> passwordBox(const std::string&, const std::string&) override { return {}; }
  std::string openFileDialog(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string saveFileDialog(const std::string&, const std::string&, const std::string&,
                             const std::string&) override {
    return path_;
  }
  std::string folderDialog(const std::string&, const std::string&) override { return {}; }
  void showModal(QWidget& window) override {
    if (window.objectName() != "frmRecSet") return window.hide();
    auto& settings = static_cast<class corvane::frmRecSet&>(window);
    settings.cdmGetFile->click();
    settings.HScroll1->setValue(settings.HScroll1->maximum());
    settings.cmdBegin->click();
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::EndingSignals endingSignals;
  QApplication application(argc, argv);
  platform::Ending ending(endingSignals);
  Recordist recordist(argv[1]);
  platform::setPrompter(&recordist);
  corvane::EncoderRunSteps steps;
  corvane::setRunSteps(&steps);
  corvane::SourceDialogWindow source;
  corvane::setSourceDialog(&source);
  corvane::RecordSettingsWindow recordSettings;
  corvane::setRecordSettingsDialog(&recordSettings);
  QTimer::singleShot(0, [&recordist] {
    corvane::frmEncoder().mnuEnc->trigger();
    corvane::frmSource().cmdRecord->click();
    recordist.recording = true;
  });
  return corvane::Main({});
}
