// The import wizard: the file and how to read it, a preview of its first
// rows, the column mapping (preset letters, headings or the user's choice),
// the reading settings, the mapping templates, and the import with its
// progress. The screens that import open it through openImportWizard().
#pragma once

#include "exchange/import/Import.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TDatadeclaration;

namespace exchange {

// Opens the wizard (modal) on a preset of exchange::import::presets() for
// the calling screen ("ANNEXEII", "TIERS", "SOCIETE", "RTENUEALASOURCE",
// "AUTRES:ANNEXEI"...). The rows go through the preset's dataset, so the
// screen's list shows them when the wizard closes. Returns the number of
// rows imported (0 when the wizard was closed without importing).
int openImportWizard(TDatadeclaration& data, const QString& presetId, QWidget* parent = nullptr);

class TFrmImportWizard : public QDialog {
    Q_OBJECT
public:
    TFrmImportWizard(TDatadeclaration& data, const import::Preset& preset, QWidget* parent = nullptr);
    ~TFrmImportWizard() override;

    // Destinations other than the database (the lists of "Importation de
    // données"): the rows go to `sink`, over the columns given.
    void setWidgetDestination(const QStringList& columns, import::RowSink sink);

    // The file, read again for the preview; the mapping follows the preset
    // (letters, or the headings of the file's first row).
    void setFile(const QString& path);
    QString file() const;
    // Runs the import with what the wizard shows; false on a refusal (shown).
    bool runImport();
    int imported() const { return m_imported; }
    const import::Mapping& mapping();

private:
    void build();
    void chooseFile();
    void refreshPreview();
    void fillMappingTable();
    void readMappingTable();
    void applyPreset();
    void applyHeadings();
    void showSettings(const import::Mapping& m);
    void readSettings();
    void refreshTemplates();
    void loadTemplate();
    void saveTemplate();
    void deleteTemplate();
    import::ReadOptions readOptions() const;
    QString logFile() const;

    TDatadeclaration& m_data;
    const import::Preset& m_preset;
    import::Mapping m_mapping;
    QStringList m_columns;
    std::optional<import::RowSink> m_sink;
    import::Preview m_preview;
    int m_imported = 0;

    QLineEdit* m_file;
    QComboBox* m_format;
    QComboBox* m_encoding;
    QComboBox* m_separator;
    QLineEdit* m_widths;
    QComboBox* m_sheet;
    QLabel* m_previewNote;
    QTableWidget* m_previewTable;
    QTableWidget* m_mappingTable;
    QSpinBox* m_firstRow;
    QLineEdit* m_dateFormat;
    QLineEdit* m_decimal;
    QLineEdit* m_thousands;
    QLineEdit* m_trueText;
    QLineEdit* m_falseText;
    QLineEdit* m_nullText;
    QComboBox* m_templates;
    QPushButton* m_import;
};

}  // namespace exchange
