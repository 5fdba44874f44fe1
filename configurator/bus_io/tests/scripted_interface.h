#pragma once
// A bus interface that plays an interface device: feature blocks, answers to
// generic-data requests, and an internal NOR flash behind the flash requests.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "configurator/bus/bus_interface.h"
#include "configurator/bus_io/interface_port.h"

using bytes = std::vector<uint8_t>;

// The interface's flash: answers the description, read, program and erase
// requests as the firmware does (the request's 6 header bytes echoed, the
// data behind them). A program clears bits only, as on NOR flash.
struct flash_peer {
    flash_peer(uint32_t block_size, uint32_t blocks, uint8_t erase_kinds)
        : block_size(block_size), image(size_t{block_size} * blocks, 0xFF), kinds(erase_kinds)
    {
    }

    bytes description() const
    {
        const uint32_t last = static_cast<uint32_t>(image.size()) - 1;
        return {0x50, uint8_t(last >> 24), uint8_t(last >> 16), uint8_t(last >> 8), uint8_t(last), 0x01, 0x02, 0x03,
                kinds, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    }

    std::optional<bytes> answer(const bytes& r)
    {
        if (r.empty()) return std::nullopt;
        if (r[0] == 0x50 && r.size() == 1) return description();
        if (r.size() < 6 || (r[0] != 0x51 && r[0] != 0x52 && r[0] != 0x53)) return std::nullopt;
        const uint32_t address = uint32_t{r[1]} << 24 | uint32_t{r[2]} << 16 | uint32_t{r[3]} << 8 | r[4];
        bytes echo(r.begin(), r.begin() + 6);
        echo.reserve(6 + 32);
        if (r[0] == 0x52) {
            const uint8_t code = block_size == 4096 ? 3 : block_size == 32768 ? 2 : 1;
            if (r.size() != 6 || r[5] != code || address % block_size || address >= image.size()) return bytes{};
            if (!write_allowed()) return bytes{};
            std::memset(&image[address], 0xFF, block_size);
            ++erases;
            return echo;
        }
        if (r[5] != 0x20 || size_t{address} + 32 > image.size()) return bytes{};
        if (r[0] == 0x51) {
            if (r.size() != 6) return bytes{};
            ++reads;
            for (size_t i = 0; i < 32; ++i) echo.push_back(image[address + i]);
            return echo;
        }
        if (r.size() != 38) return bytes{};
        if (!write_allowed()) return bytes{};
        for (size_t i = 0; i < 32; ++i) image[address + i] &= r[6 + i];
        ++programs;
        for (size_t i = 6; i < r.size(); ++i) echo.push_back(r[i]);
        return echo;
    }

    bool write_allowed()
    {
        if (!fail_writes_after) return true;
        if (*fail_writes_after > 0) {
            --*fail_writes_after;
            return true;
        }
        if (failures_left == 0) return true;
        if (failures_left > 0) --failures_left;
        return false;
    }

    uint32_t block_size;
    bytes image;
    uint8_t kinds;
    // Programs and erases that still succeed; then failures_left fail (-1:
    // all of them) and the later ones succeed again.
    std::optional<uint64_t> fail_writes_after;
    int failures_left = -1;
    int reads = 0, programs = 0, erases = 0;
};

class scripted_interface : public BaseDALIBusInterface, public interface_port {
public:
    scripted_interface(int type, int port, int serial_number = -1) : type_(type), port_(port), serial_(serial_number) {}

    int interface_type() const override { return type_; }
    int port_id() const override { return port_; }
    int serial() const override { return serial_; }

    int send_generic_data(uint8_t* buffer, int length) override
    {
        bytes request(buffer, buffer + length);
        if (log_requests) requests.push_back(request);
        std::optional<bytes> a;
        if (auto it = answers.find(request); it != answers.end()) a = it->second;
        if (!a && flash) a = flash->answer(request);
        if (!a && peer) a = peer(request);
        if (!a || a->empty()) return 0;
        std::memcpy(buffer, a->data(), a->size());
        return static_cast<int>(a->size());
    }

    int get_device_features(int feature, uint8_t* buffer, unsigned* length) override
    {
        const auto it = features.find(feature);
        if (it == features.end() || it->second.empty() || it->second.size() > *length) return 0;
        std::memcpy(buffer, it->second.data(), it->second.size());
        return static_cast<int>(it->second.size());
    }

    int set_device_features(int feature, uint8_t* buffer, unsigned* length) override
    {
        feature_writes.emplace_back(feature, bytes(buffer, buffer + 4));
        const auto it = feature_answers.find(feature);
        if (it == feature_answers.end() || it->second.size() > *length) return 0;
        std::memcpy(buffer, it->second.data(), it->second.size());
        return static_cast<int>(it->second.size());
    }

    // One KIRT event as the bus server hands it over: a length byte and the
    // event's bytes, four to a message, under a new sequence number.
    void push_kirt_event(const bytes& event)
    {
        bytes stream{static_cast<uint8_t>(event.size())};
        stream.insert(stream.end(), event.begin(), event.end());
        ++event_sequence_;
        for (size_t i = 0, index = 0; i < stream.size(); i += 4, ++index) {
            uint32_t piece = 0;
            for (size_t k = 0; k < 4 && i + k < stream.size(); ++k) piece |= uint32_t{stream[i + k]} << (8 * k);
            on_kirt_event(static_cast<platform::WPARAM>(index | size_t{event_sequence_} << 8),
                          static_cast<platform::LPARAM>(piece));
        }
    }

    std::map<bytes, bytes> answers;                           // fixed answers by request
    std::function<std::optional<bytes>(const bytes&)> peer;   // any further requests
    flash_peer* flash = nullptr;
    std::map<int, bytes> features;                            // blocks to read
    std::map<int, bytes> feature_answers;                     // answers to block writes
    std::vector<std::pair<int, bytes>> feature_writes;        // feature, first 4 bytes written
    std::vector<bytes> requests;
    bool log_requests = true;

private:
    int type_, port_, serial_;
    uint8_t event_sequence_ = 0;
};
