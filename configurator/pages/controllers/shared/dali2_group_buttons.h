#pragma once
// Membership of a DALI-2 control device in its 32 device groups, written at
// once when a button is clicked: for each half (groups 0-15, 16-31) with a
// change, DTR2:DTR1 := the half's 16 group bits (special frame 0xC9, high
// byte first) and ADD TO or REMOVE FROM DEVICE GROUPS to the device's own
// address, adds before removes; then the groups are read back.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CDALIDevice;
class QAbstractButton;

struct dali24_frame_bytes {
    uint8_t b1, b2, b3;
    bool operator==(const dali24_frame_bytes&) const = default;
};

// The frames that take a device from current to wanted (the own-address
// placeholder 0xFB stands for the device's address).
std::vector<dali24_frame_bytes> dali2_group_change_frames(uint32_t current, uint32_t wanted);

struct dali2_group_write_result {
    // What the device holds now: the read-back, else the mask before.
    uint32_t groups = 0;
    bool read_back = false;
    // The device holds the wanted groups.
    bool matched = false;
};
// Bus work (worker thread, token held): sends the frames (configuration
// frames twice) and reads the groups back. Offline the wanted mask is taken
// without a frame.
dali2_group_write_result write_dali2_device_groups(CDALIDevice& device, uint32_t current, uint32_t wanted);

// The 32 push-like buttons "0".."31" in two rows of sixteen.
class Dali2DeviceGroupButtons : public QWidget {
public:
    explicit Dali2DeviceGroupButtons(QWidget* parent);
    void set_mask(uint32_t mask);
    uint32_t mask() const;
    QAbstractButton* button(int group) const { return buttons_.at(static_cast<size_t>(group)); }
    // A user's click: the mask the buttons show now.
    std::function<void(uint32_t wanted)> clicked;

private:
    std::array<QAbstractButton*, 32> buttons_{};
};
