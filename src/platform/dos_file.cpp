#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/dos_path.h"

namespace {

// Outcome of one open attempt: done (code 0 or a DOS error), or blocked by
// another open description's write lock.
struct Attempt {
    uint16_t code = kDosOk;
    bool lock_conflict = false;
};

// ENOENT means "file not found" when the directory is there, "path not
// found" when it is not.
uint16_t ErrorForPath(int error, const std::string& path) {
    if (error != ENOENT) return DosErrorFromErrno(error);
    size_t slash = path.rfind('/');
    std::string parent = slash == path.npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosFileNotFound
                                                                 : kDosPathNotFound;
}

int OpenFlags(DosShare mode) {
    switch (mode) {
        case DosShare::kReadDenyNone:
            return O_RDONLY;
        case DosShare::kReadWriteDenyWrite:
            return O_RDWR;
        case DosShare::kWriteDenyWrite:
            return O_WRONLY;
    }
    return O_RDONLY;
}

bool DeniesWriters(DosShare mode) {
    return mode != DosShare::kReadDenyNone;
}

void ResetFile(DosFile& file, int fd, bool writable) {
    file.fd = fd;
    file.writable = writable;
    file.buffer_pos = 0;
    file.buffer_len = 0;
}

// Exclusive lock on the whole file, held by this open file description until
// it is closed (or the process dies).
Attempt LockWhole(int fd) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return {kDosAccessDenied, true};
        // No locking on this file system: refuse rather than write unguarded.
        return {kDosAccessDenied, false};
    }
    return {};
}

// One try at opening `path`; `create` makes a missing file and empties an
// existing one once the lock is held.
Attempt TryOpenPath(DosFile& file, const std::string& path, DosShare mode, bool create) {
    // A created file is always writable; write-only stays write-only.
    int access = create && mode == DosShare::kReadDenyNone ? O_RDWR : OpenFlags(mode);
    int flags = access | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {ErrorForPath(errno, path), false};

    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return {kDosAccessDenied, false};
    }
    if (DeniesWriters(mode)) {
        Attempt locked = LockWhole(fd);
        if (locked.code != kDosOk) {
            close(fd);
            return locked;
        }
    }
    if (create && ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        return {DosErrorFromErrno(error), false};
    }
    ResetFile(file, fd, access != O_RDONLY);
    return {};
}

// Repeats the open while another description holds the lock, sleeping 1 ms
// at first and up to 20 ms between tries; every other failure returns at once.
uint16_t OpenWaiting(DosFile& file, std::string_view name, DosShare mode, bool create) {
    if (DosIsOpen(file)) DosClose(file);
    const std::string path = ResolveDosPath(name);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        Attempt attempt = TryOpenPath(file, path, mode, create);
        if (!attempt.lock_conflict) return attempt.code;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Drops the read-ahead, moving the descriptor back to the logical position.
bool DropReadAhead(DosFile& file) {
    size_t unread = file.buffer_len - file.buffer_pos;
    file.buffer_pos = 0;
    file.buffer_len = 0;
    return unread == 0 || lseek(file.fd, -static_cast<off_t>(unread), SEEK_CUR) >= 0;
}

// Reads up to `size` bytes; -1 on error.
ssize_t ReadSome(int fd, void* data, size_t size) {
    ssize_t got;
    do {
        got = read(fd, data, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

uint16_t DosErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return kDosOk;
        case ENOENT:
            return kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kDosPathNotFound;
        case EMFILE:
        case ENFILE:
            return kDosTooManyOpenFiles;
        case EBADF:
            return kDosInvalidHandle;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return kDosWriteError;
        default:
            return kDosAccessDenied;  // EACCES, EPERM, EROFS, EISDIR, EBUSY, ...
    }
}

uint16_t DosOpen(DosFile& file, std::string_view name, DosShare mode) {
    return OpenWaiting(file, name, mode, false);
}

uint16_t DosTryOpen(DosFile& file, std::string_view name, DosShare mode) {
    if (DosIsOpen(file)) DosClose(file);
    return TryOpenPath(file, ResolveDosPath(name), mode, false).code;
}

uint16_t DosCreate(DosFile& file, std::string_view name, DosShare mode) {
    return OpenWaiting(file, name, mode, true);
}

uint16_t DosReadByte(DosFile& file, int& byte) {
    byte = -1;
    if (!DosIsOpen(file)) return kDosFileNotOpen;
    if (file.buffer_pos == file.buffer_len) {
        ssize_t got = ReadSome(file.fd, file.buffer, sizeof file.buffer);
        if (got < 0) {
            file.buffer_pos = file.buffer_len = 0;
            return kDosReadError;
        }
        file.buffer_pos = 0;
        file.buffer_len = static_cast<size_t>(got);
        if (got == 0) return kDosOk;
    }
    byte = file.buffer[file.buffer_pos++];
    return kDosOk;
}

uint16_t DosReadRecord(DosFile& file, void* data, size_t size) {
    if (!DosIsOpen(file)) return kDosFileNotOpen;
    auto* out = static_cast<unsigned char*>(data);
    size_t done = std::min(size, file.buffer_len - file.buffer_pos);
    std::memcpy(out, file.buffer + file.buffer_pos, done);
    file.buffer_pos += done;
    while (done < size) {
        ssize_t got = ReadSome(file.fd, out + done, size - done);
        if (got <= 0) {
            std::memset(out + done, 0, size - done);
            return kDosReadError;
        }
        done += static_cast<size_t>(got);
    }
    return kDosOk;
}

uint16_t DosWrite(DosFile& file, const void* data, size_t size) {
    if (!DosIsOpen(file)) return kDosFileNotOpen;
    if (!DropReadAhead(file)) return kDosWriteError;
    const auto* in = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(file.fd, in + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return kDosWriteError;
        done += static_cast<size_t>(put);
    }
    return kDosOk;
}

uint16_t DosSeek(DosFile& file, int64_t offset) {
    if (!DosIsOpen(file)) return kDosFileNotOpen;
    if (offset < -1) return kDosReadError;
    file.buffer_pos = 0;
    file.buffer_len = 0;
    off_t moved = offset == -1 ? lseek(file.fd, 0, SEEK_END)
                               : lseek(file.fd, static_cast<off_t>(offset), SEEK_SET);
    if (moved < 0) return DosErrorFromErrno(errno);
    return kDosOk;
}

int64_t DosFileSize(DosFile& file) {
    struct stat st;
    if (!DosIsOpen(file) || fstat(file.fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

uint16_t DosClose(DosFile& file) {
    if (!DosIsOpen(file)) return kDosFileNotOpen;
    int fd = file.fd;
    ResetFile(file, -1, false);
    // The descriptor is gone even when close reports an error (the lock with it).
    // A failing close is a delayed write error (NFS, full disk).
    if (close(fd) != 0 && errno != EINTR) return kDosWriteError;
    return kDosOk;
}

uint16_t DosDeleteFile(std::string_view name) {
    const std::string path = ResolveDosPath(name);
    if (unlink(path.c_str()) != 0) return ErrorForPath(errno, path);
    return kDosOk;
}
