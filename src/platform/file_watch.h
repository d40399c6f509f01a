// Tells when a file may have been written by any process: for a file through
// which other programs hand work over, so that it is seen even when no
// message of theirs reaches this process.
#pragma once

#include <QObject>
#include <string>

class QSocketNotifier;

namespace platform {

class FileWatch : public QObject {
  Q_OBJECT

 public:
  // Watches the file at `path` (which need not exist yet) through its folder,
  // with inotify; a folder that cannot be watched gives no signal.
  explicit FileWatch(const std::string& path, QObject* parent = nullptr);
  ~FileWatch() override;

 signals:
  // The file was written and closed, or another file was renamed to its name.
  void changed();

 private:
  void readEvents();

  std::string name_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
