// A new user's walks through the real program: pages of the multi controller families.

#include "configurator/app/tests/first_use_multi_device.h"

#include <QCheckBox>
#include <QTabBar>

#include "common/text/text.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/pages/led_driver/led_calibration_dialog.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd2_pages.h"
#include "configurator/pages/multi_controller/tests/twins.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/settings/settings_factory.h"

namespace {

constexpr int zr_category = 16;          // the offline dialog's multi-input couplers
constexpr int application_tab = 1007;    // the ZR NFC inputs
constexpr int parameters_tab = 1036;     // the DALI-2 phase dimmer's parameters
constexpr uint32_t phase_dimmer_type = 438;
// The dialog's DALI-2 phase dimmers: the plain one (with calibration
// presets) and the one whose firmware comes before its presets.
constexpr int phase_dimmer_category = 50, phase_dimmer_custom_category = 85;
constexpr unsigned calibration_button_panel = 90, calibration_presets_panel = 91;

class FirstUseMultiController : public FirstUseMultiDevice {};

}  // namespace

// The ZR NFC multi-controller added through the offline devices dialog and
// a DALI-2 phase dimmer on the virtual bus: each clicked in
// the tree, read, edited in its page's controls and written; the twin holds
// the edit and a second Read shows it, without a message box.
TEST_F(FirstUseMultiController, AZrNfcInputAndAPhaseDimmerAreEditedAndWrittenFromTheirPages)
{
    dialog_addition added;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        add_from_dialog(dialog, n, true, zr_category, added);
    });
    const uint32_t zr_id = added.id;
    SimDeviceInterface* const zr_twin = added.twin;
    ASSERT_TRUE(network);
    ASSERT_NE(zr_id, 0u) << "the dialog added the multi-controller";
    ASSERT_TRUE(zr_twin) << "with its twin on the virtual bus";
    const device_ptr zr = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == zr_id; });
    ASSERT_TRUE(zr);
    ASSERT_TRUE(dynamic_cast<DALIZR_NFCDeviceSettings*>(zr->settings.get()));
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_device_item(zr_id).isValid(); }));
    new_boxes();

    // The multi-controller: Read, the first input's function chosen, Write.
    click_device(zr_id);
    MultiDeviceMainPage* page = page_of(zr_id);
    ASSERT_TRUE(page) << "the multi-controller opens the multi-device page";
    wait_for([] { return false; }, 100ms);
    press_read(*page);
    click_tab(*page, application_tab);
    auto* function = shown_child<QComboBox>(*page, "input_function");
    ASSERT_TRUE(function) << "the input tab shows its function";
    const int was = function->currentData().toInt();
    EXPECT_EQ(was, sim24_bank(*zr_twin, 4)[13].value_or(0xFF)) << "the page shows what the device holds";
    const int chosen = was == 4 ? 1 : 4;
    const int entry = function->findData(chosen);
    ASSERT_GE(entry, 0);
    function->setCurrentIndex(entry);
    emit function->activated(entry);
    EXPECT_TRUE(page->is_modified());
    press_write(*page);
    EXPECT_EQ(sim24_bank(*zr_twin, 4)[13].value_or(0xFF), chosen) << "the device holds the chosen function";
    EXPECT_EQ(sim24_bank(*zr_twin, 5)[13].value_or(0xFF), 0x0A) << "the second input keeps its own";
    EXPECT_FALSE(page->is_modified());
    press_read(*page);
    click_tab(*page, application_tab);
    function = shown_child<QComboBox>(*page, "input_function");
    ASSERT_TRUE(function);
    EXPECT_EQ(function->currentData().toInt(), chosen) << "a second Read shows what the device holds";
    screenshot("first_use_zr_nfc_input.png");
    {
        const auto told = new_boxes();
        EXPECT_TRUE(told.empty()) << told.front();
    }

    // A DALI-2 phase dimmer on the bus. The offline devices dialog lists no
    // phase dimmer and the catalogue does not know the twin's article (an
    // address search keeps it as unknown gear), so the walk enters it into
    // the network as the catalogue's builders enter the kinds the dialog
    // does not list: a node of its type at its address, with the settings
    // the factory makes for it.
    auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get());
    ASSERT_TRUE(bus);
    const int address = network->get_next_free_short_address(device_class::control_gear, 0);
    ASSERT_GE(address, 0);
    std::unique_ptr<SimDeviceInterface> owned = make_pd2_twin(static_cast<uint8_t>(address));
    SimDeviceInterface* pd_twin = owned.get();
    pd2_twin_bank(*pd_twin, 2)[4] = 0;  // broadcasts obeyed
    bus->add_device(std::move(owned));
    const device_ptr dimmer =
        network->get_or_add_sub_device(phase_dimmer_type, static_cast<uint8_t>(address), device_class::control_gear);
    ASSERT_TRUE(dimmer);
    dimmer->short_address = static_cast<uint8_t>(address);
    dimmer->settings = create_device_settings_shared(dimmer);
    ASSERT_TRUE(dimmer->settings) << "the settings factory knows the phase dimmer";
    window().rebuild_tree();
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_device_item(dimmer->id).isValid(); }));
    new_boxes();

    click_device(dimmer->id);
    page = page_of(dimmer->id);
    ASSERT_TRUE(page) << "the phase dimmer opens the multi-device page";
    wait_for([] { return false; }, 100ms);
    press_read(*page);
    click_tab(*page, parameters_tab);
    auto* ignore = shown_child<QCheckBox>(*page, "ignore_broadcast");
    ASSERT_TRUE(ignore) << "the parameters tab offers the broadcast box";
    EXPECT_EQ(ignore->checkState(), Qt::Unchecked);
    ignore->click();
    EXPECT_TRUE(page->is_modified());
    press_write(*page);
    EXPECT_EQ(pd2_twin_bank(*pd_twin, 2)[4].value_or(0xAA), 1) << "the dimmer ignores broadcasts now";
    EXPECT_FALSE(page->is_modified());
    press_read(*page);
    click_tab(*page, parameters_tab);
    ignore = shown_child<QCheckBox>(*page, "ignore_broadcast");
    ASSERT_TRUE(ignore);
    EXPECT_EQ(ignore->checkState(), Qt::Checked) << "a second Read shows what the dimmer holds";
    {
        const auto told = new_boxes();
        EXPECT_TRUE(told.empty()) << told.front();
    }
}

// The DALI-2 phase dimmers of the offline devices dialog on the virtual bus,
// read: the one with calibration presets shows the calibration panel with
// its preset list on the parameters tab; the one without shows the
// "Kalibration…" button in its place, and pressing it opens the custom
// calibration dialog directly.
TEST_F(FirstUseMultiController, APhaseDimmerWithoutCalibrationPresetsOffersTheCustomCalibrationButton)
{
    struct dimmer {
        int category;
        bool presets;
        uint32_t id = 0;
    };
    dimmer dimmers[] = {{phase_dimmer_category, true}, {phase_dimmer_custom_category, false}};
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.gear_radio->click();
        for (dimmer& d : dimmers) {
            std::set<uint32_t> before;
            for (const device_ptr& c : n.get_children()) before.insert(c->id);
            const int index = dialog.category->findData(d.category);
            ASSERT_GE(index, 0) << "the dialog lists phase dimmer category " << d.category;
            dialog.category->setCurrentIndex(index);
            ASSERT_TRUE(dialog.add_button->isEnabled());
            dialog.add_button->click();
            for (const device_ptr& c : n.get_children())
                if (!before.count(c->id)) d.id = c->id;
        }
    });
    ASSERT_TRUE(network);
    new_boxes();
    for (const dimmer& d : dimmers) {
        SCOPED_TRACE(testing::Message() << "category " << d.category);
        ASSERT_NE(d.id, 0u) << "the dialog added the phase dimmer";
        ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_device_item(d.id).isValid(); }));
        click_device(d.id);
        MultiDeviceMainPage* page = page_of(d.id);
        ASSERT_TRUE(page) << "the phase dimmer opens the multi-device page";
        wait_for([] { return false; }, 100ms);
        press_read(*page);
        click_tab(*page, parameters_tab);
        led_calibration_panel* presets = nullptr;
        gen_button_panel* button = nullptr;
        for (auto* p : page->findChildren<led_calibration_panel*>())
            if (p->isVisible() && p->registry_id == calibration_presets_panel) presets = p;
        for (auto* p : page->findChildren<gen_button_panel*>())
            if (p->isVisible() && p->registry_id == calibration_button_panel) button = p;
        if (d.presets) {
            EXPECT_TRUE(presets) << "the calibration panel with its presets";
            EXPECT_FALSE(button);
            continue;
        }
        EXPECT_FALSE(presets);
        ASSERT_TRUE(button) << "the calibration button in the panel's place";
        EXPECT_EQ(button->button->text(), QString::fromUtf8("Kalibration…"));
        modal_driver<DALI2LD_LEDCalibrationDialog> driver([](DALI2LD_LEDCalibrationDialog& dialog) { dialog.reject(); });
        button->button->click();
        EXPECT_TRUE(wait_for([&] { return driver.ran && !QApplication::activeModalWidget(); }, 10s))
            << "the button opens the custom calibration dialog";
    }
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}
