#pragma once
// The chain a user drives from the window to a real bus: the interface
// dialog of the bus library ("Bus Interface…"), the bus server's open, a
// serial interface on a pty and control gear behind it that answer as
// IEC 62386-102 has them. The assertions look at the gear, not at what the
// program believes.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "configurator/app/tests/first_use_walk.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/pages/device_info/device_details_page.h"
#include "configurator/pages/framework/page_base.h"
#include "platform/registry/registry.h"
#include "server/transports/peers/iec_gear_bus.h"
#include "server/transports/serial/tests/pty_peer.h"
#include "server/transports/serial/tests/scripted_interfaces.h"

namespace window_to_bus {

using namespace std::chrono_literals;

// The serial interface kinds the pty peers play.
enum class serial_interface { sdi, sdi_plus, kirt };

// The KIRT interface's identity and the build settings that accept it: an
// RS232 interface, which does not authenticate.
constexpr uint8_t kirt_rs232_kind = 0x31;
constexpr uint64_t kirt_product = 0x0000AABBCCDD;

inline void write_build_setting(const char* name, const std::string& value)
{
    platform::HKEY key = nullptr;
    platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, "Software\\Tavrish\\Braxmoor\\Build", 0, nullptr, 0,
                              platform::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    platform::RegSetValueExA(key, name, 0, platform::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                             uint32_t(value.size() + 1));
    platform::RegCloseKey(key);
}

// A DALI-2 LED gear with its identity in bank 0, as the tests put it on the line.
inline iec_gear::gear led_gear(uint64_t serial, uint32_t random_address, uint8_t short_address)
{
    iec_gear::gear g = iec_gear::dali2_led_gear(0x04012345678901ull + serial, serial, random_address);
    g.short_address = short_address;
    g.physical_minimum = 2;
    g.min_level = 2;
    return g;
}

// The light output of arc power level n on the standard's logarithmic curve,
// in percent, and the level nearest to a percentage.
inline double arc_power_percent(uint8_t n) { return n == 0 ? 0.0 : std::pow(10.0, (n - 1) * 3.0 / 253.0 - 1.0); }
inline uint8_t level_of_percent(double p) { return uint8_t(std::lround(1 + 253.0 / 3.0 * (std::log10(p) + 1))); }
inline double shown_percent(const QString& text)
{
    QString t = text.trimmed();
    t.replace(',', '.').remove('%');
    return t.toDouble();
}

// 16-bit forward frames in the standard's words: a command to short address a.
constexpr uint16_t command_to(uint8_t a, uint8_t opcode) { return uint16_t((a << 1 | 1) << 8 | opcode); }

class WindowToBus : public FirstUseMainJob {
protected:
    static void SetUpTestSuite()
    {
        // The pty registry folder is settled once per process, before each
        // test points the settings at its own folder.
        serial_test::use_private_registry();
        FirstUse::SetUpTestSuite();
    }

    // The program starts on no network: the interface comes from the dialog.
    void SetUp() override { FirstUse::SetUp(); }

    void TearDown() override
    {
        FirstUse::TearDown();
        // The peers go after the program and the server let go of the port.
        unplug();
    }

    void before_server_starts() override
    {
        write_build_setting("KirtRs232KindCodes", "0x31 0x32");
        write_build_setting("KirtUsbKindCodes", "0x21 0x22");
        write_build_setting("KirtAcceptedProducts", "0x1111 0xAABBCCDD");
    }

    // The interface of `kind` on COM `com`, with the fixture's gear behind it.
    void plug(serial_interface kind, int com)
    {
        kind_ = kind;
        // A peer goes before the pty it reads from.
        sdi_.reset();
        kirt_.reset();
        pty_ = std::make_unique<serial_test::pty_peer>(com);
        if (!line_) line_ = std::make_unique<serial_test::gear_line>(gear_);
        switch (kind) {
        case serial_interface::sdi:
            sdi_ = std::make_unique<serial_test::serial_dali_peer>(*pty_, serial_test::serial_kind::sdi, line_.get());
            break;
        case serial_interface::sdi_plus:
            sdi_ = std::make_unique<serial_test::serial_dali_peer>(*pty_, serial_test::serial_kind::sdi_plus,
                                                                   line_.get());
            break;
        case serial_interface::kirt: {
            serial_test::kirt_identity id;
            id.hardware_kind = kirt_rs232_kind;
            id.firmware = 0x020000;
            id.product_code = kirt_product;
            kirt_ = std::make_unique<serial_test::kirt_peer>(*pty_, id, line_.get());
            break;
        }
        }
    }

    // The interface pulled out: its pty closes.
    void unplug()
    {
        if (pty_) pty_->unplug();
        sdi_.reset();
        kirt_.reset();
        pty_.reset();
    }

    // The library's interface dialog, as the menu opens it: `in_dialog`
    // works it from inside its own loop.
    bool run_interface_dialog(const std::function<void(QDialog&)>& in_dialog)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != "CSelectCOM") return;
            poll.stop();
            in_dialog(*dialog);
            ran = true;
        });
        poll.start();
        QAction* command = window().action(251);
        EXPECT_TRUE(command && command->isEnabled()) << "the bus menu offers the interface choice";
        if (!command) return false;
        command->trigger();
        return ran;
    }

    // COM `com` chosen in the dialog's list as the user picks it; what the
    // dialog tells it detected there.
    static QString choose_com(QDialog& dialog, int com)
    {
        auto* radio = dialog.findChild<QRadioButton*>("radio_com");
        auto* list = dialog.findChild<QComboBox*>("com_list");
        auto* detected = dialog.findChild<QLabel*>("detected");
        EXPECT_TRUE(radio && list && detected) << "the dialog has its COM radio, list and detection line";
        if (!radio || !list || !detected) return {};
        if (!list->isEnabled()) radio->click();
        const int at = list->findData(com);
        EXPECT_GE(at, 0) << "COM" << com << " is listed";
        if (at < 0) return {};
        list->setCurrentIndex(at);
        emit list->activated(at);
        return detected->text();
    }

    static void press(QDialog& dialog, const char* button)
    {
        auto* b = dialog.findChild<QPushButton*>(button);
        ASSERT_TRUE(b) << button;
        b->click();
    }

    // The menu's dialog, COM `com` chosen and confirmed: what it detected,
    // and the network that came into the tree.
    struct opened {
        QString detected;
        std::shared_ptr<CDALINetwork> network;
        std::chrono::milliseconds ok_to_tree{0};
    };
    opened open_from_dialog(int com)
    {
        opened o;
        std::chrono::steady_clock::time_point ok_at;
        const bool ran = run_interface_dialog([&](QDialog& dialog) {
            o.detected = choose_com(dialog, com);
            ok_at = std::chrono::steady_clock::now();
            press(dialog, "ok");
        });
        EXPECT_TRUE(ran) << "the menu command opens the library's dialog";
        const bool in_tree = wait_for([&] {
            o.network = doc().find_network_by_port(com);
            return o.network && tree().tree_model().find_network_item(o.network->id).isValid();
        });
        if (in_tree)
            o.ok_to_tree = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ok_at);
        EXPECT_TRUE(in_tree) << "OK opens COM" << com << " and its network comes into the tree";
        return o;
    }

    QString tree_label(const CDALINetwork& network)
    {
        return tree().tree_model().find_network_item(network.id).data(Qt::DisplayRole).toString();
    }

    // The gear's node in the network, by its short address.
    device_ptr gear_node(CDALINetwork& network, uint8_t short_address)
    {
        return network.find_child_by_gear_address(short_address);
    }

    // The gear's page once the tree click has shown it and its read on
    // selection has ended. Gear the catalogue does not know (as these are)
    // open the page of plain gear levels.
    CDeviceDetails* open_page(const device_ptr& gear)
    {
        click_device(gear->id);
        CDeviceDetails* page = nullptr;
        const bool shown = wait_for([&] {
            page = dynamic_cast<CDeviceDetails*>(shown_device_page(shown_page()));
            return page && page->device_id == gear->id && QApplication::activeModalWidget() == nullptr;
        }, 30s);
        QWidget* other = shown_page() ? shown_device_page(shown_page()) : nullptr;
        EXPECT_TRUE(shown) << "the property view shows the gear's page, not "
                           << (other ? typeid(*other).name() : "none") << " for type " << gear->type;
        wait_for([] { return QApplication::activeModalWidget() == nullptr; }, 30s);
        return shown ? page : nullptr;
    }

    template <class W>
    W* control(QWidget& page, const char* name)
    {
        W* w = page.findChild<W*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Read or Write from the property view's bar, until its progress ends.
    void press_bar(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        ASSERT_TRUE(wait_for([] { return QApplication::activeModalWidget() == nullptr; }, 60s));
    }
    void read() { press_bar(bar().read_button()); }
    void write() { press_bar(bar().write_button()); }

    // A value typed into a line of the page, as the keyboard edits it.
    static void type_into(QLineEdit* edit, const QString& text)
    {
        ASSERT_TRUE(edit);
        edit->setText(text);
        emit edit->textEdited(text);
    }

    iec_gear::gear gear_at(uint8_t short_address)
    {
        for (const iec_gear::gear& g : gear_.snapshot())
            if (g.short_address == short_address) return g;
        ADD_FAILURE() << "no gear at short address " << int(short_address);
        return {};
    }

    // Three DALI-2 LED gear on the line: one with short address 4, two with
    // none, as they come from the factory.
    void put_gear_on_the_line()
    {
        gear_.add(led_gear(1, 0x123456, 4));
        gear_.add(led_gear(2, 0x3A0F11, iec_gear::mask));
        gear_.add(led_gear(3, 0x8C2D40, iec_gear::mask));
    }

    // The interface plugged in, its network opened from the dialog and the
    // gear addressed; the page of the gear at short address 4, read.
    struct gear_on_its_page {
        std::shared_ptr<CDALINetwork> network;
        device_ptr node;
        CDeviceDetails* page = nullptr;
    };
    gear_on_its_page open_gear_page(serial_interface kind, int com)
    {
        gear_on_its_page out;
        put_gear_on_the_line();
        plug(kind, com);
        out.network = open_from_dialog(com).network;
        if (!out.network) return out;
        const wizard_run run = run_addressing_wizard_once_free(*out.network, &addressing_start_page::extension,
                                                               [](const std::wstring&) { return IDYES; });
        EXPECT_TRUE(run.finished);
        out.node = gear_node(*out.network, 4);
        EXPECT_TRUE(out.node) << "the addressed gear is in the tree";
        if (out.node) out.page = open_page(out.node);
        return out;
    }

    // The device's settings as the page's Read leaves them.
    static BaseClass0_DeviceSettings settings_of(const device_ptr& node)
    {
        auto* s = node ? dynamic_cast<BaseClass0_DeviceSettings*>(node->settings.get()) : nullptr;
        EXPECT_TRUE(s) << "plain gear settings";
        return s ? *s : BaseClass0_DeviceSettings{};
    }

    // A spoiled line during the page's Read: one garbled backward frame is a
    // conflict on the bus, and the read leaves the settings as they were before
    // it; the first scene level without an answer ends the scene part; a level
    // or fade query without an answer leaves that value unknown and its row
    // greyed, while the rest of the read stands.
    void spoil_the_line_during_reads(serial_interface kind, int com)
    {
        gear_on_its_page at = open_gear_page(kind, com);
        ASSERT_TRUE(at.page);
        CDeviceDetails& page = *at.page;
        auto* max = control<QSlider>(page, "max_level_slider");
        ASSERT_TRUE(max);
        const cost clean = measured([&] { read(); });
        ASSERT_EQ(page.operation_result, 1);
        ASSERT_EQ(max->value(), 254);
        new_boxes();

        // One framing error, on the answer to QUERY MAX LEVEL.
        gear_.change([](std::vector<iec_gear::gear>& all) { all.front().max_level = 180; });
        line_->garble_next_answer_to(command_to(4, 161));
        const cost conflict = measured([&] { read(); });
        EXPECT_EQ(page.operation_result, 0);
        const auto told = new_boxes();
        EXPECT_NE(std::find(told.begin(), told.end(), "There is a conflict on the DALI Bus!"), told.end())
            << (told.empty() ? std::string("nothing told") : told.front());
        EXPECT_EQ(settings_of(at.node).max_level, 254) << "the settings are as they were before the Read";
        EXPECT_EQ(max->value(), 254);
        print_fault("Read with one framing error", conflict, clean);

        // QUERY SCENE LEVEL 7 unanswered: scenes 0..6 were read and are kept.
        gear_.change([](std::vector<iec_gear::gear>& all) {
            for (uint8_t n = 0; n < 7; ++n) all.front().scenes[n] = uint8_t(100 + n);
        });
        line_->leave_unanswered(command_to(4, 176 + 7));
        const cost scenes = measured([&] { read(); });
        const BaseClass0_DeviceSettings after_scenes = settings_of(at.node);
        for (uint8_t n = 0; n < 7; ++n) EXPECT_EQ(after_scenes.scene_levels[n], 100 + n) << "scene " << int(n);
        EXPECT_EQ(settings_of(at.node).max_level, 180) << "the parameters after the scenes are read";
        EXPECT_EQ(max->value(), 180);
        print_fault("Read with QUERY SCENE LEVEL 7 unanswered", scenes, clean);
        line_->answer_again();

        // A level or fade query unanswered: that row unknown and greyed.
        struct unanswered {
            uint8_t opcode;
            std::vector<const char*> rows;
        };
        const unanswered cases[] = {
            {163, {"power_on_level"}},
            {164, {"system_failure_level"}},
            {165, {"fade_time", "fade_rate"}},
        };
        const char* all_rows[] = {"min_level", "max_level", "power_on_level", "system_failure_level", "fade_time", "fade_rate"};
        for (const unanswered& c : cases) {
            SCOPED_TRACE("query " + std::to_string(c.opcode));
            line_->leave_unanswered(command_to(4, c.opcode));
            const cost one = measured([&] { read(); });
            line_->answer_again();
            EXPECT_EQ(page.operation_result, 1) << "the rest of the read stands";
            for (const char* row : all_rows) {
                const bool unknown = std::find_if(c.rows.begin(), c.rows.end(), [&](const char* r) {
                                         return std::string(r) == row;
                                     }) != c.rows.end();
                auto* slider = control<QSlider>(page, (std::string(row) + "_slider").c_str());
                auto* edit = control<QLineEdit>(page, (std::string(row) + "_edit").c_str());
                if (!slider || !edit) continue;
                if (!slider->isVisibleTo(&page)) continue;
                EXPECT_EQ(slider->isEnabled(), !unknown) << row;
                EXPECT_EQ(edit->isEnabled(), !unknown) << row;
                if (unknown) EXPECT_TRUE(edit->text().isEmpty()) << row << " shows " << edit->text().toStdString();
                else EXPECT_FALSE(edit->text().isEmpty()) << row;
            }
            print_fault("Read with query " + std::to_string(c.opcode) + " unanswered", one, clean);
        }
    }

    // The interface pulled out in the middle of a Read and plugged in again.
    void pull_out_mid_read_and_plug_back(serial_interface kind, int com)
    {
        gear_on_its_page at = open_gear_page(kind, com);
        ASSERT_TRUE(at.page);
        CDeviceDetails& page = *at.page;
        auto* max = control<QSlider>(page, "max_level_slider");
        ASSERT_TRUE(max);

        // A second program on the same port, listening while the first reads.
        int listener_out = -1;
        const pid_t listener = server_test::start_helper("server_test_client", {std::to_string(com), "9091", "1", "6000"}, &listener_out);
        ASSERT_GT(listener, 0) << "the second client starts";
        ASSERT_EQ(server_test::read_line(listener_out, 5000), "open 0 9091") << "the second client opens the port";
        const cost clean = measured([&] { read(); });
        ASSERT_EQ(page.operation_result, 1);
        ASSERT_EQ(max->value(), 254);
        std::set<std::string> heard;
        for (std::string line; !(line = server_test::read_line(listener_out, 8000)).empty() && line != "end";) heard.insert(line);
        waitpid(listener, nullptr, 0);
        close(listener_out);
        EXPECT_TRUE(heard.count("data 2 " + std::to_string(command_to(4, 161)))) << "QUERY MAX LEVEL to 4 is heard";
        EXPECT_TRUE(heard.count("data 1 254")) << "and the gear's answer";
        new_boxes();

        // Pulled out after a few frames of the next Read.
        gear_.change([](std::vector<iec_gear::gear>& all) { all.front().max_level = 170; });
        std::atomic<bool> pulled{false};
        line_->reset_frames();
        std::thread puller([&] {
            serial_test::wait_for([&] { return line_->frames() >= 8; }, 20000);
            pty_->unplug();
            pulled = true;
        });
        const auto start = std::chrono::steady_clock::now();
        bar().read_button()->click();
        const bool ended = wait_for([&] { return pulled && QApplication::activeModalWidget() == nullptr; }, 60s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        puller.join();
        EXPECT_TRUE(ended) << "the Read ends";
        EXPECT_EQ(page.operation_result, 0) << "a Read cut short is no success";
        const auto told = new_boxes();
        for (const std::string& t : told) std::printf("[ told     ] %s\n", t.c_str());
        EXPECT_NE(std::find(told.begin(), told.end(),
                            "Die DALI-Schnittstelle antwortet nicht mehr: ist sie noch angeschlossen?"),
                  told.end())
            << "the user is told what happened";
        EXPECT_LT(took, 10s) << "within the send time-outs";
        EXPECT_EQ(settings_of(at.node).max_level, 254) << "the settings are as they were";
        EXPECT_EQ(max->value(), 254) << "the page keeps its values";
        std::printf("[ figures  ] Read with the interface pulled out: %lld ms to its end (a clean Read: %zu frames, %lld ms)\n",
                    static_cast<long long>(took.count()), clean.frames, static_cast<long long>(clean.time.count()));

        // Plugged in again: a new pty on the same COM number.
        plug(kind, com);
        std::shared_ptr<CDALINetwork> network = doc().find_network_by_port(com);
        const auto back_at = std::chrono::steady_clock::now();
        if (!network || network != at.network) {
            // The network went with the interface: the user opens it again.
            std::printf("[ told     ] the network left the tree with its interface\n");
            network = open_from_dialog(com).network;
            ASSERT_TRUE(network);
        }
        const device_ptr node = gear_node(*network, 4);
        ASSERT_TRUE(node) << "the gear is still in the network";
        CDeviceDetails* again = open_page(node);
        ASSERT_TRUE(again);
        read();
        EXPECT_EQ(again->operation_result, 1) << QString::fromStdWString(again->status_text).toStdString();
        EXPECT_EQ(control<QSlider>(*again, "max_level_slider")->value(), 170) << "the gear is read through the new pty";
        std::printf("[ figures  ] plugged in again to a good Read: %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - back_at)
                                               .count()));
}

    // What one walk cost, for the figures.
    struct cost {
        size_t frames = 0;
        std::chrono::milliseconds time{0};
    };
    template <class F>
    cost measured(F&& act)
    {
        line_->reset_frames();
        const auto start = std::chrono::steady_clock::now();
        act();
        return {line_->frames(),
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
    }
    // What a fault cost over a clean Read.
    static void print_fault(const std::string& what, const cost& c, const cost& clean)
    {
        std::printf("[ figures  ] %s: %zu frames, %lld ms (a clean Read: %zu frames, %lld ms)\n", what.c_str(), c.frames,
                    static_cast<long long>(c.time.count()), clean.frames, static_cast<long long>(clean.time.count()));
    }
    static void print(const char* what, const cost& c, size_t minimum)
    {
        std::printf("[ figures  ] %s: %zu frames (sequence minimum %zu), %lld ms\n", what, c.frames, minimum,
                    static_cast<long long>(c.time.count()));
    }

    // The whole walk of one interface kind: the dialog, the addressing, a
    // gear's page read, edited, written and read again; the gear on the line
    // hold what the page shows.
    void walk_a_gear_from_the_window(serial_interface kind, int com)
    {
        put_gear_on_the_line();
        plug(kind, com);
        const opened o = open_from_dialog(com);
        ASSERT_TRUE(o.network);
        CDALINetwork& network = *o.network;
        EXPECT_EQ(tree_label(network), o.detected + " - COM " + QString::number(com))
            << "the tree names what the interface reported";
        std::printf("[ figures  ] OK in the dialog to the network in the tree: %lld ms\n",
                    static_cast<long long>(o.ok_to_tree.count()));

        // The gear without a short address get one, the addressed one keeps its own.
        const wizard_run run = run_addressing_wizard_once_free(network, &addressing_start_page::extension,
                                                               [](const std::wstring&) { return IDYES; });
        EXPECT_TRUE(run.finished);
        std::set<uint8_t> addresses;
        for (const iec_gear::gear& g : gear_.snapshot()) {
            EXPECT_LT(g.short_address, 64) << "gear " << std::hex << g.random_address << " got an address";
            addresses.insert(g.short_address);
        }
        EXPECT_EQ(addresses.size(), 3u) << "three gear, three short addresses";
        EXPECT_EQ(gear_.snapshot().front().short_address, 4) << "the addressed gear keeps its address";
        for (uint8_t a : addresses) EXPECT_TRUE(gear_node(network, a)) << "gear " << int(a) << " is in the tree";

        const device_ptr node = gear_node(network, 4);
        ASSERT_TRUE(node);
        CDeviceDetails* page = open_page(node);
        ASSERT_TRUE(page);
        auto* max = control<QSlider>(*page, "max_level_slider");
        auto* min = control<QSlider>(*page, "min_level_slider");
        auto* scene_box = control<QCheckBox>(*page, "scene_box_1");
        auto* scene = control<QLineEdit>(*page, "scene_edit_1");
        auto* group = control<QCheckBox>(*page, "group_5");
        ASSERT_TRUE(max && min && scene_box && scene && group);

        // Values changed on the line by another tool: Read shows them.
        gear_.change([](std::vector<iec_gear::gear>& all) {
            all.front().max_level = 230;
            all.front().scenes[1] = 77;
        });
        const cost first_read = measured([&] { read(); });
        EXPECT_EQ(page->operation_result, 1) << QString::fromStdWString(page->status_text).toStdString();
        EXPECT_EQ(max->value(), 230);
        EXPECT_TRUE(scene_box->isChecked());
        EXPECT_NEAR(shown_percent(scene->text()), arc_power_percent(77), 0.05) << scene->text().toStdString();
        EXPECT_EQ(group->checkState(), Qt::Unchecked);

        // A group box writes at once; then a level and a scene set on the
        // page and written with the bar's Write.
        group->click();
        ASSERT_TRUE(wait_for([&] { return (gear_at(4).groups >> 5) & 1; }, 20s)) << "group 5 reached the gear";
        wait_for([] { return QApplication::activeModalWidget() == nullptr; }, 30s);
        max->setValue(200);
        type_into(scene, "50");
        const cost written = measured([&] { write(); });
        EXPECT_EQ(page->operation_result, 1) << QString::fromStdWString(page->status_text).toStdString();

        const cost second_read = measured([&] { read(); });
        EXPECT_EQ(page->operation_result, 1);
        const iec_gear::gear g = gear_at(4);
        EXPECT_EQ(g.max_level, 200);
        EXPECT_EQ(g.scenes[1], level_of_percent(50));
        EXPECT_EQ(g.groups, 1u << 5);
        // The page shows what the gear hold.
        EXPECT_EQ(max->value(), g.max_level);
        EXPECT_EQ(min->value(), g.min_level);
        EXPECT_NEAR(shown_percent(scene->text()), arc_power_percent(g.scenes[1]), 0.05);
        EXPECT_TRUE(group->isChecked());
        EXPECT_FALSE(control<QCheckBox>(*page, "scene_box_0")->isChecked()) << "scene 0 holds no level";

        // The queries behind what the page shows, one each: 16 scene levels,
        // two group bytes, MIN, MAX, power-on and system-failure level, fade
        // time and rate (one query).
        constexpr size_t read_minimum = 16 + 2 + 5;
        // All the page holds goes out: six parameters and the sixteen scenes,
        // a level as DTR0 and its configuration command sent twice, a scene
        // without one as REMOVE FROM SCENE sent twice.
        size_t write_minimum = 6 * 3;
        for (uint8_t level : g.scenes) write_minimum += level == iec_gear::mask ? 2 : 3;
        print("Read from the page", first_read, read_minimum);
        print("Write from the page", written, write_minimum);
        print("Read again", second_read, read_minimum);
        // Nothing to tell on a walk that went well. Until the device page's
        // double Read is mended on its own branch, the Write here also
        // draws "Another DALI Bus operation is in progress (Writing device
        // parameters)": a Read started while the page's Write holds the bus.
        const auto told = new_boxes();
        EXPECT_TRUE(told.empty()) << told.front();
    }

    serial_interface kind_ = serial_interface::sdi;
    iec_gear::gear_bus gear_;
    std::unique_ptr<serial_test::gear_line> line_;
    std::unique_ptr<serial_test::pty_peer> pty_;
    std::unique_ptr<serial_test::serial_dali_peer> sdi_;
    std::unique_ptr<serial_test::kirt_peer> kirt_;
};

}  // namespace window_to_bus
