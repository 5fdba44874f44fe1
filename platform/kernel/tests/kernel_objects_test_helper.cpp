// Second process for kernel_objects_test. Usage: helper <command> <args...>
// Reports on stdout, one "key=value" line each, then "ready"; commands that
// hold their objects keep them until stdin reaches end of file (or until the
// test kills the process).
#include "platform/kernel/kernel_objects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

using namespace platform;

namespace {

const char* name_of(wait_result r) {
    switch (r) {
    case wait_result::signaled: return "signaled";
    case wait_result::abandoned: return "abandoned";
    case wait_result::timeout: return "timeout";
    case wait_result::failed: return "failed";
    }
    return "?";
}

void say(const std::string& line) {
    std::string l = line + "\n";
    (void)!::write(1, l.data(), l.size());
}

void hold_until_stdin_closes() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

int usage() {
    std::fprintf(stderr, "bad arguments\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string cmd = argv[1];
    const std::string name = argv[2];

    if (cmd == "map-create" && argc == 4) {
        // Creates the mapping and reports whether it existed and its first bytes.
        shared_memory m;
        bool existed = false;
        if (!m.create(name, std::strtoul(argv[3], nullptr, 10), &existed)) return say("error=" + std::to_string(errno)), 1;
        const char* p = static_cast<const char*>(m.data());
        say(std::string("existed=") + (existed ? "1" : "0"));
        say("data=" + std::string(p, strnlen(p, m.size())));
        say("size=" + std::to_string(m.size()));
        say("ready");
        hold_until_stdin_closes();
        return 0;
    }
    if (cmd == "map-fill" && argc == 5) {
        // Creates the mapping and writes a text into it, then holds it.
        shared_memory m;
        bool existed = false;
        if (!m.create(name, std::strtoul(argv[3], nullptr, 10), &existed)) return say("error=" + std::to_string(errno)), 1;
        std::strncpy(static_cast<char*>(m.data()), argv[4], m.size());
        say(std::string("existed=") + (existed ? "1" : "0"));
        say("ready");
        hold_until_stdin_closes();
        return 0;
    }
    if (cmd == "map-open") {
        shared_memory m;
        bool ok = m.open(name);
        say(std::string("open=") + (ok ? "1" : "0"));
        say("ready");
        return ok ? 0 : 1;
    }
    if (cmd == "mutex-hold") {
        // Creates and locks the mutex, then holds it.
        named_mutex mx;
        if (!mx.create(name)) return say("error=" + std::to_string(errno)), 1;
        say(std::string("lock=") + name_of(mx.lock(infinite_wait)));
        say("ready");
        hold_until_stdin_closes();
        return 0;
    }
    if (cmd == "mutex-create") {
        // Creates the mutex (not owned) and holds the handle.
        named_mutex mx;
        bool existed = false;
        if (!mx.create(name, false, &existed)) return say("error=" + std::to_string(errno)), 1;
        say(std::string("existed=") + (existed ? "1" : "0"));
        say("ready");
        hold_until_stdin_closes();
        return 0;
    }
    if (cmd == "event-wait" && argc == 5) {
        // event-wait NAME manual(0|1) TIMEOUT: exit 0 signaled, 1 timeout, 2 other.
        named_event e;
        if (!e.create(name, std::strcmp(argv[3], "1") == 0, false)) return say("error=" + std::to_string(errno)), 2;
        say("ready");
        wait_result r = e.wait(static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
        say(std::string("wait=") + name_of(r));
        return r == wait_result::signaled ? 0 : r == wait_result::timeout ? 1 : 2;
    }
    if (cmd == "sem-wait" && argc == 4) {
        // sem-wait NAME TIMEOUT: the semaphore must exist; exit as event-wait.
        named_semaphore s;
        if (!s.open(name)) return say("error=" + std::to_string(errno)), 2;
        say("ready");
        wait_result r = s.wait(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        say(std::string("wait=") + name_of(r));
        return r == wait_result::signaled ? 0 : r == wait_result::timeout ? 1 : 2;
    }
    return usage();
}
