/*
 * Builds the modal "À propos de twindrop" dialog: the application's window icon at 64 pixels
 * beside a column of labels, with a close button at the foot. Each label is made by a local lambda
 * that also records it in m_lines, so lines() can return the texts in the order they were added.
 * version() returns the TWINDROP_VERSION macro, and the build stops at the #error below when that
 * macro is undefined. ShowAboutBox creates the dialog on the stack and runs it modally.
 */
#include "app/TAboutBox.h"

#include "base/PathRules.h"
#include "scan/FingerprintIndex.h"
#include "shell/MoveJournal.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef TWINDROP_VERSION
#error "TWINDROP_VERSION comes from the CMake project's version"
#endif

namespace {

// The repository states no licence for the program (only the AppStream record's own metadata
// licence): the box says so rather than name one.
const char* const kLicence = "Licence : aucune licence n'est indiquée pour ce programme";

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("À propos de twindrop"));

    auto* layout = new QHBoxLayout(this);
    // SetFixedSize makes the dialog exactly as large as its layout's size hint, so it cannot be
    // resized and it widens to fit a long journal or cache path.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    icon->setAccessibleName(QStringLiteral("Icône de twindrop"));
    layout->addWidget(icon);

    auto* text = new QVBoxLayout;
    layout->addLayout(text);
    // Every label is plain text, so an "&" or "<" inside a path is shown as typed. Only the two
    // path lines are made selectable, so the user can copy them.
    auto line = [&](const QString& content, bool selectable) {
        auto* label = new QLabel(content, this);
        label->setTextFormat(Qt::PlainText);
        if (selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
        text->addWidget(label);
        m_lines.append(label);
        return label;
    };
    QLabel* title = line(QStringLiteral("twindrop"), false);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // The title grows by 40 percent over the inherited size: a 10 pt font becomes 14 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    line(QStringLiteral("Version ") + version(), false);
    line(QStringLiteral("Trouver et supprimer les courriels en double d'un dossier."), false);
    line(QString::fromUtf8(kLicence), false);
    text->addSpacing(8);
    line(QStringLiteral("Journal des déplacements : ") +
             base::PathRules::shownName(MoveJournal::folder()),
         true);
    line(QStringLiteral("Cache des empreintes : ") +
             base::PathRules::shownName(FingerprintIndex::cachePath()),
         true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Fermer"), this);
    close->setObjectName(QStringLiteral("AboutClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    text->addSpacing(8);
    text->addLayout(buttons);
    // The default button also holds the initial focus, so Enter or Space closes the box at once.
    close->setFocus(Qt::OtherFocusReason);
}

QStringList TAboutBox::lines() const
{
    QStringList texts;
    for (const QLabel* label : m_lines)
        texts.append(label->text());
    return texts;
}

QString TAboutBox::version()
{
    return QStringLiteral(TWINDROP_VERSION);
}

void ShowAboutBox(QWidget* parent)
{
    // exec() blocks until the box is accepted or closed. The box is destroyed when this function
    // returns.
    TAboutBox box(parent);
    box.exec();
}
