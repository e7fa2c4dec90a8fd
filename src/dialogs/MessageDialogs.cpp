/*
 * Builds the application's message dialogs. The ShowMessageDialog overloads and the helpers below
 * them pick a caption and a default button, then hand over to ShowMessageDialogWithCaption, which
 * places a TMessageForm, runs it modally and deletes it. The caption, result and "&" escaping
 * functions are also used by TMessageForm to build and label its buttons.
 */
#include "dialogs/MessageDialogs.h"

#include "base/AppTitle.h"
#include "dialogs/TMessageForm.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

QString PlainDialogText(const QString& text)
{
    // Doubling each "&" makes "A&B" show as written, where a single "&" would underline B.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString ShownDialogText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        shown += text[i];
        // The second "&" of a pair is skipped, so "a&&b" gives "a&b", while the lone "&" of "a&b"
        // is copied unchanged.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
            ++i;
    }
    return shown;
}

QString ButtonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
        return QStringLiteral("&Oui");
    case mbNo:
        return QStringLiteral("&Non");
    case mbOK:
        return QStringLiteral("OK");
    case mbCancel:
        return QStringLiteral("Annuler");
    case mbAbort:
        return QStringLiteral("A&bandonner");
    case mbRetry:
        return QStringLiteral("&Réessayer");
    case mbIgnore:
        return QStringLiteral("&Ignorer");
    case mbAll:
        return QStringLiteral("&Tous");
    case mbNoToAll:
        return QStringLiteral("Non &pour tout");
    case mbYesToAll:
        return QStringLiteral("O&ui pour tout");
    case mbHelp:
        return QStringLiteral("&Aide");
    case mbClose:
        return QStringLiteral("Fer&mer");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

int ButtonResult(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        // TMessageForm connects no click handler for a button whose result is mrNone, so Help does
        // not close the dialog.
        return mrNone;
    case mbClose:
        return mrClose;
    }
    return mrNone;
}

QString KindCaption(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning:
        return QStringLiteral("Avertissement");
    case mtError:
        return QStringLiteral("Erreur");
    case mtInformation:
        return QStringLiteral("Informations");
    case mtConfirmation:
        return QStringLiteral("Confirmer");
    case mtCustom:
        break;
    }
    return ApplicationTitle();
}

std::optional<TMsgDlgBtn> DefaultButtonFor(TMsgDlgButtons buttons)
{
    // Preference order: with {mbYes, mbNo, mbRetry} the result is mbYes; with {mbNo, mbCancel} it
    // is none.
    for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry}) {
        if (buttons & buttonBit(b))
            return b;
    }
    return std::nullopt;
}

int ShowMessageDialogWithCaption(const QString& caption, const QString& text, TMsgDlgType kind,
                                 TMsgDlgButtons buttons, int x, int y,
                                 std::optional<TMsgDlgBtn> defaultButton)
{
    // May be null; the form is then shown without an owner and centred on the primary screen.
    QWidget* owner = QApplication::activeWindow();
    QPointer<TMessageForm> form =
        new TMessageForm(caption, text, kind, buttons, defaultButton, owner);

    const QScreen* primary = QGuiApplication::primaryScreen();
    const QScreen* screen = owner ? owner->screen() : primary;
    const QSize size = form->size();
    QPoint pos;
    // Both coordinates negative: centred on the work area of the owner's screen. Otherwise each
    // given coordinate is kept and a negative one is centred on the primary screen's full
    // geometry; for example, x 100, y -1, a 1920×1080 primary and a 400×200 form give (100, 440).
    if (x < 0 && y < 0) {
        const QRect area = screen ? screen->availableGeometry() : QRect();
        pos = QPoint(area.left() + (area.width() - size.width()) / 2,
                     area.top() + (area.height() - size.height()) / 2);
    } else {
        const QRect area = primary ? primary->geometry() : QRect();
        pos = QPoint(x >= 0 ? x : area.left() + (area.width() - size.width()) / 2,
                     y >= 0 ? y : area.top() + (area.height() - size.height()) / 2);
    }
    form->move(pos);

    // The QPointer turns null if the form was destroyed with its owner during exec, so the code
    // below never touches a deleted dialog.
    const int result = form->exec();
    // The owner may have taken the dialog with it while it was open.
    if (!form)
        return mrCancel;
    delete form;
    return result;
}

// The help context and help file name are accepted but not used.
int ShowMessageDialog(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int, int x,
                      int y, const QString&)
{
    return ShowMessageDialogWithCaption(KindCaption(kind), text, kind, buttons, x, y,
                                        DefaultButtonFor(buttons));
}

int ShowMessageDialog(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int, int x,
                      int y, const QString&, TMsgDlgBtn defaultButton)
{
    return ShowMessageDialogWithCaption(KindCaption(kind), text, kind, buttons, x, y,
                                        defaultButton);
}

void ShowNotice(const QString& text)
{
    ShowMessageDialog(text, mtCustom, buttonBit(mbOK), 0, -1, -1, QString());
}

void ShowInfo(const QString& text)
{
    ShowMessageDialog(text, mtInformation, buttonBit(mbOK), 0, -1, -1, QString());
}

bool AskConfirm(const QString& text, TMsgDlgType kind)
{
    // mbOK | mbCancel uses the header's operator| and gives the set 12.
    return ShowMessageDialog(text, kind, mbOK | mbCancel, 0, -1, -1, QString(), mbOK) == mrOk;
}
