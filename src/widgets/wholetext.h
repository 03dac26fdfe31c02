#pragma once

#include <QLineEdit>

#include <limits>

// A QLineEdit cuts whatever is set, pasted or written into it through the accessibility
// interface at its maximum length, 32767 characters unless told otherwise, without a
// word. A field whose text is stored, printed or computed with is lifted past that, so
// it always holds the text the user gave; where a field has a limit of its own, the
// form refuses a longer text when it is used (FieldLength).
inline void keepTextWhole(QLineEdit* field) {
    field->setMaxLength(std::numeric_limits<int>::max());
}

// Stops typing into `field` (a QLineEdit or a QPlainTextEdit) at `limit` characters: a
// key or an input-method text that would pass it is not taken. Nothing else is limited:
// a longer text pasted or set stays whole for the form to refuse when it is used. A line
// edit is also kept whole (keepTextWhole).
void limitTyping(QWidget* field, int limit);
