/*
 * Tests the error-report path: the full-stop rule of ErrorReportText, the dialog ShowErrorReport
 * opens, the text ReportException gives for each kind of exception, and exceptions leaving timer
 * or button handlers being reported while the event loop keeps running. Each test queues its
 * answers on a DialogAnswerer before the blocking call that opens a modal dialog. It then checks
 * the texts, captions, buttons and results that the answerer recorded. main builds the application
 * object before any test runs.
 */
#include "app/TwindropApplication.h"
#include "base/AppTitle.h"
#include "base/Errors.h"
#include "dialogs/ErrorReport.h"
#include "dialogs/TMessageForm.h"
#include "dialogs/TMessageLabel.h"
#include "support/DialogAnswerer.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {

// Kinds of exception throwError raises; carried through test data as int because the data columns
// are int.
enum Thrown { OwnError, StandardError, OutOfMemory, Other };
enum Where { Timer, Click };

// Raises, by kind, a project error, a std::runtime_error, std::bad_alloc or a bare int; the int
// has no known exception type, so its report must fall back to "Erreur inconnue.".
void throwError(int thrown)
{
    switch (Thrown(thrown)) {
    case OwnError:
        throw base::EFOpenError(QStringLiteral("Impossible d'ouvrir le fichier « a.eml »"));
    case StandardError:
        throw std::runtime_error("échec");
    case OutOfMemory:
        throw std::bad_alloc();
    case Other:
        throw 42;
    }
}

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT
private slots:
    // Standard-paths test mode sends writable locations to test directories, so dialogs that store
    // anything leave the user's own files alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows give the rule: a full stop is added after a letter, accented letter, digit or "?",
    // and not after ".", "!", ")" or ","; an empty message stays empty.
    void fullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Fichier introuvable"
                                << "Fichier introuvable.";
        QTest::newRow("full stop") << "Fichier introuvable."
                                   << "Fichier introuvable.";
        QTest::newRow("exclamation mark, before the dot") << "Erreur !"
                                                          << "Erreur !";
        QTest::newRow("closing parenthesis, before the dot") << "Erreur (5)"
                                                             << "Erreur (5)";
        QTest::newRow("question mark, after the dot") << "Erreur ?"
                                                      << "Erreur ?.";
        QTest::newRow("digit, after the dot") << "Erreur E/S 21"
                                              << "Erreur E/S 21.";
        QTest::newRow("comma, before the dot") << "a,"
                                               << "a,";
        QTest::newRow("accented letter") << "Accès refusé"
                                         << "Accès refusé.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorReportText(message), shown);
    }

    void reportDialog()
    {
        DialogAnswerer answerer;
        bool errorIcon = false;
        // Runs while the dialog is open; a failing QVERIFY only leaves the lambda, so errorIcon
        // carries the icon result out to the check below.
        answerer.inspect([&](QDialog* dialog) {
            auto* form = qobject_cast<TMessageForm*>(dialog);
            QVERIFY(form);
            QVERIFY(form->iconLabel());
            const QImage expected =
                TMessageForm::kindIcon(mtError, form->devicePixelRatioF()).toImage();
            errorIcon = form->iconLabel()->pixmap().toImage() == expected;
        });
        // Answers are queued before the blocking call; the OK-only dialog takes Escape as OK, so
        // the recorded result is 1.
        answerer.press(Qt::Key_Escape);
        ShowErrorReport(QStringLiteral("Fichier introuvable"));
        QCOMPARE(answerer.texts(), QStringList{"Fichier introuvable."});
        QCOMPARE(answerer.captions(), QStringList{ApplicationTitle()});
        QCOMPARE(answerer.buttons(), QList<QStringList>{{"OK"}});
        QCOMPARE(answerer.results(), QList<int>{1});
        QVERIFY(errorIcon);
    }

    void reportException()
    {
        DialogAnswerer answerer;
        // One Return for each of the two dialogs the two reports open, used in order.
        answerer.press(Qt::Key_Return);
        answerer.press(Qt::Key_Return);
        ReportException(base::EFOpenError(QStringLiteral("Accès refusé")));
        ReportException(std::runtime_error("déjà vu"));
        QCOMPARE(answerer.texts(), (QStringList{"Accès refusé.", "déjà vu."}));
    }

    // A file name is no dialog text: its "&" is neither an accelerator nor doubled in a copy.
    void nameWithAmpersandShownAndCopiedAsItIs()
    {
        DialogAnswerer answerer;
        QString label;
        answerer.inspect([&](QDialog* dialog) {
            label = static_cast<TMessageForm*>(dialog)->messageLabel()->text();
        });
        // Copying is queued before Return, so the text is copied while the dialog is still open.
        answerer.copyText();
        answerer.press(Qt::Key_Return);
        ReportException(
            base::EFOpenError(QStringLiteral("Impossible d'ouvrir le fichier « 3c509&_2.4.19 »")));
        // "&&" is how the dialog's label shows one "&".
        QCOMPARE(label, QStringLiteral("Impossible d'ouvrir le fichier « 3c509&&_2.4.19 »."));
        // The copy keeps a single "&" inside the CRLF framing of the copied-text format, while the
        // label text doubles it.
        QCOMPARE(answerer.copiedTexts().size(), 1);
        QVERIFY2(answerer.copiedTexts()[0].contains(
                     QStringLiteral("\r\nImpossible d'ouvrir le fichier « 3c509&_2.4.19 ».\r\n")),
                 qPrintable(answerer.copiedTexts()[0]));
    }

    // An exception leaving an event handler is reported and the program goes on.
    void handlerExceptions_data()
    {
        // The text column is the expected report: bad_alloc gives "Mémoire insuffisante." and the
        // bare int gives "Erreur inconnue.".
        QTest::addColumn<int>("thrown");
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("text");
        const QString own = QStringLiteral("Impossible d'ouvrir le fichier « a.eml ».");
        QTest::newRow("own error from a timer") << int(OwnError) << int(Timer) << own;
        QTest::newRow("standard error from a timer")
            << int(StandardError) << int(Timer) << "échec.";
        QTest::newRow("out of memory from a timer")
            << int(OutOfMemory) << int(Timer) << "Mémoire insuffisante.";
        QTest::newRow("other from a timer") << int(Other) << int(Timer) << "Erreur inconnue.";
        QTest::newRow("own error from a click") << int(OwnError) << int(Click) << own;
        QTest::newRow("standard error from a click")
            << int(StandardError) << int(Click) << "échec.";
    }
    void handlerExceptions()
    {
        QFETCH(int, thrown);
        QFETCH(int, where);
        QFETCH(QString, text);

        DialogAnswerer answerer;
        // Return answers the report dialog that the thrown exception opens.
        answerer.press(Qt::Key_Return);
        bool after = false;
        if (Where(where) == Timer) {
            // Both zero-time timers fire in order; the second sets after only if the loop went on
            // after the first threw.
            QTimer::singleShot(0, [thrown] { throwError(thrown); });
            QTimer::singleShot(0, [&] { after = true; });
            // QTRY_VERIFY spins the event loop until after is true or the timeout ends.
            QTRY_VERIFY(after);
        } else {
            QPushButton button(QStringLiteral("Go"));
            // Two slots on clicked: the first throws, so the second does not run in that delivery.
            connect(&button, &QPushButton::clicked, [thrown] { throwError(thrown); });
            connect(&button, &QPushButton::clicked, [&] { after = true; });
            button.show();
            QVERIFY(QTest::qWaitForWindowExposed(&button));
            QTest::mouseClick(&button, Qt::LeftButton);
            // The first handler's exception ends that delivery; the button still works after.
            QTRY_COMPARE(answerer.pending(), 0);
            // The button must not stay pressed after its click handler threw.
            QVERIFY(!button.isDown());
            after = false;
            // Only the flag slot is left, to show that a second click still emits clicked.
            disconnect(&button, nullptr, nullptr, nullptr);
            connect(&button, &QPushButton::clicked, [&] { after = true; });
            QTest::mouseClick(&button, Qt::LeftButton);
            // mouseClick delivers at once, so the flag can be checked without waiting.
            QVERIFY(after);
        }
        // In the timer case the report dialog may still be open here, so this waits until the
        // answerer has used its Return.
        QTRY_COMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.texts(), QStringList{text});
        QCOMPARE(answerer.captions(), QStringList{ApplicationTitle()});
    }
};

int main(int argc, char** argv)
{
    // The project's application object is built before qExec, so the tests run with its setup.
    TwindropApplication app(argc, argv);
    TestErrorReport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errorreport.moc"
