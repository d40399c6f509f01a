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

// The one request a later start sends, and the running instance's answer
// once it has taken it. A connection that sends nothing follows the instance:
// it stays open until the instance gives up its claim or ends.
constexpr char kActivate[] = "activate\n";
constexpr char kTaken[] = "taken\n";

// How long a start waits for the running instance to answer its request.
constexpr int kAnswerMs = 1000;

// The key as a file name: lower case letters and digits, anything else "_".
std::string fileNameOf(const std::string& key) {
  std::string name;
  for (unsigned char c : key) name += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
  return name.empty() ? std::string("_") : name;
}

std::string folderOf(const std::string& key) {
  return AppFolder() + "running/" + fileNameOf(key) + "/";
}

// The folder whose lock is the claim, made when missing and opened; -1 when
// it cannot be.
int openClaim(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  ::chmod(folder.c_str(), 0700);  // the socket in it is for this user only
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

SingleInstance::SingleInstance(const std::string& key, QObject* parent) : QObject(parent) {
  folder_ = folderOf(key);
  socketPath_ = folder_ + "socket";
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::anotherRuns() {
  if (lock_ >= 0) return false;  // this process already is the running instance
  // A few rounds, because the first instance may hold the lock a moment before
  // it listens, or may end while we try to reach it.
  for (int round = 0; round < 10; ++round) {
    const int fd = openClaim(folder_);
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
        if (peer->readLine(64) == kActivate) {
          emit activationRequested();
          peer->write(kTaken);
        }
        peer->disconnectFromServer();  // once the answer is written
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
  if (socket.write(kActivate) <= 0) return false;
  // A request written is not yet taken: an instance that has begun to end
  // closes the connection without an answer, and this start tries again. One
  // that keeps the connection without answering yet is busy, and takes the
  // request when it gets to it.
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(kAnswerMs))
      return socket.state() == QLocalSocket::ConnectedState && !socket.canReadLine();
  return socket.readLine(64) == kTaken;
}

bool SingleInstance::followRunning(const std::string& key, QObject* context,
                                   std::function<void()> ended) {
  const std::string folder = folderOf(key);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock is refused only while an instance holds the claim; one
  // taken here goes with the descriptor at once.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  const std::string socketPath = folder + "socket";
  if (!held || socketPath.size() >= sizeof(sockaddr_un::sun_path)) return false;
  auto* socket = new QLocalSocket(context);
  socket->connectToServer(QString::fromStdString(socketPath));
  if (!socket->waitForConnected(kAnswerMs)) {
    delete socket;
    return false;
  }
  connect(socket, &QLocalSocket::disconnected, context, [socket, ended = std::move(ended)] {
    socket->deleteLater();
    ended();
  });
  return true;
}

bool SingleInstance::whileNoneRuns(const std::string& key, const std::function<void()>& act) {
  const int fd = openClaim(folderOf(key));
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (free) act();
  ::close(fd);  // lets go of the claim
  return free;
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
