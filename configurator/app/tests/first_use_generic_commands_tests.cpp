// The generic DALI commands of the bus page as a new user works them on the
// main job's virtual bus: the network clicked in the tree, the colour rows
// of the command panel moved, the RGB picker opened from a swatch and
// answered, Set pressed; a listener on the line writes down what the
// line carries (IEC 62386-102 and -209 frames, broadcast).

#include <QMouseEvent>
#include <QPointer>
#include <QSlider>

#include "configurator/app/tests/first_use_walk.h"
#include "configurator/pages/generic/generic_commands_panel.h"
#include "configurator/pages/generic/tests/dali_line_log.h"
#include "configurator/ui/tests/mouse_click.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/ui/colour_pickers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layered_picture_control.h"

namespace {

using namespace generic_command;


class FirstUseGenericCommands : public FirstUseMainJob {
protected:
    // The main job's network with the listener on its line, clicked in the
    // tree, its bus page's command panel shown.
    void open_the_command_panel()
    {
        network_ = main_job_network();
        ASSERT_TRUE(network_);
        ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network_->id).isValid(); }));
        auto* bus = dynamic_cast<DALISimBus*>(network_->bus_interface.get());
        ASSERT_TRUE(bus) << "the main job runs on the virtual bus";
        auto log = std::make_unique<dali_line_log>();
        line_ = log.get();
        bus->add_device(std::move(log));

        click_network(network_->id);
        ASSERT_TRUE(wait_for([&] { return shown_page() && shown_device_page(shown_page()); }));
        if (auto* tabs = dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page()))) tabs->select_tab_by_id(1056);
        ASSERT_TRUE(wait_for([&] {
            // The panel class has no meta-object of its own: found by its C++ type.
            panel_ = nullptr;
            for (QWidget* w : shown_page()->findChildren<QWidget*>())
                if (auto* p = dynamic_cast<generic_dali_commands_panel*>(w)) panel_ = p;
            return panel_ && panel_->isVisible() && panel_->isEnabled();
        })) << "the network's bus page shows the generic command panel";
        ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    }

    generic_dali_commands_slider_panel* row(int id)
    {
        if (!panel_) {
            ADD_FAILURE() << "the command panel went away";
            return nullptr;
        }
        return dynamic_cast<generic_dali_commands_slider_panel*>(panel_->get_or_create_panel(id).get());
    }

    // The frames on the line from now until `count` have come (or a while).
    std::vector<uint16_t> line_after(size_t count)
    {
        wait_for([&] { return line_->words().size() >= count; }, std::chrono::seconds(5));
        wait_for([] { return false; }, std::chrono::milliseconds(100));
        return line_->words();
    }

    // Opens the picker from the swatch, types the three channels, OK; what
    // the picker showed when it came up.
    QString pick_from(adv_picture_ctrl* swatch, int r, int g, int b)
    {
        QString opened_with;
        modal_driver<RGBColourPicker> driver([&](RGBColourPicker& picker) {
            opened_with = picker.edits[0]->text() + "," + picker.edits[1]->text() + "," + picker.edits[2]->text();
            picker.edits[0]->setText(QString::number(r));
            picker.edits[1]->setText(QString::number(g));
            picker.edits[2]->setText(QString::number(b));
            picker.ok->click();
        });
        click_on(swatch);
        EXPECT_TRUE(driver.ran) << "the swatch opens the RGB picker";
        return opened_with;
    }

    std::shared_ptr<CDALINetwork> network_;
    dali_line_log* line_ = nullptr;
    QPointer<generic_dali_commands_panel> panel_;
};

// The RGB row: the slider at 66 percent of the hue bar (green (0, 254, 0) to
// blue (0, 0, 254) at 0.64: 0,91,162), the picker started from that colour
// and answered with 10,200,30, Set: DTR0 10, DTR1 200, DTR2 30, ENABLE
// DEVICE TYPE 8, SET TEMPORARY RGB DIMLEVEL, ENABLE DEVICE TYPE 8, ACTIVATE.
// Then the power-on colour holder in RGBW mode with the white typed and the
// rest picked, and the power-on level 200 set: the held colour goes first
// (DTR0..DTR2, 235; DTR0 white, DTR1/DTR2 MASK, 236), then DTR0 AS POWER ON
// LEVEL twice.
TEST_F(FirstUseGenericCommands, ColourRowsSendWhatThePickerChose)
{
    open_the_command_panel();
    ASSERT_FALSE(HasFatalFailure());
    auto* rgb = row(rgb_colour);
    ASSERT_TRUE(rgb && rgb->swatch);
    EXPECT_TRUE(rgb->swatch->isVisible());
    EXPECT_EQ(rgb->slider->channel_picture().image->size(), QSize(800, 40)) << "the hue bar in the track";

    rgb->slider->setValue(66);
    EXPECT_EQ(rgb->edit->text(), "0,91,162");
    EXPECT_EQ(pick_from(rgb->swatch, 10, 200, 30), "0,91,162");
    EXPECT_EQ(rgb->edit->text(), "10,200,30");
    line_->clear();
    rgb->set_button->click();
    EXPECT_EQ(line_after(7), (std::vector<uint16_t>{0xA30A, 0xC3C8, 0xC51E, 0xC108, 0xFFEB, 0xC108, 0xFFE2}));

    auto* holder = row(power_on_colour);
    auto* level = row(power_on_level);
    ASSERT_TRUE(holder && level && holder->mode_button);
    click_on(holder->mode_button);
    click_on(holder->mode_button);
    ASSERT_EQ(holder->colour_mode, 2);
    EXPECT_EQ(holder->edit->text(), "255,255,255,255");
    holder->edit->setFocus();
    holder->edit->selectAll();
    holder->edit->insert(QStringLiteral("0,0,0,90"));  // as typed: the swatch follows
    EXPECT_EQ(holder->swatch_colour, std::optional<uint32_t>(0));
    EXPECT_EQ(pick_from(holder->swatch, 40, 50, 60), "0,0,0");
    EXPECT_EQ(holder->edit->text(), "40,50,60,90");
    // The colour texts are shown whole in the page's width.
    wait_for([] { return false; }, std::chrono::milliseconds(50));
    for (const QLineEdit* shown : {rgb->edit, holder->edit})
        EXPECT_GE(shown->width(), shown->fontMetrics().horizontalAdvance(shown->text()) + 4) << shown->text().toStdString();

    line_->clear();
    level->slider->setValue(200);
    level->set_button->click();
    EXPECT_EQ(line_after(13), (std::vector<uint16_t>{0xA328, 0xC332, 0xC53C, 0xC108, 0xFFEB,  // 40, 50, 60
                                                     0xA35A, 0xC3FF, 0xC5FF, 0xC108, 0xFFEC,  // white 90
                                                     0xA3C8, 0xFF2D, 0xFF2D}));               // level 200

    // The panel with its colour rows, for a look.
    if (const char* folder = std::getenv("FIRST_USE_SCREENSHOT_DIR")) {
        const fs::path target = fs::path(folder) / "generic_commands_colour_rows.png";
        ASSERT_TRUE(panel_->grab().save(QString::fromStdString(target.string()), "PNG"));
    }
}

}  // namespace
