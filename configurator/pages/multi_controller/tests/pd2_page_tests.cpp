// The DALI-2 phase dimmer's parameters page: the panel list, the mode byte,
// and the page offscreen on the multi-device page against the dimmer's twin
// (Read fills the broadcast box, an edit marks the page, Write sends the
// cell, the mode dialog changes the device's mode at once and a failed
// change leaves the edit copy as it was).

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_control/tests/information_picture.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/bank_locations.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/gear/phase_dimmer_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/multi_controller_pages.h"
#include "configurator/pages/multi_controller/phase_dimmer/pd2_pages.h"
#include "configurator/pages/multi_controller/tests/twins.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/message_boxes.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

namespace {

constexpr uint8_t pd_address = 7;
constexpr int parameters_tab = 1036;

}  // namespace

TEST(Pd2Page, PanelListAndModeByte)
{
    const auto ids = [](const std::vector<panel_entry>& list) {
        std::vector<std::pair<int, uint32_t>> out;
        for (const panel_entry& e : list) out.emplace_back(e.id, e.flags);
        return out;
    };
    using list = std::vector<std::pair<int, uint32_t>>;
    EXPECT_EQ(ids(pd2::parameters_panels(true)),
              (list{{7, 1}, {87, 2}, {23, 3}, {9, 5}, {88, 6}, {89, 0x800A}, {91, 0x8009}}));
    EXPECT_EQ(ids(pd2::parameters_panels(false)).back(), (std::pair<int, uint32_t>{90, 0x800B}));

    EXPECT_EQ(pd2::mode_byte(uint8_t(0x45), true), 0xC5);
    EXPECT_EQ(pd2::mode_byte(uint8_t(0xC5), false), 0x45);
    EXPECT_EQ(pd2::mode_byte(uint8_t(0x81), false), 0x01);
    EXPECT_EQ(pd2::mode_byte(std::nullopt, true), 0x80);
}

// Page 66 is made on its template, an empty frame of 414 x 128 dialog
// units, until the page gives it its room; it selects no item, so the
// device picture marks no part of its own for it.
TEST(Pd2Page, TheParametersPanelStartsAsItsTemplateAndSelectsNoItem)
{
    page_test_app();
    CommonDeviceMainPage host;
    dali2_pd_parameters_panel panel(&host, nullptr);
    EXPECT_EQ(get_dialog_template_id(&panel), 491);
    EXPECT_EQ(panel.size(), QSize(dialog_units_to_pixels_x(&panel, 414), dialog_units_to_pixels_y(&panel, 128)));
    int item = -1;
    EXPECT_FALSE(panel.get_selected_item(item));
}

namespace {

class Pd2OnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_gear_io_services();
            install_multi_device_pages(platform::archive_classes());
            install_multi_controller_pages();
            return true;
        }();
        (void)installed;
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };

        std::unique_ptr<SimDeviceInterface> owned = make_pd2_twin(pd_address);
        twin = owned.get();
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, pd_address, device_class::control_gear);
        device->short_address = pd_address;
        device->type = 438;
        device->settings = std::make_shared<DALI2_PD_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_TRUE(page->select_tab_by_id(parameters_tab));
    }
    template <class Panel>
    Panel* panel(int id)
    {
        auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(dali2_pd_parameters_panel::page_id));
        if (!modular) return nullptr;
        const auto it = modular->created().find(id);
        return it != modular->created().end() ? dynamic_cast<Panel*>(it->second.get()) : nullptr;
    }
    DALI2MemoryBank& edit_bank2()
    {
        return dynamic_cast<DALI2_PD_DeviceSettings&>(*get_device_settings(*device)).get_memory_bank(2);
    }

    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

}  // namespace

TEST_F(Pd2OnTheBus, ReadFillsAnEditMarksAndWriteSendsTheBroadcastCell)
{
    pd2_twin_bank(*twin, 2)[4] = 1;
    read();
    auto* broadcast = panel<broadcast_disable_panel>(broadcast_disable_panel::panel_id);
    ASSERT_TRUE(broadcast);
    EXPECT_EQ(broadcast->ignore_broadcast->checkState(), Qt::Checked);
    EXPECT_FALSE(page->is_modified());

    broadcast->ignore_broadcast->click();
    EXPECT_TRUE(page->is_modified());
    b.bus->clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(pd2_twin_bank(*twin, 2)[4].value_or(0xAA), 0);
    EXPECT_FALSE(page->is_modified());
}

// The parameters page's view operations do nothing: disabling it leaves
// its panels enabled.
TEST_F(Pd2OnTheBus, TheParametersPageViewOperationsLeaveItsPanelsAlone)
{
    read();
    auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(dali2_pd_parameters_panel::page_id));
    ASSERT_TRUE(modular);
    auto* broadcast = panel<broadcast_disable_panel>(broadcast_disable_panel::panel_id);
    ASSERT_TRUE(broadcast);
    ASSERT_TRUE(broadcast->isEnabled());
    modular->disable_controls();
    EXPECT_TRUE(modular->isEnabled());
    EXPECT_TRUE(broadcast->isEnabled());
    EXPECT_TRUE(broadcast->ignore_broadcast->isEnabled());
}

TEST_F(Pd2OnTheBus, BroadcastBoxWithoutTheCellIsUndecidedAndStoresOff)
{
    page_test_app();
    CommonDeviceMainPage host;
    broadcast_disable_panel p(&host, &host);
    p.load_from_settings(0);
    EXPECT_EQ(p.ignore_broadcast->checkState(), Qt::PartiallyChecked) << "no settings";
    EXPECT_FALSE(p.store_to_settings(0)) << "nothing to store into";
}

// The broadcast panel's information icon 3089 shows the information
// picture as a 5.5 mm square in the group box's top right corner.
TEST(Pd2Page, TheBroadcastPanelShowsItsInformationIcon)
{
    page_test_app();
    information_picture_library pictures;
    CommonDeviceMainPage host;
    broadcast_disable_panel p(&host, &host);
    p.resize(p.dialog_units_to_pixels_x(&p, 197), p.dialog_units_to_pixels_y(&p, 49));
    host.show();
    p.QWidget::show();
    QApplication::processEvents();
    ASSERT_TRUE(p.info);
    EXPECT_EQ(p.info->property("dlg_item_id").toInt(), 3089);
    // Box 1583 as wide as its text, the style's check-box glyph and 5
    // dialog units, or what the style needs for the whole text when that is
    // more.
    EXPECT_EQ(p.ignore_broadcast->property("dlg_item_id").toInt(), 1583);
    EXPECT_EQ(p.ignore_broadcast->width(),
              std::max(p.ignore_broadcast->fontMetrics().horizontalAdvance(QStringLiteral("Broadcast Befehle Ignorieren")) +
                           p.ignore_broadcast->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, p.ignore_broadcast) +
                           p.dialog_units_to_pixels_x(&p, 5),
                       p.ignore_broadcast->sizeHint().width()));
    EXPECT_EQ(p.info->picture_count(), 1) << "the information picture";
    EXPECT_EQ(p.info->size(), QSize(information_icon_side(), information_icon_side()));
    EXPECT_TRUE(p.info->isVisible());
    auto* box = p.info->parentWidget();
    ASSERT_TRUE(box);
    EXPECT_GT(p.info->geometry().left(), box->width() / 2) << "on the right";
    EXPECT_LT(p.info->geometry().top(), box->height() / 2) << "at the top";
}

// Settings that never held bank 2 are not given one by the broadcast box:
// the store answers false and the edit copy stays without the bank; a bank 2
// without location 4 takes 0 from the undecided box.
TEST_F(Pd2OnTheBus, BroadcastStoreWithoutBank2LeavesTheSettingsUntouched)
{
    ASSERT_TRUE(page->select_tab_by_id(parameters_tab));
    auto* broadcast = panel<broadcast_disable_panel>(broadcast_disable_panel::panel_id);
    ASSERT_TRUE(broadcast);
    auto& edit = dynamic_cast<DALI2_PD_DeviceSettings&>(*get_device_settings(*device));
    edit.banks.erase(2);
    broadcast->load_from_settings(0);
    EXPECT_EQ(broadcast->ignore_broadcast->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(broadcast->store_to_settings(0));
    EXPECT_FALSE(edit.has_bank(2));

    edit.get_memory_bank(2)[3] = 0x45;
    broadcast->load_from_settings(0);
    EXPECT_EQ(broadcast->ignore_broadcast->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(broadcast->store_to_settings(0));
    EXPECT_EQ(edit.get_memory_bank(2)[4].value_or(0xAA), 0);
}

// The box caption and the hint pictures take their texts from the string
// table, so a language module's texts are shown.
TEST_F(Pd2OnTheBus, PanelTextsComeFromTheStringTable)
{
    const std::map<int, std::wstring> english = {{1613, L"Ignore broadcast commands"},
                                                 {1490, L"/s26/bIgnore&nbsp;broadcast////"},
                                                 {1491, L"The devices ignore broadcast commands."},
                                                 {1492, L"/s26/bLED&nbsp;calibration////"},
                                                 {1493, L"Set and match the lamp's physical parameters."}};
    string_table_services s;
    s.language_module = [&english](int id) -> std::optional<std::wstring> {
        const auto it = english.find(id);
        return it == english.end() ? std::nullopt : std::optional<std::wstring>(it->second);
    };
    install_string_tables(std::move(s));
    CommonDeviceMainPage host;
    broadcast_disable_panel broadcast(&host, &host);
    led_calibration_panel calibration(&host, &host);
    install_string_tables({});
    EXPECT_EQ(broadcast.ignore_broadcast->text(), QStringLiteral("Ignore broadcast commands"));
    EXPECT_EQ(broadcast.info->title(), english.at(1490));
    EXPECT_EQ(broadcast.info->text(), english.at(1491));
    EXPECT_EQ(calibration.info->title(), english.at(1492));
    EXPECT_EQ(calibration.info->text(), english.at(1493));

    // Without the table's texts: the program's own.
    broadcast_disable_panel plain(&host, &host);
    EXPECT_EQ(plain.ignore_broadcast->text(), QStringLiteral("Broadcast Befehle Ignorieren"));
    EXPECT_EQ(plain.info->title(), L"/s26/bBroadcast&nbsp;Befehle&nbsp;Ignorieren////");
}

// On the page the two panels are 49 and 70 dialog units high.
TEST_F(Pd2OnTheBus, BroadcastAndCalibrationPanelHeights)
{
    read();
    auto* broadcast = panel<broadcast_disable_panel>(broadcast_disable_panel::panel_id);
    auto* calibration = panel<led_calibration_panel>(led_calibration_panel::panel_id);
    ASSERT_TRUE(broadcast);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(broadcast->height(), dialog_units_to_pixels_y(broadcast, 49));
    EXPECT_EQ(calibration->height(), dialog_units_to_pixels_y(calibration, 70));
}

namespace {
// The child that carries the control id.
const QWidget* item_of(const QWidget* panel, int id)
{
    for (const QWidget* w : panel->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == id) return w;
    return nullptr;
}
}  // namespace

// The calibration panel and the mode dialog carry their controls' dialog
// ids; disabling and enabling the panel's window runs its own disabling and
// enabling: enabling enables all six controls, "Save to device" too, and a
// change of the chosen preset then enables it exactly with a preset.
TEST_F(Pd2OnTheBus, CalibrationPanelAndModeDialogIdsAndTheWindowsEnabling)
{
    read();
    auto* calibration = panel<led_calibration_panel>(led_calibration_panel::panel_id);
    ASSERT_TRUE(calibration);
    for (const int id : {1602, 2875, 3090, 3033, 3391, 1939}) EXPECT_TRUE(item_of(calibration, id)) << id;
    {
        DALI2PD_Mode_Dialog dialog(page.get(), device);
        for (const int id : {3142, 3133, 3134, 1, 2}) EXPECT_TRUE(item_of(&dialog, id)) << id;
        // The mains-frequency and PWM-mode groups are there, hidden.
        for (const int id : {3140, 3135, 3136, 3141, 3137, 3138, 3139}) {
            const QWidget* item = item_of(&dialog, id);
            ASSERT_TRUE(item) << id;
            EXPECT_FALSE(item->isVisibleTo(&dialog)) << id;
        }
        // Template 576 on the themed dialog background.
        EXPECT_EQ(get_dialog_template_id(&dialog), 576);
        EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
    }
    const auto enabled_ids = [calibration] {
        std::vector<int> on;
        for (const int id : {1602, 2875, 3090, 3033, 3391, 1939})
            if (item_of(calibration, id)->isEnabled()) on.push_back(id);
        return on;
    };
    calibration->presets->setCurrentIndex(-1);
    calibration->setEnabled(false);
    EXPECT_EQ(enabled_ids(), std::vector<int>{});
    calibration->setEnabled(true);
    EXPECT_EQ(enabled_ids(), (std::vector<int>{1602, 2875, 3090, 3033, 3391, 1939})) << "no preset chosen";
    calibration->presets->setCurrentIndex(0);
    EXPECT_TRUE(calibration->save->isEnabled()) << "a preset is chosen";
    calibration->presets->setCurrentIndex(-1);
    EXPECT_FALSE(calibration->save->isEnabled());
    // A read loads the panel after the page enabled it: "Save to device"
    // then stands with the preset the device holds, none here.
    calibration->presets->setCurrentIndex(0);
    read();
    EXPECT_EQ(calibration->presets->currentIndex(), -1);
    EXPECT_FALSE(calibration->save->isEnabled());
}

// Both panels take half the width of the parameters panel (less the 12
// dialog units the panels keep from its edges), also after a resize; their
// group box spans them less 4 dialog units on each side.
TEST_F(Pd2OnTheBus, BroadcastAndCalibrationPanelsTakeHalfTheHostsWidth)
{
    read();
    auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(dali2_pd_parameters_panel::page_id));
    ASSERT_TRUE(modular);
    struct panel_case {
        const char* what;
        default_panel* panel;
        int box_id;
    };
    const panel_case panels[] = {
        {"broadcast", panel<broadcast_disable_panel>(broadcast_disable_panel::panel_id), 1966},
        {"calibration", panel<led_calibration_panel>(led_calibration_panel::panel_id), 1602},
    };
    page->show();
    for (const QSize size : {QSize(900, 640), QSize(1300, 640)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        for (const panel_case& c : panels) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(c.panel);
            // Never narrower than its controls need.
            EXPECT_EQ(c.panel->width(), std::max((modular->width() - dialog_units_to_pixels_x(c.panel, 12)) / 2,
                                                 c.panel->minimumSizeHint().width()));
            const QWidget* box = item_of(c.panel, c.box_id);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->width(), c.panel->width() - 2 * dialog_units_to_pixels_x(c.panel, 4));
        }
    }
}

// Opened before bank 2 was read, the dialog shows neither mode; OK then
// writes the edit copy's mode cell as it stands, and fails without one.
TEST_F(Pd2OnTheBus, TheModeDialogWithNeitherModeWritesTheCellAsItStands)
{
    pd2_twin_bank(*twin, 2)[3] = 0x01;
    edit_bank2()[3] = 0x81;
    {
        DALI2PD_Mode_Dialog dialog(page.get(), device);
        EXPECT_FALSE(dialog.dt4->isChecked());
        EXPECT_FALSE(dialog.dt7->isChecked());
        EXPECT_TRUE(dialog.apply()) << wstring_to_utf8(dialog.message);
        EXPECT_EQ(pd2_twin_bank(*twin, 2)[3].value_or(0), 0x81);
        EXPECT_EQ(edit_bank2()[3].value_or(0), 0x81) << "unchanged";
    }
    edit_bank2()[3].reset();
    {
        DALI2PD_Mode_Dialog dialog(page.get(), device);
        EXPECT_FALSE(dialog.apply());
        EXPECT_EQ(dialog.message, L"Mode change failed!");
        EXPECT_EQ(pd2_twin_bank(*twin, 2)[3].value_or(0), 0x81);
    }
}

TEST_F(Pd2OnTheBus, TheModeDialogChangesTheModeAndAFailureKeepsTheChoice)
{
    pd2_twin_bank(*twin, 2)[3] = 0x45;
    read();
    {
        DALI2PD_Mode_Dialog dialog(page.get(), device);
        EXPECT_TRUE(dialog.dt4->isChecked()) << "bit 7 clear: device type 4";
        dialog.dt7->setChecked(true);
        ASSERT_TRUE(dialog.apply()) << wstring_to_utf8(dialog.message);
        EXPECT_EQ(pd2_twin_bank(*twin, 2)[3].value_or(0), 0xC5);
        EXPECT_EQ(edit_bank2()[3].value_or(0), 0xC5);
    }
    {
        // The device does not take the mode: the dialog stays open and the
        // edit copy keeps the chosen mode (DT4: bit 7 of 0xC5 cleared).
        b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
            if (data <= 0xFFFF && (data & 0xFF00) == 0xC700) return recording_bus::bus_error;  // WRITE MEMORY LOCATION
            return std::nullopt;
        };
        DALI2PD_Mode_Dialog dialog(page.get(), device);
        dialog.dt4->setChecked(true);
        EXPECT_FALSE(dialog.apply());
        EXPECT_EQ(dialog.message, L"Mode change failed!");
        EXPECT_EQ(edit_bank2()[3].value_or(0), 0x45);
        EXPECT_EQ(pd2_twin_bank(*twin, 2)[3].value_or(0), 0xC5) << "the device kept its mode";
        b.bus->intercept = nullptr;
    }
}

namespace {

// The frames of the location reads as "C3 02" style texts (16-bit frames).
std::vector<std::string> frames16(const recording_bus& bus)
{
    std::vector<std::string> out;
    for (const recording_bus::frame& f : bus.sent()) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X %02X", unsigned(f.data >> 8 & 0xFF), unsigned(f.data & 0xFF));
        out.emplace_back(text);
    }
    return out;
}

}  // namespace

TEST_F(Pd2OnTheBus, LocationReadsSetThePointerOnlyWhereItDidNotAdvance)
{
    const uint8_t address = pd_address * 2;
    DALI2MemoryBank& twin2 = pd2_twin_bank(*twin, 2);
    twin2[3] = 0x21;
    twin2[4] = 0x01;
    using texts = std::vector<std::string>;
    const std::string read = "0F C5", check = "0F 98";
    {
        // Cell 0 known, the pointer at (2, 2): no pointer frames, one check.
        DALI2MemoryBank image(2);
        image[0] = twin2[0];
        // Location 2 read alone leaves the device's pointer at 3.
        ASSERT_TRUE(read_device_memory_bank_locations(*device, image, {{2, 2, 1}}));
        b.bus->clear();
        bank_read_result r;
        read_memory_bank_locations(r, *device, image, address, {{2, 3, 1}, {2, 4, 1}}, false, {2, 2, 1});
        EXPECT_EQ(r.success, 1) << ::testing::PrintToString(frames16(*b.bus));
        EXPECT_EQ(frames16(*b.bus), (texts{read, read, check}));
        EXPECT_EQ(image[4].value_or(0), 0x01);
    }
    {
        // One location: DTR1, DTR0, one read, no check.
        DALI2MemoryBank image(2);
        image[0] = twin2[0];
        b.bus->clear();
        ASSERT_TRUE(read_device_memory_bank_locations(*device, image, {{2, 4, 1}}));
        EXPECT_EQ(frames16(*b.bus), (texts{"C3 02", "A3 04", read}));
    }
    {
        // A location asked twice is read twice, its DTR0 set again; the
        // pointer is then checked (4). A location past 254 ends the reader
        // after the ones before it, with nothing taken into the image.
        struct row {
            std::vector<bank_location> locations;
            bool ok;
            texts wire;
        };
        const std::vector<row> rows{
            {{{2, 3, 1}, {2, 3, 1}}, true, {"C3 02", "A3 03", read, "A3 03", read, check}},
            {{{2, 255, 1}, {2, 3, 1}}, false, {"C3 02", "A3 03", read, "A3 FF"}},
        };
        for (const row& r : rows) {
            DALI2MemoryBank image(2);
            image[0] = twin2[0];
            b.bus->clear();
            EXPECT_EQ(read_device_memory_bank_locations(*device, image, r.locations), r.ok);
            EXPECT_EQ(frames16(*b.bus), r.wire);
            EXPECT_EQ(image[3].has_value(), r.ok);
        }
    }
    {
        // Without cell 0 it is read first; the location after it needs its own DTR0.
        DALI2MemoryBank image(2);
        b.bus->clear();
        ASSERT_TRUE(read_device_memory_bank_locations(*device, image, {{2, 4, 1}}));
        EXPECT_EQ(frames16(*b.bus), (texts{"C3 02", "A3 00", read, "A3 04", read, check}));
        EXPECT_TRUE(image[0].has_value());
    }
    {
        // A location that does not answer fails the read; the image keeps what it had.
        DALI2MemoryBank image(2);
        image[0] = twin2[0];
        b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
            return (data & 0xFFFF) == 0x0FC5 ? std::optional<int>(-2) : std::nullopt;
        };
        EXPECT_FALSE(read_device_memory_bank_locations(*device, image, {{2, 3, 1}}));
        EXPECT_FALSE(image[3].has_value());
        // The first silent location ends the read: location 4 is not read
        // and DTR0 is not asked.
        b.bus->clear();
        EXPECT_FALSE(read_device_memory_bank_locations(*device, image, {{2, 3, 1}, {2, 4, 1}}));
        EXPECT_EQ(frames16(*b.bus), (texts{"C3 02", "A3 03", read}));
        EXPECT_FALSE(image[4].has_value());
        b.bus->intercept = nullptr;
    }
    // No short address: nothing is sent (no broadcast in its place).
    device->short_address = 255;
    DALI2MemoryBank image(2);
    b.bus->clear();
    EXPECT_FALSE(read_device_memory_bank_locations(*device, image, {{2, 3, 1}}));
    EXPECT_TRUE(b.bus->sent().empty());
}
