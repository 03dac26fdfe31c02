/*
 * Routes every message box through show, which either runs a modal QMessageBox with the icon and
 * buttons for its kind or, in scripted mode, records the message and takes the answer from a
 * queue. The helpers error, success, inform, warn and ask only choose the icon, a default title
 * and whether Yes and No appear. The scripted state is held in file-level globals shared by every
 * caller. setScripted resets the queue and the record, so a test turns it on before the code it
 * drives and reads the record back with takeShown or lastShown.
 */
#include "widgets/messageservice.h"

#include <QApplication>
#include <QMessageBox>
#include <QQueue>

namespace {
// g_answers is first in, first out: the first question asked takes the first answer queued.
// g_shown grows until takeShown or setScripted empties it.
bool g_scripted = false;
QQueue<MessageService::Answer> g_answers;
QList<MessageService::Shown> g_shown;

// Icon::None falls out of the switch to NoIcon.
QMessageBox::Icon toQt(MessageService::Icon icon) {
    switch (icon) {
    case MessageService::Icon::Information:
        return QMessageBox::Information;
    case MessageService::Icon::Warning:
        return QMessageBox::Warning;
    case MessageService::Icon::Error:
        return QMessageBox::Critical;
    case MessageService::Icon::Question:
        return QMessageBox::Question;
    case MessageService::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

QString MessageService::applicationTitle() {
    return QStringLiteral("Kestrova");
}

void MessageService::error(QWidget* parent, const QString& text, const QString& title) {
    show(parent, Icon::Error, title.isEmpty() ? QStringLiteral("错误：") : title, text, false);
}

void MessageService::success(QWidget* parent, const QString& text, const QString& title) {
    show(parent, Icon::Information, title.isEmpty() ? QStringLiteral("成功：") : title, text,
         false);
}

void MessageService::inform(QWidget* parent, const QString& text, const QString& title) {
    show(parent, Icon::Information, title, text, false);
}

void MessageService::warn(QWidget* parent, const QString& text, const QString& title) {
    show(parent, Icon::Warning, title, text, false);
}

bool MessageService::ask(QWidget* parent, const QString& text, const QString& title) {
    return show(parent, Icon::Question, title.isEmpty() ? QStringLiteral("提示：") : title, text,
                true) == Answer::Yes;
}

MessageService::Answer MessageService::show(QWidget* parent, Icon icon, const QString& title,
                                            const QString& text, bool yesNo) {
    // The fallback title is worked out before the branch, so the recorded Shown and the real box
    // carry the same title.
    const QString shownTitle = title.isEmpty() ? applicationTitle() : title;
    if (g_scripted) {
        g_shown.append({icon, shownTitle, text});
        // Messages with only OK take no queued answer, so a warning shown before a question does
        // not use up that question's answer.
        if (!yesNo)
            return Answer::Ok;
        // A question the test did not expect has no answer: guessing one would let a test
        // pass without noticing that it was asked (a destructive one among them).
        if (g_answers.isEmpty())
            qFatal("A question was asked that the test did not answer (queue an answer with "
                   "MessageService::queueAnswer): %s — %s",
                   qPrintable(shownTitle), qPrintable(text));
        // A queued Ok or Cancel is returned as it is, and ask turns anything but Yes into false.
        return g_answers.dequeue();
    }
    QMessageBox box(toQt(icon), shownTitle, text,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent);
    if (yesNo)
        box.setDefaultButton(QMessageBox::Yes);
    const int result = box.exec();
    // For an OK-only box the exec result is ignored, so closing it still counts as Ok.
    if (!yesNo)
        return Answer::Ok;
    // Any result other than Yes, including closing the box, gives No.
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

// Turning scripting on or off clears both lists, so answers left over from one test never reach
// the next.
void MessageService::setScripted(bool on) {
    g_scripted = on;
    g_answers.clear();
    g_shown.clear();
}

bool MessageService::isScripted() {
    return g_scripted;
}

void MessageService::queueAnswer(Answer answer) {
    g_answers.enqueue(answer);
}

int MessageService::queuedAnswers() {
    return int(g_answers.size());
}

// The swap hands over the record and leaves it empty, so successive calls return separate batches.
QList<MessageService::Shown> MessageService::takeShown() {
    QList<Shown> out;
    out.swap(g_shown);
    return out;
}

MessageService::Shown MessageService::lastShown() {
    // With nothing recorded the result has Icon::None and an empty title and text.
    return g_shown.isEmpty() ? Shown{Icon::None, {}, {}} : g_shown.last();
}
