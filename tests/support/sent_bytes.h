// Byte helpers the harnesses share: what a caller was sent without its
// escape sequences, and a blocking write of a whole buffer.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

// What was sent without its CSI sequences (colours, cursor moves): the
// texts as written, shaded texts whole again.
inline std::string PlainText(std::string_view sent) {
    std::string text;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
            i += 2;
            while (i < sent.size() && (sent[i] < 0x40 || sent[i] > 0x7e))
                ++i;
        } else {
            text += sent[i];
        }
    }
    return text;
}

// Writes all of `bytes` to a blocking descriptor; stops at the first error.
inline void WriteAllBlocking(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}
