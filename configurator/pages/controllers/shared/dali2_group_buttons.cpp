/*
 * Turns the difference between two 32-bit group masks into DALI-2 frames, sends them and reports
 * the groups held afterwards. The frame list depends on the two masks alone, without a device. The
 * check boxes touch no bus: a click only hands the whole new mask to the callback.
 */
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"

#include <QGridLayout>
#include <QPushButton>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/ui/controls.h"

namespace {
constexpr uint8_t own_address = 0xFB, device_instance = 0xFE, dtr2_dtr1 = 0xC9;
constexpr uint8_t add_low = 0x19, add_high = 0x1A, remove_low = 0x1B, remove_high = 0x1C;
}  // namespace

std::vector<dali24_frame_bytes> dali2_group_change_frames(uint32_t current, uint32_t wanted)
{
    std::vector<dali24_frame_bytes> out;
    // The data frame has to go first, since the opcode that follows carries no groups itself.
    const auto pair = [&out](uint32_t bits, uint8_t opcode) {
        out.push_back({dtr2_dtr1, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
        out.push_back({own_address, device_instance, opcode});
    };
    // From 0x00003 to 0x10002, add is 0x10000 and remove 0x1: C9 00 01, FB FE 1A, then C9 00 01,
    // FB FE 1B. Equal masks give no frames.
    const uint32_t add = wanted & ~current, remove = current & ~wanted;
    if (add & 0xFFFF) pair(add & 0xFFFF, add_low);
    if (add >> 16) pair(add >> 16, add_high);
    if (remove & 0xFFFF) pair(remove & 0xFFFF, remove_low);
    if (remove >> 16) pair(remove >> 16, remove_high);
    return out;
}

dali2_group_write_result write_dali2_device_groups(CDALIDevice& device, uint32_t current, uint32_t wanted)
{
    dali2_group_write_result r;
    if (device.is_offline()) {
        r.groups = wanted;
        r.matched = true;
        return r;
    }
    for (const dali24_frame_bytes& f : dali2_group_change_frames(current, wanted)) {
        // Only the opcode frames start with 0xFB; the DTR frames start with 0xC9 and go out as
        // plain frames.
        const bool configuration = f.b1 == own_address;
        device.send_frame(dali24_bit_frame(f.b1, f.b2, f.b3, configuration, false));
    }
    const std::optional<uint32_t> read = dali_utilities::DALI::read_device_groups(device);
    r.read_back = read.has_value();
    // Without an answer the old mask stands in, so matched is then true only if nothing was to
    // change.
    r.groups = read.value_or(current);
    r.matched = r.groups == wanted;
    return r;
}

Dali2DeviceGroupButtons::Dali2DeviceGroupButtons(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    for (int g = 0; g < 32; ++g) {
        auto* b = new GCheckBox(QString::number(g), this);
        b->setObjectName(QStringLiteral("group_%1").arg(g));
        buttons_[static_cast<size_t>(g)] = b;
        grid->addWidget(b, g / 16, g % 16);
        // Qt emits clicked for user actions but not for setChecked, so set_mask does not call
        // back.
        connect(b, &QCheckBox::clicked, this, [this] {
            if (clicked) clicked(mask());
        });
    }
}

void Dali2DeviceGroupButtons::set_mask(uint32_t m)
{
    for (int g = 0; g < 32; ++g) buttons_[static_cast<size_t>(g)]->setChecked((m >> g) & 1u);
}

uint32_t Dali2DeviceGroupButtons::mask() const
{
    uint32_t m = 0;
    for (int g = 0; g < 32; ++g)
        if (buttons_[static_cast<size_t>(g)]->isChecked()) m |= 1u << g;
    return m;
}
