// Keeps one running instance of a program per user. The first instance holds a
// lock file and listens on a local socket beside it; a later start finds the
// lock held, asks the first instance over the socket to come to the front, and
// learns that it must end. A lock left by an instance that crashed is taken
// over.
#pragma once

#include <QObject>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

namespace platform {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `key` names the program; the lock file and the socket live in
  // $XDG_RUNTIME_DIR, or in AppFolder when that is not set.
  explicit SingleInstance(const std::string& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when another instance of the program runs; it has then been asked to
  // come to the front. False when this process is now the running instance
  // (or when the lock cannot be taken at all, so that the program still starts).
  bool anotherRuns();

  // Gives the running-instance claim up. Also done by the destructor.
  void release();

  // The paths used, for diagnostics and tests.
  std::string lockPath() const { return lockPath_; }
  std::string socketPath() const { return socketPath_; }

 signals:
  // Another start asked this instance to bring its window to the front.
  void activationRequested();

 private:
  void acceptConnections();
  bool askRunningInstance();

  std::string lockPath_;
  std::string socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace platform
