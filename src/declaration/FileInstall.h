// Putting a set of declaration files into place.
//
// The files of one generation belong together: a declaration file beside
// annex files of another run is a wrong declaration. Each file is first
// written completely under no name (or a hidden temporary name where the
// file system cannot do that) and synced; then a small intent file,
// INSTALLATION_EN_COURS, is written into the target directory naming the
// set about to be installed (each file with its size and fingerprint);
// then each file takes its name; the intent file is removed after the last.
// A run killed or failing while the files take their names leaves the
// intent file behind: the next generation and the checker of declaration
// files find it and say which files of the set are incomplete.
#pragma once

#include "data/DatabaseCreator.h"  // data::Progress

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace declaration {

struct DeclarationFile;

// Name of the intent file in the target directory.
QString installIntentName();

// What an intent file says.
struct InstallIntent {
    struct Entry {
        QString name;      // file name, without directory
        qint64 size = 0;   // bytes of the new file
        QByteArray sha1;   // hex fingerprint of the new file
    };
    QString company;       // company code of the set
    QString year;          // fiscal year of the set
    QDateTime started;     // when the installation began (local time)
    std::vector<Entry> files;

    // Per file of the set: whether the file in `directory` is the new one.
    std::vector<bool> installed(const QString& directory) const;
    // The French account of the interrupted installation: what was
    // replaced, what was not, which files to regenerate.
    QString incompleteSetMessage(const QString& directory) const;
};

// The intent file of `directory`, when there is one. An intent file that
// cannot be read still gives an (empty) intent: the set is incomplete all
// the same.
std::optional<InstallIntent> readInstallIntent(const QString& directory);

// Writes the files into the directory (existing files of the same names
// are replaced) as described above and returns their full paths.
// A failure before the first file takes its name leaves the directory as
// it was; a failure later leaves the intent file, and the message says
// which files were replaced. Messages give the system's reason in French
// ("plus d'espace disque") followed by its own text.
// `company` and `year` are recorded in the intent file.
QStringList installFiles(const QString& directory, const std::vector<DeclarationFile>& files, const QString& company,
                         const QString& year, const data::Progress& progress = {});

// The French reason of a system error number, followed by the system's
// own text: "plus d'espace disque (No space left on device)".
QString systemReason(int errorNumber);

// For tests of interrupted installations: called after each file took its
// name, with the number of files renamed so far (an empty function removes
// it). It may throw, or end the process, to stand for a failure or a kill.
void setInstallStepHook(std::function<void(int renamed)> hook);

}  // namespace declaration
