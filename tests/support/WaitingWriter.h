#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <sys/types.h>
#include <thread>

// A program saving a file in place from a thread of its own: it opens the file for writing,
// truncating it, and writes a text. Where someone holds a lease on the file, its open waits in
// the kernel until the lease is let go.
class WaitingWriter {
public:
    WaitingWriter(const QString& path, const QByteArray& text);
    ~WaitingWriter();
    WaitingWriter(const WaitingWriter&) = delete;
    WaitingWriter& operator=(const WaitingWriter&) = delete;

    // Returns once the writer is held up by a lease (true), or has already written (false), or
    // after a few seconds of neither (false).
    bool waitUntilHeldUp() const;
    // Waits for the writer to end; true when its whole text was written.
    bool finish();

private:
    std::atomic<pid_t> m_tid{0};
    std::atomic<bool> m_ended{false};
    bool m_written = false;
    std::thread m_thread;
};
