/*
 * Shows a countdown window that lets the user cancel a restart, and ends the desktop session.
 * frmRestart() builds the window on first call and starts its countdown at once. OK, Cancel, Esc,
 * the close box and the countdown's end each set the shared RestartCancelled flag and unload the
 * window, so the next call builds a fresh one.
 */
#include "common/restart.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/state.h"
#include "platform/prompter.h"
#include "platform/session.h"

namespace corvane {
namespace {

// The loaded window; QPointer goes null by itself once the window is deleted.
QPointer<class frmRestart> loaded;

constexpr int kCountFrom = 10;
// Windows' ExitWindowsEx flags, as callers pass them.
constexpr int kLogOff = 0;
constexpr int kShutdown = 1;
constexpr int kReboot = 2;
constexpr int kForce = 4;
constexpr int kPowerOff = 8;

QString countdownText(int seconds) {
  return QString("Close and Re-Start in %1 second/s").arg(seconds);
}

}  // namespace

frmRestart::frmRestart() {
  setObjectName("frmRestart");
  setWindowTitle("Close Corvane and Re-Start computer");
  Label1 = new QLabel("Press OK to close Corvane and Re-Start the computer, or Cancel", this);
  Label1->setObjectName("Label1");
  lblTime = new QLabel(countdownText(kCountFrom), this);
  lblTime->setObjectName("lblTime");
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  tmrRestart = new QTimer(this);
  tmrRestart->setObjectName("tmrRestart");
  tmrRestart->setInterval(1000);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(lblTime);
  layout->addLayout(buttons);

  connect(tmrRestart, &QTimer::timeout, this, &frmRestart::tmrRestart_Timer);
  connect(cmdOK, &QPushButton::clicked, this, &frmRestart::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmRestart::cmdCancel_Click);
  Form_Load();
}

void frmRestart::Form_Load() {
  Counter = kCountFrom;
  tmrRestart->start();
}

// Counter steps from 10 down to 0, one tick a second; the tick that finds it at 0 presses OK, so
// with 10 to start that is the eleventh tick, about eleven seconds after loading.
void frmRestart::tmrRestart_Timer() {
  if (Counter >= 1) {
    --Counter;
    lblTime->setText(countdownText(Counter));
  } else {
    tmrRestart->stop();
    cmdOK_Click();
  }
}

void frmRestart::cmdOK_Click() {
  tmrRestart->stop();
  run().RestartCancelled = false;
  unload();
}

void frmRestart::cmdCancel_Click() {
  tmrRestart->stop();
  run().RestartCancelled = true;
  unload();
}

// The flag stops a close that follows OK or Cancel from running Cancel again and turning
// RestartCancelled to true.
void frmRestart::unload() {
  if (unloading_) return;
  unloading_ = true;
  tmrRestart->stop();
  // Cleared at once, so frmRestart() builds a new window and frmRestartLoaded() is false before
  // deleteLater has run.
  if (loaded == this) loaded = nullptr;
  hide();
  deleteLater();
}

// Esc goes through Cancel, so it sets RestartCancelled instead of only hiding the dialog.
void frmRestart::reject() { cmdCancel_Click(); }

void frmRestart::closeEvent(QCloseEvent* event) {
  if (!unloading_) cmdCancel_Click();
  event->accept();
}

class frmRestart& frmRestart() {
  if (!loaded) loaded = new class frmRestart();
  return *loaded;
}

bool frmRestartLoaded() { return !loaded.isNull(); }

void EnableShutdownPrivilege(bool showErrors) {
  const std::string answer = platform::canReboot();
  // Only "yes" and "challenge" pass; an empty answer is shown as "none".
  if (showErrors && answer != "yes" && answer != "challenge")
    platform::prompter().messageBox("CanReboot error = " + (answer.empty() ? "none" : answer),
                                    "Corvane", platform::Icon::None, platform::Buttons::OK);
}

void EndWindowsSession(int flags) {
  // Log off (0) and force alone (4) skip the check. Reboot is tested first: 3 or 6 restart, 5 or 9
  // power off, and 4 alone logs off.
  if (flags == -1) flags = kReboot;
  if (flags != kLogOff && flags != kForce) EnableShutdownPrivilege(false);
  platform::SessionEnd what = platform::SessionEnd::LogOff;
  if (flags & kReboot)
    what = platform::SessionEnd::Reboot;
  else if (flags & (kShutdown | kPowerOff))
    what = platform::SessionEnd::PowerOff;
  platform::endSession(what);
}

}  // namespace corvane
