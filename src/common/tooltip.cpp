/*
 * Shows one tip window, shared by the whole process, for the tools of every clsTooltip instance.
 * The first instance builds the window, its labels, two single-shot timers and a geometry
 * animation into a heap Shared block, and the last one destroyed deletes them. Each instance
 * filters its controls' events. Entering a tool marks it as pending and starts the show timer,
 * whose timeout looks the tool up again, then styles, sizes, places and shows the window and
 * starts the hide timer. Leaving, clicking, scrolling or hiding the tool, or the hide timer
 * running out, hides the window through hideTip.
 */
#include "common/tooltip.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/clock.h"

namespace corvane {
namespace {

// Titles are cut to this many characters before they are trimmed, so leading blanks count against
// the limit.
constexpr int kTitleLimit = 80;
// Length of the grow-from-centre animation, used only by tools with a non-zero show mode and no
// balloon.
constexpr int kAnimationMs = 200;

// The desktop's own delays: the initial one, ten times that before a tip hides
// by itself, and a fifth of it between tips.
constexpr int kDefaultShow = 500;
// With kDefaultShow at 500, these give 5000 ms for auto-hide and 100 ms for re-show.
constexpr int kDefaultAutoHide = kDefaultShow * 10;
constexpr int kDefaultReShow = kDefaultShow / 5;

// The tip window and what all instances share: the delays and the tool that
// the mouse rests on.
struct Shared {
  // Count of live clsTooltip instances; the destructor deletes the window and this block when it
  // drops below 1.
  int instances = 0;
  // Parent of the labels, both timers and the animation, so deleting it frees them all.
  QFrame* window = nullptr;
  QLabel* icon = nullptr;
  QLabel* title = nullptr;
  QLabel* text = nullptr;
  QTimer* show = nullptr;
  QTimer* hide = nullptr;
  QPropertyAnimation* animation = nullptr;
  // Set by SetDelayTimes, already clamped to 0 or more; they apply to the tools of every instance
  // at once.
  int showDelay = kDefaultShow;
  int autoHideDelay = kDefaultAutoHide;
  int reShowDelay = kDefaultReShow;
  // The instance and control whose tip the show timer will show.
  clsTooltip* pendingOwner = nullptr;
  // A QPointer, so a control destroyed while its tip is pending reads as null and tmrShow_Timer
  // then does nothing.
  QPointer<QWidget> pendingControl;
  // When a visible tip was last hidden by the mouse leaving its tool; -1 never.
  int64_t hiddenAtMs = -1;
};

// Null while no instance lives; created by the first constructor.
Shared* shared = nullptr;

void createTipWindow() {
  // Top-level with no parent, so no program window deletes it; WA_ShowWithoutActivating leaves
  // focus with the window under the mouse.
  auto* w = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                    Qt::WindowStaysOnTopHint);
  // The stylesheet set in showTip selects the frame by this object name, so the two must match.
  w->setObjectName("tooltips_class32");
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  shared->window = w;
  shared->icon = new QLabel(w);
  shared->icon->setObjectName("picIcon");
  shared->title = new QLabel(w);
  shared->title->setObjectName("lblTitle");
  // Plain text format shows titles and texts literally, even when they look like markup.
  shared->title->setTextFormat(Qt::PlainText);
  QFont bold = shared->title->font();
  bold.setBold(true);
  shared->title->setFont(bold);
  shared->text = new QLabel(w);
  shared->text->setObjectName("lblText");
  shared->text->setTextFormat(Qt::PlainText);

  auto* head = new QHBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(shared->icon);
  head->addWidget(shared->title);
  // The stretch keeps the icon and title at the left when the text below is wider.
  head->addStretch(1);
  auto* layout = new QVBoxLayout(w);
  layout->addLayout(head);
  layout->addWidget(shared->text);

  shared->show = new QTimer(w);
  shared->show->setObjectName("tmrShow");
  shared->show->setSingleShot(true);
  // The timer callbacks are static and read the pending tool from Shared, so they need no
  // instance.
  QObject::connect(shared->show, &QTimer::timeout, [] { clsTooltip::tmrShow_Timer(); });
  shared->hide = new QTimer(w);
  shared->hide->setObjectName("tmrHide");
  shared->hide->setSingleShot(true);
  QObject::connect(shared->hide, &QTimer::timeout, [] { clsTooltip::tmrHide_Timer(); });
  // Animates the window's geometry property; parented to the window, so it is deleted with it.
  shared->animation = new QPropertyAnimation(w, "geometry", w);
  shared->animation->setObjectName("showAnimation");
  shared->animation->setDuration(kAnimationMs);
}

// Hides the tip; `byLeaving` starts the short re-show delay for the next tool.
void hideTip(bool byLeaving) {
  // Does nothing when no instance lives and the window is already gone.
  if (!shared) return;
  // Stopping the show timer also cancels a tip that is still pending.
  shared->show->stop();
  shared->hide->stop();
  shared->animation->stop();
  if (shared->window->isVisible()) {
    shared->window->hide();
    // Only a tip that was actually visible stamps the time, so Enter can tell whether the mouse
    // came from a tip within the re-show delay.
    if (byLeaving) shared->hiddenAtMs = platform::clock().nowMs();
  }
}

QPixmap iconPixmap(int icon) {
  QStyle::StandardPixmap which;
  switch (icon) {
    case TipIconInfo: which = QStyle::SP_MessageBoxInformation; break;
    case TipIconWarning: which = QStyle::SP_MessageBoxWarning; break;
    case TipIconError: which = QStyle::SP_MessageBoxCritical; break;
    // TipIconNone and any unknown value give a null pixmap, which showTip uses to hide the icon
    // label.
    default: return {};
  }
  // The style's message-box icons, drawn at 16 by 16 pixels.
  return QApplication::style()->standardIcon(which).pixmap(16, 16);
}

Qt::Alignment textAlignment(int alignment) {
  // Centre wins when both bits are set, so 3 gives centred text; 0 and unknown bits give left.
  if (alignment & TipAlignCenter) return Qt::AlignHCenter | Qt::AlignTop;
  if (alignment & TipAlignRight) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

clsTooltip::clsTooltip() {
  // The first instance builds the shared window, and later ones reuse it.
  if (!shared) {
    shared = new Shared;
    createTipWindow();
  }
  ++shared->instances;
}

clsTooltip::~clsTooltip() {
  // Detaches from every control still alive, so no control keeps sending events to a destroyed
  // filter.
  for (const Tool& t : tools_)
    if (t.control) t.control->removeEventFilter(this);
  // Dropping this instance's pending tip keeps the show timer from reaching the instance after it
  // is gone.
  if (shared->pendingOwner == this) {
    shared->pendingOwner = nullptr;
    shared->show->stop();
  }
  // The last instance deletes the window, along with its labels, timers and animation, and resets
  // shared so that the next constructor builds everything anew.
  if (--shared->instances < 1) {
    delete shared->window;
    delete shared;
    shared = nullptr;
  }
}

bool clsTooltip::AddTool(QWidget* ToolObj, const std::string& TOOLTIPTEXT,
                         std::optional<QColor> ForeColor, std::optional<QColor> BackColor,
                         bool Baloon, const std::string& Title, int Icon, int ShowMode,
                         int Margin, bool CenteredTooltip, bool Transparent, int Alignment,
                         int Width) {
  // One tip per control per instance: a second AddTool for the same control returns false and
  // leaves the first tip unchanged.
  if (!ToolObj || find(ToolObj)) return false;
  // The application's tool-tip palette supplies any colour left unset.
  const QPalette tipColours = QToolTip::palette();
  Tool t;
  t.control = ToolObj;
  t.text = QString::fromStdString(TOOLTIPTEXT);
  t.backColor = BackColor.value_or(tipColours.color(QPalette::ToolTipBase));
  t.textColor = ForeColor.value_or(tipColours.color(QPalette::ToolTipText));
  t.balloon = Baloon;
  // A title of 85 characters that starts with 3 blanks keeps 80 after the cut, then 77 after
  // trimming.
  t.title = QString::fromStdString(Title).left(kTitleLimit).trimmed();
  t.icon = Icon;
  t.showMode = ShowMode;
  // Negative margins and widths become 0, and a width of 0 later means no wrapping.
  t.margin = std::max(0, Margin);
  t.centered = CenteredTooltip;
  t.transparent = Transparent;
  t.alignment = Alignment;
  t.width = std::max(0, Width);
  tools_.push_back(t);
  // The event filter is what makes the tip appear; a stored tool without it is never shown.
  ToolObj->installEventFilter(this);
  return true;
}

void clsTooltip::SetDelayTimes(std::optional<int> Show, std::optional<int> AutoHide,
                               std::optional<int> ReShow) {
  // Called with no arguments, as removeToolTips does, all three delays go back to 500, 5000 and
  // 100 ms.
  if (!Show && !AutoHide && !ReShow) {
    Show = kDefaultShow;
    AutoHide = kDefaultAutoHide;
    ReShow = kDefaultReShow;
  }
  // The values go into the shared block, so they change the delays of every instance's tools.
  if (Show) shared->showDelay = std::max(0, *Show);
  if (AutoHide) shared->autoHideDelay = std::max(0, *AutoHide);
  if (ReShow) shared->reShowDelay = std::max(0, *ReShow);
}

void clsTooltip::RemoveTool(QWidget* ToolObj) {
  auto it = std::find_if(tools_.begin(), tools_.end(),
                         [&](const Tool& t) { return t.control == ToolObj; });
  if (it == tools_.end()) return;
  // A null ToolObj matches a stored tool whose control was destroyed, and that entry is then just
  // erased.
  if (ToolObj) ToolObj->removeEventFilter(this);
  // Only the tip pending or shown for this very control is hidden; the tip of another tool stays.
  if (shared->pendingOwner == this && shared->pendingControl == ToolObj) {
    hideTip(false);
    shared->pendingOwner = nullptr;
  }
  tools_.erase(it);
}

std::vector<QWidget*> clsTooltip::tools() const {
  // Controls destroyed since they were added are skipped, so the result can be shorter than the
  // number of tools added.
  std::vector<QWidget*> out;
  for (const Tool& t : tools_)
    if (t.control) out.push_back(t.control);
  return out;
}

// These return nullptr once the last instance has deleted the shared block.
QWidget* clsTooltip::tipWindow() { return shared ? shared->window : nullptr; }
QTimer* clsTooltip::tmrShow() { return shared ? shared->show : nullptr; }
QTimer* clsTooltip::tmrHide() { return shared ? shared->hide : nullptr; }

void clsTooltip::tmrShow_Timer() {
  // The pending control may have been destroyed, or its tool removed, before the timer fired; then
  // nothing shows.
  if (!shared || !shared->pendingOwner || !shared->pendingControl) return;
  shared->show->stop();
  // The tool is looked up again instead of being kept, because tools_ may have changed since Enter
  // and an old pointer into it could dangle.
  if (const Tool* t = shared->pendingOwner->find(shared->pendingControl))
    shared->pendingOwner->showTip(*t);
}

void clsTooltip::tmrHide_Timer() { hideTip(false); }

const clsTooltip::Tool* clsTooltip::find(const QObject* control) const {
  // The entry of a destroyed control never matches, even against a null object.
  for (const Tool& t : tools_)
    if (t.control && t.control == control) return &t;
  return nullptr;
}

bool clsTooltip::eventFilter(QObject* watched, QEvent* event) {
  const Tool* tool = find(watched);
  // Events of objects that are not this instance's tools pass through unchanged.
  if (!tool) return QObject::eventFilter(watched, event);
  // A control that carries a tool tip of its own at the moment (a line that
  // cannot show its whole text) shows that one, and this tool's tip waits.
  if (const auto* control = qobject_cast<const QWidget*>(watched);
      control && !control->toolTip().isEmpty())
    return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Enter: {
      // Moving on from a tip that was just visible shows the next one sooner.
      bool recent = shared->window->isVisible() ||
                    (shared->hiddenAtMs >= 0 &&
                     platform::clock().nowMs() - shared->hiddenAtMs < shared->reShowDelay);
      // Hiding first cancels the tip of any other tool, and byLeaving stamps the time if a tip was
      // visible.
      hideTip(true);
      shared->pendingOwner = this;
      shared->pendingControl = tool->control;
      shared->show->start(recent ? shared->reShowDelay : shared->showDelay);
      break;
    }
    case QEvent::Leave:
      // Only the pending tool's own Leave hides the tip, so a late Leave from the previous tool
      // cannot cancel the tip just scheduled by the next Enter.
      if (shared->pendingOwner == this && shared->pendingControl == watched) hideTip(true);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Hide:
      // These take the tip away without counting as a move to another tool, so the next tip waits
      // the full show delay.
      if (shared->pendingOwner == this && shared->pendingControl == watched) hideTip(false);
      break;
    case QEvent::ToolTip:
      return true;  // this tool's tip is ours, not the widget's own
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void clsTooltip::showTip(const Tool& tool) {
  QFrame* w = shared->window;
  // Each tool's options are applied to the one shared window every time it shows, since the
  // previous tool may have set them differently.
  w->setWindowFlag(Qt::WindowTransparentForInput, tool.transparent);
  // The text colour is also the border colour; a balloon gets 8-pixel rounded corners, any other
  // tip square ones.
  w->setStyleSheet(QString("QFrame#tooltips_class32 { background-color: %1; border: 1px solid %2;"
                           " border-radius: %3px; }"
                           " QLabel { color: %2; background: transparent; }")
                       .arg(tool.backColor.name(), tool.textColor.name())
                       .arg(tool.balloon ? 8 : 0));
  const bool titled = !tool.title.isEmpty();
  shared->title->setText(tool.title);
  shared->title->setVisible(titled);
  // The icon shows only beside a title, so an untitled tool gets no icon even if it asked for one.
  QPixmap icon = titled ? iconPixmap(tool.icon) : QPixmap();
  shared->icon->setPixmap(icon);
  shared->icon->setVisible(!icon.isNull());
  shared->text->setText(tool.text);
  shared->text->setAlignment(textAlignment(tool.alignment));
  // A positive width fixes the label's width and wraps the text; otherwise both limits are reset,
  // undoing a fixed width left by an earlier tool.
  shared->text->setWordWrap(tool.width > 0);
  if (tool.width > 0)
    shared->text->setFixedWidth(tool.width);
  else {
    shared->text->setMinimumWidth(0);
    shared->text->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  // Two pixels of base padding plus the tool's margin: a margin of 4 gives 6 pixels on each side.
  const int pad = 2 + tool.margin;
  w->layout()->setContentsMargins(pad, pad, pad, pad);
  // The window takes its size from the laid-out labels here, because the centring and clamping
  // below use that size.
  w->adjustSize();

  // At the mouse, or centred below the control.
  QPoint at;
  if (tool.centered && tool.control) {
    QPoint below = tool.control->mapToGlobal(QPoint(tool.control->width() / 2,
                                                   tool.control->height()));
    // A 100-pixel control at global x 300 with a 60-pixel tip puts the tip at x 350 - 30 = 320,
    // two pixels below the control.
    at = QPoint(below.x() - w->width() / 2, below.y() + 2);
  } else {
    // 20 pixels below the mouse, so the cursor does not cover the tip.
    at = QCursor::pos() + QPoint(0, 20);
  }
  // On a screen spanning x 0 to 1919, a 300-pixel tip at x 1800 moves to 1619; a tip wider than
  // the screen goes to its left edge; with no screen at the point, nothing is clamped.
  if (QScreen* screen = QGuiApplication::screenAt(at)) {
    QRect area = screen->availableGeometry();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - w->width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - w->height())));
  }
  QRect full(at, w->size());
  // Grows from a 1-by-1 rectangle at the tip's centre to full size over 200 ms; balloons and show
  // mode 0 appear at full size at once.
  if (tool.showMode != 0 && !tool.balloon) {
    shared->animation->setStartValue(QRect(full.center(), QSize(1, 1)));
    shared->animation->setEndValue(full);
    // The small start geometry is set before show, so the window does not flash at full size
    // first.
    w->setGeometry(QRect(full.center(), QSize(1, 1)));
    w->show();
    shared->animation->start();
  } else {
    w->setGeometry(full);
    w->show();
  }
  // The auto-hide countdown starts with the show, so it includes the animation time.
  shared->hide->start(shared->autoHideDelay);
}

}  // namespace corvane
