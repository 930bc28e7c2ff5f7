// The import of withholding types from an older database file, and the types
// offered to the entry screens of each annex.
#include "data/Datadeclaration.h"
#include "reference/TypeImport.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {

// Every type of a database, all columns, in number order.
std::vector<QVector<QVariant>> allTypes(TDatadeclaration& d)
{
    // The columns come from reference::typeColumns(), joined by commas, so each row has the width
    // and order the import uses. Ordering by NUMEROTYPE lets two databases be compared row by row.
    fb::Statement q(d.connection().transaction(),
                    QStringLiteral("select %1 from TYPERETENUE order by NUMEROTYPE")
                        .arg(reference::typeColumns().join(QStringLiteral(", "))));
    std::vector<QVector<QVariant>> rows;
    q.open();
    while (q.fetch())
        rows.push_back(q.row());
    return rows;
}

// Changes the older database with `statements`.
void change(const TestDatabase& older, const QStringList& statements)
{
    auto o = older.open();
    for (const QString& s : statements)
        o->executeSql(s);
}

}  // namespace

TEST(TypeImport, ColumnsFollowTheTableDescription)
{
    const QStringList c = reference::typeColumns();
    // Checking the count and both ends catches a column that is added, dropped or moved.
    ASSERT_EQ(c.size(), 15);
    EXPECT_EQ(c.first(), QStringLiteral("NUMEROTYPE"));
    EXPECT_EQ(c.last(), QStringLiteral("LIBELLEPROPORTION"));
}

TEST(TypeImport, UpdatesEveryColumnAndAddsNewTypes)
{
    TestDatabase db;
    TestDatabase older;
    // Type 3 gets new values in nearly every column, including a two-line label. Type 4 gets nulls
    // in two columns, and type 60 exists only in the older file. The import must therefore carry
    // over values, nulls and new rows alike.
    change(older, {QStringLiteral("update TYPERETENUE set TAUX = 7.5, TOTALBASE = 1234.5, TOTALRETENUE = 92.5, "
                                  "DESIGNATION = 'Ancienne désignation', CODEFISCAL = 'X9', ZONERESERVEE = 'ZZ', "
                                  "ZONERESERVEESPACE = 'O', NUMEROANNEE_1 = 33, LIBELLERETENUE = 'Libellé "
                                  "sur deux\nlignes', LIBELLEPROPORTION = '7,5 %' where NUMEROTYPE = 3"),
                   QStringLiteral("update TYPERETENUE set NUMEROPAGE = null, NUMEROORDRE = null where NUMEROTYPE = 4"),
                   QStringLiteral("insert into TYPERETENUE (NUMEROTYPE, TAUX, DESIGNATION, ANNEXE) values "
                                  "(60, 2.5, 'Type ajouté', 2)")});
    auto d = db.open();
    // A type the main database has and the older one has not stays.
    d->executeSql(QStringLiteral("insert into TYPERETENUE (NUMEROTYPE, DESIGNATION) values (70, 'Seulement ici')"));

    std::vector<int> seen;
    // Each progress call is packed as done * 1000 + total, so one integer keeps both counts. For
    // example, the last call, 48 of 48, gives 48048.
    const reference::TypeImportResult r = reference::importTypes(
        *d, older.path(), [&](const QString&, int done, int total) { seen.push_back(done * 1000 + total); });
    // The older file holds the 47 stock types plus type 60. That gives 47 updates, 1 addition and
    // one progress call for each of its 48 rows.
    EXPECT_EQ(r.updated, 47);
    EXPECT_EQ(r.added, 1);
    ASSERT_EQ(seen.size(), 48u);
    EXPECT_EQ(seen.back(), 48 * 1000 + 48);

    auto o = older.open();
    std::vector<QVector<QVariant>> expected = allTypes(*o);
    std::vector<QVector<QVariant>> got = allTypes(*d);
    // The 49 rows are the 47 stock types plus 60 and 70. Type 70 sorts last and is checked, then
    // removed. What remains must equal the older file column for column.
    ASSERT_EQ(got.size(), 49u);
    EXPECT_EQ(got.back()[0].toInt(), 70);
    got.pop_back();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "type " << expected[i][0].toInt();
    // The import leaves the dataset out of edit mode, with nothing pending.
    EXPECT_FALSE(d->ityperetenue->isEditing());
    // Stored for good: a second attachment sees them.
    auto again = db.open();
    EXPECT_EQ(testsupport::count(*again, QStringLiteral("select count(*) from TYPERETENUE")), 49);
}

TEST(TypeImport, SameTypesUpdateAndAddNothing)
{
    TestDatabase db;
    TestDatabase older;
    auto d = db.open();
    const auto before = allTypes(*d);
    // No callback is passed. Even with identical files all 47 types count as updated, so `updated`
    // counts every type found in both files, changed or not.
    const reference::TypeImportResult r = reference::importTypes(*d, older.path());
    EXPECT_EQ(r.updated, 47);
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(allTypes(*d), before);
}

TEST(TypeImport, TypesHiddenByASearchAreUpdatedNotDuplicated)
{
    TestDatabase db;
    TestDatabase older;
    change(older, {QStringLiteral("update TYPERETENUE set TAUX = 99 where NUMEROTYPE = 12")});
    auto d = db.open();
    // The dataset is narrowed to types below 5, so type 12 is not among its rows. The import must
    // still find it in the table and update it instead of adding a second type 12.
    d->ityperetenue->setSql(QStringLiteral("select * from TYPERETENUE where NUMEROTYPE < 5"));
    d->ityperetenue->open();
    const reference::TypeImportResult r = reference::importTypes(*d, older.path());
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(testsupport::count(*d, QStringLiteral("select count(*) from TYPERETENUE where NUMEROTYPE = 12 and TAUX = 99")),
              1);
    // After the import the dataset shows all 47 types, so the narrowing query is no longer in
    // force.
    EXPECT_EQ(d->ityperetenue->rowCount(), 47);
}

TEST(TypeImport, ARefusedRowStopsAndKeepsWhatWasStored)
{
    TestDatabase db;
    TestDatabase older;
    // The older database allows a longer code than this one: type 20 is refused.
    change(older, {QStringLiteral("alter table TYPERETENUE alter CODEFISCAL type varchar(10)")});
    // Types 19 and 21 change on either side of the refused type 20, which shows how far the import
    // got.
    change(older, {QStringLiteral("update TYPERETENUE set TAUX = 42 where NUMEROTYPE in (19, 21)"),
                   QStringLiteral("update TYPERETENUE set CODEFISCAL = 'TROPLONG' where NUMEROTYPE = 20")});
    auto d = db.open();
    try {
        reference::importTypes(*d, older.path());
        FAIL() << "the import went through";
    } catch (const fb::Error& e) {
        // The message starts with the refused type's number in French, and the server's
        // string_truncation code is kept.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Type n° 20 : "))) << e.message().toStdString();
        EXPECT_TRUE(e.hasCode(fb::gds::string_truncation)) << e.message().toStdString();
    }
    EXPECT_FALSE(d->ityperetenue->isEditing());
    auto again = db.open();
    // Type 19, handled before 20, is still stored as seen from a new attachment. Type 21, after
    // it, was never written, so the import goes in number order and stops at the first refusal.
    EXPECT_EQ(testsupport::count(*again, QStringLiteral("select count(*) from TYPERETENUE where NUMEROTYPE = 19 and TAUX = 42")),
              1);
    EXPECT_EQ(testsupport::count(*again, QStringLiteral("select count(*) from TYPERETENUE where NUMEROTYPE = 21 and TAUX = 42")),
              0);
}

TEST(TypeImport, AFileThatCannotBeOpenedImportsNothing)
{
    TestDatabase db;
    auto d = db.open();
    const auto before = allTypes(*d);
    // There are two cases: a missing file, whose name must appear in the message, and a blank
    // path, which gets the "no source database" message.
    const struct {
        QString file;
        QString inMessage;
    } cases[] = {
        {db.dir() + QStringLiteral("/absent.gdb"), QStringLiteral("absent.gdb")},
        {QStringLiteral("   "), QStringLiteral("Aucune base d'origine")},
    };
    for (const auto& c : cases) {
        try {
            reference::importTypes(*d, c.file);
            ADD_FAILURE() << c.file.toStdString();
        } catch (const fb::Error& e) {
            EXPECT_TRUE(e.message().contains(c.inMessage)) << e.message().toStdString();
        }
    }
    // Neither failure changes any type.
    EXPECT_EQ(allTypes(*d), before);
}

TEST(TypeImport, AFileThatIsNotADatabaseIsToldInFrench)
{
    TestDatabase db;
    auto d = db.open();
    const auto before = allTypes(*d);
    // This is 64 KiB of pseudo-random bytes.
    QByteArray noise(64 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char& c : noise) {  // xorshift: the same bytes on every run
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"bruit.gdb", noise},
        {"notes.txt", QByteArrayLiteral("Liste des types de retenue\r\n1;Honoraires;15\r\n")},
        {"vide.gdb", QByteArray()},
    };
    for (const auto& f : files) {
        const QString path = db.dir() + u'/' + QLatin1String(f.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        out.close();
        try {
            reference::importTypes(*d, path);
            ADD_FAILURE() << f.name;
        } catch (const fb::Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Le fichier « %1 » n'est pas une base de données de ce "
                                                              "programme").arg(path)))
                << e.message().toStdString();
        }
        // The file is left as it was.
        EXPECT_EQ(QFileInfo(path).size(), f.bytes.size()) << f.name;
    }
    // None of the files changes any type in the main database.
    EXPECT_EQ(allTypes(*d), before);
}

TEST(TypeImport, OfferedTypesPerAnnex)
{
    TestDatabase db;
    auto d = db.open();
    // Annexes 1 to 6 must offer only their own types, while annex 7 offers all 47.
    for (int annexe = 1; annexe <= 7; ++annexe) {
        reference::openOfferedTypes(*d->ityperetenue, annexe);
        // rowCount is read after fetchAll, so it covers every row of the query.
        d->ityperetenue->fetchAll();
        const int expected =
            annexe == 7 ? 47
                        : testsupport::count(*d, QStringLiteral("select count(*) from TYPERETENUE where ANNEXE = ?"), {annexe});
        EXPECT_EQ(d->ityperetenue->rowCount(), expected) << annexe;
        // previous starts at 0, so each NUMEROTYPE must exceed the last one. The numbers must be
        // strictly ascending, which also rules out duplicates.
        int previous = 0;
        for (int i = 0; i < d->ityperetenue->rowCount(); ++i) {
            d->ityperetenue->moveTo(i);
            if (annexe < 7) {
                EXPECT_EQ(d->ityperetenue->value(QStringLiteral("ANNEXE")).toInt(), annexe);
            }
            EXPECT_GT(d->ityperetenue->value(QStringLiteral("NUMEROTYPE")).toInt(), previous);
            previous = d->ityperetenue->value(QStringLiteral("NUMEROTYPE")).toInt();
        }
    }
}

TEST(OfferedTypes, ATypeBeingEditedIsStoredNotDropped)
{
    TestDatabase db;
    auto d = db.open();
    data::Dataset& types = *d->ityperetenue;
    // Annex 7 opens with every type, and the first row is put in edit with a changed designation.
    reference::openOfferedTypes(types, 7);
    types.moveTo(0);
    const int numero = types.value(QStringLiteral("NUMEROTYPE")).toInt();
    types.edit();
    types.setValue(QStringLiteral("DESIGNATION"), QStringLiteral("Désignation changée"));

    // Reopening for another annex posts the pending edit first. The change reaches the table and
    // the dataset leaves edit mode.
    reference::openOfferedTypes(types, 2);
    EXPECT_FALSE(types.isEditing());
    EXPECT_EQ(testsupport::count(*d, QStringLiteral("select count(*) from TYPERETENUE where NUMEROTYPE = ? and DESIGNATION = ?"),
                                 {numero, QStringLiteral("Désignation changée")}),
              1);

    // A new type the server refuses (its number is taken) is not dropped
    // either: the error reaches the caller and the row stays in edit.
    types.append();
    types.setValue(QStringLiteral("NUMEROTYPE"), numero);
    types.setValue(QStringLiteral("DESIGNATION"), QStringLiteral("Doublon"));
    // The appended row reuses a number, so posting it fails. openOfferedTypes lets the error
    // through and the row stays in edit, which is why the test cancels it afterwards.
    EXPECT_THROW(reference::openOfferedTypes(types, 3), fb::Error);
    EXPECT_TRUE(types.isEditing());
    types.cancel();
}
