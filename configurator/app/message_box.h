#pragma once
// The program's message boxes. On the offscreen platform nobody could answer
// one, so the text is logged and the default answer taken instead.

#include <string>

class QWidget;

enum class box_icon { information, warning, error };

void app_message_box(const std::wstring& text, box_icon icon, QWidget* parent = nullptr);
// True for Yes; the default answer is No.
bool app_yes_no_box(const std::wstring& text, box_icon icon, QWidget* parent = nullptr);
