#include "engine/start.h"

#include <QApplication>
#include <QTimer>

#include "common/handover.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/state.h"
#include "engine/command_line.h"
#include "engine/frmEncoder.h"
#include "platform/ending.h"
#include "platform/file_watch.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/single_instance.h"
#include "platform/waits.h"

namespace corvane {
namespace {

// A path named from a current folder that cannot be found names no file: it
// is not handed over, and no other folder stands for the one that is gone.
void tellUnresolved(const std::string& path, const std::string& reason) {
  platform::prompter().messageBox(
      "Cannot hand over\r\n" + platform::shownPath(path) +
          "\r\n\r\nIt is named from the folder this program was started in, which cannot be "
          "found:\r\n" + reason,
      kMainCaption, platform::Icon::Exclamation, platform::Buttons::OK);
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  AppState& a = app();
  a.AppFolder = AddBackslash(platform::AppFolder());
  a.SettingsFile = a.AppFolder + "corvane.ini";
  a.NewInstance = false;
  const StartPlan plan = planStart(args);
  if (plan.newInstance) {
    a.NewInstance = true;
    a.InstanceNumber = plan.instanceNumber;
    // Two extra instances of one drive would share its folder.
    if (CheckPrevInstance(kMainCaption, ExtraInstanceKey(plan.instanceNumber))) return 0;
  } else {
    for (const auto& [path, reason] : plan.unresolved) tellUnresolved(path, reason);
    for (const std::string& line : plan.handOver) handOverOrTell(line);
    // A signal during the boxes of the hand-over: the start goes no further.
    if (platform::Ending::requested() || CheckPrevInstance(kMainCaption)) return 0;
    // This is the next start that a list kept for it waited for.
    releaseKeptHandOvers();
  }
  ShowMainWindow();
  // The process ends once the main window has unloaded, however it closed:
  // hidden first, or with other windows still open. Its unload has saved the
  // settings and closed every other window by then. An Exit asked for while
  // the window loaded takes effect in the main loop.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&frmEncoder(), &QObject::destroyed, qApp, [] { QCoreApplication::exit(0); });
  // The main loop is the outermost one: every loop entered inside it is a
  // nested wait.
  return platform::runMainLoop([] { return QApplication::exec(); });
}

void InstanceEnding() { ReleaseInstance(); }

std::string ExtraInstanceKey(const std::string& number) {
  return std::string(kMainCaption) + " -newinst-" + std::to_string(numericValue(number));
}

void ShowMainWindow() {
  class frmEncoder& window = frmEncoder();
  // Asked to close while it loaded (a signal during the encoder settings of
  // a first start): it closes from the main loop without being shown.
  if (!window.closeAsked()) window.show();
  window.initForm();
  app().FullHeight = window.height();
  // A later start has appended its paths before it brings this instance to
  // the front; the collector takes them half a second later. A hand-over
  // whose message cannot reach this instance (its socket's path too long for
  // one) is seen by the write to the hand-over file itself.
  // An extra instance takes no hand-over: its claim is its drive's.
  auto* instance = QCoreApplication::instance()->findChild<platform::SingleInstance*>();
  if (instance && !app().NewInstance) {
    QObject::connect(instance, &platform::SingleInstance::activationRequested, window.tmrCollect,
                     qOverload<>(&QTimer::start), Qt::UniqueConnection);
    if (!window.findChild<platform::FileWatch*>()) {
      auto* handOvers = new platform::FileWatch(HandOverFile(), &window);
      QObject::connect(handOvers, &platform::FileWatch::changed, window.tmrCollect,
                       qOverload<>(&QTimer::start));
    }
  }
  window.tmrCollect->start();
}

}  // namespace corvane
