#pragma once

class QAction;
class QWidget;

// Presses a control or a menu item the way an assistive tool does it: through the
// press action of the control's interface in the accessibility tree (what a screen
// reader or an automation tool calls over AT-SPI).
namespace AccessiblePress {
// Asks the control's interface for its press action and, for a button, waits until the
// press has clicked it (Qt animates it for a moment). True when the interface offered
// the action; it is asked for either way (an interface that hides it must still do
// nothing when asked).
bool press(QWidget* control);
// The same for a menu item, through the menu or menu bar that shows it. False when no
// menu shows the action or its item offers no press action.
bool pressMenuItem(QAction* action);
} // namespace AccessiblePress
