// The KOLM page against a scripted KOLM device on the virtual bus: the
// destination codec, the read by version, the write with its read-back,
// a device without a short address, the kind rule and the central test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/kolm_page.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

namespace {

constexpr uint8_t kolm_address = 12;

// Answers the class-5 frames to its address: queries from its items, sets
// (twice, with DTR0) into them. A refused item keeps its value.
class kolm_bus : public recording_bus {
public:
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        const int r = recording_bus::send_bus_data(type, data, flags, address, dtr_dt, extra);
        if ((data >> 16) != 5) return r;
        const uint8_t a = static_cast<uint8_t>(data >> 8), command = static_cast<uint8_t>(data);
        if (a != 0xFF && a != kolm_address * 2 + 1) return -2;
        if (command == 50 || (command >= 128 && command <= 138)) {
            if (on_query) on_query(command);
            const auto it = items.find(command == 50 ? 50 : command);
            return it == items.end() ? -2 : it->second;
        }
        if (command >= 139 && command <= 148) {
            if (command != refused) items[command - 11] = static_cast<uint8_t>(dtr_dt);
            ++sets[command];
            if (on_set) on_set(command);
        }
        return -2;
    }
    std::map<int, int> items{{50, 0x11}, {128, 0x21}, {129, 0x53}, {130, 0x14}, {131, 0x87}, {132, 0x15},
                             {133, 0xFF}, {134, 0},   {135, 0},    {136, 0},    {137, 0x03}};
    std::map<int, int> sets;
    int refused = -1;
    std::function<void(int command)> on_set;
    std::function<void(int command)> on_query;
};

struct kolm_bench {
    explicit kolm_bench(uint8_t address = kolm_address)
    {
        page_test_app();
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, address, device_class::control_gear);
        device->short_address = address;
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page_services().read_devices_on_select = [] { return true; };
    }
    ~kolm_bench()
    {
        set_io_document_networks(nullptr);
        page_services().read_devices_on_select = nullptr;
    }
    size_t class5_frames() const
    {
        size_t n = 0;
        for (const auto& f : bus->sent()) n += (f.data >> 16) == 5 ? 1 : 0;
        return n;
    }
    std::shared_ptr<kolm_bus> bus = std::make_shared<kolm_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
};

// Activation, then the read the page host starts once the page is shown.
void show(kolm_bench& b, KOLMProperties& page)
{
    page.activate(b.device->id, b.network);
    page.read_device();
}

}  // namespace

TEST(KolmCodec, DestinationBytes)
{
    const struct {
        int kind, value, byte;
    } encode[] = {{kolm::group, 3, 0x87}, {kolm::short_address, 10, 0x15}, {kolm::broadcast, 0, 0xFF},
                  {kolm::none, 7, 0}, {kolm::group, 15, 0x9F}, {kolm::short_address, 63, 0x7F}};
    for (const auto& c : encode) EXPECT_EQ(kolm::encode_destination(c.kind, c.value), c.byte) << c.byte;
    const struct {
        int byte, kind, value;
    } decode[] = {{0x87, kolm::group, 3},      {0x15, kolm::short_address, 10}, {0xFF, kolm::broadcast, 255},
                  {0x86, kolm::none, 0},       {0xA1, kolm::none, 0},           {0, kolm::none, 0},
                  {-3, kolm::none, 0},         {0x81, kolm::group, 0}};
    for (const auto& c : decode) EXPECT_EQ(kolm::decode_destination(c.byte), std::make_pair(c.kind, c.value)) << c.byte;
}

TEST(KolmPage, ReadShowsTheItemsByVersion)
{
    kolm_bench b;
    KOLMProperties page;
    show(b, page);
    EXPECT_EQ(page.version_text->text(), "11");
    EXPECT_EQ(page.on_scene->currentIndex(), 2);
    EXPECT_EQ(page.off_scene->currentIndex(), 1);
    EXPECT_EQ(page.on_fade->currentIndex(), 5);
    EXPECT_EQ(page.off_fade->currentIndex(), 3);
    EXPECT_EQ(page.dim_mode->currentIndex(), 4);
    EXPECT_TRUE(page.send_fade->isChecked());
    EXPECT_EQ(page.kinds[0]->currentIndex(), int(kolm::group));
    EXPECT_EQ(page.values[0]->text(), "3");
    EXPECT_EQ(page.kinds[1]->currentIndex(), int(kolm::short_address));
    EXPECT_EQ(page.values[1]->text(), "10");
    EXPECT_EQ(page.kinds[2]->currentIndex(), int(kolm::broadcast));
    EXPECT_FALSE(page.values[2]->isEnabled());
    EXPECT_FALSE(page.kinds[6]->isEnabled()) << "no room address below version 18";
    for (const auto& f : b.bus->sent())
        if ((f.data >> 16) == 5) EXPECT_NE(f.data & 0xFF, 137u) << "the room address is not asked";

    b.bus->items[50] = 0x12;
    b.bus->clear();
    page.bus_command(page_command::read);
    EXPECT_EQ(page.version_text->text(), "12");
    EXPECT_TRUE(page.kinds[6]->isEnabled());
    EXPECT_EQ(page.kinds[6]->currentIndex(), int(kolm::short_address));
    EXPECT_EQ(page.values[6]->text(), "1");
    EXPECT_EQ(b.class5_frames(), 4u + 7u);
}

TEST(KolmPage, WriteSetsEachItemAndReadsItBack)
{
    kolm_bench b;
    KOLMProperties page;
    show(b, page);
    page.on_scene->setCurrentIndex(7);
    page.kinds[3]->setCurrentIndex(kolm::group);
    page.values[3]->setText("9");
    page.kinds[0]->setCurrentIndex(kolm::short_address);
    page.values[0]->setText("5");
    b.bus->refused = 142;  // destination 1 keeps its old byte
    b.bus->clear();
    page.bus_command(page_command::apply);
    EXPECT_EQ(b.bus->items[128], 0x71);
    EXPECT_EQ(b.bus->items[134], 0x81 + 18);
    EXPECT_EQ(page.messages, std::vector<std::wstring>{L"Error programming the logical address 1!"});
    EXPECT_EQ(page.remembered.destination[3], 0x81 + 18);
    EXPECT_EQ(page.remembered.destination[0], 0x87) << "a refused item is not taken as written";
    EXPECT_EQ(b.bus->items[131], 0x87);
    // Each set twice with its byte as DTR0, then its query; 3 + 6 items.
    size_t sets = 0, queries = 0;
    for (const auto& f : b.bus->sent()) {
        if ((f.data >> 16) != 5) continue;
        const uint8_t command = static_cast<uint8_t>(f.data);
        EXPECT_EQ((f.data >> 8) & 0xFF, kolm_address * 2u + 1) << "the device's own address";
        (command >= 139 ? sets : queries) += 1;
    }
    EXPECT_EQ(queries, 9u);
    EXPECT_GE(sets, 9u);

    // While another operation holds the bus nothing of the write goes out.
    ASSERT_TRUE(b.bus->set_io_operation(true, "Background DALI commands"));
    b.bus->clear();
    page.bus_command(page_command::apply);
    page.bus_command(page_command::read);
    EXPECT_EQ(b.class5_frames(), 0u);
    b.bus->set_io_operation(false, {});
}

// A read-back that differs is told before the next item goes out: the
// on/off scene (set 139, query 128) is refused, and its message stands
// before the first frame of the dim mode (set 141).
TEST(KolmPage, AMismatchIsToldBeforeTheNextItem)
{
    kolm_bench b;
    KOLMProperties page;
    show(b, page);
    page.on_scene->setCurrentIndex(7);
    b.bus->refused = 139;
    std::optional<std::vector<std::wstring>> told_at_dim;
    b.bus->on_set = [&](int command) {
        if (command == 141 && !told_at_dim) told_at_dim = page.messages;
    };
    page.bus_command(page_command::apply);
    ASSERT_TRUE(told_at_dim);
    EXPECT_EQ(*told_at_dim, std::vector<std::wstring>{L"Error programming the On/Off Scene!"});
    EXPECT_EQ(page.messages, std::vector<std::wstring>{L"Error programming the On/Off Scene!"});
    EXPECT_EQ(b.bus->sets.count(141), 1u) << "the write goes on with the next item";
}

// The page's controls by their dialog ids.
TEST(KolmPage, ControlsCarryTheirDialogIds)
{
    page_test_app();
    KOLMProperties page;
    EXPECT_EQ(get_dialog_template_id(&page), 134);
    const struct {
        int id;
        QWidget* control;
    } ids[] = {{1090, page.on_scene},  {1091, page.off_scene},    {1092, page.dim_mode},  {1093, page.send_fade},
               {1095, page.on_fade},   {1096, page.off_fade},     {1358, page.kinds[0]},  {1363, page.kinds[5]},
               {1105, page.values[0]}, {1110, page.values[5]},    {1103, page.kinds[6]},  {1111, page.values[6]},
               {1170, page.room_label}, {1115, page.central_test}, {1112, page.version_text}};
    for (const auto& c : ids) EXPECT_EQ(find_dlg_item(&page, c.id), c.control) << c.id;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(find_dlg_item(&page, 1358 + i), page.kinds[size_t(i)]) << i;
        EXPECT_EQ(find_dlg_item(&page, 1105 + i), page.values[size_t(i)]) << i;
    }
}

TEST(KolmPage, NoFrameWithoutAShortAddress)
{
    kolm_bench b(255);
    KOLMProperties page;
    show(b, page);
    page.bus_command(page_command::apply);
    EXPECT_EQ(b.class5_frames(), 0u) << "read and write refused: no broadcast";
    ASSERT_FALSE(page.messages.empty());
    EXPECT_NE(page.messages.back().find(L"nothing was written"), std::wstring::npos);
}

TEST(KolmPage, KindRuleAndCentralTest)
{
    kolm_bench b;
    KOLMProperties page;
    show(b, page);
    page.values[4]->setText("20");
    page.kinds[4]->setCurrentIndex(kolm::group);
    EXPECT_EQ(page.values[4]->text(), "0");
    page.values[4]->setText("40");
    page.kinds[4]->setCurrentIndex(kolm::short_address);
    EXPECT_EQ(page.values[4]->text(), "40");
    page.kinds[4]->setCurrentIndex(kolm::none);
    EXPECT_EQ(page.values[4]->text(), "0");
    EXPECT_FALSE(page.values[4]->isEnabled());

    EXPECT_TRUE(page.timer->isActive());
    b.bus->clear();
    page.central_test->setChecked(true);
    page.central_test_tick();
    finish_posted_bus_actions();
    EXPECT_EQ(b.class5_frames(), 0u) << "page not shown";
    page.show();
    page.central_test->setChecked(false);
    page.central_test_tick();
    finish_posted_bus_actions();
    EXPECT_EQ(b.class5_frames(), 0u) << "box not ticked";
    page.central_test->setChecked(true);
    page.central_test_tick();
    finish_posted_bus_actions();
    ASSERT_EQ(b.class5_frames(), 1u);
    EXPECT_EQ(b.bus->sent().back().data, 0x05FF99u);
}

// The central test's timer (5 s) runs while the page is the active one:
// started by the activation, stopped when the page is left.
TEST(KolmPage, TheCentralTestTimerRunsOnlyWhileThePageIsActive)
{
    kolm_bench b;
    KOLMProperties page;
    EXPECT_FALSE(page.timer->isActive());
    show(b, page);
    EXPECT_TRUE(page.timer->isActive());
    EXPECT_EQ(page.timer->interval(), 5000);
    page.deactivate();
    EXPECT_FALSE(page.timer->isActive()) << "stopped when the page is left";
    show(b, page);
    EXPECT_TRUE(page.timer->isActive()) << "started again on the next activation";
}

TEST(KolmPage, NoCentralTestWhileTheFirmwareDialogIsOpen)
{
    kolm_bench b;
    KOLMProperties page;
    show(b, page);
    page.show();
    page.central_test->setChecked(true);
    const auto tick = [&] {
        b.bus->clear();
        page.central_test_tick();
        finish_posted_bus_actions();
    };
    {
        // The update owns the bus, even while its dialog waits for Start.
        firmware_download_model dialog(0);
        ASSERT_TRUE(firmware_dialog_open());
        tick();
        EXPECT_EQ(b.class5_frames(), 0u);
        EXPECT_TRUE(page.timer->isActive()) << "the test goes on once the dialog is closed";
    }
    tick();
    ASSERT_EQ(b.class5_frames(), 1u);
    EXPECT_EQ(b.bus->sent().back().data, 0x05FF99u);
}

TEST(KolmPage, TheRoomAddressRowFollowsTheVersion)
{
    kolm_bench b;
    KOLMProperties page;
    QLabel* label = nullptr;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("Raumadresse:")) label = l;
    ASSERT_TRUE(label);
    show(b, page);
    ASSERT_EQ(page.version_text->text(), "11");
    EXPECT_FALSE(label->isEnabled()) << "below version 18 the whole row is off";
    EXPECT_FALSE(page.kinds[6]->isEnabled());
    EXPECT_FALSE(page.values[6]->isEnabled());
    b.bus->items[50] = 0x12;
    page.bus_command(page_command::read);
    EXPECT_TRUE(label->isEnabled());
    EXPECT_TRUE(page.kinds[6]->isEnabled());
    EXPECT_TRUE(page.values[6]->isEnabled()) << "a short address row takes a value";
}

// The version is kept by the page: a read whose version query goes
// unanswered keeps the version read before (0x12), so the room address
// (query 137, set 148) is still read and written.
TEST(KolmPage, AMissedVersionAnswerKeepsTheVersionReadBefore)
{
    kolm_bench b;
    KOLMProperties page;
    b.bus->items[50] = 0x12;
    show(b, page);
    ASSERT_EQ(page.version_text->text(), "12");
    b.bus->items.erase(50);
    b.bus->clear();
    page.bus_command(page_command::read);
    EXPECT_EQ(page.version_text->text(), "12");
    EXPECT_TRUE(page.kinds[6]->isEnabled());
    const auto sent_command = [&](uint32_t command) {
        for (const auto& f : b.bus->sent())
            if ((f.data >> 16) == 5 && (f.data & 0xFF) == command) return true;
        return false;
    };
    EXPECT_TRUE(sent_command(137)) << "the room address is asked";
    b.bus->clear();
    page.bus_command(page_command::apply);
    EXPECT_TRUE(sent_command(148)) << "the room address is set";
    EXPECT_TRUE(sent_command(137)) << "and read back";

    // The page bound to another KOLM device that does not answer the version:
    // the first device's version is not taken for it.
    device_ptr other = b.network->get_or_add_sub_device(0, kolm_address + 1, device_class::control_gear);
    other->short_address = kolm_address + 1;
    page.activate(other->id, b.network);
    b.bus->clear();
    page.bus_command(page_command::read);
    EXPECT_FALSE(page.kinds[6]->isEnabled());
    EXPECT_FALSE(sent_command(137)) << "no room address is asked of the other device";
    b.bus->clear();
    page.bus_command(page_command::apply);
    EXPECT_FALSE(sent_command(148)) << "nor set";
}

// The read shows the wait cursor from the first query to the last, and
// gives the usual cursor back afterwards.
TEST(KolmPage, TheReadRunsUnderTheWaitCursor)
{
    kolm_bench b;
    KOLMProperties page;
    page.activate(b.device->id, b.network);
    std::vector<bool> waiting;
    b.bus->on_query = [&](int) {
        const QCursor* c = QApplication::overrideCursor();
        waiting.push_back(c && c->shape() == Qt::WaitCursor);
    };
    page.read_device();
    ASSERT_EQ(waiting.size(), 4u + 6u) << "version, three items, six destinations";
    for (bool w : waiting) EXPECT_TRUE(w);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A combo the unanswered read left without a selection holds no one's
// value: the write is refused with a message and no frame goes out.
TEST(KolmPage, AWriteWithAnUnselectedComboSendsNothing)
{
    kolm_bench b;
    KOLMProperties page;
    show(b, page);
    for (QComboBox* combo : {page.on_scene, page.off_scene, page.dim_mode, page.on_fade, page.off_fade}) {
        show(b, page);
        combo->setCurrentIndex(-1);
        b.bus->clear();
        page.bus_command(page_command::apply);
        EXPECT_EQ(b.class5_frames(), 0u) << combo->objectName().toStdString();
        ASSERT_EQ(page.messages.size(), 1u);
        EXPECT_NE(page.messages[0].find(L"nothing was written"), std::wstring::npos);
    }
}

// A device marked offline is not sent to, not even on a connected line
// (another device may hold its address); with the program working without a
// bus nothing goes out either.
TEST(KolmPage, AnOfflineDeviceGetsNoFrames)
{
    const struct {
        bool device_offline, work_offline;
        size_t read_frames, write_frames;
    } cases[] = {{true, false, 0, 0}, {false, true, 0, 0}};
    for (const auto& c : cases) {
        kolm_bench b;
        KOLMProperties page;
        b.device->set_offline(c.device_offline);
        if (c.work_offline) page_services().work_offline = [] { return true; };
        show(b, page);
        EXPECT_EQ(b.class5_frames(), c.read_frames) << c.device_offline;
        b.bus->clear();
        page.bus_command(page_command::apply);
        size_t queries = 0;
        for (const auto& f : b.bus->sent()) queries += (f.data >> 16) == 5 && uint8_t(f.data) < 139 ? 1 : 0;
        EXPECT_EQ(queries, c.write_frames) << c.device_offline;
        page_services().work_offline = nullptr;
    }
}
