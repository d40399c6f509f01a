#include "tester_fixture.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "common/run_once.h"
#include "platform/launcher.h"
#include "platform/session.h"
#include "platform/textfile.h"
#include "support/pe_builder.h"

namespace fs = std::filesystem;
using platform::HKEY_LOCAL_MACHINE;

namespace testertest {
namespace {

// Decodes &amp; last: "&amp;lt;" then becomes "&lt;" and not "<", which undoes exactly one level
// of escaping.
std::string unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    // Resumes the search one character past the replacement, so an "&" that was just produced
    // cannot start a new match.
    for (size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1))
      text.replace(at, std::string(entity).size(), plain);
  }
  return text;
}

// The length check rejects lines where the head and tail would overlap; without it the substr
// length would underflow.
bool cut(std::string& line, const std::string& head, const std::string& tail) {
  if (!line.starts_with(head) || !line.ends_with(tail) || line.size() < head.size() + tail.size())
    return false;
  line = line.substr(head.size(), line.size() - head.size() - tail.size());
  return true;
}

}  // namespace

// Each item runs from "<LI>" to the next CR LF, or to the end of the text when no CR LF follows.
std::vector<LogLine> ParseLog(const std::string& items) {
  std::vector<LogLine> lines;
  size_t start = 0;
  while ((start = items.find("<LI>", start)) != std::string::npos) {
    size_t end = items.find("\r\n", start);
    if (end == std::string::npos) end = items.size();
    std::string line = items.substr(start, end - start);
    start = end;
    int level = 0;
    // Each head keeps only one of the two spaces that LogItem writes, so texts keep their leading
    // space: "<LI>  CD Letter D:" gives " CD Letter D:" at level 1.
    if (cut(line, "<LI><B>TEST: ", "</B>")) level = 2;
    else if (cut(line, "<LI><B><FONT COLOR=\"#ff0000\">FAIL: ", "</FONT></B>")) level = 4;
    else if (cut(line, "<LI>OK: ", "")) level = 3;
    else if (cut(line, "<LI> ", "")) level = 1;
    // A line that matches no head keeps level 0 and its full markup, which makes an unexpected
    // format show up in comparisons.
    lines.emplace_back(level, unescape(line));
  }
  return lines;
}

namespace {

std::string joined(std::initializer_list<std::string> lines, const char* end) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) text += end;
    first = false;
    text += line;
  }
  return text;
}

}  // namespace

std::string Lines(std::initializer_list<std::string> lines) { return joined(lines, "\r\n"); }

std::string Shown(std::initializer_list<std::string> lines) { return joined(lines, "\n"); }

PauseClock::PauseClock() { platform::setClock(this); }

PauseClock::~PauseClock() { platform::setClock(nullptr); }

// Clears atFirstPause before calling it, so it runs only once even if the callback reads the clock
// again. Reads from other threads never trigger it.
int64_t PauseClock::nowMs() const {
  if (QThread::currentThread() == QCoreApplication::instance()->thread() && atFirstPause)
    std::exchange(const_cast<PauseClock*>(this)->atFirstPause, nullptr)();
  // fetch_add returns the old value: with step 1000, the reads return 0, 1000, 2000 and so on.
  // With step 0 the time never moves.
  return now.fetch_add(step);
}

void TesterTest::SetUp() {
  TempEnv::SetUp();
  const char* path = std::getenv("PATH");
  savedPath_ = path ? path : "";
  fs::create_directories(root() + "bin");
  // PATH then holds only the empty bin folder, so only the scripts the test makes there can be
  // launched.
  setenv("PATH", (root() + "bin").c_str(), 1);
  program("corvane");
  platform::launchRecords().clear();
  platform::clearRecordedSessionEnds();
}

void TesterTest::TearDown() {
  // Deletes the wizard only if it is loaded, then flushes deferred deletions so that no widget
  // outlives the temporary folders.
  if (tovrtest::frmTovrtestLoaded()) delete &tovrtest::frmTovrtest();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Restores PATH before TempEnv removes the folders. An unset PATH comes back as an empty one.
  setenv("PATH", savedPath_.c_str(), 1);
  TempEnv::TearDown();
}

void TesterTest::program(const std::string& name) {
  const std::string path = appFolder() + name;
  // The script appends its arguments to a file named after itself plus ".ran", one line per run.
  testsupport::writeFile(path, "#!/bin/sh\necho \"$@\" >> \"$0.ran\"\n");
  fs::permissions(path, fs::perms::owner_all);
}

void TesterTest::windowsFile(const std::string& relative,
                             std::optional<std::array<uint16_t, 4>> version) {
  const std::string path = windowsFolder() + relative;
  // Without a version the file is plain text, so reading its version finds none.
  if (version) testsupport::WritePe(path, *version);
  else testsupport::writeFile(path, "no version here\r\n");
}

void TesterTest::setDword(const std::string& key, const std::string& name, uint32_t value) {
  auto k = platform::regCreateKey(HKEY_LOCAL_MACHINE, key);
  ASSERT_TRUE(k);
  std::string data;
  // Stores the value little-endian, as REG_DWORD data: 1 becomes bytes 01 00 00 00.
  for (int i = 0; i < 4; ++i) data += static_cast<char>((value >> (8 * i)) & 0xFF);
  ASSERT_TRUE(platform::regSetValue(*k, name, {platform::REG_DWORD, data}));
}

void TesterTest::setString(const std::string& key, const std::string& name,
                           const std::string& text) {
  auto k = platform::regCreateKey(HKEY_LOCAL_MACHINE, key);
  ASSERT_TRUE(k);
  ASSERT_TRUE(platform::regSetValue(*k, name, platform::regStringValue(text)));
}

std::optional<std::string> TesterTest::readString(const std::string& key,
                                                  const std::string& name) {
  auto k = platform::regOpenKey(HKEY_LOCAL_MACHINE, key, platform::RegAccess::Read);
  auto v = k ? platform::regQueryValue(*k, name) : std::nullopt;
  if (!v) return std::nullopt;
  // Cuts the data at the first NUL, or keeps all of it when there is none.
  return v->data.substr(0, v->data.find('\0'));
}

std::optional<std::string> TesterTest::runOnceValue(const std::string& name) {
  auto key = platform::regOpenKey(platform::HKEY_CURRENT_USER, corvane::kRunOnceKey,
                                  platform::RegAccess::Read);
  auto value = key ? platform::regQueryValue(*key, name) : std::nullopt;
  if (!value) return std::nullopt;
  // Unlike readString, returns the data as stored, including any terminating NUL.
  return value->data;
}

void TesterTest::windows9x() {
  setString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.10.1998");
}

class tovrtest::frmTovrtest& TesterTest::window() {
  class tovrtest::frmTovrtest& w = tovrtest::frmTovrtest();
  // Each call rebinds the control to the fake CD and fixes the stamp, so a test that wants another
  // control must set ACD1 after calling this.
  w.ACD1 = &cd;
  w.LogStamp = [] { return std::string(kStamp); };
  return w;
}

std::vector<std::string> TesterTest::boxTitles() const {
  std::vector<std::string> titles;
  for (const auto& b : prompter.boxes()) titles.push_back(b.title);
  return titles;
}

std::vector<LogLine> TesterTest::logSince(size_t from) {
  // `from` is a character offset into LogBody, and an offset past its end makes substr throw
  // std::out_of_range.
  return ParseLog(tovrtest::frmTovrtest().LogBody.substr(from));
}

}  // namespace testertest
