// The LED dimmer page, offscreen, on one channel of the simulated
// multi-channel dimmer: the tree gives the channel this page, Read fills
// the rows, an edit marks the page, Write sends what is present and
// nothing more, a direct command goes out with the bus's token held, values
// filled without a read, and a failed and an aborted read.

#include <gtest/gtest.h>

#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "configurator/bus/bus_interface.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/property_view_bench.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/generic/generic_pages.h"
#include "configurator/pages/generic/led_dimmer_page.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"
#include "configurator/tree/device_tree_view.h"
#include "configurator/tree/tree_item_kinds.h"

namespace {

using settings_t = MultiChannelDimmer_DeviceSettings;

constexpr uint8_t own = 0x0B;  // short address 5, command
constexpr uint8_t configuration_bank = 5;

// Every frame with the DTR0 and device-type presets it brings (-1: none),
// and the holder of the bus's I/O token while it went out.
class frame_log_bus : public DALISimBus {
public:
    struct frame {
        uint16_t word;
        int dtr = -1;
        int dt = -1;
        bool operator==(const frame&) const = default;
    };
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        const auto word = static_cast<uint16_t>(data & 0xFFFF);
        {
            std::lock_guard guard(lock_);
            log_.push_back({word, (flags & sim_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1,
                            (flags & sim_flags::device_type_supplied) ? ((dtr_dt >> 8) & 0xFF) : -1});
            holders_.push_back(get_io_operation());
        }
        if (intercept)
            if (const std::optional<int> result = intercept(word)) return *result;
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    std::vector<frame> log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }
    std::vector<std::string> holders() const
    {
        std::lock_guard guard(lock_);
        return holders_;
    }
    void clear()
    {
        std::lock_guard guard(lock_);
        log_.clear();
        holders_.clear();
    }
    std::function<std::optional<int>(uint16_t word)> intercept;

private:
    mutable std::mutex lock_;
    std::vector<frame> log_;
    std::vector<std::string> holders_;
};

// Channel 1 (short address 5) of a two-channel dimmer in operating variant
// 64 (thresholds shown), its configuration bank 5 with channel 2's
// broadcast-disable bit set. The bus answers the four threshold queries.
struct dimmer_page_bench {
    dimmer_page_bench()
    {
        page_test_app();
        static const bool installed = [] {
            install_generic_pages();
            return true;
        }();
        (void)installed;
        bus->slow_mode = false;
        auto d = std::make_unique<SimDALIMCDimmer>();
        d->variant = 1;
        d->channel_short_address = {5, 6, 255, 255};
        d->channel_groups = {0x0009, 0x0002, 0, 0};
        d->device_type_answer = 7;
        d->max_level = 240;
        d->min_level = 20;
        d->power_on_level = 200;
        d->system_failure_level = 100;
        d->fade = 0x37;
        d->scenes.fill(255);
        d->scenes[0] = 254;
        d->scenes[3] = 170;
        d->bank0.bytes.assign(17, 0);
        d->bank0.bytes[0] = 0x10;
        d->bank0.bytes[2] = configuration_bank;
        std::vector<uint8_t> bank3(14, 0);
        bank3[0] = 0x0D;
        bank3[2] = 0xFF;
        bank3[12] = configuration_bank;
        d->bank_at(3).bytes = bank3;
        std::vector<uint8_t> config(57, 0);
        config[0] = 0x38;
        config[2] = 0xFF;
        config[4] = 64;
        config[6] = 0x02;
        config[7] = 0xE4;
        d->bank_at(configuration_bank).bytes = config;
        twin = d.get();
        bus->add_device(std::move(d));
        bus->intercept = [this](uint16_t word) -> std::optional<int> {
            if ((word >> 8) == own && (word & 0xFF) >= 242 && (word & 0xFF) <= 245) return thresholds[(word & 0xFF) - 242];
            if (answer_override) return answer_override(word);
            return std::nullopt;
        };
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(0, 5, device_class::control_gear);
        device->short_address = 5;
        device->features = 1;  // the first channel
        device->set_device_type_list({7});
        device->settings = std::make_shared<settings_t>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page_services().read_devices_on_select = [] { return true; };
        page = std::make_unique<LEDDimmerPage>();
        page->activate(device->id, network);
    }
    ~dimmer_page_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
    }
    settings_t& held() { return static_cast<settings_t&>(*device->settings); }
    void read() { page->bus_command(156); }
    // A configuration command the interface sent twice counts once.
    std::vector<frame_log_bus::frame> distinct() const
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
    SimDALIMCDimmer* twin = nullptr;
    std::array<int, 4> thresholds{0x40, 0x30, 0x60, 0x50};
    std::function<std::optional<int>(uint16_t)> answer_override;
    std::unique_ptr<LEDDimmerPage> page;
};

class LedDimmerPage : public ::testing::Test {
protected:
    void SetUp() override { page_test_app(); }
    page_framework_services saved_ = page_services();
    void TearDown() override { page_services() = saved_; }
};

TEST_F(LedDimmerPage, TheTreeOpensThisPageForADimmerChannel)
{
    dimmer_page_bench t;
    const tree_item_record record = device_item(*t.network, *t.device);
    EXPECT_EQ(CDtSubFormCollection::page_kind_for(record), 35);
    CDtSubFormCollection host;
    EXPECT_EQ(host.get_dialog_id(35), 329);
    BaseDevicePage* shown = host.show_page_for_item(record, t.network);
    EXPECT_NE(dynamic_cast<LEDDimmerPage*>(shown), nullptr);
    if (shown) EXPECT_EQ(shown->device_id, t.device->id);
}

// The page's controls carry the ids of dialog 329.
TEST_F(LedDimmerPage, TheControlsCarryTheirDialogIds)
{
    dimmer_page_bench t;
    std::vector<int> ids = {1000, 1074, 2070, 1212, 1492, 1071, 2071, 1069, 1493, 1077, 2072, 1075, 1494, 1081,
                            2073, 1079, 1495, 1084, 2074, 1080, 1490, 1086, 2075, 1083, 1491, 1014, 1007, 1005,
                            1066, 1955, 1956, 1237, 1110, 1957, 1260, 1580, 1576, 1572, 1564, 1565, 1573, 1566,
                            1567, 1574, 1568, 1569, 1575, 1570, 1571, 1933, 1934, 1935, 1936, 1581, 1801, 1205,
                            1017, 2056, 1068};
    for (int g = 0; g < 16; ++g) ids.push_back(2040 + g);
    for (int n = 0; n < 16; ++n)
        for (int k = 0; k < 3; ++k) ids.push_back(1018 + 3 * n + k);
    for (int id : ids) EXPECT_NE(find_dlg_item(t.page.get(), id), nullptr) << id;
    EXPECT_EQ(find_dlg_item(t.page.get(), 2073), t.page->rows[LEDDimmerPage::system_failure_row].slider);
    EXPECT_EQ(find_dlg_item(t.page.get(), 1570), t.page->threshold_sliders[3]);
    EXPECT_EQ(find_dlg_item(t.page.get(), 1063), t.page->scene_boxes[15]);
    EXPECT_EQ(get_dialog_template_id(t.page.get()), 329);
    EXPECT_EQ(t.page->font().pointSize(), 8);
    for (int id : {1564, 1566, 1568, 1570})
        EXPECT_NE(qobject_cast<CEnhancedSliderCtrl*>(find_dlg_item(t.page.get(), id)), nullptr) << id;
}

TEST_F(LedDimmerPage, AReadFillsTheLevelRowsThresholdsAndTheBroadcastBit)
{
    dimmer_page_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());
    EXPECT_TRUE(t.page->group_boxes[0]->isChecked());
    EXPECT_TRUE(t.page->group_boxes[3]->isChecked());
    EXPECT_FALSE(t.page->group_boxes[1]->isChecked());
    EXPECT_EQ(t.page->scene_edits[0]->text(), "100");
    EXPECT_EQ(t.page->scene_edits[1]->text(), "MASK");
    EXPECT_FALSE(t.page->scene_boxes[1]->isChecked());
    EXPECT_EQ(t.page->rows[LEDDimmerPage::max_row].slider->value(), 240);
    EXPECT_EQ(t.page->rows[LEDDimmerPage::min_row].slider->value(), 20);
    EXPECT_EQ(t.page->rows[LEDDimmerPage::power_on_row].slider->value(), 200);
    EXPECT_EQ(t.page->rows[LEDDimmerPage::system_failure_row].slider->value(), 100);
    EXPECT_EQ(t.page->rows[LEDDimmerPage::fade_time_row].slider->value(), 3);
    EXPECT_EQ(t.page->rows[LEDDimmerPage::fade_rate_row].slider->value(), 7);
    EXPECT_FALSE(t.page->thresholds_box->isHidden()) << "operating variant 64";
    EXPECT_TRUE(t.page->thresholds_box->isEnabled());
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(t.page->threshold_sliders[k]->value(), t.thresholds[k]) << k;
    EXPECT_TRUE(t.page->broadcast_disable->isEnabled());
    EXPECT_FALSE(t.page->broadcast_disable->isChecked()) << "channel 2's bit is not channel 1's";
    EXPECT_EQ(t.page->set_level_box->title(), "Set Actual Level");
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(LedDimmerPage, EveryEditMarksThePageModified)
{
    const std::vector<std::pair<const char*, std::function<void(LEDDimmerPage&)>>> edits = {
        {"level slider", [](LEDDimmerPage& p) { p.rows[LEDDimmerPage::max_row].slider->setValue(230); }},
        {"scene box", [](LEDDimmerPage& p) { p.scene_boxes[1]->click(); }},
        {"threshold", [](LEDDimmerPage& p) { p.threshold_sliders[2]->setValue(0x70); }},
        {"broadcast bit", [](LEDDimmerPage& p) { p.broadcast_disable->click(); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        dimmer_page_bench t;
        t.read();
        ASSERT_FALSE(t.page->is_modified());
        edit(*t.page);
        EXPECT_TRUE(t.page->is_modified());
    }
}

TEST_F(LedDimmerPage, AWriteSendsEveryPresentValueAndNothingMore)
{
    dimmer_page_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    t.page->scene_boxes[1]->click();  // "100": level 254
    t.page->scene_boxes[3]->click();  // MASK
    t.page->rows[LEDDimmerPage::max_row].slider->setValue(230);
    t.page->threshold_sliders[0]->setValue(0x44);
    t.page->broadcast_disable->click();
    t.bus->clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << std::string(t.page->status_text.begin(), t.page->status_text.end());

    // What the channel stores: scenes, the levels and fades, the thresholds
    // under device type 7, each with its DTR0.
    using frame = frame_log_bus::frame;
    std::vector<frame> expected = {{dimmer_page_bench::word(own, 64), 254, -1}, {dimmer_page_bench::word(own, 65), 254, -1}};
    const std::pair<uint8_t, int> parameters[] = {{42, 230}, {43, 20}, {45, 200}, {44, 100}, {46, 3}, {47, 7}};
    for (const auto& [opcode, value] : parameters) expected.push_back({dimmer_page_bench::word(own, opcode), value, -1});
    const int thresholds[] = {0x44, 0x30, 0x60, 0x50};
    for (uint8_t k = 0; k < 4; ++k)
        expected.push_back({dimmer_page_bench::word(own, static_cast<uint8_t>(225 + k)), thresholds[k], 7});
    std::vector<frame> stores;
    for (const frame& f : t.distinct())
        if ((f.word >> 8) == own && f.dtr >= 0) stores.push_back(f);
    EXPECT_EQ(stores, expected);
    // The masked scenes are removed, every scene asked back.
    const std::vector<frame> sent = t.distinct();
    const auto has = [&](uint16_t w) {
        return std::any_of(sent.begin(), sent.end(), [w](const frame& f) { return f.word == w; });
    };
    for (uint8_t n = 0; n < 16; ++n) {
        EXPECT_EQ(has(dimmer_page_bench::word(own, static_cast<uint8_t>(80 + n))), n != 0 && n != 1) << n;
        EXPECT_TRUE(has(dimmer_page_bench::word(own, static_cast<uint8_t>(176 + n)))) << n;
    }
    // Nothing of device type 6, no physical minimum, no other bank cell.
    for (const frame& f : sent) EXPECT_NE(f.dt, 6);
    EXPECT_EQ(t.twin->max_level, 230);
    EXPECT_EQ(t.twin->scenes[1], 254);
    EXPECT_EQ(t.twin->scenes[3], 255);
    // Configuration cell 6 (DTR0 6) written with channel 1's bit added to
    // channel 2's, and no other cell written.
    std::vector<uint16_t> cell_writes;
    for (size_t i = 0; i < sent.size(); ++i)
        if ((sent[i].word >> 8) == 0xC7) cell_writes.push_back(sent[i].word);
    EXPECT_EQ(cell_writes, (std::vector<uint16_t>{0xC755, 0xC703, 0xC7FF})) << "unlock, the cell, relock";
    EXPECT_EQ(t.held().max_level, 230);
    EXPECT_EQ(t.held().switching_thresholds[0], 0x44);
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(LedDimmerPage, LeavingWithChangesAsksAndWritesOnYes)
{
    dimmer_page_bench t;
    t.read();
    t.page->rows[LEDDimmerPage::max_row].slider->setValue(210);
    // Offscreen the question takes its default answer, Yes.
    EXPECT_TRUE(t.page->query_close());
    EXPECT_EQ(t.twin->max_level, 210);
    EXPECT_FALSE(t.page->is_modified());
}

TEST_F(LedDimmerPage, ADirectCommandGoesOutUnderTheTokenAndThePollShowsTheLevel)
{
    dimmer_page_bench t;
    t.read();
    t.bus->clear();
    t.page->recall_max->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<frame_log_bus::frame> sent = t.bus->log();
    const std::vector<std::string> holders = t.bus->holders();
    const auto at = std::find_if(sent.begin(), sent.end(),
                                 [](const frame_log_bus::frame& f) { return f.word == dimmer_page_bench::word(own, 5); });
    ASSERT_NE(at, sent.end());
    EXPECT_EQ(holders[static_cast<size_t>(at - sent.begin())], "Direct command");
    EXPECT_TRUE(t.page->poll_timer->isActive());
    t.page->show();
    t.page->poll_actual_level();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.page->actual_level->text(), QString::number(t.twin->actual_level));
    EXPECT_EQ(t.page->previous_poll_answer, t.twin->actual_level);
    t.page->hide();
}

TEST_F(LedDimmerPage, ValuesFilledWithoutAReadGetDefaultsAndAreDroppedByTheNextRead)
{
    dimmer_page_bench t;
    page_services().read_devices_on_select = [] { return false; };
    t.device->max_level = 222;
    t.held().set_power_mw(4500);
    t.page->read_device();
    ASSERT_NE(t.page->operation_result, 0);
    const settings_t& s = t.held();
    EXPECT_TRUE(s.validity.test(19)) << "bit 19: filled without a read";
    EXPECT_EQ(s.max_level, 222);
    EXPECT_TRUE(s.validity.test(3));
    EXPECT_EQ(s.switching_thresholds, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(s.bank3_image->size(), 14u);
    EXPECT_EQ((*s.bank3_image)[12], 0x05);
    EXPECT_EQ((*s.bank3_image)[13], 0x06);
    ASSERT_EQ(s.extra_image_a->size(), 17u);
    EXPECT_EQ((*s.extra_image_a)[4], 0x10);
    ASSERT_EQ(s.channel_config_image->size(), 57u);
    EXPECT_EQ((*s.channel_config_image)[7], 0xE4);
    EXPECT_EQ((*s.channel_config_image)[33], 0xFF);
    EXPECT_EQ((*s.channel_config_image)[40], 0xFF);
    EXPECT_EQ((*s.channel_config_image)[41], 0x00);
    EXPECT_TRUE(s.power_known()) << "the power goes with the scene levels and the minimum level";

    // A real read: what was filled counts for nothing, the power stays. The
    // channel now tells device type 6: the thresholds are not asked again.
    t.twin->device_type_answer = 6;
    t.answer_override = [](uint16_t word) -> std::optional<int> {
        if (word == dimmer_page_bench::word(own, 161)) return -2;  // QUERY MAX LEVEL unanswered
        return std::nullopt;
    };
    t.read();
    EXPECT_FALSE(t.held().validity.test(19));
    EXPECT_FALSE(t.held().validity.test(3)) << "the cached MAX level is not kept as if read";
    EXPECT_FALSE(t.held().validity.test(led_dimmer::thresholds_bit)) << "the default thresholds are not kept as if read";
    EXPECT_TRUE(t.held().power_known());
    EXPECT_EQ(t.held().power_100_pct, 4500u);
}

// The mark of values filled without a read is bit 19 of the validity word:
// it goes into the network file with the values, so that the first read
// after the file is opened again drops them too.
TEST_F(LedDimmerPage, TheNetworkFileKeepsTheMarkOfValuesFilledWithoutARead)
{
    register_multichannel_dimmer_settings(settings_classes(), platform::archive_classes());
    dimmer_page_bench t;
    page_services().read_devices_on_select = [] { return false; };
    t.device->max_level = 222;
    t.page->read_device();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_TRUE(t.held().validity.test(3));

    char pattern[] = "/tmp/led-dimmer-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    CDALIPresdanDoc doc;
    doc.list.networks.push_back(t.network);
    CDALIPresdanDoc::write_file(folder / "dimmer.dnc", doc.snapshot_body(), 1);
    std::vector<std::shared_ptr<CDALINetwork>> opened = CDALIPresdanDoc::read_file(folder / "dimmer.dnc", {}, {}, {});
    std::filesystem::remove_all(folder);
    ASSERT_EQ(opened.size(), 1u);
    device_ptr channel;
    for (const device_ptr& d : opened[0]->get_children())
        if (d && d->short_address == 5) channel = d;
    ASSERT_TRUE(channel);
    auto* restored = dynamic_cast<settings_t*>(channel->settings.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->validity.test(19));
    EXPECT_EQ(restored->max_level, 222);

    // The opened channel read with QUERY MAX LEVEL unanswered: the MAX level
    // from the file counts for nothing.
    page_services().read_devices_on_select = [] { return true; };
    opened[0]->set_bus_interface(t.bus);
    t.list.networks.push_back(opened[0]);
    t.answer_override = [](uint16_t word) -> std::optional<int> {
        if (word == dimmer_page_bench::word(own, 161)) return -2;
        return std::nullopt;
    };
    LEDDimmerPage page;
    page.activate(channel->id, opened[0]);
    page.bus_command(156);
    EXPECT_FALSE(restored->validity.test(3));
    EXPECT_FALSE(restored->validity.test(19));
    EXPECT_FALSE(page.rows[LEDDimmerPage::max_row].slider->isEnabled());
}

TEST_F(LedDimmerPage, AFailedReadAndAnAbortedReadAreShownAsSuch)
{
    {
        SCOPED_TRACE("no answer");
        dimmer_page_bench t;
        t.twin->channel_short_address = {9, 6, 255, 255};
        t.read();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_FALSE(t.page->group_boxes[0]->isEnabled());
        EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
        EXPECT_FALSE(t.page->broadcast_disable->isEnabled());
        EXPECT_EQ(t.page->set_level_box->title(), "Set Colour Temp") << "the caption of the dialog, no refresh";
    }
    {
        SCOPED_TRACE("abort");
        dimmer_page_bench t;
        size_t frames = 0;
        t.answer_override = [&](uint16_t) -> std::optional<int> {
            if (++frames == 10) t.bus->abort_flag = true;
            return std::nullopt;
        };
        t.read();
        EXPECT_EQ(t.page->operation_result, 0);
        EXPECT_EQ(t.page->status_text, L"Der Vorgang wurde abgebrochen.");
        EXPECT_FALSE(t.page->scene_boxes[0]->isEnabled());
        t.bus->abort_flag = false;
    }
}

// The properties bar keeps one page for the dimmer's channels. When the
// read on showing the second channel again fails (here: cancelled on its
// first frame), the page stays locked: it does not open on the first
// channel's values, and leaving it sends nothing to the second channel.
TEST_F(LedDimmerPage, AFailedReadOnShowingAChannelNeverOpensItOnTheChannelBefore)
{
    dimmer_page_bench t;
    const device_ptr second = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    second->short_address = 6;
    second->features = 2;
    second->set_device_type_list({7});
    second->settings = std::make_shared<settings_t>();
    constexpr uint8_t second_own = 0x0D;  // short address 6, command
    bool cancel_second = false;
    t.answer_override = [&](uint16_t word) -> std::optional<int> {
        if ((word >> 8) == second_own && cancel_second) t.bus->abort_flag = true;
        if (word == dimmer_page_bench::word(second_own, 161)) return 100;  // the second channel's MAX
        return std::nullopt;
    };
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };
    property_view_bench v(*t.network, *second);
    auto* page = dynamic_cast<LEDDimmerPage*>(v.page);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->operation_result, 0);
    const LEDDimmerPage::parameter_row& max_row = page->rows[LEDDimmerPage::max_row];
    EXPECT_EQ(max_row.slider->value(), 100);

    const auto show = [&](const CDALIDevice& device) {
        ASSERT_TRUE(v.view.selection_may_change());
        const tree_item_record record = device_item(*t.network, device);
        v.view.show_item(&record);
        settle();
    };
    show(*t.device);
    ASSERT_EQ(shown_device_page(v.view.properties_bar()->current_page()), page) << "one page for the channels";
    ASSERT_NE(page->operation_result, 0);
    EXPECT_EQ(max_row.slider->value(), 240);

    cancel_second = true;
    show(*second);
    t.bus->abort_flag = false;
    cancel_second = false;
    ASSERT_EQ(page->device_id, second->id);
    EXPECT_EQ(page->operation_result, 0);
    // None of the rows opens again on the first channel's values.
    const std::vector<std::pair<const char*, QWidget*>> rows = {
        {"MAX", max_row.slider},           {"scene 1", page->scene_boxes[1]},
        {"group 0", page->group_boxes[0]}, {"threshold", page->threshold_sliders[0]},
        {"broadcast bit", page->broadcast_disable},
    };
    for (const auto& [name, control] : rows) EXPECT_FALSE(control->isEnabled()) << name;
    // What a user can reach: an enabled control only.
    if (page->scene_boxes[1]->isEnabled()) page->scene_boxes[1]->click();
    if (page->threshold_sliders[0]->isEnabled()) page->threshold_sliders[0]->setValue(0x44);
    t.bus->clear();
    show(*t.device);
    for (const frame_log_bus::frame& f : t.distinct())
        if ((f.word >> 8) == second_own) {
            const int opcode = f.word & 0xFF;
            EXPECT_FALSE((opcode >= 42 && opcode <= 47) || (opcode >= 64 && opcode <= 95) || (opcode >= 225 && opcode <= 228))
                << "stored into the second channel: " << std::hex << f.word;
        }
}

// A read that fails after one that succeeded locks the DALI parameter rows
// (captions, sliders, edits, units) with the groups and scenes; "No
// dimensions" (1580) is not among them. The next good read opens them again.
TEST_F(LedDimmerPage, AFailedReadLocksTheParameterRowsButNotTheUnitSwitch)
{
    dimmer_page_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const std::array<uint8_t, 4> answering = t.twin->channel_short_address;
    const auto rows_enabled = [&] {
        const LEDDimmerPage::parameter_row& r = t.page->rows[LEDDimmerPage::max_row];
        return std::vector<bool>{r.label->isEnabled(), r.slider->isEnabled(), r.edit->isEnabled(), r.unit->isEnabled(),
                                 t.page->rows[LEDDimmerPage::fade_rate_row].slider->isEnabled(),
                                 t.page->ratio_label->isEnabled()};
    };
    EXPECT_EQ(rows_enabled(), std::vector<bool>(6, true));

    t.twin->channel_short_address = {9, 6, 255, 255};
    t.read();
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(rows_enabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(t.page->no_dimensions->isEnabled());

    t.twin->channel_short_address = answering;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_EQ(rows_enabled(), std::vector<bool>(6, true));
}

// A channel that leaves QUERY GROUPS 0-7 (0xC0) unanswered: its groups are
// unknown, its thresholds, which it answered, are shown and can be edited.
TEST_F(LedDimmerPage, UnansweredGroupsLeaveTheThresholdsUsable)
{
    dimmer_page_bench t;
    t.answer_override = [](uint16_t word) -> std::optional<int> {
        if (word == dimmer_page_bench::word(own, 0xC0)) return -2;
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    EXPECT_FALSE(t.page->group_boxes[0]->isEnabled());
    EXPECT_TRUE(t.page->thresholds_box->isEnabled());
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(t.page->threshold_sliders[k]->value(), t.thresholds[k]) << k;
}

// A channel that leaves QUERY SCENE LEVEL 0 unanswered: the scene rows are
// emptied and locked, the level and fade rows, which were read, can be used.
TEST_F(LedDimmerPage, WithoutTheScenesTheLevelRowsThatWereReadStayUsable)
{
    dimmer_page_bench t;
    t.answer_override = [](uint16_t word) -> std::optional<int> {
        if (word == dimmer_page_bench::word(own, 176)) return -2;
        return std::nullopt;
    };
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    for (size_t n = 0; n < 16; ++n) {
        EXPECT_FALSE(t.page->scene_boxes[n]->isEnabled()) << n;
        EXPECT_TRUE(t.page->scene_edits[n]->text().isEmpty()) << n;
    }
    for (const LEDDimmerPage::parameter_row& r : t.page->rows) {
        EXPECT_TRUE(r.slider->isEnabled());
        EXPECT_TRUE(r.edit->isEnabled());
    }
    EXPECT_EQ(t.page->rows[LEDDimmerPage::max_row].slider->value(), 240);
    EXPECT_TRUE(t.page->group_boxes[0]->isEnabled());
}

// QUERY ACTUAL LEVEL unanswered on a later read: the level read before is
// no longer taken as the gear's, the page shows "-".
TEST_F(LedDimmerPage, AnUnansweredActualLevelQueryShowsTheLevelAsUnknown)
{
    dimmer_page_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_TRUE(t.device->is_valid(device_valid::actual_level));
    EXPECT_EQ(t.page->actual_level->text(), QString::number(t.twin->actual_level));

    t.answer_override = [](uint16_t word) -> std::optional<int> {
        if (word == dimmer_page_bench::word(own, 160)) return -2;  // no answer
        return std::nullopt;
    };
    t.read();
    EXPECT_FALSE(t.device->is_valid(device_valid::actual_level));
    t.page->refresh_page();
    EXPECT_EQ(t.page->actual_level->text(), "-");
}

// In the property view: a Read that succeeds offers the bar's Write, one
// that fails takes it away (the page would write what it could not read).
TEST_F(LedDimmerPage, TheBarsWriteFollowsTheLastRead)
{
    dimmer_page_bench t;
    t.page.reset();
    property_view_bench v(*t.network, *t.device);
    ASSERT_TRUE(dynamic_cast<LEDDimmerPage*>(v.page));
    // Channel 1 answers at its address 5, or no more at 9.
    v.expect_write_follows_read([&](bool answers) { t.twin->channel_short_address = {static_cast<uint8_t>(answers ? 5 : 9), 6, 255, 255}; });
}

TEST_F(LedDimmerPage, ASceneTheChannelAnswersDifferentlyFailsTheWriteWithItsText)
{
    dimmer_page_bench t;
    t.read();
    t.page->scene_boxes[1]->click();
    t.page->rows[LEDDimmerPage::max_row].slider->setValue(230);
    t.answer_override = [](uint16_t word) -> std::optional<int> {
        if (word == dimmer_page_bench::word(own, 65)) return -1;  // STORE THE DTR AS SCENE 1 ignored
        return std::nullopt;
    };
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_NE(t.page->status_text.find(L"Szenen- Programmierung fehlgeschlagen!"), std::wstring::npos);
    EXPECT_EQ(t.twin->max_level, 240);
    EXPECT_EQ(t.held().max_level, 240);
}

TEST_F(LedDimmerPage, TheSecondChannelOfAPairShowsPlainLevelsAndWritesThemAsShown)
{
    dimmer_page_bench t;
    t.twin->bank_at(configuration_bank).bytes[4] = 1;  // channels paired
    const device_ptr second = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    second->short_address = 6;
    second->features = 2;
    second->set_device_type_list({7});
    second->settings = std::make_shared<settings_t>();
    ASSERT_EQ(second->get_all_device_parts().size(), 2u);

    LEDDimmerPage page;
    page.activate(second->id, t.network);
    page.bus_command(156);
    ASSERT_NE(page.operation_result, 0);
    EXPECT_TRUE(page.ratio_mode);
    EXPECT_TRUE(page.no_dimensions->isChecked());
    EXPECT_FALSE(page.no_dimensions->isEnabled());
    EXPECT_EQ(page.set_level_box->title(), "Set Colour");
    EXPECT_EQ(page.rows[LEDDimmerPage::min_row].edit->text(), "20");
    EXPECT_EQ(page.rows[LEDDimmerPage::min_row].unit->text(), "");
    EXPECT_EQ(page.scene_edits[3]->text(), "170");

    // The scene rows show levels: a write stores them as levels, not as
    // percent.
    t.bus->clear();
    page.rows[LEDDimmerPage::max_row].slider->setValue(230);
    page.bus_command(155);
    ASSERT_NE(page.operation_result, 0);
    constexpr uint8_t second_own = 0x0D;
    bool stored = false;
    for (const frame_log_bus::frame& f : t.distinct())
        if (f.word == dimmer_page_bench::word(second_own, 64 + 3)) {
            EXPECT_EQ(f.dtr, 170);
            stored = true;
        }
    EXPECT_TRUE(stored);
}

// A tunable-white pair (variant code 2): the second channel's rows are
// ratios between the two channels.
TEST_F(LedDimmerPage, TheSecondChannelOfATunableWhitePairShowsRatios)
{
    dimmer_page_bench t;
    t.twin->bank_at(configuration_bank).bytes[4] = 1;
    t.twin->min_level = 127;
    const device_ptr second = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    second->short_address = 6;
    second->features = 2;
    second->product_code = 2;
    second->set_valid(device_valid::product_code);
    second->set_device_type_list({7});
    second->settings = std::make_shared<settings_t>();

    LEDDimmerPage page;
    page.activate(second->id, t.network);
    page.bus_command(156);
    ASSERT_NE(page.operation_result, 0);
    EXPECT_EQ(page.variant_code, 2);
    EXPECT_TRUE(page.ratio_mode);
    EXPECT_EQ(page.set_level_box->title(), "Set Colour Temp");
    EXPECT_EQ(page.rows[LEDDimmerPage::min_row].edit->text(), "50.0 / 50.0");
    EXPECT_EQ(page.rows[LEDDimmerPage::min_row].unit->text(), "");
}


// The second channel (short address 6) of the bench's dimmer, its channels
// paired (configuration cell 4 = 1), with the device's variant code.
device_ptr add_paired_second_channel(dimmer_page_bench& t, std::optional<int> variant_code)
{
    t.twin->bank_at(configuration_bank).bytes[4] = 1;
    const device_ptr second = t.network->get_or_add_sub_device(0, 6, device_class::control_gear);
    second->short_address = 6;
    second->features = 2;
    if (variant_code) {
        second->product_code = static_cast<uint32_t>(*variant_code);
        second->set_valid(device_valid::product_code);
    }
    second->set_device_type_list({7});
    second->settings = std::make_shared<settings_t>();
    return second;
}

// The level row of a pair: a colour-temperature pair (variant code 2) shows
// and takes the second channel's share in percent, any other pair the plain
// level; "Übernehmen" sends that level as direct arc power.
TEST_F(LedDimmerPage, TheSetLevelRowOfAPairShowsAndSendsTheSecondChannelByTheVariant)
{
    struct variant_case {
        const char* name;
        std::optional<int> variant_code;
        const char* shown_at_127;  // slider at 127
        QString typed;
        int sent_level;  // DIRECT ARC POWER of the typed entry
    };
    const variant_case cases[] = {
        {"no variant code", std::nullopt, "127", "50", 50},
        {"variant code 1", 1, "127", "50", 50},
        {"variant code 2", 2, "50.0", "50", 127},
        {"variant code 2, 25 %", 2, "50.0", "25", 64},
        {"variant code 3, level 200", 3, "127", "200", 200},
    };
    for (const variant_case& c : cases) {
        SCOPED_TRACE(c.name);
        dimmer_page_bench t;
        const device_ptr second = add_paired_second_channel(t, c.variant_code);
        LEDDimmerPage page;
        page.activate(second->id, t.network);
        page.bus_command(156);
        ASSERT_NE(page.operation_result, 0);
        ASSERT_TRUE(page.ratio_mode);

        page.set_level_slider->setValue(127);
        EXPECT_EQ(page.set_level_edit->text(), c.shown_at_127);

        page.set_level_edit->setText(c.typed);
        emit page.set_level_edit->textEdited(c.typed);
        EXPECT_EQ(page.set_level_slider->value(), c.sent_level);
        t.bus->clear();
        page.set_level->click();
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
        page.poll_timer->stop();
        // Direct arc power to short address 6: address byte 0x0C, the level.
        std::vector<uint16_t> direct;
        for (const frame_log_bus::frame& f : t.bus->log())
            if ((f.word >> 8) == 0x0C) direct.push_back(f.word);
        EXPECT_EQ(direct, (std::vector<uint16_t>{static_cast<uint16_t>(0x0C00 | c.sent_level)}));
    }
}

// A percentage typed into the set-level row of channel 1 moves the slider
// to its level on the DALI curve, round((log10 p + 1) * 253 / 3 + 1), only
// when that level lies in 0..254; "Übernehmen" then sends the slider's level.
TEST_F(LedDimmerPage, APercentageWhoseLevelLiesBeyondTheSliderLeavesIt)
{
    const struct {
        QString typed;
        int position;  // slider 1237 after the entry, from 100
    } cases[] = {{"100", 254}, {"50", 229}, {"0", 0}, {"150", 100}, {"0.01", 100}, {"-5", 100}};
    dimmer_page_bench t;
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    ASSERT_FALSE(t.page->ratio_mode);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        t.page->set_level_slider->setValue(100);
        t.page->set_level_edit->setText(c.typed);
        emit t.page->set_level_edit->textEdited(c.typed);
        EXPECT_EQ(t.page->set_level_slider->value(), c.position);
    }
    t.bus->clear();
    t.page->set_level->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    t.page->poll_timer->stop();
    std::vector<uint16_t> direct;
    for (const frame_log_bus::frame& f : t.bus->log())
        if ((f.word >> 8) == 0x0A) direct.push_back(f.word);
    EXPECT_EQ(direct, (std::vector<uint16_t>{0x0A64})) << "DIRECT ARC POWER 100 to short address 5";
}

// A fade rate of 0 ("not app") is shown at its place on the slider, and
// is written as 1, the slowest rate the gear takes.
TEST_F(LedDimmerPage, AFadeRateOfZeroIsShownAsNotApplicableAndWrittenAsOne)
{
    dimmer_page_bench t;
    t.twin->fade = 0x30;  // fade time 3, fade rate 0
    t.read();
    ASSERT_NE(t.page->operation_result, 0);
    const LEDDimmerPage::parameter_row& rate = t.page->rows[LEDDimmerPage::fade_rate_row];
    EXPECT_EQ(rate.slider->minimum(), 0);
    EXPECT_EQ(rate.slider->maximum(), 15);
    EXPECT_EQ(rate.slider->value(), 0);
    EXPECT_EQ(rate.edit->text(), "not app");
    EXPECT_FALSE(t.page->is_modified()) << "showing the stored rate is no edit";

    t.page->rows[LEDDimmerPage::max_row].slider->setValue(230);
    t.bus->clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0);
    bool sent = false;
    for (const frame_log_bus::frame& f : t.distinct())
        if (f.word == dimmer_page_bench::word(own, 47)) {
            EXPECT_EQ(f.dtr, 1);  // STORE THE DTR AS FADE RATE with 1
            sent = true;
        }
    EXPECT_TRUE(sent);
}


// The captions of the level group and the level rows are the language's
// texts: a language module with texts of its own for them shows those.
TEST_F(LedDimmerPage, TheLevelCaptionsAreTheLanguagesTexts)
{
    string_table_services strings;
    strings.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 765 || id == 766 || id == 803 || (id >= 777 && id <= 784)) return L"L-" + std::to_wstring(id);
        return std::nullopt;
    };
    install_string_tables(strings);
    struct restore_texts {
        ~restore_texts() { install_string_tables({}); }
    } restore;

    struct caption_case {
        const char* name;
        bool second_channel;
        std::optional<int> variant_code;
        const char* group;
        std::array<const char*, 4> rows;
    };
    const caption_case cases[] = {
        {"channel 1", false, std::nullopt, "L-765", {"L-777", "L-778", "L-779", "L-780"}},
        {"pair, variant code 2", true, 2, "L-766", {"L-781", "L-782", "L-783", "L-784"}},
        {"pair, no variant code", true, std::nullopt, "L-803", {"L-777", "L-778", "L-779", "L-780"}},
    };
    for (const caption_case& c : cases) {
        SCOPED_TRACE(c.name);
        dimmer_page_bench t;
        LEDDimmerPage* page = t.page.get();
        LEDDimmerPage second_page;
        if (c.second_channel) {
            const device_ptr second = add_paired_second_channel(t, c.variant_code);
            second_page.activate(second->id, t.network);
            page = &second_page;
        }
        page->bus_command(156);
        ASSERT_NE(page->operation_result, 0);
        EXPECT_EQ(page->set_level_box->title(), c.group);
        for (int r = LEDDimmerPage::min_row; r <= LEDDimmerPage::system_failure_row; ++r)
            EXPECT_EQ(page->rows[static_cast<size_t>(r)].label->text(), c.rows[static_cast<size_t>(r)]) << r;
    }
}


// The device picture: the placeholder picture 180 on a page not yet shown,
// the dimmer's own picture after the activation, with the channel at its
// position on the dimmer: its two bits of configuration cell 7, plus one.
TEST_F(LedDimmerPage, TheDevicePictureIsRenewedOnActivationForTheChannelsPosition)
{
    // A picture library holding the placeholder and the catalogue's
    // picture of gear it has no row for.
    QTemporaryDir folder;
    picture_library_services services;
    services.cache_folder = folder.path().toStdString();
    services.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
        if (id == 180) return png_of(40, 40, 0xFF404040);
        if (id == 509) return png_of(48, 48, 0xFF808080);
        return {};
    };
    picture_registry library(services);
    picture_registry* const previous = g_picture_registry;
    g_picture_registry = &library;
    struct restore_library {
        picture_registry* previous;
        ~restore_library() { g_picture_registry = previous; }
    } restore{previous};

    shared_picture placeholder;
    library.get_picture(placeholder, 180, true);
    {
        LEDDimmerPage fresh;
        ASSERT_TRUE(fresh.device_picture);
        ASSERT_TRUE(fresh.device_picture->picture_at(0));
        EXPECT_EQ(fresh.device_picture->picture_at(0)->key, placeholder.key);
    }

    struct position_case {
        const char* name;
        int cell7;  // -1: the configuration is not known
        bool second_channel;
        int position;
    };
    const position_case cases[] = {
        {"channel 1 in the first place", 0xE4, false, 1},
        {"channel 2 in the second place", 0xE4, true, 2},
        {"channel 1 in the fourth place", 0x1B, false, 4},
        {"channel 2 in the third place", 0x1B, true, 3},
        {"no configuration: the channel number", -1, true, 2},
    };
    for (const position_case& c : cases) {
        SCOPED_TRACE(c.name);
        dimmer_page_bench t;
        if (c.cell7 >= 0)
            t.twin->bank_at(configuration_bank).bytes[7] = static_cast<uint8_t>(c.cell7);
        else
            t.twin->bank_at(3).bytes[12] = 0xFF;  // names no configuration bank
        device_ptr device = t.device;
        if (c.second_channel) device = add_paired_second_channel(t, std::nullopt);
        LEDDimmerPage page;
        page.activate(device->id, t.network);
        ASSERT_TRUE(page.device_picture->picture_at(0));
        EXPECT_NE(page.device_picture->picture_at(0)->key, placeholder.key) << "renewed on activation";
        page.bus_command(156);
        ASSERT_NE(page.operation_result, 0);
        EXPECT_EQ(page.channel_position(), c.position);
        const shared_picture* shown = page.device_picture->picture_at(0);
        ASSERT_TRUE(shown);
        EXPECT_NE(shown->key, placeholder.key) << "renewed";
        shared_picture expected;
        get_device_picture_key(expected, *device, c.position);
        EXPECT_EQ(shown->key, expected.key);
    }
}

}  // namespace
