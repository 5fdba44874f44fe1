#include "configurator/pages/clock_radio_bus/radio/radio_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/feature_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/radio_settings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

namespace rb = radio_bank;

namespace {

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

constexpr uint8_t power_on_scene_cell = 6;

}  // namespace

// ---- broadcast option ----

common_broadcast_disable_panel::common_broadcast_disable_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    box_ = new QGroupBox(q(page_text(1966, L"Broadcast Arc und Config Befehle ignorieren")), this);
    box_->setToolTip(q(page_text(1491, L"Die ausgew\u00e4hlten Ger\u00e4te ignorieren alle Konfigurations und Arc (DAP) "
                                        L"Befehle die Broadcast am Bus gesendet werden.")));
    outer->addWidget(box_);
    auto* grid = new QGridLayout(box_);
    for (int k = 0; k < 4; ++k) {
        boxes_[size_t(k)] = new QCheckBox(QStringLiteral("Control Gear %1").arg(k + 1), box_);
        // Outputs 1 and 2 in the first column, 3 and 4 beside them.
        grid->addWidget(boxes_[size_t(k)], k % 2, k / 2);
        connect(boxes_[size_t(k)], &QCheckBox::clicked, this, [this] { notify_modified(); });
    }
}

void common_broadcast_disable_panel::disable_controls()
{
    for (QCheckBox* b : boxes_) b->setEnabled(false);
}

void common_broadcast_disable_panel::enable_controls()
{
    for (QCheckBox* b : boxes_) b->setEnabled(true);
}

void common_broadcast_disable_panel::set_gear_count(int n)
{
    for (int k = 0; k < 4; ++k) boxes_[size_t(k)]->setVisible(k < n);
    if (single_) return;  // the page's own text stays
    boxes_[0]->setText(n == 1 ? q(page_text(1613, L"Broadcast Befehle Ignorieren")) : QStringLiteral("Control Gear 1"));
}

void common_broadcast_disable_panel::show_single_option(const std::wstring& text, int width_code)
{
    // The boxes in one row, without frame and title.
    box_->setTitle(QString());
    box_->setFlat(true);
    box_->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin-top: 0; }"));
    auto* grid = static_cast<QGridLayout*>(box_->layout());
    for (int k = 0; k < 4; ++k) grid->addWidget(boxes_[size_t(k)], 0, k);
    boxes_[0]->setText(q(text));
    fit_panel_width(width_code);
    single_ = true;
}

void common_broadcast_disable_panel::set_hint_texts(int text_id, int title_id)
{
    const std::wstring title = page_text(title_id, L"");
    const std::wstring text = page_text(text_id, L"");
    box_->setToolTip(q(title.empty() ? text : title + L"\n" + text));
}

void common_broadcast_disable_panel::set_caption(const std::wstring& text, int width_code)
{
    show_single_option(text, width_code);
    if (hint_) static_cast<QGridLayout*>(box_->layout())->addWidget(hint_, 0, 4, Qt::AlignVCenter | Qt::AlignLeft);
}

void common_broadcast_disable_panel::set_hint(const std::wstring& title, const std::wstring& text, float layout_factor)
{
    if (!hint_) {
        hint_ = new enh_text_hint_pic(text, title, 21, layout_factor, box_);
        hint_->setProperty("dlg_item_id", 3089);
        show_information_icon(*hint_);
        auto* grid = static_cast<QGridLayout*>(box_->layout());
        if (single_)
            grid->addWidget(hint_, 0, 4, Qt::AlignVCenter | Qt::AlignLeft);
        else
            grid->addWidget(hint_, 0, 2, Qt::AlignTop | Qt::AlignRight);
    } else {
        hint_->set_texts(text, title, layout_factor);
    }
    box_->setToolTip(QString());
}

void common_broadcast_disable_panel::clear_and_disable()
{
    for (QCheckBox* b : boxes_) b->setChecked(false);
    disable_controls();
}

void common_broadcast_disable_panel::load_from_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return clear_and_disable();
    const ignore_broadcast_adapter adapter(device);
    const int n = adapter.is_valid() ? adapter.gear_count() : 0;
    if (n < 1 || n > 4) return clear_and_disable();
    enable_controls();
    set_gear_count(n);
    for (int k = 0; k < n; ++k) boxes_[size_t(k)]->setChecked(adapter.get_flag(static_cast<uint8_t>(k)));
    modified = false;
}

bool common_broadcast_disable_panel::store_to_settings(int)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    ignore_broadcast_adapter adapter(device);
    const int n = adapter.is_valid() ? adapter.gear_count() : 0;
    if (n < 1 || n > 4) return false;
    for (int k = 0; k < n; ++k) adapter.set_flag(static_cast<uint8_t>(k), boxes_[size_t(k)]->isChecked());
    return true;
}

// ---- power-on scene ----

d2radio_default_station_panel::d2radio_default_station_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* box = new QGroupBox(q(page_text(2476, L"Standard Radiosender")), this);
    box->setToolTip(q(page_text(1603, L"Szene die beim Einschalten abgespielt wird.")));
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->addWidget(new QLabel(q(page_text(3164, L"Beim Einschalten abspielen:")), box));
    list_ = new QComboBox(box);
    list_->addItem(q(page_text(1602, L"Letzter Radiosender")), last_station);
    const std::wstring scene = page_text(165, L"Szene %d");
    for (int n = 0; n < 16; ++n) {
        std::wstring text = scene;
        if (const size_t at = text.find(L"%d"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(n));
        list_->addItem(q(text), n);
    }
    list_->setCurrentIndex(-1);
    column->addWidget(list_);
    connect(list_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) notify_modified();
    });
}

void d2radio_default_station_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    if (!dynamic_cast<DALI2_Radio_DeviceSettings*>(s)) return;
    const DALI2MemoryBank* bank = memory_bank_adapter(rb::app, s).get_existing_settings_bank();
    if (!bank || !(*bank)[power_on_scene_cell].has_value()) return;
    loading_ = true;
    list_->setCurrentIndex(list_->findData(int((*bank)[power_on_scene_cell].value())));
    loading_ = false;
    modified = false;
}

bool d2radio_default_station_panel::store_to_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    if (!dynamic_cast<DALI2_Radio_DeviceSettings*>(s)) return false;
    DALI2MemoryBank* bank = memory_bank_adapter(rb::app, s).get_settings_bank(true);
    if (!bank) return false;
    const int value = list_->currentIndex() < 0 ? last_station : list_->currentData().toInt();
    if (value >= 16 && value < last_station) return false;
    (*bank)[power_on_scene_cell] = static_cast<uint8_t>(value);
    return true;
}
