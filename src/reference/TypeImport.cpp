#include "reference/TypeImport.h"

#include <memory>

#include "data/Datadeclaration.h"
#include "data/Dataset.h"
#include "data/TableDef.h"

namespace reference {

namespace {

const QString kTable = QStringLiteral("TYPERETENUE");

}  // namespace

QStringList typeColumns()
{
    QStringList names;
    for (const data::ColumnDef& c : data::Schema::instance().require(kTable).columns())
        names << c.name;
    return names;
}

std::vector<QVector<QVariant>> readOlderTypes(const QString& file, const fb::ConnectOptions& options)
{
    const QString path = file.trimmed();
    if (path.isEmpty())
        throw fb::Error(QStringLiteral("Aucune base d'origine de la mise à jour n'est choisie."));
    std::vector<QVector<QVariant>> rows;
    // A file that is not a database, or a database without withholding
    // types, is told in French; the server's text follows.
    const auto notOurs = [&](const fb::Error& e) {
        return fb::Error(QStringLiteral("Le fichier « %1 » n'est pas une base de données de ce programme (ou il est "
                                        "illisible) : la mise à jour des types est impossible.\n\nDétails : %2")
                             .arg(path, e.message()));
    };
    // The older database is only read: a read-only transaction, and the
    // attachment is released at once so that the file is not held open.
    std::unique_ptr<fb::Attachment> att;
    try {
        att = fb::Attachment::attach(path, options);
    } catch (const fb::Error& e) {
        throw notOurs(e);
    }
    {
        fb::Transaction tra(*att, fb::Transaction::Kind::ReadOnly);
        std::unique_ptr<fb::Statement> q;
        try {
            q = std::make_unique<fb::Statement>(tra, QStringLiteral("select %1 from TYPERETENUE order by NUMEROTYPE")
                                                         .arg(typeColumns().join(QStringLiteral(", "))));
        } catch (const fb::Error& e) {
            throw notOurs(e);
        }
        q->open();
        while (q->fetch())
            rows.push_back(q->row());
        q.reset();
        tra.commit();
    }
    att->detach();
    return rows;
}

TypeImportResult importTypes(TDatadeclaration& d, const QString& file, const data::Progress& progress)
{
    const std::vector<QVector<QVariant>> older = readOlderTypes(file, d.connection().options());
    const QStringList columns = typeColumns();
    data::Dataset& types = *d.ityperetenue;

    // Every type of the table is looked for, not only those a search left in
    // the list: reopen on the whole table.
    if (types.isEditing())
        types.cancel();
    types.close();
    types.setSql(QStringLiteral("select * from TYPERETENUE order by NUMEROTYPE"));
    types.setParams({});
    types.open();
    types.fetchAll();

    std::vector<int> fields;
    for (const QString& c : columns)
        fields.push_back(types.fieldIndex(c));
    const int number = types.fieldIndex(QStringLiteral("NUMEROTYPE"));

    TypeImportResult result;
    int done = 0;
    try {
        data::Connection::Batch batch(d.connection(), data::Connection::Batch::OnFailure::KeepDone);
        for (const QVector<QVariant>& row : older) {
            const int n = row[0].toInt();
            try {
                const bool found = types.locate([&](const data::Dataset& ds) { return ds.value(number).toInt() == n; });
                if (found) {
                    types.edit();
                    ++result.updated;
                } else {
                    types.append();
                    ++result.added;
                }
                for (int i = 0; i < int(fields.size()); ++i) {
                    if (fields[size_t(i)] >= 0)
                        types.setValue(fields[size_t(i)], row[i]);
                }
                types.post();
            } catch (const fb::Error& e) {
                throw fb::Error(QStringLiteral("Type n° %1 : %2").arg(n).arg(e.message()), e.sqlCode(), e.codes(),
                                e.statement());
            }
            ++done;
            if (progress)
                progress(QStringLiteral("Importation des types de retenues"), done, int(older.size()));
        }
    } catch (...) {
        if (types.isEditing())
            types.cancel();
        throw;
    }
    return result;
}

void openOfferedTypes(data::Dataset& types, int annexe)
{
    // A type being entered in another window is stored first, not dropped;
    // when the server refuses it, the error goes to the caller and the list
    // is left as it was.
    if (types.isEditing())
        types.post();
    types.close();
    if (annexe >= 1 && annexe <= 6) {
        types.setSql(QStringLiteral("select * from typeretenue WHERE ANNEXE=:annexe Order by numerotype "));
        types.setParams({annexe});
    } else {
        types.setSql(QStringLiteral("select * from typeretenue  Order by numerotype "));
        types.setParams({});
    }
    types.open();
}

}  // namespace reference
