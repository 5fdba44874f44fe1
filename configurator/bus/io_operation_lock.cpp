/*
 * Holds a bus's I/O token for the life of an object. The constructors that are given a bus or a
 * node settle the bus first, then let take() ask for the token, polling while another operation
 * has it. bus_ shares ownership of the bus, so the bus still exists when the destructor gives the
 * token back through release().
 */
#include "configurator/bus/io_operation_lock.h"

#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/model/dali_device.h"

io_operation_lock::io_operation_lock(std::shared_ptr<BaseDALIBusInterface> bus, const std::string& name,
                                     io_token_wait wait)
    : bus_(std::move(bus))
{
    take(name, wait);
}

io_operation_lock::io_operation_lock(CDALIDevice& node, const std::string& name, io_token_wait wait)
    : bus_(node.get_node_bus_interface())
{
    take(name, wait);
}

io_operation_lock::io_operation_lock(const std::shared_ptr<CDALIDevice>& node, const std::string& name,
                                     io_token_wait wait)
    : bus_(node ? node->get_node_bus_interface() : nullptr)
{
    take(name, wait);
}

io_operation_lock::~io_operation_lock() { release(); }

io_operation_lock::io_operation_lock(io_operation_lock&& other) noexcept
    : bus_(std::move(other.bus_)), acquired_(other.acquired_), holder_(std::move(other.holder_))
{
    // Left set, it would make both objects give back the one token.
    other.acquired_ = false;
}

io_operation_lock& io_operation_lock::operator=(io_operation_lock&& other) noexcept
{
    if (this != &other) {
        // A token held so far must go back to its own bus before bus_ is replaced.
        release();
        bus_ = std::move(other.bus_);
        acquired_ = other.acquired_;
        holder_ = std::move(other.holder_);
        other.acquired_ = false;
    }
    return *this;
}

void io_operation_lock::take(const std::string& name, const io_token_wait& wait)
{
    if (!bus_) return;
    const auto until = std::chrono::steady_clock::now() + wait.limit;
    for (;;) {
        if (bus_->try_take_io_operation(name, &holder_)) {
            acquired_ = true;
            holder_.clear();
            return;
        }
        // Tested after the attempt, so a limit of 0 or an early stop request still gets one try.
        if (wait.stop.stop_requested() || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(io_token_wait::retry_period);
    }
}

void io_operation_lock::release() noexcept
{
    if (!acquired_) return;
    acquired_ = false;
    if (bus_) bus_->set_io_operation(false, {});
}
