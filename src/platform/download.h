// Fetching a file from a web address into a local file (libcurl).
//
// Only http and https are spoken, redirects included. The connection must be
// made within 30 seconds; a transfer slower than 1 KB/s for 60 seconds is
// abandoned, and so is a body larger than kDownloadMostBytes or a download
// that takes longer in all than kDownloadTimeLimitMs of platform::clock().
// The caller may stop a download at any time. The body goes to
// a temporary file beside the target and is renamed into place only when it
// is whole and its SHA-256 sum is the one expected; otherwise nothing of it is
// kept and an older file at the target stays as it was. The call blocks: run
// it on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

constexpr uint64_t kDownloadMostBytes = 64ULL << 20;

// The longest a whole download may take: its size cap at an average of
// kDownloadLeastRate bytes a second, and a minute more for the connection.
constexpr uint64_t kDownloadLeastRate = 16ULL << 10;
constexpr int64_t kDownloadTimeLimitMs =
    static_cast<int64_t>(kDownloadMostBytes / kDownloadLeastRate + 60) * 1000;

enum class DownloadOutcome {
  Saved,             // the target holds the body, whose sum matched
  Failed,            // no body: the address, the connection or the server failed
  ChecksumMismatch,  // a body came, but its sum was not the one expected (or none was)
  Stopped,           // the caller stopped it
};

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::Failed;
  std::string error;  // what failed, for a log; empty when saved
};

// Downloads `address` into `target` (an absolute path). `sha256` is the
// expected sum in hexadecimal, in either case; an empty one matches nothing.
// Setting `*stop` (from any thread) ends the download at its next short look,
// a twentieth of a second at most while no data come.
DownloadResult DownloadFile(const std::string& address, const std::string& target,
                            const std::string& sha256, const std::atomic<bool>* stop = nullptr);

}  // namespace platform
