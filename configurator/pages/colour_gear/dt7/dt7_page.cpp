#include "configurator/pages/colour_gear/dt7/dt7_page.h"

#include <QGridLayout>
#include <QTabWidget>
#include <QTimer>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/products/features.h"

namespace {

using DALI = dali_utilities::DALI;
constexpr int poll_period_ms = 2000;
constexpr int maker_extension_feature = 131;

// Moves what layout holds (widgets, nested layouts, spacers) into target.
void move_items(QVBoxLayout* layout, QVBoxLayout* target)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            target->addWidget(w);
            delete item;
        } else if (QLayout* l = item->layout()) {
            target->addLayout(l);
        } else {
            target->addItem(item);
        }
    }
}

QString level_text(int level, bool plain)
{
    if (plain) return QString::number(level);
    if (level > 254) return "MASK";
    return QString::fromStdWString(DALI::arc_power_percent_string(static_cast<uint8_t>(level), false));
}

}  // namespace

DALI_DT7MainPage::DALI_DT7MainPage()
{
    tabs = new QTabWidget(this);
    tabs->setObjectName("dt7_tabs");
    auto* general = new QWidget(tabs);
    auto* general_layout = new QVBoxLayout(general);
    general_layout->setContentsMargins(0, 0, 0, 0);
    move_items(rows_layout(), general_layout);
    tabs->addTab(general, "Einstellungen");
    auto* switching = new QWidget(tabs);
    auto* switching_layout = new QVBoxLayout(switching);
    tabs->addTab(switching, "DT7-Einstellungen");
    auto* extension = new QWidget(tabs);
    auto* extension_layout = new QVBoxLayout(extension);
    tabs->addTab(extension, "Tavrish extensions");
    rows_layout()->addWidget(tabs);

    thresholds_box = new QGroupBox("Thresholds", this);
    thresholds_box->setObjectName("thresholds_box");
    auto* grid = new QGridLayout(thresholds_box);
    static constexpr const char* captions[] = {"Up Switch-On Threshold", "Up Switch-Off Threshold",
                                               "Down Switch-On Threshold", "Down Switch-Off Threshold"};
    for (size_t k = 0; k < 4; ++k) {
        auto* slider = new QSlider(Qt::Horizontal, thresholds_box);
        slider->setObjectName(QString("threshold_slider_%1").arg(k));
        slider->setRange(k < 2 ? 1 : 0, 255);
        auto* edit = new QLineEdit(thresholds_box);
        edit->setObjectName(QString("threshold_edit_%1").arg(k));
        edit->setReadOnly(true);
        const int row = static_cast<int>(k);
        grid->addWidget(new QLabel(captions[k], thresholds_box), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        connect(slider, &QSlider::valueChanged, this, [this, k] {
            update_threshold_text(k);
            if (!loading_) modified = 1;
        });
        threshold_sliders[k] = slider;
        threshold_edits[k] = edit;
    }
    no_dimensions = new QCheckBox("No dimensions", thresholds_box);
    no_dimensions->setObjectName("thresholds_no_dimensions");
    grid->addWidget(no_dimensions, 4, 0);
    connect(no_dimensions, &QCheckBox::clicked, this, [this] {
        for (size_t k = 0; k < 4; ++k) update_threshold_text(k);
    });
    poll_level = new QCheckBox("Aktuellen Zustand periodisch abfragen", thresholds_box);
    poll_level->setObjectName("poll_level");
    grid->addWidget(poll_level, 5, 0);
    grid->addWidget(new QLabel("Virtual Dimmlevel:", thresholds_box), 5, 1);
    virtual_level = new QLabel("--", thresholds_box);
    virtual_level->setObjectName("virtual_level");
    grid->addWidget(virtual_level, 5, 2);
    switching_layout->addWidget(thresholds_box);
    switching_layout->addStretch(1);
    broadcast_disable = new QCheckBox("Disable Broadcast for Arc Power and Config Commands", extension);
    broadcast_disable->setObjectName("broadcast_disable");
    connect(broadcast_disable, &QCheckBox::clicked, this, [this] { modified = 1; });
    extension_layout->addWidget(broadcast_disable);
    extension_layout->addStretch(1);

    level_timer = new QTimer(this);
    level_timer->setInterval(poll_period_ms);
    connect(level_timer, &QTimer::timeout, this, [this] { poll_virtual_level(); });
    connect(poll_level, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            level_timer->start();
        } else {
            level_timer->stop();
            virtual_level->setText("--");
        }
    });
}

bool DALI_DT7MainPage::thresholds_editable() const
{
    return page_copy.validity.test(DALIDT7_DeviceSettings::thresholds_bit) && page_copy.thresholds_supported();
}

void DALI_DT7MainPage::update_threshold_text(size_t k)
{
    threshold_edits[k]->setText(level_text(threshold_sliders[k]->value(), no_dimensions->isChecked()));
}

void DALI_DT7MainPage::refresh_page()
{
    dali1_gear_page<dt7_traits>::refresh_page();
    loading_ = true;
    const bool known = page_copy.validity.test(DALIDT7_DeviceSettings::thresholds_bit);
    for (size_t k = 0; k < 4; ++k) {
        if (known) threshold_sliders[k]->setValue(page_copy.thresholds[k]);
        update_threshold_text(k);
    }
    thresholds_box->setEnabled(thresholds_editable());
    tabs->setTabVisible(extension_tab, device_ptr_supports_feature(get_device(), maker_extension_feature));
    broadcast_disable->setEnabled(dt7_traits::broadcast_option_available(page_copy));
    if (broadcast_disable->isEnabled()) broadcast_disable->setChecked(page_copy.maker_options & 0x10);
    if (!thresholds_editable()) {
        poll_level->setChecked(false);
        level_timer->stop();
    }
    loading_ = false;
}

void DALI_DT7MainPage::disable_controls()
{
    dali1_gear_page<dt7_traits>::disable_controls();
    poll_level->setChecked(false);
    level_timer->stop();
    thresholds_box->setEnabled(false);
    broadcast_disable->setEnabled(false);
}

void DALI_DT7MainPage::enable_controls()
{
    dali1_gear_page<dt7_traits>::enable_controls();
    thresholds_box->setEnabled(thresholds_editable());
    broadcast_disable->setEnabled(dt7_traits::broadcast_option_available(page_copy));
}

bool DALI_DT7MainPage::store_controls()
{
    if (!dali1_gear_page<dt7_traits>::store_controls()) return false;
    if (thresholds_editable())
        for (size_t k = 0; k < 4; ++k) page_copy.thresholds[k] = static_cast<uint8_t>(threshold_sliders[k]->value());
    if (dt7_traits::broadcast_option_available(page_copy))
        page_copy.maker_options = static_cast<uint16_t>(broadcast_disable->isChecked() ? page_copy.maker_options | 0x10
                                                                                        : page_copy.maker_options & ~0x10);
    return true;
}

void DALI_DT7MainPage::poll_virtual_level()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !isVisible()) {
        level_timer->stop();
        return;
    }
    if (operation_running()) return;
    if (!poll_level->isChecked() || is_offline()) {
        virtual_level->setText("--");
        return;
    }
    post_bus_action<std::optional<uint8_t>>(
        this, bus_action::on(*device, "Polling the virtual dim level").poll(),
        [device](bus_action_progress&) -> std::optional<uint8_t> {
            // STORE ACTUAL LEVEL IN THE DTR, then QUERY CONTENT DTR, with
            // the token held across both.
            if (!gear_bus::send(*device, 33)) return std::nullopt;
            return gear_bus::ask(*device, 152);
        },
        [this](bus_action_outcome<std::optional<uint8_t>> outcome) {
            if (outcome.end == bus_action_end::busy) return;
            if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) {
                virtual_level->setText("--");
                return;
            }
            virtual_level->setText(level_text(**outcome.value, no_dimensions->isChecked()));
        });
}
