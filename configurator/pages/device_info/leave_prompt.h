#pragma once
// The question a device page asks before it is left with changes the user
// has not written: write them, drop them, or (where the caller allows it)
// stay on the page. In the read-all batch nobody answers and the changes
// are dropped.

#include <string>

class QWidget;

enum class leave_choice { write, discard, stay };

// with_stay: Yes/No/Cancel, else Yes/No.
leave_choice ask_leave_with_changes(QWidget* parent, bool with_stay);
