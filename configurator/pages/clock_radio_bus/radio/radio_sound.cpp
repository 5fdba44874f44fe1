#include "configurator/pages/clock_radio_bus/radio/radio_sound.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/io/gear/radio_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/settings/radio_settings.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"

namespace rb = radio_bank;

namespace {

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

constexpr uint8_t equaliser_bank = DALI2_Radio_EqBank::default_number, first_band_cell = 3, channels_cell = 8;
constexpr int full_power_position = 80;

bool is_radio(const BaseDeviceSettings* s) { return dynamic_cast<const DALI2_Radio_DeviceSettings*>(s) != nullptr; }

DALI2MemoryBank* bank_of(BaseDeviceSettings* s, uint8_t bank, bool create)
{
    if (!is_radio(s)) return nullptr;
    return memory_bank_adapter(bank, s).get_settings_bank(create);
}

QGroupBox* framed(QWidget* panel, const QString& title, int box_id, int margin = 2)
{
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(margin, margin, margin, margin);
    auto* box = new QGroupBox(title, panel);
    box->setProperty("dlg_item_id", box_id);
    outer->addWidget(box);
    return box;
}

int du_x(const QWidget* w, int units) { return dialog_units_to_pixels_x(w, units); }
int du_y(const QWidget* w, int units) { return dialog_units_to_pixels_y(w, units); }

// The small panels of the sound page: 49 dialog units high, half the
// host's width, the group box across it.
void size_small_sound_panel(default_panel& panel, int box_id)
{
    panel.setFixedHeight(du_y(&panel, 49));
    keep_panel_fitted_to_host(panel, 6, box_id);
}

}  // namespace

std::wstring equaliser_gain_text(uint8_t value)
{
    const double gain = std::clamp((int(value) - 128) * 0.125, -15.0, 15.0);
    return tree_util::format_double_compact(gain, 0.01);
}

// ---- equaliser ----

d2_radio_eq_band::d2_radio_eq_band(QWidget* parent, const QString& frequency) : QWidget(parent)
{
    apply_dialog_template(this, {594});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    gain_ = new QLabel(QStringLiteral("0"), this);
    gain_->setObjectName(QStringLiteral("1680"));
    gain_->setProperty("dlg_item_id", 1680);
    gain_->setAlignment(Qt::AlignCenter);
    auto* slider = new CEnhancedSliderCtrl(Qt::Vertical, this);
    slider_ = slider;
    slider_->setObjectName(QStringLiteral("3179"));
    slider_->setProperty("dlg_item_id", 3179);
    // The position runs from the top over the whole byte: value 255 at the
    // top, 0 at the bottom. The gain text stops at -15..+15 dB, the value
    // does not, so a band keeps what the gear holds.
    slider_->setRange(0, 255);
    slider_->setInvertedAppearance(true);
    slider_->setValue(127);
    frequency_ = new QLabel(frequency, this);
    frequency_->setObjectName(QStringLiteral("1681"));
    frequency_->setProperty("dlg_item_id", 1681);
    frequency_->setAlignment(Qt::AlignCenter);
    column->addWidget(gain_);
    column->addWidget(slider_, 1, Qt::AlignHCenter);
    column->addWidget(frequency_);
    connect(slider_, &QSlider::valueChanged, this, [this] {
        gain_->setText(q(equaliser_gain_text(value())));
    });
    connect(slider_, &QSlider::sliderMoved, this, [this] {
        if (moved) moved();
    });
    // A click or drag on the channel moves the thumb there.
    connect(slider, &CEnhancedSliderCtrl::scrolled, this, [this] {
        if (moved) moved();
    });
    connect(slider_, &QSlider::actionTriggered, this, [this](int) {
        if (moved) moved();
    });
}

void d2_radio_eq_band::disable_controls() { set_controls_enabled(false); }

void d2_radio_eq_band::enable_controls() { set_controls_enabled(true); }

void d2_radio_eq_band::set_controls_enabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{gain_, slider_, frequency_}) w->setEnabled(on);
}

uint8_t d2_radio_eq_band::value() const { return static_cast<uint8_t>(255 - slider_->value()); }

void d2_radio_eq_band::set_value(uint8_t v)
{
    slider_->setValue(255 - int(v));
    gain_->setText(q(equaliser_gain_text(value())));
}

d2radio_freq_equalizer_panel::d2radio_freq_equalizer_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {595});
    // The group box 4 dialog units inside the panel; the bands (29 x 153
    // dialog units each) from 5 units right of and 8 below its content
    // corner, 4 units apart; the scale 4 units right of the last band.
    QGroupBox* box = framed(this, QStringLiteral("Equalizer"), 3183, du_x(this, 4));
    layout()->setContentsMargins(du_x(this, 4), du_y(this, 4), du_x(this, 4), du_y(this, 4));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(du_x(this, 5), du_y(this, 8), du_x(this, 4), 0);
    row->setSpacing(du_x(this, 4));
    const QSize band_size(du_x(this, 29), du_y(this, 153));
    const char* labels[] = {"30", "60", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
    for (size_t i = 0; i < bands_.size(); ++i) {
        bands_[i] = new d2_radio_eq_band(box, QString::fromLatin1(labels[i]));
        bands_[i]->setFixedSize(band_size);
        bands_[i]->moved = [this, i] {
            known_[i] = true;
            notify_modified();
        };
        row->addWidget(bands_[i], 0, Qt::AlignTop);
    }
    // "+15dB" level with the bands' top, "0dB" on their middle, "-15dB"
    // ending 4 dialog units above their bottom.
    auto* scale = new QWidget(box);
    scale->setFixedHeight(band_size.height());
    auto* column = new QVBoxLayout(scale);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QLabel(QStringLiteral("+15dB"), scale);
    auto* middle = new QLabel(QStringLiteral("0dB"), scale);
    auto* bottom = new QLabel(QStringLiteral("-15dB"), scale);
    top->setProperty("dlg_item_id", 3180);
    middle->setProperty("dlg_item_id", 3181);
    bottom->setProperty("dlg_item_id", 3182);
    const int h = top->sizeHint().height();
    for (QLabel* l : {top, middle, bottom}) l->setFixedHeight(h);
    const int middle_top = (band_size.height() - h) / 2;
    const int bottom_top = band_size.height() - du_y(this, 4) - h;
    column->addWidget(top);
    column->addSpacing(std::max(0, middle_top - h));
    column->addWidget(middle);
    column->addSpacing(std::max(0, bottom_top - middle_top - h));
    column->addWidget(bottom);
    column->addStretch(1);
    row->addWidget(scale, 0, Qt::AlignTop);
    row->addStretch(1);
    // The panel ends 8 dialog units below the bands.
    box->ensurePolished();
    setFixedHeight(du_y(this, 4) + box->contentsMargins().top() + du_y(this, 8) + band_size.height() + du_y(this, 8));
    keep_panel_fitted_to_host(*this, 12, 3183);
}

void d2radio_freq_equalizer_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    if (!is_radio(s)) return;
    typed_memory_bank_adapter<DALI2_Radio_EqBank> adapter(equaliser_bank, s);
    const DALI2_Radio_EqBank* bank = adapter.get_edit_bank(false);
    // The bands move only when the bank holds all ten gains; otherwise they
    // stay where they are, unknown: a band is then stored only once the user
    // moves it, so no gain shown before goes to the gear in place of one
    // never read.
    bool all = bank != nullptr;
    for (size_t i = 0; all && i < bands_.size(); ++i) all = (*bank)[first_band_cell + i].has_value();
    for (size_t i = 0; i < bands_.size(); ++i) {
        known_[i] = all;
        if (all) bands_[i]->set_value((*bank)[first_band_cell + i].value());
    }
    modified = false;
}

bool d2radio_freq_equalizer_panel::store_to_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    if (!is_radio(s)) return false;
    // The bands go in through an edit image; the adapter commits the
    // changed cells into the settings' bank when it ends.
    typed_memory_bank_adapter<DALI2_Radio_EqBank> adapter(equaliser_bank, s);
    DALI2_Radio_EqBank* bank = adapter.get_edit_bank(true);
    if (!bank) return false;
    for (size_t i = 0; i < bands_.size(); ++i)
        if (known_[i]) (*bank)[first_band_cell + i] = bands_[i]->value();
    return true;
}

// ---- mono / stereo ----

d2radio_out_channels_panel::d2radio_out_channels_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {593});
    QGroupBox* box = framed(this, QStringLiteral("Ausgabe Mono/Stereo"), 3178);
    // "Mono" 8 dialog units below the box's content top, "Stereo" 4 below
    // it, both 5 units in from the sides; a 4-unit space after them.
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(du_x(this, 5), du_y(this, 8), du_x(this, 5), 0);
    column->setSpacing(du_y(this, 4));
    mono_ = new QRadioButton(QStringLiteral("Mono"), box);
    stereo_ = new QRadioButton(QStringLiteral("Stereo"), box);
    mono_->setProperty("dlg_item_id", 3176);
    stereo_->setProperty("dlg_item_id", 3177);
    column->addWidget(mono_);
    column->addWidget(stereo_);
    column->addSpacing(du_y(this, 4));
    column->addStretch(1);
    size_small_sound_panel(*this, 3178);
    // A change is an edit like any other: the page asks before it is left.
    connect(mono_, &QRadioButton::clicked, this, [this] { notify_modified(); });
    connect(stereo_, &QRadioButton::clicked, this, [this] { notify_modified(); });
}

void d2radio_out_channels_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    typed_memory_bank_adapter<DALI2_Radio_AppBank> adapter(rb::app, s);
    const DALI2_Radio_AppBank* bank = is_radio(s) ? adapter.get_edit_bank(false) : nullptr;
    const bool mono = bank && (*bank)[channels_cell].has_value() && ((*bank)[channels_cell].value() & 1);
    (mono ? mono_ : stereo_)->setChecked(true);
    modified = false;
}

bool d2radio_out_channels_panel::store_to_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    typed_memory_bank_adapter<DALI2_Radio_AppBank> adapter(rb::app, s);
    DALI2_Radio_AppBank* bank = is_radio(s) ? adapter.get_edit_bank(true) : nullptr;
    if (!bank || (!mono_->isChecked() && !stereo_->isChecked())) return false;
    (*bank)[channels_cell] = uint8_t(mono_->isChecked() ? 1 : 0);
    return true;
}

// ---- power limit ----

DALI2MemoryBank radio_power_reduction_image(uint8_t reduction)
{
    DALI2MemoryBank image(rb::app);
    image[rb::power_reduction_cell] = reduction;
    return image;
}

bool write_radio_power_reduction(CDALIDevice& device, uint8_t reduction)
{
    const DALI2MemoryBank image = radio_power_reduction_image(reduction);
    if (device.device_class == device_class::dali2_control_device)
        return dali2_radio_io::write_control_device_bank(device, image);
    return dali2_radio_io::write_gear_bank_location(device, image, {rb::app, rb::power_reduction_cell, 1});
}

d2radio_power_reduction_dialog::d2radio_power_reduction_dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent)
    : QDialog(parent), device_(std::move(device))
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    setWindowTitle(QStringLiteral("Leistungsbegrenzung (Spitzenleistung)"));
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Maximaler Leistungswert"), this);
    box->setProperty("dlg_item_id", 3197);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    auto* caption = new QLabel(QStringLiteral("Spitzenleistung:"), box);
    caption->setProperty("dlg_item_id", 3194);
    row->addWidget(caption);
    slider_ = new CEnhancedSliderCtrl(Qt::Horizontal, box);
    slider_->setProperty("dlg_item_id", 3196);
    slider_->setRange(0, full_power_position);
    slider_->setValue(full_power_position);
    power_ = new QLabel(box);
    power_->setProperty("dlg_item_id", 3195);
    row->addWidget(slider_, 1);
    row->addWidget(power_);
    auto* buttons = new QHBoxLayout;
    auto* change = new QPushButton(QStringLiteral("\u00c4ndern"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    change->setProperty("dlg_item_id", 3198);
    cancel->setProperty("dlg_item_id", 2);
    buttons->addStretch(1);
    buttons->addWidget(change);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    const auto show_power = [this] {
        power_->setText(q(power_limit_text(static_cast<uint8_t>(full_power_position - slider_->value()))));
    };
    connect(slider_, &QSlider::valueChanged, this, show_power);
    connect(change, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (const DALI2MemoryBank* bank = device_ ? bank_of(device_->settings.get(), rb::app, false) : nullptr)
        if ((*bank)[rb::power_reduction_cell].has_value())
            slider_->setValue(full_power_position - std::min<int>((*bank)[rb::power_reduction_cell].value(), full_power_position));
    show_power();
    apply_dialog_template(this, {599, 313, 93});
}

bool d2radio_power_reduction_dialog::apply()
{
    if (!device_) return false;
    const auto reduction = static_cast<uint8_t>(full_power_position - slider_->value());
    const std::shared_ptr<CDALIDevice> device = device_;
    // Both settings objects must be able to take the new cell 9 before the
    // radio gets it: a limit the radio plays at but the program cannot hold
    // would be closed with OK while the panel goes on showing the old one.
    // Nothing is sent then; the dialog stays with the error.
    if (!radio_settings_can_hold_bank(*device, rb::app)) {
        logging::error("Writing power limit: memory bank adapter: bank missing");
        app_message_box(L"memory bank adapter: bank missing", MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    bool written = false, applied = false;
    // The write and the activation's 1.5-second wait hold the bus for a
    // while: they run on a worker under the bus token, with a progress
    // window, so that no other sequence's frames come between them and the
    // window stays responsive.
    const bus_action_end end = run_bus_action_with_progress(
        this, L"Leistungsbegrenzung wird geschrieben\u2026", bus_action::on(*device, "Writing power limit"),
        [&](bus_action_progress&) {
            written = write_radio_power_reduction(*device, reduction);
            if (written) applied = dali2_radio_io::send_apply_code(*device);
        });
    // The radio holds the new cell once its write went through, whatever
    // became of the activation after it (failed or cancelled): both settings
    // take it, so that they keep saying what the radio holds.
    if (written) {
        const DALI2MemoryBank image = radio_power_reduction_image(reduction);
        for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)})
            if (DALI2MemoryBank* bank = s ? bank_of(s, rb::app, true) : nullptr) bank->merge_present_cells(image);
    }
    // The limit counts as set only once the radio took it: a write whose
    // activation failed (or never ran) is told as the failed write it is,
    // not closed with OK as though the radio now played at the new limit.
    if (end != bus_action_end::done || !written || !applied) {
        app_message_box(L"Error writing power settings!", MB_OK | MB_ICONERROR, 0, this);
        return false;
    }
    accept();
    return true;
}

d2radio_pwr_reduction_panel::d2radio_pwr_reduction_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {598});
    QGroupBox* box = framed(this, QStringLiteral("Leistungsbegrenzung (Spitzenleistung)"), 3191);
    // The value 5 dialog units in, the button and the icon 2 px apart.
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(du_x(this, 5), row->contentsMargins().top(), row->contentsMargins().right(),
                            row->contentsMargins().bottom());
    row->setSpacing(2);
    power_ = new QLabel(box);
    power_->setProperty("dlg_item_id", 3194);
    power_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* change = new QPushButton(QStringLiteral("\u00c4ndern\u2026"), box);
    change->setProperty("dlg_item_id", 3192);
    row->addWidget(power_, 1);
    row->addWidget(change, 1);
    hint_ = new enh_text_hint_pic(page_text(1606, L"Setzen der Maximalen Ausgangsleistung."),
                                  page_text(1607, L"/s26/bLeistungbegrenzung (Spitzenleistung)////"), 21, 12.5f, box);
    hint_->setProperty("dlg_item_id", 3193);
    show_information_icon(*hint_);
    row->addWidget(hint_, 0, Qt::AlignTop | Qt::AlignRight);
    size_small_sound_panel(*this, 3191);
    connect(change, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) return;
        d2radio_power_reduction_dialog dialog(device, this);
        if (dialog.exec() == QDialog::Accepted) load_from_settings(0);
    });
}

void d2radio_pwr_reduction_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    typed_memory_bank_adapter<DALI2_Radio_AppBank> adapter(rb::app, s);
    const DALI2_Radio_AppBank* bank = is_radio(s) ? adapter.get_edit_bank(false) : nullptr;
    // Without cell 9 the gear's limit is not known: the text stays as it is
    // rather than claim the full power of a reduction 0.
    if (bank && (*bank)[rb::power_reduction_cell].has_value()) {
        std::wstring text;
        bank->power_limit_text(text);
        power_->setText(q(text));
    }
}

// ---- page ----

dali2_radio_sound_panel::dali2_radio_sound_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    apply_dialog_template(this, {491});
    subpage_id = page_id;
}

void dali2_radio_sound_panel::get_panel_list(std::vector<panel_entry>& list) { list = {{113, 1}, {112, 2}, {115, 3}}; }

void install_radio_sound_page()
{
    modular_subpage_interface<dali2_radio_sound_panel, dali2_radio_sound_panel::page_id>::register_factory();
    panel_variant<d2radio_freq_equalizer_panel, d2radio_freq_equalizer_panel::panel_id>::register_factory();
    panel_variant<d2radio_out_channels_panel, d2radio_out_channels_panel::panel_id>::register_factory();
    panel_variant<d2radio_pwr_reduction_panel, d2radio_pwr_reduction_panel::panel_id>::register_factory();
}
