/*
 * Watches the file's folder with inotify for files written and closed or renamed into it; a
 * QSocketNotifier on the inotify descriptor runs readEvents from the event loop, which reads every
 * queued event and emits changed at most once. A path without a slash, or a failed init or watch,
 * leaves no notifier, so nothing is ever signalled.
 */
#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace platform {

FileWatch::FileWatch(const std::string& path, QObject* parent) : QObject(parent) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  name_ = path.substr(slash + 1);
  // "/tmp/a" gives folder "/tmp" and name "a"; "/a" gives folder "/".
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  if (::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &FileWatch::readEvents);
}

FileWatch::~FileWatch() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

void FileWatch::readEvents() {
  bool seen = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is nonblocking: once the queue is empty the read fails with EAGAIN, ending
    // the loop.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && std::strcmp(event->name, name_.c_str()) == 0) seen = true;
      // The queue ran over: whatever happened may have touched the file.
      if (event->mask & IN_Q_OVERFLOW) seen = true;
      // Each record is the header followed by `len` bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  // One signal for the whole batch, however many events matched.
  if (seen) emit changed();
}

}  // namespace platform
