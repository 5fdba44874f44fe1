#pragma once
// The frames the DALI-1 colour and gear pages exchange with their device,
// on a worker that holds the bus's I/O token. Every exchange goes to the
// device's own address (the send layer puts in its short address); a
// device-type-8 frame brings its ENABLE DEVICE TYPE 8 with it. Each frame
// gets three attempts unless told otherwise; a user abort passes through.

#include <cstdint>
#include <optional>

class CDALIDevice;

namespace gear_bus {

inline constexpr uint8_t own_address = 0xFB;
inline constexpr uint8_t colour_device_type = 8;
inline constexpr unsigned default_attempts = 3;

// What a query that stays unanswered through its attempts (or meets a bus
// failure) gives: none, or the DCException of ask_required, for the reads
// that end at such a query.
enum class on_silence { none, ends_sequence };

// A query; none when no answer came or the bus failed (unless silence ends
// the sequence).
std::optional<uint8_t> ask(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0 = {},
                           std::optional<uint8_t> device_type = {}, unsigned attempts = default_attempts,
                           on_silence silence = on_silence::none);
// A query that must be answered: marked answer-required and sent while
// attempts remain; no answer through the attempts (or a bus failure) is
// thrown (DCException), as is the user's abort, so that a read can end at
// once.
uint8_t ask_required(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0 = {},
                     std::optional<uint8_t> device_type = {}, unsigned attempts = default_attempts);
// A query without the answer-required mark, sent as often as attempts
// allows only while the bus fails: a missing answer comes back at once as
// none and is not asked again. A bus failure that lasts through the
// attempts is thrown (DCException), as is the user's abort, so that a
// sequence of such queries can end at once.
std::optional<uint8_t> ask_unmarked(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0 = {},
                                    std::optional<uint8_t> device_type = {}, unsigned attempts = default_attempts);
// A query that a gear may leave unanswered: sent without the
// answer-required mark, so that silence comes back at once, one frame; a
// bus failure through the attempts gives none, as with ask().
std::optional<uint8_t> ask_if_answered(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0 = {},
                                       std::optional<uint8_t> device_type = {}, unsigned attempts = default_attempts);
// QUERY COLOUR VALUE in that form.
std::optional<uint8_t> colour_value_byte_if_answered(CDALIDevice& device, uint8_t selector);
// A command; false when the interface gave a failure (an answerless frame
// counts as sent when the interface confirmed it or saw no answer).
// twice: the frame is sent twice (a configuration command the standard
// frame table does not mark so).
bool send(CDALIDevice& device, uint8_t opcode, std::optional<uint8_t> dtr0 = {},
          std::optional<uint8_t> device_type = {}, bool twice = false, unsigned attempts = default_attempts);
// DTR0, DTR1 and DTR2 (special commands, every device takes them).
bool set_dtr0(CDALIDevice& device, uint8_t value, unsigned attempts = default_attempts);
// DTR1 optionally with DTR0 loaded before it (dtr0_first).
bool set_dtr1(CDALIDevice& device, uint8_t value, unsigned attempts = default_attempts,
              std::optional<uint8_t> dtr0_first = {});
bool set_dtr2(CDALIDevice& device, uint8_t value, unsigned attempts = default_attempts);
// QUERY COLOUR VALUE with the selector in DTR0: the answer is the high
// byte; for 16-bit values the low byte is read back from DTR0.
std::optional<uint8_t> colour_value_byte(CDALIDevice& device, uint8_t selector,
                                         unsigned attempts = default_attempts,
                                         on_silence silence = on_silence::none);
std::optional<uint16_t> colour_value_word(CDALIDevice& device, uint8_t selector,
                                         unsigned attempts = default_attempts,
                                         on_silence silence = on_silence::none);

}  // namespace gear_bus
