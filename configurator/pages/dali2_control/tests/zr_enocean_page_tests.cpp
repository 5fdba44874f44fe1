// The ZR multi-controller's EnOcean inputs over bank 8 of an edit copy: the
// rows show the stored IDs and buttons, a refused ID stops the store at its
// row (the rows above it are kept), an
// unchecked row stores ID 0 and button 0, a missing button stores "A0".

#include <gtest/gtest.h>
#include "configurator/ui/layout.h"
#include "configurator/ui/control_helpers.h"

#include <map>
#include <mutex>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/pages/dali2_control/zr_enocean/zr_enocean_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/simulation/sim_families.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"
#include "configurator/ui/user_action_waiting_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

using namespace zr_enocean;

namespace {

// The registrations of the program's start-up that these pages use: the
// control devices' settings families and I/O, and the EnOcean pages.
void install_zr_enocean_once()
{
    static const bool installed = [] {
        install_control_device_io(platform::archive_classes());
        install_zr_enocean_pages();
        return true;
    }();
    (void)installed;
}

// A ZR NFC device on the page, its settings made fresh, no read on select.
struct enocean_page_bench {
    enocean_page_bench()
    {
        install_zr_enocean_once();
        device = b.network->get_or_add_sub_device(0, 6, device_class::dali2_control_device);
        device->short_address = 6;
        device->type = 435;
        device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
        page_services().read_devices_on_select = [] { return false; };
        page.activate(device->id, b.network);
        reset_edit_settings(*device);
    }
    ~enocean_page_bench() { page_services().read_devices_on_select = nullptr; }
    DALIZR_NFCDeviceSettings& settings()
    {
        return dynamic_cast<DALIZR_NFCDeviceSettings&>(*get_device_settings(*device));
    }
    page_bench b{false};
    device_ptr device;
    CommonDeviceMainPage page;
};

}  // namespace

TEST(ZrEnOcean, IdTexts)
{
    EXPECT_EQ(id_text(0x0012ABCD), L"0012ABCD");
    EXPECT_EQ(parse_id(L"0012abcd"), 0x0012ABCDu);
    EXPECT_EQ(parse_id(L"000000001"), 1u);
    for (const wchar_t* bad : {L"", L"12G4", L"123456789", L"-1"}) EXPECT_FALSE(parse_id(bad)) << bad;
}

TEST(ZrEnOcean, RowsShowAndStoreBankEight)
{
    enocean_page_bench t;
    CommonDeviceMainPage& page = t.page;
    DALIZR_NFCDeviceSettings& s = t.settings();

    d2zr_enocean_panel panel(&page, &page);
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.store_to_settings(0)) << "nothing read: nothing stored";
    EXPECT_FALSE(s.has_memory_bank(enocean_bank));

    DALI2MemoryBank& bank = s.get_memory_bank(enocean_bank);
    const uint8_t first[5] = {0x00, 0x12, 0xAB, 0xCD, 8};
    for (unsigned k = 0; k < 5; ++k) bank[3 + k] = first[k];
    for (unsigned k = 0; k < 5; ++k) bank[9 + k] = 0;
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.rows[0]->enabled->isChecked());
    EXPECT_EQ(panel.rows[0]->id_edit->text(), "0012ABCD");
    EXPECT_EQ(panel.rows[0]->buttons->currentData().toInt(), 8);
    EXPECT_FALSE(panel.rows[1]->enabled->isChecked());
    EXPECT_TRUE(panel.rows[1]->id_edit->text().isEmpty());
    EXPECT_EQ(panel.rows[1]->buttons->currentIndex(), -1);

    // Row 2 checked without an ID: refused with its text; row 1 above it is
    // kept in the settings, rows 2 to 4 are left as they were.
    panel.rows[0]->id_edit->setText("00000042");
    panel.rows[1]->enabled->setChecked(true);
    panel.rows[1]->refresh();
    const int saved_language = settings().language_id;
    settings().language_id = 1;  // English
    EXPECT_FALSE(panel.store_to_settings(0));
    settings().language_id = saved_language;
    EXPECT_EQ(page.pop_store_error(), L"Error in input 2 id!");
    const uint8_t kept[5] = {0x00, 0x00, 0x00, 0x42, 8};
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(bank[3 + k].value(), kept[k]) << k;
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(bank[9 + k].value(), 0) << "the refused row keeps its cells";
    EXPECT_FALSE(bank[15].has_value()) << "rows after the refused one are not looked at";

    panel.rows[1]->id_edit->setText("A1B2C3D4");
    panel.rows[1]->buttons->setCurrentIndex(-1);
    panel.rows[2]->enabled->setChecked(false);
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(bank[3].value(), 0x00);
    EXPECT_EQ(bank[6].value(), 0x42);
    EXPECT_EQ(bank[7].value(), 8);
    const uint8_t second[5] = {0xA1, 0xB2, 0xC3, 0xD4, 2};
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(bank[9 + k].value(), second[k]) << k;
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(bank[15 + k].value(), 0) << "an unchecked row: ID 0, button 0";
}

// A typed ID is read as a hexadecimal number of up to 32 bits, leading
// zeros allowed: "000000001" stores ID 1; "100000000", and an ID with a
// blank before or after it, are refused with the text of its input. The panel's enable and disable switch all five
// controls of every row, checked or not.
TEST(ZrEnOcean, TypedIdsAreHexNumbersOfUpTo32BitsAndEnableSwitchesEveryControl)
{
    enocean_page_bench t;
    CommonDeviceMainPage& page = t.page;
    DALIZR_NFCDeviceSettings& s = t.settings();
    DALI2MemoryBank& bank = s.get_memory_bank(enocean_bank);
    for (unsigned c = 3; c < 27; ++c) bank[c] = 0;
    d2zr_enocean_panel panel(&page, &page);
    panel.load_from_settings(0);
    const int saved_language = settings().language_id;
    settings().language_id = 1;  // English

    const struct {
        const char* text;
        bool stored;
        uint8_t cells[4];
    } cases[] = {
        {"000000001", true, {0x00, 0x00, 0x00, 0x01}},
        {"FFFFFFFF", true, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"100000000", false, {}},
        {"12 4", false, {}},
        {" 1A", false, {}},
        {"1A ", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        (void)page.pop_store_error();
        panel.rows[0]->enabled->setChecked(true);
        panel.rows[0]->refresh();
        panel.rows[0]->id_edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(panel.store_to_settings(0), c.stored);
        if (c.stored)
            for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(bank[3 + k].value(), c.cells[k]) << k;
        else
            EXPECT_EQ(page.pop_store_error(), L"Error in input 1 id!");
    }
    settings().language_id = saved_language;

    panel.rows[1]->set_values(0, 0);
    panel.disable_controls();
    for (int id : {2052, 3096, 3097, 3098, 3099}) EXPECT_FALSE(find_dlg_item(panel.rows[1], id)->isEnabled()) << id;
    panel.enable_controls();
    for (int id : {2052, 3096, 3097, 3098, 3099})
        EXPECT_TRUE(find_dlg_item(panel.rows[1], id)->isEnabled()) << id << ": an unchecked row too";
}

// A refused ID names its input in either language; the row's labels follow
// its box; the captions are the string table's texts 372 and 1526.
TEST(ZrEnOcean, RowTextsAndLabels)
{
    enocean_page_bench t;
    CommonDeviceMainPage& page = t.page;
    DALIZR_NFCDeviceSettings& s = t.settings();
    DALI2MemoryBank& bank = s.get_memory_bank(enocean_bank);
    for (unsigned c = 3; c < 27; ++c) bank[c] = 0;

    const int saved_language = settings().language_id;
    const struct {
        int language;
        const wchar_t* refusal;
    } languages[] = {{0, L"Fehler in der Eingabe 3 id!"}, {1, L"Error in input 3 id!"}};
    for (const auto& l : languages) {
        settings().language_id = l.language;
        d2zr_enocean_panel panel(&page, &page);
        panel.load_from_settings(0);
        enocean_input_cfg_panel* row = panel.rows[2];
        EXPECT_EQ(row->enabled->text(), "Eingang 3");
        // The row's controls carry their dialog ids.
        const std::pair<int, QWidget*> ids[] = {{2052, row->enabled},      {3096, row->id_label}, {3098, row->id_edit},
                                                {3097, row->button_label}, {3099, row->buttons}};
        for (const auto& [id, w] : ids) EXPECT_EQ(find_dlg_item(row, id), w) << id;
        // "ID" and "Button" are right-aligned texts.
        for (QLabel* label : {row->id_label, row->button_label})
            EXPECT_TRUE(label->alignment() & Qt::AlignRight) << label->text().toStdString();
        EXPECT_FALSE(row->id_label->isEnabled()) << "an unused input";
        EXPECT_FALSE(row->button_label->isEnabled());
        row->enabled->click();
        EXPECT_TRUE(row->id_label->isEnabled());
        EXPECT_TRUE(row->button_label->isEnabled());
        row->id_edit->setText("XYZ");
        EXPECT_FALSE(panel.store_to_settings(0));
        EXPECT_EQ(page.pop_store_error(), l.refusal);
        panel.disable_controls();
        EXPECT_FALSE(row->id_label->isEnabled());
        EXPECT_FALSE(row->button_label->isEnabled());
        panel.enable_controls();
        EXPECT_TRUE(row->id_label->isEnabled());
    }
    settings().language_id = saved_language;

    // The English program's strings name the row and the group.
    string_table_services english;
    english.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 372) return L"Input %d";
        if (id == 1526) return L"Manual ID entry";
        return std::nullopt;
    };
    install_string_tables(std::move(english));
    {
        d2zr_enocean_panel panel(&page, &page);
        EXPECT_EQ(panel.rows[1]->enabled->text(), "Input 2");
        auto* box = panel.findChild<QGroupBox*>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title(), "Manual ID entry");
    }
    install_string_tables({});
}

namespace {

// Notes the wparam of every "modified" notice (WM_USER+151) the panel gets.
struct modified_notices : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Type(QEvent::User + 1175))
            if (auto* n = dynamic_cast<page_notice*>(e)) wparams.push_back(n->wparam);
        return false;
    }
    std::vector<intptr_t> wparams;
};

}  // namespace

// A change in a row (its box, its ID, its button) tells the panel with the
// row's dialog id 560, and the page is then marked modified.
TEST(ZrEnOcean, ARowsChangeTellsThePanelWithTheRowsDialogId)
{
    enocean_page_bench t;
    CommonDeviceMainPage& page = t.page;
    DALIZR_NFCDeviceSettings& s = t.settings();
    const device_ptr device = t.device;
    DALI2MemoryBank& bank = s.get_memory_bank(enocean_bank);
    for (unsigned c = 3; c < 27; ++c) bank[c] = 0;
    d2zr_enocean_panel panel(&page, &page);
    panel.load_from_settings(0);
    modified_notices seen;
    panel.installEventFilter(&seen);
    enocean_input_cfg_panel* row = panel.rows[0];
    const std::function<void()> changes[] = {
        [&] { row->enabled->click(); },
        [&] { emit row->id_edit->textEdited(QStringLiteral("1")); },
        [&] { emit row->buttons->activated(1); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        seen.wparams.clear();
        panel.modified = false;
        changes[i]();
        EXPECT_EQ(seen.wparams, (std::vector<intptr_t>{560}));
        EXPECT_TRUE(panel.modified);
    }
    EXPECT_TRUE(page.is_modified());
    panel.removeEventFilter(&seen);
}

namespace {

// The EnOcean variant of the ZR twin at address 6: writing 0 into a learn
// cell starts a learn that ends by itself after 1 to 2.5 s with a new ID.
// With control gear as the class, a DALI-2 gear twin at address 6 that
// holds bank 8 (and answers 16-bit frames only) stands in for it.
struct learn_bench {
    explicit learn_bench(int cls = device_class::dali2_control_device)
    {
        install_zr_enocean_once();
        if (cls == device_class::control_gear) {
            auto gear = std::make_unique<SimDALI2Gear>();
            gear->set_short_address(6);
            gear->get_bank(0)[2] = enocean_bank;  // the last bank it has
            twin_bank8 = &gear->get_bank(enocean_bank);
            (*twin_bank8)[0] = 30;  // its last cell
            for (unsigned c = 1; c <= 30; ++c) (*twin_bank8)[c] = 1;
            twin = gear.get();
            b.bus->add_device(std::move(gear));
        } else {
            std::unique_ptr<SimDeviceInterface> made = make_simulated_family("SimDALI_ZR_NFCDevice", 12, 0x1234, 0);
            twin = made.get();
            set_sim24_short_address(*twin, 6);
            twin_bank8 = &sim24_bank(*twin, enocean_bank);
            b.bus->add_device(std::move(made));
        }
        device = b.network->get_or_add_sub_device(0, 6, cls);
        device->short_address = 6;
        device->type = 435;
        device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
        auto& own = dynamic_cast<DALIZR_NFCDeviceSettings&>(*device->settings);
        own.get_memory_bank(enocean_bank) = *twin_bank8;
        page_services().read_devices_on_select = [] { return false; };
        page.activate(device->id, b.network);
        reset_edit_settings(*device);
        page.resize(900, 600);
        page.show();
        enocean = new d2zr_enocean_page(&page, &page);
        enocean->resize(800, 400);
        enocean->show(true);
        rows = dynamic_cast<d2zr_enocean_panel*>(enocean->get_or_create_panel(73).get());
        learn = dynamic_cast<d2zr_enocean_manual_learn_panel*>(enocean->get_or_create_panel(74).get());
        learn->poll_period = std::chrono::milliseconds(100);
        learn->show(true);
    }
    ~learn_bench() { page_services().read_devices_on_select = nullptr; }
    DALI2MemoryBank& edit_bank() { return dynamic_cast<DALIZR_NFCDeviceSettings&>(*get_device_settings(*device)).get_memory_bank(8); }
    DALI2MemoryBank& own_bank() { return dynamic_cast<DALIZR_NFCDeviceSettings&>(*device->settings).get_memory_bank(8); }
    // The learn cells written (DIRECT WRITE MEMORY of cells 8, 14, 20, 26),
    // as cell * 10 + value.
    std::vector<int> learn_writes() const
    {
        std::vector<int> out;
        for (const recording_bus::frame& f : b.bus->sent()) {
            const unsigned cell = (f.data >> 8) & 0xFF;
            if ((f.data >> 16) == 0xC5 && (cell == 8 || cell == 14 || cell == 20 || cell == 26))
                out.push_back(static_cast<int>(cell * 10 + (f.data & 0xFF)));
        }
        return out;
    }
    template <class F>
    static bool until(F done, int ms = 5000)
    {
        for (int i = 0; i < ms / 5 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    DALI2MemoryBank* twin_bank8 = nullptr;
    device_ptr device;
    CommonDeviceMainPage page;
    d2zr_enocean_page* enocean = nullptr;
    d2zr_enocean_panel* rows = nullptr;
    d2zr_enocean_manual_learn_panel* learn = nullptr;
};

}  // namespace

// The four rows inside "Manuelle ID Eingabe", each of its dialog's size
// (264 x 15 dialog units): the first at (5, 13) dialog units, each 4 dialog
// units below the one before; the panel ends 8 dialog units below the last
// row.
TEST(ZrEnOcean, RowsStandInTheirColumn)
{
    install_zr_enocean_once();
    page_bench b{false};
    device_ptr device = b.network->get_or_add_sub_device(0, 6, device_class::dali2_control_device);
    device->short_address = 6;
    device->type = 435;
    device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
    page_services().read_devices_on_select = [] { return false; };
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    d2zr_enocean_panel panel(&page, nullptr);
    panel.resize(panel.sizeHint());
    panel.QWidget::show();
    QApplication::processEvents();
    const auto du_x = [&](int u) { return dialog_units_to_pixels_x(&panel, u); };
    const auto du_y = [&](int u) { return dialog_units_to_pixels_y(&panel, u); };
    std::vector<QRect> rects;
    for (enocean_input_cfg_panel* row : panel.rows)
        rects.push_back(QRect(row->mapTo(&panel, QPoint(0, 0)), row->size()));
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].x(), du_x(5));
    EXPECT_EQ(rects[0].y(), du_y(13));
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_EQ(rects[i].size(), QSize(dialog_units_to_pixels_x(panel.rows[i], 264),
                                         dialog_units_to_pixels_y(panel.rows[i], 15)))
            << i << ": the row's own dialog size";
    for (size_t i = 1; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i].x(), rects[0].x());
        EXPECT_EQ(rects[i].top() - rects[i - 1].bottom() - 1, du_y(4));
    }
    EXPECT_EQ(panel.height(), rects[3].bottom() + 1 + du_y(8));
    auto* box = panel.findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->geometry(), QRect(du_x(4), du_y(4), panel.width() - 2 * du_x(4), panel.height() - 2 * du_y(4)));
}

// The input panel takes the host's whole width (width code 12), its group
// box 1602 across it, also after the page is resized; the rows in it keep
// the width of their dialog (264 dialog units).
TEST(ZrEnOcean, ThePanelTakesTheHostsWholeWidth)
{
    install_zr_enocean_once();
    page_bench b{false};
    device_ptr device = b.network->get_or_add_sub_device(0, 6, device_class::dali2_control_device);
    device->short_address = 6;
    device->type = 435;
    device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
    page_services().read_devices_on_select = [] { return false; };
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    d2zr_enocean_panel panel(&page, page.panel_area());
    for (const int width : {1000, 1300}) {
        SCOPED_TRACE(width);
        page.resize(width, 700);
        page.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_NEAR(panel.width(), page.panel_area_room() - page.dialog_units_to_pixels_x(12), 1);
        QWidget* box = find_dlg_item(&panel, 1602);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->width(), panel.width() - 2 * page.dialog_units_to_pixels_x(4));
        for (enocean_input_cfg_panel* row : panel.rows) {
            EXPECT_EQ(row->width(), dialog_units_to_pixels_x(row, 264)) << "the rows keep their own width";
        }
    }
}

TEST(ZrEnOceanLearn, WriteOrderOfTheLearnCells)
{
    using order = std::array<uint8_t, 4>;
    EXPECT_EQ(d2zr_enocean_manual_learn_panel::learn_write_order(0), (order{26, 14, 20, 8}));
    EXPECT_EQ(d2zr_enocean_manual_learn_panel::learn_write_order(2), (order{8, 14, 26, 20}));
    EXPECT_EQ(d2zr_enocean_manual_learn_panel::learn_write_order(3), (order{8, 14, 20, 26}));
}

TEST(ZrEnOceanLearn, APressedButtonIsLearntIntoBothSettingsAndTheRows)
{
    learn_bench t;
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(t.learn->radios[2]->isEnabled());
    ASSERT_TRUE(t.learn->isVisible());
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); })) << "no input learning: the first poll stops";

    t.b.bus->clear();
    t.learn->radios[4]->click();
    EXPECT_TRUE(t.b.bus->sent().empty()) << "\"Keinen\" sends nothing";

    for (unsigned c = 15; c <= 18; ++c) t.edit_bank()[c] = 0, t.own_bank()[c] = 0;
    // The learn writes run with the device's retry count at 3, its own
    // setting back afterwards.
    t.device->bus_retries = 1;
    std::mutex seen_lock;
    std::vector<int32_t> retries_seen;
    t.b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data >> 16) == 0xC5) {
            std::lock_guard guard(seen_lock);
            retries_seen.push_back(t.device->bus_retries);
        }
        return std::nullopt;
    };
    t.learn->radios[2]->click();  // returns once the learn has ended
    t.b.bus->intercept = nullptr;
    EXPECT_EQ(t.learn_writes(), (std::vector<int>{81, 141, 261, 200}));
    {
        std::lock_guard guard(seen_lock);
        ASSERT_GE(retries_seen.size(), 4u);
        for (const int32_t r : retries_seen) EXPECT_EQ(r, 3);
    }
    EXPECT_EQ(t.device->bus_retries, 1);
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    const DALI2MemoryBank& device_bank = sim24_bank(*t.twin, 8);
    for (unsigned c = 15; c <= 18; ++c) {
        ASSERT_TRUE(device_bank[c].has_value()) << c;
        EXPECT_EQ(t.edit_bank()[c].value(), device_bank[c].value()) << c;
        EXPECT_EQ(t.own_bank()[c].value(), device_bank[c].value()) << c;
    }
    EXPECT_EQ(t.edit_bank()[16].value(), 0x3C);
    EXPECT_EQ(t.rows->rows[2]->id_edit->text().toStdWString(),
              id_text(uint32_t{device_bank[15].value()} << 24 | uint32_t{device_bank[16].value()} << 16 |
                      uint32_t{device_bank[17].value()} << 8 | device_bank[18].value()));
    EXPECT_TRUE(t.learn->radios[4]->isChecked());
}

// The page reloads the panel its notice 1174 names: an ID learnt into
// cells 9..12 (input 2, highest byte first) shows in row 2 afterwards.
TEST(ZrEnOceanLearn, ThePageReloadsThePanelItsNoticeNames)
{
    learn_bench t;
    t.enocean->load_from_settings(0);
    const uint8_t id[4] = {0x05, 0x12, 0xAB, 0xCD};
    for (unsigned k = 0; k < 4; ++k) t.edit_bank()[9 + k] = id[k];
    EXPECT_NE(t.rows->rows[1]->id_edit->text().toStdWString(), id_text(0x0512ABCDu));
    QCoreApplication::postEvent(t.enocean, new page_notice(1174, 73, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(t.rows->rows[1]->id_edit->text().toStdWString(), id_text(0x0512ABCDu));
}

// A learn start the device refuses is told as such and learns nothing: an
// unlock it does not confirm writes no learn cell, an unanswered learn-cell
// write stops the writes there and relocks the bank; both bring the radios
// back to "Keinen" and start no polling. The message boxes are read from the
// program's log file.
TEST(ZrEnOceanLearn, ARefusedUnlockOrAnUnansweredWriteIsToldAndStartsNoLearn)
{
    const program_log log("zr_learn");
    ASSERT_TRUE(log.added);
    const auto logged = [&] { return log.text(); };

    // WRITE MEMORY LOCATION 0x55 (the unlock) and DIRECT WRITE MEMORY
    // (a learn cell), each left without an answer.
    const struct {
        const char* name;
        std::function<bool(uint32_t)> unanswered;
        const char* message;
        size_t learn_writes;
        size_t learn_sends;
    } cases[] = {
        {"unlock", [](uint32_t data) { return (data & 0xFFFFFF) == 0xC12055; },
         "Unable to start manual learn. Bank unlocking error.", 0, 0},
        // DIRECT WRITE MEMORY answers with the data it wrote: three tries.
        {"learn cell", [](uint32_t data) { return (data >> 16) == 0xC5; },
         "Unable to start manual learn. Bank writing error.", 1, 3},
    };
    for (const auto& c : cases) {
        learn_bench t;
        t.enocean->load_from_settings(0);
        ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); })) << c.name;
        t.b.bus->clear();
        const auto unanswered = c.unanswered;
        t.b.bus->intercept = [unanswered](int, uint32_t data) -> std::optional<int> {
            if (unanswered(data)) return -2;
            return std::nullopt;
        };
        t.learn->radios[1]->click();  // returns once the start has ended
        ASSERT_TRUE(learn_bench::until([&] { return logged().find(c.message) != std::string::npos; })) << c.name;
        t.b.bus->intercept = nullptr;
        EXPECT_TRUE(learn_bench::until([&] { return t.learn->radios[4]->isChecked(); })) << c.name;
        EXPECT_FALSE(t.learn->polling()) << c.name;
        std::vector<int> writes;
        bool relocked = false;
        for (const recording_bus::frame& f : t.b.bus->sent()) {
            if ((f.data >> 16) == 0xC5) writes.push_back(static_cast<int>((f.data >> 8) & 0xFF));
            // WRITE MEMORY LOCATION of 0xFF into the lock byte, with or without reply.
            relocked = relocked || (f.data & 0xFFFEFF) == 0xC120FF;
        }
        EXPECT_EQ(writes.size(), c.learn_sends) << c.name;
        // One DIRECT WRITE MEMORY counts once however often it was tried.
        writes.erase(std::unique(writes.begin(), writes.end()), writes.end());
        EXPECT_EQ(writes.size(), c.learn_writes) << c.name;
        if (c.learn_writes > 0) EXPECT_TRUE(relocked) << "the bank is locked again after a failed write";
    }
}

// DIRECT WRITE MEMORY answers with the data it wrote: a learn cell the
// device leaves twice without an answer is written a third time, and the
// learn starts (input 3: cells 8, 14, 26 set to 1, then cell 20 to 0).
TEST(ZrEnOceanLearn, ALearnCellWriteLeftUnansweredIsTriedAgain)
{
    const program_log log("zr_learn_again");
    ASSERT_TRUE(log.added);
    learn_bench t;
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    t.b.bus->clear();
    std::mutex tries_lock;
    std::map<uint32_t, int> tries;
    t.b.bus->intercept = [&](int, uint32_t data) -> std::optional<int> {
        if ((data >> 16 & 0xFF) != 0xC5) return std::nullopt;
        std::lock_guard guard(tries_lock);
        if (++tries[data & 0xFFFFFF] <= 2) return -2;
        return std::nullopt;
    };
    t.learn->radios[2]->click();  // returns once the learn has ended
    t.b.bus->intercept = nullptr;
    EXPECT_EQ(t.learn_writes(), (std::vector<int>{81, 81, 81, 141, 141, 141, 261, 261, 261, 200, 200, 200}));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.text().find("Unable to start manual learn"), std::string::npos) << log.text();
}

// A user abort while a learn cell is written is no write error: no box is
// shown, the bank is locked again, the learn does not start and "Keinen" is
// checked.
TEST(ZrEnOceanLearn, AnAbortWhileWritingALearnCellIsNoWriteError)
{
    const program_log log("zr_learn_abort");
    ASSERT_TRUE(log.added);
    learn_bench t;
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    t.b.bus->clear();
    BaseDALIBusInterface* const bus = t.b.bus.get();
    t.b.bus->intercept = [bus](int, uint32_t data) -> std::optional<int> {
        // The first DIRECT WRITE MEMORY meets the user's abort.
        if ((data >> 16) == 0xC5) bus->abort_flag = true;
        return std::nullopt;
    };
    t.learn->radios[1]->click();
    EXPECT_TRUE(learn_bench::until([&] { return t.learn->radios[4]->isChecked(); }));
    t.b.bus->intercept = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(log.text().find("Unable to start manual learn"), std::string::npos) << log.text();
    EXPECT_FALSE(t.learn->polling());
    size_t writes = 0;
    bool relocked = false;
    for (const recording_bus::frame& f : t.b.bus->sent()) {
        if ((f.data >> 16) == 0xC5) ++writes;
        // WRITE MEMORY LOCATION of 0xFF into the lock byte, with or without reply.
        relocked = relocked || (f.data & 0xFFFEFF) == 0xC120FF;
    }
    EXPECT_EQ(writes, 1u);
    EXPECT_TRUE(relocked) << "the bank is locked again after the abort";
}

namespace {

// A device that learns as scripted: the 24-bit reads of the learn cells
// (DTR1:DTR0 = 8:cell, then READ MEMORY LOCATION to address byte 2 x 6 + 1
// with instance byte 0xFE) are answered here, the learning input's in turn
// from the script (a negative entry: no answer), every other one with 1 (not
// learning). When the script reaches its last entry the device has learnt:
// the new ID lies in the input's cells from then on, and the frames sent
// after that answer are the learnt ID's read.
struct scripted_learn {
    scripted_learn(learn_bench& t, int input, std::vector<int> script, uint32_t new_id)
        : bench(t), script(std::move(script))
    {
        learn_cell = static_cast<uint8_t>(8 + 6 * input);
        first_id_cell = input_block(static_cast<unsigned>(input));
        t.b.bus->intercept = [this, new_id](int type, uint32_t data) -> std::optional<int> {
            if (type != sim_message::frame24) return std::nullopt;
            std::lock_guard guard(lock);
            if ((data >> 16) == 0xC7) pointer = (data >> 8 & 0xFF) == 8 ? int(data & 0xFF) : -1;
            if (data != 0x0DFE3C || (pointer != 8 && pointer != 14 && pointer != 20 && pointer != 26))
                return std::nullopt;
            if (pointer != learn_cell) return 1;
            const int answer = step < this->script.size() ? this->script[step] : this->script.back();
            if (++step == this->script.size()) {
                for (unsigned k = 0; k < 4; ++k)
                    (*bench.twin_bank8)[first_id_cell + k] = static_cast<uint8_t>(new_id >> (24 - 8 * k));
                learnt_at = bench.b.bus->sent().size();
            }
            return answer < 0 ? std::optional<int>(-2) : std::optional<int>(answer);
        };
    }
    ~scripted_learn() { bench.b.bus->intercept = nullptr; }
    // The frames after the answer that ended the learn (type, data).
    std::vector<recording_bus::frame> after_learn() const
    {
        std::lock_guard guard(lock);
        const std::vector<recording_bus::frame> all = bench.b.bus->sent();
        if (learnt_at == 0 || learnt_at > all.size()) return {};
        return {all.begin() + static_cast<std::ptrdiff_t>(learnt_at), all.end()};
    }
    size_t answered() const
    {
        std::lock_guard guard(lock);
        return step;
    }

    learn_bench& bench;
    std::vector<int> script;
    uint8_t learn_cell = 0;
    uint8_t first_id_cell = 0;
    mutable std::mutex lock;
    int pointer = -1;
    size_t step = 0;
    size_t learnt_at = 0;
};

uint32_t id_in(const DALI2MemoryBank& bank, unsigned input)
{
    uint32_t id = 0;
    for (unsigned k = 0; k < 4; ++k) id = id << 8 | bank[input_block(input) + k].value_or(0xEE);
    return id;
}

}  // namespace

// Cancel, once a poll has seen input 1 learning, writes 1 into every learn
// cell; the poll after it finds input 1 no longer learning and reads its ID
// cells 3..6 back into both settings (the ID the device now holds).
TEST(ZrEnOceanLearn, CancelEndsTheLearnOnEveryInputAndReadsBackTheInputsId)
{
    learn_bench t;
    for (unsigned k = 0; k < 4; ++k) {
        (*t.twin_bank8)[3 + k] = static_cast<uint8_t>(0x11 * (k + 1));
        t.edit_bank()[3 + k] = 0, t.own_bank()[3 + k] = 0;
    }
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    t.b.bus->clear();
    // Cancel once a READ MEMORY LOCATION followed the learn start's last write.
    QTimer cancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        const std::vector<recording_bus::frame> sent = t.b.bus->sent();
        const auto started = std::find_if(sent.begin(), sent.end(), [](const recording_bus::frame& f) {
            return (f.data & 0xFFFFFF) == 0xC50800;
        });
        if (started == sent.end() || std::none_of(started, sent.end(), [](const recording_bus::frame& f) {
                return (f.data & 0xFFFFFF) == 0x0DFE3C;
            }))
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* waiting = dynamic_cast<user_action_waiting_dialog*>(w); waiting && waiting->isVisible()) {
                cancel.stop();
                QTimer::singleShot(50, waiting->cancel_button(), &QPushButton::click);
            }
    });
    cancel.start();
    t.learn->radios[0]->click();
    cancel.stop();
    ASSERT_TRUE(learn_bench::until([&] { return t.learn_writes().size() >= 8; }));
    EXPECT_EQ(t.learn_writes(), (std::vector<int>{261, 141, 201, 80, 81, 141, 201, 261}));
    EXPECT_TRUE(learn_bench::until([&] { return t.learn->radios[4]->isChecked() && !t.learn->polling(); }));
    EXPECT_TRUE(learn_bench::until([&] { return id_in(t.edit_bank(), 0) == 0x11223344u; }));
    EXPECT_EQ(id_in(t.own_bank(), 0), 0x11223344u);
}

// The learnt ID is read in the frames of the device's class: a control
// device with 24-bit frames (DTR1:DTR0, READ MEMORY LOCATION 0x3C and QUERY
// CONTENT DTR0 0x36 to 2a+1 with instance byte 0xFE), control gear with
// 16-bit frames (DTR1 0xC3, DTR0 0xA3, READ MEMORY LOCATION 197 and QUERY
// CONTENT DTR0 152 to 2a+1). Cell 0 (the bank's last cell) is read first;
// the pointer check expects the cell after the ID's last. The learn cells
// are asked in 24-bit frames in both cases.
TEST(ZrEnOceanLearn, TheLearntIdIsReadInTheFramesOfTheDevicesClass)
{
    using frame = recording_bus::frame;
    constexpr int f24 = sim_message::frame24, f16 = sim_message::frame16;
    const struct {
        const char* name;
        int cls;
        std::vector<frame> id_read;
    } cases[] = {
        {"control device", device_class::dali2_control_device,
         {{f24, 0xC70800}, {f24, 0x0DFE3C}, {f24, 0xC70809}, {f24, 0x0DFE3C}, {f24, 0x0DFE3C}, {f24, 0x0DFE3C},
          {f24, 0x0DFE3C}, {f24, 0x0DFE36}}},
        {"control gear", device_class::control_gear,
         {{f16, 0xC308}, {f16, 0xA300}, {f16, 0x0DC5}, {f16, 0xA309}, {f16, 0x0DC5}, {f16, 0x0DC5}, {f16, 0x0DC5},
          {f16, 0x0DC5}, {f16, 0x0D98}}},
    };
    for (const auto& c : cases) {
        learn_bench t(c.cls);
        for (unsigned k = 0; k < 4; ++k) t.edit_bank()[9 + k] = 0, t.own_bank()[9 + k] = 0;
        {
            const scripted_learn device(t, 1, {0, 0, 1}, 0xA1B2C3D4);
            t.enocean->load_from_settings(0);
            ASSERT_TRUE(learn_bench::until([&] { return t.learn->radios[1]->isChecked(); })) << c.name;
            ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); })) << c.name;
            std::vector<std::pair<int, uint32_t>> sent, expected;
            // What follows the ID's read: the cycle that finds no input learning.
            for (const frame& f : device.after_learn())
                if (sent.size() < c.id_read.size()) sent.emplace_back(f.type, f.type == f24 ? f.data & 0xFFFFFF : f.data & 0xFFFF);
            for (const frame& f : c.id_read) expected.emplace_back(f.type, f.data);
            EXPECT_EQ(sent, expected) << c.name;
        }
        EXPECT_EQ(id_in(t.edit_bank(), 1), 0xA1B2C3D4u) << c.name;
        EXPECT_EQ(id_in(t.own_bank(), 1), 0xA1B2C3D4u) << c.name;
        EXPECT_EQ(t.rows->rows[1]->id_edit->text().toStdWString(), L"A1B2C3D4") << c.name;
        EXPECT_TRUE(t.learn->radios[4]->isChecked()) << c.name;
        if (c.cls == device_class::control_gear)
            for (const frame& f : t.b.bus->sent())
                if (f.type == f16) EXPECT_NE(f.data & 0xFF00, 0xFF00u) << "no broadcast read";
    }
}

// A learn cell that once gives no answer tells nothing: the learn goes on,
// and the ID is read when the device says it has learnt, not before.
TEST(ZrEnOceanLearn, AnUnansweredLearnCellDoesNotEndTheLearn)
{
    learn_bench t;
    for (unsigned k = 0; k < 4; ++k) t.edit_bank()[15 + k] = 0, t.own_bank()[15 + k] = 0;
    const scripted_learn device(t, 2, {0, -1, 0, 1}, 0x0BADCAFE);
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return t.learn->radios[2]->isChecked(); }));
    EXPECT_TRUE(learn_bench::until([&] { return device.answered() >= 4; }))
        << "the polls go on after the lost answer";
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    EXPECT_EQ(id_in(t.edit_bank(), 2), 0x0BADCAFEu);
    EXPECT_EQ(id_in(t.own_bank(), 2), 0x0BADCAFEu);
}

// The learn cell is read with three tries, each one setting the pointer
// again (DTR1:DTR0 = 8:20, then READ MEMORY LOCATION): a device that answers
// only the third read of cell 20, with 0, is seen learning input 3.
TEST(ZrEnOceanLearn, ALearnCellReadIsTriedThreeTimes)
{
    learn_bench t;
    for (unsigned k = 0; k < 4; ++k) t.edit_bank()[15 + k] = 0, t.own_bank()[15 + k] = 0;
    t.b.bus->clear();
    const scripted_learn device(t, 2, {-1, -1, 0, 1}, 0x0BADCAFE);
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return t.learn->radios[2]->isChecked(); }));
    std::vector<uint32_t> sent;
    for (const recording_bus::frame& f : t.b.bus->sent())
        if (f.type == sim_message::frame24) sent.push_back(f.data & 0xFFFFFF);
    const auto first = std::find(sent.begin(), sent.end(), 0xC70814u);
    ASSERT_NE(first, sent.end());
    ASSERT_GE(sent.end() - first, 6);
    EXPECT_EQ(std::vector<uint32_t>(first, first + 6),
              (std::vector<uint32_t>{0xC70814, 0x0DFE3C, 0xC70814, 0x0DFE3C, 0xC70814, 0x0DFE3C}));
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    EXPECT_EQ(id_in(t.edit_bank(), 2), 0x0BADCAFEu);
}

// While another operation holds the bus, a poll sends nothing and logs a
// warning that names the holder; once the bus is free, the next poll runs.
TEST(ZrEnOceanLearn, APollWhileTheBusIsHeldLogsTheHolderAndTheNextPollRuns)
{
    const program_log log("zr_learn_busy");
    ASSERT_TRUE(log.added);
    learn_bench t;
    t.b.bus->clear();
    auto token = std::make_unique<io_operation_lock>(t.device, "Reading device parameters", io_token_once);
    ASSERT_TRUE(token->acquired());
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(t.learn->polling());
    const std::string warning =
        "d2zr_enocean_page: Unable to start EnOcean manual learn, because active I/O operation (Reading device parameters)";
    EXPECT_TRUE(learn_bench::until([&] { return log.text().find(warning) != std::string::npos; }, 4000)) << log.text();
    EXPECT_TRUE(t.b.bus->sent().empty()) << "no frame while the bus is held";
    EXPECT_TRUE(t.learn->polling()) << "the cycle is skipped, the polling goes on";
    token.reset();
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); })) << "no input learning: the poll stops";
    EXPECT_FALSE(t.b.bus->sent().empty());
}

// The input last seen learning is the program's, not the panel's: a panel
// made anew while input 3 learns (the page left and opened again) asks that
// input first and, the learn having ended meanwhile, reads the learnt ID
// into both settings.
TEST(ZrEnOceanLearn, APanelMadeAnewDuringALearnReadsTheIdTheLearnEndsWith)
{
    learn_bench t;
    for (unsigned k = 0; k < 4; ++k) t.edit_bank()[15 + k] = 0, t.own_bank()[15 + k] = 0;
    const scripted_learn device(t, 2, {0, 1}, 0x0BADCAFE);
    // One cycle only (the first is asked at once): on a busy machine a
    // second would come before the stop and end the learn on this panel.
    t.learn->poll_period = std::chrono::seconds(30);
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return t.learn->radios[2]->isChecked(); }));
    t.learn->stop_polling();
    ASSERT_EQ(device.answered(), 1u);

    auto* again = new d2zr_enocean_manual_learn_panel(&t.page, t.enocean);
    again->poll_period = std::chrono::milliseconds(100);
    again->show(true);
    again->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return device.answered() >= 2 && !again->polling(); }));
    EXPECT_EQ(id_in(t.edit_bank(), 2), 0x0BADCAFEu);
    EXPECT_EQ(id_in(t.own_bank(), 2), 0x0BADCAFEu);
    EXPECT_TRUE(again->radios[4]->isChecked());
    delete again;
}

// The input seen learning on one device is not taken for another device's
// input: that device's panel reads no ID of the same input.
TEST(ZrEnOceanLearn, TheInputSeenLearningOnOneDeviceIsNotTakenForAnother)
{
    {
        learn_bench first;
        const scripted_learn device(first, 2, {0}, 0x0BADCAFE);
        first.enocean->load_from_settings(0);
        ASSERT_TRUE(learn_bench::until([&] { return first.learn->radios[2]->isChecked(); }));
        first.learn->stop_polling();
    }
    learn_bench second;  // nothing learning on it
    second.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return !second.learn->polling(); }));
    for (const recording_bus::frame& f : second.b.bus->sent()) {
        const bool id_pointer = (f.data >> 16) == 0xC7 && ((f.data >> 8) & 0xFF) == 8 && (f.data & 0xFF) >= 15 &&
                                (f.data & 0xFF) <= 18;
        EXPECT_FALSE(id_pointer) << std::hex << f.data << ": no ID of input 3 read";
    }
    EXPECT_TRUE(second.learn->radios[4]->isChecked());
}

// The waiting dialog stands above the clicked radio: its left edge at the
// radio's, its bottom 30 pixels above the radio's top, in screen
// coordinates; Cancel in it ends the learn.
TEST(ZrEnOceanLearn, TheWaitingDialogStandsAboveTheClickedRadio)
{
    learn_bench t;
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    QRect dialog;
    QString text;
    QTimer::singleShot(150, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* waiting = dynamic_cast<user_action_waiting_dialog*>(w); waiting && waiting->isVisible()) {
                // Its position (the frame's corner) and the height of its inner area.
                dialog = QRect(waiting->pos(), waiting->size());
                if (auto* label = waiting->findChild<QLabel*>("waiting_text")) text = label->text();
                waiting->cancel_button()->click();
            }
    });
    t.learn->radios[3]->click();
    const QPoint radio = t.learn->radios[3]->mapToGlobal(QPoint(0, 0));
    ASSERT_FALSE(dialog.isNull()) << "the waiting dialog was shown";
    EXPECT_EQ(dialog.left(), radio.x());
    EXPECT_EQ(dialog.top() + dialog.height(), radio.y() - 30);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(learn_bench::until([&] { return t.learn_writes().size() >= 8; })) << "Cancel ends the learn";
}

// Without a filled bank 8 the panel is off: the group box's title greyed
// and its radios disabled; the caption 3102 and the information picture
// 5000 stay enabled.
TEST(ZrEnOceanLearn, WithoutBankEightTheGroupIsDisabled)
{
    learn_bench t;
    t.enocean->load_from_settings(0);
    ASSERT_TRUE(learn_bench::until([&] { return !t.learn->polling(); }));
    ASSERT_NE(t.learn->group, nullptr);
    EXPECT_EQ(t.learn->group->property("dlg_item_id").toInt(), 3101);
    EXPECT_TRUE(t.learn->group->isEnabled());
    // The box drawn without its radios: only the title and frame can differ.
    const auto box_picture = [&t] {
        for (QRadioButton* r : t.learn->radios) r->hide();
        const QImage picture = t.learn->group->grab().toImage();
        for (QRadioButton* r : t.learn->radios) r->show();
        return picture;
    };
    const QImage on = box_picture();
    t.device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
    reset_edit_settings(*t.device);
    t.b.bus->clear();
    t.enocean->load_from_settings(0);
    for (QRadioButton* r : t.learn->radios) EXPECT_FALSE(r->isEnabled());
    for (int id : {3102, 5000}) {
        QWidget* w = find_dlg_item(t.learn->group, id);
        ASSERT_TRUE(w) << id;
        EXPECT_TRUE(w->isEnabled()) << id;
    }
    EXPECT_NE(box_picture(), on) << "the title is drawn greyed";
    EXPECT_FALSE(t.learn->polling());
    EXPECT_TRUE(t.b.bus->sent().empty()) << "nothing to poll for";
}

// The information picture (registry picture 843) is a 5.5 mm square in the
// top right corner of the group box's inner area.
TEST(ZrEnOceanLearn, TheInformationPictureSitsInTheGroupsTopRightCorner)
{
    // The program's information picture (its resources are not linked here).
    stand_in_picture_library pictures(843, 44, 0xFF1F7BD1);
    learn_bench t;
    QCoreApplication::processEvents();
    QWidget* hint = nullptr;
    for (QWidget* w : t.learn->group->findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == 5000) hint = w;
    ASSERT_NE(hint, nullptr);
    auto* picture = qobject_cast<info_hint_pic*>(hint);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->picture_count(), 1) << "the information picture";
    ASSERT_TRUE(picture->picture_at(0));
    EXPECT_EQ(picture->picture_at(0)->key, picture_registry::resource_key(843));
    const int side = static_cast<int>(std::lround(5.5 / 25.4 * screen_dpi()));
    EXPECT_EQ(hint->size(), QSize(side, side));
    const QRect inner = t.learn->group->contentsRect();
    EXPECT_LE(inner.right() - hint->geometry().right(), 12) << "at the right edge";
    EXPECT_GE(hint->geometry().top(), inner.top());
    EXPECT_LE(hint->geometry().top() - inner.top(), 12) << "at the top";
}
