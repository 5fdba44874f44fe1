// A stand-in for the bus access library with the same exports, for tests of
// the binding's own logic: port matching, block layouts, windows passed on.
#include <algorithm>
#include <cstring>

#include "access_library/include/ostrevan.h"
#include "configurator/bus/tests/fake_library.h"

namespace {
fake_library_state state;
}

extern "C" {

// Gives a test the same object the exports work on. Default visibility keeps the symbol exported
// even in a build that hides symbols by default.
__attribute__((visibility("default"))) fake_library_state* fake_state() { return &state; }

int32_t GetDLLVersion(int32_t what) { return what == 2 ? state.server_version : state.library_version; }

int32_t OpenPort(uint32_t* port_id, void* setup_block, int32_t window)
{
    ++state.opens;
    uint32_t type;
    std::memcpy(&type, setup_block, 4);
    state.last_open_port = *port_id;
    state.last_open_window = window;
    // The block starts with a 32-bit type whose bit 0x800000 says that set-up data follows. For
    // example, 0x800015 is type 21 with data, so 4072 bytes are recorded; other types record 243,
    // and the caller's block must be that large.
    if (type & 0x800000) {
        auto* bytes = static_cast<uint8_t*>(setup_block);
        state.last_setup.assign(bytes, bytes + ((type & 0x7FFFFF) == 21 ? 4072 : 243));
        // A queued error ends the open before the port is listed or a handle is made, so a retry
        // finds the state of a port that was never created.
        if (!state.open_results.empty()) {
            const int32_t error = state.open_results.front();
            state.open_results.pop_front();
            return error;
        }
        state.ports.push_back(*port_id);
        type &= 0x7FFFFF;
        std::memcpy(setup_block, &type, 4);
    }
    if (!(type & 0x800000) && state.open_type) {
        const uint32_t reported = static_cast<uint32_t>(state.open_type);
        std::memcpy(setup_block, &reported, 4);
    }
    const int32_t handle = state.next_handle++;
    state.handles[handle] = *port_id;
    return handle;
}

int32_t OpenPortCB(uint32_t*, void*, ostrevan_callback, uint32_t) { return -1; }

int32_t ClosePort(int32_t handle)
{
    ++state.closes;
    // The erase count tells the cases apart: 1 for an open handle, -4 for an unknown or already
    // closed one. Both have been counted in closes.
    return state.handles.erase(handle) ? 1 : -4;
}

int32_t EnumPorts(uint8_t* buffer, uint32_t* length)
{
    // Lengths are in bytes. With three ports, a caller offering less than 12 gets -11 and the
    // needed 12 in its length, and can call again with a larger buffer.
    const uint32_t needed = static_cast<uint32_t>(state.ports.size() * 4);
    if (*length < needed) {
        *length = needed;
        return -11;
    }
    if (needed) std::memcpy(buffer, state.ports.data(), needed);
    *length = needed;
    return 0;
}

int32_t SelectInterface(int32_t*, int32_t*, uint32_t*, int32_t) { return -1; }
int32_t GetInterfaceName(int32_t, char* buffer, int32_t length) { return std::strncpy(buffer, "fake", length), 1; }

int32_t SendBusData(int32_t, uint32_t, uint32_t data, int32_t, int32_t, int32_t, uint32_t)
{
    ++state.sends;
    state.sent_data.push_back(data);
    return state.send_result;
}

int32_t SendDALIData(int32_t, int32_t, int32_t, int32_t, int32_t) { return -4; }
int32_t SendGenericData(int32_t, void* buffer, int32_t)
{
    ++state.generic_requests;
    if (state.generic_answers.empty()) return 0;
    const std::vector<uint8_t> answer = state.generic_answers.front();
    state.generic_answers.pop_front();
    // The answer overwrites the request in place, so a queued answer must fit the caller's buffer.
    // With nothing queued the buffer stays as it was.
    std::memcpy(buffer, answer.data(), answer.size());
    return static_cast<int32_t>(answer.size());
}

int32_t GetDeviceFeatures(int32_t handle, void* block, uint32_t size)
{
    state.last_feature_block_size = size;
    auto* bytes = static_cast<uint8_t*>(block);
    // The block size selects the layout. Sizes 4096 and 268 both put the count at offset 4 and the
    // data at 16; other sizes put them at 2 and 14. The count is copied with memcpy because offset
    // 2 is not aligned for an int32_t.
    const size_t at = size == 4096 ? 2 : 0;
    const size_t word = size == 268 ? 4 : 2;  // the unpacked block has a 32-bit header
    const size_t result_at = at + word, data_at = at + word + 12;
    const auto it = state.handles.find(handle);
    const std::vector<uint8_t> data = it == state.handles.end() ? std::vector<uint8_t>{} : state.feature1[it->second];
    const int32_t count = static_cast<int32_t>(data.size());
    std::memcpy(bytes + result_at, &count, 4);
    if (!data.empty()) std::memcpy(bytes + data_at, data.data(), data.size());
    return count;
}

int32_t SetDeviceFeatures(int32_t, void*, uint32_t size)
{
    state.last_feature_block_size = size;
    return 0;
}

int32_t SetServerProperty(int32_t, int32_t*) { return 0; }
int32_t get_iot_cloud_token(const char*, uint8_t* buffer, uint32_t* length)
{
    ++state.token_fetches;
    // The extra byte is the terminating zero. A shorter buffer receives just its first bytes, and
    // the length is not updated.
    if (state.token_result == 0) std::memcpy(buffer, state.token.c_str(), std::min<size_t>(*length, state.token.size() + 1));
    return state.token_result;
}
}
