#pragma once
// Holds the bus's I/O token for one gateway operation, so the page's
// reads and writes never interleave with another user of the bus.

#include <memory>

#include "configurator/gateways/pages/hollin_page_logic.h"
#include "configurator/bus/bus_interface.h"

class io_token {
public:
    explicit io_token(std::shared_ptr<BaseDALIBusInterface> bus) : bus_(std::move(bus))
    {
        held_ = bus_ && bus_->set_io_operation(true, gateway_token_name);
    }
    ~io_token()
    {
        if (held_) bus_->set_io_operation(false, {});
    }
    io_token(const io_token&) = delete;
    io_token& operator=(const io_token&) = delete;
    bool held() const { return held_; }

private:
    std::shared_ptr<BaseDALIBusInterface> bus_;
    bool held_ = false;
};
