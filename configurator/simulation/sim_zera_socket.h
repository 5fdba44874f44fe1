#pragma once
// Simulated ZERA luminaires with a DALI socket: two or three DALI-2 gear
// units behind one bus connection, one per socket, told apart by their
// socket number and their entries of the address table in bank 2. The
// luminaire is built from its GTIN; every socket takes every frame.
//
// Record of SimZeraDALISocket: the SimDALI2Gear record | uint32 1 | uint8
//   socket number.
// Record of SimCompositeZeraDALISocket: uint32 7724 | uint32 1 | uint32 1 |
//   uint32 n | n x (uint8 key, the socket's record), ascending.

#include <map>
#include <memory>

#include "configurator/simulation/sim_dali2_gear.h"

class SimZeraDALISocket : public SimDALI2Gear {
    DALI_DECLARE_SERIAL(SimZeraDALISocket)
public:
    static constexpr uint32_t socket_archive_version = 1;

    explicit SimZeraDALISocket(uint8_t socket = 0, uint64_t identification_number = 0);

    void Serialize(platform::CArchive& ar) override;
    void set_short_address(uint8_t a) override;
    // A socket has one operating mode.
    void set_operating_mode(uint8_t) override {}

    uint8_t channel_index = 0;
};

class SimCompositeZeraDALISocket : public SimDeviceInterface {
    DALI_DECLARE_SERIAL(SimCompositeZeraDALISocket)
public:
    static constexpr uint32_t composite_archive_version = 1;

    SimCompositeZeraDALISocket() = default;
    // A GTIN outside the luminaire table gives a luminaire without sockets.
    explicit SimCompositeZeraDALISocket(uint64_t luminaire_gtin);

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    int process_bootloader_frame(int, uint32_t, int, int, int) override { return -2; }
    bool is_addressed(int message, uint32_t data, int flags, int address) override;
    void Serialize(platform::CArchive& ar) override;

    void set_identification_numbers(uint64_t id);
    void set_oem_identification_numbers(uint64_t id);
    void set_firmware_version(uint8_t major, uint8_t minor);
    void set_part_short_address(uint8_t key, uint8_t a);
    unsigned enabled_channel_count() const;

    std::map<uint8_t, std::shared_ptr<SimZeraDALISocket>> parts;
};
