/*
 * Tests the configurator's application layer in one process: command line, profile, update
 * information, CSV export, network files, bus messages and the services the program installs at
 * start-up. Most message tests pass a platform message straight to application_messages, while a
 * recorder stands in for the user interface and keeps posted work until the test runs it. The App
 * fixture gives its tests their own folders and default settings, but the interface repository,
 * the installed hooks and the I/O document pointer belong to the whole process, so tests that fill
 * them clear them again. Work done on other threads reports back under a mutex and condition
 * variable, and the test waits for it before checking.
 */
#include <gtest/gtest.h>

#include <functional>

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <vector>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "configurator/io/control/input_family_settings.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/command_line.h"
#include "configurator/app/network_export.h"
#include "configurator/app/network_work.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/app/program_services.h"
#include "configurator/pages/clock_radio_bus/bus/bus_page.h"
#include "configurator/pages/multi_device/reset_behavior_panel.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/app/update_check.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/bus/tests/fake_library.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/catalogue/dali2_products.h"
#include "configurator/catalogue/names.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/document/network_file.h"
#include "configurator/interfaces/interfaces_repository.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/control/cell_families.h"
#include "configurator/io/control/dali2_ulvo_io.h"
#include "configurator/io/control/clock_io.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/em_guard_io.h"
#include "configurator/io/control/softstart_io.h"
#include "configurator/io/control/tp2_io.h"
#include "configurator/io/control_device_io.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/device_persistence.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/io/control/korrel_settings.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/settings_features.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/tree/tree_commands.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_settings_panels.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"

namespace fs = std::filesystem;

namespace {

// The program keeps some folders for the whole run (the temporary files
// folder is computed once, in the first test's folders) and writes there
// after that test's end: every test's folders go when the test program ends.
struct test_folders_removal {
    // Runs when static objects are destroyed, after the last test, and so also catches folders
    // that were written to again after their own test had removed them.
    ~test_folders_removal()
    {
        // The process id keeps parallel runs of the test program apart, and the closing underscore
        // ends the number: the prefix for process 12, "app_tests_12_", does not match a folder of
        // process 123.
        const std::string prefix = "app_tests_" + std::to_string(getpid()) + "_";
        std::error_code ec;
        // The matches are collected before anything is deleted, because removing entries from a
        // directory while it is being iterated leaves open what the iterator visits next.
        std::vector<fs::path> ours;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path(), ec))
            if (e.path().filename().string().starts_with(prefix)) ours.push_back(e.path());
        // The error_code form reports a failure instead of throwing, as an exception leaving a
        // destructor would end the program. A folder that can't be removed doesn't keep the others
        // from being tried.
        for (const fs::path& p : ours) fs::remove_all(p, ec);
    }
} const test_folders_removed_at_exit;

// Each test has a settings tree and folders of its own.
class App : public ::testing::Test {
protected:
    // Order matters here: the folder is emptied and created first, then the environment is pointed
    // at it, and the settings object is reset last. A test body can therefore load or save at once
    // without meeting values from an earlier test.
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Process id and test name together give the folder, for instance
        // app_tests_4711_ProfileRoundTrip for process 4711. The suite name is not part of it, so a
        // second fixture using this scheme would need test names that differ from those here.
        home_ = fs::temp_directory_path() / ("app_tests_" + std::to_string(getpid()) + "_" + test);
        // A process id can come round again, so a folder left by an earlier run may carry the same
        // name; its contents would otherwise be read as this test's stored profile.
        fs::remove_all(home_);
        fs::create_directories(home_);
        // The last argument lets setenv replace the value set for the previous test. Nothing puts
        // the old values back, so a plain TEST that runs later in this process sees what the last
        // App test set.
        setenv("TAVRISH_NAMESPACE", ("app_tests_" + std::to_string(getpid()) + "_" + test).c_str(), 1);
        // Each variable gets a subfolder of its own name, so configuration, data and cache files
        // of a test stay apart from each other and from the user's real ones.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home_ / v).c_str(), 1);
        // The settings object is shared by the whole process and survives a test, so it is put
        // back to its defaults here.
        settings() = presdan_settings{};
    }
    void TearDown() override
    {
        // A failed removal is ignored rather than thrown, so it can't fail a test whose checks
        // passed; what is left over is tried again at program exit.
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    fs::path home_;
};

// Reads the file in binary mode, so the line ends reach the caller byte for byte, which the export
// checks for "\r\n" depend on. A file that can't be opened gives an empty string, not an error.
std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(CommandLine, LettersCombineOnlyAsTheTableSays)
{
    struct row {
        std::vector<std::string> args;
        bool log, console, frames;
        const char* file;
    };
    // A group of letters sets several flags at once, and the argument after a group containing l
    // becomes the file name: "-lc name" turns on log and console and takes "name". Without l, as
    // in "-cf n", the following word is not used. A word standing before the group, as in "n -l",
    // is not taken either.
    const row rows[] = {
        {{"-l"}, true, false, false, ""},
        {{"-l", "mine.log"}, true, false, false, "mine.log"},
        {{"/l", "/tmp/x/y.log"}, true, false, false, "/tmp/x/y.log"},
        {{"/cl"}, true, true, false, ""},
        {{"-cl"}, true, true, false, ""},
        {{"-lc", "name"}, true, true, false, "name"},
        {{"-fl", "n"}, true, false, true, "n"},
        {{"-lfc"}, true, true, true, ""},
        {{"-cf", "n"}, false, true, true, ""},
        {{"-lx", "n"}, false, false, false, ""},  // l with another letter than c and f
        {{"-x"}, false, false, false, ""},
        {{"-L"}, false, false, false, ""},           // letters are case-sensitive
        {{"-l", "-c", "n"}, true, true, false, ""},  // "c" cleared the expectation
        {{"n", "-l"}, true, false, false, ""},
    };
    for (const row& r : rows) {
        // A fresh object for each row, because flags set by one row must not make the next one
        // pass.
        dali_presdan_command_line_info info;
        info.parse(r.args);
        // The checks do not stop the loop, so the printed arguments are what tells which row of
        // the table failed.
        const std::string what = ::testing::PrintToString(r.args);
        EXPECT_EQ(info.log_to_file, r.log) << what;
        EXPECT_EQ(info.console, r.console) << what;
        EXPECT_EQ(info.log_frames, r.frames) << what;
        EXPECT_EQ(info.log_file_name, r.file) << what;
    }
}

TEST_F(App, ProfileRoundTrip)
{
    // The profile folder is empty at this point, so the values checked next are the ones used when
    // an entry is missing, such as a query timeout of 5000.
    load_profile_settings();
    load_debug_settings();
    EXPECT_EQ(settings().language_id, 0);
    EXPECT_EQ(settings().read_devices_on_select, 1);
    EXPECT_EQ(settings().show_help_hints, 1);
    EXPECT_FALSE(settings().latest_version_known);
    EXPECT_TRUE(settings().enable_dali_usb_update);
    EXPECT_EQ(settings().max_query_timeout, 5000);

    // Each value written here differs from the one checked above, so a setting that is not stored
    // shows up as its default after the reload.
    settings().language_id = 1;
    settings().read_devices_on_select = 0;
    settings().auto_open_last_file = 1;
    settings().show_help_hints = 0;
    settings().max_query_timeout = 12000;
    save_profile_settings();
    save_debug_settings();
    store_latest_version(2, 4, 0, 101);
    // This flag was on without an entry. A stored 9 must turn it off, which shows that a present
    // value is compared with 1 and not merely tested for being non-zero.
    profile::write_int(L"", L"enableDALIUSBUpdate", 9);
    profile::write_int(L"", L"memBankTool_WriteEnable", 1);
    profile::write_int(L"", L"nofwLDTcheck", 2);  // only 1 switches a flag on

    // Clears the values in memory, so that the expectations after the reload can only be met from
    // what was written to the profile.
    settings() = presdan_settings{};
    load_profile_settings();
    load_debug_settings();
    EXPECT_EQ(settings().language_id, 1);
    EXPECT_EQ(settings().read_devices_on_select, 0);
    EXPECT_EQ(settings().auto_open_last_file, 1);
    EXPECT_EQ(settings().show_help_hints, 0);
    EXPECT_EQ(settings().max_query_timeout, 12000);
    EXPECT_TRUE(settings().latest_version_known);
    EXPECT_EQ(settings().latest_version, (std::array<int, 4>{2, 4, 0, 101}));
    EXPECT_FALSE(settings().enable_dali_usb_update);
    EXPECT_TRUE(settings().mem_bank_tool_write_enable);
    EXPECT_FALSE(settings().no_fw_ldt_check);

    // One version part at -1 is enough to make the latest version unknown.
    profile::write_int(L"Updates", L"minor", -1);
    // The settings are not reset before this load, so the load itself has to turn the known flag
    // from true back to false; the parts 2, 0 and 101 are still stored.
    load_profile_settings();
    EXPECT_FALSE(settings().latest_version_known);

    // The professional mode is written at exit only while it is on.
    settings().dali2qv_pro_mode = true;
    save_pro_mode_setting();
    // The default 7 tells a missing entry from a stored 0 or 1. After the save with the mode off
    // the answer is 7 again, so the entry written before has been taken out and not set to 0.
    EXPECT_EQ(profile::get_int(L"Settings", L"dali2qv_pro_mode", 7), 1);
    settings().dali2qv_pro_mode = false;
    save_pro_mode_setting();
    EXPECT_EQ(profile::get_int(L"Settings", L"dali2qv_pro_mode", 7), 7);
}

TEST_F(App, TemporaryFilesOfAnOlderVersionGoOnceAndOnlyOurs)
{
    const fs::path& folder = get_temp_files_folder();
    // The folder is computed once per process, in the first test's folders.
    ASSERT_EQ(folder.filename(), "dali_presdan_tmp_files");
    ASSERT_EQ(folder.parent_path().filename(), "tmp");
    // A file next to the folder, not in it. It has to survive, which proves that the cleaning
    // stays inside the program's own folder.
    const fs::path neighbour = folder.parent_path() / "neighbour";
    // The folder has to exist before files can be put into it. The mask in the next check leaves
    // the permission bits alone, and they must be exactly read, write and search for the owner.
    ASSERT_TRUE(platform::ensure_private_folder(folder));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // This name has to differ from temp_folder_marker_name(): it is removed with the ordinary
    // files, while the current marker must be there after the cleaning.
    std::ofstream(folder / "dcv_1.0.0.0").close();
    std::ofstream(folder / "old.png").close();
    std::ofstream(neighbour).close();
    housekeep_temp_files_folder();
    EXPECT_FALSE(fs::exists(folder / "old.png"));
    EXPECT_FALSE(fs::exists(folder / "dcv_1.0.0.0"));
    EXPECT_TRUE(fs::exists(folder / temp_folder_marker_name()));
    EXPECT_TRUE(fs::exists(neighbour));
    // With the marker present, nothing is removed any more.
    std::ofstream(folder / "new.png").close();
    housekeep_temp_files_folder();
    EXPECT_TRUE(fs::exists(folder / "new.png"));
}

TEST(UpdateCheck, DocumentVersionsAndComparison)
{
    // The first product element has no name attribute and still gets a display name, while the
    // last one takes its name from the attribute. The umlauts and the faulty number "3x" are there
    // for the checks on text decoding and number parsing.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<update_info>
  <dali_presdan>
    <current_version major="2" minor="4" maintenance="0" build="101" phase="beta">
      <changelog><change>Schnellere Übertragung</change></changelog>
      <download_links><link src="https://example.invalid/a">Paket ä</link></download_links>
    </current_version>
    <old_versions><v major="3x" minor="1" maintenance="2" build="-7"/></old_versions>
  </dali_presdan>
  <other name="Pelnaro"/>
</update_info>)";
    update_info info;
    ASSERT_TRUE(parse_update_info(xml, info));
    // The lists names and versions run in parallel: entry i of one belongs to entry i of the
    // other. A product listed without any version keeps an empty list, so the indexes do not
    // shift.
    ASSERT_EQ(info.names.size(), 2u);
    EXPECT_EQ(info.names[0], L"DALI Presdan");
    EXPECT_EQ(info.names[1], L"Pelnaro");
    // The current version comes first and the old ones follow, so record 0 is the one the update
    // notice is about and record 1 is the entry with major "3x".
    ASSERT_EQ(info.versions[0].size(), 2u);
    const version_record& current = info.versions[0][0];
    EXPECT_EQ(current.build, 101);
    EXPECT_EQ(current.phase, "beta");
    EXPECT_EQ(current.changes.at(0), L"Schnellere Übertragung");  // UTF-8, not the ANSI page
    EXPECT_EQ(current.link_texts.at(0), L"Paket ä");
    EXPECT_EQ(info.versions[0][1].major, 0);  // "3x" is no number
    EXPECT_EQ(info.versions[0][1].build, -7);
    EXPECT_TRUE(info.versions[1].empty());

    // Two different refusals: the first text is not well-formed XML, the second is well-formed but
    // has another root element.
    update_info bad;
    EXPECT_FALSE(parse_update_info("<update_info><a></update_info>", bad));
    EXPECT_FALSE(parse_update_info("<other/>", bad));

    EXPECT_TRUE(is_newer_version({2, 4, 0, 100}, {2, 4, 0, 101}));
    EXPECT_FALSE(is_newer_version({2, 4, 0, 100}, {2, 4, 0, 100}));
    EXPECT_FALSE(is_newer_version({2, 5, 0, 0}, {2, 4, 9, 999}));

    // A server is given as https, a host and at most a port. Plain http, a user part, a path,
    // another scheme and an empty text are all turned down, since the checker adds the path
    // itself.
    for (const char* good : {"https://updates.example.org", "https://10.0.0.1:8443"})
        EXPECT_TRUE(is_valid_update_server(good)) << good;
    for (const char* refused : {"", "http://updates.example.org", "https://a@b", "https://h/path", "file:///etc"})
        EXPECT_FALSE(is_valid_update_server(refused)) << refused;
}

// The gateway page's firmware notice asks the update information for the
// newest firmware of its product name.
TEST(UpdateCheck, NewestFirmwareOfAProductName)
{
    // The gateway has an older record besides its current one, so the lookup has to choose 3.7.12
    // over 3.6.1.
    const char* xml = R"(<update_info>
  <dali_presdan><current_version major="2" minor="4" maintenance="0" build="101"/></dali_presdan>
  <gateway name="DALI Hollin">
    <current_version major="3" minor="7" maintenance="12" build="0"/>
    <old_versions><v major="3" minor="6" maintenance="1" build="0"/></old_versions>
  </gateway>
  <other name="Pelnaro"/>
</update_info>)";
    update_info info;
    ASSERT_TRUE(parse_update_info(xml, info));
    // Only the first three parts are returned, so version 2.4.0 with build 101 gives {2, 4, 0}.
    // The name has to match exactly, including upper and lower case, and a product without a
    // record gives no value instead of 0.0.0.
    const struct {
        const wchar_t* product;
        std::optional<std::array<int, 3>> newest;
    } rows[] = {
        {L"DALI Hollin", std::array<int, 3>{3, 7, 12}},
        {L"DALI Presdan", std::array<int, 3>{2, 4, 0}},
        {L"Pelnaro", std::nullopt},  // listed without a record
        {L"dali hollin", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(newest_listed_firmware(info, r.product), r.newest) << r.product;
    EXPECT_EQ(newest_listed_firmware(update_info{}, L"DALI Hollin"), std::nullopt);
}

TEST(UpdateCheck, CheckerFetchesTheConfiguredServerOnlyAndEndsCleanly)
{
    update_checker checker;
    std::string asked;
    // Replaces the download, so the test needs no network. It notes the address asked for and
    // returns a document with a version of its own, which must turn up in the result.
    checker.fetch = [&](const std::string& url, std::string& body) {
        asked = url;
        body = R"(<update_info><dali_presdan><current_version major="9" minor="0" maintenance="0" build="0"/></dali_presdan></update_info>)";
        return true;
    };
    bool told = false;
    checker.start([&] { told = true; });  // no server set: nothing fetched
    // The variables told and asked are plain locals that the check's callbacks write, so the test
    // waits for the check to end before it reads them.
    checker.wait();
    EXPECT_FALSE(told);
    EXPECT_TRUE(asked.empty());
    // Only the server is configurable; the checker appends the fixed path of the version document,
    // as the address recorded by the fetch function shows.
    checker.server = "https://updates.example.org";
    checker.start([&] { told = true; });
    checker.wait();
    EXPECT_TRUE(told);
    EXPECT_FALSE(checker.running());
    EXPECT_EQ(asked, "https://updates.example.org/de/downloads/presdan_version.xml");
    EXPECT_EQ(checker.result().versions.at(0).at(0).major, 9);
}

namespace {

// A gear's settings as a family class gives them: one gear record.
class gear_settings : public BaseDeviceSettings {
public:
    std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<gear_settings>(*this); }
    bool assign(const BaseDeviceSettings&) override { return true; }
    // Kind 0 yields a gear record; for any other kind the method returns false and leaves the
    // pointer as it was. The record is made with new and handed out as a raw pointer, so releasing
    // it is up to whoever receives it.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override
    {
        if (kind != 0) return false;
        out = new DALIGearsData;
        return true;
    }
};

}  // namespace

TEST_F(App, ExportedNetworkReadsBackWithPythonsCsvModule)
{
    auto network = std::make_shared<CDALINetwork>();
    // The name holds the separator, quotes and a comma, the characters that break a CSV field
    // unless it is quoted and its inner quotes are doubled.
    network->name = L"Bus; \"one\", first";
    for (int i = 0; i < 2; ++i) {
        auto gear = std::make_shared<CDALIDevice>(1, static_cast<uint8_t>(i), 0);
        gear->settings = std::make_shared<gear_settings>();
        network->add_child(gear);
    }
    // Only groups marked as in use get a row. Two of them are marked, 3 and 5, and the check on
    // "numbers" later expects exactly these two in this order.
    network->group_in_use[3] = 1;
    network->group_names[3] = L"=HYPERLINK(\"x\")";
    network->group_in_use[5] = 1;
    network->group_names[5] = L"Flur, \"Nord\"; EG\nOG";
    const fs::path path = home_ / "export.csv";
    ASSERT_EQ(export_networks_csv({network}, path), export_result::ok);

    const fs::path script = home_ / "read.py";
    // The last field of a group row is read as the name and the one before it as the number. The
    // width is taken from the third row of the file, which is one of the gear legend lines.
    // Python's own reader is used so that the quoting is judged by an independent parser.
    std::ofstream(script) << R"(import csv, json, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter=';'))
gear = [r for r in rows if r[0] == 'Gear']
groups = [r for r in rows if r[0] == 'Group']
legends = [r[0] for r in rows if r[0].startswith('Legend')]
json.dump({'bus': [r[1] for r in gear], 'groups': [r[-1] for r in groups], 'numbers': [r[-2] for r in groups],
           'legends': legends, 'width': len(rows[2])}, open(sys.argv[2], 'w'))
)";
    const fs::path result = home_ / "result.json";
    auto python = platform::spawn_process("/usr/bin/python3", {script.string(), path.string(), result.string()});
    ASSERT_TRUE(python) << "python3 is needed for this test";
    ASSERT_EQ(platform::wait_process(*python, 30000), 0);
    const std::string json = read_all(result);
    // The searched text follows the default form of json.dump, with a blank after each comma and
    // colon and with escaped quotes; changing the dump options in the script would break these
    // comparisons.
    EXPECT_NE(json.find(R"("bus": ["Bus; \"one\", first", "Bus; \"one\", first"])"), std::string::npos) << json;
    // A formula is led by an apostrophe; separators, quotes and line breaks stay inside their field.
    EXPECT_NE(json.find(R"j("groups": ["'=HYPERLINK(\"x\")", "Flur, \"Nord\"; EG\nOG"])j"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("numbers": ["3", "5"])"), std::string::npos) << json;
    // Every block's legend is there, also those without rows; the gear legend lines are 271 fields wide.
    EXPECT_NE(json.find(R"("legends": ["Legend Gear", "Legend Gear", "Legend Gear", "Legend Control", "Legend Control", "Legend Control", "Legend Zone", "Legend Group", "Legend Schedule", "Legend DALIHollin", "Legend Line"])"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("width": 271)"), std::string::npos) << json;
    // The raw bytes are checked as well, because the CSV reader hides how lines end. The searched
    // text starts with the line break, so it also shows that the record word stands unquoted at
    // the start of a line.
    const std::string raw = read_all(path);
    EXPECT_NE(raw.find("\r\nGear;"), std::string::npos);
    EXPECT_NE(raw.find("Group Line 0 [G0…G15, - ];Group Line 1 [G0…G15, -]"), std::string::npos);
}

TEST_F(App, APhaseDimmerGivesNoRowInTheExportedFile)
{
    // A DALI-2 phase dimmer (or DALI-2 blinds gear) beside another DALI-2
    // gear on one bus: the file has the other gear's row only, though the
    // dimmer or blinds gear holds groups and scene levels.
    struct gear_case {
        const char* what;
        int32_t type;
        // A factory instead of a ready object, so each pass of the loop starts with settings of
        // its own.
        std::function<std::shared_ptr<BaseDALI2Gear_DeviceSettings>()> make;
    };
    const gear_case cases[] = {
        {"phase dimmer", 438, [] { return std::make_shared<DALI2_PD_DeviceSettings>(); }},
        {"blinds gear", 459, [] { return std::make_shared<DALI2_Jalousie_DeviceSettings>(); }},
    };
    for (const gear_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto network = std::make_shared<CDALINetwork>();
        network->name = L"Halle";
        auto dimmer = std::make_shared<CDALIDevice>(c.type, uint8_t{4}, 0);
        auto pd = c.make();
        // Groups 0 and 2 are set (0x0005) and a scene level is filled in, so a missing row can't
        // be put down to settings that had nothing to export.
        pd->set_groups(0x0005);
        pd->parameters.cells[BaseDALI2Gear_DeviceSettings::scenes_cell] = 200;
        dimmer->settings = pd;
        network->add_child(dimmer);
        // The second device is the counter-check: its row must be there, so the expected count is
        // one and an export that wrote no gear at all would fail too.
        auto expander = std::make_shared<CDALIDevice>(440, uint8_t{9}, 0);
        expander->settings = std::make_shared<DALIExpanderMini_DeviceSettings>();
        network->add_child(expander);
        const fs::path path = home_ / "export.csv";
        ASSERT_EQ(export_networks_csv({network}, path), export_result::ok);
        const std::string raw = read_all(path);
        size_t rows = 0;
        // The pattern begins with a line break, so the "Legend Gear" lines are not counted. A row
        // on the very first line of the file would be missed, but the legends stand before the
        // rows.
        for (size_t at = raw.find("\r\nGear;"); at != std::string::npos; at = raw.find("\r\nGear;", at + 1)) ++rows;
        EXPECT_EQ(rows, 1u) << raw;
    }
}

TEST_F(App, ExportToAnUnwritableFolderLeavesNothingBehind)
{
    // The folder is deliberately not created. The export has to report that it could not open the
    // file and must not create the folder on the way.
    const fs::path folder = home_ / "missing";
    EXPECT_EQ(export_networks_csv({std::make_shared<CDALINetwork>()}, folder / "x.csv"), export_result::open_failed);
    EXPECT_FALSE(fs::exists(folder));
}

namespace {

// Stands in for the user interface: it keeps the message texts, counts repaints and stores posted
// work without running it. The functions from make() capture this object's address, so it must
// stay where it is and outlive each use of them.
struct recorded_ui {
    std::vector<std::wstring> boxes;
    int repaints = 0;
    std::vector<std::function<void()>> posted;
    app_ui make()
    {
        app_ui ui;
        ui.message_box = [this](const std::wstring& t, int) { boxes.push_back(t); };
        ui.repaint_tree = [this] { ++repaints; };
        // The requested delay is dropped. A test can look at the state before the posted step,
        // then call the stored function by hand instead of waiting.
        ui.post = [this](std::chrono::milliseconds, std::function<void()> fn) { posted.push_back(std::move(fn)); };
        return ui;
    }
};

// Builds a message as the program's thread would receive it. Most tests leave the sender at 0,
// which the handler treats like a message from its own process; only a foreign process id is
// turned away. Codes may be negative, such as the bus state -6, and go through the cast to WPARAM.
platform::MSG thread_message(platform::UINT message, int64_t wparam, int64_t lparam, uint32_t sender = 0)
{
    platform::MSG m;
    m.message = message;
    m.wParam = static_cast<platform::WPARAM>(wparam);
    m.lParam = lparam;
    m.sender_pid = sender;
    return m;
}

}  // namespace

TEST_F(App, ALostInterfaceTakesItsNetworkOfflineAndKeepsIt)
{
    CDALIPresdanDoc doc;
    recorded_ui ui;
    application_messages handler(doc, ui.make());
    auto server = std::make_shared<Braxmoor>();
    // The second number is the port. It is 7 here, the same as in the loss messages below, and
    // that is how the handler finds the network concerned.
    server->set_cached_identity(20, 7, 0);
    auto network = std::make_shared<CDALINetwork>(server);
    auto device = std::make_shared<CDALIDevice>(1, 5, 0);
    device->name = L"kept";
    network->add_child(device);
    doc.add_network(network);

    // From another process the loss is not believed.
    EXPECT_FALSE(handler.handle(thread_message(bus_state_message, interface_lost_code, 7, getpid() + 100000u)));
    // A refused message returns false and changes nothing, so the same message can be sent again
    // below with the right sender and still find the network on line.
    EXPECT_FALSE(network->is_offline());

    EXPECT_TRUE(handler.handle(thread_message(bus_state_message, interface_lost_code, 7, getpid())));
    ASSERT_EQ(doc.list.networks.size(), 1u);
    EXPECT_TRUE(network->is_offline());
    // The interface object stays attached to the offline network, and so do its devices. That lets
    // a later reconnection of the same port bring the network back without loading it again.
    EXPECT_EQ(network->bus_interface, server);
    ASSERT_EQ(network->get_children().size(), 1u);
    EXPECT_EQ(network->get_children()[0]->name, L"kept");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], L"Nicht unterstuetzter DALI-Bus!");

    // A loss on a port no network uses only repaints.
    const int repaints = ui.repaints;
    handler.handle(thread_message(bus_state_message, interface_lost_code, 9));
    EXPECT_EQ(ui.repaints, repaints + 1);
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// The bus pages keep a network in an interface's file system as exactly the
// network-file stream; it comes back through a loading archive, and a
// damaged stream is refused as the archive's exception.
TEST_F(App, NetworksGoThroughAnArchiveAsTheNetworkFile)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Stored line";
    auto device = std::make_shared<CDALIDevice>(1, 5, 0);
    device->name = L"Gear 5";
    network->add_child(device);
    std::vector<std::shared_ptr<CDALINetwork>> stored{network};
    // An archive built without data stores, one built from a buffer loads; the same function
    // serves both directions and takes its direction from the archive it is given.
    platform::CArchive out;
    CDALIPresdanDoc::serialize_networks(out, stored);
    EXPECT_EQ(out.buffer(), write_network_file(stored)) << "exactly the stored file";

    std::vector<std::shared_ptr<CDALINetwork>> loaded;
    platform::CArchive in(out.buffer());
    CDALIPresdanDoc::serialize_networks(in, loaded);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->name, L"Stored line");
    ASSERT_EQ(loaded[0]->get_children().size(), 1u);
    EXPECT_EQ(loaded[0]->get_children()[0]->name, L"Gear 5");
    // The load has to consume the stream to its last byte; anything left would mean that reader
    // and writer disagree about the format.
    EXPECT_EQ(in.remaining(), 0u);
    // The load registers the stored network's interface as a file's; later
    // tests start from an empty repository.
    std::vector<std::shared_ptr<BaseDALIBusInterface>> registered;
    // The repository fills a list of shared pointers, and the loop walks this copy, so removing
    // entries from the repository does not disturb the iteration.
    DALIInterfacesRepository::instance().get_all_interfaces(registered);
    for (const auto& iface : registered) DALIInterfacesRepository::instance().remove_interface(iface);

    std::vector<uint8_t> damaged = out.buffer();
    // Cutting the stream in half leaves a plausible beginning without its end. The load must
    // throw, and the output list has to be empty afterwards, with no half-read network in it.
    damaged.resize(damaged.size() / 2);
    platform::CArchive bad(damaged);
    std::vector<std::shared_ptr<CDALINetwork>> none;
    EXPECT_THROW(CDALIPresdanDoc::serialize_networks(bad, none), platform::CUserException);
    EXPECT_TRUE(none.empty());
}

TEST_F(App, EachVirtualBusIsANetworkOfItsOwn)
{
    CDALIPresdanDoc doc;
    recorded_ui ui;
    application_messages handler(doc, ui.make());
    // Language 1 selects the English name that is compared below.
    settings().language_id = 1;
    // The last argument selects the virtual bus. Starting bus 2 twice must not add a second
    // network for it, so the three messages give two networks: one for 2 and one for 5.
    handler.handle(thread_message(offline_start_message, 0, 2));
    handler.handle(thread_message(offline_start_message, 0, 2));
    handler.handle(thread_message(offline_start_message, 0, 5));
    ASSERT_EQ(doc.list.networks.size(), 2u);
    for (const auto& n : doc.list.networks) {
        EXPECT_EQ(n->name, L"Virtual DALI Bus");
        EXPECT_EQ(n->type, CDALIPresdanDoc::virtual_network_type);
        EXPECT_NE(dynamic_cast<DALISimBus*>(n->bus_interface.get()), nullptr);
    }
    EXPECT_NE(doc.list.networks[0]->id, doc.list.networks[1]->id);
}

TEST_F(App, StartFileFallsBackToANewDocumentAfterThePause)
{
    CDALIPresdanDoc doc;
    recorded_ui ui;
    application_messages handler(doc, ui.make());
    // The recovery flag starts at 1, and the final check reads it with default 1. It can only come
    // out as 0 if the failed recovery really stored a 0.
    profile::write_int(L"", L"auto_recovery", 1);
    // Gives the document something to lose: the network is still there right after the message and
    // gone once the posted step has run.
    doc.add_network(std::make_shared<CDALINetwork>());
    handler.handle(thread_message(start_file_message, 0, 1));
    // Nothing happens on the user-interface thread before the pause is over.
    EXPECT_EQ(doc.list.networks.size(), 1u);
    ASSERT_EQ(ui.posted.size(), 1u);
    // Runs the delayed step on the test's thread, which takes the place of the user-interface
    // thread here.
    ui.posted[0]();
    EXPECT_TRUE(doc.list.networks.empty());  // no backup: a fresh document
    EXPECT_EQ(profile::get_int(L"", L"auto_recovery", 1), 0);
}

TEST_F(App, AnArrivingPortIsWaitedForOffTheUserInterfaceThread)
{
    CDALIPresdanDoc doc;
    recorded_ui ui;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::function<void()>> posted;
    app_ui hooks = ui.make();
    // This hook replaces the recorder's own, which has no lock: the port is waited for on another
    // thread, and that thread does the posting. The mutex guards the list and the condition
    // variable wakes the test.
    hooks.post = [&](std::chrono::milliseconds, std::function<void()> fn) {
        std::lock_guard guard(m);
        posted.push_back(std::move(fn));
        cv.notify_all();
    };
    application_messages handler(doc, hooks);
    // Both times are shortened for the test. The poll interval has to stay well below the whole
    // wait, and the wait well above the 100 ms allowed for the handler's return, or the two time
    // checks could not be told apart.
    handler.port_wait = std::chrono::milliseconds(300);
    handler.port_poll = std::chrono::milliseconds(20);
    const auto t0 = std::chrono::steady_clock::now();
    handler.handle(thread_message(interface_port_message, interface_port_arrived, 1030));
    // The handler returns at once; the port list is polled elsewhere until the wait is over.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    std::unique_lock lock(m);
    // Waiting with a predicate also covers work that was posted before the wait began. The five
    // seconds are only a limit for a failing run.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !posted.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    // The function is copied out and the lock released before the call, because the step may post
    // again; the hook would then wait for a mutex this thread still holds.
    const auto rest = posted[0];
    lock.unlock();
    rest();  // on the user-interface thread: no port to open without a server
    // The arrived interface stays registered in the program-wide repository;
    // later tests start from an empty one.
    std::vector<std::shared_ptr<BaseDALIBusInterface>> registered;
    DALIInterfacesRepository::instance().get_all_interfaces(registered);
    for (const auto& iface : registered) DALIInterfacesRepository::instance().remove_interface(iface);
}

namespace {

// Splits at each semicolon and knows nothing about quotes, so it suits only rows whose fields hold
// no separator. "a;;b" gives three fields with an empty one in the middle, and an empty line gives
// one empty field, so the result has at least one entry.
std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(';', start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

// Returns the split lines whose first field equals the word exactly, so "Gear" does not pick up
// the "Legend Gear" lines. The carriage return is cut off first; otherwise it would stick to the
// last field of each row.
std::vector<std::vector<std::string>> lines_led_by(const std::string& file, const std::string& word)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields = split_fields(line);
        if (fields[0] == word) out.push_back(std::move(fields));
    }
    return out;
}

}  // namespace

// A multi-channel dimmer's eight device-type parameter bytes reach the
// exported file under the DT6 captions, each by its own validity: a byte
// never read leaves its column empty, the others are written.
TEST_F(App, TheExportedMultiChannelDimmerRowHoldsEachParameterByteItKnows)
{
    recorded_ui ui;
    install_program_services(ui.make());
    auto network = std::make_shared<CDALINetwork>();
    auto dimmer = std::make_shared<CDALIDevice>(1, static_cast<uint8_t>(7), 0);
    auto settings = std::make_shared<MultiChannelDimmer_DeviceSettings>();
    // The third and the last byte hold 1 and 2 although their validity bits stay clear. If the
    // export wrote values without asking for validity, these two columns would not be empty.
    settings->led_parameters = {3, 0x0C, 1, 0, 7, 9, 0x0F, 2};
    // Bits 11..18 give the eight bytes; the third and the last were never read.
    for (size_t bit : {11, 12, 14, 15, 16, 17}) settings->validity.set(bit);
    dimmer->settings = settings;
    network->add_child(dimmer);
    const fs::path path = home_ / "dimmer.csv";
    ASSERT_EQ(export_networks_csv({network}, path), export_result::ok);

    const std::string file = read_all(path);
    const auto legends = lines_led_by(file, "Legend Gear");
    ASSERT_EQ(legends.size(), 3u);
    // Fields counted from 1 ("Gear" / "Legend Gear" is field 1): the DT6 block
    // starts at field 85 with the eight captions of its variables.
    ASSERT_GE(legends[1].size(), 93u);
    // Indexes count from 0, so index 84 is field 85. The second legend line names the block and
    // the third names its columns.
    EXPECT_EQ(legends[1][84], "DT6");
    const std::vector<std::string> captions = {"Dimming Curve", "Features", "Gear Type", "Failure Status",
                                               "MinFast Fade Time", "Fast Fade Time", "Possible Operating Modes",
                                               "Operating Mode"};
    for (size_t i = 0; i < captions.size(); ++i) EXPECT_EQ(legends[2][84 + i], captions[i]) << 85 + i;
    const auto rows = lines_led_by(file, "Gear");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_GE(rows[0].size(), 93u);
    // Values are written in decimal: 0x0C becomes 12 and 0x0F becomes 15. The fourth byte is a
    // known 0 and appears as "0", which keeps it apart from the empty fields of the bytes not
    // read.
    const std::vector<std::string> expected = {"3", "12", "", "0", "7", "9", "15", ""};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[0][84 + i], expected[i]) << "field " << 85 + i;
}

// A daylight sensor that was neither read nor completed offline is saved
// with the images of empty tables: three of 22 bytes and the motion table's
// of 26, each led by its length; they come back so from the file.
TEST_F(App, ANeverReadDaylightSensorIsSavedWithEmptyTableImages)
{
    recorded_ui ui;
    install_program_services(ui.make());
    auto network = std::make_shared<CDALINetwork>();
    // The arguments are type, address and class, in this order: type 13, address 3, class 5.
    // Address 3 is used again after loading to find the device.
    device_ptr sensor = network->get_or_add_sub_device(13, 3, 5);
    sensor->type = 13;
    sensor->device_class = 5;
    sensor->settings = std::make_shared<DALIDaylight_DeviceSettings>();
    const fs::path file = home_ / "daylight.dnc";
    save_network_file(file, network_list{network});
    const network_list opened = open_network_file(file, {});
    // The file's interface joins the program-wide repository; later tests
    // start from an empty one.
    struct forget_interfaces {
        // A destructor does the cleaning because an ASSERT leaves the test function at once;
        // statements at the end of the test would then be skipped and the interface would stay
        // registered for the next tests.
        ~forget_interfaces()
        {
            std::vector<std::shared_ptr<BaseDALIBusInterface>> registered;
            DALIInterfacesRepository::instance().get_all_interfaces(registered);
            for (const auto& iface : registered) DALIInterfacesRepository::instance().remove_interface(iface);
        }
    } forget;
    ASSERT_EQ(opened.size(), 1u);
    const DALIDaylight_DeviceSettings* back = nullptr;
    // The device is looked up by its address instead of its position. The cast gives null if the
    // file brought back another settings class, and the check after the loop stops the test before
    // the pointer is used.
    for (const device_ptr& d : opened.front()->get_children())
        if (d->short_address == 3) back = dynamic_cast<const DALIDaylight_DeviceSettings*>(d->settings.get());
    ASSERT_NE(back, nullptr);
    const size_t lengths[] = {22, 22, 22, 26};
    for (size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        // An empty image has its own length in the first byte and zeros after it: 22 followed by
        // 21 zeros, or 26 followed by 25 zeros for the motion table.
        std::vector<uint8_t> empty(lengths[n], 0);
        empty[0] = static_cast<uint8_t>(lengths[n]);
        EXPECT_EQ(back->tables[n], empty);
    }
    EXPECT_EQ(back->password, 0);
    EXPECT_EQ(back->feature_byte, 0);

    // An image put back to its empty form takes that form whatever it held.
    std::vector<uint8_t> image(40, 0x55);
    DALIDaylight_DeviceSettings::reset_table_image(image);
    std::vector<uint8_t> table(22, 0);
    table[0] = 22;
    EXPECT_EQ(image, table);
    DALIDaylight_DeviceSettings::reset_motion_table_image(image);
    std::vector<uint8_t> motion(26, 0);
    motion[0] = 26;
    EXPECT_EQ(image, motion);
}

TEST_F(App, TheDocumentReadsItsRecoveryFileAndRefusesADamagedOne)
{
    recorded_ui ui;
    install_program_services(ui.make());
    CDALIPresdanDoc saved;
    application_messages handler(saved, ui.make());
    handler.handle(thread_message(offline_start_message, 0, 2));
    ASSERT_EQ(saved.list.networks.size(), 1u);
    // Separator and quotes in the name show that the recovery file keeps the text as it is,
    // without any CSV treatment.
    saved.list.networks[0]->name = L"Halle; \"Nord\"";

    CDALIPresdanDoc doc;
    install_document_services(doc);
    const fs::path path = doc.backup_file_path(true);
    ASSERT_FALSE(path.empty());
    // The document only names the path; its folder has to be made before the file is saved there.
    fs::create_directories(path.parent_path());
    save_network_file(path, saved.list.networks);

    int changes = 0;
    // Counts how often the document announces a change. A successful load must do so exactly once,
    // or the views would miss it or be rebuilt twice.
    doc.changed = [&] { ++changes; };
    ASSERT_TRUE(doc.open_backup_file(true));
    ASSERT_EQ(doc.list.networks.size(), 1u);
    EXPECT_EQ(doc.list.networks[0]->name, L"Halle; \"Nord\"");
    EXPECT_NE(dynamic_cast<DALISimBus*>(doc.list.networks[0]->bus_interface.get()), nullptr);
    EXPECT_EQ(changes, 1);

    // A flipped byte: refused with a message, the open networks stay.
    std::string bytes = read_all(path);
    // One bit is changed 30 bytes before the end and the length stays the same, so this is another
    // kind of damage than the halved stream of the archive test.
    bytes[bytes.size() - 30] ^= 0x40;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The texts recorded so far are counted first, so the later check asks for a new message from
    // this refusal without fixing how many there are.
    const size_t boxes = ui.boxes.size();
    EXPECT_FALSE(doc.open_backup_file(true));
    ASSERT_EQ(doc.list.networks.size(), 1u);
    EXPECT_EQ(doc.list.networks[0]->name, L"Halle; \"Nord\"");
    EXPECT_GT(ui.boxes.size(), boxes);
    // The document is a local object, so the program-wide pointer to its networks has to be
    // cleared before the function ends; a later test would otherwise reach into a destroyed list.
    set_io_document_networks(nullptr);
}

namespace {

TEST(ProgramServices, ANewVirtualBusShowsSimulatedDevicesThatSurviveTheFile)
{
    recorded_ui ui;
    // The hooks are program-wide and carry the user-interface functions they were given, which
    // point into one test's recorder. Each test that uses them therefore installs them anew with
    // its own.
    install_program_services(ui.make());
    CDALIPresdanDoc doc;
    application_messages handler(doc, ui.make());
    handler.handle(thread_message(offline_start_message, 0, 2));
    ASSERT_EQ(doc.list.networks.size(), 1u);
    const auto& network = doc.list.networks[0];
    // A plain pointer into the interface the network owns; it is valid only as long as the
    // document keeps that network.
    auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get());
    ASSERT_NE(bus, nullptr);
    ASSERT_FALSE(bus->devices.empty());
    EXPECT_EQ(network->get_children().size(), bus->devices.size());
    bus->slow_mode = false;
    // The upper byte of the frame is the address byte, 2 * 0 + 1 = 0x01 for short address 0. An
    // answer of 255 shows that a simulated gear really stands behind the network's node.
    EXPECT_EQ(bus->send_bus_data(951, 0x0191, 0x400, 0, 0, 0), 255) << "the gear at short address 0";

    // Saved and read back with the program's own class registry.
    const network_list loaded = read_network_file(write_network_file(doc.list.networks), {});
    ASSERT_EQ(loaded.size(), 1u);
    auto* loaded_bus = dynamic_cast<DALISimBus*>(loaded[0]->bus_interface.get());
    ASSERT_NE(loaded_bus, nullptr);
    EXPECT_EQ(loaded_bus->devices.size(), bus->devices.size());
    EXPECT_EQ(loaded[0]->get_children().size(), bus->devices.size());
}

// A sensor, a switch coupler or a wireless receiver that answers at a gear
// address through its settings takes that address in the gear address space:
// the tree finds it there and gives the address to no new gear.
TEST(ProgramServices, GearAddressesHeldInDeviceSettingsAreFoundAndNotGivenAgain)
{
    recorded_ui ui;
    install_program_services(ui.make());
    auto network = std::make_shared<CDALINetwork>();
    // Takes the class first, while get_or_add_sub_device wants type, address, class; mixing up the
    // two orders would compile without a warning, as the values are plain integers.
    const auto add = [&](int cls, int type, uint8_t address, std::shared_ptr<BaseDeviceSettings> settings) {
        device_ptr d = network->get_or_add_sub_device(type, address, cls);
        d->short_address = address;
        d->settings = std::move(settings);
        return d;
    };
    auto qv = std::make_shared<DALIQV_DeviceSettings>();
    qv->short_address_given = 1;
    // The sensor stores the address byte, so gear address 7 is kept as 15. The coupler and the
    // receiver store the plain numbers 8 and 9.
    qv->short_address = 2 * 7 + 1;  // kept as the address byte
    auto coupler = std::make_shared<DALISwitch_DeviceSettings>();
    coupler->dali_address_enabled = 1;
    coupler->dali_address = 8;
    auto receiver = std::make_shared<ZephalReceiver_DeviceSettings>();
    receiver->master_access_enabled = 1;
    receiver->master_address = 9;
    auto never = std::make_shared<DALISwitch_DeviceSettings>();
    never->dali_address_enabled = 1;
    never->dali_address = 10;
    auto off = std::make_shared<DALISwitch_DeviceSettings>();
    off->dali_address = 11;  // not enabled

    // This is the only real gear, at address 6. The devices below have addresses 1 to 5 of their
    // own class, which are separate from the gear address held in their settings.
    add(0, 1, 6, nullptr);
    const device_ptr sensor = add(4, 5, 1, qv);
    const device_ptr button = add(6, 1, 2, coupler);
    const device_ptr radio = add(5, 7, 3, receiver);
    add(5, 9, 4, never);  // this switch kind never answers at a gear address
    add(5, 6, 5, off);

    EXPECT_EQ(network->find_child_by_gear_address(7), sensor);
    EXPECT_EQ(network->find_child_by_gear_address(8), button);
    EXPECT_EQ(network->find_child_by_gear_address(9), radio);
    EXPECT_EQ(network->find_child_by_gear_address(10), nullptr);
    EXPECT_EQ(network->find_child_by_gear_address(11), nullptr);
    // The search starts at 6: that is the gear, 7 to 9 are held by the three settings, and 10 is
    // named only by the switch kind that does not answer there, so 10 is the first free one.
    EXPECT_EQ(network->get_next_free_short_address(0, 6), 10) << "6 gear, 7..9 held by the settings";

    // The tree reads the settings at the moment of each question, so clearing the flag frees
    // address 7 at once without adding the sensor again.
    qv->short_address_given = 0;
    EXPECT_EQ(network->find_child_by_gear_address(7), nullptr);
    EXPECT_EQ(network->get_next_free_short_address(0, 6), 7);
}

// A QV sensor switched to "enable" with no address chosen holds the byte
// 0xFF; like any byte that is not 2a+1 (even, or above 0x7F) it names no gear
// address: the sensor holds none in the tree, and A63 and the address its
// bits would give stay free.
TEST(ProgramServices, AQvSensorWhoseAddressByteIsNoShortAddressHoldsNoGearAddress)
{
    recorded_ui ui;
    install_program_services(ui.make());
    auto network = std::make_shared<CDALINetwork>();
    auto qv = std::make_shared<DALIQV_DeviceSettings>();
    qv->short_address_given = 1;
    device_ptr sensor = network->get_or_add_sub_device(5, 1, 4);
    sensor->short_address = 1;
    sensor->settings = qv;
    // None of these bytes has the form 2a + 1 up to 0x7F. Shifted right by one and cut to six bits
    // they would give 63, 0, 10, 63, 0 and 62, so a decoder that skipped the check would find the
    // sensor at these addresses.
    for (const uint32_t b : {0xFFu, 0x00u, 0x14u, 0x7Eu, 0x81u, 0xFDu}) {
        SCOPED_TRACE(b);
        qv->short_address = b;
        for (int a : {0, 10, 63, static_cast<int>((b >> 1) & 0x3F)})
            EXPECT_EQ(network->find_child_by_gear_address(a), nullptr) << "A" << a;
        EXPECT_EQ(network->get_next_free_short_address(0, 62), 62);
        EXPECT_EQ(network->get_next_free_short_address(0, 63), 63);
    }
    // The counter-check with proper bytes: 0, 10 and 63 are stored as 0x01, 0x15 and 0x7F, and
    // each leads to the sensor.
    for (const int a : {0, 10, 63}) {
        qv->short_address = static_cast<uint32_t>(2 * a + 1);
        EXPECT_EQ(network->find_child_by_gear_address(a), sensor) << "A" << a;
    }
}

TEST(ProgramServices, StepNamesAndSectionCaptionsComeFromTheStringTable)
{
    recorded_ui ui;
    install_program_services(ui.make());
    string_table_services strings;
    // Returning no value for an unknown id is what makes the caller fall back to its built-in
    // text; an empty string would count as an answer.
    strings.program_module = [](int id) -> std::optional<std::wstring> {
        if (id == 1227) return L"Gruppen (Tabelle)";
        if (id == 1500) return L"Lese Gerät";
        return std::nullopt;
    };
    install_string_tables(strings);
    BaseDALI2ControlDeviceSettings control;
    // Captions and action names are fetched while the table is installed and kept in the results,
    // so they can still be compared after the table has been taken away.
    const auto sections = control.get_parameter_sections();
    const io_action named(1500, [] { return io_results_t(1); });
    // The table is removed before the first ASSERT, so a failing check can't leave the test's
    // texts behind for later tests.
    install_string_tables({});
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(sections[0].caption, L"Gruppen (Tabelle)");
    EXPECT_EQ(sections[1].caption, L"Operating Mode") << "an id the table lacks keeps the built-in text";
    EXPECT_EQ(named.name, "Lese Gerät");
}

TEST(ProgramServices, TheWriteMarksAreTheDevicesOwn)
{
    recorded_ui ui;
    install_program_services(ui.make());
    CDALIDevice device(376, 3, device_class::dali2_control_device);
    const page_framework_services& pages = page_services();
    // Both functions must be present before they are called below; one without the other would
    // leave a write mark that could be set but not cleared.
    ASSERT_TRUE(pages.full_write_pending && pages.clear_full_write_pending);
    EXPECT_FALSE(pages.full_write_pending(device));
    // The mark is set on the device directly and read through the page service, then cleared
    // through the service and read on the device, which proves that both look at the same field.
    device.full_write_pending = true;
    EXPECT_TRUE(pages.full_write_pending(device));
    pages.clear_full_write_pending(device);
    EXPECT_FALSE(device.full_write_pending);

    ASSERT_TRUE(tp2_imported_settings_service());
    EXPECT_FALSE(tp2_imported_settings_service()(device));
    device.imported_settings = true;
    EXPECT_TRUE(tp2_imported_settings_service()(device));

    ASSERT_TRUE(persistence_hooks().convert_settings);
    // A service that has been filled must also vanish from the list of open ones, since that list
    // is kept apart from the hooks and could still name it.
    for (const unfilled_service& s : unfilled_services()) {
        EXPECT_NE(std::string_view(s.service), "full_write_pending, clear_full_write_pending");
        EXPECT_NE(std::string_view(s.service), "convert_settings");
    }
}

// The services whose owners are built are filled at start-up and no longer
// listed as open: offline QV sensors get their factory values, the QVW
// sensor's reset value is read and written, the gateway page learns of newer
// firmware.
TEST(ProgramServices, OfflineDefaultsResetValuesAndFirmwareNoticeAreFilled)
{
    recorded_ui ui;
    install_program_services(ui.make());
    auto network = std::make_shared<CDALINetwork>();
    device_ptr sensor = make_offline_korrel_sensor(network, 3, static_cast<uint32_t>(catalogue_article::K(1)), "", 0);
    ASSERT_TRUE(sensor);
    auto* qv = dynamic_cast<DALIQV_DeviceSettings*>(sensor->settings.get());
    ASSERT_NE(qv, nullptr);
    EXPECT_EQ(qv->mode_byte, 1);
    EXPECT_TRUE(qv->has_table(8));
    EXPECT_EQ(sensor->features, 11);
    // A BT5 receiver made without its twin starts with pairing number 65280 and group 0.
    auto receiver = std::make_shared<CDALIDevice>(429, 4, device_class::dali2_control_device);
    receiver->settings = std::make_shared<ZephalBT5_Grp_Rcv_DeviceSettings>();
    ASSERT_TRUE(offline_settings_hooks().apply_offline_defaults);
    offline_settings_hooks().apply_offline_defaults(*receiver);
    const auto& bt5 = static_cast<const BaseDALI2ControlDeviceSettings&>(*receiver->settings);
    ASSERT_TRUE(bt5.has_memory_bank(3));
    // Pairing number 65280 is 0xFF00, stored with the high byte first in bytes 3 and 4 of memory
    // bank 3; byte 5 follows directly after it.
    EXPECT_EQ(bt5.find_bank(3).get_u16_be(3), 0xFF00);
    EXPECT_EQ(bt5.find_bank(3)[5], 0x81);

    EXPECT_TRUE(adapter_services().get_qvw_reset_value && adapter_services().set_qvw_reset_value);
    EXPECT_TRUE(reset_behavior_panel_hooks().run_dialog) << "the reset panel opens the reset-behaviour dialog";
    for (const unfilled_service& s : unfilled_services())
        EXPECT_EQ(std::string_view(s.service).find("newest_firmware"), std::string_view::npos) << s.service;
    // The property bar hosts the page for devices without details.
    EXPECT_TRUE(no_details_page_hooks().make_page);
    for (const unfilled_service& s : unfilled_services())
        EXPECT_EQ(std::string_view(s.service).find("page kind 0"), std::string_view::npos) << s.service;
}

// The VYR controller opens its own page; the pages of one device kind each
// (QMTouch, KOLM, SD sequencer, rotary switch) have their kinds named by the
// product data, and the start-up list no longer names their hooks.
TEST(ProgramServices, TheDaylightControllerHasItsPage)
{
    recorded_ui ui;
    install_program_services(ui.make());
    auto network = std::make_shared<CDALINetwork>();
    device_ptr controller = network->get_or_add_sub_device(13, 3, 5);
    controller->type = 13;
    controller->device_class = 5;
    controller->settings = std::make_shared<DALIDaylight_DeviceSettings>();
    EXPECT_TRUE(has_device_page(*controller));
    // Entries are compared by their beginning, so a hook is found whatever text follows its name
    // in the list.
    for (const unfilled_service& s : unfilled_services())
        for (std::string_view hook : {"qmtouch_page_hooks()", "special_page_type_hooks()", "rotary_switch_page_devices()"})
            EXPECT_FALSE(std::string_view(s.service).starts_with(hook)) << s.service;
}

TEST(ProgramServices, EveryAdapterFamilyWhoseSettingsClassExistsIsRegistered)
{
    recorded_ui ui;
    install_program_services(ui.make());

    // A family the adapters name and the factory can make must be matched
    // by them; the start-up list names exactly the others.
    std::vector<std::string> open;
    // Builds the expected list in the order of adapter_family_class_names(). The comparison after
    // the loop therefore checks the order of the program's own list as well as its content.
    for (std::string_view name : adapter_family_class_names()) {
        SCOPED_TRACE(std::string(name));
        // A name the factory can't make is allowed to lack a family. The opposite case is the
        // error looked for: settings that can be created but that no adapter would recognise.
        if (settings_classes().has(std::string(name)))
            EXPECT_TRUE(settings_families().has(name)) << "a settings class with no adapter family";
        if (!settings_families().has(name)) open.emplace_back(name);
    }
    EXPECT_EQ(unregistered_adapter_families(), open);
    std::string row;
    unfilled_services();  // a second look names the same families
    // All unregistered families share one row of the list, so the names are searched inside that
    // row's text instead of as entries of their own.
    for (const unfilled_service& s : unfilled_services())
        if (std::string_view(s.table) == "adapters" && std::string_view(s.service).starts_with("families of ")) row = s.service;
    // With every family registered the list has no such row.
    EXPECT_EQ(row.empty(), open.empty());
    for (const std::string& name : open) EXPECT_NE(row.find(name), std::string::npos) << name;
    for (std::string_view name : {"Doviza_C31_controller_DeviceSettings", "DALI2_PSRTC_DeviceSettings",
                                  "DALI2_RTCSeq_DeviceSettings", "DALIQV_Air_DeviceSettings"})
        EXPECT_EQ(row.find(std::string(name)), std::string::npos) << name << " has its family";

    // The families the libraries registered classify as the adapters expect.
    doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings c31;
    DALI2_PSRTC_DeviceSettings clock;
    EXPECT_EQ(classify_device_settings(&c31), settings_class::doviza_c31);
    EXPECT_EQ(classify_device_settings(&clock), settings_class::dali2_control_device);
    EXPECT_TRUE(settings_is_of(&clock, "DALI2_PSRTC_DeviceSettings"));
    EXPECT_FALSE(settings_is_of(&c31, "DALI2_PSRTC_DeviceSettings"));
}

TEST(ProgramServices, DevicePagesAndOfflineTwinsUseTheCatalogueFamilies)
{
    recorded_ui ui;
    install_program_services(ui.make());

    // The page of a device reads and writes through the family I/O the
    // catalogue's table names for its type.
    const auto& device_io = page_services().device_io;
    ASSERT_TRUE(device_io);
    // Makes a device for one question and drops it on return, so the callers look only at the
    // class of the returned I/O object and do not use it any further.
    auto io_of = [&](int type, int cls, std::shared_ptr<BaseDeviceSettings> settings = nullptr) {
        auto device = std::make_shared<CDALIDevice>(type, uint8_t{3}, cls);
        device->settings = std::move(settings);
        return device_io(*device);
    };
    using dimmer_io = DALI2LedDimmersIO;
    EXPECT_NE(dynamic_cast<dimmer_io*>(io_of(359, device_class::control_gear).get()), nullptr);
    EXPECT_NE(dynamic_cast<dimmer_io*>(io_of(471, device_class::control_gear).get()), nullptr);
    EXPECT_NE(dynamic_cast<DALI2_EM_Guard_IO*>(io_of(472, device_class::dali2_control_device).get()), nullptr);
    EXPECT_NE(dynamic_cast<DALI_Softstart_IO*>(io_of(414, device_class::dali2_control_device).get()), nullptr);
    EXPECT_NE(dynamic_cast<DALI2_PSRTC_IO*>(io_of(461, device_class::dali2_control_device).get()), nullptr);
    EXPECT_NE(dynamic_cast<DALI2_RTCSeq_IO*>(io_of(474, device_class::dali2_control_device).get()), nullptr);
    EXPECT_NE(dynamic_cast<control_cell_family_io*>(io_of(476, device_class::dali2_control_device).get()), nullptr);
    EXPECT_NE(dynamic_cast<DALIPS_ZRVLGIO*>(io_of(355, device_class::dali2_control_device).get()), nullptr);
    // A control device whose family has no I/O class yet: the generic one.
    EXPECT_NE(dynamic_cast<GenericDALI2_ControlDeviceIO*>(io_of(383, device_class::dali2_control_device).get()), nullptr);
    // A DALI-2 gear the table does not list keeps the I/O its settings give;
    // without settings it has none.
    const auto unlisted = io_of(250, device_class::control_gear, std::make_shared<BaseDALI2Gear_DeviceSettings>());
    // Three things are shown for type 250: settings give it an I/O, this I/O is not the dimmer
    // family's, and without settings the result is null, which a caller has to expect.
    ASSERT_NE(unlisted, nullptr);
    EXPECT_EQ(dynamic_cast<dimmer_io*>(unlisted.get()), nullptr);
    EXPECT_EQ(io_of(250, device_class::control_gear), nullptr);

    // Simulated devices ask the catalogue's feature table by type and version.
    const auto& supported = simulation_hooks().is_feature_supported_by_version;
    ASSERT_TRUE(supported);
    // The first row of a feature and type decides; those for any article
    // and suffix must answer at their lowest version.
    unsigned asked = 0;
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const feature_row& row : feature_rows()) {
        // The pair is noted before the filters below. If a type's first row is tied to an article,
        // a later general row is skipped too, because it is not the one that decides.
        if (!seen.insert({row.feature, row.type}).second) continue;
        if (row.article != -1 || row.pattern || row.lowest == 0) continue;
        EXPECT_TRUE(supported(row.type, row.lowest, row.feature, ~uint64_t{0})) << row.type << " " << row.feature;
        ++asked;
    }
    EXPECT_GT(asked, 0u);
    EXPECT_FALSE(supported(-5, 0x050000, 11, ~uint64_t{0}));

    // The settings classes ask the same table, for devices and for the
    // identity an exported settings file gives.
    device_identity exported;
    exported.type = 485;
    exported.valid = true;
    exported.firmware_build = 0x05001E;  // 5.0.30, the last with feature 150
    EXPECT_TRUE(settings_identity_supports_feature(exported, 150));
    exported.firmware_build = 0x05001F;
    EXPECT_FALSE(settings_identity_supports_feature(exported, 150));
    CDALIDevice gear(485, 0, device_class::control_gear);
    gear.firmware = 0x0500;
    gear.set_valid(device_valid::firmware);
    EXPECT_TRUE(settings_device_supports_feature(&gear, 150));

    // Offline devices added to the virtual network get the simulated family
    // of their builder as their twin on the bus.
    CDALIPresdanDoc doc;
    application_messages handler(doc, ui.make());
    handler.handle(thread_message(offline_start_message, 0, 2));
    ASSERT_EQ(doc.list.networks.size(), 1u);
    const auto& network = doc.list.networks[0];
    auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get());
    ASSERT_NE(bus, nullptr);
    struct twin_case {
        int category;
        // A function pointer is enough because the test functions capture nothing; each one asks
        // whether the device belongs to the expected simulated class.
        bool (*is_family)(SimDeviceInterface*);
    };
    const twin_case cases[] = {
        {28, [](SimDeviceInterface* d) { return dynamic_cast<SimDALI_RM8_NVT*>(d) != nullptr; }},
        {29, [](SimDeviceInterface* d) { return dynamic_cast<sim_dt8_to_dt6_device*>(d) != nullptr; }},
    };
    uint8_t address = 60;
    for (const twin_case& c : cases) {
        SCOPED_TRACE(c.category);
        offline_device_request request;
        request.category = c.category;
        request.address = address;
        // The number before the build shows that exactly one twin was added, and as it is added at
        // the end, back() is the new one.
        const size_t before = bus->devices.size();
        ASSERT_NE(offline_catalogue_hooks().build(*network, request), nullptr);
        ASSERT_EQ(bus->devices.size(), before + 1);
        EXPECT_TRUE(c.is_family(bus->devices.back().get()));
        // The twin answers at the node's address.
        bus->slow_mode = false;
        // For address 60 the shift gives 0x7800, and together with 0x0191 the frame is 0x7991: the
        // address byte 0x79 is 2 * 60 + 1. Address 61 gives 0x7B91.
        EXPECT_EQ(bus->send_bus_data(951, static_cast<uint32_t>((address << 9) | 0x0191), 0x400, 0, 0, 0), 255);
        ++address;
    }
}

}  // namespace
TEST_F(App, TheIotGatewayThroughTheCloudCarriesTheTokenItsPortWasOpenedWith)
{
    const fs::path fake_folder = platform::executable_folder() / "fake_ostrevan";
    set_library_folder(fake_folder.string());
    // The library is opened by the same path the binding will use. A second dlopen of a loaded
    // file returns the same library, so the state changed here is the one the binding's calls see.
    void* library = dlopen((fake_folder / CDALIdll::library_name).c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    // The library exports a function that returns its state. That state lives as long as the
    // library is loaded, so the next line puts it back to its defaults in case another test has
    // used it.
    auto* state = reinterpret_cast<fake_library_state* (*)()>(dlsym(library, "fake_state"))();
    *state = fake_library_state{};
    recorded_ui ui;
    install_program_services(ui.make());
    ASSERT_TRUE(ulvo_network_hooks().cloud_token);

    auto server = std::make_shared<Braxmoor>();
    // Both networks share one server and differ only in their class, so a different answer can't
    // come from the port and has to come from the kind of network.
    KIRT_Tavrish_Cloud_DALI_Network cloud(server);
    KIRT_Websocket_DALI_Network local(server);
    EXPECT_EQ(ulvo_network_hooks().cloud_token(cloud), "") << "no cloud port opened yet";
    state->token_result = 0;
    state->token = "tok-cloud";
    ASSERT_EQ(server->open_cloud("hall-1", 0), 21);
    EXPECT_EQ(ulvo_network_hooks().cloud_token(cloud), "tok-cloud");
    EXPECT_EQ(ulvo_network_hooks().cloud_token(local), "") << "a gateway on the local network gets no token";
    CDALINetwork plain(std::make_shared<DALISimBus>());
    EXPECT_EQ(ulvo_network_hooks().cloud_token(plain), "");
    // The port is closed through the library, so this has to happen before the library is let go.
    server->close_port();
    dlclose(library);
}

TEST_F(App, AReconnectedPortReopensItsInterfaceAndBringsItsNetworkBack)
{
    // The binding loads the stand-in library by its file name, as it loads the
    // real one; the stand-in reports a USB interface for plain opens. (The
    // bus server's virtual port does not open with the type flags 1 of a
    // reconnection.)
    const fs::path fake_folder = platform::executable_folder() / "fake_ostrevan";
    set_library_folder(fake_folder.string());
    void* library = dlopen((fake_folder / CDALIdll::library_name).c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto* state = reinterpret_cast<fake_library_state* (*)()>(dlsym(library, "fake_state"))();
    *state = fake_library_state{};
    state->open_type = 11;
    set_application_thread_id(platform::GetCurrentThreadId());

    CDALIPresdanDoc doc;
    recorded_ui ui;
    application_messages handler(doc, ui.make());
    int checks = 0;
    handler.firmware_check = [&checks] { ++checks; };
    auto server = std::make_shared<Braxmoor>();
    server->set_cached_identity(11, 1285, 5);
    auto network = std::make_shared<CDALINetwork>(server);
    // The state after a loss: the network is off line but still holds its interface, and the
    // interface is registered, so the message can lead from the port number back to both.
    network->set_offline(true);
    doc.add_network(network);
    DALIInterfacesRepository::instance().register_interface(server);

    // Another port's reconnection leaves this interface closed.
    handler.handle(thread_message(interface_port_message, interface_port_reconnected, 1286));
    EXPECT_EQ(state->opens, 0);
    EXPECT_TRUE(network->is_offline());
    // Taken after the message for the other port, so the later check counts only the repaint that
    // the successful reopening causes.
    const int repaints = ui.repaints;

    handler.handle(thread_message(interface_port_message, interface_port_reconnected, 1285));
    EXPECT_EQ(state->opens, 1);
    EXPECT_EQ(state->last_open_port, 1285u);
    EXPECT_GT(server->port_handle(), 0);
    EXPECT_FALSE(network->is_offline());
    EXPECT_EQ(ui.repaints, repaints + 1);
    EXPECT_EQ(checks, 1) << "the devices back on line have their firmware checked";

    // A port that does not open again leaves the network off line.
    server->close_port();
    // Puts the network back into the lost state and then makes the library answer with a negative
    // handle. The reopening must leave the network off line and start no further firmware check,
    // so the count stays at 1.
    network->set_offline(true);
    state->open_type = 0;
    state->next_handle = -4;
    handler.handle(thread_message(interface_port_message, interface_port_reconnected, 1285));
    EXPECT_LE(server->port_handle(), 0);
    EXPECT_TRUE(network->is_offline());
    EXPECT_EQ(checks, 1);

    // The repository outlives the test, so the server is taken out of it before the library behind
    // the server is released.
    DALIInterfacesRepository::instance().remove_interface(server);
    dlclose(library);
}

TEST_F(App, StartUpWorkRunsOffTheUserInterfaceThreadForOneOrEveryNetwork)
{
    CDALIPresdanDoc doc;
    recorded_ui ui;
    application_messages handler(doc, ui.make());
    for (int i = 0; i < 3; ++i) doc.add_network(std::make_shared<CDALINetwork>());
    std::mutex lock;
    std::condition_variable done;
    std::vector<uint32_t> worked;
    std::set<std::thread::id> threads;
    // Takes the place of the real work and only notes which network it got and on which thread.
    // The workers may run at the same time, hence the lock around both containers.
    handler.network_work = [&](std::shared_ptr<CDALINetwork> network) {
        std::lock_guard guard(lock);
        worked.push_back(network->id);
        threads.insert(std::this_thread::get_id());
        done.notify_all();
    };
    bool transfer = false;
    handler.firmware_transfer_running = [&] { return transfer; };
    auto wait_for = [&](std::size_t count) {
        std::unique_lock guard(lock);
        return done.wait_for(guard, std::chrono::seconds(5), [&] { return worked.size() >= count; });
    };

    struct step {
        uint32_t network_id;  // 0: every network
        bool transfer_running;
        std::size_t expected_total;
    };
    const uint32_t second = doc.list.networks[1]->id;
    // The totals add up over the steps: one network gives 1, all three give 1 + 3 = 4, and the
    // last two steps must leave it at 4.
    const step steps[] = {
        {second, false, 1},  // one network
        {0, false, 4},       // all three
        {0, true, 4},        // nothing while a firmware transfer runs
        {999999, false, 4},  // no such network
    };
    for (const step& s : steps) {
        transfer = s.transfer_running;
        // The message counts as handled even when no work follows, as with a running transfer or
        // an unknown network.
        EXPECT_TRUE(handler.handle(thread_message(interface_port_message, network_start_up_work, s.network_id)));
        ASSERT_TRUE(wait_for(s.expected_total));
        // In the steps that expect nothing new, the wait above is fulfilled at once. The short
        // pause gives work that should not have started the time to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard guard(lock);
        EXPECT_EQ(worked.size(), s.expected_total);
    }
    std::lock_guard guard(lock);
    EXPECT_EQ(worked.front(), second);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    // Leaving out the first entry, the other three must be three different networks. The second
    // network therefore appears again, because a request for all does not skip what was done
    // before.
    EXPECT_EQ(std::set<uint32_t>(worked.begin() + 1, worked.end()).size(), 3u);
}

// A display network's start-up read runs on the worker into a copy; the
// document's network changes only when the copy is taken over on the
// user-interface thread, so the tree never meets half-changed lines.
TEST_F(App, TheStartUpReadOfADisplayNetworkIsTakenOverOnTheUserInterfaceThread)
{
    CDALIPresdanDoc doc;
    recorded_ui ui;
    application_messages handler(doc, ui.make());
    auto display = std::make_shared<KIRT_Websocket_DALI_Network>();
    display->name = L"Anzeige";
    display->first_text = "alt";
    display->settings = std::make_shared<DALIBusSettings>();
    display->get_lines().push_back(std::make_shared<KIRT_Websocket_Line>(0));
    display->get_lines().back()->set_parent(display);
    // Remembers the line object itself, so it can be shown later that the document still holds the
    // same line while the worker is reading.
    const auto first_line = display->get_lines().front();
    doc.add_network(display);
    doc.add_network(std::make_shared<CDALINetwork>());

    std::mutex lock;
    std::condition_variable done;
    std::vector<std::function<void()>> queue;
    std::set<std::thread::id> read_on;
    int reads = 0, finished = 0;
    std::vector<uint32_t> applied;
    bool answer = true;
    network_work_parts parts;
    // Stands for the user-interface thread's message queue. The work uses it twice for a network
    // that answers: once to have the copy made and once to have the result taken over.
    parts.post_to_ui = [&](std::function<void()> fn) {
        std::lock_guard guard(lock);
        queue.push_back(std::move(fn));
        done.notify_all();
    };
    // Plays the gateway's answer on the worker thread. It changes texts and adds two lines to the
    // copy, so the copy ends with three lines while the document's network still has one.
    parts.refresh = [&](KIRT_Websocket_DALI_Network& copy) {
        std::lock_guard guard(lock);
        ++reads;
        read_on.insert(std::this_thread::get_id());
        EXPECT_NE(&copy, display.get());
        EXPECT_NE(copy.settings.get(), display->settings.get()) << "the worker would change the pages' settings";
        copy.first_text = "neu";
        copy.url = "ws://127.0.0.1:8080";
        copy.line_record[0] = 3;
        for (int i = 1; i < 3; ++i) copy.get_lines().push_back(std::make_shared<KIRT_Websocket_Line>(i));
        return answer;
    };
    parts.applied = [&](const std::shared_ptr<CDALINetwork>& n) { applied.push_back(n->id); };
    // Wraps the real work to count when a worker is done. The parts are moved into it, so all
    // their functions have to be set before this statement.
    handler.network_work = [&, work = make_network_work(std::move(parts))](std::shared_ptr<CDALINetwork> n) {
        work(std::move(n));
        std::lock_guard guard(lock);
        ++finished;
        done.notify_all();
    };
    const auto wait_until_finished = [&](int count) {
        std::unique_lock guard(lock);
        return done.wait_for(guard, std::chrono::seconds(5), [&] { return finished >= count; });
    };

    // The user-interface thread: runs what the workers post, one at a time.
    const auto run_posted = [&] {
        std::function<void()> next;
        {
            std::unique_lock guard(lock);
            if (!done.wait_for(guard, std::chrono::seconds(5), [&] { return !queue.empty(); })) return false;
            next = std::move(queue.front());
            queue.erase(queue.begin());
        }
        next();
        return true;
    };

    EXPECT_TRUE(handler.handle(thread_message(interface_port_message, network_start_up_work, 0)));
    ASSERT_TRUE(run_posted()) << "the copy is asked for on the user-interface thread";
    // Both networks get a worker, so two have to finish, although only the display network posts
    // and reads.
    ASSERT_TRUE(wait_until_finished(2));
    // Read on a worker; the document's network is as it was until the post runs.
    EXPECT_EQ(read_on.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(reads, 1) << "only the display network has start-up work";
    EXPECT_EQ(display->first_text, "alt");
    ASSERT_EQ(display->get_lines().size(), 1u);
    EXPECT_EQ(display->get_lines().front(), first_line);
    EXPECT_TRUE(applied.empty());
    // The result is waiting in the queue but has not been applied. From here the queue is read
    // without the lock, as both workers have finished.
    ASSERT_EQ(queue.size(), 1u);

    const uint32_t id = display->id;
    std::function<void()> run = std::move(queue.front());
    queue.clear();
    run();
    EXPECT_EQ(applied, std::vector<uint32_t>{id});
    EXPECT_EQ(display->id, id);
    EXPECT_EQ(display->name, L"Anzeige");
    EXPECT_EQ(display->first_text, "neu");
    EXPECT_EQ(display->url, "ws://127.0.0.1:8080");
    ASSERT_EQ(display->get_lines().size(), 3u);
    // The lines came from the copy, so each has to be given the document's network as its parent;
    // a line still pointing to the copy would lose its parent when the copy goes.
    for (const auto& line : display->get_lines()) EXPECT_EQ(line->get_parent(), display);

    // A gateway that does not answer changes nothing and posts nothing more.
    answer = false;
    // The copy is altered this time too, but the read reports failure, so it is thrown away: the
    // document keeps its three lines and does not get the two the copy gained.
    EXPECT_TRUE(handler.handle(thread_message(interface_port_message, network_start_up_work, id)));
    ASSERT_TRUE(run_posted());
    ASSERT_TRUE(wait_until_finished(3));
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(display->get_lines().size(), 3u);
}

TEST_F(App, FirmwareIsCheckedWhenTheBusComesBackAndAfterALoadedStartFile)
{
    CDALIPresdanDoc doc;
    recorded_ui ui;
    application_messages handler(doc, ui.make());
    int checks = 0;
    handler.firmware_check = [&checks] { ++checks; };
    struct bus_case {
        int32_t code;
        int checks;
    };
    // "Bus Voltage OK" checks; other bus states only repaint.
    for (const bus_case& c : {bus_case{-6, 1}, bus_case{-5, 0}, bus_case{250, 0}, bus_case{-20, 0}}) {
        // The count is reset for each code, so the expected number is that of one message and does
        // not depend on the order of the cases.
        checks = 0;
        const int repaints = ui.repaints;
        handler.handle(thread_message(bus_state_message, c.code, 0));
        EXPECT_EQ(checks, c.checks) << "bus state " << c.code;
        EXPECT_EQ(ui.repaints, repaints + 1) << "bus state " << c.code;
    }
    checks = 0;
    handler.handle(thread_message(firmware_check_message, 0, 0));
    EXPECT_EQ(checks, 1);

    // A start file that cannot be loaded gives a fresh document, no check;
    // the recovery file the document wrote is loaded and checked.
    checks = 0;
    handler.handle(thread_message(start_file_message, 0, 1));
    // At this point no recovery file has been written, so the first attempt ends in a fresh
    // document, which has no devices worth checking.
    ASSERT_EQ(ui.posted.size(), 1u);
    ui.posted[0]();
    EXPECT_EQ(checks, 0);
    // The services are installed before the file is written and loaded.
    install_program_services(ui.make());
    install_document_services(doc);
    const fs::path path = doc.backup_file_path(true);
    fs::create_directories(path.parent_path());
    save_network_file(path, {std::make_shared<CDALINetwork>(std::make_shared<DALISimBus>())});
    handler.handle(thread_message(start_file_message, 0, 1));
    ASSERT_EQ(ui.posted.size(), 2u);
    // The recorder keeps the steps already run, so the second start file's step has index 1.
    ui.posted[1]();
    EXPECT_EQ(doc.list.networks.size(), 1u);
    EXPECT_EQ(checks, 1);
    set_io_document_networks(nullptr);
}

TEST_F(App, TheSelectedNetworkLeavesWithItsInterfaceAndLocalisationEnds)
{
    CDALIPresdanDoc doc;
    recorded_ui recorded;
    app_ui ui = recorded.make();
    std::shared_ptr<CDALINetwork> selected;
    std::vector<bool> start_options;
    int localisation_ends = 0;
    // The function reads the variable at each call, so the steps below change the selection
    // without building a new handler.
    ui.selected_network = [&] { return selected; };
    ui.show_offline_start_options = [&](bool show) { start_options.push_back(show); };
    ui.end_localisation = [&] { ++localisation_ends; };
    application_messages handler(doc, ui);

    auto server = std::make_shared<Braxmoor>();
    server->set_cached_identity(11, 1290, 7);
    auto on_server = std::make_shared<CDALINetwork>(server);
    auto on_virtual_bus = std::make_shared<CDALINetwork>(std::make_shared<DALISimBus>());
    doc.add_network(on_server);
    doc.add_network(on_virtual_bus);
    // The interface has to be registered first; only then does its absence at the end show that
    // removing the network took it out of the repository.
    ASSERT_TRUE(DALIInterfacesRepository::instance().register_interface(server));

    struct step {
        std::shared_ptr<CDALINetwork> selected;
        std::size_t networks_left;
        std::vector<bool> start_options;
    };
    // The history of start options grows over the steps: no entry, then false after the first
    // removal, then true after the second, when the document is empty.
    const step steps[] = {
        {nullptr, 2, {}},                        // nothing selected: nothing happens
        {on_server, 1, {false}},                 // its interface goes too, so no refresh brings it back
        {on_virtual_bus, 0, {false, true}},      // the last one: the start options come up
    };
    for (const step& s : steps) {
        selected = s.selected;
        EXPECT_TRUE(handler.handle(thread_message(network_tree_message, 0, 0)));
        EXPECT_EQ(doc.list.networks.size(), s.networks_left);
        EXPECT_EQ(start_options, s.start_options);
    }
    EXPECT_EQ(DALIInterfacesRepository::instance().getInterface(1290), nullptr);

    EXPECT_TRUE(handler.handle(thread_message(localisation_end_message, 0, 0)));
    EXPECT_EQ(localisation_ends, 1);
}

namespace {

// The catalogue's answers the program installs for the tree's delivery-state
// command, the macro summaries and the DALI-2 product table.
TEST(ProgramServices, TheCatalogueAnswersDeliveryStateMacroTextsAndProducts)
{
    recorded_ui ui;
    install_program_services(ui.make());

    const auto& can = tree_command_hooks().can_restore_delivery_state;
    ASSERT_TRUE(can);
    ASSERT_TRUE(tree_command_hooks().restore_delivery_state);
    auto zr = std::make_shared<CDALIDevice>(411, uint8_t{3}, device_class::dali2_control_device);
    zr->settings = settings_classes().make("DALIZR_NFCDeviceSettings");
    ASSERT_TRUE(zr->settings);
    zr->article_number = catalogue_article::zr_nfc;
    zr->article_suffix = "-NFC";
    // The valid marks say that number and suffix are known. The later change of the suffix alone,
    // with the same article number, is enough to make the command unavailable.
    zr->set_valid(device_valid::article_number | device_valid::article_suffix);
    EXPECT_TRUE(can(*zr));
    zr->set_offline(true);
    EXPECT_TRUE(tree_command_hooks().restore_delivery_state(*zr));
    zr->article_suffix = "-2-int";
    EXPECT_FALSE(can(*zr)) << "another model of the family";
    CDALIDevice unowned(411, 3, device_class::dali2_control_device);
    EXPECT_FALSE(can(unowned)) << "a device the document does not hold";

    std::wstring summary;
    ASSERT_TRUE(get_macro_summary_text(summary, 27, {0x37}, 0));
    EXPECT_EQ(summary, L"Save Light Level, Colour to Scene 7");

    ASSERT_TRUE(dali2_product_hooks().find_dali2_product);
    CDALIDevice dimmer(359, 3, device_class::control_gear);
    dimmer.gtin = static_cast<int64_t>(catalogue_gtin_n(3));
    dimmer.version_number = 8;
    dimmer.set_valid(device_valid::gtin | device_valid::version_number);
    // The lookup gives null for an unknown product, so it is asserted before the picture is read
    // through it.
    ASSERT_TRUE(find_dali2_product_of(dimmer));
    EXPECT_EQ(find_dali2_product_of(dimmer)->picture, 0x20010);
}

}  // namespace

// The articles of the display-gateway editions with Node-RED and with the web
// interface on port 8080 are build settings: the link panel knows an edition
// only when the installation named its article.
TEST_F(App, TheGatewayEditionsArticlesComeFromTheBuildSettings)
{
    {
        // The first installation runs before the entries are written and its recorder ends with
        // the block. It shows that both articles are optional and stay empty without an entry.
        recorded_ui ui;
        install_program_services(ui.make());
        EXPECT_FALSE(gateway_link_settings().node_red_gateway_article) << "no article is compiled in";
        EXPECT_FALSE(gateway_link_settings().web_port_8080_gateway_article) << "no article is compiled in";
    }
    // Articles an installation could name, one as a number, one as text.
    const uint32_t node_red = 90001;
    // The text is hexadecimal for 90002, one more than the other article, so the two values can't
    // be mistaken for each other in the checks.
    const std::string port_8080 = "0x15F92";
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, "Software\\Tavrish\\Braxmoor\\Build", 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    platform::RegSetValueExA(key, "NodeRedGatewayArticle", 0, platform::REG_DWORD,
                             reinterpret_cast<const uint8_t*>(&node_red), 4);
    // A text value is stored with its closing zero, hence the size plus one; the number above is
    // stored as its four bytes.
    platform::RegSetValueExA(key, "WebPort8080GatewayArticle", 0, platform::REG_SZ,
                             reinterpret_cast<const uint8_t*>(port_8080.c_str()),
                             static_cast<platform::DWORD>(port_8080.size() + 1));
    platform::RegCloseKey(key);
    recorded_ui ui;
    // The articles are read during installation, so the services have to be installed again for
    // the new entries to take effect.
    install_program_services(ui.make());
    EXPECT_EQ(gateway_link_settings().node_red_gateway_article, std::optional<uint32_t>(90001));
    EXPECT_EQ(gateway_link_settings().web_port_8080_gateway_article, std::optional<uint32_t>(90002));
}

// The rotary dimmer's identification number is a build setting: with it the
// rotary control devices get their variant, without it none.
TEST_F(App, TheRotaryDimmersVariantFollowsItsIdentificationNumberFromTheBuildSettings)
{
    // One device serves the whole test. Only the build setting and, for a moment, its article
    // number change, so a different variant can't come from anything else.
    CDALIDevice dimmer;
    dimmer.type = 384;
    dimmer.article_number = 0x1234567;
    dimmer.article_suffix = "DR-RGBW-ZERA";
    dimmer.set_valid(device_valid::article_number | device_valid::article_suffix);
    {
        recorded_ui ui;
        install_program_services(ui.make());
        EXPECT_EQ(rotary_panel_hooks().variant(dimmer), 0) << "no number is compiled in";
    }
    // The same number in both forms an entry may have. The four bytes stand with the lowest first:
    // 67 45 23 01 is 0x01234567 on a little-endian machine. The second pass replaces the entry
    // written by the first.
    for (const auto& [type, value] : {std::pair<platform::DWORD, std::string>{platform::REG_SZ, "0x1234567"},
                                      std::pair<platform::DWORD, std::string>{platform::REG_DWORD, "\x67\x45\x23\x01"}}) {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, "Software\\Tavrish\\Braxmoor\\Build", 0, nullptr,
                                            0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  platform::ERROR_SUCCESS);
        platform::RegSetValueExA(key, "RotaryDimmerIdentification", 0, type,
                                 reinterpret_cast<const uint8_t*>(value.c_str()),
                                 static_cast<platform::DWORD>(type == platform::REG_SZ ? value.size() + 1 : 4));
        platform::RegCloseKey(key);
        recorded_ui ui;
        install_program_services(ui.make());
        EXPECT_EQ(rotary_panel_hooks().variant(dimmer), 4 | 0x200) << "type " << type;
        // The hook compares at each call, so another article number takes effect without a new
        // installation.
        dimmer.article_number = 0x1234568;
        EXPECT_EQ(rotary_panel_hooks().variant(dimmer), 0) << "another product";
        // Put back for the second pass, which expects the matching number again.
        dimmer.article_number = 0x1234567;
    }
}
