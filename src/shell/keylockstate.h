#pragma once

#include <optional>

// The state of the Caps Lock and Num Lock keys as the window system reports it.
// Only an X11 display tells it; on other platforms (and under the offscreen
// platform of the tests) both answers are empty.
struct KeyLockState {
    std::optional<bool> capsLock;
    std::optional<bool> numLock;

    static KeyLockState query();
};
