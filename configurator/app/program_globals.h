#pragma once
// Objects of the program's whole run that the tool windows and pages share
// and that belong to none of them.

#include <mutex>
#include <string>

// Guards the timed command list that the command page and the callbacks of
// its runs share.
std::mutex& command_list_mutex();

// What an indicator shows in place of a value the device does not report.
const std::wstring& empty_indicator_text();
