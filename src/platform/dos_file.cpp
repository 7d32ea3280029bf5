#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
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
    file.name.clear();
    file.line = 1;
    file.buffer_pos = 0;
    file.buffer_len = 0;
}

int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = openat(dir, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Every open is made with O_NONBLOCK, so that a FIFO or a device in a file's
// place cannot hold the node; a regular file then goes back to blocking.
void MakeBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The pauses between tries while another node holds a lock: 1 ms, doubling
// up to the last step of 500 ms, which then repeats. A short hold costs
// little delay (never more than the time already waited), a long one two
// wake-ups a second and no CPU to speak of.
struct LockBackoff {
    std::chrono::milliseconds pause{1};
    std::chrono::milliseconds waited{0};
    void Sleep() {
        std::this_thread::sleep_for(pause);
        waited += pause;
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
};

// A request of `type` for the whole file.
struct flock WholeFile(short type) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// A request of `type` for the byte at `offset`.
struct flock OneByte(short type, int64_t offset) {
    struct flock lock = WholeFile(type);
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    return lock;
}

// A lock of `type` on the whole file, held by this open file description
// until it is closed (or the process dies) or unlocked. Another description's
// conflicting lock is waited for while `wait` says so (it gets the time
// waited so far), trying the lock again after each pause; the descriptor
// stays open meanwhile.
Attempt LockWhole(int fd, short type = F_WRLCK,
                  const std::function<bool(std::chrono::milliseconds)>& wait = {}) {
    struct flock lock = WholeFile(type);
    LockBackoff backoff;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) {
            // No locking on this file system: refuse rather than write unguarded.
            return {kDosAccessDenied, false};
        }
        if (!wait || !wait(backoff.waited)) return {kDosAccessDenied, true};
        backoff.Sleep();
    }
    return {};
}

// A writer that waits sleeps in the kernel until the lock is free: no CPU,
// no wake-ups, and it is woken by every release, so readers that come and
// go all the time still let it in. A signal (a hang-up) does not end the
// wait: what is being written must still be written.
Attempt WaitForWriteLock(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    while (fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR) return {kDosAccessDenied, false};
    }
    return {};
}

void UnlockWhole(int fd) {
    struct flock lock = WholeFile(F_UNLCK);
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

// A reading open: symbolic links are followed (a scenario may link its
// files), only a regular file opens. A directory is access denied, as on
// DOS; a FIFO, a device or a socket is a file that is not there.
Attempt TryOpenForReading(DosFile& file, const std::string& path) {
    const int fd = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {ErrorForPath(errno, path), false};
    struct stat st;
    uint16_t refused = kDosOk;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        refused = kDosAccessDenied;
    } else if (!S_ISREG(st.st_mode)) {
        refused = kDosFileNotFound;
    }
    if (refused != kDosOk) {
        close(fd);
        return {refused, false};
    }
    MakeBlocking(fd);
    ResetFile(file, fd, false);
    file.name = path;
    return {};
}

// A writing open of `target` (the last component is never followed);
// `create` makes a missing file and empties an existing one once the lock
// is held. While another node holds the file, the lock alone is tried again
// (when `wait`), on the same descriptor.
Attempt OpenForWriting(DosFile& file, const DosWriteTarget& target, DosShare mode, bool create,
                       bool wait) {
    // A created file is always writable; write-only stays write-only.
    const int access = create && mode == DosShare::kReadDenyNone ? O_RDWR : OpenFlags(mode);
    const int flags =
        access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = OpenAt(target.dir_fd, target.leaf.c_str(), flags, 0666);
    if (fd < 0) {
        // ELOOP: the name is a symbolic link; ENXIO: a FIFO that nobody reads.
        const int error = errno;
        if (error == ELOOP || error == ENXIO) return {kDosAccessDenied, false};
        return {DosErrorFromErrno(error), false};
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return {kDosAccessDenied, false};
    }
    if (DeniesWriters(mode)) {
        const Attempt locked = wait ? WaitForWriteLock(fd) : LockWhole(fd);
        if (locked.code != kDosOk) {
            close(fd);
            return locked;
        }
    }
    if (create && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        return {DosErrorFromErrno(error), false};
    }
    MakeBlocking(fd);
    ResetFile(file, fd, access != O_RDONLY);
    return {};
}

// A reading open never waits. A writing open waits while another
// description holds the lock (when `wait`); every other failure returns at once.
uint16_t OpenFile(DosFile& file, std::string_view name, DosShare mode, bool create, bool wait) {
    if (DosIsOpen(file)) DosClose(file);
    if (!create && mode == DosShare::kReadDenyNone) {
        return TryOpenForReading(file, ResolveDosPath(name)).code;
    }
    DosWriteTarget target;
    uint16_t code = DosOpenWriteTarget(name, target);
    if (code == kDosOk) code = OpenForWriting(file, target, mode, create, wait).code;
    DosCloseWriteTarget(target);
    return code;
}

// True when writing `size` bytes at the current position stays within the
// file-size limit (RLIMIT_FSIZE). Past it the kernel would write a part of
// the data (or nothing, with SIGXFSZ): the write is refused whole instead.
bool FitsSizeLimit(int fd, size_t size) {
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return true;  // not seekable: the write itself reports
    return static_cast<uint64_t>(at) + size <= static_cast<uint64_t>(limit.rlim_cur);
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

uint16_t DosErrorFromErrno(int error, uint16_t missing) {
    return error == ENOENT ? missing : DosErrorFromErrno(error);
}

uint16_t DosOpen(DosFile& file, std::string_view name, DosShare mode) {
    return OpenFile(file, name, mode, false, true);
}

uint16_t DosTryOpen(DosFile& file, std::string_view name, DosShare mode) {
    return OpenFile(file, name, mode, false, false);
}

uint16_t DosCreate(DosFile& file, std::string_view name, DosShare mode) {
    return OpenFile(file, name, mode, true, true);
}

int DosOpenForReading(std::string_view name) {
    DosFile file;
    const uint16_t code = TryOpenForReading(file, ResolveDosPath(name)).code;
    if (code != kDosOk) {
        errno = code == kDosAccessDenied ? EISDIR : ENOENT;
        return -1;
    }
    return file.fd;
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

bool DosAtEnd(DosFile& file) {
    if (!DosIsOpen(file)) return true;
    if (file.buffer_pos < file.buffer_len) return false;
    const ssize_t got = ReadSome(file.fd, file.buffer, sizeof file.buffer);
    file.buffer_pos = 0;
    file.buffer_len = got > 0 ? static_cast<size_t>(got) : 0;
    return got <= 0;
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

uint16_t DosReadRecords(DosFile& file, void* data, size_t size, size_t count, size_t& records_read,
                        const std::function<void()>& before_waiting) {
    records_read = 0;
    if (!DosIsOpen(file)) return kDosFileNotOpen;
    if (size == 0 || count == 0) return kDosOk;
    // A writing open keeps every other writer out already (and must not
    // have its own lock turned into a shared one). A reader waits at most a
    // second for a writer, then reads all the same: readers never hang on
    // another node.
    bool locked = false;
    if (!file.writable) {
        bool told = false;
        locked = LockWhole(file.fd, F_RDLCK, [&](std::chrono::milliseconds waited) {
                     if (waited >= std::chrono::seconds(1)) return false;
                     if (!told && before_waiting) before_waiting();
                     told = true;
                     return true;
                 }).code == kDosOk;
    }
    auto* out = static_cast<unsigned char*>(data);
    const size_t wanted = size * count;
    size_t done = std::min(wanted, file.buffer_len - file.buffer_pos);
    std::memcpy(out, file.buffer + file.buffer_pos, done);
    file.buffer_pos += done;
    bool failed = false;
    while (done < wanted) {
        const ssize_t got = ReadSome(file.fd, out + done, wanted - done);
        if (got <= 0) {
            failed = true;
            break;
        }
        done += static_cast<size_t>(got);
    }
    if (locked) UnlockWhole(file.fd);
    records_read = done / size;
    // A torn last record reads as zeros, as a short single record does.
    if (done % size != 0) std::memset(out + records_read * size, 0, size - done % size);
    return failed ? kDosReadError : kDosOk;
}

uint16_t DosWrite(DosFile& file, const void* data, size_t size) {
    if (!DosIsOpen(file)) return kDosFileNotOpen;
    if (!DropReadAhead(file)) return kDosWriteError;
    if (!FitsSizeLimit(file.fd, size)) return kDosWriteError;
    const off_t at = lseek(file.fd, 0, SEEK_CUR);
    struct stat before;
    const bool sized = fstat(file.fd, &before) == 0;
    // One call: a short write is a failure, never finished by a second call
    // that could fail in turn and leave the record half new.
    ssize_t put;
    do {
        put = write(file.fd, data, size);
    } while (put < 0 && errno == EINTR);
    if (put >= 0 && static_cast<size_t>(put) == size) return kDosOk;
    // A full disk takes a part of the bytes: what went past the old end of
    // the file is taken back, so that an append is there whole or not at all.
    if (put > 0 && at >= 0 && sized && at + put > before.st_size) {
        if (ftruncate(file.fd, std::max<off_t>(before.st_size, at)) == 0)
            lseek(file.fd, at, SEEK_SET);
    }
    return kDosWriteError;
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
    DosWriteTarget target;
    uint16_t code = DosOpenWriteTarget(name, target);
    if (code == kDosOk) {
        const char* leaf = target.leaf.c_str();
        struct stat st;
        if (fstatat(target.dir_fd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            (S_ISREG(st.st_mode) && unlinkat(target.dir_fd, leaf, 0) != 0)) {
            code = DosErrorFromErrno(errno, kDosFileNotFound);
        } else if (!S_ISREG(st.st_mode)) {
            code = kDosAccessDenied;  // a directory, a link, a FIFO: not a file to delete
        }
    }
    DosCloseWriteTarget(target);
    return code;
}

namespace {

constexpr std::string_view kTempEnd = ".tmp";
// A temporary file is locked from the moment after it is made until it is in
// place; one nobody holds that has not been written for this long was left
// by a process that died.
constexpr time_t kStaleTempSeconds = 60;

// ".SCORES.ANS." + a unique part + ".tmp": a hidden name, which find-first
// never reports.
std::string TempPrefix(const std::string& leaf) {
    return "." + leaf + ".";
}

void RemoveStaleTemps(int dir, const std::string& leaf) {
    const std::string prefix = TempPrefix(leaf);
    for (const std::string& name : DosListDirectoryAt(dir)) {
        if (name.size() <= prefix.size() + kTempEnd.size() || !name.starts_with(prefix) ||
            !name.ends_with(kTempEnd)) {
            continue;
        }
        const int fd =
            OpenAt(dir, name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            time(nullptr) - st.st_mtime > kStaleTempSeconds && LockWhole(fd).code == kDosOk) {
            unlinkat(dir, name.c_str(), 0);
        }
        close(fd);
    }
}

// 0, or the DOS code of errno, for a system call's result.
uint16_t CallResult(int result) {
    if (result == 0) return kDosOk;
    return DosErrorFromErrno(errno);
}

}  // namespace

uint16_t DosBeginReplace(DosReplacement& replacement, std::string_view name) {
    DosAbandonReplace(replacement);
    DosWriteTarget target;
    uint16_t code = DosOpenWriteTarget(name, target);
    if (code != kDosOk) return code;

    // The final name must be a regular file we may write, or nothing.
    struct stat old;
    const char* leaf = target.leaf.c_str();
    const bool has_old = fstatat(target.dir_fd, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!has_old && errno != ENOENT) {
        code = DosErrorFromErrno(errno);
    } else if (has_old &&
               (!S_ISREG(old.st_mode) || faccessat(target.dir_fd, leaf, W_OK, AT_EACCESS) != 0)) {
        code = kDosAccessDenied;
    }
    if (code != kDosOk) {
        DosCloseWriteTarget(target);
        return code;
    }

    RemoveStaleTemps(target.dir_fd, target.leaf);
    static unsigned serial = 0;
    for (int tries = 0;; ++tries) {
        const std::string temp = TempPrefix(target.leaf) + std::to_string(getpid()) + "-" +
                                 std::to_string(++serial) + std::string(kTempEnd);
        const int fd = OpenAt(target.dir_fd, temp.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno == EEXIST && tries < 100) continue;
        if (fd < 0) {
            code = DosErrorFromErrno(errno);
            break;
        }
        LockWhole(fd);  // marks it as being written (see RemoveStaleTemps)
        if (has_old) fchmod(fd, old.st_mode & 0777);
        ResetFile(replacement.file, fd, true);
        replacement.dir_fd = target.dir_fd;
        replacement.leaf = target.leaf;
        replacement.temp_leaf = temp;
        return kDosOk;
    }
    DosCloseWriteTarget(target);
    return code;
}

uint16_t DosFinishReplace(DosReplacement& replacement) {
    if (!DosIsOpen(replacement.file)) return kDosFileNotOpen;
    int result;
    do {
        result = fsync(replacement.file.fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? kDosOk : kDosWriteError;
}

uint16_t DosCommitReplace(DosReplacement& replacement) {
    if (!DosIsOpen(replacement.file)) return kDosFileNotOpen;
    uint16_t code = DosFinishReplace(replacement);
    // A rename replaces the name whatever it is now: a link put there
    // meanwhile is replaced, never written through.
    if (code == kDosOk) {
        code = CallResult(renameat(replacement.dir_fd, replacement.temp_leaf.c_str(),
                                   replacement.dir_fd, replacement.leaf.c_str()));
    }
    if (code != kDosOk) {
        DosAbandonReplace(replacement);
        return code;
    }
    // The data is on the disk and in place; the lock goes with the descriptor.
    DosClose(replacement.file);
    close(replacement.dir_fd);
    replacement.dir_fd = -1;
    replacement.leaf.clear();
    replacement.temp_leaf.clear();
    return kDosOk;
}

void DosAbandonReplace(DosReplacement& replacement) {
    if (DosIsOpen(replacement.file)) DosClose(replacement.file);
    if (replacement.dir_fd >= 0) {
        if (!replacement.temp_leaf.empty()) {
            unlinkat(replacement.dir_fd, replacement.temp_leaf.c_str(), 0);
        }
        close(replacement.dir_fd);
    }
    replacement.dir_fd = -1;
    replacement.leaf.clear();
    replacement.temp_leaf.clear();
}

uint16_t DosLockByte(DosByteLock& lock, std::string_view name, int64_t offset) {
    DosUnlockByte(lock);
    if (offset < 0) return kDosAccessDenied;
    // The lock file is created like every file the program writes: inside
    // the game directory, never through a link, a regular file only.
    DosWriteTarget target;
    uint16_t code = DosOpenWriteTarget(name, target);
    int fd = -1;
    if (code == kDosOk) {
        fd = OpenAt(target.dir_fd, target.leaf.c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const int error = errno;
            // ELOOP: the name is a symbolic link; ENXIO: a FIFO that nobody reads.
            code = error == ELOOP || error == ENXIO ? uint16_t{kDosAccessDenied}
                                                    : DosErrorFromErrno(error);
        }
    }
    DosCloseWriteTarget(target);
    if (code != kDosOk) return code;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kDosAccessDenied;
    }
    struct flock region = OneByte(F_WRLCK, offset);
    while (fcntl(fd, F_OFD_SETLK, &region) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        close(fd);
        return error == EAGAIN || error == EACCES ? kDosLockViolation : kDosAccessDenied;
    }
    lock.fd = fd;
    return kDosOk;
}

bool DosByteLocked(std::string_view name, int64_t offset) {
    if (offset < 0) return false;
    const int fd = DosOpenForReading(name);
    if (fd < 0) return false;
    struct flock region = OneByte(F_WRLCK, offset);
    int result;
    do {
        result = fcntl(fd, F_OFD_GETLK, &region);
    } while (result != 0 && errno == EINTR);
    close(fd);
    return result == 0 && region.l_type != F_UNLCK;
}

void DosUnlockByte(DosByteLock& lock) {
    if (lock.fd < 0) return;
    close(lock.fd);  // the lock goes with the open
    lock.fd = -1;
}
