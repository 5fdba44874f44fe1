// The soft-start device's application tab on the multi-device page: the
// three destinations and the delay come from bank 3 of the edit copy, a
// destination with a missing cell shows disabled, and a store needs one
// destination enabled (else bank 3 is left as it was).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/softstart/softstart_panel.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/special/sniffer_config_panel.h"
#include "configurator/pages/multi_controller/tests/twins.h"
#include "common/text/text.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "platform/archive/archive_object.h"
#include "platform/archive/tests/hex.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

namespace {

constexpr int application_tab = 1010;

class SoftstartPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_softstart_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        device = b.network->get_or_add_sub_device(1, 9, device_class::dali2_control_device);
        device->short_address = 9;
        device->type = 414;
        device->settings = std::make_shared<DALISoftstart_DeviceSettings>();
        DALI2MemoryBank& bank = held_bank();
        bank[0] = 0x22;
        bank[8] = 30;
        const uint8_t records[3][6] = {{0xFF, 0xFF, 0xFF, 0, 0, 0}, {0x83, 0, 0, 0xFF, 0xFF, 0}, {0x85, 1, 0, 2, 0, 0}};
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned k = 0; k < 6; ++k) bank[16 + 6 * i + k] = records[i][k];
        bank[16 + 6 + 5] = std::nullopt;  // destination 1 lacks its last cell
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
        ASSERT_TRUE(page->select_tab_by_id(application_tab));
        panel = dynamic_cast<DALISoftstartConfigPanel*>(page->get_panel(DALISoftstartConfigPanel::subpage_id));
        ASSERT_TRUE(panel);
    }
    void TearDown() override
    {
        page.reset();
        page_services().read_devices_on_select = nullptr;
    }
    DALI2MemoryBank& held_bank() { return *memory_bank_adapter(3, device->settings.get()).get_settings_bank(true); }
    DALI2MemoryBank& edit_bank() { return *memory_bank_adapter(3, get_device_settings(*device)).get_settings_bank(true); }

    page_bench b{false};
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    DALISoftstartConfigPanel* panel = nullptr;
};

}  // namespace

TEST_F(SoftstartPanel, LoadShowsTheRecordsAndAStoreNeedsOneDestination)
{
    panel->load_from_settings(0);
    EXPECT_EQ(panel->destinations[0]->destination()->currentData().toInt(), 255);
    EXPECT_EQ(panel->destinations[1]->destination()->currentData().toInt(), 0) << "a record with a missing cell";
    EXPECT_EQ(panel->destinations[2]->destination()->currentData().toInt(), 0x85);
    EXPECT_EQ(panel->delay->value(), 30);
    EXPECT_EQ(panel->delay_text->text(), "30");
    EXPECT_FALSE(panel->modified);

    panel->delay->setValue(45);
    EXPECT_TRUE(panel->modified);
    EXPECT_EQ(panel->delay_text->text(), "45");

    // Every destination off: refused, bank 3 keeps its delay.
    panel->destinations[0]->destination()->setCurrentIndex(0);
    panel->destinations[2]->destination()->setCurrentIndex(0);
    EXPECT_FALSE(panel->store_to_settings(0));
    EXPECT_EQ(edit_bank()[8], optional_byte(30));

    // Only destination 2: all 18 destination cells and the delay are stored.
    panel->destinations[2]->destination()->setCurrentIndex(panel->destinations[2]->destination()->findData(0x87));
    ASSERT_TRUE(panel->store_to_settings(0));
    const DALI2MemoryBank& bank = edit_bank();
    EXPECT_EQ(bank[8], optional_byte(45));
    for (unsigned c = 16; c < 34; ++c) EXPECT_TRUE(bank[c].has_value()) << c;
    EXPECT_EQ(bank[16], optional_byte(0));
    EXPECT_EQ(bank[16 + 6], optional_byte(0xFE)) << "the record shown disabled goes back as it was";
    EXPECT_EQ(bank[16 + 12], optional_byte(0x87));
    EXPECT_EQ(bank[16 + 17], optional_byte(0)) << "the spare byte";
}

// A delay the bank does not hold keeps the slider where it was (here the 30
// minutes of the load before), and a store does not give it to the device
// as this one's; once the user moves the slider, the delay is stored.
TEST_F(SoftstartPanel, ADelayNeitherReadNorMovedIsNotStored)
{
    panel->load_from_settings(0);
    ASSERT_EQ(panel->delay->value(), 30);
    edit_bank()[8] = std::nullopt;
    panel->load_from_settings(0);
    EXPECT_EQ(panel->delay->value(), 30) << "the slider keeps its position";
    EXPECT_EQ(panel->delay_text->text(), "30");
    ASSERT_TRUE(panel->store_to_settings(0));
    EXPECT_FALSE(edit_bank()[8].has_value());
    EXPECT_EQ(edit_bank()[16], optional_byte(0xFF)) << "the destinations are stored";
    panel->delay->setValue(60);
    ASSERT_TRUE(panel->store_to_settings(0));
    EXPECT_EQ(edit_bank()[8], optional_byte(60));
}

// Settings that hold no bank 3 get none from a refused store (every
// destination off); a store that holds makes it.
TEST_F(SoftstartPanel, ARefusedStoreMakesNoBank)
{
    device->settings = std::make_shared<DALISoftstart_DeviceSettings>();
    reset_edit_settings(*device);
    panel->load_from_settings(0);
    BaseDeviceSettings* edit = get_device_settings(*device);
    ASSERT_TRUE(edit);
    EXPECT_FALSE(panel->store_to_settings(0)) << "no destination enabled";
    EXPECT_EQ(memory_bank_adapter(3, edit).get_settings_bank(false), nullptr) << "settings unchanged";
    panel->destinations[0]->destination()->setCurrentIndex(panel->destinations[0]->destination()->findData(0x87));
    ASSERT_TRUE(panel->store_to_settings(0));
    ASSERT_NE(memory_bank_adapter(3, edit).get_settings_bank(false), nullptr);
    EXPECT_EQ((*memory_bank_adapter(3, edit).get_settings_bank(false))[16], optional_byte(0x87));
}

// The delay slider (2720) puts its thumb where the channel is clicked: a
// click at the channel's right end gives 240 minutes at once.
TEST_F(SoftstartPanel, AClickOnTheDelayChannelMovesTheThumbThere)
{
    panel->load_from_settings(0);
    page->show();
    QCoreApplication::processEvents();
    CEnhancedSliderCtrl* slider = panel->delay;
    const QRect channel = slider->channel_rect();
    ASSERT_TRUE(channel.isValid());
    const QPointF at(channel.right(), channel.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, slider->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &release);
    EXPECT_EQ(slider->value(), 240);
    EXPECT_EQ(panel->delay_text->text(), "240");
    EXPECT_TRUE(panel->modified);
    page->hide();
}

TEST(SoftstartSettings, ReadRequiredUntilBank3AndTheParametersAreKnownAndTheExport)
{
    DALISoftstart_DeviceSettings s;
    EXPECT_TRUE(s.is_read_required()) << "no bank 3";
    DALI2MemoryBank& bank = s.get_memory_bank(3);
    EXPECT_TRUE(s.is_read_required()) << "an empty bank 3";
    for (unsigned c = 3; c <= 33; ++c)
        if (c <= 9 || c >= 16) bank[c] = 0;
    bank[9] = std::nullopt;
    for (unsigned c : {4u, 5u, 6u}) s.parameters.cells[c] = 0;
    EXPECT_TRUE(s.is_read_required()) << "bank 3 lacks cell 9";
    bank[9] = 30;
    s.clear_read_required();
    EXPECT_FALSE(s.is_read_required());

    s.parameters.cells[5] = 0x01;
    s.parameters.cells[4] = 0xFF;
    s.parameters.cells[6] = 0xA0;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    node.append_child("groups");
    node.append_child("scenes");
    s.export_xml(node);
    EXPECT_TRUE(node.child("groups"));
    EXPECT_FALSE(node.child("scenes"));
    EXPECT_STREQ(node.child("application-control-notification").text().get(), "disable");
    EXPECT_STREQ(node.child("power-cycle-notification").text().get(), "enable");
    EXPECT_STREQ(node.child("operating-mode").text().get(), "160");
    EXPECT_FALSE(node.child("instances"));
    EXPECT_FALSE(s.import_xml(node));
}

TEST(SoftstartSettings, TheBankBlockFollowsTheControlDeviceRecord)
{
    using archive_test::hex;
    const auto find = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
        const auto it = std::search(bytes.begin(), bytes.end(), part.begin(), part.end());
        return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
    };
    DALISoftstart_DeviceSettings s;
    s.set_parameter(4, 0xFF);
    DALI2MemoryBank& text = s.get_memory_bank(2);
    text[0] = 0x1F;
    text[3] = 'A';
    DALI2MemoryBank& config = s.get_memory_bank(3);
    config[8] = 10;
    config[16] = 0xFF;
    platform::CArchive out;
    s.Serialize(out);
    const std::vector<uint8_t> record = out.buffer();
    // The base's own map goes out empty (count 0); the banks follow in the
    // soft-start block: version 1, two banks, bank 2 first.
    const size_t block = find(record, hex("00000000 01000000 02000000 02000000"));
    ASSERT_NE(block, std::string::npos);
    const size_t bank3 = find(record, hex("03000000 01000000 03000000"));
    ASSERT_NE(bank3, std::string::npos);

    platform::CArchive in(record);
    DALISoftstart_DeviceSettings loaded;
    loaded.get_memory_bank(7)[3] = 1;  // not in the record: stays
    loaded.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(loaded.find_bank(3)[8].value_or(0), 10);
    EXPECT_EQ(loaded.find_bank(2)[3].value_or(0), 'A');
    EXPECT_EQ(loaded.parameters.cells[4].value_or(0), 0xFF);
    EXPECT_TRUE(loaded.has_memory_bank(7));

    // A bank image that names another number keeps the number it is filed under.
    std::vector<uint8_t> renamed_bytes = record;
    renamed_bytes[bank3 + 8] = 9;  // after the number and the image's version
    platform::CArchive renamed(renamed_bytes);
    DALISoftstart_DeviceSettings forced;
    forced.Serialize(renamed);
    EXPECT_EQ(forced.find_bank(3).bank_number(), 3);
    EXPECT_FALSE(forced.has_memory_bank(9));

    // Bank 255 is a bank like any other above 1: it is filed and read back.
    DALISoftstart_DeviceSettings last;
    last.get_memory_bank(255)[3] = 0x5A;
    platform::CArchive last_out;
    last.Serialize(last_out);
    platform::CArchive last_in(last_out.buffer());
    DALISoftstart_DeviceSettings last_loaded;
    last_loaded.Serialize(last_in);
    ASSERT_TRUE(last_loaded.has_memory_bank(255));
    EXPECT_EQ(last_loaded.find_bank(255)[3].value_or(0), 0x5A);
    EXPECT_EQ(last_loaded.find_bank(255).bank_number(), 255);

    // A newer block, a bank filed as 1 (the DALI-2 part's) or a number of
    // more than one byte is refused and changes nothing.
    const struct {
        size_t offset;
        uint8_t value;
        unsigned text;
    } damaged[] = {{block + 4, 2, platform::file_newer_version_text_id},
                   {bank3, 0x01, platform::file_structure_text_id},
                   {bank3 + 1, 0x01, platform::file_structure_text_id}};
    for (const auto& d : damaged) {
        std::vector<uint8_t> broken = record;
        broken[d.offset] = d.value;
        platform::CArchive bad(broken);
        DALISoftstart_DeviceSettings kept;
        kept.get_memory_bank(3)[8] = 99;
        try {
            kept.Serialize(bad);
            ADD_FAILURE() << "refused";
        } catch (const platform::CUserException& e) {
            EXPECT_EQ(e.string_id(), d.text);
        }
        EXPECT_EQ(kept.find_bank(3)[8].value_or(0), 99) << "the object keeps what it held";
    }
}

// A soft-start device found while its type was unknown holds the general
// control-device settings. Opened, the page makes soft-start settings of
// them (its parameters kept, no banks), reads the device into them and
// shows its delay of 10 minutes (bank 3 cell 8) on the application tab.
TEST(SoftstartPage, GeneralSettingsBecomeSoftstartSettingsAndTheDeviceIsRead)
{
    page_test_app();
    static const bool installed = [] {
        install_control_device_io(platform::archive_classes());
        install_multi_device_pages(platform::archive_classes());
        install_softstart_pages();
        return true;
    }();
    (void)installed;
    page_services().read_devices_on_select = [] { return false; };
    // The device I/O as the program chooses it.
    const auto saved_io = page_services().device_io;
    page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
    page_bench b{false};
    b.bus->add_device(make_softstart_twin(9));
    device_ptr device = b.network->get_or_add_sub_device(1, 9, device_class::dali2_control_device);
    device->short_address = 9;
    device->type = 414;
    auto general = std::make_shared<BaseDALI2ControlDeviceSettings>();
    general->parameters.cells[6] = 0xA0;
    device->settings = general;
    {
        MultiDeviceMainPage page;
        page.resize(1000, 760);
        page.activate(device->id, b.network);
        auto* made = dynamic_cast<DALISoftstart_DeviceSettings*>(device->settings.get());
        ASSERT_TRUE(made) << "the page made soft-start settings";
        EXPECT_EQ(made->parameters.cells[6], optional_byte(0xA0));
        EXPECT_TRUE(dynamic_cast<DALISoftstart_DeviceSettings*>(get_device_settings(*device))) << "the edit copy follows";

        page.bus_command(page_command::read);
        ASSERT_TRUE(page.select_tab_by_id(application_tab));
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message());
        ASSERT_TRUE(made->has_memory_bank(3));
        EXPECT_EQ(made->get_memory_bank(3)[8], optional_byte(0x0A));
        auto* panel = dynamic_cast<DALISoftstartConfigPanel*>(page.get_panel(DALISoftstartConfigPanel::subpage_id));
        ASSERT_TRUE(panel);
        panel->load_from_settings(0);
        EXPECT_EQ(panel->delay_text->text(), "10");
    }
    page_services().device_io = saved_io;
    page_services().read_devices_on_select = nullptr;
}

// The panel takes its host's whole width (less the usual margin) and
// follows it; the destinations stand from 13 dialog units down, 5 in from
// the left and 4 apart, and the delay row lies 4 below the third.
TEST_F(SoftstartPanel, FillsItsHostAndStacksTheDestinationsInDialogUnits)
{
    page->show();
    QApplication::processEvents();
    const auto du_x = [&](int u) { return DeviceSubpageInterface::dialog_units_to_pixels_x(panel, u); };
    const auto du_y = [&](int u) { return DeviceSubpageInterface::dialog_units_to_pixels_y(panel, u); };
    QWidget* host = panel->parentWidget();
    ASSERT_TRUE(host);
    for (const int width : {1000, 1200}) {
        SCOPED_TRACE(width);
        page->resize(width, 760);
        QApplication::processEvents();
        panel->layout()->activate();
        EXPECT_EQ(panel->width(), host->width() - du_x(12));
        const QRect d0 = panel->destinations[0]->geometry(), d1 = panel->destinations[1]->geometry(),
                    d2 = panel->destinations[2]->geometry();
        EXPECT_EQ(d0.top(), du_y(13));
        EXPECT_EQ(d0.left(), du_x(5));
        EXPECT_EQ(d1.left(), du_x(5));
        EXPECT_EQ(d1.top(), d0.bottom() + 1 + du_y(4));
        EXPECT_EQ(d2.top(), d1.bottom() + 1 + du_y(4));
        int row_top = INT_MAX;
        for (QWidget* w : {static_cast<QWidget*>(panel->delay), static_cast<QWidget*>(panel->delay_text)})
            row_top = std::min(row_top, w->geometry().top());
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8("Auschaltverzögerung:") || l->text() == "min")
                row_top = std::min(row_top, l->geometry().top());
        EXPECT_EQ(row_top, d2.bottom() + 1 + du_y(4));
    }
}

// The delay row's controls carry their dialog ids.
TEST_F(SoftstartPanel, TheDelayRowCarriesItsDialogIds)
{
    const std::pair<const char*, QString> rows[] = {
        {"2719", QString::fromUtf8("Auschaltverzögerung:")}, {"2722", QStringLiteral("min")}};
    for (const auto& [id, text] : rows) {
        auto* label = panel->findChild<QLabel*>(id);
        ASSERT_TRUE(label) << id;
        EXPECT_EQ(label->text(), text);
    }
    EXPECT_EQ(panel->findChild<QWidget*>("2720"), panel->delay);
    EXPECT_EQ(panel->findChild<QWidget*>("2721"), panel->delay_text);
    // Template 460 in Segoe UI 9 points; the delay range 10..240 minutes.
    EXPECT_EQ(get_dialog_template_id(panel), 460);
    EXPECT_EQ(panel->font().pointSize(), 9);
    EXPECT_EQ(panel->delay->minimum(), 10);
    EXPECT_EQ(panel->delay->maximum(), 240);
}
