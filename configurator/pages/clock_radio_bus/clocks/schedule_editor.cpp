#include "configurator/pages/clock_radio_bus/clocks/schedule_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <bit>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/clock_radio_bus/clocks/macro_store.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/model/memory_bank.h"

namespace sc = schedule_cell;

namespace {

QString text_of(int id, const wchar_t* fallback) { return QString::fromStdWString(page_text(id, fallback)); }

std::vector<QString> numbers(int first, int count)
{
    std::vector<QString> out;
    for (int i = 0; i < count; ++i) out.push_back(QString::number(first + i));
    return out;
}

int lowest_bit(uint64_t mask, int limit)
{
    if (mask == 0) return 0;
    const int bit = std::countr_zero(mask);
    return bit > limit ? 0 : bit;
}

void select_data(QComboBox* combo, int data) { combo->setCurrentIndex(combo->findData(data)); }

constexpr int user_command_kind = 25;

// Holds the dialog's controls: the change notices of the command and the
// destination rows end here (the dialog reacts to a command change) instead
// of climbing to the page, which changes only when OK stores the entry.
class editor_notice_sink : public panel_base {
public:
    editor_notice_sink(QWidget* parent, std::function<void(intptr_t)> on_change)
        : panel_base(nullptr, parent), on_change_(std::move(on_change))
    {
    }

protected:
    void on_child_modified(intptr_t wparam, intptr_t) override { on_change_(wparam); }

private:
    std::function<void(intptr_t)> on_change_;
};

}  // namespace

// A mask pane in a borderless popup that its picture opens beside itself.
mask_popup::mask_popup(QWidget* owner, mask_pane* pane, int template_id)
    : base_popup_dialog(owner, template_id), pane_(pane), model_(pane->bits())
{
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    group->setProperty("dlg_item_id", 1602);
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    pane->setParent(group);
    layout->addWidget(pane);
    all_ = new QCheckBox(QStringLiteral("Alles/Nichts markieren"), group);
    all_->setObjectName("select_all");
    all_->setTristate(true);
    layout->addWidget(all_);
    // The box steps by the rule above, not by its own cycle.
    connect(all_, &QCheckBox::clicked, this, [this] { all_clicked(); });
    // Each click of a box tells the owner, with the popup's template id, so
    // that it takes the new choice; a choice set by the owner is not told.
    for (int bit = 0; bit < pane->bits(); ++bit)
        connect(pane->box(bit), &QCheckBox::clicked, this, [this] { notify(this->template_id(), 0); });
    show_mask_state();
}

void mask_popup::show_mask_state()
{
    shown_ = model_.state_of(static_cast<uint32_t>(pane_->mask()));
    all_->setCheckState(shown_ == toggle_state::checked         ? Qt::Checked
                        : shown_ == toggle_state::indeterminate ? Qt::PartiallyChecked
                                                                : Qt::Unchecked);
}

void mask_popup::all_clicked()
{
    const mask_toggle_model::outcome o = model_.click(static_cast<uint32_t>(pane_->mask()), shown_);
    pane_->set_mask(o.boxes);
    shown_ = o.toggle;
    all_->setCheckState(shown_ == toggle_state::checked         ? Qt::Checked
                        : shown_ == toggle_state::indeterminate ? Qt::PartiallyChecked
                                                                : Qt::Unchecked);
    notify(template_id(), 0);
}

mask_popup_link::mask_popup_link(QWidget* owner, base_popup_dialog* popup) : owner_(owner), popup_(popup) {}
QWidget* mask_popup_link::window() { return popup_; }
void mask_popup_link::show_next_to(QWidget*, const QRect& anchor)
{
    if (popup_) popup_->show_near(owner_, anchor);
}
std::pair<std::wstring, std::wstring> mask_popup_link::hint_texts() { return {}; }

std::wstring format_inputs_summary_text(uint8_t inputs)
{
    if ((inputs & 0x0F) == 0) return tree_builtin_text(33);
    if ((inputs & 0x0F) == 0x0F) return tree_builtin_text(36);
    std::wstring text;
    for (int i = 0; i < 4; ++i)
        if ((inputs >> i) & 1) text += (text.empty() ? L"T" : L", T") + std::to_wstring(i + 1);
    return text;
}

std::wstring format_scenes_summary_text(uint16_t scenes)
{
    if (scenes == 0) return tree_builtin_text(33);
    if (scenes == 0xFFFF) return tree_builtin_text(36);
    std::wstring text;
    for (int n = 0; n < 16; ++n)
        if ((scenes >> n) & 1) text += (text.empty() ? L"S" : L", S") + std::to_wstring(n);
    return text;
}

mask_pane::mask_pane(const QString& title, const std::vector<QString>& labels, int columns, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(title, this);
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setSpacing(2);
    for (size_t i = 0; i < labels.size(); ++i) {
        auto* box = new QCheckBox(labels[i], group);
        grid->addWidget(box, int(i) / columns, int(i) % columns);
        boxes_.push_back(box);
    }
}

void mask_pane::set_mask(uint64_t mask)
{
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked((mask >> i) & 1);
}

uint64_t mask_pane::mask() const
{
    uint64_t m = 0;
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->isChecked()) m |= uint64_t{1} << i;
    return m;
}

namespace {
std::vector<QString> day_names()
{
    std::vector<QString> out;
    for (unsigned d = 0; d < 7; ++d) out.push_back(QString::fromStdWString(tree_builtin_text(19 + d)));
    return out;
}
}  // namespace

Month_selectionPane::Month_selectionPane(QWidget* parent) : mask_pane(QStringLiteral("Monat"), numbers(1, 12), 6, parent) {}
WeekDay_selectionPane::WeekDay_selectionPane(QWidget* parent)
    : mask_pane(QStringLiteral("Wochentage"), day_names(), 7, parent)
{
}
MonthDay_selectionPane::MonthDay_selectionPane(QWidget* parent)
    : mask_pane(QStringLiteral("Tag"), numbers(1, 31), 8, parent)
{
}
hour_selectionPane::hour_selectionPane(QWidget* parent) : mask_pane(QStringLiteral("Stunde"), numbers(0, 24), 12, parent) {}
minute_selectionPane::minute_selectionPane(QWidget* parent)
    : mask_pane(QStringLiteral("Minute"), numbers(0, 60), 12, parent)
{
}
Scenes_selectionPane::Scenes_selectionPane(const QString& title, int columns, QWidget* parent)
    : mask_pane(title, numbers(0, 16), columns, parent)
{
}

schedule_edit_dialog::schedule_edit_dialog(const clock_traits& traits, std::shared_ptr<CDALIDevice> device,
                                           BaseDeviceSettings* settings, uint8_t bank, QWidget* parent)
    : QDialog(parent), traits_(traits), device_(std::move(device)), settings_(settings), bank_(bank)
{
    OnInitDialog();
}

bool schedule_edit_dialog::OnInitDialog()
{
    setWindowTitle(QStringLiteral("Schaltuhr Eintrag bearbeiten"));
    // The sequencer's dialog template: 420 x 377 dialog units; the time
    // switch's template leaves the size to the layout.
    apply_dialog_template(this, traits_.sequencer ? dialog_template{637, 420, 377} : dialog_template{615, 0, 0});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    build_controls();
    loaded_ = load_entry();
    enable_theme_dialog_texture_when_themed(tabs_, theme_texture::enable_tab);
    tabs_->setCurrentIndex(0);
    show_time_controls();
    return true;
}

schedule_edit_dialog::~schedule_edit_dialog() = default;

void schedule_edit_dialog::build_controls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new editor_notice_sink(this, [this](intptr_t from) {
        if (from == DALICommandSelectionPanel::dialog_id) on_command_changed();
    });
    outer->addWidget(content);
    auto* layout = new QVBoxLayout(content);
    enabled_ = new QCheckBox(QStringLiteral("Aktiviere Schaltuhr Eintrag"), content);
    enabled_->setProperty("dlg_item_id", 3057);
    layout->addWidget(enabled_);

    tabs_ = new QTabWidget(content);
    tabs_->setProperty("dlg_item_id", 1909);
    // The sequencer's external control sits beside the two tabs.
    auto* tab_row = new QHBoxLayout;
    tab_row->addWidget(tabs_, 3);
    layout->addLayout(tab_row);

    // Tab 0: the dates.
    auto* dates = new QWidget(tabs_);
    auto* date_layout = new QGridLayout(dates);
    months_ = new Month_selectionPane(dates);
    weekdays_ = new WeekDay_selectionPane(dates);
    days_ = new MonthDay_selectionPane(dates);
    date_layout->addWidget(months_, 0, 0);
    date_layout->addWidget(weekdays_, 0, 1);
    date_layout->addWidget(days_, 1, 0, 1, 2);
    tabs_->addTab(dates, text_of(1733, L"Datumsauswahl"));

    // Tab 1: the time.
    auto* times = new QWidget(tabs_);
    auto* time_layout = new QVBoxLayout(times);
    auto* kind_row = new QHBoxLayout;
    auto* kind_label = new QLabel(QStringLiteral("Zeit-typ:"), times);
    kind_label->setProperty("dlg_item_id", 3054);
    kind_row->addWidget(kind_label);
    time_kind_ = new QComboBox(times);
    time_kind_->setProperty("dlg_item_id", 1671);
    const std::pair<int, const wchar_t*> kinds[] = {{1050, L"Uhrzeit"},
                                                    {1051, L"Vor Sonnenaufgang"},
                                                    {1052, L"Nach Sonnenaufgang"},
                                                    {1053, L"Vor Sonnenuntergang"},
                                                    {1054, L"Nach Sonnenuntergang"}};
    const int kind_data[] = {0, 2, 1, 4, 3};
    for (size_t i = 0; i < 5; ++i) time_kind_->addItem(text_of(kinds[i].first, kinds[i].second), kind_data[i]);
    kind_row->addWidget(time_kind_, 1);
    time_layout->addLayout(kind_row);
    hours_ = new hour_selectionPane(times);
    minutes_ = new minute_selectionPane(times);
    time_layout->addWidget(hours_);
    time_layout->addWidget(minutes_);
    offset_row_ = new QWidget(times);
    auto* offset_layout = new QHBoxLayout(offset_row_);
    offset_hours_ = new QComboBox(offset_row_);
    offset_minutes_ = new QComboBox(offset_row_);
    offset_hours_->setProperty("dlg_item_id", 1672);
    offset_minutes_->setProperty("dlg_item_id", 1673);
    for (const number_choice& h : make_hour_choices()) offset_hours_->addItem(QString::fromStdWString(h.text), h.value);
    for (const number_choice& m : make_minute_choices())
        offset_minutes_->addItem(QString::fromStdWString(m.text), m.value);
    offset_layout->addWidget(offset_hours_);
    offset_layout->addWidget(offset_minutes_);
    time_layout->addWidget(offset_row_);
    time_layout->addStretch(1);
    tabs_->addTab(times, text_of(1732, L"Zeitauswahl"));
    connect(time_kind_, &QComboBox::currentIndexChanged, this, [this] { show_time_controls(); });

    // The external control: the time switch's third tab; the sequencer's
    // group box beside the tabs.
    const std::wstring external_text = text_of(1818, L"Der Eintrag kann über Szenenbefehle an die ausgewählte "
                                                     L"Steueradresse je nach Auswahl aktiviert bzw. deaktiviert werden.")
                                           .toStdWString();
    QWidget* external = nullptr;
    if (traits_.sequencer) {
        external_box_ = new QGroupBox(QStringLiteral("external control"), content);
        external_box_->setObjectName("external_control");
        external_box_->setProperty("dlg_item_id", 1602);
        external = external_box_;
        tab_row->addWidget(external_box_, 2);
    } else {
        external = new QWidget(tabs_);
    }
    auto* external_layout = new QVBoxLayout(external);
    if (!traits_.sequencer) {
        // The tab's information picture at its top right.
        external_hint_ = new enh_text_hint_pic(external_text, page_text(1820, L"/s26/bExterne Steuerung////"), 21,
                                               1.618034f, external);
        external_hint_->setObjectName("external_control_hint");
        external_hint_->setProperty("dlg_item_id", 3312);
        show_information_icon(*external_hint_);
        external_layout->addWidget(external_hint_, 0, Qt::AlignTop | Qt::AlignRight);
    }
    auto* control_group = new QGroupBox(text_of(1817, L"Steueradresse"), external);
    auto* control_layout = new QVBoxLayout(control_group);
    control_ = new dali_generic_prim_sec_panel(control_group);
    control_->create_rows(1, destination_choices(destination_list_id::rtc_schedule), 300, 0, 0, device_);
    control_layout->addWidget(control_);
    if (!traits_.sequencer) external_layout->addWidget(control_group);
    if (!traits_.sequencer) {
        enable_scenes_ = new Scenes_selectionPane(text_of(1707, L"aktivieren mit Szenen"), 8, external);
        disable_scenes_ = new Scenes_selectionPane(text_of(1708, L"deaktivieren mit Szenen"), 8, external);
        external_layout->addWidget(enable_scenes_);
        external_layout->addWidget(disable_scenes_);
    } else {
        // The sequencer's inputs and scenes: a caption, the summary of what
        // is chosen, and a picture that opens the boxes as a popup.
        auto* grid = new QGridLayout;
        // Each row's caption, summary text and picture with their dialog ids.
        const auto add_row = [&](int row, const QString& caption, const char* name, std::array<int, 3> ids,
                                 base_popup_dialog* popup, popup_summary& summary) {
            auto* caption_label = new QLabel(caption, external);
            caption_label->setProperty("dlg_item_id", ids[0]);
            grid->addWidget(caption_label, row, 0);
            summary.text = new QLabel(external);
            summary.text->setProperty("dlg_item_id", ids[1]);
            summary.text->setObjectName(QString::fromLatin1(name) + QStringLiteral("_text"));
            grid->addWidget(summary.text, row, 1);
            summary.popup = popup;
            summary.picture = new click_hint_pic(external);
            summary.picture->setObjectName(QString::fromLatin1(name) + QStringLiteral("_picture"));
            summary.picture->setProperty("dlg_item_id", ids[2]);
            // The popup opens from the picture as the hint layout 0 places
            // it, at the scale 0.82.
            summary.picture->set_hint_layout(0, 0.82);
            summary.picture->setFixedSize(18, 18);
            summary.picture->setCursor(Qt::PointingHandCursor);
            summary.picture->set_popup_dialog(std::make_shared<mask_popup_link>(this, summary.popup));
            grid->addWidget(summary.picture, row, 2);
        };
        std::vector<QString> input_names;
        for (int i = 1; i <= 4; ++i) input_names.push_back(QStringLiteral("Eingang T%1").arg(i));
        inputs_ = new mask_pane(QString(), input_names, 1, nullptr);
        inputs_popup_ = new inputs_selection_popup(this, inputs_);
        // The scenes popups (tags 0 and 1) tell each change with the popup
        // notice (441, tag), which event() takes into the entry's masks.
        activation_scenes_popup_ = new scenes_selection_popup(this, 0);
        deactivation_scenes_popup_ = new scenes_selection_popup(this, 1);
        add_row(0, QStringLiteral("start/stop entry with device input:"), "inputs", {3055, 3371, 3313}, inputs_popup_,
                inputs_summary_);
        // The inputs popup's boxes 3374..3377 and its select-all box.
        for (int bit = 0; bit < inputs_->bits(); ++bit) inputs_->box(bit)->setProperty("dlg_item_id", 3374 + bit);
        inputs_popup_->all_box()->setProperty("dlg_item_id", 2052);
        // The control address beside the inputs.
        grid->addWidget(control_group, 0, 3, 2, 1);
        auto* start_caption = new QLabel(QStringLiteral("start entry with scene:"), external);
        start_caption->setProperty("dlg_item_id", 3056);
        start_scene_ = new QComboBox(external);
        start_scene_->setProperty("dlg_item_id", 1674);
        fill_dali_command_combo(*start_scene_, 16, 32, true);
        external_hint_ = new enh_text_hint_pic(external_text, page_text(1820, L"/s26/bExterne Steuerung////"), 21,
                                               1.618034f, external);
        external_hint_->setObjectName("external_control_hint");
        external_hint_->setProperty("dlg_item_id", 3314);
        show_information_icon(*external_hint_);
        grid->addWidget(start_caption, 1, 0);
        auto* start_row = new QHBoxLayout;
        start_row->addWidget(start_scene_, 1);
        start_row->addWidget(external_hint_, 0, Qt::AlignVCenter);
        grid->addLayout(start_row, 1, 1, 1, 2);
        add_row(2, QStringLiteral("activate entry timer with scene(s):"), "activation_scenes", {3058, 3372, 3315},
                activation_scenes_popup_, enable_summary_);
        add_row(3, QStringLiteral("deactivate entry timer with scene(s):"), "deactivation_scenes",
                {3059, 3373, 3316}, deactivation_scenes_popup_, disable_summary_);
        grid->setColumnStretch(1, 1);
        external_layout->addLayout(grid);
        update_inputs_text();
        update_activation_scenes_text();
        update_deactivation_scenes_text();
    }
    external_layout->addStretch(1);
    if (!traits_.sequencer) tabs_->addTab(external, text_of(1816, L"Externe Steuerung"));

    // Always shown: the destination and the command.
    auto* destination_group = new QGroupBox(text_of(1355, L"Wirkbereich"), content);
    auto* destination_layout = new QVBoxLayout(destination_group);
    destination_ = new dali_generic_prim_sec_panel(destination_group);
    destination_->create_rows(1, destination_choices(destination_list_id::rtc_schedule), 300, 0, 0, device_);
    destination_layout->addWidget(destination_);
    layout->addWidget(destination_group);
    command_ = new DALICommandSelectionPanel(
        traits_.sequencer ? get_rtcseq_command_options() : get_psrtc_command_options(), 0, content);
    // Only the sequencer's entries offer a fade time with their command; the
    // time switch's panel keeps the empty option set.
    if (traits_.sequencer) command_->add_options(bitset64_from_indexes({DALICommandSelectionPanel::fade_option}));
    layout->addWidget(command_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, content);
    buttons->button(QDialogButtonBox::Ok)->setProperty("dlg_item_id", 1);
    buttons->button(QDialogButtonBox::Cancel)->setProperty("dlg_item_id", 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void schedule_edit_dialog::fail(const std::wstring& message)
{
    last_error_ = message;
    app_message_box(message, MB_OK | MB_ICONERROR, 0, this);
}

bool schedule_edit_dialog::load_entry()
{
    BaseDALI2ControlDeviceSettings* s = clock_settings_of(traits_, settings_);
    if (!s) {
        // The plain box with its OK button, without an icon.
        last_error_ = L"Error!";
        app_message_box(last_error_, MB_OK, 0, this);
        return false;
    }
    // An entry bank the settings do not hold yet is a free entry: it starts
    // empty and takes the defaults below, instead of failing the dialog that
    // the list opens to add the entry. No exception: one thrown out of the
    // dialog's loading would end the program.
    const bool held = s->has_memory_bank(bank_);
    DALI2MemoryBank e(bank_);
    if (held) e = s->find_bank(bank_);
    if (schedule_in_use(e)) {
        enabled_->setChecked(schedule_enabled(e));
    } else {
        enabled_->setChecked(true);
        // A new entry starts from the defaults. The sequencer's bank held by
        // the settings takes them at once, so that it holds the default entry
        // (still free, cell 14 = 0) even when the dialog is cancelled; a bank
        // the settings do not hold gets into them (and the network file)
        // only when OK stores the entry. The time switch's bank stays as the
        // list left it.
        if (traits_.sequencer) {
            reset_schedule_to_defaults(traits_, e);
            if (held) s->get_memory_bank(bank_) = e;
        }
    }
    // The masks are read cell by cell, an absent cell as 0: a mask with one
    // cell missing keeps the bytes that are there, which OK writes back
    // (reading the whole mask as 0 would have OK write zeros over them).
    weekdays_->set_mask(e[sc::weekdays].value_or(0));
    months_->set_mask(get_entry_mask(e, sc::months, 2));
    days_->set_mask(get_entry_mask(e, sc::days, 4));
    const uint32_t hours = static_cast<uint32_t>(get_entry_mask(e, sc::hours, 4));
    const uint64_t minutes = get_entry_mask(e, sc::minutes, 8);
    hours_->set_mask(hours);
    minutes_->set_mask(minutes);
    select_data(offset_hours_, lowest_bit(hours, 23));
    select_data(offset_minutes_, lowest_bit(minutes, 59));
    uint8_t address = 0;
    get_entry_address_bytes(e, &address);
    destination_->set_row_values({address_byte_to_destination(address)});

    command_data record{254, 0, {}, command_data::no_kind};
    if (e[sc::code] && e[sc::flags]) {
        record = {e[sc::code].value(), e[sc::flags].value(), {}, command_data::no_kind};
        if (record.flags & sc::macro_flag) {
            const int kind = macro_kind_of_code(record.code, true);
            if (kind == 29 || kind == 30) {
                record.parameters = {uint8_t(record.code == 8 || record.code == 9 ? 1 : 0)};
                record.kind = kind;
                record.code = 0;
            } else {
                // Without its offset the entry owns no bytes: those at offset 0
                // belong to another entry. The sequencer's entry takes them
                // only when its space holds them all up to the end of the
                // command (a list up to its last record): a list cut short
                // would be shown, and stored again, as the whole list. The
                // command list finds the macro by its code.
                if (has_entry_macro_offset(traits_, e)) {
                    macro_store store(traits_);
                    store.load(*s);
                    const uint16_t offset = get_entry_macro_offset(traits_, e);
                    if (!traits_.sequencer || store.entry_data_complete(offset, record.code))
                        record.parameters = store.get_entry_bytes(offset, record.code);
                }
            }
        } else if ((record.flags & sc::dali_flag) && record.code == 32) {
            record.code = 255;
        }
    }
    command_->set_command(record);
    on_command_changed();
    // Only a destination the user had chosen in this dialog comes back when
    // the command list is left: a stored list entry opens with none.
    kept_destination_.reset();

    if (traits_.sequencer) {
        activation_scenes_ = static_cast<uint16_t>(get_entry_mask(e, sc::enable_scenes, 2));
        deactivation_scenes_ = static_cast<uint16_t>(get_entry_mask(e, sc::disable_scenes, 2));
        // Each popup serves its one mask: its all/none box shows that mask.
        const std::pair<scenes_selection_popup*, uint16_t> popups[] = {{activation_scenes_popup_, activation_scenes_},
                                                                        {deactivation_scenes_popup_, deactivation_scenes_}};
        for (const auto& [popup, mask] : popups) {
            popup->set_scene_checks(mask);
            popup->group->set_mask(mask);
        }
        update_activation_scenes_text();
        update_deactivation_scenes_text();
    } else {
        enable_scenes_->set_mask(get_entry_mask(e, sc::enable_scenes, 2));
        disable_scenes_->set_mask(get_entry_mask(e, sc::disable_scenes, 2));
    }
    control_->set_row_values({address_byte_to_destination(e[sc::control].value_or(0))});
    if (traits_.sequencer) {
        const uint8_t inputs = e[sc::inputs].value_or(0);
        inputs_popup_->set_inputs(inputs);
        inputs_popup_->show_mask_state();
        update_inputs_text();
        const optional_byte start = e[sc::start_scene];
        if ((inputs & 0x80) && start) {
            // A start command outside the offered scenes is shown by its name
            // and kept, so that OK does not drop it.
            const int k = start.value();
            if (start_scene_->findData(k) < 0) {
                std::wstring name;
                dali_utilities::DALI::get_command_name(k, name);
                start_scene_->addItem(name.empty() ? QString::number(k) : QString::fromStdWString(name), k);
            }
            select_data(start_scene_, k);
        } else {
            select_data(start_scene_, -1);
        }
    }
    select_data(time_kind_, e[sc::status].value_or(0) & sc::time_type_mask);
    return true;
}

// The sequencer's summaries beside their captions (the time switch has none).
void schedule_edit_dialog::update_inputs_text()
{
    if (inputs_summary_.text)
        inputs_summary_.text->setText(
            QString::fromStdWString(format_inputs_summary_text(inputs_popup_->get_inputs())));
}

void schedule_edit_dialog::update_activation_scenes_text()
{
    if (enable_summary_.text)
        enable_summary_.text->setText(
            QString::fromStdWString(format_scenes_summary_text(activation_scenes())));
}

void schedule_edit_dialog::update_deactivation_scenes_text()
{
    if (disable_summary_.text)
        disable_summary_.text->setText(
            QString::fromStdWString(format_scenes_summary_text(deactivation_scenes())));
}

int schedule_edit_dialog::time_type() const
{
    return time_kind_->currentIndex() < 0 ? -1 : time_kind_->currentData().toInt();
}

void schedule_edit_dialog::show_time_controls()
{
    const bool clock_time = time_type() == 0;
    hours_->setVisible(clock_time);
    minutes_->setVisible(clock_time);
    offset_row_->setVisible(!clock_time);
}

void schedule_edit_dialog::on_command_changed()
{
    int32_t kind = -1;
    if (command_->get_selected_macro_kind(kind) && kind == user_command_kind) {
        std::vector<destination_row_value> v;
        if (destination_->get_row_values(v) && !v.empty() && v[0].kind > 0) kept_destination_ = v[0];
        destination_->set_row_values({{0, 0}});
        destination_->disable_rows();
        return;
    }
    destination_->enable_rows();
    if (kept_destination_) {
        destination_->set_row_values({*kept_destination_});
        // Put back once: kept, it would be put back again at every later
        // change of the command (each step of the level too) and overwrite a
        // destination the user chose after it came back, so that OK would
        // send the entry to other lights.
        kept_destination_.reset();
    }
}

uint16_t schedule_edit_dialog::activation_scenes() const
{
    return enable_scenes_ ? static_cast<uint16_t>(enable_scenes_->mask()) : activation_scenes_;
}

uint16_t schedule_edit_dialog::deactivation_scenes() const
{
    return disable_scenes_ ? static_cast<uint16_t>(disable_scenes_->mask()) : deactivation_scenes_;
}

bool schedule_edit_dialog::event(QEvent* event)
{
    if (event->type() == QEvent::User + popup_message::notification) {
        // A scenes popup changed (441, tag 0 activation / 1 deactivation),
        // or the inputs popup (639).
        const auto* notice = static_cast<const page_notice*>(event);
        if (inputs_popup_ && notice->wparam == inputs_popup_->template_id()) update_inputs_text();
        if (notice->wparam == ScenesSelectionPanel::dialog_id && activation_scenes_popup_) {
            if (notice->lparam == 0) {
                activation_scenes_ = activation_scenes_popup_->scene_mask();
                update_activation_scenes_text();
            } else if (notice->lparam == 1) {
                deactivation_scenes_ = deactivation_scenes_popup_->scene_mask();
                update_deactivation_scenes_text();
            }
        }
        return true;
    }
    if (event->type() == QEvent::User + page_message::modified) {
        const auto* notice = dynamic_cast<const page_notice*>(event);
        if (notice && notice->wparam == DALICommandSelectionPanel::dialog_id) on_command_changed();
        return true;
    }
    return QDialog::event(event);
}

bool schedule_edit_dialog::store_entry()
{
    last_error_.clear();
    const int type = time_type();
    // An entry read with a time type none of the five names (5..7) opens
    // with none chosen. Stored as it stands, the entry would keep a time
    // type the device does not use and never fire: the user is asked to
    // choose one instead.
    if (type < 0) {
        fail(L"Choose a time type on the tab \u201c" + page_text(1732, L"Zeitauswahl") + L"\u201d.");
        return false;
    }
    uint32_t hour_mask = 0;
    uint64_t minute_mask = 0;
    if (type == 0) {
        hour_mask = static_cast<uint32_t>(hours_->mask());
        minute_mask = minutes_->mask();
    } else {
        if (offset_hours_->currentIndex() < 0 || offset_minutes_->currentIndex() < 0) return false;
        const int h = offset_hours_->currentData().toInt(), m = offset_minutes_->currentData().toInt();
        if (h < 0 || h > 23 || m < 0 || m > 59) return false;
        hour_mask = uint32_t{1} << h;
        minute_mask = uint64_t{1} << m;
    }
    command_data command = make_empty_command();
    if (!command_->get_command(command)) {
        fail(page_text(1123, L"Makro ist nicht konfiguriert."));
        return false;
    }
    std::vector<destination_row_value> destination, control;
    if (!destination_->get_row_values(destination) || destination.empty()) return false;
    if (!control_->get_row_values(control) || control.empty()) return false;
    // A short address that names no device is refused: the entry would
    // otherwise reach every device on the bus.
    const std::optional<uint8_t> destination_byte = destination_to_address_byte(destination[0]);
    const std::optional<uint8_t> control_byte = destination_to_address_byte(control[0]);
    if (!destination_byte || !control_byte) {
        fail(L"The short address names no device; choose a device, a group or broadcast.");
        return false;
    }
    BaseDALI2ControlDeviceSettings* s = clock_settings_of(traits_, settings_);
    if (!s) return false;

    DALI2MemoryBank e(bank_);
    if (s->has_memory_bank(bank_)) e = s->find_bank(bank_);
    if (!schedule_in_use(e) && traits_.sequencer) reset_schedule_to_defaults(traits_, e);

    std::optional<macro_store> store;
    std::map<uint8_t, uint16_t> moved;
    if (command.flags & sc::macro_flag) {
        // The scene commands "Send RGB-" / "Send RGB+" are kept in the entry
        // as their codes 8 / 9 (parameter 1) or 11 / 12 (parameter 0), with
        // no bytes in the macro storage; loading turns these codes back into
        // the command. On both clocks: the command's own code 0, stored as it
        // stands, names no macro, so the entry would lose its command and
        // come back as an unknown macro.
        if ((command.kind == 29 || command.kind == 30) && command.code == 0 && !command.parameters.empty()) {
            command.code = static_cast<uint8_t>((command.kind == 29 ? 8 : 9) + (command.parameters[0] == 0 ? 3 : 0));
            command.parameters.clear();
        }
        std::vector<uint8_t> head = split_parameter_bytes(command).second;
        const int length = command.kind >= 12000 ? 0 : macro_kind_length(command.kind);
        if (length > 0) head.resize(size_t(length), 0);
        if (length == -1 && !head.empty()) head[head.size() - 5] |= 0x80;  // the list ends with its last record
        if (length == 0) head.clear();
        store.emplace(traits_);
        store->load(*s);
        uint16_t offset = 0;
        switch (store->place(*s, bank_, head, offset, moved)) {
        case macro_store::result::placed: break;
        case macro_store::result::too_big: fail(L"Macros data is too big."); return false;
        case macro_store::result::overlapping:
            // Moving either entry's bytes would corrupt the other one; the
            // dialog stays open with the edits. The sequencer's OK then does
            // nothing beyond the store's log line; the time switch tells the
            // user in a message box.
            if (!traits_.sequencer) fail(overlapping_macros_text);
            return false;
        case macro_store::result::bank_not_found:
            // Another entry's macro bytes were never read from the device;
            // placing the new bytes could overwrite them there. Nothing is
            // stored and the dialog stays open.
            fail(L"bank not found: macro bank " + std::to_wstring(store->missing_bank) +
                 L" holds another entry's macro bytes and has not been read from the device. " + read_first_text);
            return false;
        case macro_store::result::invalid_data:
            fail(L"invalid macro data: another entry's macro bytes have not all been read from the device. " +
                 std::wstring(read_first_text));
            return false;
        }
        set_entry_macro_offset(traits_, e, offset);
    } else {
        set_entry_macro_offset(traits_, e, 0);
    }

    e.cells[sc::code] = command.code;
    e.cells[sc::flags] = command.flags;
    const uint8_t status = e[sc::status].value_or(0);
    e.cells[sc::status] = static_cast<uint8_t>((status & 0x78) | (enabled_->isChecked() ? sc::enabled_bit : 0) |
                                               (type & sc::time_type_mask) | sc::in_use_bit);
    e.cells[sc::weekdays] = static_cast<uint8_t>(weekdays_->mask());
    e.put_u16_le_at({bank_, sc::months, 2}, static_cast<uint16_t>(months_->mask()));
    e.put_u32_le_at({bank_, sc::days, 4}, static_cast<uint32_t>(days_->mask()));
    e.put_u32_le_at({bank_, sc::hours, 4}, hour_mask);
    e.put_u64_le_at(sc::minutes, static_cast<uint32_t>(minute_mask), static_cast<uint32_t>(minute_mask >> 32));
    e.cells[sc::control] = *control_byte;
    e.put_u16_le_at({bank_, sc::enable_scenes, 2}, activation_scenes());
    e.put_u16_le_at({bank_, sc::disable_scenes, 2}, deactivation_scenes());
    e.cells[sc::destination] = *destination_byte;
    if (traits_.sequencer) {
        uint8_t inputs = static_cast<uint8_t>((e[sc::inputs].value_or(0) & 0x70) | inputs_popup_->get_inputs());
        const int start = start_scene_->currentIndex() < 0 ? -1 : start_scene_->currentData().toInt();
        if (start >= 0 && start < 256) {
            inputs |= 0x80;
            e.cells[sc::start_scene] = static_cast<uint8_t>(start);
        }
        e.cells[sc::inputs] = inputs;
    }

    // Every check passed: the settings take the entry, the storage and the moves.
    if (store) {
        store->store_to(*s);
        for (const auto& [other, offset] : moved) set_entry_macro_offset(traits_, s->get_memory_bank(other), offset);
    }
    s->get_memory_bank(bank_) = e;
    return true;
}

void schedule_edit_dialog::accept()
{
    if (store_entry()) QDialog::accept();
}

void fill_dali_command_combo(QComboBox& combo, int first, int end, bool with_none)
{
    combo.clear();
    if (with_none) combo.addItem(text_of(624, L"Keiner"), -1);
    for (int n = first; n < end; ++n) {
        std::wstring name;
        if (n == 999)
            name = page_text(276, L"Lichtpegel  (DAP)");
        else
            dali_utilities::DALI::get_command_name(n, name);
        if (!name.empty()) combo.addItem(QString::fromStdWString(name), n);
    }
}
