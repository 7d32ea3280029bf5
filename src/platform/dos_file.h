// DOS file services on Linux: share-mode opens on open-file-description
// locks, DOS error codes, byte-wise text reads and fixed-size record I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// DOS error codes as the game reports them.
enum : uint16_t {
    kDosOk = 0,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosReadError = 100,
    kDosWriteError = 101,
    kDosFileNotOpen = 103,
};

// DOS share modes of the opens the game makes.
enum class DosShare : uint8_t {
    kReadDenyNone = 0x40,        // read only, others may read and write
    kReadWriteDenyWrite = 0x22,  // read and write, other writers denied
    kWriteDenyWrite = 0x21,      // write only, other writers denied
};

struct DosFile {
    int fd = -1;
    bool writable = false;
    // Read-ahead for byte-wise reads; invalidated by seeks and writes.
    unsigned char buffer[4096];
    size_t buffer_pos = 0;
    size_t buffer_len = 0;
};

inline bool DosIsOpen(const DosFile& file) {
    return file.fd >= 0;
}

// Opens an existing file. While another node holds a writing open, a writing
// open is repeated (sleeping 1 ms, growing to 20 ms, between tries) until it
// succeeds: a waiting node uses no CPU. Returns the DOS error code.
uint16_t DosOpen(DosFile& file, std::string_view name, DosShare mode);

// One try of DosOpen: returns kDosAccessDenied at once when another node
// holds the file for writing.
uint16_t DosTryOpen(DosFile& file, std::string_view name, DosShare mode);

// Creates or truncates a file for writing. The lock is taken (waiting like
// DosOpen) before the file is truncated.
uint16_t DosCreate(DosFile& file, std::string_view name, DosShare mode);

// Reads one byte: `byte` is 0..255, or -1 at the end of the file (result 0).
uint16_t DosReadByte(DosFile& file, int& byte);

// Reads exactly `size` bytes; kDosReadError when fewer remain.
uint16_t DosReadRecord(DosFile& file, void* data, size_t size);

// Writes all `size` bytes; kDosWriteError when the disk takes fewer.
uint16_t DosWrite(DosFile& file, const void* data, size_t size);

// Moves to byte offset `offset` from the start; offset -1 moves to the end.
uint16_t DosSeek(DosFile& file, int64_t offset);

// Size of the open file in bytes, or -1.
int64_t DosFileSize(DosFile& file);

uint16_t DosClose(DosFile& file);

// DOS error code for a Linux errno value.
uint16_t DosErrorFromErrno(int error);
