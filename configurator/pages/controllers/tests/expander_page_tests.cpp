// The DALI-1 bus expander's page offscreen against its simulated twin: Read
// fills the levels and the three bank-3 options, edits mark the page, Write
// sends them, a bad repetition period stops the write before any frame.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/document/presdan_document.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/controllers/controller_pages.h"
#include "configurator/pages/controllers/expander/expander_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/framework/tests/property_view_bench.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/tests/test_png.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/simulation/sim_dali1_device.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"

namespace {

using es = Expander_DeviceSettings;
constexpr uint8_t address = 6;

class ExpanderPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f >= 93 && f <= 95; };
        auto owned = std::make_unique<SimDALIExpander>(0);
        owned->set_short_address(address);
        sim = owned.get();
        sim->get_bank(3)[4] = 2;
        sim->get_bank(3)[6] = 0;
        sim->get_bank(3)[7] = 0x05;
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, address, device_class::control_gear);
        device->short_address = address;
        device->type = 1;
        device->settings = std::make_shared<es>();
        page = std::make_unique<DALIExpanderPage>();
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        adapter_services().device_supports_feature = nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    }
    es& held() { return static_cast<es&>(*device->settings); }

    page_bench b{false};
    SimDALIExpander* sim = nullptr;
    device_ptr device;
    std::unique_ptr<DALIExpanderPage> page;
};

}  // namespace

TEST(ExpanderRepeat, PeriodTextsAndTheirMessages)
{
    using expander_page_values::parse_repeat_period;
    EXPECT_EQ(parse_repeat_period(L"1").seconds, 1);
    EXPECT_EQ(parse_repeat_period(L" 99 ").seconds, 99);
    EXPECT_EQ(parse_repeat_period(L"0").message, L"Repeat period must be between 1s and 99s!");
    EXPECT_EQ(parse_repeat_period(L"100").message, L"Repeat period must be between 1s and 99s!");
    EXPECT_EQ(parse_repeat_period(L"abc").message, L"Invalid value for repeat period (1..99s).");
    EXPECT_EQ(parse_repeat_period(L"-5").message, L"Invalid value for repeat period (1..99s).");
}

TEST_F(ExpanderPage, ReadShowsTheOptionsAndWriteSendsTheEdits)
{
    read();
    EXPECT_EQ(page->fail_mode->currentIndex(), 2);
    EXPECT_FALSE(page->broadcast_blocked->isChecked());
    EXPECT_FALSE(page->repeat->isHidden());
    EXPECT_FALSE(page->repeat->isChecked());
    EXPECT_FALSE(page->repeat_period->isEnabled());
    EXPECT_FALSE(page->is_modified());

    page->fail_mode->setCurrentIndex(4);
    emit page->fail_mode->activated(4);
    page->repeat->setChecked(true);
    emit page->repeat->clicked(true);
    EXPECT_TRUE(page->repeat_period->isEnabled());
    page->repeat_period->setText("12");
    page->broadcast_blocked->setChecked(true);
    EXPECT_TRUE(page->is_modified());

    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    EXPECT_EQ(sim->get_bank(3)[4].value_or(0), 4);
    EXPECT_EQ(sim->get_bank(3)[6].value_or(0), 12);
    EXPECT_EQ(sim->get_bank(3)[7].value_or(0), 0x85) << "bits 0..6 kept";
    EXPECT_EQ(held().bank_byte(es::last_dap_repeat_index), 12);
    EXPECT_FALSE(page->is_modified());
}

TEST_F(ExpanderPage, ABadPeriodStopsTheWriteBeforeAnyFrame)
{
    read();
    page->repeat->setChecked(true);
    for (const char* bad : {"0", "100", "x"}) {
        page->repeat_period->setText(bad);
        b.bus->clear();
        EXPECT_FALSE(page->store_controls()) << bad;
        page->write_from_controls();
        EXPECT_TRUE(b.bus->sent().empty()) << bad;
    }
    EXPECT_EQ(sim->get_bank(3)[6].value_or(0xEE), 0);
}

TEST_F(ExpanderPage, WithoutTheFeaturesTheOptionsAreHiddenAndKept)
{
    adapter_services().device_supports_feature = [](const CDALIDevice&, int) { return false; };
    read();
    EXPECT_TRUE(page->fail_mode->isHidden());
    EXPECT_TRUE(page->broadcast_blocked->isHidden());
    EXPECT_TRUE(page->repeat->isHidden());
    page->broadcast_blocked->setChecked(true);
    ASSERT_TRUE(page->store_controls());
    EXPECT_FALSE(page->page_copy.validity.test(es::disable_broadcast_arc_bit) &&
                 page->page_copy.bank_byte(es::disable_broadcast_arc_index).value_or(0) & 0x80);
}

TEST(ExpanderSettings, XmlExportImportAndCsv)
{
    es fresh;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device");
    fresh.export_xml(node);
    EXPECT_STREQ(node.child("groups").text().get(), "0");
    EXPECT_STREQ(node.child("max-level").text().get(), "254");
    EXPECT_STREQ(node.child("power-on-level").text().get(), "255");
    EXPECT_STREQ(node.child("fade-rate").text().get(), "1");
    EXPECT_FALSE(node.child("prim-fail-mode"));
    EXPECT_FALSE(node.child("last-dap-repeat"));

    struct row {
        const char* text;
        uint16_t mask;
    } rows[] = {{"ff", 0x00FF}, {"1FFFF", 0}, {"12G", 0}};
    for (const row& r : rows) {
        es s;
        node.child("groups").text().set(r.text);
        ASSERT_TRUE(s.import_xml(node));
        EXPECT_EQ(s.groups, r.mask) << r.text;
    }

    // The repetition grows the empty cell vector to seven cells.
    es s;
    xml_append_int_child(node, "last-dap-repeat", 30);
    pugi::xml_node bad = node.child("scenes").append_child("scene");
    xml_append_int_attribute(bad, "number", 16);
    xml_append_int_child(bad, "dap", 7);
    ASSERT_TRUE(s.import_xml(node));
    EXPECT_EQ(s.bank_bytes.size(), 7u);
    EXPECT_EQ(s.bank_byte(es::last_dap_repeat_index), 30);
    EXPECT_TRUE(s.validity.test(es::last_dap_repeat_bit));

    // Its own export imports back to the same XML.
    s.groups = 0x0A05;
    s.scene_levels[3] = 255;
    pugi::xml_document first, second;
    s.export_xml(first.append_child("device"));
    es back;
    ASSERT_TRUE(back.import_xml(first.child("device")));
    back.export_xml(second.append_child("device"));
    std::ostringstream a, b;
    first.save(a);
    second.save(b);
    EXPECT_EQ(a.str(), b.str());

    CommonCSVData* record = nullptr;
    EXPECT_FALSE(s.make_csv_data(record, 1));
    s.validity.set(es::fade_time_bit);
    s.validity.set(es::fade_rate_bit);
    s.fade_time = 3;
    s.fade_rate = 7;
    ASSERT_TRUE(s.make_csv_data(record, 0));
    std::unique_ptr<CommonCSVData> owned(record);
    auto* gears = dynamic_cast<DALIGearsData*>(record);
    ASSERT_TRUE(gears);
    EXPECT_EQ(gears->fade, 0x37);
}

TEST_F(ExpanderPage, SceneEntriesMarkThePageAndStoreAsLevels)
{
    read();
    struct row {
        const char* percent;
        uint8_t level;
    } rows[] = {{"100", 254}, {"1", 85}, {"0", 0}, {"150", 254}};
    for (size_t n = 0; n < std::size(rows); ++n) {
        page->scene_boxes[n]->setChecked(true);
        page->scene_edits[n]->setText(rows[n].percent);
        emit page->scene_edits[n]->textEdited(rows[n].percent);
    }
    page->scene_boxes[5]->setChecked(false);
    EXPECT_TRUE(page->is_modified());
    ASSERT_TRUE(page->store_controls());
    for (size_t n = 0; n < std::size(rows); ++n) EXPECT_EQ(page->page_copy.scene_levels[n], rows[n].level) << rows[n].percent;
    EXPECT_EQ(page->page_copy.scene_levels[5], 255) << "an unticked scene is MASK";
}

// A fail mode the list does not hold shows no selection, and a store then
// leaves the device's value alone instead of writing 255.
// The broadcast option's cell unknown (its read gave nothing): the box is
// indeterminate and Write leaves the device's cell 7 as it is; once the
// user clears the box, bit 7 is cleared and the unknown bits are 0.
TEST_F(ExpanderPage, AnUnknownBroadcastOptionIsNotWrittenUntilSet)
{
    read();
    held().validity.reset(es::disable_broadcast_arc_bit);
    page->page_copy.validity.reset(es::disable_broadcast_arc_bit);
    page->refresh_page();
    ASSERT_EQ(page->broadcast_blocked->checkState(), Qt::PartiallyChecked);
    sim->get_bank(3)[7] = 0x85;
    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    EXPECT_EQ(sim->get_bank(3)[7].value_or(0xEE), 0x85) << "nobody read or set the cell";

    page->broadcast_blocked->setCheckState(Qt::Unchecked);
    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    EXPECT_EQ(sim->get_bank(3)[7].value_or(0xEE), 0x00);
}

TEST_F(ExpanderPage, NoFailModeSelectionStoresNothing)
{
    sim->get_bank(3)[4] = 9;
    read();
    EXPECT_EQ(page->fail_mode->currentIndex(), -1);
    ASSERT_TRUE(page->store_controls());
    EXPECT_EQ(page->page_copy.bank_byte(es::primary_failure_mode_index), std::optional<uint8_t>(9));
    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    EXPECT_EQ(sim->get_bank(3)[4].value_or(0), 9);
}

// The fade rate slider runs from 0, which shows "not app" and is written as
// fade rate 1 (STORE THE DTR AS FADE RATE: IEC 62386-102 knows rates 1..15).
TEST_F(ExpanderPage, FadeRateZeroShowsNotApplicableAndIsWrittenAsOne)
{
    read();
    auto& row = page->rows[DALIExpanderPage::fade_rate_row];
    ASSERT_NE(sim->cell(dali1_cell::fade_rate), 1) << "the twin starts at another rate";
    EXPECT_EQ(row.slider->minimum(), 0);
    EXPECT_EQ(row.slider->maximum(), 15);
    row.slider->setValue(0);
    EXPECT_EQ(row.edit->text(), "not app");
    row.slider->setValue(15);
    EXPECT_NE(row.edit->text(), "not app");
    row.slider->setValue(0);
    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    EXPECT_EQ(sim->cell(dali1_cell::fade_rate), 1);
}

// Scene entries are whole percent: the number is limited to 0..100 and put on
// the DALI curve (IEC 62386-102: level = 1 + (253/3) * (log10(p) + 1)); what
// follows the number is not read, and text that is no number reads as 0 %.
TEST_F(ExpanderPage, SceneEntriesAreWholePercentOnTheWire)
{
    read();
    const struct {
        const char* entry;
        uint8_t level;
    } rows[] = {
        {"100", 254}, {"1", 85}, {"0", 0}, {"150", 254}, {"12.5", 176}, {"12", 176},
        {"abc", 0},   {"-5", 0}, {"50", 229}, {"10", 170},
    };
    for (size_t n = 0; n < std::size(rows); ++n) {
        page->scene_boxes[n]->setChecked(true);
        page->scene_edits[n]->setText(rows[n].entry);
        emit page->scene_edits[n]->textEdited(rows[n].entry);
    }
    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    for (size_t n = 0; n < std::size(rows); ++n)
        EXPECT_EQ(sim->cell(dali1_cell::scene0 + n), rows[n].level) << rows[n].entry;
}

// The scene rows show the level's percent rounded to a whole number.
TEST_F(ExpanderPage, SceneLevelsShowInWholePercent)
{
    const struct {
        uint8_t level;
        const char* shown;
    } rows[] = {{254, "100"}, {85, "1"}, {170, "10"}, {200, "23"}, {1, "0"}, {0, "0"}, {255, "MASK"}};
    for (size_t n = 0; n < std::size(rows); ++n) sim->state[dali1_cell::scene0 + n] = rows[n].level;
    read();
    for (size_t n = 0; n < std::size(rows); ++n)
        EXPECT_EQ(page->scene_edits[n]->text().toStdString(), rows[n].shown) << int(rows[n].level);
}

// Leaving with a period the page refuses keeps the changes and the user on
// the page (nothing sent); a period it takes is written on the way out.
TEST_F(ExpanderPage, LeavingWithARefusedPeriodKeepsThePage)
{
    read();
    page->repeat->setChecked(true);
    emit page->repeat->clicked(true);
    for (const char* bad : {"x", "0", "100"}) {
        page->repeat_period->setText(bad);
        emit page->repeat_period->textEdited(bad);
        b.bus->clear();
        EXPECT_FALSE(page->query_close()) << bad;
        EXPECT_TRUE(page->is_modified()) << bad;
        EXPECT_TRUE(b.bus->sent().empty()) << bad;
    }
    page->repeat_period->setText("7");
    EXPECT_TRUE(page->query_close());
    EXPECT_FALSE(page->is_modified());
    EXPECT_EQ(sim->get_bank(3)[6].value_or(0), 7);
}

namespace {

// The lines the log holds of what f did (message boxes are logged, errors
// as warnings).
template <class F>
std::vector<std::string> logged_during(F f)
{
    namespace fs = std::filesystem;
    const fs::path log = fs::temp_directory_path() / ("expander_boxes_" + std::to_string(getpid()) + ".log");
    EXPECT_TRUE(logging::add_log_file(log, false, logging::verbosity_info));
    f();
    logging::flush();
    logging::remove_log_files();
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();
    fs::remove(log);
    return lines;
}

std::string line_with(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return line;
    return {};
}

}  // namespace

// A period text that is no number gets a plain box, a number out of range
// an error box (the log tells the two: errors are warnings there).
TEST_F(ExpanderPage, PeriodMessagesPlainAndError)
{
    read();
    page->repeat->setChecked(true);
    const std::vector<std::string> lines = logged_during([&] {
        for (const char* bad : {"abc", "0"}) {
            page->repeat_period->setText(bad);
            EXPECT_FALSE(page->store_controls()) << bad;
        }
    });
    const std::string invalid = line_with(lines, "Invalid value for repeat period (1..99s).");
    const std::string range = line_with(lines, "Repeat period must be between 1s and 99s!");
    ASSERT_FALSE(invalid.empty());
    ASSERT_FALSE(range.empty());
    EXPECT_NE(invalid.find("INFO|"), std::string::npos) << invalid;
    EXPECT_NE(range.find("WARN|"), std::string::npos) << range;
}

// A read the device does not answer, which gave no message of its own, is
// told as "Read device failed!" in an error box.
TEST_F(ExpanderPage, AReadWithoutAnswerIsToldAsAFailedRead)
{
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    const std::vector<std::string> lines = logged_during([&] { page->bus_command(page_command::read); });
    ASSERT_EQ(page->operation_result, 0);
    const std::string told = line_with(lines, "message box:");
    EXPECT_NE(told.find("message box: Read device failed!"), std::string::npos) << told;
    EXPECT_NE(told.find("WARN|"), std::string::npos) << told;
}

// The DALI Parameter box and its six level and fade rows follow the read:
// disabled after a failed read, enabled after a good one; the broadcast
// option is not among them.
TEST_F(ExpanderPage, AFailedReadDisablesTheParameterRows)
{
    auto* box = page->findChild<QGroupBox*>("parameters_box");
    ASSERT_TRUE(box);
    const auto usable = [&](QWidget* w) { return w->isEnabledTo(page.get()) && w->isEnabled(); };
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 0);
    EXPECT_FALSE(box->isEnabled());
    for (const auto& row : page->rows)
        for (QWidget* w : {static_cast<QWidget*>(row.label), static_cast<QWidget*>(row.slider),
                           static_cast<QWidget*>(row.edit), static_cast<QWidget*>(row.unit)})
            EXPECT_FALSE(usable(w)) << w->objectName().toStdString();
    page->broadcast_blocked->setEnabled(true);
    page->disable_controls();
    EXPECT_TRUE(page->broadcast_blocked->isEnabled()) << "1581 is not in the list";

    b.bus->intercept = nullptr;
    read();
    EXPECT_TRUE(box->isEnabled());
    for (const auto& row : page->rows) EXPECT_TRUE(usable(row.slider)) << row.slider->objectName().toStdString();
}

// The property view keeps one page for every expander: selecting a second
// one whose settings were read before (a project file) but which does not
// answer now leaves the page as the failed read left it (groups, scenes,
// levels and options off), not with the held values ready to be written.
TEST_F(ExpanderPage, AFailedReadOnSelectionLeavesTheControlsOff)
{
    static const bool installed = [] {
        install_controller_pages();
        return true;
    }();
    (void)installed;
    const page_framework_services saved = page_services();
    page_services().read_devices_on_select = [] { return true; };
    read();
    page.reset();
    const device_ptr silent = b.network->get_or_add_sub_device(0, 9, device_class::control_gear);
    silent->short_address = 9;  // no expander answers at address 9
    silent->type = 1;
    silent->settings = std::make_shared<es>(held());
    property_view_bench pv(*b.network, *device);
    auto* shown = dynamic_cast<DALIExpanderPage*>(pv.page);
    ASSERT_TRUE(shown);
    ASSERT_NE(shown->operation_result, 0);
    ASSERT_TRUE(shown->rows[DALIExpanderPage::max_row].slider->isEnabled());

    tree_item_record second = device_item(*b.network, *device);
    second.device_id = silent->id;
    pv.view.show_item(&second);
    ASSERT_EQ(shown_device_page(pv.view.properties_bar()->current_page()), shown) << "the kept page serves the second";
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(shown->device_id, silent->id);
    EXPECT_EQ(shown->operation_result, 0);
    const auto usable = [&](QWidget* w) { return w->isEnabledTo(shown) && w->isEnabled(); };
    for (const auto& row : shown->rows) EXPECT_FALSE(usable(row.slider)) << row.slider->objectName().toStdString();
    for (size_t n = 0; n < 16; ++n) EXPECT_FALSE(usable(shown->scene_boxes[n])) << "scene " << n;
    EXPECT_FALSE(usable(shown->fail_mode));
    EXPECT_FALSE(usable(shown->repeat));
    page_services() = saved;
}

// The page shows the device's picture and renews it after each read, good
// or failed.
TEST_F(ExpanderPage, ThePageShowsTheDevicePictureAfterEachRead)
{
    // Picture data that has every picture.
    QTemporaryDir folder;
    picture_library_services services;
    services.cache_folder = folder.path().toStdString();
    services.load_pictdata = [](int) { return png_of(16, 16, 0xFF406080); };
    picture_registry registry(services);
    picture_registry* const previous = g_picture_registry;
    g_picture_registry = &registry;
    shared_picture expected;
    get_device_picture_key(expected, *device, 0);
    ASSERT_TRUE(expected.key.present());
    CPictureCtrl* picture = page->findChild<CPictureCtrl*>("device_picture");
    ASSERT_TRUE(picture);
    EXPECT_GT(picture->width(), 0);

    read();
    ASSERT_TRUE(picture->picture_at(0));
    EXPECT_EQ(picture->picture_at(0)->key, expected.key);

    picture->remove_all_pictures();
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 0);
    ASSERT_TRUE(picture->picture_at(0)) << "a failed read shows it too";
    EXPECT_EQ(picture->picture_at(0)->key, expected.key);
    g_picture_registry = previous;
}

// A click on a scene box marks the page modified (as on every page that
// shares these rows): the click changes what Write stores, and leaving the
// page without the mark would drop that choice without asking.
TEST_F(ExpanderPage, ASceneBoxClickMarksThePageSoLeavingAsks)
{
    read();
    ASSERT_FALSE(page->is_modified());
    page->scene_boxes[3]->click();
    EXPECT_EQ(page->scene_boxes[3]->isChecked(), page->scene_edits[3]->text() != "MASK");
    EXPECT_TRUE(page->is_modified());
}

// A read whose scene queries stop answering at scene 5 (QUERY SCENE LEVEL,
// IEC 62386-102 command 176 + 5) is partly good: only the scene rows are
// disabled and cleared; the DALI Parameter rows, their box and the
// repetition box stay usable.
TEST_F(ExpanderPage, UnansweredScenesDisableOnlyTheSceneRows)
{
    constexpr uint32_t query_scene_5 = (address << 1 | 1) << 8 | (176 + 5);
    b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        if ((data & 0xFFFF) == query_scene_5) return -2;
        return std::nullopt;
    };
    read();
    ASSERT_FALSE(held().validity.test(es::scenes_bit));
    for (size_t n = 0; n < 16; ++n) {
        EXPECT_FALSE(page->scene_boxes[n]->isEnabled()) << n;
        EXPECT_FALSE(page->scene_boxes[n]->isChecked()) << n;
        EXPECT_TRUE(page->scene_edits[n]->text().isEmpty()) << n;
    }
    for (const auto& row : page->rows) EXPECT_TRUE(row.slider->isEnabled()) << row.slider->objectName().toStdString();
    EXPECT_FALSE(page->repeat->isHidden());
    EXPECT_TRUE(page->repeat->isEnabled()) << "1579 with feature 94";
    EXPECT_TRUE(page->fail_mode->isEnabled());
}

// A device of type id 254 leaves its scene rows as they show on a refresh;
// the parameter rows stay usable.
TEST_F(ExpanderPage, TypeTwoFiftyFourKeepsItsSceneRows)
{
    device->type = 254;
    read();
    page->scene_boxes[2]->setChecked(true);
    page->scene_edits[2]->setText("50");
    page->scene_boxes[3]->setChecked(false);
    page->scene_edits[3]->setText("MASK");
    page->refresh_page();
    EXPECT_EQ(page->scene_edits[2]->text(), "50");
    EXPECT_TRUE(page->scene_boxes[2]->isChecked());
    EXPECT_TRUE(page->scene_boxes[2]->isEnabled());
    EXPECT_TRUE(page->scene_edits[2]->isEnabled());
    EXPECT_EQ(page->scene_edits[3]->text(), "MASK");
    EXPECT_FALSE(page->scene_boxes[3]->isChecked());
    EXPECT_TRUE(page->scene_boxes[3]->isEnabled());
    for (const auto& row : page->rows) EXPECT_TRUE(row.slider->isEnabled()) << row.slider->objectName().toStdString();
    EXPECT_TRUE(page->repeat->isEnabled());
}

// In the property view, a good read offers the bus update bar's Write, a
// failed one withdraws it.
TEST_F(ExpanderPage, ReadOffersOrWithdrawsWrite)
{
    CDALIPresdanDoc doc;
    CDALIPresdanPropView view(doc, nullptr);
    view.resize(900, 600);
    view.show();
    auto* bar = dynamic_cast<CDeviceBusUpdateBar*>(view.findChild<QWidget*>("bus_update_bar"));
    ASSERT_TRUE(bar);
    page.reset();
    auto* shown = new DALIExpanderPage(&view);
    shown->activate(device->id, b.network);
    shown->show();
    const struct {
        bool silent;
        bool offered;
        const char* what;
    } reads[] = {{false, true, "the expander answers"}, {true, false, "the expander is silent"},
                 {false, true, "it answers again"}};
    for (const auto& r : reads) {
        b.bus->intercept = [silent = r.silent](int, uint32_t) -> std::optional<int> {
            if (silent) return -2;
            return std::nullopt;
        };
        if (r.offered) view.disable_bus_update_buttons(2);
        else view.enable_bus_update_buttons(2);
        shown->bus_command(page_command::read);
        EXPECT_EQ(shown->operation_result != 0, r.offered) << r.what;
        EXPECT_EQ(bar->write_button()->isEnabled(), r.offered) << r.what;
    }
    b.bus->intercept = nullptr;
    delete shown;
}

// A write the device does not take leaves the user's entries in the
// controls, so that they can be written again.
TEST_F(ExpanderPage, AFailedWriteKeepsTheEntries)
{
    read();
    page->scene_boxes[4]->setChecked(true);
    page->scene_edits[4]->setText("50");
    emit page->scene_edits[4]->textEdited("50");
    page->rows[DALIExpanderPage::max_row].slider->setValue(200);
    const uint8_t before = held().scene_levels[4];
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return recording_bus::bus_error; };
    page->bus_command(page_command::apply);
    b.bus->intercept = nullptr;
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_EQ(page->scene_edits[4]->text(), "50");
    EXPECT_TRUE(page->scene_boxes[4]->isChecked());
    EXPECT_EQ(page->rows[DALIExpanderPage::max_row].slider->value(), 200);
    EXPECT_EQ(held().scene_levels[4], before) << "the device's settings are not taken as written";
    EXPECT_TRUE(page->is_modified()) << "leaving the page asks about the edits that were not written";
}

// The option rows answer to their dialog ids.
TEST_F(ExpanderPage, TheOptionControlsCarryTheirDialogIds)
{
    const struct {
        int id;
        QWidget* control;
    } ids[] = {{1904, page->fail_mode_label}, {1903, page->fail_mode},     {1581, page->broadcast_blocked},
               {1579, page->repeat},          {2703, page->repeat_label}, {1066, page->repeat_period},
               {1496, page->repeat_unit}};
    for (const auto& c : ids) {
        EXPECT_EQ(find_dlg_item(page.get(), c.id), c.control) << c.id;
        // No group box of their own: none between them and the page.
        for (QWidget* w = c.control->parentWidget(); w && w != page.get(); w = w->parentWidget())
            EXPECT_EQ(qobject_cast<QGroupBox*>(w), nullptr) << c.id;
    }
}

// The group, scene and parameter rows answer to the ids of the page's
// dialog: box 1000 with buttons 2040+n, box 1017 with box 1018+3n, edit
// 1019+3n and "%" 1020+3n, box 2056 with label, slider, text and unit of
// MIN, MAX, power-on, system-failure level, fade time and fade rate.
TEST_F(ExpanderPage, TheSettingRowsCarryTheirDialogIds)
{
    std::vector<std::pair<int, QWidget*>> ids{{1000, page->findChild<QGroupBox*>("groups_box")},
                                              {1017, page->findChild<QGroupBox*>("scenes_box")},
                                              {2056, page->findChild<QGroupBox*>("parameters_box")}};
    for (int n = 0; n < 16; ++n) {
        const auto i = static_cast<size_t>(n);
        ids.insert(ids.end(), {{2040 + n, page->group_boxes[i]},
                               {1018 + 3 * n, page->scene_boxes[i]},
                               {1019 + 3 * n, page->scene_edits[i]},
                               {1020 + 3 * n, page->scene_units[i]}});
    }
    const int rows[][4] = {{1074, 2070, 1212, 1492}, {1071, 2071, 1069, 1493}, {1077, 2072, 1075, 1494},
                           {1081, 2073, 1079, 1495}, {1084, 2074, 1080, 1490}, {1086, 2075, 1083, 1491}};
    const DALIExpanderPage::row_index order[] = {DALIExpanderPage::min_row,          DALIExpanderPage::max_row,
                                                 DALIExpanderPage::power_on_row,     DALIExpanderPage::system_failure_row,
                                                 DALIExpanderPage::fade_time_row,    DALIExpanderPage::fade_rate_row};
    for (size_t r = 0; r < std::size(order); ++r) {
        const auto& row = page->rows[order[r]];
        ids.insert(ids.end(), {{rows[r][0], row.label}, {rows[r][1], row.slider}, {rows[r][2], row.edit},
                               {rows[r][3], row.unit}});
    }
    for (const auto& [id, control] : ids) {
        ASSERT_TRUE(control) << id;
        EXPECT_EQ(find_dlg_item(page.get(), id), control) << id;
    }
}

// A group button goes to the device at once (ADD TO GROUP 3), and the
// page's copy takes the mask the device now holds.
TEST_F(ExpanderPage, AGroupButtonAddsTheDeviceToItsGroupAtOnce)
{
    read();
    ASSERT_EQ(sim->get_groups(), 0);
    page->group_boxes[3]->click();
    EXPECT_EQ(sim->get_groups(), 0x0008);
    EXPECT_EQ(page->page_copy.groups, 0x0008);
    EXPECT_TRUE(page->page_copy.validity.test(es::groups_bit));
    page->group_boxes[3]->click();
    EXPECT_EQ(sim->get_groups(), 0);
    EXPECT_EQ(page->page_copy.groups, 0);
}

namespace {

// Counts the repaint messages (1155) the page posts to itself.
class repaint_counter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Type(QEvent::User + 1155)) ++count;
        return false;
    }
};

}  // namespace

// Activation, Read and a good Write each end with the page's repaint message
// 1155; a Write the period check refuses posts none.
TEST_F(ExpanderPage, ActivationReadAndWritePostTheRepaintMessage)
{
    QCoreApplication::processEvents();
    repaint_counter counter;
    page->installEventFilter(&counter);
    page->activate(device->id, b.network);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 1) << "activation";
    read();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 2) << "Read";
    page->fail_mode->setCurrentIndex(3);
    emit page->fail_mode->activated(3);
    page->bus_command(page_command::apply);
    ASSERT_NE(page->operation_result, 0) << wstring_to_utf8(page->status_text);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 3) << "Write";
    page->removeEventFilter(&counter);
}

// The identity header starts at the left edge of the group box
// " Gruppenzugehörigkeit ".
TEST_F(ExpanderPage, TheIdentityHeaderStartsAtTheGroupBoxLeftEdge)
{
    page->resize(900, 900);
    page->show();
    QCoreApplication::processEvents();
    auto* groups = page->findChild<QGroupBox*>("groups_box");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->title(), QString::fromUtf8(" Gruppenzugehörigkeit "));
    QWidget* header = page->info_header;
    ASSERT_TRUE(header);
    const int header_left = header->mapTo(page.get(), QPoint(header->contentsMargins().left(), 0)).x();
    EXPECT_EQ(header_left, groups->mapTo(page.get(), QPoint(0, 0)).x());
    page->hide();
}
