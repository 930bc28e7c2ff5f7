// One-time upgrade steps of a declaration database.
//
// The tables that users' existing databases hold keep their names, columns
// and types. What a newer version of the program needs beyond them (new
// tables, constraints, indexes) is added by an upgrade step that runs once
// per database: the first time the program opens a database, every step it
// has not seen yet runs in its own transaction, is recorded in the ledger
// table OSTERVAL_MISEAJOUR with what it reported, and is never run again.
// A new database gets the same steps right after its tables are created.
//
// A subsystem adds a step by registering it (usually from a static object in
// its own file, or from a registration function called by installUpgrades):
//
//   data::registerUpgrade({QStringLiteral("2026-12-tej-tables"),
//                          QStringLiteral("Tables des certificats électroniques"),
//                          [](fb::Transaction& tra) -> QStringList { ...; return {"Table X créée"}; }});
//
// A step runs inside one transaction that is committed together with its
// ledger row: it is all or nothing. DDL run by a step is usable by the
// following steps (each step is committed before the next starts); a step
// that must create a table and then fill it is written as two steps.
#pragma once

#include "data/fb.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace data {

struct UpgradeStep {
    QString id;           // unique and stable: the ledger's key (40 characters at most)
    QString description;  // French, shown in the report
    // Applies the step; returns lines saying what it changed (may be empty).
    std::function<QStringList(fb::Transaction& tra)> apply;
};

// Adds a step; steps run in the order of their ids (ids begin with a date).
void registerUpgrade(UpgradeStep step);
const std::vector<UpgradeStep>& upgradeSteps();

// What a run of upgradeDatabase did: the steps applied, each with its lines.
struct UpgradeReport {
    struct Applied {
        QString id;
        QString description;
        QStringList lines;
    };
    std::vector<Applied> applied;
    bool empty() const { return applied.empty(); }
    // "Mise à jour de la base : ..." with one paragraph per step.
    QString text() const;
};

// Runs every registered step not yet in the ledger (creating the ledger when
// missing). Throws fb::Error naming the failed step; the steps before it stay
// applied, the failed one left nothing.
UpgradeReport upgradeDatabase(fb::Attachment& att);

// Whether a table (or view) exists in the database.
bool relationExists(fb::Transaction& tra, const QString& name);

}  // namespace data
