// Whole blocks to and from open files: each call goes on after interruptions
// and short transfers until the block is done, the file ends or an error
// stops it. Large blocks go in pieces of at most 1 GiB per system call.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes all `count` bytes at the file's position; false when it takes no more.
bool writeAll(int fd, const void* data, size_t count);

// Writes all `count` bytes at `offset`, leaving the file's position alone.
bool writeAt(int fd, const void* data, size_t count, uint64_t offset);

// Reads `count` bytes from `offset`, leaving the file's position alone. The
// number of bytes read: fewer than `count` only at the end of the file or on
// an error.
size_t readAt(int fd, void* buffer, size_t count, uint64_t offset);

// Opens `path` (for reading, or with `access` O_RDWR for reading and writing)
// only when it is a regular file, and never waits for a writer to come (a
// FIFO) or for a device: every source and sound file is opened so. -1
// otherwise, with errno telling why (EINVAL for a file that is no regular
// file) and `fault` telling it in words. A file that is not there is ENOENT,
// told only when `missing`.
int openRegularFile(const std::string& path, std::string* fault = nullptr, bool missing = true,
                    int access = O_RDONLY);

}  // namespace platform
