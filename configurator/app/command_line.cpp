#include "configurator/app/command_line.h"

void dali_presdan_command_line_info::ParseParam(const std::string& text, bool flag, bool)
{
    if (!flag) {
        if (expect_log_file_name) {
            log_file_name = text;
            expect_log_file_name = false;
        }
        return;
    }
    const auto has = [&](char c) { return text.find(c) != std::string::npos; };
    // The first rule that matches applies; flags only ever set members.
    bool expects = false;
    if (has('c') && has('f') && has('l')) {
        console = log_frames = log_to_file = expects = true;
    } else if (has('c') && has('l')) {
        log_to_file = console = expects = true;
    } else if (has('f') && has('l')) {
        log_frames = log_to_file = expects = true;
    } else if (has('c') && has('f')) {
        console = log_frames = true;
    } else if (text == "l") {
        log_to_file = expects = true;
    } else if (text == "c") {
        console = true;
    } else if (text == "f") {
        log_frames = true;
    }
    expect_log_file_name = expects;
}

void dali_presdan_command_line_info::parse(const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // "/" leads a flag group only when no further "/" follows, so that
        // an absolute path stays a file name.
        const bool flag = !a.empty() && (a[0] == '-' || (a[0] == '/' && a.find('/', 1) == std::string::npos));
        ParseParam(flag ? a.substr(1) : a, flag, i + 1 == arguments.size());
    }
}
