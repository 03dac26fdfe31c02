#pragma once

#include <QtGlobal>

// Module FieldNavigation: small keyboard helpers shared by the program's forms.
//
// NextFieldOnEnter lets the Enter key move the focus on like Tab does. A field's
// key handler passes it the character code of the key press; when the code is 13
// (Enter) one Tab keystroke is queued for the widget that has the focus in the
// active window, so the focus moves to the next control of the tab order once the
// Enter press itself has been handled. Any other code does nothing, and the key
// press the caller is handling is left untouched.
void NextFieldOnEnter(quint16 keyCode);
