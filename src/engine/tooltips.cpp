// The tool tips of the main program from its table file cvtool.dat.
#include <QApplication>

#include "common/helpers.h"
#include "common/tooltip_table.h"
#include "engine/frmEncoder.h"
#include "engine/services.h"
#include "platform/paths.h"

namespace corvane {
namespace {

ToolTipTable& tipTable() {
  static ToolTipTable table;
  return table;
}

// Every window of the program that is loaded now.
std::vector<QWidget*> loadedWindows() {
  std::vector<QWidget*> windows;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip)
      windows.push_back(window);
  return windows;
}

}  // namespace

void frmEncoder::setToolTips() {
  const std::string table = platform::ShippedFile("cvtool.dat");
  if (table.empty()) return;
  // The settings dialogs are loaded first, hidden, so that their controls take part.
  if (OptionsDialog* options = optionsDialog()) options->options();
  if (EncoderSettingsDialog* encoderSettings = encoderSettingsDialog())
    encoderSettings->encoderSettings();
  if (RecordSettingsDialog* recordSettings = recordSettingsDialog()) recordSettings->recordSettings();
  if (tipTable().setToolTips(table, loadedWindows())) app().ToolTipsShown = true;
}

void frmEncoder::removeToolTips() {
  tipTable().removeToolTips(loadedWindows());
  app().ToolTipsShown = false;
}

}  // namespace corvane
