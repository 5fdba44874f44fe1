// Device settings files ("*.xds") written and read through the tree's
// commands: a round trip into another device of the same kind, checked for
// well-formedness by xmllint, and damaged, foreign or oversized files
// refused with the device left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_persistence.h"
#include "configurator/model/settings_import_device.h"

#include <pugixml.hpp>
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/tree/tree_commands.h"

namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    // The class registry and the creation hook belong to the whole process, so they are filled
    // once, before the first test. Without them gear() would have no settings class to create from
    // and the tests would stop at their first use of settings.
    static void SetUpTestSuite()
    {
        register_settings_classes(settings_classes());
        persistence_hooks().create_settings = [](const CDALIDevice& d) { return create_device_settings(d); };
    }
    void SetUp() override
    {
        // The process id keeps two test runs at the same time out of each other's directory. Tests
        // of one run share the path, which works because TearDown removes the directory before the
        // next SetUp creates it again.
        dir_ = fs::temp_directory_path() / ("tree_xds_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        network_ = std::make_shared<CDALINetwork>();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds a gear device in the test's network with a settings object attached. The short
    // address is assigned first, so the settings are created from a device that already has it.
    device_ptr gear(uint8_t address)
    {
        auto d = network_->get_or_add_sub_device(100, address, device_class::control_gear);
        d->short_address = address;
        d->settings = create_device_settings_shared(d);
        return d;
    }
    // True when xmllint exits with 0. The option --noout stops it from printing the document, and
    // its error text is discarded because only the verdict counts.
    static bool well_formed(const fs::path& file)
    {
        const std::string command = "xmllint --noout " + file.string() + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // Stores text byte for byte and returns its path. The stream is a temporary that closes at the
    // end of the statement, so the file is complete before the caller reads it. A second call with
    // the same name replaces the content.
    fs::path write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }

    fs::path dir_;
    std::shared_ptr<CDALINetwork> network_;
};

}  // namespace

TEST_F(SettingsFile, RoundTripCarriesGroupsAndScenesIntoAnotherDevice)
{
    // Checked up front, since a missing xmllint would make well_formed() return false for a
    // perfectly good file.
    ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0) << "xmllint is needed (package libxml2-utils)";
    auto source = gear(3);
    ASSERT_TRUE(source->settings) << "the plain gear settings class is registered";
    // The name holds characters that XML must escape (<, > and &), quotes and a letter outside
    // ASCII, so the well-formedness check below also covers escaping.
    source->name = L"Flur <Süd> & \"Nord\"";
    // 0x0105 sets bits 0, 2 and 8, so the device is in groups 0, 2 and 8. The settings get the
    // same mask below, because device_group_mask() prefers their answer to this field.
    source->groups = 0x0105;
    // The gear settings carry the scene table the file holds.
    auto* gear_settings = dynamic_cast<BaseClass0_DeviceSettings*>(source->settings.get());
    ASSERT_TRUE(gear_settings);
    // 255 means "not in this scene" in DALI. Only the first and last of the 16 entries get a
    // level, so a scene number shifted by one would show up.
    gear_settings->scene_levels.fill(255);
    gear_settings->scene_levels[0] = 10;
    gear_settings->scene_levels[15] = 200;
    source->settings->set_groups(0x0105);
    const fs::path file = dir_ / "gear.xds";
    ASSERT_TRUE(export_device_settings_file(*source, file));
    EXPECT_TRUE(well_formed(file));

    auto target = gear(4);
    target->name = L"Treppe";
    ASSERT_EQ(import_device_settings_file(*target, file), import_result::done);
    // The target started without these groups, so the mask can only have come from the file.
    EXPECT_EQ(device_group_mask(*target), 0x0105u);
    EXPECT_EQ(target->scene_levels[0], 10);
    EXPECT_EQ(target->scene_levels[15], 200);
    // The level must arrive twice: in the device's own table, checked above, and in the table of
    // its settings object.
    EXPECT_EQ(dynamic_cast<BaseClass0_DeviceSettings*>(target->settings.get())->scene_levels[15], 200);
    EXPECT_EQ(target->name, L"Treppe") << "name and address stay the device's own";
    EXPECT_EQ(target->short_address, 4);
}

TEST_F(SettingsFile, DamagedForeignAndOversizedFilesLeaveTheDeviceUntouched)
{
    auto source = gear(3);
    source->groups = 0x0003;
    source->settings->set_groups(0x0003);
    const fs::path good = dir_ / "good.xds";
    ASSERT_TRUE(export_device_settings_file(*source, good));
    std::stringstream whole;
    // Reads the whole exported file into memory. The damaged variants are cut from this real text,
    // so each differs from a good file in one respect.
    whole << std::ifstream(good, std::ios::binary).rdbuf();
    const std::string text = whole.str();

    auto target = gear(5);
    // Group 7 and level 77 differ from what the source exports (groups 0 and 1), so even a partly
    // applied import would be seen by unchanged().
    target->groups = 0x0080;
    target->settings->set_groups(0x0080);
    target->scene_levels[2] = 77;
    auto unchanged = [&] {
        EXPECT_EQ(device_group_mask(*target), 0x0080u);
        EXPECT_EQ(target->scene_levels[2], 77);
    };

    struct bad_case {
        const char* name;
        std::string text;
        import_result expected;
    };
    std::string control = text;
    // 16 is the length of "<class>0</class>": 7 + 1 + 8 characters. If the export stopped writing
    // that exact text, find() would return npos and replace() would throw.
    control.replace(control.find("<class>0</class>"), 16, "<class>257</class>");
    std::string no_settings = text;
    // Erasing up to the end also takes the closing device tag. It is added again, so the text is
    // refused for its missing settings and not for broken XML.
    no_settings.erase(no_settings.find("<device-settings>"));
    no_settings += "</device>\n";
    // The last entry is one byte above the limit, the smallest size that gives too_large. Its
    // content does not matter, because the size is compared before anything is parsed.
    const bad_case cases[] = {
        {"cut in half", text.substr(0, text.size() / 2), import_result::refused},
        {"not XML", "\x01\x02 this is no settings file", import_result::refused},
        {"a control device's file", control, import_result::refused},
        {"no device-settings", no_settings, import_result::refused},
        {"no type", "<device><class>0</class><device-settings/></device>", import_result::refused},
        {"far too large", std::string(settings_file_limit + 1, ' '), import_result::too_large},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import_device_settings_file(*target, write("bad.xds", c.text)), c.expected);
        unchanged();
    }
    // The size of a missing file cannot be read, which gives unreadable and not refused.
    EXPECT_EQ(import_device_settings_file(*target, dir_ / "missing.xds"), import_result::unreadable);

    // Scenes from the settings classes' form (a "dap" child); numbers past 15
    // and scenes without a level change nothing.
    std::string scenes = text;
    // The 9 is the length of "</scenes>", so the closing tag is replaced together with the
    // content.
    const size_t from = scenes.find("<scenes>"), to = scenes.find("</scenes>") + 9;
    scenes.replace(from, to - from,
                   "<scenes><scene number=\"1\"><dap>42</dap></scene><scene number=\"16\"><dap>9</dap></scene>"
                   "<scene number=\"2\"/></scenes>");
    ASSERT_EQ(import_device_settings_file(*target, write("scenes.xds", scenes)), import_result::done);
    EXPECT_EQ(target->scene_levels[1], 42);
    // The 77 set before the refused imports is still there: scene 2 is named in the file but has
    // no level.
    EXPECT_EQ(target->scene_levels[2], 77);
}

TEST_F(SettingsFile, AFailedWriteIsReported)
{
    auto source = gear(1);
    // The parent folders do not exist, so the file cannot be opened and the export has to return
    // false.
    EXPECT_FALSE(export_device_settings_file(*source, dir_ / "no" / "such" / "folder.xds"));
}

namespace {
// Gear settings that note which device the import is for, as the settings
// classes with device-dependent sections do.
class observing_settings : public BaseClass0_DeviceSettings {
public:
    std::shared_ptr<CDALIDevice> seen;
    // Mutable because the sections are listed by a const method, which still has to note the
    // device.
    mutable std::shared_ptr<CDALIDevice> seen_listing;
    // While false the section list is empty, and import_device_settings() then reads the file
    // without asking the chooser.
    bool offer_sections = false;
    bool import_xml(pugi::xml_node node) override
    {
        // Noted before the base class reads the node, so the device is recorded even if that
        // import fails.
        seen = settings_import_device();
        return BaseClass0_DeviceSettings::import_xml(node);
    }
    std::vector<parameter_section> get_parameter_sections() const override
    {
        seen_listing = settings_import_device();
        if (!offer_sections) return {};
        return {parameter_section(1, L"Scenes", true), parameter_section(2, L"Levels", false)};
    }
};
}  // namespace

TEST_F(SettingsFile, TheImportedDeviceIsKnownOnlyDuringItsImport)
{
    auto source = gear(5);
    const fs::path file = dir_ / "source.xds";
    ASSERT_TRUE(export_device_settings_file(*source, file));
    auto target = gear(6);
    auto observing = std::make_shared<observing_settings>();
    // This plain pointer stays valid because both observing and the target's settings hold the
    // object.
    auto* observer = observing.get();
    target->settings = observing;
    EXPECT_FALSE(settings_import_device());
    ASSERT_EQ(import_device_settings_file(*target, file), import_result::done);
    EXPECT_EQ(observer->seen, target);
    EXPECT_FALSE(settings_import_device());

    // A refused import empties the slot too.
    observer->seen.reset();
    // Neither tag is closed, so this is no well-formed document and the import ends early. The
    // slot has to be empty on that path as well.
    EXPECT_EQ(import_device_settings_file(*target, write("broken.xds", "<device><type>")), import_result::refused);
    EXPECT_FALSE(settings_import_device());
}

TEST_F(SettingsFile, TheTargetIsKnownWhileItsSectionsAreListedAndChosen)
{
    auto source = gear(5);
    const fs::path file = dir_ / "source.xds";
    ASSERT_TRUE(export_device_settings_file(*source, file));
    auto target = gear(6);
    auto observing = std::make_shared<observing_settings>();
    observing->offer_sections = true;
    target->settings = observing;

    // Cancelled in the choice: nothing is read, the target is cleared.
    std::shared_ptr<CDALIDevice> seen_choosing;
    // Counts calls of the cancelling chooser only. The second chooser does not touch it, so 1 at
    // the end means the first was asked exactly once.
    int chosen = 0;
    const section_chooser cancel = [&](const std::vector<parameter_section>& offered)
        -> std::optional<std::vector<parameter_section>> {
        seen_choosing = settings_import_device();
        EXPECT_EQ(offered.size(), 2u);
        ++chosen;
        // An empty optional means cancelled. That differs from an optional holding an empty list,
        // which would be passed on as a choice of no sections.
        return std::nullopt;
    };
    EXPECT_EQ(import_device_settings(*target, file, cancel), import_result::cancelled);
    EXPECT_EQ(observing->seen_listing, target);
    EXPECT_EQ(seen_choosing, target);
    EXPECT_FALSE(observing->seen) << "the file was not read";
    EXPECT_FALSE(settings_import_device());

    // Chosen: the sections go to the settings and the file is read.
    const section_chooser take = [&](const std::vector<parameter_section>& offered)
        -> std::optional<std::vector<parameter_section>> { return offered; };
    EXPECT_EQ(import_device_settings(*target, file, take), import_result::done);
    EXPECT_EQ(observing->seen, target);
    EXPECT_FALSE(settings_import_device());
    EXPECT_EQ(chosen, 1);
}
