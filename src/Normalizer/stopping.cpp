/*
 * Keeps one process-wide hook under a mutex. BeforePiece copies the hook under the lock and calls
 * it unlocked, so a hook may itself call setBeforeEachPiece; then it checks the token.
 */
#include "Normalizer/stopping.h"

#include <mutex>

namespace tovrnorm {
namespace {

std::mutex hookLock;
std::function<void(const std::stop_token&)> beforeEachPiece;

}  // namespace

void BeforePiece(const std::stop_token& stop) {
  std::function<void(const std::stop_token&)> hook;
  {
    std::lock_guard lock(hookLock);
    hook = beforeEachPiece;
  }
  if (hook) hook(stop);
  if (stop.stop_requested()) throw NormStopped();
}

void setBeforeEachPiece(std::function<void(const std::stop_token&)> hook) {
  std::lock_guard lock(hookLock);
  beforeEachPiece = std::move(hook);
}

}  // namespace tovrnorm
