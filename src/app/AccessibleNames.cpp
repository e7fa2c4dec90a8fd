/*
 * Gives each control of the main window the name, and for some a description, by which assistive
 * technology announces it, then labels the status bar's four fields in order. A local helper
 * always sets the name but sets the description only when one is passed, so a control given none
 * keeps whatever description it already carries.
 */
#include "app/AccessibleNames.h"

#include "app/TForm1.h"
#include "widgets/TGauge.h"
#include "widgets/TJvDirectoryEdit.h"
#include "widgets/TJvFileListBox.h"
#include "widgets/TMemo.h"
#include "widgets/TStatusBar.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

void NameControls(TForm1& form)
{
    auto name = [](QWidget* w, const QString& name, const QString& description = QString()) {
        w->setAccessibleName(name);
        if (!description.isEmpty())
            w->setAccessibleDescription(description);
    };
    // The field's own hint describes it.
    name(form.JvDirectoryEdit1(), QStringLiteral("Dossier"));
    name(form.Edit1(), QStringLiteral("Masque"),
         QStringLiteral("Seuls les fichiers dont le nom répond au masque sont listés ; « * » "
                        "remplace des caractères, « ? » un seul."));
    name(form.Button2(), QStringLiteral("Effacer le masque"));
    name(form.JvFileListBox1(), QStringLiteral("Fichiers du dossier"),
         QStringLiteral("Les fichiers à comparer. F5 : Raffraichir la liste ; Ctrl+E : Explorer "
                        "le dossier."));
    name(form.JvFileListBox2(), QStringLiteral("Candidats"),
         QStringLiteral("Les fichiers comparés au fichier sélectionné."));
    name(form.Memo1(), QStringLiteral("Texte du fichier sélectionné"));
    name(form.Memo2(), QStringLiteral("Texte du candidat"));
    name(form.ListBox1(), QStringLiteral("Liste des doublons traités"),
         QStringLiteral("Double-clic : ouvrir la corbeille."));
    name(form.gauge1(), QStringLiteral("Progression de la comparaison"));

    // The labels follow the status bar's field indices. ScanRun writes its counts into these same
    // fields: candidates into 1, position into 2 and duplicates found into 3, so the order here
    // must match those indices.
    const QStringList fields{
        QStringLiteral("Fichiers dans la liste"),
        QStringLiteral("Fichiers candidats"),
        QStringLiteral("Position dans la liste"),
        QStringLiteral("Doublons trouvés"),
    };
    for (qsizetype i = 0; i < fields.size(); ++i)
        form.StatusBar1()->setFieldLabel(int(i), fields[i]);
}
