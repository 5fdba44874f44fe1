#pragma once
// The bus's single I/O token held for one sequence of frames. Every exchange
// of more than one frame with a device takes it, so that no other sequence's
// frames (DTR presets above all) fall between its frames. The token is not
// re-entrant: while it is held, every attempt fails, whatever thread makes it.
//
//     io_operation_lock token(device, "Reading device parameters");
//     if (!token) return refuse(token.holder_name());
//
// The lock gives the token back when it ends, on every way out.

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

class BaseDALIBusInterface;
class CDALIDevice;

// How long an attempt waits for a busy token: it is tried again every
// retry_period until limit has passed (limit 0: one attempt). A stop request
// ends the waiting early.
struct io_token_wait {
    static constexpr std::chrono::milliseconds retry_period{10};
    std::chrono::milliseconds limit{1000};
    std::stop_token stop{};
};
inline const io_token_wait io_token_once{std::chrono::milliseconds(0)};

class io_operation_lock {
public:
    io_operation_lock() = default;
    // The token of that bus under name; an empty pointer is never acquired.
    io_operation_lock(std::shared_ptr<BaseDALIBusInterface> bus, const std::string& name, io_token_wait wait = {});
    // The token of the bus of the nearest node at or above node that has one;
    // a node without a bus is never acquired and names no holder.
    io_operation_lock(CDALIDevice& node, const std::string& name, io_token_wait wait = {});
    io_operation_lock(const std::shared_ptr<CDALIDevice>& node, const std::string& name, io_token_wait wait = {});
    ~io_operation_lock();

    io_operation_lock(io_operation_lock&& other) noexcept;
    io_operation_lock& operator=(io_operation_lock&& other) noexcept;
    io_operation_lock(const io_operation_lock&) = delete;
    io_operation_lock& operator=(const io_operation_lock&) = delete;

    bool acquired() const { return acquired_; }
    explicit operator bool() const { return acquired_; }
    // After a refusal: the name of the operation that held the token.
    const std::string& holder_name() const { return holder_; }
    const std::shared_ptr<BaseDALIBusInterface>& bus() const { return bus_; }
    // Gives the token back now (nothing when it was not acquired).
    void release() noexcept;

private:
    void take(const std::string& name, const io_token_wait& wait);

    std::shared_ptr<BaseDALIBusInterface> bus_;
    bool acquired_ = false;
    std::string holder_;
};
