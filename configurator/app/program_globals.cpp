/*
 * Builds each shared object once, on first call, thread-safely.
 */
#include "configurator/app/program_globals.h"

std::mutex& command_list_mutex()
{
    static std::mutex lock;
    return lock;
}

const std::wstring& empty_indicator_text()
{
    static const std::wstring text;
    return text;
}
