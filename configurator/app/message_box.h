#pragma once
// The program's message boxes by icon, for the application's own callers:
// they are the one message box of the picture library and controls
// (configurator/ui/message_boxes.h), which logs every text and, where nobody
// could answer, takes the default answer instead of waiting.

#include <string>

class QWidget;

enum class box_icon { information, warning, error };

void app_message_box(const std::wstring& text, box_icon icon, QWidget* parent = nullptr);
// True for Yes; the default answer is No.
bool app_yes_no_box(const std::wstring& text, box_icon icon, QWidget* parent = nullptr);
