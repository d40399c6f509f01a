// The main program's tool-tip table, cvtool.dat: which control of which window
// shows which titled tip.
//
// The file is one text of records separated by "#"; the text before the first
// "#" is a heading and is never used. The fields of a record are separated by
// "%": the window's name, the control's name, the tip's title and its text;
// further fields are ignored, so a record that ends with "%" may be followed
// by a line break. Names match exactly, case and blanks included. A record with
// fewer than four fields, or with an empty title or text, gives no tip. A
// control that two records name takes the first.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/tooltip.h"

namespace corvane {

struct ToolTipRecord {
  std::string window;
  std::string control;
  std::string title;
  std::string text;
};

// The records of a table's text that give a tip, in file order.
std::vector<ToolTipRecord> ParseToolTipTable(const std::string& text);

// The window's name as the table names it: its objectName, else its class name.
std::string WindowName(const QWidget& window);

// True when `control` is the control the table calls `name`: its objectName is
// `name`, or `name` followed by an index in brackets ("cmbPath(2)") for a
// member of a control array, so that every member of an array takes the tip.
bool IsControlNamed(const QWidget& control, const std::string& name);

// The delays of a table's tips in milliseconds: before a tip shows, how long
// it stays, and before the next one shows.
struct ToolTipDelays {
  int show = 1000;
  int autoHide = 10000;
  int reShow = 1000;
};

// The table's tips attached to the controls of a set of windows, through one
// clsTooltip. A control takes part when it belongs to one of the windows given
// and carries no tool-tip text of its own.
class ToolTipTable {
 public:
  // Reads the table file at `path` and attaches its tips to the controls of
  // `windows` (in the order given), with a titled, right-aligned look wrapped
  // at 180 pixels, shown with `delays`. False, changing nothing, when the
  // file does not exist or cannot be read.
  bool setToolTips(const std::string& path, const std::vector<QWidget*>& windows,
                   const ToolTipDelays& delays = {});

  // Takes the tips away from the controls of `windows` again, forgets the
  // table and returns the tip window to its default delays.
  void removeToolTips(const std::vector<QWidget*>& windows);

  const std::vector<ToolTipRecord>& tipTable() const { return tipTable_; }
  // The tool-tip object while tips are attached, else nullptr.
  clsTooltip* tipObject() const { return tipObject_.get(); }

  // Each control of `windows` that takes part, with the record it matches.
  std::vector<std::pair<QWidget*, const ToolTipRecord*>> matches(
      const std::vector<QWidget*>& windows) const;

 private:
  std::vector<ToolTipRecord> tipTable_;
  std::unique_ptr<clsTooltip> tipObject_;
};

}  // namespace corvane
