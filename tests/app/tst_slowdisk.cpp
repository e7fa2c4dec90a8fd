// The window on a folder whose disk answers slowly: while one open or read of a mail waits
// seconds in the file system, Escape ends the scan at once and the window keeps repainting.

#include "app/TForm1.h"
#include "dialogs/SystemSound.h"
#include "settings/SettingsHelpers.h"
#include "support/DialogAnswerer.h"
#include "support/ScratchMount.h"
#include "support/SlowFuse.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// How long the file system holds the request, and how soon the window must answer meanwhile.
constexpr int kDiskWaitMs = 3000;
constexpr qint64 kAnswerMs = 100;

// Times, on one clock, what the window's thread does once Escape was pressed: its first paint and
// the end of the scan (the button reading "Comparer" again).
class WindowWatch : public QObject {
public:
    WindowWatch(QWidget* window, QPushButton* button, const QElapsedTimer& clock)
        : m_window(window), m_button(button), m_clock(clock)
    {
        qApp->installEventFilter(this);
        // Seen only when the window's thread is free to run its timers.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_escapeAt >= 0 && m_button->text() == QStringLiteral("Comparer"))
                markEnded();
        });
        m_poll.start(5);
    }

    void pressedEscapeAt(qint64 at) { m_escapeAt = at; }
    qint64 escapeAt() const { return m_escapeAt; }
    qint64 paintedAt() const { return m_paintedAt; }
    qint64 endedAt() const { return m_endedAt; }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window) {
            ++m_paints;
            if (m_escapeAt >= 0 && m_paintedAt < 0)
                m_paintedAt = m_clock.elapsed();
        }
        return false;
    }

private:
    void markEnded()
    {
        if (m_endedAt < 0)
            m_endedAt = m_clock.elapsed();
    }

    QWidget* m_window;
    QPushButton* m_button;
    const QElapsedTimer& m_clock;
    QTimer m_poll;
    std::atomic<qint64> m_escapeAt{-1};
    qint64 m_paintedAt = -1;
    qint64 m_endedAt = -1;
    int m_paints = 0;
};

} // namespace

class TestSlowDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void escapeWhileTheDiskWaits_data();
    void escapeWhileTheDiskWaits();
};

void TestSlowDisk::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    SetSoundRecorder([](unsigned) {});
}

void TestSlowDisk::escapeWhileTheDiskWaits_data()
{
    // The first open or read of the mail is its fingerprint's, the second one its pass's.
    QTest::addColumn<bool>("atOpen");
    QTest::addColumn<int>("nth");
    QTest::newRow("the open for the fingerprint waits") << true << 1;
    QTest::newRow("a read for the fingerprint waits") << false << 1;
    QTest::newRow("the open for the comparison waits") << true << 2;
    QTest::newRow("a read for the comparison waits") << false << 2;
}

void TestSlowDisk::escapeWhileTheDiskWaits()
{
    QFETCH(bool, atOpen);
    QFETCH(int, nth);

    TempFolder base;
    ScratchMount scratch(base.filePath(QStringLiteral("scratch")), 8192);
    if (!scratch.isMounted())
        QSKIP(qPrintable(QStringLiteral("needs the right to mount in a namespace of its own "
                                        "(root): %1")
                             .arg(scratch.error())));
    const QString source = scratch.path() + QStringLiteral("/mails");
    const QString view = scratch.path() + QStringLiteral("/view");
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QDir().mkpath(view));
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(source + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    // The slow mail has a duplicate, so the scan reads it whatever its order of work.
    QVERIFY(write(QStringLiteral("a.eml"), "Subject: un\r\n\r\nBonjour.\r\n"));
    QVERIFY(write(QStringLiteral("b.eml"), "Subject: deux\r\n\r\nAu revoir.\r\n"));
    QVERIFY(write(QStringLiteral("c.eml"), "Subject: lent\r\n\r\nLe disque dort.\r\n"));
    QVERIFY(write(QStringLiteral("c2.eml"), "Subject: lent\r\n\r\nLe disque dort.\r\n"));
    QVERIFY(write(QStringLiteral("d.eml"), "Subject: quatre\r\n\r\nEncore.\r\n"));

    SlowFuse fuse(source, view, QStringLiteral("c.eml"),
                  atOpen ? SlowFuse::Step::Open : SlowFuse::Step::Read, nth, kDiskWaitMs);
    if (!fuse.isMounted())
        QSKIP(qPrintable(QStringLiteral("FUSE cannot be used here: %1").arg(fuse.error())));

    TempFolder home;
    TempFolder dataHome;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    SetExecutablePathForTesting(home.filePath(QStringLiteral("twindrop")));
    auto restore = qScopeGuard([&] {
        SetExecutablePathForTesting(QString());
        qputenv("XDG_DATA_HOME", oldDataHome);
    });
    IniWriteString(QStringLiteral("OPTIONS"), QStringLiteral("DOSSIER"), view);
    IniWriteString(QStringLiteral("OPTIONS"), QStringLiteral("AUTO"), QStringLiteral("1"));

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* button = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    QVERIFY(button);

    QElapsedTimer clock;
    clock.start();
    WindowWatch watch(&form, button, clock);
    // The platform repaints the window when asked, so a missing paint later is the window's.
    const int paintsBefore = watch.paints();
    form.update();
    QTRY_VERIFY_WITH_TIMEOUT(watch.paints() > paintsBefore, 5000);

    DialogAnswerer answers;
    answers.press(Qt::Key_Return); // "Comparer 5 fichiers ?"
    answers.setDefaultKeys({Qt::Key_Return}, 1);

    // The user, from outside the window's thread: as soon as the disk holds the mail, Escape,
    // and something of the window to repaint.
    std::atomic<qint64> answeredAt{-1};
    std::atomic<bool> giveUp{false};
    fuse.arm();
    std::thread user([&] {
        while (!fuse.waitUntilBlocking(50)) {
            if (giveUp)
                return;
        }
        watch.pressedEscapeAt(clock.elapsed());
        QMetaObject::invokeMethod(
            &form, [&form] { form.update(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &form,
            [&form] {
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused ? focused : &form, Qt::Key_Escape);
            },
            Qt::QueuedConnection);
        if (fuse.waitUntilAnswered(kDiskWaitMs + 20000))
            answeredAt = clock.elapsed();
    });
    auto joinUser = qScopeGuard([&] {
        giveUp = true;
        user.join();
    });
    auto summaryShown = [&] {
        const QStringList texts = answers.texts();
        return texts.size() >= 2 && texts.last().contains(QStringLiteral(" fichiers analysés "));
    };

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(watch.escapeAt() >= 0 || summaryShown(), 20000);
    if (watch.escapeAt() < 0) {
        if (nth > 1)
            QSKIP("this scan opens and reads each mail once: there is no second request to hold "
                  "up");
        QFAIL("the scan ended without opening or reading the slow mail");
    }
    QTRY_VERIFY_WITH_TIMEOUT(watch.endedAt() >= 0, kDiskWaitMs + 20000);

    const qint64 escapeAt = watch.escapeAt();
    const qint64 endedAt = watch.endedAt();
    const qint64 paintedAt = watch.paintedAt();
    const qint64 answered = answeredAt;
    const QByteArray timeline =
        QStringLiteral("Escape at %1 ms, first paint after it at %2 ms, scan ended at %3 ms, "
                       "disk answered at %4 ms")
            .arg(escapeAt)
            .arg(paintedAt)
            .arg(endedAt)
            .arg(answered)
            .toUtf8();
    qInfo("%s", timeline.constData());
    QStringList faults;
    if (paintedAt < 0 || paintedAt - escapeAt > kAnswerMs ||
        (answered >= 0 && paintedAt > answered))
        faults << QStringLiteral("the window did not repaint within %1 ms while the disk held the "
                                 "mail")
                      .arg(kAnswerMs);
    if (endedAt - escapeAt > kAnswerMs)
        faults << QStringLiteral("Escape did not end the scan within %1 ms").arg(kAnswerMs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; ")) + QStringLiteral(" (") +
                                          QString::fromUtf8(timeline) + QStringLiteral(")")));

    // The scan ends as any stopped scan does: the button idle, then a summary.
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("Comparer"), kDiskWaitMs + 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(summaryShown(),
                              qPrintable(answers.texts().join(QStringLiteral(" | "))),
                              kDiskWaitMs + 20000);
    QCOMPARE(answers.texts().first(), QStringLiteral("Comparer 5 fichiers ?"));
}

QTEST_MAIN(TestSlowDisk)
#include "tst_slowdisk.moc"
