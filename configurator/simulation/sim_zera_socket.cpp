/*
 * Builds a set of simulated gear units from one luminaire table entry and passes bus frames and
 * settings on to them. The composite owns the units in a map keyed by socket number, so loops
 * reach them in ascending order, and each unit keeps its own memory banks. A short address change
 * is mirrored into the unit's bank 2, while the enabled channel count is read back from bank 2 of
 * unit 0.
 */
#include "configurator/simulation/sim_zera_socket.h"

#include <bit>

#include "configurator/simulation/sim_catalogue.h"

DALI_IMPLEMENT_SERIAL(SimZeraDALISocket, "SimZeraDALISocket", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(SimCompositeZeraDALISocket, "SimCompositeZeraDALISocket", platform::VERSIONABLE_SCHEMA | 1)

SimZeraDALISocket::SimZeraDALISocket(uint8_t socket, uint64_t identification_number) : channel_index(socket)
{
    set_identification_number(identification_number);
}

// Accepts 0 to 63 and 255; 64 to 254 return before anything changes.
void SimZeraDALISocket::set_short_address(uint8_t a)
{
    if (a >= 64 && a != 255) return;
    SimDALI2Gear::set_short_address(a);
    // The entry lies at 0x21 + channel_index, so index 221 lands on cell 254 and 222 would reach
    // cell 255.
    if (channel_index >= 222) return;
    const auto zero = memory_banks.find(0);
    // Cell 2 of bank 0 names the last bank; without a bank 2 there is no table to update.
    if (zero == memory_banks.end() || zero->second->cells[2].value_or(0) < 2) return;
    // Address 5 is stored as 11; 255 gives 511, which the cast cuts to 0xFF.
    get_bank(2)[0x21 + channel_index] = static_cast<uint8_t>(a * 2 + 1);
}

void SimZeraDALISocket::Serialize(platform::CArchive& ar)
{
    SimDALI2Gear::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(socket_archive_version);
        ar.write_u8(channel_index);
        return;
    }
    // The base record has already been loaded when a newer version is refused here.
    if (ar.read_u32() > socket_archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    channel_index = ar.read_u8();
}

SimCompositeZeraDALISocket::SimCompositeZeraDALISocket(uint64_t luminaire_gtin)
{
    const zera_luminaire* luminaire = find_zera_luminaire(luminaire_gtin);
    if (!luminaire) return;
    for (uint8_t k = 0; k < luminaire->sockets; ++k) {
        auto socket = std::make_shared<SimZeraDALISocket>(k, 0);
        DALI2MemoryBank& b0 = socket->get_bank(0);
        b0[0x00] = 0x1A;
        b0[0x02] = 0x02;
        b0[0x15] = 0x08;
        b0[0x16] = 0x08;
        b0[0x17] = 0xFF;
        b0[0x19] = luminaire->sockets;
        // With three sockets, cell 0x19 holds 3 in each unit and this cell 0, 1 and 2.
        b0[0x1A] = k;
        socket->set_gtin(luminaire->socket_gtin);
        socket->set_oem_gtin(luminaire_gtin);
        parts.emplace(k, std::move(socket));
    }
}

int SimCompositeZeraDALISocket::process_frame(int message, uint32_t data, int flags, int address, int extra)
{
    int answer = -2;
    // No early exit: every part must see the frame to keep its own state. Answers of -2, 7 and 9
    // give 7.
    for (auto& [key, part] : parts) {
        const int r = part->process_frame(message, data, flags, address, extra);
        if (answer == -2) answer = r;
    }
    return answer;
}

bool SimCompositeZeraDALISocket::is_addressed(int message, uint32_t data, int flags, int address)
{
    for (auto& [key, part] : parts)
        if (part->is_addressed(message, data, flags, address)) return true;
    return false;
}

void SimCompositeZeraDALISocket::set_identification_numbers(uint64_t id)
{
    for (auto& [key, part] : parts) part->set_identification_number(id);
}

void SimCompositeZeraDALISocket::set_oem_identification_numbers(uint64_t id)
{
    for (auto& [key, part] : parts) part->set_oem_identification_number(id);
}

void SimCompositeZeraDALISocket::set_firmware_version(uint8_t major, uint8_t minor)
{
    for (auto& [key, part] : parts) {
        DALI2MemoryBank& b0 = part->get_bank(0);
        b0[0x09] = major;
        b0[0x0A] = minor;
    }
}

void SimCompositeZeraDALISocket::set_part_short_address(uint8_t key, uint8_t a)
{
    if (key >= parts.size()) return;
    // The size test alone would not do, as loaded keys may have gaps.
    const auto it = parts.find(key);
    if (it != parts.end()) it->second->set_short_address(a);
}

unsigned SimCompositeZeraDALISocket::enabled_channel_count() const
{
    const auto it = parts.find(0);
    if (it == parts.end()) return 0;
    const auto b2 = it->second->memory_banks.find(2);
    if (b2 == it->second->memory_banks.end()) return 0;
    // One bit per channel: 0x05 counts as 2, an absent cell as 0.
    return static_cast<unsigned>(std::popcount(b2->second->cells[5].value_or(0)));
}

void SimCompositeZeraDALISocket::Serialize(platform::CArchive& ar)
{
    serialize_sim_interface_header(ar);
    serialize_keyed_parts(ar, composite_archive_version, parts);
}
