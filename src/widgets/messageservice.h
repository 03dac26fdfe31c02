#pragma once

#include <QList>
#include <QString>

class QWidget;

// MessageService shows every message box of the program, so that each carries the
// icon, buttons and title its situation calls for, and so that tests can answer
// them: in scripted mode nothing is shown, each message is recorded, and questions
// take their answers from a queue. A question with no answer queued ends the test
// program with a fatal message naming it.
class MessageService {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Answer { Ok, Yes, No, Cancel };

    struct Shown {
        Icon icon;
        QString title;
        QString text;
    };

    // Error icon, OK button; title "错误：" unless given.
    static void error(QWidget* parent, const QString& text, const QString& title = {});
    // Information icon, OK button; title "成功：" unless given.
    static void success(QWidget* parent, const QString& text, const QString& title = {});
    // Information icon, OK button, the given title (the program's title when empty).
    static void inform(QWidget* parent, const QString& text, const QString& title = {});
    // Warning icon, OK button.
    static void warn(QWidget* parent, const QString& text, const QString& title = {});
    // Question icon, Yes and No; title "提示：" unless given. True on Yes.
    static bool ask(QWidget* parent, const QString& text, const QString& title = {});

    static Answer show(QWidget* parent, Icon icon, const QString& title, const QString& text,
                       bool yesNo);

    // The title of a message without one of its own.
    static QString applicationTitle();

    // Test scripting.
    static void setScripted(bool on);
    static bool isScripted();
    static void queueAnswer(Answer answer); // used by the next question
    static int queuedAnswers();             // answers queued and not yet used
    static QList<Shown> takeShown(); // everything shown since the last call
    static Shown lastShown();
};
