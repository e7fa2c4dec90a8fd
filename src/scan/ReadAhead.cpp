/*
 * Reads small files of one folder on a detached thread, ahead of the caller that takes their texts
 * in the order it queued the names. The owner and the thread each hold a pointer to one Shared
 * block; its mutex guards the queue, the byte count held and the stop flag. Each queued item goes
 * from Waiting through Reading to Ready or Failed. take and beginRound remove items from the
 * front, give back their weight and wake the thread. The thread sleeps while nothing waits or the
 * held texts reach kMaxBytes.
 */
#include "scan/ReadAhead.h"

#include "base/Errors.h"
#include "base/PathRules.h"
#include "scan/ComparisonStream.h"
#include "scan/ReadOnlyFile.h"
#include "scan/TextCodec.h"

#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Two bytes per UTF-16 unit of the decoded and folded texts, plus the raw bytes: 1000 bytes
// decoded to 1000 units and folded to 900 weigh 1000 + 2 * 1900 = 4800.
qint64 weight(const ReadAhead::Text& text)
{
    return text.bytes.size() + 2 * (text.text.size() + text.form.size());
}

// Null where the file cannot be read, holds more than a chunk, or changed while it was read.
std::shared_ptr<ReadAhead::Text> readText(int folderFd, const QString& folder, const QString& name)
{
    // The name must be one entry of this folder, so that openAt never reaches outside it.
    QByteArray local;
    if (!base::PathRules::encodePath(name, local) || local.isEmpty() || local.contains('/'))
        return nullptr;
    try {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat before;
        const ReadOnlyFile file = ReadOnlyFile::openAt(folderFd, local, path, &before);
        // Larger files are left to the caller.
        if (before.st_size > ComparisonStream::kChunk)
            return nullptr;
        auto text = std::make_shared<ReadAhead::Text>();
        text->stamp = FileStamp::of(before);
        // One byte more than the size seen, so that a file which grew fills the buffer: a 10-byte
        // file gets 11 bytes, and reading all 11 means it grew.
        text->bytes.resize(qsizetype(before.st_size) + 1);
        qsizetype total = 0;
        for (;;) {
            const ssize_t count = ::pread(file.fd(), text->bytes.data() + total,
                                          size_t(text->bytes.size() - total), off_t(total));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return nullptr;
            if (count == 0)
                break;
            total += count;
            // Grown since the look: it is being written.
            if (total == text->bytes.size())
                return nullptr;
        }
        text->bytes.truncate(total);
        struct stat after;
        // The stamp after the read must match the one before, or the bytes may mix two states of
        // the file.
        if (::fstat(file.fd(), &after) != 0 || !(FileStamp::of(after) == text->stamp))
            return nullptr;
        text->text = FileText(text->bytes);
        text->form = ComparisonForm(text->text);
        return text;
    } catch (const base::Exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

struct ReadAhead::Shared {
    enum class State { Waiting, Reading, Ready, Failed };
    struct Item {
        QString name;
        // The caller's step; beginRound drops the items whose round is lower.
        qint64 round = 0;
        State state = State::Waiting;
        // Set only while the item is still queued; its weight is then counted in held.
        std::shared_ptr<const Text> text;
    };

    ~Shared()
    {
        if (folderFd >= 0)
            ::close(folderFd);
    }

    mutable QMutex mutex;
    QWaitCondition wake;
    bool stopped = false;
    int folderFd = -1;
    QString folder;
    std::deque<std::shared_ptr<Item>> items;
    // The sum of the weights of the texts that queued items hold.
    qint64 held = 0;
    // The thread waits for a name to read, or for room to hold its text.
    bool idle = false;

    void work();
    // Keeps held equal to that sum: every removal from the queue passes through here.
    void drop(const std::shared_ptr<Item>& item)
    {
        if (item->text)
            held -= weight(*item->text);
        item->text.reset();
    }
};

void ReadAhead::Shared::work()
{
    QMutexLocker lock(&mutex);
    for (;;) {
        std::shared_ptr<Item> next;
        // Above the byte bound nothing new is read; otherwise the first waiting item in queue
        // order is read, so reads follow the order of the asks.
        if (held < kMaxBytes) {
            for (const auto& item : items) {
                if (item->state == State::Waiting) {
                    next = item;
                    break;
                }
            }
        }
        if (stopped)
            return;
        if (!next) {
            idle = true;
            wake.wait(&mutex);
            idle = false;
            continue;
        }
        next->state = State::Reading;
        const QString name = next->name;
        // The lock is released during the read so that add and take go on; the Reading state keeps
        // the item from being picked twice.
        lock.unlock();
        std::shared_ptr<const Text> text = readText(folderFd, folder, name);
        lock.relock();
        // After stop the owner has let go of the block, and the thread must touch nothing more.
        if (stopped)
            return;
        // Taken or passed meanwhile: no longer in the queue, and nobody will ask for it.
        const bool queued = std::find(items.begin(), items.end(), next) != items.end();
        // The state is set even when the text is dropped, since the item may still be in the
        // queue.
        next->state = text ? State::Ready : State::Failed;
        if (queued && text) {
            held += weight(*text);
            next->text = std::move(text);
        }
    }
}

ReadAhead::ReadAhead() = default;

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::start(int folderFd, const QString& path)
{
    stop();
    auto shared = std::make_shared<Shared>();
    // A duplicate with close-on-exec, so the caller may close its own descriptor; Shared's
    // destructor closes this one.
    shared->folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    shared->folder = path;
    // If duplication fails, m_shared stays null: add returns false, take gives null, room is 0 and
    // isIdle is true.
    if (shared->folderFd < 0)
        return;
    // Detached, so that ending a scan never waits on a read that blocks (a slow or hung disk):
    // the thread ends once that read returns, and the state it shares goes with it.
    std::thread([shared] { shared->work(); }).detach();
    m_shared = std::move(shared);
}

void ReadAhead::stop()
{
    if (!m_shared)
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->stopped = true;
        for (const auto& item : m_shared->items)
            m_shared->drop(item);
        m_shared->items.clear();
        // A sleeping thread wakes, sees stopped and returns; a reading one returns once it takes
        // the lock again.
        m_shared->wake.wakeAll();
    }
    // The thread's own pointer keeps the block alive until it returns.
    m_shared.reset();
}

bool ReadAhead::add(const QString& name, qint64 round)
{
    if (!m_shared)
        return false;
    QMutexLocker lock(&m_shared->mutex);
    // Counts every queued item, whether waiting, read or failed.
    if (m_shared->items.size() >= size_t(kMaxFiles))
        return false;
    auto item = std::make_shared<Shared::Item>();
    item->name = name;
    item->round = round;
    m_shared->items.push_back(std::move(item));
    // Cleared at once, so isIdle never reports idle before the thread has woken.
    m_shared->idle = false;
    m_shared->wake.wakeAll();
    return true;
}

void ReadAhead::beginRound(qint64 round)
{
    if (!m_shared)
        return;
    QMutexLocker lock(&m_shared->mutex);
    auto& items = m_shared->items;
    // Rounds rise along the queue, so the first item at or past round marks where earlier rounds
    // end: rounds 3, 3, 4, 5 with round 4 drop the two items of round 3.
    const auto left = std::find_if(items.begin(), items.end(),
                                   [&](const auto& item) { return item->round >= round; });
    // Nothing to drop, so no need to wake the thread.
    if (left == items.begin())
        return;
    for (auto it = items.begin(); it != left; ++it)
        m_shared->drop(*it);
    items.erase(items.begin(), left);
    m_shared->idle = false;
    m_shared->wake.wakeAll();
}

int ReadAhead::room() const
{
    if (!m_shared)
        return 0;
    QMutexLocker lock(&m_shared->mutex);
    return kMaxFiles - int(m_shared->items.size());
}

std::shared_ptr<const ReadAhead::Text> ReadAhead::take(const QString& name, const FileStamp& stamp)
{
    if (!m_shared)
        return nullptr;
    QMutexLocker lock(&m_shared->mutex);
    auto& items = m_shared->items;
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const auto& item) { return item->name == name; });
    if (found == items.end())
        return nullptr;
    const std::shared_ptr<Shared::Item> item = *found;
    std::shared_ptr<const Text> text;
    // A text is handed over only if its read succeeded and the caller's stamp matches the one it
    // was read with.
    if (item->state == Shared::State::Ready && item->text && item->text->stamp == stamp)
        text = item->text;
    // The found item and all in front of it go, whether or not a text was given: with a, b, c
    // queued, taking b leaves c; an absent name removes nothing.
    for (auto it = items.begin(); it != std::next(found); ++it)
        m_shared->drop(*it);
    items.erase(items.begin(), std::next(found));
    // Room again below the weight allowed.
    m_shared->idle = false;
    m_shared->wake.wakeAll();
    return text;
}

int ReadAhead::readyCount() const
{
    if (!m_shared)
        return 0;
    QMutexLocker lock(&m_shared->mutex);
    int count = 0;
    // Items waiting or failed hold no text and are not counted.
    for (const auto& item : m_shared->items)
        count += item->text ? 1 : 0;
    return count;
}

bool ReadAhead::isIdle() const
{
    if (!m_shared)
        return true;
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->idle;
}

qint64 ReadAhead::heldBytes() const
{
    if (!m_shared)
        return 0;
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->held;
}
