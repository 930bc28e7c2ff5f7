// The company register: the company list (where the active company is
// chosen), the company edit screen, the password dialog that guards the
// deletion of a company, and the initialisation screen.
#pragma once

#include "ui/EntryForm.h"
#include "ui/RecordBrowser.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;

namespace app {

class TFrmmain;

// The password dialog: modal, the typed characters shown as "*".
class TFrmMotPasse : public QDialog {
    Q_OBJECT
public:
    explicit TFrmMotPasse(QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    QString password() const;

private:
    QLineEdit* m_edit;
};

// The company list: child window "Liste des Sociétés".
class Tfrmsocietes : public ui::RecordBrowser {
    Q_OBJECT
public:
    explicit Tfrmsocietes(TFrmmain& main);

    // Asks the administrator password: the typed text, or nothing when the
    // dialog was not closed with "OK". By default the password dialog.
    std::function<std::optional<QString>(QWidget* parent)> askPassword;

    // "Fermer" and the double click: the current row becomes the active
    // company, then the list closes.
    void chooseCurrent();
    // "Supprimer": deletes the current company when the password is right;
    // nothing happens, silently, otherwise.
    void deleteWithPassword();

private:
    static ui::BrowseDescription describe(TFrmmain& main);
    TFrmmain& m_main;
};

// The company edit screen: child window "Paramètre de la société", over the
// current row of the company dataset (being inserted or edited).
class Tfrmparamsociete : public ui::EntryForm {
    Q_OBJECT
public:
    explicit Tfrmparamsociete(TFrmmain& main);
    // The chooser of the LIENPAIE button; returns the chosen file's full path
    // (empty when cancelled). By default a file dialog.
    std::function<QString(QWidget* parent)> chooseFile;

private:
    static ui::EntryDescription describe(TFrmmain& main, Tfrmparamsociete* self);
};

// The initialisation screen: separate window "Initialisation".
class TFrminitialisation : public QWidget {
    Q_OBJECT
public:
    explicit TFrminitialisation(TFrmmain& main);
    QLineEdit* edit() const { return m_edit; }
    // "OK": the password as typed (not trimmed); wrong: "Mot de Passe
    // Incorrect" and the screen stays; right: INITIALISATION, "Initialisation
    // efféctuée" and the screen closes. Returns whether it ran.
    bool runInitialisation();

private:
    TFrmmain& m_main;
    QLineEdit* m_edit;
};

}  // namespace app
