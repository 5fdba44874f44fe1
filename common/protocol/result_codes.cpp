/*
 * Turns a bus result into log text: answer bytes are formatted as numbers, other values are looked
 * up in a table, and a code without a row gets one fallback text.
 */
#include "common/protocol/result_codes.h"

#include <array>
#include <fmt/format.h>

namespace protocol {

namespace {
struct code_text {
    int32_t code;
    const char* text;
};
constexpr std::array<code_text, 19> server_texts{{
    {-1, "Ok"},
    {-2, "No"},
    {-3, "err: Framing error"},
    {-4, "err: Generic error"},
    {-5, "Bus power supply disconnected or bus short circuit"},
    {-6, "Bus voltage OK"},
    {-7, "Switch back to DALI receive mode after 8ms bus high"},
    {-8, "Switch to DSI receive after 8ms bus low"},
    {-9, "err: another client is using the bus device"},
    {-10, "err: Packet is destroyed"},
    {-20, "err: Not connected"},
    {-21, "err: DALI Bus voltage is failed"},
    {-22, "err: DALI Bus is in initialise mode"},
    {-23, "err: DALI Bus is in quiescent mode"},
    {-24, "err: Send buffer is full"},
    {-25, "err: DALI line does not exist"},
    {-26, "err: Invalid parameter"},
    {-27, "err: Macro is running"},
    {0, nullptr},
}};
}  // namespace

std::string result_code_text(int32_t result)
{
    // Answers leave here, so 0 never reaches the table's closing row; 10 becomes "10(0x0A)".
    if (is_answer(result)) return fmt::format("{0:d}(0x{0:02X})", result);
    // The pointer is tested first because a std::string must not be built from null, which the
    // closing row holds.
    for (const auto& e : server_texts)
        if (e.text && e.code == result) return e.text;
    return "err: Undefined error";
}

}  // namespace protocol
