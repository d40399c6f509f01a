/*
 * Stands in for the run's sequencing, its recording of finished files and its progress display, so
 * a console encode can be run from job to job. nextFile starts the next job of cmbPath[0] while
 * JobIndex stays below JobCount, and otherwise ends the run and marks it finished. Every call
 * leaves its trace in the one static RunRecord, which tests read afterwards.
 */
#include "run_stand_ins.h"

#include <QComboBox>
#include <QLabel>

#include "common/helpers.h"
#include "common/state.h"
#include "engine/console_encoder.h"
#include "engine/frmEncoder.h"
#include "engine/run_hooks.h"
#include "tagging/tag_file.h"

namespace testsupport {

RunRecord& runRecord() {
  static RunRecord r;
  return r;
}

void startConsoleJob() {
  using namespace corvane;
  RunState& r = run();
  const std::string source = frmEncoder().cmbPath[0]->itemText(r.JobIndex).toStdString();
  r.EncodeRunning = true;
  r.EncodeOk = true;
  std::string name = GetFileName(source);
  // The last four characters go as the source's extension, so song.wav with OutputExt .mp3 gives
  // song.mp3.
  name.resize(name.size() - 4);
  r.OutputName = name + encoder().OutputExt;
  r.OutputPath = AddBackslash(settings().OutputFolder) + r.OutputName;
  frmEncoder().lblEncode->setText("Encoding File");
  consoleEncode(source);
}

}  // namespace testsupport

namespace corvane {

void nextFile() {
  RunState& r = run();
  if (++r.JobIndex < r.JobCount) {
    testsupport::startConsoleJob();
    return;
  }
  r.RunBusy = false;
  testsupport::runRecord().finished = true;
}

void recordFinishedFile() {
  testsupport::runRecord().recorded.push_back(run().OutputPath);
  if (settings().TagInternally && settings().TagFiles) TagFile(run().OutputName);
}

void showProgress(double fraction) { testsupport::runRecord().fractions.push_back(fraction); }

}  // namespace corvane
