// The data module: the main connection, its shared transaction and every
// dataset that more than one screen or rule uses, with the rules that apply
// when their rows are inserted, saved and deleted.
#pragma once

#include "app/ActiveCompany.h"
#include "data/Connection.h"
#include "data/Dataset.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class TDatadeclaration {
public:
    // Creates every dataset with its start statement; connects nothing yet.
    TDatadeclaration();
    // Commits the shared transaction as the connection closes.
    ~TDatadeclaration();
    TDatadeclaration(const TDatadeclaration&) = delete;
    TDatadeclaration& operator=(const TDatadeclaration&) = delete;

    data::Connection& connection() { return m_conn; }

    // Closes the connection, names the database and connects.
    void connectTo(const QString& databasePath, const fb::ConnectOptions& options);

    // The active company and fiscal year the rules and screens work for, and
    // the values the selection dialogs hand over. The main window (or the
    // command-line tool) fills them; everything else reads them.
    app::ActiveCompany& context() { return m_context; }
    const app::ActiveCompany& context() const { return m_context; }
    app::SelectionHandOver& selection() { return m_selection; }

    // Directory of the spreadsheet templates (configuration key Modelessexcel).
    QString RepertoireModelesExcel;
    // 1: the annex verification ends with its message; 0: it runs silently.
    int MessagesVerification = 0;

    // Next-number rule: the largest `column` of `table` within `scope` (a
    // condition, empty for the whole table) plus one, 1 when the scope holds
    // no row. Runs on QueryMaxNumero.
    int nextNumber(const QString& table, const QString& column, const QString& scope = {},
                   const QVariantList& params = {});

    // Stored procedures, run in the shared transaction (no commit follows).
    void initialisation();
    void effacerRecap();
    void apurement(const QString& exercice);
    void creationAnnexes(const QVariant& dateDu, const QVariant& dateAu, const QString& codeSociete,
                         const QString& exercice);

    // Runs one statement (no parameters) in the shared transaction and
    // commits it in place; a select returns its rows.
    struct SqlResult {
        bool isSelect = false;
        QStringList columns;
        std::vector<QVector<QVariant>> rows;
        std::uint64_t affected = 0;
    };
    SqlResult executeSql(const QString& sql);

    // ---- shared datasets (names as the screens know them)
    data::Dataset* iparametres;
    data::Dataset* Isociete;
    data::Dataset* iannexei;
    data::Dataset* iannexeii;
    data::Dataset* iannexeiii;
    data::Dataset* iannexeiv;
    data::Dataset* iannexev;
    data::Dataset* IannexeVI;
    data::Dataset* iannexevii;
    data::Dataset* QueryMaxNumero;
    data::Dataset* irequetteannexeI;
    data::Dataset* irequetteannexeII;
    data::Dataset* irequetteannexeIII;
    data::Dataset* irequetteannexeIV;
    data::Dataset* irequetteannexeV;
    data::Dataset* irequetteannexeVI;
    data::Dataset* IrequetteAnnexeVii;
    data::Dataset* Itableaurecap;
    data::Dataset* ityperetenue;
    data::Dataset* TYPEANNEXEVII;
    data::Dataset* Itiers;
    data::Dataset* ipersonnel;
    data::Dataset* iPIEDDECLARATION;
    data::Dataset* iretenuequotidien;
    data::Dataset* iretenuerecap;
    data::Dataset* iretenuepersonnel;
    data::Dataset* recapsalaire;
    data::Dataset* IRISTOURNE;
    data::Dataset* iretenueclient;

    // The editable annex dataset of annex n (1 to 7) and its read-only query.
    data::Dataset* annexe(int n) const;
    data::Dataset* requeteAnnexe(int n) const;
    // Every shared dataset, for tools that walk them all.
    const std::vector<std::unique_ptr<data::Dataset>>& datasets() const { return m_datasets; }
    data::Dataset* dataset(const QString& name) const;

private:
    data::Dataset* make(const QString& name, const QString& table, const QString& sql, bool editable = true);
    void commitAfterPost(data::Dataset* ds);
    void commitAfterDelete(data::Dataset* ds);

    data::Connection m_conn;
    app::ActiveCompany m_context;
    app::SelectionHandOver m_selection;
    std::vector<std::unique_ptr<data::Dataset>> m_datasets;
};
