#pragma once
// The configuration program's command line: one flag group of the letters
// c (console, everything logged), l (log to a file; the next argument names
// it) and f (log every frame, with l). Other arguments are ignored.

#include <string>
#include <vector>

struct dali_presdan_command_line_info {
    bool log_to_file = false;
    bool console = false;
    bool log_frames = false;
    std::string log_file_name;
    bool expect_log_file_name = false;

    // One argument; `flag` when it was written with a leading "-" or "/",
    // which is then no longer part of `text`.
    void ParseParam(const std::string& text, bool flag, bool last);
    // Every argument (without argv[0]) in order.
    void parse(const std::vector<std::string>& arguments);
};
