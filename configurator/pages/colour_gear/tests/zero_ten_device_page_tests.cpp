// The settings tab of the DALI-2 0-10 V control device: its panel lists by
// product code, the destination byte both ways, the voltage text, and the
// panels filled from bank 3 and storing into it what the user chose.

#include <gtest/gtest.h>

#include "configurator/ui/control_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/io/control/cell_families.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/pages/colour_gear/colour_gear_pages.h"
#include "configurator/pages/colour_gear/zero_ten_device_page.h"
#include "configurator/pages/framework/bindings.h"
#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/destination_rows.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/generic/value_panels.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/pages/colour_gear/tests/zero_ten_twin.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/dialog_template.h"
#include "platform/archive/archive.h"

namespace {

using namespace zero_ten_device;

TEST(ZeroTenDevicePage, DestinationBytesAndVoltageTexts)
{
    const std::pair<uint8_t, std::pair<int, int>> decoded[] = {
        {0x1E, {2, 15}}, {0x9E, {1, 15}}, {0xA0, {0, 0}}, {0xFE, {0, 0}}, {0x7E, {2, 63}}};
    for (const auto& [cell, value] : decoded) EXPECT_EQ(decode_destination(cell), value) << int(cell);
    EXPECT_EQ(encode_destination(1, 3), 0x86);
    EXPECT_EQ(encode_destination(2, 63), 0x7E);
    EXPECT_EQ(encode_destination(0, 0), 0xFE);
    EXPECT_EQ(voltage_text(10000), L"10.00 V");
    EXPECT_EQ(voltage_text(106), L"0.11 V");
    EXPECT_EQ(voltage_text(std::nullopt), L"–");
    EXPECT_EQ(panel_list(488).size(), 5u);
    EXPECT_EQ(panel_list(476).back().id, 174);
    EXPECT_EQ(panel_list(476)[4].id, 176);
}

// Which cells of bank 3 the converter's settings need before its page can
// show them: the range variant's list or the input-function variant's;
// the record ends in its version word 1, and a newer one is refused.
TEST(ZeroTenDeviceSettings, ReadRequiredByTheVariantsCellsAndTheVersionWord)
{
    const auto with = [](std::optional<uint8_t> variant, std::initializer_list<unsigned> cells) {
        C0_10V_DALI2_DeviceSettings s;
        if (variant) s.get_memory_bank(0)[0x8C] = *variant;
        if (cells.size() != 0) {
            DALI2MemoryBank& bank3 = s.get_memory_bank(3);
            for (unsigned c : cells) bank3[c] = 1;
        }
        return s;
    };
    EXPECT_TRUE(with(std::nullopt, {}).is_read_required()) << "no bank 3";
    EXPECT_FALSE(with(0xB8, {4, 5, 6, 8, 23, 24, 25, 26}).is_read_required()) << "cells 7 and 20 not needed";
    EXPECT_TRUE(with(0xAE, {4, 5, 6, 8, 23, 24, 25}).is_read_required());
    EXPECT_FALSE(with(std::nullopt, {4, 5, 6, 7, 20, 41, 42, 49, 50}).is_read_required());
    EXPECT_TRUE(with(0x10, {4, 5, 6, 7, 20, 41, 42, 49}).is_read_required()) << "cell 50 missing";
    C0_10V_DALI2_DeviceSettings flagged = with(std::nullopt, {4, 5, 6, 7, 20, 41, 42, 49, 50});
    flagged.set_read_required();
    EXPECT_TRUE(flagged.is_read_required());

    C0_10V_DALI2_DeviceSettings s = with(0xB8, {4, 5, 6, 8, 23, 24, 25, 26});
    platform::CArchive out;
    s.Serialize(out);
    std::vector<uint8_t> bytes = out.buffer();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.end() - 4, bytes.end())), (std::vector<uint8_t>{1, 0, 0, 0}));
    platform::CArchive in(bytes);
    C0_10V_DALI2_DeviceSettings back;
    back.Serialize(in);
    EXPECT_FALSE(back.is_read_required());
    EXPECT_EQ(back.find_bank(3)[26].value_or(0), 1);
    bytes[bytes.size() - 4] = 2;
    platform::CArchive newer(bytes);
    C0_10V_DALI2_DeviceSettings refused;
    EXPECT_ANY_THROW(refused.Serialize(newer));
}

struct zero_ten_bench {
    zero_ten_bench()
    {
        static const bool installed = [] {
            page_test_app();
            install_colour_gear_pages();
            return true;
        }();
        (void)installed;
        b.device->type = 476;
        auto s = std::make_shared<C0_10V_DALI2_DeviceSettings>();
        DALI2MemoryBank& bank3 = s->get_memory_bank(3);
        bank3[4] = 0x9E;  // group 15
        bank3[5] = 0x7F;  // no fade time value
        bank3[6] = 0x85;  // on change, every 5 s
        bank3[7] = 0x02;  // 1 %-100 %, minimum below 1 V
        b.device->settings = s;
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<c0_10v_properties_page>(page.get(), page->panel_area());
    }
    binding_panel* panel(unsigned id)
    {
        std::string error;
        DeviceSubpageInterface* p = create_panel(id, host.get(), &error);
        EXPECT_TRUE(p) << error;
        made.emplace_back(p);
        auto* bp = dynamic_cast<binding_panel*>(p);
        if (bp) bp->load_from_settings(0);
        return bp;
    }
    c0_10v_dest_addr_panel* destination_panel()
    {
        std::string error;
        DeviceSubpageInterface* p = create_panel(169, host.get(), &error);
        EXPECT_TRUE(p) << error;
        made.emplace_back(p);
        auto* panel = dynamic_cast<c0_10v_dest_addr_panel*>(p);
        if (panel) panel->load_from_settings(0);
        return panel;
    }
    // Shows the page of the given product and lays its panels out on a host
    // of 1100 x 900 pixels.
    void lay_out(int product)
    {
        b.device->type = product;
        page->resize(1400, 1000);
        page->show();
        host->resize(1100, 900);
        host->load_from_settings(0);
        QCoreApplication::processEvents();
        host->layout();
        QCoreApplication::processEvents();
    }
    DALI2MemoryBank& bank3() { return static_cast<C0_10V_DALI2_DeviceSettings&>(*b.device->settings).get_memory_bank(3); }
    // The edit copy the panels store into (the framework writes the device from it).
    DALI2MemoryBank& edit_bank3()
    {
        return static_cast<C0_10V_DALI2_DeviceSettings&>(*get_device_settings(*b.device)).get_memory_bank(3);
    }

    page_bench b{false};
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<c0_10v_properties_page> host;
    std::vector<std::unique_ptr<DeviceSubpageInterface>> made;
};

TEST(ZeroTenDevicePage, PanelsShowBankThreeAndStoreTheChoice)
{
    zero_ten_bench t;
    // The tab is dialog 491: 414 x 128 dialog units in 9-point "Segoe UI".
    EXPECT_EQ(get_dialog_template_id(t.host.get()), 491);
    EXPECT_EQ(t.host->font().pointSize(), 9);
    c0_10v_dest_addr_panel* destination = t.destination_panel();
    ASSERT_TRUE(destination);
    std::vector<destination_row_value> shown;
    ASSERT_TRUE(destination->rows->get_row_values(shown));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, 1);
    EXPECT_EQ(shown[0].number, 15);
    binding_panel* repeat = t.panel(174);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->control_value("send_on_change"), 1);
    EXPECT_EQ(repeat->control_value("repeat_period"), 5);
    binding_panel* fade = t.panel(173);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->control_value("fade_time"), std::nullopt) << "0x7F is no value of the cell";
    binding_panel* low = t.panel(172);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->control_value("low_voltage"), 1);

    // A repeat period above 63 is refused and the cell stays.
    auto* period = qobject_cast<QLineEdit*>(repeat->control("repeat_period"));
    ASSERT_TRUE(period);
    period->setText("64");
    emit period->textEdited("64");
    EXPECT_FALSE(repeat->store_to_settings(0));
    EXPECT_EQ(t.bank3()[6], 0x85);
}

// The panels' captions and choices in the profile's language, the input
// function and low-voltage behaviour changeable only from firmware 1.1.0
// (before it they show the device's choice and are not written), and the
// repeat period's own refusals.
TEST(ZeroTenDevicePage, PanelsSpeakTheProfilesLanguageAndFollowTheFirmware)
{
    const int saved_language = settings().language_id;
    struct language_row {
        int language;
        const char* input_caption;
        const char* input_choice;
        const char* output_choice;
        const char* low_caption;
        const char* low_choice;
        const char* fade_caption;
        const char* fade_item_4;
        const wchar_t* not_a_number;
        const wchar_t* too_long;
    };
    const language_row languages[] = {
        {0, "Eingangsfunktion:", "10%-100% Konvertierung", "3%-100% Konvertierung", "Verhalten bei geringer Spannung:",
         "Min unter 1V", "Fadetime", "[ 4]        2.0 sek", L"Ungültiger Wert für Wiederholungsperiode!",
         L"Die Wiederholungsperiode muss zwischen 1 und 63 Sekunden sein."},
        {1, "Input Function:", "10%-100% conversion", "3%-100% conversion", "Low Voltage Behavior:", "Min below 1V",
         "Fade Time", "[ 4]        2.0 sec", L"Invalid value for repeat period!",
         L"The repeat period must be between 1 and 63 seconds."},
    };
    for (const language_row& l : languages) {
        SCOPED_TRACE(l.language);
        settings().language_id = l.language;
        zero_ten_bench t;
        binding_panel* input = t.panel(170);
        binding_panel* output = t.panel(171);
        binding_panel* low = t.panel(172);
        binding_panel* fade = t.panel(173);
        binding_panel* repeat = t.panel(174);
        ASSERT_TRUE(input && output && low && fade && repeat);
        const auto caption = [](binding_panel* p, const char* name) {
            auto* label = p->findChild<QLabel*>(QString(name) + "_label");
            return label ? label->text() : QString("(none)");
        };
        const auto item = [](binding_panel* p, const char* name, int index) {
            auto* combo = qobject_cast<QComboBox*>(p->control(name));
            return combo && index < combo->count() ? combo->itemText(index) : QString("(none)");
        };
        EXPECT_EQ(caption(input, "input_function"), l.input_caption);
        EXPECT_EQ(item(input, "input_function", 1), l.input_choice);
        EXPECT_EQ(item(output, "output_function", 0), l.output_choice);
        EXPECT_EQ(caption(low, "low_voltage"), l.low_caption);
        EXPECT_EQ(item(low, "low_voltage", 1), l.low_choice);
        EXPECT_EQ(caption(fade, "fade_time"), l.fade_caption);
        EXPECT_EQ(item(fade, "fade_time", 4), l.fade_item_4);

        // The repeat period: no number, then above 63, each with its text.
        auto* period = qobject_cast<QLineEdit*>(repeat->control("repeat_period"));
        ASSERT_TRUE(period);
        const struct {
            const char* text;
            const wchar_t* error;
        } entries[] = {{"5a", l.not_a_number}, {"64", l.too_long}};
        for (const auto& e : entries) {
            period->setText(e.text);
            emit period->textEdited(e.text);
            EXPECT_EQ(repeat->validate(), e.error) << e.text;
            EXPECT_FALSE(repeat->store_to_settings(0));
            EXPECT_EQ(t.edit_bank3()[6], 0x85) << "the cell stays";
        }
    }
    settings().language_id = saved_language;

    struct firmware_row {
        uint32_t version;
        bool editable;
    };
    const firmware_row firmwares[] = {{0x010000, false}, {0x010100, true}};
    for (const firmware_row& f : firmwares) {
        SCOPED_TRACE(f.version);
        zero_ten_bench t;
        t.b.device->set_firmware_version(f.version);
        binding_panel* input = t.panel(170);
        binding_panel* low = t.panel(172);
        ASSERT_TRUE(input && low);
        input->enable_controls();
        low->enable_controls();
        auto* input_combo = qobject_cast<QComboBox*>(input->control("input_function"));
        auto* low_combo = qobject_cast<QComboBox*>(low->control("low_voltage"));
        ASSERT_TRUE(input_combo && low_combo);
        EXPECT_EQ(input->control_value("input_function"), 0) << "the device's choice is shown";
        EXPECT_EQ(input_combo->isEnabled(), f.editable);
        EXPECT_EQ(low_combo->isEnabled(), f.editable);
        // A choice made all the same (the combo takes it) is written only
        // where the firmware offers it: 1 %-100 % (bit 0 clear) to 10 %.
        input_combo->setCurrentIndex(1);
        emit input_combo->activated(1);
        EXPECT_TRUE(input->store_to_settings(0));
        EXPECT_EQ(t.edit_bank3()[7], f.editable ? 0x03 : 0x02);
    }
}

// The output function of the range variant: the two standard ranges, and
// any other pair of cells 9 and 10 as an entry of its own named by the
// whole percentages of its levels, which is written back as it is.
TEST(ZeroTenDevicePage, OutputFunctionShowsTheRangeTheDeviceHolds)
{
    const int saved_language = settings().language_id;
    settings().language_id = 1;
    struct row {
        uint8_t lower, upper;
        const char* shown;
        int count;
    };
    const row rows[] = {
        {126, 254, "3%-100% conversion", 2},
        {170, 254, "10%-100% conversion", 2},
        {85, 254, "1%-100% conversion", 3},
        {126, 240, "3%-68% conversion", 3},
        {126, 255, "3%-0% conversion", 3},  // MASK as the upper level is 0 %
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.lower) << "/" << int(r.upper));
        zero_ten_bench t;
        DALI2MemoryBank& bank = t.edit_bank3();
        bank[9] = r.lower;
        bank[10] = r.upper;
        binding_panel* output = t.panel(171);
        ASSERT_TRUE(output);
        auto* combo = qobject_cast<QComboBox*>(output->control("output_function"));
        ASSERT_TRUE(combo);
        EXPECT_EQ(combo->currentText(), r.shown);
        EXPECT_EQ(combo->count(), r.count);
        // Chosen again and stored: the same two cells.
        bank[9] = 0;
        bank[10] = 0;
        emit combo->activated(combo->currentIndex());
        EXPECT_TRUE(output->store_to_settings(0));
        EXPECT_EQ(bank[9].value_or(0), r.lower);
        EXPECT_EQ(bank[10].value_or(0), r.upper);
    }
    settings().language_id = saved_language;
}

// The destination row over cell 4, the DALI address byte of IEC 62386: 2A
// for short address A, 0x80 + 2G for group G, 0xFE broadcast. The row
// shows the kind the byte names and, for a group or an address, picks it
// from the 16 groups or the 64 short addresses.
TEST(ZeroTenDestination, TheRowShowsTheKindAndNumberOfTheAddressByte)
{
    const program_texts texts;  // the kinds' names come from the string table
    struct row {
        uint8_t cell;
        const char* kind;
        int number;  // -1: no second choice
        int choices;
    };
    const row rows[] = {
        {0x1E, "Einzeladresse", 15, 64}, {0x00, "Einzeladresse", 0, 64}, {0x7E, "Einzeladresse", 63, 64},
        {0x9E, "Gruppe", 15, 16},        {0x80, "Gruppe", 0, 16},        {0xA0, "Alle (DALI Broadcast)", -1, 0},
        {0xFE, "Alle (DALI Broadcast)", -1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "cell 4 = " << int(r.cell));
        zero_ten_bench t;
        t.edit_bank3()[4] = r.cell;
        c0_10v_dest_addr_panel* panel = t.destination_panel();
        ASSERT_TRUE(panel);
        ASSERT_EQ(panel->rows->row_count(), 1);
        QComboBox* kind = panel->rows->row(0)->primary();
        QComboBox* number = panel->rows->row(0)->secondary();
        ASSERT_EQ(kind->count(), 3) << "broadcast, group, short address";
        EXPECT_EQ(kind->currentText(), r.kind);
        EXPECT_TRUE(kind->isEnabled());
        EXPECT_EQ(number->count(), r.choices);
        EXPECT_EQ(number->isEnabled(), r.choices > 0);
        if (r.number >= 0) {
            EXPECT_EQ(number->currentData().toInt(), r.number);
        }
        // Shown again and stored unchanged: the same byte.
        t.edit_bank3()[4] = 0x55;
        EXPECT_TRUE(panel->store_to_settings(0));
        EXPECT_EQ(t.edit_bank3()[4].value_or(0), r.cell < 0xA0 ? r.cell : 0xFE);
    }

    // Nothing read: the row shows nothing, is disabled and stores nothing.
    zero_ten_bench t;
    t.edit_bank3()[4].reset();
    c0_10v_dest_addr_panel* panel = t.destination_panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->rows->row(0)->primary()->currentIndex(), -1);
    EXPECT_FALSE(panel->rows->row(0)->primary()->isEnabled());
    EXPECT_TRUE(panel->store_to_settings(0));
    EXPECT_FALSE(t.edit_bank3()[4].has_value()) << "no destination is made up";
}

// A group kind chosen without its group is no destination: the store is
// refused with a text for the user and the cell keeps its value (the row
// never turns a missing number into group 15).
TEST(ZeroTenDestination, AKindWithoutItsNumberIsRefused)
{
    const program_texts texts;  // the kinds' names come from the string table
    zero_ten_bench t;
    t.edit_bank3()[4] = 0x7E;  // short address 63: no group has that number
    c0_10v_dest_addr_panel* panel = t.destination_panel();
    ASSERT_TRUE(panel);
    QComboBox* kind = panel->rows->row(0)->primary();
    const int group = kind->findText("Gruppe");
    ASSERT_GE(group, 0);
    kind->setCurrentIndex(group);
    emit kind->activated(group);
    EXPECT_EQ(panel->rows->row(0)->secondary()->count(), 16);
    EXPECT_EQ(panel->rows->row(0)->secondary()->currentIndex(), -1);
    EXPECT_TRUE(panel->modified);
    EXPECT_FALSE(panel->store_to_settings(0));
    EXPECT_EQ(t.edit_bank3()[4].value_or(0), 0x7E);
    EXPECT_FALSE(t.page->pop_store_error().empty());
}

// A page with the converter's settings tab that reads and writes through
// the converter's own I/O.
class zero_ten_host_page : public CommonDeviceMainPage {
public:
    zero_ten_host_page() { set_tabs({{L"Einstellungen", tab_page_id}}); }
    int do_read_device() override
    {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (BaseDevicePage::do_read_device() == 0) return 0;
        return is_io_success(c0_10v_DALI2_IO().run_io_actions(io_read, *device)) ? 1 : 0;
    }
    int do_write_device() override
    {
        return c0_10v_DALI2_IO().run_io_actions(io_write, *get_device()) == io_success ? 1 : 0;
    }
};

// The user picks the destination in the tab's own row and presses Write:
// the simulated converter's cell 4 holds the address byte of IEC 62386 for
// that destination; a Read shows what the converter holds.
TEST(ZeroTenDestination, TheChosenDestinationReachesTheConvertersCell)
{
    const program_texts texts;  // the kinds' names come from the string table
    static const bool installed = [] {
        page_test_app();
        install_colour_gear_pages();
        return true;
    }();
    (void)installed;
    page_bench b{false};
    std::unique_ptr<SimDeviceInterface> owned = make_zero_ten_twin(5);
    SimDeviceInterface* twin = owned.get();
    zero_ten_twin_bank(*twin, 3)[4] = 0x1E;  // short address 15
    b.bus->add_device(std::move(owned));
    device_ptr device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
    device->short_address = 5;
    device->type = 476;
    device->settings = std::make_shared<C0_10V_DALI2_DeviceSettings>();
    zero_ten_host_page page;
    page.resize(1000, 700);
    page.activate(device->id, b.network);
    page.bus_command(page_command::read);
    ASSERT_EQ(page.operation_result, 1) << std::string(page.status_text.begin(), page.status_text.end());
    auto* kind = page.findChild<QComboBox*>("destination_kind");
    auto* number = page.findChild<QComboBox*>("destination_number");
    ASSERT_TRUE(kind && number);
    EXPECT_EQ(kind->currentText(), "Einzeladresse");
    EXPECT_EQ(number->currentData().toInt(), 15);

    struct row {
        const char* kind;
        int number;
        uint8_t byte;
    };
    const row rows[] = {
        {"Gruppe", 3, 0x86}, {"Einzeladresse", 63, 0x7E}, {"Einzeladresse", 0, 0x00},
        {"Alle (DALI Broadcast)", -1, 0xFE}, {"Gruppe", 15, 0x9E}, {"Einzeladresse", 1, 0x02},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.number);
        const int k = kind->findText(r.kind);
        ASSERT_GE(k, 0);
        kind->setCurrentIndex(k);
        emit kind->activated(k);
        if (r.number >= 0) {
            const int n = number->findData(r.number);
            ASSERT_GE(n, 0);
            number->setCurrentIndex(n);
            emit number->activated(n);
        }
        EXPECT_TRUE(page.is_modified());
        page.bus_command(page_command::apply);
        ASSERT_EQ(page.operation_result, 1) << std::string(page.last_message().begin(), page.last_message().end());
        EXPECT_EQ(zero_ten_twin_bank(*twin, 3)[4].value_or(0x55), r.byte);
    }

    zero_ten_twin_bank(*twin, 3)[4] = 0x8A;  // group 5
    page.bus_command(page_command::read);
    ASSERT_EQ(page.operation_result, 1);
    EXPECT_EQ(kind->currentText(), "Gruppe");
    EXPECT_EQ(number->currentData().toInt(), 5);
}

// The fade time behind its box: cleared is no fade time (255) with the
// combo empty and disabled; ticked, the combo opens on the first fade time.
// The repetition behind its box: cleared stores no repetition (bits 0-5
// clear, bit 7 kept), ticked asks for a period.
TEST(ZeroTenDevicePage, TheFadeTimeAndRepeatBoxesGateTheirEntries)
{
    const int saved_language = settings().language_id;
    settings().language_id = 1;
    zero_ten_bench t;
    t.bank3()[5] = 0xFF;
    reset_edit_settings(*t.b.device);
    binding_panel* fade = t.panel(173);
    binding_panel* repeat = t.panel(174);
    ASSERT_TRUE(fade && repeat);
    auto* fade_box = fade->findChild<QCheckBox*>("fade_time_enabled");
    auto* fade_combo = qobject_cast<QComboBox*>(fade->control("fade_time"));
    ASSERT_TRUE(fade_box && fade_combo);
    EXPECT_EQ(fade_box->text(), "Fade Time");
    EXPECT_TRUE(fade_box->isEnabled());
    EXPECT_FALSE(fade_box->isChecked());
    EXPECT_FALSE(fade_combo->isEnabled());
    EXPECT_TRUE(fade_combo->currentText().isEmpty());
    fade_box->click();
    EXPECT_TRUE(fade_combo->isEnabled());
    EXPECT_EQ(fade_combo->currentText(), "[ 0]        0.0 sec");
    const int four = fade_combo->findData(4);
    fade_combo->setCurrentIndex(four);
    emit fade_combo->activated(four);
    ASSERT_TRUE(fade->store_to_settings(0));
    EXPECT_EQ(t.edit_bank3()[5], 4);
    fade_box->click();
    EXPECT_FALSE(fade_combo->isEnabled());
    EXPECT_TRUE(fade_combo->currentText().isEmpty());
    ASSERT_TRUE(fade->store_to_settings(0));
    EXPECT_EQ(t.edit_bank3()[5], 0xFF);

    auto* repeat_box = repeat->findChild<QCheckBox*>("repeat");
    auto* period = qobject_cast<QLineEdit*>(repeat->control("repeat_period"));
    auto* period_label = qobject_cast<QLabel*>(find_dlg_item(repeat, 3314));
    ASSERT_TRUE(repeat_box && period && period_label);
    EXPECT_TRUE(repeat_box->isChecked()) << "0x85: every 5 s";
    EXPECT_EQ(period->text(), "5");
    EXPECT_TRUE(period->isEnabled());
    repeat_box->click();
    EXPECT_FALSE(period->isEnabled());
    EXPECT_FALSE(period_label->isEnabled());
    EXPECT_TRUE(period->text().isEmpty());
    ASSERT_TRUE(repeat->store_to_settings(0));
    EXPECT_EQ(t.edit_bank3()[6], 0x80);
    repeat_box->click();
    EXPECT_TRUE(period->isEnabled());
    EXPECT_TRUE(period_label->isEnabled());
    EXPECT_EQ(repeat->validate(), L"Invalid value for repeat period!") << "ticked without a period";
    period->setText("7");
    emit period->textEdited("7");
    ASSERT_TRUE(repeat->store_to_settings(0));
    EXPECT_EQ(t.edit_bank3()[6], 0x87);

    // No repetition loads with the box cleared and the edit empty.
    t.bank3()[6] = 0x80;
    reset_edit_settings(*t.b.device);
    repeat->load_from_settings(0);
    EXPECT_FALSE(repeat_box->isChecked());
    EXPECT_TRUE(period->text().isEmpty());
    EXPECT_FALSE(period->isEnabled());
    settings().language_id = saved_language;
}

// Cell 6 is bit 7 "send on change" and bits 0-5 the repeat period: whatever
// the user changes, the cell goes back with bit 6 clear, also when the
// device held it set.
TEST(ZeroTenDevicePage, TheRepeatCellIsWrittenWithItsUnusedBitClear)
{
    struct edit {
        const char* what;
        std::function<void(binding_panel&)> change;
        int cell;
    };
    const edit edits[] = {
        {"period 7",
         [](binding_panel& p) {
             auto* period = qobject_cast<QLineEdit*>(p.control("repeat_period"));
             period->setText("7");
             emit period->textEdited("7");
         },
         0x87},
        {"send on change cleared", [](binding_panel& p) { qobject_cast<QCheckBox*>(p.control("send_on_change"))->click(); },
         0x05},
        {"repetition cleared", [](binding_panel& p) { p.findChild<QCheckBox*>("repeat")->click(); }, 0x80},
    };
    for (const edit& e : edits) {
        SCOPED_TRACE(e.what);
        zero_ten_bench t;
        t.bank3()[6] = 0xC5;
        reset_edit_settings(*t.b.device);
        binding_panel* repeat = t.panel(174);
        ASSERT_TRUE(repeat);
        e.change(*repeat);
        ASSERT_TRUE(repeat->store_to_settings(0));
        EXPECT_EQ(t.edit_bank3()[6].value_or(-1), e.cell);
    }
}

// The fade-time list holds the 16 fade times of IEC 62386-102 and nothing
// else, item i the fade time i; a cleared box leaves it without a choice.
TEST(ZeroTenDevicePage, TheFadeTimeListHoldsTheSixteenFadeTimes)
{
    const int saved_language = settings().language_id;
    settings().language_id = 1;
    zero_ten_bench t;
    t.bank3()[5] = 0xFF;
    reset_edit_settings(*t.b.device);
    binding_panel* fade = t.panel(173);
    ASSERT_TRUE(fade);
    auto* combo = qobject_cast<QComboBox*>(fade->control("fade_time"));
    ASSERT_TRUE(combo);
    const char* const texts[] = {
        "[ 0]        0.0 sec", "[ 1]        0.7 sec", "[ 2]        1.0 sec", "[ 3]        1.4 sec",
        "[ 4]        2.0 sec", "[ 5]        2.8 sec", "[ 6]        4.0 sec", "[ 7]        5.7 sec",
        "[ 8]        8.0 sec", "[ 9]       11.3 sec", "[10]       16.0 sec", "[11]       22.6 sec",
        "[12]       32.0 sec", "[13]       45.3 sec", "[14]       64.0 sec", "[15]       90.5 sec",
    };
    ASSERT_EQ(combo->count(), 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(combo->itemText(i), texts[i]);
        EXPECT_EQ(combo->itemData(i).toInt(), i);
    }
    EXPECT_EQ(combo->currentIndex(), -1) << "255: no fade time, no choice";
    settings().language_id = saved_language;
}

// A cell the device did not give shows no state and takes no edit: the
// output range without cells 9 and 10, both repetition boxes without cell
// 6; once read, the controls take edits again.
TEST(ZeroTenDevicePage, PanelsWithoutTheirCellsAreClearedAndDisabled)
{
    zero_ten_bench t;
    t.bank3()[6] = std::nullopt;
    reset_edit_settings(*t.b.device);
    binding_panel* output = t.panel(171);
    ASSERT_TRUE(output);
    auto* range = qobject_cast<QComboBox*>(output->control("output_function"));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->currentIndex(), -1);
    EXPECT_FALSE(range->isEnabled()) << "no cells 9 and 10";

    for (const unsigned id : {174u, 175u}) {
        SCOPED_TRACE(id);
        binding_panel* repeat = t.panel(id);
        ASSERT_TRUE(repeat);
        auto* on_change = qobject_cast<QCheckBox*>(repeat->control("send_on_change"));
        auto* repeat_box = repeat->findChild<QCheckBox*>("repeat");
        auto* period = qobject_cast<QLineEdit*>(repeat->control("repeat_period"));
        ASSERT_TRUE(on_change && repeat_box && period);
        EXPECT_EQ(on_change->checkState(), Qt::Unchecked) << "not partly checked";
        EXPECT_FALSE(on_change->isEnabled());
        EXPECT_FALSE(repeat_box->isChecked());
        EXPECT_FALSE(repeat_box->isEnabled());
        EXPECT_TRUE(period->text().isEmpty());
        EXPECT_FALSE(period->isEnabled());
    }

    t.bank3()[6] = 0x80;
    t.bank3()[9] = 126;
    t.bank3()[10] = 254;
    reset_edit_settings(*t.b.device);
    output->load_from_settings(0);
    EXPECT_TRUE(range->isEnabled());
    EXPECT_EQ(range->currentData().toInt(), 126);
    binding_panel* repeat = t.panel(174);
    auto* on_change = qobject_cast<QCheckBox*>(repeat->control("send_on_change"));
    EXPECT_EQ(on_change->checkState(), Qt::Checked);
    EXPECT_TRUE(on_change->isEnabled());
    EXPECT_TRUE(repeat->findChild<QCheckBox*>("repeat")->isEnabled());
}

// The range variant (488) keeps its low-voltage behaviour in bit 0 of cell
// 8, the other bits unused: the user's choice reaches the converter as 0 or
// 1 whatever the cell held before.
TEST(ZeroTenDevicePage, TheRangeVariantsLowVoltageChoiceWritesBitZeroAlone)
{
    static const bool installed = [] {
        page_test_app();
        install_colour_gear_pages();
        return true;
    }();
    (void)installed;
    const int saved_language = settings().language_id;
    settings().language_id = 1;
    page_bench b{false};
    std::unique_ptr<SimDeviceInterface> owned = make_zero_ten_twin(5);
    SimDeviceInterface* twin = owned.get();
    zero_ten_twin_bank(*twin, 3)[8] = 0xF2;  // bit 0 clear, bits 1-7 set
    b.bus->add_device(std::move(owned));
    device_ptr device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
    device->short_address = 5;
    device->type = range_variant_type;
    device->settings = std::make_shared<C0_10V_DALI2_DeviceSettings>();
    zero_ten_host_page page;
    page.resize(1000, 700);
    page.activate(device->id, b.network);
    page.bus_command(page_command::read);
    ASSERT_EQ(page.operation_result, 1) << std::string(page.status_text.begin(), page.status_text.end());
    auto* low = page.findChild<QComboBox*>("low_voltage");
    ASSERT_TRUE(low);
    EXPECT_EQ(low->currentText(), "OFF below 1V");
    EXPECT_TRUE(low->isEnabled());
    const struct {
        const char* choice;
        uint8_t cell;
    } choices[] = {{"Min below 1V", 0x01}, {"OFF below 1V", 0x00}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.choice);
        const int at = low->findText(c.choice);
        ASSERT_GE(at, 0);
        low->setCurrentIndex(at);
        emit low->activated(at);
        page.bus_command(page_command::apply);
        ASSERT_EQ(page.operation_result, 1) << std::string(page.last_message().begin(), page.last_message().end());
        EXPECT_EQ(zero_ten_twin_bank(*twin, 3)[8].value_or(0x55), c.cell);
    }
    settings().language_id = saved_language;
}

// One page serves every converter of its kind, one after the other: a
// range converter (488) shown after an input converter keeps its
// low-voltage behaviour in bit 0 of cell 8, the input converter in bit 1
// of cell 7, and the user's choice is written into the cell of the
// converter shown.
TEST(ZeroTenDevicePage, TheLowVoltageCellIsThatOfTheConverterShown)
{
    static const bool installed = [] {
        page_test_app();
        install_colour_gear_pages();
        return true;
    }();
    (void)installed;
    page_bench b{false};
    struct converter {
        uint8_t address;
        int type;
        SimDeviceInterface* twin = nullptr;
        device_ptr device;
    };
    converter input{5, 476}, range{6, range_variant_type};
    for (converter* c : {&input, &range}) {
        std::unique_ptr<SimDeviceInterface> owned = make_zero_ten_twin(c->address);
        c->twin = owned.get();
        // "Min below 1V" in the converter's own cell (input: bit 1 of cell
        // 7; range: bit 0 of cell 8), "OFF below 1V" in the other one.
        zero_ten_twin_bank(*c->twin, 3)[7] = 0x02;
        zero_ten_twin_bank(*c->twin, 3)[8] = c->type == range_variant_type ? 0x01 : 0x00;
        b.bus->add_device(std::move(owned));
        c->device = b.network->get_or_add_sub_device(0, c->address, device_class::dali2_control_device);
        c->device->short_address = c->address;
        c->device->type = c->type;
        c->device->settings = std::make_shared<C0_10V_DALI2_DeviceSettings>();
    }
    zero_ten_host_page page;
    page.resize(1000, 700);
    const auto show = [&](const converter& c) -> QComboBox* {
        page.activate(c.device->id, b.network);
        page.bus_command(page_command::read);
        EXPECT_EQ(page.operation_result, 1) << std::string(page.status_text.begin(), page.status_text.end());
        return page.findChild<QComboBox*>("low_voltage");
    };
    QComboBox* low = show(input);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->currentData().toInt(), 1) << "cell 7 bit 1";
    low = show(range);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->currentData().toInt(), 1) << "cell 8 bit 0";
    EXPECT_TRUE(low->isEnabled());
    const int off_below = low->findData(0);
    low->setCurrentIndex(off_below);
    emit low->activated(off_below);
    page.bus_command(page_command::apply);
    ASSERT_EQ(page.operation_result, 1) << std::string(page.last_message().begin(), page.last_message().end());
    EXPECT_EQ(zero_ten_twin_bank(*range.twin, 3)[8].value_or(0x55), 0x00);
    EXPECT_EQ(zero_ten_twin_bank(*range.twin, 3)[7].value_or(0x55), 0x02) << "cell 7 is no setting of this converter";
    low = show(input);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->currentData().toInt(), 1) << "cell 7 bit 1 again";
}

// A bank 3 read without cell 8 shows the range variant's "OFF below 1V",
// open to a choice; the input-function variant asks the firmware gate at
// every load, so that a version learnt by a later Read opens the choices.
TEST(ZeroTenDevicePage, AnEmptyCellShowsOffAndTheGateIsAskedAtEveryLoad)
{
    {
        zero_ten_bench t;
        t.b.device->type = range_variant_type;
        t.bank3()[8].reset();
        reset_edit_settings(*t.b.device);
        binding_panel* low = t.panel(172);
        ASSERT_TRUE(low);
        EXPECT_EQ(low->control_value("low_voltage"), 0);
        auto* combo = qobject_cast<QComboBox*>(low->control("low_voltage"));
        ASSERT_TRUE(combo);
        EXPECT_TRUE(combo->isEnabled());
        combo->setCurrentIndex(combo->findData(1));
        emit combo->activated(combo->currentIndex());
        EXPECT_TRUE(low->store_to_settings(0));
        EXPECT_EQ(t.edit_bank3()[8], 0x01);
    }
    {
        zero_ten_bench t;
        t.b.device->set_firmware_version(0x010000);
        binding_panel* input = t.panel(170);
        binding_panel* low = t.panel(172);
        ASSERT_TRUE(input && low);
        auto* input_combo = qobject_cast<QComboBox*>(input->control("input_function"));
        auto* low_combo = qobject_cast<QComboBox*>(low->control("low_voltage"));
        ASSERT_TRUE(input_combo && low_combo);
        EXPECT_FALSE(input_combo->isEnabled());
        EXPECT_FALSE(low_combo->isEnabled());
        // A Read learns firmware 1.1.0; the panels load again.
        t.b.device->set_firmware_version(0x010100);
        input->load_from_settings(0);
        low->load_from_settings(0);
        EXPECT_TRUE(input_combo->isEnabled());
        EXPECT_TRUE(low_combo->isEnabled());
        input_combo->setCurrentIndex(input_combo->findData(1));
        emit input_combo->activated(input_combo->currentIndex());
        low_combo->setCurrentIndex(low_combo->findData(0));
        emit low_combo->activated(low_combo->currentIndex());
        EXPECT_TRUE(input->store_to_settings(0));
        EXPECT_TRUE(low->store_to_settings(0));
        EXPECT_EQ(t.edit_bank3()[7], 0x01) << "10 %-100 %, OFF below 1 V";
        // And back: an older firmware shows the choice and writes nothing.
        t.b.device->set_firmware_version(0x010000);
        reset_edit_settings(*t.b.device);
        input->load_from_settings(0);
        EXPECT_FALSE(input_combo->isEnabled());
        input_combo->setCurrentIndex(input_combo->findData(1));
        emit input_combo->activated(input_combo->currentIndex());
        EXPECT_TRUE(input->store_to_settings(0));
        EXPECT_EQ(t.edit_bank3()[7], 0x02);
    }
}

// A network file written before the row existed holds the same cell: its
// settings load, and the row shows the destination they hold.
TEST(ZeroTenDestination, SettingsSavedBeforeTheRowLoadIntoIt)
{
    const program_texts texts;  // the kinds' names come from the string table
    C0_10V_DALI2_DeviceSettings saved;
    DALI2MemoryBank& bank3 = saved.get_memory_bank(3);
    for (unsigned c : {5, 6, 7, 20, 41, 42, 49, 50}) bank3[c] = 0;
    bank3[4] = 0x86;  // group 3, as the number entry stored it
    platform::CArchive out;
    saved.Serialize(out);
    std::vector<uint8_t> bytes = out.buffer();
    platform::CArchive in(bytes);
    auto loaded = std::make_shared<C0_10V_DALI2_DeviceSettings>();
    loaded->Serialize(in);
    EXPECT_FALSE(loaded->is_read_required());

    zero_ten_bench t;
    t.b.device->settings = loaded;
    reset_edit_settings(*t.b.device);
    c0_10v_dest_addr_panel* panel = t.destination_panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->rows->row(0)->primary()->currentText(), "Gruppe");
    EXPECT_EQ(panel->rows->row(0)->secondary()->currentData().toInt(), 3);
}

// Panel 178 of a converter at short address 5 on the virtual bus, shown on
// its page.
struct act_values_bench {
    act_values_bench()
    {
        static const bool installed = [] {
            page_test_app();
            install_colour_gear_pages();
            return true;
        }();
        (void)installed;
        std::unique_ptr<SimDeviceInterface> owned = make_zero_ten_twin(5);
        twin_bank3 = &zero_ten_twin_bank(*owned, 3);
        (*twin_bank3)[20] = 254;
        (*twin_bank3)[49] = 0x6A;  // 106 mV
        (*twin_bank3)[50] = 0x00;
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
        device->short_address = 5;
        device->type = 476;
        device->settings = std::make_shared<C0_10V_DALI2_DeviceSettings>();
        page.activate(device->id, b.network);
        host = std::make_unique<c0_10v_properties_page>(&page, page.panel_area());
        made.reset(create_panel(178, host.get(), &error));
        panel = dynamic_cast<c0_10v_dali2_act_values_panel*>(made.get());
        page.show();
        if (panel) static_cast<QWidget*>(panel)->show();
    }
    ~act_values_bench()
    {
        b.bus->intercept = nullptr;
        if (panel) panel->poll_box->setChecked(false);
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    }
    page_bench b{false};
    DALI2MemoryBank* twin_bank3 = nullptr;
    device_ptr device;
    CommonDeviceMainPage page;
    std::unique_ptr<c0_10v_properties_page> host;
    std::string error;
    std::unique_ptr<DeviceSubpageInterface> made;
    c0_10v_dali2_act_values_panel* panel = nullptr;
};

// The actual values against the simulated converter: nothing is asked
// while "poll" is clear; ticked, the panel asks bank 3 and shows the input
// voltage in volts (cells 49 and 50, millivolts low byte first), the level
// (cell 20) as its percentage without the sign, and that level as DAP.
TEST(ZeroTenDevicePage, ActualValuesArePolledWhilePollIsTicked)
{
    act_values_bench t;
    page_bench& b = t.b;
    DALI2MemoryBank& twin_bank3 = *t.twin_bank3;
    c0_10v_properties_page& host = *t.host;
    auto* panel = t.panel;
    ASSERT_TRUE(panel) << t.error;
    panel->load_from_settings(0);
    EXPECT_FALSE(panel->poll_box->isChecked()) << "poll starts cleared";

    // Events for up to `ms` milliseconds or until `done` holds.
    const auto wait_until = [](const std::function<bool()>& done, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };

    b.bus->clear();
    panel->set_active(true);
    wait_until([] { return false; }, 200);
    EXPECT_TRUE(b.bus->sent().empty()) << "no poll without the box";
    EXPECT_FALSE(panel->polling());

    // The poll runs on a worker of its own and holds the bus under its own
    // name, which an operation refused meanwhile tells the user.
    const std::thread::id ui_thread = std::this_thread::get_id();
    std::atomic<bool> named{false}, on_worker{false};
    b.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        if (b.bus->get_io_operation() == "Polling actual values") named = true;
        if (std::this_thread::get_id() != ui_thread) on_worker = true;
        return std::nullopt;
    };
    panel->poll_box->setChecked(true);
    EXPECT_TRUE(panel->polling());
    EXPECT_TRUE(wait_until([&] { return panel->dap_edit->text() == "254"; }, 3000));
    panel->poll_box->setChecked(false);
    EXPECT_FALSE(panel->polling()) << "clearing the box stops the task";
    b.bus->intercept = nullptr;
    EXPECT_TRUE(named.load());
    EXPECT_TRUE(on_worker.load());
    EXPECT_FALSE(b.bus->sent().empty());
    EXPECT_EQ(panel->voltage_edit->text(), "0.11");
    EXPECT_EQ(panel->level_edit->text(), "100");
    EXPECT_EQ(panel->dap_edit->text(), "254");
    // The device's own settings (what the network file saves) hold the
    // values polled, not only the copy the page edits.
    DALI2MemoryBank& saved = static_cast<C0_10V_DALI2_DeviceSettings&>(*t.device->settings).get_memory_bank(3);
    EXPECT_EQ(saved[20], optional_byte(254));
    EXPECT_EQ(saved[49], optional_byte(0x6A));
    EXPECT_EQ(saved[50], optional_byte(0x00));

    // Two significant digits in the general notation (4.56 V shows 4.6):
    // 10 000 mV is "10", 9 960 mV too.
    for (const auto& [low, high, shown] : {std::tuple{0x10, 0x27, "10"}, {0xE8, 0x26, "10"}, {0xD0, 0x11, "4.6"}}) {
        twin_bank3[49] = static_cast<uint8_t>(low);
        twin_bank3[50] = static_cast<uint8_t>(high);
        panel->poll();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->voltage_edit->text(), shown);
    }
    static_cast<QWidget&>(host).show();
    static_cast<QWidget*>(panel)->show();
    // 49 dialog units high.
    EXPECT_EQ(static_cast<QWidget*>(panel)->height(), dialog_units_to_pixels_y(panel, 49));

    panel->poll_box->setChecked(true);
    EXPECT_TRUE(panel->polling());
    panel->set_active(false);
    EXPECT_FALSE(panel->polling()) << "another tab stops the poll";
    b.bus->clear();
    twin_bank3[20] = 0;
    panel->set_active(true);
    EXPECT_TRUE(panel->polling()) << "coming back polls again";
    EXPECT_TRUE(wait_until([&] { return panel->dap_edit->text() == "0"; }, 3000)) << "at once";
    panel->poll_box->setChecked(false);
    EXPECT_FALSE(panel->polling());
}

// On the converter's page, with "poll" ticked, the values are asked only
// while their tab is the one shown: the first tab stops the poll (a reload
// meanwhile too), coming back starts it again.
TEST(ZeroTenDevicePage, AnotherTabStopsThePollAndComingBackStartsIt)
{
    act_values_bench t;
    // The page's sliders (176, 177) are the generic value panels.
    static const bool sliders = [] {
        install_generic_value_panels();
        return true;
    }();
    (void)sliders;
    CommonDeviceMainPage page;
    page.set_tabs({{L"Allgemein", 16}, {L"Einstellungen", tab_page_id}});
    page.activate(t.device->id, t.b.network);
    page.show();
    page.tab_bar()->setCurrentIndex(1);
    auto* modular = dynamic_cast<base_modular_device_panel*>(page.get_panel(tab_page_id));
    ASSERT_TRUE(modular);
    auto* panel = dynamic_cast<c0_10v_dali2_act_values_panel*>(modular->get_or_create_panel(178).get());
    ASSERT_TRUE(panel);
    panel->poll_box->setChecked(true);
    EXPECT_TRUE(panel->polling());

    page.tab_bar()->setCurrentIndex(0);
    EXPECT_FALSE(panel->polling()) << "another tab";
    page.refresh_page();
    EXPECT_FALSE(panel->polling()) << "a reload while another tab shows";
    finish_posted_bus_actions();
    t.b.bus->clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_TRUE(t.b.bus->sent().empty()) << "nothing asked while another tab shows";

    page.tab_bar()->setCurrentIndex(1);
    EXPECT_TRUE(panel->polling()) << "coming back";
    panel->poll_box->setChecked(false);
    page.deactivate();
}

// The actual-values panel's controls carry the ids of dialog 654.
TEST(ZeroTenDevicePage, TheActualValuesControlsCarryTheirDialogIds)
{
    act_values_bench t;
    ASSERT_TRUE(t.panel) << t.error;
    std::set<int> found;
    for (QWidget* w : static_cast<QWidget*>(t.panel)->findChildren<QWidget*>())
        if (const QVariant v = w->property("dlg_item_id"); v.isValid()) found.insert(v.toInt());
    for (int id : {1602, 3315, 3390, 3314, 3316, 3391, 3317, 1694, 3392, 1585}) EXPECT_TRUE(found.count(id)) << id;
    EXPECT_EQ(t.panel->voltage_edit->property("dlg_item_id").toInt(), 3390);
    EXPECT_EQ(t.panel->poll_box->property("dlg_item_id").toInt(), 1585);
    EXPECT_EQ(get_dialog_template_id(t.panel), 654);
}

// The two rows of dialog 654 share the box's width by weight: in the upper
// row the voltage caption takes three parts and its edit one (two parts are
// left free), in the lower one the level caption three and its edit, "DAP:"
// and its edit one each; "poll" sits in the box's top right corner.
TEST(ZeroTenDevicePage, TheActualValuesRowsShareTheWidthByWeight)
{
    act_values_bench t;
    ASSERT_TRUE(t.panel) << t.error;
    QWidget* panel = t.panel;
    panel->resize(600, panel->height());
    const auto rect = [panel](int id) {
        QWidget* w = find_dlg_item(panel, id);
        return w ? w->geometry() : QRect();
    };
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    EXPECT_TRUE(near(rect(3315).width(), 3 * rect(3390).width())) << rect(3315).width() << " " << rect(3390).width();
    EXPECT_TRUE(near(rect(3316).width(), 3 * rect(3391).width()));
    EXPECT_TRUE(near(rect(1694).width(), rect(3391).width()));
    EXPECT_TRUE(near(rect(3392).width(), rect(3391).width()));
    EXPECT_EQ(rect(3315).left(), rect(3316).left()) << "both rows start at the same inset";
    EXPECT_LT(rect(3390).right(), rect(3392).left()) << "the upper row leaves its spacer free";
    EXPECT_GT(rect(3316).top(), rect(3315).top());
    const QRect box = rect(1602);
    EXPECT_LE(rect(1585).right(), box.right());
    EXPECT_GT(rect(1585).left(), rect(3390).right()) << "poll in the top right corner";
    EXPECT_LT(rect(1585).top(), rect(3316).top());
}

// Group box 1602 fills the actual-values panel but for 4 dialog units on
// each side, at any width the host gives it.
TEST(ZeroTenDevicePage, TheActualValuesBoxKeepsFourDialogUnitsFromThePanelsEdges)
{
    act_values_bench t;
    ASSERT_TRUE(t.panel) << t.error;
    QWidget* panel = t.panel;
    QWidget* box = find_dlg_item(panel, 1602);
    ASSERT_TRUE(box);
    const int g = dialog_units_to_pixels_x(panel, 4), v = dialog_units_to_pixels_y(panel, 4);
    for (const int width : {600, 420}) {
        SCOPED_TRACE(width);
        panel->resize(width, panel->height());
        EXPECT_EQ(box->geometry(), QRect(g, v, width - 2 * g, panel->height() - 2 * v));
    }
}

// The destination panel and both repeat panels: group box 1602 fills the
// panel but for 4 dialog units on each side.
TEST(ZeroTenDevicePage, TheFilledBoxesKeepFourDialogUnitsFromThePanelsEdges)
{
    const std::pair<int, unsigned> panels[] = {{476, 169}, {476, 174}, {488, 169}, {488, 175}};
    for (const auto& [product, id] : panels) {
        SCOPED_TRACE(testing::Message() << product << "/" << id);
        zero_ten_bench t;
        t.lay_out(product);
        QWidget* panel = t.host->get_or_create_panel(id)->widget();
        ASSERT_TRUE(panel);
        QWidget* box = find_dlg_item(panel, 1602);
        ASSERT_TRUE(box);
        const int g = dialog_units_to_pixels_x(panel, 4), v = dialog_units_to_pixels_y(panel, 4);
        EXPECT_EQ(box->geometry(), QRect(g, v, panel->width() - 2 * g, panel->height() - 2 * v));
    }
}

// A poll that finds the bus held by another operation waits for it (the
// token is tried every 10 ms for up to a second) and then reads.
TEST(ZeroTenDevicePage, APollWaitsUpToASecondForAHeldBus)
{
    act_values_bench t;
    ASSERT_TRUE(t.panel) << t.error;
    t.panel->load_from_settings(0);
    std::atomic<bool> held{false};
    std::thread holder([&] {
        io_operation_lock other(std::static_pointer_cast<BaseDALIBusInterface>(t.b.bus), "Another operation",
                                io_token_once);
        held = other.acquired();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    while (!held) std::this_thread::yield();
    t.b.bus->clear();
    static_cast<QWidget&>(*t.host).show();
    static_cast<QWidget*>(t.panel)->show();
    t.panel->poll();
    finish_posted_bus_actions();
    holder.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.b.bus->sent().empty()) << "the poll read once the bus was free";
    EXPECT_EQ(t.panel->voltage_edit->text(), "0.11");
    EXPECT_EQ(t.panel->dap_edit->text(), "254");
}

// While a firmware update dialog is open the update owns the bus: a poll
// asks nothing and the fields keep their texts; once it is closed the poll
// reads again.
TEST(ZeroTenDevicePage, NoPollWhileAFirmwareUpdateDialogIsOpen)
{
    act_values_bench t;
    ASSERT_TRUE(t.panel) << t.error;
    t.panel->load_from_settings(0);
    const QString before = t.panel->dap_edit->text();
    {
        firmware_download_model dialog(0);
        ASSERT_TRUE(firmware_dialog_open());
        t.b.bus->clear();
        t.panel->poll();
        QCoreApplication::processEvents();
        EXPECT_TRUE(t.b.bus->sent().empty());
        EXPECT_EQ(t.panel->dap_edit->text(), before);
    }
    t.panel->poll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.b.bus->sent().empty());
    EXPECT_EQ(t.panel->dap_edit->text(), "254");
}

// The poll starts at once and the next one follows a second after the end
// of the one before: a device that takes 1.5 s to answer is waited for, and
// the pause after it is still a full second (a clock ticking every second
// from the start would poll again half a second after the slow answer).
TEST(ZeroTenDevicePage, TheNextPollFollowsASecondAfterTheLastOneEnded)
{
    using clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    act_values_bench t;
    ASSERT_TRUE(t.panel) << t.error;
    t.panel->load_from_settings(0);
    t.panel->set_active(true);
    struct frame_time {
        clock::time_point asked, answered;
    };
    std::mutex lock;
    std::vector<frame_time> frames;
    std::atomic<bool> slow{true};
    t.b.bus->intercept = [&](int, uint32_t) -> std::optional<int> {
        const clock::time_point asked = clock::now();
        if (slow.exchange(false)) std::this_thread::sleep_for(milliseconds(1500));
        std::lock_guard guard(lock);
        frames.push_back({asked, clock::now()});
        return std::nullopt;
    };
    const clock::time_point ticked = clock::now();
    t.panel->poll_box->setChecked(true);
    QEventLoop loop;
    QTimer::singleShot(3900, &loop, &QEventLoop::quit);
    // The main page lays its own tabs out meanwhile and hides the bench's
    // host, which its tab would show.
    QTimer show_again;
    QObject::connect(&show_again, &QTimer::timeout, [&t] {
        static_cast<QWidget&>(*t.host).show();
        static_cast<QWidget*>(t.panel)->show();
    });
    show_again.start(20);
    loop.exec();
    show_again.stop();
    t.panel->poll_box->setChecked(false);
    finish_posted_bus_actions();
    t.b.bus->intercept = nullptr;

    // A poll's frames follow one another closely; a pause of 400 ms or more
    // parts two polls.
    struct poll_span {
        clock::time_point begin, end;
    };
    std::vector<poll_span> polls;
    {
        std::lock_guard guard(lock);
        for (const frame_time& f : frames)
            if (polls.empty() || f.asked - polls.back().end >= milliseconds(400))
                polls.push_back({f.asked, f.answered});
            else
                polls.back().end = f.answered;
    }
    ASSERT_GE(polls.size(), 2u);
    EXPECT_LT(polls[0].begin - ticked, milliseconds(300)) << "the first poll runs at once";
    EXPECT_GE(polls[0].end - polls[0].begin, milliseconds(1500));
    for (size_t i = 1; i < polls.size(); ++i) {
        const auto pause = std::chrono::duration_cast<milliseconds>(polls[i].begin - polls[i - 1].end);
        EXPECT_GE(pause.count(), 950) << "poll " << i;
        EXPECT_LT(pause.count(), 1600) << "poll " << i;
    }
}

// Panels 170-175 take bank 3 of the converter's own settings only: over
// settings of another class (a bank 3 with a fade time 3, every 5 s on
// change, 1 %-100 %, 3 %-100 %) they show nothing, are disabled and refuse
// the store; a page without a device refuses it too.
TEST(ZeroTenDevicePage, PanelsTakeOnlyTheConvertersSettingsOfThePagesDevice)
{
    zero_ten_bench t;
    auto other = std::make_shared<BaseDALI2ControlDeviceSettings>();
    DALI2MemoryBank& bank = other->get_memory_bank(3);
    bank[5] = 3;
    bank[6] = 0x85;
    bank[7] = 0x02;
    bank[9] = 126;
    bank[10] = 254;
    t.b.device->settings = other;
    reset_edit_settings(*t.b.device);
    for (const unsigned id : {170u, 171u, 172u, 173u, 174u, 175u}) {
        SCOPED_TRACE(id);
        binding_panel* panel = t.panel(id);
        ASSERT_TRUE(panel);
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QLineEdit*>(w)) {
                EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
            }
            if (auto* c = qobject_cast<QComboBox*>(w)) EXPECT_EQ(c->currentIndex(), -1) << w->objectName().toStdString();
            if (auto* c = qobject_cast<QCheckBox*>(w)) EXPECT_FALSE(c->isChecked()) << w->objectName().toStdString();
            if (auto* e = qobject_cast<QLineEdit*>(w)) EXPECT_TRUE(e->text().isEmpty()) << w->objectName().toStdString();
        }
        EXPECT_FALSE(panel->store_to_settings(0));
    }

    CommonDeviceMainPage empty;
    c0_10v_properties_page host(&empty, empty.panel_area());
    for (const unsigned id : {169u, 170u, 171u, 172u, 173u, 174u, 175u}) {
        SCOPED_TRACE(id);
        std::string error;
        std::unique_ptr<DeviceSubpageInterface> panel(create_panel(id, &host, &error));
        ASSERT_TRUE(panel) << error;
        panel->load_from_settings(0);
        EXPECT_FALSE(panel->store_to_settings(0)) << "no device";
    }
}

// Without bank 3 the captions go with their controls: "Input Function:",
// "Output Function:" and "Low Voltage Behavior:" are disabled, and enabled
// again with the controls.
TEST(ZeroTenDevicePage, CaptionsAreDisabledWithTheirControls)
{
    const int saved_language = settings().language_id;
    settings().language_id = 1;
    zero_ten_bench t;
    t.b.device->settings = std::make_shared<C0_10V_DALI2_DeviceSettings>();
    reset_edit_settings(*t.b.device);
    const struct {
        unsigned id;
        const char* row;
        const char* caption;
    } cases[] = {{170, "input_function", "Input Function:"},
                 {171, "output_function", "Output Function:"},
                 {172, "low_voltage", "Low Voltage Behavior:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        binding_panel* panel = t.panel(c.id);
        ASSERT_TRUE(panel);
        auto* caption = panel->findChild<QLabel*>(QString(c.row) + "_label");
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text(), c.caption);
        EXPECT_FALSE(caption->isEnabled());
        EXPECT_FALSE(panel->control(c.row)->isEnabled());
        panel->enable_controls();
        EXPECT_TRUE(caption->isEnabled());
    }
    settings().language_id = saved_language;
}

// The repeat period takes digits only: blanks around the number are no
// number ("Invalid value for repeat period!"), and cell 6 stays. Leading
// zeros count for nothing; a number of 32 bits above 63 is out of range,
// one past 32 bits no number.
TEST(ZeroTenDevicePage, TheRepeatPeriodIsReadAsAnUnsignedNumber)
{
    const int saved_language = settings().language_id;
    settings().language_id = 1;
    const wchar_t* const no_number = L"Invalid value for repeat period!";
    const wchar_t* const out_of_range = L"The repeat period must be between 1 and 63 seconds.";
    const struct {
        const char* entry;
        const wchar_t* error;  // null: stored
        int cell;              // cell 6 afterwards (0x85 before)
    } entries[] = {
        {" 5", no_number, 0x85},
        {"5 ", no_number, 0x85},
        {" 7 ", no_number, 0x85},
        {"+7", no_number, 0x85},
        {"4294967296", no_number, 0x85},
        {"4294967295", out_of_range, 0x85},
        {"0000000064", out_of_range, 0x85},
        {"7", nullptr, 0x87},
        {"0000000007", nullptr, 0x87},
        {"00000000000000000063", nullptr, 0xBF},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        zero_ten_bench t;
        binding_panel* repeat = t.panel(174);
        ASSERT_TRUE(repeat);
        auto* period = qobject_cast<QLineEdit*>(repeat->control("repeat_period"));
        ASSERT_TRUE(period);
        ASSERT_TRUE(repeat->findChild<QCheckBox*>("repeat")->isChecked());
        period->setText(e.entry);
        emit period->textEdited(e.entry);
        EXPECT_EQ(repeat->validate(), e.error ? std::wstring(e.error) : std::wstring());
        EXPECT_EQ(repeat->store_to_settings(0), e.error == nullptr);
        EXPECT_EQ(t.edit_bank3()[6], e.cell);
    }
    settings().language_id = saved_language;
}

// The panels' share of the host (less its 12 dialog units of margin) and
// their heights: the destination 8/12; input or output function,
// low-voltage behaviour and fade time 4/12 and 41 dialog units, the three
// after the destination on one line; the repeat panel 4/12 (input
// variant) or 8/12 (range variant), 49 dialog units.
TEST(ZeroTenDevicePage, ThePanelsTakeTheirShareOfTheHostAndTheirHeight)
{
    for (const int product : {476, 488}) {
        SCOPED_TRACE(product);
        zero_ten_bench t;
        t.lay_out(product);
        const int room = t.host->width() - dialog_units_to_pixels_x(t.host.get(), 12);
        const struct {
            int id, twelfths, height_du;
        } all[] = {{169, 8, 0}, {170, 4, 41}, {171, 4, 41}, {172, 4, 41}, {173, 4, 41}, {174, 4, 49}, {175, 8, 49}};
        std::vector<int> listed;
        for (const panel_entry& e : panel_list(product)) listed.push_back(e.id);
        for (const auto& c : all) {
            if (std::find(listed.begin(), listed.end(), c.id) == listed.end()) continue;
            SCOPED_TRACE(c.id);
            QWidget* w = t.host->get_or_create_panel(c.id)->widget();
            ASSERT_TRUE(w);
            EXPECT_EQ(w->width(), room * c.twelfths / 12);
            if (c.height_du > 0) EXPECT_EQ(w->height(), dialog_units_to_pixels_y(w, c.height_du));
            // The one-choice panels have no frame: their combo keeps its
            // whole height in the panel's 41 units.
            if (c.height_du == 41)
                for (QComboBox* combo : w->findChildren<QComboBox*>())
                    EXPECT_GE(combo->height(), combo->sizeHint().height()) << "the choice is squeezed";
            for (QWidget* child : w->findChildren<QWidget*>()) {
                if (!child->isVisibleTo(w)) continue;
                const QRect inside(child->mapTo(w, QPoint(0, 0)), child->size());
                EXPECT_TRUE(w->rect().contains(inside)) << child->objectName().toStdString() << " " << inside.y()
                                                        << "+" << inside.height() << " in " << w->height();
            }
        }
        const int first = product == 488 ? 171 : 170;
        const int line = t.host->get_or_create_panel(first)->widget()->y();
        for (const int id : {172, 173}) EXPECT_EQ(t.host->get_or_create_panel(id)->widget()->y(), line) << id;
    }
}

}  // namespace

namespace {

// The weighted rows of the panels' tables: weights 3 and 1 over 101 free
// pixels give 76 and 25; a missing control's gap still narrows the free
// width but moves nothing; a weight-0 control keeps its size.
TEST(PageLayoutRows, WeightsShareTheFreeWidth)
{
    page_test_app();
    QWidget dialog;
    dialog.resize(300, 100);
    const auto child = [&](int id, int width) {
        auto* w = new QWidget(&dialog);
        w->setProperty("dlg_item_id", id);
        w->setGeometry(0, 0, width, 10);
        return w;
    };
    QWidget* a = child(10, 20);
    QWidget* b = child(11, 20);
    QWidget* fixed = child(12, 30);
    struct row {
        std::vector<layout_item> items;
        std::vector<std::pair<int, int>> expected;  // {x, width} of a, b, fixed
    };
    const row rows[] = {
        {{{3, 0, 10}, {1, 0, 11}}, {{0, 76}, {76, 25}}},
        {{{0, 5, 99}, {3, 0, 10}, {1, 0, 11}}, {{0, 72}, {72, 24}}},
        {{{0, 0, 12}, {1, 0, layout_spacer}, {1, 0, 10}, {0, 0, 11}}, {{56, 26}, {82, 20}, {0, 30}}},
    };
    for (const row& r : rows) {
        a->setGeometry(0, 0, 20, 10);
        b->setGeometry(0, 0, 20, 10);
        fixed->setGeometry(0, 0, 30, 10);
        const layout_rect area{0, 0, 101, 20};
        const layout_rect placed = layout_items_in_row(&dialog, r.items, area);
        QWidget* const widgets[] = {a, b, fixed};
        for (size_t i = 0; i < r.expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(widgets[i]->x(), r.expected[i].first);
            EXPECT_EQ(widgets[i]->width(), r.expected[i].second);
        }
        EXPECT_EQ(placed.left, 0);
    }
}

}  // namespace

// Each panel's controls carry their dialog item ids: the caption 3365 over
// the combo 3366 (input function, output function, low-voltage
// behaviour), the fade-time check box 3234 over its combo 3235, and the
// repeat panels' group box 1602 with "send on change" 3383, the repetition
// 3071, the period edit 3385 and its label 3314.
TEST(ZeroTenDevicePage, PanelControlsCarryTheirDialogIds)
{
    zero_ten_bench t;
    struct expected {
        unsigned panel;
        int template_id;
        std::vector<std::pair<int, const char*>> ids;  // id, class
    };
    const expected cases[] = {
        {170, 640, {{3365, "QLabel"}, {3366, "QComboBox"}}},
        {171, 640, {{3365, "QLabel"}, {3366, "QComboBox"}}},
        {172, 640, {{3365, "QLabel"}, {3366, "QComboBox"}}},
        {173, 614, {{3234, "QCheckBox"}, {3235, "QComboBox"}}},
        {174, 646, {{1602, "QGroupBox"}, {3383, "QCheckBox"}, {3071, "QCheckBox"}, {3385, "QLineEdit"}, {3314, "QLabel"}}},
        {175, 646, {{1602, "QGroupBox"}, {3383, "QCheckBox"}, {3071, "QCheckBox"}, {3385, "QLineEdit"}, {3314, "QLabel"}}},
    };
    for (const expected& c : cases) {
        binding_panel* p = t.panel(c.panel);
        ASSERT_TRUE(p) << c.panel;
        EXPECT_EQ(get_dialog_template_id(p), c.template_id) << c.panel;
        for (const auto& [id, cls] : c.ids) {
            QWidget* w = find_dlg_item(p, id);
            ASSERT_TRUE(w) << c.panel << " " << id;
            EXPECT_TRUE(w->inherits(cls)) << c.panel << " " << id;
        }
    }
    // The fade time: 3234 is the check box with text 189, 3235 the list.
    binding_panel* fade = t.panel(173);
    EXPECT_EQ(find_dlg_item(fade, 3235), fade->control("fade_time"));
    c0_10v_dest_addr_panel* destination = t.destination_panel();
    ASSERT_TRUE(destination);
    EXPECT_TRUE(qobject_cast<QGroupBox*>(find_dlg_item(destination, 1602)));
    EXPECT_EQ(get_dialog_template_id(destination), 526);
}

// The repeat panels lay the repetition out on one line: check box 3071,
// then the period edit 3385, then its label 3314; "send on change" 3383
// stands above 3071 with their left edges in line.
TEST(ZeroTenDevicePage, TheRepetitionLineIsBoxEditLabel)
{
    for (const int product : {476, 488}) {
        SCOPED_TRACE(product);
        zero_ten_bench t;
        t.lay_out(product);
        const unsigned id = product == range_variant_type ? 175 : 174;
        QWidget* panel = t.host->get_or_create_panel(id)->widget();
        ASSERT_TRUE(panel);
        const auto at = [&](int item) {
            QWidget* w = find_dlg_item(panel, item);
            EXPECT_TRUE(w) << item;
            return w ? QRect(w->mapTo(panel, QPoint(0, 0)), w->size()) : QRect();
        };
        const QRect on_change = at(3383), repeat = at(3071), period = at(3385), label = at(3314);
        EXPECT_LE(repeat.right(), period.left());
        EXPECT_LE(period.right(), label.left());
        EXPECT_NEAR(repeat.center().y(), period.center().y(), 3);
        EXPECT_NEAR(label.center().y(), period.center().y(), 3);
        EXPECT_LT(on_change.bottom(), repeat.top());
        EXPECT_EQ(on_change.left(), repeat.left());
    }
}

// The repetition line in the box's lower half, 5 dialog units in from the
// box's sides: on the third-wide panel (174) box 3071 and edit 3385 share
// the free width 3 : 1 and the label 3314 ends the line; on the two-thirds
// panel (175) the three keep their own widths, side by side. "Send on
// change" 3383 is as wide as its text, glyph and 4 dialog units either
// side, and stands 4 dialog units above 3071; the label is its text and
// 2 pixels wide.
TEST(ZeroTenDevicePage, TheRepetitionLineSharesItsWidthAsItsPanelSays)
{
    for (const int product : {476, 488}) {
        SCOPED_TRACE(product);
        zero_ten_bench t;
        t.lay_out(product);
        QWidget* panel = t.host->get_or_create_panel(product == range_variant_type ? 175 : 174)->widget();
        ASSERT_TRUE(panel);
        auto* box = qobject_cast<QGroupBox*>(find_dlg_item(panel, 1602));
        ASSERT_TRUE(box);
        QWidget* on_change = find_dlg_item(box, 3383);
        QWidget* repeat = find_dlg_item(box, 3071);
        QWidget* period = find_dlg_item(box, 3385);
        QWidget* label = find_dlg_item(box, 3314);
        ASSERT_TRUE(on_change && repeat && period && label);
        const QRect c = on_change->geometry(), r = repeat->geometry(), p = period->geometry(), l = label->geometry();
        const int du5 = dialog_units_to_pixels_x(panel, 5);
        EXPECT_EQ(r.left(), du5);
        EXPECT_EQ(p.left(), r.left() + r.width());
        EXPECT_EQ(l.left(), p.left() + p.width());
        EXPECT_GT(r.center().y(), box->height() / 2) << "the lower half";
        EXPECT_EQ(l.width(), measure_text_in_window_font(label, static_cast<QLabel*>(label)->text()).width() + 2);
        if (product == range_variant_type) {
            EXPECT_EQ(r.width(), repeat->sizeHint().width());
        } else {
            EXPECT_NEAR(r.width(), 3 * p.width(), 3);
            EXPECT_NEAR(l.left() + l.width(), box->width() - 2 - du5, 1) << "the line fills its width";
        }
        const int glyph = check_box_glyph_width(on_change);
        EXPECT_EQ(c.width(), measure_text_in_window_font(on_change, static_cast<QCheckBox*>(on_change)->text()).width() +
                                 glyph + 2 * dialog_units_to_pixels_x(panel, 4));
        EXPECT_EQ(c.left(), r.left());
        EXPECT_EQ(c.top() + c.height() + dialog_units_to_pixels_y(panel, 4), r.top());
    }
}

// The two choices of the input-function, output-function and low-voltage
// lists are filled from their built-in texts at every load, in the
// profile's language of that moment, and the choice shown stays.
TEST(ZeroTenDevicePage, ListsTakeTheProfilesLanguageAtEachLoad)
{
    const int saved_language = settings().language_id;
    settings().language_id = 0;
    zero_ten_bench t;
    t.bank3()[9] = 126;
    t.bank3()[10] = 254;
    binding_panel* input = t.panel(170);
    binding_panel* output = t.panel(171);
    binding_panel* low = t.panel(172);
    ASSERT_TRUE(input && output && low);
    const struct {
        binding_panel* panel;
        const char* row;
        const char* first;
        const char* second;
    } lists[] = {{input, "input_function", "1%-100% conversion", "10%-100% conversion"},
                 {output, "output_function", "3%-100% conversion", "10%-100% conversion"},
                 {low, "low_voltage", "OFF below 1V", "Min below 1V"}};
    settings().language_id = 1;
    for (const auto& l : lists) {
        SCOPED_TRACE(l.row);
        const std::optional<int> before = l.panel->control_value(l.row);
        l.panel->load_from_settings(0);
        auto* combo = qobject_cast<QComboBox*>(l.panel->control(l.row));
        ASSERT_TRUE(combo);
        ASSERT_GE(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), l.first);
        EXPECT_EQ(combo->itemText(1), l.second);
        EXPECT_EQ(l.panel->control_value(l.row), before);
    }
    settings().language_id = saved_language;
}
