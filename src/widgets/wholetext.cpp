#include "widgets/wholetext.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

class TypingLimit : public QObject {
public:
    TypingLimit(QWidget* field, int limit) : QObject(field), m_limit(limit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QString typed;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool newline = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                 qobject_cast<QPlainTextEdit*>(watched);
            if (newline)
                typed = QStringLiteral("\n");
            else if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                     !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
                typed = key->text();
        } else if (event->type() == QEvent::InputMethod) {
            typed = static_cast<QInputMethodEvent*>(event)->commitString();
        }
        if (typed.isEmpty())
            return false;
        return roomLeft(watched) < typed.size();
    }

private:
    qsizetype roomLeft(QObject* watched) const {
        if (auto* line = qobject_cast<QLineEdit*>(watched))
            return m_limit - (line->text().size() - line->selectedText().size());
        if (auto* plain = qobject_cast<QPlainTextEdit*>(watched))
            return m_limit - (plain->toPlainText().size() -
                              plain->textCursor().selectedText().size());
        return m_limit;
    }

    int m_limit;
};

} // namespace

void limitTyping(QWidget* field, int limit) {
    if (auto* line = qobject_cast<QLineEdit*>(field))
        keepTextWhole(line);
    field->installEventFilter(new TypingLimit(field, limit));
}
