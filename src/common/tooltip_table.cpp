/*
 * Parses the text of the tool-tip table into records and attaches them to the controls of the
 * given windows through one clsTooltip. setToolTips reads the file, replaces the instance and the
 * records, then pairs each control with its first matching record through matches and adds one
 * tool per pair. removeToolTips walks the same matches to detach the tips before releasing the
 * instance. matches returns pointers into tipTable_, which stay valid only until the table is
 * replaced or cleared.
 */
#include "common/tooltip_table.h"

#include <QString>

#include "platform/textfile.h"

namespace corvane {
namespace {

// Splits at every separator and keeps empty pieces: "a##b#" gives "a", "", "b" and "", and a text
// without the separator gives one piece.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(at, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The look of every tip of the table.
constexpr int kIcon = TipIconInfo;
// Every tip from the table grows from its centre when shown.
constexpr int kShowMode = TipShowGrowFromCentre;
constexpr int kAlignment = TipAlignRight;
constexpr int kWidth = 180;

}  // namespace

std::vector<ToolTipRecord> ParseToolTipTable(const std::string& text) {
  std::vector<ToolTipRecord> records;
  std::vector<std::string> pieces = split(text, '#');
  // A text with no "#" has only the heading piece, and so gives no records.
  for (size_t i = 1; i < pieces.size(); ++i) {  // piece 0 is the heading
    std::vector<std::string> f = split(pieces[i], '%');
    // "Main%cmdGo%Start%Begins the run%" plus a line break gives five fields and is kept;
    // "Main%cmdGo%%Begins" is dropped for its empty title.
    if (f.size() < 4 || f[2].empty() || f[3].empty()) continue;
    records.push_back({f[0], f[1], f[2], f[3]});
  }
  return records;
}

std::string WindowName(const QWidget& window) {
  QString name = window.objectName();
  // A window without an objectName falls back to its class name from Qt's meta-object.
  return name.isEmpty() ? std::string(window.metaObject()->className()) : name.toStdString();
}

bool IsControlNamed(const QWidget& control, const std::string& name) {
  // An empty name never matches, so an empty field in the table cannot catch unnamed controls.
  if (name.empty()) return false;
  const QString object = control.objectName();
  const QString wanted = QString::fromStdString(name);
  if (object == wanted) return true;
  // A member of a control array: "name(index)".
  if (!object.startsWith(wanted + '(') || !object.endsWith(')')) return false;
  // For "cmbPath(12)" and the name "cmbPath", this takes the 2 characters between the brackets;
  // "cmbPath()" leaves nothing and fails.
  const QString index = object.mid(wanted.size() + 1, object.size() - wanted.size() - 2);
  if (index.isEmpty()) return false;
  for (QChar c : index)
    if (!c.isDigit()) return false;
  return true;
}

std::vector<std::pair<QWidget*, const ToolTipRecord*>> ToolTipTable::matches(
    const std::vector<QWidget*>& windows) const {
  std::vector<std::pair<QWidget*, const ToolTipRecord*>> out;
  for (QWidget* window : windows) {
    if (!window) continue;
    const std::string windowName = WindowName(*window);
    for (QWidget* control : window->findChildren<QWidget*>()) {
      // Controls inside a nested top-level window belong to that window, and controls with
      // tool-tip text of their own keep it.
      if (control->window() != window || !control->toolTip().isEmpty()) continue;
      for (const ToolTipRecord& r : tipTable_) {
        if (r.window == windowName && IsControlNamed(*control, r.control)) {
          out.emplace_back(control, &r);
          break;  // the first record of a control is its tip
        }
      }
    }
  }
  return out;
}

bool ToolTipTable::setToolTips(const std::string& path, const std::vector<QWidget*>& windows,
                               const ToolTipDelays& delays) {
  // An empty path counts as unreadable, and either case returns before any state is touched.
  std::optional<std::string> text = path.empty() ? std::nullopt : platform::readTextFile(path);
  if (!text) return false;
  // The new instance is built before the assignment releases the old one, so the instance count
  // never reaches zero and the shared tip window is kept.
  tipObject_ = std::make_unique<clsTooltip>();
  tipTable_ = ParseToolTipTable(*text);
  // Each matched control gets a tip the mouse passes through, with the desktop's colours and no
  // margin.
  for (auto& [control, r] : matches(windows))
    tipObject_->AddTool(control, r->text, std::nullopt, std::nullopt, false, r->title, kIcon,
                        kShowMode, 0, false, true, kAlignment, kWidth);
  // All three delays are given as values, so none of them keeps an earlier setting.
  tipObject_->SetDelayTimes(delays.show, delays.autoHide, delays.reShow);
  return true;
}

void ToolTipTable::removeToolTips(const std::vector<QWidget*>& windows) {
  if (!tipObject_) return;
  // Matching runs again, so only controls that still match and still have no tool-tip text of
  // their own are detached here; the reset below detaches the rest through the destructor.
  for (auto& [control, r] : matches(windows)) tipObject_->RemoveTool(control);
  tipTable_.clear();
  // Restores the default delays for any other instance that is still alive once this one is gone.
  tipObject_->SetDelayTimes();
  tipObject_.reset();
}

}  // namespace corvane
