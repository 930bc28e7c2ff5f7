// "Vérification des Fichiers" (TFrmverificationfichiers): a directory of
// declaration files checked without changing anything (FileChecker.h), each
// finding listed with its file, record and position; the list can be copied.
#pragma once

#include "declaration/FileChecker.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace declaration {

class TFrmverificationfichiers : public QWidget {
    Q_OBJECT
public:
    explicit TFrmverificationfichiers(QWidget* parent = nullptr);

    QLineEdit* directoryBox() const { return m_directory; }
    QPushButton* checkButton() const { return m_check; }
    QTableWidget* list() const { return m_list; }
    QLabel* summary() const { return m_summary; }
    const FileCheckReport& report() const { return m_report; }

    // "Vérifier"; false when the directory could not be read.
    bool check();
    void copy() const;

private:
    QLineEdit* m_directory = nullptr;
    QPushButton* m_check = nullptr;
    QTableWidget* m_list = nullptr;
    QLabel* m_summary = nullptr;
    FileCheckReport m_report;
};

}  // namespace declaration
