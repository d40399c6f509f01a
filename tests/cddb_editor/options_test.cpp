// The lookup options dialog "freedb agent options" and the settings the
// editor reads at start: server and e-mail validity, the proxy keys Set
// writes, the password's storage, and the flags.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "cddb_editor/frmSetup.h"
#include "common/settings.h"
#include "editor_env.h"
#include "platform/end_signals.h"
#include "platform/ending.h"
#include "support/fake_secret_store.h"
#include "support/modal_boxes.h"

using platform::Answer;
using testsupport::ModalBoxes;
using testsupport::readFile;

namespace {

using Dialog = class tovrlook::frmSetup;

// Fixture for the options tests: it adds an ini reader and a fake secret store to the editor
// environment. The store is a member, so it outlives each restart() inside a test's loop, and
// tests clear it or set its reachable flag themselves.
class Options : public edtest::EditorEnv {
 protected:
  // Reads from the file on disk rather than from in-memory state, so each assertion about what Set
  // wrote checks what a later start would read from the SavedSettings section.
  std::string key(const char* name) {
    return corvane::ReadIniValue("SavedSettings", name, appFolder() + "tovrlook.ini");
  }
  // The tests call this only after settings(), so the returned form's controls show the values
  // just written, as the assertions on chkSubmit and txtEmail rely on.
  Dialog& dialog() { return tovrlook::frmSetup(); }

  // Tests read its secrets map to see what Set stored or removed, and set reachable to false to
  // simulate a desktop without a store.
  testsupport::FakeSecretStore store;
};

// Case by case: upper case and a port are accepted; a host without a dot, one with a space, one
// with a path, and an empty value are refused. A refused one opens the dialog at start and the
// host falls back to gnudb.gnudb.org.
TEST_F(Options, AnInvalidStoredServerOpensTheDialogAtStart) {
  struct Case {
    const char* server;
    bool valid;
  } cases[] = {
      {"FREEDB.x", true},   {"gnudb.gnudb.org", true}, {"freedb.localhost:8080", true},
      {"freedb", false},    {"free db.org", false},    {"", false},
      {"de.freedb.org/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    // Each case restarts so that neither the previous case's settings nor its open window carry
    // over.
    restart();
    settings({std::string("server=") + c.server});
    // The modal answer is scripted only for refused servers, so the dialog is expected to appear
    // only for them.
    if (!c.valid)
      prompter->answerModal([](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), "freedb agent options");
        static_cast<Dialog&>(w).cmdCancel->click();
      });
    edtest::MainWindow& w = open();
    EXPECT_EQ(w.qmrFREEDB1->ServerHost, c.valid ? c.server : "gnudb.gnudb.org");
    // Even the empty and refused values stay in the file, because Cancel leaves the key untouched.
    EXPECT_EQ(key("server"), c.server) << "Cancel writes nothing";
  }
}

// Any nonzero allow_submit counts as on, but only with an address that has a dotted domain and no
// space. Otherwise submission is off and the anonymous address is used instead.
TEST_F(Options, TheSubmitterAddressIsUsedOnlyWhenValid) {
  struct Case {
    const char* email;
    bool valid;
  } cases[] = {
      {"me@example.org", true},
      {"me@example", false},
      {"m e@example.org", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    restart();
    settings({"server=gnudb.gnudb.org", "allow_submit=2", std::string("sub_conf_email=") + c.email});
    edtest::MainWindow& w = open();
    EXPECT_EQ(w.qmrFREEDB1->AllowSubmit, c.valid) << "allow_submit 2 counts as on";
    EXPECT_EQ(w.qmrFREEDB1->SubmitEmail, c.valid ? c.email : corvane::AnonymousSubmitEmail());
  }
  // One more start after the loop shows that a well-formed address at the maker's own domain still
  // turns submission off.
  restart();
  settings({"server=gnudb.gnudb.org", "allow_submit=1",
            "sub_conf_email=me@" + corvane::MakerMailDomain()});
  EXPECT_FALSE(open().qmrFREEDB1->AllowSubmit) << "the maker's own domain";
}

// With submission ticked, OK first asks for the address with the saved one as the default. A valid
// answer is written with allow_submit 1. An invalid one brings a critical error box, empties
// sub_conf_email and writes allow_submit 0.
TEST_F(Options, SetAsksForTheAddressAndRefusesAnInvalidOne) {
  struct Case {
    const char* answer;
    bool valid;
  } cases[] = {{"me@example.org", true}, {"me@example", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    restart();
    settings({"allow_submit=1", "sub_conf_email=old@example.org"});
    Dialog& d = dialog();
    EXPECT_TRUE(d.chkSubmit->isChecked());
    EXPECT_EQ(d.txtEmail->text(), "old@example.org");
    // Answers are queued in the order they will be asked: the input first, then the OK of the
    // error box.
    prompter->answerInput(c.answer);
    if (!c.valid) prompter->answerBox(Answer::OK);
    d.cmdOK->click();
    const auto& records = prompter->records();
    // On refusal the error box is recorded after the input, so the input is second from the end.
    // For example, with 5 records it is records[4] when valid and records[3] when not.
    const auto& input = records[records.size() - (c.valid ? 1 : 2)];
    EXPECT_EQ(input.title, "Submission confirmation E-mail");
    EXPECT_EQ(input.text,
              "If the CD looked up is not found you can submit the information for the CD.\r\n"
              "The E-mail used must be valid to receive confirmation of your CD entry "
              "submitted.\r\n\r\n\r\nEdit E-mail if required and press OK");
    EXPECT_EQ(input.initial, "old@example.org");
    EXPECT_EQ(key("sub_conf_email"), c.valid ? c.answer : "");
    EXPECT_EQ(key("allow_submit"), c.valid ? "1" : "0");
    if (!c.valid) {
      EXPECT_EQ(lastBox(), "You must enter a valid email address.");
      EXPECT_EQ(prompter->boxes().back().icon, platform::Icon::Critical);
    }
  }
}

// The address box of Set closed without its OK, in the real box (Esc, its
// close box, the window manager's close), or answered unseen as a signal
// ends the program: the Set is abandoned and tovrlook.ini stays as it was,
// the saved address and allow_submit with it. Closed by the user, the
// dialog stays open as it was left.
TEST_F(Options, SetCancelledAtTheAddressWritesNothing) {
  // The first three cases close a real box without pressing OK. Signal ends the program while the
  // box is still unanswered.
  enum class Way { Escape, CloseBox, WindowManager, Signal };
  struct Case {
    const char* name;
    Way way;
  } cases[] = {{"Esc", Way::Escape},
               {"its close box", Way::CloseBox},
               {"the window manager's close", Way::WindowManager},
               {"a signal", Way::Signal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    settings({"server=gnudb.gnudb.org", "server_index=13", "allow_submit=1",
              "sub_conf_email=me@example.com", "proxy_on=0", "detect_connection=0"});
    // A byte-for-byte snapshot, so any rewritten key, even with the same value, fails the
    // comparison.
    const std::string before = readFile(appFolder() + "tovrlook.ini");
    // Without the scripted prompter the real modal boxes appear, and ModalBoxes drives them.
    prompter.reset();  // the real boxes
    platform::EndingSignals endingSignals;
    // Built on endingSignals before the box opens, so the raised SIGTERM is handled. It is reset
    // at the end of each case, before the next restart.
    auto ending = std::make_unique<platform::Ending>(endingSignals);
    Dialog& d = dialog();
    // Server, proxy and dial-detect changes made before OK, so the comparison with the snapshot
    // shows none of them was written when the address box goes unanswered.
    d.cmbServer->setCurrentIndex(2);
    d.optProxy[1]->click();
    d.txtServer->setText("proxy.example");
    d.chkDialDetect->setChecked(true);
    ModalBoxes boxes;
    boxes.then([&c](QWidget& box) {
      switch (c.way) {
        case Way::Escape: ModalBoxes::escape(box); break;
        case Way::CloseBox: box.close(); break;
        case Way::WindowManager: testsupport::windowManagerClose(box); break;
        case Way::Signal: std::raise(SIGTERM); break;  // nobody answers
      }
    });
    d.cmdOK->click();
    // Only the address box is seen, so no error box follows the abandoned answer.
    EXPECT_EQ(boxes.seen(), std::vector<std::string>{"Submission confirmation E-mail"})
        << "no box after it";
    EXPECT_EQ(readFile(appFolder() + "tovrlook.ini"), before);
    // After the signal, the dialog's state is not checked.
    if (c.way != Way::Signal) {
      EXPECT_TRUE(tovrlook::frmSetupLoaded()) << "the dialog stays open";
      EXPECT_TRUE(d.chkSubmit->isChecked());
      EXPECT_EQ(d.txtEmail->text(), "me@example.com");
      EXPECT_EQ(d.txtServer->text(), "proxy.example");
    }
    ending.reset();
    // Restores a scripted prompter for the next case's restart.
    prompter = std::make_unique<testsupport::ScriptedPrompter>();
  }
}

// A server that tovrlook.ini names by hand, none of the list's, stands as
// the list's own last entry: Set keeps it, and its stored server_index,
// unless another server is chosen.
TEST_F(Options, AServerNamedByHandIsKeptUnlessAnotherIsChosen) {
  // choose picks a list row before OK, count is the list's expected size, shown is the text on
  // display, and written and index are the keys Set should store.
  struct Case {
    const char* server;
    int choose;  // -1: the server is left as shown
    int count;   // the entries of the list
    const char* shown;
    const char* written;
    const char* index;
  } cases[] = {
      {"freedb.localhost:18554", -1, 15, "freedb.localhost:18554", "freedb.localhost:18554", "4"},
      {"freedb.localhost:18554", 2, 15, "freedb.localhost:18554", "at.freedb.org", "2"},
      {"de.freedb.org", -1, 14, "bg.freedb.org (Sofia, Bulgaria)", "bg.freedb.org", "4"},
      {"freedb", -1, 14, "bg.freedb.org (Sofia, Bulgaria)", "bg.freedb.org", "4"},
  };
  // The first case adds the hand-named host as a 15th entry and keeps server_index 4. Choosing row
  // 2 instead writes that row's host and index 2. de.freedb.org and the dotless name add no entry,
  // so index 4 shows and writes bg.freedb.org.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + std::to_string(c.choose));
    restart();
    settings({std::string("server=") + c.server, "server_index=4", "proxy_on=0",
              "allow_submit=0", "sub_conf_email=me@example.com"});
    Dialog& d = dialog();
    EXPECT_EQ(d.cmbServer->count(), c.count);
    EXPECT_EQ(d.cmbServer->currentText().toStdString(), c.shown);
    if (c.choose >= 0) d.cmbServer->setCurrentIndex(c.choose);
    // The proxy is switched on in every case, so the proxy keys are written in the same Set as the
    // server.
    d.optProxy[1]->click();
    d.txtServer->setText("proxy.example");
    d.txtPort->setText("8080");
    d.cmdOK->click();
    EXPECT_FALSE(tovrlook::frmSetupLoaded());
    EXPECT_EQ(key("server"), c.written);
    EXPECT_EQ(key("server_index"), c.index);
    EXPECT_EQ(key("proxy_on"), "1");
    EXPECT_EQ(key("proxy_server"), "proxy.example");
    EXPECT_EQ(key("sub_conf_email"), "me@example.com");
  }
}

// Stored indexes 3, 12 and 13 select their own row. The out-of-range 99 and the non-numeric x both
// fall to row 13, the last of the 14.
TEST_F(Options, TheServerListAndTheStoredIndex) {
  struct Case {
    const char* stored;
    int row;
  } cases[] = {{"3", 3}, {"12", 12}, {"13", 13}, {"99", 13}, {"x", 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    restart();
    settings({std::string("server_index=") + c.stored});
    Dialog& d = dialog();
    EXPECT_EQ(d.cmbServer->count(), 14);
    EXPECT_EQ(d.cmbServer->currentIndex(), c.row);
  }
  // This dialog loads the last case's settings (server_index=x) and no other saved keys.
  Dialog& d = dialog();
  EXPECT_EQ(d.cmbServer->itemText(0).toStdString(), "freedb.freedb.org (Random freedb server)");
  EXPECT_EQ(d.cmbServer->itemText(10).toStdString(),
            "no.freedb.org (Troms\xC3\xB8, Norway) accessible via IPv4 and IPv6");
  d.cmbServer->setCurrentIndex(4);
  d.cmdOK->click();
  // Only the host part of the chosen row is written, without the text in parentheses.
  EXPECT_EQ(key("server"), "bg.freedb.org");
  EXPECT_EQ(key("server_index"), "4");
  // Flags never set are written as 0 by Set.
  EXPECT_EQ(key("allow_submit"), "0");
  EXPECT_EQ(key("proxy_on"), "0");
}

// Option 0 disables the proxy frame. Set then empties the proxy and authorisation values and
// writes both flags as 0, and the in-memory lookup loses ProxyOn as well.
TEST_F(Options, OptionZeroEmptiesTheProxyAndAuthorisationKeys) {
  settings({"proxy_on=1", "proxy_server=proxy.example", "proxy_port=8080", "auth_on=1",
            "auth_1=ann", "auth_2=@secret-store"});
  Dialog& d = dialog();
  EXPECT_TRUE(d.optProxy[1]->isChecked());
  EXPECT_EQ(d.txtServer->text(), "proxy.example");
  EXPECT_TRUE(d.chkSpecAuth->isChecked());
  EXPECT_TRUE(d.txtUser->isEnabled());
  d.optProxy[0]->click();
  EXPECT_FALSE(d.fraProxy->isEnabled());
  d.cmdOK->click();
  for (const char* name : {"proxy_server", "proxy_port", "auth_1", "auth_2"})
    EXPECT_EQ(key(name), "") << name;
  EXPECT_EQ(key("proxy_on"), "0");
  EXPECT_EQ(key("auth_on"), "0");
  EXPECT_FALSE(corvane::lookup().ProxyOn);
}

// A password the user takes away, by unticking the authorisation or by
// leaving the proxy, is gone from the desktop's secret store too.
TEST_F(Options, TurningTheAuthorisationOffRemovesThePasswordFromTheSecretStore) {
  struct Way {
    const char* name;
    std::function<void(Dialog&)> act;
  } ways[] = {
      {"Requires Authorisation unticked", [](Dialog& d) { d.chkSpecAuth->click(); }},
      {"option 0", [](Dialog& d) { d.optProxy[0]->click(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    restart();
    // Clears the member store so the first phase of each way starts with no saved secret.
    store.secrets.clear();
    settings({"proxy_on=1", "proxy_server=proxy.example", "auth_on=0"});
    Dialog& first = dialog();
    first.chkSpecAuth->click();
    first.txtUser->setText("ann");
    first.txtPass[0]->setText("s3cret");
    first.txtPass[1]->setText("s3cret");
    first.cmdOK->click();
    // auth_2 holds the store marker instead of the password. ASSERT stops the case if storing
    // failed, since the second phase would prove nothing.
    ASSERT_EQ(key("auth_2"), "@secret-store");
    ASSERT_EQ(corvane::ReadStoredPassword(key("auth_2"), "ann"), "s3cret");

    // No settings() call here, so the dialog loads exactly what the first phase's Set wrote.
    restart();
    Dialog& again = dialog();
    ASSERT_TRUE(again.chkSpecAuth->isChecked());
    way.act(again);
    again.cmdOK->click();
    EXPECT_EQ(key("auth_on"), "0");
    EXPECT_EQ(key("auth_2"), "");
    EXPECT_EQ(store.secrets, (std::map<std::string, std::string>{}));
    // Reading through the marker after removal gives an empty password for the same user.
    EXPECT_EQ(corvane::ReadStoredPassword(corvane::kSecretStoreMarker, "ann"), "");
  }
}

// A missing confirmation refuses the proxy. The server key is written before the password is
// checked, while the proxy and authorisation keys keep their earlier values.
TEST_F(Options, AnEmptyConfirmationRefusesTheProxyAndKeepsItsEarlierKeys) {
  settings({"proxy_on=0", "auth_on=0", "detect_connection=0"});
  Dialog& d = dialog();
  // With the proxy off, the port box shows 80, and that 80 is written later because the port is
  // never typed.
  EXPECT_EQ(d.txtPort->text(), "80");
  d.optProxy[1]->click();
  d.txtServer->setText("proxy.example");
  d.chkSpecAuth->click();
  d.txtUser->setText("ann");
  d.txtPass[0]->setText("s3cret");
  d.cmbServer->setCurrentIndex(2);
  // Answers the error box about the empty confirmation with OK.
  prompter->answerBox(Answer::OK);
  d.cmdOK->click();
  EXPECT_EQ(lastBox(),
            "You must enter a password and confirm (repeat below) to be sure it is correct.");
  EXPECT_EQ(prompter->boxes().back().title, "Mismatched or empty password");
  EXPECT_TRUE(tovrlook::frmSetupLoaded()) << "the dialog stays open";
  EXPECT_EQ(key("server"), "at.freedb.org") << "the server was written before";
  EXPECT_EQ(key("proxy_on"), "0");
  EXPECT_EQ(key("auth_on"), "0");

  // Completing the confirmation and pressing OK again writes everything, including the dial-detect
  // flag changed in between.
  d.txtPass[1]->setText("s3cret");
  d.chkDialDetect->setChecked(true);
  d.cmdOK->click();
  EXPECT_EQ(key("proxy_on"), "1");
  EXPECT_EQ(key("proxy_server"), "proxy.example");
  EXPECT_EQ(key("proxy_port"), "80");
  EXPECT_EQ(key("auth_1"), "ann");
  EXPECT_EQ(key("auth_2"), "@secret-store");
  EXPECT_EQ(key("detect_connection"), "1");
  // The password is kept out of the ini text but stays in the in-memory lookup.
  EXPECT_EQ(readFile(appFolder() + "tovrlook.ini").find("s3cret"), std::string::npos);
  EXPECT_EQ(corvane::lookup().proxy.Password, "s3cret");
}

// Without a reachable store, authorisation is still written as on, but no password is kept in
// either place.
TEST_F(Options, WithoutASecretStoreThePasswordIsNotKept) {
  store.reachable = false;
  Dialog& d = dialog();
  d.optProxy[1]->click();
  d.txtServer->setText("proxy.example");
  d.chkSpecAuth->click();
  d.txtUser->setText("ann");
  d.txtPass[0]->setText("s3cret");
  d.txtPass[1]->setText("s3cret");
  d.cmdOK->click();
  EXPECT_EQ(key("auth_on"), "1");
  EXPECT_EQ(key("auth_2"), "");
  EXPECT_EQ(readFile(appFolder() + "tovrlook.ini").find("s3cret"), std::string::npos);
}

TEST_F(Options, AnOldFormPasswordIsReadBackWithATwoCharacterUser) {
  // "xy\xC8" shifted by "b", "a", "b": 'x'+'b', 'y'+'a', 0xC8+'b' wrapping to '*'.
  settings({"proxy_on=1", "proxy_server=p.example", "auth_on=1", "auth_1=ab",
            "auth_2=\xC3\x9A\xC3\x9A*"});
  // The old form is decoded into the first box on load. The confirmation box stays empty, so the
  // test copies the text across before OK.
  Dialog& d = dialog();
  EXPECT_EQ(d.txtPass[0]->text().toStdString(), "xy\xC3\x88");
  EXPECT_TRUE(d.txtPass[1]->text().isEmpty());
  d.txtPass[1]->setText(d.txtPass[0]->text());
  d.cmdOK->click();
  EXPECT_EQ(key("auth_2"), "@secret-store") << "replaced at the next Set";
}

// Any nonzero value turns detect_connection on, but tool_tips 2 counts as off.
TEST_F(Options, FlagsAreOnWhenNotZeroExceptToolTips) {
  settings({"server=gnudb.gnudb.org", "tool_tips=2", "detect_connection=2"});
  edtest::MainWindow& w = open();
  EXPECT_FALSE(w.chkToolTip->isChecked()) << "tool_tips 2 counts as off";
  // Answered when cmdOptions opens the dialog modally. Cancel then closes it without writing.
  prompter->answerModal([](QWidget& window) {
    Dialog& d = static_cast<Dialog&>(window);
    EXPECT_TRUE(d.chkDialDetect->isChecked());
    d.cmdCancel->click();
  });
  w.cmdOptions->click();
}

// Focus handlers are called directly with the box index. The first box with no user gives "No
// Username"; the second with the first empty gives "No Password".
TEST_F(Options, FocusOnThePasswordBoxesAsksForWhatComesFirst) {
  Dialog& d = dialog();
  d.optProxy[1]->click();
  d.chkSpecAuth->click();
  prompter->answerBox(Answer::OK);
  d.txtPass_GotFocus(0);
  EXPECT_EQ(prompter->boxes().back().title, "No Username");
  prompter->answerBox(Answer::OK);
  d.txtPass_GotFocus(1);
  EXPECT_EQ(prompter->boxes().back().title, "No Password");
  // Unticking authorisation disables the user box again.
  d.chkSpecAuth->click();
  EXPECT_FALSE(d.txtUser->isEnabled());
}

// Each character typed into a password box shows as "*".
TEST_F(Options, ThePasswordBoxesShowAStarForEachCharacter) {
  Dialog& d = dialog();
  d.optProxy[1]->click();
  d.chkSpecAuth->click();
  // displayText counts characters, not bytes. The value is 7 bytes but 6 characters, because one
  // character takes two bytes, so it shows 6 stars.
  for (QLineEdit* box : d.txtPass) {
    box->setText("s3cr\xC3\xA9t");
    EXPECT_EQ(box->displayText().toStdString(), "******");
  }
}

// The lookup frame names the server's domain whole, also with a port.
TEST_F(Options, TheLookupFrameNamesTheWholeDomainOfTheServer) {
  struct Case {
    const char* server;
    const char* shown;
  } cases[] = {
      {"gnudb.gnudb.org", "Lookup CD info at gnudb.org"},
      {"freedb.localhost:8080", "Lookup CD info at freedb.localhost"},
      {"de.freedb.org", "Lookup CD info at freedb.org"},
  };
  // Labels are compared with the port dropped: gnudb.gnudb.org shows gnudb.org, and
  // freedb.localhost:8080 shows freedb.localhost.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    restart();
    settings({std::string("server=") + c.server});
    edtest::MainWindow& w = open();
    QLabel* label = w.lblService;
    EXPECT_EQ(label->text(), c.shown);
    // Measures the text with word wrap and the label's alignment inside its contents rectangle, so
    // a long domain that would be clipped fails with both sizes printed.
    const QRect room = label->contentsRect();
    const QRect needed =
        label->fontMetrics().boundingRect(room, Qt::TextWordWrap | label->alignment(), c.shown);
    EXPECT_TRUE(room.contains(needed)) << "needs " << needed.width() << "x" << needed.height()
                                       << ", has " << room.width() << "x" << room.height();
  }
}

}  // namespace
