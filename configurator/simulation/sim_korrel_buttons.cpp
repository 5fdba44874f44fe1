/*
 * Answers bus frames for a simulated push-button unit. A frame first passes the physical-selection
 * step, then the base device, and a 25-bit frame that addresses the unit and drew no answer there
 * reaches the unit's own opcodes. press() feeds both ends: the held flag decides whether the unit
 * is selected, the last button is what the query reports. A result of -2 means no answer on the
 * bus.
 */
#include "configurator/simulation/sim_korrel_buttons.h"

DALI_IMPLEMENT_SERIAL(SimKorrelPushButtons, "SimKorrelPushButtons", platform::VERSIONABLE_SCHEMA | 1)

namespace {

// Special commands of the 16-bit frames as the frame decoder numbers them.
namespace special {
constexpr int terminate = sim_message::terminate;
constexpr int program_short_address = 267;
constexpr int query_short_address = 269;
constexpr int physical_selection = 270;
}  // namespace special

// Opcodes of the unit's own 25-bit frames.
constexpr int query_type = 0x31;
constexpr int query_version = 0x32;
constexpr int query_pressed_button = 0xD5;

}  // namespace

SimKorrelPushButtons::SimKorrelPushButtons() { korrel_class = device_class_byte; }

void SimKorrelPushButtons::press(uint8_t button)
{
    // Button 0 is refused as well, since 0 in last_button stands for no press yet.
    if (button < 1 || button > button_count) return;
    last_button = button;
    held = true;
}

int SimKorrelPushButtons::physical_selection_frame(int command, uint8_t data, bool& taken)
{
    taken = false;
    if (command == special::terminate) {
        // taken stays false here, so the base gets TERMINATE too and can end its own state.
        physical_mode = false;
        return -2;
    }
    if (command == special::physical_selection) {
        taken = true;
        // Outside initialisation the command is swallowed without effect.
        if (initialise_enabled) physical_mode = true;
        return -2;
    }
    if (!physical_mode) return -2;
    // In physical selection the held button, not the random address,
    // makes the unit the selected one.
    if (command == special::query_short_address) {
        taken = true;
        if (!held) return -2;
        // Short address 5 is answered as 5 * 2 + 1 = 11; 255, no address, goes out unchanged.
        return short_address == 255 ? 255 : short_address * 2 + 1;
    }
    if (command == special::program_short_address) {
        taken = true;
        // Reverses the query's coding: 11 gives (11 >> 1) & 63 = 5, and 255 clears the address.
        if (held) short_address = data == 255 ? 255 : (data >> 1) & 63;
        return -2;
    }
    return -2;
}

int SimKorrelPushButtons::execute(int opcode)
{
    switch (opcode) {
    case query_type: return korrel_type;
    case query_version: return firmware_byte;
    case query_pressed_button: return last_button == 0 ? -2 : last_button;
    default: return -2;
    }
}

int SimKorrelPushButtons::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    // While active is set the base alone decides, without physical selection or own opcodes.
    if (active) return BaseSimulatedDevice::process_frame(message, data, flags, address, extra);
    if (message == sim_message::frame16) {
        const auto d = sim_frames::decode_dali16_command(static_cast<uint16_t>(data));
        bool taken = false;
        const int answer = physical_selection_frame(d.command, static_cast<uint8_t>(data), taken);
        if (taken) return answer;
    }
    const int base = BaseSimulatedDevice::process_frame(message, data, flags, address, extra);
    if (base >= 0) return base;
    if (message != sim_message::frame25 || !is_addressed(message, data, flags, address)) return -2;
    const auto k = decode_korrel_frame(data);
    // Special frames of the class (INITIALISE and the DTRs) are the base's.
    if (k.kind == -1) return -2;
    return execute(k.command);
}

void SimKorrelPushButtons::Serialize(platform::CArchive& ar)
{
    BaseSimulatedDevice::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        ar.write_u8(last_button);
        return;
    }
    if (ar.read_u32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    last_button = ar.read_u8();
    // An out-of-range button in the record loads as no press.
    if (last_button > button_count) last_button = 0;
}
