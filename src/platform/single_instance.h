// Keeps one running instance of a program per settings folder. The first
// instance holds the lock of a folder of its own in the settings folder and
// listens on a local socket in it; a later start finds the lock held, asks
// the first instance over the socket to come to the front, and learns that it
// must end. Both are found from the settings folder alone, whatever else the
// environment of either start holds. The lock is an flock(2) on the folder's
// descriptor, so the system lets go of it when an instance ends, however it
// ends. A settings folder so deep that the socket's path is too long for a
// socket (108 bytes) has no socket: a later start learns from the lock alone
// that the first runs, and cannot bring it to the front.
#pragma once

#include <QObject>
#include <string>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `key` names the program; its folder is AppFolder + "running/" + the key
  // in lower case (anything but letters and digits "_").
  explicit SingleInstance(const std::string& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when another instance of the program runs; it has then been asked to
  // come to the front. False when this process is now the running instance
  // (or when the lock cannot be taken at all, so that the program still starts).
  bool anotherRuns();

  // Gives the running-instance claim up. Also done by the destructor.
  void release();

  // The paths used, for diagnostics and tests: the folder whose lock is the
  // claim, and the socket in it.
  std::string lockPath() const { return folder_; }
  std::string socketPath() const { return socketPath_; }

 signals:
  // Another start asked this instance to bring its window to the front.
  void activationRequested();

 private:
  void acceptConnections();
  bool askRunningInstance();

  std::string folder_;
  std::string socketPath_;
  int lock_ = -1;  // the folder, opened and locked while this is the instance
  QLocalServer* server_ = nullptr;
};

}  // namespace platform
