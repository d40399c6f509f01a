#include "engine/rest.h"

#include "platform/ending.h"
#include "platform/prompter.h"
#include "platform/waits.h"

namespace corvane {
namespace {

// No prompt of the program is open and the interface is in no nested wait:
// events run from the main loop itself. A program that has begun to end is
// never at rest again: nothing new starts in it.
bool nothingWaits() {
  return platform::openPrompts() == 0 && platform::nestedWaits() == 0 &&
         !platform::Ending::begun();
}

}  // namespace

Rest::Rest() {
  platform::setPromptWatcher([this] { update(); });
  // The start of a nested wait, and the main loop's first turn after the
  // last one has returned, change the rest as well.
  platform::setWaitWatcher([this] {
    if (platform::nestedWaits() != judgedWaits_) update();
  });
}

Rest& Rest::instance() {
  static Rest* one = new Rest();  // lives as long as the process, prompts and all
  return *one;
}

Rest& rest() { return Rest::instance(); }

void Rest::begin(Work work) {
  ++count_[static_cast<size_t>(work)];
  update();
}

void Rest::end(Work work) {
  int& n = count_[static_cast<size_t>(work)];
  if (n > 0) --n;
  update();
}

void Rest::mark(Work work, bool& marked, bool now) {
  if (marked == now) return;
  marked = now;
  if (now)
    begin(work);
  else
    end(work);
}

bool Rest::busy(Work work) const { return count_[static_cast<size_t>(work)] > 0; }

bool Rest::atRest() const {
  for (int n : count_)
    if (n > 0) return false;
  return nothingWaits();
}

bool Rest::maySourceDialogOpen() const {
  return !busy(Work::Pass) && !busy(Work::Run) && nothingWaits();
}

bool Rest::mayRunStartFromSourceDialog() const {
  return maySourceDialogOpen() && !busy(Work::Recording);
}

void Rest::reset() {
  count_.fill(0);
  update();
}

void Rest::update() {
  judgedWaits_ = platform::nestedWaits();
  const bool now = atRest();
  const bool came = now && !wasAtRest_;
  wasAtRest_ = now;
  emit changed();
  if (came) emit cameToRest();
}

}  // namespace corvane
