#pragma once
// The generic DALI commands of the bus page: what each action of the command
// panel sends, the destination the tree selection gives, and the sending of
// one action's frames. An action's frames go out under one hold of the bus's
// I/O token, so that no other sequence (a bank write's DTR presets above all)
// falls between its DTR loads and the command that uses them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/frames.h"

class CDALIDevice;

namespace generic_command {

// Panel ids of the command panel and its sub-panels; an action is named by
// the id of the sub-panel that posts it.
inline constexpr int commands_panel_id = 194;
inline constexpr int actual_level = 195;
inline constexpr int tc_colour = 196;
inline constexpr int rgb_colour = 197;
inline constexpr int white_colour = 198;
inline constexpr int min_level = 199;
inline constexpr int max_level = 200;
inline constexpr int power_on_level = 201;
inline constexpr int system_failure_level = 202;
inline constexpr int fade_time = 203;
inline constexpr int fade_rate = 204;
inline constexpr int power_on_colour = 205;
inline constexpr int system_failure_colour = 206;
inline constexpr int first_button = 207;
inline constexpr int last_button = 215;
inline constexpr int scene_recall = 216;
inline constexpr int units_switch = 217;
inline constexpr int save_to_scene = 218;

// The page message a sub-panel posts to the command panel: wparam the
// action (its panel id), lparam the value.
inline constexpr int action_message = 1197;
// The message the command panel sends its sub-panels when the units box
// changes: wparam 11, lparam the box's check state.
inline constexpr int units_message = 1174;
inline constexpr intptr_t units_wparam = 11;

// Address placeholders of the frames built here: the destination replaces
// bits 7..1 when the action is sent.
inline constexpr uint8_t arc_placeholder = 0xFA;
inline constexpr uint8_t command_placeholder = 0xFB;
inline constexpr uint8_t broadcast_destination = 0xFE;

// Text id and DALI opcode of a command button (panel 207..215); an id
// outside the range takes the values of 207.
struct command_button {
    uint16_t caption_text;
    uint8_t opcode;
};
command_button button_of(int panel_id);

// What a colour holder (205 power-on colour, 206 system-failure colour)
// keeps: its mode (0 off, 1 colour temperature in mirek, 2 RGBW packed
// W << 24 | R << 16 | G << 8 | B) and its value (0xFFFFFFFF: unreadable,
// which loads MASK into every byte).
struct colour_holder_state {
    uint8_t mode = 0;
    uint32_t value = 0xFFFFFFFF;
};
// The holder's state, none when the panel does not exist.
using colour_holder_lookup = std::function<std::optional<colour_holder_state>(int panel_id)>;

// The frames of an action, in order, with the destination left open
// (placeholders 0xFA and 0xFB; DTR1 and DTR2 loads keep their own address
// byte). No frames for the units switch, the colour holders and unknown ids.
std::vector<dali16_bit_frame> frames_of_action(int panel_id, long value, const colour_holder_lookup& holders = {});

// The destination of a tree item: a gear group item (kind 3) gives its group
// address 0x80 | group << 1, a network item (kinds 6, 8, 10, 12) broadcast
// 0xFE; any other item none.
std::optional<uint8_t> destination_of_item(int item_kind, uint32_t group_word);

// The frame with its placeholder replaced by the destination (bits 7..1 of
// the destination, the frame's selector bit kept). Frames without a
// placeholder and destinations that are not a short, group or broadcast
// address byte stay as they are.
dali16_bit_frame addressed(const dali16_bit_frame& frame, uint8_t destination);

// What sending an action came to.
struct send_result {
    bool sent = false;      // the token was held and every frame went out
    size_t frames_sent = 0;
    std::string holder;     // the token was refused: the operation that held it
};

inline constexpr const char* holder_name = "User DALI commands";
inline constexpr const char* no_destination_warning = "Trying to send DALI command, but no valid destination is set";

// Sends the action's frames to the destination through owner (a network or
// device node) under one hold of the bus's I/O token ("User DALI commands",
// waiting up to a second). A refusal drops the whole action with the warning
// "Another I/O operation is in progress: "<holder>"". Send results of single
// frames are not examined; an abort passes on.
send_result send_action(CDALIDevice& owner, uint8_t destination, const std::vector<dali16_bit_frame>& frames);

// One frame to its destination: the sender a command panel binds on its
// activation. It sends through owner without taking the token (the action
// that calls it holds it).
using frame_sender_fn = std::function<void(const dali16_bit_frame&)>;
frame_sender_fn bound_frame_sender(std::shared_ptr<CDALIDevice> owner, uint8_t destination);
// The sender without a destination: each frame only logs the warning.
frame_sender_fn unbound_frame_sender();
// As above, each frame handed to sender under the one hold of owner's token.
send_result send_action(CDALIDevice& owner, const frame_sender_fn& sender, const std::vector<dali16_bit_frame>& frames);

}  // namespace generic_command
