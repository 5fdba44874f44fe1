// The bridge's pairing panel and dialog against the bridge twin: the rows
// of a master and of a slave, the signal classes, the merge of paired and
// found devices, a search that starts and stops the twin's scan, and a save
// that pairs devices (refused beyond 20).

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCoreApplication>
#include "configurator/ui/animation_control.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/zephal/tests/zephal_test_bench.h"
#include "configurator/pages/zephal/zephal_bridge_pairing.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/user_action_waiting_dialog.h"

namespace {

struct asked {
    std::vector<std::wstring> texts;
    int answer = IDYES;
    zephal_ask hook()
    {
        return [this](const std::wstring& text, unsigned) {
            texts.push_back(text);
            return answer;
        };
    }
};

// Events are handled until the condition holds (the search worker posts).
bool wait_for(const std::function<bool()>& condition)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void set_paired(Zephal2Bridge_DeviceSettings& s, const std::vector<found_device>& devices)
{
    Zephal2Bridge_pairing_devices_bank bank;
    bank.clear();
    for (const found_device& d : devices) bank.add_entry(d);
    // As read from the bridge: every cell of an entry is there.
    for (size_t i = 0; i < devices.size(); ++i) bank[9 + 6 * i] = 0;
    s.get_memory_bank(5) = bank;
}

// The bench's host shown inside a window for the test's length; the bench
// keeps owning it.
struct host_in_window {
    host_in_window(QWidget& host, QWidget& window) : host_(host) { host.setParent(&window); }
    ~host_in_window() { host_.setParent(nullptr); }
    QWidget& host_;
};

}  // namespace

TEST(ZephalBridgePairing, SignalClasses)
{
    const struct {
        int signal, bars;
        const wchar_t* text;
    } cases[] = {{-128, 0, L"sehr schwach"}, {-90, 0, L"sehr schwach"}, {-89, 1, L"schwach"}, {-85, 1, L"schwach"},
                 {-84, 2, L"mittel"},        {-70, 2, L"mittel"},       {-60, 3, L"gut"},     {-59, 4, L"sehr gut"},
                 {-1, 4, L"sehr gut"},       {0, 0, L"invalid"},        {127, 0, L"invalid"}};
    for (const auto& c : cases) {
        const signal_class got = classify_signal(static_cast<int8_t>(c.signal));
        EXPECT_EQ(got.bars, c.bars) << c.signal;
        EXPECT_EQ(got.text, c.text) << c.signal;
    }
}

// Slave i's count (cells 23 + 10i..26 + 10i) against the reference (cells
// 17..20): count x 1000 / reference, shown divided by 10 as "{:.0f}%", "-"
// for 0; a slave whose cells are missing gets nothing (empty: its text stays),
// and so does every slave while the header (cells 13..20) is missing.
TEST(ZephalBridgePairing, SignalColumn)
{
    DALI2MemoryBank stats(8);
    stats.DALIDataArray::set_u32(23, 50);
    stats.DALIDataArray::set_u32(33, 0);
    EXPECT_EQ(signal_column_texts(stats, 3), (std::vector<std::wstring>{L"", L"", L""})) << "no header";
    for (int c = 13; c <= 20; ++c) stats[c] = 0;
    EXPECT_EQ(signal_column_texts(stats, 3), (std::vector<std::wstring>{L"-", L"-", L""})) << "reference 0";
    stats.DALIDataArray::set_u32(17, 200);
    EXPECT_EQ(signal_column_texts(stats, 3), (std::vector<std::wstring>{L"25%", L"-", L""}));
    stats.DALIDataArray::set_u32(17, 1999);
    EXPECT_EQ(signal_column_texts(stats, 3), (std::vector<std::wstring>{L"2%", L"-", L""})) << "50000 / 1999 = 25, / 10";
    stats.DALIDataArray::set_u32(17, 2001);
    EXPECT_EQ(signal_column_texts(stats, 3), (std::vector<std::wstring>{L"2%", L"-", L""})) << "24 / 10";
    stats.DALIDataArray::set_u32(17, 5001);
    EXPECT_EQ(signal_column_texts(stats, 3), (std::vector<std::wstring>{L"-", L"-", L""})) << "9 / 10 is 0";
}

TEST(ZephalBridgePairing, PairedRowsFirstThenFound)
{
    const std::vector<found_device> paired{{10, 147}, {20, 101}, {30, 147}};
    const std::vector<found_device> found{{40, 147, -70}, {20, 101, -60}, {30, 148, -50}};
    const std::vector<pairing_row> rows = merge_pairing_rows(paired, found);
    const std::vector<pairing_row> expected{
        {pairing_row::paired, {10, 147}},
        {pairing_row::paired | pairing_row::found, {20, 101, -60}},
        {pairing_row::paired, {30, 147}},  // another type code is another device
        {pairing_row::found, {40, 147, -70}},
        {pairing_row::found, {30, 148, -50}},
    };
    EXPECT_EQ(rows, expected);
}

TEST(ZephalBridgePairing, PanelRowsOfMasterAndSlave)
{
    for (const int type : {441, 453}) {
        bridge_page_bench t(type);
        auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
        ASSERT_TRUE(panel);
        panel->load_from_settings(0);
        EXPECT_FALSE(panel->isEnabled()) << "no mode";

        Zephal2Bridge_DeviceSettings& copy = *t.edit_copy();
        copy.get_memory_bank(7)[3] = 1;
        set_paired(copy, {{1111, 147}, {2222, 154}});
        DALI2MemoryBank& stats = copy.get_memory_bank(8);
        for (int c = 13; c <= 20; ++c) stats[c] = 0;
        stats.DALIDataArray::set_u32(17, 400);
        stats.DALIDataArray::set_u32(23, 100);
        panel->load_from_settings(0);
        EXPECT_TRUE(panel->isEnabled());
        EXPECT_EQ(panel->list->columnCount(), type == 453 ? 3 : 2) << type;
        EXPECT_EQ(panel->refresh_button->isVisibleTo(panel), type == 453);
        ASSERT_EQ(panel->list->topLevelItemCount(), 2);
        EXPECT_EQ(panel->list->topLevelItem(1)->text(1), "2222");
        if (type == 453) {
            EXPECT_EQ(panel->list->topLevelItem(0)->text(2), "25%");
            EXPECT_EQ(panel->list->topLevelItem(1)->text(2), "");
            // 200 x 100 / 300 = 66.7: the share is rounded, not cut.
            stats.DALIDataArray::set_u32(17, 300);
            stats.DALIDataArray::set_u32(23, 200);
            panel->load_from_settings(0);
            EXPECT_EQ(panel->list->topLevelItem(0)->text(2), "67%");
        }
        EXPECT_TRUE(panel->action_button->isEnabled());

        copy.get_memory_bank(7)[3] = 0;
        copy.get_memory_bank(6)[3] = 1;
        panel->load_from_settings(0);
        ASSERT_EQ(panel->list->topLevelItemCount(), 1);
        EXPECT_EQ(panel->list->topLevelItem(0)->text(1), "unknown id");
        for (int c = 4; c <= 7; ++c) copy.get_memory_bank(6)[c] = 0;
        copy.get_memory_bank(6)[4] = 7;
        panel->load_from_settings(0);
        EXPECT_EQ(panel->list->topLevelItem(0)->text(1), "7");
        copy.get_memory_bank(6)[3] = 0;
        panel->load_from_settings(0);
        EXPECT_EQ(panel->list->topLevelItemCount(), 0);
        EXPECT_FALSE(panel->action_button->isEnabled());
    }
}

TEST(ZephalBridgePairing, UnbindSlave)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 0;
    t.settings().get_memory_bank(6)[3] = 1;
    twin_bank(*t.sim, 6)[3] = 1;
    t.edit_copy()->get_memory_bank(7)[3] = 0;
    t.edit_copy()->get_memory_bank(6)[3] = 1;
    auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
    ASSERT_TRUE(panel);
    asked a;
    a.answer = IDNO;
    panel->ask = a.hook();
    t.b.bus->clear();
    panel->action();
    EXPECT_EQ(a.texts.size(), 1u);
    EXPECT_TRUE(t.b.bus->sent().empty()) << "No unbinds nothing";
    a.answer = IDYES;
    panel->action();
    EXPECT_EQ(twin_bank(*t.sim, 6)[3], optional_byte(0));
    EXPECT_EQ(t.settings().find_bank(6)[3], optional_byte(0));
    EXPECT_EQ(a.texts.size(), 2u) << "no error";

    t.b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    t.settings().get_memory_bank(6)[3] = 1;
    panel->action();
    ASSERT_EQ(a.texts.size(), 4u);
    EXPECT_EQ(a.texts.back(), L"Fehler beim Trennen vom Master.");
}

// An unbind confirmed while another operation holds the bus is refused
// with "Another DALI Bus operation is in progress": no frame goes out, the
// slave stays bound, and no unbinding error follows.
TEST(ZephalBridgePairing, AnUnbindWhileTheBusIsBusyIsToldAndSendsNothing)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 0;
    t.settings().get_memory_bank(6)[3] = 1;
    twin_bank(*t.sim, 6)[3] = 1;
    t.edit_copy()->get_memory_bank(7)[3] = 0;
    t.edit_copy()->get_memory_bank(6)[3] = 1;
    auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
    ASSERT_TRUE(panel);
    asked a;
    panel->ask = a.hook();
    std::vector<std::wstring> told;
    string_table_services boxes;
    boxes.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(boxes));
    batch_read_active = true;

    std::promise<bool> held;
    std::promise<void> release;
    std::thread holder([&] {
        bus_action_run run(bus_action::on(*t.bridge, "Zephal Bridge search"));
        held.set_value(run.started());
        release.get_future().wait();
    });
    const bool holding = held.get_future().get();
    t.b.bus->clear();
    if (holding) panel->action();
    release.set_value();
    holder.join();
    batch_read_active = false;
    install_string_tables({});

    ASSERT_TRUE(holding);
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Another DALI Bus operation is in progress (Zephal Bridge search)"}))
        << "the holder named";
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(twin_bank(*t.sim, 6)[3], optional_byte(1));
    EXPECT_EQ(a.texts.size(), 1u) << "the question only";
}

TEST(ZephalBridgePairing, SearchThenPair)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    set_paired(t.settings(), {{0x0A0B0C0D, 147}});
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    ASSERT_EQ(dialog.list->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(dialog.list->topLevelItem(0)->text(3), "") << "no search yet";

    ASSERT_TRUE(dialog.search_animation);
    EXPECT_EQ(dialog.search_animation->property("dlg_item_id").toInt(), 3378);
    EXPECT_TRUE(dialog.search_animation->isHidden()) << "no search yet";
    t.b.bus->clear();
    // The busy spinner: its 36 frames as high as the search button.
    EXPECT_EQ(dialog.search_animation->frame_count(), 36u);
    EXPECT_EQ(dialog.search_animation->height(), dialog.search_button->sizeHint().height());
    EXPECT_FALSE(dialog.search_animation->running());
    dialog.toggle_search();
    EXPECT_FALSE(dialog.search_animation->isHidden()) << "shown while the search runs";
    EXPECT_TRUE(dialog.search_animation->running()) << "played while the search runs";
    EXPECT_FALSE(dialog.save_button->isEnabled());
    ASSERT_TRUE(wait_for([&] { return dialog.ticks() >= 1; }));
    EXPECT_EQ(dialog.list->topLevelItem(0)->text(3), "nicht gefunden");
    {
        // Between two polls the search still holds the bus: nothing else runs.
        bus_action_run other(bus_action::on(*t.bridge, "another operation").poll());
        EXPECT_FALSE(other.started());
        EXPECT_EQ(other.holder_name(), "Zephal Bridge search");
    }
    dialog.toggle_search();
    EXPECT_FALSE(dialog.searching());
    EXPECT_TRUE(dialog.search_animation->isHidden()) << "hidden once the search stops";
    EXPECT_FALSE(dialog.search_animation->running()) << "stopped once the search stops";
    EXPECT_TRUE(dialog.save_button->isEnabled());
    EXPECT_EQ(twin_bank(*t.sim, 3)[3], optional_byte(0)) << "the twin's scan was stopped";
    EXPECT_TRUE(a.texts.empty());

    dialog.list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    ASSERT_TRUE(dialog.save()) << "an empty pairing list unpairs all";
    EXPECT_EQ(twin_bank(*t.sim, 5)[3], optional_byte(0));

    set_paired(t.settings(), {{1, 147}, {2, 148}});
    dialog.show_rows(false);
    t.b.bus->clear();
    ASSERT_TRUE(dialog.save());
    EXPECT_EQ(twin_bank(*t.sim, 5)[3], optional_byte(2));
    EXPECT_EQ(twin_bank(*t.sim, 5).get_cells(4, 5), (std::vector<uint8_t>{1, 0, 0, 0, 147}));
    EXPECT_EQ(get_paired_devices(t.bridge->settings.get()).size(), 2u);
}

// A redraw of the rows keeps the first visible row where the user left it.
TEST(ZephalBridgePairing, RedrawKeepsTheScrollPosition)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    std::vector<found_device> many;
    for (uint32_t i = 0; i < 20; ++i) many.push_back({100 + i, 147});
    set_paired(t.settings(), many);
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    dialog.resize(560, 240);
    dialog.show();
    ASSERT_EQ(dialog.list->topLevelItemCount(), 20);
    dialog.list->scrollToItem(dialog.list->topLevelItem(5), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog.list->indexAt(QPoint(0, 0)).row(), 5) << "the list must scroll for this case";
    dialog.show_rows(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.list->indexAt(QPoint(0, 0)).row(), 5);
}

TEST(ZephalBridgePairing, MoreThanTwentyRefused)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    std::vector<found_device> many;
    for (uint32_t i = 0; i < 20; ++i) many.push_back({100 + i, 147});
    set_paired(t.settings(), many);
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    // A 21st device heard by the search, ticked by the user.
    dialog.take_found({{999, 101, -65}});
    dialog.show_rows(true);
    ASSERT_EQ(dialog.list->topLevelItemCount(), 21);
    EXPECT_EQ(dialog.list->topLevelItem(20)->text(3), "Active");
    EXPECT_EQ(dialog.list->topLevelItem(20)->text(4), "gut");
    dialog.list->topLevelItem(20)->setCheckState(0, Qt::Checked);
    t.b.bus->clear();
    EXPECT_FALSE(dialog.save());
    EXPECT_EQ(a.texts, std::vector<std::wstring>{L"Maximal 20 Geräte können gebunden werden!"});
    EXPECT_TRUE(t.b.bus->sent().empty());
}

// A bridge outside any network: the search tells it in the program's
// language, the save in its own fixed wording; neither reaches a bus.
TEST(ZephalBridgePairing, WithoutANetworkSearchAndSaveAreRefused)
{
    install_zephal_pages_once();
    const int language = settings().language_id;
    settings().language_id = 0;  // German
    auto bridge = std::make_shared<CDALIDevice>(441, 6, device_class::dali2_control_device);
    auto own = std::make_shared<Zephal2Bridge_DeviceSettings>();
    own->get_memory_bank(7)[3] = 1;
    bridge->settings = own;
    Zephal2Bridge_pairing_dialog dialog(bridge);
    asked a;
    dialog.ask = a.hook();
    dialog.search_button->click();
    EXPECT_FALSE(dialog.save());
    EXPECT_EQ(a.texts, (std::vector<std::wstring>{L"Fehler beim Zugriff auf DALI-Netzwerk",
                                                  L"Error accessing DALI network"}));
    settings().language_id = language;
}

// While the search runs, every later poll keeps it going with DTR1 := 3,
// ENABLE WRITE MEMORY and DIRECT WRITE MEMORY of cell 3 with 1 (no unlock),
// and the dialog cannot be closed.
TEST(ZephalBridgePairing, SearchKeepAliveAndNoClosing)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    dialog.show();
    ASSERT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    dialog.toggle_search();
    ASSERT_TRUE(wait_for([&] { return dialog.ticks() >= 1; }));
    t.b.bus->clear();
    ASSERT_TRUE(wait_for([&] { return dialog.ticks() >= 2; }));

    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    dialog.close();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible()) << "neither the close box nor Escape ends a running search";

    const std::vector<uint32_t> frames = t.frames24();
    // DTR1 := 3 | ENABLE WRITE MEMORY to address 6 (0x0D, instance 0xFE,
    // opcode 0x15; one record sent twice) | DIRECT WRITE MEMORY offset 3,
    // value 1.
    const std::vector<uint32_t> keep_alive{0xC13103, 0x0DFE15, 0xC50301};
    EXPECT_NE(std::search(frames.begin(), frames.end(), keep_alive.begin(), keep_alive.end()), frames.end())
        << "the keep-alive of a later poll: " << [&] {
               std::string out;
               for (uint32_t f : frames) out += fmt::format("{:06X} ", f);
               return out;
           }();
    EXPECT_EQ(std::find(frames.begin(), frames.end(), 0xC50255u), frames.end())
        << "the keep-alive opens no bank (lock byte 0x55)";

    dialog.toggle_search();
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(a.texts.empty());
}

// A type-453 bridge above 1.0.21 refuses to pair a slave below 1.0.22; the
// bridge's own version counts only when known to its patch.
TEST(ZephalBridgePairing, SlaveVersionCheck)
{
    const struct {
        std::optional<uint32_t> bridge;  // major << 16 | minor << 8 | patch
        int32_t slave;
        bool refused;
    } cases[] = {
        {0x010016, 0x010015, true},  {0x010016, 0x010016, false}, {0x020000, 0x000109, true},
        {0x010015, 0x010000, false}, {std::nullopt, 0x010000, false},
    };
    for (const auto& c : cases) {
        bridge_page_bench t(453);
        t.settings().get_memory_bank(7)[3] = 1;
        if (c.bridge) t.bridge->set_firmware_version(*c.bridge);
        Zephal2Bridge_pairing_dialog dialog(t.bridge);
        asked a;
        dialog.ask = a.hook();
        dialog.take_found({{4711, 101, -65, c.slave}});
        dialog.show_rows(true);
        ASSERT_EQ(dialog.list->topLevelItemCount(), 1);
        dialog.list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        const bool saved = dialog.save();
        const std::string label = c.bridge ? std::to_string(*c.bridge) : "unknown";
        EXPECT_EQ(saved, !c.refused) << label << " / " << c.slave;
        if (c.refused) {
            EXPECT_EQ(a.texts, std::vector<std::wstring>{L"Der Slave-Bridge mit der Seriennummer 4711 kann nicht "
                                                         L"gepaired werden, weil nicht kompatibel ist (mindestens "
                                                         L"V1.0.22 erforderlich)."});
        } else {
            EXPECT_TRUE(a.texts.empty()) << label;
            EXPECT_EQ(twin_bank(*t.sim, 5)[3], optional_byte(1)) << label;
        }
    }
}

// Column 4 of a device the search heard: four bars, as many opaque blue as
// its signal class has bars, the others the same blue at alpha 0x20; a row
// whose signal byte is 0 gets none.
TEST(ZephalBridgePairing, SignalBars)
{
    bridge_page_bench t(441);
    t.settings().get_memory_bank(7)[3] = 1;
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    dialog.resize(900, 300);
    dialog.show();
    dialog.list->setColumnWidth(4, 200);
    const struct {
        int8_t signal;
        int opaque, faint;
    } cases[] = {{-95, 0, 4}, {-86, 1, 3}, {-70, 2, 2}, {-65, 3, 1}, {-20, 4, 0}, {0, 0, 0}};
    std::vector<found_device> found;
    for (const auto& c : cases) found.push_back({static_cast<uint32_t>(1000 + found.size()), 147, c.signal});
    dialog.take_found(found);
    dialog.show_rows(true);
    ASSERT_EQ(dialog.list->topLevelItemCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage shot = dialog.list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int left = dialog.list->header()->sectionViewportPosition(4);
    const int width = dialog.list->header()->sectionSize(4);
    for (size_t r = 0; r < std::size(cases); ++r) {
        const QRect row = dialog.list->visualItemRect(dialog.list->topLevelItem(static_cast<int>(r)));
        const int y = row.bottom() - 1;
        int opaque = 0, faint = 0;
        int last = 0;  // 0 none, 1 opaque, 2 faint
        for (int x = left; x < left + width; ++x) {
            const QColor p = shot.pixelColor(x, y);
            int kind = 0;
            if (p.red() <= 0x30 && p.green() >= 0x40 && p.green() <= 0x60 && p.blue() >= 0xF0) kind = 1;
            else if (p.blue() >= 0xF0 && p.red() >= 0xD8 && p.red() <= 0xEA && p.green() >= 0xE0 && p.green() <= 0xEE)
                kind = 2;
            if (kind && kind != last) (kind == 1 ? opaque : faint)++;
            last = kind;
        }
        EXPECT_EQ(opaque, cases[r].opaque) << int(cases[r].signal);
        EXPECT_EQ(faint, cases[r].faint) << int(cases[r].signal);
    }
}

// Run by the screenshot test under Xvfb: the pairing panel of a master with
// two paired devices, saved as an artefact.
TEST(ZephalBridgePairing, DISABLED_Screenshot)
{
    const char* folder = std::getenv("ZEPHAL_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "ZEPHAL_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    bridge_page_bench t(453);
    auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
    ASSERT_TRUE(panel);
    Zephal2Bridge_DeviceSettings& copy = *t.edit_copy();
    copy.get_memory_bank(7)[3] = 1;
    set_paired(copy, {{305419896, 0}, {2271560481u, 1}});
    DALI2MemoryBank& stats = copy.get_memory_bank(8);
    for (int c = 13; c <= 20; ++c) stats[c] = 0;
    stats.DALIDataArray::set_u32(17, 400);
    stats.DALIDataArray::set_u32(23, 300);
    stats.DALIDataArray::set_u32(33, 120);
    panel->load_from_settings(0);
    panel->resize(620, 240);
    panel->QWidget::show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = panel->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "zephal_bridge_pairing_panel_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

// The pairing panel takes all of the room its host gives, also after the
// host is resized, and its list gives type, serial number and signal
// strength 0.45, 0.19 and 0.30 of its width. A bridge without the signal
// strength column (not of type 453) gives type and serial number the same
// 0.45 and 0.19, at every width.
TEST(ZephalBridgePairing, PanelTakesTheHostsRoomAndItsColumnsTheirShares)
{
    const struct {
        int type;
        std::vector<double> shares;
    } bridges[] = {{453, {0.45, 0.19, 0.30}}, {441, {0.45, 0.19}}};
    for (const auto& b : bridges) {
        SCOPED_TRACE(b.type);
        bridge_page_bench t(b.type);
        t.edit_copy()->get_memory_bank(7)[3] = 1;
        set_paired(*t.edit_copy(), {{1111, 147}});
        // The host in a shown window, so that its resizes reach the panel at once.
        QWidget window;
        window.resize(1600, 600);
        const host_in_window placed(*t.host, window);
        t.host->resize(900, 500);
        window.show();
        t.host->show(true);
        auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
        ASSERT_TRUE(panel);
        panel->load_from_settings(0);
        panel->QWidget::show();
        for (const int host_width : {1300, 700}) {
            SCOPED_TRACE(host_width);
            t.host->resize(host_width, 500);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            ASSERT_EQ(t.host->width(), host_width);
            const int room = host_width - DeviceSubpageInterface::dialog_units_to_pixels_x(t.host.get(), 12);
            if (b.type == 453) EXPECT_NEAR(panel->width(), room, 2) << "all of the host's room";
            ASSERT_EQ(panel->list->columnCount(), static_cast<int>(b.shares.size()));
            const double width = panel->list->viewport()->width();
            for (size_t c = 0; c < b.shares.size(); ++c)
                EXPECT_NEAR(panel->list->columnWidth(static_cast<int>(c)), b.shares[c] * width, 1) << "column " << c;
        }
    }
}

// The header of the dialog's "Pair" column carries a check box; ticking
// and unticking rows does not change it.
TEST(ZephalBridgePairing, PairColumnHeaderCarriesACheckBox)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    set_paired(t.settings(), {{1, 147}, {2, 148}});
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    ASSERT_EQ(dialog.list->topLevelItemCount(), 2);
    QHeaderView* header = dialog.list->header();
    EXPECT_EQ(header->property("check_box_section").toInt(), 0);
    const struct {
        int row;
        Qt::CheckState tick;
    } changes[] = {{-1, Qt::Checked}, {0, Qt::Unchecked}, {1, Qt::Unchecked}, {0, Qt::Checked}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.row);
        if (c.row >= 0) dialog.list->topLevelItem(c.row)->setCheckState(0, c.tick);
        EXPECT_EQ(header->property("check_state").toInt(), int(Qt::Unchecked));
    }
    dialog.show_rows(true);
    EXPECT_EQ(header->property("check_state").toInt(), int(Qt::Unchecked)) << "after a redraw with ticked rows";
    // The box takes room beside the text.
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(header->model());
    EXPECT_GT(header->sectionSizeHint(0), plain.sectionSizeHint(0));
}

// The panel's and the dialog's controls carry their dialogs' ids.
TEST(ZephalBridgePairing, ControlsCarryTheirDialogIds)
{
    bridge_page_bench t(453);
    t.settings().get_memory_bank(7)[3] = 1;
    t.edit_copy()->get_memory_bank(7)[3] = 1;
    const auto item = [](QWidget* parent, int id) -> QWidget* {
        for (QWidget* w : parent->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
    ASSERT_TRUE(panel);
    const std::pair<int, QWidget*> panel_ids[] = {
        {1617, panel->box},           {3152, panel->label},          {1659, panel->list},
        {3153, panel->action_button}, {2882, panel->refresh_button}};
    for (const auto& [id, w] : panel_ids) EXPECT_EQ(item(panel, id), w) << id;
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    const std::pair<int, QWidget*> dialog_ids[] = {{1659, dialog.list},
                                                   {2872, dialog.search_button},
                                                   {2871, dialog.save_button},
                                                   {2, dialog.cancel_button}};
    for (const auto& [id, w] : dialog_ids) EXPECT_EQ(item(&dialog, id), w) << id;
    auto* found_label = qobject_cast<QLabel*>(item(&dialog, 3155));
    ASSERT_TRUE(found_label);
    EXPECT_EQ(found_label->text(), QStringLiteral("Gefundene Geräte:"));
    EXPECT_EQ(get_dialog_template_id(panel), 586);
    EXPECT_EQ(get_dialog_template_id(&dialog), 588);
}

// The dialog's five columns take their shares of the list's width, German
// and English apart, again when the dialog is resized.
TEST(ZephalBridgePairing, DialogColumnsTakeTheirSharesOfTheList)
{
    const int language = settings().language_id;
    const struct {
        int language;
        double shares[5];
    } cases[] = {{0, {0.153, 0.26, 0.21, 0.17, 0.19}}, {1, {0.10, 0.26, 0.20, 0.21, 0.20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        settings().language_id = c.language;
        bridge_page_bench t;
        Zephal2Bridge_pairing_dialog dialog(t.bridge);
        dialog.show();
        for (const int width : {900, 640}) {
            dialog.resize(width, 400);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            const double list_width = dialog.list->viewport()->width();
            ASSERT_GT(list_width, 300);
            for (int col = 0; col < 5; ++col)
                EXPECT_NEAR(dialog.list->columnWidth(col), c.shares[col] * list_width, 1) << width << " column " << col;
        }
        dialog.hide();
    }
    settings().language_id = language;
}

// "Neue Signalemessung starten": the waiting dialog "Signalenergie messen"
// stands at the list's left edge with its bottom 15 dialog units above the
// list's bottom, measures until it is closed, and holds the bus meanwhile.
TEST(ZephalBridgePairing, SignalMeasurementDialogStandsAtTheListAndHoldsTheBus)
{
    bridge_page_bench t(453);
    t.settings().get_memory_bank(7)[3] = 1;
    t.edit_copy()->get_memory_bank(7)[3] = 1;
    set_paired(t.settings(), {{1111, 147}});
    set_paired(*t.edit_copy(), {{1111, 147}});
    QWidget window;
    window.resize(1600, 600);
    const host_in_window placed(*t.host, window);
    t.host->resize(900, 500);
    window.show();
    t.host->show(true);
    auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    panel->QWidget::show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_GT(panel->list->height(), DeviceSubpageInterface::dialog_units_to_pixels_y(panel, 15));

    QRect shown;
    int frame = 0;
    QString text;
    std::string holder;
    bool seen = false;
    std::function<void()> look;
    int looks = 0;
    look = [&] {
        // A dialog of another kind is closed after a while, so that the test ends.
        if (++looks > 250)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QDialog*>(w); other && other->isVisible())
                    if (auto* cancel = other->findChild<QPushButton*>("cancel_work")) cancel->click();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* waiting = dynamic_cast<user_action_waiting_dialog*>(w); waiting && waiting->isVisible()) {
                if (!seen) {
                    seen = true;
                    shown = waiting->frameGeometry();
                    frame = waiting->frameGeometry().height() - waiting->geometry().height();
                    for (QLabel* l : waiting->findChildren<QLabel*>()) text += l->text();
                    bus_action_run other(bus_action::on(*t.bridge, "another operation").poll());
                    holder = other.started() ? "" : other.holder_name();
                    QTimer::singleShot(1500, waiting, [waiting] { waiting->cancel_button()->click(); });
                }
                return;
            }
        QTimer::singleShot(20, look);
    };
    QTimer::singleShot(20, look);
    t.b.bus->clear();
    panel->O_signal_measure_click();

    ASSERT_TRUE(seen);
    const QPoint list_top_left = panel->list->mapToGlobal(QPoint(0, 0));
    const int bottom = list_top_left.y() + panel->list->height() -
                       DeviceSubpageInterface::dialog_units_to_pixels_y(panel, 15);
    // The window's frame stands at the list's edge; the dialog places its
    // bottom by its client height, so the frame's border may lie below.
    EXPECT_EQ(shown.left(), list_top_left.x());
    EXPECT_NEAR(shown.top() + shown.height(), bottom, frame);
    EXPECT_TRUE(text.contains(QStringLiteral("Signalenergie messen"))) << text.toStdString();
    EXPECT_EQ(holder, "Measuring signal strength") << "the bus is held while the dialog is open";
    EXPECT_FALSE(t.b.bus->sent().empty()) << "measured";
    bus_action_run after(bus_action::on(*t.bridge, "another operation").poll());
    EXPECT_TRUE(after.started()) << "given back once the dialog closed";
}
// A search the bridge did not take (its start write unanswered) is told with
// "Die Suche konnte nicht gestartet werden!" and then stopped as by the stop
// button: the bridge is still told to end its scan (DIRECT WRITE MEMORY of
// cell 3 with 0).
TEST(ZephalBridgePairing, AFailedStartIsToldAndTheSearchStopped)
{
    bridge_page_bench t;
    t.settings().get_memory_bank(7)[3] = 1;
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if (data == 0xC50301) return -2;  // the start: cell 3 := 1, no answer
        return std::nullopt;
    };
    t.b.bus->clear();
    dialog.toggle_search();
    ASSERT_TRUE(wait_for([&] { return !a.texts.empty() && !dialog.searching(); }));
    EXPECT_EQ(a.texts, std::vector<std::wstring>{L"Die Suche konnte nicht gestartet werden!"});
    const std::vector<uint32_t> frames = t.frames24();
    const auto start = std::find(frames.begin(), frames.end(), 0xC50301u);
    ASSERT_NE(start, frames.end());
    EXPECT_NE(std::find(start, frames.end(), 0xC50300u), frames.end()) << "the scan told to stop";
    EXPECT_TRUE(dialog.save_button->isEnabled());
    EXPECT_TRUE(dialog.search_animation->isHidden());
}

namespace {

// The frames the bus saw, each with the time it went out.
struct timed_frames {
    struct entry {
        std::chrono::steady_clock::time_point at;
        uint32_t data;
    };
    std::mutex lock;
    std::vector<entry> seen;
    void record(uint32_t data)
    {
        std::lock_guard guard(lock);
        seen.push_back({std::chrono::steady_clock::now(), data});
    }
    std::vector<entry> taken()
    {
        std::lock_guard guard(lock);
        return seen;
    }
};

// Closes the first waiting dialog that shows up once it has been open so long.
void close_waiting_dialog_after(std::chrono::milliseconds open_for, bool& seen)
{
    auto look = std::make_shared<std::function<void()>>();
    *look = [look, open_for, &seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* waiting = dynamic_cast<user_action_waiting_dialog*>(w); waiting && waiting->isVisible()) {
                seen = true;
                QTimer::singleShot(static_cast<int>(open_for.count()), waiting,
                                   [waiting] { waiting->cancel_button()->click(); });
                *look = nullptr;
                return;
            }
        QTimer::singleShot(20, *look);
    };
    QTimer::singleShot(20, *look);
}

}  // namespace

// The signal measurement keeps the other devices quiet from the measurement
// through the 1200 ms pause after it: the session (and with it quiet mode)
// ends only after the pause, so TERMINATE follows the last read of the
// statistics by the pause, and the next pass starts at once after it.
TEST(ZephalBridgePairing, SignalMeasurementStaysQuietThroughItsPause)
{
    bridge_page_bench t(453);
    for (Zephal2Bridge_DeviceSettings* s : {&t.settings(), t.edit_copy()}) {
        s->get_memory_bank(7)[3] = 1;
        set_paired(*s, {{1111, 147}, {2222, 147}});
    }
    twin_bank(*t.sim, 5)[3] = 2;  // the bridge's own pairing count
    auto* panel = t.make_panel<zephal2_bridge_pairing_panel>();
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);

    timed_frames frames;
    t.b.bus->intercept = [&frames](int, uint32_t data) -> std::optional<int> {
        frames.record(data);
        return std::nullopt;
    };
    bool seen = false;
    close_waiting_dialog_after(std::chrono::milliseconds(2800), seen);
    panel->O_signal_measure_click();
    t.b.bus->intercept = nullptr;
    ASSERT_TRUE(seen);

    const std::vector<timed_frames::entry> got = frames.taken();
    const auto is = [](uint32_t data) { return [data](const timed_frames::entry& e) { return e.data == data; }; };
    // Bank 3 cell 5 := 3 starts the first measurement (restart), := 2 the next ones.
    const auto first = std::find_if(got.begin(), got.end(), is(0xC50503));
    ASSERT_NE(first, got.end());
    const auto second = std::find_if(first, got.end(), is(0xC50502));
    ASSERT_NE(second, got.end()) << "a second pass after the pause";
    const auto terminate = std::find_if(first, second, is(0xA100));
    ASSERT_NE(terminate, second) << "each pass ends its quiet mode";
    EXPECT_EQ(std::count_if(first, second, is(0xA100)), 1);
    // The statistics of the first pass were read (bank 8) before the end.
    EXPECT_NE(std::find_if(first, terminate, [](const timed_frames::entry& e) { return (e.data & 0xFFFF00) == 0xC70800; }),
              terminate);
    ASSERT_NE(terminate, got.begin());
    const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(terminate->at - std::prev(terminate)->at);
    EXPECT_GE(pause.count(), 1100) << "the pause runs before quiet mode ends";
    const auto restart = std::chrono::duration_cast<std::chrono::milliseconds>(second->at - terminate->at);
    EXPECT_LT(restart.count(), 600) << "the next pass follows the end of quiet mode";
    // The panel shows what the bridge measured: reference 200, counts 200 and 180 (or one less).
    EXPECT_TRUE(panel->list->topLevelItem(0)->text(2).endsWith('%'));
}

// A pairing is one quiet-mode operation: the other devices are released
// (TERMINATE) only after the new list is written (and the bridge told to
// save its persistent variables) and the tree shows the paired slave
// bridge, never between the two.
TEST(ZephalBridgePairing, PairingHoldsQuietModeUntilTheTreeFollows)
{
    bridge_page_bench t(441);
    t.settings().get_memory_bank(7)[3] = 1;
    set_paired(t.settings(), {{0x51, 147}});
    Zephal2Bridge_pairing_dialog dialog(t.bridge);
    asked a;
    dialog.ask = a.hook();
    const auto slave_in_tree = [&] {
        for (const device_ptr& c : t.bridge->get_children())
            if (c->type == 441 && c->ident_low == 0x51) return true;
        return false;
    };
    ASSERT_FALSE(slave_in_tree());
    std::vector<bool> at_terminate;
    int initialise = 0;
    bool saved_before_end = false;
    t.b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if (data == 0xA500) ++initialise;
        // SAVE PERSISTENT VARIABLES after the list, inside quiet mode.
        if (data > 0xFFFF && (data & 0xFFFF) == 0xFE21 && at_terminate.empty()) saved_before_end = true;
        if (data == 0xA100) at_terminate.push_back(slave_in_tree());
        return std::nullopt;
    };
    ASSERT_TRUE(dialog.save());
    t.b.bus->intercept = nullptr;
    EXPECT_TRUE(a.texts.empty());
    EXPECT_TRUE(slave_in_tree());
    EXPECT_GE(initialise, 1);
    ASSERT_FALSE(at_terminate.empty()) << "quiet mode ends";
    for (bool present : at_terminate) EXPECT_TRUE(present) << "quiet mode ended before the tree followed";
    EXPECT_TRUE(saved_before_end) << "the bridge saves its persistent variables";
    EXPECT_EQ(twin_bank(*t.sim, 5)[3], optional_byte(1));
}
