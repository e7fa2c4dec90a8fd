#include "widgets/WidgetAccessibility.h"

#include "widgets/TGauge.h"
#include "widgets/TGaugeAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* widgetInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("TGauge"))
        return new TGaugeAccessible(static_cast<TGauge*>(object));
    // The panel's name is its caption (the panel keeps its accessible name in step).
    if (className == QLatin1String("TJvCaptionPanel"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    // The pane splitter and the bars between the window's columns, which Qt leaves roleless.
    if (className == QLatin1String("TSplitter") || className == QLatin1String("QSplitterHandle"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Separator);
    return nullptr;
}

} // namespace

void InstallWidgetAccessibility()
{
    static const bool done = (QAccessible::installFactory(widgetInterface), true);
    Q_UNUSED(done);
}
