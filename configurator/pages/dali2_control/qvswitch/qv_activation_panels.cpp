#include "configurator/pages/dali2_control/qvswitch/qv_activation_panels.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/io/control/qvswitch_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/destination_popups.h"
#include "configurator/pages/framework/slider_panels.h"
#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"
#include "configurator/pages/dali2_control/qvswitch/qvswitch_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "common/text/text.h"

namespace qvswitch {

namespace {

constexpr uint8_t settings_bank = 3;
constexpr int basic_lighting = 3;
// The sensor-less variant takes its light value from a light sensor that the
// synchronisation tab names.
constexpr int sensorless_type = 477;

void set_item_id(QWidget* w, int id) { w->setProperty("dlg_item_id", id); }

// A whole number in decimal digits with an optional sign. A signed or very
// long number is still a number: it is refused by its range, with the range
// in the message, not as text that is no number.
std::optional<long long> whole_number(const QString& text)
{
    const QString t = text.trimmed();
    const bool sign = !t.isEmpty() && (t[0] == u'-' || t[0] == u'+');
    if (t.size() == (sign ? 1 : 0)) return std::nullopt;
    constexpr long long ceiling = 1'000'000'000'000LL;  // far beyond any range here
    long long v = 0;
    for (qsizetype i = sign ? 1 : 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        v = std::min(v * 10 + (c - u'0'), ceiling);
    }
    return t[0] == u'-' ? -v : v;
}

std::optional<unsigned> decimal(const QString& text)
{
    const std::optional<long long> v = whole_number(text);
    if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return std::nullopt;
    return static_cast<unsigned>(*v);
}

void add_error(CommonDeviceMainPage* page, std::wstring text)
{
    if (page) page->add_store_error(std::move(text));
}

// The thresholds live in bank 3 of the settings: without that bank a choice
// has nowhere to go, and no bank is made up here (false, with the reason).
bool refuse_without_bank3(CommonDeviceMainPage* page, const DALI2_QVW_DeviceSettings& settings)
{
    if (settings.has_memory_bank(settings_bank)) return true;
    add_error(page, L"memory bank adapter: bank not available");
    return false;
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
    const std::optional<long long> v = whole_number(edit->text());
    if (!v) {
        if (report) add_error(page, fmt::format(fmt::runtime(get_localized_text(158, language)), name));
        return std::nullopt;
    }
    if (*v < static_cast<long long>(lowest) || *v > static_cast<long long>(highest)) {
        if (report) add_error(page, fmt::format(fmt::runtime(get_localized_text(159, language)), name, lowest, highest));
        return std::nullopt;
    }
    return static_cast<unsigned>(*v);
}

DALI2_QVSwitch_ActivationPanel_v56::DALI2_QVSwitch_ActivationPanel_v56(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {605, 394, 215});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(QStringLiteral("Lichtschwellen"), this);
    set_item_id(box, 3217);
    outer->addWidget(box);
    // The host's whole width, the group 4 dialog units in on every side.
    outer->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4),
                              dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4));
    keep_panel_fitted_to_host(*this, 12, 3217);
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
        // A typed value marks the panel too: otherwise the page would not
        // ask for it to be written and the entry would be lost.
        connect(e, &QLineEdit::textEdited, this, [this] { notify_modified(); });
        return e;
    };
    threshold = lux_row(0, "Lichtschwelle:", 2934, 2932, 2933, threshold_rows_[0], threshold_rows_[1]);
    hysteresis = lux_row(1, "Hysterese:", 2937, 2935, 2936, threshold_rows_[2], threshold_rows_[3]);
    auto* time_label = new QLabel(QStringLiteral("Zeithysterese:"), box);
    set_item_id(time_label, 2952);
    time_label_ = time_label;
    time_hysteresis = new time_delay_selection_pane(box, true);
    // The time hysteresis right of the thresholds: its caption beside 2932,
    // the pane below the caption's left edge, level with the top of 2935.
    grid->addWidget(time_label, 0, 3, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(time_hysteresis, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    grid->setAlignment(hysteresis, Qt::AlignTop);
    bright_out = new QCheckBox(
        QString::fromWCharArray(L" Bright out:\n Nachtriggern bei Bewegung nur wenn Lichtwert < Bright-out Schwelle"), box);
    set_item_id(bright_out, 2931);
    grid->addWidget(bright_out, 2, 0, 1, 3);
    connect(bright_out, &QCheckBox::clicked, this, [this] { on_click(); });
    bright_out_threshold = lux_row(3, "Bright-out Schwelle:", 2940, 2938, 2939, bright_out_row_[0], bright_out_row_[1]);
    grid->setColumnStretch(4, 1);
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
    if (!refuse_without_bank3(parent_page, *c.settings)) return false;
    const int mode = checked_mode();
    if (mode < 0) {
        add_error(parent_page, L"Please select light mode.");
        return false;
    }
    // Every entry is checked before one is stored: a refused store leaves
    // the thresholds as they were, so that a later Write never sends half
    // of the new values with half of the old ones.
    const bool bright = bright_out->isChecked();
    const std::optional<unsigned> th = checked_lux(parent_page, threshold, 0, 1020, L"Threshold", true);
    if (!th) return false;
    // Outside basic lighting the entry is the light hysteresis, one byte of
    // whole lux: a larger value would be dropped while the store succeeds.
    const std::optional<unsigned> hy =
        checked_lux(parent_page, hysteresis, 0, mode == basic_lighting ? 1020 : 255, L"Hysteresis", true);
    if (!hy) return false;
    const std::optional<unsigned> bo =
        checked_lux(parent_page, bright_out_threshold, 0, 1020, L"Bright-Out-Threshold", bright);
    if (!bo && bright) return false;
    // Both are stored in steps of 4 lux: compare what the device will hold.
    if (bo && bright && qv_bank3::lux_steps(*bo, 4) < qv_bank3::lux_steps(*th, 4)) {
        add_error(parent_page,
                  page_text(1677, L"Bright-out-Schwellenwert muss größer oder gleich dem Schwellenwert sein."));
        return false;
    }
    uint8_t delay = 0;
    if (!time_hysteresis->get_delay_code(delay)) return false;

    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    bank.set_light_mode(static_cast<uint8_t>(mode));
    bank.set_bright_out_enabled(bright);
    bank.set_threshold_lux(*th);
    // In basic lighting the entry serves the backlight; the light hysteresis
    // holds at most 255 lux and keeps its value for a larger one.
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

// ---- 43 activation, older firmware ----

namespace {
constexpr unsigned remembered_on_state = 44, remembered_bright_out = 40;
}

DALI2_QVSwitch_ActivationPanel::DALI2_QVSwitch_ActivationPanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {519, 394, 292});
    auto* outer = new QVBoxLayout(this);
    // The group box 4 dialog units below the panel's top and above its bottom.
    outer->setContentsMargins(0, dialog_units_to_pixels_y(this, 4), 0, dialog_units_to_pixels_y(this, 4));
    box = new QGroupBox(QStringLiteral("Lichtschwellen"), this);
    set_item_id(box, 2941);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    // No room of its own below the rows: the panel's height sets it.
    const QMargins m = column->contentsMargins();
    column->setContentsMargins(m.left(), m.top(), m.right(), 0);
    const wchar_t* captions[4] = {
        L"Bei Bewegung gehe zu Movement-State unabhängig von dem gemessenen Lichtwert",
        L"Bei Bewegung gehe nur zu Movement-State wenn Lichtwert > Schwellenwert",
        L"Bei Bewegung gehe nur zu Movement-State wenn Lichtwert < Schwellenwert",
        L"Grundbeleuchtung aktiv – gehe zu Transition-State wenn der Lichtwert < Lichtschwelle"};
    const int ids[4] = {2900, 2929, 2930, 2942};
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    int line = 0;
    // The caption and the unit are the edit's buddies: they are enabled with
    // it. Each edit's caption and unit carry their own ids.
    const auto lux_row = [&](QGridLayout* g, int row, const char* caption, int label_id, int edit_id, int unit_id) {
        auto* name = new QLabel(QString::fromUtf8(caption), this);
        set_item_id(name, label_id);
        g->addWidget(name, row, 0);
        auto* e = new QLineEdit(this);
        set_item_id(e, edit_id);
        g->addWidget(e, row, 1);
        auto* unit = new QLabel(QStringLiteral("Lux"), this);
        set_item_id(unit, unit_id);
        g->addWidget(unit, row, 2);
        name->setBuddy(e);
        unit->setBuddy(e);
        // Every typed value marks the panel (the basic lighting's too):
        // otherwise the page would not ask for it to be written.
        connect(e, &QLineEdit::textEdited, this, [this] { notify_modified(); });
        return e;
    };
    for (size_t i = 0; i < 3; ++i) {
        modes[i] = new QRadioButton(QString::fromWCharArray(captions[i]), box);
        set_item_id(modes[i], ids[i]);
        grid->addWidget(modes[i], line++, 0, 1, 3);
    }
    threshold = lux_row(grid, line++, "Schwelle:", 2934, 2932, 2933);
    hysteresis = lux_row(grid, line++, "Hysterese:", 2937, 2935, 2936);
    bright_out = new QCheckBox(
        QString::fromWCharArray(L" Bright out:\n Nachtriggern bei Bewegung nur wenn Lichtwert < Bright-out Schwelle"), box);
    set_item_id(bright_out, 2931);
    grid->addWidget(bright_out, line++, 0, 1, 3);
    bright_out_threshold = lux_row(grid, line++, "Bright-out Schwelle:", 2940, 2938, 2939);
    modes[3] = new QRadioButton(QString::fromWCharArray(captions[3]), box);
    set_item_id(modes[3], ids[3]);
    basic = new QWidget(box);
    auto* b = new QGridLayout(basic);
    b->setContentsMargins(0, 0, 0, 0);
    int bl = 0;
    basic_hint = new text_hint_pic(
        page_text(1595, L"Geht in den /bTransition-State//, wenn der Lichtwert unter dem Schwellenwert liegt, und "
                        L"bleibt im Transition-State, solange die Bedingung wahr ist - und mindestens so lange wie "
                        L"die angegebene Haltezeit des Transition-State"),
        page_text(1596, L"/s26/bGrundbeleuchtung Einstellungen////"), 21, QSize(-1, -1), basic);
    set_item_id(basic_hint, 3163);
    show_information_icon(*basic_hint);
    // The icon stands inside the radio at its right edge, centred on it; the
    // radio keeps room for the icon, so that its caption is never covered.
    modes[3]->setMinimumWidth(modes[3]->sizeHint().width() + b->horizontalSpacing() + basic_hint->sizeHint().width());
    b->addWidget(modes[3], bl, 0, 1, 4);
    b->addWidget(basic_hint, bl++, 0, 1, 4, Qt::AlignRight | Qt::AlignVCenter);
    basic_hint->raise();
    backlight = lux_row(b, bl++, "Lichtschwelle:", 2943, 2944, 2945);
    backlight_hysteresis = lux_row(b, bl++, "Hysterese:", 2946, 2947, 2948);
    // The time hysteresis right of the basic lighting's thresholds: its
    // caption beside 2944, the pane below the caption's left edge, level
    // with the top of 2947.
    time_label = new QLabel(QStringLiteral("Zeithysterese:"), basic);
    set_item_id(time_label, 2952);
    b->addWidget(time_label, bl - 2, 3, Qt::AlignLeft | Qt::AlignVCenter);
    time_hysteresis = new time_delay_selection_pane(basic, true);
    b->addWidget(time_hysteresis, bl - 1, 3, Qt::AlignLeft | Qt::AlignTop);
    b->setAlignment(backlight_hysteresis, Qt::AlignTop);
    b->setColumnStretch(4, 1);
    on_state = new QCheckBox(QStringLiteral("Bei Bewegung gehe zu Movement-State wenn Lichtwert < Schwellenwert"), basic);
    set_item_id(on_state, 2953);
    b->addWidget(on_state, bl++, 0, 1, 3);
    on_state_threshold = lux_row(b, bl++, "Schwelle:", 2949, 2950, 2951);
    basic_bright_out = new QCheckBox(
        QString::fromWCharArray(L" Bright out:\n Nachtriggern bei Bewegung nur wenn Lichtwert < Bright-out Schwelle"), basic);
    set_item_id(basic_bright_out, 2955);
    b->addWidget(basic_bright_out, bl++, 0, 1, 3);
    basic_bright_out_threshold = lux_row(b, bl++, "Bright-out Schwelle:", 2956, 2957, 2958);
    column->addWidget(basic);
    column->addStretch(1);
    for (QRadioButton* r : modes)
        connect(r, &QRadioButton::clicked, this, [this] {
            notify_modified();
            update_enabling();
        });
    connect(bright_out, &QCheckBox::clicked, this, [this] {
        notify_modified();
        update_enabling();
    });
    connect(on_state, &QCheckBox::clicked, this,
            [this] { remember(on_state, on_state_threshold, remembered_on_state, 200); });
    connect(basic_bright_out, &QCheckBox::clicked, this,
            [this] { remember(basic_bright_out, basic_bright_out_threshold, remembered_bright_out, 200); });
}

void DALI2_QVSwitch_ActivationPanel::fit_height(bool with_basic)
{
    // The panel ends 8 dialog units below its lowest row: the basic
    // lighting's bright-out threshold, or without it the bright-out
    // threshold of the light modes, so that the panel shrinks to the
    // threshold rows. The threshold edit 2932 is no bottom here: in this
    // layout the hysteresis and bright-out rows stand below it, and a panel
    // ending at 2932 is shorter than its rows (they would be squeezed over
    // one another, and the hysteresis and bright-out threshold that the
    // store takes could not be seen nor reached). The group box follows
    // through the panel's margins.
    QLineEdit* last = with_basic ? basic_bright_out_threshold : bright_out_threshold;
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    ensurePolished();
    resize(width(), std::max(height(), layout()->totalSizeHint().height()));
    layout()->activate();
    if (QLayout* inner = box->layout()) inner->activate();
    if (QLayout* rows = basic->layout()) rows->activate();
    const int bottom = last->mapTo(this, QPoint(0, last->height())).y();
    const int fitted = bottom + dialog_units_to_pixels_y(this, 8);
    setFixedHeight(fitted);
    if (fitted == fitted_height_) return;
    fitted_height_ = fitted;
    // The host lays its panels out again on the new height.
    if (QWidget* host = parentWidget()) QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

int DALI2_QVSwitch_ActivationPanel::checked_mode() const
{
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void DALI2_QVSwitch_ActivationPanel::remember(QCheckBox* box, QLineEdit* edit, unsigned cell, unsigned fallback)
{
    DALI2_QVW_DeviceSettings* s = get_qvw_settings(*this).settings;
    if (s) {
        if (box->isChecked()) {
            const bool known = s->parameters[cell].has_value();
            edit->setText(QString::number(known ? s->parameters.get_u32(cell) : fallback));
        } else if (const std::optional<unsigned> v = decimal(edit->text())) {
            s->parameters.set_u32(cell, *v);
        }
    }
    notify_modified();
    update_enabling();
}

void DALI2_QVSwitch_ActivationPanel::update_enabling()
{
    const int k = checked_mode();
    threshold->setEnabled(k == 1 || k == 2);
    hysteresis->setEnabled(k == 1 || k == 2);
    bright_out->setEnabled(k == 2);
    bright_out_threshold->setEnabled(k == 2 && bright_out->isChecked());
    const bool basic_mode = k == basic_lighting;
    for (QWidget* w : {static_cast<QWidget*>(backlight), static_cast<QWidget*>(backlight_hysteresis),
                       static_cast<QWidget*>(time_label), static_cast<QWidget*>(time_hysteresis),
                       static_cast<QWidget*>(on_state)})
        w->setEnabled(basic_mode);
    basic_bright_out->setEnabled(basic_mode && on_state->isChecked());
    on_state_threshold->setEnabled(basic_mode && on_state->isChecked());
    basic_bright_out_threshold->setEnabled(basic_mode && basic_bright_out->isChecked());
    for (QLabel* label : findChildren<QLabel*>())
        if (auto* edit = qobject_cast<QLineEdit*>(label->buddy())) label->setEnabled(edit->isEnabled());
}

void DALI2_QVSwitch_ActivationPanel::disable_controls()
{
    // The time hysteresis pane too: it stands inside the disabled group box,
    // and a pane left in use while the panel is locked for bus work would
    // take an entry that the next load overwrites.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
}

void DALI2_QVSwitch_ActivationPanel::reopen()
{
    // A disabled group box keeps everything inside it out of use, whatever
    // the enabling rules say: once settings it can show come, the whole
    // panel is in use again (the box, the radios and the icon among it) and
    // the enabling rules that follow decide the rows.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(true);
}

// A load that fails is not swallowed here: the page's load tells the user,
// rather than leave a half-loaded panel without a word.
void DALI2_QVSwitch_ActivationPanel::load_from_settings(int)
{
    loaded_ = false;
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool with_basic = device && device_supports_feature(*device, 115);
    basic->setVisible(with_basic);
    const bool with_time = device && device_supports_feature(*device, 116);
    time_label->setVisible(with_time);
    time_hysteresis->setVisible(with_time);
    fit_height(with_basic);
    const qvw_context c = get_qvw_settings(*this);
    if (!c) {
        for (size_t i = 0; i < modes.size(); ++i) modes[i]->setChecked(i == 0);
        bright_out->setChecked(false);
        threshold->clear();
        hysteresis->clear();
        bright_out_threshold->clear();
        disable_controls();
        return;
    }
    if (!c.settings->has_memory_bank(settings_bank)) {
        reopen();
        modes[0]->setChecked(true);
        bright_out->setChecked(false);
        threshold->setText("600");
        hysteresis->setText("50");
        bright_out_threshold->setText("500");
        update_enabling();
        return;
    }
    const qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    reopen();
    const bool known = bank.get(entry::light_mode).has_value();
    const int mode = known ? bank.get_light_mode() : 0;
    for (size_t i = 0; i < modes.size(); ++i) modes[i]->setChecked(static_cast<int>(i) == mode);
    bright_out->setChecked(known && bank.get_bright_out_enabled());
    // The basic lighting's four cells (47..50) come as one.
    const bool basic_read = bank.get(entry::backlight) && bank.get(entry::backlight_time) && bank.get(entry::on_state) &&
                            bank.get(entry::backlight_hysteresis);
    if (basic_read) {
        backlight->setText(QString::number(bank.get_backlight_threshold_lux()));
        backlight_hysteresis->setText(QString::number(bank.get_backlight_hysteresis_lux()));
        const unsigned on = bank.get_on_state_threshold_lux();
        on_state->setChecked(on != 0);
        on_state_threshold->setText(on ? QString::number(on) : QString());
        const unsigned bo = bank.get_bright_out_threshold_lux(500);
        basic_bright_out->setChecked(bo != 0 && mode == basic_lighting);
        basic_bright_out_threshold->setText(basic_bright_out->isChecked() ? QString::number(bo) : QString());
    }
    threshold->setText(QString::number(bank.get_threshold_lux(600)));
    hysteresis->setText(QString::number(bank.get_hysteresis_lux(50)));
    bright_out_threshold->setText(QString::number(bank.get_bright_out_threshold_lux(500)));
    time_hysteresis->set_delay_code(mode == basic_lighting ? bank.get(entry::backlight_time).value_or(5)
                                                           : bank.get(entry::time_hysteresis).value_or(20));
    loaded_ = known;
    update_enabling();
}

// Settings that cannot be written refuse the store, whatever went wrong.
bool DALI2_QVSwitch_ActivationPanel::store_to_settings(int)
try {
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    if (!loaded_ && !modified) return true;
    if (!refuse_without_bank3(parent_page, *c.settings)) return false;
    const bool with_basic = device_supports_feature(*c.device, 115);
    const bool with_time = device_supports_feature(*c.device, 116);
    const int mode = checked_mode();
    if (mode < 0) {
        add_error(parent_page, L"Please select light mode.");
        return false;
    }
    // Every entry is checked before one is stored: a refused store leaves
    // the thresholds as they were, so that a later Write never sends half
    // of the new values with half of the old ones.
    const bool bright = bright_out->isChecked();
    const std::optional<unsigned> th = checked_lux(parent_page, threshold, 0, 1020, L"Threshold", true);
    if (!th) return false;
    const std::optional<unsigned> hy = checked_lux(parent_page, hysteresis, 0, 255, L"Hysteresis", true);
    if (!hy) return false;
    std::optional<unsigned> bo;
    if (mode != basic_lighting) {
        bo = checked_lux(parent_page, bright_out_threshold, 0, 1020, L"Bright-Out-Threshold", true);
        if (!bo) return false;
        if (bright && qv_bank3::lux_steps(*bo, 4) < qv_bank3::lux_steps(*th, 4)) {
            add_error(parent_page, L"Bright out threshold must be greater or equal than threshold.");
            return false;
        }
    }
    std::optional<unsigned> bl, bh, on, basic_bo;
    uint8_t delay = 0;
    if (with_basic) {
        bl = checked_lux(parent_page, backlight, 0, 1020, L"Backlight threshold", true);
        if (!bl) return false;
        bh = checked_lux(parent_page, backlight_hysteresis, 0, 1020, L"Backlight hysteresis", true);
        if (!bh) return false;
        if (on_state->isChecked()) {
            on = checked_lux(parent_page, on_state_threshold, 4, 1020, L"ON-State threshold", true);
            if (!on) return false;
        }
        if (mode == basic_lighting && basic_bright_out->isChecked()) {
            basic_bo = checked_lux(parent_page, basic_bright_out_threshold, 4, 1020, L"Bright-Out-Threshold", true);
            if (!basic_bo) return false;
            if (on && qv_bank3::lux_steps(*basic_bo, 4) < qv_bank3::lux_steps(*on, 4)) {
                add_error(parent_page, L"Bright out threshold must be greater or equal than Movement-State threshold.");
                return false;
            }
        }
        if (with_time && !time_hysteresis->get_delay_code(delay)) return false;
    }

    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    bank.set_light_mode(static_cast<uint8_t>(mode));
    bank.set_bright_out_enabled(bright);
    bank.set_threshold_lux(*th);
    bank.set_hysteresis_lux(*hy);
    if (bo) bank.set_bright_out_threshold_lux(*bo);
    if (!with_basic) return true;
    bank.set_backlight_threshold_lux(*bl);
    bank.set_backlight_hysteresis_lux(*bh);
    bank.set_on_state_threshold_lux(on.value_or(0));
    if (mode == basic_lighting) bank.set_bright_out_threshold_lux(basic_bo.value_or(0));
    // This layout has no time hysteresis outside basic lighting.
    if (with_time) bank.set(mode == basic_lighting ? entry::backlight_time : entry::time_hysteresis, 0, delay);
    return true;
} catch (const std::exception&) {
    return false;
}

// ---- 46 variable operating behaviour ----

namespace {

constexpr uint8_t var_cell = 78, scene_cell = 79, code_cell = 83, destination_cell = 62;

enum class value_kind { none, range, level, scene, setpoint };

value_kind kind_of(int item)
{
    switch (item) {
    case 2: case 10: case 15: case 20: return value_kind::range;
    case 3: case 11: return value_kind::level;
    case 4: case 12: return value_kind::scene;
    case 5: case 16: return value_kind::setpoint;
    default: return value_kind::none;
    }
}

const wchar_t* const external_control = L"externe Steuerung – (Sensor Steuerung deaktiviert)";

// The icon opens the row's popup beside it, as every click picture opens its
// popup (placed by the icon's rectangle, kept on the screen).
class row_popup_link : public hint_popup {
public:
    row_popup_link(QWidget* owner, std::function<base_popup_dialog*()> popup) : owner_(owner), popup_(std::move(popup)) {}
    QWidget* window() override { return popup_(); }
    void show_next_to(QWidget*, const QRect& anchor) override
    {
        if (base_popup_dialog* p = popup_()) p->show_near(owner_, anchor);
    }
    std::pair<std::wstring, std::wstring> hint_texts() override { return {}; }

private:
    QWidget* owner_;
    std::function<base_popup_dialog*()> popup_;
};

}  // namespace

const std::vector<oper_behavior_choice>& oper_behavior_choices(bool brightness, bool clc, bool sensor_bank)
{
    static const std::vector<oper_behavior_choice> motion_clc{
        {1322, L"keine Aktion", 0, 0}, {1323, L"Zurück zur Grundeinstellung", 1, 1},
        {1324, L"Alternativer Wirkbereich", 2, 2}, {1325, L"Alternativer Einschalt Befehl (1) Lichtwert DAP", 3, 3},
        {1326, L"Alternativer Einschalt Befehl (1) Szene", 4, 4}, {1327, L"Alternativer CLC Sollwert", 5, 5},
        {1328, L"CLC inaktiv bis Ende der Sequenz", 6, 6}, {1329, external_control, 7, 7},
        {1330, L"Warte auf Bewegung (Sensor Steuerung aktiv)", 8, 8}};
    static const std::vector<oper_behavior_choice> motion{
        {1322, L"keine Aktion", 0, 0}, {1323, L"Zurück zur Grundeinstellung", 9, 1},
        {1324, L"Alternativer Wirkbereich", 10, 2}, {1325, L"Alternativer Einschalt Befehl (1) Lichtwert DAP", 11, 3},
        {1326, L"Alternativer Einschalt Befehl (1) Szene", 12, 4},
        {1330, L"Warte auf Bewegung (Sensor Steuerung aktiv)", 13, 8}};
    static const std::vector<oper_behavior_choice> constant_light{
        {1322, L"keine Aktion", 0, 0}, {1323, L"Zurück zur Grundeinstellung", 14, 1},
        {1324, L"Alternativer Wirkbereich", 15, 2}, {1327, L"Alternativer CLC Sollwert", 16, 5},
        {1342, L"aktiviere Konstantlichtregelung (CLC)", 17, 6}, {1339, external_control, 18, 8}};
    static const std::vector<oper_behavior_choice> thresholds{
        {1322, L"keine Aktion", 0, 0}, {1323, L"Zurück zur Grundeinstellung", 19, 1},
        {1324, L"Alternativer Wirkbereich", 20, 2}, {1316, external_control, 21, 3}};
    if (sensor_bank || (brightness && !clc)) return thresholds;
    if (brightness && clc) return constant_light;
    return clc ? motion_clc : motion;
}

namespace {

// A row's switch-on level typed in percent: the arc power level of the DALI
// dimming curve, the curve the row shows it by (255 when the text is no
// number).
uint8_t level_of_percent_text(const QString& text)
{
    return dali_utilities::DALI::percent_text_to_arc_power(text.trimmed().toStdWString());
}

// The level a row stores: a percent, or "MASK" as the row shows level 255;
// none for any other text.
std::optional<uint8_t> stored_level_of_text(const QString& text)
{
    if (text.trimmed().compare(QStringLiteral("MASK"), Qt::CaseInsensitive) == 0) return 255;
    // A number gives at most level 254; 255 is the conversion's "no number".
    const uint8_t level = level_of_percent_text(text);
    if (level == 255) return std::nullopt;
    return level;
}

}  // namespace

uint8_t oper_behavior_code(int item)
{
    const std::vector<oper_behavior_choice>& list = item <= 8    ? oper_behavior_choices(false, true, false)
                                                    : item <= 13 ? oper_behavior_choices(false, false, false)
                                                    : item <= 18 ? oper_behavior_choices(true, true, false)
                                                                 : oper_behavior_choices(true, false, false);
    for (const oper_behavior_choice& c : list)
        if (c.item == item) return c.code;
    return 0;
}

DALI2_QVSwitch_OperBehaviorPanel::DALI2_QVSwitch_OperBehaviorPanel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {521, 394, 123});
    // The group fills the panel less 4 dialog units a side.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4),
                              dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 4));
    auto* box = new QGroupBox(QStringLiteral("Variables Betriebsverhalten"), this);
    set_item_id(box, 2945);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    auto* hint = new enh_text_hint_pic(
        page_text(1611, L"Zusätzliche Einstellungen, die über Szenenbefehle an die Zieladresse oder die eingestellte "
                        L"externe Kontroll-Adresse aufgerufen werden können."),
        page_text(1612, L"/s26/bVariables Betriebsverhalten////"), 21, ::settings().language_id == 1 ? 2.9f : 1.6f,
        box);
    set_item_id(hint, 3203);
    show_information_icon(*hint);
    column->addWidget(hint, 0, Qt::AlignRight);
    auto* activation = new QGroupBox(QStringLiteral("Aktivierung des Variablen Betriebsverhalten"), box);
    set_item_id(activation, 2950);
    column->addWidget(activation);
    auto* grid = new QGridLayout(activation);
    same_address = new QCheckBox(QStringLiteral("bei Szenen Befehl an die gleiche Zieladresse"), activation);
    set_item_id(same_address, 2053);
    ext_address = new QCheckBox(QStringLiteral("bei Szenen Befehl an die definierte \"externe Kontroll-Adresse\""),
                                activation);
    set_item_id(ext_address, 2052);
    grid->addWidget(same_address, 0, 0, 1, 5);
    grid->addWidget(ext_address, 1, 0, 1, 5);
    const int edit_ids[4] = {2951, 2957, 2959, 2961}, unit_ids[4] = {2952, 2958, 2960, 2962};
    const int icon_ids[4] = {2550, 2551, 2552, 2553}, text_ids[4] = {2435, 2439, 2444, 2449};
    for (size_t r = 0; r < 4; ++r) {
        const int line = static_cast<int>(r) + 2;
        scenes[r] = new QComboBox(activation);
        set_item_id(scenes[r], 2953 + static_cast<int>(r));
        for (int n = 0; n < 16; ++n) {
            const std::wstring fallback = L"Szene " + std::to_wstring(n);
            scenes[r]->addItem(QString::fromStdWString(page_text(380 + n, fallback.c_str())), n);
        }
        behaviors[r] = new QComboBox(activation);
        set_item_id(behaviors[r], 2946 + static_cast<int>(r));
        values[r] = new QLineEdit(activation);
        set_item_id(values[r], edit_ids[r]);
        units[r] = new QLabel(activation);
        set_item_id(units[r], unit_ids[r]);
        auto* icon = new click_hint_pic(activation);
        icon->setCursor(Qt::PointingHandCursor);
        // Square, as high as the behaviour list beside it.
        const int side = behaviors[r]->sizeHint().height();
        icon->setFixedSize(side, side);
        set_item_id(icon, icon_ids[r]);
        icon->set_popup_dialog(std::make_shared<row_popup_link>(this, [this, r]() -> base_popup_dialog* {
            if (kind_of(behaviors[r]->currentData().toInt()) == value_kind::scene) return scene_popups[r].get();
            return address_popups[r].get();
        }));
        icons[r] = icon;
        texts[r] = new QLabel(activation);
        set_item_id(texts[r], text_ids[r]);
        grid->addWidget(scenes[r], line, 0);
        grid->addWidget(behaviors[r], line, 1);
        grid->addWidget(values[r], line, 2);
        grid->addWidget(units[r], line, 3);
        grid->addWidget(icons[r], line, 2);
        grid->addWidget(texts[r], line, 3);
        connect(behaviors[r], QOverload<int>::of(&QComboBox::activated), this, [this] { on_behavior_chosen(); });
        connect(scenes[r], QOverload<int>::of(&QComboBox::activated), this, [this] {
            notify_modified();
            refresh_rows();
        });
        connect(values[r], &QLineEdit::textEdited, this, [this, r] { on_value_edited(r); });
    }
    grid->setColumnStretch(4, 1);
    // The rows stand from the top of their group whatever its height; the
    // panel ends 8 dialog units below the last row.
    grid->setRowStretch(6, 1);
    grid->setContentsMargins(grid->contentsMargins().left(), grid->contentsMargins().top(),
                             grid->contentsMargins().right(), 0);
    column->setContentsMargins(column->contentsMargins().left(), column->contentsMargins().top(),
                               column->contentsMargins().right(), 0);
    ensurePolished();
    resize(width(), layout()->totalSizeHint().height());
    layout()->activate();
    column->activate();
    grid->activate();
    int last_row_bottom = 0;
    for (QWidget* w : {static_cast<QWidget*>(scenes[3]), static_cast<QWidget*>(behaviors[3])})
        last_row_bottom = std::max(last_row_bottom, w->mapTo(this, QPoint(0, w->height())).y());
    setFixedHeight(last_row_bottom + dialog_units_to_pixels_y(this, 8));
    connect(ext_address, &QCheckBox::clicked, this, [this] {
        DALI2_QVW_DeviceSettings* s = get_qvw_settings(*this).settings;
        if (s && !ext_address->isChecked()) s->parameters[DALI2_QVW_DeviceSettings::unchecked_activation_cell] = 1;
        notify_modified();
        refresh_rows();
    });
    // A click on the same-address box is an edit like the other box's: the
    // page must know of it, or a change of this box alone would never be
    // written to the device.
    connect(same_address, &QCheckBox::clicked, this, [this] { notify_modified(); });
    keep_panel_fitted_to_host(*this, 12, 2945);
}

DALI2_QVSwitch_OperBehaviorPanel::~DALI2_QVSwitch_OperBehaviorPanel() = default;

void DALI2_QVSwitch_OperBehaviorPanel::on_behavior_chosen()
{
    DALI2_QVW_DeviceSettings* s = get_qvw_settings(*this).settings;
    const QComboBox* chosen = qobject_cast<QComboBox*>(sender());
    // A behaviour chosen turns the external control address on, unless the
    // user turned it off since the settings were loaded.
    if (s && chosen && chosen->currentData().toInt() != 0 &&
        s->parameters[DALI2_QVW_DeviceSettings::unchecked_activation_cell].value_or(0) == 0)
        ext_address->setChecked(true);
    notify_modified();
    refresh_rows();
}

void DALI2_QVSwitch_OperBehaviorPanel::on_value_edited(size_t r)
{
    notify_modified();
    if (refreshing_) return;
    const value_kind kind = kind_of(behaviors[r]->currentData().toInt());
    // A text that is no number leaves the row's level as it was, so that a
    // refresh of the rows never shows it as MASK and stores that.
    if (kind == value_kind::level)
        if (const std::optional<uint8_t> level = stored_level_of_text(values[r]->text())) levels[r] = *level;
    if (kind == value_kind::setpoint) {
        const std::optional<int> lux = whole_number_text(values[r]->text());
        if (lux && *lux >= 0 && *lux <= 2000) setpoints[r] = static_cast<unsigned>(*lux);
    }
}

void DALI2_QVSwitch_OperBehaviorPanel::fill_behaviors(bool brightness, bool clc, bool sensor_bank)
{
    const std::vector<oper_behavior_choice>& list = oper_behavior_choices(brightness, clc, sensor_bank);
    for (QComboBox* combo : behaviors) {
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const oper_behavior_choice& c : list)
            combo->addItem(QString::fromStdWString(page_text(c.text_id, c.text)), c.item);
    }
}

void DALI2_QVSwitch_OperBehaviorPanel::refresh_rows()
{
    refreshing_ = true;
    for (size_t r = 0; r < 4; ++r) {
        const value_kind kind = kind_of(behaviors[r]->currentData().toInt());
        const bool edit = kind == value_kind::level || kind == value_kind::setpoint;
        const bool popup = kind == value_kind::range || kind == value_kind::scene;
        if (kind == value_kind::range) {
            if (!address_popups[r]) {
                address_popups[r] = std::make_shared<DestinationAddressPopupDialog>(this);
                address_popups[r]->network = get_network();
                address_popups[r]->target = texts[r];
            }
            address_popups[r]->set_value(destinations[r].data());
        } else if (kind == value_kind::scene) {
            if (!scene_popups[r]) {
                scene_popups[r] = std::make_shared<SceneSelectPopupDialog>(this);
                scene_popups[r]->target = texts[r];
            }
            scene_popups[r]->set_value(&scene_commands[r]);
            std::wstring name;
            dali_utilities::DALI::get_command_name(scene_commands[r], name);
            texts[r]->setText(QString::fromStdWString(name));
        } else if (kind == value_kind::level) {
            if (units[r]->text() != "%") units[r]->setText(QStringLiteral("%"));
            values[r]->setText(QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(levels[r], false)));
        } else if (kind == value_kind::setpoint) {
            if (units[r]->text() != "Lux") units[r]->setText(QStringLiteral("Lux"));
            values[r]->setText(QString::number(setpoints[r]));
        }
        values[r]->setVisible(edit);
        units[r]->setVisible(edit);
        icons[r]->setVisible(popup);
        texts[r]->setVisible(popup);
    }
    refreshing_ = false;
}

namespace {

void select_data(QComboBox* combo, int data)
{
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(std::max(combo->findData(data), 0));
}

int item_of_code(const std::vector<oper_behavior_choice>& list, uint8_t code)
{
    for (const oper_behavior_choice& c : list)
        if (c.code == code) return c.item;
    return 0;
}

}  // namespace

// A load that cannot be done leaves the rows as far as they got; the page
// shows the panel all the same.
void DALI2_QVSwitch_OperBehaviorPanel::load_from_settings(int context)
try {
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return;
    if (is_environment_sensor_context(context)) {
        const std::optional<uint8_t> number = sensor_ctrl_bank_number(sensor_quantity_key(context));
        if (!number) return;
        // A bank the settings do not hold reads as cells never read: the
        // rows show no behaviour rather than those of the device shown
        // before. Loading adds no bank to the settings.
        const dali2_qv_sensor_ctrl_bank bank = c.settings->has_memory_bank(*number)
                                                   ? dali2_qv_sensor_ctrl_bank(c.settings->get_memory_bank(*number))
                                                   : dali2_qv_sensor_ctrl_bank(*number);
        if (bank[var_cell]) {
            ext_address->setChecked(bank[var_cell].value() & 0x01);
            same_address->setChecked(bank[var_cell].value() & 0x02);
        }
        fill_behaviors(true, false, true);
        const std::vector<oper_behavior_choice>& list = oper_behavior_choices(true, false, true);
        for (size_t r = 0; r < 4; ++r) {
            select_data(scenes[r], bank[scene_cell + r].value_or(0));
            select_data(behaviors[r], item_of_code(list, bank[code_cell + r].value_or(0)));
            for (size_t i = 0; i < 4; ++i) destinations[r][i] = bank[destination_cell + 4 * r + i].value_or(0);
        }
        refresh_rows();
        return;
    }
    // Without bank 3 the rows read as cells never read, as above.
    DALI2MemoryBank unread(settings_bank);
    const qv_bank3 bank(c.settings->has_memory_bank(settings_bank) ? c.settings->get_memory_bank(settings_bank) : unread,
                        *c.device);
    ext_address->setChecked(bank.get_var_behavior_ext_address());
    same_address->setChecked(bank.get_var_behavior_same_address());
    ext_address->setEnabled(true);
    same_address->setEnabled(true);
    const bool brightness = bank.get_brightness_mode(), clc = bank.get_clc_mode();
    fill_behaviors(brightness, clc, false);
    const std::vector<oper_behavior_choice>& list = oper_behavior_choices(brightness, clc, false);
    for (size_t r = 0; r < 4; ++r) {
        select_data(scenes[r], bank.get_row_scene(static_cast<unsigned>(r)));
        select_data(behaviors[r], item_of_code(list, bank.get_row_behavior(static_cast<unsigned>(r))));
        for (unsigned i = 0; i < 4; ++i) destinations[r][i] = bank.get_row_matrix(static_cast<unsigned>(r), i);
        scene_commands[r] = static_cast<uint8_t>(16 + (bank.get_row_command_scene(static_cast<unsigned>(r)) & 0x0F));
        levels[r] = bank.get_row_option(static_cast<unsigned>(r));
        setpoints[r] = bank.get_row_clc_level(static_cast<unsigned>(r));
    }
    refresh_rows();
} catch (const std::exception&) {
}

bool DALI2_QVSwitch_OperBehaviorPanel::store_to_settings(int context)
try {
    const qvw_context c = get_qvw_settings(*this);
    if (!c) return false;
    // A bank the settings do not hold is made for the rows the user edited;
    // untouched, nothing is made up (no cell never read nor set goes into
    // the network file or onto the bus).
    const uint8_t bank_number = is_environment_sensor_context(context)
                                    ? sensor_ctrl_bank_number(sensor_quantity_key(context)).value_or(0)
                                    : settings_bank;
    if (bank_number && !c.settings->has_memory_bank(bank_number) && !modified) return true;
    if (is_environment_sensor_context(context)) {
        const std::optional<uint8_t> number = sensor_ctrl_bank_number(sensor_quantity_key(context));
        if (!number) return false;
        // Through an editor's working copy of the sensor-control bank; the
        // changed cells are committed when the store ends.
        memory_bank_editor<dali2_qv_sensor_ctrl_bank> editor(c.settings->get_memory_bank(*number), true);
        dali2_qv_sensor_ctrl_bank& bank = editor.working();
        const uint8_t flags = bank[var_cell].value_or(0);
        bank[var_cell] = static_cast<uint8_t>((flags & ~0x03) | (ext_address->isChecked() ? 0x01 : 0) |
                                              (same_address->isChecked() ? 0x02 : 0));
        for (size_t r = 0; r < 4; ++r) {
            bank[code_cell + r] = oper_behavior_code(behaviors[r]->currentIndex() < 0 ? -1 : behaviors[r]->currentData().toInt());
            bank[scene_cell + r] = static_cast<uint8_t>(std::max(scenes[r]->currentData().toInt(), 0));
            for (size_t i = 0; i < 4; ++i) bank[destination_cell + 4 * r + i] = destinations[r][i];
        }
        return true;
    }
    const int language = ::settings().language_id;
    // Every row is checked before one is stored: a refused store leaves
    // bank 3 as it was (and makes none), so that a later Write never sends rows half new and
    // half old while the page reports the store as failed.
    std::array<std::optional<unsigned>, 4> lux{};
    std::array<std::optional<uint8_t>, 4> level{};
    for (size_t r = 0; r < 4; ++r) {
        const value_kind kind = kind_of(behaviors[r]->currentData().toInt());
        if (kind == value_kind::level) {
            // A level that is no number is refused rather than stored as
            // MASK: the row would then leave the light as it is on the scene
            // command, which the user never asked for.
            level[r] = stored_level_of_text(values[r]->text());
            if (!level[r]) {
                add_error(parent_page, fmt::format(fmt::runtime(get_localized_text(158, language)),
                                                   behaviors[r]->currentText().toStdWString()));
                return false;
            }
            continue;
        }
        if (kind != value_kind::setpoint) continue;
        const std::optional<int> v = whole_number_text(values[r]->text());
        if (!v) {
            add_error(parent_page, L"Invalid number value CLC Ref light level");
            return false;
        }
        if (*v < 0 || *v > 2000) {
            add_error(parent_page, fmt::format(fmt::runtime(get_localized_text(160, language)), 2000));
            return false;
        }
        lux[r] = static_cast<unsigned>(*v);
    }
    qv_bank3 bank(c.settings->get_memory_bank(settings_bank), *c.device);
    bank.set_var_behavior_ext_address(ext_address->isChecked());
    bank.set_var_behavior_same_address(same_address->isChecked());
    for (size_t r = 0; r < 4; ++r) {
        const unsigned row = static_cast<unsigned>(r);
        const int item = behaviors[r]->currentIndex() < 0 ? -1 : behaviors[r]->currentData().toInt();
        if (level[r]) bank.set_row_option(row, *level[r]);
        if (lux[r]) bank.set_row_clc_level(row, *lux[r]);
        bank.set_row_behavior(row, oper_behavior_code(item));
        bank.set_row_scene(row, static_cast<uint8_t>(std::max(scenes[r]->currentData().toInt(), 0)));
        for (unsigned i = 0; i < 4; ++i) bank.set_row_matrix(row, i, destinations[r][i]);
        const int scene = scene_commands[r] - 16;
        bank.set_row_command_scene(row, static_cast<uint8_t>(scene >= 0 && scene <= 15 ? scene : 0));
    }
    return true;
} catch (const std::exception& e) {
    // A store that cannot be done fails the store, with its reason.
    add_error(parent_page, utf8_to_wstring(e.what()));
    return false;
}

void install_qv_activation_panels()
{
    panel_variant<DALI2_QVSwitch_ActivationPanel_v56, DALI2_QVSwitch_ActivationPanel_v56::panel_id>::register_factory();
    panel_variant<DALI2_QVSwitch_ActivationPanel, DALI2_QVSwitch_ActivationPanel::panel_id>::register_factory();
    panel_variant<DALI2_QVSwitch_OperBehaviorPanel, DALI2_QVSwitch_OperBehaviorPanel::panel_id>::register_factory();
}

}  // namespace qvswitch
