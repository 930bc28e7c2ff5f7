// French message boxes shared by every screen.
//
// Every question, notice and error of the program goes through these
// functions, so that:
//  - questions are Yes/No boxes titled "Confirmation" (the buttons read
//    "Oui"/"Non" once Qt's French translations are loaded);
//  - errors show the server's or the system's own text;
//  - tests can answer the boxes without showing them (MessageResponder).
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QWidget;

namespace ui {

// Title of the Yes/No questions asked to the user.
QString confirmationTitle();

// Asks `question` in a Yes/No box titled "Confirmation"; true on Yes.
bool askYesNo(QWidget* parent, const QString& question);
// A notice ("Vérification Terminée", "Sql Exécuté", ...). Title: the application's name.
void inform(QWidget* parent, const QString& text);
// An error; `text` is the server's or the system's message as it stands.
void showError(QWidget* parent, const QString& text);

// Runs `work`; an exception (fb::Error, std::exception) is shown with its
// message and false is returned. Nothing is swallowed silently.
bool guarded(QWidget* parent, const std::function<void()>& work);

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
    QMessageBox::StandardButton respond(Kind kind, const QString& title, const QString& text);

private:
    Answer m_answer;
    QList<Shown> m_shown;
    MessageResponder* m_previous;
};

}  // namespace ui
