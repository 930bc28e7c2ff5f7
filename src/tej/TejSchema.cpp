// The tables of the electronic certificates and their reference data, added
// to every database by one-time upgrade steps (never by changing the tables
// of the declaration): the tables, then the administration's operation codes
// and the default code of each withholding type, then, in the database of the
// demo company only, what its months need to be filed out of the box.
#include "tej/TejSchema.h"

#include "data/TableDef.h"
#include "data/Upgrade.h"

#include <QDate>
#include <QFile>

namespace tej {

namespace {

const data::Schema& schema()
{
    static const data::Schema s = [] {
        QFile f(QStringLiteral(":/tej/tables.def"));
        if (!f.open(QIODevice::ReadOnly))
            throw fb::Error(QStringLiteral("Ressource du programme introuvable : tables.def des certificats"));
        return data::Schema::parse(QString::fromUtf8(f.readAll()));
    }();
    return s;
}

QStringList createTables(fb::Transaction& tra)
{
    QStringList done;
    for (const data::TableDef& t : schema().tables()) {
        if (data::relationExists(tra, t.name()))
            continue;  // a table of that name already there is kept as it is
        fb::executeImmediate(tra, t.createStatement());
        for (const QString& idx : t.createIndexStatements())
            fb::executeImmediate(tra, idx);
        done << QStringLiteral("Table %1 créée").arg(t.name());
    }
    return done;
}

// The operation codes of the list in force, from the file the administration
// publishes (code;in_2024_schema;label), and the two additional taxes.
std::vector<std::pair<QString, QString>> publishedCodes()
{
    QFile f(QStringLiteral(":/tej/operation-codes.csv"));
    if (!f.open(QIODevice::ReadOnly))
        throw fb::Error(QStringLiteral("Ressource du programme introuvable : operation-codes.csv"));
    std::vector<std::pair<QString, QString>> codes;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (int i = 1; i < lines.size(); ++i) {  // line 0 names the columns
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(u';');
        if (cells.size() < 3)
            throw fb::Error(QStringLiteral("operation-codes.csv, ligne %1 : trois colonnes attendues").arg(i + 1));
        codes.emplace_back(cells[0].trimmed(), cells.mid(2).join(u';').trimmed());
    }
    return codes;
}

// The default operation code of the standard withholding types (numbers 1 to
// 47 have fixed meanings). Types 38 and 47 have no code in the list: the user
// gives them one on the withholding-type screen.
struct TypeCode {
    int type;
    const char* code;
};
constexpr TypeCode kDefaultCodes[] = {
    {1, "RS10_000001"},  {2, "RS10_000003"},  {3, "RS10_000006"},  {4, "RS2_000001"},   {5, "RS2_000001"},
    {6, "RS9_000001"},   {7, "RS9_000001"},   {8, "RS2_000001"},   {9, "RS2_000002"},   {10, "RS2_000004"},
    {11, "RS1_000001"},  {12, "RS2_000003"},  {13, "RS3_000001"},  {14, "RS3_000001"},  {15, "RS3_000001"},
    {16, "RS3_000003"},  {17, "RS3_000003"},  {18, "RS5_000001"},  {19, "RS5_000002"},  {20, "RS8_000001"},
    {21, "RS8_000001"},  {22, "RS8_000002"},  {23, "RS8_000002"},  {24, "RS10_000004"}, {25, "RS3_000004"},
    {26, "RS6_000002"},  {27, "RS6_000003"},  {28, "RS6_000005"},  {29, "RS7_000002"},  {30, "RS7_000003"},
    {31, "RS7_000003"},  {32, "RS7_000001"},  {33, "RSTVA25"},     {34, "RSTVA100"},    {35, "RS9_000004"},
    {36, "RS9_000008"},  {37, "RS9_000007"},  {39, "RS4_000002"},  {40, "RS4_000001"},  {41, "RS9_000001"},
    {42, "RS9_000001"},  {43, "RS9_000003"},  {44, "RS7_000004"},  {45, "RS7_000005"},  {46, "RS11_000001"},
};

QStringList loadReference(fb::Transaction& tra)
{
    int codes = 0;
    {
        fb::Statement ins(tra, QStringLiteral("UPDATE OR INSERT INTO TEJ_CODEOPERATION (CODE, NATURE, LIBELLE) "
                                              "VALUES (?, ?, ?) MATCHING (CODE)"));
        for (const auto& [code, label] : publishedCodes()) {
            ins.execute({code, QStringLiteral("O"), label});
            ++codes;
        }
        ins.execute({QStringLiteral("RSTVA25"), QStringLiteral("T"),
                     QStringLiteral("Retenue à la source de 25 % de la TVA due")});
        ins.execute({QStringLiteral("RSTVA100"), QStringLiteral("T"),
                     QStringLiteral("Retenue à la source de 100 % de la TVA due")});
    }
    int mapped = 0;
    {
        // Only the types the database holds, and never over a code the user chose.
        fb::Statement ins(tra, QStringLiteral("INSERT INTO TEJ_TYPEOPERATION (NUMEROTYPE, CODEOPERATION) "
                                              "SELECT NUMEROTYPE, ? FROM TYPERETENUE t WHERE NUMEROTYPE = ? AND NOT "
                                              "EXISTS (SELECT 1 FROM TEJ_TYPEOPERATION o WHERE o.NUMEROTYPE = t.NUMEROTYPE)"));
        for (const TypeCode& c : kDefaultCodes)
            mapped += int(ins.execute({QString::fromLatin1(c.code), c.type}));
    }
    return {QStringLiteral("%1 codes d'opération (liste en vigueur) et 2 codes de retenue sur la TVA").arg(codes),
            QStringLiteral("%1 types de retenue reliés à leur code d'opération").arg(mapped)};
}

// The demo company: its contact, and the e-mails, telephones, birth dates and
// countries its months need. Some third parties and every employee keep no
// e-mail of their own: their certificates take the company's.
constexpr const char* kDemoCompany = "1047853HM000";

struct DemoPerson {
    const char* key;  // TIERS.CODE or PERSONNEL.MATRICULE
    const char* email;
    const char* phone;
    const char* birth;  // YYYY-MM-DD or empty
    const char* country;
};
constexpr DemoPerson kDemoThirdParties[] = {
    {"1", "contact@cabinet-bensalah.tn", "74 221 530", "", ""},
    {"2", "ventes@sge-sfax.tn", "74 468 200", "", ""},
    {"3", "reservation@hotel-oliviers.tn", "74 225 100", "", ""},
    {"4", "", "98 456 781", "1968-04-23", ""},
    {"5", "", "74 400 912", "", ""},
    {"6", "n.karray@gmail.com", "20 512 398", "1971-09-02", ""},
    {"7", "billing@logisoft-europe.fr", "+33 4 72 00 12 12", "", "FR"},
    {"8", "", "97 874 512", "1980-01-17", ""},
    {"9", "contact@ins-sfax.tn", "74 237 600", "", ""},
    {"10", "", "55 765 432", "1975-06-30", ""},
    {"11", "comptabilite@gmc.com.tn", "71 340 000", "", ""},
    {"12", "dg@orep.gov.tn", "71 840 500", "", ""},
};
constexpr DemoPerson kDemoEmployees[] = {
    {"E001", "", "98 123 456", "1979-02-11", ""}, {"E002", "", "22 234 567", "1990-07-05", ""},
    {"E003", "", "24 345 678", "1983-11-28", ""}, {"E004", "", "50 456 789", "1994-03-14", ""},
    {"E005", "", "96 567 890", "1988-08-09", ""}, {"E006", "", "92 678 901", "1985-12-21", ""},
};

QVariant textOrNull(const char* s)
{
    return *s ? QVariant(QString::fromUtf8(s)) : QVariant();
}

QVariant dateOrNull(const char* s)
{
    return *s ? QVariant(QDate::fromString(QString::fromLatin1(s), Qt::ISODate)) : QVariant();
}

QStringList loadDemo(fb::Transaction& tra)
{
    const QString company = QString::fromLatin1(kDemoCompany);
    {
        fb::Statement s(tra, QStringLiteral("SELECT COUNT(*) FROM SOCIETE WHERE IDENTIFIANT || CLE || CATEGORIE || "
                                            "ETABSECONDAIRE = ? AND NOT EXISTS (SELECT 1 FROM TEJ_SOCIETE)"));
        s.open({company});
        const bool demo = s.fetch() && s.value(0).toInt() > 0;
        s.close();
        if (!demo)
            return {};
    }
    fb::executeImmediate(tra, QStringLiteral("INSERT INTO TEJ_SOCIETE (CODESOCIETE, EMAIL, TELEPHONE) VALUES (?, ?, ?)"),
                         {company, QStringLiteral("comptabilite@smn-sfax.tn"), QStringLiteral("74 400 100")});
    int rows = 1;
    const auto fill = [&](const QString& table, const QString& keyColumn, const QString& master, const auto& people,
                          bool numericKey) {
        fb::Statement ins(tra, QStringLiteral("INSERT INTO %1 (%2, EMAIL, TELEPHONE, DATENAISSANCE, PAYS) SELECT %2, "
                                              "?, ?, ?, ? FROM %3 WHERE %2 = ?")
                                   .arg(table, keyColumn, master));
        for (const DemoPerson& p : people) {
            const QVariant key = numericKey ? QVariant(QString::fromLatin1(p.key).toInt())
                                            : QVariant(QString::fromLatin1(p.key));
            rows += int(ins.execute({textOrNull(p.email), textOrNull(p.phone), dateOrNull(p.birth),
                                     textOrNull(p.country), key}));
        }
    };
    fill(QStringLiteral("TEJ_TIERS"), QStringLiteral("CODE"), QStringLiteral("TIERS"), kDemoThirdParties, true);
    fill(QStringLiteral("TEJ_PERSONNEL"), QStringLiteral("MATRICULE"), QStringLiteral("PERSONNEL"), kDemoEmployees,
         false);
    // The equipment bought with voucher 2 was invoiced with VAT at 19 %.
    rows += int(fb::executeImmediate(tra, QStringLiteral("INSERT INTO TEJ_LIGNE (CODESOCIETE, EXERCICE, NUMERO, "
                                                         "TYPERETENUE, TAUXTVA) SELECT CODESOCIETE, EXERCICE, NUMERO, "
                                                         "TYPERETENUE, 19 FROM RTENUEALASOURCE WHERE CODESOCIETE = ? "
                                                         "AND EXERCICE = '2022' AND NUMERO = 2 AND TYPERETENUE = 29"),
                                     {company}));
    return {QStringLiteral("Société de démonstration : %1 fiches de contact et d'identité ajoutées").arg(rows)};
}

}  // namespace

QStringList tableNames()
{
    QStringList names;
    for (const data::TableDef& t : schema().tables())
        names << t.name();
    return names;
}

const data::TableDef& table(const QString& name)
{
    return schema().require(name);
}

void registerUpgrades()
{
    data::registerUpgrade({QStringLiteral("2026-12-tej-1-tables"),
                           QStringLiteral("Tables des certificats électroniques de retenue (TEJ)"), createTables});
    data::registerUpgrade({QStringLiteral("2026-12-tej-2-codes"),
                           QStringLiteral("Codes d'opération des certificats électroniques"), loadReference});
    data::registerUpgrade({QStringLiteral("2026-12-tej-3-demo"),
                           QStringLiteral("Certificats électroniques : données de la société de démonstration"),
                           loadDemo});
}

}  // namespace tej
