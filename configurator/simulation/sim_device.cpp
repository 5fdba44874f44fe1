/*
 * Turns raw bus frames into command records for the simulated devices, supplies the random numbers
 * and clock ticks they share, and runs the bootloader protocol through which they are programmed.
 * In the bootloader, 8-bit frames fill a byte ring, 25-bit frames check that ring and run it as a
 * command, and data blocks pass through a page buffer into the image. The random engine, the clock
 * override and the service hooks are process-wide, and the first two are guarded by mutexes.
 */
#include "configurator/simulation/sim_device.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace sim_frames {

using dali_utilities::DALI;

address decode_address_byte(uint8_t byte)
{
    address out;
    DALI::decode_address_byte(byte, out.kind, out.value);
    return out;
}

// The simulated devices know the special commands up to WRITE MEMORY
// LOCATION - NO REPLY and the first reserved one; the later reserved ones
// are no frame to them.
constexpr int last_known_special = 277;

dali16_command decode_dali16_command(uint16_t frame_word)
{
    dali16_command out;
    DALI::decode_dali16_command(frame_word, out.command, out.kind, out.address);
    // Only the command number is reset; kind and address keep what the codec gave, so a caller has
    // to test the command.
    if (out.command > last_known_special && out.command != sim_message::direct_arc_power) out.command = -1;
    return out;
}

int32_t encode_dali16_command(int command, int kind, int address, uint8_t data)
{
    // Commands, special commands, direct arc power and 8-bit frames have a
    // frame; a message number of another kind has none.
    const bool framed = (command >= 0 && command <= 287) || command == sim_message::direct_arc_power ||
                        command == sim_message::frame8;
    return framed ? DALI::encode_dali16_command(command, kind, address, data) : -1;
}

// False means an event frame and leaves out untouched. A frame that cannot be used still gives
// true, with a negative opcode: -10 for a reserved address or instance byte, -11 for an unknown
// special command, -12 for an opcode that is not valid for an instance.
bool decode_dali24_command(uint32_t frame, dali24_command& out)
{
    if (is_dali24_event_frame(frame)) return false;
    const uint8_t a = static_cast<uint8_t>(frame >> 16);
    const uint8_t i = static_cast<uint8_t>(frame >> 8);
    const uint8_t o = static_cast<uint8_t>(frame);
    out = {};
    if (!(a & 0x80)) {
        out.kind = sim_address::short_address;
        // The low bit is not part of the address: 0x0B gives short address 5.
        out.address = (a >> 1) & 63;
    } else if (a <= 0xBF) {
        out.kind = sim_address::group;
        out.address = (a >> 1) & 31;
    } else if (a == 0xFF) {
        out.kind = sim_address::broadcast;
        // The exact values 0xFF and 0xFD must be tested before the last branch, which would take
        // them as reserved.
        out.address = 255;
    } else if (a == 0xFD) {
        out.kind = sim_address::dali24_unaddressed;
        out.address = 255;
    } else if (a <= 0xDF) {
        out.kind = sim_address::special;
        switch (a) {
        case 0xC1: out.opcode = 256 + i; out.data = o; break;
        // The two data bytes are joined in the opposite order to the cases below: i = 0x12 and o =
        // 0x34 give 0x3412 here and 0x1234 there.
        case 0xC5: out.opcode = 1280; out.data = static_cast<uint16_t>(o << 8 | i); break;
        case 0xC7: out.opcode = 1792; out.data = static_cast<uint16_t>(i << 8 | o); break;
        case 0xC9: out.opcode = 2304; out.data = static_cast<uint16_t>(i << 8 | o); break;
        default: out.opcode = -11; break;
        }
        return true;
    } else {
        out.kind = sim_address::reserved;
        out.opcode = -10;
        return true;
    }
    out.opcode = o;
    if (i == 0xFE) {
        // A command to the device itself: instance_value stays 255 and the opcode skips the
        // instance check further down.
        out.instance_kind = 0;
        return true;
    }
    if (i <= 0x1F) out.instance_kind = 1;
    else if (i >= 0x80 && i <= 0x9F) out.instance_kind = 2;
    else if (i >= 0xC0 && i <= 0xDF) out.instance_kind = 3;
    else if (i >= 0x20 && i <= 0x3F) out.instance_kind = 4;
    else if (i >= 0xA0 && i <= 0xBF) out.instance_kind = 5;
    else if (i >= 0x60 && i <= 0x7F) out.instance_kind = 6;
    else if (i == 0xFD) out.instance_kind = 7;
    else if (i == 0xFF) out.instance_kind = 8;
    else if (i == 0xFC) out.instance_kind = 9;
    else {
        out.opcode = -10;  // 0x40..0x5F, 0xE0..0xFB
        return true;
    }
    // The low five bits are the number within the form, so 0x83 is kind 2 with value 3. The forms
    // from 0xFC up carry no number and get 255.
    out.instance_value = i >= 0xFC ? 255 : (i & 0x1F);
    if (!is_instance_opcode(o)) out.opcode = -12;
    return true;
}

}  // namespace sim_frames

std::mutex& sim_random_engine::lock()
{
    static std::mutex m;
    return m;
}

std::mt19937_64& sim_random_engine::engine()
{
    static std::mt19937_64 e;
    return e;
}

void sim_random_engine::reseed()
{
    std::random_device device;
    std::seed_seq seq{device(), device(), device(), device(), device(), device(), device(), device()};
    // The seed words are gathered before the lock is taken, so other threads' draws wait only for
    // the seeding itself.
    std::lock_guard guard(lock());
    engine().seed(seq);
}

uint64_t sim_random_engine::next()
{
    std::lock_guard guard(lock());
    return engine()();
}

void sim_random_engine::seed(uint64_t value)
{
    std::lock_guard guard(lock());
    engine().seed(value);
}

namespace {

std::mutex clock_lock;
std::function<int64_t()>& clock_override()
{
    static std::function<int64_t()> f;
    return f;
}

}  // namespace

int64_t sim_ticks()
{
    {
        std::lock_guard guard(clock_lock);
        // The override runs while clock_lock is held, so it must not call sim_ticks or
        // set_sim_clock, which would lock the same mutex again.
        if (clock_override()) return clock_override()();
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

void set_sim_clock(std::function<int64_t()> clock)
{
    std::lock_guard guard(clock_lock);
    clock_override() = std::move(clock);
}

unsigned next_randomise_seed()
{
    static std::atomic<unsigned> counter{0};
    // The counter makes two calls within the same second give different seeds.
    return static_cast<unsigned>(std::time(nullptr)) + ++counter;
}

simulation_services& simulation_hooks()
{
    static simulation_services s;
    return s;
}

// ---- Bootloader part ----

uint8_t dali_bootloader_interface::ring_check() const
{
    uint8_t s = 0xA5;
    for (uint8_t b : receive_ring) s ^= b;
    return s;
}

// Deciphering changes the image itself, and the change stays even when the check then fails.
bool dali_bootloader_interface::image_checks_out(bool decipher)
{
    const bootloader_descriptor& d = descriptor;
    if (decipher) {
        const auto& hook = simulation_hooks().decipher_image_blocks;
        // Without the cipher the image cannot be checked.
        if (!hook || !hook(image, d.image_start, d.image_end, d.block_size)) return false;
    }
    // The lower bound on image_end also keeps the unsigned image_end - 2 from wrapping.
    if (d.image_end < 5 || d.image_end > image.size() || d.image_start > d.image_end - 2) return false;
    uint8_t sum = 0x5A, x = 0xA5;
    for (uint32_t i = d.image_start; i < d.image_end - 2; ++i) {
        sum = static_cast<uint8_t>(sum + image[i]);
        x ^= image[i];
    }
    // With start 0, end 5 and data 01 02 04, the sum is 0x5A + 7 = 0x61 in cell 3 and the xor is
    // 0xA5 ^ 7 = 0xA2 in cell 4.
    return image[d.image_end - 1] == x && image[d.image_end - 2] == sum;
}

int dali_bootloader_interface::leave_bootloader()
{
    active = false;
    return -2;
}

// Needs at least two bytes in the ring, which the caller checks: the command, then the block
// number. A full ring of 130 bytes adds 128 data bytes.
int dali_bootloader_interface::execute_ring_command()
{
    const uint8_t x = receive_ring[0];
    const uint8_t n = receive_ring[1];
    auto copy_block = [&](size_t to) {
        for (size_t k = 0; k < 128; ++k) page_buffer[to + k] = receive_ring[2 + k];
    };
    switch (x) {
    case 1: return descriptor.kind != 0 ? 18 : 16;
    case 2: std::fill(image.begin(), image.end(), uint8_t{0xFF}); return -2;
    case 5:
        for (uint8_t b : image)
            if (b != 0xFF) return 255;
        return -2;
    // Fills only the lower half of the page. For 256-byte blocks this has to come before command
    // 3, which adds the upper half and writes the page; otherwise the lower half still holds older
    // bytes.
    case 35:
        if (receive_ring.size() != ring_capacity) return 255;
        copy_block(0);
        return -2;
    case 3: {
        if (receive_ring.size() != ring_capacity) return 255;
        copy_block(descriptor.block_size == 256 ? 128 : 0);
        const uint32_t block = descriptor.block_size;
        for (uint32_t i = 0; i < block && i < sizeof page_buffer; ++i) {
            // Computed in 64 bits so that a large block size cannot wrap. With image_start 0x1000,
            // block 3 and size 256 the first byte lands at 0x1300; bytes at or past the image end
            // are skipped, so the last block may be partial.
            const uint64_t at = uint64_t{descriptor.image_start} + uint64_t{n} * block + i;
            if (at >= descriptor.image_end || at >= image.size()) continue;
            image[static_cast<size_t>(at)] = page_buffer[i];
        }
        return -2;
    }
    default: return -2;
    }
}

int dali_bootloader_interface::run_bootloader_frame(int message, uint32_t data, int flags)
{
    if (message == sim_message::frame25) {
        // A frame counts as repeated when it is flagged as sent twice or equals the 25-bit frame
        // before it. This is recorded before the class test, so a frame of another class in
        // between breaks the pair, while 8-bit and 16-bit frames do not.
        previous_bootloader_frame = (flags & sim_flags::send_twice) ? data : last_bootloader_frame;
        last_bootloader_frame = data;
        const bool repeated = previous_bootloader_frame == data;
        if (((data >> 16) & 0xFF) != descriptor.frame_class) return -2;
        const uint8_t a = static_cast<uint8_t>(data >> 8);
        const uint8_t d = static_cast<uint8_t>(data);
        switch (a) {
        case 215:
            if (repeated && descriptor.bootloader_mode <= 3 && d == descriptor.presence_id) return 255;
            return -2;
        case 217:
            if (repeated) receive_ring.clear();
            return -2;
        // Compares the check byte without running anything, and 255 reports a mismatch. A ring of
        // 01 05 checks as 0xA5 ^ 01 ^ 05 = 0xA1, an empty one as 0xA5.
        case 219: return ring_check() == d ? -2 : 255;
        case 221:
            if (!repeated) return -2;
            if (ring_check() != d) return 255;
            return receive_ring.size() >= 2 ? execute_ring_command() : -2;
        // Acts on a single frame, and through the virtual method, so a device can add its own
        // steps on leaving.
        case 223: return leave_bootloader();
        default: return -2;
        }
    }
    if (message == sim_message::frame8) {
        // Dropping the oldest byte keeps the ring at the latest 130 bytes, so a block command
        // finds its own header at the front only if exactly 130 bytes followed the last clear or
        // the block came last.
        if (receive_ring.size() == ring_capacity) receive_ring.pop_front();
        receive_ring.push_back(static_cast<uint8_t>(data));
        return -2;
    }
    if (message == sim_message::frame16) {
        switch ((data >> 8) & 0xFF) {
        case 0xA3: dtr_copy[0] = static_cast<uint8_t>(data); break;
        case 0xC3: dtr_copy[1] = static_cast<uint8_t>(data); break;
        case 0xC5: dtr_copy[2] = static_cast<uint8_t>(data); break;
        default: break;
        }
        return -2;
    }
    // The same three registers as in the 16-bit case, for senders that pass the command already
    // decoded.
    if (message == sim_message::dtr0) dtr_copy[0] = static_cast<uint8_t>(data);
    if (message == sim_message::dtr1) dtr_copy[1] = static_cast<uint8_t>(data);
    if (message == sim_message::dtr2) dtr_copy[2] = static_cast<uint8_t>(data);
    return -2;
}

void dali_bootloader_interface::serialize_bootloader_state(platform::CArchive& ar)
{
    // Casts across from this base to the object side of the same device; a device that is no
    // CObject saves nothing here.
    if (auto* device = dynamic_cast<platform::CObject*>(this)) device->Serialize(ar);
}

// Fields are read in exactly the order they are written. The ring, the page buffer, the image and
// the register copies are not part of the record.
void dali_bootloader_interface::serialize_bootloader(platform::CArchive& ar)
{
    bootloader_descriptor& d = descriptor;
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        ar.write_u8(active ? 1 : 0);
        ar.write_u32(1);
        ar.write_u16(d.identification);
        ar.write_u16(d.entry_word);
        ar.write_u8(d.presence_id);
        ar.write_u8(d.frame_class);
        ar.write_u32(d.image_start);
        ar.write_u32(d.image_end);
        ar.write_u32(d.loader_offset);
        ar.write_u8(d.loader_format);
        ar.write_u32(d.block_size);
        ar.write_u8(d.loader_flag_a ? 1 : 0);
        ar.write_u8(d.loader_flag_b ? 1 : 0);
        ar.write_u8(d.bootloader_mode);
        ar.write_u8(d.loader_flag_c ? 1 : 0);
        ar.write_u8((d.entry_word & 0x4000) ? 1 : 0);
        ar.write_u8(d.kind);
        return;
    }
    if (ar.read_u32() == 0) return;
    const bool stored_active = ar.read_u8() != 0;
    // A zero here means no descriptor follows, so the present one is kept and only the active
    // state is taken over.
    if (ar.read_u32() == 0) {
        active = stored_active;
        return;
    }
    // Read into a local first, so a read that throws leaves both the descriptor and the active
    // state as they were.
    bootloader_descriptor r;
    r.identification = ar.read_u16();
    r.entry_word = ar.read_u16();
    r.presence_id = ar.read_u8();
    r.frame_class = ar.read_u8();
    r.image_start = ar.read_u32();
    r.image_end = ar.read_u32();
    r.loader_offset = ar.read_u32();
    r.loader_format = ar.read_u8();
    r.block_size = ar.read_u32();
    r.loader_flag_a = ar.read_u8() != 0;
    r.loader_flag_b = ar.read_u8() != 0;
    r.bootloader_mode = ar.read_u8();
    r.loader_flag_c = ar.read_u8() != 0;
    // When the separate flag is set, the entry word is rebuilt from its low byte, the entry
    // offset, plus 0x4000; its other high bits are dropped.
    if (ar.read_u8() != 0) r.entry_word = static_cast<uint16_t>((r.entry_word & 0xFF) + 0x4000);
    r.kind = ar.read_u8();
    descriptor = r;
    active = stored_active;
}

void post_to_bus(SimDeviceInterface& device, uint8_t kind, uint32_t value)
{
    DALISimBus* bus = device.bus();
    if (!bus) return;
    const auto wparam = static_cast<platform::WPARAM>(kind);
    const auto lparam = static_cast<platform::LPARAM>(value & 0xFFFFFF);
    // With a notification window the frame takes the window's own thread,
    // as the bus server's frames do.
    if (bus->window() && platform::PostMessage(bus->window(), registered_bus_messages().dali_data, wparam, lparam)) return;
    // Reached without a window or when posting fails; the frame is then handled at once on the
    // calling thread.
    bus->on_dali_data(wparam, lparam);
}

void serialize_sim_interface_header(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(7724);
        ar.write_u32(1);
        return;
    }
    if (ar.read_u32() != 7724) throw platform::CUserException(platform::file_structure_text_id);
    // The second number is read and ignored, which leaves the archive at the start of the device's
    // own record.
    ar.read_u32();
}
