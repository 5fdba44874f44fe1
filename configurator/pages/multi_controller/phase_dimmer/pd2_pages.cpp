#include "configurator/pages/multi_controller/phase_dimmer/pd2_pages.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/gear/phase_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/information_icon.h"
#include "configurator/pages/generic/generic_commands.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/products/features.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/pages/framework/panel_helpers.h"

namespace pd2 {

std::vector<panel_entry> parameters_panels(bool calibration_presets)
{
    std::vector<panel_entry> list = {{7, 1}, {87, 2}, {23, 3}, {9, 5}, {88, 6}, {89, 0x800A}};
    list.push_back(calibration_presets ? panel_entry{91, 0x8009} : panel_entry{90, 0x800B});
    return list;
}

uint8_t mode_byte(std::optional<uint8_t> old, bool dt7)
{
    const uint8_t v = old.value_or(0);
    return dt7 ? static_cast<uint8_t>(v | dt7_bit) : static_cast<uint8_t>(v & ~dt7_bit);
}

}  // namespace pd2

namespace {

constexpr int command_mode = 1, command_calibration = 2;

// Bank 2 of phase-dimmer settings, none for another class or a bank not held.
const DALI2MemoryBank* pd2_bank(BaseDeviceSettings* settings)
{
    if (!dynamic_cast<DALI2_PD_DeviceSettings*>(settings)) return nullptr;
    return memory_bank_adapter(pd2::settings_bank, settings).get_existing_settings_bank();
}

QString qs(const std::wstring& s) { return QString::fromStdWString(s); }

}  // namespace

// ---- page 66 ----

dali2_pd_parameters_panel::dali2_pd_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    // The empty frame of its template, 414 x 128 dialog units, until the
    // page sizes it: the child panels are flowed into that room.
    apply_dialog_template(this, modular_page_template);
    subpage_id = page_id;
    open_mode_dialog = [this](const std::shared_ptr<CDALIDevice>& device) {
        DALI2PD_Mode_Dialog dialog(this, device);
        return dialog.exec() == QDialog::Accepted;
    };
    open_calibration_dialog = [this](const std::shared_ptr<CDALIDevice>& device) {
        DALI2LD_LEDCalibrationDialog dialog(device, this);
        dialog.exec();
    };
}

void dali2_pd_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    const std::shared_ptr<CDALIDevice> device = selected_device();
    list = pd2::parameters_panels(device_ptr_supports_feature(device, pd2::feature_calibration_presets));
}

void dali2_pd_parameters_panel::on_panel_command(int command)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (command == command_mode) {
        if (modified && app_message_box(L"The mode change will take place immediately\nand any unsaved changes will be "
                                        L"lost.\nDo You want to continue?",
                                        MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return;
        if (!open_mode_dialog || !open_mode_dialog(device)) return;
        // The device answers in its new mode now: the whole page is read
        // back (the edits the question warned about are replaced).
        if (QPointer<CommonDeviceMainPage> page = parent_page)
            QTimer::singleShot(0, page, [page] {
                if (page) page->bus_command(page_command::read);
            });
    } else if (command == command_calibration) {
        if (open_calibration_dialog) open_calibration_dialog(device);
    }
}

void dali2_pd_parameters_panel::mark_modified_up(bool on, bool notify)
{
    modified = on;
    if (on && notify) post_to_multi_device_main_page(this, page_message::modified, 0, 0);
}

void dali2_pd_parameters_panel::on_child_modified(intptr_t, intptr_t) { mark_modified_up(true, true); }

bool dali2_pd_parameters_panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + generic_command::action_message)) {
        const auto* notice = dynamic_cast<page_notice*>(e);
        if (notice) on_panel_command(static_cast<int>(notice->wparam));
        return true;
    }
    return base_modular_device_panel::event(e);
}

// ---- 88 ----

// Half the width of the modular panel, the group box across it less 4
// dialog units on each side (the layout keeps the same margins).
static void fit_to_half_of_host(default_panel& panel, QVBoxLayout& outer, QGroupBox& box, int box_id)
{
    const int x = dialog_units_to_pixels_x(&panel, 4), y = dialog_units_to_pixels_y(&panel, 4);
    outer.setContentsMargins(x, y, x, y);
    box.setProperty("dlg_item_id", box_id);
    keep_panel_fitted_to_host(panel, 6, box_id);
}

broadcast_disable_panel::broadcast_disable_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Broadcast Arc und Config Befehle ignorieren"), this);
    outer->addWidget(box);
    auto* layout = new QHBoxLayout(box);
    ignore_broadcast = new QCheckBox(QString::fromStdWString(page_text(1613, L"Broadcast Befehle Ignorieren")), box);
    ignore_broadcast->setObjectName(QStringLiteral("ignore_broadcast"));
    ignore_broadcast->setProperty("dlg_item_id", 1583);
    // As wide as its text, its glyph and 5 dialog units; never narrower than
    // the style needs to show the text whole (its gap and margins may take
    // more than the 5 units, and a cut caption would hide what the box does).
    ignore_broadcast->setFixedWidth(
        std::max(ignore_broadcast->fontMetrics().horizontalAdvance(ignore_broadcast->text()) +
                     check_box_glyph_width(ignore_broadcast) + dialog_units_to_pixels_x(this, 5),
                 ignore_broadcast->sizeHint().width()));
    ignore_broadcast->setToolTip(QStringLiteral("Die ausgewählten Geräte ignorieren alle Konfigurations und Arc (DAP) "
                                                "Befehle die Broadcast am Bus gesendet werden."));
    layout->addWidget(ignore_broadcast);
    layout->addStretch(1);
    info = new enh_text_hint_pic(page_text(1491, L"Die ausgewählten Geräte ignorieren alle Konfigurations und Arc "
                                                 L"(DAP) Befehle die Broadcast am Bus gesendet werden."),
                                 page_text(1490, L"/s26/bBroadcast&nbsp;Befehle&nbsp;Ignorieren////"), 21, 1.618034f,
                                 box);
    info->setObjectName(QStringLiteral("3089"));
    info->setProperty("dlg_item_id", 3089);
    // The template's information icon: the information picture as a 5.5 mm
    // square in the group box's top right corner.
    show_information_icon(*info);
    layout->addWidget(info, 0, Qt::AlignTop | Qt::AlignRight);
    connect(ignore_broadcast, &QCheckBox::clicked, this, [this] { notify_modified(); });
    // 49 dialog units high.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    fit_to_half_of_host(*this, *outer, *box, 1966);
}

void broadcast_disable_panel::load_from_settings(int)
{
    const DALI2MemoryBank* bank = pd2_bank(get_device_settings());
    if (bank && (*bank)[pd2::broadcast_cell]) {
        ignore_broadcast->setTristate(false);
        ignore_broadcast->setChecked((*bank)[pd2::broadcast_cell].value() != 0);
    } else {
        ignore_broadcast->setTristate(true);
        ignore_broadcast->setCheckState(Qt::PartiallyChecked);
        ignore_broadcast->setEnabled(true);
    }
}

bool broadcast_disable_panel::store_to_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!dynamic_cast<DALI2_PD_DeviceSettings*>(settings)) return false;
    typed_memory_bank_adapter<DALI2PDDevsetBank> adapter(pd2::settings_bank, settings, "DALI2_PD_DeviceSettings");
    if (!adapter.is_valid()) return false;
    // Settings without bank 2 are not given one: the device's other cells
    // of it were never read.
    base_memory_bank* image = adapter.get_edit_bank_image(false);
    if (!image) return false;
    (*image)[pd2::broadcast_cell] = static_cast<uint8_t>(ignore_broadcast->checkState() == Qt::Checked ? 1 : 0);
    adapter.commit_edits();
    return true;
}

// ---- 91 ----

led_calibration_panel::led_calibration_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Calibration"), this);
    box_ = box;
    outer->addWidget(box);
    auto* rows = new QVBoxLayout(box);
    auto* first = new QHBoxLayout;
    custom = new QPushButton(QStringLiteral("Custom Calibration…"), box);
    custom->setProperty("dlg_item_id", 2875);
    custom->setToolTip(QStringLiteral("Physikalische Parameter des Leuchtmittels einstellen und abgleichen."));
    first->addWidget(custom);
    first->addStretch(1);
    info = new enh_text_hint_pic(page_text(1493, L"Physikalische Parameter des Leuchtmittels einstellen und abgleichen."),
                                 page_text(1492, L"/s26/bLED&nbsp;Kalibration////"), 21, 1.618034f, box);
    info->setObjectName(QStringLiteral("3090"));
    info->setProperty("dlg_item_id", 3090);
    first->addWidget(info, 0, Qt::AlignVCenter);
    rows->addLayout(first);
    auto* second = new QHBoxLayout;
    // At half the page's width the label breaks between its words rather than
    // pushing the list and the button out of the box.
    auto* preset_label = new QLabel(QStringLiteral("Load available Calibration preset:"), box);
    preset_label->setWordWrap(true);
    preset_label->setProperty("dlg_item_id", 3033);
    second->addWidget(preset_label);
    presets = new QComboBox(box);
    presets->setObjectName(QStringLiteral("calibration_presets"));
    presets->setProperty("dlg_item_id", 3391);
    // A long preset name may be cut in the closed list; the open list shows it whole.
    presets->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    presets->setMinimumContentsLength(1);
    for (const pd2_lamp_type& t : pd2_lamp_types()) presets->addItem(QString::fromUtf8(t.name.data(), int(t.name.size())));
    second->addWidget(presets, 1);
    save = new QPushButton(QStringLiteral("Save to device"), box);
    save->setObjectName(QStringLiteral("save_preset"));
    save->setProperty("dlg_item_id", 1939);
    second->addWidget(save);
    rows->addLayout(second);

    connect(custom, &QPushButton::clicked, this, [this] {
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (dynamic_cast<base_modular_device_panel*>(p)) {
                QCoreApplication::postEvent(p, new page_notice(generic_command::action_message, command_calibration, 0));
                return;
            }
    });
    // 70 dialog units high.
    setFixedHeight(dialog_units_to_pixels_y(this, 70));
    fit_to_half_of_host(*this, *outer, *box, 1602);
    // Enabling or disabling the panel's window runs enable_controls or
    // disable_controls.
    follow_window_enable();
    connect(presets, &QComboBox::currentIndexChanged, this, [this] { update_save_button(); });
    connect(save, &QPushButton::clicked, this, [this] {
        const std::wstring message = save_to_device();
        if (!message.empty())
            app_message_box(message, message == L"Calibration data is set." ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONERROR);
    });
    update_save_button();
}

void led_calibration_panel::update_save_button() { save->setEnabled(box_->isEnabled() && presets->currentIndex() >= 0); }

void led_calibration_panel::disable_controls()
{
    box_->setEnabled(false);
    save->setEnabled(false);
}

// All the panel's controls, "Save to device" with them; loading and a change
// of the chosen preset then enable it only while a preset is chosen.
void led_calibration_panel::enable_controls()
{
    box_->setEnabled(true);
    save->setEnabled(true);
}

void led_calibration_panel::load_from_settings(int)
{
    BaseDeviceSettings* settings = get_device_settings();
    if (!get_device() || !dynamic_cast<DALI2_PD_DeviceSettings*>(settings)) {
        disable_controls();
        return;
    }
    enable_controls();
    presets->setCurrentIndex(-1);
    if (const DALI2MemoryBank* bank = memory_bank_adapter(6, settings).get_existing_settings_bank()) {
        std::string name;
        for (unsigned c = 3; c <= 34; ++c) {
            const optional_byte b = (*bank)[c];
            if (!b || b.value() == 0) break;
            name.push_back(static_cast<char>(b.value()));
        }
        presets->setCurrentIndex(presets->findText(QString::fromUtf8(name.c_str()), Qt::MatchFixedString));
    }
    update_save_button();
}

std::wstring led_calibration_panel::save_to_device()
{
    const std::string name = presets->currentText().toStdString();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (name.empty() || !device) return {};
    bool stored = false;
    // The store is a sequence of bank writes (unlock, cells, relock, three
    // banks): it holds the bus's I/O token for the whole of it, so that no
    // other sequence's DTR presets fall between its frames, and runs on a
    // worker behind the progress window so that the window does not freeze.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Kalibrationsdaten werden geschrieben…", bus_action::on(*device, "Writing the lamp type"),
        [&](bus_action_progress&) { stored = dali_pd2_io::set_lamp_type(*device, name); });
    if (end == bus_action_end::busy) return {};
    if (end == bus_action_end::done && stored) return L"Calibration data is set.";
    return L"Failed to set lamp type";
}

// ---- the mode dialog ----

DALI2PD_Mode_Dialog::DALI2PD_Mode_Dialog(QWidget* parent, std::shared_ptr<CDALIDevice> device)
    : QDialog(parent), device_(std::move(device))
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    setWindowTitle(QStringLiteral("DALI PD operating parameters"));
    // Only the device-type group is used: the mains-frequency and PWM-mode
    // groups of the dialog stay hidden, and the dialog is as small as that
    // group and its buttons.
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("DALI Device Type"), this);
    box->setProperty("dlg_item_id", 3142);
    auto* radios = new QVBoxLayout(box);
    dt4 = new QRadioButton(QStringLiteral("DT4 Mode"), box);
    dt7 = new QRadioButton(QStringLiteral("DT7 Mode"), box);
    dt4->setObjectName(QStringLiteral("dt4_mode"));
    dt7->setObjectName(QStringLiteral("dt7_mode"));
    dt4->setProperty("dlg_item_id", 3133);
    dt7->setProperty("dlg_item_id", 3134);
    radios->addWidget(dt4);
    radios->addWidget(dt7);
    outer->addWidget(box);
    const struct {
        int id;
        const char* caption;
        std::initializer_list<std::pair<int, const char*>> radios;
    } unused[] = {{3140, "Netzfrequenz ", {{3135, "50Hz"}, {3136, "60Hz"}}},
                  {3141, "PWM Mode", {{3137, "Universal"}, {3138, "Anschnitt"}, {3139, "Abschnitt"}}}};
    for (const auto& g : unused) {
        auto* group = new QGroupBox(QString::fromUtf8(g.caption), this);
        group->setProperty("dlg_item_id", g.id);
        auto* column = new QVBoxLayout(group);
        for (const auto& [id, caption] : g.radios) {
            auto* r = new QRadioButton(QString::fromUtf8(caption), group);
            r->setProperty("dlg_item_id", id);
            column->addWidget(r);
        }
        group->hide();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setProperty("dlg_item_id", 1);
    buttons->button(QDialogButtonBox::Cancel)->setProperty("dlg_item_id", 2);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &DALI2PD_Mode_Dialog::OnCancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &DALI2PD_Mode_Dialog::OnOK);
    OnInitDialog();
}

void DALI2PD_Mode_Dialog::OnOK()
{
    if (apply())
        accept();
    else if (!message.empty())
        app_message_box(message, MB_OK | MB_ICONERROR);
}

void DALI2PD_Mode_Dialog::OnCancel() { reject(); }

bool DALI2PD_Mode_Dialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    if (!device_) return true;
    // The mode the device reported last (its own settings, not the edit copy).
    const DALI2MemoryBank* bank = pd2_bank(device_->settings.get());
    if (!bank) return true;
    const optional_byte mode = (*bank)[pd2::mode_cell];
    (mode && !(mode.value() & pd2::dt7_bit) ? dt4 : dt7)->setChecked(true);
    return true;
}

bool DALI2PD_Mode_Dialog::apply()
{
    message.clear();
    if (!device_) return false;
    BaseDeviceSettings* edit = get_device_settings(*device_);
    auto* pd = dynamic_cast<DALI2_PD_DeviceSettings*>(edit);
    if (!pd) return false;
    {
        // The bank-2 adapter on the edit copy: its image is made when the
        // copy holds no bank 2, and the changed cell is committed into it.
        typed_memory_bank_adapter<DALI2PDDevsetBank> adapter(pd2::settings_bank, pd, "DALI2_PD_DeviceSettings");
        if (!adapter.is_valid()) return false;
        base_memory_bank* image = adapter.get_edit_bank_image(true);
        if (!image) return false;
        const optional_byte before = (*image)[pd2::mode_cell];
        const std::optional<uint8_t> old = before ? std::optional<uint8_t>(before.value()) : std::nullopt;
        // Neither mode chosen (the device's own settings held no bank 2): the
        // mode cell of the edit copy is written as it stands; without it the
        // write fails and says so.
        if (dt4->isChecked() || dt7->isChecked()) (*image)[pd2::mode_cell] = pd2::mode_byte(old, dt7->isChecked());
        adapter.commit_edits();
    }

    const std::wstring failed = L"Mode change failed!";
    bool written = false;
    bus_action_end end = bus_action_end::failed;
    if (device_->get_network()) {
        // The mode write holds the bus for its whole sequence and runs on a
        // worker behind the progress window, like every multi-frame exchange:
        // no other sequence's frames fall between its own, and the window
        // does not freeze. The worker writes from a copy: the edit copy
        // stays the page's.
        const auto copy = std::shared_ptr<BaseDeviceSettings>(pd->clone());
        const auto* to_write = dynamic_cast<const DALI2_PD_DeviceSettings*>(copy.get());
        const std::shared_ptr<CDALIDevice> device = device_;
        end = run_bus_action_with_progress(this, L"Betriebsart wird geändert…",
                                           bus_action::on(*device, "Changing the operating mode"),
                                           [&](bus_action_progress&) {
                                               // The I/O's session holds the other devices quiet meanwhile.
                                               written = to_write && dali_pd2_io::write_operating_mode(*device, *to_write);
                                           });
    }
    if (end == bus_action_end::done && written) return true;
    // The dialog stays open with the chosen mode kept in the edit copy, so
    // that OK tries the same mode again; the page's Write never sends this
    // cell, and the mode shown comes from what the device last reported.
    // A refused start was told already.
    if (end != bus_action_end::busy) message = failed;
    return false;
}

// The button panels 89, 90 and 95 and the DT5 panels 92..98 are registered
// by their own units, which other device pages share.
void install_pd2_pages()
{
    modular_subpage_interface<dali2_pd_parameters_panel, dali2_pd_parameters_panel::page_id>::register_factory();
    panel_variant<broadcast_disable_panel, broadcast_disable_panel::panel_id>::register_factory();
    panel_variant<led_calibration_panel, led_calibration_panel::panel_id>::register_factory();
}
