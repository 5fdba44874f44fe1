#include "configurator/pages/multi_controller/zr_nfc/orientation_light_panel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/zr_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

namespace orientation_light {

namespace {
constexpr uint8_t step_levels[] = {0, 170, 229, 254};
}  // namespace

int step_of_level(uint8_t level)
{
    for (int s = 0; s < 4; ++s)
        if (step_levels[s] >= level) return s;
    return 3;
}

uint8_t level_of_step(int step) { return step_levels[std::clamp(step, 0, 3)]; }

int percent_of_step(int step)
{
    const uint8_t level = level_of_step(step);
    // Whole per cent, cut (229 shows 50); the small margin keeps 254 at 100
    // against the curve's rounding.
    return static_cast<int>(std::floor(dali_utilities::DALI::arc_power_to_percent(level) + 1e-9));
}

bool has_orientation_light(const CDALIDevice& device)
{
    // Only one article of type 456 has the light; which one is catalogue
    // data that the program's catalogue fills in. Until it does, no device
    // qualifies and the panel stays locked rather than write bank 8 of a
    // switch that has no such light.
    const auto& service = zr_orientation_light_service();
    return device.type == 456 && service && service(device);
}

}  // namespace orientation_light

d2switch_brightness_panel::d2switch_brightness_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromStdWString(page_text(1668, L"Orientierungslicht - Helligkeit")), this);
    box_ = box;
    box->setProperty("dlg_item_id", 1963);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    slider = new CMySliderControl(Qt::Horizontal, box);
    slider->setObjectName(QStringLiteral("orientation_light"));
    slider->setRange(0, 3);
    slider->setPageStep(1);
    value = new QLineEdit(box);
    value->setReadOnly(true);
    value->setMaximumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("*MASK*")) + 12);
    slider->setProperty("dlg_item_id", 2870);
    value->setProperty("dlg_item_id", 2871);
    auto* unit = new QLabel(QStringLiteral("%"), box);
    unit->setProperty("dlg_item_id", 2872);
    row->addWidget(slider, 1);
    row->addWidget(value);
    row->addWidget(unit);
    // The dialog's apply button is not used: a change goes out with the
    // page's Write.
    auto* apply = new QPushButton(QStringLiteral("Übernehmen"), box);
    apply->setProperty("dlg_item_id", 2873);
    apply->hide();
    connect(slider, &QSlider::valueChanged, this, [this](int step) {
        value->setText(QString::number(orientation_light::percent_of_step(step)));
    });
    // The mouse puts the thumb where it is (scrolled); the keys step it.
    connect(slider, &CMySliderControl::scrolled, this, [this] { notify_modified(); });
    connect(slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) notify_modified();
    });
    show_step(0);
    follow_window_enable();
}

void d2switch_brightness_panel::show_step(int step)
{
    const QSignalBlocker quiet(slider);
    slider->setValue(step);
    value->setText(QString::number(orientation_light::percent_of_step(step)));
}

void d2switch_brightness_panel::disable_controls() { box_->setEnabled(false); }
void d2switch_brightness_panel::enable_controls() { box_->setEnabled(true); }

void d2switch_brightness_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !orientation_light::has_orientation_light(*device)) {
        disable_controls();
        return;
    }
    enable_controls();
    int step = 0;
    if (const DALI2MemoryBank* bank = memory_bank_adapter(8, get_device_settings()).get_existing_settings_bank())
        if (const optional_byte cell = (*bank)[3]) step = orientation_light::step_of_level(cell.value());
    show_step(step);
}

bool d2switch_brightness_panel::store_to_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The store asks the product code byte of the switch, besides its article.
    if (!device || !device->is_product_code(orientation_light::switch_product_code)) return false;
    const auto& service = zr_orientation_light_service();
    if (!service || !service(*device)) return false;
    // Only into bank 8 as the settings hold it: a bank made here would hold
    // just this cell, and Write would send a level the user may never have
    // chosen.
    DALI2MemoryBank* bank = memory_bank_adapter(8, get_device_settings()).get_existing_settings_bank();
    if (!bank) return false;
    (*bank)[3] = orientation_light::level_of_step(slider->value());
    return true;
}
