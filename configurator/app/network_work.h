#pragma once
// The start-up work of a network (thread message 1163, kind 5): a websocket
// display network reads its data and lines from its gateway. The worker that
// application_messages starts has a copy of the network made on the
// user-interface thread, reads the gateway into the copy, and posts the copy
// back; the network takes it over on the user-interface thread, so the tree
// never reads a network whose lines are half changed and the worker never
// reads what the user-interface thread may change.

#include <functional>
#include <memory>

class CDALINetwork;
class KIRT_Websocket_DALI_Network;

struct network_work_parts {
    // Runs a function on the user-interface thread, later. The worker waits
    // for the first one it posts (the copy).
    std::function<void(std::function<void()>)> post_to_ui;
    // Reads the network's data from its gateway into the copy given; false
    // when the gateway did not answer. Empty: refresh_from_interface.
    std::function<bool(KIRT_Websocket_DALI_Network& copy)> refresh;
    // After a network took over what was read (user-interface thread).
    std::function<void(const std::shared_ptr<CDALINetwork>& network)> applied;
};

// The work for application_messages::network_work. Networks other than
// websocket display networks have no start-up work.
std::function<void(std::shared_ptr<CDALINetwork>)> make_network_work(network_work_parts parts);

// What a refreshed copy read, taken over by the document's network: the
// network keeps its id, name, node state and its lines (and their devices)
// unless the gateway now has another number of lines.
void take_refreshed_display(KIRT_Websocket_DALI_Network& network, const KIRT_Websocket_DALI_Network& fresh);
