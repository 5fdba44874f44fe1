// The other end of a channel for the tests.
//   ipc_test_peer owner <base>   serve: command 4 answers the number of
//       requests dispatched so far in bytes 4..7; command 100 sleeps bytes
//       4..7 ms, then answers; command 5 gets no reply; command 6 ends.
//   ipc_test_peer hold <base>    client: takes the client mutex, writes a
//       request, prints "holding" and waits to be killed.
#include "common/ipc/ipc_channel.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    ipc::ipc_channel channel;
    if (mode == "owner") {
        const int rc = channel.open(true, 4096, argv[2]);
        std::printf("open %d\n", rc);
        std::fflush(stdout);
        if (rc != 0) return 1;
        int dispatched = 0;
        ipc::ipc_message block;
        for (;;) {
            if (!channel.receive(block)) continue;
            ++dispatched;
            switch (block.command()) {
            case 4:
                block.put<int32_t>(4, dispatched);
                channel.transact(block, 1000);
                break;
            case 100:
                std::this_thread::sleep_for(std::chrono::milliseconds(block.get<int32_t>(4)));
                block.put<int32_t>(8, 0x5A5A);
                channel.transact(block, 1000);
                break;
            case 6:
                channel.transact(block, 1000);
                return 0;
            default:
                break;
            }
        }
    }
    if (mode == "hold") {
        if (channel.open(false, 4096, argv[2]) != 0) return 1;
        ipc::ipc_message block;
        block.set_header(12, protocol::ipc_command::get_server_version);
        // A transaction that never finishes: the owner ignores command 5
        // and this process is killed while it waits with the mutex held.
        block.set_header(12, static_cast<protocol::ipc_command>(5));
        std::printf("holding\n");
        std::fflush(stdout);
        channel.transact(block, 60000);
        return 0;
    }
    return 2;
}
