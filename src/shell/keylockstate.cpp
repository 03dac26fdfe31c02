#include "shell/keylockstate.h"

#include <QGuiApplication>

#ifdef KESTROVA_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#endif

KeyLockState KeyLockState::query() {
    KeyLockState state;
#ifdef KESTROVA_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return state;
    const auto indicator = [display](const char* name) -> std::optional<bool> {
        const Atom atom = XInternAtom(display, name, True);
        if (atom == None)
            return std::nullopt;
        Bool on = False;
        if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
            return std::nullopt;
        return on == True;
    };
    state.capsLock = indicator("Caps Lock");
    state.numLock = indicator("Num Lock");
#endif
    return state;
}
