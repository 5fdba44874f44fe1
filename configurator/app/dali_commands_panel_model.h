#pragma once
// The editor of one DALI 16-bit forward frame (or one 8-bit frame) apart
// from its view: the command list by device type, the address, the data
// byte and the level, and the frame they make, kept consistent with each
// other both ways. It sends nothing; its host asks it for the frames.
//
// Frames: address byte << 8 | opcode or data; an 8-bit frame is
// 0x80000000 | byte (a negative int).

#include <cstdint>
#include <string>
#include <vector>

class dali_commands_panel_model {
public:
    // Address kinds in the order of the kind combo, with their item data.
    enum address_choice { broadcast = 0, broadcast_unaddressed = 1, group = 2, short_address = 3 };
    static constexpr int eight_bit_command = 950;
    static constexpr int arc_power_command = 999;

    struct command_entry {
        std::wstring text;
        int number;
    };
    // The standard commands that are not reserved, the application extended
    // commands of the device type in place of 224..255, and "DALI 8-bit".
    static std::vector<command_entry> command_list(int device_type);
    static const std::vector<std::pair<std::wstring, int>>& device_types();

    // What the controls show for the current command.
    struct layout {
        bool address_enabled = true;
        bool data_shown = false;
        bool data_enabled = false;
        bool data_label_shown = false;
        bool dtr_box_shown = false;
        bool level_shown = false;
    };
    layout control_layout() const;

    // The current command takes its parameter from DTR0 (under the device type).
    bool command_uses_dtr0() const;
    bool command_has_data() const;
    // The standard sends the command twice.
    bool command_sent_twice() const;

    // Steps of the controls.
    void choose_command(int number);   // -1: none
    void choose_device_type(int type);
    void choose_address(address_choice kind, int number = -1);
    void set_data(int byte);
    void set_level(int level);  // the slider: also the data byte of DIRECT ARC POWER
    // Re-encodes the frame from command, address and data; false when the
    // encoder refuses (the frame stays).
    bool encode();
    // The frame edit (hexadecimal) or a frame from the host: decodes it into
    // command, address and data. False for a text that does not parse or an
    // unknown command (the command selection is then cleared).
    bool set_frame_text(const std::wstring& hex);
    void set_frame(int frame);

    // The frames to send: DTR0 with the data when the command takes it and
    // "load DTR" is on, ENABLE DEVICE TYPE for application extended
    // commands, the frame, and the frame again with repeat.
    void get_frames(std::vector<int>& frames, bool& repeat_out) const;
    void set_frames(const std::vector<int>& frames);

    // Texts of the data edit and the level.
    std::wstring data_text() const;
    std::wstring level_text() const;
    bool read_data_text(const std::wstring& text);
    void flip_radix();

    int frame = 0xFEFE;
    int command = arc_power_command;
    int device_type = 0;
    address_choice kind = broadcast;
    int last_group = 0;
    int last_short_address = 0;
    int data = 0xFE;
    bool hexadecimal = true;
    bool load_dtr = false;
    bool repeat = false;

private:
    void decode(int frame_value);
};
