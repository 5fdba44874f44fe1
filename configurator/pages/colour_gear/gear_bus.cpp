/*
 * Turns one opcode or special command at a time into a 16-bit frame and passes it to the device's
 * retrying send. The query functions differ in what silence and a bus failure become: an empty
 * optional, or a DCException that ends the caller's sequence. The command functions report success
 * as a bool. The 16-bit colour read depends on DTR0 staying untouched between its two queries, so
 * nothing may be sent to the gear in between.
 */
#include "configurator/pages/colour_gear/gear_bus.h"

#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/sending/device_send.h"

namespace gear_bus {

namespace {

constexpr uint8_t query_colour_value = 250;
constexpr uint8_t query_content_dtr0 = 152;

dali16_bit_frame make(uint8_t opcode, bool answer, std::optional<uint8_t> dtr0, std::optional<uint8_t> device_type)
{
    dali16_bit_frame frame(own_address, opcode, answer);
    frame.dtr = dtr0;
    frame.device_type = device_type;
    return frame;
}

// The word is the whole frame, address byte included, so unlike make() this does not put in
// own_address.
bool special(CDALIDevice& device, uint16_t word, unsigned attempts = default_attempts,
             std::optional<uint8_t> dtr0 = {})
{
    try {
        dali16_bit_frame frame(word, false);
        frame.dtr = dtr0;
        device.send_frame_with_retries(frame, attempts);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

}  // namespace

std::optional<uint8_t> ask(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0,
                           std::optional<uint8_t> device_type, unsigned attempts, on_silence silence)
{
    // Handed over before the try block, so that the exception of ask_required reaches the caller
    // instead of becoming an empty result.
    if (silence == on_silence::ends_sequence) return ask_required(device, opcode, dtr0, device_type, attempts);
    try {
        const int answer = device.send_frame_with_retries(make(opcode, true, dtr0, device_type), attempts);
        if (answer >= 0 && answer <= 255) return static_cast<uint8_t>(answer);
    } catch (const DCException&) {
    }
    return std::nullopt;
}

uint8_t ask_required(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0,
                     std::optional<uint8_t> device_type, unsigned attempts)
{
    const int answer = device.send_frame_with_retries(make(opcode, true, dtr0, device_type), attempts);
    // A negative result is thrown with its own code; a value above 255 is no byte and goes out as
    // -4.
    if (answer < 0 || answer > 255) throw DCException(answer < 0 ? answer : -4);
    return static_cast<uint8_t>(answer);
}

std::optional<uint8_t> ask_unmarked(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0,
                                    std::optional<uint8_t> device_type, unsigned attempts)
{
    // The false leaves out the answer-required mark. There is no catch here, so a bus failure
    // stays distinct from silence, which comes back as an empty optional.
    const int answer = device.send_frame_with_retries(make(opcode, false, dtr0, device_type), attempts);
    if (answer >= 0 && answer <= 255) return static_cast<uint8_t>(answer);
    return std::nullopt;
}

std::optional<uint8_t> ask_if_answered(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0,
                                       std::optional<uint8_t> device_type, unsigned attempts)
{
    try {
        return ask_unmarked(device, opcode, dtr0, device_type, attempts);
    } catch (const DCException&) {
        return std::nullopt;
    }
}

std::optional<uint8_t> colour_value_byte_if_answered(CDALIDevice& device, uint8_t selector)
{
    return ask_if_answered(device, query_colour_value, selector, colour_device_type);
}

bool send(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0, std::optional<uint8_t> device_type,
          bool twice, unsigned attempts)
{
    try {
        dali16_bit_frame frame = make(opcode, false, dtr0, device_type);
        if (twice) frame.send_twice = 1;
        // The returned value is not looked at: only an exception counts as failure.
        device.send_frame_with_retries(frame, attempts);
        return true;
    } catch (const DCException&) {
        return false;
    }
}

bool set_dtr0(CDALIDevice& device, uint8_t value, unsigned attempts)
{
    // The command sits in the high byte and the value in the low one: 0x12 gives 0xA312.
    return special(device, static_cast<uint16_t>(0xA300 | value), attempts);
}
bool set_dtr1(CDALIDevice& device, uint8_t value, unsigned attempts, std::optional<uint8_t> dtr0_first)
{
    return special(device, static_cast<uint16_t>(0xC300 | value), attempts, dtr0_first);
}
bool set_dtr2(CDALIDevice& device, uint8_t value, unsigned attempts)
{
    return special(device, static_cast<uint16_t>(0xC500 | value), attempts);
}

std::optional<uint8_t> colour_value_byte(CDALIDevice& device, uint8_t selector, unsigned attempts,
                                         on_silence silence)
{
    return ask(device, query_colour_value, selector, colour_device_type, attempts, silence);
}

std::optional<uint16_t> colour_value_word(CDALIDevice& device, uint8_t selector, unsigned attempts,
                                          on_silence silence)
{
    const std::optional<uint8_t> high = colour_value_byte(device, selector, attempts, silence);
    if (!high) return std::nullopt;
    // The gear leaves the low byte in DTR0 when it answers the first query. This frame therefore
    // carries no DTR0 value, which would overwrite that byte.
    const std::optional<uint8_t> low = ask(device, query_content_dtr0, std::nullopt, std::nullopt, attempts, silence);
    if (!low) return std::nullopt;
    // High 0x01 and low 0x72 give 0x0172, which is 370.
    return static_cast<uint16_t>(*high << 8 | *low);
}

}  // namespace gear_bus
