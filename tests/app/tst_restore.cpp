// "Restaurer la dernière analyse", driven as the user drives it: a scan by its button, the item of
// the menu "Fichier", the dialogs answered by keys; what is checked is the files.
#include "ScanFixture.h"

#include "dialogs/SystemSound.h"
#include "shell/MoveJournal.h"
#include "support/OtherUser.h"
#include "widgets/TJvFileListBox.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// kMail is written twice, making a1 and a3 duplicates; kOther keeps a2 unique.
const QByteArray kMail = "From: a\r\nSubject: same\r\n\r\nbody\r\n";
const QByteArray kOther = "From: b\r\nSubject: other\r\n\r\nanother body\r\n";
// The & marks the mnemonic; menu texts are compared with it included.
const QString kRestore = QStringLiteral("&Restaurer la dernière analyse");

// Finds the top-level menu by its exact text. Returns nullptr when absent so callers can QVERIFY
// it.
QMenu* fileMenu(TForm1& form)
{
    for (QAction* a : form.menuBar()->actions()) {
        if (a->text() == QStringLiteral("Fichier"))
            return a->menu();
    }
    return nullptr;
}

// Finds the first action whose text equals kRestore, or returns nullptr.
QAction* restoreItem(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == kRestore)
            return a;
    }
    return nullptr;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A missing file reads as (missing), so comparisons fail with a readable value rather than an
    // empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The restore confirmation: group 1 is the number of files offered. The scan's date and time are
// matched only by shape, since they change on every run.
const QRegularExpression
    kQuestion(QStringLiteral("^Restaurer (\\d+) fichiers placés dans la corbeille par l'analyse du "
                             "\\d\\d/\\d\\d/\\d{4} à \\d\\d:\\d\\d:\\d\\d \\?$"));

} // namespace

class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void itemAtTheEndOfFileMenuAndInTheDuplicatesMenu();
    void scanThenRestore_data();
    void scanThenRestore();
    void answerNoChangesNothing();
    void whatCannotComeBackIsTold();
    void anotherTextWithTheSameStampsStays();
    void aMoveNeverMadeIsNotCounted();
    void notWhileAScanRuns();
    void nothingToRestore();
    void journalAnotherUserOwnsIsNotFollowedAndTold_data();
    void journalAnotherUserOwnsIsNotFollowedAndTold();

private:
    // Three mails, a1 and a3 alike, scanned in automatic mode: a1 goes to the trash.
    void scanMovingA1(ScanFixture& fx);
    // Triggers the item directly rather than opening the menu. Any dialog it opens is answered
    // from keys queued in fx.answers beforehand.
    void restoreFromMenu(TForm1& form);

    // A new folder per test, exported as XDG_STATE_HOME in init(), so anything written under the
    // state location starts empty.
    std::unique_ptr<QTemporaryDir> m_state;
};

void TestRestore::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Installs a sound recorder that ignores every value it receives.
    SetSoundRecorder([](unsigned) {});
}

void TestRestore::init()
{
    m_state = std::make_unique<QTemporaryDir>();
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
}

void TestRestore::cleanup()
{
    // Unset after each test; the folder itself goes when the next init() replaces m_state.
    qunsetenv("XDG_STATE_HOME");
}

void TestRestore::scanMovingA1(ScanFixture& fx)
{
    fx.write("a1.txt", kMail);
    fx.write("a2.txt", kOther);
    fx.write("a3.txt", kMail);
    // With AUTO=1, each duplicate goes to the trash without asking, so the only dialogs are the
    // opening question and the summary.
    fx.setOption("AUTO", "1");
    fx.start();
    fx.answers.press(Qt::Key_Return); // Comparer 3 fichiers ?
    fx.answers.press(Qt::Key_Return); // summary
    // After the scan, a1 alone is in the trash and every queued key has been used.
    fx.scan();
    QCOMPARE(fx.filesInTrash(), QStringList{"a1.txt"});
    QCOMPARE(fx.answers.pending(), 0);
}

void TestRestore::restoreFromMenu(TForm1& form)
{
    QMenu* menu = fileMenu(form);
    QVERIFY(menu);
    QAction* item = restoreItem(menu);
    QVERIFY(item);
    item->trigger();
}

void TestRestore::itemAtTheEndOfFileMenuAndInTheDuplicatesMenu()
{
    ScanFixture fx;
    TForm1& form = fx.start();
    QMenu* menu = fileMenu(form);
    QVERIFY(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The restore item sits after a separator, at the end of Fichier, just before Quitter.
    QCOMPARE(texts, (QStringList{"COMPARER", "-", kRestore, "&Quitter"}));
    // The same item is also offered in PopupMenu2.
    QVERIFY(restoreItem(form.findChild<QMenu*>(QStringLiteral("PopupMenu2"))));
}

void TestRestore::scanThenRestore_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("in the same window") << false;
    QTest::newRow("after a restart, from the journal") << true;
}

void TestRestore::scanThenRestore()
{
    QFETCH(bool, restart);
    ScanFixture fx;
    scanMovingA1(fx);
    // A second start gives a new window with no memory of the scan, so the restore must rely on
    // what is on disk.
    if (restart)
        fx.start();

    // O answers Oui to the question; Return then closes the summary.
    fx.answers.press(Qt::Key_O);      // Oui
    fx.answers.press(Qt::Key_Return); // summary
    restoreFromMenu(fx.form());
    QCOMPARE(fx.answers.pending(), 0);
    const QStringList texts = fx.answers.texts();
    QCOMPARE(texts.size(), 4); // the scan's question and summary, then the restore's
    // texts[2] is the restore's question, and it offers exactly one file.
    const QRegularExpressionMatch question = kQuestion.match(texts[2]);
    QVERIFY2(question.hasMatch(), qPrintable(texts[2]));
    QCOMPARE(question.captured(1), QStringLiteral("1"));
    // The question is titled Confirmer and the final summary Informations.
    QCOMPARE(fx.answers.captions()[2], QStringLiteral("Confirmer"));
    QCOMPARE(texts.last(), QStringLiteral("1 fichiers restaurés."));
    QCOMPARE(fx.answers.captions().last(), QStringLiteral("Informations"));

    QCOMPARE(fx.filesInFolder(), (QStringList{"a1.txt", "a2.txt", "a3.txt"}));
    QCOMPARE(readBytes(fx.folder() + "/a1.txt"), kMail);
    QCOMPARE(fx.filesInTrash(), QStringList());
    // The trash info record is gone too, not only the file.
    QCOMPARE(QDir(fx.dataHome() + "/Trash/info").entryList(QDir::Files), QStringList());
    // The main list is refreshed to show all three files again.
    QCOMPARE(fx.form().JvFileListBox1()->itemCount(), 3);
    // Back in the folder, a1 is no longer listed among the duplicates the scan handled.
    QCOMPARE(fx.duplicatesListed(), QStringList());

    // Once more: nothing more comes back, and the user is told so.
    fx.answers.press(Qt::Key_Return);
    // Only Return is queued: the second restore shows one message and no question.
    restoreFromMenu(fx.form());
    QVERIFY(fx.answers.texts().last().startsWith(
        QStringLiteral("Les fichiers placés dans la corbeille par l'analyse du ")));
    QVERIFY(fx.answers.texts().last().endsWith(
        QStringLiteral(" ont déjà été restaurés : il n'y a plus rien à restaurer.")));
    QCOMPARE(fx.filesInFolder(), (QStringList{"a1.txt", "a2.txt", "a3.txt"}));
}

void TestRestore::answerNoChangesNothing()
{
    ScanFixture fx;
    scanMovingA1(fx);
    // N refuses at the question, so no summary follows and a single queued key is enough.
    fx.answers.press(Qt::Key_N);
    restoreFromMenu(fx.form());
    QCOMPARE(fx.answers.pending(), 0);
    QVERIFY(kQuestion.match(fx.answers.texts().last()).hasMatch());
    QCOMPARE(fx.filesInTrash(), QStringList{"a1.txt"});
    QCOMPARE(fx.filesInFolder(), (QStringList{"a2.txt", "a3.txt"}));
}

void TestRestore::whatCannotComeBackIsTold()
{
    ScanFixture fx;
    fx.write("a1.txt", kMail);
    fx.write("a2.txt", kMail);
    fx.write("a3.txt", kMail);
    fx.setOption("AUTO", "1");
    fx.start();
    fx.answers.press(Qt::Key_Return);
    fx.answers.press(Qt::Key_Return);
    fx.scan();
    // All three files are alike: a1 and a2 go, a3 stays.
    QCOMPARE(fx.filesInTrash(), (QStringList{"a1.txt", "a2.txt"}));
    // A new file now holds a1's name in the folder, so a1 cannot be put back.
    fx.write("a1.txt", "a new a1");

    fx.answers.press(Qt::Key_Return); // Oui is the default
    fx.answers.press(Qt::Key_Return);
    restoreFromMenu(fx.form());
    QCOMPARE(fx.answers.pending(), 0);
    // Both moved files are offered, but only a2 comes back.
    QCOMPARE(kQuestion.match(fx.answers.texts()[2]).captured(1), QStringLiteral("2"));
    QCOMPARE(fx.answers.texts().last(),
             QStringLiteral("1 fichiers restaurés.\r\n\r\n1 fichiers n'ont pas pu être "
                            "restaurés :\r\n\"%1/a1.txt\" : Un autre fichier porte maintenant son "
                            "nom dans le dossier d'origine.")
                 .arg(fx.folder()));
    QCOMPARE(readBytes(fx.folder() + "/a1.txt"), QByteArray("a new a1"));
    QCOMPARE(readBytes(fx.folder() + "/a2.txt"), kMail);
    // a1 stays in the trash, and the new a1 in the folder is not overwritten.
    QCOMPARE(fx.filesInTrash(), QStringList{"a1.txt"});
}

void TestRestore::anotherTextWithTheSameStampsStays()
{
    ScanFixture fx;
    scanMovingA1(fx);
    // Rewritten in place, its time put back: the same device, inode, size and time, and another
    // text, as when a file system gives a freed inode to a new file of the same size.
    const QByteArray inTrash = QFile::encodeName(fx.trashFolder() + "/a1.txt");
    struct stat before;
    QCOMPARE(::stat(inTrash.constData(), &before), 0);
    // Same length as kMail with one letter changed, so the size matches while the text differs.
    QByteArray impostor = kMail;
    impostor.replace("body", "bodx");
    // Writing in place with pwrite at offset 0 keeps the inode, unlike replacing the file.
    const int fd = ::open(inTrash.constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, impostor.constData(), size_t(impostor.size()), 0),
             ssize_t(impostor.size()));
    ::close(fd);
    // Puts back the access and modification times, which the write changed.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, inTrash.constData(), times, 0), 0);
    struct stat after;
    QCOMPARE(::stat(inTrash.constData(), &after), 0);
    // These checks confirm the stamps really match, so only the content can reveal the change.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    fx.answers.press(Qt::Key_Return);
    fx.answers.press(Qt::Key_Return);
    restoreFromMenu(fx.form());
    QCOMPARE(fx.answers.pending(), 0);
    // Nothing is restored, and the message gives the reason for a1.
    QCOMPARE(fx.answers.texts().last(),
             QStringLiteral("0 fichiers restaurés.\r\n\r\n1 fichiers n'ont pas pu être "
                            "restaurés :\r\n\"%1/a1.txt\" : Son texte a été remplacé par un autre "
                            "depuis qu'il a été placé dans la corbeille.")
                 .arg(fx.folder()));
    QCOMPARE(fx.filesInFolder(), (QStringList{"a2.txt", "a3.txt"}));
    // The altered file is left where it is.
    QCOMPARE(readBytes(fx.trashFolder() + "/a1.txt"), impostor);
}

void TestRestore::aMoveNeverMadeIsNotCounted()
{
    ScanFixture fx;
    scanMovingA1(fx);
    // As a scan killed between its record and the move leaves it: a2 announced, a record for it
    // in the trash, the file still at home, and no end mark.
    const QString path = MoveJournal::journals().last();
    QFile journal(path);
    QVERIFY(journal.open(QIODevice::ReadWrite));
    QByteArray bytes = journal.readAll();
    // A finished scan ends its journal with an ended line; chopping it makes the journal look
    // interrupted.
    QVERIFY(bytes.endsWith(MoveJournal::line({"ended"})));
    bytes.chop(MoveJournal::line({"ended"}).size());
    struct stat folder;
    struct stat file;
    const QByteArray folderPath = QFile::encodeName(fx.folder());
    QCOMPARE(::stat(folderPath.constData(), &folder), 0);
    QCOMPARE(::stat((folderPath + "/a2.txt").constData(), &file), 0);
    const QByteArray trashRoot = QFile::encodeName(fx.dataHome() + "/Trash");
    // A move record for a2, built from its real folder and file stat data, so it describes a file
    // that is still in the folder.
    bytes += MoveJournal::line(
        {"move", "2", folderPath.toBase64(), QByteArray::number(quint64(folder.st_dev)),
         QByteArray::number(quint64(folder.st_ino)), QByteArray("a2.txt").toBase64(),
         trashRoot.toBase64(), QByteArray("a2.txt").toBase64(),
         QByteArray::number(quint64(file.st_dev)), QByteArray::number(quint64(file.st_ino)),
         QByteArray::number(qint64(file.st_size)),
         QByteArray::number(qint64(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec),
         QByteArray("a3.txt").toBase64(), QByteArray()});
    // resize(0) followed by write replaces the whole content through the same handle.
    QVERIFY(journal.resize(0));
    QCOMPARE(journal.write(bytes), bytes.size());
    journal.close();
    // A trash info record for a2, as if it had been moved, although the file never left the
    // folder.
    QFile info(fx.dataHome() + "/Trash/info/a2.txt.trashinfo");
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=" + folderPath + "/a2.txt\nDeletionDate=2026-01-01T00:00:00\n");
    info.close();

    fx.answers.press(Qt::Key_Return);
    fx.answers.press(Qt::Key_Return);
    restoreFromMenu(fx.form());
    QCOMPARE(fx.answers.pending(), 0);
    const QStringList texts = fx.answers.texts();
    // The question counts only a1; the record for a2, whose file never moved, is not counted.
    QCOMPARE(kQuestion.match(texts[2]).captured(1), QStringLiteral("1"));
    QCOMPARE(texts.last(), QStringLiteral("1 fichiers restaurés."));
    QCOMPARE(fx.filesInFolder(), (QStringList{"a1.txt", "a2.txt", "a3.txt"}));
    // Both info records are gone, including a2's.
    QCOMPARE(QDir(fx.dataHome() + "/Trash/info").entryList(QDir::Files), QStringList());
}

void TestRestore::notWhileAScanRuns()
{
    ScanFixture fx;
    fx.write("a1.txt", kMail);
    fx.write("a3.txt", kMail);
    fx.setOption("AUTO", "0");
    TForm1& form = fx.start();
    fx.answers.press(Qt::Key_Return); // Comparer 2 fichiers ?
    // While the duplicate question is open the scan runs: the item is chosen then.
    fx.answers.inspect([&](QDialog*) { restoreFromMenu(form); });
    fx.answers.press(Qt::Key_Return); // the warning
    fx.answers.press(Qt::Key_N);      // keep a1
    fx.answers.press(Qt::Key_N);      // keep a3, found from a1
    fx.answers.press(Qt::Key_Return); // summary
    fx.scan();
    QCOMPARE(fx.answers.pending(), 0);
    // texts[2] is the refusal shown mid-scan, after the opening question and the duplicate
    // question that was open.
    QCOMPARE(fx.answers.texts()[2],
             QStringLiteral("Une analyse est en cours : la restauration n'est possible qu'une "
                            "fois l'analyse terminée."));
    // Both files are kept and nothing was restored.
    QCOMPARE(fx.filesInFolder(), (QStringList{"a1.txt", "a3.txt"}));
}

void TestRestore::nothingToRestore()
{
    ScanFixture fx;
    fx.start();
    fx.answers.press(Qt::Key_Return);
    restoreFromMenu(fx.form());
    // With no scan that trashed anything, there is one message and no question.
    QCOMPARE(fx.answers.texts(),
             QStringList{"Aucune analyse n'a placé de fichiers dans la corbeille : il n'y a rien "
                         "à restaurer."});
}

void TestRestore::journalAnotherUserOwnsIsNotFollowedAndTold_data()
{
    QTest::addColumn<bool>("wholeFolder"); // else a newer journal in the user's folder
    QTest::newRow("the journals' folder is another user's: nothing is restored") << true;
    QTest::newRow("a newer journal is another user's: the user's own is offered, and that told")
        << false;
}

void TestRestore::journalAnotherUserOwnsIsNotFollowedAndTold()
{
    QFETCH(bool, wholeFolder);
    // OtherUser needs a second account to hand files to; without one the test is skipped and the
    // reason given.
    const OtherUser other;
    if (!other.isAvailable())
        QSKIP(qPrintable(other.whyNot()));
    ScanFixture fx;
    scanMovingA1(fx);
    const QString folder = MoveJournal::folder();
    const QStringList journals = MoveJournal::journals();
    // One scan, one journal.
    QCOMPARE(journals.size(), 1);
    const QString theirs = folder + QStringLiteral("/scan-99999999-999999-999-1-000.journal");
    QString refusal;
    if (wholeFolder) {
        // Once the journals folder belongs to the other user, every journal in it is ignored.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), other.uid(), other.gid()), 0);
        refusal = QStringLiteral("Le dossier \"%1\" appartient à un autre utilisateur, il n'est "
                                 "pas utilisé.")
                      .arg(folder);
    } else {
        // A copy of the user's journal under another name in the same folder, handed to the other
        // user.
        QVERIFY(QFile::copy(journals[0], theirs));
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), other.uid(), other.gid()), 0);
        refusal = QStringLiteral("Le fichier \"%1\" appartient à un autre utilisateur, il n'est "
                                 "pas utilisé.")
                      .arg(theirs);
    }
    const QString told = QStringLiteral("Journaux non suivis :\r\n") + refusal;

    // In the folder case there is no question, only a warning closed by Return. Otherwise O
    // confirms and Return closes the summary.
    fx.answers.press(wholeFolder ? Qt::Key_Return : Qt::Key_O);
    if (!wholeFolder)
        fx.answers.press(Qt::Key_Return); // summary
    restoreFromMenu(fx.form());
    QCOMPARE(fx.answers.pending(), 0);
    const QStringList texts = fx.answers.texts();
    if (wholeFolder) {
        // With every journal refused there is nothing to offer: a warning gives the reason, and a1
        // stays in the trash.
        QCOMPARE(texts.last(), QStringLiteral("Aucun journal sûr n'indique de fichiers placés dans "
                                              "la corbeille : rien n'est restauré.\r\n\r\n") +
                                   told);
        QCOMPARE(fx.answers.captions().last(), QStringLiteral("Avertissement"));
        QCOMPARE(fx.filesInTrash(), QStringList{"a1.txt"});
        return;
    }
    QVERIFY2(texts[2].startsWith(told + QStringLiteral("\r\n\r\n")), qPrintable(texts[2]));
    // After the refusal and the two CR LF pairs (four characters), the usual question follows.
    QVERIFY2(kQuestion.match(texts[2].mid(told.size() + 4)).hasMatch(), qPrintable(texts[2]));
    QCOMPARE(texts.last(), QStringLiteral("1 fichiers restaurés."));
    QCOMPARE(fx.filesInFolder(), (QStringList{"a1.txt", "a2.txt", "a3.txt"}));
    // The other user's journal reads as not valid.
    QVERIFY(!MoveJournal::read(theirs).valid);
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
