#pragma once
// State of the stand-in bus access library the binding tests load: the ports
// a server would have, and what the binding handed over.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct fake_library_state {
    int32_t library_version = 421;
    int32_t server_version = 472;
    int32_t send_result = -1;
    std::vector<uint32_t> ports;                            // as EnumPorts lists them
    std::map<uint32_t, std::vector<uint8_t>> feature1;      // per port
    std::map<int32_t, uint32_t> handles;                    // open handles → port
    int32_t next_handle = 1;
    int opens = 0, closes = 0, sends = 0;
    uint32_t last_open_port = 0;
    int32_t last_open_window = 0;
    std::vector<uint8_t> last_setup;                        // of an open with set-up data
    uint32_t last_feature_block_size = 0;
    std::vector<uint32_t> sent_data;                        // data words of SendBusData
    std::deque<int32_t> open_results;                       // errors for the next opens with set-up data
    int32_t token_result = 241;
    std::string token;
    int token_fetches = 0;
    int32_t open_type = 0;                                  // reported type for plain opens (0: as asked)
    std::deque<std::vector<uint8_t>> generic_answers;       // answers of SendGenericData, in turn
    int generic_requests = 0;
};

extern "C" fake_library_state* fake_state();
