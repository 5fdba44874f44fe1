#include "configurator/pages/clock_radio_bus/radio/radio_panels.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/feature_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/adapters/typed_banks.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/radio_settings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_registry.h"

namespace rb = radio_bank;

namespace {

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

constexpr uint8_t power_on_scene_cell = 6;
// Both panels take half the width of the page they sit on.
constexpr int half_of_host = 6;

// A group box's layout starts below its whole caption; the offsets of its
// content count from half a caption lower than the box's top edge.
int below_caption(const QGroupBox* box, int units)
{
    const int caption = measure_text_in_window_font(box, box->title()).height();
    return std::max(0, dialog_units_to_pixels_y(box, units) + caption / 2 - group_box_title_height(box));
}

}  // namespace

// ---- broadcast option ----

common_broadcast_disable_panel::common_broadcast_disable_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    box_ = new QGroupBox(q(page_text(1966, L"Broadcast Arc und Config Befehle ignorieren")), this);
    box_->setProperty("dlg_item_id", 1966);
    outer->addWidget(box_);
    // The boxes' area, 5 dialog units in from the left, its first row 8
    // below the top, rows 4 apart and the halves 5 apart; its right edge
    // keeps 5 dialog units and the information picture's width free, the
    // picture standing in the group box's top right corner.
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dialog_units_to_pixels_x(this, 5));
    grid_ = new QGridLayout;
    grid_->setContentsMargins(dialog_units_to_pixels_x(this, 5), below_caption(box_, 8), 0, 0);
    grid_->setHorizontalSpacing(dialog_units_to_pixels_x(this, 5));
    grid_->setVerticalSpacing(dialog_units_to_pixels_y(this, 4));
    grid_->setRowStretch(2, 1);
    row->addLayout(grid_, 1);
    QGridLayout* grid = grid_;
    // The dialog ids of the boxes in the order of the outputs.
    static constexpr int box_ids[4] = {1583, 1581, 1579, 1582};
    for (int k = 0; k < 4; ++k) {
        boxes_[size_t(k)] = new QCheckBox(QStringLiteral("Control Gear %1").arg(k + 1), box_);
        boxes_[size_t(k)]->setProperty("dlg_item_id", box_ids[k]);
        // Outputs 1 and 2 in the first column, 3 and 4 beside them.
        grid->addWidget(boxes_[size_t(k)], k % 2, k / 2);
        connect(boxes_[size_t(k)], &QCheckBox::clicked, this, [this] { notify_modified(); });
    }
    hint_ = new enh_text_hint_pic(page_text(1491, L"Die ausgew\u00e4hlten Ger\u00e4te ignorieren alle Konfigurations und Arc "
                                                  L"(DAP) Befehle die Broadcast am Bus gesendet werden."),
                                  page_text(1490, L"/s26/bBroadcast&nbsp;Befehle&nbsp;Ignorieren////"), 21, 1.618034f,
                                  box_);
    hint_->setProperty("dlg_item_id", 3089);
    show_information_icon(*hint_);
    row->addWidget(hint_, 0, Qt::AlignTop | Qt::AlignRight);
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    keep_panel_fitted_to_host(*this, half_of_host);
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
    // From three outputs on, each row is split into equal halves.
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, n >= 3 ? 1 : 0);
    boxes_[0]->setText(n == 1 ? q(page_text(1613, L"Broadcast Befehle Ignorieren")) : QStringLiteral("Control Gear 1"));
}

void common_broadcast_disable_panel::show_single_option(const std::wstring& text, int width_code)
{
    // The boxes leave the group box for one row of the panel's own, so that
    // the hidden frame takes no room: box 1 at (5 dialog units, 2 px), the
    // others 7 px apart to its right, the information picture 21 px after
    // the last one shown (21 px after box 1 it would lie on box 2 whenever
    // more than one box is shown).
    if (!single_) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(dialog_units_to_pixels_x(this, 5) - 2, 0, 0, 0);
        row->setSpacing(7);
        for (QCheckBox* b : boxes_) row->addWidget(b, 0, Qt::AlignVCenter);
        row->addSpacing(21 - 7);
        row->addWidget(hint_, 0, Qt::AlignVCenter);
        row->addStretch(1);
        static_cast<QVBoxLayout*>(layout())->insertLayout(0, row);
        box_->hide();
    }
    boxes_[0]->setText(q(text));
    const int text_width = boxes_[0]->fontMetrics().horizontalAdvance(q(text)) + mm_to_pixels(4.5);
    boxes_[0]->setFixedWidth(std::max(text_width, boxes_[0]->sizeHint().width()));
    keep_panel_fitted_to_host(*this, width_code);
    setFixedHeight(boxes_[0]->sizeHint().height() + 7);
    single_ = true;
    if (QWidget* host = parentWidget()) QCoreApplication::postEvent(host, new page_notice(page_message::relayout, 0, 0));
}

void common_broadcast_disable_panel::set_hint_texts(int text_id, int title_id, float layout_factor)
{
    set_hint(page_text(title_id, L""), page_text(text_id, L""), layout_factor);
}

void common_broadcast_disable_panel::set_caption(const std::wstring& text, int width_code)
{
    show_single_option(text, width_code);
}

void common_broadcast_disable_panel::set_hint(const std::wstring& title, const std::wstring& text, float layout_factor)
{
    hint_->set_texts(text, title, layout_factor);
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
    box->setProperty("dlg_item_id", 2476);
    outer->addWidget(box);
    // A column 5 dialog units in from either side: the label 4 below the
    // top, the list 1 px below it across the column, then 4 dialog units
    // of room. The information picture stands in the top right corner.
    auto* column = new QGridLayout(box);
    const int side = dialog_units_to_pixels_x(this, 5);
    column->setContentsMargins(side, below_caption(box, 4), side, 0);
    column->setVerticalSpacing(1);
    auto* label = new QLabel(q(page_text(3164, L"Beim Einschalten abspielen:")), box);
    label->setProperty("dlg_item_id", 3164);
    // At the foot of its row, which the picture beside it may make higher.
    column->addWidget(label, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    hint_ = new enh_text_hint_pic(page_text(1603, L"Szene die beim Einschalten abgespielt wird."),
                                  page_text(1604, L"/s26/bStandard&nbsp;Radiosender////"), 21, 1.618034f, box);
    hint_->setProperty("dlg_item_id", 3166);
    show_information_icon(*hint_);
    column->addWidget(hint_, 0, 1, Qt::AlignTop | Qt::AlignRight);
    list_ = new QComboBox(box);
    list_->setProperty("dlg_item_id", 3165);
    list_->addItem(q(page_text(1602, L"Letzter Radiosender")), last_station);
    const std::wstring scene = page_text(165, L"Szene %d");
    for (int n = 0; n < 16; ++n) {
        std::wstring text = scene;
        if (const size_t at = text.find(L"%d"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(n));
        list_->addItem(q(text), n);
    }
    list_->setCurrentIndex(-1);
    column->addWidget(list_, 1, 0, 1, 2);
    column->addItem(new QSpacerItem(0, dialog_units_to_pixels_y(this, 4), QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    column->setRowStretch(3, 1);
    connect(list_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) notify_modified();
    });
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    keep_panel_fitted_to_host(*this, half_of_host);
}

void d2radio_default_station_panel::load_from_settings(int)
{
    BaseDeviceSettings* s = get_device_settings();
    if (!dynamic_cast<DALI2_Radio_DeviceSettings*>(s)) return;
    typed_memory_bank_adapter<DALI2_Radio_AppBank> adapter(rb::app, s);
    const DALI2_Radio_AppBank* bank = adapter.get_edit_bank(false);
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
    typed_memory_bank_adapter<DALI2_Radio_AppBank> adapter(rb::app, s);
    DALI2_Radio_AppBank* bank = adapter.get_edit_bank(true);
    if (!bank) return false;
    const int value = list_->currentIndex() < 0 ? last_station : list_->currentData().toInt();
    if (value >= 16 && value < last_station) return false;
    (*bank)[power_on_scene_cell] = static_cast<uint8_t>(value);
    return true;
}
