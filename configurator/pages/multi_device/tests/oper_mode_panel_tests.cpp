// The operating-mode panel: the mode text from the settings and the mode
// list, the change button, and the host variant's notice.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "configurator/catalogue/names.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/oper_mode_panel.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/hint_pictures.h"

std::shared_ptr<BaseDeviceSettings> make_control_device_settings();

namespace {

TEST(OperatingModeText, NamesTheModeByTheListOrByItsNumber)
{
    const std::vector<operating_mode_entry> modes = {{0x80, L"Standard", false}, {0x81, L"Dual", true}};
    struct row {
        int mode;
        std::vector<operating_mode_entry> list;
        const wchar_t* text;
    } rows[] = {
        {0x81, modes, L"Dual"},
        {3, modes, L"Mode 3"},
        {3, {}, L"Mode 3"},
        {-1, modes, L"Unknown mode"},
        {0, {}, L"Default mode."},
        {0, {{0, L"Werkseinstellung", false}}, L"Werkseinstellung"},
        // Mode 0 without an entry of its own: the first default entry names it.
        {0, modes, L"Dual"},
        {0, {{146, L"DT8 - Tc", false}, {148, L"Tc 2", true}, {149, L"Tc 3", true}}, L"Tc 2"},
        {0, {{146, L"DT8 - Tc", false}, {148, L"Tc 2", false}}, L"Default mode."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(operating_mode_text(r.mode, r.list), r.text);
    }
}

// Sets the operating-mode cell of the settings' parameter image.
void set_mode_cell(CDALIDevice& device, unsigned cell, uint8_t value)
{
    static_cast<BaseDALI2DeviceSettings&>(*device.settings).set_parameter(cell, value);
}

class OperatingModePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        device = b.network->get_or_add_sub_device(0, 9, device_class::dali2_control_device);
        device->short_address = 9;
        device->type = 500;
        device->settings = make_control_device_settings();
        page.activate(device->id, b.network);
    }
    page_bench b{false};
    device_ptr device;
    MultiDeviceMainPage page;
};

TEST_F(OperatingModePanel, AModeWithoutListEntryShowsItsNumberAndNoChange)
{
    oper_mode_panel panel(&page, page.panel_area(), true);
    set_mode_cell(*device, 6, 3);
    panel.load_from_settings(0);
    EXPECT_EQ(panel.mode_label()->text(), "Mode 3");
    EXPECT_FALSE(panel.change_button()->isVisibleTo(&panel)) << "an empty mode list offers no change";
    EXPECT_TRUE(panel.mode_label()->isEnabled());
}

// The panel is 60 dialog units high; its information picture stays hidden
// and is enabled and disabled with the other controls.
TEST_F(OperatingModePanel, HeightAndTheHiddenInformationPicture)
{
    oper_mode_panel panel(&page, page.panel_area(), true);
    panel.load_from_settings(0);
    EXPECT_EQ(get_dialog_template_id(&panel), 492);
    EXPECT_EQ(panel.font().pointSize(), 9) << "Segoe UI 9";
    EXPECT_EQ(panel.height(), DeviceSubpageInterface::dialog_units_to_pixels_y(&panel, 60));
    ASSERT_TRUE(panel.info_picture());
    EXPECT_EQ(panel.info_picture()->property("dlg_item_id").toInt(), 2857);
    EXPECT_FALSE(panel.info_picture()->isVisibleTo(&panel));
    panel.disable_controls();
    EXPECT_FALSE(panel.info_picture()->isEnabled());
    panel.enable_controls();
    EXPECT_TRUE(panel.info_picture()->isEnabled());
}

// The panel takes the host's whole width, and group box 1961 fills it less
// 4 dialog units on every side.
TEST_F(OperatingModePanel, TheWidthIsFittedToTheHostAndTheGroupFillsIt)
{
    oper_mode_panel panel(&page, page.panel_area(), true);
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.property("fitted_width").isValid()) << "the width is fitted to the host";
    panel.QWidget::show();
    QCoreApplication::processEvents();
    panel.layout()->activate();
    for (QLayout* l : panel.findChildren<QLayout*>()) l->activate();
    QWidget* group = panel.mode_label()->parentWidget();
    const int dx = DeviceSubpageInterface::dialog_units_to_pixels_x(&panel, 4);
    const int dy = DeviceSubpageInterface::dialog_units_to_pixels_y(&panel, 4);
    EXPECT_EQ(group->mapTo(&panel, QPoint(0, 0)), QPoint(dx, dy));
    EXPECT_EQ(group->size(), QSize(panel.width() - 2 * dx, panel.height() - 2 * dy));
}

// The panel's controls carry their dialog ids, and they follow the
// enabling of the panel's window: a host enabled again gives them back after
// the panel had disabled them itself.
TEST_F(OperatingModePanel, ControlIdsAndTheWindowsEnabling)
{
    oper_mode_panel panel(&page, page.panel_area(), true);
    panel.load_from_settings(0);
    const struct {
        QWidget* control;
        int id;
    } ids[] = {{panel.mode_label()->parentWidget(), 1961}, {panel.mode_label(), 2165}, {panel.change_button(), 2164},
               {panel.info_picture(), 2857}};
    for (const auto& r : ids) {
        SCOPED_TRACE(r.id);
        ASSERT_TRUE(r.control);
        EXPECT_EQ(r.control->property("dlg_item_id").toInt(), r.id);
    }
    panel.disable_controls();
    page.panel_area()->setEnabled(false);
    page.panel_area()->setEnabled(true);
    EXPECT_TRUE(panel.mode_label()->isEnabled()) << "the window's enabling runs enable_controls";
    EXPECT_TRUE(panel.change_button()->isEnabled());
    panel.setEnabled(false);
    EXPECT_FALSE(panel.change_button()->isEnabledTo(&panel)) << "and its disabling disable_controls";
    panel.setEnabled(true);
}

TEST_F(OperatingModePanel, GearOutsideACompositeHasNoKnownMode)
{
    device_ptr gear = b.network->get_or_add_sub_device(0, 12, device_class::control_gear);
    gear->short_address = 12;
    gear->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    set_mode_cell(*gear, 4, 0x80);
    EXPECT_EQ(current_operating_mode(*gear), -1);
    EXPECT_EQ(current_operating_mode(*device), -1) << "no cell read yet";
    set_mode_cell(*device, 6, 0x81);
    EXPECT_EQ(current_operating_mode(*device), 0x81);
}

// A DALI-2 control device whose settings are not those of a control device
// is read like any other device: its gear cell, only as part of a composite.
TEST_F(OperatingModePanel, AControlDeviceWithGearSettingsIsReadAsACompositePart)
{
    device_ptr part = b.network->get_or_add_sub_device(0, 13, device_class::dali2_control_device);
    part->short_address = 13;
    part->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    set_mode_cell(*part, 4, 3);
    EXPECT_EQ(current_operating_mode(*part), -1) << "not known as a composite part";
    part->version_number = 8;  // DALI-2 (IEC 62386-102 version 2.0)
    part->set_valid(device_valid::version_number);
    ASSERT_TRUE(part->is_part_of_composite());
    EXPECT_EQ(current_operating_mode(*part), 3);
    EXPECT_EQ(operating_mode_text(current_operating_mode(*part), {}), L"Mode 3");
}

TEST_F(OperatingModePanel, TheHostVariantTellsItsParentAndTheDialogVariantNeedsItsDialog)
{
    struct listener : QWidget {
        int notices = 0;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User + oper_mode_panel::change_notice) ++notices;
            return QWidget::event(e);
        }
    } host;
    oper_mode_panel to_host(&page, &host, true);
    to_host.change_mode();
    QCoreApplication::sendPostedEvents(&host);
    EXPECT_EQ(host.notices, 1);

    oper_mode_panel own(&page, &host, false);
    own.load_from_settings(0);
    EXPECT_FALSE(own.change_button()->isVisibleTo(&own));
    int opened = 0;
    oper_mode_panel_hooks().change_mode_dialog = [&](QWidget&, const std::shared_ptr<CDALIDevice>& d) {
        ++opened;
        EXPECT_EQ(d.get(), device.get());
        return false;
    };
    own.change_mode();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(host.notices, 1) << "the dialog variant posts nothing";
    oper_mode_panel_hooks().change_mode_dialog = nullptr;
}

// "Ändern…" is offered when the device's mode list holds two modes or more,
// in both variants and whatever the device; the dialog variant opens its
// dialog for control devices only.
TEST_F(OperatingModePanel, TheChangeButtonFollowsTheModeListInBothVariants)
{
    device_ptr gear = b.network->get_or_add_sub_device(0, 12, device_class::control_gear);
    gear->short_address = 12;
    gear->type = 360;  // a colour-temperature driver: three modes by default
    gear->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    std::vector<operating_mode_entry> modes;
    get_device_operating_modes(*gear, modes);
    ASSERT_GE(modes.size(), 2u);
    MultiDeviceMainPage gear_page;
    gear_page.activate(gear->id, b.network);
    int opened = 0;
    oper_mode_panel_hooks().change_mode_dialog = [&](QWidget&, const std::shared_ptr<CDALIDevice>&) {
        ++opened;
        return false;
    };
    for (const bool notify : {true, false}) {
        SCOPED_TRACE(notify ? "host variant" : "dialog variant");
        oper_mode_panel panel(&gear_page, gear_page.panel_area(), notify);
        panel.load_from_settings(0);
        EXPECT_TRUE(panel.change_button()->isVisibleTo(&panel));
        if (!notify) {
            EXPECT_FALSE(panel.change_mode());
            EXPECT_EQ(opened, 0) << "not a control device: no dialog";
        }
    }
    oper_mode_panel_hooks().change_mode_dialog = nullptr;
}

}  // namespace
