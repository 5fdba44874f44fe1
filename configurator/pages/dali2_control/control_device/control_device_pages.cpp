#include "configurator/pages/dali2_control/control_device/control_device_pages.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_control/control_device/gp_sensor_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <QLineEdit>

#include "configurator/adapters/control_device_adapters.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/instance_adapters.h"
#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/catalogue/names.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/io/device_description_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_registry.h"
#include "platform/logging/logger.h"

namespace control_device {

namespace {

void set_item_id(QWidget* w, int id) { w->setProperty("dlg_item_id", id); }

BaseDALI2ControlDeviceSettings* control_settings(BaseDeviceSettings* s)
{
    return dynamic_cast<BaseDALI2ControlDeviceSettings*>(s);
}

std::optional<uint8_t> cell(const BaseDeviceSettings* s, unsigned c)
{
    const auto* d = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(s);
    if (!d || !d->parameters.cells.at(c).has_value()) return std::nullopt;
    return d->parameters.cells.at(c).value();
}

QVBoxLayout* framed(QWidget* panel, QGroupBox*& box, const QString& title)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(title, panel);
    outer->addWidget(box);
    return new QVBoxLayout(box);
}

}  // namespace

// ---- 16 the generic page ----

std::vector<panel_entry> generic_page_panels(const CDALIDevice& const_device, BaseDeviceSettings* settings,
                                             bool extended_view)
{
    auto& device = const_cast<CDALIDevice&>(const_device);
    std::vector<panel_entry> list;
    uint32_t o = 1;
    if (is_tavrish_dali2_control_device(device)) {
        list.push_back({25, 1});
        o = 2;
    }
    const dali_operating_mode_adapter mode(settings);
    if (mode.is_valid() && mode.has_operating_mode()) {
        std::vector<operating_mode_entry> modes;
        get_device_operating_modes(device, modes);
        if (modes.size() > 1) list.push_back({28, o++});
    }
    if (device.type != 452) {
        list.push_back({29, 50});
        list.push_back({30, 51});
    }
    if (const std::shared_ptr<CDALIDevice> shared = device.weak_from_this().lock()) {
        const reset_behavior_adapter reset(shared);
        if (reset.is_valid() && reset.device_supports_reset_behavior()) list.push_back({9, o++});
    }
    const auto feature = [&](int f) { return device_supports_feature(device, f); };
    const uint32_t row = panel_flag::new_row;
    switch (device.type) {
    case 412: list.push_back({32, o | row}); break;
    case 413:
    case 468: list.push_back({31, o | row}); break;
    case 417:
        if (device.is_valid(device_valid::article_suffix) && device.article_suffix.find("-BS") != std::string::npos)
            list.push_back({86, o | row});
        break;
    case 428:
    case 462: list.push_back({26, o | row}); break;
    case 429:
    case 463:
    case 464:
        list.push_back({26, o | row});
        list.push_back({27, o + 1});
        break;
    case 430: list.push_back({136, o}); break;
    case 431:
    case 432:
    case 481:
        list.push_back({32, o});
        if (feature(126)) list.push_back({52, o + 1});
        break;
    case 441:
    case 453:
        list.push_back({106, o++});
        if (feature(156)) list.push_back({220, o++});
        list.push_back({108, o | row});
        list.push_back({107, (o + 1) | row});
        o += 2;
        if (feature(155)) list.push_back({219, o | row});
        break;
    case 452:
        list.push_back({143, o});
        list.push_back({129, o + 1});
        break;
    case 456:
    case 457:
        if (device.is_article(static_cast<uint32_t>(catalogue_article::zr_456_extended), nullptr))
            list.push_back({123, o});
        break;
    case 473: list.push_back({154, o}); break;
    case 478:
    case 487: list.push_back({179, o | row}); break;
    case 426:
    case 477: {
        if (!device.is_product_code(0x44) && !device.is_product_code(0x45)) list.push_back({33, o | row});
        const dali24_device_parameters_adapter params(settings);
        if (!params.is_valid() || !params.has_application_controller()) break;
        const bool legacy = device.type == 477 && !feature(124) && !feature(125);
        if (feature(121)) {
            list.push_back({50, row});
            if (extended_view)
                list.push_back({49, 0x8033});
            else
                std::erase_if(list, [](const panel_entry& e) { return e.id == 29 || e.id == 30; });
        } else if (!legacy) {
            list.push_back({49, 0x8033});
        }
        if (params.has_application_controller_enabled() && params.get_application_controller_enabled() != 0 && !legacy)
            list.push_back({34, 0x8034});
        break;
    }
    default: break;
    }
    return list;
}

generic_dali24_control_page::generic_dali24_control_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491, 414, 128});
    // The page stands on a tab of the multi-device page: the wizard's tab
    // background, not the panels' plain tab texture. (The extended styles
    // a dialog page clears have no counterpart for a child widget.)
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
}

void generic_dali24_control_page::get_panel_list(std::vector<panel_entry>& list)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    list = generic_page_panels(*device, get_device_settings(), ::settings().dali2qv_pro_mode);
}

void generic_dali24_control_page::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    post_to_multi_device_main_page(this, MultiDeviceMainPage::picture_notice);
}

// ---- 29 main parameters ----

namespace {

// Keeps an icon a gap right of its box, centred on it, wherever the box
// is laid out.
class icon_beside_box : public QObject {
public:
    icon_beside_box(QWidget* box, QWidget* icon, int gap) : QObject(box), box_(box), icon_(icon), gap_(gap)
    {
        box->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) place();
        return false;
    }

private:
    void place()
    {
        const QRect r = box_->geometry();
        icon_->move(r.right() + 1 + gap_, r.center().y() - (icon_->height() - 1) / 2);
    }
    QWidget* box_;
    QWidget* icon_;
    int gap_;
};

// Three states for good: unchecked -> checked -> indeterminate -> unchecked.
class three_state_box : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        const Qt::CheckState now = checkState();
        setCheckState(now == Qt::Unchecked ? Qt::Checked : now == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
    }
};

}  // namespace

dali24_main_parameters_panel::dali24_main_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    // The font first: the boxes and icons below are placed in its dialog units.
    apply_dialog_template(this, {511, 0, 0, L"Segoe UI", 9});
    QGroupBox* box = nullptr;
    QVBoxLayout* column = framed(this, box, QStringLiteral("DALI-2 Steuergeräteeinstellungen"));
    app_controller = new QCheckBox(QStringLiteral("Application Controller aktiviert"), box);
    power_cycle = new QCheckBox(QStringLiteral("power cycle notification aktiviert"), box);
    enable_instances = new three_state_box(QStringLiteral("Instanzen aktivieren"), box);
    enable_instances->setTristate(true);
    set_item_id(app_controller, 1957);
    set_item_id(power_cycle, 1956);
    set_item_id(enable_instances, 1958);
    set_item_id(box, 2693);
    hints[0] = new enh_text_hint_pic(1236, 1235, 21, 1.618034f, box);
    // The power cycle hint is a plain text balloon (its size found for the
    // golden aspect), in the style word of the other text hints.
    hints[1] = new text_hint_pic(page_text(1430, L"sendet Benachrichtigung nach PowerUp"),
                                 page_text(1429, L"/s26/bPower cycle notification////"), 21, QSize(-1, -1), box);
    hints[2] = new info_hint_pic(0, box);
    for (size_t i = 0; i < hints.size(); ++i) set_item_id(hints[i], 2704 + static_cast<int>(i));
    // All three show the information picture, as a 5.5 mm square: the text
    // hints bring no picture of their own and no size.
    for (size_t i = 0; i < hints.size(); ++i) {
        auto* pic = static_cast<info_hint_pic*>(hints[i]);
        if (i < 2 && g_picture_registry) pic->add_shared_picture(g_picture_registry->get_cached_bitmap(843));
        pic->setFixedSize(mm_to_pixels(5.5), mm_to_pixels(5.5));
        // The picture is made larger than the square: scaled into it, the
        // whole circle shows.
        pic->rescale_current_picture(true);
    }
    // The boxes stand from 5 and 8 dialog units into the group's content,
    // left-aligned and 4 apart, each icon 5 mm right of its box and centred
    // on it; the group box ends 8 and the panel 12 dialog units below the
    // last box.
    box->ensurePolished();
    const QMargins frame = box->contentsMargins();
    // The right margin holds the icons, which stand outside the layout.
    column->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 8),
                               mm_to_pixels(5) + mm_to_pixels(5.5) + dialog_units_to_pixels_x(this, 5),
                               std::max(0, dialog_units_to_pixels_y(this, 8) - frame.bottom()));
    column->setSpacing(dialog_units_to_pixels_y(this, 4));
    // The group stands 4 dialog units in from the panel's left edge: a
    // panel placed beside it on its left keeps that gap to its frame.
    layout()->setContentsMargins(dialog_units_to_pixels_x(this, 4), 0, 0, dialog_units_to_pixels_y(this, 12 - 8));
    // The icons stand outside the layout so that they do not push the boxes
    // apart: each follows its box.
    QCheckBox* boxes[3] = {app_controller, power_cycle, enable_instances};
    for (int i = 0; i < 3; ++i) {
        column->addWidget(boxes[i], 0, Qt::AlignLeft);
        new icon_beside_box(boxes[i], hints[static_cast<size_t>(i)], mm_to_pixels(5));
    }
    arrange_boxes();
    connect(app_controller, &QCheckBox::clicked, this, [this] {
        app_controller_known_ = true;
        notify_modified();
    });
    connect(power_cycle, &QCheckBox::clicked, this, [this] {
        power_cycle_known_ = true;
        notify_modified();
    });
    // The instances box sends no notice of its own.
}

void dali24_main_parameters_panel::arrange_boxes()
{
    int widest = 0;
    for (QCheckBox* b : {app_controller, power_cycle, enable_instances}) {
        b->setMinimumWidth(0);
        b->setMaximumWidth(QWIDGETSIZE_MAX);
        if (!b->isHidden()) widest = std::max(widest, b->sizeHint().width());
    }
    for (QCheckBox* b : {app_controller, power_cycle, enable_instances})
        if (!b->isHidden()) b->setFixedWidth(widest);
}

void dali24_main_parameters_panel::load_from_settings(int)
{
    dali24_device_parameters_adapter a(get_device_settings());
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!a.is_valid() || !device) {
        disable_controls();
        return;
    }
    enable_controls();
    const int type = device->type;
    app_controller_applies_ = type != 426 && type != 477 &&
                              !(type == 408 && device->article_suffix.size() >= 3 &&
                                device->article_suffix.find("-D2") != std::string::npos);
    app_controller->setVisible(app_controller_applies_);
    hints[0]->setVisible(app_controller_applies_);
    const bool instances_shown = type != 426 && type != 477 && a.has_instances() && a.has_number_of_instances() &&
                                 a.get_number_of_instances() != 0;
    enable_instances->setVisible(instances_shown);
    hints[2]->setVisible(instances_shown);
    arrange_boxes();
    app_controller_known_ = a.has_application_controller_enabled();
    power_cycle_known_ = a.has_power_cycle_notification();

    if (!a.has_application_controller()) {
        app_controller->setChecked(false);
        app_controller->setEnabled(false);
    } else if (a.is_application_controller_always_active()) {
        app_controller->setChecked(true);
        app_controller->setEnabled(false);
    } else if (a.has_application_controller_enabled()) {
        app_controller->setChecked(a.get_application_controller_enabled() == 255);
        app_controller->setEnabled(type != 417 && type != 441 && type != 453 && type != 476);
    } else {
        app_controller->setChecked(false);
        app_controller->setEnabled(false);
    }
    if (a.has_power_cycle_notification()) {
        power_cycle->setChecked(a.get_power_cycle_notification() == 255);
        power_cycle->setEnabled(type != 417);
        // The device does not keep it: the next store takes the box's state.
        if (type == 417) a.clear_power_cycle_notification();
    } else {
        power_cycle->setEnabled(false);
    }
    auto* s = control_settings(get_device_settings());
    bool on = false, off = false;
    if (s && a.has_instances() && a.has_number_of_instances()) {
        for (uint8_t i = 0; i < a.get_number_of_instances() && !(on && off); ++i) {
            const optional_byte c =
                s->has_instance(i) ? s->instances.at(i).cells[instance_cell::enabled] : optional_byte{};
            if (!c.has_value()) {
                on = off = true;
            } else if (c.value() != 0) {
                on = true;
            } else {
                off = true;
            }
        }
    }
    enable_instances->setCheckState(on && off ? Qt::PartiallyChecked : on ? Qt::Checked : Qt::Unchecked);
}

bool dali24_main_parameters_panel::store_to_settings(int)
{
    dali24_device_parameters_adapter a(get_device_settings());
    if (!a.is_valid()) return false;
    // The boxes' states as they are shown: a disabled box too (an always
    // active controller is 255, none is 0, and a notification the device
    // does not keep takes the box's state back). A cell that held nothing
    // at the load stays empty: a present cell is sent on Write as ENABLE or
    // DISABLE, and a value nobody read nor set must not switch the
    // device's notification or controller off.
    if (power_cycle_known_) a.set_power_cycle_notification(power_cycle->isChecked() ? 255 : 0);
    if (app_controller_applies_ && app_controller_known_)
        a.set_application_controller_enabled(app_controller->isChecked() ? 255 : 0);
    auto* s = control_settings(get_device_settings());
    if (s && !enable_instances->isHidden() && enable_instances->checkState() != Qt::PartiallyChecked) {
        const uint8_t v = enable_instances->isChecked() ? 255 : 0;
        for (uint8_t i = 0; i < a.get_number_of_instances(); ++i)
            if (s->has_instance(i)) s->get_instance_parameters(i).cells[instance_cell::enabled] = v;
    }
    return true;
}

void dali24_main_parameters_panel::disable_controls()
{
    // A disabled box that held the focus hands it on to the next control
    // (the toolkit does so for every disabled widget).
    for (QCheckBox* b : {app_controller, power_cycle, enable_instances}) b->setEnabled(false);
}

void dali24_main_parameters_panel::enable_controls()
{
    for (QCheckBox* b : {app_controller, power_cycle, enable_instances}) b->setEnabled(true);
}

// ---- 30 groups ----

DALI24GroupsPanel::DALI24GroupsPanel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    OnInitDialog();
}

bool DALI24GroupsPanel::OnInitDialog()
{
    apply_dialog_template(this, {433, 0, 0, L"Segoe UI", 9});
    // The collapsible group box: a click on its caption opens or closes it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new CNewGroupBox(QStringLiteral(" Zugehörigkeit zu Gruppen für DALI-2 Steuergeräte"), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    buttons_area_ = new QWidget(box);
    column->addWidget(buttons_area_);
    auto* grid = new QGridLayout(buttons_area_);
    grid->setContentsMargins(0, 0, 0, 0);
    // Two rows of 16 owner-drawn group buttons, spread evenly over the width.
    for (int g = 0; g < 32; ++g) {
        auto* b = new GCheckBox(QString::number(g), buttons_area_);
        set_item_id(b, 2040 + g);
        buttons[static_cast<size_t>(g)] = b;
        grid->addWidget(b, g / 16, g % 16, Qt::AlignCenter);
        connect(b, &GCheckBox::toggled_by_user, this, [this] { on_group_clicked(); });
    }
    connect(box, &CNewGroupBox::caption_clicked, this, [this] { set_collapsed(!box->collapsed()); });
    set_collapsed(true);
    // The host's whole width, group box 1000 stretched across it (4 dialog
    // units in on either side).
    set_item_id(box, 1000);
    layout()->setContentsMargins(dialog_units_to_pixels_x(this, 4), 0, dialog_units_to_pixels_x(this, 4), 0);
    keep_panel_fitted_to_host(*this, 12, 1000);
    return true;
}

void DALI24GroupsPanel::set_collapsed(bool on)
{
    box->set_collapsed(on);
    buttons_area_->setVisible(!on);
    // Open: 60 dialog units; closed: the title (as tall as the style draws
    // it) and 6 dialog units below it.
    setFixedHeight(on ? group_box_title_height(box) + dialog_units_to_pixels_y(this, 6)
                      : dialog_units_to_pixels_y(this, 60));
    updateGeometry();
    // The page lays its panels out again for the new height.
    if (QWidget* p = parentWidget()) QCoreApplication::postEvent(p, new page_notice(page_message::relayout, 0, 0));
}

void DALI24GroupsPanel::show_mask(uint32_t m)
{
    for (int g = 0; g < 32; ++g) buttons[static_cast<size_t>(g)]->set_check((m >> g) & 1u);
}

void DALI24GroupsPanel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    uint32_t m = 0;
    if (!dynamic_cast<BaseDALI2DeviceSettings*>(s) || !s->are_groups_editable() || !s->get_groups(m)) {
        disable_controls();
        return;
    }
    enable_controls();
    mask = m;
    show_mask(m);
}

bool DALI24GroupsPanel::store_to_settings(int)
{
    auto* s = control_settings(get_device_settings());
    if (!s) return false;
    // Nothing read: the groups the settings do not hold stay unknown.
    uint32_t held = 0;
    if (!s->get_groups(held) && !modified) return true;
    s->set_groups(mask);
    return true;
}

void DALI24GroupsPanel::on_group_clicked()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    BaseDeviceSettings* page_settings = get_device_settings();
    if (!device || busy) return;
    uint32_t wanted = 0;
    for (int g = 0; g < 32; ++g)
        if (buttons[static_cast<size_t>(g)]->get_check()) wanted |= 1u << g;
    uint32_t current = device->groups;
    if (device->settings) device->settings->get_groups(current);

    const auto show_settings = [this, device] {
        uint32_t shown = device->groups;
        if (device->settings) device->settings->get_groups(shown);
        show_mask(shown);
    };
    if (page_settings && page_settings->pending_write) {
        // The settings wait for a full write: the change goes out with it.
        mask = wanted;
        page_settings->set_groups(wanted);
        device->groups = static_cast<uint16_t>(wanted);
        if (device->settings) device->settings->set_groups(wanted);
        device->groups_changed = true;
        if (parent_page) parent_page->rebuild_device_tree(0);
        return;
    }
    if (!device->is_online()) {
        device->groups = static_cast<uint16_t>(wanted);
        mask = wanted;
        if (device->settings) {
            device->settings->set_groups(wanted);
            device->settings->set_valid_flags(1u << 1);
        }
        if (page_settings) {
            page_settings->set_groups(wanted);
            page_settings->set_valid_flags(1u << 1);
        }
        device->groups_changed = true;
        if (parent_page) parent_page->rebuild_device_tree(0);
        show_settings();
        return;
    }
    busy = true;
    disable_controls();
    // The changes and the read-back are one sequence under the bus's I/O
    // token, run as a bus action on its worker rather than on this thread:
    // no other sequence's DTR preset can fall between a DTR2:DTR1 and its
    // group instruction, and the window stays responsive while the frames
    // go out. The settings and the panel follow the answer on this thread.
    post_bus_action<std::optional<uint32_t>>(
        this, bus_action::on(*device, "Writing device groups"),
        [device, wanted, current](bus_action_progress&) -> std::optional<uint32_t> {
            if (wanted != current) {
                device_io_session session(device, true);
                dali_utilities::DALI::write_device_groups(*device, wanted, false);
            }
            return dali_utilities::DALI::read_device_groups(*device);
        },
        [this, wanted, current](bus_action_outcome<std::optional<uint32_t>> answer) {
            busy = false;
            enable_controls();
            take_answer(wanted, current, answer.value ? *answer.value : std::nullopt);
        });
}

void DALI24GroupsPanel::take_answer(uint32_t wanted, uint32_t current, std::optional<uint32_t> read_back)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const uint32_t now = read_back.value_or(current);
    device->groups = static_cast<uint16_t>(now);
    if (device->settings) device->settings->set_groups(now);
    // The panel keeps what the device holds, so that a later store does not
    // put a refused membership into the settings.
    mask = now;
    if (BaseDeviceSettings* edit = get_device_settings()) edit->set_groups(now);
    device->groups_changed = true;
    if (parent_page) parent_page->rebuild_device_tree(0);
    show_mask(now);
    if (now != wanted) app_message_box(L"Unable to set groups!", MB_OK);
}

void DALI24GroupsPanel::disable_controls()
{
    for (GCheckBox* b : buttons) b->setEnabled(false);
}

void DALI24GroupsPanel::enable_controls()
{
    for (GCheckBox* b : buttons) b->setEnabled(true);
}

// ---- 34 instance page ----

dali24_instance_page::dali24_instance_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491});
}

bool dali24_instance_page::get_selected_item(int& item)
{
    const auto it = created().find(dali24_instance_select_panel::panel_id);
    if (it == created().end()) return false;
    const auto* select = dynamic_cast<const dali24_instance_select_panel*>(it->second.get());
    const std::optional<uint8_t> n = select ? select->selected() : std::nullopt;
    if (!n) return false;
    item = *n;
    return true;
}

void dali24_instance_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = {{155, 1}, {156, 2}, {157, 0x8003}};
    int selected = -1;
    if (!get_selected_item(selected)) {
        if (!selection_request_pending_) {
            // The selector is made by this layout: load once more when it is.
            QCoreApplication::postEvent(this, new page_notice(page_message::modified, 155, 1));
            selection_request_pending_ = true;
        }
        return;
    }
    selection_request_pending_ = false;
    const dali24_instance_adapter a(static_cast<uint8_t>(selected), get_device_settings());
    if (!a.is_valid() || !a.has_instance_type()) return;
    constexpr uint32_t type_panel = 0x2004;
    switch (a.get_instance_type()) {
    case 0:
    case 31: list.push_back({163, type_panel}); break;
    case 1: list.push_back({158, type_panel}); break;
    case 2: list.push_back({159, type_panel}); break;
    case 3: list.push_back({160, type_panel}); break;
    case 4: {
        list.push_back({161, type_panel});
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (device && device->type == 426 && dynamic_cast<DALI2_QVW_DeviceSettings*>(get_device_settings()) &&
            device->can_send())
            list.push_back({59, 0x8005});
        break;
    }
    case 6: list.push_back({162, type_panel}); break;
    default: break;
    }
}

void dali24_instance_page::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    if (wparam == dali24_instance_select_panel::panel_id) {
        // The panels of the instance shown before keep what they show in its
        // image, then every panel shows the new one.
        store_to_settings(load_context);
        load_from_settings(load_context);
        update();
        return;
    }
    notify_modified();
    // The occupancy panel follows a change of the event filter at once: a
    // direct call on the panel this page owns does what a posted notice would,
    // and the filter panel's notice carries nothing more for it.
    if (wparam == dali24_event_filter_panel::panel_id) {
        const auto it = created().find(160);
        if (it != created().end())
            if (auto* occupancy = dynamic_cast<dali24_instance_slider_panel*>(it->second.get()))
                occupancy->follow_event_filter();
    }
    (void)lparam;
}

// ---- 155 instance selection ----

dali24_instance_select_panel::dali24_instance_select_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

bool dali24_instance_select_panel::OnInitDialog()
{
    apply_dialog_template(this, {640, 0, 0, L"Segoe UI", 9});
    auto* row = new QHBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Instanznummer [iN]:"), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    set_item_id(label, 3365);
    instances = new QComboBox(this);
    set_item_id(instances, 3366);
    row->addWidget(label);
    row->addWidget(instances);
    row->addStretch(1);
    connect(instances, QOverload<int>::of(&QComboBox::activated), this, [this] {
        // The page stores and reloads; a new selection is no edit.
        mark_modified(true, panel_id, 1);
        modified = false;
        const std::optional<uint8_t> n = selected();
        const dali24_instance_adapter a(n.value_or(255), get_device_settings());
        if (n && a.is_valid() && a.has_instance_type() && a.get_instance_type() == 1)
            post_to_multi_device_main_page(this, MultiDeviceMainPage::picture_notice);
    });
    return true;
}

std::optional<uint8_t> dali24_instance_select_panel::selected() const
{
    if (instances->currentIndex() < 0) return std::nullopt;
    const int n = instances->currentData().toInt();
    if (n < 0 || n > 31) return std::nullopt;
    return static_cast<uint8_t>(n);
}

void dali24_instance_select_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    int n = 0;
    if (device && device->device_class == device_class::dali2_control_device)
        n = cell(get_device_settings(), BaseDALI2ControlDeviceSettings::instance_count_cell).value_or(0);
    // A control device has at most 32 instances (numbers 0..31); a larger
    // count from the device would list numbers no instance can have.
    n = std::min(n, 32);
    if (n != instances->count()) {
        // Not drawn, and no selection notice, while the list is refilled.
        setUpdatesEnabled(false);
        instances->blockSignals(true);
        instances->clear();
        for (int i = 0; i < n; ++i) instances->addItem(QString::number(i), i);
        instances->setCurrentIndex(instances->findData(0));
        instances->blockSignals(false);
        setUpdatesEnabled(true);
    }
    post_to_multi_device_main_page(this, MultiDeviceMainPage::picture_notice);
    update();
}

std::optional<uint8_t> selected_instance_of(const QWidget* panel)
{
    for (const QWidget* p = panel ? panel->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* page = dynamic_cast<const dali24_instance_page*>(p)) {
            int item = -1;
            if (const_cast<dali24_instance_page*>(page)->get_selected_item(item)) return static_cast<uint8_t>(item);
            return std::nullopt;
        }
    return std::nullopt;
}

// ---- 156 common instance parameters ----

dali24_common_instance_parameters_panel::dali24_common_instance_parameters_panel(CommonDeviceMainPage* page,
                                                                                 QWidget* parent)
    : default_panel(page, parent)
{
    // The template's font; its size follows the host.
    apply_dialog_template(this, {dialog_id, 0, 0, L"Segoe UI", 9});
    auto* form = new QFormLayout(this);
    // A row's label with its dialog id.
    const auto row_label = [this](const QString& text, int id) {
        auto* l = new QLabel(text, this);
        set_item_id(l, id);
        return l;
    };
    enabled = new QCheckBox(QStringLiteral("Event Nachrichten aktivieren"), this);
    set_item_id(enabled, 1580);
    form->addRow(enabled);
    type_text = new QLabel(this);
    set_item_id(type_text, 1956);
    form->addRow(row_label(QStringLiteral("Instanz Typ [iT]:"), 2709), type_text);
    const wchar_t* group_labels[3] = {L"Primäre Instanzgruppe [iG]:", L"Instanzgruppe 1 [iG]:", L"Instanzgruppe 2 [iG]:"};
    constexpr int group_label_ids[3] = {2710, 2711, 2712};
    for (size_t i = 0; i < 3; ++i) {
        groups[i] = new QComboBox(this);
        set_item_id(groups[i], 1948 + static_cast<int>(i));
        groups[i]->addItem(QString::fromStdWString(page_text(1431, L"Keine")), 255);
        for (int g = 0; g < 32; ++g) groups[i]->addItem(QStringLiteral("iG%1").arg(g), g);
        form->addRow(row_label(QString::fromWCharArray(group_labels[i]), group_label_ids[i]), groups[i]);
    }
    scheme = new QComboBox(this);
    set_item_id(scheme, 1951);
    const wchar_t* schemes[5] = {L"Instanz Adressierung", L"Geräte Adressierung", L"Geräte / Instanz Adressierung",
                                 L"Gerätegruppen Adressierung", L"Instanzgruppen Adressierung"};
    for (int i = 0; i < 5; ++i) scheme->addItem(QString::fromStdWString(page_text(912 + i, schemes[i])), i);
    form->addRow(row_label(QStringLiteral("Event Schema:"), 2518), scheme);
    priority = new QComboBox(this);
    set_item_id(priority, 1952);
    const wchar_t* priorities[4] = {L"Priorität 2", L"Priorität 3", L"Priorität 4", L"Priorität 5"};
    for (int p = 2; p <= 5; ++p) priority->addItem(QString::fromStdWString(page_text(1284 + p, priorities[p - 2])), p);
    form->addRow(row_label(QStringLiteral("Event Priorität:"), 2519), priority);
    connect(enabled, &QCheckBox::clicked, this, [this] {
        enabled_known_ = true;
        notify_modified();
    });
    for (QComboBox* c : {groups[0], groups[1], groups[2], scheme, priority})
        connect(c, QOverload<int>::of(&QComboBox::activated), this, [this] { notify_modified(); });
    controls_ = {enabled, type_text, groups[0], groups[1], groups[2], scheme, priority};
    // The row labels go with their controls.
    for (QWidget* field : {static_cast<QWidget*>(type_text), static_cast<QWidget*>(groups[0]),
                           static_cast<QWidget*>(groups[1]), static_cast<QWidget*>(groups[2]),
                           static_cast<QWidget*>(scheme), static_cast<QWidget*>(priority)})
        if (QWidget* label = form->labelForField(field)) controls_.push_back(label);
    // The whole width of the host.
    keep_panel_fitted_to_host(*this, 12);
}

void dali24_common_instance_parameters_panel::load_from_settings(int)
{
    instance = 255;
    enabled_known_ = false;
    const std::optional<uint8_t> n = selected_instance_of(this);
    const dali24_instance_adapter a(n.value_or(255), get_device_settings());
    if (!n || !a.is_valid()) {
        disable_controls();
        return;
    }
    instance = *n;
    enable_controls();
    enabled_known_ = a.has_instance_enabled();
    enabled->setChecked(enabled_known_ && a.get_instance_enabled() != 0);
    const unsigned group_cells[3] = {instance_cell::primary_group, instance_cell::group_1, instance_cell::group_2};
    for (size_t i = 0; i < 3; ++i) {
        if (!a.has_value(group_cells[i])) {
            groups[i]->setCurrentIndex(-1);
            continue;
        }
        const uint8_t g = a.get_value(group_cells[i]);
        groups[i]->setCurrentIndex(groups[i]->findData(g >= 32 ? 255 : g));
    }
    scheme->setCurrentIndex(a.has_event_scheme() ? scheme->findData(a.get_event_scheme()) : -1);
    priority->setCurrentIndex(a.has_event_priority() ? priority->findData(a.get_event_priority()) : -1);
    type_text->setText(QString::fromStdWString(L" " + instance_type_text(get_device_settings(), get_device().get(), instance)));
}

bool dali24_common_instance_parameters_panel::store_to_settings(int)
{
    dali24_instance_adapter a(instance, get_device_settings());
    if (instance == 255 || !a.is_valid()) return false;
    // A list without a selection (its cell was never read, or holds a value
    // the list does not know) leaves the cell as it is: a value never read
    // nor set is not written over what the device holds. A group, the event
    // scheme and the event priority are sent to the device as they stand, so
    // a default scheme 0 or priority 5 put in here would overwrite the
    // device's own value, which nobody has seen. The same holds for the
    // instance's enable: an unread cell 3 shows unchecked, and storing that
    // would switch the instance off on the next Write.
    if (enabled_known_) a.set_instance_enabled(enabled->isChecked() ? 255 : 0);
    const unsigned group_cells[3] = {instance_cell::primary_group, instance_cell::group_1, instance_cell::group_2};
    for (size_t i = 0; i < 3; ++i)
        if (groups[i]->currentIndex() >= 0)
            a.set_value(group_cells[i], static_cast<uint8_t>(groups[i]->currentData().toInt()));
    if (scheme->currentIndex() >= 0) a.set_event_scheme(static_cast<uint8_t>(scheme->currentData().toInt()));
    if (priority->currentIndex() >= 0) a.set_event_priority(static_cast<uint8_t>(priority->currentData().toInt()));
    return true;
}

void dali24_common_instance_parameters_panel::disable_controls()
{
    for (QWidget* w : controls_) w->setEnabled(false);
}

void dali24_common_instance_parameters_panel::enable_controls()
{
    for (QWidget* w : controls_) w->setEnabled(true);
}

// ---- instance texts ----

std::vector<event_entry> event_entries(const BaseDeviceSettings* settings, uint8_t instance, int language)
{
    auto* s = const_cast<BaseDeviceSettings*>(settings);
    const dali24_instance_adapter a(instance, s);
    if (!a.is_valid() || !a.has_instance_type()) return {};
    const auto text = [language](uint16_t id) { return get_localized_text(id, language); };
    std::vector<event_entry> out;
    const auto add_range = [&](uint16_t first, int count) {
        for (int b = 0; b < count; ++b) out.push_back({text(static_cast<uint16_t>(first + b)), b});
    };
    switch (a.get_instance_type()) {
    case 1: add_range(41, 8); break;
    case 2: out.push_back({text(49), 0}); break;
    case 3: add_range(50, 5); break;
    case 4: out.push_back({text(55), 0}); break;
    case 6:
        out.push_back({text(56), 0});
        for (int alarm = 0; alarm < 4; ++alarm) {
            out.push_back({fmt::format(fmt::runtime(text(57)), alarm), 2 * alarm + 1});
            out.push_back({fmt::format(fmt::runtime(text(58)), alarm), 2 * alarm + 2});
        }
        break;
    case 0:
    case 31: {
        const dali24_gen_purpose_nonstd_adapter maker(instance, s);
        if (maker.has_variable_65()) {
            uint16_t id = 70;
            switch (maker.get_variable_65()) {
            case 0: id = 65; break;
            case 12: id = 66; break;
            case 15: id = 67; break;
            case 16: id = 68; break;
            case 1: id = 69; break;
            default: break;
            }
            out.push_back({text(id), 0});
        } else if (maker.has_variable_66()) {
            const uint8_t kind = maker.get_variable_66();
            if (kind == 1) {
                const uint16_t ids[7] = {59, 60, 61, 6, 7, 62, 63};
                for (int b = 0; b < 7; ++b) out.push_back({text(ids[b]), b});
            } else if (kind == 2) {
                out.push_back({text(64), 0});
            } else {
                out.push_back({text(70), 0});
            }
        }
        break;
    }
    default: break;
    }
    return out;
}

std::wstring instance_type_text(const BaseDeviceSettings* settings, const CDALIDevice* device, uint8_t instance)
{
    auto* s = const_cast<BaseDeviceSettings*>(settings);
    const dali24_instance_adapter a(instance, s);
    if (!a.is_valid() || !a.has_instance_type()) return {};
    const uint8_t type = a.get_instance_type();
    std::wstring name, suffix;
    switch (type) {
    case 0:
    case 31: {
        static const wchar_t* const sensors[17] = {  // strings 1363..1379
            L"Temperature sensor", L"CO₂ concentration sensor", L"CO concentration sensor", L"Humidity sensor",
            L"Particulate matter sensor", L"Light intensity sensor", L"Correlated color temperature sensor",
            L"X color position sensor", L"Y color position sensor", L"Electric voltage sensor",
            L"Electric current sensor", L"Power sensor", L"Relative humidity sensor",
            L"Volatile organic compounds sensor", L"Noice sensor", L"Barometric pressure sensor",
            L"Indoor air quality sensor"};
        const dali24_gen_purpose_nonstd_adapter maker(instance, s);
        if (maker.has_variable_65()) {
            const uint8_t k = maker.get_variable_65();
            name = k <= 16 ? page_text(1363 + k, sensors[k]) : page_text(1135, L"Generic");
            if (device && (device->oem_code & 1)) suffix = L" (Tavrish)";
        } else if (device && device->type == 461 && instance <= 1) {
            name = instance == 0 ? page_text(1824, L"Real time clock") : page_text(1825, L"Timed jobs");
        } else {
            name = page_text(1135, L"Generic");
        }
        break;
    }
    case 1: name = page_text(1136, L"Push button"); break;
    case 2: name = page_text(1137, L"Absolute input device"); break;
    case 3: name = page_text(1138, L"Occupancy sensor"); break;
    case 4: name = page_text(1139, L"Light sensor"); break;
    case 6: {
        name = L"General Purpose Sensor";
        const dali24_gen_purpose_type6_adapter gp(instance, s);
        if (gp.is_valid() && gp.has_value(87) && gp.has_value(90)) {
            const auto [symbol, unit] = get_unit_text(gp.get_value(87));
            suffix = fmt::format(L" - {}, {}({})", get_quantity_text(gp.get_value(90)), unit, symbol);
        }
        break;
    }
    default: name = page_text(1140, L"Unbekannt"); break;
    }
    return fmt::format(L"{} - {}{}", type, name, suffix);
}

// ---- 157 event filter ----

dali24_event_filter_panel::dali24_event_filter_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {dialog_id});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(QString::fromStdWString(page_text(1826, L"Event Filter")), this);
    set_item_id(box, 1602);
    outer->addWidget(box);
    new QVBoxLayout(box);
    // A third of the host's width. The group box is stretched across it by
    // the panel's layout (no margins), so that it keeps the panel's origin,
    // from which the boxes are laid out by dialog units.
    keep_panel_fitted_to_host(*this, 4);
}

void dali24_event_filter_panel::rebuild_boxes(const std::vector<event_entry>& wanted)
{
    entries = wanted;
    while (boxes.size() < entries.size()) {
        auto* b = new QCheckBox(box);
        const int index = static_cast<int>(boxes.size());
        set_item_id(b, 5000 + index);
        box->layout()->addWidget(b);
        if (index < 25)
            connect(b, &QCheckBox::clicked, this, [this] {
                touched_ = true;
                if (store_to_settings(0)) mark_modified(true, panel_id, 0);
            });
        boxes.push_back(b);
    }
    box->setVisible(!entries.empty());
    int widest = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setVisible(i < entries.size());
        if (i < entries.size()) {
            boxes[i]->setText(QString::fromStdWString(entries[i].text));
            boxes[i]->setMinimumWidth(0);
            boxes[i]->setMaximumWidth(QWIDGETSIZE_MAX);
            widest = std::max(widest, boxes[i]->sizeHint().width() + 5);
        }
    }
    // The boxes stand one under the other from 9 and 16 dialog units into
    // the panel, 4 apart, all as wide as the widest (its text and 5 pixels);
    // the panel ends 8 dialog units below the last.
    // The group box keeps its frame and title inside the panel's origin.
    box->ensurePolished();
    const QMargins frame = box->contentsMargins();
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->setContentsMargins(std::max(0, dialog_units_to_pixels_x(this, 9) - frame.left()),
                               std::max(0, dialog_units_to_pixels_y(this, 16) - frame.top()), 0,
                               std::max(0, dialog_units_to_pixels_y(this, 8) - frame.bottom()));
    column->setSpacing(dialog_units_to_pixels_y(this, 4));
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    int bottom = dialog_units_to_pixels_y(this, 16) - column->spacing();
    for (size_t i = 0; i < entries.size(); ++i) {
        boxes[i]->setFixedWidth(widest);
        bottom += column->spacing() + boxes[i]->sizeHint().height();
    }
    if (!entries.empty()) setFixedHeight(bottom + dialog_units_to_pixels_y(this, 8));
}

void dali24_event_filter_panel::load_from_settings(int)
{
    instance = 255;
    const std::optional<uint8_t> n = selected_instance_of(this);
    const dali24_instance_adapter a(n.value_or(255), get_device_settings());
    if (!n || !a.is_valid() || !a.has_instance_type()) return;
    instance = *n;
    touched_ = false;
    const std::vector<event_entry> wanted = event_entries(get_device_settings(), instance, ::settings().language_id);
    if (wanted != entries) rebuild_boxes(wanted);
    loaded_filter_.reset();
    if (a.has_event_filter()) {
        loaded_filter_ = a.get_event_filter();
        for (size_t i = 0; i < entries.size(); ++i)
            boxes[i]->setChecked(entries[i].bit <= 31 && ((*loaded_filter_ >> entries[i].bit) & 1u));
    }
}

bool dali24_event_filter_panel::store_to_settings(int)
{
    dali24_instance_adapter a(instance, get_device_settings());
    if (instance == 255 || !a.is_valid() || !a.has_instance_type()) return false;
    // A filter never read and never changed stays unknown: a value never
    // read nor set is not written over what the device holds (the boxes
    // would still show the previously loaded instance's filter). Otherwise
    // only the events the boxes stand for change: a bit no box shows keeps
    // what the device reported, so that an event the page does not offer is
    // not switched off behind the user's back.
    if (!loaded_filter_ && !touched_) return true;
    uint32_t filter = loaded_filter_.value_or(0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].bit > 31) continue;
        const uint32_t bit = 1u << entries[i].bit;
        filter = boxes[i]->isChecked() ? (filter | bit) : (filter & ~bit);
    }
    a.set_event_filter(filter);
    loaded_filter_ = filter;
    return true;
}

// ---- slider panels ----

namespace {

std::wstring seconds_of_50ms(int p, std::wstring&) { return fmt::format(L"{:.2f}", p * 50 / 1000.0); }
std::wstring plain(int p, std::wstring&) { return fmt::format(L"{}", p); }
std::wstring times_20(int p, std::wstring&) { return fmt::format(L"{}", p * 20); }
std::wstring unused_or_50ms(int p, std::wstring& u) { return p == 0 ? L"unused" : seconds_of_50ms(p, u); }
std::wstring unused_or_plain(int p, std::wstring& u) { return p == 0 ? L"unused" : plain(p, u); }
std::wstring unused_or_times_5(int p, std::wstring&) { return p == 0 ? L"unused" : fmt::format(L"{}", p * 5); }

// Rows whose cell lies in the hysteresis group.
bool is_hysteresis_cell(int panel_id, unsigned cell)
{
    if (panel_id == 162) return cell >= 58;
    return (panel_id == 161 || panel_id == 163) && cell >= 57;
}

}  // namespace

std::wstring hold_timer_text(int position, std::wstring& unit)
{
    int t = position * 10;
    if (t == 0) t = 1;
    if (t >= 60) {
        unit = L"min";
        return fmt::format(L"{:d}:{:02d}", t / 60, t % 60);
    }
    unit = L"s";
    return fmt::format(L"{}", t);
}

std::vector<slider_row> slider_rows_of(int panel_id)
{
    switch (panel_id) {
    case 158:
        return {{L"Short", 55, 0, 255, 0, L"ms", times_20, {1952, 1953, 1954, 2521}},
                {L"Double", 57, 0, 100, 0, L"ms", times_20, {1955, 1259, 1214, 2522}},
                {L"Repeat", 59, 5, 100, 5, L"ms", times_20, {1088, 1260, 1215, 2523}},
                {L"Stuck", 60, 5, 255, 5, L"s", plain, {1089, 1261, 1216, 2524}}};
    case 159:
        return {{L"Reportzeit", 56, 0, 255, 0, L"s", plain, {2794, 2795, 2796, 2521}},
                {L"Totzeit", 55, 0, 255, 2, L"s", seconds_of_50ms, {2798, 2797, 2799, 2522}}};
    case 160:
        return {{L"Totzeit", 55, 0, 255, 2, L"s", seconds_of_50ms, {2798, 2797, 2799, 2522}},
                {L"Reportzeit", 56, 0, 255, 0, L"s", plain, {2794, 2795, 2796, 2521}},
                {L"Haltezeit", 57, 0, 254, 90, L"s", hold_timer_text, {2800, 2801, 2802, 2523}}};
    case 161:
    case 163:
        return {{L"Totzeit", 55, 0, 255, 0, L"s", unused_or_50ms, {2798, 2797, 2799, 2813}},
                {L"Reportzeit", 56, 0, 255, 0, L"s", unused_or_plain, {2794, 2795, 2796, 2524}},
                {L"Hysterese Min", 57, 0, 254, 20, panel_id == 161 ? L"Lux" : L"", plain, {2809, 2810, 2811, 2812}},
                {L"Hysterese", 58, 0, 25, 5, L"%", plain, {1223, 2806, 2807, 2808}}};
    case 162:
        return {{L"Totzeit", 57, 0, 255, 0, L"s", unused_or_50ms, {2798, 2797, 2799, 2813}},
                {L"Reportzeit", 55, 0, 255, 0, L"s", unused_or_times_5, {2794, 2795, 2796, 2524}},
                {L"Alarm Reportzeit", 56, 0, 255, 0, L"s", unused_or_times_5, {2800, 2801, 2802, 2526}},
                {L"Hysterese Min", 58, 0, 254, 0, L"[]", plain, {2809, 2810, 2811, 2812}},
                {L"Hysterese", 59, 0, 25, 0, L"%", plain, {1223, 2806, 2807, 2808}}};
    default: return {};
    }
}

namespace {

// The dialog template of each slider panel by its id.
int template_of_slider_panel(int id)
{
    switch (id) {
    case 158: return 443;
    case 159: return 468;
    case 160: return 471;
    case 161: return 472;
    case 162: return 638;
    case 163: return 533;
    default: return 0;
    }
}

}  // namespace

dali24_instance_slider_panel::dali24_instance_slider_panel(CommonDeviceMainPage* page, QWidget* parent, int id)
    : default_panel(page, parent), table(slider_rows_of(id)), panel_id(id)
{
    // The general purpose sensor's template draws in 9-point Segoe UI.
    const bool general_purpose = id == 162;
    apply_dialog_template(this, {template_of_slider_panel(id), 0, 0, general_purpose ? L"Segoe UI" : nullptr,
                                 general_purpose ? 9 : 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const bool several_timers = id == 158 || id == 162 || id == 163;
    timers = new QGroupBox(several_timers ? QStringLiteral("Timers") : QStringLiteral("Timer"), this);
    hysteresis = new QGroupBox(QStringLiteral("Hysterese Schleife"), this);
    set_item_id(timers, 2520);
    set_item_id(hysteresis, 2525);
    {
        // The timers' box where the width fit stretches it, 4 dialog units in
        // from the sides and the top, as high as its rows; the hysteresis
        // group 4 dialog units below it, left-aligned; the general purpose
        // sensor's alarms' grid (added by its panel) right under them across
        // the whole width.
        const int four_x = ::dialog_units_to_pixels_x(this, 4), four_y = ::dialog_units_to_pixels_y(this, 4);
        auto* groups = new QVBoxLayout;
        groups->setContentsMargins(four_x, four_y, four_x, 0);
        groups->setSpacing(four_y);
        groups->addWidget(timers);
        groups->addWidget(hysteresis);
        outer->setSpacing(0);
        outer->addLayout(groups);
    }
    if (id == 161) {
        calibration = new QPushButton(QStringLiteral("Licht Sensor Kalibration…"), this);
        set_item_id(calibration, 3049);
        outer->addWidget(calibration, 0, Qt::AlignLeft);
    }
    auto* timer_grid = new QGridLayout(timers);
    auto* hysteresis_grid = new QGridLayout(hysteresis);
    hysteresis->setVisible(id == 161 || id == 162 || id == 163);
    for (size_t i = 0; i < table.size(); ++i) {
        const slider_row& r = table[i];
        QGroupBox* group = is_hysteresis_cell(id, r.cell) ? hysteresis : timers;
        QGridLayout* grid = group == hysteresis ? hysteresis_grid : timer_grid;
        row_controls c;
        c.label = new QLabel(QString::fromWCharArray(r.label), group);
        // A click on the channel puts the thumb there.
        c.slider = new CEnhancedSliderCtrl(Qt::Horizontal, group);
        c.slider->setRange(r.minimum, r.maximum);
        c.value = new QLabel(group);
        c.value->setMinimumWidth(48);
        c.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c.unit = new QLabel(QString::fromWCharArray(r.unit), group);
        const std::array<QWidget*, 4> four{c.label, c.slider, c.value, c.unit};
        for (size_t k = 0; k < four.size(); ++k)
            if (r.ids[k]) set_item_id(four[k], r.ids[k]);
        const int line = grid->rowCount();
        grid->addWidget(c.label, line, 0);
        grid->addWidget(c.slider, line, 1);
        grid->addWidget(c.value, line, 2);
        grid->addWidget(c.unit, line, 3);
        grid->setColumnStretch(1, 1);
        rows.push_back(c);
        connect(c.slider, &QSlider::valueChanged, this, [this, i] {
            rows[i].touched = true;
            update_row_text(i);
            notify_modified();
        });
    }
    // Two thirds of the host's width, the timers' box across it. The layout
    // above puts that box in the stretched place itself: stretched by the
    // fit it would also take the panel's whole height and spread its rows
    // behind the hysteresis group (and the general purpose sensor's alarms).
    keep_panel_fitted_to_host(*this, 8, 0);
}

bool dali24_instance_slider_panel::serves_type(uint8_t type) const
{
    switch (panel_id) {
    case 158: return type == 1;
    case 159: return type == 2;
    case 160: return type == 3;
    case 161: return type == 4;
    case 162: return type == 6;
    case 163: return type == 0 || type == 31;
    default: return false;
    }
}

void dali24_instance_slider_panel::update_row_text(size_t i)
{
    const int p = rows[i].slider->value();
    std::wstring unit = table[i].unit;
    std::wstring text = table[i].format(p, unit);
    // The double press at its lowest position is off.
    if (panel_id == 158 && table[i].cell == 57 && p == rows[i].slider->minimum()) text = L"-";
    if (panel_id == 160 && table[i].cell == 57 && !hold_known) text.clear();
    rows[i].value->setText(QString::fromStdWString(text));
    if (panel_id != 163 || table[i].cell != 57) rows[i].unit->setText(QString::fromStdWString(unit));
}

void dali24_instance_slider_panel::follow_event_filter()
{
    const dali24_instance_adapter a(instance, get_device_settings());
    if (panel_id != 160 || instance == 255 || !a.is_valid() || !a.has_event_filter()) return;
    const bool repeat = (a.get_event_filter() >> 2) & 1u;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].cell == 56)
            for (QWidget* w : {static_cast<QWidget*>(rows[i].label), static_cast<QWidget*>(rows[i].slider),
                               static_cast<QWidget*>(rows[i].value), static_cast<QWidget*>(rows[i].unit)})
                w->setEnabled(repeat);
}

void dali24_instance_slider_panel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    if (wparam == dali24_event_filter_panel::panel_id) {
        follow_event_filter();
        return;
    }
    default_panel::on_child_modified(wparam, lparam);
}

void dali24_instance_slider_panel::load_from_settings(int)
{
    instance = 255;
    const std::optional<uint8_t> n = selected_instance_of(this);
    const dali24_instance_adapter a(n.value_or(255), get_device_settings());
    if (!n || !a.is_valid() || !a.has_instance_type() || !serves_type(a.get_instance_type())) {
        if (panel_id == 163) {
            timers->hide();
            hysteresis->hide();
        }
        return;
    }
    instance = *n;
    hold_known = true;
    bool any_timer = false, any_hysteresis = false;
    for (size_t i = 0; i < table.size(); ++i) {
        const slider_row& r = table[i];
        QSlider* s = rows[i].slider;
        const QSignalBlocker quiet(s);
        if (panel_id == 158 && r.cell == 55) s->setMinimum(a.has_value(56) ? a.get_value(56) : 0);
        if (panel_id == 158 && r.cell == 57) {
            const int c58 = a.has_value(58) ? a.get_value(58) : 0;
            s->setMinimum(c58 == 0 ? 0 : c58 - 1);
        }
        const bool present = a.has_value(r.cell);
        if (panel_id == 163) {
            for (QWidget* w : {static_cast<QWidget*>(rows[i].label), static_cast<QWidget*>(s),
                               static_cast<QWidget*>(rows[i].value), static_cast<QWidget*>(rows[i].unit)})
                w->setVisible(present);
            (is_hysteresis_cell(panel_id, r.cell) ? any_hysteresis : any_timer) |= present;
        }
        if (panel_id == 160 && r.cell == 57 && present && a.get_value(57) == 255) {
            hold_known = false;
            s->setValue(s->minimum());
        } else if (present) {
            s->setValue(a.get_value(r.cell));
        } else {
            // An absent cell shows the default position with that position's
            // text: the text left as it was would show the previously
            // selected instance's value beside this instance's slider.
            s->setValue(panel_id == 158 && r.cell == 57 ? s->minimum() : r.when_absent);
        }
        if (panel_id == 160 && r.cell == 57)
            for (QWidget* w : {static_cast<QWidget*>(rows[i].label), static_cast<QWidget*>(s),
                               static_cast<QWidget*>(rows[i].value), static_cast<QWidget*>(rows[i].unit)})
                w->setEnabled(hold_known);
        update_row_text(i);
    }
    if (panel_id == 163) {
        timers->setVisible(any_timer);
        hysteresis->setVisible(any_hysteresis);
        const dali24_gen_purpose_nonstd_adapter maker(instance, get_device_settings());
        if (any_hysteresis) {
            // No sensor kind, no symbol: never the one of the instance shown before.
            const int k = maker.has_variable_65() ? maker.get_variable_65() : -1;
            const wchar_t* symbol = k == 0 ? L"°C" : k == 12 ? L"%" : k == 15 ? L"hPa" : k == 1 ? L"ppm" : L"";
            for (size_t i = 0; i < table.size(); ++i)
                if (table[i].cell == 57) rows[i].unit->setText(QString::fromWCharArray(symbol));
        }
    }
    follow_event_filter();
    for (row_controls& c : rows) c.touched = false;
}

bool dali24_instance_slider_panel::store_to_settings(int)
{
    dali24_instance_adapter a(instance, get_device_settings());
    if (instance == 255 || !a.is_valid() || !a.has_instance_type() || !serves_type(a.get_instance_type()))
        return panel_id == 163;
    for (size_t i = 0; i < table.size(); ++i) {
        const unsigned c = table[i].cell;
        const int p = rows[i].slider->value();
        // The limits of the push button's timers are the device's own.
        if (panel_id == 158 && (c == 56 || c == 58)) continue;
        if (panel_id == 160 && c == 57 && !hold_known) continue;
        // A value never read is not made up from the slider's default.
        if (!a.has_value(c) && (!rows[i].touched || panel_id == 163)) continue;
        uint8_t v = static_cast<uint8_t>(p);
        if (panel_id == 158 && c == 57 && p == rows[i].slider->minimum()) v = 0;
        a.set_value(c, v);
    }
    return true;
}

// ---- 162 general purpose sensor ----

std::optional<double> parse_alarm_text(const QString& text)
{
    // Only ASCII: cutting a character to its low byte would read U+0131
    // as "1" and U+0130 as "0", so a typed letter could pass as a digit.
    std::string narrow;
    for (const QChar c : text) {
        if (c.unicode() > 0x7F) return std::nullopt;
        narrow += static_cast<char>(c.unicode());
    }
    if (narrow.empty()) return std::nullopt;
    // One number in general notation and nothing else: no blanks, no plus
    // sign, no hexadecimal, and a point whatever the C library's locale.
    double v = 0;
    const char* last = narrow.data() + narrow.size();
    const auto read = std::from_chars(narrow.data(), last, v, std::chars_format::general);
    if (read.ec != std::errc() || read.ptr != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {

// The text of a raw alarm field with the instance's decimals; empty when the
// instance lacks what the conversion needs.
QString alarm_text(const dali24_gen_purpose_type6_adapter& a, uint32_t raw)
{
    double v = 0;
    if (!a.raw_to_physical(raw, v) || !a.has_value(93)) return {};
    const int e = a.get_value(93);
    const int decimals = e < 127 ? 127 - e : 0;
    return QString::fromStdString(fmt::format("{:.{}f}", v, decimals));
}

}  // namespace

gps6_alarm_panel::gps6_alarm_panel(int number, QWidget* parent) : QWidget(parent), alarm(number)
{
    apply_dialog_template(this, {641});
    // Group box 1602 fills the alarm's cell less 4 dialog units.
    auto* outer = new QVBoxLayout(this);
    const int four_x = ::dialog_units_to_pixels_x(this, 4), four_y = ::dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(four_x, four_y, four_x, four_y);
    box = new QGroupBox(QString::fromStdWString(fmt::format(L"Alarm {}", number)), this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    enable = new QCheckBox(QStringLiteral("Enable"), box);
    value = new QLineEdit(box);
    hysteresis = new QLineEdit(box);
    value_unit = new QLabel(box);
    hysteresis_unit = new QLabel(box);
    grid->addWidget(enable, 0, 0, 1, 3);
    value_label = new QLabel(QStringLiteral("Alarm value:"), box);
    hysteresis_label = new QLabel(QStringLiteral("Alarm hysteresis:"), box);
    grid->addWidget(value_label, 1, 0);
    grid->addWidget(value, 1, 1);
    grid->addWidget(value_unit, 1, 2);
    grid->addWidget(hysteresis_label, 2, 0);
    grid->addWidget(hysteresis, 2, 1);
    grid->addWidget(hysteresis_unit, 2, 2);
    const std::pair<QWidget*, int> ids[] = {{box, 1602},         {enable, 3057},    {value_label, 1680},
                                            {value, 1565},       {value_unit, 3314}, {hysteresis_label, 2937},
                                            {hysteresis, 1566},  {hysteresis_unit, 3315}};
    for (const auto& [w, id] : ids) set_item_id(w, id);
    connect(enable, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            value->setText(saved_value);
            hysteresis->setText(saved_hysteresis);
        } else {
            saved_value = value->text();
            saved_hysteresis = hysteresis->text();
            value->clear();
            hysteresis->clear();
        }
        follow_enable_box();
        if (changed) changed();
    });
    for (QLineEdit* e : {value, hysteresis})
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (changed) changed();
        });
}

// Only the check box decides here. Disabling the panel (the page during a
// bus action) reaches the eight controls through their parent; enabling it
// again gives back each control's own state, so the value and hysteresis
// edits of an alarm that is off stay disabled: they take no text that the
// store would drop (an alarm that is off stores only its disabled mark).
void gps6_alarm_panel::follow_enable_box()
{
    for (QWidget* w : {static_cast<QWidget*>(value_label), static_cast<QWidget*>(value),
                       static_cast<QWidget*>(value_unit), static_cast<QWidget*>(hysteresis_label),
                       static_cast<QWidget*>(hysteresis), static_cast<QWidget*>(hysteresis_unit)})
        w->setEnabled(enable->isChecked());
}

void gps6_alarm_panel::load_alarm(BaseDeviceSettings* settings, uint8_t instance)
{
    saved_value.clear();
    saved_hysteresis.clear();
    const dali24_gen_purpose_type6_adapter a(instance, settings);
    if (!a.is_valid()) return;
    // Without a unit code the alarm shows no unit but still its values:
    // ending the load here would leave the previously selected instance's
    // texts in the edits, and a store would then write them to this one.
    const QString symbol = a.has_value(87) ? QString::fromStdWString(get_unit_text(a.get_value(87)).first) : QString();
    value_unit->setText(symbol);
    hysteresis_unit->setText(symbol);
    uint32_t raw = 0;
    if (!a.get_alarm_level_a(static_cast<unsigned>(alarm), raw)) return;
    if (a.is_alarm_enabled(raw)) {
        enable->setChecked(true);
        value->setText(alarm_text(a, raw));
        uint32_t h = 0;
        if (a.get_alarm_level_b(static_cast<unsigned>(alarm), h)) hysteresis->setText(alarm_text(a, h));
    } else {
        enable->setChecked(false);
        value->clear();
        hysteresis->clear();
    }
    follow_enable_box();
}

bool gps6_alarm_panel::store_alarm(BaseDeviceSettings* settings, uint8_t instance, CommonDeviceMainPage* page)
{
    dali24_gen_purpose_type6_adapter a(instance, settings);
    if (!a.is_valid()) return false;
    try {
        if (!enable->isChecked()) {
            // Only a threshold that was read is replaced by the disabled mark:
            // cells never read are left as the device holds them (a write
            // sends only what was read or set), where the mark would replace
            // a threshold nobody has seen.
            uint32_t raw = 0;
            if (a.get_alarm_level_a(static_cast<unsigned>(alarm), raw)) a.disable_alarm(static_cast<unsigned>(alarm));
            return true;
        }
        const int language = ::settings().language_id;
        const auto parsed = [&](QLineEdit* edit, uint16_t text_id) -> std::optional<int> {
            const std::optional<double> v = parse_alarm_text(edit->text());
            if (!v) {
                const std::wstring shown = edit->text().isEmpty() ? L"<<empty>>" : edit->text().toStdWString();
                if (page)
                    page->add_store_error(
                        fmt::format(fmt::runtime(get_localized_text(text_id, language)), alarm, shown));
                return std::nullopt;
            }
            int raw = 0;
            if (!a.physical_to_raw(*v, raw)) return std::nullopt;
            // A value the field cannot hold is refused with the range, not
            // cut to r bits; all ones is the mark of a disabled alarm.
            const int64_t highest = int64_t{a.get_max_raw()} - 1;
            if (raw < 0 || int64_t{raw} > highest) {
                const bool german = language == 0;
                const std::wstring what = text_id == 161 ? (german ? L"Wert" : L"value")
                                                         : (german ? L"Hysteresis Wert" : L"hysteresis value");
                const std::wstring_view form = german ? L"Alarm {} {} liegt außerhalb des Bereichs {} bis {} - '{}'"
                                                      : L"Alarm {} {} is out of range {} to {} - '{}'";
                const std::wstring text = fmt::format(
                    fmt::runtime(form),
                    alarm, what, alarm_text(a, 0).toStdWString(),
                    alarm_text(a, static_cast<uint32_t>(std::max<int64_t>(highest, 0))).toStdWString(),
                    edit->text().toStdWString());
                if (page) page->add_store_error(text);
                return std::nullopt;
            }
            return raw;
        };
        // The threshold goes in before the hysteresis is read: a refused
        // hysteresis leaves the threshold the user typed in the edit copy.
        const std::optional<int> threshold = parsed(value, 161);
        if (!threshold) return false;
        a.set_alarm_level_a(static_cast<unsigned>(alarm), static_cast<uint32_t>(*threshold));
        const std::optional<int> loop = parsed(hysteresis, 162);
        if (!loop) return false;
        a.set_alarm_level_b(static_cast<unsigned>(alarm), static_cast<uint32_t>(*loop));
        return true;
    } catch (const std::exception& e) {
        logging::error("general purpose sensor alarm {}: {}", alarm, e.what());
        return false;
    }
}

dali24_gen_purpose_type6_instance_panel::dali24_gen_purpose_type6_instance_panel(CommonDeviceMainPage* page,
                                                                                 QWidget* parent)
    : dali24_instance_slider_panel(page, parent, panel_id)
{
    // The alarms in a 2 x 2 grid under the groups, each half the panel's
    // width and 60 dialog units high (more where its controls need it); the
    // panel ends 8 dialog units below the grid.
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, ::dialog_units_to_pixels_y(this, 8));
    for (int n = 0; n < 4; ++n) {
        gps6_alarm_panel* a = new gps6_alarm_panel(n, this);
        alarms[static_cast<size_t>(n)] = a;
        a->changed = [this] { notify_modified(); };
        a->setMinimumHeight(::dialog_units_to_pixels_y(this, 60));
        grid->addWidget(a, n / 2, n % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);
}

void dali24_gen_purpose_type6_instance_panel::load_from_settings(int context)
{
    dali24_instance_slider_panel::load_from_settings(context);
    if (instance == 255) return;
    for (gps6_alarm_panel* a : alarms) a->load_alarm(get_device_settings(), instance);
}

bool dali24_gen_purpose_type6_instance_panel::store_to_settings(int context)
{
    const dali24_gen_purpose_type6_adapter a(instance, get_device_settings());
    if (instance == 255 || !a.is_valid()) return false;
    // The sliders, then the alarms in order; the first alarm refused ends
    // the store (the page's Apply then fails and nothing goes to the
    // device), and what was stored before it stays in the edit copy.
    if (!dali24_instance_slider_panel::store_to_settings(context)) return false;
    BaseDeviceSettings* settings = get_device_settings();
    for (gps6_alarm_panel* alarm : alarms)
        if (!alarm->store_alarm(settings, instance, parent_page)) return false;
    return true;
}

void install_control_device_pages()
{
    // The description (25), Zephal pairing and group (26, 27), touch panel
    // (31) and QV air (32) panels that page 16 lists are registered by the
    // install call of the library that holds each class, at start-up like
    // these: a panel's factory lives beside its class, and page 16 names
    // them only by id.
    modular_subpage_interface<generic_dali24_control_page, generic_dali24_control_page::page_id>::register_factory();
    modular_subpage_interface<dali24_instance_page, dali24_instance_page::page_id>::register_factory();
    panel_variant<dali24_main_parameters_panel, dali24_main_parameters_panel::panel_id>::register_factory();
    panel_variant<DALI24GroupsPanel, DALI24GroupsPanel::panel_id>::register_factory();
    panel_variant<dali24_instance_select_panel, dali24_instance_select_panel::panel_id>::register_factory();
    panel_variant<dali24_common_instance_parameters_panel, dali24_common_instance_parameters_panel::panel_id>::register_factory();
    panel_variant<dali24_event_filter_panel, dali24_event_filter_panel::panel_id>::register_factory();
    panel_variant<dali24_push_btn_instance_panel, 158>::register_factory();
    panel_variant<dali24_abs_input_instance_panel, 159>::register_factory();
    panel_variant<dali24_occupancy_sensor_instance_panel, 160>::register_factory();
    panel_variant<dali24_light_sensor_instance_panel, 161>::register_factory();
    panel_variant<dali24_gen_purpose_nonstd_instance_panel, 163>::register_factory();
    panel_variant<dali24_gen_purpose_type6_instance_panel, dali24_gen_purpose_type6_instance_panel::panel_id>::register_factory();
}

}  // namespace control_device
