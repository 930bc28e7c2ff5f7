// The other journals: monthly salary withholdings ("Retenues  Personnel"),
// withholdings made by clients ("Retenues Clients") and commercial rebates,
// each a list over its shared dataset with its entry screen.
#pragma once

#include "journals/FrmJournalTools.h"
#include "ui/EntryForm.h"
#include "ui/RecordBrowser.h"

class TDatadeclaration;

namespace journals {

// A journal list: closing it closes the entry screen still open first.
class JournalList : public ui::RecordBrowser {
    Q_OBJECT
public:
    using ui::RecordBrowser::RecordBrowser;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// "Retenues  Personnel" over `iretenuepersonnel` (active company and year).
class TFrmretenuepersonnel : public JournalList {
    Q_OBJECT
public:
    explicit TFrmretenuepersonnel(TDatadeclaration& data);
    static ui::BrowseDescription describe(TDatadeclaration& data);
};

// "Mise à Jour des Retenues personnel".
class TFrmretenuepersonnelmaj : public ui::EntryForm {
    Q_OBJECT
public:
    explicit TFrmretenuepersonnelmaj(TDatadeclaration& data);
    static ui::EntryDescription describe(TDatadeclaration& data);
};

// "Retenues Clients" over `iretenueclient` (the list's own company and year).
class TFrmretenueclient : public JournalList {
    Q_OBJECT
public:
    explicit TFrmretenueclient(TDatadeclaration& data);
    JournalPrintMenu* printMenu() const { return m_print; }

private:
    static ui::BrowseDescription describe(TDatadeclaration& data, const CompanyYear& company);
    CompanyYear m_company;
    JournalPrintMenu* m_print;
};

// "Saisie des Retenues Clients".
class TFrmretenueclientmaj : public ui::EntryForm {
    Q_OBJECT
public:
    explicit TFrmretenueclientmaj(TDatadeclaration& data);
    static ui::EntryDescription describe(TDatadeclaration& data);
};

// The rebates list (window "Retenues Quotidiènnes", banner of the rebates)
// over `IRISTOURNE`.
class TFrmristourne : public JournalList {
    Q_OBJECT
public:
    explicit TFrmristourne(TDatadeclaration& data);
    JournalPrintMenu* printMenu() const { return m_print; }

private:
    static ui::BrowseDescription describe(TDatadeclaration& data, const CompanyYear& company);
    CompanyYear m_company;
    JournalPrintMenu* m_print;
};

// "Saisie des Ristournes Commerciales".
class TFrmristournemaj : public ui::EntryForm {
    Q_OBJECT
public:
    explicit TFrmristournemaj(TDatadeclaration& data);
    static ui::EntryDescription describe(TDatadeclaration& data);
};

}  // namespace journals
