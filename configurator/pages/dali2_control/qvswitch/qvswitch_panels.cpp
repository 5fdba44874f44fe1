#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/ui/dialog_template.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/io/control/qvswitch_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"
#include "configurator/pages/dali2_control/qvswitch/qv_calibration_dialog.h"
#include "configurator/pages/dali2_control/qvswitch/qv_measuring_popup.h"
#include "configurator/pages/dali2_control/qvswitch/qv_sensor_panels.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/static_tables.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/charts.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/hint_pictures.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/picture_control.h"
#include "configurator/model/memory_bank.h"

namespace qvswitch {

namespace {

constexpr uint8_t settings_bank = 3;

void set_item_id(QWidget* w, int id) { w->setProperty("dlg_item_id", id); }

// Checks one button of an exclusive set (none for -1).
template <size_t N>
void check_only(const std::array<QRadioButton*, N>& buttons, int index)
{
    for (size_t i = 0; i < N; ++i) {
        buttons[i]->setAutoExclusive(false);
        buttons[i]->setChecked(static_cast<int>(i) == index);
        buttons[i]->setAutoExclusive(true);
    }
}

QVBoxLayout* framed(QWidget* panel, QGroupBox*& box, const QString& title)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(title, panel);
    outer->addWidget(box);
    return new QVBoxLayout(box);
}

// Drops the size every layout of the panel keeps (rows inside the group
// too), so that controls just shown or hidden count at once.
void invalidate_layouts(QWidget& panel)
{
    for (QLayout* l : panel.findChildren<QLayout*>()) l->invalidate();
    if (QLayout* l = panel.layout()) l->invalidate();
}

bool has_bank3(const DALI2_QVW_DeviceSettings* s) { return s && s->has_memory_bank(settings_bank); }

// Asks the main page to store its tab, clear its store errors and build
// its tabs anew (they follow the device's mode).
void rebuild_tabs(QWidget* panel) { post_to_multi_device_main_page(panel, MultiDeviceMainPage::rebuild_tabs_notice); }

}  // namespace

void notify_modified(DeviceSubpageInterface& panel, bool notify, intptr_t wparam, intptr_t lparam)
{
    panel.modified = true;
    if (!notify) return;
    QWidget* w = panel.widget();
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (dynamic_cast<MultiDeviceMainPage*>(p)) {
            // Sent, not posted, as every panel's notice is: the page's
            // modified state and its Write button follow the edit before
            // the next input is handled.
            page_notice notice(page_message::modified, wparam, lparam);
            QCoreApplication::sendEvent(p, &notice);
            return;
        }
}

std::wstring replace_text_fields(const std::wstring& pattern, std::initializer_list<std::wstring> texts)
{
    std::wstring out = pattern;
    size_t from = 0;
    for (const std::wstring& text : texts) {
        const size_t at = out.find(L"{}", from);
        if (at == std::wstring::npos) break;
        out.replace(at, 2, text);
        from = at + text.size();
    }
    return out;
}

std::wstring format_text(const std::wstring& pattern, int value) { return replace_text_fields(pattern, {std::to_wstring(value)}); }

qvw_context get_qvw_settings(const DeviceSubpageInterface& panel)
{
    qvw_context c;
    std::shared_ptr<CDALIDevice> device = panel.get_device();
    auto* settings = dynamic_cast<DALI2_QVW_DeviceSettings*>(panel.get_device_settings());
    if (!device || !settings) return c;
    c.device = std::move(device);
    c.settings = settings;
    return c;
}

qv_mode_bits mode_bits_of(const DALI2_QVW_DeviceSettings* settings)
{
    qv_mode_bits m;
    if (!has_bank3(settings)) return m;
    const optional_byte cell = settings->find_bank(settings_bank)[3];
    m.present = cell.has_value();
    m.brightness = (cell.value_or(0) & 0x10) != 0;
    m.clc = (cell.value_or(0) & 0x20) != 0;
    return m;
}

std::vector<panel_entry> wb_page_panels(const qv_mode_bits& mode)
{
    std::vector<panel_entry> list{{36, 1}, {37, 2}, {35, 4}};
    if (mode.present && (!mode.brightness || mode.clc)) list.push_back({45, 3});
    return list;
}

std::vector<panel_entry> synchronization_page_panels(const qv_mode_bits& mode)
{
    if (!mode.present) return {};
    if (mode.brightness) return {mode.clc ? panel_entry{40, 1} : panel_entry{41, 2}};
    std::vector<panel_entry> list{{39, 1}};
    if (mode.clc) list.push_back({40, 2});
    list.push_back({41, 3});
    return list;
}

std::vector<panel_entry> motion_page_panels(bool version_known, uint32_t version, int device_type, bool feature_124,
                                            bool feature_125)
{
    if (version_known && version >= DALI2_QV_settings_bank_adapter::first_newer_version) {
        std::vector<panel_entry> list{{42, 1}, {46, 4}};
        // The newer activation panel belongs to type 477 alone, with either feature.
        if (device_type == 477 && (feature_124 || feature_125)) list.push_back({44, 2});
        return list;
    }
    return {{42, 1}, {43, 2}, {46, 4}};
}

std::vector<panel_entry> light_sensor_page_panels() { return {{47, 1}, {46, 4}}; }
std::vector<panel_entry> sensor_page_panels() { return {{47, 1}, {38, 2}, {51, 3}, {46, 4}}; }

// ---- external-commands lists ----

namespace {

// The German texts of the reaction lists' strings (the string table's
// entries where it has none).
const wchar_t* reaction_fallback(int id)
{
    switch (id) {
    case 1304: return L"kein Einfluss auf das Sensor Verhalten";
    case 1305: return L"externe Steuerung (Sensor Steuerung deaktiviert)";
    case 1306: return L"Bewegung simulieren";
    case 1307: return L"Bewegung simulieren ohne CLC";
    case 1308: return L"Konstantlichtregelung (CLC)";
    case 1310: return L"Sensor Steuerung deaktiviert";
    case 1311: return L"externe Steuerung (Sensor Steuerung deaktiviert)";
    case 1312: return L"Bewegung simulieren";
    case 1313: return L"Warte auf Bewegung (Sensor Steuerung aktiv)";
    case 1314: return L"Warte auf Bewegung (Sensor Steuerung aktiv)";
    case 1315: return L"Sensor Steuerung deaktiviert";
    case 1316: return L"externe Steuerung – (Sensor Steuerung deaktiviert)";
    case 1317: return L"CLC inaktiv bis Ende der Sequenz";
    case 1318: return L"Änderung CLC Sollwert – bis Ende der Sequenz";
    case 1319: return L"Änderung CLC Sollwert - generell";
    case 1320: return L"externe Steuerung – (Sensor Steuerung deaktiviert)";
    case 1321: return L"Änderung Lichtwert bis Ende der Sequenz";
    case 1340: return L"deaktiviere Konstantlichtregelung (CLC)";
    case 1341: return L"Änderung CLC Sollwert – bis zum nächsten Off Command";
    case 1342: return L"aktiviere Konstantlichtregelung (CLC)";
    case 1432: return L"CLC temporär inaktiv (bis zum nächsten Off Command)";
    case 1433: return L"Änderung CLC Sollwert - generell";
    case 1434: return L"externe Steuerung (Sensor Steuerung deaktiviert)";
    case 1646: return L"Bewegung Simulieren - Sensorsteuerung deaktiviert (Off-Only)";
    default: return L"";
    }
}

// The framework's reaction list of the combo (0 ON, 1 OFF, 2 dimming).
choice_list reaction_choices(int combo, int mode_index, bool feature_118, bool feature_119)
{
    choice_list out;
    for (const text_choice& c :
         qvswitch_behaviour_list(qvswitch_behaviour_set(combo, feature_118, feature_119), mode_index))
        out.emplace_back(page_text(c.text_id, reaction_fallback(c.text_id)), c.value);
    return out;
}

}  // namespace

int ext_mode_index(bool brightness, bool clc)
{
    return qvswitch_behaviour_list_number(static_cast<uint8_t>((brightness ? 0x10 : 0) | (clc ? 0x20 : 0)));
}
choice_list ext_on_choices(int mode, bool feature_118) { return reaction_choices(0, mode, feature_118, false); }
choice_list ext_off_choices(int mode, bool feature_119) { return reaction_choices(1, mode, false, feature_119); }
choice_list ext_dim_choices(int mode) { return reaction_choices(2, mode, false, false); }

bool extended_view() { return ::settings().dali2qv_pro_mode; }
void set_extended_view(bool on) { ::settings().dali2qv_pro_mode = on; }

// ---- 33 general ----

DALI2_QVSwitch_GeneralPanel::DALI2_QVSwitch_GeneralPanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {514, 393, 51});
    QVBoxLayout* column = framed(this, box, QStringLiteral("DALI-2 QV allgemeine Eigenschaften"));
    set_item_id(box, 1000);
    red_led = new QCheckBox(QStringLiteral("rote LED bei Bewegung einschalten"), box);
    sync = new QCheckBox(QStringLiteral("Synchronisation mit DALI QV (Korrel)"), box);
    set_item_id(red_led, 2856);
    set_item_id(sync, 2857);
    for (QCheckBox* b : {red_led, sync}) {
        column->addWidget(b, 0, Qt::AlignLeft);
        // A click chooses: the box leaves the unknown state for good.
        connect(b, &QCheckBox::clicked, this, [this, b](bool on) {
            b->setTristate(false);
            b->setChecked(on);
            notify_modified();
        });
    }
    column->addStretch(1);
    // The group fills the panel less 4 dialog units a side; the boxes stand
    // 5 units in from its content's left edge, 4 apart, and 8 below its top
    // until the first load fits them to the device (4 from then on).
    layout()->setContentsMargins(dialog_units_to_pixels_x(4), dialog_units_to_pixels_y(4), dialog_units_to_pixels_x(4),
                                 dialog_units_to_pixels_y(4));
    column->setContentsMargins(dialog_units_to_pixels_x(5), dialog_units_to_pixels_y(8), dialog_units_to_pixels_x(5), 0);
    column->setSpacing(dialog_units_to_pixels_y(4));
    setFixedHeight(dialog_units_to_pixels_y(60));
    keep_panel_fitted_to_host(*this, 12, 1000);
}

void DALI2_QVSwitch_GeneralPanel::fit_to_features(bool feature_123)
{
    const int code = feature_123 ? 49 : 60;
    if (code == height_code) return;
    sync_only = feature_123;
    red_led->setVisible(!sync_only);
    if (QLayout* column = box->layout())
        column->setContentsMargins(dialog_units_to_pixels_x(5), dialog_units_to_pixels_y(4), dialog_units_to_pixels_x(5), 0);
    setFixedHeight(dialog_units_to_pixels_y(code));
    height_code = code;
    // The host lays its panels out again on the new height.
    if (QWidget* host = parentWidget()) QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

void DALI2_QVSwitch_GeneralPanel::load_from_settings(int)
{
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        fit_to_features(device && device_supports_feature(*device, 123));
        const qvw_context c = get_qvw_settings(*this);
        if (!c || !has_bank3(c.settings)) {
            // Without a read the boxes show that nothing is known.
            if (c) {
                enable_controls();
                red_led->setCheckState(Qt::PartiallyChecked);
                sync->setCheckState(Qt::PartiallyChecked);
            } else {
                disable_controls();
            }
            return;
        }
        enable_controls();
        qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
        if (bank.has(entry::general)) {
            red_led->setTristate(false);
            sync->setTristate(false);
            if (!sync_only) red_led->setChecked(bank.get_red_led_on_motion());
            sync->setChecked(bank.get_korrel_sync());
        } else {
            red_led->setCheckState(Qt::PartiallyChecked);
            sync->setCheckState(Qt::PartiallyChecked);
        }
    } catch (const std::exception& e) {
        // What the panel shows can no longer be trusted: nothing to edit.
        logging::error("QV general panel: load failed: {}", e.what());
        disable_controls();
    } catch (...) {
        disable_controls();
    }
}

bool DALI2_QVSwitch_GeneralPanel::store_to_settings(int)
{
    try {
        const qvw_context c = get_qvw_settings(*this);
        if (!c) return false;
        const bool unknown =
            red_led->checkState() == Qt::PartiallyChecked && sync->checkState() == Qt::PartiallyChecked;
        if (unknown && !(has_bank3(c.settings) && c.settings->find_bank(settings_bank)[3].has_value())) return true;
        qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
        uint8_t v = bank.get(entry::general).value_or(0);
        // An indeterminate box (nothing read, nothing chosen) keeps the bit.
        if (!sync_only && red_led->checkState() != Qt::PartiallyChecked)
            v = static_cast<uint8_t>((v & ~0x08) | (red_led->isChecked() ? 0x08 : 0));
        if (sync->checkState() != Qt::PartiallyChecked)
            v = static_cast<uint8_t>((v & ~0x04) | (sync->isChecked() ? 0x04 : 0));
        bank.set(entry::general, 0, static_cast<uint8_t>(v | 0x03));
        return true;
    } catch (const std::exception& e) {
        logging::error("QV general panel: store failed: {}", e.what());
        return false;
    } catch (...) {
        return false;
    }
}

void DALI2_QVSwitch_GeneralPanel::disable_controls()
{
    red_led->setEnabled(false);
    sync->setEnabled(false);
}

void DALI2_QVSwitch_GeneralPanel::enable_controls()
{
    red_led->setEnabled(true);
    sync->setEnabled(true);
}

// ---- 45 external commands ----

DALI2_QVSwitch_ExtCommandsBehaviorPanel::DALI2_QVSwitch_ExtCommandsBehaviorPanel(CommonDeviceMainPage* page,
                                                                                 QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {520, 394, 80});
    QVBoxLayout* column = framed(this, box, QStringLiteral("Verhalten des QV bei externen Steuerbefehlen "));
    set_item_id(box, 2942);
    // The group fills the panel less 4 dialog units a side; the icon stands
    // at the top left of its content, the rows 4 units right of it, 5 before
    // the right edge and from 8 below the top.
    layout()->setContentsMargins(dialog_units_to_pixels_x(4), dialog_units_to_pixels_y(4), dialog_units_to_pixels_x(4),
                                 dialog_units_to_pixels_y(4));
    column->setContentsMargins(0, 0, dialog_units_to_pixels_x(5), 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(dialog_units_to_pixels_x(4));
    column->addLayout(row);
    column->addStretch(1);
    auto* hint = new enh_text_hint_pic(
        page_text(1303,
                  L"Die folgenden Befehle an die Externe Kontroll-Adresse werden als /bEin-Befehl// interpretiert:\n"
                  L"/b/cc00000ffRECALL MAX////\n/b/cc00000ffRECALL MIN////\n/b/cc00000ffON AND STEP UP////\n"
                  L"/b/cc00000ffDAP&nbsp;>&nbsp;0%////\n/b/cc00000ffGOTO&nbsp;SCENE&nbsp;X////&nbsp;(wenn der Befehl "
                  L"als Einschaltbefehl beim Bewegungsmelder definiert wurde)\n\nDie folgenden Befehle an die "
                  L"Externe Kontroll-Adresse werden als /bAus-Befehl// interpretiert:\n/b/cc00000ffOFF////\n"
                  L"/b/cc00000ffDAP&nbsp;=&nbsp;0////\n/b/cc00000ffGOTO&nbsp;SCENE&nbsp;X////&nbsp;(wenn der Befehl "
                  L"als Ausschaltbefehl oder Befehl für Aufruf des 2ten Lichtwerts beim Bewegungsmelder definiert "
                  L"wurde)"),
        page_text(1302, L"/s26/bVerhalten bei externen Befehlen////"), 21, 1.618034f, box);
    set_item_id(hint, 2944);
    show_information_icon(*hint);
    row->addWidget(hint, 0, Qt::AlignTop);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, dialog_units_to_pixels_y(8), 0, 0);
    row->addLayout(form, 1);
    on_list = new QComboBox(box);
    off_list = new QComboBox(box);
    dim_list = new QComboBox(box);
    set_item_id(on_list, 2943);
    set_item_id(off_list, 2573);
    set_item_id(dim_list, 2574);
    // Each row's label with its dialog id.
    const auto row_label = [this](const QString& text, int id) {
        auto* l = new QLabel(text, box);
        set_item_id(l, id);
        return l;
    };
    form->addRow(row_label(QStringLiteral("externe EIN Befehle"), 2926), on_list);
    form->addRow(row_label(QStringLiteral("externe AUS Befehle"), 2927), off_list);
    form->addRow(row_label(QStringLiteral("externes Dimmen"), 2925), dim_list);
    for (QComboBox* c : {on_list, off_list, dim_list})
        connect(c, QOverload<int>::of(&QComboBox::activated), this, [this] { notify_modified(); });
    // The panel ends 8 units below the last row (the group 4 above its
    // bottom); the host lays its panels out on that height. The rows stand
    // from the content's top (the form's own margin included), whatever the
    // icon's height.
    ensurePolished();
    invalidate_layouts(*this);
    const int last_row_bottom = dialog_units_to_pixels_y(4) + box->contentsMargins().top() + form->sizeHint().height();
    setFixedHeight(last_row_bottom + dialog_units_to_pixels_y(8));
    keep_panel_fitted_to_host(*this, 12, 2942);
    if (QWidget* host = parentWidget()) QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

namespace {

void fill_and_select(QComboBox* combo, const choice_list& items, int value)
{
    combo->blockSignals(true);
    combo->clear();
    for (const auto& [text, data] : items) combo->addItem(QString::fromStdWString(text), data);
    combo->setCurrentIndex(combo->findData(value));
    combo->blockSignals(false);
}

}  // namespace

void DALI2_QVSwitch_ExtCommandsBehaviorPanel::load_from_settings(int)
{
    try {
        const qvw_context c = get_qvw_settings(*this);
        if (!c || !has_bank3(c.settings)) return;
        const qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
        if (!bank.has(entry::general)) return;
        const int mode = ext_mode_index(bank.get_brightness_mode(), bank.get_clc_mode());
        fill_and_select(on_list, ext_on_choices(mode, device_supports_feature(*c.device, 118)),
                        bank.get_ext_on_behavior());
        fill_and_select(off_list, ext_off_choices(mode, device_supports_feature(*c.device, 119)),
                        bank.get_ext_off_behavior());
        fill_and_select(dim_list, ext_dim_choices(mode), bank.get_ext_dim_behavior());
    } catch (const std::exception& e) {
        // The lists keep what they showed.
        logging::error("QV external commands panel: load failed: {}", e.what());
    } catch (...) {
    }
}

bool DALI2_QVSwitch_ExtCommandsBehaviorPanel::store_to_settings(int)
{
    try {
        const qvw_context c = get_qvw_settings(*this);
        if (!c) return false;
        // Lists never filled (nothing read) leave the cells as they are.
        if (on_list->count() == 0) return true;
        // The reactions live in bank 3 of the settings; a bank made here
        // would hold these cells alone, so its absence refuses the store.
        if (!has_bank3(c.settings)) {
            if (parent_page) parent_page->add_store_error(L"memory bank adapter: bank not available");
            return false;
        }
        qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
        const auto data = [](const QComboBox* list) {
            return static_cast<uint8_t>(list->currentIndex() < 0 ? 0 : list->currentData().toInt());
        };
        bank.set_ext_on_behavior(data(on_list));
        bank.set_ext_off_behavior(data(off_list));
        bank.set_ext_dim_behavior(data(dim_list));
        bank.set_ext_command_flag(true);
        return true;
    } catch (const std::exception& e) {
        logging::error("QV external commands panel: store failed: {}", e.what());
        return false;
    } catch (...) {
        return false;
    }
}

// ---- 34 operating mode ----

namespace {

constexpr int mode_ids[4] = {2897, 2901, 2899, 2903};

bool is_brightness_only(const CDALIDevice& device)
{
    return device.is_article(static_cast<uint32_t>(catalogue_article::qvw_brightness_only), nullptr);
}

}  // namespace

DALI2_QVSwitch_OpModePanel::DALI2_QVSwitch_OpModePanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {515});
    QVBoxLayout* column = framed(this, box, QStringLiteral("Betriebsmodus"));
    set_item_id(box, 2902);
    // The first offered mode 5 dialog units in from the group's content and
    // twice 4 below its top, the modes 4 apart, the group ending 4 below the
    // last one; the group stands 4 units in from the panel's left, top and
    // right, and the panel is the group's height and 4; each hint 4 units
    // right of its mode, centred on it.
    column->setContentsMargins(dialog_units_to_pixels_x(5), 2 * dialog_units_to_pixels_y(4), column->contentsMargins().right(),
                               dialog_units_to_pixels_y(4));
    column->setSpacing(dialog_units_to_pixels_y(4));
    layout()->setContentsMargins(dialog_units_to_pixels_x(4), dialog_units_to_pixels_y(4), dialog_units_to_pixels_x(4), 0);
    const wchar_t* texts[4] = {L"Bewegungsmeldung", L"Bewegungsgetriggerte Konstantlichtregelung",
                               L"Helligkeitsschwellen", L"Konstantlichtregelung"};
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(dialog_units_to_pixels_x(4));
        column->addLayout(row);
        modes[static_cast<size_t>(i)] = new QRadioButton(QString::fromWCharArray(texts[i]), box);
        set_item_id(modes[static_cast<size_t>(i)], mode_ids[i]);
        row->addWidget(modes[static_cast<size_t>(i)], 0, Qt::AlignVCenter);
        if (i > 0) {
            // The light-dependent modes need a light sensor's address on a
            // device without one of its own.
            auto* hint = new enh_text_hint_pic(get_localized_text(244, ::settings().language_id),
                                               get_localized_text(243, ::settings().language_id), 21, 1.618034f, box);
            hints[static_cast<size_t>(i - 1)] = hint;
            static constexpr int ids[3] = {5011, 5013, 5012};
            set_item_id(hint, ids[i - 1]);
            show_information_icon(*hint);
            hint->hide();
            row->addWidget(hint, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        connect(modes[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this] { O_mode_click(); });
    }
    // The host's whole width; the group follows it through the panel's
    // layout (its height is the modes', not the panel's less 8 units).
    keep_panel_fitted_to_host(*this, 12);
    arrange_modes();
}

void DALI2_QVSwitch_OpModePanel::arrange_modes()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    std::array<bool, 4> offered{true, true, true, true};
    if (device && is_brightness_only(*device))
        offered = {false, false, true, true};
    else if (device && device_supports_feature(*device, 121) && !extended_view())
        offered = {true, false, true, false};
    for (size_t i = 0; i < 4; ++i) modes[i]->setVisible(offered[i]);
    // The hints (with the device's settings: the variant without a light
    // sensor of its own) are shown here, so that the panel takes its new
    // height once.
    const qvw_context c = get_qvw_settings(*this);
    if (c && has_bank3(c.settings))
        for (QWidget* hint : hints) hint->setVisible(c.device->type == 477);
    fit_height();
}

void DALI2_QVSwitch_OpModePanel::fit_height()
{
    // The panel as high as its group and 4 units; a new height asks the
    // host for a new layout.
    invalidate_layouts(*this);
    const int wanted = box->sizeHint().height() + dialog_units_to_pixels_y(4);
    if (wanted == height() && minimumHeight() == maximumHeight()) return;
    setFixedHeight(wanted);
    if (QWidget* host = parentWidget()) QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

void DALI2_QVSwitch_OpModePanel::load_from_settings(int)
{
    arrange_modes();
    const qvw_context c = get_qvw_settings(*this);
    if (!c || !has_bank3(c.settings)) {
        disable_controls();
        return;
    }
    const qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    enable_controls();
    if (!bank.has(entry::general)) {
        check_only(modes, -1);
        return;
    }
    const bool brightness = bank.get_brightness_mode(), clc = bank.get_clc_mode();
    int index;
    if (brightness || is_brightness_only(*c.device))
        index = clc ? 3 : 2;
    else
        index = clc ? 1 : 0;
    check_radio_by_index(this, index, mode_ids);
}

bool DALI2_QVSwitch_OpModePanel::store_to_settings(int)
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    const int checked = find_checked_radio(this, mode_ids).value_or(-1);
    // A mode the device does not offer is not stored.
    if (checked < 0 || modes[static_cast<size_t>(checked)]->isHidden()) {
        if (parent_page) parent_page->add_store_error(L"Please select Operating Mode.");
        return false;
    }
    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    bank.set_brightness_mode(checked >= 2);
    bank.set_clc_mode(checked == 1 || checked == 3);
    return true;
}

void DALI2_QVSwitch_OpModePanel::O_mode_click()
{
    notify_modified();
    store_to_settings(0);
    rebuild_tabs(this);
}

void DALI2_QVSwitch_OpModePanel::disable_controls()
{
    for (QRadioButton* b : modes) b->setEnabled(false);
}

void DALI2_QVSwitch_OpModePanel::enable_controls()
{
    for (QRadioButton* b : modes) b->setEnabled(true);
}

// ---- 35 power-up ----

namespace {

constexpr int power_up_commands[] = {999, 0, 5, 6, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

}  // namespace

DALI2_QVSwitch_PowerUpPanel::DALI2_QVSwitch_PowerUpPanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {516});
    QVBoxLayout* column = framed(this, box, QStringLiteral("Power Up"));
    set_item_id(box, 2901);
    // The group fills the panel less 4 dialog units a side.
    layout()->setContentsMargins(dialog_units_to_pixels_x(4), dialog_units_to_pixels_y(4), dialog_units_to_pixels_x(4),
                                 dialog_units_to_pixels_y(4));
    auto* row = new QHBoxLayout;
    row->setSpacing(dialog_units_to_pixels_x(4));
    column->addLayout(row);
    column->addStretch(1);
    // The selector ends 5 units before the group's inner right edge (its
    // width is that edge less 9 units from the first radio's right edge,
    // placed 4 units right of it).
    column->setContentsMargins(column->contentsMargins().left(), column->contentsMargins().top(),
                               dialog_units_to_pixels_x(5), 0);
    auto* radios = new QVBoxLayout;
    radios->setSpacing(dialog_units_to_pixels_y(4));
    row->addLayout(radios);
    const wchar_t* texts[3] = {L"keine Aktion", L"Sende Befehl", L"Simuliere Bewegung – Sequenzablauf"};
    const int ids[3] = {2903, 2904, 2058};
    for (size_t i = 0; i < 3; ++i) {
        actions[i] = new QRadioButton(QString::fromWCharArray(texts[i]), box);
        set_item_id(actions[i], ids[i]);
        radios->addWidget(actions[i]);
        connect(actions[i], &QRadioButton::clicked, this, [this] { O_action_click(); });
    }
    radios->addStretch(1);
    command = new DALICommandSelectionPanel(std::span<const int>(power_up_commands), 0, box);
    command->add_options(bitset64_from_indexes({DALICommandSelectionPanel::fade_option}));
    // Twice a radio's height and 4 units; never less than its controls
    // need, so that none of them is cut.
    command->setFixedHeight(std::max(2 * actions[0]->sizeHint().height() + dialog_units_to_pixels_y(4),
                                     command->minimumSizeHint().height()));
    row->addWidget(command, 1, Qt::AlignTop);
    setFixedHeight(dialog_units_to_pixels_y(73));
    keep_panel_fitted_to_host(*this, 12, 2901);
}

bool DALI2_QVSwitch_PowerUpPanel::fit_height()
{
    // The panel ends 8 units below the last radio shown (the group 4 units
    // above the panel's bottom), and below the selector when that is taller,
    // so that the selector is never cut.
    invalidate_layouts(*this);
    layout()->activate();
    const QRadioButton* last = actions[2]->isHidden() ? actions[1] : actions[2];
    const int bottom = std::max(last->mapTo(this, QPoint(0, last->height())).y(),
                                command->mapTo(this, QPoint(0, command->height())).y());
    const int wanted = bottom + dialog_units_to_pixels_y(8);
    if (wanted == height()) return false;
    setFixedHeight(wanted);
    return true;
}

void DALI2_QVSwitch_PowerUpPanel::O_action_click()
{
    notify_modified();
    update_command_enabling();
}

void DALI2_QVSwitch_PowerUpPanel::update_command_enabling()
{
    if (actions[1]->isChecked())
        command->enable_controls();
    else
        command->disable_controls();
}

void DALI2_QVSwitch_PowerUpPanel::load_from_settings(int context)
{
    // Settings that cannot be read leave the panel disabled.
    try {
        load_power_up(context);
    } catch (const std::exception&) {
        disable_controls();
    }
}

void DALI2_QVSwitch_PowerUpPanel::load_power_up(int)
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) {
        disable_controls();
        return;
    }
    enable_controls();
    if (!has_bank3(c.settings)) {
        // Nothing read: no action is shown, not the one an earlier device
        // or an earlier load left checked; no bank is made up for the load.
        check_only(actions, -1);
        command->set_command(make_empty_command());
        update_command_enabling();
        return;
    }
    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    bool relayout = false;
    if (bank.has(entry::general)) {
        actions[2]->setVisible(!bank.get_brightness_mode());
        relayout = fit_height();
        check_only(actions, bank.get_power_up_action() < 3 ? bank.get_power_up_action() : -1);
    }
    const auto at = [&](size_t e) { return bank.get(e, state::power_up).value_or(0); };
    loaded_triple_ = {at(entry::state_kind), at(entry::state_value), at(entry::state_extra)};
    command->set_command(make_state_command(loaded_triple_[0], loaded_triple_[1], loaded_triple_[2]));
    command_data shown = make_empty_command();
    loaded_record_.reset();
    if (command->get_command(shown)) loaded_record_ = shown;
    update_command_enabling();
    // Posted, not sent: the host may be loading its panels just now.
    if (relayout)
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (dynamic_cast<base_modular_device_panel*>(w)) {
                QCoreApplication::postEvent(w, new page_notice(page_message::relayout, 0, 0));
                break;
            }
}

bool DALI2_QVSwitch_PowerUpPanel::store_to_settings(int context)
{
    // Settings that cannot be written refuse the store.
    try {
        return store_power_up(context);
    } catch (const std::exception&) {
        return false;
    }
}

bool DALI2_QVSwitch_PowerUpPanel::store_power_up(int)
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    // Nothing read and nothing chosen: nothing to store; a value never read
    // nor set is not written over what the device holds (a made-up entry 0
    // would send the device a power-up action and modes nobody chose).
    if (!modified && !(has_bank3(c.settings) && c.settings->find_bank(settings_bank)[3].has_value())) return true;
    command_data record = make_empty_command();
    command->get_command(record);
    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    uint8_t kind = 0, value = bank.get(entry::state_value, state::power_up).value_or(0), extra = 0;
    if (loaded_record_ && record == *loaded_record_) {
        // Unchanged: the selection may show the stored options only in part,
        // and splitting what it shows would lose the stored kind's bits; the
        // stored triple goes back as it was read.
        kind = loaded_triple_[0];
        value = loaded_triple_[1];
        extra = loaded_triple_[2];
    } else if (!split_state_command(record, kind, value, extra)) {
        // Checked first: a command that cannot be stored changes nothing.
        return false;
    }
    int action = 3;
    for (int i = 0; i < 3; ++i)
        if (actions[static_cast<size_t>(i)]->isChecked()) action = i;
    const uint8_t before = bank.get(entry::general).value_or(0);
    bank.set(entry::general, 0, static_cast<uint8_t>((before & 0x3C) | action << 6 | 0x03));
    bank.set(entry::state_kind, state::power_up, kind);
    bank.set(entry::state_value, state::power_up, value);
    bank.set(entry::state_extra, state::power_up, extra);
    return true;
}

void DALI2_QVSwitch_PowerUpPanel::disable_controls()
{
    for (QRadioButton* b : actions) b->setEnabled(false);
    command->disable_controls();
}

void DALI2_QVSwitch_PowerUpPanel::enable_controls()
{
    for (QRadioButton* b : actions) b->setEnabled(true);
    command->enable_controls();
}

// ---- 42 motion parameters ----

namespace {

constexpr int switch_on_commands[] = {999, 5, 6, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr int transition_commands[] = {999, 5, 6, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr int switch_off_commands[] = {999, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr unsigned command_elements[3] = {state::switch_on, state::transition, state::switch_off};


}  // namespace

DALI2_QVSwitch_MotionParametersPanel::DALI2_QVSwitch_MotionParametersPanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {518, 394, 412});
    QGroupBox* box = nullptr;
    QVBoxLayout* column = framed(this, box, QStringLiteral("Verhalten bei Bewegung"));
    set_item_id(box, 2909);
    // The host's whole width, the group 4 dialog units in on every side.
    layout()->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4),
                                 dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4));
    keep_panel_fitted_to_host(*this, 12, 2909);
    auto* head = new QHBoxLayout;
    head->addStretch(1);
    value_caption = new QLabel(QStringLiteral("aktueller Lichtwert"), box);
    value_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_caption->setProperty("dlg_item_id", 2929);
    head->addWidget(value_caption);
    popup = new d2_qv_sensor_value_measuring_popup(this);
    picture = new click_hint_pic(box);
    picture->setProperty("dlg_item_id", 2910);
    show_brightness_icon(picture, 7);
    picture->setCursor(Qt::PointingHandCursor);
    picture->set_popup_dialog(std::make_shared<measuring_popup_link>(this, popup));
    head->addWidget(picture);
    column->addLayout(head);
    // The sequence frame 5 dialog units inside the outer one; each editor 2
    // pixels beside its label, ending 12 pixels before the frame's edge.
    const int inset = dialog_units_to_pixels_x(static_cast<const QWidget*>(this), 5);
    column->setContentsMargins(inset, column->contentsMargins().top(), inset, column->contentsMargins().bottom());
    auto* sequence = new QGroupBox(QStringLiteral("Sequenzablauf"), box);
    set_item_id(sequence, 2916);
    column->addWidget(sequence);
    auto* grid = new QGridLayout(sequence);
    grid->setHorizontalSpacing(2);
    grid->setContentsMargins(grid->contentsMargins().left(), grid->contentsMargins().top(), 12,
                             grid->contentsMargins().bottom());
    graph = new CPictureCtrl(sequence);
    graph->setProperty("dlg_item_id", 2912);
    graph->setMinimumSize(320, 96);
    shared_picture drawing;
    graph->set_shared_picture_and_fit(make_motion_control_graph(drawing), true);
    const std::span<const int> lists[3] = {switch_on_commands, transition_commands, switch_off_commands};
    const wchar_t* command_labels[3] = {L"1. Einschalt Befehl", L"3. Zwischenwert", L"5. Ausschalt Befehl"};
    const wchar_t* states[3] = {L" Movement state", L" Transition state", L" Vacant State"};
    for (size_t i = 0; i < 3; ++i) {
        commands[i] = new DALICommandSelectionPanel(lists[i], 0, sequence);
        commands[i]->add_options(std::bitset<64>{0x7});
    }
    for (size_t i = 0; i < 2; ++i) delays[i] = new time_delay_selection_pane(sequence, true);
    sequence_ = sequence;
    sequence->installEventFilter(this);
    // A label of the sequence with its control id.
    const auto label = [](const QString& text, QWidget* parent, int id, bool right = false) {
        auto* l = new QLabel(text, parent);
        set_item_id(l, id);
        if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    clc_row = new QWidget(sequence);
    auto* clc = new QHBoxLayout(clc_row);
    clc->setContentsMargins(0, 0, 0, 0);
    clc->addWidget(label(QStringLiteral("Konstantlichtregelung (CLC)"), clc_row, 2925, true));
    clc->addWidget(label(QStringLiteral("Helligkeit Sollwert:"), clc_row, 2926, true));
    setpoint = new QLineEdit(clc_row);
    setpoint->setProperty("dlg_item_id", 2928);
    accept_digits_only(setpoint);
    clc->addWidget(setpoint);
    clc->addWidget(label(QStringLiteral("Lux"), clc_row, 2927));
    clc->addStretch(1);
    const int state_ids[3] = {2914, 2919, 2923}, command_ids[3] = {2915, 2920, 2924};
    std::array<QLabel*, 3> command_captions{};
    for (size_t i = 0; i < 3; ++i) {
        command_captions[i] = label(QString::fromWCharArray(command_labels[i]), sequence, command_ids[i]);
        // Twice its caption's height and 10 pixels; never less than the
        // selection's own controls need, so that none of them is cut.
        commands[i]->setFixedHeight(std::max(2 * command_captions[i]->sizeHint().height() + 10,
                                             commands[i]->minimumSizeHint().height()));
    }
    // The rows stand one below the other in the grid: the rows under the
    // set point follow it up or down as it is shown or hidden, and the
    // panel's height is the grid's.
    int line = 0;
    grid->addWidget(graph, line++, 0, 1, 2);
    grid->addWidget(label(QString::fromWCharArray(states[0]), sequence, state_ids[0]), line++, 0, 1, 2);
    grid->addWidget(command_captions[0], line, 0, Qt::AlignTop);
    grid->addWidget(commands[0], line++, 1);
    grid->addWidget(clc_row, line++, 1);
    grid->addWidget(label(QStringLiteral("2. Haltezeit"), sequence, 2917), line, 0);
    grid->addWidget(delays[0], line++, 1);
    grid->addWidget(label(QString::fromWCharArray(states[1]), sequence, state_ids[1]), line++, 0, 1, 2);
    grid->addWidget(command_captions[1], line, 0, Qt::AlignTop);
    grid->addWidget(commands[1], line++, 1);
    second_hold_label = label(QStringLiteral("4. zweite Haltezeit"), sequence, 2921);
    grid->addWidget(second_hold_label, line, 0);
    grid->addWidget(delays[1], line++, 1);
    grid->addWidget(label(QString::fromWCharArray(states[2]), sequence, state_ids[2]), line++, 0, 1, 2);
    grid->addWidget(command_captions[2], line, 0, Qt::AlignTop);
    grid->addWidget(commands[2], line++, 1);
    grid->setColumnStretch(1, 1);
    connect(setpoint, &QLineEdit::textEdited, this, [this] { notify_modified(); });
}

void DALI2_QVSwitch_MotionParametersPanel::update_second_hold()
{
    command_data intermediate = make_empty_command();
    if (!commands[1]->get_command(intermediate)) return;
    const bool on = !is_empty_command(intermediate) || light_mode_ == 3;
    second_hold_label->setEnabled(on);
    delays[1]->setEnabled(on);
}

void DALI2_QVSwitch_MotionParametersPanel::on_child_modified(intptr_t wparam, intptr_t lparam)
{
    update_second_hold();
    default_panel::on_child_modified(wparam, lparam);
}

bool DALI2_QVSwitch_MotionParametersPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sequence_ && event->type() == QEvent::User + page_message::modified) {
        const auto* notice = dynamic_cast<page_notice*>(event);
        on_child_modified(notice ? notice->wparam : 0, notice ? notice->lparam : 0);
        return true;
    }
    return default_panel::eventFilter(watched, event);
}

void DALI2_QVSwitch_MotionParametersPanel::load_from_settings(int)
{
    loaded = false;
    try {
        load_bank();
    } catch (const std::exception& e) {
        // A settings image that cannot be read leaves the controls as they are.
        logging::error("motion parameters: load: {}", e.what());
    }
}

void DALI2_QVSwitch_MotionParametersPanel::load_bank()
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c || !has_bank3(c.settings)) return;
    const qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    const bool clc_mode = bank.get_clc_mode();
    // The rows below the set point move with it and the panel's height
    // changes: the host lays its panels out again. Nothing moves when the
    // row already stands as the mode wants it.
    const bool moved = clc_row->isVisibleTo(this) != clc_mode;
    clc_row->setVisible(clc_mode);
    if (moved)
        if (QWidget* host = parentWidget())
            QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
    if (clc_mode) {
        const QSignalBlocker quiet(setpoint);
        setpoint->setText(QString::number(bank.get_clc_setpoint_lux(496)));
    }
    // The variant without a light sensor has no light value to show.
    const bool with_light_value = c.device->type != 477;
    value_caption->setVisible(with_light_value);
    picture->setVisible(with_light_value);
    if (with_light_value) popup->set_sensor(c.device->id, clc_mode ? 2 : 1);
    const auto at = [&](size_t e, unsigned element) { return bank.get(e, element).value_or(0); };
    for (size_t i = 0; i < 3; ++i) {
        const unsigned el = command_elements[i];
        commands[i]->set_command(make_state_command(at(entry::state_kind, el), at(entry::state_value, el),
                                                    at(entry::state_extra, el)));
    }
    delays[0]->set_delay_code(at(entry::delays, 0));
    delays[1]->set_delay_code(at(entry::delays, 2));
    light_mode_ = bank.get_light_mode();
    update_second_hold();
    loaded = bank.has(entry::state_kind);
}

bool DALI2_QVSwitch_MotionParametersPanel::store_to_settings(int)
{
    try {
        return store_bank();
    } catch (const std::exception& e) {
        // A store that cannot be done fails the store, with its reason.
        if (parent_page) parent_page->add_store_error(utf8_to_wstring(e.what()));
        return false;
    }
}

bool DALI2_QVSwitch_MotionParametersPanel::store_bank()
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    // Nothing read and nothing chosen: no sequence is made up (a device
    // never read can be left without a word).
    if (!loaded && !modified) return true;
    // The sequence lives in bank 3 of the settings; without that bank an
    // edit has nowhere to go, and no bank is made up here.
    if (!has_bank3(c.settings)) throw std::runtime_error("memory bank adapter: bank not available");
    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    // Every entry is checked before one is stored: a refused store leaves
    // the sequence as it was, so that a later Write never sends a sequence
    // half of new and half of old commands.
    std::array<std::array<uint8_t, 3>, 3> triples{};
    for (size_t i = 0; i < 3; ++i) {
        command_data r = make_empty_command();
        if (!commands[i]->get_command(r)) return false;
        uint8_t kind = 0, value = bank.get(entry::state_value, command_elements[i]).value_or(0), extra = 0;
        if (!split_state_command(r, kind, value, extra)) return false;
        triples[i] = {kind, value, extra};
    }
    std::optional<int> lux;
    if (bank.get_clc_mode()) {
        lux = parse_whole_number(setpoint->text());
        const int language = ::settings().language_id;
        if (!lux) {
            if (parent_page) parent_page->add_store_error(get_localized_text(157, language));
            return false;
        }
        if (*lux < 0 || *lux > 2000) {
            if (parent_page) parent_page->add_store_error(format_text(get_localized_text(156, language), 2000));
            return false;
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        const unsigned el = command_elements[i];
        bank.set(entry::state_kind, el, triples[i][0]);
        bank.set(entry::state_value, el, triples[i][1]);
        bank.set(entry::state_extra, el, triples[i][2]);
    }
    uint8_t code = 0;
    if (delays[0]->get_delay_code(code)) bank.set(entry::delays, 0, code);
    if (delays[1]->get_delay_code(code)) bank.set(entry::delays, 2, code);
    bank.set_config_bit2(true);
    if (lux) bank.set_clc_setpoint_lux(*lux);
    return true;
}

// ---- 36, 37, 38 destination addresses ----

dali2_qv_dest_address_panel::dali2_qv_dest_address_panel(CommonDeviceMainPage* page, QWidget* parent, int m)
    : default_panel(page, parent), mode(m)
{
    apply_dialog_template(this, {526});
    QGroupBox* box = nullptr;
    QVBoxLayout* column = framed(this, box,
                                 m == 1 ? QString::fromStdWString(page_text(1457, L"externe Kontroll-Adressen"))
                                        : QString::fromStdWString(page_text(1456, L"Zieladressen")));
    if (m == 1) {
        auto* hint = new enh_text_hint_pic(
            page_text(1459, L"Das Verhalten des QV auf externe Steuerbefehle (z.B. von einem Schalter oder einem "
                            L"anderen DALI Steuergerät) and die einzustellende \"externe Kontroll-Adresse\" kann "
                            L"definiert werden"),
            page_text(1458, L"/s26/bExterne Kontroll-Adressen////"), 21, 1.618034f, box);
        hint->setProperty("dlg_item_id", 5019);
        // The information icon's size on these pages: 5.5 mm square.
        hint->setFixedSize(mm_to_pixels(5.5), mm_to_pixels(5.5));
        column->addWidget(hint, 0, Qt::AlignRight);
    }
    rows = new dali_generic_prim_sec_panel(box);
    column->addWidget(rows);
    rows->create_rows(4, destination_choices(destination_list_id::qv_sensor), 0, 0, 0, get_device());
    set_item_id(box, 1602);
    keep_panel_fitted_to_host(*this, 12, 1602);
}

namespace {

// The bank and first cell of the panel's four addresses; none when the
// settings do not hold the bank.
struct address_cells {
    uint8_t bank = 3;
    uint8_t first = 21;
};
address_cells cells_of(const qv_bank3* bank, int mode, int context)
{
    // The four quantities' pages edit their sensor-control bank, whatever the mode.
    if (is_environment_sensor_context(context))
        return {sensor_ctrl_bank_number(sensor_quantity_key(context)).value_or(5), 58};
    const uint8_t first = bank ? bank->cell_of(mode == 1 ? 3 : 5).value_or(mode == 1 ? 13 : 21) : (mode == 1 ? 13 : 21);
    return {3, first};
}

}  // namespace

void dali2_qv_dest_address_panel::load_from_settings(int context)
{
    loaded = false;
    cell_read.fill(false);
    shown_at_load.clear();
    rows->get_row_values(shown_at_load);
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return;
    std::optional<qv_bank3> layout;
    if (has_bank3(c.settings)) layout.emplace(c.settings->get_memory_bank(settings_bank), *c.device);
    const address_cells at = cells_of(layout ? &*layout : nullptr, mode, context);
    // A bank 3 never read leaves the rows as they are; a sensor-control bank
    // never read is made empty, and its rows show "keine" (not the addresses
    // of the quantity shown before). Its cells stay absent until the user
    // chooses: a store without a change invents no address.
    const bool found = c.settings->has_memory_bank(at.bank);
    if (!found && !is_environment_sensor_context(context)) return;
    const DALI2MemoryBank& b = c.settings->get_memory_bank(at.bank);
    std::vector<destination_row_value> values;
    for (uint8_t i = 0; i < 4; ++i) {
        const optional_byte cell = b[at.first + i];
        const address_row r = decode_address_byte(cell.has_value() ? std::optional<uint8_t>(cell.value()) : std::nullopt);
        values.push_back({r.number, r.kind});
        cell_read[i] = cell.has_value();
    }
    // The rows list the groups and addresses of the network of the device
    // shown now, not of the one shown when the panel was made.
    const std::shared_ptr<CDALINetwork> network = get_network();
    for (int i = 0; i < rows->row_count(); ++i) rows->row(i)->set_network(network);
    rows->enable_rows();
    rows->set_row_values(values);
    shown_at_load.clear();
    rows->get_row_values(shown_at_load);
    loaded = found;
}

bool dali2_qv_dest_address_panel::store_to_settings(int context)
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    if (!loaded && !modified) return true;
    std::vector<destination_row_value> values;
    if (!rows->get_row_values(values) || values.size() != 4) return false;
    std::optional<qv_bank3> layout;
    if (has_bank3(c.settings)) layout.emplace(c.settings->get_memory_bank(settings_bank), *c.device);
    const address_cells at = cells_of(layout ? &*layout : nullptr, mode, context);
    // The bytes go straight into the bank of the settings the pages edit
    // (made when missing): that is all a change-tracking copy would commit
    // when the store ends.
    DALI2MemoryBank& b = c.settings->get_memory_bank(at.bank);
    for (uint8_t i = 0; i < 4; ++i) {
        // A row that shows no choice keeps the byte it holds, where a 0
        // ("keine") would be a destination nobody chose: its cell was never
        // read (the user set only other rows of a bank never loaded), or it
        // holds a group or address the row's lists do not offer, which the
        // next Write would wipe from the device.
        const destination_row_value& v = values[i];
        if (v.kind < 0 || ((v.kind == 2 || v.kind == 3) && v.number < 0)) continue;
        // A row over a cell never read nor stored, left as the load showed
        // it, shows "keine" (or an earlier device's row) made up here, not
        // the device's destination: it is not written. Once stored, the row
        // goes back into its cell whatever it shows.
        if (!cell_read[i] && !b[at.first + i].has_value() && i < shown_at_load.size() && v == shown_at_load[i])
            continue;
        b[at.first + i] = encode_address_byte({v.kind, v.number});
    }
    return true;
}

void dali2_qv_dest_address_panel::update_device_view() { rows->refresh_rows(); }
void dali2_qv_dest_address_panel::disable_controls() { rows->disable_rows(); }
void dali2_qv_dest_address_panel::enable_controls()
{
    rows->enable_rows();
    rows->refresh_rows();
}

// ---- 49 sensor mode ----

dali2_qv_sensor_mode_panel::dali2_qv_sensor_mode_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

bool dali2_qv_sensor_mode_panel::OnInitDialog()
{
    apply_dialog_template(this, {548, 393, 51});
    QVBoxLayout* column = framed(this, box, QStringLiteral("Sensor Modus"));
    set_item_id(box, 1507);
    master = new QRadioButton(QStringLiteral("Master-Modus: Application Controller ist aktiv"), box);
    slave = new QRadioButton(QStringLiteral("Slave-Modus: Event Nachrichten sind aktiv"), box);
    set_item_id(master, 1497);
    set_item_id(slave, 1499);
    // Text and title of each mode's hint.
    const std::pair<int, const wchar_t*> hints[2][2] = {
        {{1453, L"Im /bMaster&nbsp;Modus// wertet der QV seine Sensorwerte und die angegebener \"Slaves\" aus, und "
                L"sendet die eingestellten DALI Steuerbefehle auf den Bus."},
         {1452, L"/s26/bMaster Modus////"}},
        {{1455, L"Im /bSlave&nbsp;Modus// sendet der Sensor DALI-2 events entsprechend der Instanzeinstellungen auf "
                L"den Bus diese können von einem Master verarbeitet werden. (Im /bSlave&nbsp;Modus// sendet der "
                L"Sensor selbst keine DALI Steuerbefehle auf den Bus)"},
         {1454, L"/s26/bSlave Modus////"}}};
    QRadioButton* buttons[2] = {master, slave};
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        row->addWidget(buttons[i]);
        row->addStretch(1);
        auto* picture = new enh_text_hint_pic(page_text(hints[i][0].first, hints[i][0].second),
                                              page_text(hints[i][1].first, hints[i][1].second), 21, 1.618034f, box);
        set_item_id(picture, i == 0 ? 3057 : 3058);
        show_information_icon(*picture);
        row->addWidget(picture);
        connect(buttons[i], &QRadioButton::clicked, this, [this] { on_click(); });
    }
    // 60 dialog units high and the host's whole width, the group filling
    // the panel less 4 units on every side (the frame's layout keeps that
    // margin, so the group stays where the fit puts it).
    layout()->setContentsMargins(dialog_units_to_pixels_x(4), dialog_units_to_pixels_y(4), dialog_units_to_pixels_x(4),
                                 dialog_units_to_pixels_y(4));
    setFixedHeight(dialog_units_to_pixels_y(60));
    keep_panel_fitted_to_host(*this, 12, 1507);
    return true;
}

void dali2_qv_sensor_mode_panel::load_from_settings(int)
{
    dali24_device_parameters_adapter a(get_device_settings());
    int index = -1;
    if (a.is_valid() && a.has_application_controller_enabled()) index = a.get_application_controller_enabled() ? 0 : 1;
    if (index >= 0) {
        check_radio_of_pair(this, index, 1497, 1499);
        return;
    }
    // Neither mode is known: both are cleared.
    const std::array<QRadioButton*, 2> pair{master, slave};
    check_only(pair, -1);
}

bool dali2_qv_sensor_mode_panel::store_to_settings(int)
{
    dali24_device_parameters_adapter a(get_device_settings());
    const std::optional<int> checked = get_checked_radio_of_pair(this, 1497, 1499);
    if (!a.is_valid() || !checked) return false;
    a.set_application_controller_enabled(*checked == 0 ? 0xFF : 0x00);
    return true;
}

void dali2_qv_sensor_mode_panel::on_click()
{
    notify_modified();
    store_to_settings(0);
    rebuild_tabs(this);
}

void dali2_qv_sensor_mode_panel::disable_controls()
{
    master->setEnabled(false);
    slave->setEnabled(false);
}

void dali2_qv_sensor_mode_panel::enable_controls()
{
    master->setEnabled(true);
    slave->setEnabled(true);
}

// ---- 50 view ----

dali2_qv_settings_visualization_type_panel::dali2_qv_settings_visualization_type_panel(CommonDeviceMainPage* page,
                                                                                       QWidget* parent)
    : default_panel(page, parent)
{
    OnInitDialog();
}

bool dali2_qv_settings_visualization_type_panel::OnInitDialog()
{
    apply_dialog_template(this, {526});
    auto* row = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    // Margins of 4 dialog units, the second button 4 units below the first.
    const int margin_x = dialog_units_to_pixels_x(4), margin_y = dialog_units_to_pixels_y(4);
    row->setContentsMargins(margin_x, margin_y, margin_x, margin_y);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(margin_y);
    row->addLayout(column);
    standard = new QRadioButton(QString::fromStdWString(page_text(1785, L"Standard Einstellungen")), this);
    extended = new QRadioButton(QString::fromStdWString(page_text(1786, L"Erweiterte Einstellungen")), this);
    set_item_id(standard, 5000);
    set_item_id(extended, 5001);
    column->addWidget(standard);
    column->addWidget(extended);
    auto* view_hint = new enh_text_hint_pic(
                       page_text(1805, L"Mit Anwahl /b„Standard&nbsp;Einstellungen“// wird die Ansicht auf die "
                                       L"wesentlichen Geräteeinstellungen reduziert.\nMit Anwahl "
                                       L"/b„Erweiterte&nbsp;Einstellungen“// werden alle möglichen "
                                       L"Geräteeinstellungen angezeigt."),
                       page_text(1806, L"/s26/bDarstellungsmodi////"), 21, 1.618034f, this);
    set_item_id(view_hint, 5002);
    show_information_icon(*view_hint);
    row->addWidget(view_hint, 0, Qt::AlignTop);
    row->addStretch(1);
    for (QRadioButton* b : {standard, extended})
        connect(b, &QRadioButton::clicked, this, [this] {
            set_extended_view(extended->isChecked());
            rebuild_tabs(this);
        });
    // Both buttons as wide as the wider text; the panel holds the two rows
    // and three margins, over the host's whole width.
    const int button_width = std::max(standard->sizeHint().width(), extended->sizeHint().width());
    for (QRadioButton* b : {standard, extended}) b->setFixedWidth(button_width);
    setFixedHeight(3 * margin_y + standard->sizeHint().height() + extended->sizeHint().height());
    keep_panel_fitted_to_host(*this, 12);
    return true;
}

void dali2_qv_settings_visualization_type_panel::load_from_settings(int)
{
    check_radio_of_pair(this, extended_view() ? 1 : 0, 5000, 5001);
}

// ---- tab pages ----

void dali2_qvswitch_wb_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = wb_page_panels(mode_bits_of(get_qvw_settings(*this).settings));
}

dali2_qv_synchronization_page::dali2_qv_synchronization_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    OnInitDialog();
}

bool dali2_qv_synchronization_page::OnInitDialog()
{
    apply_dialog_template(this, {491, 414, 128});
    auto* icon = new enh_text_hint_pic(
        page_text(1461, L"Die Sensoren die als /b\"Slaves\"// ausgewählt werden, werden anschließend automatisch in "
                        L"den Slave-Modus gesetzt"),
        page_text(1462, L"/s26/bSynchronisation////"), 21, 1.618034f, this);
    set_item_id(icon, 5018);
    show_information_icon(*icon);
    hint = icon;
    return true;
}

void dali2_qv_synchronization_page::resizeEvent(QResizeEvent* event)
{
    base_modular_device_panel::resizeEvent(event);
    // Above the listed panels, which are placed from the top left.
    hint->move(width() - hint->width() - 4, 2);
    hint->raise();
}

void dali2_qv_synchronization_page::get_panel_list(std::vector<panel_entry>& list)
{
    list = synchronization_page_panels(mode_bits_of(get_qvw_settings(*this).settings));
}

dali2_qvswitch_motion_ctrl_page::dali2_qvswitch_motion_ctrl_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = page_id;
    apply_dialog_template(this, {491, 414, 128});
}

// Made over the empty 414 x 128 template, as the motion page; the panel
// base gives it the tab's themed background.
dali2_qvswitch_light_sensor_page::dali2_qvswitch_light_sensor_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    subpage_id = page_id;
    apply_dialog_template(this, {491, 414, 128});
}

void dali2_qvswitch_motion_ctrl_page::on_child_modified(intptr_t, intptr_t)
{
    qvswitch::notify_modified(*this, true, 0, 0);
}

void dali2_qvswitch_light_sensor_page::on_child_modified(intptr_t, intptr_t)
{
    qvswitch::notify_modified(*this, true, 0, 0);
}

void dali2_qvswitch_motion_ctrl_page::get_panel_list(std::vector<panel_entry>& list)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const std::optional<uint32_t> version = DALI2_QV_settings_bank_adapter::reported_version(*device);
    list = motion_page_panels(version.has_value(), version.value_or(0), device->type, device_supports_feature(*device, 124),
                              device_supports_feature(*device, 125));
}

int dali2_qv_sensor_page::sensor_context() const
{
    // The tab ids of the four sensor tabs are their quantities' contexts.
    const auto* page = dynamic_cast<const MultiDeviceMainPage*>(parent_page);
    const int tab = page ? page->get_current_tab_id() : 0;
    return is_environment_sensor_context(tab) ? tab : 1021;
}

void dali2_qv_sensor_page::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(is_environment_sensor_context(context) ? context : sensor_context());
}

bool dali2_qv_sensor_page::store_to_settings(int context)
{
    return base_modular_device_panel::store_to_settings(is_environment_sensor_context(context) ? context : load_context);
}

void install_qvswitch_pages()
{
    adapter_services().calibrate_light_sensor = open_light_sensor_calibration;
    panel_variant<DALI2_QVSwitch_SensorsPanel, 39, 1>::register_factory();
    panel_variant<DALI2_QVSwitch_SensorsPanel, 40, 2>::register_factory();
    panel_variant<DALI2_QVSwitch_SensorsPanel, 41, 3>::register_factory();
    panel_variant<dali2_qv_gpi_sensor_agregation_panel, dali2_qv_gpi_sensor_agregation_panel::panel_id>::register_factory();
    modular_subpage_interface<dali2_qvswitch_wb_page, dali2_qvswitch_wb_page::page_id>::register_factory();
    modular_subpage_interface<dali2_qv_synchronization_page, dali2_qv_synchronization_page::page_id>::register_factory();
    modular_subpage_interface<dali2_qvswitch_motion_ctrl_page, dali2_qvswitch_motion_ctrl_page::page_id>::register_factory();
    modular_subpage_interface<dali2_qvswitch_light_sensor_page, dali2_qvswitch_light_sensor_page::page_id>::register_factory();
    modular_subpage_interface<dali2_qv_sensor_page, dali2_qv_sensor_page::page_id>::register_factory();
    panel_variant<DALI2_QVSwitch_GeneralPanel, DALI2_QVSwitch_GeneralPanel::panel_id>::register_factory();
    panel_variant<DALI2_QVSwitch_MotionParametersPanel, DALI2_QVSwitch_MotionParametersPanel::panel_id>::register_factory();
    panel_variant<dali2_qv_dest_address_panel, 36, 0>::register_factory();
    panel_variant<dali2_qv_dest_address_panel, 37, 1>::register_factory();
    panel_variant<dali2_qv_dest_address_panel, 38, 2>::register_factory();
    panel_variant<DALI2_QVSwitch_OpModePanel, DALI2_QVSwitch_OpModePanel::panel_id>::register_factory();
    panel_variant<DALI2_QVSwitch_PowerUpPanel, DALI2_QVSwitch_PowerUpPanel::panel_id>::register_factory();
    panel_variant<DALI2_QVSwitch_ExtCommandsBehaviorPanel, DALI2_QVSwitch_ExtCommandsBehaviorPanel::panel_id>::register_factory();
    panel_variant<dali2_qv_sensor_mode_panel, dali2_qv_sensor_mode_panel::panel_id>::register_factory();
    panel_variant<dali2_qv_settings_visualization_type_panel,
                  dali2_qv_settings_visualization_type_panel::panel_id>::register_factory();
}

}  // namespace qvswitch
