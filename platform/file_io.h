#pragma once

#include <cstdint>

namespace quenrift {

enum class SeekOrigin { Begin, Current, End };

// Reads up to count bytes at the descriptor's position, going on after short
// or interrupted reads; stops early at the end of the file or on an error.
// Returns the number of bytes read (0 when the first read fails).
int64_t ReadFromFile(int fd, void* buffer, int64_t count);

// Writes count bytes at the descriptor's position, going on after short or
// interrupted writes; stops early on an error (a full disk, for example).
// Returns the number of bytes written.
int64_t WriteToFile(int fd, const void* buffer, int64_t count);

// Moves the descriptor's position; returns the new position, or -1.
int64_t SeekFile(int fd, int64_t offset, SeekOrigin origin);

// Makes the file exactly size bytes long. Returns 0, or the errno of the failure.
int SetFileEnd(int fd, int64_t size);

}  // namespace quenrift
