// The radio gear's scene page against its twin, and the radio texts.

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QCoreApplication>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>

#include <chrono>

#include "configurator/ui/controls.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/feature_adapters.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/clock_radio_bus/clock_radio_bus_pages.h"
#include "configurator/pages/clock_radio_bus/radio/radio_banks.h"
#include "configurator/pages/clock_radio_bus/radio/radio_pages.h"
#include "configurator/pages/clock_radio_bus/radio/radio_melody.h"
#include "configurator/pages/clock_radio_bus/radio/radio_panels.h"
#include "configurator/pages/clock_radio_bus/radio/radio_sound.h"
#include "configurator/pages/clock_radio_bus/radio/radio_wifi.h"
#include "configurator/pages/clock_radio_bus/tests/twins.h"
#include "configurator/pages/dali2_control/tests/information_picture.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/tests/page_fit.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/radio_settings.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/embedded_pictures.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/picture_size.h"
#include "configurator/ui/window_notice.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"
#include "platform/keyboard/tests/native_control_keys.h"

namespace {

TEST(RadioTexts, PowerFieldsAndBells)
{
    const struct {
        uint8_t r;
        const wchar_t* text;
    } power[] = {{0, L"20.0W"}, {10, L"7.4W"}, {30, L"995.7mW"}, {80, L"6.7mW"}};
    for (const auto& p : power) EXPECT_EQ(power_limit_text(p.r), p.text) << int(p.r);
    EXPECT_EQ(format_si_value(0.0000042, L"{0:.1f}{1}"), L"4.2\u03BC");
    // The radio belongs to no group and gives no gear CSV row.
    DALI2_Radio_DeviceSettings radio;
    EXPECT_FALSE(radio.has_groups());
    CommonCSVData* row = nullptr;
    EXPECT_FALSE(radio.make_csv_data(row, 0));
    EXPECT_EQ(row, nullptr);

    DALI2MemoryBank station(6);
    EXPECT_FALSE(station_has_valid_text(station));
    const std::string full(250, 'x');
    ASSERT_TRUE(write_field_text(station, 4, 250, full));
    EXPECT_TRUE(station_has_valid_text(station)) << "250 bytes fill the field without a zero";
    EXPECT_FALSE(write_field_text(station, 4, 250, full + "y"));
    station.cells[253].reset();
    EXPECT_FALSE(station_has_valid_text(station)) << "runs into an absent cell";
    set_station_bell(station, 2);
    EXPECT_EQ(station_bell(station), 2);
    EXPECT_EQ(station_text(station), "/spiffs/bell3.mp3");

    DALI2MemoryBank wifi(4);
    for (auto [c, v] : {std::pair{3, 0xC0}, {4, 0xA8}, {5, 0x01}, {6, 0x14}}) wifi.cells[c] = uint8_t(v);
    EXPECT_EQ(format_ipv4(wifi), "192.168.1.20");
}

// The station bank of a scene (bank 6 + scene) and its operations: the
// mode text of cell 3, the text field {4, 250}, the four melody paths.
TEST(RadioTexts, TheStationBankOfAScene)
{
    EXPECT_EQ(DALI2_Radio_StationBank(0).bank_number(), 6);
    EXPECT_EQ(DALI2_Radio_StationBank(15).bank_number(), 21);

    const struct {
        int mode;  // -1: cell 3 absent
        const wchar_t* text;
    } modes[] = {{-1, L""}, {0, L"None"}, {1, L"Web Radio MP3"}, {2, L"Web Radio AAC"}, {3, L"Türglocke"},
                 {4, L"Türglocke und AUS"}, {5, L""}};
    for (const auto& m : modes) {
        DALI2_Radio_StationBank station(3);
        if (m.mode >= 0) station.cells[3] = uint8_t(m.mode);
        EXPECT_EQ(station.output_mode_text(), m.text) << m.mode;
    }

    const struct {
        const char* text;  // written with its zero after it; null: the field left absent
        bool valid, bell;
        int index;
    } texts[] = {{nullptr, false, false, 0},
                 {"http://radio.example/stream.mp3", true, false, 0},
                 {"/spiffs/bell1.mp3", true, true, 0},
                 {"/spiffs/bell4.mp3", true, true, 3},
                 {"/SPIFFS/bell2.mp3", true, false, 0}};
    for (const auto& t : texts) {
        DALI2MemoryBank settings_bank(7);
        if (t.text) write_field_text(settings_bank, 4, 250, t.text);
        const DALI2_Radio_StationBank station(settings_bank);
        EXPECT_EQ(station.bank_number(), 7);
        EXPECT_EQ(station.has_valid_text(), t.valid) << (t.text ? t.text : "absent");
        EXPECT_EQ(station.is_bell(), t.bell) << (t.text ? t.text : "absent");
        EXPECT_EQ(station.bell_index(), t.index) << (t.text ? t.text : "absent");
        if (t.text) {
            EXPECT_EQ(station.read_text(), t.text);
        }
    }

    // A melody path over a longer text: written without clearing the field,
    // the cell after it zero.
    DALI2_Radio_StationBank station(1);
    write_field_text(station, 4, 250, std::string(30, 'x'));
    station.set_bell(1);
    EXPECT_EQ(station.read_text(), "/spiffs/bell2.mp3");
    EXPECT_EQ(station[4 + 17].value(), 0);
    EXPECT_EQ(station[4 + 18].value(), 'x');
}

constexpr uint8_t radio_address = 4;

class RadioOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_clock_radio_bus_pages();
            install_gear_io_services();
            return true;
        }();
        (void)installed;
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };
        std::unique_ptr<SimDeviceInterface> t = make_radio_twin(radio_address);
        twin = t.get();
        b.bus->add_device(std::move(t));
        device = b.network->get_or_add_sub_device(0, radio_address, device_class::control_gear);
        device->short_address = radio_address;
        device->type = 442;
        device->settings = std::make_shared<DALI2_Radio_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    // The scenes block of the page shown on its scenes tab, loaded from
    // settings as after a read; null where the tab or block is missing.
    DALI2_Radio_scenes_block* shown_block()
    {
        fill_settings();
        page->show();
        if (!page->select_tab_by_id(1040)) return nullptr;
        DALI2_Radio_scenes_block* blk = block();
        if (blk) blk->load_from_settings(0);
        return blk;
    }
    DALI2_Radio_scenes_block* block()
    {
        auto* modular = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
        if (!modular) return nullptr;
        const auto it = modular->created().find(109);
        return it == modular->created().end() ? nullptr : dynamic_cast<DALI2_Radio_scenes_block*>(it->second.get());
    }
    // The scenes block's editor, after a read's settings (fill_settings), set
    // to `scene` in `mode`; null when the scene tab shows no block.
    std::shared_ptr<d2_radio_scenes_config_dialog> editor_of_scene(int scene, int mode)
    {
        fill_settings();
        if (!page->select_tab_by_id(1040) || !block()) return nullptr;
        std::shared_ptr<d2_radio_scenes_config_dialog> editor = block()->get_config_dialog();
        editor->set_scene(scene, device);
        editor->mode()->setCurrentIndex(editor->mode()->findData(mode));
        return editor;
    }
    // Settings as after a read: scene levels known, scene 3 a web radio.
    void fill_settings()
    {
        for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
            dali_scenes_adapter levels(s);
            for (uint8_t n = 0; n < 16; ++n) levels.set_scene_level(n, n == 3 ? 200 : 255);
            DALI2MemoryBank* station = memory_bank_adapter(9, s).get_settings_bank(true);
            station->cells[3] = uint8_t(1);
            write_field_text(*station, 4, 250, "http://radio.example/a/b");
        }
    }

    // Before the page: the panels take the information picture when made.
    information_picture_library pictures;
    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

TEST_F(RadioOnTheBus, RowsShowTheScenesAndTheEditorSaves)
{
    fill_settings();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    DALI2_Radio_scenes_block* blk = block();
    ASSERT_TRUE(blk);
    blk->load_from_settings(0);
    EXPECT_EQ(get_dialog_template_id(blk), 590);
    EXPECT_EQ(get_dialog_template_id(blk->row(3)), 589);
    EXPECT_TRUE(blk->row(3)->active()->isChecked());
    EXPECT_EQ(blk->row(3)->mode_text()->text(), QStringLiteral("Web Radio MP3"));
    EXPECT_FALSE(blk->row(4)->active()->isChecked());
    EXPECT_NE(blk->row(3)->hint_text().find(L"radio.example~/a~/b"), std::wstring::npos);
    blk->row(3)->set_raw_display(true);
    EXPECT_EQ(blk->row(3)->level()->text(), QStringLiteral("200"));

    // The editor: scene 5 as door bell 3 at level 180.
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    editor->set_scene(5, device);
    // As a popup its hint texts are its own title and the call to click.
    {
        popup_dialog_interface& popup = *editor;
        std::wstring title, hint = L"Text";
        popup.get_header_texts(title, hint);
        EXPECT_EQ(title, L"/s26/bInterpretation&nbsp;of&nbsp;scene&nbsp;commands////");
        EXPECT_EQ(hint, L"Text\n\n/s20/cc00000ff/i/bClick to edit\u2026////////");
    }
    // The mode's information icon: a square as high as the mode list and
    // three pixels more.
    ASSERT_TRUE(editor->mode_hint());
    EXPECT_TRUE(editor->mode_hint()->isVisibleTo(editor.get()));
    EXPECT_EQ(editor->mode_hint()->size(),
              QSize(editor->mode()->sizeHint().height() + 3, editor->mode()->sizeHint().height() + 3));
    editor->mode()->setCurrentIndex(editor->mode()->findData(3));
    EXPECT_TRUE(editor->melody()->isVisibleTo(editor.get()));
    EXPECT_FALSE(editor->link()->isVisibleTo(editor.get()));
    editor->melody()->setCurrentIndex(2);
    editor->volume()->setValue(180);
    b.bus->clear();
    ASSERT_TRUE(editor->O_change_scene()) << wstring_to_utf8(editor->last_error());
    const DALI2MemoryBank& station = radio_twin_bank(*twin, 11);
    EXPECT_EQ(station[3], 3);
    EXPECT_EQ(read_field_text(station, 4, 250), "/spiffs/bell3.mp3");
    EXPECT_EQ(radio_twin_scene_level(*twin, 5), 180);
    // Both settings objects took the scene; the row shows it once the
    // editor's notice has arrived.
    EXPECT_EQ(dali_scenes_adapter(device->settings.get()).get_scene_level(5), 180);
    EXPECT_EQ(memory_bank_adapter(11, get_device_settings(*device)).get_existing_settings_bank()->cells[3], 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(blk->row(5)->active()->isChecked());

    // Level 255, set by a click on the right end of the slider's channel
    // (the thumb jumps to the point clicked): the scene is removed.
    editor->set_scene(5, device);
    editor->layout()->activate();
    CEnhancedSliderCtrl* volume = editor->volume();
    const QPoint right_end(volume->channel_rect().right(), volume->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(right_end), volume->mapToGlobal(QPointF(right_end)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(volume, &e);
    }
    EXPECT_EQ(volume->value(), 255);
    EXPECT_EQ(editor->volume_text()->text(), QStringLiteral("MASK"));
    ASSERT_TRUE(editor->O_change_scene());
    EXPECT_EQ(radio_twin_scene_level(*twin, 5), 255);
}

// The sixteen scene rows stand in two columns, scenes 8 to 15 beside scenes
// 0 to 7, whatever the view's width: a narrow view scrolls sideways to the
// second column; the view of a 1160 pixel window and a wider one show both
// columns and do not scroll sideways. The block takes its host's whole
// width less the 12 dialog units a panel keeps free, or the width its rows
// need where that is more; the broadcast option below it shows its text
// whole. Loaded at each width, and resized without a reload.
TEST_F(RadioOnTheBus, ScenesStandInTwoColumnsAndANarrowViewScrollsToThem)
{
    fill_settings();
    for (const bool reload : {true, false}) {
        QScrollArea view;
        view.setFrameShape(QFrame::NoFrame);
        view.setWidgetResizable(true);
        view.setWidget(page.get());
        view.resize(1400 + 14, 700);
        view.show();
        ASSERT_TRUE(page->select_tab_by_id(1040));
        DALI2_Radio_scenes_block* blk = block();
        ASSERT_TRUE(blk);
        blk->load_from_settings(0);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        for (const auto& [viewport, fits] : {std::pair{560, false}, std::pair{2400, true}, std::pair{922, true},
                                             std::pair{560, false}, std::pair{1400, true}}) {
            SCOPED_TRACE(std::to_string(viewport) + (reload ? " loaded" : " resized"));
            view.resize(viewport + 14, 700);
            if (reload) blk->load_from_settings(0);
            for (int i = 0; i < 10; ++i) QApplication::processEvents();
            const QPoint first = blk->row(0)->mapTo(blk, QPoint(0, 0));
            const QPoint ninth = blk->row(8)->mapTo(blk, QPoint(0, 0));
            EXPECT_GT(ninth.x(), first.x()) << "scene 8 beside scene 0";
            EXPECT_EQ(ninth.y(), first.y());
            EXPECT_GE(blk->width(), blk->minimumSizeHint().width()) << "no mode text cut";
            QWidget* last = blk->row(15);
            EXPECT_LE(last->mapTo(page.get(), QPoint(last->width(), 0)).x(), page->width())
                << "scene 15 within the scrolled page";
            QWidget* host = blk->parentWidget();
            EXPECT_EQ(blk->width(),
                      std::max(host->width() - dialog_units_to_pixels_x(blk, 12), blk->minimumSizeHint().width()));
            auto* modular = dynamic_cast<base_modular_device_panel*>(host);
            ASSERT_TRUE(modular);
            auto* broadcast = dynamic_cast<common_broadcast_disable_panel*>(modular->get_or_create_panel(110).get());
            ASSERT_TRUE(broadcast);
            EXPECT_GT(broadcast->y(), blk->geometry().bottom()) << "the broadcast option below the scenes";
            EXPECT_GE(broadcast->gear_box(0)->width(), broadcast->gear_box(0)->sizeHint().width())
                << broadcast->gear_box(0)->text().toStdString();
            if (fits)
                for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << fault;
        }
        view.takeWidget();
    }
}

// Scenes without audio ask for little room: the block still takes its
// host's whole width less the 12 dialog units a panel keeps free, its group
// box 4 dialog units in from its sides, the two columns sharing the width.
TEST_F(RadioOnTheBus, TheScenesBlockSpansItsHost)
{
    QScrollArea view;
    view.setFrameShape(QFrame::NoFrame);
    view.setWidgetResizable(true);
    view.setWidget(page.get());
    view.resize(1200, 700);
    view.show();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    DALI2_Radio_scenes_block* blk = block();
    ASSERT_TRUE(blk);
    blk->load_from_settings(0);
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const int du_x4 = dialog_units_to_pixels_x(blk, 4), du_y4 = dialog_units_to_pixels_y(blk, 4);
    ASSERT_LT(blk->minimumSizeHint().width(), blk->parentWidget()->width() - dialog_units_to_pixels_x(blk, 12));
    EXPECT_EQ(blk->width(), blk->parentWidget()->width() - dialog_units_to_pixels_x(blk, 12));
    QWidget* box = find_dlg_item(blk, 1017);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->geometry(), blk->rect().adjusted(du_x4, du_y4, -du_x4, -du_y4));
    EXPECT_EQ(blk->row(8)->y(), blk->row(0)->y()) << "two columns";
    EXPECT_LE(std::abs(blk->row(0)->width() - blk->row(8)->width()), 1);
    view.takeWidget();
}

// The scenes block in two columns of one width: rows 5 dialog units in from
// the box's sides, the first 8 below the box's top, 10 between the columns,
// 4 between the rows; the page still fits its view.
TEST_F(RadioOnTheBus, TheScenesBlockIsLaidOutByDialogUnits)
{
    fill_settings();
    QScrollArea view;
    view.setFrameShape(QFrame::NoFrame);
    view.setWidgetResizable(true);
    view.setWidget(page.get());
    view.resize(1200, 700);
    view.show();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    DALI2_Radio_scenes_block* blk = block();
    ASSERT_TRUE(blk);
    blk->load_from_settings(0);
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    auto* box = qobject_cast<QGroupBox*>(blk->row(0)->parentWidget());
    ASSERT_TRUE(box);
    const QRect content = box->contentsRect();
    const auto du_x = [&](int u) { return dialog_units_to_pixels_x(blk, u); };
    const auto du_y = [&](int u) { return dialog_units_to_pixels_y(blk, u); };
    const QRect r0 = blk->row(0)->geometry(), r1 = blk->row(1)->geometry(), r8 = blk->row(8)->geometry();
    ASSERT_EQ(r8.top(), r0.top()) << "two columns";
    EXPECT_EQ(r0.left() - content.left(), du_x(5));
    EXPECT_EQ(content.right() - r8.right(), du_x(5));
    EXPECT_EQ(r0.top() - content.top(), du_y(8));
    EXPECT_EQ(r8.left() - r0.right() - 1, du_x(10));
    EXPECT_EQ(r1.top() - r0.bottom() - 1, du_y(4));
    EXPECT_LE(std::abs(r0.width() - r8.width()), 1);
    // A row is a strip 17 dialog units high; its controls stand side by
    // side over its width less 3 pixels, 2, 7, 1, 7 and 1 pixels apart, the
    // number 2 pixels lower than the row, all centred on its height.
    DALI2_Radio_scene_panel* row = blk->row(0);
    EXPECT_EQ(row->height(), du_y(17));
    const QRect number = row->number()->geometry();
    EXPECT_EQ(number.height(), row->height() - 2);
    EXPECT_EQ(number.top(), 1);
    const QWidget* controls[] = {row->number(), row->active(), row->level(), row->unit(), row->mode_text(), row->edit()};
    const int gaps[] = {2, 7, 1, 7, 1};
    for (int k = 0; k < 5; ++k) {
        const QRect before = controls[k]->geometry(), after = controls[k + 1]->geometry();
        EXPECT_EQ(after.left() - before.right() - 1, gaps[k]) << "before " << controls[k + 1]->property("dlg_item_id").toInt();
        EXPECT_LE(std::abs(after.center().y() - number.center().y()), 1) << controls[k + 1]->property("dlg_item_id").toInt();
    }
    EXPECT_EQ(row->edit()->geometry().right() - number.left() + 1, row->width() - 3);
    for (const std::string& fault : page_fit::page_fit_faults(view)) ADD_FAILURE() << fault;
    view.takeWidget();
}

TEST_F(RadioOnTheBus, RefusedAndFailedSavesChangeNothing)
{
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = editor_of_scene(6, 2);
    ASSERT_TRUE(editor);
    DALI2_Radio_scenes_block* blk = block();
    editor->link()->clear();
    b.bus->clear();
    EXPECT_FALSE(editor->O_change_scene());
    EXPECT_EQ(editor->last_error(), L"Please enter a Radio Stream link.");
    editor->link()->setText(QString(300, 'a'));
    EXPECT_FALSE(editor->O_change_scene());
    editor->link()->setText(QString(251, 'a'));
    EXPECT_FALSE(editor->O_change_scene()) << "one byte more than the field";
    EXPECT_TRUE(b.bus->sent().empty()) << "nothing goes out for refused input";

    // Nobody answers: the write fails and the settings keep the scene as it was.
    editor->link()->setText("http://x");
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    EXPECT_FALSE(editor->O_change_scene());
    EXPECT_EQ(editor->last_error(), page_text(439, L"An Error occured during saving!"));
    EXPECT_FALSE(memory_bank_adapter(12, get_device_settings(*device)).get_existing_settings_bank());

    // Ctrl-style "all rows" and clearing the levels.
    blk->set_all_active(true);
    EXPECT_TRUE(blk->row(7)->active()->isChecked());
    EXPECT_EQ(blk->row(7)->level()->text().toStdWString(), dali_utilities::DALI::arc_power_percent_string(254, false));
    blk->clear_levels();
    EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(3), 255);
    EXPECT_FALSE(blk->row(3)->active()->isChecked());
}

// Page settings that hold no memory banks cannot take the scene's station
// bank 6 + 6: the save reports "memory bank adapter: bank missing", the
// editor stays open and the stored settings keep scene 6 as it was.
TEST_F(RadioOnTheBus, ASceneBankTheSettingsCannotHoldChangesNeitherSettings)
{
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = editor_of_scene(6, 3);
    ASSERT_TRUE(editor);
    editor->volume()->setValue(120);
    device->settings_backup = std::make_shared<BaseClass0_DeviceSettings>();
    EXPECT_FALSE(editor->O_change_scene());
    EXPECT_EQ(editor->last_error(), L"memory bank adapter: bank missing");
    EXPECT_EQ(dali_scenes_adapter(device->settings.get()).get_scene_level(6), 255);
    EXPECT_FALSE(memory_bank_adapter(12, device->settings.get()).get_existing_settings_bank());
}

// The same for the power limit: page settings that hold no memory banks
// cannot take cell 9, so the dialog says "memory bank adapter: bank missing"
// and stays, and the radio gets no frame and keeps its limit.
TEST_F(RadioOnTheBus, APowerLimitTheSettingsCannotHoldIsNotSent)
{
    radio_twin_bank(*twin, 2).cells[9] = uint8_t(30);
    device->settings_backup = std::make_shared<BaseClass0_DeviceSettings>();
    program_log log("radio_power_bank_missing");
    ASSERT_TRUE(log.added);
    b.bus->clear();
    d2radio_power_reduction_dialog dialog(device, nullptr);
    dialog.slider()->setValue(70);
    EXPECT_FALSE(dialog.apply());
    EXPECT_NE(log.text().find("message box: memory bank adapter: bank missing"), std::string::npos) << log.text();
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_EQ(radio_twin_bank(*twin, 2)[9], 30);
    EXPECT_FALSE(memory_bank_adapter(2, device->settings.get()).get_existing_settings_bank());
}

// The same for the network name: page settings that hold no memory banks
// cannot take bank 4, so the dialog says "memory bank adapter: bank missing"
// and stays, and the radio gets no frame and keeps its network.
TEST_F(RadioOnTheBus, ANetworkNameTheSettingsCannotHoldIsNotSent)
{
    write_field_text(radio_twin_bank(*twin, 4), 7, 33, "Alt");
    device->settings_backup = std::make_shared<BaseClass0_DeviceSettings>();
    b.bus->clear();
    d2radio_wifi_settings_dialog dialog(device, nullptr);
    dialog.ssid()->setText("Haus");
    dialog.key()->setText("geheim123");
    EXPECT_FALSE(dialog.apply());
    EXPECT_EQ(dialog.last_error(), L"memory bank adapter: bank missing");
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 7, 33), "Alt");
    EXPECT_FALSE(memory_bank_adapter(4, device->settings.get()).get_existing_settings_bank());
}

// A link of exactly 250 bytes fills the text field without a terminating
// zero: the editor takes it and the radio gets all of it.
TEST_F(RadioOnTheBus, AFullFieldLinkIsSavedWhole)
{
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = editor_of_scene(5, 1);
    ASSERT_TRUE(editor);
    std::string link = "http://radio.example/";
    link += std::string(250 - link.size(), 'z');
    editor->link()->setText(QString::fromStdString(link));
    ASSERT_TRUE(editor->O_change_scene()) << wstring_to_utf8(editor->last_error());
    const base_memory_bank& station = radio_twin_bank(*twin, 6 + 5);
    EXPECT_EQ(station[3], optional_byte(1)) << "Web Radio MP3";
    EXPECT_EQ(read_field_text(station, 4, 250), link);
    EXPECT_TRUE(station_has_valid_text(station));
}

// A link beyond ASCII goes to the gear as UTF-8 bytes and reads back as typed.
TEST_F(RadioOnTheBus, ALinkBeyondAsciiGoesAsUtf8)
{
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = editor_of_scene(2, 1);
    ASSERT_TRUE(editor);
    editor->link()->setText(QString::fromUtf8("http://x/\u00e4"));
    ASSERT_TRUE(editor->O_change_scene()) << wstring_to_utf8(editor->last_error());
    const base_memory_bank& station = radio_twin_bank(*twin, 6 + 2);
    const uint8_t expected[] = {0x68, 0x74, 0x74, 0x70, 0x3A, 0x2F, 0x2F, 0x78, 0x2F, 0xC3, 0xA4, 0x00};
    for (unsigned i = 0; i < sizeof expected; ++i) EXPECT_EQ(station[4 + i], optional_byte(expected[i])) << 4 + i;
    editor->set_scene(2, device);
    EXPECT_EQ(editor->link()->text(), QString::fromUtf8("http://x/\u00e4"));
}

// Windows stacked from an origin: each as wide as the widest, keeping its
// height, the gap after each (also after a null window, which is skipped).
TEST(RadioLayout, WindowsStackedVertically)
{
    page_test_app();
    QWidget parent;
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    a->resize(40, 10);
    b->resize(70, 20);
    const QRect out = stack_windows_vertically({a, nullptr, b}, QPoint(5, 7), 1);
    EXPECT_EQ(a->geometry(), QRect(5, 7, 70, 10));
    EXPECT_EQ(b->geometry(), QRect(5, 7 + 10 + 1 + 1, 70, 20));
    EXPECT_EQ(out, QRect(5, 7, 70, 10 + 1 + 1 + 20 + 1));
}

TEST(RadioTexts, SceneStoreErrorInTheProgramsLanguage)
{
    const int language = settings().language_id;
    settings().language_id = 0;
    EXPECT_EQ(scene_store_error_text(0), L"Fehler in Szenen 0 Einstellungen.");
    settings().language_id = 1;
    EXPECT_EQ(scene_store_error_text(12), L"Error in scene 12 settings.");
    settings().language_id = language;
}

TEST(RadioSoundTexts, GainTextAndBusyFrames)
{
    const struct {
        uint8_t value;
        const wchar_t* text;
    } gains[] = {{128, L"0"}, {248, L"15"}, {129, L"0.125"}, {0, L"-15"}, {255, L"15"}, {120, L"-1"}};
    for (const auto& g : gains) EXPECT_EQ(equaliser_gain_text(g.value), g.text) << int(g.value);

    // Frame 0 starts on the right edge at mid-height and runs clockwise
    // (y downwards) over the corners at 45 and 135 degrees.
    const std::vector<QPointF> line = wifi_busy_frame_line(20, 0);
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line.front(), QPointF(20, 10));
    EXPECT_EQ(line[1], QPointF(20, 20));
    EXPECT_EQ(line[2], QPointF(0, 20));
    EXPECT_NEAR(line.back().x(), 0.0, 1e-9);
    // Across the 360-degree wrap.
    const std::vector<QPointF> late = wifi_busy_frame_line(20, 348);
    EXPECT_EQ(late[1], QPointF(20, 20));
}

// The busy frames: thirty s x s pictures, each the 160-degree line along the
// border in 0xFF22CDFF. Frame 0 starts at the right edge's middle and runs
// down over the bottom; frame 15 (180 degrees) starts at the left edge's
// middle and runs up over the top.
TEST(RadioSoundTexts, BusyFramesAreDrawnOnceInTheIconColour)
{
    const std::vector<shared_picture> frames = wifi_busy_frames(20);
    ASSERT_EQ(frames.size(), 30u);
    for (const shared_picture& f : frames) {
        ASSERT_TRUE(f.has_image());
        EXPECT_EQ(f.image->size(), QSize(20, 20));
    }
    const struct {
        int frame, x, y;
        bool drawn;
    } pixels[] = {{0, 18, 10, true}, {0, 10, 18, true}, {0, 10, 1, false}, {0, 18, 5, false},
                  {15, 1, 10, true}, {15, 10, 1, true}, {15, 10, 18, false}};
    for (const auto& p : pixels) {
        const QRgb c = frames[size_t(p.frame)].image->pixel(p.x, p.y);
        if (p.drawn)
            EXPECT_EQ(c, 0xFF22CDFFu) << "frame " << p.frame << " at " << p.x << "," << p.y;
        else
            EXPECT_EQ(qAlpha(c), 0) << "frame " << p.frame << " at " << p.x << "," << p.y;
    }
}

TEST(RadioMelody, DecodedFromMemoryAndToldWhenItCannotPlay)
{
    EXPECT_EQ(melody_resource(0), 892);
    EXPECT_EQ(melody_resource(3), 895);
    EXPECT_EQ(melody_resource(4), -1);
    EXPECT_EQ(melody_name(2), "bell3.ogg");
    const uint8_t not_ogg[] = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(decode_melody(not_ogg));
    EXPECT_FALSE(decode_melody({}));

    melody_services saved = melody_hooks();
    melody_hooks() = {};
    EXPECT_EQ(play_melody(7), melody_preview::no_such_melody);
    EXPECT_EQ(play_melody(0), melody_preview::no_data);
    int asked = 0;
    melody_hooks().sound_data = [&](int resource) -> std::optional<std::vector<uint8_t>> {
        asked = resource;
        return std::vector<uint8_t>(std::begin(not_ogg), std::end(not_ogg));
    };
    EXPECT_EQ(play_melody(1), melody_preview::not_decoded);
    EXPECT_EQ(asked, 893);
    melody_hooks() = saved;
}

TEST(RadioWifiImage, FieldsAndTheEmptyKey)
{
    const std::string ssid(33, 'n');
    const std::optional<DALI2MemoryBank> full = wifi_access_image(ssid, "", "");
    ASSERT_TRUE(full);
    EXPECT_TRUE(field_text_valid(*full, 7, 33)) << "33 bytes fill the field without a zero";
    EXPECT_EQ(read_field_text(*full, 7, 33), ssid);
    EXPECT_EQ((*full)[40], optional_byte(0)) << "an empty key is written: a zero in its first cell";
    EXPECT_FALSE(wifi_access_image(ssid + "x", "", ""));
    EXPECT_FALSE(wifi_access_image("net", std::string(34, 'k'), ""));
    const std::optional<DALI2MemoryBank> both = wifi_access_image("net", "secret", "");
    ASSERT_TRUE(both);
    EXPECT_EQ((*both)[10], 0) << "terminated";
    EXPECT_EQ(read_field_text(*both, 40, 33), "secret");
}

TEST_F(RadioOnTheBus, SoundPageEditsThePageSettings)
{
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
        DALI2MemoryBank* eq = memory_bank_adapter(5, s).get_settings_bank(true);
        for (int i = 0; i < 10; ++i) (*eq)[3 + i] = uint8_t(i == 4 ? 0 : 128 + i);
        DALI2MemoryBank* app = memory_bank_adapter(2, s).get_settings_bank(true);
        (*app)[8] = uint8_t(0x03);
        (*app)[9] = uint8_t(30);
    }
    ASSERT_TRUE(page->select_tab_by_id(1041));
    auto* sound = dynamic_cast<base_modular_device_panel*>(page->get_panel(73));
    ASSERT_TRUE(sound);
    sound->load_from_settings(0);
    auto* eq = dynamic_cast<d2radio_freq_equalizer_panel*>(sound->get_or_create_panel(113).get());
    auto* channels = dynamic_cast<d2radio_out_channels_panel*>(sound->get_or_create_panel(112).get());
    auto* power = dynamic_cast<d2radio_pwr_reduction_panel*>(sound->get_or_create_panel(115).get());
    ASSERT_TRUE(eq && channels && power);
    EXPECT_EQ(eq->band(1)->value(), 129);
    EXPECT_EQ(eq->band(1)->gain()->text(), QStringLiteral("0.125"));
    // A band at value 0 shows the limited text and keeps its value.
    EXPECT_EQ(eq->band(4)->value(), 0);
    EXPECT_EQ(eq->band(4)->gain()->text(), QStringLiteral("-15"));
    EXPECT_EQ(eq->band(4)->slider()->value(), 255) << "value 255 - position";
    EXPECT_TRUE(channels->mono()->isChecked());
    EXPECT_EQ(power->power()->text(), QStringLiteral("995.7mW"));

    // A band's gain 1680, slider 3179 and frequency 1681 go out of use and
    // back together.
    for (const bool on : {false, true}) {
        if (on)
            eq->band(2)->enable_controls();
        else
            eq->band(2)->disable_controls();
        for (const char* id : {"1680", "3179", "1681"}) {
            QWidget* w = eq->band(2)->findChild<QWidget*>(QString::fromLatin1(id));
            ASSERT_TRUE(w) << id;
            EXPECT_EQ(w->isEnabled(), on) << id;
        }
        EXPECT_TRUE(eq->band(3)->slider()->isEnabled()) << "the other bands stay";
    }
    EXPECT_EQ(eq->band(2)->findChild<QLabel*>(QStringLiteral("1681"))->text(), QStringLiteral("125"));

    eq->band(0)->set_value(200);

    // Mono/Stereo is an edit; storing writes the whole byte.
    channels->stereo()->click();
    EXPECT_TRUE(channels->modified);
    channels->mono()->click();
    ASSERT_TRUE(sound->store_to_settings(0));
    EXPECT_EQ((*memory_bank_adapter(2, get_device_settings(*device)).get_settings_bank(false))[8], 1);
    EXPECT_EQ((*memory_bank_adapter(5, get_device_settings(*device)).get_settings_bank(false))[3], 200);
    EXPECT_EQ((*memory_bank_adapter(5, get_device_settings(*device)).get_settings_bank(false))[7], 0)
        << "storing a band at value 0 writes 0";

    // The limit's dialog: cell 9 = 30 puts the slider at 50; "Ändern" writes at once.
    d2radio_power_reduction_dialog dialog(device, nullptr);
    EXPECT_EQ(dialog.slider()->value(), 50);
    EXPECT_EQ(dialog.power()->text(), QStringLiteral("995.7mW"));
    dialog.slider()->setValue(70);
    EXPECT_EQ(dialog.power()->text(), QStringLiteral("7.4W"));
    ASSERT_TRUE(dialog.apply());
    EXPECT_EQ(radio_twin_bank(*twin, 2)[9], 10);
    EXPECT_EQ((*memory_bank_adapter(2, device->settings.get()).get_settings_bank(false))[9], 10);

    // A failed write changes nothing.
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    dialog.slider()->setValue(0);
    EXPECT_FALSE(dialog.apply());
    EXPECT_EQ((*memory_bank_adapter(2, device->settings.get()).get_settings_bank(false))[9], 10);
    b.bus->intercept = nullptr;
}

// When a band is missing from what the radio answered, no band moves: each
// still shows what it showed; none is written until the user moves it, and
// the bands that were read keep their gains.
TEST_F(RadioOnTheBus, AnEqualiserBandNeverReadIsNotWritten)
{
    // Gains (g - 128) x 0.125 dB: the radio holds 100 + i on band i.
    DALI2MemoryBank& radio_eq = radio_twin_bank(*twin, 5);
    for (int i = 0; i < 10; ++i) radio_eq[3 + i] = uint8_t(100 + i);
    force_device_read = 1;
    page->read_device();
    ASSERT_TRUE(page->select_tab_by_id(1041));
    auto* sound = dynamic_cast<base_modular_device_panel*>(page->get_panel(73));
    ASSERT_TRUE(sound);
    auto* eq = dynamic_cast<d2radio_freq_equalizer_panel*>(sound->get_or_create_panel(113).get());
    ASSERT_TRUE(eq);
    // The read brought bands 30 Hz .. 8 kHz (cells 3..11) but not 16 kHz
    // (cell 12); the band still shows what another device had.
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)})
        (*memory_bank_adapter(5, s).get_settings_bank(false))[12].reset();
    radio_eq[12] = uint8_t(140);
    eq->band(9)->set_value(30);
    sound->load_from_settings(0);
    EXPECT_EQ(eq->band(3)->value(), 103);
    EXPECT_EQ(eq->band(9)->value(), 30);
    EXPECT_EQ(eq->band(9)->gain()->text(), QStringLiteral("-12.25"));

    // Written with nothing moved: the band never read does not go out as
    // 0 dB, the radio keeps its own gains, and the write says it is not done.
    EXPECT_FALSE(page->apply_changes());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(radio_eq[3 + i], optional_byte(uint8_t(100 + i))) << i;
    EXPECT_EQ(radio_eq[12], optional_byte(140));
    EXPECT_FALSE((*memory_bank_adapter(5, get_device_settings(*device)).get_settings_bank(false))[12].has_value());

    // Once the user moves it, the band is set: all ten go out, the nine read
    // ones with the gains that were read.
    for (int i = 0; i < 9; ++i) radio_eq[3 + i] = uint8_t(140);
    eq->band(9)->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(eq->band(9)->value(), 29);
    EXPECT_TRUE(page->apply_changes());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(radio_eq[3 + i], optional_byte(uint8_t(100 + i))) << i;
    EXPECT_EQ(radio_eq[12], optional_byte(29));
}

// The limit's cell is written first; the radio then takes it through its
// activation. When the activation fails (the bank does not answer its unlock
// a second time), the radio already holds the new limit: both settings take
// it, the dialog tells the failure and stays open, the bank is locked again.
TEST_F(RadioOnTheBus, APowerLimitTheRadioHoldsIsKeptWhenItsActivationFails)
{
    int unlocks = 0;
    b.bus->intercept = [&unlocks](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xC755 && ++unlocks > 1) return -2;
        return std::nullopt;
    };
    d2radio_power_reduction_dialog dialog(device, nullptr);
    dialog.slider()->setValue(60);  // 80 - 60 = limit 20
    EXPECT_FALSE(dialog.apply());
    b.bus->intercept = nullptr;
    EXPECT_EQ(radio_twin_bank(*twin, 2)[9], 20);
    EXPECT_EQ(radio_twin_bank(*twin, 2)[2], 0xFF) << "locked again";
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)})
        EXPECT_EQ((*memory_bank_adapter(2, s).get_settings_bank(false))[9], 20);
    // The activation's frames: the unlock, then location 1 with writing enabled again.
    const auto sent = b.bus->sent();
    std::vector<uint16_t> words;
    for (const auto& f : sent) words.push_back(static_cast<uint16_t>(f.data & 0xFFFF));
    const auto activation = std::find(words.begin(), words.end(), uint16_t(0xA301));
    EXPECT_EQ(activation, words.end()) << "no activation byte without an open bank";
}

// The same for the network name: written, then not activated.
TEST_F(RadioOnTheBus, ANetworkNameTheRadioHoldsIsKeptWhenItsActivationFails)
{
    int unlocks = 0;
    b.bus->intercept = [&unlocks](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == 0xC755 && ++unlocks > 1) return -2;
        return std::nullopt;
    };
    d2radio_wifi_settings_dialog wifi(device, nullptr);
    wifi.ssid()->setText("Haus");
    wifi.key()->setText("geheim123");
    EXPECT_FALSE(wifi.apply());
    b.bus->intercept = nullptr;
    EXPECT_EQ(wifi.last_error(), L"DALI Bus Error!");
    EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 7, 33), "Haus");
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
        const DALI2MemoryBank* w = memory_bank_adapter(4, s).get_existing_settings_bank();
        ASSERT_TRUE(w);
        EXPECT_EQ(read_field_text(*w, 7, 33), "Haus");
    }
}

// The sound page's panels are laid out by dialog units: the equaliser's
// bands (29 x 153 units) start 5 units right of and 8 below the group box's
// content corner, 4 units apart, the scale 4 units right of the last band
// ("+15dB" at the top, "0dB" on the middle, "-15dB" ending 4 units above the
// bottom), the panel ending 8 units below the bands and filling the host's
// width; the Mono/Stereo and power panels are 49 units high and half the
// host's width, "Mono" 8 units below the box's content top, "Stereo" 4
// below it, the power value 5 units in and the button 2 px after it.
// The power limit's dialog opens 313 x 93 dialog units large.
TEST_F(RadioOnTheBus, ThePowerLimitDialogIs313By93DialogUnits)
{
    d2radio_power_reduction_dialog dialog(device, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(dialog_units_to_pixels_x(&dialog, 313), dialog_units_to_pixels_y(&dialog, 93)));
}

// The controls of the sound and WiFi panels and dialogs carry their dialog
// ids; the sliders move to a click on their channel.
namespace {
bool has_control_with_id(const QWidget* root, int id)
{
    for (const QWidget* w : root->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == id) return true;
    return false;
}
}  // namespace

TEST_F(RadioOnTheBus, TheSoundAndWifiControlsCarryTheirDialogIds)
{
    ASSERT_TRUE(page->select_tab_by_id(1041));
    auto* sound = dynamic_cast<base_modular_device_panel*>(page->get_panel(73));
    ASSERT_TRUE(sound);
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    d2radio_power_reduction_dialog power_dialog(device, nullptr);
    d2radio_wifi_settings_dialog wifi_dialog(device, nullptr);
    const auto widget = [](base_modular_device_panel* host, int id) {
        return dynamic_cast<const QWidget*>(host->get_or_create_panel(id).get());
    };
    const struct {
        const QWidget* root;
        std::vector<int> ids;
    } cases[] = {
        {widget(sound, 113), {3183, 1680, 3179, 1681, 3180, 3181, 3182}},
        {widget(sound, 112), {3178, 3176, 3177}},
        {widget(sound, 115), {3191, 3194, 3192, 3193}},
        {&power_dialog, {3197, 3194, 3196, 3195, 3198, 2}},
        {widget(params, 114), {3189, 2058, 3187, 3188, 3190}},
        {&wifi_dialog, {3184, 3185, 3186, 1698, 3187, 3188, 3189, 3, 2}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.root);
        for (int id : c.ids) EXPECT_TRUE(has_control_with_id(c.root, id)) << "control " << id;
    }
    auto* eq = dynamic_cast<d2radio_freq_equalizer_panel*>(sound->get_or_create_panel(113).get());
    EXPECT_TRUE(dynamic_cast<CEnhancedSliderCtrl*>(eq->band(0)->slider()));
    // The dialog templates: page 491, equaliser 595 with its bands 594,
    // output 593, power limit 598, the limit's dialog 599 on the themed
    // background.
    const struct {
        const QWidget* window;
        int template_id;
    } templates[] = {{sound, 491},         {eq, 595},           {eq->band(9), 594}, {widget(sound, 112), 593},
                     {widget(sound, 115), 598}, {&power_dialog, 599}};
    for (const auto& t : templates) EXPECT_EQ(get_dialog_template_id(t.window), t.template_id);
    EXPECT_EQ(get_theme_dialog_texture(&power_dialog), 10u);
    EXPECT_TRUE(dynamic_cast<CEnhancedSliderCtrl*>(power_dialog.slider()));
    EXPECT_TRUE(dynamic_cast<CEdit_new*>(wifi_dialog.key()));
}

TEST_F(RadioOnTheBus, TheSoundPanelsAreLaidOutByDialogUnits)
{
    ASSERT_TRUE(page->select_tab_by_id(1041));
    auto* sound = dynamic_cast<base_modular_device_panel*>(page->get_panel(73));
    ASSERT_TRUE(sound);
    sound->load_from_settings(0);
    auto* eq = dynamic_cast<d2radio_freq_equalizer_panel*>(sound->get_or_create_panel(113).get());
    auto* channels = dynamic_cast<d2radio_out_channels_panel*>(sound->get_or_create_panel(112).get());
    auto* power = dynamic_cast<d2radio_pwr_reduction_panel*>(sound->get_or_create_panel(115).get());
    ASSERT_TRUE(eq && channels && power);
    page->resize(1400, 1000);
    page->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const auto dx = [eq](int u) { return dialog_units_to_pixels_x(eq, u); };
    const auto dy = [eq](int u) { return dialog_units_to_pixels_y(eq, u); };
    const auto in = [](QWidget* w, QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); };

    // A host with room for the ten bands; the panels follow its width.
    QWidget* host = eq->parentWidget();
    while (host && !dynamic_cast<base_modular_device_panel*>(host)) host = host->parentWidget();
    ASSERT_TRUE(host);
    host->resize(1100, host->height());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto* box = eq->findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    const QRect content = box->contentsRect();
    const QRect first = in(eq->band(0), box);
    EXPECT_EQ(first.size(), QSize(dx(29), dy(153)));
    EXPECT_EQ(first.topLeft(), QPoint(content.left() + dx(5), content.top() + dy(8)));
    for (int i = 1; i < 10; ++i) EXPECT_EQ(in(eq->band(i), box).left(), in(eq->band(i - 1), box).right() + 1 + dx(4)) << i;
    const QRect last = in(eq->band(9), box);
    std::map<QString, QRect> scale;
    for (QLabel* l : eq->findChildren<QLabel*>())
        if (l->text().endsWith("dB")) scale[l->text()] = in(l, box);
    ASSERT_EQ(scale.size(), 3u);
    EXPECT_EQ(scale["+15dB"].left(), last.right() + 1 + dx(4));
    EXPECT_EQ(scale["+15dB"].top(), last.top());
    EXPECT_LE(std::abs(scale["0dB"].center().y() - last.center().y()), 1);
    EXPECT_EQ(scale["-15dB"].bottom() + 1, last.bottom() + 1 - dy(4));
    EXPECT_EQ(eq->height(), in(eq->band(0), eq).bottom() + 1 + dy(8));
    EXPECT_EQ(in(box, eq), eq->rect().adjusted(dx(4), dy(4), -dx(4), -dy(4)));

    const int room = host->width() - dx(12);
    EXPECT_EQ(eq->width(), room);
    for (default_panel* small : {static_cast<default_panel*>(channels), static_cast<default_panel*>(power)}) {
        EXPECT_EQ(small->height(), dy(49));
        EXPECT_EQ(small->width(), room * 6 / 12);
    }
    auto* channel_box = channels->findChild<QGroupBox*>();
    const QRect mono = in(channels->mono(), channel_box), stereo = in(channels->stereo(), channel_box);
    EXPECT_EQ(mono.top(), channel_box->contentsRect().top() + dy(8));
    EXPECT_EQ(mono.left(), channel_box->contentsRect().left() + dx(5));
    EXPECT_EQ(stereo.top(), mono.bottom() + 1 + dy(4));
    auto* power_box = power->findChild<QGroupBox*>();
    QPushButton* change = power->findChild<QPushButton*>();
    ASSERT_TRUE(change);
    const QRect value = in(power->power(), power_box);
    EXPECT_EQ(value.left(), power_box->contentsRect().left() + dx(5));
    EXPECT_EQ(in(change, power_box).left(), value.right() + 1 + 2);
}

TEST_F(RadioOnTheBus, PowerOnSceneAndBroadcastOption)
{
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    auto* station = dynamic_cast<d2radio_default_station_panel*>(params->get_or_create_panel(111).get());
    ASSERT_TRUE(station);
    DALI2MemoryBank* app = memory_bank_adapter(2, get_device_settings(*device)).get_settings_bank(true);
    const struct {
        uint8_t cell;
        int selected;
    } cases[] = {{255, 0}, {3, 4}, {20, -1}};
    for (const auto& c : cases) {
        (*app)[6] = c.cell;
        station->list()->setCurrentIndex(2);
        station->load_from_settings(0);
        EXPECT_EQ(station->list()->currentIndex(), c.selected) << int(c.cell);
    }
    EXPECT_EQ(station->list()->itemText(4), QStringLiteral("Szene 3"));
    EXPECT_EQ(find_dlg_item(station, 3165), station->list());
    EXPECT_NE(find_dlg_item(station, 3164), nullptr);
    ASSERT_TRUE(station->store_to_settings(0));
    EXPECT_EQ((*app)[6], 255) << "no selection stores the last station";
    station->list()->setCurrentIndex(6);
    EXPECT_TRUE(station->modified);
    ASSERT_TRUE(station->store_to_settings(0));
    EXPECT_EQ((*app)[6], 5);

    auto* broadcast = dynamic_cast<common_broadcast_disable_panel*>(params->get_or_create_panel(110).get());
    ASSERT_TRUE(broadcast);
    broadcast->load_from_settings(0);
    const ignore_broadcast_adapter adapter(device);
    if (adapter.is_valid() && adapter.gear_count() == 1) {
        EXPECT_TRUE(broadcast->gear_box(0)->isEnabled());
        EXPECT_EQ(broadcast->gear_box(0)->text(), QStringLiteral("Broadcast Befehle Ignorieren"));
        EXPECT_FALSE(broadcast->gear_box(1)->isVisibleTo(broadcast));
    } else {
        EXPECT_FALSE(broadcast->gear_box(0)->isEnabled());
        EXPECT_FALSE(broadcast->store_to_settings(0));
    }
    // The boxes carry the dialog ids of the outputs 1 to 4.
    const int box_ids[] = {1583, 1581, 1579, 1582};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(broadcast->gear_box(k)->property("dlg_item_id").toInt(), box_ids[k]) << k;
    // Another family's four-output device shows four boxes.
    broadcast->set_gear_count(4);
    EXPECT_EQ(broadcast->gear_box(0)->text(), QStringLiteral("Control Gear 1"));
    EXPECT_TRUE(broadcast->gear_box(3)->isVisibleTo(broadcast));
    // Placed among another page's controls: one box with that page's text.
    broadcast->show_single_option(L"Broadcast Arc und Konfig. Befehle ignorieren", 12);
    broadcast->load_from_settings(0);
    EXPECT_TRUE(broadcast->single_option());
    EXPECT_EQ(broadcast->gear_box(0)->text(), QStringLiteral("Broadcast Arc und Konfig. Befehle ignorieren"));
}

TEST_F(RadioOnTheBus, WifiDialogKeepsNoKeyAndThePanelPollsForTheAddress)
{
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    auto* wifi = dynamic_cast<d2radio_wifi_settings_panel*>(params->get_or_create_panel(114).get());
    ASSERT_TRUE(wifi);

    d2radio_wifi_settings_dialog dialog(device, nullptr);
    // Templates: the panel 597, the dialog 596 (255 x 121 dialog units) on
    // the themed background.
    EXPECT_EQ(get_dialog_template_id(wifi), 597);
    EXPECT_EQ(get_dialog_template_id(&dialog), 596);
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u);
    EXPECT_FALSE(dialog.apply());
    EXPECT_EQ(dialog.last_error(), L"SSID is missing!");
    dialog.ssid()->setText("Haus");
    dialog.key()->setText("geheim123");
    ASSERT_TRUE(dialog.apply()) << wstring_to_utf8(dialog.last_error());
    EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 7, 33), "Haus");
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
        const DALI2MemoryBank* bank = memory_bank_adapter(4, s).get_existing_settings_bank();
        ASSERT_TRUE(bank);
        EXPECT_EQ(read_field_text(*bank, 7, 33), "Haus");
        for (unsigned c = 40; c <= 72; ++c) EXPECT_FALSE((*bank)[c].has_value()) << "the key is never kept";
    }
    EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 40, 33), "geheim123");
    d2radio_wifi_settings_dialog reopened(device, nullptr);
    EXPECT_EQ(reopened.ssid()->text(), QStringLiteral("Haus"));
    EXPECT_TRUE(reopened.key()->text().isEmpty());
    // An open network: the empty password replaces the radio's key.
    reopened.ssid()->setText("Gast");
    ASSERT_TRUE(reopened.apply()) << wstring_to_utf8(reopened.last_error());
    EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 7, 33), "Gast");
    EXPECT_EQ(radio_twin_bank(*twin, 4)[40], optional_byte(0)) << "the old key is gone from the radio";

    // The poll: 0.0.0.0 keeps it going; an address stops it and is shown.
    wifi->start_polling();
    EXPECT_TRUE(wifi->icon()->running());
    wifi->poll_result(0, 0);
    EXPECT_TRUE(wifi->polling());
    wifi->poll_result(0xC0A80114, 0);
    EXPECT_FALSE(wifi->polling());
    EXPECT_FALSE(wifi->icon()->running());
    EXPECT_EQ(wifi->address()->text(), QStringLiteral("192.168.1.20"));
    // A failed poll stops it too; leaving the tab stops it.
    wifi->start_polling();
    wifi->poll_result(0, 1);
    EXPECT_FALSE(wifi->polling());
    wifi->start_polling();
    params->set_active(false);
    EXPECT_FALSE(wifi->polling());

    // One poll against the twin reads cells 3..6.
    for (auto [c, v] : {std::pair{3, 10}, {4, 0}, {5, 0}, {6, 7}}) radio_twin_bank(*twin, 4)[c] = uint8_t(v);
    wifi->start_polling();
    wifi->stop_polling();
    wifi->poll_once();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (wifi->address()->text() != QStringLiteral("10.0.0.7") && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents();
    EXPECT_EQ(wifi->address()->text(), QStringLiteral("10.0.0.7"));
}

// The address poll reads bank 4 cells 3..6 as one location; a cell that
// gives no answer counts as 0 and the poll still reports the address.
TEST_F(RadioOnTheBus, AWifiAddressCellWithoutAnswerCountsAsZero)
{
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    auto* wifi = dynamic_cast<d2radio_wifi_settings_panel*>(params->get_or_create_panel(114).get());
    ASSERT_TRUE(wifi);
    DALI2MemoryBank& bank = radio_twin_bank(*twin, 4);
    bank[3] = uint8_t(10);
    bank[4] = uint8_t(1);
    bank[5] = uint8_t(2);
    bank[6].reset();
    wifi->start_polling();
    wifi->stop_polling();
    wifi->poll_once();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (wifi->address()->text() != QStringLiteral("10.1.2.0") && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents();
    EXPECT_EQ(wifi->address()->text(), QStringLiteral("10.1.2.0"));
}

// The refresh icon is a square as high as the address text beside it; at
// rest it shows the program's embedded picture 32.
TEST_F(RadioOnTheBus, WifiRefreshIconIsTheAddressTextsHeightAndShowsPicture32)
{
    page->show();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    auto* wifi = dynamic_cast<d2radio_wifi_settings_panel*>(params->get_or_create_panel(114).get());
    ASSERT_TRUE(wifi);
    params->load_from_settings(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(wifi->isVisible());
    const int s = wifi->address()->height();
    ASSERT_GT(s, 0);
    EXPECT_EQ(wifi->icon()->size(), QSize(s, s));
    shared_picture expected;
    load_embedded_picture(expected, 32, true);
    ASSERT_TRUE(expected.key.present());
    EXPECT_FALSE(wifi->icon()->running());
    EXPECT_TRUE(wifi->icon()->still().has_image());
    EXPECT_EQ(wifi->icon()->still().key, expected.key);
    // An animation control with its thirty busy frames; a click on it starts
    // the poll and the frames, a second click stops both.
    EXPECT_TRUE(dynamic_cast<animation_control*>(wifi->icon()));
    EXPECT_EQ(wifi->icon()->frame_count(), 30u);
    const QPoint centre = wifi->icon()->rect().center();
    for (bool running : {true, false}) {
        QMouseEvent press(QEvent::MouseButtonPress, centre, wifi->icon()->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, wifi->icon()->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wifi->icon(), &press);
        QCoreApplication::sendEvent(wifi->icon(), &release);
        EXPECT_EQ(wifi->polling(), running);
        EXPECT_EQ(wifi->icon()->running(), running);
    }
    // The panel: 49 dialog units high and half its host's width.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(wifi->height(), DeviceSubpageInterface::dialog_units_to_pixels_y(wifi, 49));
    EXPECT_LE(2 * wifi->width(), params->width());
    EXPECT_GE(2 * wifi->width(), params->width() - 2 * DeviceSubpageInterface::dialog_units_to_pixels_x(params, 12));
}

// The dialog never shows the radio's key: an empty password under the name it
// showed leaves the key in the radio; under a new name it moves the radio to
// an open network; a typed password is written either way.
TEST_F(RadioOnTheBus, WifiDialogEmptyPasswordKeepsTheKeyUnlessTheNameChanges)
{
    const struct {
        const char* ssid;
        const char* password;
        const char* radio_ssid;
        const char* radio_key;  // what the radio holds afterwards
    } cases[] = {
        {"Haus", "", "Haus", "geheim123"},
        {"Haus", "neu4567", "Haus", "neu4567"},
        {"Gast", "", "Gast", ""},
        {"Gast", "neu4567", "Gast", "neu4567"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ssid) + " / \"" + c.password + "\"");
        d2radio_wifi_settings_dialog first(device, nullptr);
        first.ssid()->setText("Haus");
        first.key()->setText("geheim123");
        ASSERT_TRUE(first.apply()) << wstring_to_utf8(first.last_error());
        ASSERT_EQ(read_field_text(radio_twin_bank(*twin, 4), 40, 33), "geheim123");

        d2radio_wifi_settings_dialog dialog(device, nullptr);
        ASSERT_EQ(dialog.ssid()->text(), QStringLiteral("Haus"));
        ASSERT_TRUE(dialog.key()->text().isEmpty());
        dialog.ssid()->setText(QString::fromUtf8(c.ssid));
        dialog.key()->setText(QString::fromUtf8(c.password));
        ASSERT_TRUE(dialog.apply()) << wstring_to_utf8(dialog.last_error());
        EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 7, 33), c.radio_ssid);
        EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 40, 33), c.radio_key);
    }
}

// The two dialogs that write to the radio at once: a write the bus refuses
// is told, and neither the device's settings nor the page's take the value.
TEST_F(RadioOnTheBus, DialogWritesTheBusRefusesChangeNoSettings)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    const auto held_bank = [&](BaseDeviceSettings* s, uint8_t bank) -> const DALI2MemoryBank* {
        return memory_bank_adapter(bank, s).get_existing_settings_bank();
    };

    d2radio_wifi_settings_dialog wifi(device, nullptr);
    wifi.ssid()->setText("Haus");
    wifi.key()->setText("geheim123");
    EXPECT_FALSE(wifi.apply());
    EXPECT_EQ(wifi.last_error(), L"DALI Bus Error!");

    d2radio_power_reduction_dialog power(device, nullptr);
    power.slider()->setValue(power.slider()->minimum());
    EXPECT_FALSE(power.apply());

    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
        if (const DALI2MemoryBank* w = held_bank(s, 4)) EXPECT_EQ(read_field_text(*w, 7, 33), "") << "no SSID taken";
        if (const DALI2MemoryBank* a = held_bank(s, 2)) EXPECT_FALSE((*a)[9].has_value()) << "no power limit taken";
    }
    b.bus->intercept = nullptr;
    EXPECT_EQ(read_field_text(radio_twin_bank(*twin, 4), 7, 33), "") << "the radio kept no SSID";
}

// Both panels of the parameter page carry their information picture in the
// top right corner of their group box, with the balloon's title and text,
// are 49 dialog units high and take half the page's width.
TEST_F(RadioOnTheBus, BroadcastAndPowerOnPanelsCarryTheirInformationPicture)
{
    page->show();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    params->load_from_settings(0);
    auto* broadcast = dynamic_cast<common_broadcast_disable_panel*>(params->get_or_create_panel(110).get());
    auto* station = dynamic_cast<d2radio_default_station_panel*>(params->get_or_create_panel(111).get());
    ASSERT_TRUE(broadcast && station);
    QCoreApplication::processEvents();
    const struct {
        QWidget* panel;
        enh_text_hint_pic* hint;
        int item;
        const wchar_t* title;
        const wchar_t* text;
    } cases[] = {
        {broadcast, broadcast->hint(), 3089, L"/s26/bBroadcast&nbsp;Befehle&nbsp;Ignorieren////",
         L"Die ausgew\u00e4hlten Ger\u00e4te ignorieren alle Konfigurations und Arc (DAP) Befehle die Broadcast am Bus "
         L"gesendet werden."},
        {station, station->hint(), 3166, L"/s26/bStandard&nbsp;Radiosender////",
         L"Szene die beim Einschalten abgespielt wird."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(c.hint);
        EXPECT_EQ(c.hint->property("dlg_item_id").toInt(), c.item);
        EXPECT_EQ(c.hint->title(), c.title);
        EXPECT_EQ(c.hint->text(), c.text);
        EXPECT_EQ(c.hint->style, 21);
        EXPECT_EQ(c.hint->picture_count(), 1) << "the information picture";
        EXPECT_EQ(c.hint->size(), QSize(information_icon_side(), information_icon_side()));
        EXPECT_TRUE(c.hint->isVisibleTo(c.panel));
        auto* group = qobject_cast<QGroupBox*>(c.hint->parentWidget());
        ASSERT_TRUE(group);
        const QRect at(c.hint->mapTo(group, QPoint(0, 0)), c.hint->size());
        EXPECT_TRUE(group->rect().contains(at));
        EXPECT_LT(group->width() - at.right(), 30) << "at the right edge";
        EXPECT_LT(at.top(), group->height() / 2) << "in the upper half";
        EXPECT_EQ(c.panel->height(), DeviceSubpageInterface::dialog_units_to_pixels_y(c.panel, 49));
        // Half the page's width, less the page's margin.
        EXPECT_LE(2 * c.panel->width(), params->width());
        EXPECT_GE(2 * c.panel->width(), params->width() - 2 * DeviceSubpageInterface::dialog_units_to_pixels_x(params, 12));
    }
    EXPECT_TRUE(broadcast->group_box()->toolTip().isEmpty()) << "the balloon says it, not a tooltip";

    // Another page's texts replace the balloon's, with its layout value.
    string_table_services strings;
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        if (id == 1654) return L"Broadcast commands are ignored.";
        if (id == 1655) return L"/s26/bIgnore broadcast////";
        return std::nullopt;
    };
    install_string_tables(strings);
    broadcast->set_hint_texts(1654, 1655, 3.2f);
    install_string_tables({});
    EXPECT_EQ(broadcast->hint()->title(), L"/s26/bIgnore broadcast////");
    EXPECT_EQ(broadcast->hint()->text(), L"Broadcast commands are ignored.");
}

// Inside their group boxes the panels keep the stated gaps: the four
// outputs' boxes 5 dialog units from the left, rows 4 apart, the halves and
// the information picture 5 apart; the power-on list 1 px below its label
// and 5 dialog units in from either side.
TEST_F(RadioOnTheBus, TheBroadcastAndPowerOnPanelsKeepTheirGaps)
{
    page->show();
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    params->load_from_settings(0);
    auto* broadcast = dynamic_cast<common_broadcast_disable_panel*>(params->get_or_create_panel(110).get());
    auto* station = dynamic_cast<d2radio_default_station_panel*>(params->get_or_create_panel(111).get());
    ASSERT_TRUE(broadcast && station);
    broadcast->set_gear_count(4);
    QCoreApplication::processEvents();
    broadcast->layout()->activate();
    broadcast->group_box()->layout()->activate();
    station->layout()->activate();
    const auto at = [](QWidget* w, QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); };
    const int dx5 = DeviceSubpageInterface::dialog_units_to_pixels_x(broadcast, 5);
    const int dy4 = DeviceSubpageInterface::dialog_units_to_pixels_y(broadcast, 4);

    QGroupBox* group = broadcast->group_box();
    const QRect first = at(broadcast->gear_box(0), group), second = at(broadcast->gear_box(1), group),
                third = at(broadcast->gear_box(2), group), fourth = at(broadcast->gear_box(3), group),
                hint = at(broadcast->hint(), group);
    EXPECT_EQ(first.left() - group->contentsRect().left(), dx5);
    EXPECT_EQ(second.left(), first.left());
    EXPECT_EQ(second.top() - first.bottom() - 1, dy4) << "Control Gear 2 below Control Gear 1";
    EXPECT_EQ(third.top(), first.top());
    EXPECT_EQ(fourth.top(), second.top());
    EXPECT_EQ(third.left() - first.right() - 1, dx5) << "Control Gear 3 beside Control Gear 1";
    EXPECT_LE(std::abs(third.width() - first.width()), 1) << "equal halves";
    EXPECT_EQ(hint.left() - third.right() - 1, dx5) << "the picture's width kept free";

    QWidget* box = station->list()->parentWidget();
    QWidget* label = find_dlg_item(station, 3164);
    ASSERT_TRUE(box && label);
    const QRect text = at(label, box), list = at(station->list(), box);
    EXPECT_EQ(list.top() - text.bottom() - 1, 1);
    EXPECT_EQ(list.left() - box->contentsRect().left(), dx5);
    EXPECT_EQ(box->contentsRect().right() - list.right(), dx5);
}

// Placed among another page's controls the option is one box without the
// group box, as high as the box and 7 pixels more; the host is asked to lay
// its panels out again.
TEST_F(RadioOnTheBus, SingleOptionHidesTheGroupBoxAndAsksForANewLayout)
{
    ASSERT_TRUE(page->select_tab_by_id(1040));
    auto* params = dynamic_cast<base_modular_device_panel*>(page->get_panel(71));
    ASSERT_TRUE(params);
    params->load_from_settings(0);
    auto* broadcast = dynamic_cast<common_broadcast_disable_panel*>(params->get_or_create_panel(110).get());
    ASSERT_TRUE(broadcast);
    struct relayout_counter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::User + page_message::relayout) ++count;
            return false;
        }
    } counter;
    page->show();
    params->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.count = 0;
    broadcast->show_single_option(L"Broadcast Arc und Konfig. Befehle ignorieren", 12);
    QCoreApplication::processEvents();
    broadcast->layout()->activate();
    EXPECT_EQ(counter.count, 1);
    EXPECT_FALSE(broadcast->group_box()->isVisibleTo(broadcast));
    QCheckBox* first = broadcast->gear_box(0);
    EXPECT_TRUE(first->isVisibleTo(broadcast));
    EXPECT_EQ(broadcast->height(), first->sizeHint().height() + 7);
    EXPECT_EQ(first->mapTo(broadcast, QPoint(0, 0)).x(), DeviceSubpageInterface::dialog_units_to_pixels_x(broadcast, 5));
    EXPECT_TRUE(broadcast->hint()->isVisibleTo(broadcast));
    EXPECT_GE(broadcast->hint()->mapTo(broadcast, QPoint(0, 0)).x(), first->geometry().right() + 21);
    // The whole width of the host now.
    EXPECT_GT(2 * broadcast->width(), params->width());
    params->removeEventFilter(&counter);
}

// The edit icon of a row: a square picture as high as the mode text; the
// pointer over it shows the scene's audio in a balloon, a click opens the
// editor for the row's scene beside it, and closing the editor without a
// save shows the settings in the row again.
TEST_F(RadioOnTheBus, TheEditIconShowsTheScenesAudioAndOpensItsEditor)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    QCoreApplication::processEvents();
    DALI2_Radio_scene_panel* row = blk->row(3);
    click_hint_pic* icon = row->edit();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), icon->height());
    EXPECT_EQ(icon->height(), row->mode_text()->sizeHint().height());
    // The whole list picture shows in the square, not its corner.
    EXPECT_FALSE(shown_picture_size(*icon).isEmpty());
    EXPECT_LE(shown_picture_size(*icon).width(), icon->width());
    EXPECT_LE(shown_picture_size(*icon).height(), icon->height());
    EXPECT_EQ(icon->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_DOUBLE_EQ(icon->tip_fraction, 0.82);

    set_hint_mode(1);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), icon->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &move);
    EXPECT_TRUE(BalloonHintDialog::instance().isVisible());
    EXPECT_EQ(icon->title(), L"/s26/bSzene Einstellungen////");
    EXPECT_EQ(icon->text(), L"Ausgabemodus: Web&nbsp;Radio&nbsp;MP3/s18/bhttp:~/~/radio.example~/a~/b////"
                            L"\n\n/s20/cc00000ff/i/bClick to edit…////////");
    show_window_no_activate(&BalloonHintDialog::instance(), false);
    if (icon->holds_capture()) icon->releaseMouse();

    // A typed level the row has not stored yet.
    const QString shown = row->level()->text();
    row->level()->setText(QStringLiteral("12"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), icon->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &press);
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->mode()->currentData().toInt(), 1) << "scene 3's web radio";
    EXPECT_EQ(editor->link()->text(), QStringLiteral("http://radio.example/a/b"));
    editor->reject();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(row->level()->text(), shown);
    set_hint_mode(0);
}

// The editor opens beside the row's icon as every popup does, wholly on the
// screen: above the icon with the right edges aligned; where there is no
// room above, below it; where there is no room to the left either, with the
// left edges aligned.
TEST_F(RadioOnTheBus, TheEditorOpensBesideItsIconOnTheScreen)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = editor->size();
    ASSERT_LT(size.width() + 40, screen.width());
    ASSERT_LT(2 * size.height() + 40, screen.height());
    const QSize icon(16, 16);
    // The icon's place on the screen and the editor's top-left corner there.
    const struct {
        const char* where;
        QPoint icon;
        QPoint editor;
    } cases[] = {
        {"low on the right", {screen.right() - 20, screen.bottom() - 20},
         {screen.right() - 20 + 16 - size.width(), screen.bottom() - 20 - size.height() - 1}},
        {"high on the right", {screen.right() - 20, screen.top() + 4},
         {screen.right() - 20 + 16 - size.width(), screen.top() + 4 + 15 + 2}},
        {"low on the left", {screen.left() + 4, screen.bottom() - 20},
         {screen.left() + 4, screen.bottom() - 20 - size.height() - 1}},
        {"high on the left", {screen.left() + 4, screen.top() + 4}, {screen.left() + 4, screen.top() + 4 + 15 + 2}},
    };
    for (const auto& c : cases) {
        blk->edit_scene(3, QRect(c.icon, icon));
        EXPECT_TRUE(editor->isVisible()) << c.where;
        EXPECT_EQ(editor->pos(), c.editor) << c.where;
        EXPECT_TRUE(screen.contains(editor->geometry())) << c.where;
        editor->reject();
    }
}

// Ticking or unticking a scene takes it into or out of the scene in the
// settings at once: closing the scene editor reloads the row from the
// settings, and the row keeps what the user chose.
TEST_F(RadioOnTheBus, ATickedOrUntickedSceneOutlastsTheEditorsCancel)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    blk->set_all_raw(true);
    QCoreApplication::processEvents();
    DALI2_Radio_scene_panel* row = blk->row(3);
    ASSERT_EQ(row->level()->text(), QStringLiteral("200"));
    ASSERT_TRUE(row->active()->isChecked());
    // Out of a scene is level 255 (MASK); a scene taken in without a level
    // of its own comes in at 254.
    const struct {
        const char* action;
        std::function<void()> act;
        bool active;
        int level;
    } cases[] = {
        {"check box cleared", [&] { row->active()->click(); }, false, 255},
        {"number clicked", [&] { row->number()->click(); }, true, 254},
        {"all deactivated", [&] { blk->set_all_active(false); }, false, 255},
        {"all activated", [&] { blk->set_all_active(true); }, true, 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        c.act();
        EXPECT_EQ(row->active()->isChecked(), c.active);
        EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(3), c.level);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), row->edit()->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row->edit(), &press);
        const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
        ASSERT_TRUE(editor->isVisible());
        editor->reject();
        if (row->edit()->holds_capture()) row->edit()->releaseMouse();
        EXPECT_EQ(row->active()->isChecked(), c.active) << "after the editor's cancel";
        EXPECT_EQ(row->level()->text(), QString::number(c.level)) << "after the editor's cancel";
        EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(3), c.level);
    }
}

// Rows paint a grey frame of one pixel and their number on a light grey
// field; both are drawn with transparency over the panel's background.
TEST_F(RadioOnTheBus, RowsHaveTheirFrameAndTheNumberItsField)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    QCoreApplication::processEvents();
    DALI2_Radio_scene_panel* row = blk->row(2);
    const QImage image = row->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](QPoint p) { return image.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio))); };
    const int mid = row->height() / 2;
    // The row's own background: in the gap before the level.
    const QColor background = at(QPoint(row->level()->geometry().left() - 3, mid));
    const auto blend = [](int fg, int alpha, int bg) { return (fg * alpha + bg * (255 - alpha)) / 255; };
    const struct {
        QPoint where;
        int grey, alpha;
    } cases[] = {{{0, mid}, 0x7F, 0x6F}, {{row->width() - 1, mid}, 0x7F, 0x6F}, {{row->width() / 2, 0}, 0x7F, 0x6F},
                 {row->number()->geometry().topLeft() + QPoint(1, 1), 0xD0, 0xA0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::pair{c.where.x(), c.where.y()}));
        const QColor got = at(c.where);
        EXPECT_NEAR(got.red(), blend(c.grey, c.alpha, background.red()), 2);
        EXPECT_NEAR(got.green(), blend(c.grey, c.alpha, background.green()), 2);
    }
    // The row's controls by their dialog ids.
    const std::pair<QWidget*, int> controls[] = {{row->number(), 2880}, {row->active(), 3068}, {row->level(), 2878},
                                                 {row->unit(), 1692},   {row->mode_text(), 3161}, {row->edit(), 2353}};
    for (const auto& [control, id] : controls) EXPECT_EQ(find_dlg_item(row, id), control) << id;
    EXPECT_TRUE(find_dlg_item(row, 2878)->inherits("CEdit_new"));
}

// The block's context menu: "Alle Szenen" deactivates, activates and
// clears every scene.
TEST_F(RadioOnTheBus, TheBlocksMenuActsOnAllScenes)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(3, 3), blk->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(blk, &open);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "the menu opened over the block";
    QMenu* all = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Alle Szenen")) all = a->menu();
    ASSERT_TRUE(all);
    menu->close();
    const auto command = [&](const char* text) {
        for (QAction* a : all->actions())
            if (a->text() == QString::fromUtf8(text)) return a;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_EQ(all->actions().size(), 3);
    for (const char* text : {"Lichtpegel löschen", "&Aktivieren", "&Deaktivieren"}) ASSERT_TRUE(command(text)) << text;
    // The items' command ids.
    EXPECT_EQ(command("Lichtpegel löschen")->data().toInt(), 32834);
    EXPECT_EQ(command("&Aktivieren")->data().toInt(), 32836);
    EXPECT_EQ(command("&Deaktivieren")->data().toInt(), 32837);

    blk->set_all_raw(true);
    command("&Aktivieren")->trigger();
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(blk->row(n)->active()->isChecked()) << n;
    EXPECT_EQ(blk->row(7)->level()->text(), QStringLiteral("254")) << "an inactive scene comes in at 254";
    EXPECT_EQ(blk->row(3)->level()->text(), QStringLiteral("200")) << "an active one keeps its level";
    command("&Deaktivieren")->trigger();
    for (int n = 0; n < 16; ++n) EXPECT_FALSE(blk->row(n)->active()->isChecked()) << n;
    EXPECT_EQ(blk->row(3)->level()->text(), QStringLiteral("255"));
    command("&Aktivieren")->trigger();
    command("Lichtpegel löschen")->trigger();
    for (int n = 0; n < 16; ++n) {
        EXPECT_FALSE(blk->row(n)->active()->isChecked()) << n;
        EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(uint8_t(n)), 255) << n;
    }
}

// The boxes a page showed, counted in the program's log (every box is
// logged as "message box: <text>").
size_t message_boxes_in(const std::string& log)
{
    size_t count = 0;
    for (size_t at = log.find("message box: "); at != std::string::npos; at = log.find("message box: ", at + 1))
        ++count;
    return count;
}

// A click of the left button on a picture control, as the mouse gives it.
void click_picture(QWidget* picture)
{
    const QPointF at(picture->width() / 2.0, picture->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &release);
}

// While another operation holds the bus, "Übernehmen" tells it in exactly
// one box (the busy text alone), the log names the holder, nothing reaches the bus and the
// settings keep the scene as it was; the editor stays open.
TEST_F(RadioOnTheBus, ABusHeldElsewhereIsToldOnceAndTheHolderLogged)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    program_log log("radio_scene_busy");
    ASSERT_TRUE(log.added);
    blk->edit_scene(6);
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    ASSERT_TRUE(editor->isVisible());
    editor->mode()->setCurrentIndex(editor->mode()->findData(3));
    editor->volume()->setValue(120);
    io_operation_lock other(b.network, "Reading the device");
    ASSERT_TRUE(other);
    b.bus->clear();
    editor->apply_button()->click();
    EXPECT_TRUE(b.bus->sent().empty());
    const std::string text = log.text();
    EXPECT_EQ(message_boxes_in(text), 1u) << text;
    EXPECT_EQ(text.find("DALI Bus Error!"), std::string::npos) << text;
    // The box says the bus is busy; the holder is named in the log only.
    EXPECT_NE(text.find("message box: Another DALI Bus operation is in progress"), std::string::npos) << text;
    EXPECT_EQ(text.find("message box: Another DALI Bus operation is in progress ("), std::string::npos) << text;
    EXPECT_NE(text.find("DALIDeviceProperties\\dali2_radio_ui: Unable to save Audio scene, because active I/O "
                        "operation (Reading the device)"),
              std::string::npos)
        << text;
    EXPECT_TRUE(editor->isVisible());
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
        EXPECT_EQ(dali_scenes_adapter(s).get_scene_level(6), 255);
        EXPECT_FALSE(memory_bank_adapter(12, s).get_existing_settings_bank());
    }
}

// Cancel during the save is the user's own stop, not a bus failure: no
// "DALI Bus Error!" (no box at all), the settings keep the scene as it was
// and the editor stays open.
TEST_F(RadioOnTheBus, CancellingTheSaveIsNoBusError)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    program_log log("radio_scene_cancel");
    ASSERT_TRUE(log.added);
    blk->edit_scene(6);
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    editor->mode()->setCurrentIndex(editor->mode()->findData(1));
    editor->link()->setText(QStringLiteral("http://radio.example/") + QString(200, 'q'));
    editor->volume()->setValue(90);
    b.bus->delay = std::chrono::milliseconds(5);
    b.bus->clear();
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (b.bus->sent().size() < 3) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "work_progress_dialog" && w->isVisible())
                if (auto* cancel = w->findChild<QPushButton*>("cancel_work")) cancel->click();
    });
    clicker.start(1);
    editor->apply_button()->click();
    clicker.stop();
    b.bus->delay = std::chrono::milliseconds(0);
    EXPECT_LT(b.bus->sent().size(), 200u) << "the save stopped early";
    const std::string text = log.text();
    EXPECT_EQ(text.find("DALI Bus Error!"), std::string::npos) << text;
    EXPECT_EQ(message_boxes_in(text), 0u) << text;
    EXPECT_TRUE(editor->last_error().empty()) << wstring_to_utf8(editor->last_error());
    EXPECT_TRUE(editor->isVisible());
    for (BaseDeviceSettings* s : {device->settings.get(), get_device_settings(*device)}) {
        EXPECT_EQ(dali_scenes_adapter(s).get_scene_level(6), 255);
        EXPECT_FALSE(memory_bank_adapter(12, s).get_existing_settings_bank());
    }
}

// The close picture (a square of 4.8 mm at the editor's top right, drawn
// pictures 34 and 35) closes the editor without writing; the play picture
// (a square of 5.5 mm beside the melody list, pictures 29, 30 and 31) shows
// for the door-bell modes only and plays the selected melody.
TEST_F(RadioOnTheBus, TheEditorsCloseAndPlayPictures)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    blk->edit_scene(3);
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    ASSERT_TRUE(editor->isVisible());
    QCoreApplication::processEvents();
    const auto key_of = [](const CPictureCtrl* c, int index) {
        const shared_picture* p = c->picture_at(index);
        return p ? p->key : sha1_digest();
    };

    auto* close = dynamic_cast<CPictureCtrl*>(find_dlg_item(editor.get(), 2975));
    ASSERT_TRUE(close) << "close picture 2975";
    const int close_side = mm_to_pixels(4.8);
    EXPECT_EQ(close->size(), QSize(close_side, close_side));
    ASSERT_EQ(close->picture_count(), 2);
    for (int n : {34, 35}) {
        shared_picture drawn;
        EXPECT_EQ(key_of(close, n - 34), draw_builtin_picture(drawn, n, true, close->size()).key) << n;
    }
    EXPECT_EQ(close->current_index(), 0);
    QWidget* box = find_dlg_item(editor.get(), 3174);
    ASSERT_TRUE(box);
    const QRect close_at(close->mapTo(editor.get(), QPoint(0, 0)), close->size());
    EXPECT_LE(close_at.bottom(), box->geometry().top()) << "above the scene values";
    EXPECT_GE(close_at.right(), box->geometry().right() - 1) << "at the right";

    auto* play = dynamic_cast<CPictureCtrl*>(find_dlg_item(editor.get(), 2976));
    ASSERT_TRUE(play) << "play picture 2976";
    const int play_side = mm_to_pixels(5.5);
    EXPECT_EQ(play->size(), QSize(play_side, play_side));
    ASSERT_EQ(play->picture_count(), 3);
    for (int n : {29, 30, 31}) {
        shared_picture embedded;
        EXPECT_EQ(key_of(play, n - 29), load_embedded_picture(embedded, n, true).key) << n;
    }
    EXPECT_EQ(play->current_index(), 0);
    const struct {
        int mode;
        bool shown;
    } modes[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto& m : modes) {
        editor->mode()->setCurrentIndex(editor->mode()->findData(m.mode));
        EXPECT_EQ(play->isVisibleTo(editor.get()), m.shown) << "mode " << m.mode;
    }
    QCoreApplication::processEvents();
    const QRect list = editor->melody()->geometry(), icon = play->geometry();
    EXPECT_GT(icon.left(), list.right()) << "beside the melody list";
    EXPECT_LE(std::abs(icon.center().y() - list.center().y()), 1);

    // Melody 3 is the program's sound 894.
    melody_services saved = melody_hooks();
    int asked = 0;
    melody_hooks().sound_data = [&](int resource) -> std::optional<std::vector<uint8_t>> {
        asked = resource;
        return std::nullopt;
    };
    editor->melody()->setCurrentIndex(editor->melody()->findData(2));
    click_picture(play);
    melody_hooks() = saved;
    EXPECT_EQ(asked, 894);

    // Closing writes nothing; the row shows the settings again.
    blk->row(3)->level()->setText(QStringLiteral("12"));
    b.bus->clear();
    click_picture(close);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(b.bus->sent().empty());
    EXPECT_EQ(blk->row(3)->level()->text().toStdWString(), dali_utilities::DALI::arc_power_percent_string(200, false));
}

// The editor's column: 10 px in from the box's left, "Lautstärke:" 25 px
// below the box's top, each control 1 px below its label, 7 px between the
// rows, the slider's percent and "%" 1 px apart, the melody label and list
// in the link row's place, the box ending 7 px below the melody list and
// the buttons below the box; 284 dialog units wide.
TEST_F(RadioOnTheBus, TheEditorsColumnKeepsItsGaps)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    blk->edit_scene(3);
    const std::shared_ptr<d2_radio_scenes_config_dialog> editor = blk->get_config_dialog();
    ASSERT_TRUE(editor->isVisible());
    QCoreApplication::processEvents();
    QWidget* box = find_dlg_item(editor.get(), 3174);
    ASSERT_TRUE(box);
    std::map<int, QWidget*> item;
    for (int id : {3173, 2870, 2871, 2872, 3167, 3168, 3169, 3170, 3171, 3172, 3175, 2}) {
        item[id] = find_dlg_item(editor.get(), id);
        ASSERT_TRUE(item[id]) << id;
    }
    // In the box's coordinates: top, end (one past the bottom), left, end across.
    const auto at = [&](int id) { return QRect(item[id]->mapTo(box, QPoint(0, 0)), item[id]->size()); };
    const auto top = [&](int id) { return at(id).top(); };
    const auto end = [&](int id) { return at(id).top() + at(id).height(); };
    const auto left = [&](int id) { return at(id).left(); };
    const auto end_x = [&](int id) { return at(id).left() + at(id).width(); };
    const int row_top = std::min({top(2870), top(2871), top(2872)});
    const int row_end = std::max({end(2870), end(2871), end(2872)});

    struct gap {
        const char* between;
        std::function<int()> measured;
        int px;
    };
    editor->mode()->setCurrentIndex(editor->mode()->findData(1));
    QCoreApplication::processEvents();
    const gap web[] = {
        {"box top, Lautstärke:", [&] { return top(3173); }, 25},
        {"Lautstärke:, slider row", [&] { return row_top - end(3173); }, 1},
        {"slider, level text", [&] { return left(2871) - end_x(2870); }, 1},
        {"level text, %", [&] { return left(2872) - end_x(2871); }, 1},
        {"slider row, Modus:", [&] { return top(3167) - row_end; }, 7},
        {"Modus:, mode list", [&] { return top(3168) - end(3167); }, 1},
        {"mode list, Link:", [&] { return top(3169) - end(3168); }, 7},
        {"Link:, link", [&] { return top(3170) - end(3169); }, 1},
    };
    for (const gap& g : web) EXPECT_EQ(g.measured(), g.px) << g.between;
    for (int id : {3173, 2870, 3167, 3168, 3169, 3170}) EXPECT_EQ(left(id), 10) << id;
    for (int id : {3173, 2872, 3167, 3169}) EXPECT_EQ(item[id]->width(), item[id]->sizeHint().width()) << id;

    const int link_top = top(3169);
    editor->mode()->setCurrentIndex(editor->mode()->findData(3));
    QCoreApplication::processEvents();
    const gap bell[] = {
        {"link label's place, Melodie:", [&] { return top(3171) - link_top; }, 0},
        {"Melodie:, melody list", [&] { return top(3172) - end(3171); }, 1},
        {"melody list, box end", [&] { return box->height() - end(3172); }, 7},
    };
    for (const gap& g : bell) EXPECT_EQ(g.measured(), g.px) << g.between;
    for (int id : {3171, 3172}) EXPECT_EQ(left(id), 10) << id;
    // The melody label and list as wide as the wider of the two.
    EXPECT_EQ(item[3171]->width(), std::max(item[3171]->sizeHint().width(), item[3172]->sizeHint().width()));
    EXPECT_EQ(item[3172]->width(), item[3171]->width());

    // The editor keeps its size whatever the mode shows.
    const QSize size = editor->size();
    for (int mode : {0, 1, 4}) {
        editor->mode()->setCurrentIndex(editor->mode()->findData(mode));
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->size(), size) << "mode " << mode;
    }
    EXPECT_EQ(editor->width(), dialog_units_to_pixels_x(editor.get(), 284));
    const int box_end = box->geometry().top() + box->height();
    for (int id : {3175, 2}) EXPECT_GE(item[id]->geometry().top(), box_end) << "button " << id << " below the box";
    for (int id : {3175, 2})
        EXPECT_LE(item[id]->geometry().top() + item[id]->height(), editor->height()) << "button " << id << " inside";
}

// Page 72 is the scene panel of scene 0 as a tab page of its own.
TEST_F(RadioOnTheBus, ScenePageShowsSceneZero)
{
    fill_settings();
    const subpage_factory* factory = find_subpage_factory(72);
    ASSERT_TRUE(factory);
    std::unique_ptr<DeviceSubpageInterface> made((*factory)(page.get()));
    auto* scene = dynamic_cast<DALI2_Radio_scene_panel*>(made.get());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->get_subpage_id(), 72);
    EXPECT_EQ(scene->number()->text(), QStringLiteral("0"));
    scene->set_raw_display(true);
    scene->load_from_settings(0);
    EXPECT_FALSE(scene->active()->isChecked()) << "scene 0 plays nothing";
    // Scene 3 of the same settings is the one the test made a web radio.
    DALI2_Radio_scene_panel three(page.get(), page->panel_area(), 3);
    three.set_raw_display(true);
    three.load_from_settings(0);
    EXPECT_TRUE(three.active()->isChecked());
    EXPECT_EQ(three.level()->text(), QStringLiteral("200"));
}

// Loading the rows takes a scene without audio out of the scene in the
// settings (level 255), so that a document saved without a write keeps no
// level for it; a scene with its audio keeps its level.
TEST_F(RadioOnTheBus, LoadingTakesAScenesWithoutAudioOutOfTheScene)
{
    fill_settings();
    BaseDeviceSettings* s = get_device_settings(*device);
    dali_scenes_adapter levels(s);
    // Scene 5: output mode 1 (web radio) but no terminated link; scene 6:
    // no station bank at all (never read: its level stays, the row shows it
    // inactive); scene 3: the web radio of the fixture.
    levels.set_scene_level(5, 100);
    levels.set_scene_level(6, 100);
    memory_bank_adapter(6 + 5, s).get_settings_bank(true)->cells[3] = uint8_t(1);
    ASSERT_TRUE(page->select_tab_by_id(1040));
    DALI2_Radio_scenes_block* blk = block();
    ASSERT_TRUE(blk);
    blk->load_from_settings(0);
    const struct {
        uint8_t scene;
        bool active;
        int level;
    } cases[] = {{5, false, 255}, {6, false, 100}, {3, true, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.scene));
        EXPECT_EQ(blk->row(c.scene)->active()->isChecked(), c.active);
        EXPECT_EQ(dali_scenes_adapter(s).get_scene_level(c.scene), c.level);
    }
    EXPECT_TRUE(blk->row(5)->mode_text()->text().isEmpty());
}

// A scene taken out and in again comes back at the level its row loaded,
// whatever was typed into the row before it was taken out.
TEST_F(RadioOnTheBus, AReTickedSceneTakesTheLevelItsRowLoaded)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    DALI2_Radio_scene_panel* row = blk->row(3);
    row->set_raw_display(true);
    ASSERT_EQ(row->level()->text(), QStringLiteral("200"));
    row->level()->setText(QStringLiteral("100"));
    row->active()->click();
    EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(3), 255);
    row->active()->click();
    EXPECT_TRUE(row->active()->isChecked());
    EXPECT_EQ(row->level()->text(), QStringLiteral("200"));
    EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(3), 200);
}

// The notices the block takes (1185): type 0 the display of every row
// (0 percent, else raw), type 1 every row in or out of its scene, type 2
// the row of one scene loaded again.
TEST_F(RadioOnTheBus, TheBlockTakesItsRowsNotices)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    const auto post = [&](intptr_t type, intptr_t value) {
        QCoreApplication::postEvent(blk, new window_notice(1185, type, value));
        QCoreApplication::processEvents();
    };
    post(0, 1);
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(blk->row(n)->raw_display()) << n;
    post(1, 1);
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(blk->row(n)->active()->isChecked()) << n;
    EXPECT_EQ(blk->row(7)->level()->text(), QStringLiteral("254"));
    EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(7), 254);
    post(1, 0);
    for (int n = 0; n < 16; ++n) EXPECT_FALSE(blk->row(n)->active()->isChecked()) << n;
    EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(7), 255);
    post(0, 0);
    for (int n = 0; n < 16; ++n) EXPECT_FALSE(blk->row(n)->raw_display()) << n;
    // Scene 3 (a web radio) at 150 in the settings: only its row shows it.
    post(0, 1);
    dali_scenes_adapter(get_device_settings(*device)).set_scene_level(3, 150);
    dali_scenes_adapter(get_device_settings(*device)).set_scene_level(2, 150);
    post(2, 3);
    EXPECT_TRUE(blk->row(3)->active()->isChecked());
    EXPECT_EQ(blk->row(3)->level()->text(), QStringLiteral("150"));
    EXPECT_EQ(blk->row(2)->level()->text(), QStringLiteral("255")) << "scene 2's row was not loaded";
}

// A click on a row's check box with the left Ctrl key held sets every row
// to the box's new state; with the right Ctrl key held only that row
// changes. The keys as the keyboard reports them: X11 key symbols
// Control_L and Control_R (with their key codes), Windows scan codes
// (the right key's with the extended bit).
TEST_F(RadioOnTheBus, OnlyTheLeftCtrlKeyActsOnAllRows)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    for (const native_control_key& k : native_control_keys) {
        SCOPED_TRACE(k.name);
        const bool all_rows = k.left;
        blk->set_all_active(false);
        QCheckBox* box = blk->row(5)->active();
        send_control_key(*box, k, true);
        box->click();
        send_control_key(*box, k, false);
        for (int n = 0; n < 16; ++n) EXPECT_EQ(blk->row(n)->active()->isChecked(), n == 5 || all_rows) << n;
        EXPECT_EQ(dali_scenes_adapter(get_device_settings(*device)).get_scene_level(6), all_rows ? 254 : 255);
    }
    // Released, a click is the row's own again.
    blk->set_all_active(false);
    blk->row(5)->active()->click();
    EXPECT_FALSE(blk->row(6)->active()->isChecked());
}

// A row past the sixteen scenes is an empty row: no number and no frame,
// and it stores nothing.
TEST_F(RadioOnTheBus, ARowPastTheSixteenScenesIsEmpty)
{
    DALI2_Radio_scenes_block* blk = shown_block();
    ASSERT_TRUE(blk);
    DALI2_Radio_scene_panel extra(page.get(), blk, 16);
    extra.resize(200, 30);
    EXPECT_TRUE(extra.number()->text().isEmpty());
    EXPECT_TRUE(extra.store_to_settings(0));
    const QImage image = extra.grab().toImage();
    const QColor corner = image.pixelColor(0, image.height() / 2);
    const QColor inside = image.pixelColor(image.width() / 2, 1);
    EXPECT_EQ(corner, inside) << "no frame";
}

}  // namespace
