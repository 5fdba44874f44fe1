#include "configurator/simulation/sim_dali1_mc_dimmer.h"

DALI_IMPLEMENT_SERIAL(SimDALIMCDimmer, "SimDALIMCDimmer", platform::VERSIONABLE_SCHEMA | 1)

int SimDALIMCDimmer::channel_count() const
{
    if (variant >= 1 && variant <= 4) return 2;
    if (variant >= 5 && variant <= 9) return 3;
    if (variant >= 10 && variant <= 14) return 4;
    return 0;
}

int SimDALIMCDimmer::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    banks[2];
    const int n = channel_count();
    if (n == 0) return -2;
    uint32_t base = random_address;
    // Writing to a bank is enabled for the device, not for a channel: each
    // channel's pass starts from the state the frame found, and the frame
    // leaves it enabled when the pass of any channel kept or enabled it. A
    // memory write changes the shared bank and DTR0 once, by the first pass.
    const bool write_enabled_before = write_enabled;
    bool write_enabled_after = false;
    const bool memory_write =
        message == sim_message::frame16 &&
        sim_frames::decode_dali16_command(static_cast<uint16_t>(data)).command == sim_message::write_memory_location;
    int r = -2;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        short_address = channel_short_address[k];
        initialise_enabled = channel_initialise_enabled[k];
        withdrawn = channel_withdrawn[k];
        groups = channel_groups[k];
        if (bank0.bytes.size() < 17) bank0.bytes.resize(17, 0);
        // Tells a reader of bank 0 which channel answered.
        bank0.bytes[16] = static_cast<uint8_t>(i + 1);
        random_address = base + static_cast<uint32_t>(i);
        write_enabled = write_enabled_before;
        r = SimDALIBallast::process_frame(message, data, flags, address, extra);
        write_enabled_after = write_enabled_after || write_enabled;
        channel_short_address[k] = static_cast<uint8_t>(short_address);
        channel_groups[k] = groups;
        channel_initialise_enabled[k] = initialise_enabled;
        channel_withdrawn[k] = withdrawn;
        if (random_address != base + static_cast<uint32_t>(i)) base = random_address;
        if ((r >= 0 && r <= 255) || memory_write) break;
    }
    write_enabled = write_enabled_after;
    random_address = base;
    return r >= 0 && r <= 255 ? r : -2;
}

void SimDALIMCDimmer::Serialize(platform::CArchive& ar)
{
    SimDALIBallast::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(1);
        ar.write_i32(variant);
        for (size_t k = 0; k < 4; ++k) {
            ar.write_u8(channel_short_address[k]);
            ar.write_u8(channel_withdrawn[k] ? 1 : 0);
            ar.write_u8(channel_initialise_enabled[k] ? 1 : 0);
            ar.write_u16(channel_groups[k]);
        }
        return;
    }
    if (ar.read_u32() > 1) throw platform::CUserException(platform::file_newer_version_text_id);
    const int32_t v = ar.read_i32();
    if (v < 15) variant = v;
    for (size_t k = 0; k < 4; ++k) {
        channel_short_address[k] = ar.read_u8();
        channel_withdrawn[k] = ar.read_u8() != 0;
        channel_initialise_enabled[k] = ar.read_u8() != 0;
        channel_groups[k] = ar.read_u16();
    }
}
