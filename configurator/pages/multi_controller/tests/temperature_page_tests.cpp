// The temperature sensor's page: the two-byte temperatures raised to the
// next thousandth, and the poll against a sensor on the simulated bus (a
// pair that does not answer shows no value, the other is still asked).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <atomic>

#include "configurator/document/presdan_document.h"
#include "configurator/io/base_device_io.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/pages/multi_controller/temperature/temperature_page.h"
#include "configurator/sending/network_list.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"
#include "common/text/text.h"

TEST(TemperatureSensor, TwoBytesRaisedToTheNextThousandth)
{
    const struct {
        uint8_t hi, lo;
        const wchar_t* text;
    } cases[] = {{25, 128, L"25.500 °C"}, {20, 9, L"20.036 °C"}, {0xFD, 9, L"-2.964 °C"}, {0xFF, 0x80, L"-0.500 °C"}, {0, 0, L"0.000 °C"}};
    for (const auto& c : cases)
        EXPECT_EQ(temp_sensor::temperature_text(temp_sensor::temperature(c.hi, c.lo)), c.text) << int(c.hi) << " " << int(c.lo);
    EXPECT_EQ(temp_sensor::temperature_text(std::nullopt), L"-- °C");
}

namespace {

// A sensor at short address 4 on the simulated bus, answering its scene
// levels 0..3 as the four temperature bytes, and its node in a network the
// device I/O finds.
struct temperature_bench {
    explicit temperature_bench(std::array<uint8_t, 4> bytes)
    {
        page_test_app();
        bus->slow_mode = false;
        auto owned = std::make_unique<SimDALIBallast>();
        twin = owned.get();
        twin->short_address = 4;
        twin->device_type_answer = 0;
        twin->scenes.fill(255);
        for (size_t i = 0; i < bytes.size(); ++i) twin->scenes[i] = bytes[i];
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, 4, device_class::control_gear);
        device->short_address = 4;
        device->type = temp_sensor::device_type;
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~temperature_bench()
    {
        bus->intercept = nullptr;
        set_io_document_networks(nullptr);
    }

    std::shared_ptr<recording_bus> bus = std::make_shared<recording_bus>();
    SimDALIBallast* twin = nullptr;
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
    DALINetworkList list;
};

}  // namespace

TEST(TemperatureSensor, ThePollShowsWhatTheSensorAnswers)
{
    temperature_bench t({25, 128, 0xFD, 9});
    std::atomic<bool> mute_177{false};
    t.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if (mute_177 && (data & 0xFFFF) == ((4 * 2 + 1) << 8 | 177)) return -2;  // no answer
        return std::nullopt;
    };
    SimDALIBallast* twin = t.twin;
    {
        DALITempProperties page;
        page.resize(600, 400);
        page.activate(t.device->id, t.network);
        page.show();
        page.bus_command(156);
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message);

        const auto poll_once = [&] {
            page.tick();
            QElapsedTimer clock;
            clock.start();
            const QString before = page.internal->text() + page.external->text();
            while (clock.elapsed() < 3000 && page.internal->text() + page.external->text() == before)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        };
        page.poll->click();
        EXPECT_TRUE(page.polling());
        poll_once();
        EXPECT_EQ(page.internal->text().toStdWString(), L"25.500 °C");
        EXPECT_EQ(page.external->text().toStdWString(), L"-2.964 °C");

        // The internal pair loses its second answer: only the external shows.
        mute_177 = true;
        twin->scenes[3] = 10;
        poll_once();
        EXPECT_EQ(page.external->text().toStdWString(), L"-2.960 °C");
        EXPECT_EQ(page.internal->text().toStdWString(), L"-- °C");

        page.poll->click();
        EXPECT_FALSE(page.polling());
        EXPECT_EQ(page.external->text().toStdWString(), L"-- °C");
    }
}

// A temperature query that goes unanswered is sent again (up to three
// times): the sensor ignores the first QUERY SCENE LEVEL 0 (0xB0) and answers
// the second with 25, then 128 to 0xB1, and the page shows 25.500 °C.
TEST(TemperatureSensor, AnUnansweredQueryIsAskedAgain)
{
    temperature_bench t({25, 128, 20, 0});
    std::atomic<int> asked_b0{0};
    std::atomic<bool> polling{false};
    constexpr uint32_t query_b0 = (4 * 2 + 1) << 8 | 0xB0;
    t.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if (polling && (data & 0xFFFF) == query_b0 && asked_b0++ == 0) return -2;  // no answer
        return std::nullopt;
    };
    {
        DALITempProperties page;
        page.resize(600, 400);
        page.activate(t.device->id, t.network);
        page.show();
        page.bus_command(156);
        ASSERT_EQ(page.operation_result, 1) << wstring_to_utf8(page.last_message);
        polling = true;
        page.poll->click();
        page.tick();
        QElapsedTimer clock;
        clock.start();
        // One poll: it ends when the external pair shows.
        while (clock.elapsed() < 1800 && page.external->text().toStdWString() == L"-- °C")
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(page.external->text().toStdWString(), L"20.000 °C");
        EXPECT_EQ(page.internal->text().toStdWString(), L"25.500 °C");
        EXPECT_EQ(asked_b0.load(), 2);
        page.poll->click();
    }
}

// The page shows the sensor's picture, the registry's picture 486 (our own
// drawing), beside the polling box.
TEST(TemperatureSensor, ThePageShowsTheSensorsPicture)
{
    page_test_app();
    program_pictures pictures;
    ASSERT_TRUE(g_picture_registry);
    shared_picture sensor;
    g_picture_registry->get_picture(sensor, 486);
    ASSERT_TRUE(sensor.has_image()) << "picture 486 is in the program's picture data";
    DALITempProperties page;
    page.resize(600, 400);
    ASSERT_NE(page.picture, nullptr);
    EXPECT_TRUE(page.picture->has_picture_at(sensor, 0));
    page.show();
    EXPECT_TRUE(page.picture->isVisible());
    EXPECT_FALSE(page.picture->geometry().intersects(page.findChild<QWidget*>("1524")->geometry()))
        << "beside the polling box, not over it";
    QCoreApplication::processEvents();
    ASSERT_NE(page.info_header, nullptr);
    EXPECT_EQ(page.info_header->x(), page.findChild<QWidget*>("1524")->x())
        << "the device-information header starts at the polling box's left edge";
}

// No firmware is known as the sensor family's newest: activating the page
// clears what another page told the header, and a firmware button shown for
// an older device stops offering new firmware.
TEST(TemperatureSensor, ActivationClearsTheNewestFirmwareOfTheHeader)
{
    temperature_bench t({25, 128, 20, 0});
    t.device->firmware = 0x0200;
    DALITempProperties page;
    page.resize(600, 400);
    page.activate(t.device->id, t.network);
    ASSERT_NE(page.info_header, nullptr);
    const uint32_t newer = 0x0306;
    page.info_header->set_latest_firmware_version(&newer);
    page.info_header->enable_firmware_button();
    EXPECT_EQ(page.info_header->firmware_button()->text(), QString::fromUtf8("New firmware availiable"));
    page.activate(t.device->id, t.network);
    EXPECT_EQ(page.info_header->latest_firmware_version(), 0u);
    EXPECT_EQ(page.info_header->firmware_button()->text(), QString::fromUtf8("Firmware update"));
}

// The page writes nothing: after a read, whether the sensor answered or not,
// the Write button of the property view's bus-update bar is off.
TEST(TemperatureSensor, AReadLeavesTheBarsWriteOff)
{
    temperature_bench t({25, 128, 20, 0});
    SimDALIBallast* twin = t.twin;
    {
        CDALIPresdanDoc doc;
        CDALIPresdanPropView view(doc, nullptr);
        view.resize(900, 600);
        view.show();
        auto* bar = dynamic_cast<CDeviceBusUpdateBar*>(view.findChild<QWidget*>("bus_update_bar"));
        ASSERT_TRUE(bar);
        auto* page = new DALITempProperties(&view);
        page->resize(600, 400);
        page->activate(t.device->id, t.network);
        page->show();
        const struct {
            int short_address;
            int result;
            const char* what;
        } reads[] = {{4, 1, "the sensor answers"}, {9, 0, "the sensor is silent"}};
        for (const auto& r : reads) {
            twin->short_address = r.short_address;
            view.enable_bus_update_buttons(2);
            ASSERT_TRUE(bar->write_button()->isEnabled());
            page->bus_command(156);
            EXPECT_EQ(page->operation_result, r.result) << r.what;
            EXPECT_FALSE(bar->write_button()->isEnabled()) << r.what;
        }
        delete page;
    }
}

// The page is made on dialog 254 in Tahoma 8 points, and the polling box's
// labels carry their dialog ids beside the value fields.
TEST(TemperatureSensor, ThePageIsDialog254AndItsLabelsCarryTheirIds)
{
    page_test_app();
    DALITempProperties page;
    EXPECT_EQ(get_dialog_template_id(&page), 254);
    EXPECT_EQ(page.font().pointSize(), 8);
    EXPECT_EQ(page.internal->font().pointSize(), 8);
    const std::pair<const char*, const char*> rows[] = {{"1523", "Internal temperature:"}, {"1522", "External temperature:"}};
    for (const auto& [id, text] : rows) {
        auto* label = page.findChild<QLabel*>(id);
        ASSERT_TRUE(label) << id;
        EXPECT_EQ(label->text(), text);
    }
    EXPECT_EQ(page.findChild<QWidget*>("1183"), page.internal);
    EXPECT_EQ(page.findChild<QWidget*>("1521"), page.external);
}

// The rows start below the identity header as high as it stands once its
// fields are filled (a long name wraps), and right at the top when the page
// shows no device and so no header.
TEST(TemperatureSensor, TheRowsStandBelowTheHeaderAndMoveUpWithoutIt)
{
    temperature_bench t({25, 128, 0xFD, 9});
    t.device->name = L"A temperature sensor with a name long enough to wrap in the identity header";
    DALITempProperties page;
    page.resize(600, 400);
    page.activate(t.device->id, t.network);
    page.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QWidget* box = page.findChild<QWidget*>("1524");
    ASSERT_TRUE(box && page.info_header);
    ASSERT_TRUE(page.info_header->isVisible());
    EXPECT_GE(box->y(), page.info_header->geometry().bottom()) << "the polling box lies below the header";
    page.activate(0, t.network);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(page.info_header->isVisible());
    EXPECT_LT(box->y(), page.info_header->sizeHint().height()) << "no blank strip where no header stands";
}

// Selected in the tree, the page reads the sensor; only a read that
// succeeds refreshes the identity header. Here the bank-0 read brings the
// serial number (cells 11..14: 12345) but QUERY CONTROL GEAR PRESENT goes
// unanswered: the read fails and the header keeps "N/A". Read again with the
// sensor answering, the header shows the number.
TEST(TemperatureSensor, OnlyASuccessfulReadRefreshesTheHeader)
{
    temperature_bench t({25, 128, 20, 0});
    static const bool installed = [] {
        install_temperature_pages();
        return true;
    }();
    (void)installed;
    const uint8_t serial[4] = {0x00, 0x00, 0x30, 0x39};
    for (int i = 0; i < 4; ++i) t.twin->bank0.cell(11 + i) = serial[i];
    std::atomic<bool> absent{true};
    t.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if (absent && (data & 0xFFFF) == ((4 * 2 + 1) << 8 | 145)) return -2;  // no answer
        return std::nullopt;
    };
    {
        CDALIPresdanDoc doc;
        CDALIPresdanPropView view(doc, nullptr);
        view.resize(900, 600);
        view.show();
        const tree_item_record record = device_item(*t.network, *t.device);
        view.show_item(&record);
        auto* page = dynamic_cast<DALITempProperties*>(shown_device_page(view.properties_bar()->current_page()));
        ASSERT_NE(page, nullptr);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && page->last_message.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(page->operation_result, 0) << "the sensor is silent";
        ASSERT_TRUE(t.device->is_valid(device_valid::ident)) << "the bank read brought the serial number";
        const auto serial_shown = [&] { return page->info_header->serial_label()->text().toStdWString(); };
        EXPECT_EQ(serial_shown().find(L"12345"), std::wstring::npos) << wstring_to_utf8(serial_shown());

        absent = false;
        page->bus_command(156);
        ASSERT_EQ(page->operation_result, 1);
        EXPECT_NE(serial_shown().find(L"12345"), std::wstring::npos) << wstring_to_utf8(serial_shown());
    }
}
