// Command-list files of the macro steps (both layouts): a file that is
// read must write out and read back to the same commands.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "configurator/pages/shared/command_list_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    const command_file_result read = parse_command_list(content);
    if (!read.ok) {
        if (read.error.empty() || !read.commands.empty()) std::abort();
        return 0;
    }
    for (command_file_format format : {command_file_format::cot, command_file_format::xmf}) {
        const command_file_result again = parse_command_list(format_command_list(read.commands, format));
        if (!again.ok || again.commands != read.commands) std::abort();
    }
    return 0;
}
