#pragma once
// Hears of writes to a database file without asking it again and again: the
// file, its write-ahead log and its rollback journal, watched with Linux's
// inotify. A commit by any program writes one of them, so the watch's
// descriptor becomes readable for an event loop to wait on.
//
// A file on a network file system (NFS, SMB, a FUSE mount, ...) is written by
// other machines whose writes this kernel never sees: there, and where
// inotify is not to be had, the watch is not active and the caller looks
// from time to time instead.

#include <string>

namespace tabulon {

class FileWatch {
public:
    explicit FileWatch(std::string path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The descriptor to wait on; -1 when the watch cannot work here.
    int descriptor() const { return m_fd; }
    // Takes in what was heard; true when one of the files was written,
    // created, replaced or removed since the last call.
    bool drain();

private:
    void watchFiles();

    std::string m_path;
    std::string m_folder, m_name;  // where the file lies, and its name there
    int m_fd = -1;
};

// Whether the file lies on a file system that other machines write to.
bool onNetworkFileSystem(const std::string& path);

}  // namespace tabulon
