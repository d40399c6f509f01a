// What the online lookup's tests set up: a CDDB server of the test on
// 127.0.0.1 named in tovrlook.ini, no proxy variables, a secret store in
// memory, a machine that is online, and a disc image in E:. LookupEnv is the
// fixture of the lookup window's tests, with a three-track disc (CD ID "900").
#pragma once

#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/lookup_settings.h"
#include "common/state.h"
#include "support/fake_cddb.h"
#include "support/fake_net.h"
#include "support/fake_secret_store.h"
#include "support/http_server.h"
#include "support/scripted_prompter.h"
#include "tag_env.h"
#include "tagging/frmFreedb.h"

namespace tagtest {

class LookupWorld {
 public:
  ~LookupWorld() {
    for (QPointer<QTimer>& t : timers) delete t.data();
  }

  // tovrlook.ini's [SavedSettings] with these lines (AppFolder must be set).
  void lookupSettings(const std::vector<std::string>& lines) {
    std::string text = "[SavedSettings]\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    testsupport::writeFile(corvane::LookupSettingsFile(), text);
  }

  // A server answering from the table, named by tovrlook.ini with `more`
  // settings after it.
  void serve(std::map<std::string, testsupport::HttpResponse> replies,
             std::vector<std::string> more = {}) {
    server = std::make_unique<testsupport::HttpServer>(testsupport::cddbReplies(std::move(replies)));
    more.insert(more.begin(), "server=" + server->hostPort());
    lookupSettings(more);
  }

  // A server that holds every request unanswered and runs `atRequest` on the
  // interface thread once the first one has arrived.
  void serveSilentThen(std::function<void()> atRequest) {
    server = std::make_unique<testsupport::HttpServer>(testsupport::silenceThen(std::move(atRequest)));
    lookupSettings({"server=" + server->hostPort()});
  }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    if (server)
      for (const testsupport::HttpRequest& r : server->requests()) out.push_back(r.cmd);
    return out;
  }

  // Acts, once the lookup window shows its choice panel without being modal,
  // then presses the decision button `button`.
  void decideWhenAsked(int button, std::function<void(class corvane::frmFreedb&)> act = {}) {
    auto* timer = new QTimer;
    timers.emplace_back(timer);
    QObject::connect(timer, &QTimer::timeout, [timer, button, act] {
      if (!corvane::frmFreedbLoaded()) return;
      class corvane::frmFreedb& f = corvane::frmFreedb();
      if (!f.isVisible() || !f.Frame1->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      if (act) act(f);
      f.cmdDecide[button]->click();
    });
    timer->start(5);
  }

  static std::string crlf(const std::string& line) { return line + "\r\n"; }

  std::vector<QPointer<QTimer>> timers;
  testsupport::ProxyEnvironment noProxy;
  testsupport::FakeSecretStore store;
  testsupport::FakeNetState online{true};
  std::unique_ptr<testsupport::HttpServer> server;
  testsupport::LookupDisc cd;
};

class LookupEnv : public TagEnv, public LookupWorld {
 protected:
  void SetUp() override {
    TagEnv::SetUp();
    corvane::app().AppFolder = appFolder();
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
    cd = testsupport::PutLookupDisc(root(), "E:", {75, 75, 75});
  }

  void TearDown() override {
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
    for (QPointer<QWidget>& w : windows) delete w.data();
    prompter.reset();
    server.reset();
    TagEnv::TearDown();
  }

  // The lookup settings read, as a caller does before its first lookup.
  void ready() {
    corvane::frmFreedb().InitFreedbINI();
    ASSERT_TRUE(corvane::lookup().FreedbReady);
  }

  std::unique_ptr<testsupport::ScriptedPrompter> prompter;
};

}  // namespace tagtest
