/*
 * Builds a status bar of fixed-width sunken label fields and keeps each field's accessible name as
 * "label : text". m_fields and m_labels are parallel lists of the same length, filled together in
 * the constructor. Both the text setter and the label setter call updateName, so the name follows
 * whichever one changed.
 */
#include "widgets/TStatusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(int fieldCount, int fieldWidth, QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < fieldCount; ++i) {
        auto* field = new QLabel(this);
        // The fields are named StatusField0, StatusField1 and so on, which is how the form tests
        // find them.
        field->setObjectName(QStringLiteral("StatusField%1").arg(i));
        field->setFixedWidth(fieldWidth);
        field->setFrameShape(QFrame::StyledPanel);
        field->setFrameShadow(QFrame::Sunken);
        addWidget(field);
        m_fields.append(field);
        m_labels.append(QString());
    }
}

QString TStatusBar::fieldText(int index) const
{
    // QList::value gives nullptr for an index out of range, so a bad index reads as an empty
    // string.
    return m_fields.value(index) ? m_fields.value(index)->text() : QString();
}

void TStatusBar::setFieldText(int index, const QString& text)
{
    if (QLabel* field = m_fields.value(index)) {
        field->setText(text);
        updateName(index);
    }
}

QString TStatusBar::fieldHint(int index) const
{
    return m_fields.value(index) ? m_fields.value(index)->toolTip() : QString();
}

void TStatusBar::setFieldHint(int index, const QString& hint)
{
    if (QLabel* field = m_fields.value(index))
        field->setToolTip(hint);
}

void TStatusBar::setFieldLabel(int index, const QString& label)
{
    if (index < 0 || index >= m_labels.size())
        return;
    m_labels[index] = label;
    updateName(index);
}

void TStatusBar::updateName(int index)
{
    QLabel* field = m_fields.value(index);
    const QString label = m_labels.value(index);
    // Without a label the accessible name is left untouched. With a label of "Total", the text "3"
    // is named "Total : 3", and an empty text is named "Total" alone.
    if (!field || label.isEmpty())
        return;
    const QString text = field->text();
    field->setAccessibleName(text.isEmpty() ? label : label + QStringLiteral(" : ") + text);
}
