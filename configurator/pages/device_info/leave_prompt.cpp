/*
 * Turns the answer of a message box into a leave_choice: Yes writes, Cancel stays where it was
 * offered, and whatever else comes back discards the changes.
 */
#include "configurator/pages/device_info/leave_prompt.h"

#include "configurator/ui/message_boxes.h"

leave_choice ask_leave_with_changes(QWidget* parent, bool with_stay)
{
    const unsigned type = (with_stay ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION;
    // A suppressed box (the batch) answers No.
    const int answer = app_message_box(L"Do you want to apply your changes ?", type, 0, parent);
    if (answer == IDYES) return leave_choice::write;
    if (answer == IDCANCEL && with_stay) return leave_choice::stay;
    return leave_choice::discard;
}
