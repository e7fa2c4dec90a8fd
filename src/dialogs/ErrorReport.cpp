/*
 * Turns an error into a message for the user. ReportException picks the text by the exception's
 * kind. ShowErrorReport ends that text with a period and shows it in an error dialog under the
 * application title, or writes it to standard error when no QApplication exists.
 */
#include "dialogs/ErrorReport.h"

#include "base/AppTitle.h"
#include "base/Errors.h"
#include "dialogs/MessageDialogs.h"

#include <cstdio>
#include <new>
#include <QApplication>

QString ErrorReportText(const QString& message)
{
    // The comparison is by code unit. Letters and digits sort after '.', so "Echec" becomes
    // "Echec."; a text ending in '.', '!', ')' or a space is left as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorReport(const QString& message)
{
    const QString text = ErrorReportText(message);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No window can be shown (no QApplication yet or any more).
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    ShowMessageDialogWithCaption(ApplicationTitle(), PlainDialogText(text), mtError,
                                 buttonBit(mbOK), -1, -1, DefaultButtonFor(buttonBit(mbOK)));
}

void ReportException(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const base::Exception*>(&error))
        ShowErrorReport(own->message());
    else if (dynamic_cast<const std::bad_alloc*>(&error))
        ShowErrorReport(QStringLiteral("Mémoire insuffisante"));
    else
        ShowErrorReport(QString::fromUtf8(error.what()));
}
