// Rich tool tips for the controls of the suite's windows: a title with an
// icon, colours, a margin, a fixed wrapping width, aligned text and a short
// animation when a tip appears.
//
// One tip window serves every tool of the process. It exists from the creation
// of the first clsTooltip to the destruction of the last. Each instance keeps
// the look of the tools it added and shows their tips when the mouse rests on
// them, after the delays set with SetDelayTimes. While a tool carries a tool
// tip of its own (set on the control), that one shows instead.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace corvane {

// Icons of a tip's title.
enum TipIcon { TipIconNone = 0, TipIconInfo = 1, TipIconWarning = 2, TipIconError = 3 };
// Alignment flags of a tip's text.
enum TipAlign { TipAlignLeft = 0, TipAlignCenter = 1, TipAlignRight = 2 };
// The one animation a tip's show mode asks for: grow from the centre.
constexpr int TipShowGrowFromCentre = 16;

class clsTooltip : public QObject {
  Q_OBJECT

 public:
  clsTooltip();
  ~clsTooltip() override;
  clsTooltip(const clsTooltip&) = delete;
  clsTooltip& operator=(const clsTooltip&) = delete;

  // Gives `ToolObj` a tip. Missing colours take the desktop's tool-tip colours;
  // the title keeps at most 80 characters and is shown trimmed, with `Icon`
  // (a TipIcon), and no title or icon when it is empty. `ShowMode` non-zero
  // animates a plain tip's appearance for 200 ms; `Margin` pads the text on
  // all sides; `CenteredTooltip` puts the tip centred below the control
  // instead of at the mouse; `Transparent` lets the mouse pass through the tip;
  // `Alignment` is a TipAlign; `Width` above 0 wraps the text at that many
  // pixels, 0 keeps one line per line of text. False when there is no control
  // or this instance already holds a tip for it (the first one stays).
  bool AddTool(QWidget* ToolObj, const std::string& TOOLTIPTEXT,
               std::optional<QColor> ForeColor = std::nullopt,
               std::optional<QColor> BackColor = std::nullopt, bool Baloon = false,
               const std::string& Title = {}, int Icon = TipIconNone, int ShowMode = 0,
               int Margin = 0, bool CenteredTooltip = false, bool Transparent = false,
               int Alignment = TipAlignLeft, int Width = 0);

  // Sets the delays of the tip window in milliseconds: before a tip shows, how
  // long it stays, and before the next tip shows while one was just visible.
  // Each one not given stays; with none given all three return to the defaults.
  void SetDelayTimes(std::optional<int> Show = std::nullopt,
                     std::optional<int> AutoHide = std::nullopt,
                     std::optional<int> ReShow = std::nullopt);

  // Takes the tip away from `ToolObj`.
  void RemoveTool(QWidget* ToolObj);

  // The controls this instance gives tips to, in the order they were added.
  std::vector<QWidget*> tools() const;

  // The shared tip window while any instance lives, else nullptr. Its children
  // are `picIcon`, `lblTitle` and `lblText`.
  static QWidget* tipWindow();
  // The tip window's timers: `tmrShow` runs from the mouse entering a tool to
  // its tip showing, `tmrHide` while a tip is shown.
  static QTimer* tmrShow();
  static QTimer* tmrHide();
  // What the timers do when they run out.
  static void tmrShow_Timer();
  static void tmrHide_Timer();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Tool {
    QPointer<QWidget> control;
    QString text;
    QColor backColor;
    QColor textColor;
    bool balloon = false;
    QString title;
    int icon = 0;
    int showMode = 0;
    int margin = 0;
    bool centered = false;
    bool transparent = false;
    int alignment = 0;
    int width = 0;
  };

  const Tool* find(const QObject* control) const;
  void showTip(const Tool& tool);

  std::vector<Tool> tools_;
};

}  // namespace corvane
