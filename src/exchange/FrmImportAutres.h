// The screen "Importation de données": the destination table chosen in a
// list, its rows cleared on demand, and the import wizard run onto the table
// itself (no rule applies to the rows), onto the grid that shows it, or onto
// one of two lists that keep the rows on screen only.
#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTreeWidget;
class TDatadeclaration;

namespace data {
class Dataset;
class DatasetModel;
}

namespace exchange {

class TFrmImportAutres : public QWidget {
    Q_OBJECT
public:
    explicit TFrmImportAutres(TDatadeclaration& data, QWidget* parent = nullptr);
    ~TFrmImportAutres() override;

    // The items of "Annexe à Importer" and their tables, in order.
    static QStringList items();
    static QStringList tables();
    // The 17 captions of the first row of the "StringGrid" tab.
    static QStringList stringGridCaptions();

    QString table() const;
    data::Dataset* tableDataset() const { return m_table.get(); }
    QTreeWidget* listView() const { return m_list; }
    QTableWidget* stringGrid() const { return m_strings; }
    QTabWidget* tabs() const { return m_tabs; }

    // The two buttons.
    void effacer();
    void importer();

private:
    void chooseTable(int item);

    TDatadeclaration& m_data;
    std::unique_ptr<data::Dataset> m_table;
    QComboBox* m_item;
    QTabWidget* m_tabs;
    QLabel* m_datasetNote;
    QTableView* m_grid;
    data::DatasetModel* m_model = nullptr;
    QTreeWidget* m_list;
    QTableWidget* m_strings;
};

}  // namespace exchange
