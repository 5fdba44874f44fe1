#include "configurator/pages/device_info/device_details_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <typeinfo>

#include "configurator/catalogue/picture_holder.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/model/frames.h"
#include "configurator/pages/device_info/device_description_panel.h"
#include "configurator/pages/device_info/extended_scene_panel.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/device_info/leave_prompt.h"
#include "configurator/pages/device_info/qmtouch_page.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/sending/device_send.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

using namespace gear_levels;


// Gear whose channel mode lives in bank 4 from firmware 2.5.0 on.
constexpr int channel_mode_types[] = {269, 303, 309, 310, 342};
constexpr uint32_t channel_mode_firmware = 2u << 16 | 5u << 8;

// Gear whose fade rows are ON and OFF delays, and those with the fine table.
bool has_delay_scales(int32_t type) { return type == 257 || type == 258 || type == 267 || type == 274; }
bool has_fine_delays(int32_t type) { return type == 258 || type == 261 || type == 267 || type == 274; }
bool hides_system_failure(int32_t type)
{
    switch (type) {
    case 256: case 257: case 258: case 261: case 267: case 273: case 274: case 275: case 324: case 279: return true;
    default: return false;
    }
}
// These types leave the system-failure row as the page had it.
bool keeps_system_failure_flag(int32_t type) { return type == 260 || (type >= 296 && type <= 300); }
// The newest firmware the header knows for the type (major << 8 | minor;
// 0: none), nothing for the other types.
std::optional<uint32_t> latest_firmware_of(int32_t type)
{
    switch (type) {
    case 258: case 261: case 274: return 0;
    case 267: return 0x0103;
    default: return std::nullopt;
    }
}

constexpr int plain_gear_picture = 180;
constexpr int no_picture = 509;
// The marker of the channel the page shows, and the one of the device's
// other channel.
constexpr int channel_marker = 688;
constexpr int other_channel_marker = 690;
// Where the first and the second channel's markers sit on the base picture.
constexpr int first_channel_x = 97, second_channel_x = 60, channel_marker_y = 63;

// The types whose own picture is shown in its variant 1.
bool shows_variant_one(int32_t type)
{
    switch (type) {
    case 289: case 290: case 303: case 306: return true;
    default: return false;
    }
}

// The LED drivers whose picture the device picture loader gives in its
// variant 1.
bool loads_variant_one(int32_t type)
{
    switch (type) {
    case 283: case 284: case 341: case 342: return true;
    default: return false;
    }
}

// The two-channel base picture with both channel markers: the shown
// channel's marker at its place, the other channel's marker at the other.
const shared_picture& channel_markers_picture(picture_registry& registry, int base, bool second)
{
    const element_placement markers[2] = {
        {channel_marker, second ? second_channel_x : first_channel_x, channel_marker_y},
        {other_channel_marker, second ? first_channel_x : second_channel_x, channel_marker_y}};
    shared_picture key;
    registry.get_composed_bitmap(key, base, markers, 2, true);
    if (const shared_picture* cached = registry.find_cached(key.key)) return *cached;
    shared_picture full;
    registry.get_composed_bitmap(full, base, markers, 2);
    return registry.add_cached(full);
}

// The types with a picture of the program's own.
std::optional<int> fixed_picture_of(int32_t type)
{
    switch (type) {
    case 256: return 180;
    case 257: return 177;
    case 261: return 178;
    case 273: return 507;
    case 274: return 483;
    case 276: case 316: return 506;
    case 277: case 317: return 510;
    case 279: return 513;
    case 285: return 537;
    case 330: return 509;
    default: return std::nullopt;
    }
}

// The two-channel gear: the base picture the channel's marker is drawn on.
std::optional<int> channel_base_picture_of(int32_t type)
{
    switch (type) {
    case 269: case 309: return 663;
    case 270: case 311: return 699;
    case 271: case 307: return 704;
    case 304: return 698;
    case 305: return 697;
    case 308: return 664;
    case 310: return 670;
    case 312: return 701;
    default: return std::nullopt;
    }
}

}  // namespace

CDeviceDetails::CDeviceDetails(QWidget* parent) : gear_levels_page(parent)
{
    setObjectName("device_details_page");
    picture = new CPictureCtrl(this);
    picture->setObjectName("device_details_picture");
    picture->setMinimumSize(116, 88);
    page_layout()->insertWidget(1, picture, 0, Qt::AlignLeft);
    if (g_picture_registry) picture->set_picture_and_fit(plain_gear_picture, false);
    for (const int type : channel_mode_types)
        firmware_gate.set_min_version(channel_mode_feature, channel_mode_firmware, type);
    page_layout()->addStretch(1);
    set_dialog_ids();
}

CDeviceDetails::~CDeviceDetails() = default;

void CDeviceDetails::set_dialog_ids()
{
    set_shared_dialog_ids();
    if (picture) picture->setProperty("dlg_item_id", 1205);
}

bool CDeviceDetails::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // The copy of the device shown before is no value of this one: until a
    // read (or the cached values) fills it, every row stays disabled and
    // empty, and no group button can send another device's groups.
    page_copy = BaseClass0_DeviceSettings{};
    // The registry may have come up after the page was made.
    if (picture && picture->picture_count() == 0 && g_picture_registry)
        picture->set_picture_and_fit(plain_gear_picture, false);
    const bool result = gear_levels_page::activate(id, std::move(held));
    show_gear_values(gear_level_values{});
    return result;
}

// ---- read ----

void CDeviceDetails::read_device()
{
    set_progress_steps(26);
    BaseDevicePage::read_device();
    if (closing()) return;
    if (operation_result != 0 && get_device()) {
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
        configure_for_device_type();
        try {
            BaseClass0_DeviceSettings& settings = get_class0_settings();
            uint32_t groups = 0;
            if (settings.get_groups(groups) && groups != (get_tree_group_mask() & 0xFFFF)) rebuild_device_tree(0);
            page_copy = settings;
        } catch (const std::runtime_error&) {
            operation_result = 0;
        }
    }
    if (operation_result != 0) {
        enable_controls();
        offer_bus_write(this, true);
    } else {
        if (get_device()) configure_for_device_type();
        disable_controls();
        offer_bus_write(this, false);
        app_message_box(status_text.empty() ? page_text(448, L"Read device failed!") : status_text,
                        MB_OK | MB_ICONERROR, 0, this);
    }
    modified = 0;
}

int CDeviceDetails::do_read_device()
{
    if (is_offline()) return 1;
    CDALIDevice& device = get_device_or_throw();
    BaseClass0_DeviceSettings& s = get_class0_settings();
    const progress_step step = [this] { advance(); };
    step();
    reset_interface_failures();
    int result = BaseDevicePage::do_read_device();
    if (result != 0 && (device.variant_word & 0x3) != 0) s.set_valid_flags(identification_valid);
    firmware_gate.set_device_version(firmware_version_gate::device_version(device), device.type);
    const int levels = read_gear_basics(device, s, step);
    if (levels == 0) result = 0;
    if (device.type != no_levels_type) {
        s.clear_valid_flags(channel_mode_valid);
        if (firmware_gate.is_control_supported(channel_mode_feature, device.type)) {
            if (device.part_index() <= 1) {
                if (const std::optional<uint8_t> mode = read_channel_mode(device)) {
                    s.cwww_mode = *mode;
                    s.set_valid_flags(channel_mode_valid);
                }
            } else if (const std::shared_ptr<CDALIDevice> other = get_other_device_part()) {
                auto* other_settings = dynamic_cast<BaseClass0_DeviceSettings*>(other->settings.get());
                if (other_settings && !other_settings->validity.test_all(channel_mode_valid))
                    if (const std::optional<uint8_t> mode = read_channel_mode(*other)) {
                        other_settings->cwww_mode = *mode;
                        other_settings->set_valid_flags(channel_mode_valid);
                    }
            }
            step();
        }
    }
    // The interface failed on the way (gone, or a bus fault it reported):
    // what was read before is no reading of the gear, and the settings go
    // back to what they were. Only unanswered queries leave a partial read.
    if (interface_failures() > 0) return 0;
    // Any value read makes the page worth showing; the rows of the values
    // that failed stay disabled.
    for (uint32_t bit = groups_valid; bit <= channel_mode_valid; bit <<= 1)
        if (s.validity.test_all(bit)) return 1;
    return result;
}

void CDeviceDetails::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    BaseClass0_DeviceSettings& s = get_class0_settings();
    const auto take = [&](uint32_t mask, auto&& fill) {
        if (!s.validity.test_all(mask)) fill();
    };
    take(groups_valid, [&] {
        uint32_t mask = 0;
        s.groups = static_cast<uint16_t>(s.get_groups(mask) ? mask : device->groups);
    });
    take(scenes_valid, [&] { s.scene_levels = device->scene_levels; });
    take(max_level_valid, [&] { s.max_level = device->max_level; });
    take(min_level_valid, [&] { s.min_level = device->min_level; });
    take(power_on_level_valid, [&] { s.power_on_level = device->level3; });
    take(fade_time_valid, [&] { s.fade_time = device->fade_time; });
    take(fade_rate_valid, [&] { s.fade_rate = device->fade_rate; });
    s.set_valid_flags(groups_valid);
    if (device->type != no_levels_type) s.set_valid_flags(0x1BE);
    if (!s.validity.test_all(channel_mode_valid) &&
        firmware_gate.is_control_supported(channel_mode_feature, device->type)) {
        s.cwww_mode = 0;
        s.set_valid_flags(channel_mode_valid);
    }
    if (!hide_system_failure && !s.validity.test_all(system_failure_level_valid)) {
        s.system_failure_level = device->level2;
        s.set_valid_flags(system_failure_level_valid);
    }
    page_copy = s;
}

std::shared_ptr<CDALIDevice> CDeviceDetails::get_other_device_part() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return nullptr;
    const std::vector<device_ptr> parts = device->get_all_device_parts();
    if (parts.size() != 2) return nullptr;
    return parts[0].get() == device.get() ? parts[1] : parts[0];
}

void CDeviceDetails::show_type_picture(const CDALIDevice& device)
{
    if (!picture || !g_picture_registry) return;
    const int32_t type = device.type;
    const bool hs = device.article_suffix.find("-HS") != std::string::npos;
    const auto show = [this](int id) {
        picture->clear_pictures();
        picture->set_picture_and_fit(id, false);
    };
    const auto own = [this](int variant) {
        picture->clear_pictures();
        set_device_or_network_picture(*picture, variant, 0);
    };
    // A two-channel gear's base picture with its channel markers (types 270
    // and 271 mark their channels from firmware 1.0 on).
    const auto channels = [this](const CDALIDevice& gear, int base, bool second) {
        picture->clear_pictures();
        const bool marked = (gear.type != 270 && gear.type != 271) || gear.firmware >= 0x0100;
        if (!marked || !picture->add_shared_picture(channel_markers_picture(*g_picture_registry, base, second)))
            picture->add_picture(base);
        picture->select_and_fit(0, false);
    };
    if (const std::optional<int> id = fixed_picture_of(type)) return show(*id);
    if (type == 268) {
        // The hardware variant the identification read: 2b and 2c have
        // their own case.
        if (!device.ident_read) return show(no_picture);
        const bool new_case = device.pcb == 2 && (device.assembly == 'b' || device.assembly == 'c');
        return show(new_case ? 510 : 481);
    }
    if (type == 319) return hs ? own(0) : show(537);
    if (type >= 307 && type <= 312 && hs) return own(1);
    if (shows_variant_one(type)) return own(1);
    if (loads_variant_one(type)) {
        picture_holder holder;
        if (!load_device_picture(holder, device, 1, true) || !holder.has_image()) return own(1);
        picture->clear_pictures();
        picture->add_shared_picture(holder.picture());
        picture->select_and_fit(0, false);
        return;
    }
    if (type == 272) {
        // The channel of a two-channel gear: the gear's picture, the marker
        // at the channel the identification's low bits name; without that
        // gear in the network, no picture.
        const std::shared_ptr<CDALINetwork> network = get_network();
        const device_ptr master = network ? network->find_bridge_master(&device) : nullptr;
        const std::optional<int> base = master ? channel_base_picture_of(master->type) : std::nullopt;
        if (!base) {
            picture->clear_pictures();
            return;
        }
        return channels(*master, *base, (device.ident_low & 3) != 0);
    }
    if (const std::optional<int> base = channel_base_picture_of(type)) return channels(device, *base, device.part_index() > 1);
    own(0);
}

void CDeviceDetails::configure_for_device_type()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    show_type_picture(*device);
    if (!keeps_system_failure_flag(device->type)) hide_system_failure = hides_system_failure(device->type) ? 1 : 0;
    if (has_delay_scales(device->type)) standard_fade_scales = 0;
    fine_delays = has_fine_delays(device->type);
    if (const std::optional<uint32_t> latest = latest_firmware_of(device->type))
        info_header->set_latest_firmware_version(&*latest);
    rows[fade_time_row].label->setText(
        QString::fromStdWString(standard_fade_scales ? page_text(182, L"Fade Time") : page_text(426, L"ON delay")));
    rows[fade_rate_row].label->setText(
        QString::fromStdWString(standard_fade_scales ? page_text(181, L"Fade Rate") : page_text(427, L"OFF delay")));
    const bool commands = device->type != no_levels_type;
    for (QWidget* w : {static_cast<QWidget*>(recall_max), static_cast<QWidget*>(recall_min), static_cast<QWidget*>(off),
                       static_cast<QWidget*>(actual_level)})
        w->setVisible(commands);
    if (auto* caption = findChild<QLabel*>("actual_level_caption")) caption->setVisible(commands);
}

namespace {

gear_level_values values_of(const BaseClass0_DeviceSettings& s)
{
    gear_level_values v;
    for (uint32_t mask = groups_valid; mask <= fade_rate_valid; mask <<= 1)
        if (s.validity.test_all(mask)) v.valid |= mask;
    v.take_levels(s);
    return v;
}

}  // namespace

void CDeviceDetails::refresh_page()
{
    BaseDevicePage::refresh_page();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    info_header->update_from_device();
    // This gear's case depends on its hardware variant, which an
    // identification read elsewhere may have brought since the last read.
    if (device->type == 268 && device->ident_read) show_type_picture(*device);
    loading_ = true;
    gear_level_values shown = values_of(page_copy);
    if (device->type == 254) shown.valid &= ~scenes_valid;
    show_gear_values(shown);

    ratio_mode = false;
    ratio_label->hide();
    if (firmware_gate.is_control_supported(channel_mode_feature, device->type) && device->part_index() > 1)
        if (const std::shared_ptr<CDALIDevice> other = get_other_device_part()) {
            auto* os = dynamic_cast<BaseClass0_DeviceSettings*>(other->settings.get());
            if (os && os->validity.test_all(channel_mode_valid) && os->cwww_mode != 0) {
                ratio_mode = true;
                ratio_label->setText(QString::fromStdWString(
                    os->cwww_mode == 1 ? page_text(763, L"Ch1 / Ch2") : page_text(764, L"Ch1 / Ch2")));
                ratio_label->show();
            }
        }
    show_level_captions(ratio_mode ? std::array<std::wstring, 4>{page_text(781, L"MIN Ratio"), page_text(782, L"MAX Ratio"),
                                                                 page_text(783, L"Power On Ratio"),
                                                                 page_text(784, L"System Fail Ratio")}
                                   : std::array<std::wstring, 4>{page_text(777, L"MIN Level"), page_text(778, L"MAX Level"),
                                                                 page_text(779, L"Power On Level"),
                                                                 page_text(780, L"System Fail Level")},
                        ratio_mode ? page_text(766, L"Set Colour Temp") : page_text(765, L"Set Actual Level"));
    // The level texts follow the ratio mode just decided.
    for (int r = min_row; r <= system_failure_row; ++r)
        if (rows[static_cast<size_t>(r)].slider->isEnabled()) update_slider_text(r);
    show_actual_level();

    // The hidden row keeps the level read from the gear, and a write stores
    // that level back. Setting its slider to 0 would write 0 (lamp off on a
    // bus failure) to a level the user can neither see nor change.
    const bool hide = hide_system_failure != 0;
    parameter_row& failure = rows[system_failure_row];
    for (QWidget* w : {static_cast<QWidget*>(failure.label), static_cast<QWidget*>(failure.slider),
                       static_cast<QWidget*>(failure.edit), static_cast<QWidget*>(failure.unit)})
        w->setVisible(!hide);
    loading_ = false;
}

// ---- write ----

void CDeviceDetails::write_from_controls()
{
    gear_level_values values = values_of(page_copy);
    store_gear_values(values);
    page_copy.scene_levels = values.scene_levels;
    page_copy.max_level = values.max_level;
    page_copy.min_level = values.min_level;
    page_copy.power_on_level = values.power_on_level;
    page_copy.system_failure_level = values.system_failure_level;
    page_copy.fade_time = values.fade_time;
    page_copy.fade_rate = values.fade_rate;
    write_device();
    modified = 0;
    if (!closing()) refresh_page();
}

void CDeviceDetails::write_device()
{
    set_progress_steps(30);
    mismatched_scene_.reset();
    BaseDevicePage::write_device();
    if (mismatched_scene_)
        page_copy.scene_levels[static_cast<size_t>(mismatched_scene_->first)] = mismatched_scene_->second;
    if (closing()) return;
    if (operation_result != 0) {
        try {
            BaseClass0_DeviceSettings& settings = get_class0_settings();
            settings.copy_class0_values(page_copy);
        } catch (const std::runtime_error&) {
        }
        if (!status_text.empty()) app_message_box(status_text, MB_OK, 0, this);
    } else if (!status_text.empty()) {
        app_message_box(status_text, MB_OK | MB_ICONERROR, 0, this);
    }
}

int CDeviceDetails::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    const BaseClass0_DeviceSettings& known = get_class0_settings();
    const progress_step step = [this] { advance(); };
    try {
        if (known.validity.test_all(scenes_valid)) {
            // The worker keeps to its own copy; the page takes the gear's
            // answer on the user-interface thread after the write.
            BaseClass0_DeviceSettings values = page_copy;
            const scene_write_result scenes = write_scenes_verified(*device, values, step);
            if (!scenes.ok) {
                if (scenes.mismatch_scene >= 0)
                    mismatched_scene_ = {scenes.mismatch_scene,
                                         values.scene_levels[static_cast<size_t>(scenes.mismatch_scene)]};
                status_text = page_text(203,
                                        L"Szenen- Programmierung fehlgeschlagen!\n\nDieses Problem kann auch auftreten, "
                                        L"wenn mehrere Geräte dieselbe DALI Adresse haben.");
                return 0;
            }
        }
        write_gear_parameters(*device, page_copy, known, step);
        step();
    } catch (const DCException&) {
        return 0;
    }
    return 1;
}

// ---- registration ----

namespace {

constexpr int device_details_kind = 1;
constexpr int device_details_template = 183;

// Plain DALI-1 gear: its settings are exactly the class-0 gear settings.
int kind_for(CDALIDevice& device)
{
    if (device.device_class != device_class::control_gear || !device.settings) return 0;
    return typeid(*device.settings) == typeid(BaseClass0_DeviceSettings) ? device_details_kind : 0;
}

}  // namespace

void install_device_info_pages()
{
    register_device_description_panel();
    register_qmtouch_page();
    // The scene rows of the extended scenes tab edit each scene's extended
    // behaviour in a panel of their own.
    dt8_scenes_hooks().make_extended_scene_panel = [](CommonDeviceMainPage* page, unsigned scene, QWidget* parent) {
        return static_cast<panel_base*>(new ExtendedScenePanel(page, scene, parent));
    };
    dt8_scenes_hooks().enable_extended_scene_panel = [](panel_base* panel, bool on) {
        if (auto* extended = dynamic_cast<ExtendedScenePanel*>(panel)) extended->set_extended_enabled(on);
    };
    add_device_page_kind({device_details_kind, device_details_template,
                          [](CDALIDevice& device) { return kind_for(device) != 0; },
                          [] { return static_cast<BaseDevicePage*>(new CDeviceDetails); }});
}
