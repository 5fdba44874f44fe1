/*
 * Turns the frames put on the simulated bus into bootloader state and answers. 16-bit frames load
 * the transfer registers and can arm the entry, 25-bit frames open, check and run a packet, and
 * 8-bit frames carry its bytes. The order matters: arm, code frame, length, data, checksum,
 * execute. Page packets end up in flash, which tests compare with the image sent. An answer of -2
 * stands for silence.
 */
#pragma once
// A scripted bus bootloader for the tests: a device on the simulated bus
// that runs its application until the entry sequence and the code frame
// arrive, then answers the 25-bit bootloader packets as the program's
// protocol expects (length, data bytes, checksum, execute; presence, erase,
// erased query, page writes, split pages; exit). Faults are scripted.

#include <array>
#include <cstdint>
#include <vector>

#include "configurator/bus/sim_bus.h"

class test_bootloader : public SimDeviceInterface {
public:
    static constexpr int frame8 = 950, frame16 = 951, frame25 = 952, frame24 = 953;

    struct config {
        // The address enters frames as address * 2 | 1, so 5 becomes 0x0B.
        uint8_t short_address = 5;
        uint8_t class_byte = 5;
        uint8_t code_byte = 0x21;
        uint8_t type_byte = 0x42;
        uint32_t start = 0;
        uint32_t page_size = 128;
        bool invert_page_index = false;
        bool variant_entry = false;  // the memory-bank entry sequence instead of command 20
        // 0 takes a page in one packet. A nonzero mode also wants DTR2 to match code_value and
        // joins each page from two packets.
        int protocol_mode = 0;
        uint8_t code_value = 0;  // DTR2 expected before the code frame (modes 1..3)
    };
    struct faults {
        bool silent = false;             // never answers anything
        bool no_presence = false;        // acknowledges the code frame, never the presence packet
        bool answers_length = false;     // answers every length frame
        bool never_erases = false;       // the erase does nothing
        bool leaves_on_erase = false;    // returns to the application on erase
        bool ignores_exit = false;       // stays in the bootloader
        // With 7, the seventh page is still stored and silence starts with the next frame; -1
        // turns this off.
        int drop_after_pages = -1;       // goes silent after this many page writes
    };

    // Flash starts as 0xFF, but the erased query still reports "not erased" until an erase command
    // has run.
    explicit test_bootloader(config c) : cfg(c) { flash.fill(0xFF); }

    int process_frame(int type, uint32_t data, int, int, int) override
    {
        ++frames;
        // Frames are counted before this check, so tests also see those sent to a silent device.
        if (script.silent || dropped) return -2;
        if (type == frame8) {
            // Data bytes count just between a length frame and the execute frame.
            if (in_bootloader && collecting) packet.push_back(static_cast<uint8_t>(data));
            return -2;
        }
        if (type == frame16) return gear_frame(static_cast<uint16_t>(data));
        if (type == frame24) {
            if (data == 0xFFFE1D) quiescent = true;
            if (data == 0xFFFE1E) quiescent = false;
            return -2;
        }
        if (type != frame25) return -2;
        // Example: 0x050B14 is class byte 5, own address byte 0x0B and command 20, which arms the
        // device.
        const uint8_t prefix = static_cast<uint8_t>(data >> 16), special = static_cast<uint8_t>(data >> 8),
                      value = static_cast<uint8_t>(data);
        const uint8_t own = static_cast<uint8_t>(cfg.short_address * 2 | 1);
        if (prefix == cfg.class_byte && special == own && value == 20 && !cfg.variant_entry) armed = true;
        // Answered by the application alone, so silence here tells that the bootloader runs.
        if (prefix == cfg.class_byte && special == own && value == 50) return in_bootloader ? -2 : 60;
        if (prefix != cfg.class_byte) return -2;
        switch (special) {
        case 0xD7:
            if (value != cfg.code_byte) return -2;
            // A device already in the bootloader confirms the code frame again without arming and
            // without a new entry count, which is how a second run can pick it up.
            if (in_bootloader) return 0xFF;
            if (!armed) return -2;
            if (cfg.protocol_mode != 0 && dtr2 != cfg.code_value) return -2;
            in_bootloader = true;
            ++entries;
            return 0xFF;
        case 0xD9:
            if (!in_bootloader) return -2;
            collecting = true;
            announced = value;
            packet.clear();
            return script.answers_length ? 0x55 : -2;
        case 0xDB:
            if (!in_bootloader) return -2;
            // Silence means the checksum matches. The packet is kept, and the execute frame checks
            // it again.
            return packet_ok(value) ? -2 : 255;
        case 0xDD:
            if (!in_bootloader) return -2;
            collecting = false;
            if (!packet_ok(value)) return 0;
            return execute();
        case 0xDF:
            if (in_bootloader && !script.ignores_exit) {
                // Leaving also disarms, so the next entry needs the full sequence.
                in_bootloader = false;
                armed = false;
                ++exits;
            }
            return -2;
        default: return -2;
        }
    }

    config cfg;
    faults script;
    std::array<uint8_t, 0x10000> flash{};
    bool in_bootloader = false;
    bool quiescent = false;
    bool dropped = false;
    long frames = 0;
    int entries = 0, exits = 0, erases = 0, pages_written = 0;

private:
    int gear_frame(uint16_t word)
    {
        const uint8_t a = static_cast<uint8_t>(word >> 8), op = static_cast<uint8_t>(word);
        if (a == 0xA3) dtr0 = op;
        if (a == 0xC3) dtr1 = op;
        if (a == 0xC5) dtr2 = op;
        // For type byte 0x42 the frames are A3 02, C7 55, A3 42, C7 BD, as BD is the complement of
        // 42. dtr0 changes on A3 frames alone, not after a write.
        if (a == 0xC7 && cfg.variant_entry) {
            // Unlock byte at 2, then the type byte's complement at the type byte's cell.
            if (dtr0 == 0x02 && op == 0x55) unlocked = true;
            if (unlocked && dtr0 == cfg.type_byte && op == static_cast<uint8_t>(~cfg.type_byte)) armed = true;
        }
        // For address 5 this is 0x0B91; the application answers and the bootloader does not.
        if (a == static_cast<uint8_t>(cfg.short_address * 2 + 1) && op == 0x91) return in_bootloader ? -2 : 0xFF;
        return -2;
    }
    bool packet_ok(uint8_t checksum) const
    {
        // The announced length is one byte: 258 bytes (256 of data and 2 in front) are announced
        // as 2. The minimum of 2 is what lets execute() read packet[0] and packet[1].
        if (packet.size() < 2 || (packet.size() & 0xFF) != announced) return false;
        // The XOR starts from 0xA5, so the packet 01 00 has the checksum 0xA4.
        uint8_t x = 0xA5;
        for (uint8_t b : packet) x ^= b;
        return x == checksum;
    }
    int execute()
    {
        const uint8_t command = packet[0], value = packet[1];
        const size_t n = packet.size() - 2;
        switch (command) {
        case 1: return script.no_presence ? -2 : 0x01;
        case 2:
            ++erases;
            if (script.leaves_on_erase) {
                in_bootloader = false;
                return -2;
            }
            if (!script.never_erases) {
                flash.fill(0xFF);
                erased = true;
            }
            return -2;
        // Silence means erased; an answer means not yet.
        case 5: return erased ? -2 : 0x01;
        case 35:
            // Holds the first part of a split page until command 3 brings the rest.
            half.assign(packet.begin() + 2, packet.end());
            return -2;
        case 3: {
            erased = false;
            std::vector<uint8_t> page;
            if (cfg.protocol_mode != 0) page = half;
            page.insert(page.end(), packet.begin() + 2, packet.end());
            // Two halves of 128 make a 256-byte page. Other sizes are answered with 0x02 and not
            // stored.
            if (page.size() != cfg.page_size && !(n == 256 && cfg.page_size == 256)) return 0x02;
            const uint8_t index = cfg.invert_page_index ? static_cast<uint8_t>(~value) : value;
            // Page 3 of 128 bytes goes to start + 0x180. Bytes past the end of flash are dropped.
            const uint32_t address = cfg.start + index * cfg.page_size;
            for (size_t i = 0; i < page.size() && address + i < flash.size(); ++i) flash[address + i] = page[i];
            ++pages_written;
            if (script.drop_after_pages >= 0 && pages_written >= script.drop_after_pages) dropped = true;
            return -2;
        }
        default: return 0x03;
        }
    }

    // Entry state and packet state are kept apart: armed and unlocked belong to the entry
    // sequence, collecting to the packet in progress.
    bool armed = false, collecting = false, erased = false, unlocked = false;
    uint8_t announced = 0, dtr0 = 0, dtr1 = 0, dtr2 = 0;
    std::vector<uint8_t> packet, half;
};
