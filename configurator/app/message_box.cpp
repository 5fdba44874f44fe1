/*
 * Wraps the general message box call with a fixed button set, so callers choose only text, icon
 * and parent.
 */
#include "configurator/app/message_box.h"

#include "configurator/ui/message_boxes.h"

namespace {

unsigned icon_type(box_icon icon)
{
    switch (icon) {
    case box_icon::warning: return MB_ICONWARNING;
    case box_icon::error: return MB_ICONERROR;
    default: return MB_ICONINFORMATION;
    }
}

}  // namespace

void app_message_box(const std::wstring& text, box_icon icon, QWidget* parent)
{
    app_message_box(text, MB_OK | icon_type(icon), 0, parent);
}

bool app_yes_no_box(const std::wstring& text, box_icon icon, QWidget* parent)
{
    // MB_DEFBUTTON2 preselects No; anything but IDYES yields false.
    return app_message_box(text, MB_YESNO | MB_DEFBUTTON2 | icon_type(icon), 0, parent) == IDYES;
}
