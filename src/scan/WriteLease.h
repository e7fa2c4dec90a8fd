#pragma once

#include <QtGlobal>

// Whether another program is writing a file, seen through a read lease on the caller's own
// read-only descriptor: the kernel refuses the lease while the file is open for writing anywhere,
// and breaks it as soon as anyone opens the file for writing while it is held. Where no lease is
// offered (another user's file), or where one would see this machine's writers only (network and
// FUSE file systems), a file changed only moments ago counts as being written.
class WriteLease {
public:
    WriteLease() = default;
    ~WriteLease();
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;

    // False when the file is open for writing, or (without a lease) was changed less than
    // kQuietSeconds ago. The descriptor stays the caller's and must outlive the lease.
    bool take(int fd);
    // False once someone opened the file for writing since take(); always true without a lease,
    // whose rule was applied once in take().
    bool stillAlone() const;
    // A writer waiting for the lease goes on at once.
    void release();

    // Long enough for a program between a truncation and its next write, and for file systems
    // that keep times in steps of a second or two; short enough that a file copied into the
    // folder is moved at the next scan.
    static constexpr int kQuietSeconds = 10;

private:
    int m_fd = -1;
};

namespace WriteLeaseSeam {
// Tests only: the quiet time of the change-time rule, in seconds, instead of kQuietSeconds.
extern int quietSeconds;
} // namespace WriteLeaseSeam
