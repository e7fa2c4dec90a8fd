/*
 * Tests the message dialogs: AskConfirm, ShowInfo, ShowNotice and ShowMessageDialog, and the
 * TMessageForm they build. Most tests queue scripted steps on a DialogAnswerer, which acts on each
 * modal dialog as it opens and records its text, caption, buttons and result. Others build a
 * TMessageForm directly and measure its layout. Checks cover results per key and click; button
 * captions, order, width and defaults; icons per kind; wrapping of long text and long words;
 * ampersands; copied text; sounds; placement; modality and window flags. cleanup resets the sound
 * recorder after every test.
 */
#include "base/AppTitle.h"
#include "dialogs/MessageDialogs.h"
#include "dialogs/SystemSound.h"
#include "dialogs/TMessageForm.h"
#include "dialogs/TMessageLabel.h"
#include "support/DialogAnswerer.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QtMath>

namespace {

// The uses of the dialog by the tool.
enum Use { Confirm, Info, Duplicate, Notice, CloseOnly };

// Steps as text: "close", "click:<caption>", a single character typed, or a key ("Return",
// "Esc", "Alt+N", "Shift+Tab").
void queue(DialogAnswerer& answerer, const QStringList& steps)
{
    // Steps are queued in order, and the dialog uses them one after another while it runs.
    for (const QString& step : steps) {
        if (step == QLatin1String("close")) {
            answerer.closeBox();
        } else if (step.startsWith(QLatin1String("click:"))) {
            // mid(6) drops the six characters of "click:", leaving the button caption.
            answerer.click(step.mid(6));
        } else if (step.size() == 1) {
            // A single character is typed as text, so "N" is the letter and not a key named N.
            answerer.type(step[0].toLatin1());
        } else {
            const QKeySequence sequence = QKeySequence::fromString(step);
            // Each key step must parse to exactly one key combination; "Alt+N" is one key with a
            // modifier.
            QVERIFY2(sequence.count() == 1, qPrintable(step));
            answerer.press(sequence[0].key(), sequence[0].keyboardModifiers());
        }
    }
}

// Converts horizontal dialog units to pixels: the average character width is the advance of the 52
// letters divided by 52, and a unit is a quarter of it, rounded by the +2. With an average of 7
// px, 50 units give (350 + 2) / 4 = 88.
int horizontalUnits(int units)
{
    const QFontMetrics fm(QApplication::font());
    const int average = fm.horizontalAdvance(QStringLiteral(
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                        52;
    return (units * average + 2) / 4;
}

// Renders the widget and its children over plain white, so pixel tests do not depend on the window
// background; the image uses logical size.
QImage rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Twelve low bits, one for each button, as the "all twelve" row of buttonOrder expects.
const TMsgDlgButtons kAllButtons = 0xFFF;

} // namespace

class TestMessageDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The recorders in copyText and noSoundOnOpen capture a local list by reference; clearing the
    // recorder after each test stops it from outliving that list.
    void cleanup() { SetSoundRecorder({}); }

    void usesAnswer_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("result");

        // Results used below: 1 OK, 2 Cancel, 6 Yes, 7 No, 8 Close. The close box gives 2 even
        // when there is no Cancel button.
        QTest::newRow("confirm: Enter gives OK") << int(Confirm) << QStringList{"Return"} << 1;
        QTest::newRow("confirm: keypad Enter gives OK")
            << int(Confirm) << QStringList{"Enter"} << 1;
        QTest::newRow("confirm: Escape gives Cancel") << int(Confirm) << QStringList{"Esc"} << 2;
        QTest::newRow("confirm: close box gives 2") << int(Confirm) << QStringList{"close"} << 2;
        QTest::newRow("confirm: click OK") << int(Confirm) << QStringList{"click:OK"} << 1;
        QTest::newRow("confirm: click Annuler")
            << int(Confirm) << QStringList{"click:Annuler"} << 2;
        QTest::newRow("confirm: Tab then Enter presses Annuler")
            << int(Confirm) << QStringList{"Tab", "Return"} << 2;
        QTest::newRow("confirm: Space presses the focused button")
            << int(Confirm) << QStringList{"Right", "Space"} << 2;

        QTest::newRow("info: Enter gives 1") << int(Info) << QStringList{"Return"} << 1;
        // Information's only button is OK, which also serves as the cancel button, so Escape gives
        // 1.
        QTest::newRow("info: Escape gives 1") << int(Info) << QStringList{"Esc"} << 1;
        QTest::newRow("info: close box gives 2") << int(Info) << QStringList{"close"} << 2;

        QTest::newRow("duplicate: Enter gives Yes") << int(Duplicate) << QStringList{"Return"} << 6;
        QTest::newRow("duplicate: Escape gives Cancel")
            << int(Duplicate) << QStringList{"Esc"} << 2;
        QTest::newRow("duplicate: close box gives 2")
            << int(Duplicate) << QStringList{"close"} << 2;
        QTest::newRow("duplicate: n gives No") << int(Duplicate) << QStringList{"n"} << 7;
        QTest::newRow("duplicate: N gives No") << int(Duplicate) << QStringList{"N"} << 7;
        QTest::newRow("duplicate: Alt+N gives No") << int(Duplicate) << QStringList{"Alt+N"} << 7;
        QTest::newRow("duplicate: o gives Yes") << int(Duplicate) << QStringList{"o"} << 6;
        QTest::newRow("duplicate: Alt+O gives Yes") << int(Duplicate) << QStringList{"Alt+O"} << 6;
        // Ctrl+N is not taken as the accelerator of Non, so the following Return still presses the
        // default Oui.
        QTest::newRow("duplicate: Ctrl+N is no accelerator")
            << int(Duplicate) << QStringList{"Ctrl+N", "Return"} << 6;
        QTest::newRow("duplicate: a letter of no button does nothing")
            << int(Duplicate) << QStringList{"x", "Return"} << 6;
        QTest::newRow("duplicate: Right moves to Non")
            << int(Duplicate) << QStringList{"Right", "Return"} << 7;
        QTest::newRow("duplicate: Down moves to Non")
            << int(Duplicate) << QStringList{"Down", "Return"} << 7;
        // Left from the first button wraps around to the last one.
        QTest::newRow("duplicate: Left wraps to Annuler")
            << int(Duplicate) << QStringList{"Left", "Return"} << 2;
        QTest::newRow("duplicate: Shift+Tab wraps to Annuler")
            << int(Duplicate) << QStringList{"Shift+Tab", "Return"} << 2;
        QTest::newRow("duplicate: click Non") << int(Duplicate) << QStringList{"click:Non"} << 7;

        QTest::newRow("notice: Enter gives 1") << int(Notice) << QStringList{"Return"} << 1;
        QTest::newRow("notice: Escape gives 1") << int(Notice) << QStringList{"Esc"} << 1;
        QTest::newRow("notice: close box gives 2") << int(Notice) << QStringList{"close"} << 2;

        // The close-only dialog has no cancel button, so Escape is ignored and m, its accelerator,
        // ends it.
        QTest::newRow("close only: Escape does nothing, m gives 8")
            << int(CloseOnly) << QStringList{"Esc", "m"} << 8;
        QTest::newRow("close only: M gives 8") << int(CloseOnly) << QStringList{"M"} << 8;
        QTest::newRow("close only: Alt+M gives 8") << int(CloseOnly) << QStringList{"Alt+M"} << 8;
        QTest::newRow("close only: Enter presses the focused button")
            << int(CloseOnly) << QStringList{"Return"} << 8;
        QTest::newRow("close only: close box gives 2")
            << int(CloseOnly) << QStringList{"Esc", "close"} << 2;
    }
    void usesAnswer()
    {
        QFETCH(int, use);
        QFETCH(QStringList, steps);
        QFETCH(int, result);

        DialogAnswerer answerer;
        queue(answerer, steps);
        int returned = -1;
        switch (Use(use)) {
        case Confirm:
            returned = AskConfirm(QStringLiteral("Comparer 3 fichiers ?"), mtConfirmation);
            // AskConfirm returns a yes/no value, so result 1 maps to 1 and any other result to 0.
            QCOMPARE(returned, result == 1 ? 1 : 0);
            break;
        case Info:
            ShowInfo(QStringLiteral("Fin"));
            break;
        case Duplicate:
            returned = ShowMessageDialog(QStringLiteral("Supprimer ?"), mtConfirmation,
                                         mbYes | mbNo | mbCancel, 0, -1, -1, QString());
            QCOMPARE(returned, result);
            break;
        case Notice:
            ShowNotice(QStringLiteral("ERREUR"));
            break;
        case CloseOnly:
            returned = ShowMessageDialog(QStringLiteral("Style 'x' non trouvé"), mtError,
                                         buttonBit(mbClose), 0, -1, -1, QString());
            QCOMPARE(returned, result);
            break;
        }
        // No steps left proves that each queued step was used by this dialog.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.results(), QList<int>{result});
    }

    void usesLook_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");

        // Caption follows the kind, and Notice uses the application title. The close-only dialog
        // has no default button, shown as "".
        QTest::newRow("confirm") << int(Confirm) << "Confirmer" << QStringList{"OK", "Annuler"}
                                 << "OK";
        QTest::newRow("info") << int(Info) << "Informations" << QStringList{"OK"} << "OK";
        QTest::newRow("duplicate")
            << int(Duplicate) << "Confirmer" << QStringList{"&Oui", "&Non", "Annuler"} << "&Oui";
        QTest::newRow("notice") << int(Notice) << ApplicationTitle() << QStringList{"OK"} << "OK";
        QTest::newRow("close only") << int(CloseOnly) << "Erreur" << QStringList{"Fer&mer"} << "";
    }
    void usesLook()
    {
        QFETCH(int, use);
        QFETCH(QString, caption);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);

        DialogAnswerer answerer;
        QString shownDefault;
        // Runs while the dialog is open and records the caption of its default button.
        answerer.inspect([&](QDialog* dialog) {
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->isDefault())
                    shownDefault = b->text();
            }
        });
        // The close box ends every variant, whatever its buttons.
        answerer.closeBox();
        switch (Use(use)) {
        case Confirm:
            AskConfirm(QStringLiteral("Texte"), mtConfirmation);
            break;
        case Info:
            ShowInfo(QStringLiteral("Texte"));
            break;
        case Duplicate:
            ShowMessageDialog(QStringLiteral("Texte"), mtConfirmation, mbYes | mbNo | mbCancel, 0,
                              -1, -1, QString());
            break;
        case Notice:
            ShowNotice(QStringLiteral("Texte"));
            break;
        case CloseOnly:
            ShowMessageDialog(QStringLiteral("Texte"), mtError, buttonBit(mbClose), 0, -1, -1,
                              QString());
            break;
        }
        QCOMPARE(answerer.texts(), QStringList{"Texte"});
        QCOMPARE(answerer.captions(), QStringList{caption});
        QCOMPARE(answerer.buttons(), QList<QStringList>{buttons});
        QCOMPARE(shownDefault, defaultButton);
    }

    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << int(mtWarning) << "Avertissement"
                                 << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("error") << int(mtError) << "Erreur" << int(QStyle::SP_MessageBoxCritical);
        QTest::newRow("information")
            << int(mtInformation) << "Informations" << int(QStyle::SP_MessageBoxInformation);
        QTest::newRow("confirmation")
            << int(mtConfirmation) << "Confirmer" << int(QStyle::SP_MessageBoxQuestion);
        // A custom dialog has no icon (-1) and is captioned with the title for the executable's
        // path.
        QTest::newRow("custom: application title, no icon")
            << int(mtCustom) << ApplicationTitleFor(QCoreApplication::applicationFilePath()) << -1;
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        // Built directly and never shown, so only construction-time state is checked.
        TMessageForm form(KindCaption(TMsgDlgType(kind)), QStringLiteral("Texte"),
                          TMsgDlgType(kind), buttonBit(mbOK), mbOK);
        QCOMPARE(form.windowTitle(), caption);
        if (icon < 0) {
            QVERIFY(!form.iconLabel());
            return;
        }
        QVERIFY(form.iconLabel());
        QCOMPARE(form.iconLabel()->size(), QSize(32, 32));
        // Drawn for the screen's pixels, not a 32-pixel bitmap scaled up.
        const QPixmap shown = form.iconLabel()->pixmap();
        const qreal ratio = form.devicePixelRatioF();
        QCOMPARE(shown.devicePixelRatio(), ratio);
        // The pixmap has device pixels: at ratio 1.25 it is ceil(40) = 40 by 40, and at ratio 1.5
        // it is 48 by 48.
        QCOMPARE(shown.size(), QSize(qCeil(32 * ratio), qCeil(32 * ratio)));
        QCOMPARE(shown.toImage(), TMessageForm::kindIcon(TMsgDlgType(kind), ratio).toImage());
        // Each kind has a picture of its own, and none is empty.
        static QList<QImage> seen;
        const QImage image = shown.toImage();
        QVERIFY(!seen.contains(image));
        seen.append(image);
        // The centre pixel must not be transparent, so the icon is not blank.
        QVERIFY(image.pixelColor(16 * ratio, 16 * ratio).alpha() > 0);
    }

    // Every button's caption and result, each alone in a dialog and clicked.
    void buttonTable_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("result");
        // Each entry holds a button, its row name, its caption with "&" accelerators, and its
        // result. Help gets -1 because clicking it does not close the dialog.
        const QList<std::tuple<TMsgDlgBtn, const char*, const char*, int>> rows = {
            {mbYes, "yes", "&Oui", 6},
            {mbNo, "no", "&Non", 7},
            {mbOK, "ok", "OK", 1},
            {mbCancel, "cancel", "Annuler", 2},
            {mbAbort, "abort", "A&bandonner", 3},
            {mbRetry, "retry", "&Réessayer", 4},
            {mbIgnore, "ignore", "&Ignorer", 5},
            {mbAll, "all", "&Tous", 12},
            {mbNoToAll, "no to all", "Non &pour tout", 13},
            {mbYesToAll, "yes to all", "O&ui pour tout", 14},
            {mbHelp, "help keeps the dialog open", "&Aide", -1},
            {mbClose, "close", "Fer&mer", 8},
        };
        for (const auto& [button, name, caption, result] : rows)
            QTest::newRow(name) << int(button) << QString::fromUtf8(caption) << result;
    }
    void buttonTable()
    {
        QFETCH(int, button);
        QFETCH(QString, caption);
        QFETCH(int, result);
        DialogAnswerer answerer;
        // Clicks match captions without their "&".
        answerer.click(QString(caption).remove(QLatin1Char('&')));
        // Help leaves the dialog open, so a close box is queued after it, and the result becomes
        // 2.
        if (result < 0)
            answerer.closeBox();
        const int returned = ShowMessageDialog(QStringLiteral("Texte"), mtWarning,
                                               buttonBit(TMsgDlgBtn(button)), 0, -1, -1, QString());
        QCOMPARE(answerer.buttons(), QList<QStringList>{{caption}});
        QCOMPARE(returned, result < 0 ? 2 : result);
        QCOMPARE(answerer.pending(), 0);
    }

    void buttonOrder_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        // Order is fixed by the button and not by how the set is written: Cancel|OK still shows OK
        // first.
        QTest::newRow("cancel and ok: OK left of Annuler")
            << int(mbCancel | mbOK) << QStringList{"OK", "Annuler"};
        QTest::newRow("close, ignore, yes")
            << int(mbClose | mbIgnore | mbYes) << QStringList{"&Oui", "&Ignorer", "Fer&mer"};
        QTest::newRow("all twelve")
            << int(kAllButtons)
            << QStringList{"&Oui",           "&Non",           "OK",       "Annuler",
                           "A&bandonner",    "&Réessayer",     "&Ignorer", "&Tous",
                           "Non &pour tout", "O&ui pour tout", "&Aide",    "Fer&mer"};
    }
    void buttonOrder()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        // std::nullopt gives the form no default button.
        TMessageForm form(QStringLiteral("T"), QStringLiteral("Texte"), mtWarning,
                          TMsgDlgButtons(buttons), std::nullopt);
        QStringList shown;
        int lastRight = -1;
        for (QPushButton* b : form.buttons()) {
            shown.append(b->text());
            // Each button starts right of the previous one's right edge, so they run left to right
            // without overlap.
            QVERIFY(b->x() > lastRight);
            lastRight = b->geometry().right();
        }
        QCOMPARE(shown, captions);
        // The form holds no push buttons besides the listed ones.
        QCOMPARE(form.findChildren<QPushButton*>().size(), captions.size());
    }

    // Escape then Enter: shows whether Escape pressed a cancel button and which button Enter
    // presses first.
    void defaultAndCancel_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton"); // -1: the rule
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shownDefault");

        // Default rule as shown: OK before Yes, then Retry; Abort with Ignore has none, and Return
        // presses the focused first button.
        QTest::newRow("ok before yes")
            << int(mbYes | mbOK) << -1 << QStringList{"Return"} << 1 << "OK";
        QTest::newRow("retry when neither ok nor yes")
            << int(mbRetry | mbCancel) << -1 << QStringList{"Return"} << 4 << "&Réessayer";
        QTest::newRow("abort retry ignore: no cancel, Escape does nothing")
            << int(mbAbort | mbRetry | mbIgnore) << -1 << QStringList{"Esc", "Return"} << 4
            << "&Réessayer";
        // Cancel rule: Cancel first, then No, then a lone OK; Abort/Retry/Ignore has none, so
        // Escape does nothing.
        QTest::newRow("yes no: No is the cancel button")
            << int(mbYes | mbNo) << -1 << QStringList{"Esc"} << 7 << "&Oui";
        QTest::newRow("cancel before no")
            << int(mbYes | mbNo | mbCancel) << -1 << QStringList{"Esc"} << 2 << "&Oui";
        QTest::newRow("ok alone is the cancel button")
            << int(buttonBit(mbOK)) << -1 << QStringList{"Esc"} << 1 << "OK";
        QTest::newRow("abort ignore: no default, Enter presses the first")
            << int(mbAbort | mbIgnore) << -1 << QStringList{"Esc", "Return"} << 3 << "";
        QTest::newRow("given default")
            << int(mbYes | mbNo | mbCancel) << int(mbNo) << QStringList{"Return"} << 7 << "&Non";
        // A given default outside the set means no default; Right moves focus from OK to Annuler,
        // which Return then presses.
        QTest::newRow("given default outside the set: none")
            << int(mbOK | mbCancel) << int(mbYes) << QStringList{"Right", "Return"} << 2 << "";
    }
    void defaultAndCancel()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(QStringList, steps);
        QFETCH(int, result);
        QFETCH(QString, shownDefault);

        DialogAnswerer answerer;
        QString seenDefault;
        answerer.inspect([&](QDialog* dialog) {
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->isDefault())
                    seenDefault = b->text();
            }
        });
        queue(answerer, steps);
        // Leaving out the default argument uses the rule, while passing one chooses the default.
        const int returned =
            defaultButton < 0
                ? ShowMessageDialog(QStringLiteral("?"), mtConfirmation, TMsgDlgButtons(buttons), 0,
                                    -1, -1, QString())
                : ShowMessageDialog(QStringLiteral("?"), mtConfirmation, TMsgDlgButtons(buttons), 0,
                                    -1, -1, QString(), TMsgDlgBtn(defaultButton));
        QCOMPARE(returned, result);
        QCOMPARE(seenDefault, shownDefault);
        QCOMPARE(answerer.pending(), 0);
    }

    void copyText()
    {
        QList<unsigned> sounds;
        SetSoundRecorder([&](unsigned kind) { sounds.append(kind); });
        DialogAnswerer answerer;
        answerer.copyText();
        answerer.press(Qt::Key_Escape);
        // The message holds a bare "\n" and an "&", both to be copied unchanged.
        const int result =
            ShowMessageDialog(QStringLiteral("Supprimer « a.eml » ?\nDeux & trois"), mtConfirmation,
                              mbYes | mbNo | mbCancel, 0, -1, -1, QString());
        const QString line = QStringLiteral("---------------------------\r\n");
        // Copy format: dash rules around the caption, the message and the button line. Each button
        // appears without its "&", followed by three spaces, and each line ends with CRLF.
        QCOMPARE(answerer.copiedTexts(), QStringList{line + "Confirmer\r\n" + line +
                                                     "Supprimer « a.eml » ?\nDeux & trois\r\n" +
                                                     line + "Oui   Non   Annuler   \r\n" + line});
        // The dialog stayed open for Escape; the only sound is the copy's default beep.
        QCOMPARE(result, 2);
        QCOMPARE(answerer.results(), QList<int>{2});
        // The only recorded sound is kind 0, from the copy.
        QCOMPARE(sounds, QList<unsigned>{0});
    }

    void noSoundOnOpen()
    {
        QList<unsigned> sounds;
        SetSoundRecorder([&](unsigned kind) { sounds.append(kind); });
        DialogAnswerer answerer;
        answerer.press(Qt::Key_Return);
        // Opening a warning must play no sound through the recorder.
        ShowMessageDialog(QStringLiteral("!"), mtWarning, buttonBit(mbOK), 0, -1, -1, QString());
        QCOMPARE(answerer.pending(), 0);
        QVERIFY(sounds.isEmpty());
    }

    void buttonsShareOneWidth()
    {
        TMessageForm form(QStringLiteral("T"), QStringLiteral("Texte"), mtWarning, kAllButtons,
                          std::nullopt);
        const QFontMetrics fm(QApplication::font());
        const int width = form.buttons().first()->width();
        // All buttons share one width, at least 50 dialog units and at least the widest caption
        // plus 8 pixels, and each fits inside the form.
        QVERIFY(width >= horizontalUnits(50));
        for (QPushButton* b : form.buttons()) {
            QCOMPARE(b->width(), width);
            QVERIFY(width >= fm.horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + 8);
            QVERIFY(form.rect().contains(b->geometry()));
        }
        // Short captions alone still get the minimum.
        TMessageForm small(QStringLiteral("T"), QStringLiteral("Texte"), mtWarning, buttonBit(mbOK),
                           mbOK);
        // A short caption alone gets exactly the minimum width.
        QCOMPARE(small.buttons().first()->width(), horizontalUnits(50));
    }

    // A caption is measured the first time its button is shown; a later font keeps that width.
    void captionWidthKeptForTheRun()
    {
        const QFont original = QApplication::font();
        const int first = TMessageForm(QStringLiteral("T"), QStringLiteral("Texte"), mtWarning,
                                       buttonBit(mbNoToAll), std::nullopt)
                              .buttons()
                              .first()
                              ->width();
        // If the caption is no wider than the minimum, a smaller font could not show a change, so
        // the test is skipped.
        if (first == horizontalUnits(50))
            QSKIP("the caption is narrower than the minimum width in this font");
        QFont small = original;
        // Half the pixel size, never below 4.
        small.setPixelSize(std::max(4, QFontInfo(original).pixelSize() / 2));
        QApplication::setFont(small);
        const int later = TMessageForm(QStringLiteral("T"), QStringLiteral("Texte"), mtWarning,
                                       buttonBit(mbNoToAll), std::nullopt)
                              .buttons()
                              .first()
                              ->width();
        const int fresh =
            QFontMetrics(small).horizontalAdvance(QStringLiteral("Non pour tout")) + 8;
        // The font is restored before the checks, so a failing check does not leave the small font
        // for later tests.
        QApplication::setFont(original);
        QVERIFY(fresh < first);
        // The second form keeps the width measured in the larger font, although the new font would
        // need less.
        QCOMPARE(later, first);
    }

    void longMessageWraps()
    {
        // Forty repeats make one line wider than half the screen, forcing a wrap.
        const QString text = QStringLiteral("Le fichier est identique à un autre. ").repeated(40);
        const QFontMetrics fm(QApplication::font());
        const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
        QVERIFY(fm.horizontalAdvance(text) > half);

        TMessageForm form(QStringLiteral("T"), text, mtInformation, buttonBit(mbOK), mbOK);
        const QRect label = form.messageLabel()->geometry();
        // The wrapped label is between three quarters and all of half the screen width, at least
        // three lines tall, clear of the icon and above the buttons.
        QVERIFY(label.width() <= half);
        QVERIFY(label.width() > half * 3 / 4);
        QVERIFY(label.height() >= 3 * fm.lineSpacing());
        QVERIFY(form.rect().contains(label));
        QVERIFY(!label.intersects(form.iconLabel()->geometry()));
        QVERIFY(form.buttons().first()->y() >= label.bottom());
    }

    // A word wider than the wrapping width (a long file name) is broken so that the dialog
    // stays inside the work area; the copied text is still the message as shown.
    void longWordFitsTheScreen_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        // 8 + 288 + 4 = 300 characters, a single word with no break point.
        const QString name =
            QStringLiteral("facture-") + QString(288, QLatin1Char('x')) + QStringLiteral(".eml");
        QTest::newRow("warning naming a 300-character file")
            << QStringLiteral("Impossible d'ouvrir le fichier \"/tmp/%1\".").arg(name)
            << QStringLiteral("Impossible d'ouvrir le fichier \"/tmp/%1\".").arg(name)
            << int(mtWarning) << int(buttonBit(mbOK));
        // "&&" in the message is one "&" in the copied text.
        QTest::newRow("duplicate question, name with accelerators")
            << QStringLiteral("Supprimer « %1&&%1 » ?\nDeuxième ligne").arg(name)
            << QStringLiteral("Supprimer « %1&%1 » ?\nDeuxième ligne").arg(name)
            << int(mtConfirmation) << int(mbYes | mbNo | mbCancel);
        QTest::newRow("one long word and no icon")
            << QString(400, QChar(0x00E9)) << QString(400, QChar(0x00E9)) << int(mtCustom)
            << int(buttonBit(mbOK));
    }
    void longWordFitsTheScreen()
    {
        QFETCH(QString, message);
        QFETCH(QString, copied);
        QFETCH(int, kind);
        QFETCH(int, buttons);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Precondition: on one line the message is wider than the whole work area.
        QVERIFY(QFontMetrics(QApplication::font()).horizontalAdvance(message) > area.width());

        DialogAnswerer answerer;
        QRect frame;
        QRect label;
        QRect client;
        answerer.inspect([&](QDialog* dialog) {
            frame = dialog->frameGeometry();
            client = dialog->rect();
            label = static_cast<TMessageForm*>(dialog)->messageLabel()->geometry();
        });
        answerer.copyText();
        answerer.press(Qt::Key_Escape);
        ShowMessageDialog(message, TMsgDlgType(kind), TMsgDlgButtons(buttons), 0, -1, -1,
                          QString());
        QCOMPARE(answerer.pending(), 0);
        // The frame, title bar included, stays inside the available geometry; the failure message
        // gives the frame.
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())));
        QVERIFY(client.contains(label));
        QCOMPARE(answerer.copiedTexts().size(), 1);
        QVERIFY(answerer.copiedTexts().first().contains(QStringLiteral("\r\n") + copied +
                                                        QStringLiteral("\r\n")));
    }

    // Every piece of the broken word is drawn: the label shows as much ink as the word would.
    void longWordIsDrawnWhole()
    {
        // 200 "m" with no spaces has to be broken inside the word.
        const QString word(200, QLatin1Char('m'));
        TMessageForm form(QStringLiteral("T"), word, mtCustom, buttonBit(mbOK), mbOK);
        const QFontMetrics fm(QApplication::font());
        TMessageLabel* label = form.messageLabel();
        QVERIFY(label->height() >= 2 * fm.height());
        QCOMPARE(label->text(), word);
        // The first line is filled and the last one still holds part of the word.
        const QImage image = rendered(label);
        auto inkIn = [&](const QRect& band) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                for (int x = band.left(); x <= band.right(); ++x) {
                    // A pixel darker than mid-grey counts as ink.
                    if (qGray(image.pixel(x, y)) < 128)
                        return true;
                }
            }
            return false;
        };
        const int w = image.width();
        // Ink in the right quarter of the first line shows that line is filled; ink on the last
        // line shows the word's end is drawn.
        QVERIFY(inkIn(QRect(w * 3 / 4, 0, w / 4, fm.height())));
        QVERIFY(inkIn(QRect(0, image.height() - fm.height(), w, fm.height())));
    }

    void manyLinesMakeItTall()
    {
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines.append(QStringLiteral("ligne %1").arg(i));
        const QFontMetrics fm(QApplication::font());
        TMessageForm form(QStringLiteral("T"), lines.join(QLatin1Char('\n')), mtInformation,
                          buttonBit(mbOK), mbOK);
        const QRect label = form.messageLabel()->geometry();
        // Thirty lines make the label at least thirty font heights tall, and the button sits below
        // it, inside the form.
        QVERIFY(label.height() >= 30 * fm.height());
        const QRect button = form.buttons().first()->geometry();
        QVERIFY(button.top() > label.bottom());
        QVERIFY(form.rect().contains(button));
        QVERIFY(form.height() >= label.height() + button.height());
    }

    // The message draws "&" as an accelerator prefix; compared with a plain label drawing the
    // text that should be seen.
    void ampersands_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<bool>("same");
        // same is true when the label renders exactly like a plain label showing seen; the text
        // itself stays as given.
        QTest::newRow("&& shows one &") << "Tom && Jerry"
                                        << "Tom & Jerry" << true;
        QTest::newRow("&&&& shows two") << "a &&&& b"
                                        << "a && b" << true;
        QTest::newRow("a lone & is not shown") << "&Quitter"
                                               << "&Quitter" << false;
        QTest::newRow("a lone & underlines, so differs from the bare text") << "&Quitter"
                                                                            << "Quitter" << false;
        QTest::newRow("no & at all") << "Quitter"
                                     << "Quitter" << true;
    }
    void ampersands()
    {
        QFETCH(QString, message);
        QFETCH(QString, seen);
        QFETCH(bool, same);
        TMessageForm form(QStringLiteral("T"), message, mtCustom, buttonBit(mbOK), mbOK);
        TMessageLabel* label = form.messageLabel();
        QLabel plain(seen);
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(label->font());
        plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        plain.resize(label->size());
        // A lone "&" underlines the next letter, so it matches neither the raw nor the bare text.
        QCOMPARE(rendered(label) == rendered(&plain), same);
        QCOMPARE(label->text(), message);
    }

    void position_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // -1 means centre on that axis.
        QTest::newRow("both given") << 30 << 40;
        QTest::newRow("x given, y centred") << 30 << -1;
        QTest::newRow("y given, x centred") << -1 << 0;
        QTest::newRow("both centred") << -1 << -1;
    }
    void position()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        DialogAnswerer answerer;
        QPoint pos;
        QSize size;
        answerer.inspect([&](QDialog* dialog) {
            pos = dialog->pos();
            size = dialog->size();
        });
        answerer.press(Qt::Key_Return);
        ShowMessageDialog(QStringLiteral("Texte"), mtWarning, buttonBit(mbOK), 0, x, y, QString());
        const QScreen* screen = QGuiApplication::primaryScreen();
        // When both are centred the work area is used, and otherwise the whole screen. Example:
        // width 1920 and dialog 400 give x = (1920 - 400) / 2 = 760.
        const QRect area = x < 0 && y < 0 ? screen->availableGeometry() : screen->geometry();
        QCOMPARE(pos.x(), x >= 0 ? x : area.left() + (area.width() - size.width()) / 2);
        QCOMPARE(pos.y(), y >= 0 ? y : area.top() + (area.height() - size.height()) / 2);
    }

    void modalAndOwnedByTheActiveWindow()
    {
        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        DialogAnswerer answerer;
        QPointer<QDialog> seen;
        answerer.inspect([&](QDialog* dialog) {
            seen = dialog;
            // The dialog's parent is the active window; it is modal, has a close box, no minimise
            // or maximise button, a fixed size and the application font.
            QCOMPARE(dialog->parentWidget(), &window);
            QVERIFY(dialog->isModal());
            QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
            QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
            QVERIFY(!(dialog->windowFlags() & Qt::WindowMinimizeButtonHint));
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            QCOMPARE(dialog->font(), QApplication::font());
            // Either the owner is disabled or the dialog is the active modal widget.
            QVERIFY(!window.isEnabled() || QApplication::activeModalWidget() == dialog);
        });
        answerer.press(Qt::Key_Return);
        QVERIFY(AskConfirm(QStringLiteral("?"), mtConfirmation));
        QCOMPARE(answerer.pending(), 0);
        // QPointer is cleared when its object is deleted, so null proves the dialog is gone.
        QVERIFY(seen.isNull()); // destroyed before the call returned
    }

    void ownerDestroyedWhileOpen()
    {
        auto* window = new QWidget;
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        DialogAnswerer answerer;
        // Nothing is queued; deleting the owner while the dialog is open ends it, and AskConfirm
        // reports not confirmed.
        answerer.inspect([&](QDialog*) { delete window; });
        QVERIFY(!AskConfirm(QStringLiteral("?"), mtConfirmation));
        QCOMPARE(answerer.pending(), 0);
    }

    // The duplicate question's rules of forty "=" stay one line each, at any scale (this test
    // also runs on a 1600 x 1000 screen at scale 2).
    void rulesOfTheQuestionNeverWrap()
    {
        const QString rule(40, QLatin1Char('='));
        const QString dashes(40, QLatin1Char('-'));
        const QStringList lines{rule,
                                QStringLiteral("D O U B L O N   T R O U V E !!! "),
                                rule,
                                QString(),
                                QStringLiteral("Voulez vous le supprimer ?"),
                                dashes,
                                QStringLiteral("a1.txt"),
                                QStringLiteral("&&"),
                                QStringLiteral("a2.txt"),
                                dashes};
        // Lines joined with CRLF, with "&&" as a line of its own, as the duplicate question sends
        // them.
        TMessageForm form(QStringLiteral("Confirmer"), lines.join(QStringLiteral("\r\n")),
                          mtConfirmation, mbYes | mbNo | mbCancel, mbYes);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const TMessageLabel* label = form.messageLabel();
        // Laid out as the label draws it: on its own device, in its own rectangle.
        for (const QString& line : {rule, dashes}) {
            // Laid out on the label as its paint device, so the metrics match the label's own
            // drawing.
            QTextLayout layout(line, label->font(), const_cast<TMessageLabel*>(label));
            layout.beginLayout();
            int count = 0;
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                // Each rule must fit on one line at the label's contents width.
                l.setLineWidth(label->contentsRect().width());
                ++count;
            }
            layout.endLayout();
            QCOMPARE(count, 1);
        }
        // Drawn, the rule's last "=" sits on the rule's own line: no lone "=" below it.
        QImage image(label->size() * form.devicePixelRatioF(), QImage::Format_ARGB32);
        image.setDevicePixelRatio(form.devicePixelRatioF());
        image.fill(Qt::white);
        const_cast<TMessageLabel*>(label)->render(&image);
        const QFontMetrics metrics(label->font());
        const int lineHeight = metrics.lineSpacing();
        // Counts image rows holding any ink.
        const int inkRows = [&] {
            int rows = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qGray(image.pixel(x, y)) < 128) {
                        ++rows;
                        break;
                    }
                }
            }
            return rows;
        }();
        QVERIFY(inkRows > 0);
        // At most one line spacing per text line plus 2 pixels: an extra wrapped line would exceed
        // it.
        QVERIFY2(label->height() <= lines.size() * lineHeight + 2,
                 qPrintable(QStringLiteral("%1 lines of %2 pixels in %3")
                                .arg(lines.size())
                                .arg(lineHeight)
                                .arg(label->height())));
    }

    // A message dialog has a close box and no minimise or maximise button.
    void noMinimiseOrMaximise()
    {
        TMessageForm form(QStringLiteral("T"), QStringLiteral("Texte"), mtWarning, buttonBit(mbOK),
                          mbOK);
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // CustomizeWindowHint makes the hint flags replace the default title-bar buttons, so only
        // the close box is kept.
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QCOMPARE(form.minimumSize(), form.maximumSize());
    }
};

// QTEST_MAIN builds the widget application itself, unlike the error-report test, which builds the
// project's own.
QTEST_MAIN(TestMessageDialogs)
#include "tst_messagedialogs.moc"
