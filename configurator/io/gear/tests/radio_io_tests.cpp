// The DALI-2 radio gear against its simulated twin: a read fills the
// settings (never the network key), writes send every known value, a failed cell leaves the bank locked, the station write's rules,
// and the network key in no log line, no network file and no export.

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/radio_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/sending/device_send.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "platform/archive/archive.h"
#include "platform/logging/logger.h"

namespace {

// The address byte is (4 << 1) | 1 = 0x09, as in the 09xx frames below.
constexpr uint8_t sa = 4;  // address byte 09
using settings_t = DALI2_Radio_DeviceSettings;
constexpr std::string_view network_name = "Greenhouse";
constexpr std::string_view network_key = "s3cr3t-Key!";

// Writes the text and a closing 0, so the bank needs text.size() + 1 cells from first on. A longer
// text that stood there before keeps its tail behind the 0.
void put_text(base_memory_bank& bank, unsigned first, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) bank[first + i] = static_cast<uint8_t>(text[i]);
    bank[first + text.size()] = 0;
}

// Stops at a 0, at a cell without a value or at the end of the bank. An unread text and an empty
// one both give "", so tests that must tell them apart look at the cells themselves.
std::string text_at(const base_memory_bank& bank, unsigned first)
{
    std::string out;
    // The range check comes first, so the index never reaches past the last cell.
    for (unsigned c = first; c < memory_bank_cells && bank[c].has_value() && bank[c].value() != 0; ++c)
        out.push_back(static_cast<char>(bank[c].value()));
    return out;
}

struct radio_bench {
    radio_bench()
    {
        auto owned = std::make_unique<sim_dali2_radio>();
        // The pointer is taken before the twin moves into the bench, which owns it from then on;
        // sim is valid as long as the bench is.
        sim = owned.get();
        sim->set_short_address(sa);
        put_text(sim->get_bank(4), 7, network_name);
        // The key is put on the twin, not into the settings: a read that fetched it would show up
        // as values in cells 40 and up.
        put_text(sim->get_bank(4), 40, network_key);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{});
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    // Has to run before a write test: it gives working() the values the gear holds and empties the
    // frame log of the read's own traffic.
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    // The frames of a write that changes nothing: the framework's own.
    texts unchanged_write()
    {
        // A write sends the known values even when nothing was edited, so the result also holds
        // the levels, the bank cells and the scenes. It needs a preceding read_and_edit.
        EXPECT_EQ(io.run_io_actions(io_write, *bench->device), io_success);
        texts out = bench->sent();
        bench->clear();
        return out;
    }
    sim_dali2_radio* sim;
    std::unique_ptr<gear_test_bench> bench;
    dali2_radio_io io;
};

// The sequence selects bank 2 in DTR1 and location 2 in DTR0, enables writing with the doubled
// 0981 and puts 55 into the lock byte.
const texts unlock_2{"D16 C302", "D16 A302", "D16x2 0981", "D16 C755"};
// The radio enables writing again before it puts FF into the lock byte.
const texts relock{"D16 A302", "D16x2 0981", "D16 C7FF"};

TEST(RadioGear, AReadFillsTheBanksButNeverTheNetworkKey)
{
    radio_bench b;
    // These values differ from what the settings start with, so finding them in held() shows that
    // they came over the bus.
    b.sim->get_bank(2)[6] = 0x21;
    b.sim->get_bank(5)[7] = 0x44;
    b.sim->get_bank(21)[3] = 2;
    // New settings of the radio's own class are enough for needs_read to say no, even though no
    // cell has been read.
    EXPECT_FALSE(b.io.needs_read(*b.bench->device));
    b.read_and_edit();
    const settings_t& s = b.held();
    EXPECT_EQ(s.get_memory_bank(2)[6], optional_byte(0x21));
    EXPECT_EQ(s.get_memory_bank(2)[9], optional_byte(15));
    EXPECT_EQ(s.get_memory_bank(5)[7], optional_byte(0x44));
    EXPECT_EQ(s.get_memory_bank(5)[12], optional_byte(128));
    EXPECT_EQ(text_at(s.get_memory_bank(4), 7), network_name);
    // The key field is cells 40 to 72. They must have no value at all; a 0 would mean that they
    // had been read.
    for (unsigned c = 40; c <= 72; ++c) EXPECT_FALSE(s.get_memory_bank(4)[c].has_value()) << c;
    EXPECT_EQ(text_at(s.get_memory_bank(6), 4), "http://radio.invalid/stream1");
    EXPECT_EQ(s.get_memory_bank(6)[3], optional_byte(1));
    EXPECT_EQ(text_at(s.get_memory_bank(11), 4), "/spiffs/bell3.mp3");
    EXPECT_EQ(s.get_memory_bank(20)[3], optional_byte(0));
    EXPECT_EQ(s.get_memory_bank(21)[3], optional_byte(2)) << "scene 15's station is bank 21";
    // The station of scene n is in bank 6 + n, so scene 15 ends the range at 6 + 15 = 21.
    EXPECT_FALSE(s.has_bank(22)) << "sixteen stations, banks 6 to 21";
}

// The frames of a radio write: the framework's steps, the levels, the
// application cells 3, 6 and 8, the ten equaliser cells (cell 5 at eq5,
// the others as the twin starts), the scenes (scene 2 at scene2, no other).
texts radio_write(uint8_t app6, uint8_t app8, uint8_t eq5, std::optional<uint8_t> scene2)
{
    standard_gear_write levels;
    // 255 is the level of a gear that is not in the scene, and is sent like any other value.
    levels.scenes[2] = scene2.value_or(255);
    std::vector<uint8_t> equaliser(10, 0x80);
    // The vector starts at cell 3, so index 2 is cell 3 + 2 = 5.
    equaliser[2] = eq5;
    // The order matters for the comparison: four queries, the parameters, bank 2, bank 5, then the
    // scenes. Cells 3, 6 and 8 are not neighbours, so each one is a run with its own pointer
    // setting.
    return texts{"D16 0991", "D16 09A0", "D16 09C0", "D16 09C1"} + levels.parameters(0x09) +
           bank_write_frames(0x09, 2, {{3, {0x00}}, {6, {app6}}, {8, {app8}}}) +
           bank_write_frames(0x09, 5, {{3, equaliser}}) + levels.scene_frames(0x09);
}

TEST(RadioGear, WritesSendEveryKnownValueAndTheActivationOnlyForACellEightThatChanged)
{
    radio_bench b;
    b.read_and_edit();
    // Changed on the gear since the read: the unedited write brings it back.
    b.sim->get_bank(2)[6] = 0x33;
    b.sim->get_bank(5)[7] = 0x10;
    EXPECT_EQ(b.unchanged_write(), radio_write(0xFF, 0x00, 0x80, std::nullopt));
    EXPECT_EQ(b.sim->bank_byte(2, 6), 0xFF);
    EXPECT_EQ(b.sim->bank_byte(5, 7), 0x80);

    // edit changes the working settings, frames is the regular write, and activation is what must
    // follow it once.
    struct write_case {
        const char* what;
        void (*edit)(settings_t&);
        texts frames;
        texts activation;
    };
    // The cases build on each other, since they edit the same working settings: 0x11 from the
    // first is still expected in the other two, and 0x40 from the second in the last.
    const write_case cases[] = {
        {"application cell 6",
         [](settings_t& s) { s.get_memory_bank(2)[6] = 0x11; },
         radio_write(0x11, 0x00, 0x80, std::nullopt), {}},
        {"equaliser: all ten cells together",
         [](settings_t& s) { s.get_memory_bank(5)[5] = 0x40; },
         radio_write(0x11, 0x00, 0x40, std::nullopt), {}},
        {"cell 8 brings the activation after the scenes",
         [](settings_t& s) {
             s.get_memory_bank(2)[8] = 0x01;
             dali_scenes_adapter(&s).set_scene_level(2, 100);
         },
         radio_write(0x11, 0x01, 0x40, 100), unlock_2 + texts{"D16 A301", "D16x2 0981", "D16 C769"} + relock},
    };
    for (const write_case& c : cases) {
        c.edit(b.working());
        EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success) << c.what;
        EXPECT_EQ(b.bench->sent(), c.frames + c.activation) << c.what;
        b.bench->clear();
        // The second write finds cell 8 equal to what the gear already took, so the activation is
        // left out while all other frames go out again.
        EXPECT_EQ(b.unchanged_write(), c.frames) << c.what << ": the same write again, without an activation";
    }
    EXPECT_EQ(b.sim->bank_byte(2, 6), 0x11);
    EXPECT_EQ(b.sim->bank_byte(5, 5), 0x40);
    EXPECT_EQ(b.sim->bank_byte(2, 8), 0x01);
    EXPECT_EQ(b.sim->bank_byte(2, 2), 0xFF) << "locked again after the activation";
}

// The activation opens bank 2 (its lock byte answering 0x55), enables
// writing again for location 1 and gives it 0x69; the bank is locked again
// afterwards. A gear that does not answer the unlock gets no activation byte,
// is still locked and the activation reports failure.
TEST(RadioGear, TheActivationEnablesWritingAndNeedsTheUnlocksAnswer)
{
    radio_bench b;
    EXPECT_TRUE(dali2_radio_io::send_apply_code(*b.bench->device, std::chrono::milliseconds(0)));
    // Unlike the dimmer's mode change, writing is enabled anew before the code and again before
    // the relock.
    EXPECT_EQ(b.bench->sent(), unlock_2 + texts({"D16 A301", "D16x2 0981", "D16 C769"}) + relock);
    EXPECT_EQ(b.sim->bank_byte(2, 2), 0xFF) << "locked again";

    // Short address 9 has no peer on the bus, so nothing answers it; its address byte is 0x13.
    const device_ptr absent = b.bench->network->get_or_add_sub_device(1, 9, device_class::control_gear);
    absent->short_address = 9;
    b.bench->clear();
    EXPECT_FALSE(dali2_radio_io::send_apply_code(*absent, std::chrono::milliseconds(0)));
    const texts sent = b.bench->sent();
    // The check keeps the iterator ranges below inside the vector.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(texts(sent.begin(), sent.begin() + 3), (texts{"D16 C302", "D16 A302", "D16x2 1381"}));
    // The lock byte's answer decides: without it the code is held back, but the relock frames
    // still go out, in case the gear did open the bank and merely was not heard.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "D16 C769"), 0) << "no activation without an open bank";
    EXPECT_EQ(texts(sent.end() - 3, sent.end()), (texts{"D16 A302", "D16x2 1381", "D16 C7FF"})) << "relocked";
}

TEST(RadioGear, AFailedCellLeavesTheBankLockedAndAMissingCellSendsNothing)
{
    radio_bench b;
    b.read_and_edit();
    // Kept as a pattern for the end of the test, where a write has to break off after its first
    // frames.
    const texts base = b.unchanged_write();
    // A cell without a value on the twin stands for a location the gear does not have, so the
    // write of the equaliser run fails there.
    b.sim->get_bank(5).cells[9].reset();  // the gear no longer takes cell 9
    b.working().get_memory_bank(5)[4] = 0x30;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_EQ(b.sim->bank_byte(5, 2), 0xFF);
    // Cell 4 lies before the failing cell and was accepted, so held() moves to 0x30; cell 9 keeps
    // the 128 that was read.
    EXPECT_EQ(b.held().get_memory_bank(5)[4], optional_byte(0x30)) << "the cells the gear took";
    EXPECT_EQ(b.held().get_memory_bank(5)[9], optional_byte(128)) << "the cell it did not";

    // An application cell the settings do not know: no frame of the radio's
    // own, the levels before it still go out.
    b.bench->clear();
    b.working().get_memory_bank(2)[3].reset();
    b.working().get_memory_bank(2)[6] = 0x12;
    // The missing cell 3 blocks the changed cell 6 as well, and the result reports nothing done
    // although level frames were sent.
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_nothing_done);
    const texts sent = b.bench->sent();
    ASSERT_GE(sent.size(), 12u);
    // The twelve frames are the four queries and the eight parameter frames behind them; neither
    // bank cells nor scenes follow.
    EXPECT_EQ(sent, texts(base.begin(), base.begin() + 12));
}

TEST(RadioGear, StationWritesNeedAnEntryAndAnEndedText)
{
    radio_bench b;
    // Builds a bank image with the entry in cell 3 and the text from cell 4. Cells that are not
    // set stay without a value, which is how a missing entry or a missing end is expressed.
    const auto station = [](uint8_t bank, std::optional<uint8_t> entry, std::string_view text, bool terminated) {
        DALI2MemoryBank image(bank);
        if (entry) image[3] = *entry;
        for (size_t i = 0; i < text.size(); ++i) image[4 + i] = static_cast<uint8_t>(text[i]);
        if (terminated) image[4 + text.size()] = 0;
        return image;
    };
    // 250 letters from cell 4 reach cell 253 and fill the text field, so this is the one text that
    // may go without a 0.
    const std::string full(250, 'u');
    struct station_case {
        const char* what;
        DALI2MemoryBank image;
        bool ok;
        size_t frames;  // unlock 4, DTR0 and enable 2, the cells, relock 3
    };
    const station_case cases[] = {
        {"entry 0: the entry cell alone", station(7, 0, "ignored", false), true, 4 + 1 + 3},
        {"a text with its terminator", station(8, 1, "http://a", true), true, 4 + 1 + 9 + 3},
        {"250 cells without terminator", station(9, 2, full, false), true, 4 + 1 + 250 + 3},
        {"no entry", station(10, std::nullopt, "x", true), false, 0},
        {"a text that is not ended", station(10, 1, "abc", false), false, 0},
        {"scene 15's station", station(21, 1, "abc", true), true, 4 + 1 + 4 + 3},
        {"not a station bank", station(22, 1, "abc", true), false, 0},
    };
    for (const station_case& c : cases) {
        b.bench->clear();
        EXPECT_EQ(dali2_radio_io::write_station_bank(*b.bench->device, c.image), c.ok) << c.what;
        EXPECT_EQ(b.bench->sent().size(), c.frames) << c.what;
    }
    EXPECT_EQ(b.sim->bank_byte(7, 3), 0);
    EXPECT_EQ(b.sim->bank_byte(7, 4), 'h') << "the text of an empty entry stays";
    // The eighth letter is at 4 + 7 = 11 and the 0 behind it at 12.
    EXPECT_EQ(b.sim->bank_byte(8, 11), 'a');
    EXPECT_EQ(b.sim->bank_byte(8, 12), 0);
    EXPECT_EQ(b.sim->bank_byte(9, 253), 'u');
    for (uint8_t n : {7, 8, 9}) EXPECT_EQ(b.sim->bank_byte(n, 2), 0xFF) << int(n);

    EXPECT_TRUE(store_radio_parameters_as_defaults(*b.bench->device, std::chrono::milliseconds(0)));
}

// A file that cannot be opened gives an empty string. The log test would notice, as it also looks
// for lines that must be there.
std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RadioGear, TheNetworkKeyIsInNoLogLineNoFileAndNoExport)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "radio_key_log";
    std::filesystem::create_directories(dir);
    const std::filesystem::path log = dir / "presdan.log";
    ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_max));
    // A global switch, turned off again below so that later tests do not log their frames.
    send_settings().frame_logging = true;

    radio_bench b;
    DALI2MemoryBank wifi(4);
    put_text(wifi, 7, "Glasshouse");
    put_text(wifi, 40, "n3w-s3cr3t");
    EXPECT_TRUE(dali2_radio_io::write_wifi_settings(*b.bench->device, wifi));
    // Shows that the key really crossed the bus; without this, a write that sent nothing would
    // pass the log checks too.
    EXPECT_EQ(text_at(b.sim->get_bank(4), 40), "n3w-s3cr3t") << "the gear took the key";
    EXPECT_EQ(text_at(b.sim->get_bank(4), 7), "Glasshouse");
    EXPECT_EQ(b.sim->bank_byte(4, 2), 0xFF);
    // The read adds ordinary frames to the log and also covers the case that the key comes back
    // from the gear.
    ASSERT_TRUE(is_io_success(b.io.run_io_actions(io_read, *b.bench->device)));
    send_settings().frame_logging = false;
    // The log has to be written out and closed before it is read and its directory removed.
    logging::flush();
    logging::remove_log_files();

    const std::string text = read_file(log);
    EXPECT_NE(text.find("D16 C7** - **"), std::string::npos) << "the key's frames are logged, masked";
    EXPECT_NE(text.find("D16 0998"), std::string::npos) << "the other frames as ever";
    // Looks for each letter as a memory write, 'n' for instance as C76E. The 's', C773, is in the
    // network name too, so the name's frame for it must be masked as well.
    for (char k : std::string_view("n3w-s3cr3t")) {
        const std::string frame = fmt::format("C7{:02X}", static_cast<uint8_t>(k));
        EXPECT_EQ(text.find(frame), std::string::npos) << frame;
    }
    EXPECT_EQ(text.find("n3w-s3cr3t"), std::string::npos);
    std::filesystem::remove_all(dir);

    // Settings that were handed a key keep it out of the file, the export and their copies.
    settings_t s;
    put_text(s.get_memory_bank(4), 7, "Glasshouse");
    put_text(s.get_memory_bank(4), 40, network_key);
    // The copy drops the key cells, while s itself keeps them, as the check after the export
    // shows.
    const std::unique_ptr<BaseDeviceSettings> copy = s.clone();
    EXPECT_FALSE(static_cast<settings_t&>(*copy).get_memory_bank(4)[40].has_value());
    pugi::xml_document doc;
    s.export_xml(doc.append_child("device-settings"));
    std::ostringstream xml;
    doc.save(xml);
    // The export writes cells as hex bytes with commas: 47,6C,61,73 is "Glas", and 73,33,63,72
    // below is the "s3cr" of the key.
    EXPECT_NE(xml.str().find("47,6C,61,73"), std::string::npos) << "the network name is exported";
    EXPECT_EQ(xml.str().find("73,33,63,72"), std::string::npos) << xml.str();
    EXPECT_TRUE(s.get_memory_bank(4)[40].has_value()) << "the export leaves the object alone";

    platform::CArchive ar;
    s.Serialize(ar);
    const std::vector<uint8_t>& bytes = ar.buffer();
    // Searches the raw archive bytes, so the key would be found wherever in the stream it stood.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), network_key.begin(), network_key.end()), bytes.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::string_view("Glass").begin(),
                          std::string_view("Glass").end()),
              bytes.end());
    // An archive made from bytes loads, one made without them stores; Serialize is the same call
    // for both. The name survives the round trip and the key cells come back without values.
    platform::CArchive in(bytes);
    settings_t loaded;
    loaded.Serialize(in);
    EXPECT_EQ(text_at(loaded.get_memory_bank(4), 7), "Glasshouse");
    EXPECT_FALSE(loaded.get_memory_bank(4)[40].has_value());
}

}  // namespace
