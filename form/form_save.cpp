#include "form/form_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "data/postgresql.h"
#include "form/form_rewrite.h"

namespace tabulon {

namespace fs = std::filesystem;

FormDoc relocatedForm(const FormDoc& doc, const std::string& target) {
    FormDoc out = doc;
    if (!doc.database || isPostgresTarget(*doc.database) || fs::path(*doc.database).is_absolute()) return out;
    std::error_code ec;
    const fs::path database = fs::weakly_canonical(fs::absolute(fs::path(doc.file).parent_path() / *doc.database), ec);
    const fs::path folder = fs::weakly_canonical(fs::absolute(target), ec).parent_path();
    if (ec) return out;
    const fs::path relative = database.lexically_relative(folder);
    out.database = relative.empty() ? database.string() : relative.string();
    return out;
}

namespace {

[[noreturn]] void refuse(const std::string& target, const std::string& why) {
    throw std::runtime_error("cannot write the form to " + target + ": " + why);
}

// Where the file is to be written: the target, or the file a link at it points to.
std::string destination(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) refuse(target, std::strerror(errno));
        return target;
    }
    std::string path = target;
    if (S_ISLNK(st.st_mode)) {
        char* real = ::realpath(target.c_str(), nullptr);
        if (!real) refuse(target, "it is a link that leads nowhere");
        path = real;
        std::free(real);
        if (::stat(path.c_str(), &st) != 0) refuse(target, std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) refuse(target, "it is a folder");
    if (S_ISFIFO(st.st_mode)) refuse(target, "it is a named pipe, not a file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) refuse(target, "it is a device, not a file");
    if (!S_ISREG(st.st_mode)) refuse(target, "it is not a regular file");
    // Root may write anything; a file that no one may write is read-only all the same.
    if ((st.st_mode & 0222) == 0) refuse(target, "it is read-only");
    if (::access(path.c_str(), W_OK) != 0) refuse(target, errno == EACCES || errno == EROFS ? "it is read-only" : std::strerror(errno));
    return path;
}

}  // namespace

void saveFormFile(const FormDoc& doc, const std::string& target) {
    const std::string path = destination(target);
    const std::string text = rewriteFormFile(relocatedForm(doc, target));
    // The mode the file has, else the usual one under the umask.
    struct stat st {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Written beside the target under a name of its own, then put in its
    // place: a failed write leaves the file that was there.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) refuse(target, std::strerror(errno));
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(written && closed ? errno : writeErrno);
        std::remove(tmp.c_str());
        refuse(target, why);
    }
}

}  // namespace tabulon
