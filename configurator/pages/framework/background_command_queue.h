#pragma once
// The queue through which the panels of a main device page hand short DALI
// commands (level buttons, a slider, a scene recall) to a worker, so that the
// user interface never waits for the bus. One producer (the user-interface
// thread), one serving thread at a time; 64 fixed slots, no lock. Each
// command runs with the bus's I/O token held, so it never falls between the
// frames of a page read or write. The thread ends after 5 idle seconds.
// Each command is one run of the bus-action runner (bus_action_run,
// bus_action.h) on the queue's thread: the queue keeps the order of the
// page's short commands, the runner takes the token, maps an abort and
// gives the token back.
//
// An accepted command is never lost while the page lives: it runs once its
// device can be found and the token can be taken. Only the end of the page
// (a stop request) drops what is still queued.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class CDALIDevice;

struct background_command {
    std::function<void(std::shared_ptr<CDALIDevice>)> command;
    uint32_t device_id = 0;  // 0: runs without a device and without the token
};

class background_command_queue {
public:
    static constexpr unsigned slot_count = 64;
    static constexpr const char* holder_name = "Background DALI commands";

    background_command_queue() = default;
    ~background_command_queue();
    background_command_queue(const background_command_queue&) = delete;
    background_command_queue& operator=(const background_command_queue&) = delete;

    // False when 64 commands are already waiting (the command is dropped).
    bool push(std::shared_ptr<CDALIDevice> device, std::function<void(std::shared_ptr<CDALIDevice>)> command);
    // The serving thread's side; false when empty.
    bool pop(background_command& out);

    // Ends the serving thread (a running command is waited for) and drops
    // what is queued; later pushes start a new thread.
    void stop();

    bool is_running() const { return running_.load() != 0; }
    unsigned waiting() const { return static_cast<unsigned>(write_index_.load() - read_index_.load()); }

    // How long the thread waits for work before it ends (5 s).
    std::chrono::milliseconds idle_time{5000};

private:
    void start_thread();
    void run(std::stop_token stop);

    std::atomic<uint8_t> running_{0};
    std::mutex thread_lock_;  // start_thread against the destructor
    std::shared_ptr<std::jthread> thread_;
    alignas(64) std::atomic<int32_t> write_index_{0};
    alignas(64) std::atomic<int32_t> read_index_{0};
    std::array<std::atomic<uint8_t>, slot_count> states_{};
    std::array<background_command, slot_count> slots_{};
};
