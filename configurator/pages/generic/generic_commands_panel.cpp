// The generic DALI command panel, its sub-panels and the one-button panel.

#include "configurator/pages/generic/generic_commands_panel.h"

#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStringListModel>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

#include "configurator/ui/dialog_template.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/generic/slider_values.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/colour_pickers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layered_picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "platform/logging/logger.h"

using namespace generic_command;

namespace {

QString text_of(unsigned id) { return QString::fromStdWString(tree_builtin_text(id)); }

// Without units the colour-temperature slider stands at the mirek value
// itself, with units at its logarithmic position.
int position_to_mirek(int position, bool units) { return units ? tc_position_to_mirek(position) : position; }
int mirek_to_position(int mirek, bool units) { return units ? mirek_to_tc_position(mirek) : mirek; }

// Template 640's instance-number label; the scene panels keep it hidden.
void add_hidden_instance_label(QWidget* panel)
{
    auto* label = new QLabel(QString::fromUtf8("Instanznummer [iN]:"), panel);
    label->setProperty("dlg_item_id", 3365);
    label->hide();
}

void set_all_enabled(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets)
        if (w) w->setEnabled(on);
}

// The track pictures of the colour-temperature and white-level sliders.
inline constexpr int tc_track_picture = 186;
inline constexpr int white_track_picture = 221;
// The holders' mode pictures for off, colour temperature and RGBW.
inline constexpr int mode_pictures[3] = {23, 24, 26};
inline constexpr int mode_button_id = 5012;
inline constexpr int swatch_id = 5013;

// The three colour bytes of a COLORREF (red in the low byte), in that order.
std::array<uint8_t, 3> bytes_of(uint32_t colour)
{
    return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8 & 0xFF),
            static_cast<uint8_t>(colour >> 16 & 0xFF)};
}

}  // namespace

generic_command_services& generic_command_hooks()
{
    static generic_command_services services;
    return services;
}

void post_to_commands_panel(QWidget* w, int panel_id, long value)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* panel = dynamic_cast<generic_dali_commands_panel*>(p)) {
            QCoreApplication::postEvent(panel, new page_notice(action_message, panel_id, value));
            return;
        }
}

// ---- the command panel ----

generic_dali_commands_panel::generic_dali_commands_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    // The empty host page of 414 x 128 dialog units takes the size its
    // host's layout gives it and grows with its rows, so no size is fixed here.
    apply_dialog_template(this, {491, 0, 0, nullptr, 0});
    subpage_id = panel_id;
    // The panel's own enabling (the page's while the bus is busy) reaches
    // every sub-panel through enable_controls / disable_controls.
    follow_window_enable();
}

void generic_dali_commands_panel::get_panel_list(std::vector<panel_entry>& list)
{
    using namespace panel_flag;
    list.push_back({units_switch, new_row | 3});
    list.push_back({actual_level, new_row | 10});
    list.push_back({tc_colour, 11});
    list.push_back({rgb_colour, 12});
    list.push_back({white_colour, 13});
    const int levels[] = {min_level, max_level, power_on_level, power_on_colour, system_failure_level, system_failure_colour};
    for (int i = 0; i < 6; ++i) list.push_back({levels[i], static_cast<uint32_t>(20 + i)});
    list.push_back({fade_time, 30});
    list.push_back({fade_rate, 31});
    for (int id = first_button; id <= last_button; ++id) list.push_back({id, static_cast<uint32_t>(40 + id - first_button)});
    list.push_back({scene_recall, new_row | 50});
    list.push_back({save_to_scene, new_row | 51});
}

void generic_dali_commands_panel::set_active(bool on)
{
    base_modular_device_panel::set_active(on);
    O_page_activate(on ? 1 : 0);
}

void generic_dali_commands_panel::disable_controls()
{
    for (const auto& [id, panel] : created())
        if (panel && panel->widget()) panel->widget()->setEnabled(false);
}

void generic_dali_commands_panel::enable_controls()
{
    for (const auto& [id, panel] : created())
        if (panel && panel->widget()) panel->widget()->setEnabled(true);
}

generic_command_selection command_selection_of(const device_tree_view& tree)
{
    const tree_item_record record = tree.selected_record();
    if (record.kind == 0) return {};
    return {record.kind, record.group, tree.get_selected_network()};
}

void generic_dali_commands_panel::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    // A host page activates the sub-pages it holds before it builds the tabs
    // of a newly selected node, so a panel laid out on such a tab is made
    // after that activation: it takes its destination when its host is
    // shown and lays it out, and the first press already has it.
    auto* host = dynamic_cast<DeviceSubpageInterface*>(parentWidget());
    if (!host || host->shown) take_destination();
}

void generic_dali_commands_panel::O_page_activate(int active)
{
    take_destination();
    if (active == 1) setEnabled(true);
}

void generic_dali_commands_panel::take_destination()
{
    generic_command_selection selection;
    if (const auto& hook = generic_command_hooks().selected_item) {
        selection = hook();
    } else {
        // The page of a network node: the whole network.
        std::shared_ptr<CDALIDevice> node = get_device();
        if (!node) node = get_network();
        if (node && node->get_node_kind() != node_kind::device) selection = {6, 0, node};
    }
    destination_ = selection.owner ? destination_of_item(selection.item_kind, selection.group_word) : std::nullopt;
    owner_ = destination_ ? selection.owner : nullptr;
    frame_sender = owner_ ? bound_frame_sender(owner_, *destination_) : unbound_frame_sender();
}

std::optional<colour_holder_state> generic_dali_commands_panel::holder_state(int id) const
{
    const auto it = created().find(id);
    if (it == created().end()) return std::nullopt;
    auto* holder = dynamic_cast<generic_dali_commands_slider_panel*>(it->second.get());
    if (!holder) return std::nullopt;
    return colour_holder_state{holder->colour_mode, holder->get_colour_value()};
}

long generic_dali_commands_panel::O_action_from_subpanel(unsigned id, long value)
{
    if (id == units_switch) {
        // Sent at once rather than posted: every panel shows the new units
        // before the next event. The switch itself already shows them.
        for (const auto& [panel_id, panel] : created())
            if (panel && panel->widget() && static_cast<int>(panel_id) != units_switch) {
                page_notice notice(units_message, units_wparam, value);
                QCoreApplication::sendEvent(panel->widget(), &notice);
            }
        return 0;
    }
    std::vector<dali16_bit_frame> frames =
        frames_of_action(static_cast<int>(id), value, [this](int holder) { return holder_state(holder); });
    if (frames.empty() || !parent_page) return 0;
    last_frames_ = frames;
    if (send_frame) {
        for (const dali16_bit_frame& frame : frames) send_frame(frame);
        return 0;
    }
    if (!destination_ || !owner_ || !frame_sender) {
        // Nothing to send to: each frame only logs the warning, at once, as
        // nothing goes on the bus that would have to wait for the queue.
        for (const dali16_bit_frame& frame : frames) {
            if (frame_sender) frame_sender(frame);
            else logging::warning("{}", no_destination_warning);
        }
        return 0;
    }
    // One job per action: the queue keeps the order of the actions, the
    // job holds the token for all of its frames and hands each frame to its
    // copy of the sender.
    parent_page->queue_background_command_for(
        nullptr, [owner = owner_, sender = frame_sender, frames = std::move(frames)](std::shared_ptr<CDALIDevice>) {
            send_action(*owner, sender, frames);
        });
    return 0;
}

bool generic_dali_commands_panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + action_message)) {
        const auto* notice = static_cast<page_notice*>(e);
        O_action_from_subpanel(static_cast<unsigned>(notice->wparam), static_cast<long>(notice->lparam));
        return true;
    }
    return base_modular_device_panel::event(e);
}

// ---- command buttons, scene recall, units switch, store to scene ----

generic_dali_commands_button_panel::generic_dali_commands_button_panel(CommonDeviceMainPage* page, QWidget* parent,
                                                                       int id)
    : default_panel(page, parent), id(id)
{
    // The template's 174 x 22 dialog units give way to the host's share
    // (width code 4) and the row height of 15 dialog units set below.
    apply_dialog_template(this, {541, 0, 0, nullptr, 0});
    auto* row = new QHBoxLayout(this);
    // The button fills the panel less 2 dialog units left and right.
    const int side = ::dialog_units_to_pixels_x(this, 2);
    row->setContentsMargins(side, 0, side, 0);
    button = new QPushButton(this);
    button->setProperty("dlg_item_id", 3050);
    row->addWidget(button);
    build_controls(id);
    // Three buttons to a row, 15 dialog units high.
    setFixedHeight(::dialog_units_to_pixels_y(this, 15));
    keep_panel_fitted_to_host(*this, 4);
    connect(button, &QPushButton::clicked, this, [this] { post_to_commands_panel(this, this->id, 0); });
}

void generic_dali_commands_button_panel::build_controls(int)
{
    button->setText(text_of(button_of(id).caption_text));
}
void generic_dali_commands_button_panel::disable_controls() { button->setEnabled(false); }
void generic_dali_commands_button_panel::enable_controls() { button->setEnabled(true); }

generic_dali_scene_recall_panel::generic_dali_scene_recall_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {640, 0, 0, nullptr, 0});
    add_hidden_instance_label(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    scenes = new QComboBox(this);
    recall = new QPushButton(text_of(272), this);
    scenes->setProperty("dlg_item_id", 3366);
    recall->setProperty("dlg_item_id", 5021);
    row->addStretch(3);
    row->addWidget(scenes, 2);
    row->addWidget(recall, 1);
    build_controls(scene_recall);
    // Two thirds of the host, 15 dialog units high.
    setFixedHeight(::dialog_units_to_pixels_y(this, 15));
    keep_panel_fitted_to_host(*this, 8);
    connect(recall, &QPushButton::clicked, this,
            [this] { post_to_commands_panel(this, scene_recall, std::max(0, scenes->currentIndex()) & 0xFF); });
}

void generic_dali_scene_recall_panel::build_controls(int)
{
    // Filled and set to the first scene once: the host calls this again on
    // every new layout (a resize), and starting over there would put the
    // user's scene back to 0 under the next "Recall".
    if (scenes->count() == 16) return;
    dali_utilities::fill_scene_combo(*scenes);
    scenes->setCurrentIndex(0);
}
void generic_dali_scene_recall_panel::disable_controls() { set_all_enabled({scenes, recall}, false); }
void generic_dali_scene_recall_panel::enable_controls() { set_all_enabled({scenes, recall}, true); }

dali_parameters_units_switch_panel::dali_parameters_units_switch_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {583, 0, 0, nullptr, 0});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    no_units = new QCheckBox(text_of(273), this);
    no_units->setProperty("dlg_item_id", 3068);
    // As wide as its text, 5 dialog units and twice the check glyph (10
    // dialog units each where the style gives none).
    int glyph = no_units->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, no_units);
    if (glyph <= 0) glyph = ::dialog_units_to_pixels_x(this, 10);
    no_units->setFixedWidth(no_units->fontMetrics().horizontalAdvance(no_units->text()) +
                            ::dialog_units_to_pixels_x(this, 5) + 2 * glyph);
    row->addWidget(no_units);
    row->addStretch(1);
    // The whole width of the host, 18 dialog units high.
    setFixedHeight(::dialog_units_to_pixels_y(this, 18));
    keep_panel_fitted_to_host(*this, 12);
    connect(no_units, &QCheckBox::clicked, this,
            [this](bool checked) { post_to_commands_panel(this, units_switch, checked ? 1 : 0); });
}
void dali_parameters_units_switch_panel::disable_controls() { no_units->setEnabled(false); }
void dali_parameters_units_switch_panel::enable_controls() { no_units->setEnabled(true); }

save_current_to_scene_panel::save_current_to_scene_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {640, 0, 0, nullptr, 0});
    add_hidden_instance_label(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(text_of(284), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    level_only = new QRadioButton(text_of(281), box);
    level_and_colour = new QRadioButton(text_of(282), box);
    scenes = new QComboBox(box);
    store_button = new QPushButton(text_of(283), box);
    box->setProperty("dlg_item_id", 5004);
    level_only->setProperty("dlg_item_id", 5001);
    level_and_colour->setProperty("dlg_item_id", 5002);
    scenes->setProperty("dlg_item_id", 3366);
    store_button->setProperty("dlg_item_id", 5003);
    column->addWidget(level_only);
    column->addWidget(level_and_colour);
    auto* row = new QHBoxLayout;
    row->addWidget(scenes, 1);
    row->addWidget(store_button);
    column->addLayout(row);
    build_controls(save_to_scene);
    // Half the host, 68 dialog units high.
    setFixedHeight(::dialog_units_to_pixels_y(this, 68));
    keep_panel_fitted_to_host(*this, 6);
    connect(store_button, &QPushButton::clicked, this, [this] { store(); });
}

void save_current_to_scene_panel::build_controls(int)
{
    // Once, not on every layout: a resize must not turn the user's "level
    // and colour" back into "level" (nor the scene back to 0) before the
    // next "Store to scene", which would then store the wrong thing.
    if (scenes->count() != 16) {
        dali_utilities::fill_scene_combo(*scenes);
        scenes->setCurrentIndex(0);
        level_only->setChecked(true);
    }
}

void save_current_to_scene_panel::store()
{
    const int scene = scenes->currentIndex() < 0 ? -1 : scenes->currentData().toInt();
    int index = -1;
    if (level_only->isChecked()) index = 0;
    else if (level_and_colour->isChecked()) index = 1;
    if (index < 0) return;
    post_to_commands_panel(this, save_to_scene, static_cast<long>(index << 8 | (scene & 0xFF)));
}
void save_current_to_scene_panel::disable_controls() { set_all_enabled({level_only, level_and_colour, scenes, store_button}, false); }
void save_current_to_scene_panel::enable_controls() { set_all_enabled({level_only, level_and_colour, scenes, store_button}, true); }

// ---- value rows ----

generic_dali_commands_slider_panel::generic_dali_commands_slider_panel(CommonDeviceMainPage* page, QWidget* parent,
                                                                       int id)
    : default_panel(page, parent), panel_id(id)
{
    apply_dialog_template(this, {632, 0, 0, nullptr, 0});
    const slider_panel_descriptor& row_of = descriptor_of(id);
    // The row's width is shared by weight (caption 5, slider 13, edit 3,
    // Set 4; the unit and the swatch at their own size): the layout's
    // stretch factors keep the shares when the host resizes the panel.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    caption = new QLabel(this);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider = new CMySliderControl(Qt::Horizontal, this);
    edit = new QLineEdit(this);
    unit = new QLabel(QStringLiteral("%"), this);
    set_button = new QPushButton(text_of(257), this);
    caption->setProperty("dlg_item_id", 3330);
    slider->setProperty("dlg_item_id", 3331);
    edit->setProperty("dlg_item_id", 3332);
    unit->setProperty("dlg_item_id", 3333);
    set_button->setProperty("dlg_item_id", 5011);
    edit->setCompleter(new QCompleter(new QStringListModel(edit), edit));
    // A colour's text is read whole: room for every channel at full.
    if (row_of.kind == slider_value_kind::rgb_colour || row_of.kind == slider_value_kind::colour_holder) {
        const QString widest = row_of.kind == slider_value_kind::rgb_colour ? QStringLiteral("255,255,255")
                                                                            : QStringLiteral("255,255,255,255");
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(widest) + 12);
    }
    if (is_colour_holder(id)) {
        const int side = edit->sizeHint().height();
        mode_button = new adv_picture_ctrl(this);
        mode_button->setObjectName(QStringLiteral("colour_mode"));
        mode_button->control_id = mode_button_id;
        mode_button->setProperty("dlg_item_id", mode_button_id);
        mode_button->setFixedSize(side, side);
        mode_button->setCursor(Qt::PointingHandCursor);
        for (int picture : mode_pictures) {
            shared_picture drawn;
            draw_builtin_picture(drawn, picture, false, QSize(side, side));
            mode_button->add_item(drawn, item_fit | item_middle | item_centre, QRect());
        }
        swatch = create_colour_swatch();
        unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(caption, 5);
        row->addWidget(mode_button);
        row->addWidget(unit, 3);
        row->addWidget(edit, 4);
        row->addWidget(swatch);
        row->addStretch(13);
        slider->hide();
        set_button->hide();
        connect(mode_button, &adv_picture_ctrl::command, this, [this] { O_colour_mode_click(); });
    } else {
        row->addWidget(caption, 5);
        row->addWidget(slider, 13);
        row->addWidget(edit, 3);
        row->addWidget(unit);
        if (row_of.kind == slider_value_kind::rgb_colour) {
            swatch = create_colour_swatch();
            swatch->setCursor(Qt::PointingHandCursor);
            row->addWidget(swatch);
        }
        row->addWidget(set_button, 4);
    }
    connect(slider, &QSlider::valueChanged, this, [this] {
        if (!refreshing_) O_slider_scroll();
    });
    connect(edit, &QLineEdit::textEdited, this, [this] { O_value_edit_update(); });
    connect(edit, &QLineEdit::editingFinished, this, [this] { O_value_edit_leave(); });
    connect(set_button, &QPushButton::clicked, this, [this] { O_set_click(); });
    if (swatch) connect(swatch, &adv_picture_ctrl::command, this, [this] { O_colour_pick_click(); });
    build_controls(id);
    // The whole width of the host, the caption's height and 2 dialog units
    // high.
    setFixedHeight(caption->sizeHint().height() + ::dialog_units_to_pixels_y(this, 2));
    keep_panel_fitted_to_host(*this, 12);
}

adv_picture_ctrl* generic_dali_commands_slider_panel::create_colour_swatch()
{
    // A square of the edit's height right of the edit.
    const int side = edit->sizeHint().height();
    auto* s = new adv_picture_ctrl(this);
    s->setObjectName(QStringLiteral("colour_swatch"));
    s->control_id = swatch_id;
    s->setProperty("dlg_item_id", swatch_id);
    s->setFixedSize(side, side);
    s->set_font_size(std::max(8, side / 2), 700);
    return s;
}

void generic_dali_commands_slider_panel::set_edit_text(const std::wstring& text)
{
    // Set as the program's text, not as typing.
    edit->setText(QString::fromStdWString(text));
}

void generic_dali_commands_slider_panel::show_swatch(std::optional<uint32_t> colour, const QString& text)
{
    if (!swatch) return;
    swatch_colour = colour ? std::optional<uint32_t>(*colour & 0xFFFFFF) : std::nullopt;
    // A filled square three quarters of the control's height, opaque.
    const int side = swatch->height();
    const int fill = std::max(1, side * 3 / 4);
    const QRect place((swatch->width() - fill) / 2, (side - fill) / 2, fill, fill);
    if (swatch_colour) {
        const auto [r, g, b] = bytes_of(*swatch_colour);
        QImage square = make_argb_bitmap(fill, fill, 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
        shared_picture picture;
        picture.image = share_image(std::move(square));
        picture.key.add_value(*swatch_colour);
        if (swatch->item_count() == 0) swatch->add_item(picture, item_stretch | item_visible, place);
        else swatch->replace_item(0, picture, place, item_stretch | item_visible);
    } else if (swatch->item_count() > 0) {
        swatch->set_item_visible(0, false);
    }
    swatch->text_items.clear();
    if (!text.isEmpty()) swatch->add_text_item(text.toStdWString(), swatch->rect(), Qt::AlignCenter);
    swatch->update();
}

void generic_dali_commands_slider_panel::build_controls(int)
{
    const slider_panel_descriptor& row = descriptor_of(panel_id);
    caption->setText(text_of(row.caption_text));
    auto* model = static_cast<QStringListModel*>(edit->completer()->model());
    QStringList entries;
    for (const std::wstring& t : completion_texts(row, show_units)) entries.push_back(QString::fromStdWString(t));
    model->setStringList(entries);
    if (row.kind == slider_value_kind::colour_holder) {
        unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        set_button->hide();
        if (colour_mode == 2) rgbw_text = edit->text().toStdWString();
        show_colour_mode();
        return;
    }
    unit->setText(show_units ? text_of(row.unit_text) : QString());
    // The tracks: warm to cool, the hue bar, dark to white.
    if (!slider->channel_picture().has_image()) {
        if (row.kind == slider_value_kind::colour_temperature) slider->set_thumb_picture(tc_track_picture);
        else if (row.kind == slider_value_kind::rgb_colour) slider->set_thumb_bitmap(picture_registry::make_hue_bar_bitmap());
        else if (row.kind == slider_value_kind::white_level) slider->set_thumb_picture(white_track_picture);
    }
    if (row.kind == slider_value_kind::rgb_colour) unit->hide();
    refreshing_ = true;
    slider->setRange(row.minimum, row.maximum);
    slider->setValue(row.initial_position);
    refreshing_ = false;
    refresh_value_text();
}

void generic_dali_commands_slider_panel::refresh_value_text()
{
    const slider_panel_descriptor& row = descriptor_of(panel_id);
    const int p = slider->value();
    switch (row.kind) {
    case slider_value_kind::colour_temperature: set_edit_text(format_tc_text(position_to_mirek(p, show_units), show_units)); break;
    case slider_value_kind::rgb_colour:
        if (hue_follows_slider) {
            const COLORREF c = picture_registry::hue_colour_at(p);
            set_edit_text(tree_util::format_rgb_text(bytes_of(c).data()));
            show_swatch(c);
        }
        break;
    case slider_value_kind::colour_holder: break;
    default: set_edit_text(format_value_text(row, p, show_units)); break;
    }
}

void generic_dali_commands_slider_panel::O_slider_scroll()
{
    hue_follows_slider = true;
    refresh_value_text();
}

void generic_dali_commands_slider_panel::O_value_edit_update()
{
    const slider_panel_descriptor& row = descriptor_of(panel_id);
    const std::optional<int64_t> v = parse_value_text(row, edit->text().toStdWString(), show_units);
    refreshing_ = true;
    switch (row.kind) {
    case slider_value_kind::level:
    case slider_value_kind::white_level: slider->setValue(v ? static_cast<int>(*v) : row.maximum); break;
    case slider_value_kind::colour_temperature:
        if (v) slider->setValue(mirek_to_position(static_cast<int>(*v), show_units));
        break;
    case slider_value_kind::fade_time:
    case slider_value_kind::fade_rate:
        if (v) slider->setValue(static_cast<int>(*v));
        break;
    case slider_value_kind::rgb_colour:
        if (v) show_swatch(static_cast<uint32_t>(*v & 0xFFFFFF));
        break;
    case slider_value_kind::colour_holder:
        if (colour_mode == 2 && v) show_swatch(static_cast<uint32_t>(*v & 0xFFFFFF));
        break;
    }
    refreshing_ = false;
}

void generic_dali_commands_slider_panel::O_value_edit_leave()
{
    const slider_panel_descriptor& row = descriptor_of(panel_id);
    if (row.kind != slider_value_kind::level && row.kind != slider_value_kind::colour_temperature) return;
    const std::optional<int64_t> v = parse_value_text(row, edit->text().toStdWString(), show_units);
    if (!v) {
        refreshing_ = true;
        slider->setValue(row.kind == slider_value_kind::level ? row.maximum : row.initial_position);
        refreshing_ = false;
        refresh_value_text();
        return;
    }
    const std::wstring canonical = format_value_text(row, static_cast<int>(*v), show_units);
    if (edit->text().toStdWString() != canonical) set_edit_text(canonical);
}

void generic_dali_commands_slider_panel::O_set_click()
{
    long value = slider->value();
    if (panel_id == tc_colour) value = position_to_mirek(slider->value(), show_units);
    if (panel_id == rgb_colour) {
        uint8_t r = 0, g = 0, b = 0;
        // A text that is no colour sends nothing: the slider's position is no
        // colour either, and zeros would switch the gear's channels off.
        if (!tree_util::parse_rgb_text(edit->text().toStdWString(), r, g, b)) return;
        value = static_cast<long>(uint32_t{r} << 16 | uint32_t{g} << 8 | b);
    }
    post_to_commands_panel(this, panel_id, value);
}

void generic_dali_commands_slider_panel::O_units_changed(bool no_units)
{
    const int p = slider->value();
    const bool old_units = show_units;
    if (is_colour_holder(panel_id) && colour_mode == 1) remember_tc_text();
    show_units = !no_units;
    build_controls(panel_id);
    if (is_colour_holder(panel_id)) return;
    refreshing_ = true;
    // Without units the position is mirek; with units the logarithmic one.
    if (panel_id == tc_colour) {
        slider->setValue(mirek_to_position(position_to_mirek(p, old_units), show_units));
    } else {
        slider->setValue(p);
    }
    refreshing_ = false;
    refresh_value_text();
}

void generic_dali_commands_slider_panel::O_colour_mode_click()
{
    if (colour_mode == 2) rgbw_text = edit->text().toStdWString();
    else if (colour_mode == 1) remember_tc_text();
    colour_mode = static_cast<uint8_t>((colour_mode + 1) % 3);
    show_colour_mode();
}

void generic_dali_commands_slider_panel::O_colour_pick_click()
{
    const slider_panel_descriptor& row = descriptor_of(panel_id);
    const std::wstring text = edit->text().toStdWString();
    if (row.kind == slider_value_kind::rgb_colour) {
        uint8_t r = 0, g = 0, b = 0;
        // A text that is no colour gives the picker no colour to start from
        // (not black or the channels read before the fault); MASK reads as
        // white, as the swatch shows it.
        const bool readable = tree_util::parse_rgb_text(text, r, g, b);
        const std::optional<uint32_t> picked =
            run_rgb_picker(!readable ? -1 : static_cast<int>(tree_util::pack_rgb(r, g, b)));
        if (!picked) return;
        set_edit_text(tree_util::format_rgb_text(bytes_of(*picked).data()));
        show_swatch(*picked);
        hue_follows_slider = false;
        return;
    }
    // A holder's swatch stands for its RGBW colour; in colour-temperature
    // mode it shows no colour and picking one would spoil the Tc text.
    if (row.kind != slider_value_kind::colour_holder || colour_mode != 2) return;
    uint8_t r = 0, g = 0, b = 0, w = 0;
    const bool readable = tree_util::parse_rgbw_text(text, r, g, b, w);
    if (!readable) r = g = b = w = 0;  // no white channel to keep
    const std::optional<uint32_t> picked =
        run_rgb_picker(!readable ? -1 : static_cast<int>(tree_util::pack_rgb(r, g, b)));
    if (!picked) return;
    const auto rgb = bytes_of(*picked);
    const uint8_t rgbw[4] = {rgb[0], rgb[1], rgb[2], w};
    set_edit_text(tree_util::format_rgbw_text(rgbw));
    show_swatch(*picked);
}

// The colour-temperature text is kept in the units it was written in. When
// the user changed it, the text of the other units is dropped, so that it is
// converted from this one when shown, not taken from an older entry; a text
// left as shown keeps the other, so that switching the units back and forth
// gives back what was typed.
void generic_dali_commands_slider_panel::remember_tc_text()
{
    const std::wstring text = edit->text().toStdWString();
    (show_units ? kelvin_text : mirek_text) = text;
    if (text != shown_tc_text_) (show_units ? mirek_text : kelvin_text).clear();
}

std::optional<uint32_t> generic_dali_commands_slider_panel::run_rgb_picker(int start_colour)
{
    RGBColourPicker picker(this, false);
    picker.set_colour(start_colour);
    if (picker.exec() != QDialog::Accepted || picker.current_colour() < 0) return std::nullopt;
    return static_cast<uint32_t>(picker.current_colour()) & 0xFFFFFF;
}

void generic_dali_commands_slider_panel::show_colour_mode()
{
    if (!mode_button) return;
    mode_button->show_exclusive(colour_mode % 3);
    static const char* mode_names[] = {"Aus", "Tc", "RGBW"};
    mode_button->setToolTip(QString::fromLatin1(mode_names[colour_mode % 3]));
    const bool on = colour_mode != 0;
    unit->setVisible(on);
    edit->setVisible(on);
    swatch->setVisible(on);
    if (colour_mode == 0) {
        rgbw_text = edit->text().toStdWString();
    } else if (colour_mode == 1) {
        swatch->setCursor(Qt::ArrowCursor);
        if (show_units) {
            unit->setText(QStringLiteral("Tc:"));
            std::wstring text = kelvin_text;
            if (text.empty()) {
                // The mirek text read as the holder reads it when it sends.
                const uint32_t m = colour_holder_value(1, mirek_text, false);
                text = m != 0xFFFFFFFF && m > 0 ? format_tc_text(static_cast<int>(m), true) : L"3703";
            }
            shown_tc_text_ = text;
            set_edit_text(text);
            show_swatch(std::nullopt, QStringLiteral("K"));
        } else {
            unit->setText(QStringLiteral("Tc(Mired):"));
            std::wstring text = mirek_text;
            if (text.empty()) {
                // The Kelvin text read as the holder reads it when it sends:
                // a whole number, its mirek rounded to nearest.
                const uint32_t m = colour_holder_value(1, kelvin_text, true);
                text = m != 0xFFFFFFFF && m > 0 ? std::to_wstring(m) : L"270";
            }
            shown_tc_text_ = text;
            set_edit_text(text);
            show_swatch(std::nullopt);
        }
    } else if (colour_mode == 2) {
        swatch->setCursor(Qt::PointingHandCursor);
        unit->setText(QStringLiteral("RGBW:"));
        set_edit_text(rgbw_text.empty() ? L"255,255,255,255" : rgbw_text);
        uint8_t r = 0, g = 0, b = 0, w = 0;
        // A text that cannot be read shows opaque black, not MASK white.
        const bool readable = tree_util::parse_rgbw_text(edit->text().toStdWString(), r, g, b, w);
        show_swatch(readable ? tree_util::pack_rgb(r, g, b) : 0u);
    }
}

uint32_t generic_dali_commands_slider_panel::get_colour_value() const
{
    return colour_holder_value(colour_mode, edit->text().toStdWString(), show_units);
}

void generic_dali_commands_slider_panel::disable_controls()
{
    set_all_enabled({caption, slider, edit, unit, set_button, swatch}, false);
}
void generic_dali_commands_slider_panel::enable_controls()
{
    set_all_enabled({caption, slider, edit, unit, set_button, swatch}, true);
}

bool generic_dali_commands_slider_panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + units_message)) {
        const auto* notice = static_cast<page_notice*>(e);
        if (notice->wparam == units_wparam) O_units_changed(notice->lparam != 0);
        return true;
    }
    return default_panel::event(e);
}

// ---- one-button panel ----

gen_button_panel::gen_button_panel(CommonDeviceMainPage* page, QWidget* parent, int caption_id, unsigned action)
    : default_panel(page, parent), caption_id(caption_id), action(action)
{
    apply_dialog_template(this, {541, 0, 0, nullptr, 0});
    auto* row = new QHBoxLayout(this);
    const int side = ::dialog_units_to_pixels_x(this, 2);
    row->setContentsMargins(side, 0, side, 0);
    button = new QPushButton(this);
    button->setProperty("dlg_item_id", 3050);
    row->addWidget(button);
    OnInitDialog();
    on_click = [this] {
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (dynamic_cast<base_modular_device_panel*>(p)) {
                QCoreApplication::postEvent(p, new page_notice(action_message, static_cast<intptr_t>(this->action), 0));
                return;
            }
    };
    connect(button, &QPushButton::clicked, this, [this] {
        if (on_click) on_click();
    });
}
void gen_button_panel::OnInitDialog()
{
    // A third of the host, the button stretched over the panel.
    keep_panel_fitted_to_host(*this, 4);
    if (caption_id > 0) {
        const wchar_t* fallback = caption_id == 1354   ? L"Operating Mode"
                                  : caption_id == 1551 ? L"Kalibration…"
                                  : caption_id == 1555 ? L"DT5-Einstellungen zurücksetzen"
                                                       : L"";
        button->setText(QString::fromStdWString(page_text(caption_id, fallback)));
    }
}

void gen_button_panel::disable_controls() { button->setEnabled(false); }
void gen_button_panel::enable_controls() { button->setEnabled(true); }

namespace {

// The slider panels 195 (actual level) .. 206 (system failure colour), each
// a variant of the one slider panel registered under its own id.
template <int... Offsets>
void register_slider_panels(std::integer_sequence<int, Offsets...>)
{
    (panel_variant<generic_dali_commands_slider_panel, static_cast<unsigned>(actual_level + Offsets),
                   actual_level + Offsets>::register_factory(),
     ...);
}

}  // namespace

void install_generic_command_panels()
{
    panel_variant<generic_dali_commands_panel, 194>::register_factory();
    register_slider_panels(std::make_integer_sequence<int, system_failure_colour - actual_level + 1>{});
    for (int id = first_button; id <= last_button; ++id)
        register_panel_factory(static_cast<unsigned>(id), [id](base_modular_device_panel* m) -> DeviceSubpageInterface* {
            if (!m) return nullptr;
            auto* panel = new generic_dali_commands_button_panel(m->parent_page, m, id);
            panel->registry_id = static_cast<unsigned>(id);
            return panel;
        });
    panel_variant<generic_dali_scene_recall_panel, scene_recall>::register_factory();
    panel_variant<dali_parameters_units_switch_panel, units_switch>::register_factory();
    panel_variant<save_current_to_scene_panel, save_to_scene>::register_factory();
    panel_variant<gen_button_panel, 89, 1354, 1u>::register_factory();
    panel_variant<gen_button_panel, 90, 1551, 2u>::register_factory();
    panel_variant<gen_button_panel, 95, 1555, 1u>::register_factory();
}
