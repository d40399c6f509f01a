#include "platform/download.h"

#include <QByteArray>
#include <QCryptographicHash>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/web_transfer.h"

namespace platform {
namespace {

// Where the body goes while it arrives.
struct Body {
  AtomicFileWriter* file = nullptr;
  QCryptographicHash* sum = nullptr;
  uint64_t bytes = 0;
  bool tooLarge = false;
};

// Why a transfer under way ends early, asked by libcurl often while data
// come and about once a second while none come (and by perform, below, at
// every short turn of its wait).
struct Watch {
  const std::atomic<bool>* stop = nullptr;
  int64_t startMs = 0;
  bool stopped = false;
  bool tooLong = false;
};

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* watch = static_cast<Watch*>(user);
  watch->stopped = watch->stop && watch->stop->load();
  watch->tooLong = clock().nowMs() - watch->startMs > kDownloadTimeLimitMs;
  return watch->stopped || watch->tooLong ? 1 : 0;  // non-zero ends the transfer
}

// How often a transfer that waits for data looks at its stop: libcurl's own
// wait asks the progress function only about once a second while no data
// come, too late for a program that ends within a second.
constexpr int kStopLookMs = 50;

// Runs the transfer `c` to its end, or until its stop is set: the wait for
// data is cut into short turns, each of which looks at the stop.
CURLcode perform(CURL* c, Watch& watch) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, c);
  CURLcode code = CURLE_OK;
  bool ended = false;
  for (int running = 1;;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      ended = true;
      break;
    }
    if (running == 0) break;
    if (watch.stop && watch.stop->load()) {
      watch.stopped = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      ended = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kStopLookMs, nullptr);
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left))
    if (!ended && message->msg == CURLMSG_DONE && message->easy_handle == c) {
      code = message->data.result;
      ended = true;
    }
  curl_multi_remove_handle(multi, c);
  curl_multi_cleanup(multi);
  return ended ? code : CURLE_RECV_ERROR;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t bytes = size * count;
  body->bytes += bytes;
  if (body->bytes > kDownloadMostBytes) {
    body->tooLarge = true;
    return 0;  // ends the transfer with an error
  }
  body->sum->addData(QByteArrayView(data, static_cast<qsizetype>(bytes)));
  return body->file->write(data, bytes) ? bytes : 0;
}

}  // namespace

DownloadResult DownloadFile(const std::string& address, const std::string& target,
                            const std::string& sha256, const std::atomic<bool>* stop) {
  DownloadResult result;
  if (address.empty()) {
    result.error = "no address";
    return result;
  }
  AtomicFileWriter file(target);
  if (!file.ok()) {
    result.error = "cannot write " + target;
    return result;
  }
  char reason[CURL_ERROR_SIZE] = {};
  CurlHandle curl = NewWebTransfer(address, reason, 10L);
  if (!curl) {
    result.error = "cannot start a transfer";
    return result;
  }
  QCryptographicHash sum(QCryptographicHash::Sha256);
  Body body{&file, &sum};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kDownloadMostBytes));
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  Watch watch{stop, clock().nowMs()};
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
  const CURLcode code = perform(c, watch);
  if (code != CURLE_OK) {
    if (watch.stopped) {
      result.outcome = DownloadOutcome::Stopped;
      result.error = "stopped";
    } else if (watch.tooLong) {
      result.error = "took longer than the most a download may take";
    } else {
      result.error = body.tooLarge ? "larger than the most a download may be"
                                   : (*reason ? reason : curl_easy_strerror(code));
    }
    return result;  // the temporary file goes with `file`
  }
  const QByteArray got = sum.result().toHex();
  if (sha256.empty() || got.compare(QByteArray::fromStdString(sha256), Qt::CaseInsensitive) != 0) {
    result.outcome = DownloadOutcome::ChecksumMismatch;
    result.error = "SHA-256 " + got.toStdString();
    return result;
  }
  if (!file.commit()) {
    result.error = "cannot write " + target;
    return result;
  }
  result.outcome = DownloadOutcome::Saved;
  return result;
}

}  // namespace platform
