#pragma once

#include <QDialog>

class QLabel;

// "À propos de twindrop": the version from the build, the licence, and where the journal of
// moves and the fingerprint cache live. Every text is plain: "&" and "<" show as they are.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The lines of the box, from top to bottom.
    QStringList lines() const;

    static QString version();

private:
    QList<QLabel*> m_lines;
};

// Shows the box modally over the given window.
void ShowAboutBox(QWidget* parent);
