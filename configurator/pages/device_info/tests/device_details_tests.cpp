// The device details page of plain DALI-1 gear, offscreen, against a
// simulated ballast on the simulated bus: what a read fills, what an edit
// marks, the frames a write sends and in which order, a scene mismatch, a
// failed read, the direct commands and the page kind the host gives the gear.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "configurator/pages/device_info/device_details_page.h"
#include "configurator/pages/device_info/gear_levels.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/document/presdan_document.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/program_pictures.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/tree/tree_item_kinds.h"
#include "configurator/catalogue/picture_holder.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/model/device_names.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"

namespace {

using namespace gear_levels;

constexpr uint8_t own = 0x0B;  // short address 5, command

// The simulated bus with every frame kept: its 16-bit word and the DTR0
// value it brings along (-1: none).
class frame_log_bus : public DALISimBus {
public:
    struct frame {
        uint16_t word;
        int dtr;
        bool operator==(const frame&) const = default;
    };
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        {
            std::lock_guard guard(lock_);
            log_.push_back({static_cast<uint16_t>(data & 0xFFFF), (flags & sim_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1});
        }
        if (intercept)
            if (const std::optional<int> result = intercept(static_cast<uint16_t>(data & 0xFFFF))) return *result;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    std::vector<frame> log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }
    void clear()
    {
        std::lock_guard guard(lock_);
        log_.clear();
    }
    // A result here stands for the bus's: the frame never reaches the gear.
    std::function<std::optional<int>(uint16_t word)> intercept;

private:
    mutable std::mutex lock_;
    std::vector<frame> log_;
};

// A DALI-1 ballast at short address 5 and the page bound to it.
// The two-channel base picture with marker 688 at the shown channel and
// 690 at the other (first channel at (97, 63), second at (60, 63)).
shared_picture two_markers(int base, bool second)
{
    const element_placement markers[2] = {{688, second ? 60 : 97, 63}, {690, second ? 97 : 60, 63}};
    shared_picture out;
    g_picture_registry->get_composed_bitmap(out, base, markers, 2);
    return out;
}

struct details_bench {
    details_bench()
    {
        page_test_app();
        static const bool installed = [] {
            install_device_info_pages();
            return true;
        }();
        (void)installed;
        bus->slow_mode = false;
        auto g = std::make_unique<SimDALIBallast>();
        g->short_address = 5;
        g->device_type_answer = 0;
        g->groups = 0x0009;
        g->max_level = 240;
        g->min_level = 20;
        g->power_on_level = 200;
        g->system_failure_level = 100;
        g->fade = 0x37;
        g->scenes.fill(255);
        g->scenes[0] = 254;
        g->scenes[3] = 170;
        sim = g.get();
        bus->add_device(std::move(g));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, 5, device_class::control_gear);
        device->short_address = 5;
        device->type = 256;
        device->settings = std::make_shared<BaseClass0_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page_services().read_devices_on_select = [] { return true; };
        page = std::make_unique<CDeviceDetails>();
        page->activate(device->id, network);
    }
    ~details_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
    }
    BaseClass0_DeviceSettings& settings() { return *static_cast<BaseClass0_DeviceSettings*>(device->settings.get()); }
    void read() { page->bus_command(156); }
    std::vector<uint16_t> words() const
    {
        std::vector<uint16_t> out;
        for (const frame_log_bus::frame& f : bus->log()) out.push_back(f.word);
        return out;
    }
    // A configuration command the interface sent twice counts once.
    std::vector<frame_log_bus::frame> distinct_frames() const
    {
        std::vector<frame_log_bus::frame> out;
        for (const frame_log_bus::frame& f : bus->log())
            if (out.empty() || !(out.back() == f)) out.push_back(f);
        return out;
    }
    static uint16_t word(uint8_t address, uint8_t opcode) { return static_cast<uint16_t>(address << 8 | opcode); }

    std::shared_ptr<frame_log_bus> bus = std::make_shared<frame_log_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDALIBallast* sim = nullptr;
    std::unique_ptr<CDeviceDetails> page;
};

class DeviceDetails : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

TEST_F(DeviceDetails, AReadFillsGroupsScenesLevelsAndFades)
{
    details_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->group_boxes[0]->isChecked());
    EXPECT_FALSE(t.page->group_boxes[1]->isChecked());
    EXPECT_TRUE(t.page->group_boxes[3]->isChecked());
    // A scene the gear is not in: MASK, unchecked, its edit disabled.
    EXPECT_FALSE(t.page->scene_boxes[1]->isChecked());
    EXPECT_EQ(t.page->scene_edits[1]->text(), "MASK");
    EXPECT_FALSE(t.page->scene_edits[1]->isEnabled());
    EXPECT_TRUE(t.page->scene_boxes[0]->isChecked());
    EXPECT_EQ(t.page->scene_edits[0]->text(), "100");
    EXPECT_EQ(t.page->rows[CDeviceDetails::max_row].slider->value(), 240);
    EXPECT_EQ(t.page->rows[CDeviceDetails::min_row].slider->value(), 20);
    EXPECT_EQ(t.page->rows[CDeviceDetails::power_on_row].slider->value(), 200);
    EXPECT_EQ(t.page->rows[CDeviceDetails::fade_time_row].slider->value(), 3);
    EXPECT_EQ(t.page->rows[CDeviceDetails::fade_rate_row].slider->value(), 7);
    EXPECT_EQ(t.page->rows[CDeviceDetails::fade_rate_row].edit->text().toStdWString(), fade_rate_text(7));
    EXPECT_EQ(t.settings().scene_levels[3], 170);
    EXPECT_TRUE(t.settings().validity.test_all(0x1FE));
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(DeviceDetails, AnEditMarksThePageModifiedAndCheckingAMaskedSceneShows100)
{
    details_bench t;
    t.read();
    t.page->rows[CDeviceDetails::max_row].slider->setValue(230);
    EXPECT_TRUE(t.page->is_modified());
    t.read();
    EXPECT_FALSE(t.page->is_modified());
    t.page->scene_boxes[1]->click();
    EXPECT_EQ(t.page->scene_edits[1]->text(), "100");
    EXPECT_TRUE(t.page->scene_edits[1]->isEnabled());
    EXPECT_TRUE(t.page->is_modified());
}

// The six parameter sliders and the level slider put the thumb where the
// channel is clicked; a parameter moved so marks the page modified.
TEST_F(DeviceDetails, ASliderClickPutsTheThumbThere)
{
    details_bench t;
    t.read();
    std::vector<QSlider*> sliders{t.page->set_level_slider};
    for (const auto& row : t.page->rows) sliders.push_back(row.slider);
    ASSERT_EQ(sliders.size(), 7u);
    for (QSlider* s : sliders) {
        auto* enhanced = dynamic_cast<CEnhancedSliderCtrl*>(s);
        ASSERT_NE(enhanced, nullptr) << s->objectName().toStdString();
    }
    auto* max = static_cast<CEnhancedSliderCtrl*>(t.page->rows[CDeviceDetails::max_row].slider);
    max->resize(256, 30);
    const QRect channel = max->channel_rect();
    const QPoint left_end(channel.left(), channel.center().y());
    ASSERT_NE(max->value(), 0);
    QMouseEvent press(QEvent::MouseButtonPress, left_end, max->mapToGlobal(left_end), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(max, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, left_end, max->mapToGlobal(left_end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(max, &release);
    EXPECT_EQ(max->value(), 0) << "the channel's left end is the lowest position";
    EXPECT_TRUE(t.page->is_modified());
}

TEST_F(DeviceDetails, AWriteSendsTheScenesVerifiesThemThenTheLevelsInTheirOrder)
{
    details_bench t;
    t.read();
    t.page->scene_boxes[1]->click();  // "100": level 254
    t.page->scene_boxes[3]->click();  // MASK: out of scene 3
    t.page->rows[CDeviceDetails::max_row].slider->setValue(230);
    t.page->rows[CDeviceDetails::fade_rate_row].slider->setValue(9);
    t.bus->clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0);

    using frame = frame_log_bus::frame;
    std::vector<frame> expected;
    for (int n = 0; n < 16; ++n) {
        if (n == 0 || n == 1)
            expected.push_back({details_bench::word(own, static_cast<uint8_t>(64 + n)), 254});
        else
            expected.push_back({details_bench::word(own, static_cast<uint8_t>(80 + n)), -1});
    }
    for (int n = 0; n < 16; ++n) expected.push_back({details_bench::word(own, static_cast<uint8_t>(176 + n)), -1});
    // Type 256 hides the system-failure row: the level read (100) goes
    // back, never 0.
    const std::pair<uint8_t, int> parameters[] = {{42, 230}, {43, 20}, {45, 200}, {44, 100}, {46, 3}, {47, 9}};
    for (const auto& [opcode, value] : parameters) expected.push_back({details_bench::word(own, opcode), value});
    // The write session's start (terminate, quiet mode) comes first.
    std::vector<frame> sent = t.distinct_frames();
    const auto first_own = std::find_if(sent.begin(), sent.end(), [](const frame& f) { return f.word >> 8 == own; });
    for (auto it = sent.begin(); it != first_own; ++it) EXPECT_EQ(it->dtr, -1) << std::hex << it->word;
    sent.erase(sent.begin(), first_own);
    ASSERT_GE(sent.size(), expected.size());
    const std::vector<frame> page_part(sent.begin(), sent.begin() + static_cast<long>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(page_part[i] == expected[i]) << i << ": " << std::hex << page_part[i].word << " dtr " << std::dec
                                                << page_part[i].dtr << ", expected " << std::hex << expected[i].word
                                                << " dtr " << std::dec << expected[i].dtr;
    // After the last parameter only the write session's end follows (the
    // gear keeps its variables), nothing the page stores.
    for (size_t i = expected.size(); i < sent.size(); ++i) EXPECT_EQ(sent[i].dtr, -1) << std::hex << sent[i].word;
    EXPECT_EQ(t.sim->max_level, 230);
    EXPECT_EQ(t.sim->fade & 0x0F, 9);
    EXPECT_EQ(t.sim->scenes[1], 254);
    EXPECT_EQ(t.sim->scenes[3], 255);
    EXPECT_EQ(t.settings().max_level, 230);
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(DeviceDetails, ASceneMismatchStopsTheWriteBeforeTheLevelsAndShowsTheGearsValue)
{
    details_bench t;
    t.read();
    t.page->scene_boxes[1]->click();
    t.page->rows[CDeviceDetails::max_row].slider->setValue(230);
    // The gear ignores STORE THE DTR AS SCENE 1.
    t.bus->intercept = [](uint16_t word) -> std::optional<int> {
        if (word == details_bench::word(own, 65)) return -1;
        return std::nullopt;
    };
    t.bus->clear();
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_NE(t.page->status_text.find(L"Szenen- Programmierung fehlgeschlagen!"), std::wstring::npos);
    for (uint16_t w : t.words()) EXPECT_NE(w, details_bench::word(own, 42)) << "MAX LEVEL written after the mismatch";
    EXPECT_EQ(t.sim->max_level, 240);
    EXPECT_EQ(t.page->page_copy.scene_levels[1], 255);
    EXPECT_EQ(t.settings().max_level, 240) << "the device's settings keep what the gear holds";
}

// The interface loses the bus on STORE THE DTR AS MAX LEVEL: the write
// ends there, reports failure and the device's settings keep what was read.
TEST_F(DeviceDetails, ASendTheInterfaceCannotMakeEndsTheWriteAsAFailure)
{
    details_bench t;
    t.read();
    t.page->rows[CDeviceDetails::max_row].slider->setValue(230);
    t.page->rows[CDeviceDetails::min_row].slider->setValue(30);
    t.bus->intercept = [](uint16_t word) -> std::optional<int> {
        if (word == details_bench::word(own, 42)) return -20;  // not connected
        return std::nullopt;
    };
    t.bus->clear();
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    const std::vector<uint16_t> sent = t.words();
    const auto failed = std::find(sent.begin(), sent.end(), details_bench::word(own, 42));
    ASSERT_NE(failed, sent.end());
    // MIN, POWER ON, SYSTEM FAILURE, FADE TIME, FADE RATE never go out.
    for (auto it = failed; it != sent.end(); ++it)
        for (uint8_t opcode : {43, 45, 44, 46, 47})
            EXPECT_NE(*it, details_bench::word(own, opcode)) << "sent after the failed send: " << int(opcode);
    EXPECT_EQ(t.sim->min_level, 20);
    EXPECT_EQ(t.settings().max_level, 240);
    EXPECT_EQ(t.settings().min_level, 20);
}

TEST_F(DeviceDetails, AFadeRateOfZeroIsWrittenAsOne)
{
    details_bench t;
    t.read();
    t.page->page_copy.fade_rate = 0;
    t.bus->clear();
    ASSERT_EQ(t.page->do_write_device(), 1);
    const std::vector<frame_log_bus::frame> sent = t.distinct_frames();
    const auto store = std::find_if(sent.begin(), sent.end(),
                                    [](const frame_log_bus::frame& f) { return f.word == details_bench::word(own, 47); });
    ASSERT_NE(store, sent.end());
    EXPECT_EQ(store->dtr, 1);
    EXPECT_EQ(t.sim->fade & 0x0F, 1);
}

TEST_F(DeviceDetails, AReadWithoutAnswersFailsAndDisablesTheRows)
{
    details_bench t;
    t.sim->short_address = 9;
    t.read();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->group_boxes[0]->isEnabled());
    EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
    EXPECT_TRUE(t.page->scene_edits[0]->text().isEmpty());
}

// In the property view: a Read that fails takes the bar's Write away (the
// page would write what it could not read), the value the user had moved
// stays where it was, and the next Read that succeeds offers Write again.
// Gear that keeps silent on QUERY GROUPS 0-7 (0xC0) but answers the rest:
// the groups stay unknown and their buttons disabled, the read still counts
// as done and shows the levels it got.
TEST_F(DeviceDetails, UnansweredGroupQueriesLeaveOnlyTheGroupsUnknown)
{
    details_bench t;
    t.bus->intercept = [](uint16_t word) -> std::optional<int> {
        if (word == details_bench::word(own, 0xC0)) return -2;  // no answer
        return std::nullopt;
    };
    t.read();
    EXPECT_EQ(t.page->operation_result, 1);
    EXPECT_FALSE(t.settings().validity.test_all(2)) << "groups";
    EXPECT_TRUE(t.settings().validity.test_all(4)) << "scenes";
    EXPECT_TRUE(t.settings().validity.test_all(8)) << "max level";
    EXPECT_FALSE(t.page->group_boxes[0]->isEnabled());
    EXPECT_TRUE(t.page->scene_boxes[0]->isEnabled());
}

TEST_F(DeviceDetails, AFailedReadLeavesTheBarsWriteDisabled)
{
    details_bench t;
    t.page.reset();
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    view.resize(1100, 800);
    view.show();
    const tree_item_record record = device_item(*t.network, *t.device);
    view.show_item(&record);
    auto* page = dynamic_cast<CDeviceDetails*>(shown_device_page(view.properties_bar()->current_page()));
    ASSERT_TRUE(page);
    auto* bar = dynamic_cast<CDeviceBusUpdateBar*>(view.findChild<QWidget*>("bus_update_bar"));
    ASSERT_TRUE(bar);
    // The read the selection asks for.
    for (int i = 0; i < 20 && page->operation_result == 0; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(page->operation_result, 1);
    QSlider* max = page->rows[CDeviceDetails::max_row].slider;
    EXPECT_EQ(max->value(), 240);
    ASSERT_TRUE(bar->write_button()->isEnabled());

    max->setValue(210);
    EXPECT_TRUE(page->is_modified());
    t.sim->short_address = 9;  // the gear answers no more
    bar->read_button()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(bar->write_button()->isEnabled()) << "no Write after a failed read";
    EXPECT_EQ(max->value(), 210) << "the value the user moved is still shown";
    EXPECT_EQ(t.sim->max_level, 240);

    t.sim->short_address = 5;
    bar->read_button()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_TRUE(bar->write_button()->isEnabled()) << "a read that succeeds offers Write again";
    EXPECT_EQ(max->value(), 240);
}

// The properties bar keeps one page for all plain gear: selecting a second
// gear that does not answer leaves nothing of the first one on the page,
// and no group button is there to send the first one's groups to it.
TEST_F(DeviceDetails, AFailedReadOnSelectionShowsNothingOfTheGearShownBefore)
{
    details_bench t;
    t.page.reset();
    const device_ptr silent = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    silent->short_address = 6;  // no gear on the bus answers at address 6
    silent->type = 256;
    silent->settings = std::make_shared<BaseClass0_DeviceSettings>();
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    view.resize(1100, 800);
    view.show();
    const tree_item_record record = device_item(*t.network, *t.device);
    view.show_item(&record);
    auto* page = dynamic_cast<CDeviceDetails*>(shown_device_page(view.properties_bar()->current_page()));
    ASSERT_TRUE(page);
    for (int i = 0; i < 20 && page->operation_result == 0; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(page->operation_result, 1);
    ASSERT_TRUE(page->group_boxes[0]->isChecked());  // the first gear is in groups 0 and 3
    ASSERT_EQ(page->rows[CDeviceDetails::max_row].slider->value(), 240);

    tree_item_record second = record;
    second.device_id = silent->id;
    view.show_item(&second);
    auto* shown = dynamic_cast<CDeviceDetails*>(shown_device_page(view.properties_bar()->current_page()));
    ASSERT_EQ(shown, page) << "the kept page serves the second gear";
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(page->device_id, silent->id);
    EXPECT_EQ(page->operation_result, 0);
    for (int g = 0; g < 16; ++g) {
        EXPECT_FALSE(page->group_boxes[static_cast<size_t>(g)]->isEnabled()) << "group " << g;
        EXPECT_FALSE(page->group_boxes[static_cast<size_t>(g)]->isChecked()) << "group " << g;
    }
    for (int r : {CDeviceDetails::max_row, CDeviceDetails::min_row, CDeviceDetails::power_on_row}) {
        EXPECT_FALSE(page->rows[static_cast<size_t>(r)].slider->isEnabled()) << "row " << r;
        EXPECT_TRUE(page->rows[static_cast<size_t>(r)].edit->text().isEmpty()) << "row " << r;
    }
    EXPECT_FALSE(page->scene_boxes[0]->isChecked());
}

TEST_F(DeviceDetails, GearWithoutLevelsEndsWithNoValueAndNoDirectCommands)
{
    details_bench t;
    t.device->type = no_levels_type;
    t.settings().set_valid_flags(channel_mode_valid);  // from a read before
    t.bus->clear();
    t.read();
    // The gear has nothing to read beyond its identification: the read
    // succeeds, the page offers Write and tells no failure.
    EXPECT_NE(t.page->operation_result, 0) << "a gear without levels reads as read";
    EXPECT_TRUE(t.settings().validity.test_all(channel_mode_valid)) << "the channel mode is kept";
    for (const frame_log_bus::frame& f : t.bus->log()) {
        const int opcode = f.word & 0xFF;
        if (f.word >> 8 != own) continue;
        EXPECT_FALSE((opcode >= 160 && opcode <= 165) || (opcode >= 176 && opcode <= 191) || opcode == 192 ||
                     opcode == 193)
            << "no level, scene or group query: " << std::hex << f.word;
    }
    EXPECT_FALSE(t.settings().validity.test_all(groups_valid));
    EXPECT_FALSE(t.settings().validity.test_all(max_level_valid));
    EXPECT_FALSE(t.settings().validity.test_all(scenes_valid));
    EXPECT_TRUE(t.page->recall_max->isHidden());
    EXPECT_TRUE(t.page->actual_level->isHidden());
}

TEST_F(DeviceDetails, ADirectCommandGoesOutAsABusActionAndThePollShowsTheLevel)
{
    details_bench t;
    t.read();
    t.sim->actual_level = 0;
    t.bus->clear();
    t.page->recall_max->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<uint16_t> sent = t.words();
    EXPECT_NE(std::find(sent.begin(), sent.end(), details_bench::word(own, 5)), sent.end());
    EXPECT_TRUE(t.page->poll_timer->isActive());
    // One tick by hand (the page is not shown, so the timer's own tick stops).
    t.page->show();
    t.page->poll_actual_level();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.page->actual_level->text(), QString::number(t.sim->actual_level));
    EXPECT_EQ(t.page->previous_poll_answer, t.sim->actual_level);
    t.page->hide();
}

// The actual-level poll asks QUERY ACTUAL LEVEL once per tick (a silent
// gear gets no repeats and stops the poll) and sends nothing while a
// firmware update dialog is open.
TEST_F(DeviceDetails, ThePollAsksOncePerTickAndRestsWhileAFirmwareUpdateIsOpen)
{
    details_bench t;
    t.read();
    t.page->show();
    const auto polls = [&t] {
        int n = 0;
        for (const frame_log_bus::frame& f : t.bus->log()) n += f.word == details_bench::word(own, 160) ? 1 : 0;
        return n;
    };
    const auto tick = [&t] {
        t.page->poll_actual_level();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    };
    t.page->recall_max->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.page->poll_timer->isActive());
    t.sim->short_address = 9;  // the gear answers no more
    t.bus->clear();
    tick();
    EXPECT_EQ(polls(), 1) << "one query per tick";
    EXPECT_FALSE(t.page->poll_timer->isActive()) << "no answer stops the poll";

    t.sim->short_address = 5;
    t.page->recall_max->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    ASSERT_TRUE(t.page->poll_timer->isActive());
    t.bus->clear();
    {
        firmware_download_model dialog(0);
        ASSERT_TRUE(firmware_dialog_open());
        tick();
        EXPECT_TRUE(t.bus->log().empty()) << "the update owns the bus";
        EXPECT_FALSE(t.page->poll_timer->isActive());
    }
    t.page->hide();
}

TEST_F(DeviceDetails, TheHostGivesPlainDali1GearThisPageAndDali2GearTheMainPage)
{
    details_bench t;
    const tree_item_record record = device_item(*t.network, *t.device);
    EXPECT_EQ(CDtSubFormCollection::page_kind_for(record), 1);
    CDtSubFormCollection host;
    std::unique_ptr<QWidget> made(host.create_sub_form(1));
    EXPECT_NE(dynamic_cast<CDeviceDetails*>(made.get()), nullptr);
    // The host shows the page itself (it has a template), not a main page.
    EXPECT_EQ(host.get_dialog_id(1), 183);
    BaseDevicePage* shown = host.show_page_for_item(record, t.network);
    EXPECT_NE(dynamic_cast<CDeviceDetails*>(shown), nullptr);
    if (shown) EXPECT_EQ(shown->device_id, t.device->id);
    t.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_NE(CDtSubFormCollection::page_kind_for(record), 1);
}

TEST_F(DeviceDetails, LeavingWithChangesAsksAndWritesOnYes)
{
    details_bench t;
    t.read();
    t.page->rows[CDeviceDetails::max_row].slider->setValue(210);
    // Offscreen the question takes its default answer, Yes.
    EXPECT_TRUE(t.page->query_close());
    EXPECT_EQ(t.sim->max_level, 210);
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(DeviceDetails, TheSecondUnitOfATwoChannelGearShowsTheChannelsRatio)
{
    details_bench t;
    // Unit 1 at address 5 (the bench's), unit 2 at address 6, firmware 2.5.0.
    auto second = std::make_unique<SimDALIBallast>();
    second->short_address = 6;
    second->device_type_answer = 0;
    t.bus->add_device(std::move(second));
    const device_ptr unit2 = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    unit2->short_address = 6;
    for (const device_ptr& unit : {t.device, unit2}) {
        unit->type = 310;
        unit->firmware = 0x0205;
        unit->build = 0;
        // Identified already: the read keeps the firmware.
        unit->validity.set_bits_from_mask(device_valid::gtin | device_valid::firmware | device_valid::ident);
    }
    t.device->features = 1;
    unit2->features = 2;
    auto first_settings = std::make_shared<BaseClass0_DeviceSettings>();
    first_settings->cwww_mode = 1;
    first_settings->set_valid_flags(channel_mode_valid);
    t.device->settings = first_settings;
    unit2->settings = std::make_shared<BaseClass0_DeviceSettings>();
    ASSERT_EQ(unit2->get_all_device_parts().size(), 2u);

    CDeviceDetails page;
    page.activate(unit2->id, t.network);
    page.bus_command(156);
    ASSERT_NE(page.operation_result, 0);
    EXPECT_TRUE(page.ratio_mode);
    EXPECT_FALSE(page.ratio_label->isHidden());
    EXPECT_EQ(page.ratio_label->text(), "Ch1 / Ch2");
    EXPECT_EQ(page.set_level_box->title(), "Set Colour Temp");
    EXPECT_EQ(page.rows[CDeviceDetails::min_row].label->text(), "MIN Ratio");
    EXPECT_EQ(page.rows[CDeviceDetails::system_failure_row].label->text(), "System Fail Ratio");
    page.rows[CDeviceDetails::min_row].slider->setValue(127);
    EXPECT_EQ(page.rows[CDeviceDetails::min_row].edit->text(), "50.0 / 50.0");

    // The first unit itself shows levels.
    t.device->type = 310;
    t.read();
    EXPECT_FALSE(t.page->ratio_mode);
    EXPECT_EQ(t.page->rows[CDeviceDetails::min_row].label->text(), "MIN Level");
}

// By the gear's type after each read: whether the system-failure row is
// hidden (types 260 and 296..300 leave it as it was) and the newest firmware
// the header knows.
TEST_F(DeviceDetails, TheTypeDecidesTheSystemFailureRowAndTheNewestFirmware)
{
    details_bench t;
    struct type_case {
        int32_t type;
        bool hidden;
        uint32_t latest;  // as the header holds it afterwards
    };
    const auto failure_hidden = [&t] { return t.page->rows[CDeviceDetails::system_failure_row].slider->isHidden(); };
    // Run in this order: each case starts from the page the one before left.
    for (const type_case& c : {type_case{256, true, 0}, type_case{260, true, 0}, type_case{262, false, 0},
                               type_case{298, false, 0}, type_case{279, true, 0}, type_case{300, true, 0},
                               type_case{267, true, 0x0103}, type_case{296, true, 0x0103}, type_case{258, true, 0}}) {
        SCOPED_TRACE(c.type);
        t.device->type = c.type;
        t.read();
        ASSERT_NE(t.page->operation_result, 0);
        EXPECT_EQ(failure_hidden(), c.hidden);
        EXPECT_EQ(t.page->info_header->latest_firmware_version(), c.latest);
    }
}

// The row captions are the string table's, in the program's language.
TEST_F(DeviceDetails, TheCaptionsComeFromTheStringTable)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 181: return L"rate";
        case 182: return L"time";
        case 426: return L"on delay";
        case 427: return L"off delay";
        case 765: return L"level to send";
        case 777: return L"min level";
        case 780: return L"failure level";
        default: return std::nullopt;
        }
    };
    install_string_tables(strings);
    struct tables_back {
        ~tables_back() { install_string_tables({}); }
    } back;
    details_bench t;
    t.read();
    EXPECT_EQ(t.page->rows[CDeviceDetails::fade_time_row].label->text(), "time");
    EXPECT_EQ(t.page->rows[CDeviceDetails::fade_rate_row].label->text(), "rate");
    EXPECT_EQ(t.page->rows[CDeviceDetails::min_row].label->text(), "min level");
    EXPECT_EQ(t.page->rows[CDeviceDetails::system_failure_row].label->text(), "failure level");
    EXPECT_EQ(t.page->set_level_box->title(), "level to send");
    t.device->type = 257;  // delays instead of fades
    t.page->activate(t.device->id, t.network);
    t.read();
    EXPECT_EQ(t.page->rows[CDeviceDetails::fade_time_row].label->text(), "on delay");
    EXPECT_EQ(t.page->rows[CDeviceDetails::fade_rate_row].label->text(), "off delay");
}

// The second unit of a two-channel gear: the ratio texts by the first unit's
// channel mode, from the string table.
TEST_F(DeviceDetails, TheRatioCaptionsComeFromTheStringTable)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 763: return L"one / two";
        case 764: return L"two / one";
        case 766: return L"colour to send";
        case 781: return L"min ratio";
        case 784: return L"failure ratio";
        default: return std::nullopt;
        }
    };
    install_string_tables(strings);
    struct tables_back {
        ~tables_back() { install_string_tables({}); }
    } back;
    details_bench t;
    auto second = std::make_unique<SimDALIBallast>();
    second->short_address = 6;
    second->device_type_answer = 0;
    t.bus->add_device(std::move(second));
    const device_ptr unit2 = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    unit2->short_address = 6;
    for (const device_ptr& unit : {t.device, unit2}) {
        unit->type = 310;
        unit->firmware = 0x0205;
        unit->build = 0;
        unit->validity.set_bits_from_mask(device_valid::gtin | device_valid::firmware | device_valid::ident);
    }
    t.device->features = 1;
    unit2->features = 2;
    auto first_settings = std::make_shared<BaseClass0_DeviceSettings>();
    first_settings->set_valid_flags(channel_mode_valid);
    t.device->settings = first_settings;
    unit2->settings = std::make_shared<BaseClass0_DeviceSettings>();
    for (const auto& [mode, text] : {std::pair<uint8_t, const char*>{1, "one / two"}, {2, "two / one"}}) {
        SCOPED_TRACE(int(mode));
        first_settings->cwww_mode = mode;
        CDeviceDetails page;
        page.activate(unit2->id, t.network);
        page.bus_command(156);
        ASSERT_NE(page.operation_result, 0);
        EXPECT_EQ(page.ratio_label->text(), text);
        EXPECT_EQ(page.set_level_box->title(), "colour to send");
        EXPECT_EQ(page.rows[CDeviceDetails::min_row].label->text(), "min ratio");
        EXPECT_EQ(page.rows[CDeviceDetails::system_failure_row].label->text(), "failure ratio");
    }
}

// The page's picture follows the gear's type after each read: a picture of
// its own for the listed types, type 268 by its identified hardware variant,
// a two-channel gear its base picture with the channel's marker.
TEST_F(DeviceDetails, ThePictureFollowsTheGearsType)
{
    program_pictures pictures;
    ASSERT_TRUE(g_picture_registry);
    const auto key = [](int id) {
        shared_picture p;
        g_picture_registry->get_picture(p, id);
        return p;
    };
    details_bench t;
    ASSERT_NE(t.page->picture, nullptr);
    t.page->activate(t.device->id, t.network);
    EXPECT_TRUE(t.page->picture->has_picture_at(key(180), 0)) << "the plain gear's picture at the start";
    struct type_case {
        int32_t type;
        int picture;
    };
    for (const type_case& c : {type_case{257, 177}, type_case{261, 178}, type_case{273, 507}, type_case{274, 483},
                               type_case{316, 506}, type_case{277, 510}, type_case{279, 513}, type_case{285, 537},
                               type_case{330, 509}, type_case{319, 537}, type_case{256, 180}}) {
        SCOPED_TRACE(c.type);
        t.device->type = c.type;
        t.read();
        EXPECT_TRUE(t.page->picture->has_picture_at(key(c.picture), 0));
    }
    t.device->type = 268;
    t.device->ident_read = false;
    t.read();
    EXPECT_TRUE(t.page->picture->has_picture_at(key(509), 0)) << "268 not identified";
    t.device->ident_read = true;
    t.device->pcb = 2;
    t.device->assembly = 'c';
    t.read();
    EXPECT_TRUE(t.page->picture->has_picture_at(key(510), 0)) << "268 variant 2c";
    t.device->assembly = 'a';
    t.read();
    EXPECT_TRUE(t.page->picture->has_picture_at(key(481), 0)) << "268 variant 2a";
    // The identification found by another read shows at the page's next
    // refresh, without a read of its own.
    t.device->assembly = 'b';
    t.page->refresh_page();
    EXPECT_TRUE(t.page->picture->has_picture_at(key(510), 0)) << "268 variant 2b, refreshed";
    t.device->type = 310;
    t.read();
    const shared_picture marked = two_markers(670, false);
    ASSERT_TRUE(marked.has_image());
    EXPECT_TRUE(t.page->picture->has_picture_at(marked, 0)) << "both channel markers on 310's picture";
}

// A two-channel gear's picture carries both channel markers, 688 at the
// shown channel and 690 at the other; a channel of its own (type 272) shows
// the picture of the gear the network relates it to, or none.
TEST_F(DeviceDetails, TwoChannelPicturesCarryBothMarkersAndAChannelShowsItsGear)
{
    program_pictures pictures;
    ASSERT_TRUE(g_picture_registry);
    details_bench t;
    t.device->type = 310;
    t.read();
    const shared_picture first = two_markers(670, false), second = two_markers(670, true);
    ASSERT_TRUE(first.has_image());
    EXPECT_FALSE(first.key == second.key) << "the markers change places with the channel";
    EXPECT_TRUE(t.page->picture->has_picture_at(first, 0)) << "unit 1";
    // The same gear's second unit.
    const device_ptr unit2 = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    unit2->short_address = 6;
    unit2->type = 310;
    unit2->settings = std::make_shared<BaseClass0_DeviceSettings>();
    t.device->type = 272;
    t.device->ident_low = 0x00A0B0C1;  // channel 1 of the gear below
    t.read();
    EXPECT_EQ(t.page->picture->picture_count(), 0) << "no related gear: no picture";
    unit2->type = 269;
    unit2->ident_low = 0x00A0B0C0;
    t.read();
    EXPECT_TRUE(t.page->picture->has_picture_at(two_markers(663, true), 0)) << "269's picture, the marker at channel 1";
    t.device->ident_low = 0x00A0B0C0;  // channel 0
    t.read();
    EXPECT_TRUE(t.page->picture->has_picture_at(two_markers(663, false), 0)) << "the marker at channel 0";
}

// Types 289, 290, 303, 306 and 307..312 with "-HS" show their own picture in
// variant 1, the LED drivers 283, 284, 341, 342 the device picture loader's
// variant 1.
TEST_F(DeviceDetails, TheVariantOneTypesShowTheirVariantOnePicture)
{
    picture_library_services services;
    services.cache_folder = "/nonexistent-device-details-test";
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    install_device_picture_loader();
    struct library_back {
        ~library_back()
        {
            picture_services().load_device_picture = nullptr;
            uninstall_picture_library();
        }
    } back;
    details_bench t;
    for (const int32_t type : {289, 290, 303, 306, 307, 312}) {
        SCOPED_TRACE(type);
        t.device->type = type;
        t.device->article_suffix = type >= 307 ? "-HS" : "";
        t.read();
        shared_picture key;
        get_device_picture_key(key, *t.device, 1);
        ASSERT_FALSE(key.key == sha1_digest{});
        EXPECT_TRUE(t.page->picture->has_picture_at(key, 0));
    }
    for (const int32_t type : {283, 284, 341, 342}) {
        SCOPED_TRACE(type);
        t.device->type = type;
        t.device->article_suffix = "-2Ch-700";
        t.read();
        picture_holder holder;
        ASSERT_TRUE(load_device_picture(holder, *t.device, 1, true));
        EXPECT_TRUE(t.page->picture->has_picture_at(holder.picture(), 0));
    }
}

TEST_F(DeviceDetails, TheSettingsOfAnotherClassAreRefusedByName)
{
    details_bench t;
    t.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_THROW(t.page->get_class0_settings(), std::runtime_error);
}

// Every device page reaches a DALI-1 gear's settings the same way: the
// device's own settings object, else an error that says what is missing.
TEST_F(DeviceDetails, EveryDevicePageTakesTheGearSettingsOrSaysWhatIsMissing)
{
    const auto message = [](const BaseDevicePage& page) {
        try {
            page.get_class0_settings();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    details_bench t;
    const BaseDevicePage& page = *t.page;
    EXPECT_EQ(&page.get_class0_settings(), t.device->settings.get());
    t.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_EQ(message(page), "missing device settings");
    const BaseDevicePage unbound;
    EXPECT_EQ(message(unbound), "missing selected device");
}

}  // namespace

TEST_F(DeviceDetails, TheControlsCarryTheIdsOfTheirDialog)
{
    details_bench t;
    const int ids[] = {1205, 1000, 2040, 2055, 1017, 1018, 1019, 1020, 1063, 1064, 1065, 2056, 1074, 2070, 1212, 1492,
                       1071, 2071, 1069, 1493, 1077, 2072, 1075, 1494, 1081, 2073, 1079, 1495, 1084, 2074, 1080, 1490,
                       1086, 2075, 1083, 1491, 1014, 1007, 1005, 1068, 1066, 1955, 1956, 1237, 1110, 1957, 1260};
    for (int id : ids) {
        int found = 0;
        for (const QWidget* w : t.page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) ++found;
        EXPECT_EQ(found, 1) << id;
    }
}

// The " DALI Parameter " box holds its six rows and nothing more: captions
// and units as dialog 183 gives them, after a read that found every value.
TEST_F(DeviceDetails, TheParameterBoxHoldsItsSixRowsOnly)
{
    details_bench t;
    t.read();
    auto* box = t.page->findChild<QGroupBox*>("parameters_box");
    ASSERT_TRUE(box);
    QStringList texts;
    for (const QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
    texts.sort();
    QStringList expected{"MIN Level", "%", "MAX Level", "%", "Power On Level", "%",
                         "System Fail Level", "%", "Fade Time", "s", "Fade Rate", "step/s"};
    expected.sort();
    EXPECT_EQ(texts.join(" | "), expected.join(" | "));
    EXPECT_EQ(box->findChildren<QLineEdit*>().size(), 6);
}
