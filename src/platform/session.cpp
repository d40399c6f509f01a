/*
 * Asks systemd-logind over the system bus to reboot, to power off or to end this process's own
 * session, and reports whether a reboot is allowed. Under the dry-run setting, requests go into a
 * process-wide list instead, which recordedSessionEnds reads and clearRecordedSessionEnds empties.
 * Each call builds a fresh interface to the login manager. A call succeeds only when its answer is
 * a normal reply message, not an error.
 */
#include "platform/session.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

// A function-local static, so the list exists on first use whatever the order of static
// initialisation.
std::vector<SessionEnd>& recorded() {
  static std::vector<SessionEnd> list;
  return list;
}

const char* nameOf(SessionEnd what) {
  switch (what) {
    case SessionEnd::LogOff: return "log off";
    case SessionEnd::Reboot: return "reboot";
    case SessionEnd::PowerOff: return "power off";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

bool ok(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// Ends this process's own login session.
bool terminateOwnSession(QDBusInterface& manager) {
  // GetSessionByPID maps this process's id to its session's object path; Terminate is then called
  // on that session object.
  QDBusReply<QDBusObjectPath> path =
      manager.call("GetSessionByPID", static_cast<uint>(getpid()));
  if (!path.isValid()) return false;
  QDBusInterface session(kService, path.value().path(), kSession, QDBusConnection::systemBus());
  return session.isValid() && ok(session.call("Terminate"));
}

}  // namespace

bool sessionDryRun() {
  const char* v = std::getenv("CORVANE_SESSION");
  return v && std::strcmp(v, "dry-run") == 0;
}

bool endSession(SessionEnd what) {
  if (sessionDryRun()) {
    recorded().push_back(what);
    std::fprintf(stderr, "corvane: dry run, session not ended: %s\n", nameOf(what));
    return true;
  }
  QDBusInterface manager(kService, kManagerPath, kManager, QDBusConnection::systemBus());
  if (!manager.isValid()) return false;
  const bool interactive = true;
  switch (what) {
    case SessionEnd::Reboot: return ok(manager.call("Reboot", interactive));
    case SessionEnd::PowerOff: return ok(manager.call("PowerOff", interactive));
    case SessionEnd::LogOff: return terminateOwnSession(manager);
  }
  // Reached only for a value outside the enumeration.
  return false;
}

std::string canReboot() {
  if (sessionDryRun()) return "yes";
  QDBusInterface manager(kService, kManagerPath, kManager, QDBusConnection::systemBus());
  if (!manager.isValid()) return {};
  QDBusReply<QString> answer = manager.call("CanReboot");
  // An error reply makes the answer invalid and gives the empty string; any other answer is passed
  // through unchanged.
  return answer.isValid() ? answer.value().toStdString() : std::string();
}

const std::vector<SessionEnd>& recordedSessionEnds() { return recorded(); }

void clearRecordedSessionEnds() { recorded().clear(); }

}  // namespace platform
