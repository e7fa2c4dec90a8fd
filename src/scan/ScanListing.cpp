/*
 * Keeps one folder's listing: names, their upper-cased copies for mask matching, a name-to-index
 * map, a gone flag per index, the folder's stamp and a version count. read() rebuilds all of it
 * and drops any grouping, so group() must run again after each read. removeOwn() marks an entry
 * gone without shifting indices, and isStale() compares the folder's stamp now with the one kept.
 * group() sorts indices into fingerprint groups or a set apart, and visits() joins a reference's
 * group with that set, last first, minus gone names, the reference and names outside the mask.
 */
#include "scan/ScanListing.h"

#include "base/FileAccessProbe.h"

#include "base/MaskMatcher.h"
#include "base/PathRules.h"

#include <algorithm>
#include <sys/stat.h>

void ScanListing::read(const QString& folder, base::FolderListing::FileKinds kinds)
{
    FileAccessProbe::note("list");
    // -1 means no folder descriptor: the folder is listed and stamped by its path.
    read(-1, folder, kinds);
}

void ScanListing::read(int folderFd, const QString& folder, base::FolderListing::FileKinds kinds,
                       const std::function<void()>& progress)
{
    // Built aside and taken at the end: the window may be shown while the folder is read.
    const FileStamp stamp = folderFd >= 0 ? stampOf(folderFd) : FileStamp::of(folder);
    QStringList names = folderFd >= 0 ? base::FolderListing::listAt(folderFd, {}, kinds, progress)
                                      : base::FolderListing::list(folder, {}, kinds);
    QStringList upperNames;
    upperNames.reserve(names.size());
    QHash<QString, int> indexByName;
    indexByName.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Progress is called every 1024 names, at i = 1023, 2047 and so on, besides what listAt
        // itself calls.
        if (progress && i % 1024 == 1023)
            progress();
        upperNames.append(base::MaskMatcher::upperCase(names[i]));
        indexByName.insert(names[i], i);
    }
    m_folder = folder;
    m_folderFd = folderFd;
    m_kinds = kinds;
    // Stamped before reading: a change during the read shows as stale next time.
    m_folderStamp = stamp;
    m_names = std::move(names);
    m_upperNames = std::move(upperNames);
    m_indexByName = std::move(indexByName);
    // One flag per name, none gone after a fresh read.
    m_gone = QList<bool>(m_names.size(), false);
    m_groups.clear();
    m_apart.clear();
    // The count rises on every read and every removal.
    ++m_version;
}

FileStamp ScanListing::stampOf(int folderFd)
{
    struct stat info;
    return ::fstat(folderFd, &info) == 0 ? FileStamp::of(info) : FileStamp();
}

FileStamp ScanListing::folderStamp() const
{
    if (m_folderFd >= 0)
        return stampOf(m_folderFd);
    return FileStamp::of(m_folder);
}

bool ScanListing::isStale() const
{
    const FileStamp now = folderStamp();
    // A folder that cannot be stamped now counts as stale too.
    return !now.isValid() || !(now == m_folderStamp);
}

void ScanListing::removeOwn(int index, const FileStamp& folderBefore)
{
    // An index out of range or already gone changes nothing, not even the version, so removing
    // twice is harmless.
    if (index < 0 || index >= m_names.size() || m_gone[index])
        return;
    m_gone[index] = true;
    // The name stays in m_names so every other index keeps its meaning; only indexOf() stops
    // finding it.
    m_indexByName.remove(m_names[index]);
    // The stamp moves forward only if it still matched the caller's stamp taken before its own
    // removal: then the folder's change is the listing's own; if something else had changed the
    // folder first, the old stamp stays and isStale() still reports it.
    if (folderBefore == m_folderStamp)
        m_folderStamp = folderStamp();
    ++m_version;
}

QString ScanListing::path(int index) const
{
    return base::PathRules::fullName(m_folder, m_names.at(index));
}

QStringList ScanListing::paths() const
{
    // Gone names are listed too, so result indices match listing indices.
    QStringList result;
    result.reserve(m_names.size());
    for (const QString& name : m_names)
        result.append(base::PathRules::fullName(m_folder, name));
    return result;
}

int ScanListing::indexOf(const QString& name) const
{
    // -1 for a name never listed or since removed.
    return m_indexByName.value(name, -1);
}

bool ScanListing::matches(const QStringList& patterns, int index) const
{
    return base::MaskMatcher::matchesAny(patterns, m_upperNames.at(index));
}

QList<int> ScanListing::matching(const QString& mask) const
{
    const QStringList patterns = base::MaskMatcher::splitMask(mask);
    QList<int> result;
    for (int i = 0; i < m_names.size(); ++i) {
        // Results come in ascending index order, gone names left out.
        if (!m_gone[i] && matches(patterns, i))
            result.append(i);
    }
    return result;
}

void ScanListing::group(const FingerprintIndex& index, qsizetype paneCapacity)
{
    m_groups.clear();
    m_apart.clear();
    for (int i = 0; i < m_names.size(); ++i) {
        const FingerprintIndex::Entry* entry = index.find(path(i));
        // A file with no entry, a fingerprint error or a text longer than the pane holds goes
        // apart: it is visited for every reference. With a capacity of 1000, a text of 1200
        // characters goes apart.
        if (!entry || entry->error || entry->textLength > paneCapacity)
            m_apart.append(i);
        else
            m_groups[entry->print].append(i);
    }
}

QList<int> ScanListing::visits(const QString& referenceName, const Fingerprint& print,
                               const QStringList& patterns) const
{
    // A fingerprint with no group gives an empty list, so only the files apart are visited.
    const QList<int> same = m_groups.value(print);
    QList<int> merged;
    merged.reserve(same.size() + m_apart.size());
    // Both lists were built in ascending index order and each index is in only one of them, so the
    // merge stays ascending without repeats.
    std::merge(same.cbegin(), same.cend(), m_apart.cbegin(), m_apart.cend(),
               std::back_inserter(merged));
    QList<int> result;
    // Walking backwards yields the visits last first.
    for (auto it = merged.crbegin(); it != merged.crend(); ++it) {
        const int i = *it;
        if (!m_gone[i] && m_names[i] != referenceName && matches(patterns, i))
            result.append(i);
    }
    return result;
}
