/*
 * Keeps one process-wide registry of the styles read from the resource folder :/VCLSTYLE and
 * switches the application's style, palette and style sheet to one of them by name. discover fills
 * the registry once; TrySetStyle finds a style by a case-insensitive name and activates it. The
 * first activation saves the look in place, so resetForTesting can restore it.
 */
#include "style/TStyleManager.h"

#include "base/Errors.h"
#include "dialogs/MessageDialogs.h"
#include "style/StyleResources.h"
#include "style/TStyleData.h"
#include "style/TStyleEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStyle>
#include <QWidget>

#include <optional>
#include <vector>

namespace {

const QString kStylePrefix = QStringLiteral(":/VCLSTYLE");

struct Registry {
    bool discovered = false;
    std::vector<TStyleData> styles;
    // -1 until a style is activated, and again after resetForTesting.
    int active = -1; // index into styles; -1 for the system style
    // Counts real switches only: activating the style already active changes nothing.
    int activations = 0;
    // The look to go back to in tests.
    std::optional<QString> systemStyle;
    QPalette systemPalette;
    QString systemSheet;
};

Registry& registry()
{
    // Built on first use and shared by every call of this file.
    static Registry r;
    return r;
}

// Compares the lower-cased forms under the system locale, so names differing only in case match.
bool sameName(const QString& a, const QString& b)
{
    const QLocale locale = QLocale::system();
    return locale.toLower(a) == locale.toLower(b);
}

void activate(int index)
{
    Registry& r = registry();
    if (r.active == index)
        return;
    // The system look is saved only before the first switch, so it is the look before any of these
    // styles.
    if (!r.systemStyle) {
        r.systemStyle = QApplication::style()->name();
        r.systemPalette = QApplication::palette();
        r.systemSheet = qApp->styleSheet();
    }
    const TStyleData& data = r.styles[size_t(index)];
    // The sheet goes last: setting it re-polishes every widget over the new style and palette.
    QApplication::setStyle(new TStyleEngine(data.keepColors()));
    QApplication::setPalette(data.palette());
    qApp->setStyleSheet(data.styleSheet());
    r.active = index;
    ++r.activations;
    // Visible top-level windows are asked to repaint in the new look.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible())
            window->update();
    }
}

} // namespace

// Each resource is parsed in name order; a file that cannot be opened leaves the default data,
// which is then counted as failed if not valid.
void TStyleManager::discover()
{
    Registry& r = registry();
    if (r.discovered)
        return;
    InitStyleResources();
    QStringList failed;
    const QStringList names = QDir(kStylePrefix).entryList(QDir::Files, QDir::Name);
    for (const QString& resource : names) {
        QFile file(kStylePrefix + QLatin1Char('/') + resource);
        TStyleData data;
        if (file.open(QIODevice::ReadOnly))
            data = TStyleData::parse(file.readAll());
        if (!data.isValid()) {
            failed << resource;
            continue;
        }
        r.styles.push_back(data);
    }
    // Marked discovered before any exception, so a failure is raised only once and later calls
    // keep the styles that did load.
    r.discovered = true;
    if (failed.size() == 1)
        throw base::Exception(
            QStringLiteral("Impossible de charger le style '%1'").arg(failed.first()));
    if (failed.size() > 1)
        throw base::Exception(QStringLiteral("Impossible de charger les styles : %1")
                                  .arg(failed.join(QStringLiteral(", "))));
}

// Calls discover, which may throw. The first style in name order that matches wins.
bool TStyleManager::TrySetStyle(const QString& name, bool showErrorDialog)
{
    discover();
    const Registry& r = registry();
    for (size_t i = 0; i < r.styles.size(); ++i) {
        if (sameName(r.styles[i].name(), name)) {
            activate(int(i));
            return true;
        }
    }
    if (showErrorDialog)
        ShowMessageDialog(QStringLiteral("Style '%1' non trouvé").arg(PlainDialogText(name)),
                          mtError, buttonBit(mbClose), 0, -1, -1, QString());
    return false;
}

QString TStyleManager::activeStyleName()
{
    const Registry& r = registry();
    // Falls back to systemStyleName() while no loaded style is active.
    return r.active < 0 ? systemStyleName() : r.styles[size_t(r.active)].name();
}

bool TStyleManager::isSystemStyleActive()
{
    return registry().active < 0;
}

QStringList TStyleManager::styleNames()
{
    QStringList names;
    for (const TStyleData& data : registry().styles)
        names << data.name();
    return names;
}

int TStyleManager::activationCount()
{
    return registry().activations;
}

void TStyleManager::resetForTesting()
{
    Registry& r = registry();
    // The saved look is put back only when one of these styles was active; the registry is then
    // cleared, so the next call rediscovers the styles.
    if (r.active >= 0 && r.systemStyle) {
        qApp->setStyleSheet(r.systemSheet);
        QApplication::setStyle(*r.systemStyle);
        QApplication::setPalette(r.systemPalette);
    }
    r = Registry();
}
