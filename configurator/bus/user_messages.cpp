/*
 * Writes each message text to the log as UTF-8, icon error as an error and the rest as
 * information, then calls the installed box.
 */
#include "configurator/bus/user_messages.h"

#include "common/text/text.h"
#include "platform/logging/logger.h"

message_box_services& message_box_hooks()
{
    static message_box_services services;
    return services;
}

void show_message_box(const std::wstring& text, unsigned icon)
{
    if (icon == message_box_icon::error) logging::error("{}", wstring_to_utf8(text));
    else logging::info("{}", wstring_to_utf8(text));
    const auto& show = message_box_hooks().show;
    if (show) show(text, icon);
}
