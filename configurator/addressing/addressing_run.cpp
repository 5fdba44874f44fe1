// The run of the addressing engine: start and stop, the worker thread with
// its loop over networks, the I/O token, the failure handling and the
// clean-up that leaves every bus out of the initialisation state.

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/adapters/control_device_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/addressing/addressing_texts.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

constexpr const char* token_holder = "DALI Bus Addressing";
constexpr const char* localize_holder = "Localize";
constexpr platform::UINT stop_localize_message = platform::WM_USER + 177;
// The localize operation ends within a few of its cycles once asked; a run
// that still finds it after this many tries gives up instead of hanging.
constexpr int localize_retries = 20;

std::vector<std::shared_ptr<CDALINetwork>> networks_of(const device_ptr& item)
{
    std::vector<std::shared_ptr<CDALINetwork>> out;
    const int kind = item->get_node_kind();
    if (kind == node_kind::multi_line_gateway || kind == node_kind::kirt_websocket_network ||
        kind == node_kind::kirt_cloud_network) {
        for (const auto& child : item->get_children())
            if (auto net = std::dynamic_pointer_cast<CDALINetwork>(child)) out.push_back(net);
    } else if (auto net = std::dynamic_pointer_cast<CDALINetwork>(item)) {
        out.push_back(net);
    }
    return out;
}

}  // namespace

addressing_services& addressing_hooks()
{
    static addressing_services services;
    return services;
}

CDALIAddressing::CDALIAddressing()
{
    events.aborted = [this] { return abort_requested_.load(); };
}

CDALIAddressing::~CDALIAddressing()
{
    stop();
    detach_progress();
}

void CDALIAddressing::start(const device_ptr& item, const addressing_options& opts)
{
    if (!item || running_.load()) return;
    if (worker_.joinable()) worker_.join();
    root_item_ = item;
    options = opts;
    if (options.mode == addressing_mode::new_installation) {
        // A new installation handles every kind of device.
        options.control_gears = options.control_devices = options.input_devices = options.dali24_devices = true;
        item->remove_children_of_class(device_class::all);
    }
    abort_requested_ = false;
    physical_selection_done = false;
    stopped_ = false;
    logging::info("Starting addressing thread");
    running_ = true;
    worker_ = std::thread([this] { addressing_thread(); });
}

void CDALIAddressing::request_stop()
{
    if (!running_.load()) return;
    abort_requested_ = true;
    if (const auto net = network; net && !physical_selection_done.load() && net->bus_interface)
        net->bus_interface->abort_flag = true;
}

void CDALIAddressing::stop()
{
    request_stop();
    wait();
}

void CDALIAddressing::wait()
{
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool CDALIAddressing::is_last_step() const
{
    if (single_device_mode) {
        if (!last_bridge) return false;
        if (!bridge_slave) return true;
        return bridge_master && bridge_master->is_last_bridge(bridge_slave);
    }
    return network && !network->has_bridge_device();
}

void CDALIAddressing::addressing_thread()
{
    logging::info("Start");
    const auto nets = networks_of(root_item_);
    if (nets.size() >= 2) logging::info("Addressing {} DALI networks", nets.size());
    size_t voltage_failures = 0;
    bool ended_early = false;
    for (const auto& net : nets) {
        network = net;
        bool skip_clean_up = false;
        net->set_initialise_extension(true);
        logging::info("Scanning {}", narrow_text(net->name));
        const std::shared_ptr<BaseDALIBusInterface> bus = net->bus_interface;
        if (!bus) {
            post_error(addressing_text(addressing_text_id::bus_error));
            stopped_ = true;
        }
        std::set<uint32_t> recorded_before;
        for (const device_ptr& child : net->get_children())
            if (child) recorded_before.insert(child->id);
        for (int tries = 0; bus && !stopped_.load(); ++tries) {
            io_operation_lock token(bus, token_holder, io_token_once);
            if (token.acquired()) {
                try {
                    address_network();
                } catch (const DALIOperationAborted&) {
                    logging::info("Operation Aborted exception");
                    remove_unfinished_devices(*net, recorded_before);
                    stopped_ = true;
                } catch (const DCException& e) {
                    if (e.code == -5 || e.code == -21) {
                        logging::error("Bus Voltage error");
                        ++voltage_failures;
                        if (nets.size() > 1 && voltage_failures < nets.size()) {
                            // The next network may well be powered: go on
                            // without a message.
                            skip_clean_up = true;
                        } else {
                            post_error(addressing_text(addressing_text_id::bus_not_connected));
                            stopped_ = true;
                        }
                    } else if (e.code == -111) {
                        logging::error("Network Offline");
                        post_error(addressing_text(addressing_text_id::offline_mode));
                        stopped_ = true;
                    } else {
                        logging::error("Addressing exception {}", e.code);
                        post_error(addressing_text(addressing_text_id::bus_error));
                        stopped_ = true;
                    }
                } catch (const std::exception& e) {
                    logging::error("Unknown exception during addressing {}", e.what());
                    post_error(L"Unknown Error!");
                    stopped_ = true;
                }
                // The clean-up runs while the token is still held, so that
                // no other sequence starts on a bus left in initialisation.
                if (!skip_clean_up) clean_up_network();
                skip_clean_up = true;
                break;
            }
            if (token.holder_name() == localize_holder && application_thread_id() != 0 && tries < localize_retries &&
                !abort_requested_.load()) {
                logging::warning(
                    "Unable to start Addressing, because localizing is active. Trying to stop localizing...");
                post_to_application(stop_localize_message, 0, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                continue;
            }
            logging::warning("Unable to start Addressing, because active I/O operation ({})", token.holder_name());
            post_error(addressing_text(addressing_text_id::bus_busy) + L" (" + widen_text(token.holder_name()) + L")");
            stopped_ = true;
        }
        net->set_initialise_extension(false);
        if (stopped_.load()) {
            ended_early = true;
            break;
        }
    }
    const bool finished = !ended_early && !abort_requested_.load() && !stopped_.load();
    // The run is over before the view hears that it ended: the page moves on
    // at that event and asks whether to cancel the rest of the addressing
    // while the engine still runs.
    running_ = false;
    if (ended_early) post(addressing_event_kind::ended_early, {});
    else if (finished) post(addressing_event_kind::finished, {});
    logging::info("Addressing thread end");
}

void CDALIAddressing::remove_unfinished_devices(CDALINetwork& net, const std::set<uint32_t>& recorded_before)
{
    // A device this run recorded gets its settings object when its data are
    // read; one that has none was cut off by the abort. It leaves the model
    // only: its address on the bus stays. Devices the network held before
    // the run stay whatever they hold, and so do conflict placeholders.
    std::vector<device_ptr> unfinished;
    for (const device_ptr& child : net.get_children())
        if (child && !child->settings && child->type != found_type::conflict_placeholder &&
            !recorded_before.count(child->id))
            unfinished.push_back(child);
    for (const device_ptr& child : unfinished) {
        logging::info("Deleting unfinished device {}", narrow_text(child->name));
        net.remove_sub_device(child, false);
    }
}

void CDALIAddressing::clean_up_network()
{
    const auto net = network;
    if (!net) return;
    if (net->bus_interface) net->bus_interface->abort_flag = false;
    detach_progress();
    // Every exit, an abort and a lost interface included: no device may
    // stay in the initialisation state or in quiescent mode.
    try {
        net->exit_quiet_mode(255);
    } catch (const std::exception&) {
        logging::error("Exception during Exit Quiet Mode");
    }
    if (net->bus_interface && net->bus_interface->supports_dali24()) {
        try {
            net->send_frame_with_retries(addressing_frames::special24(addressing_frames::c24_terminate, 0), 3);
        } catch (const std::exception&) {
            logging::error("Exception during 24-bit TERMINATE");
        }
    }
}

void CDALIAddressing::run_on_network(const std::shared_ptr<CDALINetwork>& net)
{
    network = net;
    abort_requested_ = false;
    stopped_ = false;
    struct clean {
        CDALIAddressing& engine;
        ~clean() { engine.clean_up_network(); }
    } on_exit{*this};
    address_network();
}

void CDALIAddressing::address_network()
{
    detach_progress();
    pass_position = 0;
    progress_position_ = 0;
    class_error = 0;
    network->last_error = 0;
    const auto bus = network->bus_interface;
    dali24_supported = bus && bus->supports_dali24();
    dali25_supported = bus && bus->supports_dali25();
    const int32_t saved_bridge_state = network->exchange_bridge_state(0);
    struct restore_bridge_state {
        CDALINetwork& net;
        int32_t saved;
        ~restore_bridge_state() { net.exchange_bridge_state(saved); }
    } restore{*network, saved_bridge_state};
    bridge_slave.reset();
    bridge_master.reset();

    do_current_network_addressing_pass();

    const auto masters = network->list_bridges(true, false);
    if (masters.empty()) {
        const auto& detect = send_hooks().bridge_detect_lines;
        if (detect && detect(*network) && network->list_bridges(false, true).empty() && !abort_requested_.load())
            ask(addressing_event_kind::unaddressed_bridge, 0);
        return;
    }
    address_behind_master_bridges(masters, saved_bridge_state);
}

// Every master bridge in turn is put into its forwarding mode and each of
// its paired slaves selected, so that the single-device pass reaches the bus
// behind that slave; the pass records what it finds under the slave.
using namespace addressing_frames;

void CDALIAddressing::address_behind_master_bridges(const std::vector<device_ptr>& masters, int32_t saved_bridge_state)
{
    const addressing_services& io = addressing_hooks();
    if (!io.bridge_pairing_ids || !io.read_bridge_pairing_cell || !io.select_bridge_slave || !io.update_slave_bridge) {
        logging::warning("{} master bridges found: the devices behind them are not addressed", masters.size());
        return;
    }
    // The operating modes the masters' settings hold; each gets its own back
    // when the stage ends, however it ends.
    std::vector<std::pair<device_ptr, uint8_t>> modes;
    for (const device_ptr& m : masters) {
        try {
            const dali24_device_parameters_adapter parameters(*m);
            if (parameters.is_valid() && parameters.has_operating_mode())
                modes.emplace_back(m, parameters.get_operating_mode());
        } catch (const std::exception&) {
            // Settings of another class hold no mode.
        }
    }
    struct end_of_stage {
        CDALIAddressing& engine;
        int32_t saved_state;
        const std::vector<std::pair<device_ptr, uint8_t>>& modes;
        ~end_of_stage()
        {
            try {
                engine.network->exchange_bridge_state(saved_state);
                engine.network->leave_bridge_io_mode();
                for (const auto& [master, mode] : modes) {
                    engine.send(special24(c24_dtr0, mode));
                    master->send_frame(instruction24(0xFB, i24_set_operating_mode));
                }
            } catch (...) {
                // An abort or a lost bus ends the stage; what was restored stays.
            }
            engine.bridge_slave.reset();
            engine.bridge_master.reset();
            engine.last_bridge = false;
        }
    } on_exit{*this, saved_bridge_state, modes};

    // Mode 0 for every master first, so that none forwards while another is
    // worked through. SET OPERATING MODE is a configuration instruction: a
    // device takes it only when it comes twice.
    send(special24(c24_dtr0, 0));
    for (const auto& [master, mode] : modes)
        if (mode != 0) master->send_frame(instruction24(0xFB, i24_set_operating_mode));

    for (size_t k = 0; k < masters.size() && !abort_requested_.load(); ++k) {
        last_bridge = k + 1 == masters.size();
        address_behind_master(masters[k]);
    }
}

void CDALIAddressing::address_behind_master(const device_ptr& master)
{
    const addressing_services& io = addressing_hooks();
    if (master->is_valid(device_valid::product_code))
        for (uint32_t i = 0; i < 5; ++i)
            if (bridge_line_codes[i] == master->product_code) network->bridge_line_mask |= 1u << i;
    network->exchange_bridge_state(0x5);

    // The master forwards to its selected slave in operating mode 0x80.
    send(special24(c24_dtr0, 0x80));
    master->send_frame(instruction24(0xFB, i24_set_operating_mode));
    struct back_to_mode_0 {
        CDALIAddressing& engine;
        const device_ptr& master;
        ~back_to_mode_0()
        {
            try {
                engine.send(special24(c24_dtr0, 0));
                master->send_frame(instruction24(0xFB, i24_set_operating_mode));
            } catch (...) {
            }
        }
    } on_exit{*this, master};

    const std::vector<device_ptr> slaves = master->list_bridges(false, true);
    const std::vector<uint32_t> ids = io.bridge_pairing_ids(*master);
    if (ids.empty()) return;
    if (slaves.size() != ids.size()) {
        // The tree does not know the master's slaves yet: the pass on the
        // master's own bus finds them.
        bridge_master = master;
        bridge_slave.reset();
        do_current_network_addressing_pass();
        return;
    }
    const auto parent_network = std::dynamic_pointer_cast<CDALINetwork>(master->get_parent());
    std::optional<quiet_mode_guard> quiet;
    if (parent_network) {
        if (parent_network->bus_interface) parent_network->bus_interface->abort_flag = false;
        quiet.emplace(parent_network, 255);
    }
    for (unsigned i = 0; i < ids.size() && !abort_requested_.load(); ++i) {
        // The slave with the radio id of entry i.
        device_ptr slave = slaves[i];
        for (const device_ptr& s : slaves)
            if (s->is_valid(device_valid::ident) && s->ident_low == ids[i]) slave = s;
        int present = io.read_bridge_pairing_cell(*master, i);
        while (present == 0) {
            // The user may bring the slave back and have the cell read again;
            // with no one to ask the slave is passed over.
            if (!events.notify || !ask(addressing_event_kind::slave_missing, static_cast<int32_t>(ids[i])) ||
                answer.value() == 0)
                break;
            present = io.read_bridge_pairing_cell(*master, i);
        }
        if (present != 1 || !io.select_bridge_slave(*master, i)) continue;
        bridge_slave = slave;
        bridge_master = master;
        // The view shows the slave before its bus is searched.
        if (!ask(addressing_event_kind::show_node, static_cast<int32_t>(slave->id))) break;
        do_current_network_addressing_pass();
        if (parent_network) {
            quiet.reset();
            quiet.emplace(parent_network, 255);
        }
        network->enter_bridge_io_mode();
        if (!io.update_slave_bridge(*slave, 1))
            logging::warning("the filter of slave bridge {} could not be written", narrow_text(slave->name));
    }
}

// ---- Frames ----

int CDALIAddressing::send(const base_dali_frame& frame) { return network->send_frame(frame); }

int CDALIAddressing::send3(const base_dali_frame& frame) { return network->send_frame_with_retries(frame, 3); }

int CDALIAddressing::query(const base_dali_frame& frame)
{
    int result = -2;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = network->send_frame(frame);
        if (result >= 0 || result == -2) return result;
    }
    return result;
}

// ---- Events ----

void CDALIAddressing::post(int32_t kind, std::wstring text, int32_t value)
{
    events.post(addressing_event{std::move(text), kind, value});
}

bool CDALIAddressing::ask(int32_t kind, int32_t value)
{
    answer.set_ready(false);
    if (!events.notify) return !abort_requested_.load();  // no one to ask: go on
    if (!events.post(addressing_event{{}, kind, value})) return false;
    return answer.wait([this] { return abort_requested_.load(); }) && !abort_requested_.load();
}

void CDALIAddressing::post_percent(int position)
{
    const int value = progress_range_ != 0
                          ? static_cast<int>(static_cast<unsigned>(position) * 100u / static_cast<unsigned>(progress_range_))
                          : position;
    post(addressing_event_kind::percent, {}, value);
}

void CDALIAddressing::advance() { post_percent(++progress_position_); }

void CDALIAddressing::set_position(int position)
{
    progress_position_ = position;
    post_percent(position);
}

void CDALIAddressing::set_range(int range) { progress_range_ = range; }

void CDALIAddressing::attach_progress(int range)
{
    if (!network) return;
    network->progress_tracker = this;
    progress_position_ = 0;
    progress_range_ = range;
}

void CDALIAddressing::detach_progress()
{
    if (network && network->progress_tracker == this) network->progress_tracker = nullptr;
}

// "Adresse: n/64", n counting the addresses looked at from 1: the line
// that opens a class shows 1, the scan of A0 1 again, of A63 64.
std::wstring CDALIAddressing::address_line(int address) const
{
    return format_text(addressing_text(addressing_text_id::address_line), address, 64);
}

void CDALIAddressing::pause(int milliseconds) const
{
    const int ms = milliseconds * pause_percent / 100;
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
