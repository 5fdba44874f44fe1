/*
 * Keeps an edit copy of one gateway's settings and carries it to and from the gateway. The page
 * edits zones and line polling in that copy; a successful read replaces it with the node's
 * settings, and a successful write copies it back to the node, so a failed write leaves the node's
 * settings unassigned. Whatever reaches the gateway here first takes the bus's I/O token and gives
 * up with a busy answer when it is not held. The clock functions at the end work only on the block
 * passed to them.
 */
#include "configurator/gateways/pages/hollin_page_logic.h"
#include "configurator/gateways/pages/hollin_io_token.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/gateways/hollin_io.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/model/dali_network.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>


std::vector<hollin_time_zone_choice> hollin_time_zone_choices()
{
    std::vector<hollin_time_zone_choice> out;
    // Gives 26 entries, so the entry for an offset sits at offset + 11 and UTC is entry 11. The
    // sign is printed apart from the number, hence the abs: -3 becomes "UTC-03:00".
    for (int offset = -11; offset <= 14; ++offset)
        out.push_back({offset == 0 ? std::wstring(L"UTC") : fmt::format(L"UTC{}{:02d}:00", offset < 0 ? L'-' : L'+', std::abs(offset)),
                       offset});
    return out;
}

int hollin_zone_offset(uint16_t zone_word)
{
    // The word is the offset plus 24: 24 is UTC, 25 is UTC+1. Words outside 13 to 38 are shown as
    // the nearest end, so 5 gives -11 and 50 gives 14.
    if (zone_word <= 12) return -11;
    if (zone_word > 38) return 14;
    return zone_word - 24;
}

hollin_clock_result hollin_set_clock(CDALIDevice& node, const hollin_rtc_block& clock,
                                     const std::optional<hollin_time_zone>& zone)
{
    // A node that is not a network has no bus interface to lock, and counts as a failed write.
    auto* network = dynamic_cast<CDALINetwork*>(&node);
    if (!network) return hollin_clock_result::write_failed;
    io_token token(network->bus_interface);
    if (!token.held()) return hollin_clock_result::busy;
    // The clock block travels as the gateway keeps it: its words as in memory.
    uint8_t wire[24];
    std::memcpy(wire, &clock, sizeof wire);
    // 12 registers of two bytes each are the 24 bytes of the block.
    if (!hollin_write_registers(node, hollin_register::rtc, 12, wire)) return hollin_clock_result::write_failed;
    if (zone) {
        hollin_time_zone z = *zone;
        // Keeps the word within the offsets the dialog offers: 12 would go out as 13, which is
        // UTC-11:00.
        z.zone = static_cast<uint16_t>(std::clamp(int(z.zone), 13, 38));
        uint8_t tz[4];
        std::memcpy(tz, &z, sizeof tz);
        if (!hollin_write_registers(node, hollin_register::time_zone, 2, tz)) return hollin_clock_result::write_failed;
        // Reached only after the zone was written, so the node's settings do not take a zone the
        // gateway refused. The clock itself is already set if the zone write fails.
        DALIHollinSettings& s = hollin_get_or_create_settings(node);
        s.time_zone = z;
        s.validity.set(hollin_valid::time_zone);
    }
    uint8_t back[24];
    // By now clock and zone are written; check_failed says that reading the clock back did not
    // work.
    if (!hollin_read_registers(node, hollin_register::rtc, 12, back)) return hollin_clock_result::check_failed;
    return hollin_clock_result::set;
}

std::wstring hollin_clock_message(hollin_clock_result result)
{
    switch (result) {
    case hollin_clock_result::set: return L"Der RTC ist eingestellt.";
    case hollin_clock_result::write_failed: return L"Fehler beim Einstellen der RTC.";
    case hollin_clock_result::check_failed: return L"Error during the RTC checks!";
    case hollin_clock_result::busy: return L"Another DALI Bus operation is in progress";
    }
    return {};
}

hollin_page_logic::hollin_page_logic(std::shared_ptr<CDALIDevice> node) : node_(std::move(node))
{
    // Without a node the edit copy keeps its default values, and gateway() returns null.
    if (node_) edit_.assign(hollin_get_or_create_settings(*node_));
}

uint32_t& hollin_b_article_number()
{
    static uint32_t number = 0;
    return number;
}

// Null for an empty node as well as for a device of another type, so callers test it before use.
// The node keeps ownership.
DALIHollin* hollin_page_logic::gateway() const { return dynamic_cast<DALIHollin*>(node_.get()); }

hollin_identity_texts hollin_page_logic::identity() const
{
    hollin_identity_texts t;
    const DALIHollin* g = gateway();
    if (!g) return t;
    t.address = g->get_ip_address();
    // Until the system information was read, the address is the one text that can be given.
    if (!edit_.validity.test(hollin_valid::system_info)) {
        t.article = t.serial = t.firmware = L"N/A";
        return t;
    }
    const auto& b = edit_.system_info.bytes;
    t.serial = fmt::format(L"{}", edit_.system_info.serial_number());
    const uint32_t b_article = hollin_b_article_number();
    // The test against 0 keeps an unset product setting from matching an article number of 0.
    const bool with_b = b_article != 0 && edit_.article_number() == b_article;
    t.article = fmt::format(L"{}{}{}", with_b ? L"B" : L"", edit_.article_number(),
                            utf8_to_wstring(edit_.article_info_text()));
    t.firmware = fmt::format(L"{}.{}.{}", b[hollin_system_info::major_at], b[hollin_system_info::minor_at],
                             b[hollin_system_info::build_at]);
    return t;
}

int hollin_page_logic::zone_group(int zone, int line) const
{
    if (zone < 0 || zone >= 15 || line < 0 || line >= 4) return -1;
    const uint8_t g = edit_.zone_table[size_t(4 * zone + line)];
    return g <= 15 ? g : -1;
}

void hollin_page_logic::set_zone_group(int zone, int line, int group)
{
    if (zone < 0 || zone >= 15 || line < 0 || line >= 4) return;
    // Any group outside 0 to 15 is stored as 0xFF, which zone_group() gives back as -1.
    edit_.zone_table[size_t(4 * zone + line)] = group >= 0 && group <= 15 ? uint8_t(group) : uint8_t(0xFF);
}

bool hollin_page_logic::line_polled(int line) const
{
    // Only a first byte of exactly 1 means polled.
    return line >= 0 && line < 4 && (edit_.line_polling[size_t(line)] & 0xFF) == 1;
}

void hollin_page_logic::set_line_polled(int line, bool on)
{
    // Replaces the whole entry, so bits above the first byte, which line_polled() ignores, are
    // cleared too.
    if (line >= 0 && line < 4) edit_.line_polling[size_t(line)] = on ? 1 : 0;
}

hollin_page_logic::outcome hollin_page_logic::read()
{
    outcome o;
    DALIHollin* g = gateway();
    if (!g) {
        o.message = L"Read device failed!";
        return o;
    }
    io_token token(g->bus_interface);
    if (!token.held()) {
        o.message = utf8_to_wstring(bus_operation_busy_text);
        return o;
    }
    // Exceptions end here as a failed result; one that left a worker thread's function would end
    // the program.
    try {
        DALIHollinIO io;
        o.result = io.read_device(*g);
    } catch (...) {
        o.result = io_failed;
    }
    // A partial read is good enough to show. The edit copy is then replaced whole, and edits not
    // yet written are lost.
    o.ok = o.result == io_success || o.result == io_partial;
    if (o.ok) edit_.assign(hollin_get_or_create_settings(*g));
    else o.message = L"Read device failed!";
    return o;
}

hollin_page_logic::outcome hollin_page_logic::write()
{
    outcome o;
    DALIHollin* g = gateway();
    if (!g) {
        o.message = L"Error writing to the device!";
        return o;
    }
    io_token token(g->bus_interface);
    if (!token.held()) {
        o.message = utf8_to_wstring(bus_operation_busy_text);
        return o;
    }
    try {
        DALIHollinIO io;
        o.result = io.write_device(*g, edit_);
    } catch (...) {
        o.result = io_failed;
    }
    // Stricter than read(): a partial write counts as failed, and the node's settings are not
    // assigned from the edit copy.
    o.ok = o.result == io_success;
    if (o.ok) hollin_get_or_create_settings(*g).assign(edit_);
    else o.message = L"Error writing to the device!";
    return o;
}

hollin_page_logic::outcome hollin_page_logic::read_clock()
{
    outcome o;
    DALIHollin* g = gateway();
    if (!g) return o;
    io_token token(g->bus_interface);
    if (!token.held()) {
        o.message = utf8_to_wstring(bus_operation_busy_text);
        return o;
    }
    hollin_rtc_block clock;
    // Ties the block's size to the 12 registers read below, since the bytes are copied straight
    // over it.
    static_assert(sizeof clock == 24);
    uint8_t wire[24];
    DALIHollinSettings& s = hollin_get_or_create_settings(*g);
    if (!hollin_read_registers(*g, hollin_register::rtc, 12, wire)) {
        o.message = L"Read device failed!";
        return o;
    }
    std::memcpy(&clock, wire, sizeof wire);
    // Only the clock is replaced in both copies, so other edits on the page survive this read.
    s.rtc_block = edit_.rtc_block = clock;
    s.validity.set(hollin_valid::rtc);
    edit_.validity.set(hollin_valid::rtc);
    o.ok = true;
    o.result = io_success;
    return o;
}

namespace {

bool in_calendar(const hollin_rtc_block& c)
{
    using namespace std::chrono;
    // The year is bounded before it is converted to int below. The calendar check then refuses
    // days such as 29.02.2023, while 29.02.2024 passes.
    if (c.year < 1970 || c.year > 9999 || c.hour > 23 || c.minute > 59 || c.second > 59) return false;
    return year_month_day{year(int(c.year)), month(c.month), day(c.day)}.ok();
}

}  // namespace

std::optional<hollin_rtc_block> hollin_clock_plus_one_second(const hollin_rtc_block& c)
{
    using namespace std::chrono;
    if (!in_calendar(c)) return std::nullopt;
    const sys_days date{year_month_day{year(int(c.year)), month(c.month), day(c.day)}};
    // Adds the second on a single time line, so that minute, hour, day, month and year carry over
    // by themselves: 28.02.2024 23:59:59 becomes 29.02.2024 00:00:00. Flooring to days then splits
    // the date from the time.
    const auto next = date + hours(c.hour) + minutes(c.minute) + seconds(c.second) + seconds(1);
    const sys_days next_day = floor<days>(next);
    const year_month_day ymd{next_day};
    const hh_mm_ss time{next - next_day};
    // The values are matched to the block's fields by position, time before date.
    return hollin_rtc_block{uint32_t(time.hours().count()), uint32_t(time.minutes().count()),
                            uint32_t(time.seconds().count()), uint32_t(int(ymd.year())), unsigned(ymd.month()),
                            unsigned(ymd.day())};
}

std::wstring hollin_clock_date_text(const hollin_rtc_block& c)
{
    if (!in_calendar(c)) return L"N/A";
    return fmt::format(L"{:02d}.{:02d}.{:04d}", c.day, c.month, c.year);
}

std::wstring hollin_clock_time_text(const hollin_rtc_block& c)
{
    // The date is checked as well, so a valid time beside an impossible date also shows "N/A".
    if (!in_calendar(c)) return L"N/A";
    return fmt::format(L"{:02d}:{:02d}:{:02d}", c.hour, c.minute, c.second);
}
