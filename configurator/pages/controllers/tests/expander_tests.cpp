// The DALI-2 expander mini's page 70 offscreen against its simulated twin:
// the panels over bank 2, their checks, and Write through the family's I/O.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QFontMetrics>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/io/gear/expander_mini_io.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/expander/expander_mini_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/information_icon.h"
#include "configurator/pages/dali2_control/tests/information_picture.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "common/text/text.h"
#include "configurator/pages/framework/tests/numbered_texts.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "platform/archive/archive_object.h"

namespace {

class ExpanderMiniPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_controller_pages();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        page_services().device_io = [](CDALIDevice&) -> std::shared_ptr<BaseDeviceIO> {
            return std::make_shared<dali_expander_mini_io>();
        };
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 137; };
        auto owned = std::make_unique<SimDALIExpanderMini>(1, 9);
        owned->set_short_address(6);
        sim = owned.get();
        DALI2MemoryBank& bank2 = sim->get_bank(2);
        bank2[3] = 30;    // repeat every 30 s
        bank2[5] = 0x83;  // ignore broadcasts, bits 0..6 kept
        bank2[6] = 12;    // a device type the list does not name
        bank2[7] = 0x01;
        bank2[8] = 2;
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, 6, device_class::control_gear);
        device->short_address = 6;
        device->type = 440;
        device->name = L"Expander";
        device->settings = std::make_shared<DALIExpanderMini_DeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(900, 700);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = nullptr;
        adapter_services().device_supports_feature = nullptr;
    }
    expmini_cell_panel* panel(unsigned id)
    {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<expmini_cell_panel*>(w); p && p->registry_id == id) return p;
        return nullptr;
    }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }

    page_bench b{false};
    SimDALIExpanderMini* sim = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

TEST_F(ExpanderMiniPage, ReadFillsTheCellPanelsAndWriteSendsTheEdit)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(1039));
    for (unsigned id : {99u, 100u, 101u, 102u, 103u}) ASSERT_TRUE(panel(id)) << id;
    EXPECT_FALSE(panel(104)) << "no group forwarding without feature 138";
    EXPECT_EQ(panel(99)->box->checkState(), Qt::Checked);
    EXPECT_EQ(panel(100)->period->text(), "30");
    EXPECT_EQ(panel(102)->combo->currentText(), "DT12");
    EXPECT_TRUE(panel(101)->box->isChecked());
    EXPECT_EQ(panel(103)->combo->currentData().toInt(), 2);
    EXPECT_FALSE(page->is_modified());

    panel(99)->box->click();  // tri-state: checked -> unchecked
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // What the write took from the page: bit 7 cleared with bits 0..6 kept,
    // the ping written as 0xFF, the unlisted device type kept.
    auto& edit = *static_cast<DALIExpanderMini_DeviceSettings*>(get_device_settings(*device));
    EXPECT_EQ(edit.get_memory_bank(2)[5].value(), 0x03);
    EXPECT_EQ(edit.get_memory_bank(2)[7].value(), 0xFF);
    EXPECT_EQ(edit.get_memory_bank(2)[6].value(), 12);
    EXPECT_FALSE(page->is_modified());
    // And the expander holds it.
    EXPECT_EQ(sim->get_bank(2)[5], std::optional<uint8_t>(0x03));
    EXPECT_EQ(sim->get_bank(2)[7], std::optional<uint8_t>(0xFF));
}

TEST_F(ExpanderMiniPage, TheCellPanelsCarryTheirInfoIcons)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    // Broadcast, repetition and device type explain themselves; the ping
    // and the fail mode have no icon.
    for (unsigned id : {99u, 100u, 102u}) {
        ASSERT_TRUE(panel(id)) << id;
        ASSERT_TRUE(panel(id)->hint) << id;
        panel(id)->hint->show_hint();  // the stored markup must lay out
        EXPECT_FALSE(panel(id)->hint->balloon_size().isEmpty()) << id;
    }
    for (unsigned id : {101u, 103u}) EXPECT_FALSE(panel(id)->hint) << id;
}

// The broadcast panel's icon (3089 of its template) is the information
// picture as a 5.5 mm square.
TEST_F(ExpanderMiniPage, TheBroadcastIconShowsTheInformationPicture)
{
    information_picture_library pictures;
    page.reset();
    page = std::make_unique<MultiDeviceMainPage>();
    page->resize(900, 700);
    page->activate(device->id, b.network);
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    ASSERT_TRUE(panel(99));
    info_hint_pic* icon = panel(99)->hint;
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->property("dlg_item_id").toInt(), 3089);
    EXPECT_EQ(icon->picture_count(), 1);
    EXPECT_EQ(icon->size(), QSize(information_icon_side(), information_icon_side()));
    page.reset();
}

// Captions, behaviours and hints come from the string table by their ids
// (here a language module that gives every one its own text); each hint is
// the information picture as a 5.5 mm square beside its group box.
TEST_F(ExpanderMiniPage, TextsComeFromTheStringTableAndEveryHintIsAnInfoIcon)
{
    information_picture_library pictures;
    std::optional<numbered_texts> texts(std::in_place, std::set<int>{1563, 1791, 1792, 1864, 1865, 1866, 1867, 1868,
                                                                    1869, 1490, 1491, 1561, 1562, 1564, 1565, 1787,
                                                                    1788, 1789, 1790});
    const auto text = [](int id) { return numbered_texts::of(id); };
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f >= 137 && f <= 139; };
    page.reset();
    page = std::make_unique<MultiDeviceMainPage>();
    page->resize(900, 700);
    page->activate(device->id, b.network);
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));

    const struct {
        unsigned panel;
        int caption;  // 0: the box has no caption of the table
    } boxes[] = {{101, 1563}, {104, 1791}, {105, 1792}};
    for (const auto& c : boxes) {
        ASSERT_TRUE(panel(c.panel)) << c.panel;
        EXPECT_EQ(panel(c.panel)->box->text(), text(c.caption)) << c.panel;
    }
    ASSERT_TRUE(panel(103));
    QComboBox* modes = panel(103)->combo;
    ASSERT_EQ(modes->count(), 6);
    for (int mode = 0; mode < 6; ++mode) {
        EXPECT_EQ(modes->itemText(mode), text(1864 + mode)) << mode;
        EXPECT_EQ(modes->itemData(mode).toInt(), mode);
    }
    EXPECT_EQ(modes->currentData().toInt(), 2) << "cell 8 of the expander";

    const struct {
        unsigned panel;
        int text, title;
    } hints[] = {{99, 1491, 1490}, {100, 1561, 1562}, {102, 1564, 1565}, {104, 1787, 1788}, {105, 1789, 1790}};
    for (const auto& h : hints) {
        SCOPED_TRACE(h.panel);
        ASSERT_TRUE(panel(h.panel));
        enh_text_hint_pic* icon = panel(h.panel)->hint;
        ASSERT_TRUE(icon);
        EXPECT_EQ(QString::fromStdWString(icon->text()), text(h.text));
        EXPECT_EQ(QString::fromStdWString(icon->title()), text(h.title));
        EXPECT_EQ(icon->picture_count(), 1);
        EXPECT_EQ(icon->size(), QSize(information_icon_side(), information_icon_side()));
    }
    page.reset();
    // Without the tables the page speaks German.
    texts.reset();
    page = std::make_unique<MultiDeviceMainPage>();
    page->resize(900, 700);
    page->activate(device->id, b.network);
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    ASSERT_TRUE(panel(105));
    EXPECT_EQ(panel(105)->box->text(), QStringLiteral("Periodisches Senden von Ger\u00e4te-Einstellungen"));
    EXPECT_EQ(panel(103)->combo->itemText(1), QStringLiteral("Ausgang Busversorgung f\u00fcr 650ms aus"));
    EXPECT_EQ(QString::fromStdWString(panel(104)->hint->title()), QStringLiteral("/s26/bGruppenbefehle weiterleiten////"));
    page.reset();
}

// "Period:", the edit and "s" are enabled exactly while repetition is on.
TEST_F(ExpanderMiniPage, ThePeriodsLabelsFollowTheRepetitionBox)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    expmini_cell_panel* p = panel(100);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->period_label && p->period_unit);
    EXPECT_EQ(p->period_label->text(), QStringLiteral("Period:"));
    EXPECT_EQ(p->period_unit->text(), QStringLiteral("s"));
    const auto enabled = [p] {
        return std::vector<bool>{p->period_label->isEnabled(), p->period->isEnabled(), p->period_unit->isEnabled()};
    };
    ASSERT_TRUE(p->box->isChecked()) << "cell 3 holds 30 s";
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
    p->box->click();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    ASSERT_TRUE(p->store_to_settings(0));
    p->load_from_settings(0);
    EXPECT_FALSE(p->box->isChecked()) << "255: off";
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    p->box->click();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
}

TEST_F(ExpanderMiniPage, BadRepetitionPeriodsAreRefused)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    expmini_cell_panel* p = panel(100);
    ASSERT_TRUE(p);
    for (const char* text : {"255", "0", "", "5s"}) {
        p->period->setText(text);
        EXPECT_FALSE(p->store_to_settings(0)) << text;
    }
    p->box->setChecked(false);
    EXPECT_TRUE(p->store_to_settings(0));
    EXPECT_EQ(memory_bank_adapter(2, get_device_settings(*device)).settings_bank_or_throw()[3].value(), 255);
}

// The broadcast box is as wide as its caption plus twice the style's
// check-box glyph (10 dialog units where the style gives none).
TEST_F(ExpanderMiniPage, TheBroadcastBoxIsWidenedByTwoGlyphs)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    expmini_cell_panel* p = panel(99);
    ASSERT_TRUE(p && p->box);
    int glyph = p->box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, p->box);
    if (glyph <= 0) glyph = page->dialog_units_to_pixels_x(10);
    const int caption = QFontMetrics(p->box->font()).size(Qt::TextSingleLine, QStringLiteral("Control Gear 1")).width();
    EXPECT_GE(p->box->minimumWidth(), caption + 2 * glyph);
}

// The hint icon of a panel with a group box sits in the box's top right
// corner: just below the caption, its right edge three pixels inside the box
// (the inside ends two pixels before the frame, the corner one more).
TEST_F(ExpanderMiniPage, TheHintIconSitsInTheGroupBoxCorner)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    page->show();
    QCoreApplication::processEvents();
    for (const unsigned id : {99u, 100u, 102u}) {
        SCOPED_TRACE(id);
        expmini_cell_panel* p = panel(id);
        ASSERT_TRUE(p && p->hint);
        const QList<QGroupBox*> groups = p->findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 1);
        const QGroupBox* box = groups[0];
        ASSERT_EQ(p->hint->parentWidget(), box);
        const int caption = QFontMetrics(box->font()).boundingRect(QRect(), Qt::TextExpandTabs, box->title()).height();
        EXPECT_EQ(p->hint->x() + p->hint->width(), box->width() - 3);
        EXPECT_EQ(p->hint->y(), caption + 1);
    }
}

// A refused period adds no text of its own: the page reports the refused
// store with its general parameter error, and nothing goes to the device.
TEST_F(ExpanderMiniPage, ARefusedPeriodIsReportedByThePageAlone)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    expmini_cell_panel* p = panel(100);
    ASSERT_TRUE(p);
    p->box->setChecked(true);
    for (const char* text : {"0", "255", ""}) {
        p->period->setText(text);
        b.bus->clear();
        write();
        EXPECT_EQ(page->last_message(), L"Fehler in den Geräteparametern!") << text;
        EXPECT_TRUE(b.bus->sent().empty()) << text;
    }
}

// No behaviour chosen for a failing primary side: the store is refused
// without a text of its own, and nothing goes to the device.
TEST_F(ExpanderMiniPage, AFailModeWithoutChoiceIsReportedByThePageAlone)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    expmini_cell_panel* p = panel(103);
    ASSERT_TRUE(p);
    p->combo->setCurrentIndex(-1);
    b.bus->clear();
    write();
    EXPECT_EQ(page->last_message(), L"Fehler in den Geräteparametern!");
    EXPECT_TRUE(b.bus->sent().empty());
}

// The page's disable and enable reach every panel of the parameters tab,
// the gear panels (groups 7, general 8, scenes 23) among them.
TEST_F(ExpanderMiniPage, DisableAndEnableReachTheGearPanelsOfTheTab)
{
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    QWidget* tab = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (dynamic_cast<dali2_expander_parameters_panel*>(w)) tab = w;
    ASSERT_TRUE(tab);
    const auto gear_panel = [tab](unsigned id) -> QWidget* {
        for (QWidget* w : tab->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<DeviceSubpageInterface*>(w); p && p->registry_id == id) return w;
        return nullptr;
    };
    for (unsigned id : {7u, 8u, 23u}) {
        ASSERT_TRUE(gear_panel(id)) << id;
        EXPECT_TRUE(gear_panel(id)->isEnabled()) << id;
    }
    page->disable_controls();
    for (unsigned id : {7u, 8u, 23u}) EXPECT_FALSE(gear_panel(id)->isEnabled()) << id;
    page->enable_controls();
    for (unsigned id : {7u, 8u, 23u}) EXPECT_TRUE(gear_panel(id)->isEnabled()) << id;
}

// Panel 70 is made on its template: an empty frame of 414 x 128 dialog
// units in Segoe UI 9, until the page gives it its room.
TEST_F(ExpanderMiniPage, TheParametersPanelStartsAsItsTemplate)
{
    CommonDeviceMainPage host;
    dali2_expander_parameters_panel panel(&host, nullptr);
    EXPECT_EQ(get_dialog_template_id(&panel), 491);
    EXPECT_EQ(panel.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(panel.font().pointSize(), 9);
    EXPECT_EQ(panel.size(), QSize(dialog_units_to_pixels_x(&panel, 414), dialog_units_to_pixels_y(&panel, 128)));
}

// Each cell panel takes half the room of its host: the host's width less
// 12 dialog units, times 6/12, or what its controls need when that is
// more; a group box (1966, 3148, 3150) fills the
// panel less 4 dialog units on every side. The single check boxes (ping
// 101, forwarding 104, settings sending 105) have no group box. The panels
// follow a resized host.
TEST_F(ExpanderMiniPage, TheCellPanelsTakeHalfTheHostWidth)
{
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f >= 137 && f <= 139; };
    page.reset();
    page = std::make_unique<MultiDeviceMainPage>();
    page->resize(900, 700);
    page->activate(device->id, b.network);
    read();
    ASSERT_TRUE(page->select_tab_by_id(1039));
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel(99));
    auto* host = dynamic_cast<base_modular_device_panel*>(panel(99)->parentWidget());
    ASSERT_TRUE(host);
    const int g = page->dialog_units_to_pixels_x(4), v = page->dialog_units_to_pixels_y(4);
    const struct {
        unsigned panel;
        int group;  // 0: none
    } cases[] = {{99, 1966}, {100, 3148}, {102, 3150}, {103, 3150}, {101, 0}, {104, 0}, {105, 0}};
    for (const int wider : {0, 400}) {
        SCOPED_TRACE(wider);
        if (wider) host->resize(host->width() + wider, host->height());
        QCoreApplication::processEvents();
        const int half = (host->width() - page->dialog_units_to_pixels_x(12)) * 6 / 12;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.panel);
            expmini_cell_panel* p = panel(c.panel);
            ASSERT_TRUE(p);
            ASSERT_EQ(p->parentWidget(), host);
            // Never narrower than its controls need.
            EXPECT_EQ(p->width(), std::max(half, p->minimumSizeHint().width()));
            if (p->layout()) p->layout()->activate();
            const QList<QGroupBox*> groups = p->findChildren<QGroupBox*>();
            if (!c.group) {
                EXPECT_TRUE(groups.isEmpty());
                continue;
            }
            ASSERT_EQ(groups.size(), 1);
            EXPECT_EQ(groups[0]->property("dlg_item_id").toInt(), c.group);
            EXPECT_EQ(groups[0]->geometry(), QRect(g, v, p->width() - 2 * g, p->height() - 2 * v));
        }
    }
    page.reset();
}

// Each cell panel's items carry the ids of its dialog: 1583 (493), 3145,
// 3146, 1066, 1496 (582), 3149 (584), 3068 (583), 3216 (604).
TEST_F(ExpanderMiniPage, TheCellPanelsItemsCarryTheirDialogIds)
{
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f >= 137 && f <= 139; };
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    ASSERT_TRUE(page->select_tab_by_id(1039));
    for (unsigned id : {99u, 100u, 101u, 102u, 103u, 104u, 105u}) ASSERT_TRUE(panel(id)) << id;
    const struct {
        unsigned panel;
        int id;
        QWidget* widget;
    } items[] = {{99, 1583, panel(99)->box},           {100, 3145, panel(100)->box},  {100, 3146, panel(100)->period_label},
                 {100, 1066, panel(100)->period},      {100, 1496, panel(100)->period_unit}, {102, 3149, panel(102)->combo},
                 {101, 3068, panel(101)->box},         {103, 3216, panel(103)->combo}, {104, 3068, panel(104)->box},
                 {105, 3068, panel(105)->box}};
    for (const auto& i : items) EXPECT_EQ(find_dlg_item(panel(i.panel), i.id), i.widget) << i.panel << " " << i.id;
    // The broadcast panel shows only gear 1; its boxes for gear 2..4 are
    // there, hidden.
    for (const auto& [id, caption] : {std::pair{1581, "Control Gear 2"}, std::pair{1579, "Control Gear 3"},
                                      std::pair{1582, "Control Gear 4"}}) {
        auto* other = qobject_cast<QCheckBox*>(find_dlg_item(panel(99), id));
        ASSERT_TRUE(other) << id;
        EXPECT_EQ(other->text(), QString::fromLatin1(caption));
        EXPECT_TRUE(other->isHidden()) << id;
    }
    EXPECT_EQ(panel(99)->box->text(), QStringLiteral("Control Gear 1"));
    // Each is made as the panel class of its id.
    EXPECT_TRUE(dynamic_cast<expmini_broadcast_disable_panel*>(panel(99)));
    EXPECT_TRUE(dynamic_cast<expmini_dap_repetition_panel*>(panel(100)));
    EXPECT_TRUE(dynamic_cast<expmini_master_ping_panel*>(panel(101)));
    EXPECT_TRUE(dynamic_cast<expmini_dali_dev_type_panel*>(panel(102)));
    EXPECT_TRUE(dynamic_cast<d2_expander_primary_fail_mode_panel*>(panel(103)));
    EXPECT_TRUE(dynamic_cast<d2_expander_group_cmds_forwarding_panel*>(panel(104)));
    EXPECT_TRUE(dynamic_cast<d2_expander_dev_settings_sending_panel*>(panel(105)));
}

TEST(ExpanderMiniPanels, AMissingCellLoadsIndeterminateAndStoresUnticked)
{
    page_bench b(false);
    auto device = b.network->get_or_add_sub_device(0, 7, device_class::control_gear);
    device->settings = std::make_shared<DALIExpanderMini_DeviceSettings>();
    device->settings_backup = std::make_shared<DALIExpanderMini_DeviceSettings>();
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    static const bool installed = [] {
        install_controller_pages();
        return true;
    }();
    (void)installed;
    const subpage_factory* f = find_subpage_factory(70);
    ASSERT_TRUE(f);
    std::unique_ptr<base_modular_device_panel> host(dynamic_cast<base_modular_device_panel*>((*f)(&page)));
    ASSERT_TRUE(host);
    auto* p = dynamic_cast<expmini_cell_panel*>(host->get_or_create_panel(99).get());
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    EXPECT_EQ(p->box->checkState(), Qt::PartiallyChecked);
    p->box->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(p->store_to_settings(0));
    BaseDeviceSettings* edit = get_device_settings(*device);
    ASSERT_TRUE(edit);
    EXPECT_EQ(static_cast<DALIExpanderMini_DeviceSettings*>(edit)->get_memory_bank(2)[5].value(), 0x00);
}

}  // namespace
