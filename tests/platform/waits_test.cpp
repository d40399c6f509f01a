// Nested waits of the interface thread, seen with no mark from the code that
// waits: event loops entered above the outermost one and passes of
// pumpMessages count; a watcher that judges by the count sees a wait begin
// before its first event and its end once, at the latest at the outermost
// loop's next turn; what waits for the end of the waits runs only then. The
// same holds under the program's main loop and in tests, which drive events
// themselves.
#include "platform/waits.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/event_loop.h"

using platform::nestedWaits;

namespace {

// Runs `f` from the event loop, as a handler.
void later(std::function<void()> f) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

struct WaitCase {
  const char* what;
  int depth;  // the waits a handler inside counts
  // Enters the wait, runs `inside` as an event within it, and leaves it.
  std::function<void(const std::function<void()>& inside)> wait;
};

const WaitCase kWaits[] = {
    {"an event loop", 1,
     [](const std::function<void()>& inside) {
       QEventLoop loop;
       later([&] {
         inside();
         loop.quit();
       });
       loop.exec();
     }},
    {"a modal dialog", 1,
     [](const std::function<void()>& inside) {
       QDialog dialog;
       later([&] {
         inside();
         dialog.reject();
       });
       dialog.exec();
     }},
    {"pumpMessages", 1,
     [](const std::function<void()>& inside) {
       later(inside);
       platform::pumpMessages();
     }},
    {"an event loop inside pumpMessages", 2,
     [](const std::function<void()>& inside) {
       later([&] {
         QEventLoop loop;
         later([&] {
           inside();
           loop.quit();
         });
         loop.exec();
       });
       platform::pumpMessages();
     }},
};

class Waits : public ::testing::TestWithParam<std::tuple<WaitCase, bool>> {
 protected:
  void TearDown() override { platform::setWaitWatcher(nullptr); }

  // Runs `handler` as an event of the outermost loop: the program's main
  // loop, marked as such, or the test's own turns of events.
  static void fromOutermostLoop(bool mainLoop, const std::function<void()>& handler) {
    if (!mainLoop) {
      bool done = false;
      later([&] {
        handler();
        done = true;
      });
      ASSERT_TRUE(testsupport::spinUntil([&] { return done; }));
      return;
    }
    QEventLoop main;
    later([&] {
      handler();
      main.quit();
    });
    EXPECT_EQ(platform::runMainLoop([&] { return main.exec(); }), 0);
  }
};

TEST_P(Waits, AWaitCountsByItselfAndItsEndIsHeardOnceAtTheNextTurn) {
  const WaitCase& c = std::get<0>(GetParam());
  const bool mainLoop = std::get<1>(GetParam());
  // The counts the watcher judged by, each time the count had changed.
  std::vector<int> heard;
  int judged = 0;
  platform::setWaitWatcher([&] {
    if (nestedWaits() == judged) return;
    judged = nestedWaits();
    heard.push_back(judged);
  });
  int before = -1, inside = -1, heardInside = -1;
  bool closedInside = false, closedAfter = false, goneClosed = false;
  QObject window;
  fromOutermostLoop(mainLoop, [&] {
    before = nestedWaits();
    heard.clear();
    c.wait([&] {
      inside = nestedWaits();
      heardInside = heard.empty() ? -1 : heard.back();
      // What must not happen inside a wait waits for its end, and for the
      // end of every wait around it.
      platform::afterWaits(&window, [&] { closedAfter = true; });
      auto* gone = new QObject;
      platform::afterWaits(gone, [&] { goneClosed = true; });
      delete gone;
      testsupport::spinFor(20);
      closedInside = closedAfter;
    });
    EXPECT_EQ(nestedWaits(), 0) << "the wait has returned";
    ASSERT_TRUE(testsupport::spinUntil([&] { return closedAfter; }));
  });
  EXPECT_EQ(before, 0);
  EXPECT_EQ(inside, c.depth);
  EXPECT_EQ(heardInside, c.depth) << "told before the first event inside";
  EXPECT_FALSE(closedInside);
  EXPECT_TRUE(closedAfter);
  EXPECT_FALSE(goneClosed) << "its object was destroyed";
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), 0);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), 1) << "the end is told once";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Waits, ::testing::Combine(::testing::ValuesIn(kWaits), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<WaitCase, bool>>& info) {
      std::string name;
      for (const char* p = std::get<0>(info.param).what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name + (std::get<1>(info.param) ? "UnderTheMainLoop" : "InATest");
    });

// The main loop itself, and the test's own turns of events, are no wait.
TEST(WaitsOutermost, TheOutermostLoopIsNoWait) {
  int inMain = -1;
  QEventLoop main;
  later([&] {
    inMain = nestedWaits();
    main.quit();
  });
  platform::runMainLoop([&] { return main.exec(); });
  EXPECT_EQ(inMain, 0);
  int inSpin = -1;
  later([&] { inSpin = nestedWaits(); });
  ASSERT_TRUE(testsupport::spinUntil([&] { return inSpin >= 0; }));
  EXPECT_EQ(inSpin, 0);
}

}  // namespace
