// French message boxes shared by every screen.
//
// Every question, notice and error of the program goes through these
// functions, so that:
//  - questions are Yes/No boxes titled "Confirmation" (the buttons read
//    "Oui"/"Non" once Qt's French translations are loaded);
//  - errors are told in French, naming what the user sees (the caption of
//    the box, the list), with the server's or the system's own text under
//    "Détails";
//  - tests can answer the boxes without showing them (MessageResponder).
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QWidget;

namespace fb {
class Error;
}

namespace ui {

// Title of the notices and errors (default: the application's display name).
void setApplicationTitle(const QString& title);

// Title of the Yes/No questions asked to the user.
QString confirmationTitle();

// Asks `question` in a Yes/No box titled "Confirmation"; true on Yes.
bool askYesNo(QWidget* parent, const QString& question);
// A notice ("Vérification Terminée", "Sql Exécuté", ...). Title: the application's name.
void inform(QWidget* parent, const QString& text);
// An error; `text` is the message as it stands, `details` (optional) the
// server's or the system's own text, shown under "Détails".
void showError(QWidget* parent, const QString& text, const QString& details = {});

// What the user reads of a database error, and the server's text behind it.
struct ErrorText {
    QString text;
    QString details;  // empty when `text` is already the whole story
};

// A French message for a database error. Constraint violations and missing
// values name the caption the open screens give to the column (see
// NameRegistration) and the rows of the table ("les tiers"); errors the
// program raised itself in French are shown as they stand; any other error of
// the server gets a French sentence with the server's text as details.
ErrorText describeError(const fb::Error& e);

// While an object of this class lives, the columns of `table` are named
// `captions` (column -> caption) in the messages of describeError, and the
// rows of the table `records` ("les tiers"; empty: not named). Entry screens
// register their field captions, list screens their grid titles; the latest
// registration of a column wins, an entry screen's over a list's.
class NameRegistration {
public:
    enum class Weight { List, Entry };
    NameRegistration(QString table, QList<std::pair<QString, QString>> captions, QString records = {},
                     Weight weight = Weight::List);
    ~NameRegistration();
    NameRegistration(const NameRegistration&) = delete;
    NameRegistration& operator=(const NameRegistration&) = delete;

    // The caption of `column` of `table` on the open screens; empty when none.
    static QString captionOf(const QString& table, const QString& column);
    // Any table: the caption of `column` (the missing-value check names no table).
    static QString captionOfAny(const QString& column);
    static QString recordsOf(const QString& table);

private:
    QString m_table;
    QList<std::pair<QString, QString>> m_captions;
    QString m_records;
    Weight m_weight;
};

// Runs `work`; an exception (fb::Error, std::exception) is shown (a database
// error through describeError) and false is returned. Nothing is swallowed.
bool guarded(QWidget* parent, const std::function<void()>& work);
// The same, showing a database error with the server's own text (the SQL
// panel, where the user wrote the statement).
bool guardedRaw(QWidget* parent, const std::function<void()>& work);

// While an object of this class lives, message boxes are not shown: each one
// is recorded and answered by `answer` (Yes by default for questions).
// Meant for tests and for headless runs.
class MessageResponder {
public:
    enum class Kind { Question, Information, Error };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QString details = {};  // what "Détails" would show
    };
    using Answer = std::function<QMessageBox::StandardButton(const Shown&)>;

    explicit MessageResponder(Answer answer = {});
    ~MessageResponder();
    MessageResponder(const MessageResponder&) = delete;
    MessageResponder& operator=(const MessageResponder&) = delete;

    // Answers every later question with `button`.
    void answerAll(QMessageBox::StandardButton button);
    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

    // Used by the functions above: the active responder, or nullptr.
    static MessageResponder* active();
    QMessageBox::StandardButton respond(Kind kind, const QString& title, const QString& text,
                                        const QString& details = {});

private:
    Answer m_answer;
    QList<Shown> m_shown;
    MessageResponder* m_previous;
};

}  // namespace ui
