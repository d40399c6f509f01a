// Stand-ins for the run's own steps (its sequencing, its recording of
// finished files and its progress bars), so that the console encode can be
// driven through whole runs. They do only what the console path needs of
// them and record what they were asked.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct RunRecord {
  std::vector<std::string> recorded;  // OutputPath of each file recorded
  std::vector<double> fractions;      // every progress fraction shown
  bool finished = false;              // nextFile found no job left
};

RunRecord& runRecord();

// Starts job JobIndex of cmbPath(0), a file, as the encode of a job does
// before its console branch: output path and name, EncodeRunning, EncodeOk.
void startConsoleJob();

}  // namespace testsupport
