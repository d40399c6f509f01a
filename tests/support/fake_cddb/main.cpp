// fake-cddb FOLDER [--port N]: a CDDB server on 127.0.0.1 for trying the
// online lookup without the network. It serves the xmcd entries kept as
// FOLDER/category/discid (such as FOLDER/rock/09000303) until it is ended
// with Ctrl+C. Point the lookup at it with server=freedb.localhost:N in the
// [SavedSettings] of tovrlook.ini.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fake_cddb.h"

int main(int argc, char** argv) {
  std::string folder;
  int port = 8080;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (folder.empty() && arg.rfind("--", 0) != 0) {
      folder = arg;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty() || port < 1 || port > 65535) {
    std::fprintf(stderr, "usage: fake-cddb FOLDER [--port N]\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads too

  testsupport::HttpServer server(testsupport::cddbFolder(folder), port);
  if (!server.listening()) {
    std::fprintf(stderr, "fake-cddb: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("fake-cddb: serving %s at http://freedb.localhost:%d/~cddb/cddb.cgi\n",
              folder.c_str(), server.port());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
