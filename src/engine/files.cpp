#include "engine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vt {

Error errorFromErrno(int e) {
    switch (e) {
        case ENOENT: return Error::FileNotFound;
        case ENOTDIR: return Error::NotDir;
        case EACCES:
        case EPERM:
        case EROFS: return Error::AccessDenied;
        case ENOMEM: return Error::OutOfMemory;
        case EISDIR: return Error::IsDir;
        case ENOSPC:
        case EDQUOT: return Error::NoSpaceLeft;
        case ENAMETOOLONG: return Error::NameTooLong;
        default: return Error::Unexpected;
    }
}

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The system's own limit on links followed while resolving one path.
constexpr int kMaxLinkHops = 40;

// The file a chain of symbolic links ends at (`path` itself when it is not a
// link); the end need not exist yet. A chain too long, or a loop, is refused
// as the system would refuse it.
Result<std::string> followLinks(std::string path) {
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            return std::unexpected(errorFromErrno(errno));
        }
        if (!S_ISLNK(st.st_mode)) return path;
        char to[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), to, sizeof(to));
        if (n < 0) return std::unexpected(errorFromErrno(errno));
        if (n == 0 || static_cast<size_t>(n) >= sizeof(to)) return std::unexpected(Error::Unexpected);
        std::string next(to, static_cast<size_t>(n));
        // A relative link is read from the folder the link is in.
        if (next.front() != '/') {
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos) next.insert(0, path, 0, slash + 1);
        }
        path = std::move(next);
    }
    return std::unexpected(errorFromErrno(ELOOP));
}

}  // namespace

OpenFile::OpenFile(OpenFile&& o) noexcept : fd(o.fd), size(o.size) { o.fd = -1; }

OpenFile::~OpenFile() {
    if (fd >= 0) ::close(fd);
}

Result<OpenFile> openRegularFile(const char* path) {
    OpenFile f;
    f.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f.fd < 0) return std::unexpected(errorFromErrno(errno));
    struct stat st{};
    if (::fstat(f.fd, &st) != 0) return std::unexpected(Error::Unexpected);
    if (!S_ISREG(st.st_mode)) return std::unexpected(Error::InvalidFile);
    f.size = static_cast<uint64_t>(st.st_size);
    return f;
}

Result<std::string> readRegularFile(const std::string& path, uint64_t max_bytes) {
    auto f = openRegularFile(path.c_str());
    if (!f) return std::unexpected(f.error());
    if (f->size > max_bytes) return std::unexpected(Error::FileTooBig);
    std::string text(static_cast<size_t>(f->size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(f->fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::ReadFailed);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}

Error writeFileAtomically(const std::string& path, std::string_view bytes) {
    // Renaming over a link would replace the link itself with a plain file.
    auto target = followLinks(path);
    if (!target) return target.error();
    // The new file goes beside the old under a short name of its own: the
    // target's name may already be as long as the file system allows.
    const size_t slash = target->rfind('/');
    std::string tmp = (slash == std::string::npos ? std::string() : target->substr(0, slash + 1)) + ".tmp-XXXXXX";
    Fd f{::mkstemp(tmp.data())};
    if (f.fd < 0) return errorFromErrno(errno);
    auto fail = [&](int e) {
        ::close(f.fd);
        f.fd = -1;
        ::unlink(tmp.c_str());
        return errorFromErrno(e);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(f.fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 1u << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += static_cast<size_t>(n);
    }
    // The replacement keeps what the old file allowed (a private file stays
    // private); a new one gets what a created file usually does.
    mode_t mode = 0;
    struct stat old{};
    if (::stat(target->c_str(), &old) == 0) {
        mode = old.st_mode & 0777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(f.fd, mode) != 0) return fail(errno);
    if (::fsync(f.fd) != 0) return fail(errno);
    if (::close(f.fd) != 0) {
        f.fd = -1;
        const int e = errno;
        ::unlink(tmp.c_str());
        return errorFromErrno(e);
    }
    f.fd = -1;
    if (::rename(tmp.c_str(), target->c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        return errorFromErrno(e);
    }
    return Error::None;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

Error createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return Error::None;
    const int e = errno;
    struct stat st {};
    if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error::None;
    return errorFromErrno(e == EEXIST ? ENOTDIR : e);
}

Error createFolders(const std::string& path) {
    // A leading "/" opens no level of its own.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (Error err = createDirectory(path.substr(0, at)); !ok(err)) return err;
    return createDirectory(path);
}

Result<int64_t> modificationTime(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::unexpected(Error::FileNotFound);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(errorFromErrno(errno));
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Result<std::vector<FolderItem>> listFolder(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::unexpected(Error::FileNotFound);
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::unexpected(errorFromErrno(errno));
    std::vector<FolderItem> items;
    Error failure = Error::None;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d) {
            if (errno != 0) failure = errorFromErrno(errno);
            break;
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        bool folder = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) {
            struct stat st{};
            folder = ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        try {
            items.push_back({std::string(name), folder});
        } catch (const std::bad_alloc&) {
            failure = Error::OutOfMemory;
            break;
        }
    }
    ::closedir(dir);
    if (!ok(failure)) return std::unexpected(failure);
    return items;
}

}  // namespace vt
