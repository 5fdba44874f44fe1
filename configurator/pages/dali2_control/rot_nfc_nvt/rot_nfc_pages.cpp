#include "configurator/pages/dali2_control/rot_nfc_nvt/rot_nfc_pages.h"
#include "configurator/ui/dialog_template.h"

#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/ui/hint_pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

#include "configurator/adapters/control_device_adapters.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/rotary_nfc_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"

namespace rot_nfc {

namespace {

constexpr uint8_t bank3 = rotary_nfc::reset_bank, bank4 = rotary_nfc::button_bank;

DALI2_ROT_NFC_Nvt_DeviceSettings* nvt_settings(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings*>(panel.get_device_settings());
}

constexpr int on_commands[] = {999, 5, 6, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr int off_commands[] = {999, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

}  // namespace

destination decode_destination(uint8_t b)
{
    if (b & 0x80) return {0, -1};
    if (b == 127) return {1, -1};
    if (b == 126) return {2, -1};
    if (b >= 64 && b <= 79) return {3, b - 64};
    if (b < 64) return {4, b};
    return {0, -1};
}

std::optional<uint8_t> encode_destination(const destination& d)
{
    switch (d.kind) {
    case 0: return 0x80;
    case 1: return 127;
    case 2: return 126;
    case 3:
        if (d.value < 0 || d.value > 15) return std::nullopt;
        return static_cast<uint8_t>(64 + d.value);
    case 4:
        if (d.value < 0 || d.value > 63) return std::nullopt;
        return static_cast<uint8_t>(d.value);
    default: return std::nullopt;
    }
}

int scene_choice(uint16_t on, uint16_t off)
{
    if (on == 0xFFFF) return 106;
    if (on != 0) return 109;
    if (off == 0xFFFF) return 107;
    if (off == 0) return 108;
    return 109;
}

int destination_count(const CDALIDevice& device, BaseDeviceSettings* settings)
{
    const dali24_device_parameters_adapter a(settings);
    const bool three = a.is_valid() && a.has_operating_mode() && a.get_operating_mode() == 0xA5 &&
                       device_supports_feature(device, 41);
    return three ? 3 : 4;
}

// ---- 154 ----

dali2_rot_nfc_n_status_query_panel::dali2_rot_nfc_n_status_query_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

bool dali2_rot_nfc_n_status_query_panel::OnInitDialog()
{
    apply_dialog_template(this, {583, 174, 22});
    // 41 dialog units high, half the host's width.
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    keep_panel_fitted_to_host(*this, 6);
    auto* row = new QHBoxLayout(this);
    enabled = new QCheckBox(QString::fromStdWString(page_text(1943, L"Status Abfrage aktivieren")), this);
    enabled->setProperty("dlg_item_id", 3068);
    row->addWidget(enabled);
    row->addStretch(1);
    connect(enabled, &QCheckBox::clicked, this, [this] {
        loaded = true;
        notify_modified();
    });
    return true;
}

void dali2_rot_nfc_n_status_query_panel::load_from_settings(int)
{
    DALI2_ROT_NFC_Nvt_DeviceSettings* s = nvt_settings(*this);
    loaded = s && s->has_memory_bank(bank3) && s->find_bank(bank3)[28].has_value();
    enabled->setChecked(loaded && (s->find_bank(bank3)[28].value() & 1u));
}

bool dali2_rot_nfc_n_status_query_panel::store_to_settings(int)
{
    DALI2_ROT_NFC_Nvt_DeviceSettings* s = nvt_settings(*this);
    if (!s) return false;
    // Never read and never chosen: the cell stays unknown.
    if (!loaded) return true;
    memory_bank_editor<> editor(s->get_memory_bank(bank3), true);
    DALI2MemoryBank& b = editor.working();
    b[28] = static_cast<uint8_t>((b[28].value_or(0) & 0xFE) | (enabled->isChecked() ? 1 : 0));
    editor.commit();
    return true;
}

// ---- 44 ----

namespace {

// The picture opens the page's per-scene editor beside it; the editor's
// change notices go to the page.
class scene_popup_link : public hint_popup {
public:
    explicit scene_popup_link(dali2_rot_nfc_n_cmds_page* page) : page_(page) {}
    QWidget* window() override { return page_->scene_editor; }
    void show_next_to(QWidget*, const QRect& anchor) override { page_->scene_editor->show_near(page_, anchor); }
    std::pair<std::wstring, std::wstring> hint_texts() override
    {
        std::pair<std::wstring, std::wstring> texts;
        page_->scene_editor->get_header_texts(texts.first, texts.second);
        return texts;
    }

private:
    dali2_rot_nfc_n_cmds_page* page_;
};

}  // namespace

dali2_rot_nfc_nvt_dest_addr_x4_panel::dali2_rot_nfc_nvt_dest_addr_x4_panel(QWidget* parent)
    : dali_generic_prim_sec_panel(parent)
{
    group_box()->setTitle(QString::fromStdWString(page_text(1456, L"Zieladressen")));
    group_box()->setFlat(false);
}

dali2_rot_nfc_n_cmds_page::dali2_rot_nfc_n_cmds_page(CommonDeviceMainPage* page, QWidget* parent)
    : panel_base(page, parent)
{
    OnInitDialog();
}

bool dali2_rot_nfc_n_cmds_page::OnInitDialog()
{
    apply_dialog_template(this, {636, 388, 260});
    // The destinations from 5, 13 dialog units, the On and Off commands under
    // them, 4 units lower the scene interpretation row, then the knob options.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(dialog_units_to_pixels_x(this, 5), dialog_units_to_pixels_y(this, 13), 0, 0);
    column->setSpacing(0);
    // The panel spans the page's width, its group box across it.
    destinations = new dali2_rot_nfc_nvt_dest_addr_x4_panel(this);
    column->addWidget(destinations);
    // Four rows from the start; a load sets their number for the device.
    build_rows(4);
    // The tags tell the two panels' change notices apart.
    on_command = new DALICommandSelectionPanel(std::span<const int>(on_commands), on_command_tag, this);
    on_command->set_title(QStringLiteral("OnCmd"));
    on_command->add_options(bitset64_from_indexes({0}));
    off_command = new DALICommandSelectionPanel(std::span<const int>(off_commands), off_command_tag, this);
    off_command->set_title(QStringLiteral("OffCmd"));
    off_command->add_options(bitset64_from_indexes({0}));
    column->addWidget(on_command);
    column->addWidget(off_command);
    column->addSpacing(dialog_units_to_pixels_y(this, 4));
    scene_row = new QWidget(this);
    auto* row = new QHBoxLayout(scene_row);
    row->setContentsMargins(0, 0, 0, 0);
    auto* scene_caption = new QLabel(QStringLiteral("Szenen Befehl interpretieren als:"), scene_row);
    scene_caption->setProperty("dlg_item_id", 3031);
    scene_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(scene_caption);
    scenes = new QComboBox(scene_row);
    scenes->setProperty("dlg_item_id", 2985);
    const int language = settings().language_id;
    for (const int id : {106, 107, 108, 109}) scenes->addItem(QString::fromStdWString(get_localized_text(static_cast<uint16_t>(id), language)), id);
    row->addWidget(scenes);
    scene_editor = new scenes_interpret_config_dialog(this);
    scene_picture = new click_hint_pic(scene_row);
    scene_picture->setProperty("dlg_item_id", 2586);
    // A square as high as the combo, with the hand cursor.
    const int side = scenes->sizeHint().height();
    scene_picture->setFixedSize(side, side);
    scene_picture->setCursor(Qt::PointingHandCursor);
    scene_picture->set_hint_layout(scene_picture->placement, 0.82);
    scene_picture->set_popup_dialog(std::make_shared<scene_popup_link>(this));
    scene_picture->hide();
    row->addWidget(scene_picture);
    row->addStretch(1);
    column->addWidget(scene_row);
    step_up = new QCheckBox(QStringLiteral("ON AND STEP UP befehl bei rechts drehen"), this);
    full_level = new QCheckBox(QStringLiteral("DAP (100%) bei schnellem rechts drehen wenn AUS"), this);
    micro_steps = new QCheckBox(QStringLiteral("Dimmen mit Mikroschritten"), this);
    step_up->setProperty("dlg_item_id", 2052);
    full_level->setProperty("dlg_item_id", 2054);
    micro_steps->setProperty("dlg_item_id", 2053);
    // Each of the three boxes marks the page modified: a change of only one
    // of them must still be written on leaving the page. A click also makes
    // the box's value the user's, to be stored even where nothing was read.
    const std::pair<QCheckBox*, bool set_by_user::*> boxes[] = {
        {step_up, &set_by_user::step_up}, {full_level, &set_by_user::full_level}, {micro_steps, &set_by_user::micro_steps}};
    for (const auto& [b, mark] : boxes) {
        column->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this, mark] {
            user_set.*mark = true;
            notify_modified();
        });
    }
    column->addStretch(1);
    connect(scenes, QOverload<int>::of(&QComboBox::activated), this, [this] {
        user_set.scenes = true;
        show_scene_picture();
        notify_modified();
    });
    return true;
}

void dali2_rot_nfc_n_cmds_page::show_scene_picture()
{
    scene_picture->setVisible(scenes->currentIndex() >= 0 && scenes->currentData().toInt() == 109);
}

bool dali2_rot_nfc_n_cmds_page::event(QEvent* e)
{
    // The per-scene editor's change notice.
    if (e->type() == QEvent::User + 1181) {
        scene_masks_known = true;
        user_set.scenes = true;
        notify_modified();
        return true;
    }
    return panel_base::event(e);
}

void dali2_rot_nfc_n_cmds_page::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    if (wparam == DALICommandSelectionPanel::dialog_id) {
        if (lparam == on_command_tag) user_set.on_command = true;
        if (lparam == off_command_tag) user_set.off_command = true;
    }
    modified = true;
}

void dali2_rot_nfc_n_cmds_page::build_rows(int count)
{
    const destination_list& choices = destination_choices(destination_list_id::rotary_nfc);
    const std::shared_ptr<CDALIDevice> device = get_device();
    rows_device = device;
    destinations->create_rows(count, choices, width() > 0 ? width() : 600, 10, 13, device);
}

void dali2_rot_nfc_n_cmds_page::update_device_view()
{
    // The rows list the groups and addresses of the shown device's network.
    const std::shared_ptr<CDALIDevice> device = get_device();
    rows_device = device;
    destinations->refresh_rows(device);
}

void dali2_rot_nfc_n_cmds_page::load_from_settings(int)
{
    user_set = {};
    shown = {};
    DALI2_ROT_NFC_Nvt_DeviceSettings* s = nvt_settings(*this);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!s || !device) {
        // Nothing here can be stored: rows left as an earlier device showed
        // them would offer its destinations for edits that go nowhere, and
        // be lost unasked when the store then fails.
        destinations->disable_rows();
        destinations_shown = false;
        modified = false;
        return;
    }
    // A device not read yet shows its bank 4 as empty; the store then writes
    // only what the user sets on the page (an installation prepared offline).
    // The bank is not created here: showing a page leaves the settings as they
    // are, and the store's bank editor creates it with the first value stored.
    const DALI2MemoryBank empty(bank4);
    const DALI2MemoryBank& b = s->has_memory_bank(bank4) ? s->find_bank(bank4) : empty;
    const int n = destination_count(*device, s);
    if (b.has_values(4, static_cast<size_t>(n))) {
        // Rows built for no device or another one take the groups and
        // addresses of this device's network.
        if (destinations->row_count() != n || rows_device.lock() != device) build_rows(n);
        destinations->enable_rows();
        std::vector<destination_row_value> values;
        for (int i = 0; i < n; ++i) {
            const destination d = decode_destination(b[static_cast<size_t>(4 + i)].value());
            values.push_back({d.value, d.kind});
        }
        destinations->set_row_values(values);
        destinations_shown = true;
    } else {
        destinations->disable_rows();
        destinations_shown = false;
    }
    shown.commands = b[11].has_value();
    if (shown.commands) {
        const uint8_t cfg = b[11].value();
        const auto command = [&](unsigned kind, size_t cell) {
            if (!b[cell].has_value() || (kind != 1 && kind != 2)) return make_empty_command();
            return command_data{b[cell].value(), static_cast<uint8_t>(kind == 2 ? command_data::dali_command : 0), {},
                                command_data::no_kind};
        };
        on_command->set_command(command(cfg & 3u, 12));
        off_command->set_command(command((cfg >> 2) & 3u, 13));
        step_up->setEnabled(b[14].has_value());
        step_up->setChecked(b[14].has_value() && ((cfg >> 4) & 3u) == 2);
        full_level->setEnabled(b[15].has_value());
        full_level->setChecked(b[15].has_value() && ((cfg >> 6) & 3u) == 1);
    } else {
        // Nothing read: no command and no knob option shown, whatever an
        // earlier device showed; the user may set each of them.
        on_command->set_command(make_empty_command());
        off_command->set_command(make_empty_command());
        step_up->setChecked(false);
        step_up->setEnabled(true);
        full_level->setChecked(false);
        full_level->setEnabled(true);
    }
    const bool feature_40 = device_supports_feature(*device, 40);
    scene_row->setVisible(feature_40);
    if (feature_40) {
        scene_masks_known = false;
        // The two masks are 16 bits each (cells 16-17 and 18-19): a choice
        // is made only from all four cells, never from a half of a mask.
        shown.scenes = b.has_values(16, 4);
        if (shown.scenes) {
            const uint16_t on = static_cast<uint16_t>(b[16].value() | b[17].value() << 8);
            const uint16_t off = static_cast<uint16_t>(b[18].value() | b[19].value() << 8);
            const int choice = scene_choice(on, off);
            scenes->setCurrentIndex(scenes->findData(choice));
            if (choice == 109) {
                const scene_interpretation masks{on, off};
                scene_editor->set_value(&masks);
                scene_masks_known = true;
            }
        } else {
            scenes->setCurrentIndex(-1);
        }
        show_scene_picture();
    }
    shown.micro_steps = b[10].has_value();
    if (!shown.micro_steps) {
        micro_steps->setChecked(true);
        micro_steps->setEnabled(false);
    } else {
        micro_steps->setChecked(b[10].value() != 1);
        micro_steps->setEnabled(true);
    }
    modified = false;
}

bool dali2_rot_nfc_n_cmds_page::store_to_settings(int)
{
    DALI2_ROT_NFC_Nvt_DeviceSettings* s = nvt_settings(*this);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!s || !device) return false;
    // Each part of the bank is written only when it was read or the user set
    // it: a value neither read nor set stays unknown, and an edit on a device
    // not read (prepared offline) is stored, not dropped.
    const bool on_part = shown.commands || user_set.on_command;
    const bool off_part = shown.commands || user_set.off_command;
    const bool step_up_part = shown.commands || user_set.step_up;
    const bool full_level_part = shown.commands || user_set.full_level;
    const bool scene_part = device_supports_feature(*device, 40) && (shown.scenes || user_set.scenes);
    const bool micro_part = shown.micro_steps || user_set.micro_steps;
    // The destinations and the two first rows are checked first; a refusal
    // there leaves bank 4 as it was.
    std::vector<destination_row_value> rows;
    // Rows that show no destinations read (disabled) store none.
    if (destinations_shown && !destinations->get_row_values(rows)) return false;
    std::vector<uint8_t> bytes;
    for (const destination_row_value& r : rows) {
        // A group or address row whose second choice is empty has no byte:
        // 64 + (-1) would name short address 63. The store is refused; the
        // page then tells the general error in the device parameters.
        const std::optional<uint8_t> b = encode_destination({r.kind < 0 ? 0 : r.kind, r.number});
        if (!b) return false;
        bytes.push_back(*b);
    }
    const dali24_device_parameters_adapter a(s);
    if (a.is_valid() && a.has_operating_mode() && a.get_operating_mode() == 0xA5 &&
        static_cast<int>(rows.size()) == destination_count(*device, s) &&
        (rows.size() < 2 || rows[0].kind <= 0 || rows[1].kind <= 0)) {
        if (parent_page) parent_page->add_store_error(get_localized_text(324, settings().language_id));
        return false;
    }
    // Both commands are checked before any cell changes: a missing one ends
    // the store with its own error box and leaves bank 4 as it was. Cells
    // written before the refusal would stay behind (with a missing Off
    // command cell 12 would hold the new On value under the old kind bits of
    // cell 11, a wrong pair for the next Write).
    command_data on = make_empty_command(), off = make_empty_command();
    const auto refuse = [&](const wchar_t* text) {
        app_message_box(text, MB_OK | MB_ICONERROR, 0, this);
        return false;
    };
    if (on_part && !on_command->get_command(on))
        return refuse(L"OnCmd is not configured. Please setup OnCmd parameters.");
    if (off_part && !off_command->get_command(off))
        return refuse(L"OffCmd is not configured. Please setup OffCmd parameters.");
    if (bytes.empty() && !on_part && !off_part && !step_up_part && !full_level_part && !scene_part && !micro_part)
        return true;
    // All cells go into an editor over bank 4, committed at the end.
    memory_bank_editor<> editor(s->get_memory_bank(bank4), true);
    DALI2MemoryBank& b = editor.working();
    for (size_t i = 0; i < bytes.size(); ++i) b[4 + i] = bytes[i];
    // Parts of cell 11 neither read nor set keep their bits (0 when the cell
    // is unknown).
    uint8_t cfg = b[11].value_or(0);
    const auto put = [&](const command_data& r, unsigned shift, size_t cell) {
        unsigned kind = 0;
        if (r.flags & command_data::dali_command) {
            if (r.code != 0xFF) {
                kind = 2;
                b[cell] = r.code;
            }
        } else {
            kind = 1;
            b[cell] = r.code;
        }
        cfg = static_cast<uint8_t>((cfg & ~(3u << shift)) | kind << shift);
    };
    if (on_part) put(on, 0, 12);
    if (off_part) put(off, 2, 13);
    if (scene_part) {
        uint16_t on_mask = 0, off_mask = 0;
        bool write = true;
        switch (scenes->currentIndex() < 0 ? 108 : scenes->currentData().toInt()) {
        case 106: on_mask = 0xFFFF; break;
        case 107: off_mask = 0xFFFF; break;
        case 109: {
            // Per scene: the editor's masks; an editor that holds none writes nothing.
            write = scene_masks_known;
            scene_interpretation masks;
            scene_editor->get_value(&masks);
            on_mask = masks.on_scenes;
            off_mask = masks.off_scenes;
            break;
        }
        default: break;
        }
        if (write) {
            b.put_u16_le_at(bank_location{bank4, 16, 2}, on_mask);
            b.put_u16_le_at(bank_location{bank4, 18, 2}, off_mask);
        }
    }
    if (step_up_part) {
        if (step_up->isChecked()) {
            b[14] = 8;
            cfg = static_cast<uint8_t>((cfg & 0xCF) | 0x20);
        } else {
            cfg &= 0xCF;
        }
    }
    if (full_level_part) {
        if (full_level->isChecked()) {
            b[15] = 0xFE;
            cfg = static_cast<uint8_t>((cfg & 0x3F) | 0x40);
        } else {
            cfg &= 0x3F;
        }
    }
    if (on_part || off_part || step_up_part || full_level_part) b[11] = cfg;
    if (micro_part) b[10] = static_cast<uint8_t>(micro_steps->isChecked() ? 0 : 1);
    editor.commit();
    return true;
}

void install_rot_nfc_pages()
{
    register_page_factory(dali2_rot_nfc_n_cmds_page::page_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new dali2_rot_nfc_n_cmds_page(page, page->panel_area()) : nullptr;
    });
    panel_variant<dali2_rot_nfc_n_status_query_panel, dali2_rot_nfc_n_status_query_panel::panel_id>::register_factory();
}

}  // namespace rot_nfc
