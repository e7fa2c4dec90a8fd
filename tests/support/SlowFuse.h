#pragma once

#include <QProcess>
#include <QString>

// A view of a folder through FUSE (the slowfuse helper, a process of its own) in which the nth
// open or read of one file (counted from 1 once armed) waits a given time in the file system, as
// on a network share. Mount it inside a mount namespace of the test's own (ScratchMount) so that
// nothing shows outside the test; it unmounts with the object, and the helper dies with the test.
class SlowFuse {
public:
    enum class Step { Open, Read };

    SlowFuse(const QString& source, const QString& mountPoint, const QString& fileName, Step step,
             int nth, int delayMs);
    ~SlowFuse();
    SlowFuse(const SlowFuse&) = delete;
    SlowFuse& operator=(const SlowFuse&) = delete;

    // False, with error() saying why, where /dev/fuse or the mount cannot be used.
    bool isMounted() const { return m_mounted; }
    const QString& error() const { return m_error; }

    // From now on the opens or reads of the file are counted.
    void arm() const;
    // Waits at most timeoutMs for the helper to say that the slow request began (true), from
    // any one thread at a time.
    bool waitUntilBlocking(int timeoutMs) const { return waitFor('B', timeoutMs); }
    // The same for the moment that request is answered.
    bool waitUntilAnswered(int timeoutMs) const { return waitFor('E', timeoutMs); }

private:
    bool waitFor(char event, int timeoutMs) const;
    void unmount();

    QString m_mountPoint;
    QString m_error;
    QProcess m_helper;
    int m_events = -1;
    bool m_mounted = false;
};
