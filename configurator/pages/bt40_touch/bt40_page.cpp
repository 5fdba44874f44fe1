#include "configurator/pages/bt40_touch/bt40_page.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <pugixml.hpp>

#include "common/files/file_write.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/bt40_touch/bt40_add_layout_dialog.h"
#include "configurator/pages/bt40_touch/bt40_general.h"
#include "configurator/pages/bt40_touch/bt40_layout.h"
#include "configurator/pages/bt40_touch/bt40_layout_xml.h"
#include "configurator/pages/bt40_touch/bt40_layout_panel.h"
#include "configurator/sending/progress_tracker.h"
#include "configurator/pages/bt40_touch/bt40_preview.h"
#include "configurator/pages/bt40_touch/bt40_slots.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/sensor_input/touch/touch_calibration.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/settings/settings_features.h"
#include "configurator/settings/touch_device_settings.h"

namespace {

using S = DALITouchBT40DeviceSettings;

// The proximity command list: no action, the two level entries, the
// commands 0..8 and 10, GOTO SCENE 0..15 and the two colour temperature
// steps.
const int proximity_codes[] = {32, 999, 997, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 16, 17, 18, 19, 20, 21, 22, 23,
                               24, 25, 26, 27, 28, 29, 30, 31, 232, 233, -1};
constexpr int macro_entry = 0x10000;

QString qs(const wchar_t* text) { return QString::fromWCharArray(text); }

// The temporary file a read layout's picture went to: removed when the
// command that read it ends.
struct temporary_picture {
    std::filesystem::path path;
    temporary_picture() = default;
    temporary_picture(const temporary_picture&) = delete;
    temporary_picture& operator=(const temporary_picture&) = delete;
    ~temporary_picture()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(path, ec);
    }
};

}  // namespace

DALITouchBT40GeneralPanel::DALITouchBT40GeneralPanel(CommonDeviceMainPage* page, QWidget* parent)
    : panel_base(page, parent)
{
    OnInitDialog();
}

void DALITouchBT40GeneralPanel::OnInitDialog()
{
    apply_dialog_template(this, {dialog_id});
    auto* outer = new QGridLayout(this);
    led = new QCheckBox(QStringLiteral("TouchPanel- LED ein"), this);
    beep = new QCheckBox(QStringLiteral("Pieps bei Tastendruck"), this);
    pin_enabled = new QCheckBox(QStringLiteral("Enable PIN (4digits)"), this);
    pin = new QLineEdit(this);
    pin->setMaxLength(5);
    // The access PIN is not shown to whoever looks at the screen.
    pin->setEchoMode(QLineEdit::Password);
    outer->addWidget(led, 0, 0);
    outer->addWidget(beep, 1, 0);
    outer->addWidget(pin_enabled, 2, 0);
    outer->addWidget(pin, 2, 1);
    options_group_ = {pin_enabled, pin, led, beep};

    power_up_box = new QGroupBox(QStringLiteral("Power up"), this);
    auto* pg = new QGridLayout(power_up_box);
    auto* behaviour_label = new QLabel(qs(L"Verhalten nach\nNetzwiederkehr:"), power_up_box);
    power_up = new QComboBox(power_up_box);
    power_up->addItem(qs(L"keine Änderung"));
    power_up->addItem(QStringLiteral("AUS"));
    for (int n = 0; n < 16; ++n) power_up->addItem(QStringLiteral("Szene %1").arg(n));
    auto* delay_label = new QLabel(qs(L"Verzögerung:"), power_up_box);
    delay = new QLineEdit(power_up_box);
    auto* delay_unit = new QLabel(qs(L"[0…7sec]"), power_up_box);
    auto* destination_label = new QLabel(QStringLiteral("Zieladresse:"), power_up_box);
    power_up_kind = new QComboBox(power_up_box);
    power_up_number = new QComboBox(power_up_box);
    pg->addWidget(behaviour_label, 0, 0);
    pg->addWidget(power_up, 0, 1, 1, 2);
    pg->addWidget(delay_label, 1, 0);
    pg->addWidget(delay, 1, 1);
    pg->addWidget(delay_unit, 1, 2);
    pg->addWidget(destination_label, 2, 0);
    pg->addWidget(power_up_kind, 2, 1);
    pg->addWidget(power_up_number, 2, 2);
    outer->addWidget(power_up_box, 3, 0, 1, 2);
    power_up_group_ = {power_up_box, behaviour_label, power_up,         delay_label,    delay,
                       delay_unit,   destination_label, power_up_kind, power_up_number};

    auto* version_label = new QLabel(QStringLiteral("Bluetooth version:"), this);
    bt_version = new QLabel(this);
    outer->addWidget(version_label, 4, 0);
    outer->addWidget(bt_version, 4, 1);
    version_group_ = {version_label, bt_version};

    proximity = new QCheckBox(QStringLiteral("Enable Proximity Event"), this);
    outer->addWidget(proximity, 5, 0, 1, 2);
    proximity_box = new QGroupBox(QStringLiteral("Proximity Event Command"), this);
    auto* xg = new QGridLayout(proximity_box);
    command = new QComboBox(proximity_box);
    level_label = new QLabel(QStringLiteral("Lichtpegel:"), proximity_box);
    level = new QLineEdit(proximity_box);
    level_unit = new QLabel(QStringLiteral("%"), proximity_box);
    fade = new QCheckBox(QStringLiteral("Fade Rate"), proximity_box);
    fade_rate = new QComboBox(proximity_box);
    fade_time = new QComboBox(proximity_box);
    fill_fade_rate_combo(fade_rate);
    fill_fade_time_combo(fade_time);
    xg->addWidget(command, 0, 0, 1, 3);
    xg->addWidget(level_label, 1, 0);
    xg->addWidget(level, 1, 1);
    xg->addWidget(level_unit, 1, 2);
    xg->addWidget(fade, 2, 0);
    xg->addWidget(fade_rate, 2, 1, 1, 2);
    xg->addWidget(fade_time, 3, 1, 1, 2);
    auto* targets = new QGroupBox(QStringLiteral("Zieladresse"), proximity_box);
    auto* tg = new QGridLayout(targets);
    const char* labels[] = {"1:", "2:", "3:"};
    for (size_t i = 0; i < 3; ++i) {
        destination_kind[i] = new QComboBox(targets);
        destination_number[i] = new QComboBox(targets);
        auto* target_label = new QLabel(QString::fromLatin1(labels[i]), targets);
        target_label->setProperty("dlg_item_id", std::array{1148, 1153, 1154}[i]);
        tg->addWidget(target_label, static_cast<int>(i), 0);
        tg->addWidget(destination_kind[i], static_cast<int>(i), 1);
        tg->addWidget(destination_number[i], static_cast<int>(i), 2);
    }
    xg->addWidget(targets, 4, 0, 1, 3);
    // Tab control 1193 with its one tab, which holds macro form 0.
    auto* macro_tabs = new QTabWidget(proximity_box);
    macro_tabs->setProperty("dlg_item_id", 1193);
    macro_box_ = macro_tabs;
    auto* macro_page = new QWidget(macro_tabs);
    auto* mg = new QVBoxLayout(macro_page);
    macros.create_in(macro_page);
    bt40_prepare_macro_forms(macros);
    mg->addWidget(macros.get_form(0));
    macros.get_form(1)->hide();
    macro_tabs->addTab(macro_page, QStringLiteral("Proximity Event Macro Settings"));
    xg->addWidget(macro_box_, 5, 0, 1, 3);
    outer->addWidget(proximity_box, 6, 0, 1, 2);
    outer->setRowStretch(7, 1);

    // The dialog ids of the controls.
    const std::pair<QWidget*, int> ids[] = {
        {led, 1195},           {beep, 1196},          {pin_enabled, 1737},       {pin, 1738},
        {power_up_box, 1425},  {behaviour_label, 1146}, {power_up, 1110},        {delay_label, 1126},
        {delay, 1231},         {delay_unit, 1134},    {destination_label, 1757}, {power_up_kind, 1147},
        {power_up_number, 1360}, {version_label, 1786}, {bt_version, 1785},      {proximity, 1580},
        {proximity_box, 1788}, {command, 1789},       {level_label, 1125},       {level, 1793},
        {level_unit, 1129},    {fade, 1790},          {fade_rate, 1791},         {fade_time, 1792},
        {targets, 1424},       {destination_kind[0], 1144}, {destination_number[0], 1357},
        {destination_kind[1], 1355}, {destination_number[1], 1359}, {destination_kind[2], 1356},
        {destination_number[2], 1794}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);

    for (QCheckBox* box : {led, beep}) connect(box, &QCheckBox::toggled, this, [this] { changed(); });
    connect(pin_enabled, &QCheckBox::toggled, this, [this](bool on) {
        pin->setEnabled(on);
        changed();
    });
    for (QLineEdit* edit : {pin, delay, level}) connect(edit, &QLineEdit::textEdited, this, [this] { changed(); });
    for (QComboBox* combo : {power_up, fade_rate, fade_time})
        connect(combo, &QComboBox::activated, this, [this] { changed(); });
    connect(proximity, &QCheckBox::toggled, this, [this] {
        refresh_proximity_view();
        changed();
    });
    connect(command, &QComboBox::activated, this, [this] {
        refresh_proximity_view();
        changed();
    });
    connect(fade, &QCheckBox::toggled, this, [this](bool on) {
        fade_rate->setEnabled(on);
        fade_time->setEnabled(on);
        changed();
    });
    // A selector marks the page only when its address byte changed.
    auto watch = [this](dali_address_selector& selector, QComboBox* kinds, QComboBox* numbers) {
        auto reread = [this, &selector] {
            if (loading_ || !selector.number_combo) return;
            const uint8_t before = selector.address;
            selector.fill_number_list();
            selector.read_value();
            if (selector.address != before) changed();
        };
        connect(kinds, &QComboBox::activated, this, reread);
        connect(numbers, &QComboBox::activated, this, reread);
    };
    watch(power_up_selector_, power_up_kind, power_up_number);
    for (size_t i = 0; i < 3; ++i) watch(destination_selectors_[i], destination_kind[i], destination_number[i]);
}

namespace bt40_variant {
bool is_type_code_1004(const CDALIDevice& device) { return device.extype() == 1004; }
bool has_pin(const CDALIDevice& device) { return device.type != 2; }
bool is_qz(const CDALIDevice& device) { return device.article_suffix.find("-QZ") != std::string::npos; }
}  // namespace bt40_variant

void DALITouchBT40GeneralPanel::attach_selectors(const std::shared_ptr<CDALINetwork>& network)
{
    // A read before the attach left the addresses unshown.
    const bool was_loading = loading_;
    loading_ = true;
    if (power_up_selector_.attach(network, power_up_kind, power_up_number, false)) power_up_selector_.show_value();
    for (size_t i = 0; i < 3; ++i)
        if (destination_selectors_[i].attach(network, destination_kind[i], destination_number[i], true))
            destination_selectors_[i].show_value();
    loading_ = was_loading;
}

void DALITouchBT40GeneralPanel::changed()
{
    if (!loading_) mark_modified(true);
}

void DALITouchBT40GeneralPanel::set_group_enabled(const std::vector<QWidget*>& group, bool on)
{
    for (QWidget* w : group) w->setEnabled(on);
}

int DALITouchBT40GeneralPanel::selected_entry() const
{
    const QVariant data = command->currentData();
    if (data.isValid()) return data.toInt();
    return get_selected_command_code(command, proximity_codes);
}

bool DALITouchBT40GeneralPanel::supported() const
{
    auto* page = dynamic_cast<DALITouchBT40Properties*>(parent_page);
    const auto* s = dynamic_cast<const S*>(get_device_settings());
    return page && s && bt40_general::proximity_supported(*s, page->features().proximity);
}

void DALITouchBT40GeneralPanel::load_from_settings(int)
{
    auto* page = dynamic_cast<DALITouchBT40Properties*>(parent_page);
    if (!page || !get_device()) return;
    const S& s = page->get_bt40_settings();
    loading_ = true;

    const bool options = s.validity.test(S::features_read);
    // The boxes follow the flags even when the options were never read (all
    // clear then): the page serves one panel after the other, and boxes left
    // as they were would show, and a Write send, the ticks of the panel shown
    // before. The group is disabled in that case.
    led->setChecked(s.feature_flags & S::led_on);
    beep->setChecked(s.feature_flags & S::beep_on);
    pin_enabled->setChecked(s.feature_flags & S::pin_enabled);
    // A PIN this panel never gave leaves the edit empty: the one of the panel
    // shown before must neither show here nor go to this panel on a Write.
    if ((s.feature_flags & S::pin_enabled) && s.validity.test(S::pin_read))
        pin->setText(QString::asprintf("%04d", s.pin_code));
    else
        pin->clear();
    set_group_enabled(options_group_, options);
    apply_variant_rules();

    const bool power = s.validity.test(S::power_up_read);
    if (power) {
        power_up->setCurrentIndex(bt40_general::power_up_index(s.power_up));
        delay->setText(QString::number(s.power_up & 0x07));
        power_up_selector_.address = s.power_up_destination;
        if (power_up_selector_.number_combo) power_up_selector_.show_value();
    }
    set_group_enabled(power_up_group_, power);

    const bool version = s.validity.test(S::bt_version_read);
    bt_version->setText(version ? QStringLiteral("%1.%2").arg(s.bt_version >> 4).arg(s.bt_version & 0x0F) : QString());
    set_group_enabled(version_group_, version);

    proximity_supported_ = supported();
    if (proximity_supported_) {
        fill_command_combo(command, proximity_codes, false);
        // The macros after the commands, as many as the firmware knows.
        const int macro_count = bt40_layout::offered_macro_count(page->supports(55), page->supports(52), true);
        for (int m = 1; m <= macro_count; ++m)
            command->addItem(QString::fromWCharArray(bt40_layout::macro_name(m)), macro_entry + m);
        proximity->setChecked(s.feature_flags & S::proximity_enabled);
        const layout_record& r = s.proximity_record();
        std::array<uint8_t, 3> destinations{};  // none until the record is read
        bt40_general::proximity_choice c;
        if (s.validity.test(S::proximity_read)) {
            for (size_t i = 0; i < 3; ++i) destinations[i] = r.image[bt40_general::destination_1 + i];
            c = bt40_general::decode_proximity(r);
        }
        for (size_t i = 0; i < 3; ++i) {
            destination_selectors_[i].address = destinations[i];
            if (destination_selectors_[i].number_combo) destination_selectors_[i].show_value();
        }
        if (c.macro) {
            int index = command->findData(macro_entry + c.macro_number);
            // A macro the list does not offer shows the first one.
            if (index < 0) index = command->findData(macro_entry + 1);
            command->setCurrentIndex(index);
            const int number = command->currentData().toInt() - macro_entry;
            const int kind = bt40_layout::macro_number_to_kind(number);
            // The macro's bytes end at the record's length, where the record
            // ends on the panel too (a Write sends that many bytes): what
            // stands behind it in the image, an earlier record's bytes or
            // none, is not this panel's macro.
            std::vector<uint8_t> bytes;
            const size_t start = bt40_general::macro_start + r.image[bt40_general::macro_offset_x];
            const size_t end = std::min<size_t>(r.image[0], layout_record::image_size);
            if (end > start) bytes.assign(r.image.begin() + static_cast<long>(start), r.image.begin() + static_cast<long>(end));
            korrel_parameter_block block;
            block.assign_bytes(bytes);
            macros.show_controls_for_kind(0, kind);
            macros.show_macro(0, 0, block, kind);
        } else {
            select_command_code(command, proximity_codes, c.entry, false);
            if (c.entry == bt40_general::level_entry) level->setText(QString::number(c.level_percent));
        }
        fade->setChecked(c.fade);
        fade_rate->setCurrentIndex(c.fade_index & 0x0F);
        fade_time->setCurrentIndex(c.fade_index & 0x0F);
        fade_rate->setEnabled(c.fade);
        fade_time->setEnabled(c.fade);
    }
    proximity->setVisible(proximity_supported_);
    pin->setEnabled(s.feature_flags & S::pin_enabled);
    refresh_proximity_view();
    loading_ = false;
}

void DALITouchBT40GeneralPanel::refresh_proximity_view()
{
    const bool on = proximity_supported_ && proximity->isChecked();
    proximity_box->setVisible(on);
    if (!on) return;
    const int entry = selected_entry();
    const bool level_shown = entry == bt40_general::level_entry;
    for (QWidget* w : std::initializer_list<QWidget*>{level_label, level, level_unit}) w->setVisible(level_shown);
    const bool sets_level = level_shown || (entry >= 16 && entry <= 31);
    const bool rate = entry == bt40_general::up || entry == bt40_general::down;
    fade->setVisible(sets_level || rate);
    fade->setText(rate ? QStringLiteral("Fade Rate") : QStringLiteral("Fade Time"));
    fade_rate->setVisible(rate);
    fade_time->setVisible(sets_level);
    fade_rate->setEnabled(fade->isChecked());
    fade_time->setEnabled(fade->isChecked());
    const bool macro = entry >= macro_entry;
    macro_box_->setVisible(macro);
    if (macro) macros.show_controls_for_kind(0, bt40_layout::macro_number_to_kind(entry - macro_entry));
    if (macro) {
        // A macro carries no fade.
        fade->hide();
        fade_rate->hide();
        fade_time->hide();
    }
}

bool DALITouchBT40GeneralPanel::store_to_settings(int)
{
    auto* working = dynamic_cast<S*>(get_device_settings());
    if (!working) return true;
    bt40_general::form f;
    f.led = led->isChecked();
    f.beep = beep->isChecked();
    f.pin_enabled = pin_enabled->isChecked();
    f.pin_text = pin->text().toStdWString();
    f.power_up_index = power_up->currentIndex();
    f.delay_text = delay->text().toStdWString();
    f.power_up_destination = power_up_selector_.address;
    // A panel without the proximity event gets neither the flag nor the
    // record: its hidden switch may still hold the tick of the panel shown
    // before.
    f.proximity = proximity_supported_ && proximity->isChecked();
    if (f.proximity) {
        const int entry = selected_entry();
        if (entry >= macro_entry) {
            f.command.macro = true;
            f.command.macro_number = entry - macro_entry;
            const int kind = bt40_layout::macro_number_to_kind(f.command.macro_number);
            if (const std::wstring error = macros.input_error(0, kind); !error.empty()) {
                parent_page->add_store_error(error);
                return false;
            }
            std::optional<std::vector<uint8_t>> list = bt40_read_macro(macros, 0, kind);
            if (!list) {
                parent_page->add_store_error(bt40_general::store_message(bt40_general::store_result::macro_too_big));
                return false;
            }
            f.macro_bytes = std::move(*list);
        } else {
            f.command.entry = entry < 0 ? bt40_general::no_action : entry;
        }
        f.command.fade = fade->isChecked();
        const bool rate = f.command.entry == bt40_general::up || f.command.entry == bt40_general::down;
        f.command.fade_index = (rate ? fade_rate : fade_time)->currentIndex();
        if (f.command.fade_index < 0) f.command.fade_index = 0;
        f.level_text = level->text().toStdWString();
        for (size_t i = 0; i < 3; ++i) f.destinations[i] = destination_selectors_[i].address;
    } else {
        // A disabled event keeps the record as read.
        f.command = {};
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool no_pin = device && !bt40_variant::has_pin(*device);
    const bt40_general::store_result r = bt40_general::store(f, no_pin, *working);
    if (r == bt40_general::store_result::stored) return true;
    // The page shows its store refusals in one error box after the store,
    // so this message comes up with any other panel's, not in a box ahead
    // of them.
    parent_page->add_store_error(bt40_general::store_message(r));
    return false;
}

void DALITouchBT40GeneralPanel::apply_variant_rules()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    if (bt40_variant::is_type_code_1004(*device))
        for (QCheckBox* box : {led, beep}) box->setEnabled(false);
    const bool with_pin = bt40_variant::has_pin(*device);
    pin_enabled->setVisible(with_pin);
    pin->setVisible(with_pin);
}

void DALITouchBT40GeneralPanel::disable_controls()
{
    set_group_enabled(options_group_, false);
    set_group_enabled(power_up_group_, false);
    set_group_enabled(version_group_, false);
    proximity->hide();
    proximity_box->hide();
}

void DALITouchBT40GeneralPanel::enable_controls()
{
    set_group_enabled(options_group_, true);
    set_group_enabled(power_up_group_, true);
    set_group_enabled(version_group_, true);
    apply_variant_rules();
    // The switch only where the panel has the event, the group only as the
    // event and its command call for: shown always, they would offer an
    // event the panel lacks.
    proximity->setVisible(proximity_supported_);
    proximity->setEnabled(true);
    refresh_proximity_view();
    pin->setEnabled(pin_enabled->isChecked());
}

DALITouchBT40Properties::DALITouchBT40Properties(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName(QStringLiteral("bt40_page"));
    apply_dialog_template(this, {template_id});
    OnInitDialog();
}

bool DALITouchBT40Properties::OnInitDialog()
{
    layout_tab_ = -1;
    // The page's own tools stand in the tools column (no level tools).
    auto* tools = new QWidget(tools_area());
    auto* column = new QVBoxLayout(tools);
    column->setContentsMargins(0, 0, 0, 0);
    preview = new QLabel(tools);
    preview->setObjectName(QStringLiteral("bt40_preview"));
    preview->setAlignment(Qt::AlignCenter);
    column->addWidget(preview);
    show_hints = new QCheckBox(QStringLiteral("Show button hints"), tools);
    show_hints->setChecked(true);
    column->addWidget(show_hints);
    calibrate = new QPushButton(qs(L"Kalibrierung…"), tools);
    column->addWidget(calibrate);
    // The layout commands go with the count: export and the picture buttons
    // too, which after a failed read would work on a layout never read.
    group_a_ = new QWidget(tools);
    auto* ga = new QGridLayout(group_a_);
    ga->setContentsMargins(0, 0, 0, 0);
    ga->addWidget(new QLabel(QStringLiteral("Number of Layouts:"), group_a_), 0, 0);
    layout_count = new QLabel(group_a_);
    ga->addWidget(layout_count, 0, 1);
    add_button = new QPushButton(qs(L"Add new Layout…"), group_a_);
    remove_layout = new QPushButton(QStringLiteral("Remove  Layout"), group_a_);
    export_button = new QPushButton(qs(L"Export Layout…"), group_a_);
    add_picture = new QPushButton(qs(L"Add Layout picture…"), group_a_);
    delete_picture = new QPushButton(QStringLiteral("Delete Layout picture"), group_a_);
    ga->addWidget(add_button, 1, 0, 1, 2);
    ga->addWidget(remove_layout, 2, 0, 1, 2);
    ga->addWidget(export_button, 3, 0, 1, 2);
    ga->addWidget(add_picture, 4, 0, 1, 2);
    ga->addWidget(delete_picture, 5, 0, 1, 2);
    column->addWidget(group_a_);
    active_box = new QWidget(tools);
    auto* gb = new QGridLayout(active_box);
    gb->setContentsMargins(0, 0, 0, 0);
    gb->addWidget(new QLabel(QStringLiteral("Active Layout:"), active_box), 0, 0);
    active_number = new QLabel(active_box);
    gb->addWidget(active_number, 0, 1);
    active_combo = new QComboBox(active_box);
    set_active = new QPushButton(QStringLiteral("Set"), active_box);
    poll = new QCheckBox(QStringLiteral("poll"), active_box);
    gb->addWidget(active_combo, 1, 0);
    gb->addWidget(set_active, 1, 1);
    gb->addWidget(poll, 2, 0, 1, 2);
    active_box->hide();
    column->addWidget(active_box);
    column->addStretch(1);
    tools_area()->layout()->addWidget(tools);

    poll_timer = new QTimer(this);
    poll_timer->setInterval(poll_period_ms);
    connect(poll_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    connect(poll, &QCheckBox::toggled, this, [this](bool on) { on_poll(on); });
    connect(show_hints, &QCheckBox::toggled, this, [this] { on_show_button_hints(); });
    connect(calibrate, &QPushButton::clicked, this, [this] { on_calibrate(); });
    connect(remove_layout, &QPushButton::clicked, this, [this] { on_remove_layout(); });
    connect(add_button, &QPushButton::clicked, this, [this] { on_add_layout(); });
    connect(export_button, &QPushButton::clicked, this, [this] { on_export_layout(); });
    connect(add_picture, &QPushButton::clicked, this, [this] { on_add_layout_picture(); });
    connect(delete_picture, &QPushButton::clicked, this, [this] { on_delete_layout_picture(); });
    connect(set_active, &QPushButton::clicked, this, [this] { on_set_active_layout(); });
    return true;
}

DALITouchBT40Properties::~DALITouchBT40Properties() { poll_timer->stop(); }

void DALITouchBT40Properties::on_poll(bool on)
{
    if (on) poll_timer->start();
    else poll_timer->stop();
}

void DALITouchBT40Properties::on_show_button_hints() { draw_layout_preview(); }

void DALITouchBT40Properties::on_export_layout()
{
    if (!get_device()) {
        show_message(L"No selected Device!", true);
        return;
    }
    // A name typed without an extension is saved as ".xml"; an existing
    // file is replaced only after the dialog's question.
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("Device settings(*.xml);;All files (*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    export_layout(dialog.selectedFiles().front().toStdString());
}

void DALITouchBT40Properties::on_add_layout_picture()
{
    // On the General tab there is no layout to give a picture.
    if (layout_tab_ < 0) return;
    // Qt reads no EMF: it is left out of the filter. A name typed without an
    // extension is taken as ".png".
    QFileDialog dialog(this, QString(), QString(),
                       QStringLiteral("Pictures (*.bmp *.jpg *.png *.gif *.tif *.tiff);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    add_layout_picture(dialog.selectedFiles().front().toStdString());
}

bool DALITouchBT40Properties::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    if (tab_bar()->count() == 0) set_tabs({{L"Allgemein", DALITouchBT40GeneralPanel::panel_id}});
    layout_tab_ = -1;
    const bool bound = CommonDeviceMainPage::activate(id, held);
    if (DALITouchBT40GeneralPanel* g = general(); g && held) g->attach_selectors(held);
    if (DALITouchBT40LayoutPanel* l = layout_panel()) {
        if (held) l->attach_selectors(held);
        l->fill_function_combo();
    }
    if (poll->isChecked()) poll_timer->start();
    return bound;
}

DALITouchBT40LayoutPanel* DALITouchBT40Properties::layout_panel() const
{
    return dynamic_cast<DALITouchBT40LayoutPanel*>(get_panel(DALITouchBT40LayoutPanel::panel_id));
}

bool DALITouchBT40Properties::supports(int feature) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return settings_device_supports_feature(device.get(), feature);
}

int64_t DALITouchBT40Properties::identity() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device->is_valid(device_valid::ident)) return -1;
    return device->ident_low;
}

int DALITouchBT40Properties::current_slot() const
{
    const S* working = working_settings();
    if (!working || layout_tab_ < 0) return -1;
    return bt40_slots::tab_to_slot(*working, supports(54), layout_tab_);
}

int DALITouchBT40Properties::second_part_of(int slot) const
{
    const S* working = working_settings();
    return working ? bt40_slots::find_second_part(*working, supports(54), slot) : -1;
}

namespace {

// A slot operation over the page's device settings; a missing device or
// settings gives the fallback.
template <class F, class R>
R over_device_settings(const DALITouchBT40Properties& page, R fallback, F f)
{
    try {
        return f(page.get_bt40_settings());
    } catch (const std::runtime_error&) {
        return fallback;
    }
}

}  // namespace

uint32_t DALITouchBT40Properties::visible_slot_mask() const
{
    return over_device_settings(*this, uint32_t{0},
                                [&](const S& s) { return bt40_slots::visible_slot_mask(s, supports(54)); });
}
int DALITouchBT40Properties::visible_layout_count() const
{
    return over_device_settings(*this, 0, [&](const S& s) { return bt40_slots::visible_layout_count(s, supports(54)); });
}
int DALITouchBT40Properties::tab_to_slot(int n) const
{
    return over_device_settings(*this, -1, [&](const S& s) { return bt40_slots::tab_to_slot(s, supports(54), n); });
}
int DALITouchBT40Properties::nth_used_slot(int n) const
{
    return over_device_settings(*this, -1, [&](const S& s) { return bt40_slots::nth_used_slot(s, n); });
}
int DALITouchBT40Properties::count_visible_slots_below(int n) const
{
    return over_device_settings(*this, 0,
                                [&](const S& s) { return bt40_slots::count_visible_slots_below(s, supports(54), n); });
}
int DALITouchBT40Properties::count_used_slots_below(int n) const
{
    return over_device_settings(*this, 0, [&](const S& s) { return bt40_slots::count_used_slots_below(s, n); });
}
int DALITouchBT40Properties::find_second_part(int slot) const
{
    return over_device_settings(*this, -1, [&](const S& s) { return bt40_slots::find_second_part(s, supports(54), slot); });
}
int DALITouchBT40Properties::find_free_slot(int n) const
{
    return over_device_settings(*this, -1, [&](const S& s) { return bt40_slots::find_free_slot(s, n); });
}
bool DALITouchBT40Properties::is_slot_used(int slot) const
{
    return over_device_settings(*this, false, [&](const S& s) { return bt40_slots::is_slot_used(s, slot); });
}
int DALITouchBT40Properties::next_free_layout_number(int start) const
{
    return over_device_settings(*this, -1, [&](const S& s) { return bt40_slots::next_free_layout_number(s, start); });
}

bool DALITouchBT40Properties::query_layout_slot_mask(uint32_t& mask) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && bt40_bus::query_layout_slot_mask(*device, mask);
}

bool DALITouchBT40Properties::read_general_parameters(progress_page* progress)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && bt40_bus::read_general_parameters(*device, get_bt40_settings(), features(), progress);
}

bool DALITouchBT40Properties::read_layout(int slot, progress_page* progress)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && bt40_bus::read_layout(*device, get_bt40_settings(), features(), slot, progress);
}

void DALITouchBT40Properties::bus_command(int command)
{
    if (command == page_command::read) on_reload();
    else if (command == page_command::apply) on_apply();
    else CommonDeviceMainPage::bus_command(command);
}

void DALITouchBT40Properties::on_apply() { CommonDeviceMainPage::bus_command(page_command::apply); }

void DALITouchBT40Properties::on_reload()
{
    if (!is_offline()) {
        // Read asks the shown tab's content anew.
        try {
            S& s = get_bt40_settings();
            const int slot = layout_tab_ < 0 ? -1 : bt40_slots::tab_to_slot(s, supports(54), layout_tab_);
            if (layout_tab_ < 0) s.proximity_record().loaded = false;
            else if (slot >= 0) {
                s.layout_record_at(size_t(slot)).loaded = false;
                if (const int second = bt40_slots::find_second_part(s, supports(54), slot); second >= 0)
                    s.layout_record_at(size_t(second)).loaded = false;
            }
        } catch (const std::runtime_error&) {
        }
    }
    CommonDeviceMainPage::bus_command(page_command::read);
}

bool DALITouchBT40Properties::is_device_read_required()
{
    if (batch_read_active.load()) {
        if (BaseDevicePage::is_device_read_required()) return true;
        // Reading all takes every layout shown: a panel whose header or
        // whose shown layouts were never read is read again.
        try {
            const S& s = get_bt40_settings();
            for (const auto part : {S::slot_count_read, S::slot_mask_read, S::startup_read, S::layout_headers_read})
                if (!s.validity.test(part)) return true;
            const bool pairs = supports(54);
            for (int t = 0, n = bt40_slots::visible_layout_count(s, pairs); t < n; ++t) {
                const int slot = bt40_slots::tab_to_slot(s, pairs, t);
                if (slot < 0 || !s.layout_record_at(size_t(slot)).loaded) return true;
            }
            return false;
        } catch (const std::runtime_error&) {
            return true;
        }
    }
    if (layout_tab_ < 0) return BaseDevicePage::is_device_read_required();
    try {
        const S& s = get_bt40_settings();
        const int slot = bt40_slots::tab_to_slot(s, supports(54), layout_tab_);
        return slot < 0 || !s.layout_record_at(size_t(slot)).loaded;
    } catch (const std::runtime_error&) {
        return true;
    }
}

bool DALITouchBT40Properties::store_all_subpages() { return store_panels(); }

bool DALITouchBT40Properties::store_panels()
{
    // Only the tab shown has inputs: the layout tabs share one panel.
    if (layout_tab_ < 0) {
        DALITouchBT40GeneralPanel* g = general();
        return !g || g->store_to_settings(0);
    }
    DALITouchBT40LayoutPanel* l = layout_panel();
    if (!l) return true;
    const bool stored = l->store_button(false);
    move_picture_ = stored && l->copy_picture();
    return stored;
}

bool DALITouchBT40Properties::on_tab_changing()
{
    if (rebuilding_) return true;
    if (is_modified() &&
        app_message_box(page_text(618, L"Wollen Sie Ihre Änderungen zu speichern?"), MB_YESNO | MB_ICONQUESTION, 0, this) ==
            IDYES) {
        // The changes of the tab being left go to the panel first. A store
        // its checks refused, or a write that failed, keeps this tab: the
        // switch would read the device and load the new tab, and the edits
        // the user asked to apply would be lost.
        if (!apply_changes()) return false;
    }
    return true;
}

void DALITouchBT40Properties::create_tab_subpages()
{
    if (rebuilding_) {
        CommonDeviceMainPage::create_tab_subpages();
        return;
    }
    const int before = tab_bar()->currentIndex();
    CommonDeviceMainPage::create_tab_subpages();
    if (tab_bar()->currentIndex() != before) return;  // refused
    on_tab_changed(before);
}

void DALITouchBT40Properties::on_tab_changed(int tab)
{
    // The question about the pending changes was asked before the change
    // (on_tab_changing); here the new tab is read and shown.
    layout_tab_ = tab - 1;
    if (tree_rebuild_active) return;
    read_device();
    if (!closing() && (operation_result != 0 || refresh_after_failed_read())) refresh_page();
}

void DALITouchBT40Properties::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    S* s = nullptr;
    try {
        s = &get_bt40_settings();
    } catch (const std::runtime_error&) {
        return;
    }
    if (const std::shared_ptr<CDALIDevice> device = get_device())
        firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    active_layout_ = s->validity.test(S::active_layout_read) ? s->active_layout : -1;
    // Online, a layout the page has not read stays unread: taken as empty it
    // would be written over the panel's own. Nor is the layout count marked
    // read: the next read-all would then skip asking the panel and show a
    // count it never told. Offline there is no panel to ask, and the used
    // slots are edited as empty layouts.
    if (!is_offline()) return;
    const bool headers = s->validity.test(S::layout_headers_read);
    for (int slot = 0; slot < std::min<int>(s->layout_slot_count, static_cast<int>(S::slot_count)); ++slot) {
        layout_record& r = s->layout_record_at(size_t(slot));
        if (!bt40_slots::is_slot_used(*s, slot) || r.loaded) continue;
        r.image[0] = 4;
        r.image[2] = 0;
        if (!headers) {
            r.image[1] = 0;
            r.image[3] = 0;
        }
        r.loaded = true;
    }
    s->validity.set(S::slot_count_read);
}

int DALITouchBT40Properties::do_read_device()
{
    S& s = get_bt40_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    set_progress_steps(8);
    // The panel's own steps, and every frame of its list reads, move the
    // page's progress: the framework tracks the frames of its part only.
    tracker_progress_page progress(*this);
    s.validity.reset(S::common_part);
    int result = BaseDevicePage::do_read_device();
    if (result) s.validity.set(S::common_part);
    post_progress_message();
    const bt40_features f = features();
    bool wrong_type = false;
    if (!bt40_bus::read_header(*device, s, f, wrong_type, &progress)) result = 0;
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), device->type);
    // Another type id fails the read; the rest of the read still runs.
    if (wrong_type) set_status_text_id(447, L"Wrong device type detected!");
    // A tab index past the layouts read shows the General tab.
    if (layout_tab_ >= visible_layout_count()) layout_tab_ = -1;
    if (batch_read_active.load()) {
        if (!read_general_parameters(&progress)) result = 0;
        for (int t = 0, n = visible_layout_count(); t < n; ++t)
            if (!read_layout(tab_to_slot(t), &progress)) result = 0;
    } else if (layout_tab_ < 0) {
        if (!read_general_parameters(&progress)) result = 0;
    } else if (!read_layout(tab_to_slot(layout_tab_), &progress)) {
        result = 0;
    }
    return result;
}

int DALITouchBT40Properties::do_write_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return 0;
    if (is_offline()) return 1;
    const S* working = working_settings();
    if (!working) return 0;
    set_progress_steps(8);
    int result = BaseDevicePage::do_write_device();
    // The frames of a write are tracked by the framework one by one; the
    // panel's steps are not counted again.
    post_progress_message();
    if (layout_tab_ < 0) {
        if (!bt40_bus::write_general(*device, *working)) result = 0;
        return result;
    }
    const S& stored = get_bt40_settings();
    const bt40_features f = features();
    const int slot = bt40_slots::tab_to_slot(*working, f.layout_pairs, layout_tab_);
    if (slot < 0) throw std::runtime_error("invalid layout index");
    const int old_number = stored.layout_record_at(size_t(slot)).image[1];
    const int new_number = working->layout_record_at(size_t(slot)).image[1];
    if (old_number != new_number && move_picture_) {
        // The layout's picture follows its new number.
        const std::filesystem::path from = layout_picture_path(old_number, identity(), false);
        const std::filesystem::path to = layout_picture_path(new_number, identity(), false);
        std::error_code ec;
        if (!from.empty() && !to.empty() && std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    }
    if (!bt40_bus::write_layout(*device, *working, stored, f, slot)) result = 0;
    return result;
}
DALITouchBT40GeneralPanel* DALITouchBT40Properties::general() const
{
    return dynamic_cast<DALITouchBT40GeneralPanel*>(get_panel(DALITouchBT40GeneralPanel::panel_id));
}

DALITouchBT40DeviceSettings& DALITouchBT40Properties::get_bt40_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<S*>(device->settings.get());
    if (!s && dynamic_cast<const DALITouchDeviceSettings*>(device->settings.get())) {
        std::shared_ptr<S> made = bt40_settings_for_older_panel();
        s = made.get();
        device->settings = std::move(made);
        reset_edit_settings(*device);
    }
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

DALITouchBT40DeviceSettings* DALITouchBT40Properties::working_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device ? dynamic_cast<S*>(get_device_settings(*device)) : nullptr;
}

bt40_features DALITouchBT40Properties::features() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const CDALIDevice* d = device.get();
    return {settings_device_supports_feature(d, 50), settings_device_supports_feature(d, 51),
            settings_device_supports_feature(d, 53), settings_device_supports_feature(d, 54)};
}

int DALITouchBT40Properties::do_write_all_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const S* working = working_settings();
    if (!device || !working) return 0;
    // The full write sends every slot, an unloaded one as an empty layout:
    // the layouts the panel holds but the page never read are read first,
    // so that none of them is erased. A failed read writes nothing.
    S all = *working;
    if (!all.validity.test(S::slot_mask_read)) {
        uint32_t mask = 0;
        if (!bt40_bus::query_layout_slot_mask(*device, mask)) return 0;
        all.layout_slot_mask = mask;
    }
    const bt40_features f = features();
    for (int slot = 0; slot < static_cast<int>(S::slot_count); ++slot) {
        if (!(all.layout_slot_mask >> slot & 1u) || all.layout_record_at(static_cast<size_t>(slot)).loaded) continue;
        if (!bt40_bus::read_layout(*device, all, f, slot)) return 0;
    }
    int result = BaseDevicePage::do_write_device();
    // The pictures an import brought belong to this panel now, each as soon
    // as its layout is on the panel.
    const bool imported = device->imported_settings;
    const int64_t id = identity();
    const auto written = [&](int, const layout_record& r) {
        if (!imported) return;
        std::error_code ec;
        const std::filesystem::path from = layout_picture_path(r.image[1], 0, true);
        const std::filesystem::path to = layout_picture_path(r.image[1], id, false);
        if (!from.empty() && !to.empty() && std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    };
    if (!bt40_bus::write_all(*device, all, nullptr, written)) return 0;
    return result;
}

void DALITouchBT40Properties::rebuild_tabs()
{
    std::vector<tab_entry> tabs = {{L"Allgemein", DALITouchBT40GeneralPanel::panel_id}};
    const S* s = nullptr;
    try {
        s = &get_bt40_settings();
    } catch (const std::runtime_error&) {
    }
    const bool pairs = supports(54);
    if (s && s->validity.test(S::slot_mask_read)) {
        for (int t = 0, n = bt40_slots::visible_layout_count(*s, pairs); t < n; ++t) {
            const int slot = bt40_slots::tab_to_slot(*s, pairs, t);
            const int label = s->validity.test(S::layout_headers_read) ? s->layout_record_at(size_t(slot)).image[1] : slot;
            tabs.push_back({L"Layout " + std::to_wstring(label), DALITouchBT40LayoutPanel::panel_id});
        }
    }
    bool same = tab_bar()->count() == static_cast<int>(tabs.size());
    for (int i = 0; same && i < tab_bar()->count(); ++i)
        same = tab_bar()->tabText(i).toStdWString() == tabs[size_t(i)].text;
    if (same) return;
    const int keep = tab_bar()->currentIndex();
    rebuilding_ = true;
    set_tabs(tabs);
    if (DALITouchBT40LayoutPanel* l = layout_panel()) {
        if (const std::shared_ptr<CDALINetwork> net = get_network()) l->attach_selectors(net);
        l->fill_function_combo();
    }
    if (keep > 0 && keep < tab_bar()->count()) {
        tab_bar()->setCurrentIndex(keep);
    } else {
        layout_tab_ = -1;
        CommonDeviceMainPage::create_tab_subpages();
    }
    rebuilding_ = false;
}

void DALITouchBT40Properties::refresh_page()
{
    rebuild_tabs();
    layout_tab_ = tab_bar()->currentIndex() - 1;
    CommonDeviceMainPage::refresh_page();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const S& s = get_bt40_settings();
    calibrate->setVisible(!bt40_variant::is_type_code_1004(*device));
    const bool qz = bt40_variant::is_qz(*device);
    remove_layout->setEnabled(layout_tab_ >= 0 && !qz);
    export_button->setEnabled(layout_tab_ >= 0);
    add_picture->setEnabled(layout_tab_ >= 0);
    delete_picture->setEnabled(layout_tab_ >= 0 && !current_picture().empty());
    add_button->setText(qz ? qs(L"Import Layout…") : qs(L"Add new Layout…"));
    add_button->setEnabled(qz ? layout_tab_ >= 0 : find_free_slot(1) >= 0);
    if (layout_tab_ >= 0)
        if (DALITouchBT40LayoutPanel* l = layout_panel()) l->load_button();
    if (s.validity.test(S::slot_mask_read)) {
        const bool startup_used = s.validity.test(S::slot_count_read) && s.startup_layout < s.layout_slot_count &&
                                  is_slot_used(s.startup_layout);
        if (!startup_used)
            app_message_box(L"No startup layout is defined.\nPlease set a startup layout!", MB_OK | MB_ICONWARNING, 0, this);
    }
    if (s.validity.test(S::slot_count_read) && s.validity.test(S::slot_mask_read)) {
        layout_count->setText(QStringLiteral("%1/%2").arg(count_used_slots_below(32)).arg(s.layout_slot_count));
        layout_count->setEnabled(true);
    } else {
        layout_count->clear();
        layout_count->setEnabled(false);
    }
    active_layout_ = s.validity.test(S::active_layout_read) ? s.active_layout : -1;
    show_active_layout();
    draw_layout_preview();
    clear_modified_flags();
}

void DALITouchBT40Properties::show_active_layout()
{
    const S* s = nullptr;
    try {
        s = &get_bt40_settings();
    } catch (const std::runtime_error&) {
    }
    if (!s || active_layout_ < 0 || !s->validity.test(S::layout_headers_read) || active_layout_ >= static_cast<int>(S::slot_count)) {
        active_box->hide();
        return;
    }
    active_box->show();
    active_number->setText(QString::number(s->layout_record_at(size_t(active_layout_)).image[1]));
    const bool pairs = supports(54);
    active_combo->clear();
    for (int t = 0, n = bt40_slots::visible_layout_count(*s, pairs); t < n; ++t) {
        const int slot = bt40_slots::tab_to_slot(*s, pairs, t);
        active_combo->addItem(QStringLiteral("Layout %1").arg(s->layout_record_at(size_t(slot)).image[1]), slot);
    }
    active_combo->setCurrentIndex(active_combo->findData(active_layout_));
}

void DALITouchBT40Properties::enable_controls()
{
    CommonDeviceMainPage::enable_controls();
    group_a_->setEnabled(true);
    tab_bar()->setEnabled(true);
    preview->setEnabled(true);
    active_box->setEnabled(true);
    // The shown tab's panel comes back (a failed read left the General
    // tab's panel in its place).
    DALITouchBT40GeneralPanel* g = general();
    DALITouchBT40LayoutPanel* l = layout_panel();
    const bool layout_tab = layout_tab_ >= 0 && tab_bar()->currentIndex() > 0;
    if (layout_tab && l) {
        if (g) g->DeviceSubpageInterface::show(false);
        l->DeviceSubpageInterface::show(true);
        l->enable_controls();
    } else if (g) {
        if (l) l->DeviceSubpageInterface::show(false);
        g->DeviceSubpageInterface::show(true);
        g->enable_controls();
    }
}

void DALITouchBT40Properties::disable_controls()
{
    CommonDeviceMainPage::disable_controls();
    // The tabs wait for a good read too: the device is read again with the
    // read button.
    group_a_->setEnabled(false);
    tab_bar()->setEnabled(false);
    preview->setEnabled(false);
    active_box->setEnabled(false);
    // Without a good read the layout editor is hidden and the General tab's
    // panel stands there disabled.
    DALITouchBT40LayoutPanel* l = layout_panel();
    if (l) l->DeviceSubpageInterface::show(false);
    if (DALITouchBT40GeneralPanel* g = general()) {
        g->DeviceSubpageInterface::show(true);
        g->disable_controls();
    }
}

void DALITouchBT40Properties::draw_layout_preview()
{
    // Without a device the preview shows the bare panel rather than stopping:
    // the picture left standing would be the layout of the device shown before.
    const S* working = working_settings();
    DALITouchBT40LayoutPanel* l = layout_panel();
    bt40_preview::input in;
    in.hints = show_hints->isChecked();
    // The panel's picture at the screen's resolution.
    if (g_picture_registry) {
        shared_picture background;
        g_picture_registry->get_picture(background, bt40_preview::background_picture);
        if (background.has_image()) in.background = *background.image;
        in.screen_dpi_x = g_picture_registry->dpi_x;
        in.screen_dpi_y = g_picture_registry->dpi_y;
    }
    const int slot = current_slot();
    if (working && slot >= 0 && slot < working->layout_slot_count) {
        const int second = second_part_of(slot);
        in.main = &working->layout_record_at(size_t(slot));
        in.second = second >= 0 ? &working->layout_record_at(size_t(second)) : nullptr;
        if (!in.main->loaded || (in.second && !in.second->loaded)) in.main = in.second = nullptr;
        if (in.main) {
            // Settings just imported show the pictures that came with them.
            in.picture = layout_picture(in.main->image[1]);
            if (l && l->current_button() >= 0) {
                in.edited = l->current_button();
                const DALITouchBT40LayoutPanel::rect r = l->button_rect();
                in.edited_rect = {r.left, r.top, r.width, r.height};
            }
        }
    }
    preview->setPixmap(QPixmap::fromImage(bt40_preview::draw(in)));
}

QImage DALITouchBT40Properties::layout_picture(int number)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return {};
    if (bt40_variant::is_qz(*device)) {
        // These panels show their one fixed screen, whatever the layout.
        shared_picture fixed;
        if (g_picture_registry) g_picture_registry->get_picture(fixed, qz_screen_picture);
        if (!fixed.has_image()) return {};
        return fixed.image->scaled(bt40_preview::picture_width, bt40_preview::picture_height, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
    }
    const bool imported = device->imported_settings;
    // A panel whose serial number is not known looks under the name its own
    // pictures are added under (-1): a template picture saved under a stored
    // but unknown serial would hide the picture the user adds later.
    const std::filesystem::path first = layout_picture_path(number, imported ? 0 : identity(), imported);
    const std::filesystem::path fallback = layout_picture_path(number, -1, false);
    std::error_code ec;
    const auto missing = [&ec](const std::filesystem::path& p) { return p.empty() || !std::filesystem::exists(p, ec); };
    if (missing(first) && missing(fallback) && !first.empty() && number >= 1 && number <= 5 &&
        device->is_valid(device_valid::article_number) && bt40_products().has_template_pictures &&
        bt40_products().has_template_pictures(device->type, device->article_number) && g_picture_registry) {
        // The panels that carry the templates' pictures show them until the
        // user gives the layout a picture of its own.
        constexpr int embedded[] = {18, 19, 20, 21};
        shared_picture builtin;
        g_picture_registry->get_picture(builtin, number == 1 ? first_template_picture : first_embedded_id + embedded[number - 2]);
        if (builtin.has_image()) save_layout_picture(*builtin.image, first);
    }
    return bt40_preview::load_picture(first, fallback);
}

bt40_product_services& bt40_products()
{
    static bt40_product_services services;
    return services;
}

void DALITouchBT40Properties::on_remove_layout()
{
    if (layout_tab_ < 0) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    S& s = get_bt40_settings();
    const int slot = tab_to_slot(layout_tab_);
    if (slot < 0) return;
    if (s.startup_layout == slot) {
        show_message_with_icon(L"Please choose another layout for startup/physical\npanel before removing this layout!",
                               MB_ICONWARNING);
        return;
    }
    if (app_message_box(L"Do you want to delete the current layout?", MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES) return;
    const int second = find_second_part(slot);
    if (is_offline()) {
        for (const int at : {slot, second}) {
            if (at < 0) continue;
            layout_record& r = s.layout_record_at(size_t(at));
            r.image.fill(0);
            r.loaded = false;
            s.layout_slot_mask &= ~(1u << at);
        }
    } else {
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Layout wird entfernt…", bus_action::on(*device, "Removing a BT40 layout"),
            [&](bus_action_progress&) {
                if (!bt40_bus::remove_layout(*device, slot, second)) throw std::runtime_error("layout list write failed");
            });
        // A failure keeps the page as it stands, with the user's unsaved
        // edits of other tabs, instead of reading the panel again.
        if (end != bus_action_end::done) {
            show_message(L"Removing the layout failed!", true);
            return;
        }
        // The removed layout's content is gone from the panel: its records
        // (main and second part) are no longer loaded, so that a later full
        // write sends the slot as an empty layout, not the old content.
        S* working = working_settings();
        for (const int at : {slot, second}) {
            if (at < 0) continue;
            s.layout_record_at(size_t(at)).loaded = false;
            if (working && working != &s) working->layout_record_at(size_t(at)).loaded = false;
        }
    }
    // The tab stays: the read that follows takes the panel's slots anew and
    // the layout that now sits on this tab (or the General tab when no
    // layout is left there).
    on_reload();
}

void DALITouchBT40Properties::on_set_active_layout()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !supports(53) || active_combo->currentIndex() < 0 || is_offline()) return;
    const uint8_t slot = static_cast<uint8_t>(active_combo->currentData().toInt());
    QPointer<DALITouchBT40Properties> self(this);
    // A bus action holds the bus for 0x86, the pause and 0xC7, so that no
    // other sequence's frames (a DTR above all) fall between them; the
    // answer comes back to this thread.
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Setting the BT40 active layout"),
        [device, slot](bus_action_progress&) { return bt40_bus::set_active_layout(*device, slot); },
        [self](bus_action_outcome<std::optional<uint8_t>> outcome) {
            if (!self || outcome.end != bus_action_end::done) return;
            self->active_layout_ = outcome.value && *outcome.value ? int(**outcome.value) : -1;
            if (self->active_layout_ < 0) self->active_combo->setCurrentIndex(-1);
            else self->show_active_layout();
        });
}

void DALITouchBT40Properties::OnTimer()
{
    if (!isVisible()) {
        poll_timer->stop();
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !supports(53) || poll_in_flight_ || device_io_running.load() || firmware_dialog_open() ||
        is_offline())
        return;
    poll_in_flight_ = true;
    QPointer<DALITouchBT40Properties> self(this);
    // Asked as a bus action: the query waits for the bus instead of cutting
    // into another sequence (a read or a write of another page).
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Polling the BT40 active layout").poll(),
        [device](bus_action_progress&) { return bt40_bus::query_active_layout(*device); },
        [self](bus_action_outcome<std::optional<uint8_t>> outcome) {
            if (!self) return;
            self->poll_in_flight_ = false;
            if (outcome.end != bus_action_end::done) return;
            const int answer = outcome.value && *outcome.value ? int(**outcome.value) : -1;
            if (answer == self->active_layout_) return;
            self->active_layout_ = answer;
            if (answer < 0) self->active_combo->setCurrentIndex(-1);
            else self->show_active_layout();
        });
}

void DALITouchBT40Properties::on_calibrate()
{
    const std::shared_ptr<CDALINetwork> network = get_network();
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The calibration talks to the panel by its short address: offline
    // there is no bus, and a panel without a short address would be
    // reached only by broadcast, which would calibrate every panel.
    if (is_offline() || !network || !device || device->short_address >= 64) return;
    DALITouchCallibrate dialog(static_cast<uint8_t>(device->short_address), network, nullptr);
    dialog.reset_mode = 0;
    dialog.exec();
}

std::vector<std::wstring> DALITouchBT40Properties::add_layout_choices() const
{
    std::vector<std::wstring> out = {L"Empty Layout - 12 buttons"};
    if (supports(54)) out.push_back(L"Empty Layout - 24 buttons");
    for (const wchar_t* name : bt40_layout::template_names) out.push_back(name);
    try {
        const S& s = get_bt40_settings();
        const bool pairs = supports(54);
        for (int t = 0, n = bt40_slots::visible_layout_count(s, pairs); t < n; ++t)
            out.push_back(L"copy Layout " +
                          std::to_wstring(s.layout_record_at(size_t(bt40_slots::tab_to_slot(s, pairs, t))).image[1]));
    } catch (const std::runtime_error&) {
    }
    out.push_back(L"Import from file…");
    return out;
}

std::optional<std::filesystem::path> DALITouchBT40Properties::ask_layout_file()
{
    // The filters of the export; a name typed without an extension opens
    // that name with ".xml", and only a file that exists is taken.
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("Device settings(*.xml);;All files (*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

void DALITouchBT40Properties::on_add_layout()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    if (bt40_variant::is_qz(*device)) {
        if (const std::optional<std::filesystem::path> file = ask_layout_file()) import_into_current_layout(*file);
        return;
    }
    const std::vector<std::wstring> choices = add_layout_choices();
    DALITouchBT40AddLayoutDialog dialog(choices, this);
    dialog.second_empty_entry = supports(54);
    dialog.rotation_allowed = supports(57);
    if (dialog.exec() != QDialog::Accepted) return;
    std::filesystem::path file;
    if (dialog.selected_index == static_cast<int>(choices.size()) - 1) {
        const std::optional<std::filesystem::path> chosen = ask_layout_file();
        if (!chosen) return;
        file = *chosen;
    }
    add_layout(dialog.selected_index, dialog.rotation_index, dialog.take_picture, file);
}

bool DALITouchBT40Properties::add_layout(int chosen, int rotation, bool take_picture, const std::filesystem::path& file)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    S& s = get_bt40_settings();
    const bool pairs = supports(54);
    const int last = static_cast<int>(add_layout_choices().size()) - 1;
    int t = chosen;
    bool split = false;
    if (pairs) {
        if (t == 1) {
            split = true;
            t = 0;
        } else if (t > 1) {
            --t;
        }
    }
    t = std::max(t, 0);
    layout_record main, second;
    int n = 0;
    bool copy = false;
    int copied_number = -1;
    temporary_picture imported_picture, second_picture;
    if (chosen == last) {
        pugi::xml_document doc;
        if (doc.load_file(file.c_str())) {
            const pugi::xml_node first = doc.document_element().child("layout");
            if (first) {
                main.read_xml(first, imported_picture.path);
                n = main.image[1];
                if (const pugi::xml_node next = first.next_sibling("layout")) {
                    second.read_xml(next, second_picture.path);
                    split = true;
                } else {
                    // A layout that comes alone stands alone: a part byte of 0
                    // or 1 from the file would name a pair whose other half
                    // the panel does not have.
                    main.image[3] = 255;
                }
            }
        }
    } else if (t <= 5) {
        const std::span<const uint8_t> bytes = bt40_layout::layout_template(t);
        std::copy(bytes.begin(), bytes.end(), main.image.begin());
        if (t != 1 && supports(57)) main.image[17] = static_cast<uint8_t>(rotation & 3);
        if (split) {
            if (!split_layout(main, second)) {
                show_message(bt40_layout::split_error_text, true);
                return false;
            }
        } else {
            main.image[3] = 255;
        }
        n = t;
    } else {
        const int source = bt40_slots::tab_to_slot(s, pairs, t - 6);
        if (source < 0) return false;
        const int source_second = bt40_slots::find_second_part(s, pairs, source);
        copied_number = s.layout_record_at(size_t(source)).image[1];
        if (is_offline()) {
            main = s.layout_record_at(size_t(source));
            if (source_second >= 0) {
                second = s.layout_record_at(size_t(source_second));
                split = true;
            }
        } else {
            bool read = false;
            const bus_action_end end = run_bus_action_with_progress(
                this, L"Reading layout data.", bus_action::on(*device, "Reading a BT40 layout"), [&](bus_action_progress&) {
                    read = read_layout_list_task(*device, main, source) &&
                           (source_second < 0 || read_layout_list_task(*device, second, source_second));
                });
            if (end != bus_action_end::done || !read) {
                show_message(L"Error reading layout data!", true);
                return false;
            }
            split = source_second >= 0;
        }
        copy = true;
    }
    if (main.image[0] == 0) {
        main = layout_record{};
        main.image[0] = 4;
        if (split) {
            if (!split_layout(main, second)) {
                show_message(bt40_layout::split_error_text, true);
                return false;
            }
        } else {
            // A single-part layout, as every other unsplit one: part 0
            // would mark the main part of a pair whose second part the
            // panel never gets.
            main.image[3] = 255;
        }
        n = 1;
    }
    const int s1 = find_free_slot(1);
    const int s2 = split ? find_free_slot(2) : -1;
    if (s1 < 0 || (split && s2 < 0)) {
        show_message(L"Not enough space for the new layout!", true);
        return false;
    }
    int number = n > 0 ? next_free_layout_number(n) : -1;
    if (number != n || n <= 0) number = next_free_layout_number(1);
    // No free number known (the list of numbers was never read): the
    // preferred one, never 255, which no layout list can show or select.
    if (number < 0) number = std::max(n, 1);
    main.image[1] = static_cast<uint8_t>(number);
    if (split) {
        // A pair is two slots of one number whose second says part 1: a
        // file's own "sub" values (missing ones read as 0, or 1 on both) would
        // show the second part as a layout of its own or hide the main one.
        second.image[1] = static_cast<uint8_t>(number);
        main.image[3] = 0;
        second.image[3] = 1;
    }

    if (take_picture) {
        const std::filesystem::path target = layout_picture_path(number, identity(), false);
        std::error_code ec;
        if (copy && !target.empty()) {
            std::filesystem::path from = layout_picture_path(copied_number, identity(), false);
            if (!std::filesystem::exists(from, ec)) from = layout_picture_path(copied_number, -1, false);
            if (std::filesystem::exists(from, ec) && from != target) {
                std::filesystem::create_directories(target.parent_path(), ec);
                std::filesystem::copy_file(from, target, std::filesystem::copy_options::overwrite_existing, ec);
            }
        } else if (chosen != last && n >= 1 && n <= 5 && !target.empty() && g_picture_registry) {
            // The template's own picture, where the program carries it.
            constexpr int template_pictures[] = {16, 18, 19, 20, 21};
            shared_picture picture;
            g_picture_registry->get_picture(picture, first_embedded_id + template_pictures[n - 1]);
            if (picture.has_image()) save_layout_picture(*picture.image, target);
        } else if (!imported_picture.path.empty() && !target.empty()) {
            QImage picture;
            if (picture.load(QString::fromStdString(imported_picture.path.string()))) save_layout_picture(picture, target);
        }
    }

    if (is_offline()) {
        main.loaded = true;
        s.layout_record_at(size_t(s1)) = main;
        s.layout_slot_mask |= 1u << s1;
        if (split) {
            second.loaded = true;
            s.layout_record_at(size_t(s2)) = second;
            s.layout_slot_mask |= 1u << s2;
        }
    } else {
        bool written = false;
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Creating new layout.", bus_action::on(*device, "Creating a BT40 layout"), [&](bus_action_progress&) {
                written = write_layout_list_task(*device, main, s1) &&
                          (!split || write_layout_list_task(*device, second, s2));
            });
        s.layout_record_at(size_t(s1)).loaded = false;
        if (split) s.layout_record_at(size_t(s2)).loaded = false;
        // A list the panel did not take is a failure, not a new layout: the
        // page says so and reads the panel again to show what it holds.
        if (end != bus_action_end::done || !written) {
            show_message(L"Creating the new layout failed!", true);
            bus_command(page_command::read);
            return false;
        }
    }
    if (!tree_rebuild_active) bus_command(page_command::read);
    return true;
}

bool DALITouchBT40Properties::split_layout(layout_record& main, layout_record& second)
{
    return bt40_layout::split_layout(main, second, bt40_button::macro_lengths());
}

bool DALITouchBT40Properties::import_into_current_layout(const std::filesystem::path& file)
{
    S* working = working_settings();
    const int slot = current_slot();
    if (!working || slot < 0) return false;
    const int second = second_part_of(slot);
    if (second < 0) {
        // These panels keep every layout as a pair. The command ends with
        // its error shown here, as the page shows every error a command
        // ends on, rather than thrown past the menu handler.
        show_message(L"invalid layout index", true);
        return false;
    }
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) return false;
    const pugi::xml_node first = doc.document_element().child("layout");
    if (!first) return false;
    // The pictures the file carries are not taken here.
    temporary_picture main_picture, other_picture;
    layout_record main;
    main.read_xml(first, main_picture.path);
    layout_record other;
    if (const pugi::xml_node next = first.next_sibling("layout")) {
        other.read_xml(next, other_picture.path);
    } else if (!split_layout(main, other)) {
        show_message(bt40_layout::split_error_text, true);
        return false;
    }
    // Both parts carry the number the pair has on the panel, so that they
    // stay one layout.
    const uint8_t number = get_bt40_settings().layout_record_at(size_t(slot)).image[1];
    main.image[1] = other.image[1] = number;
    main.image[3] = 0;
    other.image[3] = 1;
    main.loaded = other.loaded = true;
    working->layout_record_at(size_t(slot)) = main;
    working->layout_record_at(size_t(second)) = other;
    working->layout_slot_mask |= 1u << slot | 1u << second;
    // Not a whole refresh of the page: that would clear the modified marks,
    // and the import, which exists only in the edit copy until it is
    // written, could then be left without the question about unsaved work.
    if (DALITouchBT40LayoutPanel* l = layout_panel()) l->load_button();
    draw_layout_preview();
    on_panel_modified();
    return true;
}

bool DALITouchBT40Properties::export_layout(const std::filesystem::path& file)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        show_message(L"No selected Device!", true);
        return false;
    }
    if (layout_tab_ < 0) return false;
    const S& s = get_bt40_settings();
    const int slot = bt40_slots::tab_to_slot(s, supports(54), layout_tab_);
    if (slot < 0) return false;
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child(bt40_layout_xml::file_root);
    s.layout_record_at(size_t(slot)).write_xml(root, true, identity());
    if (const int second = bt40_slots::find_second_part(s, supports(54), slot); second >= 0)
        s.layout_record_at(size_t(second)).write_xml(root);
    // Written beside the target and renamed: a failed export leaves an
    // older file whole.
    std::error_code ec;
    std::filesystem::path part = file;
    part += ".part";
    bool ok = doc.save_file(part.c_str(), "\t", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    if (ok) {
        std::filesystem::rename(part, file, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(part, ec);
        show_message(L"Error exporting layout!", true);
    }
    return ok;
}

bool DALITouchBT40Properties::save_layout_picture(const QImage& source, const std::filesystem::path& target)
{
    if (source.isNull() || target.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    return picture_registry::save_cropped_png(source, target,
                                              QSize(bt40_preview::picture_width, bt40_preview::picture_height));
}

std::filesystem::path DALITouchBT40Properties::current_picture() const
{
    try {
        const S& s = get_bt40_settings();
        if (layout_tab_ < 0 || !s.validity.test(S::layout_headers_read)) return {};
        const int slot = bt40_slots::tab_to_slot(s, supports(54), layout_tab_);
        if (slot < 0) return {};
        const int n = s.layout_record_at(size_t(slot)).image[1];
        std::error_code ec;
        for (const std::filesystem::path& path : {layout_picture_path(n, identity(), false), layout_picture_path(n, -1, false)})
            if (!path.empty() && std::filesystem::exists(path, ec)) return path;
    } catch (const std::runtime_error&) {
    }
    return {};
}

bool DALITouchBT40Properties::add_layout_picture(const std::filesystem::path& file)
{
    if (layout_tab_ < 0) return false;
    const S& s = get_bt40_settings();
    if (!s.validity.test(S::layout_headers_read)) return false;
    const int slot = bt40_slots::tab_to_slot(s, supports(54), layout_tab_);
    if (slot < 0) return false;
    QImage source;
    if (!source.load(QString::fromStdString(file.string()))) return false;
    // The stored picture is plain sRGB, whatever profile the chosen file has.
    source = colour_corrected(std::move(source));
    const bool saved =
        save_layout_picture(source, layout_picture_path(s.layout_record_at(size_t(slot)).image[1], identity(), false));
    draw_layout_preview();
    delete_picture->setEnabled(!current_picture().empty());
    return saved;
}

void DALITouchBT40Properties::on_delete_layout_picture()
{
    if (app_message_box(L"Do you want to delete the current layout picture?", MB_YESNO | MB_ICONQUESTION, 0, this) != IDYES)
        return;
    const std::filesystem::path path = current_picture();
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
    draw_layout_preview();
    delete_picture->setEnabled(false);
}

void install_bt40_pages()
{
    // The general and the layout panel are made like the other tab panels,
    // through the tab-page registry, so that the main page's load, store,
    // enable and disable calls and its notices reach them the common way;
    // the page still calls them itself, as its own panels.
    register_subpage_factory(DALITouchBT40LayoutPanel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new DALITouchBT40LayoutPanel(page, page->panel_area()) : nullptr;
    });
    register_subpage_factory(DALITouchBT40GeneralPanel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new DALITouchBT40GeneralPanel(page, page->panel_area()) : nullptr;
    });
    add_device_page_kind({DALITouchBT40Properties::page_kind, DALITouchBT40Properties::template_id,
                          [](CDALIDevice& device) { return dynamic_cast<S*>(device.settings.get()) != nullptr; },
                          []() -> BaseDevicePage* { return new DALITouchBT40Properties(); }, nullptr});
}
