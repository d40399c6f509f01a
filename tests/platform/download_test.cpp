/*
 * Checks DownloadFile, which fetches an address into a target path and keeps the body only when
 * its SHA-256 matches the given hex sum. It reports Saved, ChecksumMismatch, Failed or Stopped
 * with an error text. A local HttpServer serves fixed routes, and each test looks at the outcome,
 * the target's bytes and what is left in appFolder(). A FakeClock and a stop flag are used to end
 * a download the server never answers.
 */
#include "platform/download.h"

#include <QCryptographicHash>
#include <atomic>
#include <functional>
#include <filesystem>

#include "support/fake_clock.h"
#include "support/http_server.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::filesIn;
using testsupport::HttpServer;
using testsupport::readFile;
using testsupport::TempEnv;
using testsupport::writeFile;

namespace {

// QByteArray::toHex gives lower-case hex, so this is the sum in the form the tests pass by
// default.
std::string sha256(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

class DownloadTest : public TempEnv {
 protected:
  std::string target() const { return appFolder() + "enc_mp3.zip"; }
  HttpServer server;
  // The body is 5017 bytes: 17 for the prefix plus 5000 'x's.
  const std::string body = std::string("PK archive bytes ") + std::string(5000, 'x');
};

TEST_F(DownloadTest, AMatchingBodyIsSavedAndRedirectsAreFollowed) {
  server.route("/file.zip", {200, body});
  // The 302 points at /file.zip, so both passes of the loop must save the very same body.
  server.route("/moved", {302, "", {{"Location", server.url("/file.zip")}}});
  for (const char* path : {"/file.zip", "/moved"}) {
    // Removing the target first means a saved file cannot be left over from the previous pass.
    fs::remove(target());
    const DownloadResult result = DownloadFile(server.url(path), target(), sha256(body));
    EXPECT_EQ(result.outcome, DownloadOutcome::Saved) << path << ": " << result.error;
    EXPECT_EQ(readFile(target()), body) << path;
  }
  // The sum may be written in upper case.
  std::string upper = sha256(body);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(DownloadFile(server.url("/file.zip"), target(), upper).outcome, DownloadOutcome::Saved);
}

// Every way a download can go wrong keeps nothing and leaves an older file.
TEST_F(DownloadTest, NothingIsKeptOfAFailedDownload) {
  server.route("/file.zip", {200, body});
  // This route differs from /file.zip only by its fourth field, 100, and it must fail even though
  // the sum is that of the whole body.
  server.route("/cut.zip", {200, body, {}, 100});
  // Both bodies are one byte over kDownloadMostBytes; they differ only in their last two route
  // fields, and each must fail.
  server.route("/big.zip", {200, std::string(kDownloadMostBytes + 1, 'b')});
  server.route("/big-unannounced.zip", {200, std::string(kDownloadMostBytes + 1, 'b'), {}, std::string::npos, true});
  writeFile(appFolder() + "local.zip", body);
  server.route("/to-file", {302, "", {{"Location", "file://" + appFolder() + "local.zip"}}});
  struct Case {
    std::string address;
    std::string sum;
    DownloadOutcome outcome;
  };
  // An empty sum counts as a mismatch, not as a failed fetch.
  const Case cases[] = {
      {server.url("/file.zip"), sha256("something else"), DownloadOutcome::ChecksumMismatch},
      {server.url("/file.zip"), "", DownloadOutcome::ChecksumMismatch},
      {server.url("/missing.zip"), sha256(body), DownloadOutcome::Failed},
      {server.url("/cut.zip"), sha256(body), DownloadOutcome::Failed},
      {server.url("/big.zip"), "", DownloadOutcome::Failed},
      {server.url("/big-unannounced.zip"), "", DownloadOutcome::Failed},
      {server.url("/to-file"), sha256(body), DownloadOutcome::Failed},
      {"file://" + appFolder() + "local.zip", sha256(body), DownloadOutcome::Failed},
      {"ftp://127.0.0.1/file.zip", sha256(body), DownloadOutcome::Failed},
      {"", sha256(body), DownloadOutcome::Failed},
  };
  // Each case must leave this text untouched and add nothing beside it.
  writeFile(target(), "older file");
  for (const Case& c : cases) {
    const DownloadResult result = DownloadFile(c.address, target(), c.sum);
    EXPECT_EQ(result.outcome, c.outcome) << c.address << ": " << result.error;
    EXPECT_FALSE(result.error.empty()) << c.address;
    EXPECT_EQ(readFile(target()), "older file") << c.address;
    EXPECT_EQ(filesIn(appFolder()), (std::vector<std::string>{"enc_mp3.zip", "local.zip"}))
        << c.address << ": no temporary file is left";
  }
}

// A server that never answers: the download ends by the caller's stop, or by
// the time limit once the clock has passed it, and keeps nothing.
TEST_F(DownloadTest, AStalledDownloadEndsByItsTimeLimitOrWhenStopped) {
  // Starting at 0, the clock passes the limit only when the time-limit case advances it by
  // kDownloadTimeLimitMs + 1.
  testsupport::FakeClock clock(0);
  std::atomic<bool> stop{false};
  struct Case {
    const char* what;
    std::function<void()> onRequest;
    DownloadOutcome outcome;
    std::string error;
  } cases[] = {
      {"time limit", [&] { clock.advance(kDownloadTimeLimitMs + 1); }, DownloadOutcome::Failed,
       "took longer than the most a download may take"},
      {"stopped", [&] { stop = true; }, DownloadOutcome::Stopped, "stopped"},
  };
  for (const Case& c : cases) {
    stop = false;
    // The server runs the case's action and then never answers, so only the clock or the stop flag
    // can end the download.
    HttpServer server([&](const testsupport::HttpRequest&) {
      c.onRequest();
      return testsupport::HttpResponse::silence();
    });
    const DownloadResult result = DownloadFile(server.url("/slow.zip"), target(), sha256(body), &stop);
    EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.error;
    // The error text is compared whole, so the exact wording is part of what is tested.
    EXPECT_EQ(result.error, c.error) << c.what;
    EXPECT_TRUE(filesIn(appFolder()).empty()) << c.what << ": no temporary file is left";
  }
}

}  // namespace
