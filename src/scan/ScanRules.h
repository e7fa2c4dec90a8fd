#pragma once

#include <QString>
#include <QStringList>

// When a scan may start and when it must end, whatever front shows it.
class ScanRules {
public:
    // A scan starts only where the main list, the candidate list and the folder field name one
    // same folder, and the field still holds the text that chose that folder (chosenText, which
    // named chosenFolder).
    static bool foldersAgree(const QString& mainFolder, const QString& candidateFolder,
                             const QString& fieldText, const QString& chosenText,
                             const QString& chosenFolder);
    // The list the scan walks was read again into another folder or other names: its positions
    // mean nothing any more, and the scan ends at once.
    static bool listChanged(const QString& scannedFolder, const QStringList& scannedNames,
                            const QString& folderNow, const QStringList& namesNow);
};
