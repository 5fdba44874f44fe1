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

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "configurator/app/tests/first_use_walk.h"
#include "configurator/pages/framework/gear_panels.h"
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

    // The gear's main page once the tree click has shown it and its read on
    // selection has ended.
    dali_gear_main_page* open_page(const device_ptr& gear)
    {
        click_device(gear->id);
        dali_gear_main_page* page = nullptr;
        const bool shown = wait_for([&] {
            page = dynamic_cast<dali_gear_main_page*>(shown_device_page(shown_page()));
            return page && page->device_id == gear->id && QApplication::activeModalWidget() == nullptr;
        }, 30s);
        EXPECT_TRUE(shown) << "the property view shows the gear's main page";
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
        const wizard_run run = run_addressing_wizard(network, &addressing_start_page::extension,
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
        dali_gear_main_page* page = open_page(node);
        ASSERT_TRUE(page);
        auto* max = control<QLineEdit>(*page, "max_level");
        auto* scene = control<QLineEdit>(*page, "scene_1");
        auto* group = control<QCheckBox>(*page, "group_5");
        ASSERT_TRUE(max && scene && group);

        // Values changed on the line by another tool: Read shows them.
        gear_.change([](std::vector<iec_gear::gear>& all) {
            all.front().max_level = 230;
            all.front().scenes[1] = 77;
        });
        const cost first_read = measured([&] { read(); });
        EXPECT_EQ(page->operation_result, 1) << QString::fromStdWString(page->last_message()).toStdString();
        EXPECT_EQ(max->text(), "230");
        EXPECT_EQ(scene->text(), "77");
        EXPECT_EQ(group->checkState(), Qt::Unchecked);

        // A group box writes at once; then a level and a scene typed in and
        // written with the bar's Write.
        group->click();
        ASSERT_TRUE(wait_for([&] { return (gear_at(4).groups >> 5) & 1; }, 20s)) << "group 5 reached the gear";
        wait_for([] { return QApplication::activeModalWidget() == nullptr; }, 30s);
        type_into(max, "200");
        type_into(scene, "100");
        const cost written = measured([&] { write(); });
        EXPECT_EQ(page->operation_result, 1) << QString::fromStdWString(page->last_message()).toStdString();

        const cost second_read = measured([&] { read(); });
        EXPECT_EQ(page->operation_result, 1);
        const iec_gear::gear g = gear_at(4);
        EXPECT_EQ(g.max_level, 200);
        EXPECT_EQ(g.scenes[1], 100);
        EXPECT_EQ(g.groups, 1u << 5);
        // The page shows what the gear hold.
        EXPECT_EQ(max->text(), QString::number(g.max_level));
        EXPECT_EQ(scene->text(), QString::number(g.scenes[1]));
        EXPECT_EQ(group->isChecked(), true);
        EXPECT_EQ(control<QLineEdit>(*page, "min_level")->text(), QString::number(g.min_level));
        EXPECT_EQ(control<QLineEdit>(*page, "scene_0")->text(), "MASK") << "scene 0 holds no level";

        // The queries behind what the page shows, one each: 16 scene levels,
        // two group bytes, physical minimum, min, max, fade time and rate,
        // extended fade time, power-on and system-failure level, operating mode.
        constexpr size_t read_minimum = 16 + 2 + 8 + 1;
        // All the page holds goes out: seven parameters and sixteen scenes,
        // each a DTR0 and its configuration command sent twice.
        constexpr size_t write_minimum = (7 + 16) * 3;
        print("Read from the page", first_read, read_minimum);
        print("Write from the page", written, write_minimum);
        print("Read again", second_read, read_minimum);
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
