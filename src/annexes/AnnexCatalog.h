// What an annex is, said once: its number and numeral, its table and the
// name of the company column in it, the datasets of the data module that
// hold its lines, the statement of its lines for the active company and
// year, its net column, its totals and its spreadsheet template.
//
// Every reader of the annexes (data module, line rules, recapitulative table,
// generation, printouts, creation of annexes, screens, command-line tool)
// asks here instead of repeating these facts:
//
//   const annexes::AnnexInfo& a = annexes::annex(2);
//   a.table          // "ANNEXEII"
//   a.companyColumn  // "IDENTIFIANT"
//   annexes::linesSql(a, "code")  // "select * from ANNEXEII where IDENTIFIANT=:code and EXERCICE=:exercice"
#pragma once

#include <QString>

#include <vector>

namespace annexes {

inline constexpr int kAnnexCount = 7;

// A box of an annex's totals panel: the sum of `column` over the lines of the
// company and year, under `caption`.
struct AnnexTotal {
    const char* caption;  // UTF-8
    const char* column;
};

struct AnnexInfo {
    int number;                   // 1 to 7
    const char* numeral;          // "I" ... "VII"
    const char* table;            // "ANNEXEI" ... "ANNEXEVII"
    const char* companyColumn;    // "CODESOCIETE" (annex I) or "IDENTIFIANT"
    const char* dataset;          // editable dataset of the data module ("iannexei")
    const char* query;            // read-only dataset of the data module ("irequetteannexeI")
    const char* queryParam;       // company parameter of the read-only query ("codesociete"; "code" for VII)
    bool queryOrdered;            // the read-only query is in order of NUMEROORDRE (not annex VII)
    const char* netColumn;        // net amount the entry screen and verification compute; nullptr: none (VI)
    const char* templateFile;     // spreadsheet template in the template directory ("annexe1.xls")
    std::vector<AnnexTotal> totals;  // the sums of the totals panel, after the count
};

// Annex n (1 to 7); throws fb::Error "Annexe inconnue : n" otherwise.
const AnnexInfo& annex(int n);
// The seven annexes in order.
const std::vector<AnnexInfo>& allAnnexes();

// Roman numeral of annex n: "I" ... "VII"; the number itself outside 1..7.
QString annexNumeral(int n);
// The annex named by "1" to "7" or "I" to "VII" (any case, blanks around
// ignored); 0 when the text names none.
int parseAnnex(const QString& text);

// The lines of the annex for a company and year: "select * from <table>
// where <company column>=:<companyParam> and EXERCICE=:exercice", followed by
// " order by NUMEROORDRE" when `ordered`.
QString linesSql(const AnnexInfo& a, const QString& companyParam, bool ordered = false);
// The condition of the lines of a company and year, for list screens that
// build their statements from parts: "<company column>=:<param> and EXERCICE=:exercice".
QString scopeCondition(const AnnexInfo& a, const QString& companyParam);
// The totals query of the annex's totals panel: the count of the lines, then
// the sums of the totals columns, over the lines of the scope (parameters:
// company code, year). Null sums read as 0.
QString totalsSql(const AnnexInfo& a);

// What the lists put before their sort column, "<company column>, EXERCICE, ":
// the same order within one company and year, which the indexes on (company,
// year, name) and (company, year, identifier) serve without a sort.
QString listOrder(const AnnexInfo& a);

// The year before `exercice` (the text read as a number, minus one, written
// back as text); empty when `exercice` is not a number.
QString previousYear(const QString& exercice);

}  // namespace annexes
