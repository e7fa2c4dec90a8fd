/*
 * Qt Test cases for TMemo. Each case checks the raw text that text() holds against what the pane
 * shows through document(): CR LF line breaks show as LF, NUL shows as U+2400, and an undecodable
 * trailing byte shows as U+FFFD. The cases cover loading from files, refusing files that fail or
 * exceed the capacity, soft wrapping, key presses and clearing. Every case builds its own TMemo
 * and, when it needs files, its own TempFolder.
 */
#include "base/Errors.h"
#include "support/TempFolder.h"
#include "widgets/TMemo.h"

#include <QStandardPaths>
#include <QTextDocument>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Picks how failedLoadKeepsText makes the load fail: nothing at the path, a FIFO at the path, or a
// 9-byte file with the capacity set to 8.
enum class Failure { MissingFile, Fifo, BeyondCapacity };

// Each character of keys is one key press: '\n' Return, '\b' Backspace, '\x7f' Delete.
void press(QWidget* widget, const QString& keys)
{
    // Characters without a mapping are sent one at a time as typed text, so they arrive in the
    // same order as the string.
    for (QChar c : keys) {
        if (c == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else if (c == u'\b')
            QTest::keyClick(widget, Qt::Key_Backspace);
        else if (c == u'\x7f')
            QTest::keyClick(widget, Qt::Key_Delete);
        else
            QTest::keyClicks(widget, QString(c));
    }
}

} // namespace

// Registers Failure as a metatype so it can serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Failure)

class TestTMemo : public QObject {
    Q_OBJECT
private slots:
    // Redirects QStandardPaths locations to test directories for the whole run, before any case
    // starts.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void startsWithOneEmptyLine()
    {
        TMemo memo;
        // A fresh memo holds one empty line, stored as CR LF.
        QCOMPARE(memo.text(), QStringLiteral("\r\n"));
    }

    void loadKeepsNulAndShowsIt()
    {
        TempFolder folder;
        TMemo memo;
        // The explicit length 8 keeps the embedded NUL. text() gains a CR before the LF, giving 9
        // characters, and the pane shows the NUL as U+2400.
        memo.LoadFromFile(folder.write("a.txt", QByteArray("ab\0cd\nef", 8)));
        QCOMPARE(memo.text(), QString::fromLatin1("ab\0cd\r\nef", 9));
        QCOMPARE(memo.document()->toPlainText(), QStringLiteral("ab\u2400cd\nef"));
    }

    void loadKeepsOddByteAndShowsIt()
    {
        TempFolder folder;
        TMemo memo;
        // These are 9 bytes: a UTF-16LE byte-order mark, three two-byte units for a, LF and b, and
        // one lone trailing byte.
        memo.LoadFromFile(folder.write("a.txt", QByteArray("\xFF\xFE"
                                                           "a\0\n\0b\0"
                                                           "C",
                                                           9)));
        // The lone byte stays in text() as CR followed by U+DC43, while the pane shows that pair
        // as the single character U+FFFD.
        QCOMPARE(memo.text(), QStringLiteral("a\r\nb\r") + QChar(char16_t(0xDC43)));
        QCOMPARE(memo.document()->toPlainText(), QStringLiteral("a\nb\uFFFD"));
    }

    void sameTextIsNotHandedAgain()
    {
        TempFolder folder;
        TMemo memo;
        memo.LoadFromFile(folder.write("a.txt", "Objet : essai\r\n\r\nBonjour"));
        // This is the baseline after the first hand-off. Reloading the same file must leave it
        // unchanged.
        const int handed = memo.textSetCount();
        memo.LoadFromFile(folder.filePath("a.txt"));
        // The same text in another line-break convention is the same text once loaded.
        memo.LoadFromFile(folder.write("b.txt", "Objet : essai\n\nBonjour"));
        QCOMPARE(memo.textSetCount(), handed);
        memo.LoadFromFile(folder.write("c.txt", "objet : essai\n\nBonjour"));
        // A single letter in a different case is new text, so exactly one more hand-off is
        // counted.
        QCOMPARE(memo.textSetCount(), handed + 1);
    }

    void failedLoadKeepsText_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("message");
        // The test fills the %1 placeholder with the file's path. The capacity message has no
        // placeholder.
        QTest::newRow("missing file") << Failure::MissingFile
                                      << "Impossible d'ouvrir le fichier \"%1\". Le fichier ou le "
                                         "dossier n'existe pas.";
        QTest::newRow("FIFO") << Failure::Fifo
                              << "Impossible d'ouvrir le fichier \"%1\". Ce n'est pas un fichier "
                                 "ordinaire.";
        QTest::newRow("beyond capacity")
            << Failure::BeyondCapacity << "Le texte dépasse la capacité du mémo";
    }

    void failedLoadKeepsText()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, message);
        TempFolder folder;
        TMemo memo;
        // This known text must survive each failed load untouched.
        memo.setText(QStringLiteral("avant\r\n"));
        const int handed = memo.textSetCount();
        QString path = folder.filePath("x.txt");
        if (failure == Failure::Fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (failure == Failure::BeyondCapacity) {
            memo.setCapacity(8);
            // Nine characters against a capacity of 8 makes the load refuse the file.
            folder.write("x.txt", "123456789");
        }
        try {
            memo.LoadFromFile(path);
            // Reached only if the load did not throw.
            QFAIL("the load succeeded");
        } catch (const base::EFOpenError& error) {
            // An open error must come only from the missing-file or FIFO rows, and its message
            // names the path.
            QVERIFY(failure != Failure::BeyondCapacity);
            QCOMPARE(error.message(), message.arg(path));
        } catch (const base::EInvalidOperation& error) {
            QCOMPARE(failure, Failure::BeyondCapacity);
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(memo.text(), QStringLiteral("avant\r\n"));
        QCOMPARE(memo.document()->toPlainText(), QStringLiteral("avant\n"));
        QCOMPARE(memo.textSetCount(), handed);
        // Screen updates must be enabled again after a failed load.
        QVERIFY(memo.updatesEnabled());
    }

    void capacityCountsTextNotBytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("loads");
        // The capacity counts characters of the loaded text: "abc\n" becomes "abc\r\n", 5
        // characters, which equals 5 and loads. "abcd\n" becomes 6 and is refused.
        QTest::newRow("line breaks take it to the capacity") << QByteArray("abc\n") << 5 << true;
        QTest::newRow("line breaks take it past the capacity")
            << QByteArray("abcd\n") << 5 << false;
        QTest::newRow("three-byte characters fit where their bytes would not")
            << QStringLiteral("€€€").toUtf8() << 3 << true;
        QTest::newRow("its size alone shows it is too long") << QByteArray(30, 'x') << 9 << false;
        // The mark, a, then the lone byte b load as "a" plus CR plus the mark, 3 characters
        // against a capacity of 2.
        QTest::newRow("the odd-byte mark takes it past the capacity") << QByteArray("\xFF\xFE"
                                                                                    "a\0b",
                                                                                    5)
                                                                      << 2 << false;
    }

    void capacityCountsTextNotBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, capacity);
        QFETCH(bool, loads);
        TempFolder folder;
        TMemo memo;
        memo.setCapacity(capacity);
        const QString path = folder.write("a.txt", content);
        if (loads) {
            memo.LoadFromFile(path);
            // A successful load must match what LoadTextFile returns for the same path.
            QCOMPARE(memo.text(), LoadTextFile(path));
        } else {
            QVERIFY_THROWS_EXCEPTION(base::EInvalidOperation, memo.LoadFromFile(path));
            // A refused load leaves the initial empty line.
            QCOMPARE(memo.text(), QStringLiteral("\r\n"));
        }
    }

    void sparseFileBeyondCapacityIsRefused()
    {
        TempFolder folder;
        const QString path = folder.write("big.eml", QByteArray());
        // Its size alone shows that its text cannot fit: it is refused without being read.
        if (::truncate(QFile::encodeName(path).constData(), off_t(700) * 1000 * 1000) != 0)
            QSKIP("the temporary folder's file system cannot hold a sparse file of 700 MB");
        TMemo memo;
        QString message;
        // If nothing is thrown, message stays empty and the comparison below fails.
        try {
            memo.LoadFromFile(path);
        } catch (const base::EInvalidOperation& error) {
            message = error.message();
        }
        QCOMPARE(message, QStringLiteral("Le texte dépasse la capacité du mémo"));
        QCOMPARE(memo.text(), QStringLiteral("\r\n"));
    }

    void wrappingAddsNothing()
    {
        TMemo memo;
        // 200 repetitions give one 800-character line, far wider than 120 pixels, so the pane must
        // wrap it.
        const QString line = QStringLiteral("mot ").repeated(200);
        memo.setText(line + QStringLiteral("\r\nfin"));
        memo.resize(120, 300);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        // Confirms that wrapping really happened before checking that it added no line breaks to
        // text().
        QVERIFY(memo.document()->documentLayout()->documentSize().height() > 3);
        QCOMPARE(memo.text(), line + QStringLiteral("\r\nfin"));
    }

    void userEdits_data()
    {
        QTest::addColumn<QString>("initial");
        // Positions count characters of the pane's text, where CR LF is one break. In "ab\r\ncd",
        // position 5 is the end, 3 is after the break and 2 is before it.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typing at the end") << "ab\r\ncd" << 5 << "x"
                                           << "ab\r\ncdx";
        QTest::newRow("Return gives CR LF") << "ab\r\ncd" << 5 << "\ny"
                                            << "ab\r\ncd\r\ny";
        QTest::newRow("Backspace removes a whole CR LF") << "ab\r\ncd" << 3 << "\b"
                                                         << "abcd";
        QTest::newRow("Delete removes a whole CR LF") << "ab\r\ncd" << 2 << "\x7f"
                                                      << "abcd";
        QTest::newRow("typing beside a NUL keeps it")
            << QString::fromLatin1("a\0b", 3) << 1 << "Z" << QString::fromLatin1("aZ\0b", 4);
        QTest::newRow("deleting a NUL removes it") << QString::fromLatin1("a\0b", 3) << 1 << "\x7f"
                                                   << "ab";
        // A lone LF in text() must stay a lone LF, not be turned into CR LF.
        QTest::newRow("typing after a lone LF keeps it") << "a\nb" << 3 << "c"
                                                         << "a\nbc";
        // The pane shows this CR and mark pair as one U+FFFD, so in "a" plus the pair, position 1
        // is before the sign and 2 is after it.
        const QString oddByte = QStringLiteral("\r") + QChar(char16_t(0xDC43));
        QTest::newRow("typing after the odd-byte sign keeps its mark") << "a" + oddByte << 2 << "x"
                                                                       << "a" + oddByte + "x";
        QTest::newRow("typing before the odd-byte sign keeps its mark") << "a" + oddByte << 1 << "x"
                                                                        << "ax" + oddByte;
        QTest::newRow("deleting the odd-byte sign removes its mark") << "a" + oddByte << 1 << "\x7f"
                                                                     << "a";
        // The insertion must land at position 2, even though the same letter appears elsewhere in
        // the text.
        QTest::newRow("typing a repeated letter") << "aaa\r\naaa" << 2 << "a"
                                                  << "aaaa\r\naaa";
    }

    void userEdits()
    {
        QFETCH(QString, initial);
        QFETCH(int, position);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        TMemo memo;
        memo.setText(initial);
        // textCursor() returns a copy, so the moved cursor has to be set back on the memo.
        QTextCursor cursor = memo.textCursor();
        cursor.setPosition(position);
        memo.setTextCursor(cursor);
        press(&memo, keys);
        QCOMPARE(memo.text(), expected);
    }

    void clearTextEmptiesThePane()
    {
        TMemo memo;
        // Unlike a fresh memo's single CR LF, a cleared memo holds no text at all.
        memo.clearText();
        QCOMPARE(memo.text(), QString());
        QCOMPARE(memo.document()->toPlainText(), QString());
    }
};

// Creates the application and runs every private slot. The moc include is needed because the
// QObject class is declared in this .cpp file.
QTEST_MAIN(TestTMemo)
#include "tst_tmemo.moc"
