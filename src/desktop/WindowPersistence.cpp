/*
 * Restores and saves the main window's settings: geometry, folder, mask, automatic mode, scan mode
 * and three pane heights, in the OPTIONS and HAUTEUR sections. Restore runs each value as its own
 * step, so one failure is reported through the window and the rest still load. Save has no such
 * guard: an exception from any write leaves the later values unwritten. Mode and mask go through
 * PersistedWindow rather than the controls.
 */
#include "desktop/WindowPersistence.h"

#include "desktop/FormGeometry.h"
#include "desktop/PersistedWindow.h"
#include "settings/SettingsHelpers.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TSplitter.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {
const QString kOptions = QStringLiteral("OPTIONS");
const QString kHeights = QStringLiteral("HAUTEUR");

struct PaneHeight {
    const char* key;
    TSplitter* splitter;
};

} // namespace

template <typename Step> void WindowPersistence::restoreStep(Step&& step)
{
    // Only errors derived from std::exception are caught; restoreFailed gets them and the next
    // step still runs.
    try {
        step();
    } catch (const std::exception& e) {
        m_window.restoreFailed(e);
    }
}

WindowPersistence::WindowPersistence(PersistedWindow& window, const Controls& controls)
    : m_window(window), m_controls(controls)
{
}

void WindowPersistence::Restore()
{
    restoreStep([this] { RestoreFormGeometry(m_controls.form); });
    restoreStep([this] {
        m_controls.folderField->setDirectory(
            IniReadString(kOptions, QStringLiteral("DOSSIER"), DefaultFolder()));
    });
    restoreStep([this] {
        QLineEdit* mask = m_controls.maskField;
        // The field's current text is the default, so a missing key leaves the field as it is.
        mask->setText(IniReadString(kOptions, QStringLiteral("MASQUE"), mask->text()));
        // Also when the stored mask equals the field's text: the list's mask follows the field.
        m_window.Edit1Change();
    });
    restoreStep([this] {
        m_controls.automaticMode->setChecked(IniReadBool(kOptions, QStringLiteral("AUTO"), false));
    });
    restoreStep([this] {
        // The current index is the default, so a missing MODE keeps the selection.
        m_window.setRadioGroupIndex(
            IniReadInteger(kOptions, QStringLiteral("MODE"), m_window.radioGroupIndex()));
    });
    const PaneHeight heights[] = {{"LISTE", m_controls.candidateListSplitter},
                                  {"MEMO", m_controls.candidatePaneSplitter},
                                  {"DOUBLON", m_controls.duplicatesSplitter}};
    for (const auto& h : heights) {
        // h is captured by reference, which holds because restoreStep runs the step before it
        // returns.
        restoreStep([&] {
            QWidget* control = h.splitter->control();
            // The pane's current height is the default, so a missing key leaves the pane
            // unchanged.
            h.splitter->setControlHeight(
                IniReadInteger(kHeights, QString::fromLatin1(h.key), control->height()));
        });
    }
}

void WindowPersistence::Save()
{
    SaveFormGeometry(m_controls.form);
    IniWriteString(kOptions, QStringLiteral("DOSSIER"), m_controls.folderField->text());
    IniWriteString(kOptions, QStringLiteral("MASQUE"), m_controls.maskField->text());
    IniWriteBool(kOptions, QStringLiteral("AUTO"), m_controls.automaticMode->isChecked());
    IniWriteInteger(kOptions, QStringLiteral("MODE"), m_window.radioGroupIndex());
    IniWriteInteger(kHeights, QStringLiteral("LISTE"),
                    m_controls.candidateListSplitter->control()->height());
    IniWriteInteger(kHeights, QStringLiteral("MEMO"),
                    m_controls.candidatePaneSplitter->control()->height());
    IniWriteInteger(kHeights, QStringLiteral("DOUBLON"),
                    m_controls.duplicatesSplitter->control()->height());
}
