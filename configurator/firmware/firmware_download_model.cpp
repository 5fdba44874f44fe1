/*
 * Holds the state behind the update dialog: init builds the groups and the preset, the select
 * methods narrow the choice to one kind, and start checks the input, asks the user and hands a
 * copied job to a worker thread. The worker reports back through post_to_window, and
 * on_update_message turns each message into progress, status text or the end of the run. The
 * window redraws when view.changed is called. Device lists, support address and update environment
 * come from the replaceable hooks of firmware_dialog_hooks.
 */
#include "configurator/firmware/firmware_download_model.h"

#include "common/crypto/firmware_secrets.h"
#include "platform/logging/logger.h"

namespace {

// A count rather than a flag, so that with two models alive the first destructor leaves
// firmware_dialog_open() true.
std::atomic<int> open_dialogs{0};

constexpr const wchar_t* choose_text = L"bitte wählen Sie ein Gerät aus der Liste aus:";

bool is_gateway_or_interface(int kind)
{
    return kind == 86 || kind == 87 || kind == 223 || kind == 230 || kind == 231;
}

// These ranges must stay equal to the kinds in universal_rows of firmware_updater::find_target,
// which turns each of them into a variant. A kind missing here would start without its type number
// being checked.
bool is_universal(int kind)
{
    return (kind >= 37 && kind <= 41) || (kind >= 132 && kind <= 134) || kind == 167 || kind == 168;
}

std::vector<device_kind_entry> default_group_entries(int group_text_id)
{
    // Text id 714 is the group "All"; for the other groups the list stays empty and init shows
    // just the choose entry.
    std::vector<device_kind_entry> out;
    if (group_text_id == 714)
        for (const auto& [kind, row] : installed_firmware_secrets().target_rows)
            out.push_back({L"Device kind " + std::to_wstring(kind), kind});
    return out;
}

}  // namespace

bool firmware_dialog_open() { return open_dialogs.load() > 0; }

firmware_dialog_services& firmware_dialog_hooks()
{
    // Callers get a reference to this one object, so a hook assigned at start-up, as
    // install_firmware_services does with make_environment, applies to dialogs opened later.
    static firmware_dialog_services s{default_group_entries, [] { return std::wstring(); },
                                      [] { return default_updater_environment(); }};
    return s;
}

firmware_download_model::firmware_download_model(int address) : short_address(address) { ++open_dialogs; }

firmware_download_model::~firmware_download_model()
{
    // The worker writes into summary through a raw pointer, so it has to end before the members
    // go. Destroying a joinable std::thread would also terminate the program.
    join();
    --open_dialogs;
}

void firmware_download_model::join()
{
    if (worker_.joinable()) worker_.join();
}

const std::vector<std::pair<std::wstring, int>>& firmware_download_model::encryption_entries()
{
    static const std::vector<std::pair<std::wstring, int>> e = {
        {L"no encryption", 0x00}, {L"encryption 1", 0x10}, {L"encryption 2", 0x20}};
    return e;
}

std::wstring firmware_download_model::phase_text(int phase)
{
    switch (phase) {
    case 1: return L"Checking firmware file";
    case 2: return L"Checking DALI bus";
    case 3: return L"Entering bootloader";
    case 4: return L"Aktualisieren des Geräts.";
    case 5: return L"Aktualisierung abgeschlossen.";
    default: return {};
    }
}

std::wstring firmware_download_model::file_filter() const
{
    if (selected_kind() == 86) return L"Tavrish Firmware Update files   (*.vrk)|*.vrk||";
    return L"Hex files   (*.hex)|*.hex|Tavrish Firmware Update files   (*.vrk)|*.vrk||";
}

void firmware_download_model::init()
{
    file_name = L"???.hex";
    type_selectable = true;
    // Kind 0 means no preset, so the user has to choose; a kind of 300, for instance, is treated
    // that way.
    if (kind < 1 || kind > 244) kind = 0;
    address_visible = !is_gateway_or_interface(kind);
    address_text = short_address == 255 ? L"Broadcast" : L"A" + std::to_wstring(short_address);

    struct group_id {
        int text_id;
        const wchar_t* name;
    };
    static const group_id ids[] = {{714, L"All"},          {715, L"DALI Relay Devices"}, {743, L"Dimmers"},
                                   {716, L"Device Type 8"}, {717, L"Input Devices"},      {718, L"Misc"},
                                   {901, L"DALI 24-bit Geräte"}};
    groups.clear();
    for (const group_id& g : ids) {
        // Every group starts with a choose entry of kind 0. start refuses that kind, so a list
        // left untouched cannot begin an update.
        device_group group{g.name, {{choose_text, 0}}};
        for (auto& e : firmware_dialog_hooks().group_entries(g.text_id)) group.entries.push_back(std::move(e));
        groups.push_back(std::move(group));
    }
    const updater_environment env = firmware_dialog_hooks().make_environment();
    if (env.switches.universal_bootloaders_enable == 1) {
        device_group universal{L"Universal", {{choose_text, 0}}};
        const std::pair<int, int> names[] = {{1, 37}, {2, 38}, {3, 39}, {4, 40}, {5, 41}, {8, 132},
                                             {9, 133}, {10, 134}, {20, 167}, {21, 168}};
        for (const auto& [n, k] : names) universal.entries.push_back({L"UniBootloader type " + std::to_wstring(n), k});
        groups.push_back(std::move(universal));
    }
    group_index = 0;
    fill_device_list();
    if (kind != 0) {
        device_index = 0;
        // A preset kind that is not in the group "All" leaves device_index at 0, the choose entry,
        // although type_selectable still becomes false.
        for (size_t i = 0; i < shown_entries_.size(); ++i)
            if (shown_entries_[i].kind == kind) device_index = static_cast<int>(i);
        type_selectable = false;
    }
    frame_form = 0;
    progress_visible = false;
    encryption = -1;
    if (view.changed) view.changed();
}

void firmware_download_model::fill_device_list()
{
    // Read before shown_entries_ is cleared, because device_index refers to the old list. If the
    // new group holds the same kind it stays selected; a result of -1 is searched as 0 and so
    // lands on the choose entry.
    const int remembered = selected_kind();
    // The seven fixed groups take indexes 0 to 6, so 7 is "Universal", which init appends when its
    // switch is on. Another fixed group would shift this number.
    universal_controls_visible = group_index == 7;
    shown_entries_.clear();
    if (group_index < 0 || group_index >= static_cast<int>(groups.size())) return;
    // Gateways and interfaces are listed only when the opener preset a kind; without a preset they
    // are left out.
    for (const auto& e : groups[static_cast<size_t>(group_index)].entries)
        if (kind != 0 || !is_gateway_or_interface(e.kind)) shown_entries_.push_back(e);
    device_index = 0;
    for (size_t i = 0; i < shown_entries_.size(); ++i)
        if (shown_entries_[i].kind == std::max(remembered, 0)) device_index = static_cast<int>(i);
}

void firmware_download_model::select_group(int index)
{
    group_index = index;
    fill_device_list();
    if (view.changed) view.changed();
}

void firmware_download_model::select_device(int index) { device_index = index; }

int firmware_download_model::selected_kind() const
{
    if (device_index < 0 || device_index >= static_cast<int>(shown_entries_.size())) return -1;
    return shown_entries_[static_cast<size_t>(device_index)].kind;
}

bool firmware_download_model::start()
{
    // The single space also serves as the mark for "nothing appended yet" when the expert switches
    // are joined with semicolons below.
    status = L" ";
    const int chosen = selected_kind();
    if (chosen == 0 || chosen == -1) {
        if (view.show_message) view.show_message(L"Please choose a device", 1);
        return false;
    }
    update_job job;
    if (is_universal(chosen)) {
        wchar_t* end = nullptr;
        const long type = std::wcstol(universal_type_text.c_str(), &end, 10);
        // wcstol stops at the first character that is no digit, so *end != 0 rejects "12x". The
        // empty text needs its own test because there *end is 0 as well.
        if (universal_type_text.empty() || *end != 0 || type < 0 || type > 255) {
            status = L"Error: Tavrish Device Type not specified.";
            if (view.changed) view.changed();
            return false;
        }
        job.universal.type_number = static_cast<int>(type) | (frame_form == 1 ? 0x100 : 0);
        job.universal.dali24 = frame_form == 2;
        const long cls = std::wcstol(universal_class_text.c_str(), &end, 10);
        // Unlike the type number, the class byte is optional: empty, malformed or out-of-range
        // text such as "300" counts as 0 and does not stop the start.
        job.universal.class_byte = universal_class_text.empty() || *end != 0 || cls < 0 || cls > 255 ? 0 : static_cast<int>(cls);
        job.universal.encryption =
            encryption >= 0 && encryption < 3 ? encryption_entries()[static_cast<size_t>(encryption)].second : 0;
    }
    if (chosen != 86 && chosen != 87) {
        std::wstring text = chosen == 120
                                ? L"The Firmware version over V2.3.0 are not compatible with hardware version 2! Continue?"
                                : (confirm_text_id == 168
                                       ? firmware_update_warning_text()
                                       : L"");
        // The user sees whose firmware this is before anything is sent.
        if (const std::wstring about = describe_firmware_file(file_name); !about.empty()) text = about + L"\n\n" + text;
        // Without a question handler the answer counts as No, so nothing is sent unconfirmed.
        // Kinds 86 and 87 skip this question.
        if (!view.ask_yes_no || !view.ask_yes_no(text)) return false;
    }
    job.nodes = nodes;
    job.path = file_name;
    job.short_address = short_address;
    job.kind = chosen;
    job.environment = firmware_dialog_hooks().make_environment();
    const auto switches = active_expert_switches(job.environment.switches);
    for (const std::string& s : switches) {
        logging::warning("firmware update with expert switch {}", s);
        status += (status == L" " ? L"" : L"; ") + std::wstring(s.begin(), s.end());
    }
    auto post = post_to_window;
    // The callback is captured by value, so the worker does not reach into the model to post its
    // messages.
    job.environment.post = [post](unsigned w, uint32_t l) {
        if (post) post(w, l);
    };
    running = true;
    progress_visible = true;
    progress = 0;
    // Assigning to a std::thread that is still joinable terminates the program, so a worker from
    // an earlier run is joined first.
    join();
    std::wstring* summary_target = &summary;
    // The job is copied into the thread, so later edits in the dialog do not reach a running
    // update. Only summary is shared.
    worker_ = std::thread([job, summary_target] { run_update_job(job, summary_target); });
    worker_started = true;
    if (view.changed) view.changed();
    return true;
}

void firmware_download_model::on_update_message(unsigned wparam, uint32_t lparam)
{
    // The low 16 bits carry the message kind; firmware_updater::post puts its index into the high
    // 16 bits, which are ignored here.
    switch (lparam & 0xFFFF) {
    case update_message::progress: progress = static_cast<int>(std::min(wparam, 100u)); break;
    case update_message::phase: status = phase_text(static_cast<int>(wparam)); break;
    case update_message::finished: finished(static_cast<int>(wparam)); break;
    default: return;
    }
    if (view.changed) view.changed();
}

void firmware_download_model::finished(int result)
{
    // The worker is joined before running is cleared, so the dialog does not count as idle while
    // its thread still lives.
    join();
    running = false;
    progress_visible = false;
    status = update_result_text(result);
    const std::wstring support = firmware_dialog_hooks().support_address();
    if (result == update_result::still_in_bootloader && view.show_message)
        view.show_message(L"Ein oder mehrere Geräte auf dem DALI Bus sind ohne Software, bitte Software nochmals laden. "
                          L"Wenn das Problem weiterhin besteht, kontaktieren Sie bitte " + support,
                          1);
    if (result == update_result::bus_activity && view.show_message)
        view.show_message(L"Ein Gerät / Gateway auf dem DALI bus verhindert dieses Update durch laufende Kommunikation, "
                          L"bitte kontaktieren Sie " + support,
                          2);
    if (result == update_result::multiple_networks) {
        status = L"Multiple network update finished";
        std::wstring text;
        {
            // Writers of summary are expected to hold the same mutex, so the text is copied under
            // it and shown after it is released; a modal message must not keep the lock.
            std::lock_guard guard(updater_mutex());
            text = summary;
        }
        if (view.show_message) view.show_message(text, 0);
    }
}

std::wstring firmware_update_warning_text()
{
    return L"Damit wird die Firmware für alle DALI Geräte eines auswählbaren Typs übertragen.\n"
           L"Achtung: Dieser Vorgang kann bis zu 15 min dauern!\n\nMöchten Sie wirklich fortfahren?";
}
