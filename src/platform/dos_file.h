// DOS file services on Linux: share-mode opens on open-file-description
// locks, DOS error codes, byte-wise text reads and fixed-size record I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// DOS error codes as the game reports them.
enum : uint16_t {
    kDosOk = 0,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosLockViolation = 33,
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
    // The Linux path of a file opened for reading, and the number (from 1) of
    // the text line the next line read starts on: what the scenario checker
    // names in its findings.
    std::string name;
    int32_t line = 1;
    // Read-ahead for byte-wise reads; invalidated by seeks and writes.
    unsigned char buffer[4096];
    size_t buffer_pos = 0;
    size_t buffer_len = 0;
};

inline bool DosIsOpen(const DosFile& file) {
    return file.fd >= 0;
}

// Opens an existing file. While another node holds a writing open, a writing
// open waits until it gets the file: the descriptor stays open and the node
// sleeps in the kernel until the lock is free, using no CPU. Returns the DOS
// error code.
//
// Only regular files open, and no open waits: a FIFO or a device is, for a
// reading open, not there (kDosFileNotFound). A writing open (and a create)
// takes only a regular file inside the current directory reached without a
// symbolic link (DosOpenWriteTarget); anything else is kDosAccessDenied.
uint16_t DosOpen(DosFile& file, std::string_view name, DosShare mode);

// One try of DosOpen: returns kDosAccessDenied at once when another node
// holds the file for writing.
uint16_t DosTryOpen(DosFile& file, std::string_view name, DosShare mode);

// Creates or truncates a file for writing. The lock is taken (waiting like
// DosOpen) before the file is truncated.
uint16_t DosCreate(DosFile& file, std::string_view name, DosShare mode);

// Reads one byte: `byte` is 0..255, or -1 at the end of the file (result 0).
uint16_t DosReadByte(DosFile& file, int& byte);

// True when no byte is left to read (a failed read counts as the end).
bool DosAtEnd(DosFile& file);

// Reads exactly `size` bytes; kDosReadError when fewer remain.
uint16_t DosReadRecord(DosFile& file, void* data, size_t size);

// Reads up to `count` records of `size` bytes from the current position
// into `data` with one read; `records_read` gets the number of whole records
// read. A read-only open reads them under one shared lock, which keeps
// writers (who hold the file whole while they have it open) out for that
// moment, so every record is whole; a writer is waited for at most a second
// (`before_waiting` runs first), then the records are read all the same.
// kDosReadError when fewer than `count` whole records remain.
uint16_t DosReadRecords(DosFile& file, void* data, size_t size, size_t count, size_t& records_read,
                        const std::function<void()>& before_waiting = {});

// Writes all `size` bytes with one write call, so that a record is written
// whole or not at all: kDosWriteError when the disk takes fewer (what they
// added past the old end of the file is taken back), and before writing
// anything when the write would pass the file-size limit.
uint16_t DosWrite(DosFile& file, const void* data, size_t size);

// Moves to byte offset `offset` from the start; offset -1 moves to the end.
uint16_t DosSeek(DosFile& file, int64_t offset);

// Size of the open file in bytes, or -1.
int64_t DosFileSize(DosFile& file);

uint16_t DosClose(DosFile& file);

// DOS error code for a Linux errno value.
uint16_t DosErrorFromErrno(int error);
// The same, with ENOENT given as `missing` (file or path not found).
uint16_t DosErrorFromErrno(int error, uint16_t missing);

// A read-only descriptor of the regular file `name` (a DOS name or a Linux
// path, symbolic links followed), opened without waiting; -1 with errno set
// (ENOENT for a FIFO, a device or a socket) when there is none.
int DosOpenForReading(std::string_view name);

// A file written whole under a temporary name beside its own and then put in
// its place, so that a reader sees the old file or the new one and a kill or
// a full disk leaves no broken file. The final name follows the rules of a
// writing open; an existing regular file passes its permissions on.
struct DosReplacement {
    DosFile file;  // the temporary file, open for writing
    int dir_fd = -1;
    std::string leaf;       // the final name in dir_fd
    std::string temp_leaf;  // the temporary one
};

// Creates the temporary file (a hidden name, locked until it is in place).
// Temporary files left by a process that died are removed on the way.
uint16_t DosBeginReplace(DosReplacement& replacement, std::string_view name);
// Flushes what was written to the disk (a full disk shows here on some file
// systems); the file stays open.
uint16_t DosFinishReplace(DosReplacement& replacement);
// Flushes the temporary file and renames it over the final name. On failure
// the temporary file is removed and the old file stays.
uint16_t DosCommitReplace(DosReplacement& replacement);
// Removes the temporary file; the old file stays as it was.
void DosAbandonReplace(DosReplacement& replacement);

// DOS record locking on a lock file: one byte of `name` (created when
// missing, never truncated) held exclusively until it is released. The lock
// belongs to its own open of the file, so the kernel drops it when the
// process dies, and no other open (another node, or a second open in this
// process) can take the same byte meanwhile.
struct DosByteLock {
    int fd = -1;
};

// Takes the byte at `offset` without waiting: kDosOk, kDosLockViolation
// while another open holds it, or the error of opening the file. A lock
// already held by `lock` is released first.
uint16_t DosLockByte(DosByteLock& lock, std::string_view name, int64_t offset);

// Releases the lock; nothing when none is held.
void DosUnlockByte(DosByteLock& lock);

// True when some open (another node's, or another of this process) holds the
// byte at `offset` of the lock file `name`; false when it is free or there is
// no such file. Takes no lock and creates nothing.
bool DosByteLocked(std::string_view name, int64_t offset);
