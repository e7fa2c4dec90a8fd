/*
 * Saves a text in place on a thread of its own so that a test can watch the save wait on a lease.
 * The thread stores its id for waitUntilHeldUp to poll, and sets m_ended last so that the polling
 * stops once the save is over; finish joins the thread and reports the outcome.
 */
#include "WaitingWriter.h"

#include <QDeadlineTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

WaitingWriter::WaitingWriter(const QString& path, const QByteArray& text)
{
    m_thread = std::thread([this, local = QFile::encodeName(path), text] {
        m_tid = ::gettid();
        const int fd = ::open(local.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        // A failed open, a short write or a failed close each count as not written.
        m_written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
        if (fd >= 0 && ::close(fd) != 0)
            m_written = false;
        m_ended = true;
    });
}

WaitingWriter::~WaitingWriter()
{
    finish();
}

bool WaitingWriter::waitUntilHeldUp() const
{
    // The kernel names where a sleeping thread waits: a writer held up by a lease waits in its
    // break.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && !m_ended) {
        const pid_t tid = m_tid;
        if (tid != 0) {
            QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(tid));
            if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("break_lease"))
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

bool WaitingWriter::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_written;
}
