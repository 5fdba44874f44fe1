#pragma once
// A test population of DALI devices on the frame level, on the simulated bus:
// control gear as IEC 62386-102 describes them (16-bit frames) and control
// devices as IEC 62386-103 does (24-bit frames), with what the addressing
// procedures depend on: the initialisation state, random and search
// addresses, COMPARE answered by every device whose random address is not
// above the search address, WITHDRAW, PROGRAM SHORT ADDRESS and QUERY SHORT
// ADDRESS acting only on the device whose random address equals the search
// address, configuration commands that act only when sent twice, and a few
// faults (answers lost or garbled).
//
// The bus combines the answers: two backward frames at once give a framing
// error (-3). It counts frames as they go on the wire: a send-twice frame is
// two, a DTR preset carried in the message one more.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "configurator/bus/sim_bus.h"

namespace test_population {

inline constexpr int gear_type = 951;
inline constexpr int control_type = 953;
inline constexpr int korrel_type = 952;
inline constexpr int twice_flag = 0x20000;
inline constexpr int dtr_flag = 0x10000;
inline constexpr int device_type_flag = 0x40000;

class sim_device : public SimDeviceInterface {
public:
    uint32_t random = 0xFFFFFF;
    uint32_t search = 0xFFFFFF;
    uint8_t short_address = 255;
    bool initialised = false;
    bool withdrawn = false;
    uint8_t dtr0 = 0, dtr1 = 0, dtr2 = 0;
    uint32_t groups = 0;
    int saves = 0;
    int ignored_single_config = 0;
    // Faults: answers not given at all, or the next n answers garbled.
    bool mute = false;
    int garble_answers = 0;
    // Bank 0: the last location and an identification number that makes
    // the device tell itself apart.
    uint64_t identification = 0;
    // The first RANDOMISEs keep the random address given (a test chooses
    // where the devices are in the search); later ones draw.
    int kept_draws = 2;
    // Cells beyond the built-in bank 0, by (bank, location).
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> cells;

protected:
    int answer(int value)
    {
        if (mute) return -2;
        if (garble_answers > 0) {
            --garble_answers;
            return -3;
        }
        return value;
    }
    void randomise(std::mt19937& rng)
    {
        if (kept_draws > 0) {
            --kept_draws;
            return;
        }
        random = rng() & 0xFFFFFF;
    }
    int read_bank_cell()
    {
        const uint8_t cell = dtr0;
        if (dtr0 < 255) ++dtr0;
        if (const auto it = cells.find({dtr1, cell}); it != cells.end()) return it->second;
        if (dtr1 != 0) return -2;
        if (cell == 0) return 0x1A;
        if (cell >= 3 && cell <= 8) return static_cast<int>((0x0123456789ull >> (8 * (8 - cell))) & 0xFF);
        if (cell == 9) return 1;
        if (cell == 10) return 2;
        if (cell >= 11 && cell <= 18) return static_cast<int>((identification >> (8 * (18 - cell))) & 0xFF);
        if (cell <= 0x1A) return 0;
        return -2;
    }
};

// IEC 62386-102 control gear.
class sim_gear : public sim_device {
public:
    explicit sim_gear(uint32_t random_address, uint8_t address = 255, uint32_t seed = 1) : rng_(seed)
    {
        random = random_address;
        short_address = address;
    }
    uint8_t level = 254;
    uint8_t max_level = 254;
    uint8_t min_level = 1;
    uint8_t system_failure_level = 254;
    // Physical selection: the lamp was pulled and put back, so the gear
    // takes part; a flickering one answers only every second query.
    bool lamp_removed = false;
    bool flicker = false;
    bool physical_mode = false;
    int flicker_count = 0;
    // The maker's gear answer the Korrel tag query (class 0, 0x26) at their
    // own address byte; -1: no answer, as other gear.
    int korrel_tag = -1;
    // QUERY VERSION NUMBER; the answer of its device-type-253 form (-1: none,
    // as a gear without a DALI-2 part); QUERY OPERATING MODE (-1: a DALI-1
    // gear that does not know it).
    int version = 0x08;
    int dali2_part_version = -1;
    int operating_mode = -1;
    // QUERY DEVICE TYPE: none answers nothing, several answer 255 and then
    // QUERY NEXT DEVICE TYPE lists them up to 254.
    std::vector<uint8_t> device_types;
    int colour_type_features = -1;  // device type 8 QUERY COLOUR TYPE FEATURES

    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        if (type == korrel_type) {
            const bool own = short_address != 255 && (data >> 8 & 0xFF) == 2u * short_address + 1;
            return own && (data >> 16) == 0 && (data & 0xFF) == 0x26 && korrel_tag >= 0 ? answer(korrel_tag) : -2;
        }
        if (type != gear_type) return -2;
        if (flags & dtr_flag) dtr0 = static_cast<uint8_t>(dtr_dt & 0xFF);
        enabled_type_ = flags & device_type_flag ? dtr_dt >> 8 & 0xFF : -1;
        const bool twice = (flags & twice_flag) != 0;
        const uint8_t a = static_cast<uint8_t>(data >> 8);
        const uint8_t b = static_cast<uint8_t>(data);
        if (a >= 0xA1 && a <= 0xCB && (a & 1)) return special(a, b, twice);
        if (!addressed(a)) return -2;
        if ((a & 1) == 0) {
            if (b != 255) level = b;
            return -2;
        }
        return command(b, twice);
    }

private:
    bool addressed(uint8_t a) const
    {
        if (a >= 0xFE) return true;
        if (a >= 0xFC) return short_address == 255;
        if (a & 0x80) return (a & 0xE0) == 0x80 && (groups >> ((a >> 1) & 15) & 1);
        return short_address == ((a >> 1) & 63);
    }
    bool selected() const { return initialised && (physical_mode ? lamp_removed : random == search); }

    int special(uint8_t a, uint8_t b, bool twice)
    {
        switch (a) {
        case 0xA1: initialised = false; withdrawn = false; physical_mode = false; return -2;
        case 0xBD: if (initialised) physical_mode = true; return -2;
        case 0xA3: dtr0 = b; return -2;
        case 0xA5:
            if (!twice) { ++ignored_single_config; return -2; }
            if (b == 0x00 || (b == 0xFF && short_address == 255) || ((b & 0x81) == 1 && ((b >> 1) & 63) == short_address)) {
                initialised = true;
                withdrawn = false;
            }
            return -2;
        case 0xA7:
            if (!twice) { ++ignored_single_config; return -2; }
            if (initialised) randomise(rng_);
            return -2;
        case 0xA9: return initialised && !withdrawn && random <= search ? answer(0xFF) : -2;
        case 0xAB: if (selected()) withdrawn = true; return -2;
        case 0xB1: if (initialised) search = (search & 0x00FFFF) | static_cast<uint32_t>(b) << 16; return -2;
        case 0xB3: if (initialised) search = (search & 0xFF00FF) | static_cast<uint32_t>(b) << 8; return -2;
        case 0xB5: if (initialised) search = (search & 0xFFFF00) | b; return -2;
        case 0xB7:
            if (selected()) short_address = b == 0xFF ? 255 : static_cast<uint8_t>((b >> 1) & 63);
            return -2;
        case 0xB9: return initialised && b == 2 * short_address + 1 ? answer(0xFF) : -2;
        case 0xBB:
            if (!selected()) return -2;
            if (physical_mode && flicker && (++flicker_count & 1) == 0) return -2;
            return answer(short_address == 255 ? 0xFF : 2 * short_address + 1);
        case 0xC3: dtr1 = b; return -2;
        case 0xC5: dtr2 = b; return -2;
        default: return -2;
        }
    }

    int command(uint8_t op, bool twice)
    {
        const bool config = op >= 32 && op <= 129;
        if (config && !twice) {
            ++ignored_single_config;
            return -2;
        }
        if (op >= 0x60 && op <= 0x6F) { groups |= 1u << (op & 15); return -2; }
        if (op >= 0x70 && op <= 0x7F) { groups &= ~(1u << (op & 15)); return -2; }
        switch (op) {
        case 0x00: level = 0; return -2;
        case 0x05: level = max_level; return -2;
        case 0x06: level = min_level; return -2;
        case 0x22: ++saves; return -2;
        case 0x2C: system_failure_level = dtr0; return -2;
        case 0x80: short_address = dtr0 == 0xFF ? 255 : static_cast<uint8_t>((dtr0 >> 1) & 63); return -2;
        case 0x90: return answer(short_address == 255 ? 0x40 : 0x04);
        case 0x91: return answer(0xFF);
        case 0x97:
            if (enabled_type_ == 253) return dali2_part_version >= 0 ? answer(dali2_part_version) : -2;
            return answer(version);
        case 0x98: return answer(dtr0);
        case 0x99:
            if (device_types.empty()) return -2;
            next_type_ = 0;
            return answer(device_types.size() == 1 ? device_types[0] : 255);
        case 0x9E: return operating_mode >= 0 ? answer(operating_mode) : -2;
        case 0xA7:
            if (device_types.size() < 2) return -2;
            return answer(next_type_ < device_types.size() ? device_types[next_type_++] : 254);
        case 0xF9: return enabled_type_ == 8 && colour_type_features >= 0 ? answer(colour_type_features) : -2;
        case 0x9A: return answer(1);
        case 0xA0: return answer(level);
        case 0xA1: return answer(max_level);
        case 0xA2: return answer(min_level);
        case 0xA5: return answer(0x07);
        case 0xC0: return answer(static_cast<int>(groups & 0xFF));
        case 0xC1: return answer(static_cast<int>(groups >> 8 & 0xFF));
        case 0xC2: return answer(static_cast<int>(random >> 16 & 0xFF));
        case 0xC3: return answer(static_cast<int>(random >> 8 & 0xFF));
        case 0xC4: return answer(static_cast<int>(random & 0xFF));
        case 0xC5: {
            const int v = read_bank_cell();
            return v < 0 ? v : answer(v);
        }
        default: return -2;
        }
    }

    std::mt19937 rng_;
    int enabled_type_ = -1;
    size_t next_type_ = 0;
};

// IEC 62386-103 control device.
class sim_control_device : public sim_device {
public:
    explicit sim_control_device(uint32_t random_address, uint8_t address = 255, uint32_t seed = 7) : rng_(seed)
    {
        random = random_address;
        short_address = address;
    }
    bool quiescent = false;
    bool application_controller = false;
    uint8_t operating_mode = 0;
    uint8_t capabilities = 0;
    uint8_t instance_count = 0;
    uint32_t instances_enabled = 0;

    int process_frame(int type, uint32_t data, int flags, int, int) override
    {
        if (type != control_type) return -2;
        const bool twice = (flags & twice_flag) != 0;
        const uint8_t h = static_cast<uint8_t>(data >> 16);
        const uint8_t s = static_cast<uint8_t>(data >> 8);
        const uint8_t o = static_cast<uint8_t>(data);
        if (h == 0xC1) return special(s, o, twice);
        if (h == 0xC7) { dtr1 = s; dtr0 = o; return -2; }
        if (h == 0xC9) { dtr2 = s; dtr1 = o; return -2; }
        if (!(h & 1) || !addressed(h)) return -2;
        if (s < 32) return instance_instruction(s, o, twice);
        if (s != 0xFE) return -2;
        return instruction(o, twice);
    }

private:
    bool addressed(uint8_t h) const
    {
        if (h == 0xFF) return true;
        if (h == 0xFD) return short_address == 255;
        if ((h & 0xC0) == 0x80) return groups >> ((h >> 1) & 31) & 1;
        if (h & 0x80) return false;
        return short_address == ((h >> 1) & 63);
    }
    bool selected() const { return initialised && random == search; }

    int special(uint8_t n, uint8_t d, bool twice)
    {
        switch (n) {
        case 0x00: initialised = false; withdrawn = false; return -2;
        case 0x01:
            if (!twice) { ++ignored_single_config; return -2; }
            if (d == 0xFF || (d == 0x7F && short_address == 255) || d == short_address) {
                initialised = true;
                withdrawn = false;
            }
            return -2;
        case 0x02:
            if (!twice) { ++ignored_single_config; return -2; }
            if (initialised) randomise(rng_);
            return -2;
        case 0x03: return initialised && !withdrawn && random <= search ? answer(0xFF) : -2;
        case 0x04: if (selected()) withdrawn = true; return -2;
        case 0x05: if (initialised) search = (search & 0x00FFFF) | static_cast<uint32_t>(d) << 16; return -2;
        case 0x06: if (initialised) search = (search & 0xFF00FF) | static_cast<uint32_t>(d) << 8; return -2;
        case 0x07: if (initialised) search = (search & 0xFFFF00) | d; return -2;
        case 0x08: if (selected()) short_address = d <= 63 ? d : 255; return -2;
        case 0x09: return initialised && d == short_address ? answer(0xFF) : -2;
        case 0x0A: return selected() ? answer(short_address) : -2;
        case 0x30: dtr0 = d; return -2;
        case 0x31: dtr1 = d; return -2;
        case 0x32: dtr2 = d; return -2;
        default: return -2;
        }
    }

    int instance_instruction(uint8_t n, uint8_t op, bool twice)
    {
        if (n >= instance_count) return -2;
        if ((op == 0x62 || op == 0x63) && !twice) {
            ++ignored_single_config;
            return -2;
        }
        switch (op) {
        case 0x62: instances_enabled |= 1u << n; return -2;
        case 0x63: instances_enabled &= ~(1u << n); return -2;
        case 0x86: return answer(instances_enabled >> n & 1 ? 0xFF : 0x00);
        default: return -2;
        }
    }

    int instruction(uint8_t op, bool twice)
    {
        const bool config = op == 0x00 || op == 0x01 || op == 0x10 || op == 0x11 || (op >= 0x14 && op <= 0x21);
        if (config && !twice) {
            ++ignored_single_config;
            return -2;
        }
        switch (op) {
        case 0x14: short_address = dtr0 <= 63 ? dtr0 : 255; return -2;
        case 0x1B: groups &= ~(static_cast<uint32_t>(dtr2) << 8 | dtr1); return -2;
        case 0x1C: groups &= ~((static_cast<uint32_t>(dtr2) << 8 | dtr1) << 16); return -2;
        case 0x16: application_controller = true; return -2;
        case 0x17: application_controller = false; return -2;
        case 0x1D: quiescent = true; return -2;
        case 0x1E: quiescent = false; return -2;
        case 0x21: ++saves; return -2;
        case 0x30: return answer(short_address == 255 ? 0x40 : 0x00);
        case 0x34: return answer(0x08);
        case 0x35: return answer(instance_count);
        case 0x3D: return application_controller ? answer(0xFF) : -2;
        case 0x3E: return answer(operating_mode);
        case 0x46: return answer(capabilities);
        case 0x36: return answer(dtr0);
        case 0x39: return answer(static_cast<int>(random >> 16 & 0xFF));
        case 0x3A: return answer(static_cast<int>(random >> 8 & 0xFF));
        case 0x3B: return answer(static_cast<int>(random & 0xFF));
        case 0x3C: {
            const int v = read_bank_cell();
            return v < 0 ? v : answer(v);
        }
        default: return -2;
        }
    }

    std::mt19937 rng_;
};

struct sent_frame {
    int type;
    uint32_t data;
    int flags;
};

// The simulated bus with a frame count and a hook before every frame.
class counting_bus : public DALISimBus {
public:
    counting_bus() { slow_mode = false; }
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        if (before) before(sent.size());
        sent.push_back({type, data, flags});
        wire_frames += (flags & twice_flag) ? 2 : 1;
        if (flags & dtr_flag) ++wire_frames;
        if (flags & device_type_flag) ++wire_frames;
        if (lost) return -20;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    bool supports_dali24() override { return dali24; }
    bool supports_dali25() override { return dali25; }

    template <class Device>
    Device& add(std::unique_ptr<Device> device)
    {
        Device& ref = *device;
        add_device(std::move(device));
        return ref;
    }
    std::vector<sim_device*> population() const
    {
        std::vector<sim_device*> out;
        for (const auto& d : devices)
            if (auto* p = dynamic_cast<sim_device*>(d.get())) out.push_back(p);
        return out;
    }
    size_t count_frames(const std::function<bool(const sent_frame&)>& pred) const
    {
        size_t n = 0;
        for (const auto& f : sent)
            if (pred(f)) ++n;
        return n;
    }

    std::vector<sent_frame> sent;
    long wire_frames = 0;
    std::function<void(size_t index)> before;
    bool lost = false;  // the interface is gone: every send answers -20
    bool dali24 = true;
    bool dali25 = false;
};

}  // namespace test_population
