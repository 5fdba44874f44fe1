// The write steps of the power supply, soft-start, touch panel and rotary
// NFC button families against a device that has gone deaf (the twin moved
// to another short address): a step that sent a frame must not report that
// its values reached the device, and with commands confirmed as "OK" by the
// interface (a kind that answers so) it must not either.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configurator/io/control/cell_families.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/rotary_nfc_io.h"
#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/io/control/softstart_io.h"
#include "configurator/io/control/tests/twin_bench.h"
#include "configurator/io/control/tp2_io.h"

namespace {

// Bank cells 3..last of the page's bank, each present.
void fill(BaseDALI2ControlDeviceSettings& page, uint8_t bank, unsigned last)
{
    DALI2MemoryBank& b = page.get_memory_bank(bank);
    b[0] = static_cast<uint8_t>(last);
    for (unsigned c = 3; c <= last; ++c) b[c] = static_cast<uint8_t>(c);
}

template <class Settings>
std::vector<std::string> steps_done_while_deaf(BaseDeviceIO& io, int32_t type,
                                               const std::function<void(Settings&)>& prepare, bool confirmed_ok,
                                               size_t& steps_that_sent)
{
    twin_bench<Settings> b(make_sim24_device(5), type);
    prepare(b.page());
    prepare(b.settings());
    b.bus->commands_confirmed_ok = confirmed_ok;
    b.bus->is_command = [](int, uint32_t) { return true; };
    set_sim24_short_address(*b.sim, 60);
    std::vector<std::string> wrong;
    for (const std::string& name : b.names(io, io_write)) {
        b.bus->sent.clear();
        io_results_t r = io_command_failed;
        try {
            r = b.run(io, io_write, name);
        } catch (const std::exception&) {
            continue;  // a failure told by an exception is told
        }
        if (b.bus->sent.empty()) continue;
        ++steps_that_sent;
        if (r == io_success) wrong.push_back(name);
    }
    return wrong;
}

}  // namespace

TEST(UnansweredWrites, NoWriteStepOfTheseFamiliesSucceedsOnADeafDevice)
{
    struct family {
        const char* name;
        std::function<std::vector<std::string>(bool confirmed_ok, size_t& sent)> run;
    };
    control_cell_family_io power_supply_io;
    DALI_Softstart_IO softstart_io;
    DALI_TP2_IO tp2_io;
    DALI_ROT_NFC_Btn_IO rot_nfc_io;
    const family families[] = {
        {"bus power supply (355)",
         [&](bool ok, size_t& sent) {
             return steps_done_while_deaf<DALI2PS_DeviceSettings>(
                 power_supply_io, 355, [](DALI2PS_DeviceSettings& s) { fill(s, 3, 0x0A); }, ok, sent);
         }},
        {"soft-start (414)",
         [&](bool ok, size_t& sent) {
             return steps_done_while_deaf<DALISoftstart_DeviceSettings>(
                 softstart_io, 414,
                 [](DALISoftstart_DeviceSettings& s) {
                     s.set_parameter(4, 0xFF);
                     s.set_parameter(5, 0xFF);
                     DALI2MemoryBank& text = s.get_memory_bank(2);
                     text[0] = 0x1F;
                     text[3] = 'A';
                     text[4] = 0;
                     DALI2MemoryBank& b = s.get_memory_bank(3);
                     b[0] = 0x21;
                     for (unsigned c = 3; c <= 0x21; ++c) b[c] = static_cast<uint8_t>(c);
                 },
                 ok, sent);
         }},
        {"touch panel TP2 (413)",
         [&](bool ok, size_t& sent) {
             return steps_done_while_deaf<DALITP2_DeviceSettings>(
                 tp2_io, 413,
                 [](DALITP2_DeviceSettings& s) {
                     fill(s, 2, 0x1F);
                     fill(s, 4, 0x22);  // one button at 3/4 % of the area
                     fill(s, 21, 0x10);
                 },
                 ok, sent);
         }},
        {"rotary NFC button (430)",
         [&](bool ok, size_t& sent) {
             return steps_done_while_deaf<DALIROTNFCBtn_DeviceSettings>(
                 rot_nfc_io, 430,
                 [](DALIROTNFCBtn_DeviceSettings& s) {
                     fill(s, 3, 0x18);
                     fill(s, 4, 0xFE);
                 },
                 ok, sent);
         }},
    };
    for (const family& f : families) {
        for (const bool confirmed_ok : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (confirmed_ok ? ", commands confirmed OK" : ""));
            size_t sent = 0;
            EXPECT_EQ(f.run(confirmed_ok, sent), std::vector<std::string>{}) << "steps reported done";
            EXPECT_GT(sent, 0u) << "no write step sent a frame: the case tests nothing";
        }
    }
}
