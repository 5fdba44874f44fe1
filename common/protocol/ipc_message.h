#pragma once
// The 4096-byte block that travels through a channel, the command numbers,
// and the layouts of every request and reply.  Little-endian, packed; the
// whole block is copied both ways whatever its length field says.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace protocol {

static_assert(std::endian::native == std::endian::little,
              "the channel layouts are little-endian packed structs");

inline constexpr size_t ipc_block_size = 4096;

enum class ipc_command : uint16_t {
    open_port = 1,
    close_port = 2,
    send_data = 3,
    get_server_version = 4,
    end_thread = 6,
    send_generic_data = 7,
    get_device_features = 9,
    enum_ports = 10,
    set_server_property = 11,
    set_device_features = 12,
    query_port_connected = 13,
    force_close_port = 14,
};

struct ipc_message {
    alignas(8) std::array<uint8_t, ipc_block_size> bytes{};

    uint16_t length() const { return get<uint16_t>(0); }
    uint16_t command() const { return get<uint16_t>(2); }
    void set_header(uint16_t length, ipc_command command)
    {
        put<uint16_t>(0, length);
        put<uint16_t>(2, static_cast<uint16_t>(command));
    }

    // Typed access to a field or a whole layout at a byte offset.
    template <class T>
    T get(size_t offset = 0) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
    template <class T>
    void put(size_t offset, const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }
    template <class T>
    void put(const T& layout) { put(0, layout); }

    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
};
static_assert(sizeof(ipc_message) == ipc_block_size);

#pragma pack(push, 1)

struct ipc_header {
    uint16_t length;
    uint16_t command;
};

// ipc_command::open_port, server channel and then device channel.
struct open_request {
    ipc_header header;       // length 266, or 4096 when the parameters fill the block
    int32_t client_handle;
    uint32_t port;           // reply: the port id actually used
    int32_t type;            // 0 resolve only, 1 detect and open, else that kind; reply: the kind
    uint32_t client_window;  // 0 = no notifications
    uint32_t reserved;
    int32_t result;          // > 0 open (the handle) or resolved; <= 0 failure
    uint8_t parameters[ipc_block_size - 28];
};
inline constexpr uint16_t open_request_length = 266;
inline constexpr size_t open_parameters_offset = 28;

struct server_version_message {
    ipc_header header;  // length 12
    int32_t major;      // reply 47
    int32_t minor;      // reply 2
};
inline constexpr int32_t server_version_major = 47;
inline constexpr int32_t server_version_minor = 2;

inline constexpr size_t enum_ports_page_size = 1019;
struct enum_ports_message {
    ipc_header header;  // length 20
    int32_t count;      // reply: entries in this page
    uint16_t first_index;
    int32_t ports[enum_ports_page_size];
};

struct set_server_property_message {
    ipc_header header;  // length 8
    int32_t value;
};

struct end_thread_message {
    ipc_header header;  // length 28
    uint8_t unused[24];
};

struct close_port_message {
    ipc_header header;  // length 12
    int32_t client_handle;
    int32_t result;     // request -1; reply -4 not a client, 0 others remain, 1 closed
};

// ipc_command::send_data; the same layout is the device's reply block.
struct send_request {
    ipc_header header;      // length 27
    int32_t client_handle;
    uint16_t frame_type;
    uint16_t flags;
    uint8_t device_type;
    uint8_t dtr;
    uint32_t data;
    uint8_t extra;          // line selection of multi-line interfaces
    int32_t result;         // answer byte 0..255 or a bus result code
    int32_t pending;        // frames still to pass before the completing one
};
inline constexpr uint16_t send_request_length = 27;

inline constexpr size_t generic_payload_max = ipc_block_size - 12;
struct generic_data_message {
    ipc_header header;      // length 4096
    int32_t client_handle;
    int32_t length;         // request: payload length; reply: reply bytes
    uint8_t payload[generic_payload_max];
};

// ipc_command::get_device_features / set_device_features: the caller's block.
struct feature_block {
    uint8_t selector;       // layout selector of the caller
    uint8_t unused;
    uint16_t command;
    int32_t size_value;     // request: size value; reply: result
    int32_t client_handle;
    int32_t feature_id;
    uint8_t data[ipc_block_size - 16];
};

struct query_port_connected_message {
    ipc_header header;      // length 28
    int32_t unused1;
    uint32_t port;
    int32_t one;            // 1
    uint8_t unused2[8];
    int32_t result;         // 0 connected, -1 not
};

struct force_close_port_message {
    ipc_header header;      // length 12
    int32_t a;              // -1
    int32_t result;         // request -1, reply 1
};

#pragma pack(pop)

static_assert(sizeof(open_request) == ipc_block_size);
static_assert(offsetof(open_request, client_handle) == 4);
static_assert(offsetof(open_request, port) == 8);
static_assert(offsetof(open_request, type) == 12);
static_assert(offsetof(open_request, client_window) == 16);
static_assert(offsetof(open_request, result) == 24);
static_assert(offsetof(open_request, parameters) == open_parameters_offset);
static_assert(sizeof(server_version_message) == 12);
static_assert(offsetof(enum_ports_message, first_index) == 8);
static_assert(offsetof(enum_ports_message, ports) == 10);
static_assert(sizeof(enum_ports_message) == 4086);
static_assert(sizeof(set_server_property_message) == 8);
static_assert(sizeof(end_thread_message) == 28);
static_assert(sizeof(close_port_message) == 12);
static_assert(sizeof(send_request) == send_request_length);
static_assert(offsetof(send_request, frame_type) == 8);
static_assert(offsetof(send_request, flags) == 10);
static_assert(offsetof(send_request, device_type) == 12);
static_assert(offsetof(send_request, dtr) == 13);
static_assert(offsetof(send_request, data) == 14);
static_assert(offsetof(send_request, extra) == 18);
static_assert(offsetof(send_request, result) == 19);
static_assert(offsetof(send_request, pending) == 23);
static_assert(sizeof(generic_data_message) == ipc_block_size);
static_assert(offsetof(generic_data_message, payload) == 12);
static_assert(sizeof(feature_block) == ipc_block_size);
static_assert(offsetof(feature_block, size_value) == 4);
static_assert(offsetof(feature_block, client_handle) == 8);
static_assert(offsetof(feature_block, feature_id) == 12);
static_assert(sizeof(query_port_connected_message) == 28);
static_assert(offsetof(query_port_connected_message, port) == 8);
static_assert(offsetof(query_port_connected_message, result) == 24);
static_assert(sizeof(force_close_port_message) == 12);

// Channel base names: prefix + the number as eight lower-case hex digits.
inline constexpr const char* server_channel_prefix = "OstrevanQXServerIPC_";
inline constexpr const char* device_channel_prefix = "OstrevanQXDeviceIPC_";
inline constexpr size_t object_name_max = 499;

// The machine-wide client-handle counter of the library.
inline constexpr const char* handle_counter_mapping = "Ostrevan_QX-{EC492BF6-9573-4adc-95BD-5189C1E34C83}";
inline constexpr const char* handle_counter_semaphore = "Ostrevan_QX_DllSemaphore_NextFreeHandle";

}  // namespace protocol
