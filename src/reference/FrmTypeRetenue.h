// Withholding types and page footers: the list screen with its two tabs and
// its import of types from an older database, the entry screen of a type and
// the selection dialog through which annex and journal screens pick a type.
#pragma once

#include "ui/EntryForm.h"
#include "ui/RecordBrowser.h"
#include "ui/SelectionDialog.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDatadeclaration;

namespace reference {

// The editors of the current page footer beside the footer grid: page
// number, line count and text, an embedded entry form bound to the current
// row of `iPIEDDECLARATION`. They accept typing while the footer is being
// added or modified; the row is stored when the user moves to another footer
// or adds another one.
class FooterEditor : public ui::EntryForm {
    Q_OBJECT
public:
    explicit FooterEditor(data::Dataset* footers, QWidget* parent = nullptr);
    static ui::EntryDescription describe(data::Dataset* footers);
    QLineEdit* page() const;
    QLineEdit* lines() const;
    QPlainTextEdit* text() const;
    void reload() { refreshControls(); }
};

// The list screen: child window "Types des Retenue".
class TFrmtyperetenue : public QWidget {
    Q_OBJECT
public:
    explicit TFrmtyperetenue(TDatadeclaration& data);

    QTabWidget* tabs() const { return m_tabs; }
    ui::RecordBrowser* types() const { return m_types; }      // tab "Type Retenues"
    ui::RecordBrowser* footers() const { return m_footers; }  // tab "Pied des Pages de la déclaration"
    FooterEditor* footerEditor() const { return m_footerEditor; }
    QGroupBox* importGroup() const { return m_importGroup; }
    QLineEdit* importFileBox() const { return m_importFile; }
    QPushButton* validerButton() const { return m_valider; }

    // The file chooser of the import group: the chosen file, empty when
    // cancelled. By default a file dialog.
    std::function<QString(QWidget* parent)> chooseFile;
    // Runs the chooser and shows the chosen file.
    void chooseImportFile();
    void setImportFile(const QString& path);
    const QString& importFile() const { return m_file; }
    // "Valider MAJ": imports the types of the chosen older database; false
    // (after the message) when nothing or not everything was imported.
    bool validerMaj();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static ui::BrowseDescription describeTypes(TDatadeclaration& data, TFrmtyperetenue* self);
    static ui::BrowseDescription describeFooters(TDatadeclaration& data);

    TDatadeclaration& m_data;
    QTabWidget* m_tabs;
    ui::RecordBrowser* m_types;
    ui::RecordBrowser* m_footers;
    FooterEditor* m_footerEditor;
    QGroupBox* m_importGroup;
    QLineEdit* m_importFile;
    QPushButton* m_valider;
    QString m_file;
};

// The entry screen "Mise à Jour des Types de Retenues", over the current row
// of `ityperetenue` (being inserted or edited).
class TFrmtyperetenuemaj : public ui::EntryForm {
    Q_OBJECT
public:
    explicit TFrmtyperetenuemaj(TDatadeclaration& data);
    static ui::EntryDescription describe(TDatadeclaration& data);
};

// The selection dialog "Selection Type Retenue" over `ityperetenue` as the
// caller opened it; a double click hands the type over (DrapeauType = 1000,
// ValeurSelection = NUMEROTYPE, TauxSelection = TAUX).
class TFrmtyperetenueselect : public ui::SelectionDialog {
    Q_OBJECT
public:
    explicit TFrmtyperetenueselect(TDatadeclaration& data, QWidget* parent = nullptr);
    static ui::SelectionDescription describe(TDatadeclaration& data);
    // The caller's side for an entry screen of annex `annexe`: opens the
    // types it offers, shows the dialog modally; true when a type was chosen
    // (the flag is then set to 5; the number and rate are in the hand-over).
    static bool choose(TDatadeclaration& data, int annexe, QWidget* parent = nullptr);
};

}  // namespace reference
