#include "data/DatabaseCreator.h"
#include "data/Upgrade.h"

#include "data/SqlText.h"
#include "data/TableDef.h"

#include <QFile>
#include <QFileInfo>

namespace data {

QString schemaResource(const QString& name)
{
    QFile f(QStringLiteral(":/schema/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw fb::Error(QStringLiteral("Ressource du programme introuvable : %1").arg(name));
    return QString::fromUtf8(f.readAll());
}

void runScript(fb::Transaction& tra, const QString& script, bool commitEach)
{
    for (const QString& stmt : sqltext::splitScript(script)) {
        fb::executeImmediate(tra, stmt);
        if (commitEach)
            tra.commitRetaining();
    }
}

namespace {

bool isLocalPath(const QString& path)
{
    // "host:/path" and "host/port:/path" name a server.
    const int colon = int(path.indexOf(u':'));
    return colon < 0 || path.startsWith(u'/') || colon == 1;
}

}  // namespace

void createDatabase(const QString& path, const fb::ConnectOptions& connect, const CreateOptions& options)
{
    const bool local = isLocalPath(path);
    if (local && QFileInfo::exists(path))
        throw fb::Error(QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas remplacé.").arg(path));

    const Schema& schema = Schema::instance();
    const int total = int(schema.tables().size()) + (options.demo ? 3 : 2);
    int done = 0;
    auto step = [&](const QString& what) {
        if (options.progress)
            options.progress(what, done, total);
        ++done;
    };

    auto att = fb::Attachment::create(path, connect);
    try {
        fb::Transaction tra(*att);
        for (const TableDef& t : schema.tables()) {
            step(QStringLiteral("Table %1").arg(t.name()));
            fb::executeImmediate(tra, t.createStatement());
            for (const QString& idx : t.createIndexStatements())
                fb::executeImmediate(tra, idx);
        }
        tra.commit();
        step(QStringLiteral("Procédures stockées"));
        runScript(tra, schemaResource(QStringLiteral("procedures.sql")));
        tra.commit();
        step(QStringLiteral("Données de référence"));
        runScript(tra, schemaResource(QStringLiteral("default-data.sql")));
        tra.commit();
        if (options.demo) {
            step(QStringLiteral("Société de démonstration"));
            runScript(tra, schemaResource(QStringLiteral("demo-data.sql")));
            tra.commit();
        }
        if (options.upgrade)
            upgradeDatabase(*att);
        if (options.progress)
            options.progress(QStringLiteral("Terminé"), total, total);
        att->detach();
    } catch (...) {
        att.reset();
        if (local)
            QFile::remove(path);
        throw;
    }
}

}  // namespace data
