#pragma once

#include "support/TempFolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// A trash of the test's own for each case: the data home points into a temporary folder.
class OwnTrash {
public:
    OwnTrash() : m_old(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }
    ~OwnTrash() { qputenv("XDG_DATA_HOME", m_old); }
    OwnTrash(const OwnTrash&) = delete;
    OwnTrash& operator=(const OwnTrash&) = delete;
    QString dataHome() const { return m_data.path(); }
    QString files() const { return m_data.path() + "/Trash/files"; }
    QString info() const { return m_data.path() + "/Trash/info"; }

private:
    TempFolder m_data;
    QByteArray m_old;
};
