// A small payroll database for the tests of the payroll import: the three
// tables the import reads, filled row by row by the test.
#pragma once

#include "data/fb.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

namespace payrolltest {

struct Person {
    QString matricule;
    QString cin = QStringLiteral("01234567");
    QString nom = QStringLiteral("Salarié");
    QString adresse = QStringLiteral("Rue de Kairouan");
    QString etatCivil = QStringLiteral("C");
    QVariant fonction = QStringLiteral("Technicien");
    QVariantList enfants = {QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("N")};
    QVariant ambauche = QDate(2015, 1, 1).startOfDay();
    QVariant sortie = QVariant();
};

class PayrollDatabase {
public:
    // Creates the database at `path` (its default character set `charset`).
    explicit PayrollDatabase(const QString& path, const QString& charset = QStringLiteral("WIN1252"));
    ~PayrollDatabase();
    const QString& path() const { return m_path; }

    void addPerson(const Person& p);
    // One month's pay; `cnss` > 0 when the month was declared.
    void addMonth(const QString& matricule, int mois, double base, double impot, double impotSupp, int cnss);
    void addDetail(const QString& matricule, int mois, const QString& libelle, double retenue);
    // Twelve declared months of the same pay, each with its contribution.
    void addYear(const QString& matricule, double base, double impot, double contribution);

private:
    void exec(const QString& sql, const QVariantList& params);
    QString m_path;
    std::unique_ptr<fb::Attachment> m_att;
};

}  // namespace payrolltest
