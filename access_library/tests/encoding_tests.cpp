#include <gtest/gtest.h>

#include "access_library/core/command_encoding.h"

using ostrevan::encode_bus_command;

TEST(CommandEncoding, KnownFrames)
{
    struct row {
        uint32_t type, data;
        int32_t flags, address, dtr_dt;
        uint32_t line_mask;
        uint16_t frame_type;
        uint32_t frame;
        uint16_t send_flags;
        uint32_t extra;
    };
    const row rows[] = {
        // set max level 200 on short address 5: DTR preset, sent twice
        {42, 200, 4, 5, 0, 0, 2, 0x0B2A, 0x0304, 200},
        // recall max level to group 3, priority 2, line mask 1
        {5, 0, 0x2002, 3, 0, 1, 2, 0x8705, 0x0002, 0x01000000},
        // set short address: DTR is the address in its frame form; 255 deletes
        {128, 10, 4, 7, 0, 0, 2, 0x0F80, 0x0304, 21},
        {128, 255, 4, 7, 0, 0, 2, 0x0F80, 0x0304, 255},
        // 129 is a configuration command (twice), 130 is a query
        {129, 0, 4, 7, 0, 0, 2, 0x0F81, 0x0104, 0},
        {130, 0, 4, 7, 0, 0, 2, 0x0F82, 0x0004, 0},
        // INITIALISE: special command, twice unless bit 10 forbids it
        {258, 0, 0, 0, 0, 0, 2, 0xA500, 0x0104, 0},
        {258, 0, 0x400, 0, 0, 0, 2, 0xA500, 0x0004, 0},
        // priority field: only bit 15 set gives priority 0
        {5, 0, 0x8000, 0, 0, 0, 2, 0xFF05, 0x0000, 0},
        // ready frames
        {951, 0x1234, 0x20000, 0, 0, 0, 2, 0x1234, 0x0104, 0},
        {951, 0x1234, 0x20400, 0, 0, 0, 2, 0x1234, 0x0004, 0},
        {953, 0x50000, 0x50000, 0, 0x0612, 0, 6, 0x50000, 0x0604, 0x0612},
        {1000, 0x42, 0, 0, 0, 0, 5, 0x42, 0x0004, 0},
        // broadcast and short address 255 mean broadcast; raw address byte
        {0, 0, 4, 255, 0, 0, 2, 0xFF00, 0x0004, 0},
        {0, 0, 8, 0xA3, 0, 0, 2, 0xA300, 0x0004, 0},
        {0, 0, 3, 0, 0, 0, 2, 0xFD00, 0x0004, 0},
        // no DTR preset when bit 9 says so
        {42, 200, 0x204, 5, 0, 0, 2, 0x0B2A, 0x0104, 0},
        // device-type prefix from the low byte for commands
        {237, 0, 0x40004, 5, 6, 0, 2, 0x0BED, 0x0404, 0x0600},
        // raw arc power: even address byte
        {999, 0x80, 4, 5, 0, 0, 2, 0x0A80, 0x0004, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << r.type << " flags 0x" << std::hex << r.flags);
        const auto f = encode_bus_command(r.type, r.data, r.flags, r.address, r.dtr_dt, r.line_mask);
        EXPECT_EQ(f.frame_type, r.frame_type);
        EXPECT_EQ(f.data, r.frame);
        EXPECT_EQ(f.send_flags, r.send_flags);
        EXPECT_EQ(f.extra, r.extra);
    }
}

TEST(CommandEncoding, ArcPowerFromPercent)
{
    const std::pair<uint32_t, uint32_t> rows[] = {{0, 0}, {1, 0}, {10, 1}, {100, 85}, {1000, 169}, {10000, 254}, {20000, 254}};
    for (const auto& [percent100, level] : rows) {
        const auto f = encode_bus_command(998, percent100, 0, 0, 0, 0);
        EXPECT_EQ(f.data, 0xFE00u | level) << percent100;
    }
}
