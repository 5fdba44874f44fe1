// Posts the bus server's "interface lost" frame notice (kind 32) to the
// window named on the command line, as the server does.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/protocol/window_messages.h"
#include "platform/messages/window_messages.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const auto window = static_cast<platform::HWND>(std::strtoul(argv[1], nullptr, 10));
    const platform::UINT message = platform::RegisterWindowMessage(protocol::dali_data_message_name);
    const bool posted = platform::PostMessage(window, message, 32, 0);
    // The receiver looks at the running sender, as the server keeps running.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return posted ? 0 : 1;
}
