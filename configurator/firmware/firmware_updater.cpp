/*
 * Runs one firmware update from the chosen file to the final check. run takes the process-wide
 * exclusivity and turns exceptions into a result code; run_guarded resolves the device kind to a
 * target, loads and checks the image and picks the gateway, USB, interface or bus path. On the bus
 * the order is quiet the bus, enter the bootloader, erase, program page by page, leave and verify,
 * with bootloader_packet framing each command. Progress, phase and result are shared with other
 * threads under updater_mutex. run_for_devices brings several devices into the bootloader one by
 * one and then programs them together.
 */
#include "configurator/firmware/firmware_updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "common/crypto/ciphers.h"
#include "common/crypto/firmware_secrets.h"
#include "common/firmware/firmware_package.h"
#include "common/usb/usb_enumeration.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/firmware/gateway_upload.h"
#include "configurator/firmware/updater_detail.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"
#include "platform/system/folders.h"

namespace {

using namespace updater_detail;

// Ticks are units of 100 ns, so 8,400,000,000 of them are 840 s, or 14 minutes. program_page
// renews the quiet state after that time, since a long transfer could outlast it.
constexpr int64_t quiescent_refresh_ticks = 8400000000;  // 840 s
constexpr int64_t bus_check_ticks = 600000000;           // 60 s
constexpr unsigned bus_check_poll_ms = 20;

std::atomic<bool> exclusive_update{false};

// Of the negative results only -3 counts as an answer. -2 is silence, which several steps below
// need as their sign of success, so the two must not be mixed up.
bool answered(int result) { return result >= 0 || result == -3; }

dali16_bit_frame gear_frame(uint8_t address, uint8_t opcode, bool answer = false)
{
    return dali16_bit_frame(static_cast<uint16_t>(address << 8 | opcode), answer);
}

dali25_bit_frame bootloader_frame(uint8_t class_byte, uint8_t special, uint8_t data)
{
    // Packs three bytes into one frame, class byte on top: class 5, special 0xD9 and data 0x82
    // give 0x05D982.
    dali25_bit_frame f;
    f.set_frame(static_cast<uint32_t>(class_byte) << 16 | static_cast<uint32_t>(special) << 8 | data);
    return f;
}

}  // namespace

std::vector<std::string> active_expert_switches(const updater_switches& s)
{
    // The tests are for exact values, 9 for the USB switch and 1 for the others, so a different
    // non-zero number leaves a switch off.
    std::vector<std::string> out;
    if (s.no_type_check == 1) out.push_back("nofwTDTcheck: device type checks disabled");
    if (s.no_bus_check == 1) out.push_back("no_dali_bus_check: bus activity check disabled");
    if (s.enable_usb_update == 9) out.push_back("enableDALIUSBUpdate: interface package check disabled");
    if (s.universal_bootloaders_enable == 1) out.push_back("universalBootloadersEnable: universal bootloaders offered");
    return out;
}

updater_environment default_updater_environment()
{
    updater_environment env;
    // The steady clock does not jump when the system time is set, so the timeouts built on it
    // hold. Dividing nanoseconds by 100 gives the 100 ns ticks of the constants above.
    env.ticks = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count() /
               100;
    };
    env.sleep = [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    env.private_temp_folder = platform::temp_folder() / "firmware";
    env.list_bootloader_ports = [](uint16_t vendor, uint16_t product) {
        std::vector<std::string> nodes;
        // A device that is listed but has no serial node yet is skipped, since there would be
        // nothing to open.
        for (const auto& d : current_usb_enumeration()->usb_devices())
            if (d.vendor_id == vendor && d.product_id == product && !d.tty.empty()) nodes.push_back(d.tty);
        return nodes;
    };
    env.open_bootloader_port = open_serial_byte_port;
    env.list_hid_bootloaders = [](uint16_t vendor, uint16_t product) {
        std::vector<std::string> nodes;
        for (const auto& d : current_usb_enumeration()->hid_devices())
            if (d.vendor_id == vendor && d.product_id == product) nodes.push_back(d.node);
        return nodes;
    };
    env.open_hid_bootloader = open_hid_report_port;
    return env;
}

std::mutex& updater_mutex()
{
    // One mutex for all updaters, also used by the dialog model for its summary. It is not
    // recursive, so code holding it must not call the getters or setters below.
    static std::mutex m;
    return m;
}

bool try_begin_exclusive_update()
{
    // Test and set happen in one atomic step: of two threads starting together, one gets true and
    // the other false.
    bool expected = false;
    return exclusive_update.compare_exchange_strong(expected, true);
}

// Clears the flag without checking who set it, so only the holder may call this.
void end_exclusive_update() { exclusive_update.store(false); }
bool update_in_progress() { return exclusive_update.load(); }

// ---- The packet ----

int bootloader_packet::send(uint8_t command, uint8_t value, const uint8_t* data, unsigned count)
{
    // A packet is a length frame, the bytes one frame each, an optional checksum frame 0xDB and
    // the closing frame 0xDD, whose reply is returned. A failure on the way gives 255 or -4. For a
    // half page of 128 bytes the length is 130 and 0x82 is sent.
    count = std::min(count, 256u);
    bytes[0] = command;
    bytes[1] = value;
    if (count) std::memcpy(bytes + 2, data, count);
    length = static_cast<uint16_t>(count + 2);

    if (owner->send(bootloader_frame(class_byte, 0xD9, static_cast<uint8_t>(length & 0xFF)), send_line) != -2)
        return 255;
    // The checksum starts at 0xA5 and takes in command and value as well as the data: command 1
    // with value 0 gives 0xA5 ^ 0x01 ^ 0x00 = 0xA4.
    uint8_t checksum = 0xA5;
    for (unsigned i = 0; i < length; ++i) checksum ^= bytes[i];
    for (unsigned i = 0; i < length; ++i) {
        // Only packets with at most two data bytes are slowed to 100 ms per byte; on a page this
        // pause would add more than 12 s.
        if (length < 5) owner->sleep(100);
        const int r = owner->send(dali8_bit_frame(bytes[i]));
        // Silence is the good case for a data byte. The page commands 3 and 35 stop at the first
        // reply so the caller can resend the page; other commands carry on to the checksum.
        if (r != -2 && (command == 3 || command == 35)) return 255;
    }
    if (checksum_frame_on) {
        const int r = owner->send(bootloader_frame(class_byte, 0xDB, checksum));
        if (r != -2) {
            // A reply of 255 to the checksum frame of a short packet switches that frame off for
            // later packets. This packet still fails with -4, so the caller's next attempt is the
            // first without it.
            if (r == 255 && length < 5) checksum_frame_on = 0;
            return -4;
        }
    }
    // Erase and page write get time to work before the closing frame asks for the outcome.
    if (command == 2) owner->sleep(1000);
    if (command == 3) owner->sleep(250);
    return owner->send(bootloader_frame(class_byte, 0xDD, checksum));
}

// ---- The updater ----

firmware_updater::firmware_updater(device_ptr target_node, updater_environment environment,
                                   std::filesystem::path file, int address, int device_kind)
    : node(std::move(target_node)),
      target(empty_bootloader_target()),
      path(std::move(file)),
      short_address(address),
      kind(device_kind),
      env_(std::move(environment))
{
    // The packet keeps a plain pointer back to this updater for sending and sleeping, so it must
    // not outlive it.
    packet.node = node;
    packet.owner = this;
    // An environment may set just the hooks it cares about, such as a simulated clock; these six
    // are filled in so they can be called unchecked. post may stay empty and is tested where it is
    // used.
    if (!env_.ticks) env_.ticks = default_updater_environment().ticks;
    if (!env_.sleep) env_.sleep = default_updater_environment().sleep;
    if (!env_.list_bootloader_ports) env_.list_bootloader_ports = default_updater_environment().list_bootloader_ports;
    if (!env_.open_bootloader_port) env_.open_bootloader_port = open_serial_byte_port;
    if (!env_.list_hid_bootloaders) env_.list_hid_bootloaders = default_updater_environment().list_hid_bootloaders;
    if (!env_.open_hid_bootloader) env_.open_hid_bootloader = open_hid_report_port;
}

firmware_updater::~firmware_updater() = default;

int firmware_updater::send(const base_dali_frame& frame, uint8_t line) { return node->send_frame_on_line(frame, line); }
void firmware_updater::sleep(unsigned ms) { env_.sleep(ms); }
int64_t firmware_updater::ticks() const { return env_.ticks(); }

void firmware_updater::post(unsigned value, int message_kind)
{
    // With index 2 the upper half of the second value is 0x0002 and the lower half the message
    // kind, so a receiver can tell several updaters apart.
    if (env_.post) env_.post(value, static_cast<uint32_t>(index) << 16 | static_cast<uint32_t>(message_kind));
}

void firmware_updater::set_progress(int percent)
{
    {
        // The lock ends before post runs. A handler that calls get_progress straight away would
        // otherwise wait on the mutex its own thread holds.
        std::lock_guard guard(updater_mutex());
        progress_ = percent;
    }
    post(static_cast<unsigned>(percent), update_message::progress);
}

void firmware_updater::set_phase(int phase)
{
    {
        std::lock_guard guard(updater_mutex());
        phase_ = phase;
    }
    post(static_cast<unsigned>(phase), update_message::phase);
}

int firmware_updater::get_progress() const
{
    std::lock_guard guard(updater_mutex());
    return progress_;
}

int firmware_updater::get_phase() const
{
    std::lock_guard guard(updater_mutex());
    return phase_;
}

int firmware_updater::get_result() const
{
    std::lock_guard guard(updater_mutex());
    return result_;
}

void firmware_updater::set_result(int result)
{
    std::lock_guard guard(updater_mutex());
    result_ = result;
}

CDALINetwork* firmware_updater::network() { return node ? node->get_owning_network() : nullptr; }

uint8_t firmware_updater::address_byte_gear() const
{
    // A short address is shifted left by one, 5 becoming 0x0A, with the lowest bit clear; callers
    // set it with | 1 where a command is meant. Anything outside 0 to 63, including 255, becomes
    // the broadcast byte.
    return short_address >= 0 && short_address < 64 ? static_cast<uint8_t>(short_address * 2) : 0xFE;
}

uint8_t firmware_updater::address_byte_control() const
{
    // Same mapping with the lowest bit already set: 5 gives 0x0B and broadcast gives 0xFF.
    return short_address >= 0 && short_address < 64 ? static_cast<uint8_t>(short_address * 2 + 1) : 0xFF;
}

int firmware_updater::run()
{
    // When an owner running several updates already holds the exclusivity, this run must neither
    // take it, which would fail, nor release it at the end.
    const bool own_exclusivity = !exclusivity_held_by_owner;
    // Returns without set_result, so get_result keeps its former value when another update is
    // active.
    if (own_exclusivity && !try_begin_exclusive_update()) return update_result::already_running;
    owns_exclusivity_ = own_exclusivity;
    released_early_ = false;
    // Runs on every way out. The test of released_early_ avoids a second release, which would
    // clear the flag of an update that has started in the meantime.
    scope_exit release([&] {
        if (own_exclusivity && !released_early_) end_exclusive_update();
        owns_exclusivity_ = false;
    });
    int result;
    try {
        // No exception leaves run: an abort, a standard exception and anything else all end as the
        // result "unexpected" and differ only in the log.
        result = run_guarded();
    } catch (const DALIOperationAborted&) {
        log_warning("Firmware update aborted.");
        result = update_result::unexpected;
    } catch (const std::exception& e) {
        log_error("Firmware update failed: {}", e.what());
        result = update_result::unexpected;
    } catch (...) {
        log_error("Firmware update failed.");
        result = update_result::unexpected;
    }
    set_result(result);
    return result;
}

void firmware_updater::release_exclusivity_early()
{
    // Does nothing when the exclusivity belongs to an owner or is already given back, so repeated
    // calls are harmless.
    if (!owns_exclusivity_ || released_early_) return;
    released_early_ = true;
    end_exclusive_update();
}

int firmware_updater::run_guarded()
{
    // Phase 0 is posted on every return, early errors included, so a listener does not stay on the
    // last phase.
    scope_exit idle([&] { set_phase(0); });
    for (const std::string& s : active_expert_switches(env_.switches)) log_warning("expert switch {}", s);
    set_phase(1);
    if (path.empty()) return update_result::file_not_opened;
    // The target comes before the image because load_image needs its range, cipher and type byte.
    if (const int r = find_target(); r != 0) return r;
    // Gateway and USB HID updates branch off before load_image; the gateway path hands the file
    // itself to the uploader.
    if (kind == target_kind::gateway) return update_gateway();
    if (kind == target_kind::usb_hid) return update_usb_hid();
    if (const int r = load_image(); r != 0) return r;
    if (kind == target_kind::dali2_usb) return update_usb_com();
    if (kind == target_kind::interface_bootloader) return update_through_interface();
    return update_on_bus();
}

// ---- Targets and images ----

int firmware_updater::import_hex(const std::filesystem::path& file, C_MemoryBlock& into, int max_address)
{
    // Imports an Intel HEX file up to and including max_address. Bytes beyond that are dropped
    // with a warning and are not an error, because files may carry data outside the device's own
    // range.
    if (!into.loadFile(file, memory_file_format::intel_hex, max_address)) {
        log_error("HEX file {}: {} (line {})", file.string(), C_MemoryBlock::errorText(into.getLastError()),
                  into.error_line());
        return update_result::file_not_opened;
    }
    if (into.bytes_outside() > 0)
        log_warning("HEX file {}: {} data bytes lie outside the device's memory and are not sent", file.string(),
                    into.bytes_outside());
    return 0;
}

int firmware_updater::find_target()
{
    // Turns the device kind into a complete target: range, page size, codes and protocol mode.
    // Some kinds are decided here by asking the device or looking into the file; the rest take
    // their row from the target table. The checks run in order and each family returns on its own.
    target = default_bootloader_target();
    target.kind = static_cast<int16_t>(kind);
    const auto& codes = installed_firmware_secrets().code_bytes;
    auto code = [&](const std::string& name) {
        const auto it = codes.find(name);
        // A name missing from the installed values gives code byte 0 and no error at this point.
        return it == codes.end() ? uint8_t(0) : it->second;
    };
    auto apply_variant = [&](int variant) {
        const bootloader_variant v = find_bootloader_variant(variant);
        // An unknown variant leaves the target as it was, so what the caller set before remains
        // valid.
        if (!v.present) return;
        target.variant = static_cast<uint8_t>(variant);
        target.start = v.start;
        target.end = v.end;
        target.code_byte = variant_code_byte(variant).value_or(0);
        // The type byte sits six bytes before the exclusive end: an end of 0x3800 puts it at
        // 0x37FA.
        target.type_index = target.end - 6;
    };

    if (kind == 14 || kind == 18 || kind == 44) {
        // The layout is not known yet, so the file is read over the full 64 KB; the limit of the
        // real target comes later in load_image.
        C_MemoryBlock probe(0x10000);
        if (import_hex(path, probe, 0xFFFF) != 0) return update_result::file_not_opened;
        target.class_byte = 5;
        target.image_kind = 1;
        target.check_type = 1;
        target.start = 0;
        target.page_size = 128;
        target.invert_page_index = 0;
        bool large = false;
        if (short_address != 255) {
            dali25_bit_frame f;
            dali25_bit_frame::make_command(f, 5, 50, address_byte_gear(), true);
            const int r = send(f);
            // An answer of 48 or more settles it as the large layout. A smaller value or silence
            // leaves the decision to the file: data at 0x4000 or above means large. For broadcast
            // there is nobody to ask and the file alone decides.
            large = r > 47;
            if (!large) large = probe.lastUsed(0) > 0x3FFF;
        } else {
            large = probe.lastUsed(0) > 0x3FFF;
        }
        target.type_word = large ? 0x5A : 0x17;
        // Sets the end and with it the type byte position: 0x77FA for the large layout, 0x37FA for
        // the small one.
        target.end = large ? 0x7800 : 0x3800;
        target.code_byte = code(large ? "large_layout" : "small_layout");
        target.type_index = target.end - 6;
        return 0;
    }
    if (kind == 30 || kind == 46) {
        target.type_word = 0x35;
        target.class_byte = 0;
        target.start = 0;
        target.end = 0x3800;
        target.type_index = 0x37FA;
        target.invert_page_index = 0;
        target.check_type = 1;
        // Variant 1 is the assumption when broadcasting; with a single address the device's own
        // answer replaces it just below.
        apply_variant(1);
        if (short_address != 255) {
            const uint8_t v = read_bootloader_variant(false);
            if (v > 0) {
                apply_variant(v);
            } else {
                // No variant reported. Variant 0 makes enter_bootloader use the class command in
                // place of the memory bank handshake.
                target.variant = 0;
                target.image_kind = 1;
                target.page_size = 128;
                target.code_byte = code("no_variant");
            }
        }
        return 0;
    }
    struct universal_row {
        int kind, variant;
        uint32_t page;
        uint8_t mode;
    };
    // Per kind the variant, page size and protocol mode. The dialog offers the same ten kinds, so
    // a new row also needs an entry in its list and in is_universal.
    static const universal_row universal_rows[] = {{37, 1, 128, 0},  {38, 2, 128, 0},  {39, 3, 256, 1},
                                                   {40, 4, 256, 1},  {41, 5, 256, 0},  {132, 8, 256, 2},
                                                   {133, 9, 256, 2}, {134, 10, 256, 1}, {167, 20, 256, 3},
                                                   {168, 21, 256, 3}};
    for (const universal_row& u : universal_rows) {
        if (u.kind != kind) continue;
        // Type 200 (0xC8) becomes 0x80C8 for 16-bit devices and 0x40C8 for 24-bit ones; the high
        // bits keep the two families apart.
        target.type_word = static_cast<uint16_t>((universal.type_number & 0xFF) | (universal.dali24 ? 0x4000 : 0x8000));
        // The upper half carries the chosen encryption, the lower half 1 selects the stamped
        // checksum in load_image: 0x20 becomes 0x21.
        target.image_kind = static_cast<uint8_t>((universal.encryption & 0xF0) | 1);
        target.check_type = 1;
        target.invert_page_index = 0;
        target.class_byte = kind == 39 ? 0 : static_cast<uint8_t>(universal.class_byte);
        target.page_size = u.page;
        target.protocol_mode = u.mode;
        apply_variant(u.variant);
        return 0;
    }
    if (kind == 42) {
        C_MemoryBlock probe(0x10000);
        if (import_hex(path, probe, 0xFFFF) != 0) return update_result::file_not_opened;
        target.class_byte = 0;
        target.image_kind = 1;
        target.page_size = 256;
        target.verify_erase = 1;
        target.invert_page_index = 0;
        target.protocol_mode = 1;
        target.check_type = 1;
        target.start = 0;
        bool large;
        if (short_address != 255) {
            // Sets DTR1 to bank 2 and DTR0 to offset 0x0B, then reads that memory location. The
            // reply 0x6C marks the large layout; silence or another value means the small one.
            send(gear_frame(0xC3, 2));
            send(gear_frame(0xA3, 0x0B));
            large = send(gear_frame(static_cast<uint8_t>(address_byte_gear() | 1), 0xC5, true)) == 0x6C;
        } else {
            large = probe.lastUsed(0) > 0x4FFE;
        }
        if (large) {
            target.type_word = 0x6C;
            target.end = 0x8000;
            target.type_index = 0x7FFA;
            target.variant = 4;
        } else {
            // The small layout has two possible types, and the file's own byte at 0x3FFA picks
            // 0x69; any other content is taken as 0x05 and must then pass the type check in
            // load_image.
            target.type_word = probe[0x3FFA] == 0x69 ? 0x69 : 0x05;
            target.end = 0x4000;
            target.type_index = 0x3FFA;
            target.variant = 3;
        }
        target.code_byte = code(large ? "kind42_large" : "kind42_small");
        return 0;
    }
    const auto row = find_bootloader_target(kind);
    if (!row) {
        log_error("no bootloader target for device kind {}", kind);
        return update_result::unexpected;
    }
    target = *row;
    target.kind = static_cast<int16_t>(kind);
    const bool enciphered_kind = (kind >= 141 && kind <= 152) || kind == 154 || kind == 216 || kind == 217;
    if (enciphered_kind) {
        // For these kinds a file other than a package may be an enciphered image. It is checked as
        // one of the range 0 to 0xEFFF, and only when its type byte fits, or type checks are off,
        // does the target switch to that layout. Otherwise the table row stands.
        if (path.extension() != ".vrk") {
            C_MemoryBlock probe(0x10000);
            if (probe.loadFile(path, memory_file_format::intel_hex, 0xFFFF)) {
                const auto trailer =
                    checksum_encrypted_image(probe.data(), static_cast<size_t>(probe.length()), 0, 0xEFFF, 256,
                                             image_cipher::xtea, true);
                if ((trailer && (*trailer)[2] == target.type_byte()) || env_.switches.no_type_check == 1) {
                    apply_variant(21);
                    // Set after apply_variant, which has just written its own code byte, range and
                    // type index; in the opposite order these values would be lost.
                    target.code_byte = code("enciphered_layout");
                    target.start = 0;
                    target.end = 0xF000;
                    target.type_index = 0;
                    target.image_kind = 0x21;
                    target.protocol_mode = 3;
                }
            }
        }
        // Returning here keeps the variant query below from replacing the layout just chosen.
        return 0;
    }
    // The device's own report overrides the variant of the table. Rows with variant 0 are not
    // asked, and a device that gives no usable answer keeps the table's value.
    if (target.variant != 0 && short_address != 255) {
        const uint8_t v = read_bootloader_variant(target.control_device());
        if (v > 0) target.variant = v;
    }
    // Range, code byte and type index must all come from the variant finally chosen, which may
    // differ from the row's.
    if (target.variant >= 1 && target.variant <= 23) {
        const bootloader_variant v = find_bootloader_variant(target.variant);
        if (v.present) {
            target.start = v.start;
            target.end = v.end;
            target.code_byte = variant_code_byte(target.variant).value_or(target.code_byte);
            target.type_index = target.end - 6;
        }
    }
    return 0;
}

uint8_t firmware_updater::read_bootloader_variant(bool control_device)
{
    // Returns 0 for "unknown": with no single address, on silence and for a reply of 0. Callers
    // then keep what they had.
    if (short_address < 0 || short_address > 63) return 0;
    if (control_device) {
        // Points at bank 0, offset 0x8E, in one 24-bit frame; the next frame reads that location.
        send(dali24_bit_frame(0xC7, 0x00, 0x8E, false, false));
        const int r = send(dali24_bit_frame(0x3C, address_byte_control(), true));
        return r > 0 ? static_cast<uint8_t>(r) : 0;
    }
    const uint8_t query = static_cast<uint8_t>(address_byte_gear() | 1);
    send(gear_frame(0xC3, 0x00));
    send(gear_frame(0xA3, 0x8E));
    int r = send(gear_frame(query, 0xC5, true));
    if (r > 0) return static_cast<uint8_t>(r);
    // Second place to look, offset 0x11 of the same bank, tried when 0x8E gave nothing above 0.
    // Only DTR0 is rewritten before the read is repeated.
    send(gear_frame(0xA3, 0x11));
    r = send(gear_frame(query, 0xC5, true));
    return r > 0 ? static_cast<uint8_t>(r) : 0;
}

int firmware_updater::load_image()
{
    // Clearing first matters: pages the file does not cover must look erased so program_page can
    // skip them.
    image.clear();
    // Later code computes end - 6 and end - 8 without a test, so ends of 1 to 5 are refused here,
    // as are ranges that are reversed or larger than the image buffer.
    if (target.end > static_cast<uint32_t>(image.length()) || target.start > target.end ||
        (target.end != 0 && target.end < 6)) {
        log_error("target range {:#x}..{:#x} does not fit the image", target.start, target.end);
        return update_result::unexpected;
    }
    // The end is exclusive, the import limit inclusive: an end of 0x3800 allows addresses up to
    // 0x37FF.
    const int max_address = target.end > 0 ? static_cast<int>(target.end - 1) : 0xFFFF;
    if (path.extension() == ".vrk") {
        firmware_package package;
        if (!package.load(path)) {
            log_error("package {}: {}", path.string(), package.load_problem());
            return update_result::file_format;
        }
        if (package.kind_of_tag() != package_kind::device) {
            log_error("package {} is no device firmware package", path.string());
            return update_result::file_format;
        }
        const std::wstring product = package.product_name();
        log_info("package from {}, product {}, version {}.{}.{}, device type {}", package.maker_name(),
                 std::string(product.begin(), product.end()), package.version_major(),
                 package.version_minor(), package.version_patch(), package.device_type_id());
        // A package names its own device type, and this comparison holds even when the expert
        // switch turns the other type checks off.
        if (package.device_type_id() != target.type_byte()) return update_result::not_compatible;
        // The importer reads from a path, so the package's content goes through a file in the
        // private temp folder.
        private_temp_file temp(env_.private_temp_folder);
        if (temp.path().empty() || !package.extract_to_file(temp.path())) return update_result::unexpected;
        if (import_hex(temp.path(), image, max_address) != 0) return update_result::file_not_opened;
    } else if (import_hex(path, image, max_address) != 0) {
        return update_result::file_not_opened;
    }

    const uint32_t end = target.end;
    const bool no_type_check = env_.switches.no_type_check == 1;
    const int cipher = target.cipher();
    // For an enciphered image the type and version are not readable in place; they come from the
    // trailer that the checksum routine hands back. No trailer means no update.
    if (cipher == 1 || cipher == 2) {
        const auto trailer = checksum_encrypted_image(image.data(), static_cast<size_t>(image.length()), target.start,
                                                      end - 1, target.page_size, cipher, true);
        if (!trailer) return update_result::unexpected;
        // trailer = buf[end - 8 .. end - 1]: type at end - 6, version end - 3 .. end - 5.
        const uint8_t type = (*trailer)[2];
        if (type != target.type_byte() && !no_type_check) return update_result::wrong_device_type;
        // Trailer bytes 5, 4 and 3 holding 2, 3 and 4 give the version 0x020304, the form
        // check_for_allowed_fw compares.
        const uint32_t version = uint32_t((*trailer)[5]) << 16 | uint32_t((*trailer)[4]) << 8 | (*trailer)[3];
        if (!check_for_allowed_fw(version)) return update_result::not_compatible;
        return 0;
    }
    // The index is tested against the image length before it is used, since it comes from a table.
    if (!no_type_check && target.check_type == 1 && target.type_index < static_cast<uint32_t>(image.length()) &&
        image[target.type_index] != target.type_byte())
        return update_result::wrong_device_type;
    switch (target.image_kind & 0x0F) {
    case 0: {
        // The XOR of all little-endian words, seeded with 0xA5A5, has to be 0, so the file must
        // bring its own matching word: if the others XOR to 0x1234, it has to be 0xB791.
        uint16_t x = 0xA5A5;
        for (uint32_t a = target.start; a + 1 < end; a += 2) x ^= static_cast<uint16_t>(image[a] | image[a + 1] << 8);
        if (x == 0) {
            log_info("checksum OK");
        } else if (no_type_check) {
            log_warning("checksum wrong; loaded because of the expert switch nofwTDTcheck");
        } else {
            log_error("checksum of the image is wrong");
            return update_result::file_format;
        }
        break;
    }
    case 1: {
        const uint32_t version = uint32_t(image[end - 3]) << 16 | uint32_t(image[end - 4]) << 8 | image[end - 5];
        if (!check_for_allowed_fw(version)) return update_result::not_compatible;
        // Files of this sort get their checksum written here, after the version was read, so the
        // image sent differs from the file in those bytes.
        stamp_image_checksum(image.data(), target.start, end - 1);
        break;
    }
    default: break;
    }
    return 0;
}

bool firmware_updater::check_for_allowed_fw(uint32_t version)
{
    // Answers whether this version may replace the one on the device. It is true whenever there is
    // no single device to compare with: broadcast, or none or several matches.
    if (short_address == 255) return true;
    const int wanted_class = target.control_device() ? device_class::dali2_control_device : device_class::control_gear;
    // The node may be the device itself or a parent above it, in which case its subtree is
    // searched for the same address and device class.
    const auto devices = node->get_node_kind() == node_kind::device && node->short_address == short_address &&
                                 node->device_class == wanted_class
                             ? std::vector<device_ptr>{node}
                             : node->filter_subdevices_recursively([&](const device_ptr& d) {
                                   return d->device_class == wanted_class && d->short_address == short_address;
                               });
    if (devices.size() != 1) return true;
    // Builds the same layout as the file's version: firmware 0x0204 with build 0 becomes 0x020400.
    const uint32_t current = static_cast<uint32_t>(devices[0]->firmware) << 8 | devices[0]->build;
    for (const version_rule& rule : version_rules()) {
        if (rule.kind != kind) continue;
        // A bound of 0 is open. With lowest 0 and highest 0x020300, a device at 0x020400 refuses
        // 0x020200, since it would move into the ruled range from outside; a device already inside
        // may change freely.
        const bool new_within = (rule.lowest == 0 || version >= rule.lowest) && (rule.highest == 0 || version <= rule.highest);
        const bool current_outside = (rule.highest != 0 && current > rule.highest) || (rule.lowest != 0 && current < rule.lowest);
        if (new_within && current_outside) return false;
    }
    return true;
}

// ---- The bus procedure ----

void firmware_updater::refresh_quiescent_mode()
{
    // Addresses 16-bit gear, 24-bit devices and the bootloader class in turn, so none of them
    // disturbs the transfer.
    send(dali16_bit_frame(0xA500, false));
    send(dali24_bit_frame(0xC1, 0x01, 0xFF, true, false));
    send(dali24_bit_frame(0xFF, 0xFE, 0x1D, true, false));
    send(bootloader_frame(packet.class_byte, 0xA5, 0x00));
    // The time lets program_page know when to renew; the flag tells the callers' restore step that
    // the closing frames are due.
    quiescent_time_ = ticks();
    quiescent_active_ = true;
}

int firmware_updater::check_bus()
{
    CDALINetwork* net = network();
    if (net) {
        // Callers save bridge_io_mode before coming here and put it back in their restore step.
        net->enter_bridge_io_mode();
        net->bridge_io_mode = 0;
    }
    // Quiet is requested before counting, so frames still seen afterwards come from senders that
    // ignore it.
    refresh_quiescent_mode();
    if (env_.switches.no_bus_check == 1) {
        log_warning("bus activity check skipped (no_dali_bus_check)");
        return 0;
    }
    if (const auto bus = node->get_node_bus_interface()) {
        {
            // Frames received before the quiet request must not count against the bus.
            std::lock_guard guard(bus->lock);
            bus->events.clear();
        }
        // The receiver fills the ring meanwhile: look at it between pauses.
        const int64_t until = ticks() + bus_check_ticks;
        while (ticks() < until) {
            size_t count;
            {
                // The lock is held just for reading the size; keeping it during the pause would
                // block the receiver that fills the list.
                std::lock_guard guard(bus->lock);
                count = bus->events.size();
            }
            // Up to three stray frames are tolerated; the fourth ends the update before any device
            // has been touched.
            if (count > 3) {
                log_error("{} frames of other senders during the bus check", count);
                return update_result::bus_activity;
            }
            sleep(bus_check_poll_ms);
        }
    }
    // A minute may have passed, so the quiet state and its time stamp start afresh for the steps
    // to come.
    refresh_quiescent_mode();
    return 0;
}

firmware_updater::application_state firmware_updater::query_application()
{
    // Asks whether the device's normal application still answers. The result holds "answering" and
    // then "valid"; other errors than silence give an invalid state, which says nothing about the
    // device.
    if (short_address < 0 || short_address > 63) return {};
    int r;
    if (target.control_device()) {
        r = send(dali24_bit_frame(0x30, address_byte_control(), true));
    } else if (target.class_byte != 0) {
        dali25_bit_frame f;
        dali25_bit_frame::make_command(f, target.class_byte, 50, address_byte_gear(), true);
        r = send(f);
    } else {
        r = send(gear_frame(static_cast<uint8_t>(address_byte_gear() | 1), 0x91, true));
    }
    if (answered(r)) return {true, true};
    if (r == -2) return {false, true};
    return {false, false};
}

int firmware_updater::send_dtr_code_sequence(bool complement_dtr1)
{
    // Loads type, second byte and code value into the three data registers the bootloader checks.
    // For type 0x17 the complemented second byte is 0xE8.
    const uint8_t type = target.type_byte();
    const auto& secrets = installed_firmware_secrets();
    const auto code = target.protocol_mode == 3 ? secrets.code_value_b : secrets.code_value_a;
    // Checked before the first frame, so a missing code value sends nothing and the caller reports
    // a security code error.
    if (!code) {
        log_error("the bootloader code value of protocol mode {} is not set", target.protocol_mode);
        return update_result::security_code;
    }
    const uint8_t dtr1 = complement_dtr1 ? static_cast<uint8_t>(~type) : type;
    if (target.control_device()) {
        send(dali24_bit_frame(0xC1, 0x30, type, false, false));
        send(dali24_bit_frame(0xC1, 0x31, dtr1, false, false));
        send(dali24_bit_frame(0xC1, 0x32, *code, false, false));
    } else {
        send(gear_frame(0xA3, type));
        send(gear_frame(0xC3, dtr1));
        send(gear_frame(0xC5, *code));
    }
    return 0;
}

firmware_updater::enter_state firmware_updater::enter_bootloader()
{
    // Up to five rounds, each of them announcing the entry, sending the code and then proving the
    // bootloader runs. The pause before the proof differs per round, because the right moment
    // varies with device and interface.
    static const unsigned delays[5] = {100, 110, 120, 95, 85};
    static const unsigned gateway_delays[5] = {30, 40, 50, 100, 90};
    const bool control = target.control_device();
    const uint8_t gear_address = static_cast<uint8_t>(address_byte_gear() | 1);
    const uint8_t control_address = address_byte_control();
    const bool variant = target.variant >= 1 && target.variant <= 23;
    const uint8_t type = target.type_byte();
    // Looked up for variant 0 too, but the bank is used only where the variant handshake is
    // chosen.
    const uint8_t bank = find_bootloader_variant(target.variant).bank;
    const int node_kind_value = node->get_node_kind();
    const bool display_gateway =
        node_kind_value == node_kind::kirt_websocket_network || node_kind_value == node_kind::kirt_websocket_line;
    const bool line_gateway =
        node_kind_value == node_kind::multi_line_gateway || node_kind_value == node_kind::gateway_line;
    bool code_failure = false;
    // Results that a repetition would not cure; they end the attempts at once and are reported as
    // "could not enter".
    auto fatal = [](int r) { return r == -111 || r == -20 || r == -11 || r == -5 || r == -4; };

    for (int attempt = 0; attempt < 5; ++attempt) {
        int first;
        if (variant && control) {
            // Handshake over a memory bank: set operating mode 0xC5, enable writing, unlock with
            // 0x55 at offset 2, then write the complement of the type byte at the type byte's
            // offset. For type 0x35 that is 0xCA at offset 0x35.
            first = send(dali24_bit_frame(0xC1, 0x30, 0xC5, false, false));
            send(dali24_bit_frame(0x18, control_address, false));
            send(dali24_bit_frame(0xC1, 0x31, bank, false, false));
            send(dali24_bit_frame(0x15, control_address, false));
            send(dali24_bit_frame(0xC5, 0x02, 0x55, false, false));
            send(dali24_bit_frame(0xC5, type, static_cast<uint8_t>(~type), false, false));
        } else if (variant) {
            if (target.dali2_gear()) {
                dali16_bit_frame mode(gear_address, 0x23, false);
                mode.dtr = 0xC5;
                send(mode);
            }
            first = send(gear_frame(0xC3, bank));
            send(gear_frame(0xA3, 0x02));
            send(dali16_enable_write_memory_frame(gear_address));
            send(gear_frame(0xC7, 0x55));
            // Bank, offset and write enable are sent again for the second write, so it does not
            // depend on what the first one left in the registers.
            send(gear_frame(0xC3, bank));
            send(gear_frame(0xA3, type));
            send(dali16_enable_write_memory_frame(gear_address));
            send(gear_frame(0xC7, static_cast<uint8_t>(~type)));
        } else {
            dali25_bit_frame f;
            // Without a variant there is no bank to write to; a single class command asks the
            // application to start its loader.
            dali25_bit_frame::make_command(f, target.class_byte, 20, address_byte_gear(), false);
            first = send(f);
        }
        if (fatal(first)) return {false, true};

        sleep(500);
        if (target.protocol_mode == 1 || target.protocol_mode == 2 || target.protocol_mode == 3) {
            // False in both fields: the missing code is not a refusal by the device, and
            // update_on_bus reports it as a security code error.
            if (send_dtr_code_sequence(true) != 0) return {false, false};
        }
        sleep(800);

        const int code = send(bootloader_frame(target.class_byte, 0xD7, target.code_byte));
        // Here a reply of 0 does not count, unlike in answered(), so the code must bring a value
        // above 0 or -3.
        if (code > 0 || code == -3) {
            if (display_gateway) {
                packet.send_line = 7;
                const int r = packet.send(1, 0, nullptr, 0);
                if (answered(r)) {
                    const application_state app = query_application();
                    if (!app.valid || !app.answering) {
                        packet.send_line = 1;
                        log_info("DALI-2 Tessaly Bootloader enter");
                        sleep(500);
                        return {true, true};
                    }
                }
                packet.send_line = 1;
            } else {
                const unsigned delay = line_gateway ? gateway_delays[attempt] : delays[attempt];
                sleep(delay);
                const int r = packet.send(1, 0, nullptr, 0);
                if (answered(r)) {
                    // A reply to command 1 is not enough: if the application still answers at the
                    // same address, the device has not changed over and the next round begins.
                    const application_state app = query_application();
                    if (!app.valid || !app.answering) {
                        log_info("Bootloader enter with time {}mS", delay);
                        sleep(500);
                        return {true, true};
                    }
                }
            }
        } else {
            code_failure = true;
        }
        sleep(100);
    }
    // Tells the two failures apart: if the code frame went unanswered in even one round the
    // outcome is not definite; if it was answered every time, the device knew the code but did not
    // enter.
    return {false, !code_failure};
}

firmware_updater::erase_state firmware_updater::check_erased()
{
    // Silence means erased and an answer means not erased; anything else leaves the state unknown.
    const int r = packet.send(5, 0, nullptr, 0);
    if (r == -2) {
        log_info("FLASH is erased");
        return {true, true};
    }
    if (answered(r)) {
        log_info(" FLASH is not erased, need to erase!");
        return {false, true};
    }
    return {false, false};
}

bool firmware_updater::program_page(uint32_t address)
{
    // Renewed between pages, never inside one, so no foreign frames fall into a running packet.
    if (ticks() - quiescent_time_ > quiescent_refresh_ticks) refresh_quiescent_mode();
    const uint32_t size = target.page_size;
    if (size == 0) return true;
    const uint8_t* page = image.data() + address;
    // After the erase such a page already has its content, and skipping it saves bus time.
    if (is_erased(page, size)) return true;
    // With 128-byte pages from 0, address 0x3780 is page 111 (0x6F); devices with inverted indexes
    // get 0x90.
    const uint8_t page_index = static_cast<uint8_t>((address - target.start) / size);
    for (int attempt = 0; attempt < 5; ++attempt) {
        int r;
        if (target.protocol_mode != 0) {
            // The first half goes out with command 35, the second with command 3, which also
            // carries the page index. A failure of either half restarts the pair, so the halves
            // stay together.
            r = packet.send(35, 0, page, size / 2);
            if (r != -2) continue;
            r = packet.send(3, page_index, page + size / 2, size / 2);
        } else {
            const uint8_t sent_index = target.invert_page_index ? static_cast<uint8_t>(~page_index) : page_index;
            r = packet.send(3, sent_index, page, size);
        }
        if (r == -2) {
            sleep(250);
            return true;
        }
    }
    return false;
}

int firmware_updater::erase_and_program()
{
    // The outcome is only logged; the erase follows whatever it says.
    check_erased();
    if (packet.send(2, 0, nullptr, 0) != -2) return update_result::erase_failed;
    sleep(5000);
    if (target.verify_erase) {
        const erase_state e = check_erased();
        if (!e.valid || !e.erased) return update_result::erase_failed;
        // The erase must not have thrown the device back into its application, so the bootloader
        // has to answer once more.
        if (!answered(packet.send(1, 0, nullptr, 0))) return update_result::left_during_erase;
    }
    // Guards the division below against a page size of 0 and an empty range.
    if (target.page_size == 0 || target.end <= target.start) return update_result::block_failed;
    const uint32_t pages = (target.end - target.start) / target.page_size;
    uint32_t n = 0;
    // Runs over whole pages only. For 0 to 0x3800 with 128 bytes there are 112 pages, and after
    // the 56th the progress reads 50.
    for (uint32_t address = target.start; address + target.page_size <= target.end; address += target.page_size, ++n) {
        if (!program_page(address)) {
            log_error("page {} at {:#06x} could not be programmed", n, address);
            return update_result::block_failed;
        }
        set_progress(static_cast<int>((n + 1) * 100 / pages));
    }
    // Silence counts as "accepted" for every page; a bootloader that went
    // away meanwhile is caught here, before the update could count as done.
    if (!answered(packet.send(1, 0, nullptr, 0))) {
        log_error("the bootloader no longer answers after programming");
        return update_result::block_failed;
    }
    set_phase(5);
    return 0;
}

int firmware_updater::leave_and_check(int result, bool complement_dtr1)
{
    // Sent after a failure as well, so the device is told to leave the bootloader whatever
    // happened before.
    send(bootloader_frame(packet.class_byte, 0xDF, 0x00));
    sleep(1000);
    // An earlier error is returned unchanged; the check below would only hide its cause.
    if (result != 0) return result;
    refresh_quiescent_mode();
    if (target.protocol_mode != 0 && send_dtr_code_sequence(complement_dtr1) != 0) return update_result::still_in_bootloader;
    // The entry code is tried once more, and now silence is wanted: a reply means a bootloader is
    // still listening, so the new application did not start.
    if (send(bootloader_frame(target.class_byte, 0xD7, target.code_byte)) != -2) return update_result::still_in_bootloader;
    return 0;
}

int firmware_updater::update_on_bus()
{
    CDALINetwork* net = network();
    if (!net) return update_result::device_not_available;
    auto* brax = dynamic_cast<Braxmoor*>(net->bus_interface.get());
    const double saved_limit = brax ? brax->utilisation_limit : 0.0;
    // The lower limit on this interface lasts for the update only and is put back by the restore
    // step.
    if (brax) brax->utilisation_limit = 0.25;
    const uint8_t saved_bridge = net->bridge_io_mode;
    packet.class_byte = target.class_byte;
    // Cleared so that the restore step sends its closing frames only if this run has quieted the
    // bus.
    quiescent_active_ = false;

    // Also runs when an exception passes through, so the bus does not stay quiet. On a normal
    // return it comes after leave_and_check, which still needs the quiet bus.
    scope_exit restore([&] {
        if (quiescent_active_) {
            send(dali24_bit_frame(0xFF, 0xFE, 0x1E, true, false));
            send(dali24_bit_frame(0xC1, 0x00, 0x00, false, false));
            send(dali16_bit_frame(0xA100, false));
            quiescent_active_ = false;
        }
        net->leave_bridge_io_mode();
        net->bridge_io_mode = saved_bridge;
        set_phase(0);
        if (brax) brax->utilisation_limit = saved_limit;
    });

    set_phase(2);
    int result = check_bus();
    if (result == 0) {
        set_phase(3);
        const enter_state e = enter_bootloader();
        // An entry that is not definite points to the code, a definite refusal to the device; the
        // user gets a different message for each.
        if (!e.definite)
            result = update_result::security_code;
        else if (!e.entered)
            result = update_result::enter_failed;
    }
    if (result == 0) {
        set_phase(4);
        result = erase_and_program();
    }
    // The single-target check sends the complement in DTR1, as the entry
    // sequence and the update of several devices do.
    return leave_and_check(result, true);
}

int firmware_updater::run_for_devices(const std::vector<device_ptr>& devices)
{
    // Takes the exclusivity itself, so it must not be called by someone already holding it.
    if (!try_begin_exclusive_update()) return update_result::already_running;
    scope_exit release([] { end_exclusive_update(); });
    int result;
    try {
        scope_exit idle([&] { set_phase(0); });
        set_phase(1);
        // Target and image are settled once, with the address given to the constructor, and serve
        // all the devices of the list.
        if (path.empty()) {
            result = update_result::file_not_opened;
        } else if ((result = find_target()) == 0 && (result = load_image()) == 0) {
            CDALINetwork* net = network();
            if (!net) {
                result = update_result::device_not_available;
            } else {
                auto* brax = dynamic_cast<Braxmoor*>(net->bus_interface.get());
                const double saved_limit = brax ? brax->utilisation_limit : 0.0;
                if (brax) brax->utilisation_limit = 0.25;
                const uint8_t saved_bridge = net->bridge_io_mode;
                packet.class_byte = target.class_byte;
                scope_exit restore([&] {
                    if (quiescent_active_) {
                        send(dali24_bit_frame(0xFF, 0xFE, 0x1E, true, false));
                        send(dali24_bit_frame(0xC1, 0x00, 0x00, false, false));
                        send(dali16_bit_frame(0xA100, false));
                        quiescent_active_ = false;
                    }
                    net->leave_bridge_io_mode();
                    net->bridge_io_mode = saved_bridge;
                    if (brax) brax->utilisation_limit = saved_limit;
                });
                set_phase(2);
                result = check_bus();
                if (result == 0) {
                    set_phase(3);
                    int entered = 0;
                    // Each device enters by its own address and then waits in the bootloader. One
                    // that fails is logged and left out, and the others still get the update.
                    for (const device_ptr& d : devices) {
                        short_address = d->short_address;
                        const enter_state e = enter_bootloader();
                        if (e.entered) {
                            log_info("device A{} entered the bootloader", short_address);
                            ++entered;
                        } else {
                            log_error("device A{} could not enter the bootloader", short_address);
                        }
                    }
                    // From here on the packets reach all waiting devices at once. The update stops
                    // only if none of them entered.
                    short_address = 255;
                    if (entered == 0) result = update_result::enter_failed;
                }
                if (result == 0) {
                    set_phase(4);
                    result = erase_and_program();
                }
                result = leave_and_check(result, true);
            }
        }
    } catch (const std::exception& e) {
        log_error("Firmware update failed: {}", e.what());
        result = update_result::unexpected;
    } catch (...) {
        result = update_result::unexpected;
    }
    set_result(result);
    return result;
}

int firmware_updater::update_gateway()
{
    device_ptr gateway = node;
    // A line of a gateway cannot be updated by itself, so its parent, the gateway, is taken.
    if (gateway && gateway->get_node_kind() == node_kind::gateway_line) gateway = gateway->get_parent();
    auto* net = gateway ? dynamic_cast<CDALINetwork*>(gateway.get()) : nullptr;
    if (!net || net->get_node_kind() != node_kind::multi_line_gateway) return update_result::device_not_available;
    // Holding the shared pointer keeps the interface alive through closing and reopening.
    const std::shared_ptr<BaseDALIBusInterface> bus = net->bus_interface;
    auto* brax = dynamic_cast<Braxmoor*>(bus.get());
    if (!brax) return update_result::device_not_available;

    std::string stored;
    if (const auto& identity = network_hooks().server_identity)
        if (const auto id = identity(*bus); id && id->gateway_address != 0) {
            const uint32_t a = id->gateway_address;
            // The number holds the first part of the address in its lowest byte.
            stored = fmt::format("{}.{}.{}.{}", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
        }
    std::optional<std::string> reported;
    uint8_t feature[300]{};
    unsigned length = sizeof feature;
    if (const int n = brax->get_device_features(1, feature, &length); n > 0)
        reported = std::string(reinterpret_cast<const char*>(feature), strnlen(reinterpret_cast<const char*>(feature),
                                                                                  std::min<size_t>(size_t(n), sizeof feature)));
    const std::string host = choose_gateway_host(stored, reported, env_.confirm_gateway_host);
    // Decided before the gateway is sent into its bootloader, so a refused or unknown host leaves
    // it running normally.
    if (host.empty()) return update_result::device_not_available;

    auto request = gateway_bootloader_request();
    // The request needs the open connection; only after a pause for it to arrive is the port
    // closed for the upload.
    brax->send_generic_data(request.data(), static_cast<int>(request.size()));
    sleep(1000);
    brax->close_port();
    int result;
    // Exceptions become a result here and do not go on to run, because the interface has to be
    // reopened below after a failed upload too.
    try {
        gateway_uploader uploader(path, host, 80);
        uploader.sleep = [this](unsigned ms) { sleep(ms); };
        uploader.post = [this](unsigned value, uint32_t lparam) {
            if (env_.post) env_.post(value, lparam);
        };
        result = uploader.upload();
        if (result != 0) log_error("DALI Hollin update failed, error {}.", result);
    } catch (const std::runtime_error& e) {
        log_error("DALI Hollin update failed: {}", e.what());
        result = update_result::unexpected;
    } catch (...) {
        log_error("DALI Hollin update failed.");
        result = update_result::unexpected;
    }
    sleep(3000);
    brax->open_named(std::wstring(stored.begin(), stored.end()), true);
    return result;
}

std::wstring describe_firmware_file(const std::filesystem::path& path)
{
    // Gives the text shown above the confirmation, in the form "maker, product, 1.2.3". For other
    // file types and packages that do not load it is empty, and the dialog then shows its warning
    // alone.
    if (path.extension() != ".vrk") return {};
    firmware_package package;
    if (!package.load(path)) return {};
    const std::string maker = package.maker_name();
    std::wstring text(maker.begin(), maker.end());
    text += L", " + package.product_name();
    text += L", " + std::to_wstring(package.version_major()) + L"." + std::to_wstring(package.version_minor()) + L"." +
            std::to_wstring(package.version_patch());
    return text;
}
