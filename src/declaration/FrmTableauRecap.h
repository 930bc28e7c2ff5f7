// The recapitulative-table screen "Tableau Récapitulatif" (TFrmTableaurecap),
// its printing panel (the paper declaration, also opened on its own by
// "Declaration Employeur": TFrmdeclarationemployeur).
//
// Opening either window rebuilds the recapitulative table with the rule set
// of the recapitulative screen, with a progress dialog; a failure is shown
// and the window opens all the same with the table as far as it was built.
#pragma once

#include "declaration/DeclarationPrintouts.h"
#include "declaration/Recap.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDatadeclaration;

namespace ui {
class DataGrid;
}

namespace declaration {

// The side panel: presence marks, the sixteen boxes of what to print,
// "Sélectionner Tous", the declaration type, "Imprimer", and the group of
// the recapitulative page with its date.
class DeclarationPrintPanel : public QWidget {
    Q_OBJECT
public:
    DeclarationPrintPanel(TDatadeclaration& declarationData, QWidget* parent = nullptr);

    void setPresence(const std::array<bool, 7>& present);
    QLabel* presenceMark(int annex) const { return m_marks[size_t(annex - 1)]; }
    QCheckBox* annexBox(int annex) const { return m_annexes[size_t(annex - 1)]; }
    QCheckBox* firstPageBox(int annex) const { return m_firstPages[size_t(annex - 1)]; }
    QCheckBox* declarationBox() const { return m_declaration; }
    QCheckBox* typesBox() const { return m_types; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QRadioButton* typeButton(int type) const { return m_typeButtons[size_t(type - 1)]; }  // 1 to 5
    QDateEdit* dateBox() const { return m_date; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* recapPageButton() const { return m_recapPage; }

    DeclarationPrintSelection selection() const;
    // "Imprimer": the documents ticked, in their fixed order, each in the
    // print preview; returns the number shown.
    int print();
    // "Imprimer Page Récap.".
    bool printRecapPage();

    // Where the documents go; the print preview by default.
    void setShow(std::function<bool(report::Report&)> show) { m_show = std::move(show); }

private:
    TDatadeclaration& m_data;
    std::array<bool, 7> m_present{};
    std::array<QLabel*, 7> m_marks{};
    std::array<QCheckBox*, 7> m_annexes{};
    std::array<QCheckBox*, 7> m_firstPages{};
    QCheckBox* m_declaration = nullptr;
    QCheckBox* m_types = nullptr;
    QCheckBox* m_selectAll = nullptr;
    std::array<QRadioButton*, 5> m_typeButtons{};
    QDateEdit* m_date = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_recapPage = nullptr;
    std::function<bool(report::Report&)> m_show;
};

class TFrmTableaurecap : public QWidget {
    Q_OBJECT
public:
    explicit TFrmTableaurecap(TDatadeclaration& declarationData, QWidget* parent = nullptr);

    ui::DataGrid* grid() const { return m_grid; }
    DeclarationPrintPanel* panel() const { return m_panel; }
    const RecapResult& recap() const { return m_recap; }
    QGroupBox* changeGroup() const { return m_change; }
    QDoubleSpinBox* baseBox() const { return m_base; }
    QDoubleSpinBox* withheldBox() const { return m_withheld; }
    QPushButton* validateButton() const { return m_validate; }
    QPushButton* printTableButton() const { return m_printTable; }

    // A double click on a row: the group "Changement Montant" with its amounts.
    void beginChange(int row);
    // "Valider": the two amounts stored in the row (the group stays shown).
    bool validateChange();
    // "Imprimer Tableau".
    bool printTable();

private:
    TDatadeclaration& m_data;
    RecapResult m_recap;
    ui::DataGrid* m_grid = nullptr;
    DeclarationPrintPanel* m_panel = nullptr;
    QGroupBox* m_change = nullptr;
    QLabel* m_changeLine = nullptr;
    QDoubleSpinBox* m_base = nullptr;
    QDoubleSpinBox* m_withheld = nullptr;
    QPushButton* m_validate = nullptr;
    QPushButton* m_printTable = nullptr;
    int m_changeOrdre = 0;
};

// "Declaration Employeur": the printing panel in a window of its own.
class TFrmdeclarationemployeur : public QWidget {
    Q_OBJECT
public:
    explicit TFrmdeclarationemployeur(TDatadeclaration& declarationData, QWidget* parent = nullptr);
    DeclarationPrintPanel* panel() const { return m_panel; }

private:
    DeclarationPrintPanel* m_panel = nullptr;
};

}  // namespace declaration
