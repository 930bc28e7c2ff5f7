// The configuration file: where the database lives, where the spreadsheet
// templates are, and the passwords the program needs.
#pragma once

#include "data/fb.h"

#include <QString>

namespace app {

struct Config {
    // Read as they stand when the file or the key is missing.
    static constexpr const char* kDefaultRep = "Vérifier le chemin de la base!";
    static constexpr const char* kDefaultModeles = "Répertoire excel non défini!";
    static constexpr const char* kDefaultPassword = "plumtrove";

    QString rep = QString::fromUtf8(kDefaultRep);                // [CheminBase] Rep
    QString modelesExcel = QString::fromUtf8(kDefaultModeles);   // [CheminBase] Modelessexcel
    // [Securite]: optional; the values below when missing.
    QString adminPassword = QString::fromUtf8(kDefaultPassword);  // MotPasseAdministrateur
    QString databaseUser = QStringLiteral("SYSDBA");              // UtilisateurBase
    QString databasePassword = QString::fromUtf8(kDefaultPassword);  // MotPasseBase

    // The file looked for by default: "CheminBase.ini" in the parent of the
    // working directory. OSTERVAL_INI names another file.
    static QString defaultPath();
    // Reads the file; a missing file or key leaves the default. Never writes.
    static Config load(const QString& path);

    // Rep (without trailing separator) followed by "/OSTERVAL.gdb". A Rep of
    // the form "host:/path" names a database on a Firebird server.
    QString databasePath() const;
    fb::ConnectOptions connectOptions() const;
};

}  // namespace app
