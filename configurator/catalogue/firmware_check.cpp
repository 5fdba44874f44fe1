/*
 * Finds devices with outdated firmware and updates them over the bus, one thread for each bus.
 * run_firmware_batch_check collects the candidates, reads their real versions, asks the user, and
 * then loads the images family by family, reading the versions again to see what succeeded.
 * Workers report through packed messages, which special_progress_model turns into a bar value and
 * a queue of status texts. The configured images are shared behind images_lock, and run_active
 * lets one run proceed at a time. Images have to be configured beforehand, since a device without
 * one is no candidate.
 */
#include "configurator/catalogue/firmware_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/compression/container.h"
#include "common/crypto/ciphers.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/catalogue/names.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"
#include "configurator/profile/profile.h"
#include "configurator/sending/network_list.h"
#include "platform/logging/logger.h"
#include "platform/system/folders.h"

namespace {

// Guards the map below. It is not recursive, so code that holds it must not call has_image or
// embedded_firmware_image.
std::mutex images_lock;
std::map<size_t, configured_firmware_image>& images()
{
    static std::map<size_t, configured_firmware_image> m;
    return m;
}

std::atomic<bool> run_active{false};

// The pointer has to come from embedded_firmware_rows itself; a copied entry would give a
// meaningless index.
size_t row_index(const embedded_firmware_entry* e) { return static_cast<size_t>(e - embedded_firmware_rows().data()); }

bool has_image(const embedded_firmware_entry* e)
{
    std::lock_guard guard(images_lock);
    return e && images().count(row_index(e)) != 0;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Packs the version into one number, with the build in the lowest byte: firmware 0x0102 and build
// 3 give 0x010203. refresh_firmware_version and the bounds of the firmware rows use the same form.
std::optional<uint32_t> stored_version(const CDALIDevice& d)
{
    if (!d.is_valid(device_valid::firmware | device_valid::build)) return std::nullopt;
    return static_cast<uint32_t>(d.firmware & 0xFFFF) << 8 | d.build;
}

// The text of a string id with its printf-style %d and %s filled in order.
std::wstring fill(std::wstring pattern, std::initializer_list<std::wstring> args)
{
    auto arg = args.begin();
    for (size_t at = 0; arg != args.end() && (at = pattern.find(L'%', at)) != std::wstring::npos;) {
        if (at + 1 < pattern.size() && (pattern[at + 1] == L'd' || pattern[at + 1] == L's')) {
            pattern.replace(at, 2, *arg);
            // Skips the inserted text, so a "%s" inside a device name is not taken for the next
            // placeholder.
            at += arg->size();
            ++arg;
        } else {
            // A percent sign followed by anything else stays as it is. Placeholders beyond the
            // last argument also remain in the text.
            ++at;
        }
    }
    return pattern;
}

std::wstring number(int n) { return std::to_wstring(n); }

// The German texts of the run where the string table lacks them.
std::wstring run_text(int id)
{
    // The string table comes first; the texts below step in only where it gives an empty one, and
    // an id unknown to both gives an empty text.
    std::wstring t = catalogue_string(id);
    if (!t.empty()) return t;
    switch (id) {
    case 1720: return L"Aktualisieren des Ger\u00E4ts.";
    case 1721: return L"Aktualisierung abgeschlossen.";
    case 1722:
        return L"DALI-Presdan hat %s mit alter Firmware gefunden. Es wird dringend empfohlen, die veraltete Firmware "
               L"zu aktualisieren, um den normalen Betrieb sicherzustellen.\n\n%s\n\nM\u00F6chten Sie das Update starten?";
    case 1723: return L"Ger\u00E4t";
    case 1724: return L"Ger\u00E4te";
    case 1725: return L"... und %d weitere Ger\u00E4te.";
    case 1773: return L"Aktualisierung von %d Ger\u00E4ten in %d DALI-Netzwerken.";
    case 1774: return L"Ein Ger\u00E4t von %d wurde erfolgreich aktualisiert.";
    case 1775: return L"%d Ger\u00E4te von %d erfolgreich aktualisiert.";
    case 1930: return L"Ein oder mehrere Ger\u00E4te auf dem DALI Bus sind ohne Software, bitte Software nochmals laden.";
    case 1726:
        return L"Ein Update kann pro Ger\u00E4tegruppe bis zu 10 Minuten dauern. W\u00E4hrend des Updates d\u00FCrfen "
               L"weder das Ger\u00E4t noch die Busversorgung getrennt werden. Single-Master-Ger\u00E4te, die den "
               L"Befehl QUIESCENT nicht unterst\u00FCtzen, m\u00FCssen vorher vom Bus entfernt werden. Busversorgung "
               L"und USB-Verbindung d\u00FCrfen nicht unterbrochen werden.";
    case 1776: return L"Alle aktualisieren";
    case 1777: return L"Ger\u00E4te ausw\u00E4hlen\u2026";
    case 1778: return L"Abbrechen";
    default: return {};
    }
}

// Asks whether the device still reacts at all. DALI-2 control devices need a 24-bit frame, the
// others a 16-bit one; a negative result or an exception counts as no answer.
bool probe_answers(CDALIDevice& d)
{
    try {
        if (d.device_class == device_class::dali2_control_device)
            return d.send_frame(dali24_bit_frame(0xFB, 0xFE, 0x30, false, true)) >= 0;
        return d.send_frame(dali16_bit_frame(0xFB, 145, true)) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<device_ptr> network_candidates(const CDALINetwork& network)
{
    std::vector<device_ptr> out;
    // Looks at the direct children only, so it must be called with the node that holds the
    // devices.
    const auto take = [&](const CDALIDevice& parent) {
        for (const device_ptr& c : parent.get_children())
            if (is_firmware_update_candidate(c)) out.push_back(c);
    };
    switch (network.get_node_kind()) {
    case node_kind::plc_network:
    case node_kind::kirt_cloud_network: break;
    // Here the direct children are bus lines, and the devices sit one level below them.
    case node_kind::multi_line_gateway:
    case node_kind::kirt_websocket_network:
        for (const device_ptr& line : network.get_children()) take(*line);
        break;
    default: take(network);
    }
    return out;
}

// Offline networks, those without a bus interface and the PLC kinds are left out, since no update
// can be sent through them here.
bool live_network(const CDALINetwork& n)
{
    if (n.is_offline() || !n.bus_interface) return false;
    switch (n.get_node_kind()) {
    case node_kind::plc_network:
    case node_kind::plc_bus:
    case node_kind::plc_multi_module_network: return false;
    default: return true;
    }
}

}  // namespace

// A row beyond the table is ignored without a message; an image already set for the row is
// replaced.
void configure_embedded_firmware_image(size_t row, configured_firmware_image image)
{
    std::lock_guard guard(images_lock);
    if (row < embedded_firmware_rows().size()) images()[row] = std::move(image);
}

// Pointers handed out by embedded_firmware_image become invalid here, so it must not run during an
// update.
void clear_embedded_firmware_images()
{
    std::lock_guard guard(images_lock);
    images().clear();
}

// The pointer is used after the lock is released. That works because a std::map does not move its
// elements when others are added; it ends when the images are cleared.
const configured_firmware_image* embedded_firmware_image(size_t row)
{
    std::lock_guard guard(images_lock);
    auto it = images().find(row);
    return it == images().end() ? nullptr : &it->second;
}

// For hardware_code and version, -1 means unknown and fits every row. The first fitting row is
// returned, so the table order decides between several.
const embedded_firmware_entry* find_embedded_firmware_row(int32_t type, int16_t hardware_code, int64_t version)
{
    for (const embedded_firmware_entry& e : embedded_firmware_rows()) {
        if (e.type != type || (hardware_code != -1 && e.hardware_code != hardware_code)) continue;
        if (version != -1) {
            // The two bounds may stand in the table in either order, and both belong to the range.
            const uint32_t low = std::min(e.lowest, e.highest), high = std::max(e.lowest, e.highest);
            if (version < low || version > high) continue;
        }
        return &e;
    }
    return nullptr;
}

// Rules out some variants by suffix or board first, then searches the table by type, product code
// and version.
const embedded_firmware_entry* find_embedded_firmware(const CDALIDevice& d)
{
    // Without a valid suffix the text is empty, so the suffix exclusion below cannot apply.
    const std::string_view suffix = d.is_valid(device_valid::article_suffix) ? std::string_view(d.article_suffix) : "";
    if (d.is_article(static_cast<uint32_t>(catalogue_article::fw_excluded_suffixes), nullptr) &&
        (suffix == "-HS-WE" || suffix == "-DE-WE" || suffix == "-DE-S"))
        return nullptr;
    // Applies only when the board number is known; an unknown one does not exclude the device.
    if (d.is_valid(device_valid::product_code) && d.product_code == 22 &&
        d.is_article(static_cast<uint32_t>(catalogue_article::fw_excluded_product_22), nullptr) &&
        d.is_valid(device_valid::pcb) && d.pcb != 6)
        return nullptr;
    // DALI-2 devices have their own code range 256 higher: product code 22 is looked up as 278 for
    // them and as 22 for others.
    const int16_t code = d.is_valid(device_valid::product_code)
                             ? static_cast<int16_t>(d.product_code + (is_dali2_device(d) ? 256 : 0))
                             : int16_t{-1};
    const std::optional<uint32_t> v = stored_version(d);
    // With an unknown version any range fits, so a device whose version has not been read yet can
    // still become a candidate.
    return find_embedded_firmware_row(d.type, code, v ? int64_t{*v} : -1);
}

bool is_firmware_update_candidate(const std::shared_ptr<CDALIDevice>& d)
{
    return d && !d->is_behind_bridge() && has_image(find_embedded_firmware(*d));
}

// Unpacks the image, checks it and writes it to a private temporary file. An empty path stands for
// any failure; otherwise the caller has to remove the file.
std::filesystem::path write_embedded_firmware_file(const configured_firmware_image& image,
                                                   const std::filesystem::path& folder)
{
    std::vector<uint8_t> bytes;
    try {
        // The size stated in the header is tested before unpacking, so an oversized image costs no
        // memory. The same limit is passed on to the unpacking itself.
        const compression::container_header h = compression::read_container_header(image.container);
        if (h.unpacked_size > max_image_bytes) return {};
        bytes = compression::unpack_container(image.container, max_image_bytes);
    } catch (const std::exception& e) {
        logging::error("firmware image: {}", e.what());
        return {};
    }
    uint8_t digest[32];
    // The digest is taken over the unpacked bytes, so the configured value has to belong to those
    // and not to the container.
    if (!sha256_compute(digest, bytes.data(), static_cast<int>(bytes.size())) ||
        std::memcmp(digest, image.digest.data(), 32) != 0) {
        logging::error("firmware image: digest mismatch");
        return {};
    }
    int fd = -1;
    const std::filesystem::path pattern = platform::make_private_temp_file(folder, "qel_fw_upd_", &fd);
    if (pattern.empty()) return {};
    size_t written = 0;
    // write may accept fewer bytes than offered, so the loop continues from where it stopped; 0 or
    // an error ends it.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // fsync is reached only after a complete write. An incomplete file is removed, so the loader
    // does not get half an image.
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(pattern, ec);
        return {};
    }
    return pattern;
}

std::vector<device_ptr> collect_update_candidates(DALINetworkList& networks)
{
    std::vector<device_ptr> out;
    {
        // The list is locked only while the devices are gathered. The shared pointers keep them
        // alive afterwards, when the slow bus traffic runs without the lock.
        std::lock_guard guard(networks.mutex);
        for (const auto& n : networks.networks)
            if (n && live_network(*n))
                for (device_ptr& d : network_candidates(*n)) out.push_back(std::move(d));
    }
    // Puts devices of one bus next to each other and, being stable, keeps their order within the
    // bus.
    std::stable_sort(out.begin(), out.end(), [](const device_ptr& a, const device_ptr& b) {
        return a->get_line_network_id() < b->get_line_network_id();
    });
    return out;
}

// True means that a version was read and differs from the stored one. False covers both an
// unchanged version and a failed read; missed tells which devices did not even answer the probe.
bool refresh_firmware_version(CDALIDevice& d, std::set<uint32_t>* missed)
{
    // A device without a short address is never reached by broadcast.
    if (d.short_address > 63) return false;
    uint32_t version = 0;
    io_results_t result = io_failed;
    try {
        bank_transaction t(d);
        // DALI-2 devices have the whole version in bank 0. Bytes 1 and 2 at 0x09 and 0x0A with 3
        // at 0x8D give 0x010203.
        if (is_dali2_device(d)) {
            DALI2MemoryBank b0(0);
            result = t.read(b0, {{0, 0x09, 2}, {0, 0x8C, 2}});
            version = uint32_t{b0[0x09].value_or(0)} << 16 | uint32_t{b0[0x0A].value_or(0)} << 8 | b0[0x8D].value_or(0);
        } else {
            // Other devices keep the build in bank 2, at 0x0C. That bank is read only if bank 0
            // could be read, so result reflects both steps.
            DALI2MemoryBank b0(0), b2(2);
            result = t.read(b0, {{0, 0x09, 2}});
            if (result == io_success) result = bank_transaction(d).read(b2, {{2, 0x0B, 2}});
            version = uint32_t{b0[0x09].value_or(0)} << 16 | uint32_t{b0[0x0A].value_or(0)} << 8 | b2[0x0C].value_or(0);
        }
    } catch (const std::exception&) {
        result = io_failed;
    }
    // A failed read may be a passing fault. Only a device that also ignores the probe goes into
    // missed; one that answers stays in the run with its stored version.
    if (result != io_success) {
        // Gone from the bus for this run only: the offline mark stays the user's.
        if (!probe_answers(d) && missed) missed->insert(d.id);
        return false;
    }
    // An unknown stored version compares as different, so the first successful read counts as a
    // change.
    if (stored_version(d) == version) return false;
    d.set_firmware_version(version);
    return true;
}

// Applied after the refresh, because a version just read can take a device out of its row's range.
std::vector<device_ptr> keep_devices_needing_update(const std::vector<device_ptr>& devices,
                                                    const std::set<uint32_t>& missed)
{
    std::vector<device_ptr> out;
    for (const device_ptr& d : devices) {
        if (!d || d->is_offline() || missed.count(d->id)) continue;
        // Never reached by broadcast as a stand-in.
        if (d->short_address > 63) continue;
        // Stricter than the candidate test, which lets unknown values match any row: here version
        // and product code must be known.
        if (!d->is_valid(device_valid::firmware | device_valid::build | device_valid::product_code)) continue;
        if (!is_firmware_update_candidate(d)) continue;
        // Of a composite device only the first part stays, so the device is listed and loaded
        // once. A part whose first part cannot be found is kept.
        if (d->is_part_of_composite()) {
            const device_ptr first = d->get_first_part();
            if (first && first.get() != d.get()) continue;
        }
        out.push_back(d);
    }
    return out;
}

// Names at most five devices, each with its short address. With seven devices, five lines are
// followed by the text for two more.
std::wstring firmware_update_question(const std::vector<device_ptr>& devices)
{
    const int n = static_cast<int>(devices.size());
    const std::wstring count = n == 1 ? L"1 " + run_text(1723) : fmt::format(L"{} {}", n, run_text(1724));
    std::wstring list;
    for (int i = 0; i < n && i < 5; ++i) {
        if (i) list += L"\n";
        list += fmt::format(L"{0} (A{1})", devices[i]->name, devices[i]->short_address);
    }
    if (n > 5) list += L"\n" + fill(run_text(1725), {number(n - 5)});
    // The count must come before the list, as the placeholders are filled in order.
    return fill(run_text(1722), {count, list});
}

// Only the first text in an empty queue needs to start the timer; while it runs, tick works
// through the others.
void special_progress_model::queue(std::wstring t, int code)
{
    if (queue_.empty()) timer_ = true;
    queue_.emplace_back(std::move(t), code);
}

// Takes a message apart: the low half of lparam is the kind, the high half the key of the group.
// Kind 0 is a group's percentage, 2 a phase, 3 a worker announcing itself and 4 a number of
// updated devices.
void special_progress_model::handle(unsigned wparam, uint32_t lparam)
{
    const auto get = [this](int id) { return text ? text(id) : run_text(id); };
    const uint16_t kind = static_cast<uint16_t>(lparam & 0xFFFF);
    const uint16_t key = static_cast<uint16_t>(lparam >> 16);
    switch (kind) {
    case 0: {
        auto it = progress_.find(key);
        // A percentage for a group not yet announced is ignored, so kind 3 has to arrive before
        // kind 0.
        if (it == progress_.end()) return;
        it->second = static_cast<int>(wparam);
        // The bar shows the plain average of the groups, whatever their size: 100, 50 and 0 give
        // 50.
        int sum = 0;
        for (const auto& [k, v] : progress_) sum += v;
        bar_ = sum / static_cast<int>(progress_.size());
        return;
    }
    case 2:
        // Once a success count is on display, phase texts are no longer queued.
        if (shown_state_ == 4) return;
        if (wparam == 2) queue(L"Checking DALI bus", 2);
        else if (wparam == 4) queue(get(1720), 2);
        else if (wparam == 5) queue(get(1721), 2);
        return;
    case 3: {
        // The worker number is in the lowest byte, the device count in bits 16 to 23 and the group
        // count in bits 24 to 31.
        const uint8_t worker = static_cast<uint8_t>(wparam & 0xFF);
        const uint8_t devices = static_cast<uint8_t>(wparam >> 16);
        const uint8_t groups = static_cast<uint8_t>(wparam >> 24);
        workers_.emplace(worker, std::pair<uint8_t, uint8_t>{worker, devices});
        // The key has the worker in the high byte and the group in the low one, so group 2 of
        // worker 1 is 0x0102. emplace leaves a percentage that is already there.
        for (uint8_t g = 0; g < groups; ++g) progress_.emplace(static_cast<uint16_t>(worker << 8 | g), 0);
        total_ = 0;
        for (const auto& [w, entry] : workers_) total_ += entry.second;
        queue(fill(get(1773), {number(total_), number(static_cast<int>(workers_.size()))}), 1);
        return;
    }
    case 4:
        // Each attempt reports only its own successes, so they are added up here.
        done_ += static_cast<int>(wparam);
        queue(done_ == 1 ? fill(get(1774), {number(total_)}) : fill(get(1775), {number(done_), number(total_)}), 4);
        return;
    default: return;
    }
}

// Takes the next text from the queue and tells how long to wait for the one after it. An empty
// result stops the timer.
std::optional<special_progress_model::tick_result> special_progress_model::tick()
{
    if (queue_.empty()) {
        timer_ = false;
        return std::nullopt;
    }
    tick_result r;
    auto [t, code] = std::move(queue_.front());
    queue_.pop_front();
    r.shown = std::move(t);
    shown_state_ = code;
    // A text of the same code replaces the shown one after 1 ms, so a series ends quickly on its
    // newest text; before a text of another code the shown one stays for a second.
    if (!queue_.empty()) r.next_ms = queue_.front().second == code ? 1u : 1000u;
    else timer_ = false;
    return r;
}

// Starts again at 0 after the last step: with a range of 4 it posts 25, 50, 75, 100 and then 0. A
// range of 0 posts nothing, which also avoids the division.
void progress_tracker_helper::advance()
{
    ++position_;
    if (position_ > range_) position_ = 0;
    if (range_ != 0 && post_) post_(position_ * 100 / range_);
}

// Returns early with the counts reached so far when there is nothing to do or the user declines.
// Each slot of ui is tested before use; without confirm no update starts.
firmware_check_result run_firmware_batch_check(DALINetworkList& networks, const firmware_check_ui& ui,
                                               const group_loader& loader, const std::filesystem::path& folder)
{
    firmware_check_result result;
    // exchange tests and sets in one step, so two callers cannot both start. The flag is cleared
    // by the guard below, which the refused caller never creates.
    if (run_active.exchange(true)) return result;
    struct clear_flag {
        ~clear_flag() { run_active = false; }
    } clear;

    std::vector<device_ptr> candidates = collect_update_candidates(networks);
    result.candidates = static_cast<int>(candidates.size());
    if (candidates.empty()) return result;

    // Worker 1: the version refresh, bus by bus under each bus's token.
    std::set<uint32_t> missed;
    if (ui.run_modal) {
        ui.run_modal(L"Checking devices firmware version", [&](std::function<void()> close) {
            // The thread is detached and uses local variables by reference, so run_modal must not
            // return before close has been called.
            std::thread([&, close] {
                try {
                    for (const device_ptr& d : candidates) {
                        // The bus is taken anew for each device, which lets other work in between.
                        // If it is busy, the device is skipped and keeps its stored version.
                        const io_operation_lock token(d, "Recommended device updates");
                        if (!token) continue;
                        refresh_firmware_version(*d, &missed);
                    }
                } catch (const std::exception& e) {
                    logging::error("firmware check: {}", e.what());
                }
                close();
            }).detach();
        });
    }
    std::vector<device_ptr> chosen = keep_devices_needing_update(candidates, missed);
    if (chosen.empty()) return result;
    std::stable_sort(chosen.begin(), chosen.end(), [](const device_ptr& a, const device_ptr& b) {
        return a->type != b->type ? a->type < b->type : a->short_address < b->short_address;
    });
    // Nothing has been written to a device up to here. An answer of 0 ends the run before ran is
    // set.
    if (!ui.confirm || ui.confirm(firmware_update_question(chosen), chosen) == 0 || chosen.empty()) return result;
    result.ran = true;
    result.chosen = static_cast<int>(chosen.size());

    // Devices on one bus have to be handled one after another, while separate buses can work at
    // the same time.
    std::map<uint32_t, std::vector<device_ptr>> by_bus;
    for (const device_ptr& d : chosen) by_bus[d->get_line_network_id()].push_back(d);
    std::atomic<int> successes{0}, worker_counter{0}, error_state{0};
    const auto post = [&](unsigned w, uint32_t l) {
        if (ui.post_progress) ui.post_progress(w, l);
    };
    // Asked between groups and between attempts, not during a load. As error_state is shared, an
    // error on one bus also stops the others at their next check.
    const auto stopped = [&] { return error_state.load() != 0 || (ui.cancelled && ui.cancelled()); };
    const auto bus_worker = [&](std::vector<device_ptr> devices) {
        const int worker = worker_counter.fetch_add(1);
        // Each firmware family needs its own image. Devices with family 0 belong to no group and
        // are left out.
        std::map<uint32_t, std::vector<device_ptr>> groups;
        for (const device_ptr& d : devices)
            if (uint32_t family = get_firmware_catalogue_entry(*d)) groups[family].push_back(d);
        // Has to be the first message of the worker, as it creates the progress entries. Worker 1
        // with three devices in two groups sends 0x02030001.
        post(static_cast<unsigned>(worker & 0xFF) | (devices.size() & 0xFF) << 16 | (groups.size() & 0xFF) << 24, 3);
        int group_index = 0;
        for (auto& [family, group] : groups) {
            if (stopped()) break;
            // The first device decides the image for the whole group, provided its row belongs to
            // the same family.
            const embedded_firmware_entry* e = find_embedded_firmware(*group.front());
            if (!e || e->family != family) continue;
            const configured_firmware_image* image = embedded_firmware_image(row_index(e));
            if (!image) continue;
            const std::filesystem::path path = write_embedded_firmware_file(*image, folder);
            if (path.empty()) continue;
            const uint16_t key = static_cast<uint16_t>(worker << 8 | group_index++);
            std::shared_ptr<CDALINetwork> network = group.front()->get_network();
            // A copy, because the group is replaced after each attempt while the bus stays held in
            // this device's name.
            const device_ptr holder = group.front();
            const io_operation_lock token(network ? holder : device_ptr(), "Recommended device updates");
            if (token) {
                post(6, static_cast<uint32_t>(key) << 16 | 2);
                // Up to three attempts, each with only the devices that failed the one before.
                for (int attempt = 0; attempt < 3 && !group.empty() && !stopped(); ++attempt) {
                    const int loaded = loader ? loader(*network, path, family, key, group) : 1;
                    std::vector<device_ptr> failed;
                    int reached = 0;
                    for (const device_ptr& d : group) {
                        std::set<uint32_t> lost;
                        // The loader's result does not count as success. A device counts when its
                        // version, read back from the bus, has changed and equals the target.
                        const bool changed = refresh_firmware_version(*d, &lost);
                        if (changed && stored_version(*d) == e->target) ++reached;
                        else failed.push_back(d);
                    }
                    post(static_cast<unsigned>(reached), static_cast<uint32_t>(key) << 16 | 4);
                    successes.fetch_add(reached);
                    group = std::move(failed);
                    // Result 2 of the loader ends the whole run and selects the special text in
                    // the report.
                    if (loaded == 2) error_state.exchange(2);
                }
            }
            // The file is removed even when the bus was busy and nothing was loaded.
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    };
    // Each thread gets its own copy of the device list. All are joined before returning, since
    // they refer to variables of the run.
    const auto update_all = [&] {
        std::vector<std::thread> threads;
        for (auto& [bus, devices] : by_bus) threads.emplace_back(bus_worker, devices);
        for (std::thread& t : threads) t.join();
    };
    if (ui.run_progress) {
        // The dialog stays up until every bus worker has ended; the update
        // thread is joined before the run's state goes out of scope.
        std::thread updater;
        ui.run_progress([&](std::function<void()> close) {
            updater = std::thread([&, close] {
                update_all();
                close();
            });
        });
        if (updater.joinable()) updater.join();
    } else {
        // Without a progress window the update runs on the calling thread until every bus is done.
        update_all();
    }

    result.updated = successes.load();
    result.error_state = error_state.load();
    if (ui.report) {
        if (result.error_state != 0) {
            // The general text is replaced only for error state 2, where a contact sentence
            // follows if an address is configured.
            std::wstring why = L"Unexpected error(s) occurred!";
            if (result.error_state == 2) {
                why = run_text(1930);
                if (const std::wstring s = support_contact_sentence(ui.support_address ? ui.support_address() : L"");
                    !s.empty())
                    why += L" " + s;
            }
            ui.report(fmt::format(L"{} devices successfully updated from {}.\n\n{}", result.updated, result.chosen, why),
                      true);
        } else {
            ui.report(fmt::format(L"{} devices successfully updated from {}.", result.updated, result.chosen), false);
        }
    }
    return result;
}

std::wstring firmware_check_text(int id) { return run_text(id); }

bool is_plain_mail_address(std::wstring_view text)
{
    // Letters, digits and ._%+- before one "@", a dotted host after it:
    // nothing that could make a link open anything but a mail.
    const size_t at = text.find(L'@');
    // Needs text on both sides of the "@" and at most 254 characters in all.
    if (at == 0 || at == std::wstring_view::npos || at + 1 >= text.size() || text.size() > 254) return false;
    const auto ascii_alnum = [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    };
    for (size_t i = 0; i < at; ++i)
        if (!ascii_alnum(text[i]) && std::wstring_view(L"._%+-").find(text[i]) == std::wstring_view::npos) return false;
    const std::wstring_view host = text.substr(at + 1);
    // The host needs a dot that is neither its first nor its last character. A second "@" would
    // fall into the host and be refused by the loop below.
    if (host.find(L'.') == std::wstring_view::npos || host.front() == L'.' || host.back() == L'.') return false;
    for (wchar_t c : host)
        if (!ascii_alnum(c) && c != L'.' && c != L'-') return false;
    return true;
}

std::wstring support_contact_address()
{
    std::wstring address = profile::get_string(L"", L"support_address", L"");
    // An empty address is a normal case and returned without a warning. A refused one is logged
    // without its text and treated like an empty one.
    if (address.empty() || is_plain_mail_address(address)) return address;
    logging::warning("support_address in the profile is no plain mail address; not shown");
    return {};
}

std::wstring support_contact_sentence(const std::wstring& address)
{
    // An empty result lets the caller leave out the sentence and the space before it.
    if (address.empty()) return {};
    return L"Wenn das Problem weiterhin besteht, kontaktieren Sie bitte " + address + L".";
}
