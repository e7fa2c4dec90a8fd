/*
 * Checks the moves into the trash that SendToRecycleBin and SendToRecycleBinAt make, for the
 * ordinary, refused and raced cases, by setting up real folders and reading the raw bytes left
 * behind. Each test points XDG_DATA_HOME at a fresh temporary folder, so its home trash lies where
 * the test can inspect it. init gives every test an empty working folder, and cleanup requires
 * that folder to stay empty, so a file dropped by a relative-path fallback fails the test.
 * initTestCase runs first and puts the process in a private mount namespace, so tests that need a
 * second file system can mount a tmpfs there. When that namespace is not available they skip, with
 * the reason saved in m_noMount. Small POSIX helpers read names and trash records as bytes,
 * because some names here cannot be decoded.
 */
#include "base/PathRules.h"
#include "shell/RecycleBin.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Every test slot runs between init and cleanup; QtTest feeds each slot ending in _data, row by
// row, to the slot of the same name without that suffix.
class TestRecycleBin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void movesIntoTrashWithRecord_data();
    void movesIntoTrashWithRecord();
    void sameNameTwiceKeepsBoth();
    void refusesAndLeavesFileInPlace_data();
    void refusesAndLeavesFileInPlace();
    void unencodableNameNeverReachesAnotherFile();
    void longNameIsTrashedAndRestored_data();
    void longNameIsTrashedAndRestored();
    void otherFileSystemUsesItsOwnTrash_data();
    void otherFileSystemUsesItsOwnTrash();
    void verifyDecidesWhetherTheFileStays_data();
    void verifyDecidesWhetherTheFileStays();
    void fileReplacedAfterItsCheckComesBack();
    void linkToAFileGoesItself();
    void onlyANameOfTheFolderIsTaken_data();
    void onlyANameOfTheFolderIsTaken();
    void keptTrashChangedBetweenMoves_data();
    void keptTrashChangedBetweenMoves();
    void homeTrashIsClosedToOthers_data();
    void homeTrashIsClosedToOthers();

private:
    // Lists hidden and system names too, leaving out only . and .., so an empty result means the
    // folder holds nothing at all; QDir sorts the list by name.
    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }
    // Restored in cleanup before the temporary working folder is deleted, so the process never
    // stands inside a removed folder.
    QString m_savedCwd;
    // Created in init and deleted in cleanup, once per test function and data row.
    TempFolder* m_cwd = nullptr;
    QString m_noMount; // why no file system can be mounted here, empty when one can
};

namespace {
// Gives the byte form of a path that the POSIX calls take, as built by PathRules, so the tests
// compare raw names and records against the same bytes the code under test uses.
QByteArray local(const QString& path)
{
    return base::PathRules::localPath(path);
}

// Creates the file, writes the bytes and closes it; O_EXCL makes it fail if the name already
// exists rather than overwrite a file left by an earlier step.
bool makeFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    // Success needs the whole buffer written by a single write; close is still called after a
    // short write, so the descriptor is released either way.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// Reads the whole file through the byte path; on a failed open it returns a marker that matches
// none of the texts the tests write, so the comparison shows what went wrong.
QByteArray readFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return QByteArray("<unreadable>");
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    // Stops at end of file, where read returns 0, or on an error (-1); after an error the bytes
    // read so far are returned.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// The Path line of a record, and the record's lines otherwise checked for shape.
QByteArray recordedPath(const QByteArray& infoFile)
{
    // A well-formed record ends with a newline, so splitting gives four pieces, the last one
    // empty; any other count counts as malformed.
    const QList<QByteArray> lines = readFile(infoFile).split('\n');
    if (lines.size() != 4 || lines[0] != "[Trash Info]" || !lines[1].startsWith("Path=") ||
        !lines[2].startsWith("DeletionDate="))
        return QByteArray("<malformed>");
    // mid(5) drops the "Path=" prefix before decoding; for example "Path=/m/a%20b" gives the bytes
    // "/m/a b".
    return QByteArray::fromPercentEncoding(lines[1].mid(5));
}

// The names in a folder, as the bytes they are.
QByteArrayList rawEntries(const QByteArray& folder)
{
    QByteArrayList names;
    // A folder that cannot be opened, for example one that does not exist, yields an empty list,
    // so comparing it with an empty list also passes when the folder is absent.
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    // Sorted bytewise, so that comparisons do not depend on the order readdir returns names in.
    std::sort(names.begin(), names.end());
    return names;
}

// Checks only the byte pattern: for example "\xc3\xa9" passes (0xC3 calls for one continuation
// byte, and 0xA9 has the form 10xxxxxx), while "\xe9\xe9" fails because 0xE9 calls for two
// continuation bytes and the next byte, 0xE9, has the top bits 11.
bool validUtf8(const QByteArray& bytes)
{
    // Every lead byte followed by exactly its count of continuation bytes.
    for (qsizetype i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A lead byte of 0xF8 or more, or a continuation byte met where a lead byte should be,
        // keeps -1 and fails.
        int more = -1;
        if (c < 0x80)
            more = 0;
        else if ((c & 0xE0) == 0xC0)
            more = 1;
        else if ((c & 0xF0) == 0xE0)
            more = 2;
        else if ((c & 0xF8) == 0xF0)
            more = 3;
        // Rejects a sequence that runs past the end: for the one-byte buffer "\xc3", i is 0 and
        // more is 1, and 1 >= 1.
        if (more < 0 || i + more >= bytes.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// Every entry under a folder, as paths relative to it.
QSet<QString> tree(const QString& root)
{
    QSet<QString> paths;
    // QDirIterator follows no symbolic links unless asked to, so a linked folder shows up as a
    // single entry and its contents stay out of the set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.insert(QDir(root).relativeFilePath(it.next()));
    return paths;
}

// A small tmpfs on a fresh folder: a second file system, seen by this test process alone.
class SecondFileSystem {
public:
    // A failed mount leaves mounted() false and errno set by mount, which callers use to skip; the
    // mount point is the member TempFolder.
    explicit SecondFileSystem(const QByteArray& options)
    {
        m_mounted = ::mount("tmpfs", local(m_point.path()).constData(), "tmpfs", 0,
                            options.constData()) == 0;
    }
    // The detach happens in the destructor body, which runs before m_point is destroyed, so the
    // folder is removed from the underlying file system, not from inside the tmpfs.
    ~SecondFileSystem()
    {
        if (m_mounted)
            ::umount2(local(m_point.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_point.path(); }
    // MS_REMOUNT changes the options of the tmpfs that is already mounted; callers pass MS_RDONLY
    // to make it read-only, or a smaller nr_inodes to leave no free inode.
    bool remount(const QByteArray& options, unsigned long flags = 0)
    {
        return ::mount("tmpfs", local(m_point.path()).constData(), "tmpfs", MS_REMOUNT | flags,
                       options.constData()) == 0;
    }

private:
    TempFolder m_point;
    bool m_mounted = false;
};
} // namespace

void TestRecycleBin::initTestCase()
{
    // Makes QStandardPaths use test locations, so the user's own data folders are never touched.
    QStandardPaths::setTestModeEnabled(true);
    m_savedCwd = QDir::currentPath();
    // Mounts made from here on stay inside this process's own mount namespace.
    if (::unshare(CLONE_NEWNS) != 0)
        m_noMount = QStringLiteral("unshare(CLONE_NEWNS): %1").arg(std::strerror(errno));
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        m_noMount = QStringLiteral("making / private: %1").arg(std::strerror(errno));
}

void TestRecycleBin::init()
{
    // An empty working folder shows any fallback that drops files relative to it.
    m_cwd = new TempFolder;
    // Every relative path the code under test might fall back to now resolves into this folder,
    // which cleanup then checks.
    QVERIFY(QDir::setCurrent(m_cwd->path()));
}

void TestRecycleBin::cleanup()
{
    // A non-empty working folder means something was written relative to the working directory,
    // which fails the test.
    QVERIFY(entries(m_cwd->path()).isEmpty());
    QDir::setCurrent(m_savedCwd);
    delete m_cwd;
    m_cwd = nullptr;
    // Unset so that the next test does not inherit a data folder that has already been removed.
    qunsetenv("XDG_DATA_HOME");
}

void TestRecycleBin::movesIntoTrashWithRecord_data()
{
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("name");

    // An empty dataHome makes XDG_DATA_HOME the temporary home itself; "not/yet/there" makes the
    // code create three missing parent folders before the trash.
    QTest::newRow("existing data folder") << QString() << QStringLiteral("mail1.eml");
    QTest::newRow("data folder not created yet")
        << QStringLiteral("not/yet/there") << QStringLiteral("mail1.eml");
    // The name holds a space, accented letters, a percent sign and a hash, all of which must be
    // percent-encoded in the Path line and come back unchanged when decoded.
    QTest::newRow("spaces, accents and percent signs are encoded")
        << QString() << QStringLiteral("Réponse à 100% #2.eml");
}

void TestRecycleBin::movesIntoTrashWithRecord()
{
    QFETCH(QString, dataHome);
    QFETCH(QString, name);

    TempFolder home;
    TempFolder mails;
    // For the second row, XDG_DATA_HOME becomes home/not/yet/there, and the trash goes at
    // home/not/yet/there/Trash.
    const QString xdg = dataHome.isEmpty() ? home.path() : home.filePath(dataHome);
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));
    const QString original = mails.write(name, "From: a\r\n\r\nbody\r\n");

    // Takes away one second because the DeletionDate has whole-second precision and can be earlier
    // than a timestamp that carries milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Starts non-empty, to prove that a successful move clears the reason rather than leaving it
    // as it was.
    QString reason = QStringLiteral("stale");
    QVERIFY(SendToRecycleBin(original, &reason));
    QVERIFY(reason.isEmpty());
    QVERIFY(!QFile::exists(original));

    const QString trash = xdg + QStringLiteral("/Trash");
    QCOMPARE(entries(trash + QStringLiteral("/files")), QStringList{name});
    QCOMPARE(entries(trash + QStringLiteral("/info")), QStringList{name + ".trashinfo"});
    // The trash folder must give neither read nor write access to other users.
    QCOMPARE(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = info.readAll().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QByteArray("[Trash Info]"));
    // The recorded path is the absolute path in local bytes, percent-encoded with "/" left as it
    // is.
    QCOMPARE(lines[1], "Path=" + QFile::encodeName(original).toPercentEncoding("/"));
    QVERIFY(lines[2].startsWith("DeletionDate="));
    const QDateTime deleted =
        QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate);
    QVERIFY(deleted.isValid());
    // Allows one second of slack on each side, for the truncation to whole seconds.
    QVERIFY(deleted >= before && deleted <= QDateTime::currentDateTime().addSecs(1));
    QVERIFY(lines[3].isEmpty());

    // Restoring as a file manager does: the recorded path leads back to the original.
    const QString restored = QFile::decodeName(QByteArray::fromPercentEncoding(lines[1].mid(5)));
    QCOMPARE(restored, original);
    QVERIFY(QFile::rename(trash + QStringLiteral("/files/") + name, restored));
    QFile back(restored);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("From: a\r\n\r\nbody\r\n"));
    // Only the trash, or only the first folder of the created chain, appears in home; nothing else
    // is created beside it.
    QCOMPARE(entries(home.path()), QStringList{dataHome.isEmpty() ? "Trash" : "not"});
}

void TestRecycleBin::sameNameTwiceKeepsBoth()
{
    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString path = mails.write(QStringLiteral("a.eml"), "first");
    QVERIFY(SendToRecycleBin(path));
    // The first file has already gone to the trash, so the same path now holds a new file that
    // gets the same trash name.
    mails.write(QStringLiteral("a.eml"), "second");
    QVERIFY(SendToRecycleBin(path));

    const QString trash = home.filePath(QStringLiteral("Trash"));
    // The second move may not overwrite the first, so it gets the suffix ".2", and the "second"
    // text is in that copy.
    QCOMPARE(entries(trash + "/files"), (QStringList{"a.eml", "a.eml.2"}));
    // Sorted by name, "a.eml.2.trashinfo" comes first because '2' (0x32) sorts before 't' (0x74).
    QCOMPARE(entries(trash + "/info"), (QStringList{"a.eml.2.trashinfo", "a.eml.trashinfo"}));
    QFile second(trash + "/files/a.eml.2");
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("second"));
}

void TestRecycleBin::refusesAndLeavesFileInPlace_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expectedReason");

    // Each row's setup word chooses the object created at x.eml and what blocks the trash; the
    // expected text must match the reason exactly.
    QTest::newRow("missing file") << "missing"
                                  << "Le fichier ou le dossier n'existe pas.";
    QTest::newRow("a folder is not trashed") << "folder"
                                             << "Ce n'est pas un fichier ordinaire.";
    QTest::newRow("a FIFO is not trashed") << "fifo"
                                           << "Ce n'est pas un fichier ordinaire.";
    QTest::newRow("a link to a folder is not trashed") << "link-to-folder"
                                                       << "Ce n'est pas un fichier ordinaire.";
    QTest::newRow("a dangling link is not trashed") << "dangling-link"
                                                    << "Ce n'est pas un fichier ordinaire.";
    QTest::newRow("trash blocked by a file")
        << "trash-is-file"
        << "Impossible de créer la corbeille : Un élément du chemin n'est pas un dossier.";
    QTest::newRow("trash files folder blocked by a file")
        << "files-is-file"
        << "Impossible de créer la corbeille : Un élément du chemin n'est pas un dossier.";
    QTest::newRow("folder of the file is read-only") << "read-only"
                                                     << "Accès refusé.";
}

void TestRecycleBin::refusesAndLeavesFileInPlace()
{
    QFETCH(QString, setup);
    QFETCH(QString, expectedReason);

    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QString path = mails.filePath(QStringLiteral("x.eml"));
    // Folders, FIFOs, links to folders and dangling links are each placed under the file's name;
    // the remaining setups, except "missing", put an ordinary file there.
    if (setup == "folder") {
        QVERIFY(QDir(mails.path()).mkdir("x.eml"));
    } else if (setup == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (setup == "link-to-folder") {
        QVERIFY(QFile::link(home.path(), path));
    } else if (setup == "dangling-link") {
        QVERIFY(QFile::link(mails.filePath(QStringLiteral("gone")), path));
    } else if (setup != "missing") {
        mails.write(QStringLiteral("x.eml"), "text");
    }
    // "trash-is-file" makes Trash a regular file and "files-is-file" makes Trash/files one, so
    // creating the trash fails with "not a directory".
    if (setup == "trash-is-file") {
        home.write(QStringLiteral("Trash"), "");
    } else if (setup == "files-is-file") {
        QVERIFY(QDir(home.path()).mkdir("Trash"));
        home.write(QStringLiteral("Trash/files"), "");
    } else if (setup == "read-only") {
        // root ignores folder permissions, so the rename out of the read-only folder would succeed
        // and the row would not test anything.
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the super-user");
        // With read and execute only, the file can be seen but not renamed out of its folder.
        QVERIFY(QFile::setPermissions(mails.path(), QFile::ReadOwner | QFile::ExeOwner));
    }

    // The folder's names are compared before and after, to show that a refusal leaves the file,
    // and everything beside it, where it was.
    const QStringList before = entries(mails.path());
    QString reason;
    QVERIFY(!SendToRecycleBin(path, &reason));
    QCOMPARE(reason, expectedReason);
    QCOMPARE(entries(mails.path()), before);
    const QString info = home.filePath(QStringLiteral("Trash/info"));
    // If an info folder was created, it must contain no record, since a refused move leaves no
    // .trashinfo file behind.
    if (QFileInfo(info).isDir())
        QVERIFY(entries(info).isEmpty());
    // Gives back write access so that TempFolder can delete the folder.
    QFile::setPermissions(mails.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestRecycleBin::unencodableNameNeverReachesAnotherFile()
{
    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    // A lone surrogate has no byte form; whatever its lossy encoding names must stay untouched.
    const QString name = QStringLiteral("a") + QChar(0xD800) + QStringLiteral(".eml");
    const QString path = mails.filePath(name);
    const QByteArray lossy = QFile::encodeName(path);
    // The file is created under the lossy bytes, so that a code path that encoded the name anyway
    // would find a real file and move it.
    const int fd = ::open(lossy.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    QString reason;
    QVERIFY(!SendToRecycleBin(path, &reason));
    QCOMPARE(reason, QStringLiteral("Le nom du fichier ne peut pas être codé."));
    struct stat st;
    // The file named by the lossy bytes must still exist, and no file may be in the trash.
    QCOMPARE(::lstat(lossy.constData(), &st), 0);
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Trash"))) ||
            entries(home.filePath(QStringLiteral("Trash/files"))).isEmpty());
}

void TestRecycleBin::longNameIsTrashedAndRestored_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("extension"); // kept on the name in the trash

    const QByteArray e = "\xc3\xa9"; // "é", two bytes
    // 247 + 4 = 251 bytes; a name in the trash must leave 10 bytes for ".trashinfo" under the
    // usual 255-byte limit, so it has to shrink to 245 bytes at most.
    QTest::newRow("251 ASCII bytes") << QByteArray(247, 'a') + ".eml" << QByteArray(".eml");
    // 123 two-byte letters take 246 bytes, plus "a.eml" makes 251; a cut that lands between the
    // two bytes of a letter would fail the UTF-8 check on the trashed name.
    QTest::newRow("two-byte letters, cut inside one")
        << e.repeated(123) + "a.eml" << QByteArray(".eml");
    // 85 three-byte letters make 255 bytes, with no dot, so no extension can be kept.
    QTest::newRow("255 bytes of three-byte letters, no extension")
        << QByteArray("\xe2\x82\xac").repeated(85) << QByteArray();
    // 200 + 1 + 50 = 251 bytes; the 51-byte ".bbb…" part is too long to keep, and only the
    // requirement to keep the first 200 bytes applies.
    QTest::newRow("long extension is not kept")
        << QByteArray(200, 'a') + '.' + QByteArray(50, 'b') << QByteArray();
    // 0xE9 repeated is not valid UTF-8, so the name is cut as raw bytes and the UTF-8 check on the
    // result is skipped.
    QTest::newRow("not valid UTF-8") << QByteArray(247, '\xe9') + ".eml" << QByteArray(".eml");
}

void TestRecycleBin::longNameIsTrashedAndRestored()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, extension);

    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", local(home.path()));
    const QByteArray path = local(mails.path()) + '/' + name;
    // The QString form given to SendToRecycleBin is decoded by PathRules, so it turns back into
    // exactly these bytes.
    const QString shownPath = base::PathRules::decodeName(path);

    // The same long name twice: both reach the trash under names of their own.
    for (const QByteArray& text : {QByteArray("first"), QByteArray("second")}) {
        // makeFile's O_EXCL also shows that the first move took the name away before the second
        // file is created.
        QVERIFY(makeFile(path, text));
        QString reason = QStringLiteral("stale");
        QVERIFY2(SendToRecycleBin(shownPath, &reason), qPrintable(reason));
        QVERIFY(reason.isEmpty());
        struct stat st;
        // lstat returning -1 shows that the name is gone from the mail folder, even if it was a
        // link.
        QCOMPARE(::lstat(path.constData(), &st), -1);
    }

    const QByteArray trash = local(home.path()) + "/Trash";
    const QByteArrayList inTrash = rawEntries(trash + "/files");
    QCOMPARE(inTrash.size(), 2);
    QByteArrayList records;
    for (const QByteArray& entry : inTrash) {
        // The 10 bytes are for the ".trashinfo" suffix, so the record's own name also fits within
        // 255 bytes.
        QVERIFY2(entry.size() + 10 <= 255, entry.constData());
        // The first 200 bytes of the original name stay at the start of the trashed name whatever
        // cut is made.
        QVERIFY2(entry.startsWith(name.left(200)), entry.constData());
        if (!extension.isEmpty())
            QVERIFY2(entry.endsWith(extension), entry.constData());
        if (validUtf8(name))
            QVERIFY2(validUtf8(entry), entry.toPercentEncoding().constData());
        records << entry + ".trashinfo";
        // The record keeps the full, uncut path, and this is what lets a restore give back the
        // long name.
        QCOMPARE(recordedPath(trash + "/info/" + entry + ".trashinfo"), path);
    }
    std::sort(records.begin(), records.end());
    QCOMPARE(rawEntries(trash + "/info"), records);

    // Restoring as a file manager does gives back the full name, and the text it had.
    QCOMPARE(::rename((trash + "/files/" + inTrash[0]).constData(), path.constData()), 0);
    const QByteArray restored = readFile(path);
    QVERIFY(restored == "first" || restored == "second");
    QCOMPARE(rawEntries(local(mails.path())), QByteArrayList{name});
    // The temporary folders cannot remove names they cannot decode.
    ::unlink(path.constData());
    for (const QByteArray& entry : inTrash) {
        ::unlink((trash + "/files/" + entry).constData());
        ::unlink((trash + "/info/" + entry + ".trashinfo").constData());
    }
}

void TestRecycleBin::otherFileSystemUsesItsOwnTrash_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("throughLink");
    // The trash used, relative to the top of the second file system; empty when refused.
    QTest::addColumn<QString>("trash");
    QTest::addColumn<QString>("expectedReason");

    // Per-user folder names at the top of the second file system: ".Trash-uid" as a folder of its
    // own, or "uid" inside a shared ".Trash".
    const QString uid = QString::number(::getuid());
    const QString own = QStringLiteral(".Trash-") + uid;
    const QString shared = QStringLiteral(".Trash/") + uid;
    QTest::newRow("own trash at the top") << "plain" << false << own << QString();
    QTest::newRow("folder reached through a link: trash at the real top")
        << "plain" << true << own << QString();
    QTest::newRow("home trash unusable: not needed for another file system")
        << "home-unusable" << false << own << QString();
    QTest::newRow("shared sticky .Trash with the user's own folder")
        << "shared" << false << shared << QString();
    QTest::newRow("shared sticky .Trash, user's folder created")
        << "shared-no-uid" << false << shared << QString();
    QTest::newRow("shared .Trash through a link as well")
        << "shared" << true << shared << QString();
    QTest::newRow(".Trash not sticky: own trash")
        << "shared-not-sticky" << false << own << QString();
    QTest::newRow(".Trash is a link: own trash") << "shared-link" << false << own << QString();
    QTest::newRow(".Trash/uid of another user: own trash")
        << "shared-uid-other-owner" << false << own << QString();
    QTest::newRow(".Trash/uid open to others: own trash")
        << "shared-uid-open" << false << own << QString();
    QTest::newRow(".Trash/uid is a link: own trash")
        << "shared-uid-link" << false << own << QString();

    // The top of the mount is known only once the test has mounted it, so "%1" is filled with
    // disk.path() there, giving, for example, "/tmp/x/.Trash-1000".
    const QString top = QStringLiteral("%1/") + own;
    QTest::newRow("own trash of another user: refused")
        << "own-other-owner" << false << QString()
        << QStringLiteral("La corbeille \"%1\" appartient à un autre utilisateur, elle n'est pas "
                          "utilisée.")
               .arg(top);
    QTest::newRow("own trash open to others: refused")
        << "own-open" << false << QString()
        << QStringLiteral("La corbeille \"%1\" est accessible aux autres utilisateurs, elle n'est "
                          "pas utilisée.")
               .arg(top);
    QTest::newRow("own trash is a link: refused")
        << "own-link" << false << QString()
        << QStringLiteral("La corbeille \"%1\" est un lien symbolique, elle n'est pas utilisée.")
               .arg(top);
    // This reason contains no %1, so the test compares it exactly as written.
    QTest::newRow("read-only file system: refused")
        << "read-only" << false << QString()
        << QStringLiteral(
               "Impossible de créer la corbeille : Le système de fichiers est en lecture "
               "seule.");
    // The info folder is named in the reason because creating the record is the step that fails.
    QTest::newRow("no room for the record: refused, naming it")
        << "no-inode" << false << QString()
        << QStringLiteral(
               "Impossible d'écrire dans la corbeille \"%1/info\" : Le disque est plein.")
               .arg(top);
}

void TestRecycleBin::otherFileSystemUsesItsOwnTrash()
{
    QFETCH(QString, setup);
    QFETCH(bool, throughLink);
    QFETCH(QString, trash);
    QFETCH(QString, expectedReason);

    // Without a private mount namespace, a tmpfs mount would be seen outside this process, so the
    // test does not mount.
    if (!m_noMount.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a second file system in a private mount "
                                        "namespace (%1)")
                             .arg(m_noMount)));
    // mode=0755 makes the root of the tmpfs writable by its owner only, like an ordinary top of a
    // file system.
    SecondFileSystem disk("size=1m,mode=0755");
    if (!disk.mounted())
        QSKIP(qPrintable(
            QStringLiteral("mounting a tmpfs is not allowed here (%1)").arg(std::strerror(errno))));

    TempFolder home;
    TempFolder links;
    qputenv("XDG_DATA_HOME", local(home.path()));
    const QString top = disk.path();
    const QString uid = QString::number(::getuid());
    QVERIFY(QDir(top).mkpath(QStringLiteral("sub/mails")));
    const QString original = top + QStringLiteral("/sub/mails/x.eml");
    QVERIFY(makeFile(local(original), "text"));
    QString given = original;
    // The link lives on the home file system and points into the tmpfs; the trash chosen must
    // follow the real location, not the path given.
    if (throughLink) {
        const QString link = links.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(top + QStringLiteral("/sub"), link));
        given = link + QStringLiteral("/mails/x.eml");
    }

    // mkdir's mode is reduced by the umask, and the sticky bit set through mkdir is not portable,
    // so chmod afterwards sets the exact mode asked for.
    const auto makeFolder = [&](const QString& relative, mode_t mode) {
        const QByteArray p = local(top + '/' + relative);
        return ::mkdir(p.constData(), 0700) == 0 && ::chmod(p.constData(), mode) == 0;
    };
    // The link target is a world-writable, sticky folder, so a code path that followed the link
    // would find a folder it could use.
    const auto makeLink = [&](const QString& relative) {
        return makeFolder(QStringLiteral("elsewhere"), 01777) &&
               QFile::link(top + QStringLiteral("/elsewhere"), top + '/' + relative);
    };
    const QString own = QStringLiteral(".Trash-") + uid;
    const QString sharedUid = QStringLiteral(".Trash/") + uid;
    // A home trash that is a regular file shows that a move to another file system does not depend
    // on the home trash.
    if (setup == "home-unusable") {
        home.write(QStringLiteral("Trash"), "");
    } else if (setup == "shared") {
        QVERIFY(makeFolder(".Trash", 01777) && makeFolder(sharedUid, 0700));
    } else if (setup == "shared-no-uid") {
        QVERIFY(makeFolder(".Trash", 01777));
    } else if (setup == "shared-not-sticky") {
        QVERIFY(makeFolder(".Trash", 0777));
    } else if (setup == "shared-link") {
        QVERIFY(makeLink(".Trash"));
    } else if (setup == "shared-uid-other-owner") {
        QVERIFY(makeFolder(".Trash", 01777) && makeFolder(sharedUid, 0700));
        // Adding 4321 to the caller's uid gives an owner that is surely someone other than the
        // caller; chown needs the privilege the mount already required.
        QCOMPARE(::chown(local(top + '/' + sharedUid).constData(), ::getuid() + 4321, -1), 0);
    } else if (setup == "shared-uid-open") {
        QVERIFY(makeFolder(".Trash", 01777) && makeFolder(sharedUid, 0755));
    } else if (setup == "shared-uid-link") {
        QVERIFY(makeFolder(".Trash", 01777) && makeLink(sharedUid));
    } else if (setup == "own-other-owner") {
        QVERIFY(makeFolder(own, 0700));
        QCOMPARE(::chown(local(top + '/' + own).constData(), ::getuid() + 4321, -1), 0);
    } else if (setup == "own-open") {
        QVERIFY(makeFolder(own, 0755));
    } else if (setup == "own-link") {
        QVERIFY(makeLink(own));
    } else if (setup == "read-only") {
        // Remounting read-only after the setup makes creating the trash fail with a read-only file
        // system error.
        QVERIFY(disk.remount("size=1m", MS_RDONLY));
    } else if (setup == "no-inode") {
        // The trash and both of its folders are created first, so the first write that fails is
        // the one that creates the record in info.
        QVERIFY(makeFolder(own, 0700) && makeFolder(own + "/files", 0700) &&
                makeFolder(own + "/info", 0700));
        struct statvfs fs;
        QCOMPARE(::statvfs(local(top).constData(), &fs), 0);
        // Sets the inode limit to the count already in use (f_files minus f_ffree), for example 6
        // of 6, so no new file or folder can be created.
        const QByteArray used = QByteArray::number(qulonglong(fs.f_files - fs.f_ffree));
        if (!disk.remount("nr_inodes=" + used))
            QSKIP("tmpfs cannot be remounted with no inode left");
    }
    // The whole tree is taken before and after the move; the differences show every creation and
    // removal the move made on the second file system.
    const QSet<QString> before = tree(top);

    QString reason;
    const bool moved = SendToRecycleBin(given, &reason);
    const QSet<QString> after = tree(top);
    const QStringList added = QStringList((after - before).values());
    const QStringList removed = QStringList((before - after).values());
    // An empty trash column means the row expects a refusal: the reason must match, and the tree
    // must not change at all.
    if (trash.isEmpty()) {
        QVERIFY(!moved);
        QCOMPARE(reason, expectedReason.contains(QLatin1String("%1")) ? expectedReason.arg(top)
                                                                      : expectedReason);
        QCOMPARE(added, QStringList());
        QCOMPARE(removed, QStringList());
        return;
    }
    QVERIFY2(moved, qPrintable(reason));
    // Only the mail leaves its folder; with the link rows, the path below the top is the same as
    // without a link.
    QCOMPARE(removed, QStringList{QStringLiteral("sub/mails/x.eml")});
    // Nothing lands anywhere but in the trash chosen.
    for (const QString& path : added)
        QVERIFY2(path == trash || path.startsWith(trash + '/'), qPrintable(path));
    QCOMPARE(readFile(local(top + '/' + trash + QStringLiteral("/files/x.eml"))),
             QByteArray("text"));
    // The record of a trash at the top of a file system holds the path relative to that top, not
    // an absolute path.
    QCOMPARE(recordedPath(local(top + '/' + trash + QStringLiteral("/info/x.eml.trashinfo"))),
             QByteArray("sub/mails/x.eml"));
    struct stat st;
    QCOMPARE(::lstat(local(top + '/' + trash).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    // Whichever trash was chosen, it must be a real folder that no one else can enter, and it must
    // belong to the caller.
    QCOMPARE(st.st_mode & 077, mode_t(0));
    QCOMPARE(st.st_uid, ::getuid());
    // The home trash took nothing.
    QVERIFY(!QFileInfo(home.filePath(QStringLiteral("Trash/files/x.eml"))).exists());
}

void TestRecycleBin::verifyDecidesWhetherTheFileStays_data()
{
    QTest::addColumn<bool>("accept");
    // When true, verify writes a new x.eml while the original is in the trash, so putting the
    // original back would overwrite that new file.
    QTest::addColumn<bool>("takeTheName"); // another file takes the name while it is away
    QTest::addColumn<QString>("why");

    QTest::newRow("accepted: it stays in the trash") << true << false << QString();
    QTest::newRow("refused: back under its own name, record removed")
        << false << false << QStringLiteral("Son texte a changé depuis la comparaison.");
    // An empty text from verify still has to turn into a non-empty reason on refusal.
    QTest::newRow("refused without a word: a reason all the same") << false << false << QString();
    QTest::newRow("refused, its name taken meanwhile: nothing overwritten, record kept")
        << false << true << QStringLiteral("Son texte a changé depuis la comparaison.");
}

void TestRecycleBin::verifyDecidesWhetherTheFileStays()
{
    QFETCH(bool, accept);
    QFETCH(bool, takeTheName);
    QFETCH(QString, why);

    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", local(home.path()));
    const QString original = mails.write(QStringLiteral("x.eml"), "compared");
    const QByteArray trash = local(home.path()) + "/Trash";
    // O_PATH gives a descriptor that serves only as the base for the *At calls, and the folder
    // stays reachable by it while its name is unchanged.
    const int folder = ::open(local(mails.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);

    QByteArray seen;
    int calls = 0;
    // Called once the file is in the trash: filesFd is the trash's files folder and trashName is
    // the name there, so openat reads the copy in the trash and not the path the test knows.
    const TrashVerify verify = [&](int filesFd, const QByteArray& trashName, QString* out) {
        ++calls;
        const int fd = ::openat(filesFd, trashName.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A failed read (n equal to -1) is clamped to zero, so seen becomes empty and the
            // comparison with "compared" fails clearly.
            seen = QByteArray(buffer, int(std::max<ssize_t>(n, 0)));
            ::close(fd);
        }
        if (takeTheName)
            mails.write(QStringLiteral("x.eml"), "newcomer");
        *out = why;
        return accept;
    };
    QString reason = QStringLiteral("stale");
    QString trashFolder;
    // The last argument receives the trash folder that was used, whatever verify decided.
    const bool moved =
        SendToRecycleBinAt(folder, mails.path(), "x.eml", verify, &reason, &trashFolder);
    ::close(folder);

    QCOMPARE(calls, 1);
    QCOMPARE(seen, QByteArray("compared")); // the file handed to verify is the one in the trash
    // The folder is reported even when the move is undone, so the caller can say where the file
    // was.
    QCOMPARE(trashFolder, home.filePath(QStringLiteral("Trash")));
    QCOMPARE(moved, accept);
    if (accept) {
        QVERIFY(reason.isEmpty());
        QVERIFY(!QFileInfo::exists(original));
        QCOMPARE(readFile(trash + "/files/x.eml"), QByteArray("compared"));
        QCOMPARE(recordedPath(trash + "/info/x.eml.trashinfo"), local(original));
        return;
    }
    // With the name taken, the newcomer is left in place, and the trashed file keeps both its copy
    // and its record; the reason begins with verify's text followed by a space and names the path
    // in the trash.
    if (takeTheName) {
        QCOMPARE(readFile(local(original)), QByteArray("newcomer"));
        QCOMPARE(readFile(trash + "/files/x.eml"), QByteArray("compared"));
        QCOMPARE(recordedPath(trash + "/info/x.eml.trashinfo"), local(original));
        QVERIFY2(reason.startsWith(why + ' '), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("n'a pas pu être remis à sa place")),
                 qPrintable(reason));
        QVERIFY2(reason.contains(home.filePath(QStringLiteral("Trash/files/x.eml"))),
                 qPrintable(reason));
        return;
    }
    // A plain refusal puts the file back under its own name and leaves both trash folders empty.
    QCOMPARE(readFile(local(original)), QByteArray("compared"));
    QCOMPARE(rawEntries(trash + "/files"), QByteArrayList());
    QCOMPARE(rawEntries(trash + "/info"), QByteArrayList());
    if (why.isEmpty())
        QVERIFY(!reason.isEmpty());
    else
        QCOMPARE(reason, why);
}

void TestRecycleBin::fileReplacedAfterItsCheckComesBack()
{
    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", local(home.path()));
    const QString original = mails.write(QStringLiteral("x.eml"), "checked");
    const QString other = mails.write(QStringLiteral("other.eml"), "another file");
    // Another file takes the name after the name was checked, before the move.
    RecycleBinSeam::trashOpened = [&](const QString&) {
        QCOMPARE(::rename(local(other).constData(), local(original).constData()), 0);
    };
    // Clears the hook at every exit, so later tests do not run this rename.
    const auto unhook = qScopeGuard([] { RecycleBinSeam::trashOpened = nullptr; });

    QString reason;
    QVERIFY(!SendToRecycleBin(original, &reason));
    // The move must notice that the file behind the name changed, leave the new file where it is,
    // and put nothing in the trash.
    QCOMPARE(reason, QStringLiteral("Le fichier a été remplacé pendant son envoi à la corbeille."));
    QCOMPARE(entries(mails.path()), QStringList{"x.eml"});
    QCOMPARE(readFile(local(original)), QByteArray("another file"));
    const QByteArray trash = local(home.path()) + "/Trash";
    QCOMPARE(rawEntries(trash + "/files"), QByteArrayList());
    QCOMPARE(rawEntries(trash + "/info"), QByteArrayList());
}

void TestRecycleBin::linkToAFileGoesItself()
{
    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", local(home.path()));
    const QString target = mails.write(QStringLiteral("target.eml"), "text");
    QVERIFY(QFile::link(target, mails.filePath(QStringLiteral("link.eml"))));

    QString reason;
    QVERIFY2(SendToRecycleBin(mails.filePath(QStringLiteral("link.eml")), &reason),
             qPrintable(reason));
    QCOMPARE(entries(mails.path()), QStringList{"target.eml"});
    const QString inTrash = home.filePath(QStringLiteral("Trash/files/link.eml"));
    // The link itself goes into the trash; its target is absolute, so in the trash it still points
    // to the file, which stays where it was.
    QCOMPARE(QFileInfo(inTrash).symLinkTarget(), target);
    QCOMPARE(readFile(local(target)), QByteArray("text"));
}

void TestRecycleBin::onlyANameOfTheFolderIsTaken_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("a path below the folder") << QByteArray("sub/x.eml");
    QTest::newRow("the folder itself") << QByteArray(".");
    QTest::newRow("its parent") << QByteArray("..");
    // Each of these values is something other than the name of one entry in the folder, and each
    // must be refused with the same reason.
    QTest::newRow("no name") << QByteArray();
}

void TestRecycleBin::onlyANameOfTheFolderIsTaken()
{
    QFETCH(QByteArray, name);

    TempFolder home;
    TempFolder mails;
    qputenv("XDG_DATA_HOME", local(home.path()));
    QVERIFY(QDir(mails.path()).mkdir(QStringLiteral("sub")));
    mails.write(QStringLiteral("sub/x.eml"), "text");
    const int folder = ::open(local(mails.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);

    QString reason;
    // A default-constructed TrashVerify is passed, so no verify callback takes part in these rows.
    const bool moved = SendToRecycleBinAt(folder, mails.path(), name, TrashVerify(), &reason);
    ::close(folder);
    QVERIFY(!moved);
    QCOMPARE(reason, QStringLiteral("Ce n'est pas un fichier ordinaire."));
    QCOMPARE(readFile(local(mails.filePath(QStringLiteral("sub/x.eml")))), QByteArray("text"));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Trash/files"))) ||
            entries(home.filePath(QStringLiteral("Trash/files"))).isEmpty());
}

// A session keeps the trash open from one move to the next; whatever happened to it in between,
// the next file lands where a file manager finds it, or stays where it is.
void TestRecycleBin::keptTrashChangedBetweenMoves_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("secondMoved");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("trash removed by the user") << "removed" << true;
    QTest::newRow("trash renamed away") << "renamed" << true;
    QTest::newRow("files folder swapped for a link") << "linked" << false;
}

void TestRecycleBin::keptTrashChangedBetweenMoves()
{
    QFETCH(QString, change);
    QFETCH(bool, secondMoved);
    TempFolder home;
    TempFolder mails;
    TempFolder elsewhere;
    qputenv("XDG_DATA_HOME", local(home.path()));
    const QByteArray trash = local(home.path()) + "/Trash";
    mails.write(QStringLiteral("first.eml"), "first");
    const QString second = mails.write(QStringLiteral("second.eml"), "second");
    const int folder = ::open(local(mails.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    // The folder descriptor is shared by both moves and is closed at every exit, including a
    // failed check.
    auto closeFolder = qScopeGuard([&] { ::close(folder); });

    // The same session is passed to both moves, so the second move starts from the trash the first
    // one kept open.
    TrashSession session;
    QString reason;
    QVERIFY(SendToRecycleBinAt(folder, mails.path(), "first.eml", TrashVerify(), &reason, nullptr,
                               TrashAboutToMove(), &session));
    if (change == "removed") {
        // After removal or renaming, the second file has to land in a fresh Trash at the usual
        // path, not in the old folder the session still holds open.
        QVERIFY(QDir(QFile::decodeName(trash)).removeRecursively());
    } else if (change == "renamed") {
        QVERIFY(::rename(trash.constData(), (trash + ".old").constData()) == 0);
    } else if (change == "linked") {
        // Swapping the files folder for a link leads outside the trash; the second move must
        // refuse rather than write into elsewhere.
        QVERIFY(::rename((trash + "/files").constData(), (trash + "/files.old").constData()) == 0);
        QVERIFY(::symlink(local(elsewhere.path()).constData(), (trash + "/files").constData()) ==
                0);
    }
    const bool moved = SendToRecycleBinAt(folder, mails.path(), "second.eml", TrashVerify(),
                                          &reason, nullptr, TrashAboutToMove(), &session);
    QCOMPARE(moved, secondMoved);
    // Checked in every row: no file reaches the link target.
    QVERIFY(entries(elsewhere.path()).isEmpty());
    if (secondMoved) {
        QCOMPARE(readFile(trash + "/files/second.eml"), QByteArray("second"));
        QCOMPARE(recordedPath(trash + "/info/second.eml.trashinfo"), local(second));
    } else {
        QVERIFY(!reason.isEmpty());
        QCOMPARE(readFile(local(second)), QByteArray("second"));
        QVERIFY(!QFileInfo::exists(QFile::decodeName(trash + "/info/second.eml.trashinfo")));
    }
}

// A mail of a private folder goes to the home trash: no other user may read it there, whoever
// made the trash and however open it was left.
void TestRecycleBin::homeTrashIsClosedToOthers_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expectedReason"); // empty when moved; %1 is the data folder

    QTest::newRow("an open trash, as mkdir -p leaves it, is closed before the mail goes in")
        << "open" << QString();
    QTest::newRow("open files and info folders of a private trash are closed")
        << "open-inside" << QString();
    QTest::newRow("a trash another user made first takes nothing")
        << "theirs"
        << QStringLiteral("La corbeille \"%1/Trash\" appartient à un autre utilisateur, elle "
                          "n'est pas utilisée.");
    QTest::newRow("a files folder of another user takes nothing")
        << "their-files"
        << QStringLiteral("La corbeille \"%1/Trash/files\" appartient à un autre utilisateur, "
                          "elle n'est pas utilisée.");
    QTest::newRow("an open trash that cannot be closed takes nothing")
        << "read-only"
        << QStringLiteral("La corbeille \"%1/Trash\" est accessible aux autres utilisateurs et "
                          "ne peut pas être fermée, elle n'est pas utilisée : Le système de "
                          "fichiers est en lecture seule.");
}

void TestRecycleBin::homeTrashIsClosedToOthers()
{
    QFETCH(QString, setup);
    QFETCH(QString, expectedReason);

    // OtherUser gives a second identity that the tests use to create a trash as another user and
    // to try to read from the trash.
    const OtherUser other;
    if (!other.isAvailable())
        QSKIP(qPrintable(other.whyNot()));
    TempFolder temp;
    std::unique_ptr<SecondFileSystem> disk;
    QString base = temp.path();
    // Only the read-only row needs a file system that can be remounted read-only; the other rows
    // use a plain temporary folder.
    if (setup == "read-only") {
        if (!m_noMount.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a file system in a private mount "
                                            "namespace (%1)")
                                 .arg(m_noMount)));
        disk = std::make_unique<SecondFileSystem>("size=1m,mode=0755");
        if (!disk->mounted())
            QSKIP("mounting a tmpfs is not allowed here");
        base = disk->path();
    }
    // The way to the data folder is open to everyone; the mail's own folder is not.
    const QString dataHome = base + QStringLiteral("/data");
    const QString mails = base + QStringLiteral("/mails");
    const QString trash = dataHome + QStringLiteral("/Trash");
    const auto makeFolder = [](const QString& path, mode_t mode) {
        const QByteArray p = local(path);
        return ::mkdir(p.constData(), 0700) == 0 && ::chmod(p.constData(), mode) == 0;
    };
    // The base folder and the sticky data folder are open for others to pass through, and the
    // sticky data folder is also open for them to write in, so the trash folders' own modes are
    // what keep the mail private.
    QCOMPARE(::chmod(local(base).constData(), 0755), 0);
    QVERIFY(makeFolder(dataHome, 01777) && makeFolder(mails, 0700));
    const QByteArray mail = local(mails + QStringLiteral("/x.eml"));
    QVERIFY(makeFile(mail, "secret"));
    // The mail itself can be read by anyone; only the 0700 folders around it keep it private.
    QCOMPARE(::chmod(mail.constData(), 0644), 0);
    qputenv("XDG_DATA_HOME", local(dataHome));

    // These trash folders are readable by others, which is what a plain mkdir -p with the usual
    // umask leaves.
    if (setup == "open" || setup == "read-only") {
        QVERIFY(makeFolder(trash, 0755) && makeFolder(trash + "/files", 0755) &&
                makeFolder(trash + "/info", 0755));
    } else if (setup == "open-inside") {
        QVERIFY(makeFolder(trash, 0700) && makeFolder(trash + "/files", 0755) &&
                makeFolder(trash + "/info", 0755));
    } else if (setup == "theirs") {
        const QByteArray theirs = local(trash);
        // run gives no value when it cannot act as the other user; otherwise its value is the
        // lambda's result.
        const auto made = other.run([&] {
            return ::mkdir(theirs.constData(), 0777) == 0 && ::chmod(theirs.constData(), 0777) == 0;
        });
        if (!made)
            QSKIP("cannot act as another user here (setresuid to an unused uid refused)");
        QVERIFY(*made);
    } else if (setup == "their-files") {
        QVERIFY(makeFolder(trash, 0700) && makeFolder(trash + "/files", 0700));
        // A trash that the caller owns, with a files folder that belongs to the other user, must
        // be refused.
        QCOMPARE(::chown(local(trash + "/files").constData(), other.uid(), other.gid()), 0);
    }
    // The remount comes after the setup, so the open trash exists but its mode can no longer be
    // changed.
    if (setup == "read-only")
        QVERIFY(disk->remount("size=1m", MS_RDONLY));

    QString reason;
    const bool moved = SendToRecycleBin(QFile::decodeName(mail), &reason);
    if (!expectedReason.isEmpty()) {
        QVERIFY(!moved);
        QCOMPARE(reason, expectedReason.arg(dataHome));
        QCOMPARE(readFile(mail), QByteArray("secret"));
        // Nothing went into the trash, nor was anything made in it.
        QStringList left = tree(trash).values();
        left.sort();
        // The "theirs" row expects the other user's trash to stay empty; the other rows expect
        // only the files and info folders.
        const QStringList made = setup == "theirs" ? QStringList() : QStringList{"files", "info"};
        QCOMPARE(left, made);
        return;
    }
    QVERIFY2(moved, qPrintable(reason));
    // After a move, the trash and both of its folders have mode exactly 0700, with no sticky,
    // setgid or group and other bits.
    for (const QString& folder : {trash, trash + "/files", trash + "/info"}) {
        struct stat st;
        QCOMPARE(::stat(local(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
    const QByteArray inTrash = local(trash + QStringLiteral("/files/x.eml"));
    QCOMPARE(readFile(inTrash), QByteArray("secret"));
    // The other user tries to open the trashed mail; the 0700 folders must make that fail even
    // though the mail itself is 0644.
    const auto read = other.run([&] {
        const int fd = ::open(inTrash.constData(), O_RDONLY);
        return fd >= 0 && ::close(fd) == 0;
    });
    if (!read)
        QSKIP("cannot act as another user here (setresuid to an unused uid refused)");
    QVERIFY2(!*read, "another user read the mail in the trash");
}

// Builds a test executable without a GUI application object, which runs the slots in declaration
// order.
QTEST_GUILESS_MAIN(TestRecycleBin)
#include "tst_RecycleBin.moc"
