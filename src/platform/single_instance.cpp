#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "platform/paths.h"

namespace platform {
namespace {

// The one request a later start sends.
constexpr char kActivate[] = "activate\n";

// The key as a file name: lower case letters and digits, anything else "_".
std::string fileNameOf(const std::string& key) {
  std::string name;
  for (unsigned char c : key) name += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
  return name.empty() ? std::string("_") : name;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& key, QObject* parent) : QObject(parent) {
  folder_ = AppFolder() + "running/" + fileNameOf(key) + "/";
  socketPath_ = folder_ + "socket";
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::anotherRuns() {
  if (lock_ >= 0) return false;  // this process already is the running instance
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);  // the socket in it is for this user only
  // A few rounds, because the first instance may hold the lock a moment before
  // it listens, or may end while we try to reach it.
  for (int round = 0; round < 10; ++round) {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock_ = fd;
      acceptConnections();
      return false;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) return false;
    // A socket whose path is too long for one cannot be reached: the lock
    // alone tells that the instance runs.
    if (socketPath_.size() >= sizeof(sockaddr_un::sun_path)) return true;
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
  if (lock_ >= 0) {
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    ::close(lock_);  // lets go of the lock
    lock_ = -1;
  }
}

}  // namespace platform
