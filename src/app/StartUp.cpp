#include "app/StartUp.h"

#include "app/TForm1.h"
#include "base/FrenchTranslation.h"
#include "dialogs/ErrorReport.h"
#include "dialogs/VectorImage.h"
#include "style/TStyleManager.h"
#include "widgets/TJvDirectoryEdit.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <exception>

QIcon ApplicationIcon()
{
    Q_INIT_RESOURCE(app);
    // The installed theme's icon where there is one; the same drawing from the program itself
    // where twindrop runs uninstalled or under a theme without it.
    QIcon bundled;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        bundled.addPixmap(
            VectorPixmap(QStringLiteral(":/icons/twindrop.svg"), QSize(size, size), 1));
    return QIcon::fromTheme(QStringLiteral("twindrop"), bundled);
}

void SetDesktopIdentity()
{
    // Docks and task bars match the window to its menu entry by this name (and, on X11, by the
    // window class "twindrop", which the entry's StartupWMClass names).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.twindrop.Twindrop"));
    QApplication::setWindowIcon(ApplicationIcon());
}

int RunTwindrop(const QString& folder)
{
    InstallFrenchTranslation();
    SetDesktopIdentity();
    try {
        TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Blue"), true);
    } catch (const std::exception& error) {
        // The program's own data is damaged: say so rather than start half-styled.
        ReportException(error);
        return 1;
    }
    // Taken from the current folder before the window moves it to the stored one.
    const QString given = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
    TForm1 form;
    if (!given.isEmpty())
        form.JvDirectoryEdit1()->dropPath(given);
    form.show();
    return QApplication::exec();
}
