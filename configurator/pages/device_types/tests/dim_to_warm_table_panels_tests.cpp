// The dim-to-warm diagram panel (24) and the forward-system-failure box
// (165) over a page's edit copy: which tables show, what a store and a
// restore put into the banks, the editor's point messages and the bit.

#include <gtest/gtest.h>

#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <memory>
#include <string>

#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/pages/device_types/dt8_to_dt6_panels.h"
#include "configurator/pages/device_types/install.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace {

namespace points = dim_to_warm_points;

// A page whose device holds the given settings, and a modular host for the panels.
struct panel_bench {
    // The order is fixed: the page types are installed first, then the device gets its settings,
    // and only then is the page activated, because the copy it edits comes from those settings.
    // The host is built on the page's panel area and so comes last.
    explicit panel_bench(std::shared_ptr<BaseDeviceSettings> settings) : b(false)
    {
        // A function-local static runs its initialiser once per process, so the many benches of
        // this program install the pages a single time.
        static const bool installed = [] {
            install_device_type_pages();
            return true;
        }();
        (void)installed;
        b.device->settings = std::move(settings);
        page = std::make_unique<CommonDeviceMainPage>();
        page->activate(b.device->id, b.network);
        host = std::make_unique<dali2_dt8_to_dt6_qx_ext_panel>(page.get(), page->panel_area());
    }
    template <class Panel>
    Panel* panel(int id)
    {
        std::string error;
        // The cast gives null when nothing was created and also when the number belongs to a panel
        // of another type. EXPECT does not stop the test, so callers must check the pointer
        // themselves.
        auto* made = dynamic_cast<Panel*>(create_panel(static_cast<unsigned>(id), host.get(), &error));
        EXPECT_TRUE(made) << error;
        return made;
    }
    // Results have to be read here, not from the settings passed to the constructor: the panels
    // work on the page's copy.
    BaseDeviceSettings* edit() { return host->get_device_settings(); }

    // Members are destroyed in reverse order. The host goes before the page that contains it, so
    // the page does not delete it a second time, and the page goes before the network and device
    // it was activated with.
    page_bench b;
    std::unique_ptr<CommonDeviceMainPage> page;
    std::unique_ptr<dali2_dt8_to_dt6_qx_ext_panel> host;
};

// Writes 32 words, low byte first, into cells 3 to 66, which makes 16 points of two words each.
// The step of 1021 gives each word its own value, so swapped words or bytes show up. The largest
// value used, 327 + 1021 * 31 = 31978, fits 16 bits.
void fill_table(DALI2MemoryBank& bank, uint16_t first)
{
    for (unsigned k = 0; k < 32; ++k) {
        const auto raw = static_cast<uint16_t>(first + 1021 * k);
        bank.cells[3 + 2 * k] = optional_byte(static_cast<uint8_t>(raw));
        bank.cells[4 + 2 * k] = optional_byte(static_cast<uint8_t>(raw >> 8));
    }
}

TEST(DimToWarmPanel, ACompleteTableShowsAndStoresBackExactly)
{
    // The same table lives in different places: memory bank 3 of the DT6 settings and bank5 of the
    // DALI-2 dimmer settings. Both ways through load and store are covered.
    for (bool dt6 : {true, false}) {
        SCOPED_TRACE(dt6 ? "DT6 gear" : "DALI-2 dimmer");
        std::shared_ptr<BaseDeviceSettings> settings;
        if (dt6) {
            auto s = std::make_shared<DT6_Vor2Ezir_DeviceSettings>();
            fill_table(s->get_memory_bank(3), 327);
            settings = s;
        } else {
            auto s = std::make_shared<DALI2DimmerDeviceSettings>();
            fill_table(*s->bank5, 327);
            settings = s;
        }
        panel_bench t(settings);
        auto* panel = t.panel<Vor2Ezir_Panel>(Vor2Ezir_Panel::panel_id);
        ASSERT_TRUE(panel);
        panel->load_from_settings(0);
        ASSERT_EQ(panel->points().size(), 16u);
        // The bank holds CW before WW, but a point is the pair (WW, CW). Word 0 therefore lands in
        // second and word 1 in first.
        EXPECT_DOUBLE_EQ(panel->points()[0].second, 327 / 65535.0) << "CW of point 0";
        EXPECT_DOUBLE_EQ(panel->points()[0].first, (327 + 1021) / 65535.0) << "WW of point 0";
        EXPECT_FALSE(panel->modified);

        DALI2MemoryBank& bank = dt6 ? static_cast<DT6_Vor2Ezir_DeviceSettings*>(t.edit())->get_memory_bank(3)
                                    : *static_cast<DALI2DimmerDeviceSettings*>(t.edit())->bank5;
        // A copy by value, while bank is a reference into the edited settings. With a second
        // reference the comparison after the store would compare the bank with itself.
        const DALI2MemoryBank before = bank;
        ASSERT_TRUE(panel->store_to_settings(0));
        // Each share is raw / 65535 as a double, so the store must round when it multiplies back.
        // Cutting off could turn a product just below a whole number into a value one too low.
        EXPECT_TRUE(bank == before) << "the shares read back to the same raw values";
    }
}

// The diagram keeps 2 : 1 in its room: as wide as the room when half that
// width fits, else twice the room's height wide; centred either way.
TEST(DimToWarmPanel, TheDiagramKeepsTwoToOneCentred)
{
    // For 400 x 300, half the width is 200 and fits, leaving 100 pixels that are split into 50
    // above and below. For 600 x 200, half the width is 300 and does not fit, so the picture is
    // 400 wide and starts at 100. In the last two cases one pixel is left over, which integer
    // division puts to the right or below.
    const struct {
        QSize room;
        QRect place;
    } cases[] = {
        {{400, 300}, {0, 50, 400, 200}},
        {{600, 200}, {100, 0, 400, 200}},
        {{401, 200}, {0, 0, 400, 200}},  // 401 / 2 = 200 is not below 200
        {{300, 151}, {0, 0, 300, 150}},
    };
    for (const auto& c : cases) EXPECT_EQ(two_to_one_place(c.room), c.place) << c.room.width() << "x" << c.room.height();

    // On the panel the room runs from the diagram's top to 2 pixels above the
    // panel's bottom, 2 pixels in from either side: below the buttons with a
    // page, from 24 pixels down without one.
    const auto expect_placed = [](Vor2Ezir_Panel& panel, int top, const char* which) {
        // The same rule with the panel's margins. A 900 x 300 panel without a page has a room of
        // 896 x 274; 448 does not fit, so the diagram is 548 x 274 at (176, 24). At 420 x 500 the
        // room is 416 x 474 and the diagram 416 x 208 at (2, 157).
        const int w = panel.width() - 4, h = panel.height() - top - 2;
        const QSize size = w / 2 < h ? QSize(w, w / 2) : QSize(2 * h, h);
        EXPECT_EQ(panel.diagram()->geometry(),
                  QRect(QPoint(2 + (w - size.width()) / 2, top + (h - size.height()) / 2), size))
            << which << " " << panel.width() << "x" << panel.height();
        EXPECT_GT(panel.diagram()->height(), 0) << which;
    };
    panel_bench t(std::make_shared<DALI2DimmerDeviceSettings>());
    QWidget frame, host;
    // The panels stand on the stack but have parent widgets, so they must be declared after frame
    // and host. They are then destroyed first and leave their parents, which would otherwise try
    // to delete them.
    Vor2Ezir_Panel paged(t.page.get(), &frame), bare(nullptr, &host);
    for (QWidget* w : {&frame, &host}) w->show();
    for (Vor2Ezir_Panel* p : {&paged, &bare}) p->QWidget::show();
    // One size for each branch of the rule: the first is limited by the room's height, the second
    // by its width.
    for (const QSize size : {QSize(900, 300), QSize(420, 500)}) {
        for (QWidget* w : {&frame, &host}) w->resize(size.width() + 40, size.height() + 40);
        for (Vor2Ezir_Panel* p : {&paged, &bare}) p->resize(size);
        // Handling one event can post others, such as layout requests after a resize, so several
        // rounds are run before the geometry is read.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        ASSERT_TRUE(paged.isVisible());
        // The button's lower edge in the panel's own coordinates; mapTo() is needed because its
        // position may be relative to some widget in between.
        const int below_buttons = paged.edit_button()->mapTo(&paged, QPoint(0, paged.edit_button()->height())).y();
        EXPECT_GE(paged.diagram_top(), below_buttons);
        expect_placed(paged, paged.diagram_top(), "with a page");
        EXPECT_FALSE(bare.edit_button()->isVisible());
        EXPECT_EQ(bare.diagram_top(), 24);
        expect_placed(bare, 24, "without a page");
    }
}

TEST(DimToWarmPanel, IncompleteTablesAndWrongPointCountsChangeNothing)
{
    auto dt6 = std::make_shared<DT6_Vor2Ezir_DeviceSettings>();
    fill_table(dt6->get_memory_bank(3), 100);
    // Cell 40 is the high byte of word 18, the CW value of point 9. One empty cell out of 64 is
    // enough for the table to count as incomplete.
    dt6->get_memory_bank(3).cells[40].reset();
    panel_bench t(dt6);
    auto* panel = t.panel<Vor2Ezir_Panel>(Vor2Ezir_Panel::panel_id);
    ASSERT_TRUE(panel);
    panel->load_from_settings(0);
    EXPECT_TRUE(panel->points().empty()) << "an incomplete table is not shown";
    auto* edit = static_cast<DT6_Vor2Ezir_DeviceSettings*>(t.edit());
    const DALI2MemoryBank before = edit->get_memory_bank(3);
    // The panel holds no points after the load above. Storing must refuse, or the 63 cells that
    // still have a value could be lost.
    EXPECT_FALSE(panel->store_to_settings(0)) << "DT6 gear: not 16 points";
    EXPECT_TRUE(edit->get_memory_bank(3) == before);

    panel_bench d(std::make_shared<DALI2DimmerDeviceSettings>());
    auto* dimmer_panel = d.panel<Vor2Ezir_Panel>(Vor2Ezir_Panel::panel_id);
    ASSERT_TRUE(dimmer_panel);
    dimmer_panel->load_from_settings(0);
    // The return value alone says nothing about a write here: the call succeeds with no points,
    // and the next check shows that the bank is still incomplete.
    EXPECT_TRUE(dimmer_panel->store_to_settings(0)) << "DALI-2 dimmers: true in any case";
    EXPECT_FALSE(points::complete(*static_cast<DALI2DimmerDeviceSettings*>(d.edit())->bank5));

    // An editor message past the table marks the page and changes no point.
    dimmer_panel->set_points(points::defaults());
    EXPECT_FALSE(dimmer_panel->modified);
    // Valid indices are 0 to 15, so 16 is the first one past the table.
    dimmer_panel->point_changed(16, 0x12345678);
    EXPECT_EQ(dimmer_panel->points(), points::defaults());
    EXPECT_TRUE(dimmer_panel->modified);
    // The message packs CW into the high word and WW into the low word. The shift is done in
    // intptr_t because 65535 << 16 does not fit a 32-bit int. Point 2 becomes full cold and no
    // warm.
    dimmer_panel->point_changed(2, intptr_t{65535} << 16 | 0);
    EXPECT_DOUBLE_EQ(dimmer_panel->points()[2].second, 1.0);
    EXPECT_DOUBLE_EQ(dimmer_panel->points()[2].first, 0.0);
}

TEST(DimToWarmPanel, RestoreWritesTheFactoryTableAfterYes)
{
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // Fresh settings have an incomplete table, which is what lets the No case prove that
        // nothing was written.
        panel_bench t(std::make_shared<DT6_Vor2Ezir_DeviceSettings>());
        auto* panel = t.panel<Vor2Ezir_Panel>(Vor2Ezir_Panel::panel_id);
        ASSERT_TRUE(panel);
        std::wstring asked;
        panel->ask = [&](const std::wstring& text, unsigned) {
            asked = text;
            return answer;
        };
        panel->restore_defaults();
        EXPECT_EQ(asked, L"Möchten Sie die Standard Vor2Ezir Tabelle wiederherstellen?");
        // The bank is read without a call to store_to_settings(), so the restore itself has to
        // write the table into the edited settings.
        const DALI2MemoryBank& bank = static_cast<DT6_Vor2Ezir_DeviceSettings*>(t.edit())->get_memory_bank(3);
        if (answer == IDNO) {
            EXPECT_FALSE(points::complete(bank));
            EXPECT_FALSE(panel->modified);
            continue;
        }
        // Must stop the test on failure, because the lambda below calls value(), which throws on
        // an empty cell.
        ASSERT_TRUE(points::complete(bank));
        const auto word = [&](unsigned cell) { return bank.cells[cell].value() | bank.cells[cell + 1].value() << 8; };
        // Point n starts at cell 3 + 4 * n with CW, and WW follows two cells later. Cells 3 and 5
        // are thus point 0, cells 63 and 65 point 15, and 3 + 4 * 9 = 39 is the CW value of point
        // 9.
        EXPECT_EQ(word(3), 32);
        EXPECT_EQ(word(5), 327);
        EXPECT_EQ(word(63), 32767);
        EXPECT_EQ(word(65), 32767);
        EXPECT_EQ(word(3 + 4 * 9), 1638);
        EXPECT_TRUE(panel->modified);
        EXPECT_TRUE(t.page->is_modified());
    }
}

// The restore question is string 1273 of the string table, so a language
// module replaces it.
TEST(DimToWarmPanel, TheRestoreQuestionComesFromTheStringTable)
{
    // The replacement has to be in place before restore_defaults() looks the question up, so it is
    // a named object that lives to the end of the test.
    const table_texts texts({{1273, "Restore the default table?"}});
    panel_bench t(std::make_shared<DT6_Vor2Ezir_DeviceSettings>());
    auto* panel = t.panel<Vor2Ezir_Panel>(Vor2Ezir_Panel::panel_id);
    ASSERT_TRUE(panel);
    std::wstring asked;
    panel->ask = [&](const std::wstring& text, unsigned) {
        asked = text;
        // No keeps the bank as it is; the wording is all that matters here.
        return IDNO;
    };
    panel->restore_defaults();
    EXPECT_EQ(asked, L"Restore the default table?");
}

// The table panel takes the whole width of its host, the forward box half
// of it (the host's 12 dialog units of margin left out), and each follows
// the host when it is resized.
TEST(DimToWarmPanel, TheTablePanelAndTheForwardBoxTakeTheirShareOfTheHost)
{
    panel_bench t(std::make_shared<DT6_Vor2Ezir_DeviceSettings>());
    t.page->resize(1400, 1000);
    t.page->show();
    auto* table = t.panel<Vor2Ezir_Panel>(Vor2Ezir_Panel::panel_id);
    auto* forward = t.panel<d2Vor2Ezir_forward_sysfail>(d2Vor2Ezir_forward_sysfail::panel_id);
    ASSERT_TRUE(table && forward);
    EXPECT_EQ(get_dialog_template_id(table), 478);
    EXPECT_EQ(get_dialog_template_id(forward), 583);
    for (int id : {2883, 2794, 2134, 2}) EXPECT_NE(find_dlg_item(table, id), nullptr) << id;
    EXPECT_EQ(find_dlg_item(forward, 3068), forward->forward);
    // Two widths are needed: a panel sized once when it was created could match the first, but not
    // both.
    for (int width : {900, 1200}) {
        SCOPED_TRACE(width);
        t.host->resize(width, 800);
        QCoreApplication::processEvents();
        // Dialog units depend on the host's font, so the margin is converted at run time instead
        // of being written down in pixels.
        const int room = t.host->width() - dialog_units_to_pixels_x(t.host.get(), 12);
        EXPECT_EQ(table->width(), room);
        EXPECT_EQ(forward->width(), room / 2);
    }
}

// Works on cell 3 of memory bank 2 in the DT6 settings. The other seven bits belong to something
// else and must survive a store: 0xFF with the box cleared becomes 0x7F, and 0x05 with the box set
// becomes 0x85. An empty cell loads as unchecked and is stored as if it had been 0.
TEST(ForwardSystemFailure, TheBoxIsBitSevenOfCellThree)
{
    struct bit_case {
        std::optional<uint8_t> cell;
        bool checked;  // what the user leaves in the box
        uint8_t stored;
    };
    const bit_case cases[] = {
        {std::nullopt, true, 0x80},
        {0xFF, false, 0x7F},
        {0x05, true, 0x85},
        {0x80, false, 0x00},
    };
    for (const bit_case& c : cases) {
        auto dt6 = std::make_shared<DT6_Vor2Ezir_DeviceSettings>();
        if (c.cell) dt6->get_memory_bank(2).cells[3] = optional_byte(*c.cell);
        panel_bench t(dt6);
        auto* panel = t.panel<d2Vor2Ezir_forward_sysfail>(d2Vor2Ezir_forward_sysfail::panel_id);
        ASSERT_TRUE(panel);
        panel->load_from_settings(0);
        EXPECT_EQ(panel->forward->isChecked(), c.cell && (*c.cell & 0x80));
        // click() acts like the user and emits the clicked signal, which setChecked() does not. In
        // all four cases the wanted state differs from the loaded one, so the box is flipped and
        // the panel has to report a change.
        if (panel->forward->isChecked() != c.checked) panel->forward->click();
        EXPECT_EQ(panel->modified, panel->forward->isChecked() != (c.cell && (*c.cell & 0x80)));
        ASSERT_TRUE(panel->store_to_settings(0));
        EXPECT_EQ(static_cast<DT6_Vor2Ezir_DeviceSettings*>(t.edit())->get_memory_bank(2).cells[3], optional_byte(c.stored));
    }
    // Other settings: the box stays and nothing is stored.
    panel_bench other(std::make_shared<DALI2DimmerDeviceSettings>());
    auto* panel = other.panel<d2Vor2Ezir_forward_sysfail>(d2Vor2Ezir_forward_sysfail::panel_id);
    ASSERT_TRUE(panel);
    // Checked before the load, so that a load that wrongly cleared the box for foreign settings
    // would be noticed.
    panel->forward->setChecked(true);
    panel->load_from_settings(0);
    EXPECT_TRUE(panel->forward->isChecked());
    EXPECT_FALSE(panel->store_to_settings(0));
}

// Every panel finds the page's dim-to-warm settings through its own lookups:
// the DT6 settings share ownership with the device's pointer to the copy its
// pages edit and come with the device; other settings give nothing.
TEST(DimToWarmPanel, ThePanelsLookUpThePagesDimToWarmSettings)
{
    panel_bench t(std::make_shared<DT6_Vor2Ezir_DeviceSettings>());
    auto* panel = t.panel<d2Vor2Ezir_forward_sysfail>(d2Vor2Ezir_forward_sysfail::panel_id);
    ASSERT_TRUE(panel);
    // The lookup returns the settings together with their device, and both are null when the page
    // holds another kind of settings.
    const auto [dt6, device] = panel->get_dt6_vor2ezir_settings();
    ASSERT_TRUE(dt6);
    EXPECT_EQ(device, t.b.device);
    EXPECT_EQ(static_cast<BaseDeviceSettings*>(dt6.get()), t.edit());
    // owner_before() compares control blocks, not addresses; false in both directions means the
    // same owner. The address check above would also pass for a pointer that owns nothing and
    // could dangle once the page's copy is released.
    EXPECT_FALSE(dt6.owner_before(t.b.device->settings_backup) || t.b.device->settings_backup.owner_before(dt6))
        << "shares ownership with the device's copy for its pages";
    EXPECT_EQ(panel->get_dali2_dimmer_settings(), nullptr);

    panel_bench other(std::make_shared<DALI2DimmerDeviceSettings>());
    auto* dimmer_panel = other.panel<d2Vor2Ezir_forward_sysfail>(d2Vor2Ezir_forward_sysfail::panel_id);
    ASSERT_TRUE(dimmer_panel);
    const auto [none, no_device] = dimmer_panel->get_dt6_vor2ezir_settings();
    EXPECT_FALSE(none);
    EXPECT_FALSE(no_device);
    EXPECT_EQ(static_cast<BaseDeviceSettings*>(dimmer_panel->get_dali2_dimmer_settings()), other.edit());
}

}  // namespace
