#include "platform/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <cctype>
#include <cstdlib>

#include "platform/paths.h"

namespace platform {
namespace {

// The one request a later start sends.
constexpr char kActivate[] = "activate\n";

std::string instanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime && *runtime ? std::string(runtime) : AppFolder();
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The key as a file name: lower case letters and digits, anything else "_".
std::string fileNameOf(const std::string& key) {
  std::string name;
  for (unsigned char c : key) name += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
  return name.empty() ? std::string("_") : name;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& key, QObject* parent) : QObject(parent) {
  const std::string base = instanceFolder() + "corvane-instance-" + fileNameOf(key);
  lockPath_ = base + ".lock";
  socketPath_ = base + ".socket";
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::anotherRuns() {
  if (lock_) return false;  // this process already is the running instance
  // A few rounds, because the first instance may hold the lock a moment before
  // it listens, or may end while we try to reach it.
  for (int round = 0; round < 10; ++round) {
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(lockPath_));
    // The first instance may run for days: its lock is stale only when its
    // process is gone, never because of its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
      lock_ = std::move(lock);
      acceptConnections();
      return false;
    }
    if (lock->error() != QLockFile::LockFailedError) return false;
    if (askRunningInstance()) return true;
    QThread::msleep(100);
  }
  return true;  // it holds the lock but does not answer; still, it runs
}

void SingleInstance::acceptConnections() {
  const QString name = QString::fromStdString(socketPath_);
  // A socket file left by a crashed instance would block listen(); we hold the
  // lock, so no live instance owns it.
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      auto takeRequest = [this, peer] {
        if (!peer->canReadLine()) return;
        if (peer->readLine(64) == kActivate) emit activationRequested();
        peer->disconnectFromServer();
      };
      connect(peer, &QLocalSocket::readyRead, this, takeRequest);
      connect(peer, &QLocalSocket::disconnected, this, [peer, takeRequest] {
        takeRequest();
        peer->deleteLater();
      });
    }
  });
  server_->listen(name);
}

bool SingleInstance::askRunningInstance() {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath_));
  if (!socket.waitForConnected(300)) return false;
  const bool sent = socket.write(kActivate) > 0 &&
                    (socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0);
  socket.disconnectFromServer();
  return sent;
}

void SingleInstance::release() {
  delete server_;
  server_ = nullptr;
  if (lock_) {
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    lock_.reset();
  }
}

}  // namespace platform
