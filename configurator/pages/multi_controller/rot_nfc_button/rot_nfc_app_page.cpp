#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_app_page.h"

#include "configurator/pages/shared/item_ids.h"
#include "configurator/pages/framework/panel_helpers.h"

#include "configurator/pages/multi_controller/store_errors.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <array>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_key_bank.h"
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_rotary_panels.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/tree/tab_and_dialog_helpers.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/shared_picture.h"

namespace {

// The main page redraws the device picture on this notice.
constexpr int multi_device_picture_notice = 1186;
// Sent to the page: store the selected key and load it again.
constexpr int store_and_reload_notice = 1185;
constexpr const char* rot_nfc_class_name = "DALIROTNFCBtn_DeviceSettings";
std::wstring default_scope_title() { return page_text(1356, L"/s26/bStandard Wirkbereich////"); }
std::wstring default_scope_text() { return page_text(1357, L"Wirkbereich von der /b\"Rotary\"// seite verwenden."); }

using key_bank_adapter = typed_memory_bank_adapter<DRNB_DSet_MemBank>;

bool is_rot_nfc(BaseDeviceSettings* settings) { return dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(settings) != nullptr; }

// RECALL MAX LEVEL, RECALL MIN LEVEL, GO TO LAST ACTIVE LEVEL, GO TO SCENE
// 0..15, after direct arc power.
const std::vector<int>& key_command_numbers()
{
    static const std::vector<int> numbers = [] {
        std::vector<int> n{999, 5, 6, 10};
        for (int c = 16; c <= 31; ++c) n.push_back(c);
        return n;
    }();
    return numbers;
}

// Keeps a child at half its frame's width less a margin.
class half_width_follower : public QObject {
public:
    half_width_follower(QWidget* frame, QWidget* child, int margin) : QObject(frame), child_(child), margin_(margin) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            child_->setFixedWidth(std::max(0, static_cast<QWidget*>(watched)->width() / 2 - margin_));
        return false;
    }

private:
    QWidget* child_;
    int margin_;
};

}  // namespace

// ---- use_default_panel ----

use_default_panel::use_default_panel(const std::wstring& title, const std::wstring& text, QWidget* parent)
    : QWidget(parent)
{
    apply_dialog_template(this, {530, 0, 0, nullptr, 0});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    check = new wrapping_check_box(QStringLiteral("Defaultwerte verwenden"), this);
    check->setObjectName(QStringLiteral("2987"));
    layout->addWidget(check);
    hint = new enh_text_hint_pic(text, title, 21, 5.0f, this);
    hint->setObjectName(QStringLiteral("2988"));
    show_information_icon(*hint);
    layout->addWidget(hint);
    // The box and its picture stand at the left.
    layout->addStretch(1);
    connect(check, &QCheckBox::clicked, this, [this] {
        // The holding panel hears it past the group box it sits in.
        for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
            if (!dynamic_cast<panel_base*>(p)) continue;
            page_notice notice(page_message::modified, 0, 0);
            QCoreApplication::sendEvent(p, &notice);
            return;
        }
    });
    carry_item_ids_from_names(this);
}

void use_default_panel::lay_out(int width)
{
    // The text wraps within that width rather than pushing the picture on.
    check->setFixedWidth(std::max(0, width));
}

void use_default_panel::set_hint(const std::wstring& title, const std::wstring& text) { hint->set_texts(text, title, 5.0f); }

void use_default_panel::disable_controls()
{
    check->setEnabled(false);
    hint->setEnabled(false);
}

void use_default_panel::enable_controls()
{
    check->setEnabled(true);
    hint->setEnabled(true);
}

// ---- destination panel 55 ----

dali_rot_nfc_btn_dest_addr_x4_def_panel::dali_rot_nfc_btn_dest_addr_x4_def_panel(CommonDeviceMainPage* page,
                                                                                 QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {526, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QString::fromStdWString(page_text(1343, L"Wirkbereich")), this);
    box->setObjectName(QStringLiteral("1602"));
    outer->addWidget(box);
    // The host's whole width (width code 12), group box 1602 across it; the
    // rows are made for that width.
    box->setProperty("dlg_item_id", 1602);
    keep_panel_fitted_to_host(*this, 12, 1602);
    // The rows stand right of "Defaultwerte verwenden": the rows' panel
    // covers this panel, over the group box, a fifth of its width in dialog
    // units as their left margin. Its own frame is not drawn, group box
    // 1602 frames them here.
    rows = new dali_generic_prim_sec_panel(this);
    rows->group_box()->hide();
    rows->create_rows(4, destination_choices(destination_list_id::rotary_nfc), width(), fifth_of_width(), 13, get_device());
    use_default = new use_default_panel(default_scope_title(), default_scope_text(), this);
    lay_out_rows_and_defaults();
    carry_item_ids_from_names(this);
}

int dali_rot_nfc_btn_dest_addr_x4_def_panel::fifth_of_width() const { return static_cast<int>(std::lround(0.2 * width())); }

void dali_rot_nfc_btn_dest_addr_x4_def_panel::lay_out_rows_and_defaults()
{
    if (!rows || !use_default) return;
    rows->move(0, 0);
    rows->lay_out_rows(width(), fifth_of_width(), 13);
    use_default->move(dialog_units_to_pixels_x(this, 9), dialog_units_to_pixels_y(this, 16));
    use_default->lay_out(fifth_of_width() - dialog_units_to_pixels_x(this, 4));
    use_default->adjustSize();
    // The panel is as high as its rows (and the box, should it wrap lower).
    const int bottom = std::max(rows->height(), use_default->geometry().bottom() + 1);
    if (height() != bottom) setFixedHeight(bottom);
}

void dali_rot_nfc_btn_dest_addr_x4_def_panel::on_child_modified(intptr_t, intptr_t)
{
    if (loading_) return;
    mark_modified(true);
    // The rotary key's box stays unchecked (it offers no defaults), so the
    // box alone decides, whether or not the page is on the screen.
    if (use_default->check->isChecked()) {
        rows->disable_rows();
    } else {
        rows->enable_rows();
        rows->refresh_rows();
    }
}

void dali_rot_nfc_btn_dest_addr_x4_def_panel::resizeEvent(QResizeEvent* e)
{
    default_panel::resizeEvent(e);
    lay_out_rows_and_defaults();
}

void dali_rot_nfc_btn_dest_addr_x4_def_panel::update_device_view() { rows->refresh_rows(); }

void dali_rot_nfc_btn_dest_addr_x4_def_panel::disable_controls()
{
    rows->disable_rows();
    use_default->disable_controls();
}

void dali_rot_nfc_btn_dest_addr_x4_def_panel::enable_controls()
{
    rows->enable_rows();
    use_default->enable_controls();
}

void dali_rot_nfc_btn_dest_addr_x4_def_panel::load_from_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) return;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    const DRNB_DSet_MemBank* bank = adapter.get_edit_bank_via_copy(false);
    if (!bank) return;
    loading_ = true;
    rows->enable_rows();
    if (bank->has_destinations(key)) {
        std::vector<destination_row_value> values;
        for (unsigned i = 0; i < 4; ++i)
            values.push_back(rot_nfc_btn::decode_destination(bank->get(key, rot_nfc_key::first_destination + i).value()));
        for (int i = 0; i < rows->row_count(); ++i)
            rows->row(i)->set_items(destination_choices(destination_list_id::rotary_nfc), get_device());
        rows->set_row_values(values);
    }
    // The rotary key's own addresses are the defaults: it offers no choice.
    use_default->setVisible(key != 0);
    if (key == 0) {
        use_default->check->setChecked(false);
        loading_ = false;
        return;
    }
    const bool use_rotary = (bank->get(key, rot_nfc_key::flags).value_or(0) >> 6) == rot_nfc_key::use_rotary_key;
    use_default->check->setChecked(use_rotary);
    if (use_rotary) rows->disable_rows();
    if (bank->has_destinations(0)) {
        std::array<std::wstring, 4> t;
        for (unsigned i = 0; i < 4; ++i) t[i] = rot_nfc_btn::destination_text(bank->get(0, rot_nfc_key::first_destination + i).value());
        use_default->set_hint(default_scope_title(),
                              fmt::format(L"0: /cc00000ff/b{}////\n 1: /cc00000ff/b{}////\n 2: /cc00000ff/b{}////\n 3: /cc00000ff/b{}////",
                                          t[0], t[1], t[2], t[3]));
    }
    loading_ = false;
}

bool dali_rot_nfc_btn_dest_addr_x4_def_panel::store_to_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) return false;
    // The rows are asked first: a store refused for want of their values
    // leaves the key's record as it was, not with its scope changed and its
    // addresses old.
    std::vector<destination_row_value> values;
    if (!rows->get_row_values(values) || values.size() < 4) return false;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    // A key bank never read is not made here: it would hold only this key's
    // cells and Write would send them over the rest of the device's keys.
    DRNB_DSet_MemBank& bank = adapter.existing_edit_bank();
    const bool use_rotary = key != 0 && use_default->check->isChecked();
    bank.set_destination_source(key, use_rotary ? rot_nfc_key::use_rotary_key : rot_nfc_key::own_settings);
    // The key's own addresses are kept while it uses the rotary key's, so
    // they come back when the box is cleared.
    for (unsigned i = 0; i < 4; ++i)
        bank.set(key, rot_nfc_key::first_destination + i, rot_nfc_btn::encode_destination(values[i]));
    return true;
}

// ---- DALI command panel 56 ----

dali_rot_nfc_button_dali_command_panel::dali_rot_nfc_button_dali_command_panel(CommonDeviceMainPage* page,
                                                                               QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {531, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("DALI Befehl"), this);
    box->setObjectName(QStringLiteral("2990"));
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);
    command = new DALICommandSelectionPanel(std::span<const int>(key_command_numbers()), 0, box);
    command->add_options(std::bitset<64>(1));
    command->set_command(make_empty_command());
    // The selector takes half the group's width less 5 dialog units,
    // whatever width the group is given.
    layout->addWidget(command, 0, Qt::AlignLeft);
    box->installEventFilter(new half_width_follower(box, command, dialog_units_to_pixels_x(this, 5)));
    long_press_scene =
        new wrapping_check_box(QStringLiteral("Aktuelle Werte als Szene speichern bei Langen Tastendruck (>3sec)"), box);
    long_press_scene->setObjectName(QStringLiteral("3032"));
    layout->addWidget(long_press_scene);
    connect(long_press_scene, &QCheckBox::clicked, this, [this] {
        if (!loading_) mark_modified(true);
    });
    adjustSize();
    // The host's whole width (width code 12), group box 2990 across it.
    box->setProperty("dlg_item_id", 2990);
    keep_panel_fitted_to_host(*this, 12, 2990);
    carry_item_ids_from_names(this);
}

void dali_rot_nfc_button_dali_command_panel::show_long_press_for_selection()
{
    dali_command_record record;
    long_press_scene->setVisible(command->get_command(record) && rot_nfc_btn::is_go_to_scene(record));
}

void dali_rot_nfc_button_dali_command_panel::on_child_modified(intptr_t, intptr_t)
{
    if (loading_) return;
    mark_modified(true);
    show_long_press_for_selection();
}

void dali_rot_nfc_button_dali_command_panel::load_from_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    const DRNB_DSet_MemBank* bank = is_rot_nfc(settings) ? adapter.get_edit_bank_via_copy(false) : nullptr;
    loading_ = true;
    if (!bank) {
        command->set_command(make_empty_command());
        command->disable_controls();
        long_press_scene->setVisible(false);
        loading_ = false;
        return;
    }
    const optional_byte flags = bank->get(key, rot_nfc_key::flags);
    const unsigned kind = flags.value_or(0) & 3u;
    if (flags.has_value() && kind != 0) {
        command->enable_controls();
        const dali_command_record record = rot_nfc_btn::command_of(kind, bank->get(key, rot_nfc_key::command_value).value_or(0));
        command->set_command(record);
        long_press_scene->setVisible(rot_nfc_btn::is_go_to_scene(record));
        // Without the options cell the box is cleared rather than left as the
        // key shown before had it: the next store writes the box into this
        // key's record, and another key's choice does not belong there.
        const optional_byte options = bank->get(key, rot_nfc_key::options);
        long_press_scene->setChecked(options.has_value() && (options.value() & 0x80));
    } else {
        // A key without a command is offered one: a selector left disabled by
        // an earlier load without the key bank would never let it get one.
        // The hidden box is cleared for the same reason as above: picking a
        // scene would show it with the key shown before's choice.
        command->enable_controls();
        command->set_command(make_empty_command());
        long_press_scene->setVisible(false);
        long_press_scene->setChecked(false);
    }
    loading_ = false;
}

bool dali_rot_nfc_button_dali_command_panel::store_to_settings(int key)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) return false;
    dali_command_record record;
    if (!command->get_command(record)) return false;
    key_bank_adapter adapter(DRNB_DSet_MemBank::number, settings, rot_nfc_class_name);
    DRNB_DSet_MemBank& bank = adapter.existing_edit_bank();
    bank.set_bits(key, rot_nfc_key::flags, 0x03, static_cast<uint8_t>(rot_nfc_btn::kind_of(record)));
    bank.set(key, rot_nfc_key::command_value, record.code);
    bank.set_store_scene_on_long_press(key, rot_nfc_btn::is_go_to_scene(record) && long_press_scene->isChecked());
    return true;
}

// ---- touch key brightness 136 ----

d2rot_btn_brightness_panel::d2rot_btn_brightness_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {656, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(this);
    box_->setObjectName(QStringLiteral("1602"));
    outer->addWidget(box_);
    auto* row = new QHBoxLayout(box_);
    label_ = new QLabel(box_);
    label_->setObjectName(QStringLiteral("3365"));
    row->addWidget(label_, 3);
    brightness = new QComboBox(box_);
    brightness->setObjectName(QStringLiteral("3366"));
    row->addWidget(brightness, 4);
    build_controls(panel_id);
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    connect(brightness, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) mark_modified(true);
    });
    carry_item_ids_from_names(this);
}

void d2rot_btn_brightness_panel::build_controls(int)
{
    const int language = settings().language_id;
    box_->setTitle(QString::fromStdWString(get_localized_text(286, language)));
    label_->setText(QString::fromStdWString(get_localized_text(287, language)));
    // Built again (after a move too), the choice made stays.
    const bool was_loading = loading_;
    loading_ = true;
    const QVariant chosen = brightness->currentData();
    brightness->clear();
    for (int p = 20; p <= 100; p += 20) brightness->addItem(QString::fromStdWString(fmt::format(L"{}%", p)), p);
    if (chosen.isValid()) brightness->setCurrentIndex(brightness->findData(chosen));
    loading_ = was_loading;
}

void d2rot_btn_brightness_panel::load_from_settings(int)
{
    const DALI2MemoryBank* bank = memory_bank_adapter(3, get_device_settings()).get_existing_settings_bank();
    if (!bank || !(*bank)[3].has_value()) return;
    const int code = (*bank)[3].value();
    // Only the codes 1..5 name an entry; the list keeps its choice for others.
    if (code < 1 || code > 5) return;
    loading_ = true;
    brightness->setCurrentIndex(brightness->findData(20 * code));
    loading_ = false;
}

bool d2rot_btn_brightness_panel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) return false;
    DALI2MemoryBank* bank = memory_bank_adapter(3, settings).get_settings_bank(true);
    if (!bank) return false;
    const int p = brightness->currentIndex() < 0 ? -1 : brightness->currentData().toInt();
    (*bank)[3] = static_cast<uint8_t>(p > 80 ? 5 : p > 60 ? 4 : p > 40 ? 3 : p > 20 ? 2 : 1);
    return true;
}

// ---- modular key page 43 ----

dali_rot_nfc_button_page::dali_rot_nfc_button_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = 43;
    apply_dialog_template(this, {dialog_id, 414, 128, nullptr, 0});
}

void dali_rot_nfc_button_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = {{55, 2}, {56, 3}, {57, 4}};
}

// ---- application page 42 ----

DALI_ROT_NFC_Btn_AppPage::DALI_ROT_NFC_Btn_AppPage(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    // The page's font comes first: every dialog unit below is measured in it.
    apply_dialog_template(this, {dialog_id, 412, 430, L"Segoe UI", 9});
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("1736"));
    child_ = new dali_rot_nfc_button_page(page, this);
    setMinimumWidth(dialog_units_to_pixels_x(this, 412));
    place_key_page();
    keep_panel_fitted_to_host(*this, 12);
    // A change in the key's panels sets this page's modified flag and also
    // goes on to the main page (the panel default): a page that never learnt
    // of the edit would let the user leave it and lose the edit unasked.
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { tab_changed(index); });
    carry_item_ids_from_names(this);
}

void DALI_ROT_NFC_Btn_AppPage::place_key_page()
{
    // The tabs 4 dialog units in and 8 down, as wide as the page less 5 on
    // each side; the key page 5 in from the tabs' left and 17 below their
    // top, as wide as the tabs less 5 on each side. Where the captions are
    // taller than 17 units (a larger font) the key page starts below them:
    // standing over them it would hide the captions and take their clicks.
    // The key page keeps the height its panels give it.
    const int side = dialog_units_to_pixels_x(this, 5);
    tabs->setGeometry(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 8), std::max(0, width() - 2 * side),
                      tabs->sizeHint().height());
    const int top = tabs->y() + std::max(dialog_units_to_pixels_y(this, 17), tabs->height());
    child_->setGeometry(tabs->x() + side, top, std::max(0, tabs->width() - 2 * side), child_->height());
}

void DALI_ROT_NFC_Btn_AppPage::resizeEvent(QResizeEvent* e)
{
    subpage::resizeEvent(e);
    place_key_page();
}

int DALI_ROT_NFC_Btn_AppPage::selected_key() const
{
    return key_of_tab(current_tab_);
}

int DALI_ROT_NFC_Btn_AppPage::key_of_tab(int index) const
{
    tree_util::tab_item item;
    return tree_util::get_tab_item(tabs, index, item) ? item.low : -1;
}

bool DALI_ROT_NFC_Btn_AppPage::store_key(int key)
{
    try {
        return child_->store_to_settings(key);
    } catch (const std::runtime_error& e) {
        if (parent_page) parent_page->add_store_error(QString::fromUtf8(e.what()).toStdWString());
        return false;
    }
}

void DALI_ROT_NFC_Btn_AppPage::tab_changed(int index)
{
    if (switching_ || index == current_tab_) return;
    if (current_tab_ >= 0) {
        // The key shown is stored first; a refused store keeps its tab.
        const bool was_modified = child_->modified;
        forget_store_errors(parent_page);
        if (!store_key(selected_key())) {
            show_refused_store_errors(parent_page);
            switching_ = true;
            tabs->setCurrentIndex(current_tab_);
            switching_ = false;
            return;
        }
        if (was_modified) modified = true;
    }
    current_tab_ = index;
    if (!child_->shown) child_->show(true);
    child_->load_from_settings(selected_key());
    post_to_multi_device_main_page(this, multi_device_picture_notice);
}

void DALI_ROT_NFC_Btn_AppPage::rebuild_tabs(int count)
{
    // One tab per key: picture 43, "Taste %d" with the key's number, the
    // key index as item data and no id.
    std::vector<tree_util::tab_item> items;
    const std::wstring key_text = page_text(237, L"Taste %d");
    for (int i = 0; i < count; ++i) {
        tree_util::tab_item item;
        item.text = key_text;
        if (const size_t at = item.text.find(L"%d"); at != std::wstring::npos) item.text.replace(at, 2, std::to_wstring(i + 1));
        item.low = static_cast<uint16_t>(i);
        item.image = key_tab_image;
        items.push_back(std::move(item));
    }
    switching_ = true;
    tree_util::update_tab_items(tabs, items);
    current_tab_ = tabs->currentIndex();
    switching_ = false;
    place_key_page();
}

void DALI_ROT_NFC_Btn_AppPage::update_device_view() { child_->update_device_view(); }
void DALI_ROT_NFC_Btn_AppPage::disable_controls() { child_->disable_controls(); }
void DALI_ROT_NFC_Btn_AppPage::enable_controls() { child_->enable_controls(); }

void DALI_ROT_NFC_Btn_AppPage::load_from_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!is_rot_nfc(settings)) {
        child_->show(false);
        return;
    }
    rebuild_tabs(static_cast<const DALIROTNFCBtn_DeviceSettings*>(settings)->get_key_count());
    if (current_tab_ >= 0) {
        child_->show(true);
        child_->load_from_settings(selected_key());
    } else {
        child_->show(false);
    }
    // The page ends 4 dialog units below the key page, shorter or taller
    // than before: the key page always reaches below the tab bar, which here
    // is the row of captions alone, with no body around the key page that
    // could be stretched down.
    place_key_page();
    const int bottom = child_->geometry().bottom() + 1 + dialog_units_to_pixels_y(this, 4);
    if (child_->shown && bottom != height()) resize(width(), bottom);
    update();
    modified = false;
    child_->modified = false;
}

bool DALI_ROT_NFC_Btn_AppPage::store_to_settings(int)
{
    const int key = selected_key();
    if (key < 0 || key > last_page_key) return false;
    return store_key(key);
}

void DALI_ROT_NFC_Btn_AppPage::show(bool on)
{
    DeviceSubpageInterface::show(on);
    post_to_multi_device_main_page(this, multi_device_picture_notice);
}

bool DALI_ROT_NFC_Btn_AppPage::get_selected_item(int& item)
{
    const int key = selected_key();
    if (key < 0 || key > last_page_key) return false;
    item = key;
    return true;
}

void DALI_ROT_NFC_Btn_AppPage::select_item(intptr_t key)
{
    if (key == selected_key()) return;
    for (int i = 0; i < tabs->count(); ++i)
        if (key_of_tab(i) == key) {
            tabs->setCurrentIndex(i);  // stores the key shown first; refused, the tab stays
            return;
        }
    // A key without a tab selects nothing, but the key shown is stored all
    // the same, as it is before any change of the selection.
    if (current_tab_ < 0) return;
    forget_store_errors(parent_page);
    if (!store_key(selected_key())) show_refused_store_errors(parent_page);
}

bool DALI_ROT_NFC_Btn_AppPage::store_and_reload_key()
{
    const int key = selected_key();
    if (key < 0 || key > last_page_key) return false;
    if (!store_key(key)) return false;
    child_->load_from_settings(key);
    return true;
}

bool DALI_ROT_NFC_Btn_AppPage::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + store_and_reload_notice)) return store_and_reload_key();
    if (e->type() != static_cast<QEvent::Type>(QEvent::User + multi_device_picture_notice)) return subpage::event(e);
    if (parent_page) {
        std::vector<click_region> areas;
        const xml_drawing drawing = rot_nfc_btn::device_drawing(get_device_settings(), shown ? selected_key() : -1, areas);
        shared_picture picture;
        drawing.render(picture);
        parent_page->set_device_drawing(picture, areas);
    }
    return true;
}

void install_rot_nfc_button_pages()
{
    DALI_ROT_NFC_Btn_AppPage::register_factory();
    register_subpage_factory(43, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new dali_rot_nfc_button_page(page, page->panel_area()) : nullptr;
    });
    panel_variant<dali_rot_nfc_btn_dest_addr_x4_def_panel, 55>::register_factory();
    panel_variant<dali_rot_nfc_button_dali_command_panel, 56>::register_factory();
    install_rot_nfc_rotary_panels();
    panel_variant<d2rot_btn_brightness_panel, 136>::register_factory();
}
