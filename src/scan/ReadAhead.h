#pragma once

#include "scan/FingerprintIndex.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Reads, decodes and folds the files a scan is about to compare, on a thread of its own, so that
// the thread that decides only compares. What it holds is bounded (a few files, a few megabytes)
// and is given back only for a file whose stamp, as the caller sees it on its own descriptor, is
// still the one it had while it was read: anything else is read again by the caller.
class ReadAhead {
public:
    // One file's content, read through one descriptor whose stamp did not change meanwhile.
    struct Text {
        FileStamp stamp;
        QByteArray bytes;
        QString text;
        QString form;
    };

    // Names waiting or held at most, and what the held texts may weigh before reading pauses.
    static constexpr int kMaxFiles = 32;
    static constexpr qint64 kMaxBytes = qint64(16) << 20;

    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads in the folder open as folderFd, which it duplicates; path names the folder.
    void start(int folderFd, const QString& path);
    // Forgets everything. A read under way is not waited for: it ends on its own.
    void stop();
    // Queues a name of the folder, in the order the texts will be asked for; false when full.
    // round: the caller's step the text is meant for, rising.
    bool add(const QString& name, qint64 round = 0);
    // Drops what was queued for the rounds before this one: the caller has left them behind.
    void beginRound(qint64 round);
    int room() const;
    // The text of name, if it was read with this very stamp. The names queued before it are
    // dropped: the scan has passed them.
    std::shared_ptr<const Text> take(const QString& name, const FileStamp& stamp);

    // Texts read and not yet taken, and what they weigh.
    int readyCount() const;
    qint64 heldBytes() const;
    // Whether nothing is being read: the queue is done, or the texts held weigh the bound.
    bool isIdle() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
