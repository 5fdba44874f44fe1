/*
 * Rereads a display network from its gateway while the document's object is changed only in jobs
 * given to post_to_ui. The worker has a copy made there, waits for it, refreshes the copy, and
 * posts a second job that carries the result into the document's network and then calls applied. A
 * failed read ends before that job, so the document keeps its old values.
 */
#include "configurator/app/network_work.h"

#include <future>

#include "configurator/gateways/kirt_network.h"
#include "configurator/model/base_device_settings.h"
#include "platform/logging/logger.h"

void take_refreshed_display(KIRT_Websocket_DALI_Network& network, const KIRT_Websocket_DALI_Network& fresh)
{
    if (&network == &fresh) return;
    const uint32_t id = network.id;
    const std::wstring name = network.name;
    const uint32_t flags = network.node_flags;
    // Overwrites the base fields wholesale, which is why id, name and node_flags were set aside
    // first: those three stay the document's own.
    static_cast<dali_device_fields&>(network) = static_cast<const dali_device_fields&>(fresh);
    network.id = id;
    network.name = name;
    network.node_flags = flags;
    network.port_id = fresh.port_id;
    network.interface_type = fresh.interface_type;
    network.url = fresh.url;
    network.name_text = fresh.name_text;
    network.first_text = fresh.first_text;
    network.second_text = fresh.second_text;
    network.line_record = fresh.line_record;
    auto& lines = network.get_lines();
    // With an equal count the existing line objects stay in place; otherwise the fresh ones are
    // adopted and need this network as their parent.
    if (lines.size() != fresh.get_lines().size()) {
        lines = fresh.get_lines();
        const device_ptr self = network.shared_from_this();
        for (const auto& line : lines) line->set_parent(self);
    }
}

std::function<void(std::shared_ptr<CDALINetwork>)> make_network_work(network_work_parts parts)
{
    return [parts = std::move(parts)](std::shared_ptr<CDALINetwork> network) {
        if (!network || network->get_node_kind() != node_kind::kirt_websocket_network || !parts.post_to_ui) return;
        // The copy is made on the user-interface thread, which owns the
        // document's networks; this thread reads the gateway into it only.
        using display_ptr = std::shared_ptr<KIRT_Websocket_DALI_Network>;
        // A promise is move-only; the shared_ptr keeps the posted job copyable.
        auto made = std::make_shared<std::promise<display_ptr>>();
        std::future<display_ptr> copied = made->get_future();
        parts.post_to_ui([network, made] {
            display_ptr copy;
            if (auto* display = dynamic_cast<KIRT_Websocket_DALI_Network*>(network.get())) {
                copy = std::dynamic_pointer_cast<KIRT_Websocket_DALI_Network>(display->clone());
                // Its own settings object: the read must not change the one
                // the pages edit.
                if (copy && copy->settings)
                    copy->settings = std::shared_ptr<BaseDeviceSettings>(copy->settings->clone());
            }
            // Reached with a null copy too, so the worker waiting in copied.get() is released.
            made->set_value(std::move(copy));
        });
        // Blocks until the posted job has run, so this must not be called on the thread that runs
        // it.
        const display_ptr copy = copied.get();
        if (!copy) return;
        const bool read = parts.refresh ? parts.refresh(*copy) : copy->refresh_from_interface();
        if (!read) {
            logging::warning("Start-up read of the display network {} failed", network->id);
            return;
        }
        parts.post_to_ui([network, copy, applied = parts.applied] {
            auto* target = dynamic_cast<KIRT_Websocket_DALI_Network*>(network.get());
            if (!target) return;
            take_refreshed_display(*target, *copy);
            if (applied) applied(network);
        });
    };
}
