#pragma once
// Holds the bus's I/O token for one gateway operation, so the page's
// reads and writes never interleave with another user of the bus.

#include <memory>

#include "configurator/gateways/pages/hollin_page_logic.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus/io_operation_lock.h"

// One attempt: the page tells the user at once when the bus is busy.
class io_token : public io_operation_lock {
public:
    explicit io_token(std::shared_ptr<BaseDALIBusInterface> bus)
        : io_operation_lock(std::move(bus), gateway_token_name, io_token_once)
    {
    }
    bool held() const { return acquired(); }
};
