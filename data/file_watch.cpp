#include "data/file_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace tabulon {

namespace {

// Writes that end a commit, and the file being replaced or removed under us.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// The journal and the log come and go beside the database.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR;

}  // namespace

bool onNetworkFileSystem(const std::string& path) {
    struct statfs fs {};
    if (statfs(path.c_str(), &fs) != 0) return false;
    // The magic numbers of statfs(2) for file systems served from elsewhere.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE (sshfs and the like)
        case 0x564C:        // NCP
        case 0x6B414653UL:  // AFS
        case 0x5346414FUL:  // OpenAFS
        case 0x01021997UL:  // 9P
        case 0x47504653UL:  // GPFS
        case 0x0BD00BD0UL:  // Lustre
        case 0x19830326UL:  // FhGFS / BeeGFS
        case 0x00C36400UL:  // Ceph
            return true;
        default: return false;
    }
}

FileWatch::FileWatch(std::string path) : m_path(std::move(path)) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(m_path, ec);
    if (ec || onNetworkFileSystem(m_path)) return;
    m_folder = absolute.parent_path().string();
    m_name = absolute.filename().string();
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return;
    if (inotify_add_watch(m_fd, m_folder.c_str(), kFolderEvents) < 0) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    watchFiles();
}

FileWatch::~FileWatch() {
    if (m_fd >= 0) close(m_fd);
}

// Each file that is there now; one watch a file, so adding it again is harmless.
void FileWatch::watchFiles() {
    for (const char* suffix : {"", "-wal", "-journal"})
        inotify_add_watch(m_fd, (m_folder + "/" + m_name + suffix).c_str(), kFileEvents);
}

bool FileWatch::drain() {
    if (m_fd < 0) return false;
    bool heard = false, folderChanged = false;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: all taken in
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                heard = folderChanged = true;
                continue;
            }
            if (e->len == 0) {
                heard = heard || (e->mask & kFileEvents);
                continue;
            }
            // Another file of the folder, unless it is ours.
            const std::string_view name(e->name);
            if (name.starts_with(m_name) &&
                (name.size() == m_name.size() || name.substr(m_name.size()) == "-wal" || name.substr(m_name.size()) == "-journal"))
                heard = folderChanged = true;
        }
    }
    if (folderChanged) watchFiles();
    return heard;
}

}  // namespace tabulon
