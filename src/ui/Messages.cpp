#include "ui/Messages.h"

#include "data/fb.h"

#include <QApplication>
#include <QWidget>

#include <exception>

namespace ui {

namespace {

MessageResponder* g_responder = nullptr;

QString appTitle()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Osterval") : name;
}

}  // namespace

QString confirmationTitle()
{
    return QStringLiteral("Confirmation");
}

bool askYesNo(QWidget* parent, const QString& question)
{
    if (auto* r = MessageResponder::active())
        return r->respond(MessageResponder::Kind::Question, confirmationTitle(), question) == QMessageBox::Yes;
    return QMessageBox::question(parent, confirmationTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

void inform(QWidget* parent, const QString& text)
{
    if (auto* r = MessageResponder::active()) {
        r->respond(MessageResponder::Kind::Information, appTitle(), text);
        return;
    }
    QMessageBox::information(parent, appTitle(), text);
}

void showError(QWidget* parent, const QString& text)
{
    if (auto* r = MessageResponder::active()) {
        r->respond(MessageResponder::Kind::Error, appTitle(), text);
        return;
    }
    QMessageBox::critical(parent, appTitle(), text);
}

bool guarded(QWidget* parent, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const fb::Error& e) {
        showError(parent, e.message());
    } catch (const std::exception& e) {
        showError(parent, QString::fromUtf8(e.what()));
    }
    return false;
}

MessageResponder::MessageResponder(Answer answer) : m_answer(std::move(answer)), m_previous(g_responder)
{
    g_responder = this;
}

MessageResponder::~MessageResponder()
{
    g_responder = m_previous;
}

void MessageResponder::answerAll(QMessageBox::StandardButton button)
{
    m_answer = [button](const Shown&) { return button; };
}

QStringList MessageResponder::texts() const
{
    QStringList t;
    for (const Shown& s : m_shown)
        t << s.text;
    return t;
}

MessageResponder* MessageResponder::active()
{
    return g_responder;
}

QMessageBox::StandardButton MessageResponder::respond(Kind kind, const QString& title, const QString& text)
{
    m_shown.append({kind, title, text});
    if (m_answer)
        return m_answer(m_shown.back());
    return kind == Kind::Question ? QMessageBox::Yes : QMessageBox::Ok;
}

}  // namespace ui
