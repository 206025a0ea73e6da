#include "patch/patch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vt {

namespace {

Error fromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return Error::FileNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return Error::AccessDenied;
        case ENOMEM: return Error::OutOfMemory;
        default: return Error::Unexpected;
    }
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<std::string> readRegularFile(const std::string& path, uint64_t max_bytes) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return std::unexpected(fromErrno(errno));
    struct stat st{};
    if (::fstat(f.fd, &st) != 0) return std::unexpected(Error::Unexpected);
    if (!S_ISREG(st.st_mode)) return std::unexpected(Error::InvalidFile);
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return std::unexpected(Error::FileTooBig);
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(f.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::ReadFailed);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}

Error createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return Error::None;
    const int e = errno;
    struct stat st {};
    if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error::None;
    return fromErrno(e == EEXIST ? ENOTDIR : e);
}

Error writeFileAtomically(const std::string& path, std::string_view text) {
    std::string tmp = path + ".tmp-XXXXXX";
    Fd f{::mkstemp(tmp.data())};
    if (f.fd < 0) return fromErrno(errno);
    auto fail = [&](int e) {
        ::close(f.fd);
        f.fd = -1;
        ::unlink(tmp.c_str());
        return fromErrno(e);
    };
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(f.fd, text.data() + done, std::min<size_t>(text.size() - done, 1u << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += static_cast<size_t>(n);
    }
    // The new file takes the usual permissions of a created file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(f.fd, 0666 & ~mask);
    if (::fsync(f.fd) != 0) return fail(errno);
    if (::close(f.fd) != 0) {
        f.fd = -1;
        const int e = errno;
        ::unlink(tmp.c_str());
        return fromErrno(e);
    }
    f.fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return fromErrno(e);
    }
    return Error::None;
}

std::string portablePath(std::string_view saved) {
    std::string p(saved);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

}  // namespace vt
