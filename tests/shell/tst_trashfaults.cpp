// The trash meeting real faults on small tmpfs mounts: a full disk, a files folder it may not
// write, a file behind another mount. The file stays where it is, no record is left behind,
// and the reason is a French sentence. Each of these faults would refuse every file of the
// folder alike, and the move says so.
#include "shell/RecycleBin.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QByteArray kMail = "From: a\r\n\r\nbody\r\n";

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Root writes through permissions; the immutable flag stops it.
bool makeUnwritable(const QString& folder)
{
    // Without root, clearing the owner's write bit is enough; the folder keeps read and search
    // rights, so its listing can still be checked after the refused move.
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // As root, the immutable inode flag is set through the file-system ioctl on a descriptor of
    // the folder itself, opened read-only because only its flags change.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reads the current flags first and then sets them with the immutable bit added, so the other
    // flags are kept; the comma operator ORs in the bit before the set call, and a failed get
    // skips the set entirely.
    const bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    // False if either ioctl failed; the descriptor is closed either way.
    return done;
}

// Every .trashinfo under the folder, wherever a trash was made.
QStringList records(const QString& folder)
{
    // Searched recursively from a mount's root, so a record is found whether the trash sits under
    // the data folder or at the top of the other disk; Hidden keeps names that begin with a dot.
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// Data-driven: each row builds fresh tmpfs mounts, sets up one fault, makes one trash call and
// checks that nothing moved.
class TestTrashFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each row points XDG_DATA_HOME into its own mount; unsetting it after the row keeps the next
    // row from reaching a mount that is already gone.
    void cleanup() { qunsetenv("XDG_DATA_HOME"); }
    void fileStaysWithoutRecord_data();
    void fileStaysWithoutRecord();
};

void TestTrashFaults::fileStaysWithoutRecord_data()
{
    // fault selects the setup branch in fileStaysWithoutRecord; expectedWords is a fragment the
    // French reason must contain.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expectedWords");

    QTest::newRow("disk full: the record cannot be written") << "full"
                                                             << "plein";
    QTest::newRow("Trash/files may not be written") << "files-unwritable"
                                                    << "refusé";
    QTest::newRow("file behind a mount point of its own: no rename across it")
        << "own-mount"
        << "autre système de fichiers";
    // Rows whose fault starts with "other" put the mail folder on the second mount instead of the
    // one holding the home trash.
    QTest::newRow("other file system, its trash blocked by a file") << "other-blocked"
                                                                    << "corbeille";
    QTest::newRow("other file system, full: its record cannot be written") << "other-full"
                                                                           << "plein";
    QTest::newRow("the mail folder may not be written") << "mails-unwritable"
                                                        << "refusé";
}

void TestTrashFaults::fileStaysWithoutRecord()
{
    QFETCH(QString, fault);
    QFETCH(QString, expectedWords);

    TempFolder folder;
    // This mount holds the home trash under data/Trash and, unless the fault starts with "other",
    // the mail folder too.
    ScratchMount disk(folder.filePath("disk"), 128);
    // Mounting needs privileges, so the row is skipped rather than failed when no tmpfs can be
    // made, and the mount's own error goes into the message.
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("needs a tmpfs in a mount namespace of its own (run as "
                                        "root): %1")
                             .arg(disk.error())));
    const QString dataHome = disk.path() + QStringLiteral("/data");
    const QString trash = dataHome + QStringLiteral("/Trash");
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    // Points the home trash at the mount, so the trash used is the one this test can fill or lock.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

    const bool other = fault.startsWith(QLatin1String("other"));
    // The second mount is made in every row so records() can check it each time; it gets the
    // larger size only when it is to hold the mail folder.
    ScratchMount otherDisk(folder.filePath("other"), other ? 64 : 4);
    QVERIFY2(otherDisk.isMounted(), qPrintable(otherDisk.error()));
    const QString mails = (other ? otherDisk.path() : disk.path()) + QStringLiteral("/mail");
    QVERIFY(QDir().mkpath(mails));
    const QString path = mails + QStringLiteral("/x.eml");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(kMail), kMail.size());
    }

    if (fault == QLatin1String("full")) {
        // Filled after x.eml is written, so the file exists but no room is left for a trash
        // record.
        QVERIFY(disk.fill());
    } else if (fault == QLatin1String("files-unwritable")) {
        QVERIFY2(makeUnwritable(trash + QStringLiteral("/files")),
                 "cannot make the trash's files folder unwritable");
    } else if (fault == QLatin1String("own-mount")) {
        // Mounting the mail folder over itself puts x.eml on a mount of its own, so a rename into
        // the trash would cross mounts although the same tmpfs lies beneath.
        QVERIFY(disk.bindToItself(mails));
    } else if (fault == QLatin1String("other-blocked")) {
        // A plain file where the other disk's per-user trash folder would go keeps that trash from
        // being made; it is created empty and closed when blocker leaves the block.
        QFile blocker(otherDisk.path() + QStringLiteral("/.Trash-%1").arg(::getuid()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (fault == QLatin1String("other-full")) {
        QVERIFY(otherDisk.fill());
    } else if (fault == QLatin1String("mails-unwritable")) {
        QVERIFY2(makeUnwritable(mails), "cannot make the mail folder unwritable");
    }

    QString reason;
    // Starts as File, so the comparison below shows the call itself set Folder.
    TrashRefusal refusal = TrashRefusal::File;
    // Opened after the fault is set up, so in the own-mount row the descriptor refers to the
    // bind-mounted directory.
    const int folderFd = ::open(QFile::encodeName(mails).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(folderFd >= 0);
    const bool moved = SendToRecycleBinAt(folderFd, mails, "x.eml", TrashVerify(), &reason, nullptr,
                                          TrashAboutToMove(), nullptr, &refusal);
    ::close(folderFd);
    QVERIFY(!moved);
    // Folder: the fault would refuse every file of this folder, not just x.eml.
    QCOMPARE(refusal, TrashRefusal::Folder);

    QCOMPARE(readBytes(path), kMail);
    // Only x.eml is left beside it: no partial copy or temporary file.
    QCOMPARE(QDir(mails).entryList(QDir::Files | QDir::Hidden), QStringList{"x.eml"});
    QCOMPARE(QDir(trash + QStringLiteral("/files"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // No .trashinfo on either mount, wherever the trash would have been.
    QCOMPARE(records(disk.path()), QStringList());
    QCOMPARE(records(otherDisk.path()), QStringList());
    QVERIFY2(reason.contains(expectedWords), qPrintable(reason));
    // The system's own English texts never reach the user.
    for (const char* english : {"No space", "Read-only", "cross-device", "not permitted", "denied"})
        QVERIFY2(!reason.contains(QLatin1String(english)), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TestTrashFaults)
#include "tst_trashfaults.moc"
