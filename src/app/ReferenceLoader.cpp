/*
 * Keeps the reference pane and the candidate list in step with the main list's selection. On show
 * and on each change of the main list, loading the reference (CHARGE1Execute) runs before filling
 * the candidates (CHARGE2Execute). A change of scan mode refills only the candidates, and clicking
 * a candidate loads that file into the reference pane.
 */
#include "app/ReferenceLoader.h"

#include "base/PathRules.h"
#include "scan/CandidatePrefix.h"
#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"

#include <QButtonGroup>

ReferenceLoader::ReferenceLoader(const Controls& controls, QObject* parent)
    : QObject(parent), m_controls(controls)
{
}

QString ReferenceLoader::referenceName() const
{
    const QString fileName = m_controls.mainList->fileName();
    // With no '/' lastIndexOf returns -1, so mid(0) gives the whole name; an empty file name gives
    // an empty result.
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ReferenceLoader::CHARGE1Execute()
{
    const QString fileName = m_controls.mainList->fileName();
    if (fileName.isEmpty())
        return false;
    // Links are followed; a folder or a file gone since the list was read is no reference.
    if (!base::PathRules::isRegularFile(fileName))
        return false;
    m_controls.referencePane->LoadFromFile(fileName);
    return true;
}

void ReferenceLoader::CHARGE2Execute()
{
    const QString name = referenceName();
    if (name.isEmpty())
        return;
    TJvFileListBox* candidates = m_controls.candidateList;
    candidates->setMask(CandidateMask(name, m_controls.scanModes->checkedId()));
    candidates->Update();
    const int count = candidates->itemCount();
    // Walks from the last row so that deleting a row does not shift the rows still to be checked.
    for (int i = count - 1; i >= 0; --i) {
        if (candidates->itemText(i) == referenceName()) {
            candidates->setItemSelected(i, true);
            candidates->DeleteSelected();
        }
    }
}

void ReferenceLoader::FormShow()
{
    if (m_controls.mainList->itemCount() == 0)
        return;
    m_controls.mainList->setItemIndex(0);
    CHARGE1Execute();
    CHARGE2Execute();
}

void ReferenceLoader::JvFileListBox1Change()
{
    CHARGE1Execute();
    CHARGE2Execute();
    emit mainListCounted(m_controls.mainList->itemCount());
}

void ReferenceLoader::RadioGroup1Click()
{
    CHARGE2Execute();
}

void ReferenceLoader::JvFileListBox2Click()
{
    m_controls.referencePane->LoadFromFile(m_controls.candidateList->fileName());
}
