#pragma once

#include <QList>
#include <QStatusBar>
#include <QStringList>

class QLabel;

// A status bar with fixed-width fields, addressed by index from 0.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    TStatusBar(int fieldCount, int fieldWidth, QWidget* parent = nullptr);

    int fieldCount() const { return int(m_fields.size()); }
    QString fieldText(int index) const;
    void setFieldText(int index, const QString& text);
    // The tooltip of one field.
    QString fieldHint(int index) const;
    void setFieldHint(int index, const QString& hint);
    // What a field counts, for assistive technology: the field is read as "label : text", so
    // that a number is never read alone.
    QString fieldLabel(int index) const { return m_labels.value(index); }
    void setFieldLabel(int index, const QString& label);

private:
    void updateName(int index);

    QList<QLabel*> m_fields;
    QStringList m_labels;
};
