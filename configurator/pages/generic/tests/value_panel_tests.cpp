// The generic slider and radio panels over the settings of a device page:
// what they show of the settings, what they store, and that a user's change
// marks the page modified.

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/generic/value_panels.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/ui/layout.h"

namespace {

class host : public base_modular_device_panel {
public:
    using base_modular_device_panel::base_modular_device_panel;
    void get_panel_list(std::vector<panel_entry>&) override {}
};

struct value_bench {
    value_bench()
    {
        static const bool once = [] {
            install_generic_value_panels();
            return true;
        }();
        (void)once;
        page.activate(b.device->id, b.network);
        holder = std::make_unique<host>(&page, page.panel_area());
    }
    template <class T>
    std::unique_ptr<T> make(unsigned id)
    {
        std::string error;
        std::unique_ptr<T> p(dynamic_cast<T*>(create_panel(id, holder.get(), &error)));
        EXPECT_TRUE(p) << error;
        return p;
    }
    // Puts settings of class S on the device (and as its edit copy).
    template <class S>
    S& use()
    {
        b.device->settings = std::make_shared<S>();
        b.device->settings_backup = std::make_shared<S>();
        return *static_cast<S*>(b.device->settings_backup.get());
    }
    page_bench b;
    CommonDeviceMainPage page;
    std::unique_ptr<host> holder;
};

DALI2MemoryBank& bank3(BaseDeviceSettings& s) { return memory_bank_adapter(3, &s).settings_bank_or_throw(); }

}  // namespace

TEST(GenericValueInterfaces, TextsAndValuesOfTheFiveKinds)
{
    // The bench makes the program's installs, which lay out the settings' banks.
    value_bench bench;
    const fade_time_value_interface time;
    const fade_rate_value_interface rate;
    EXPECT_EQ(time.get_value_text(0), L"no fade");
    EXPECT_EQ(time.get_value_text(15), L"90.5");
    EXPECT_EQ(rate.get_value_text(1), L"358.0");
    EXPECT_EQ(rate.get_value_text(0), L"not app");

    C0_10V_DALI2_DeviceSettings analogue;
    const _0_10v_DALI_max_value_interface max;
    const _0_10v_DALI_min_value_interface min;
    EXPECT_EQ(max.get_value(analogue), 5500);
    EXPECT_EQ(min.get_value(analogue), 1000);
    bank3(analogue).set_u8({3, 25, 1}, 0x2A);
    bank3(analogue).set_u8({3, 26, 1}, 0x1F);
    EXPECT_EQ(max.get_value(analogue), 7978);
    EXPECT_EQ(max.get_value_text(7978), L"7.98");
    EXPECT_EQ(max.get_value_text(5499), L"not app");
    EXPECT_FALSE(max.set_value(analogue, 10501));
    EXPECT_TRUE(min.set_value(analogue, 0x0902));
    EXPECT_EQ(bank3(analogue).get_u8({3, 23, 1}, 0), 0x02);  // low byte first
    EXPECT_EQ(bank3(analogue).get_u8({3, 24, 1}, 0), 0x09);

    doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings c31;
    const doviza_powet_state_value_interface power_on;
    EXPECT_EQ(power_on.get_value(c31), 0);
    EXPECT_TRUE(power_on.set_value(c31, 2));
    EXPECT_EQ(power_on.get_value(c31), 2);
    EXPECT_FALSE(power_on.set_value(c31, 3));
    EXPECT_FALSE(power_on.set_value(analogue, 1));  // another class
}

// Settings that keep banks but cannot hold bank 3 (a dimmer without its
// bank 3 image) refuse the voltage on reading as on writing; settings that
// only lack it so far read the default.
TEST(GenericSliderPanel, AVoltageTheSettingsCannotHoldIsRefusedOnLoad)
{
    value_bench t;
    install_dali2_dimmer_services();
    auto& dimmer = t.use<DALI2DimmerDeviceSettings>();
    dimmer.bank3.reset();
    const _0_10v_DALI_min_value_interface min;
    const _0_10v_DALI_max_value_interface max;
    for (const generic_one_parameter_interface* value : {static_cast<const generic_one_parameter_interface*>(&min),
                                                          static_cast<const generic_one_parameter_interface*>(&max)}) {
        for (const bool write : {false, true}) {
            try {
                if (write)
                    value->set_value(dimmer, value->get_range().minimum);
                else
                    value->get_value(dimmer);
                ADD_FAILURE() << "no refusal, write " << write;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "memory bank adapter: bank missing") << write;
            }
        }
    }
    auto panel = t.make<generic_slider_panel>(176);
    ASSERT_TRUE(panel);
    EXPECT_THROW(panel->load_from_settings(0), std::runtime_error);
    // The refused load leaves the panel working: a move is still an edit.
    panel->slider->setValue(panel->slider->value() == 2000 ? 1500 : 2000);
    EXPECT_TRUE(panel->modified);
}

TEST(GenericSliderPanel, ShowsStoresAndMarksModified)
{
    value_bench t;
    auto rate = t.make<generic_slider_panel>(142);
    ASSERT_TRUE(rate);
    // An absent fade byte: the slider stands at its minimum 1.
    rate->load_from_settings(0);
    EXPECT_TRUE(rate->isEnabled());
    EXPECT_EQ(rate->caption->text(), "Fade Rate");
    EXPECT_EQ(rate->slider->value(), 1);
    EXPECT_EQ(rate->edit->text(), "358.0");
    EXPECT_FALSE(rate->modified);
    rate->slider->setValue(15);
    EXPECT_EQ(rate->edit->text(), "2.8");
    EXPECT_TRUE(rate->modified);
    EXPECT_TRUE(rate->store_to_settings(0));
    auto time = t.make<generic_slider_panel>(141);
    time->load_from_settings(0);
    EXPECT_EQ(time->edit->text(), "no fade");
    EXPECT_FALSE(time->modified);
}

TEST(GenericRadioPanel, ChecksTheStoredChoiceAndAClickMarksModified)
{
    value_bench t;
    auto& c31 = t.use<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>();
    auto radio = t.make<generic_radio_panel>(145);
    ASSERT_TRUE(radio);
    const struct {
        int cell;
        int checked;  // -1 none
    } cases[] = {{2, 2}, {0, 0}, {3, -1}};
    for (const auto& c : cases) {
        bank3(c31).set_u8({3, 13, 1}, static_cast<uint8_t>(c.cell));
        radio->load_from_settings(0);
        ASSERT_EQ(radio->buttons.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(radio->buttons[i]->isChecked(), i == c.checked) << c.cell << " " << i;
    }
    EXPECT_EQ(radio->buttons[2]->text(), "Last Active");
    // Nothing checked: nothing stored.
    EXPECT_FALSE(radio->store_to_settings(0));
    EXPECT_EQ(bank3(c31).get_u8({3, 13, 1}, 0), 3);
    EXPECT_FALSE(radio->modified);
    radio->buttons[1]->click();
    EXPECT_TRUE(radio->modified);
    EXPECT_TRUE(radio->store_to_settings(0));
    EXPECT_EQ(bank3(c31).get_u8({3, 13, 1}, 0), 1);
}

// Both panels take the whole width of their host (less its 12 dialog units
// of margin); the radio row puts its first button 5 dialog units after the
// caption, and none of its texts is squeezed.
TEST(GenericValuePanels, BothPanelsTakeTheHostsWidthAndTheRadioRowItsTexts)
{
    value_bench t;
    t.use<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>();
    t.page.resize(1200, 900);
    t.page.show();
    t.holder->resize(900, 600);
    t.holder->QWidget::show();
    auto slider = t.make<generic_slider_panel>(141);
    auto radio = t.make<generic_radio_panel>(145);
    ASSERT_TRUE(slider && radio);
    radio->load_from_settings(0);
    slider->QWidget::show();
    radio->QWidget::show();
    QCoreApplication::processEvents();
    const int room = t.holder->width() - dialog_units_to_pixels_x(t.holder.get(), 12);
    EXPECT_EQ(slider->width(), room);
    EXPECT_EQ(radio->width(), room);
    ASSERT_EQ(radio->buttons.size(), 3u);
    radio->layout()->activate();
    EXPECT_EQ(radio->buttons[0]->x() - (radio->caption->x() + radio->caption->width()),
              dialog_units_to_pixels_x(radio.get(), 5));
    for (QWidget* w : std::initializer_list<QWidget*>{radio->caption, radio->buttons[0], radio->buttons[1], radio->buttons[2]})
        EXPECT_GE(w->width(), w->sizeHint().width());
    for (int i = 1; i < 3; ++i) EXPECT_GT(radio->buttons[i]->x(), radio->buttons[i - 1]->x() + radio->buttons[i - 1]->width());
}

// In a host as narrow as a page's column beside another, the fade sliders
// keep a usable length: their value field is as wide as its longest text,
// which it shows whole.
TEST(GenericValuePanels, AFadeSliderKeepsItsLengthInANarrowHost)
{
    value_bench t;
    t.use<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>();
    t.page.resize(1200, 900);
    t.page.show();
    t.holder->resize(330, 600);
    t.holder->QWidget::show();
    const std::pair<int, std::vector<QString>> kinds[] = {{141, {QStringLiteral("no fade"), QStringLiteral("90.5")}},
                                                          {142, {QStringLiteral("not app"), QStringLiteral("358.0")}}};
    for (const auto& [type, texts] : kinds) {
        auto panel = t.make<generic_slider_panel>(type);
        ASSERT_TRUE(panel) << type;
        panel->load_from_settings(0);
        panel->QWidget::show();
        QCoreApplication::processEvents();
        panel->layout()->activate();
        EXPECT_GE(panel->slider->width(), 80) << type;
        for (const QString& text : texts)
            EXPECT_GE(panel->edit->width(), QFontMetrics(panel->edit->font()).horizontalAdvance(text) + 6) << type;
    }
}

// The controls carry the ids of their dialogs: 3330 caption, 3331 slider,
// 3332 value, 3333 unit; the radio row's caption 3330 and its buttons from 5000.
TEST(GenericValuePanels, ControlsCarryTheirDialogIds)
{
    value_bench t;
    t.use<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>();
    auto slider = t.make<generic_slider_panel>(176);
    auto radio = t.make<generic_radio_panel>(145);
    ASSERT_TRUE(slider && radio);
    radio->load_from_settings(0);
    ASSERT_EQ(radio->buttons.size(), 3u);
    const std::pair<QWidget*, int> ids[] = {{slider->caption, 3330}, {slider->slider, 3331}, {slider->edit, 3332},
                                            {slider->unit, 3333},    {radio->caption, 3330},  {radio->buttons[0], 5000},
                                            {radio->buttons[1], 5001}, {radio->buttons[2], 5002}};
    for (const auto& [w, id] : ids) EXPECT_EQ(w->property("dlg_item_id").toInt(), id) << id;
    EXPECT_EQ(get_dialog_template_id(slider.get()), 632);
    EXPECT_EQ(get_dialog_template_id(radio.get()), 633);
    EXPECT_TRUE(slider->edit->isReadOnly());
}
