/*
 * Builds a throwaway world for one scan test and undoes it afterwards. The constructor points
 * XDG_DATA_HOME at a temporary folder so the trash lands there, puts the executable path inside a
 * temporary home, and sets the DOSSIER option to the mail folder. start() creates the window,
 * which reads those settings, so setOption calls belong before it. scan(), form() and the list
 * queries all need start() first.
 */
#include "ScanFixture.h"

#include "settings/SettingsHelpers.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QtTest>

ScanFixture::ScanFixture() : m_oldDataHome(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    SetExecutablePathForTesting(m_home.filePath(QStringLiteral("twindrop")));
    setOption(QStringLiteral("DOSSIER"), m_mails.path());
}

ScanFixture::~ScanFixture()
{
    // The window is destroyed first, while the executable path and data home it was created under
    // still hold.
    m_form.reset();
    SetExecutablePathForTesting(QString());
    qputenv("XDG_DATA_HOME", m_oldDataHome);
}

QString ScanFixture::write(const QString& name, const QByteArray& bytes) const
{
    return m_mails.write(name, bytes);
}

void ScanFixture::setOption(const QString& key, const QString& value)
{
    IniWriteString(QStringLiteral("OPTIONS"), key, value);
}

TForm1& ScanFixture::start()
{
    m_form = std::make_unique<TForm1>();
    // Moments of the scan happen in the window's order, as the tests that act mid-scan need.
    m_form->scan()->setLockstep(true);
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        qWarning("window not exposed");
    return *m_form;
}

void ScanFixture::scan()
{
    QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    // The scan runs in its own thread: its dialogs are answered while this waits.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->scan()->isActive(), 300000);
}

QStringList ScanFixture::filesInFolder() const
{
    // Hidden files are listed too, so dot files written by a test still show up here, in name
    // order.
    return QDir(m_mails.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString ScanFixture::trashFolder() const
{
    return m_dataHome.filePath(QStringLiteral("Trash/files"));
}

QStringList ScanFixture::filesInTrash() const
{
    return QDir(trashFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList ScanFixture::duplicatesListed() const
{
    QStringList names;
    for (int i = 0; i < m_form->ListBox1()->count(); ++i)
        names << m_form->ListBox1()->item(i)->text();
    return names;
}
