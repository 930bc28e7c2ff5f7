// The screen "Certificats électroniques (TEJ)": the month and the act, the
// certificates the file will hold with their state, the problems to fix
// (each opens what it is about), "Exporter" and the printed list of what
// was filed. Also the contact card of a beneficiary for the certificates,
// and the operation-code box of the withholding-type entry screen.
#pragma once

#include "tej/Tej.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDialog;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class TDatadeclaration;

namespace ui {
class EntryForm;
}

namespace tej {

class TFrmtej : public QWidget {
    Q_OBJECT
public:
    // `openElsewhere` opens what a problem is about when it lives in another
    // screen (a voucher, a withholding type); it returns false when it could not.
    using Opener = std::function<bool(const Subject&)>;
    explicit TFrmtej(TDatadeclaration& data, Opener openElsewhere = {}, QWidget* parent = nullptr);

    QDateEdit* monthBox() const { return m_month; }
    QComboBox* actBox() const { return m_act; }
    QLineEdit* directoryBox() const { return m_dir; }
    QTableWidget* certificates() const { return m_certs; }
    QListWidget* problems() const { return m_problems; }
    QPushButton* exportButton() const { return m_export; }
    const Plan& plan() const { return m_plan; }

    // The folder chooser of "..." (a folder dialog by default).
    std::function<QString(QWidget* parent)> chooseDirectory;

    // Reads the month again and shows what the file would hold.
    void refresh();
    // "Exporter": writes the file; false (after the message) when refused.
    bool exportFile();
    // Opens what the problem of row `row` is about.
    void openProblem(int row);
    // "Imprimer": the printed list of the certificates filed for the month.
    void printFiled();
    // The contact card of the beneficiary of certificate `row` (double click).
    void openBeneficiary(int row);
    // "Lignes du bon": the operation code and VAT rate of the lines of the
    // voucher of certificate `row`; false when it is not a voucher's or
    // nothing was stored.
    bool editVoucherLines(int row);

private:
    int act() const;
    void showCard(ui::EntryForm* card);
    const Certificate* certificateAt(int row);
    TDatadeclaration& m_data;
    Opener m_open;
    QDateEdit* m_month;
    QComboBox* m_act;
    QLineEdit* m_dir;
    QLabel* m_summary;
    QTableWidget* m_certs;
    QListWidget* m_problems;
    QPushButton* m_export;
    Plan m_plan;
};

// The contact card for the certificates of a third party, an employee or the
// company (e-mail, telephone; identity for the first two), as an entry
// screen over its row of TEJ_TIERS, TEJ_PERSONNEL or TEJ_SOCIETE (created
// when missing). nullptr for other subjects.
ui::EntryForm* contactCard(TDatadeclaration& data, const Subject& subject);

// The dialog "Lignes du bon (certificats)": for each line of a voucher, its
// own operation code (or its type's) and its VAT rate. Returns it unshown;
// accepting it stores the lines (a refusal keeps it open with the message).
QDialog* voucherLinesDialog(TDatadeclaration& data, const QString& companyCode, const QString& exercice, int numero,
                            QWidget* parent = nullptr);

// Adds to the withholding-type entry screen the box of the type's default
// operation code, stored with the type when the screen stores its row.
void addOperationCodeField(TDatadeclaration& data, ui::EntryForm& typeForm);

}  // namespace tej
