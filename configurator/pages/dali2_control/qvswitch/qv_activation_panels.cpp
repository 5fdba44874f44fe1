#include "configurator/pages/dali2_control/qvswitch/qv_activation_panels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/io/control/qvswitch_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/hint_pictures.h"

namespace qvswitch {

namespace {

constexpr uint8_t settings_bank = 3;
constexpr int basic_lighting = 3;
// The sensor-less variant takes its light value from a light sensor that the
// synchronisation tab names.
constexpr int sensorless_type = 477;

void set_item_id(QWidget* w, int id) { w->setProperty("dlg_item_id", id); }

std::optional<unsigned> decimal(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9) return std::nullopt;
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() >= 0x80) return std::nullopt;
    return t.toUInt();
}

void add_error(CommonDeviceMainPage* page, std::wstring text)
{
    if (page) page->add_store_error(std::move(text));
}

// Whether bank 3 names a light sensor other than the device itself.
bool has_foreign_light_sensor(const qv_bank3& bank, uint8_t own_address)
{
    for (unsigned i = 0; i < 8; ++i) {
        const std::optional<uint8_t> cell = bank.get(entry::light_slaves, i);
        if (cell && (*cell & 0x40) && (*cell & 0x3F) != own_address) return true;
    }
    return false;
}

}  // namespace

std::optional<unsigned> checked_lux(CommonDeviceMainPage* page, const QLineEdit* edit, unsigned lowest,
                                    unsigned highest, const wchar_t* name, bool report)
{
    const int language = ::settings().language_id;
    const std::optional<unsigned> v = decimal(edit->text());
    if (!v) {
        if (report) add_error(page, fmt::format(fmt::runtime(get_localized_text(158, language)), name));
        return std::nullopt;
    }
    if (*v < lowest || *v > highest) {
        if (report) add_error(page, fmt::format(fmt::runtime(get_localized_text(159, language)), name, lowest, highest));
        return std::nullopt;
    }
    return v;
}

DALI2_QVSwitch_ActivationPanel_v56::DALI2_QVSwitch_ActivationPanel_v56(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(QStringLiteral("Lichtschwellen"), this);
    set_item_id(box, 3217);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    const wchar_t* captions[4] = {
        L"Bei Bewegung gehe zu ON-State unabhängig von gemessenen Lichtwert",
        L"Bei Bewegung gehe nur zu ON-State wenn Lichtwert > Schwellenwert",
        L"Bei Bewegung gehe nur zu ON-State wenn Lichtwert < Schwellenwert",
        L"Grundbeleuchtung aktiv – gehe zu Transition-State wenn der Lichtwert < Schwellenwert \n"
        L" und gehe bei Bewegung nur zu ON-State wenn Lichtwert < Schwellenwert"};
    const int ids[4] = {2900, 2929, 2930, 2942};
    auto* head = new QHBoxLayout;
    auto* radios = new QVBoxLayout;
    for (size_t i = 0; i < 4; ++i) {
        modes[i] = new QRadioButton(QString::fromWCharArray(captions[i]), box);
        set_item_id(modes[i], ids[i]);
        radios->addWidget(modes[i]);
        connect(modes[i], &QRadioButton::clicked, this, [this] { on_click(); });
    }
    head->addLayout(radios, 1);
    hint = new enh_text_hint_pic(get_localized_text(244, ::settings().language_id),
                                 get_localized_text(243, ::settings().language_id), 21, 1.618034f, box);
    set_item_id(hint, 5014);
    head->addWidget(hint, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(head);

    auto* grid = new QGridLayout;
    const auto lux_row = [&](int row, const char* caption, int label_id, int edit_id, int unit_id, QWidget*& label,
                             QWidget*& unit) {
        auto* l = new QLabel(QString::fromUtf8(caption), box);
        set_item_id(l, label_id);
        auto* e = new QLineEdit(box);
        set_item_id(e, edit_id);
        auto* u = new QLabel(QStringLiteral("Lux"), box);
        set_item_id(u, unit_id);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        grid->addWidget(u, row, 2);
        label = l;
        unit = u;
        connect(e, &QLineEdit::textEdited, this, [this] { notify_modified(); });
        return e;
    };
    threshold = lux_row(0, "Lichtschwelle:", 2934, 2932, 2933, threshold_rows_[0], threshold_rows_[1]);
    hysteresis = lux_row(1, "Hysterese:", 2937, 2935, 2936, threshold_rows_[2], threshold_rows_[3]);
    auto* time_label = new QLabel(QStringLiteral("Zeithysterese:"), box);
    set_item_id(time_label, 2952);
    time_label_ = time_label;
    time_hysteresis = new time_delay_selection_pane(box, true);
    grid->addWidget(time_label, 2, 0);
    grid->addWidget(time_hysteresis, 2, 1, 1, 2);
    bright_out = new QCheckBox(
        QString::fromWCharArray(L" Bright out:\n Nachtriggern bei Bewegung nur wenn Lichtwert < Bright-out Schwelle"), box);
    set_item_id(bright_out, 2931);
    grid->addWidget(bright_out, 3, 0, 1, 3);
    connect(bright_out, &QCheckBox::clicked, this, [this] { on_click(); });
    bright_out_threshold = lux_row(4, "Bright-out Schwelle:", 2940, 2938, 2939, bright_out_row_[0], bright_out_row_[1]);
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);
    hint->hide();
}

int DALI2_QVSwitch_ActivationPanel_v56::checked_mode() const
{
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void DALI2_QVSwitch_ActivationPanel_v56::check_mode(int mode)
{
    for (size_t i = 0; i < modes.size(); ++i) {
        modes[i]->setAutoExclusive(false);
        modes[i]->setChecked(static_cast<int>(i) == mode);
        modes[i]->setAutoExclusive(true);
    }
}

void DALI2_QVSwitch_ActivationPanel_v56::update_enabling()
{
    const int k = std::max(checked_mode(), 0);
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (k < 2 && device && device_supports_feature(*device, 122)) bright_out->setChecked(false);
    for (QWidget* w : threshold_rows_) w->setEnabled(k != 0);
    threshold->setEnabled(k != 0);
    hysteresis->setEnabled(k != 0);
    time_label_->setEnabled(k != 0);
    time_hysteresis->setEnabled(k != 0);
    bright_out->setEnabled(k == 2 || k == 3);
    const bool bright = bright_out->isChecked() && (k == 2 || k == 3);
    for (QWidget* w : bright_out_row_) w->setEnabled(bright);
    bright_out_threshold->setEnabled(bright);
}

void DALI2_QVSwitch_ActivationPanel_v56::on_click()
{
    notify_modified();
    update_enabling();
}

void DALI2_QVSwitch_ActivationPanel_v56::disable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(threshold), static_cast<QWidget*>(hysteresis),
                       time_label_, static_cast<QWidget*>(time_hysteresis), static_cast<QWidget*>(bright_out),
                       static_cast<QWidget*>(bright_out_threshold)})
        w->setEnabled(false);
    for (QWidget* w : modes) w->setEnabled(false);
    for (QWidget* w : threshold_rows_) w->setEnabled(false);
    for (QWidget* w : bright_out_row_) w->setEnabled(false);
}

void DALI2_QVSwitch_ActivationPanel_v56::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(threshold), static_cast<QWidget*>(hysteresis),
                       time_label_, static_cast<QWidget*>(time_hysteresis), static_cast<QWidget*>(bright_out),
                       static_cast<QWidget*>(bright_out_threshold)})
        w->setEnabled(true);
    for (QWidget* w : modes) w->setEnabled(true);
    for (QWidget* w : threshold_rows_) w->setEnabled(true);
    for (QWidget* w : bright_out_row_) w->setEnabled(true);
}

void DALI2_QVSwitch_ActivationPanel_v56::load_from_settings(int)
{
    loaded_ = false;
    if (!get_device_settings()) return;
    const qvw_context c = get_qvw_settings(*this);
    if (!c) {
        check_mode(0);
        bright_out->setChecked(false);
        threshold->clear();
        hysteresis->clear();
        bright_out_threshold->clear();
        disable_controls();
        return;
    }
    if (!c.settings->has_memory_bank(settings_bank)) {
        check_mode(0);
        bright_out->setChecked(false);
        update_enabling();
        return;
    }
    const qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    enable_controls();
    const int mode = bank.get(entry::light_mode) ? bank.get_light_mode() : 0;
    check_mode(mode);
    bright_out->setChecked(bank.get(entry::light_mode) && bank.get_bright_out_enabled());
    if (mode == basic_lighting) {
        threshold->setText(QString::number(bank.get_backlight_threshold_lux()));
        hysteresis->setText(QString::number(bank.get_backlight_hysteresis_lux()));
        time_hysteresis->set_delay_code(bank.get(entry::backlight_time).value_or(5));
    } else {
        threshold->setText(QString::number(bank.get_threshold_lux(600)));
        hysteresis->setText(QString::number(bank.get_hysteresis_lux(50)));
        time_hysteresis->set_delay_code(bank.get(entry::time_hysteresis).value_or(20));
    }
    bright_out_threshold->setText(QString::number(bank.get_bright_out_threshold_lux(500)));
    const bool sensorless = c.device->type == sensorless_type;
    hint->setVisible(sensorless);
    loaded_ = bank.get(entry::light_mode).has_value();
    if (sensorless && !has_foreign_light_sensor(bank, c.device->short_address)) {
        check_mode(0);
        disable_controls();
    }
    update_enabling();
}

bool DALI2_QVSwitch_ActivationPanel_v56::store_to_settings(int)
{
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    // Nothing read and nothing chosen: no light mode is made up.
    if (!loaded_ && !modified) return true;
    const int mode = checked_mode();
    if (mode < 0) {
        add_error(parent_page, L"Please select light mode.");
        return false;
    }
    // Every entry is checked before one is stored.
    const bool bright = bright_out->isChecked();
    const std::optional<unsigned> th = checked_lux(parent_page, threshold, 0, 1020, L"Threshold", true);
    if (!th) return false;
    const std::optional<unsigned> hy = checked_lux(parent_page, hysteresis, 0, 1020, L"Hysteresis", true);
    if (!hy) return false;
    const std::optional<unsigned> bo =
        checked_lux(parent_page, bright_out_threshold, 0, 1020, L"Bright-Out-Threshold", bright);
    if (!bo && bright) return false;
    // Both are stored in steps of 4 lux: compare what the device will hold.
    if (bo && bright && *bo / 4 < *th / 4) {
        add_error(parent_page, L"Bright-out-Schwellenwert muss größer oder gleich dem Schwellenwert sein.");
        return false;
    }
    uint8_t delay = 0;
    if (!time_hysteresis->get_delay_code(delay)) return false;

    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    bank.set_light_mode(static_cast<uint8_t>(mode));
    bank.set_bright_out_enabled(bright);
    bank.set_threshold_lux(*th);
    // The light hysteresis holds at most 255 lux; a larger entry serves the
    // backlight alone and leaves the light hysteresis as it is.
    bank.set_hysteresis_lux(*hy);
    if (mode == basic_lighting) {
        bank.set_backlight_threshold_lux(*th);
        bank.set_on_state_threshold_lux(*th);
        bank.set_backlight_hysteresis_lux(*hy);
    }
    if (bo) bank.set_bright_out_threshold_lux(*bo);
    bank.set(mode == basic_lighting ? entry::backlight_time : entry::time_hysteresis, 0, delay);
    return true;
}

void install_qv_activation_panels()
{
    panel_variant<DALI2_QVSwitch_ActivationPanel_v56, DALI2_QVSwitch_ActivationPanel_v56::panel_id>::register_factory();
}

}  // namespace qvswitch
