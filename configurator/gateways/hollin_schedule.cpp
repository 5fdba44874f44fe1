/*
 * Converts between the gateway's 14-byte schedule entries and tasks that hold one timing and one
 * command with all destinations. Decoding starts a task from the next remaining entry and, for
 * kind 0, folds later entries with the same timing and command into it. Encoding goes the other
 * way and writes separate entries for zones, broadcasts, groups and short addresses. For kind 0
 * the DALI frame in bytes 12 and 13 carries the command and address, while byte 10 selects the
 * zone or the lines. The two comparisons at the end look at the timing and, for kind 0, the
 * command, but not at destinations.
 */
#include "configurator/gateways/hollin_schedule.h"

#include "configurator/dali/dali_utilities.h"

using dali_utilities::DALI;

// Bits 4 to 6 of byte 0 are the date mode, the low four bits the kind. A default entry starts with
// 0x7F, so it has mode 7 and fails the second test, not the 0xFF one.
bool hollin_schedule_entry::in_use() const
{
    const uint8_t b = bytes[0];
    if (b == 0xFF) return false;
    if ((b & 0x70) > 0x10) return false;
    const uint8_t k = b & 0x0F;
    return k <= 6 || k == 15;
}

namespace {

uint16_t frame_of(const hollin_schedule_entry& e) { return static_cast<uint16_t>(e.bytes[12] << 8 | e.bytes[13]); }

int command_of_frame(const hollin_schedule_entry& e)
{
    int command = 0, kind = 0, address = 0;
    DALI::decode_dali16_command(frame_of(e), command, kind, address);
    return command;
}

// Byte 0 is compared whole, so the enabled bit and the date mode must agree too. Bits outside the
// month and day masks do not count as a difference.
bool same_timing(const hollin_schedule_entry& e, const hollin_schedule_entry& f)
{
    return (e.bytes[0] & 0xFF) == (f.bytes[0] & 0xFF) && e.bytes[1] == f.bytes[1] && e.bytes[2] == f.bytes[2] &&
           e.bytes[3] == f.bytes[3] && e.day_mask() == f.day_mask() && (e.bytes[4] & 0x0F) == (f.bytes[4] & 0x0F) &&
           e.bytes[5] == f.bytes[5];
}

}  // namespace

// Destinations are OR-ed into the task but the command is overwritten, so a caller that merges
// several entries must first check that their timing and command agree. An entry of another kind
// changes nothing.
void hollin_merge_entry_into_task(const hollin_schedule_entry& e, hollin_scheduled_task& task)
{
    if (e.kind() != task.kind) return;
    if (e.kind() != 0) {
        task.command = e.bytes[11] << 16 | e.bytes[12] << 8 | e.bytes[13];
        return;
    }
    int command = 0, kind = 0, address = 0;
    DALI::decode_dali16_command(frame_of(e), command, kind, address);
    task.command = command;
    // The command value only marks direct arc power; the level itself is the low byte of the
    // frame.
    if (command == hollin_scheduled_task::direct_arc_power) task.extra = e.bytes[13];
    const uint8_t selector = e.bytes[10];
    if (selector > 15) {
        const int zone = selector / 16 - 1;
        task.zone_mask = static_cast<uint16_t>(task.zone_mask | 1u << zone);
        return;
    }
    for (int n = 0; n < 4; ++n) {
        if (!(selector >> n & 1)) continue;
        auto& line = task.lines[static_cast<size_t>(n)];
        if (kind == dali_address_kind::broadcast) line.broadcast = true;
        else if (kind == dali_address_kind::group) line.groups = static_cast<uint16_t>(line.groups | 1u << (address & 15));
        else if (kind == dali_address_kind::short_address) line.addresses |= uint64_t{1} << (address & 63);
    }
}

std::vector<hollin_scheduled_task> hollin_decode_schedule(const std::vector<hollin_schedule_entry>& entries)
{
    // Entries folded into an earlier task are erased from this copy so that they do not start a
    // task of their own.
    std::vector<hollin_schedule_entry> work = entries;
    std::vector<hollin_scheduled_task> out;
    for (size_t i = 0; i < work.size(); ++i) {
        const hollin_schedule_entry e = work[i];
        hollin_scheduled_task task;
        task.enabled = (e.bytes[0] & 0x80) != 0;
        task.time = e.time();
        task.month_mask = e.month_mask();
        task.weekday_mask = e.bytes[3];
        task.day_mask = e.day_mask();
        task.kind = e.kind();
        hollin_merge_entry_into_task(e, task);
        if (task.kind == 0) {
            const int command = command_of_frame(e);
            for (size_t j = i + 1; j < work.size();) {
                const hollin_schedule_entry& f = work[j];
                // Arc power entries with different levels share one command value, so the level is
                // compared as well; otherwise the merge would lose one of the levels.
                const bool same = f.kind() == 0 && same_timing(e, f) && command_of_frame(f) == command &&
                                  (command != hollin_scheduled_task::direct_arc_power || f.bytes[13] == e.bytes[13]);
                // After an erase the next entry slides into position j, so j advances only when
                // nothing was removed.
                if (same) {
                    hollin_merge_entry_into_task(f, task);
                    work.erase(work.begin() + static_cast<std::ptrdiff_t>(j));
                } else {
                    ++j;
                }
            }
        } else if (task.kind >= 3 && task.kind <= 5) {
            // Kinds 3 to 5 hold their value in bytes 10 and 11, kept as the upper half of the
            // command. This replaces what the merge took from bytes 11 to 13.
            task.command = e.bytes[10] << 24 | e.bytes[11] << 16;
        } else if (task.kind == 15) {
            task.command = 0;
        }
        out.push_back(std::move(task));
    }
    return out;
}

// Appends to out, so several tasks can share one list. A task of kind 0 takes at most 15 + 1 + 16
// + 64 = 96 entries, and none if it has no destination.
void hollin_encode_task(const hollin_scheduled_task& task, std::vector<hollin_schedule_entry>& out)
{
    hollin_schedule_entry base;
    auto& b = base.bytes;
    b[0] = static_cast<uint8_t>((task.enabled ? 0x80 : 0) | (task.kind & 0x0F));
    b[1] = static_cast<uint8_t>(task.time & 0xFF);
    b[2] = static_cast<uint8_t>(task.time >> 8);
    b[3] = task.weekday_mask;
    b[4] = static_cast<uint8_t>(task.month_mask >> 8);
    b[5] = static_cast<uint8_t>(task.month_mask & 0xFF);
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(6 + i)] = static_cast<uint8_t>(task.day_mask >> (24 - 8 * i));
    for (size_t i = 10; i < 14; ++i) b[i] = 0xFF;

    if (task.kind == 0) {
        const auto emit = [&](uint8_t selector, int kind, int address) {
            hollin_schedule_entry e = base;
            const int word = DALI::encode_dali16_command(task.command, kind, address, task.extra);
            e.bytes[10] = selector;
            e.bytes[11] = static_cast<uint8_t>(word >> 16);
            e.bytes[12] = static_cast<uint8_t>(word >> 8);
            e.bytes[13] = static_cast<uint8_t>(word);
            out.push_back(e);
        };
        // Zones 0 to 14 become selectors 16 to 240; one more would need 256, which does not fit
        // the byte.
        for (int z = 0; z < 15; ++z)
            if (task.zone_mask >> z & 1) emit(static_cast<uint8_t>((z + 1) * 16), dali_address_kind::broadcast, 0);
        uint8_t broadcast_lines = 0;
        for (int n = 0; n < 4; ++n)
            if (task.lines[static_cast<size_t>(n)].broadcast) broadcast_lines |= static_cast<uint8_t>(1 << n);
        if (broadcast_lines) emit(broadcast_lines, dali_address_kind::broadcast, 0);
        for (int g = 0; g < 16; ++g) {
            uint8_t lines = 0;
            for (int n = 0; n < 4; ++n)
                if (task.lines[static_cast<size_t>(n)].groups >> g & 1) lines |= static_cast<uint8_t>(1 << n);
            if (lines) emit(lines, dali_address_kind::group, g);
        }
        for (int a = 0; a < 64; ++a) {
            uint8_t lines = 0;
            for (int n = 0; n < 4; ++n)
                if (task.lines[static_cast<size_t>(n)].addresses >> a & 1) lines |= static_cast<uint8_t>(1 << n);
            if (lines) emit(lines, dali_address_kind::short_address, a);
        }
        return;
    }
    if (task.kind >= 3 && task.kind <= 5) {
        hollin_schedule_entry e = base;
        e.bytes[10] = static_cast<uint8_t>(static_cast<uint32_t>(task.command) >> 24);
        e.bytes[11] = static_cast<uint8_t>(task.command >> 16 & 0xFF);
        out.push_back(e);
        return;
    }
    if (task.kind == 15) out.push_back(base);
}

bool hollin_entry_matches_task(const hollin_schedule_entry& e, const hollin_scheduled_task& t)
{
    if (((e.bytes[0] & 0x80) != 0) != t.enabled) return false;
    if (e.kind() != t.kind || e.kind() != 0) return false;
    if (e.bytes[2] != (t.time >> 8) || e.bytes[1] != (t.time & 0xFF)) return false;
    if (e.bytes[3] != t.weekday_mask || e.day_mask() != t.day_mask || e.month_mask() != t.month_mask) return false;
    const int command = command_of_frame(e);
    if (command != t.command) return false;
    return command != hollin_scheduled_task::direct_arc_power || e.bytes[13] == t.extra;
}

// Kinds 3, 4, 5 and 15 are equal on timing alone, without a look at the command. Any other kind
// except 0 never compares equal, not even to itself.
bool hollin_tasks_equal(const hollin_scheduled_task& a, const hollin_scheduled_task& b)
{
    if (a.enabled != b.enabled || a.kind != b.kind || a.time != b.time || a.weekday_mask != b.weekday_mask ||
        a.day_mask != b.day_mask || a.month_mask != b.month_mask)
        return false;
    if (a.kind == 0)
        return a.command == b.command && (a.command != hollin_scheduled_task::direct_arc_power || a.extra == b.extra);
    return a.kind == 3 || a.kind == 4 || a.kind == 5 || a.kind == 15;
}
