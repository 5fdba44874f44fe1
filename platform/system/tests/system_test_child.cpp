// Started by the tests: echoes its arguments and one environment variable,
// or crashes on request.
#include "platform/system/crash_handler.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "crash") == 0) {
        platform::install_crash_handler({"Braxmoor", "v4.7.2.2820", argv[2]});
        volatile int* p = nullptr;
        *p = 1;
        return 0;
    }
    for (int i = 0; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    const char* v = std::getenv("SYSTEM_TEST_VALUE");
    std::printf("env=%s\n", v ? v : "(none)");
    return argc;
}
