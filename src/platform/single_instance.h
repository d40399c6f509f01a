// Keeps one running instance of a program per settings folder. The first
// instance holds the lock of a folder of its own in the settings folder and
// listens on a local socket in it; a later start finds the lock held, asks
// the first instance over the socket to come to the front, and learns that it
// must end once the first has answered that it took the request. Both are
// found from the settings folder alone, whatever else the environment of
// either start holds. The lock is an flock(2) on the folder's descriptor, so
// the system lets go of it when an instance ends, however it ends; an
// instance that has begun to end gives it up at once (release), and a start
// from then on is the first. A settings folder so deep that the socket's path
// is too long for a socket (108 bytes) has no socket: a later start learns
// from the lock alone that the first runs, and cannot bring it to the front.
#pragma once

#include <QObject>
#include <functional>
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

  // True when another instance of the program runs; it has then taken the
  // request to come to the front (it answered so), or holds the connection
  // or the claim without answering yet (it is busy). An instance that closes
  // the connection without an answer has not taken the request: this start
  // tries again, and becomes the running instance once the claim is free. False when this process is now the
  // running instance (or when the lock cannot be taken at all, so that the
  // program still starts).
  bool anotherRuns();

  // Gives the running-instance claim up: requests are no longer taken, and
  // the next start becomes the running instance. Also done by the destructor.
  void release();

  // Follows the running instance of the program known by `key`, from another
  // process: `ended` runs from the event loop once that instance has given
  // up its claim or ended, while `context` lives. False, and nothing
  // followed, when no instance of `key` runs now or it cannot be reached
  // (its socket's path is too long for one).
  static bool followRunning(const std::string& key, QObject* context,
                            std::function<void()> ended);

  // Runs `act` while holding the claim of the program known by `key`, when
  // no instance of it runs: a start meanwhile waits until `act` has returned,
  // then becomes the instance. False, and nothing run, when an instance runs
  // (or the claim cannot be taken).
  static bool whileNoneRuns(const std::string& key, const std::function<void()>& act);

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
