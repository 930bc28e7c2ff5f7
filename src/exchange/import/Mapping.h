// Which source column fills which destination column, how the file's texts
// are read as numbers, dates and empty values, the preset mapping of each
// screen that imports, and the mapping templates the user saves.
#pragma once

#include "data/TableDef.h"
#include "exchange/import/Source.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace exchange::import {

// How the file's values are read. The defaults are those of the spreadsheet
// imports of the program's screens.
struct ValueSettings {
    int firstRow = 2;                             // the first row holding data (1 for the first row of the file)
    QString dateFormat = QStringLiteral("dd/MM/yyyy");  // dates written as text
    QChar decimalSeparator = u'.';
    QChar thousandsSeparator = u' ';              // blanks and no-break spaces are always taken as thousands separators
    QString trueText = QStringLiteral("True");
    QString falseText = QStringLiteral("False");
    QString nullText = QStringLiteral("Null");    // read as an empty value
};

// What happens to a row in error: the import stops and nothing is kept, or
// the row is left out and written to the error log.
enum class OnError { Stop, Log };

struct ColumnMapping {
    QString column;   // destination column
    int source = -1;  // source column, 0 for A; -1: not imported
};

struct Mapping {
    std::vector<ColumnMapping> columns;
    ValueSettings settings;
    ReadOptions read;
    // The source column of a destination column, -1 when none.
    int sourceOf(const QString& column) const;
    void set(const QString& column, int source);
};

// The preset import of a screen (or of the command line's --into).
struct Preset {
    QString id;         // "ANNEXEII", "TIERS", "AUTRES:ANNEXEII"...
    QString caption;    // what the wizard's title names
    QString table;
    QString dataset;    // the shared dataset the rows go through; empty: the plain table, without rules
    QStringList columns;  // the columns offered, in order
    std::vector<std::pair<QString, QString>> letters;  // column -> column letter of the preset mapping
    ValueSettings settings;
    OnError onError = OnError::Stop;
    Format format = Format::Auto;  // Xls: the screen's import starts on a spreadsheet (the file chooser shows workbooks first)
    QString templateFile;          // default file under the template directory ("annexe2.xls"); empty: none
    QString companyColumn;         // filled from the active company when the file leaves it empty
    QString yearColumn;            // the same with the fiscal year
};

// Every preset: the annexes (column letters of their screens), the vouchers
// and their lines, the monthly salary withholdings, third parties,
// personnel, companies, and the plain tables of "Importation de données"
// ("AUTRES:" + table).
const std::vector<Preset>& presets();
const Preset* findPreset(const QString& id);
// The ids the command line accepts after --into.
QStringList commandLinePresetIds();
// The preset of "Importation de données" for a table ("ANNEXEI"...).
QString otherOriginsPresetId(const QString& table);

// The preset's own mapping: its column letters, or, for a preset without
// letters, each offered column taken from the source column whose heading
// (in `headings`) is its name, blanks and case aside.
Mapping presetMapping(const Preset& p, const Row& headings = {});
// Maps every offered column whose name a heading carries (the others are
// left as they are).
void mapByHeadings(Mapping& m, const QStringList& columns, const Row& headings);

// A cell converted to the type of a destination column, or a refusal: the
// reason in French, naming the value ("« 31/02/2022 » n'est pas une date
// existante (jj/mm/aaaa attendu)").
struct Converted {
    QVariant value;  // null: empty
    QString error;   // empty: accepted
};
Converted convertCell(const Cell& cell, const data::ColumnDef& column, const ValueSettings& s);

// ---- templates: one readable file (JSON) per template, under the user's
// configuration directory.
struct Template {
    QString name;
    QString preset;  // the preset id it was saved for
    Mapping mapping;
};
// The directory of the templates; tests and the command line may set another.
QString templateDirectory();
void setTemplateDirectory(const QString& dir);
// Names of the saved templates (of one preset when given), sorted.
QStringList templateNames(const QString& preset = {});
// Saves (replacing one of the same name) and returns the file written.
// Names are plain words: letters, digits, blanks, '-', '_' and '.' (not
// first); anything else is refused, so that a name never leaves the directory.
QString saveTemplate(const Template& t);
// By name, or by the path of a template file; throws ImportError.
Template loadTemplate(const QString& nameOrPath);
void deleteTemplate(const QString& name);

}  // namespace exchange::import
