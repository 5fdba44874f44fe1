#pragma once
// Which Ctrl key is held. Qt's modifiers tell only that one is; the
// controls that act differently for the left and the right key ask here.

namespace platform_keys {

enum class control_key {
    none,          // no Ctrl key is held
    left,          // the left Ctrl key is held (also with the right one)
    right,         // only the right Ctrl key is held
    unknown_side,  // a Ctrl key is held whose side no key event told (one
                   // pressed before the program had the keyboard)
};

// Starts watching the application's key events. A key pressed before the
// watch started is known by its side only from its next press; a control
// that asks calls this when it is made. Needs the application object;
// calling it again does nothing.
void watch_control_keys();

// The Ctrl key held now (starts the watch when it has not started).
control_key held_control_key();

// The left Ctrl key, or one whose side is unknown: for a Ctrl action that
// changes only what the user edits and sends nothing, a key pressed before
// the program had the keyboard still counts. An action that reaches
// devices asks for control_key::left alone.
bool left_control_key_may_be_held();

}  // namespace platform_keys
