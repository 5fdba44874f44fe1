/*
 * Binds the bus access library at run time and keeps one port of it open. Each call resolves its
 * library function by name and gives a fallback value when there is none. The open_* methods store
 * the set-up data of one kind of connection and pass it to open_with_setup, which adopts a
 * matching port or creates a new one. The sends and feature calls go through ensure_port_open,
 * which uses the stored data to open the port again when no port id is held. Port handle, port id
 * and interface type belong together and are changed together.
 */
#include "configurator/bus/dali_dll.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "access_library/include/ostrevan.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus/user_messages.h"
#include "platform/logging/logger.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"

namespace fs = std::filesystem;

namespace {

// Flag in the type word that tells the library that set-up data follows it; type 16 with set-up
// data is sent as 0x800010.
constexpr uint32_t setup_data_follows = 0x800000;
constexpr size_t feature_data_bytes = 252;

// A text that should end with a NUL inside `size` bytes; a missing NUL ends
// it at the buffer's end instead of reading on.
std::string bounded_text(const uint8_t* data, size_t size, size_t& offset)
{
    // After a text without a NUL the offset lies one past the size, so this test makes the next
    // read return an empty text. With "ab", NUL, "c" the first call returns "ab" and moves the
    // offset from 0 to 3.
    if (offset >= size) return {};
    const char* start = reinterpret_cast<const char*>(data + offset);
    const size_t length = strnlen(start, size - offset);
    offset += length + 1;
    return std::string(start, length);
}

// Any failure, including a value that is not a plain string, gives an empty text, which
// library_folders takes as no configured folder.
std::string registry_folder()
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, CDALIdll::registry_key, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return {};
    char buffer[501]{};
    // One byte less than the buffer holds, and strnlen stops at the reported size, because a
    // registry string may be stored without its NUL.
    platform::DWORD type = 0, bytes = 500;
    const auto status = platform::RegQueryValueExA(key, "OstrevanDLLPath", nullptr, &type,
                                                   reinterpret_cast<platform::BYTE*>(buffer), &bytes);
    platform::RegCloseKey(key);
    if (status != platform::ERROR_SUCCESS || type != platform::REG_SZ) return {};
    return std::string(buffer, strnlen(buffer, bytes));
}

// Code is only loaded from a folder that nobody but its owner (this user or
// root) can change.
bool is_trusted_folder(const fs::path& folder)
{
    // A relative path would depend on the current directory of the process.
    if (!folder.is_absolute()) return false;
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != getuid() && st.st_uid != 0) return false;
    // Mode 0755 passes, 0775 does not, since the group could then write to the folder.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Writes the low byte first: 0x800010 becomes 10 00 80 00. The block must already hold at least
// four bytes from `at`.
void put_u32(std::vector<uint8_t>& block, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

CDALIdll::CDALIdll() = default;

CDALIdll::~CDALIdll()
{
    // Without an open handle there is nothing to give back, so the library is not asked for its
    // close function.
    if (port_handle_ > 0) close_port();
}

bool CDALIdll::is_send_twice_command(int command) const
{
    return (command >= 32 && command <= 128) || command == 258 || command == 259;
}

// The three ranges lie inside 32 to 128, so each command accepted here is also a send-twice
// command.
bool CDALIdll::is_dtr_command(int command) const
{
    return (command >= 42 && command <= 47) || (command >= 64 && command <= 79) || command == 128;
}

std::vector<fs::path> CDALIdll::library_folders() const
{
    // The program's own folder is listed ahead of the configured one.
    std::vector<fs::path> folders{platform::executable_folder()};
    const fs::path configured = registry_folder();
    if (!configured.empty()) {
        if (is_trusted_folder(configured))
            folders.push_back(configured);
        else
            logging::warning("bus access library folder '{}' ignored: not an absolute folder of its owner only",
                             configured.string());
    }
    return folders;
}

// Does nothing when the library is already loaded; after a failed load the next call tries again.
bool CDALIdll::load_library()
{
    if (module_.is_loaded()) return true;
    if (!module_.load(library_name, library_folders())) return false;
    // The version is kept because it selects the block layout in pack_feature_block and
    // unpack_feature_block.
    if (auto version = module_.function<decltype(&GetDLLVersion)>("GetDLLVersion")) library_version_ = version(1);
    return true;
}

int CDALIdll::get_version(int flags)
{
    auto version = resolve<decltype(&GetDLLVersion)>("GetDLLVersion");
    if (!version) return 0;
    // Bit 0x100 wins over bit 0: flags 0x101 ask for version 2, flags 1 for version 1 and flags 0
    // for version 0. version_gate reads 1 as the library's version and 2 as the server's.
    return version((flags & 0x100) ? 2 : (flags & 1));
}

std::string CDALIdll::get_interface_name(int type)
{
    auto name = resolve<decltype(&GetInterfaceName)>("GetInterfaceName");
    if (!name) return "unknown";
    // One byte more than the library is told about, so a name that fills all 200 bytes still ends
    // in a zero.
    char buffer[201]{};
    // A negative type asks for the name of the interface type currently held.
    name(type < 0 ? interface_type_ : type, buffer, 200);
    return std::string(buffer, strnlen(buffer, 200));
}

// Found ids are appended, so the caller's list must be empty if it wants only this result. On
// false nothing was added.
bool CDALIdll::enum_ports(std::vector<int>& ports)
{
    auto enumerate = resolve<decltype(&EnumPorts)>("EnumPorts");
    if (!enumerate) return false;
    // Room for 100 port ids of four bytes each.
    std::vector<uint8_t> buffer(400);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    int result = enumerate(buffer.data(), &length);
    // Code -11 with a larger length is taken as a request for a bigger buffer, and the call is
    // repeated once with that size.
    if (result == -11 && length > buffer.size()) {
        buffer.resize(length);
        length = static_cast<uint32_t>(buffer.size());
        result = enumerate(buffer.data(), &length);
    }
    if (result < 0) return false;
    // The reported length is limited to the buffer, and the loop below takes whole ids only: a
    // length of 10 yields two ids.
    length = std::min<uint32_t>(length, static_cast<uint32_t>(buffer.size()));
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
        int32_t id;
        std::memcpy(&id, buffer.data() + i, 4);
        ports.push_back(id);
    }
    return true;
}

// Both bounds are inclusive. Unlike enum_ports, this clears the list first, so it is empty after a
// failure.
bool CDALIdll::enum_ports_in_range(int first, int last, std::vector<int>& ports)
{
    ports.clear();
    std::vector<int> all;
    if (!enum_ports(all)) return false;
    for (int id : all)
        if (id >= first && id <= last) ports.push_back(id);
    return true;
}

// Returns the opened interface type, or the library's code of zero or less on failure. With
// type_flags 0 the stored type, port id and handle are left as they were.
int CDALIdll::open_port(int port_id, int type_flags, platform::HWND window)
{
    auto open = resolve<decltype(&OpenPort)>("OpenPort");
    usb_serial_ = -1;
    if (!open) return -1;
    // The library gets the id and the type word by address and may change both, so the values used
    // afterwards are read back from them.
    uint32_t id = static_cast<uint32_t>(port_id);
    // A whole block, so that type flags that claim set-up data never make the
    // library read past the type word.
    std::vector<uint8_t> block(244, 0);
    put_u32(block, 0, static_cast<uint32_t>(type_flags));
    const int handle = open(&id, block.data(), static_cast<int32_t>(window));
    uint32_t type;
    std::memcpy(&type, block.data(), 4);
    if (type_flags != 0) {
        interface_type_ = static_cast<int>(type);
        port_id_ = static_cast<int>(id);
        port_handle_ = handle;
    }
    if (handle <= 0) {
        if (type_flags != 0) {
            // After a failure the type field holds the error code, and a port id of 0 lets
            // ensure_port_open try again later.
            interface_type_ = handle;
            port_id_ = 0;
            port_handle_ = 0;
        }
        return handle;
    }
    // Port ids of type 11 start at 1280, so id 1285 gives serial 5.
    if (type == 11) usb_serial_ = static_cast<int>(id) - 1280;
    return static_cast<int>(type);
}

// Forgets the port but keeps the set-up data (gateway address, host, URL, cloud device), from
// which ensure_port_open can open it again. The fields are reset whatever the library returns.
int CDALIdll::close_port()
{
    int result = 0;
    if (port_handle_ > 0) {
        if (auto close = resolve<decltype(&ClosePort)>("ClosePort")) result = close(port_handle_);
    }
    port_handle_ = 0;
    interface_type_ = 1;
    port_id_ = 0;
    return result;
}

// True when a port id is held afterwards. An open port costs only the guard and one test;
// otherwise the stored set-up data decides which open_* method runs. With no set-up data the
// result stays 0 and the call returns false.
bool CDALIdll::ensure_port_open()
{
    // A call made while another is still inside returns false at once, and its send then reports
    // -20. This also stops a reopen from starting a second one.
    if (reopen_guard_.exchange(true)) return false;
    bool ok = false;
    try {
        if (port_id_ != 0) {
            ok = true;
        } else {
            // The interface's own window again, so that a reopened port still
            // reports its frames and its loss.
            const platform::HWND window = notification_window();
            int result = 0;
            // The order matters where fields are shared: open_host_3 and open_host both use host_,
            // so the extra texts must be tested before the host alone.
            if (gateway_address_ != 0) {
                char text[INET_ADDRSTRLEN]{};
                inet_ntop(AF_INET, &gateway_address_, text, sizeof text);
                result = open_tcp_gateway(text, window);
            } else if (!plc_text2_.empty() || !plc_text3_.empty()) {
                result = open_host_3(host_, plc_text2_, plc_text3_, window);
            } else if (!host_.empty()) {
                result = open_host(host_, opc_ua_port_, window);
            } else if (!url_.empty()) {
                result = open_url(url_, window);
            } else if (!cloud_device_id_.empty()) {
                result = open_cloud(cloud_device_id_, window);
            }
            ok = result > 0 && port_id_ != 0;
            // Posted only after an actual reopen, not when the port was open already.
            if (ok) post_to_application(interface_port_message, 4, 0);
        }
    } catch (...) {
        // Exceptions stop here so that the guard is always released; otherwise each later call
        // would be refused. The port id tells whether the open had got far enough to count.
        ok = port_id_ != 0;
    }
    reopen_guard_ = false;
    return ok;
}

// Returns -4 when the library or its function is missing and -20 when no port could be opened;
// other values are the library's own. The message type is cut to 16 bits.
int CDALIdll::send_bus_data(int message_type, uint32_t data, int flags, int address, int dtr_dt, int extra)
{
    auto send = resolve<decltype(&SendBusData)>("SendBusData");
    if (!send) return -4;
    if (!ensure_port_open()) return -20;
    return send(port_handle_, static_cast<uint16_t>(message_type), data, flags, address, dtr_dt,
                static_cast<uint32_t>(extra));
}

int CDALIdll::send_generic_data(uint8_t* buffer, int length)
{
    auto send = resolve<decltype(&SendGenericData)>("SendGenericData");
    // Here a missing function gives 0, not the -4 of send_bus_data.
    if (!send) return 0;
    if (!ensure_port_open()) return -20;
    return send(port_handle_, buffer, length);
}

namespace {

// The library's block layouts, by its version.
std::vector<uint8_t> pack_feature_block(const feature_request& r, int version, bool get)
{
    // Up to version 360 a get passes the request structure as it lies in memory. A set uses the
    // packed layout at these versions too.
    if (get && version <= 360) {
        std::vector<uint8_t> block(sizeof r);
        std::memcpy(block.data(), &r, sizeof r);
        return block;
    }
    const bool wide = version >= 400;
    // 266 bytes are 2 for the header, three words of 4 and 252 data bytes. From version 400 on,
    // two more bytes in front carry the length 268, sent as 0C 01, inside a block of 4096.
    std::vector<uint8_t> block(wide ? 4096 : 266);
    size_t at = 0;
    if (wide) {
        block[0] = 268 & 0xFF;
        block[1] = 268 >> 8;
        at = 2;
    }
    block[at] = static_cast<uint8_t>(r.header);
    block[at + 1] = static_cast<uint8_t>(r.header >> 8);
    put_u32(block, at + 2, static_cast<uint32_t>(r.result));
    put_u32(block, at + 6, static_cast<uint32_t>(r.handle));
    put_u32(block, at + 10, static_cast<uint32_t>(r.feature));
    std::memcpy(block.data() + at + 14, r.data, sizeof r.data);
    return block;
}

// Must be called with the same version and direction as the pack call, since these alone tell
// where the fields lie.
void unpack_feature_block(feature_request& r, const std::vector<uint8_t>& block, int version, bool get)
{
    if (get && version <= 360) {
        std::memcpy(&r, block.data(), sizeof r);
        return;
    }
    const size_t at = version >= 400 ? 2 : 0;
    auto u32 = [&](size_t i) {
        uint32_t v;
        std::memcpy(&v, block.data() + i, 4);
        return static_cast<int32_t>(v);
    };
    r.header = block[at] | (block[at + 1] << 8);
    r.result = u32(at + 2);
    r.handle = u32(at + 6);
    r.feature = u32(at + 10);
    std::memcpy(r.data, block.data() + at + 14, sizeof r.data);
}

}  // namespace

// The request is both input and output: the block goes to the library and its answer is copied
// back over the request. The value returned is the result field of that answer, not the return
// value of the library call.
int CDALIdll::get_device_features(feature_request& request, int handle)
{
    auto get = resolve<decltype(&GetDeviceFeatures)>("GetDeviceFeatures");
    if (!get) return 0;
    // A handle above zero is used as given. open_with_setup relies on this for its probes, because
    // ensure_port_open would refuse while a reopen is running.
    if (handle <= 0) {
        if (!ensure_port_open()) return -20;
        handle = port_handle_;
    }
    auto block = pack_feature_block(request, library_version_, true);
    get(handle, block.data(), static_cast<uint32_t>(block.size()));
    unpack_feature_block(request, block, library_version_, true);
    return request.result;
}

int CDALIdll::set_device_features(feature_request& request, int handle)
{
    auto set = resolve<decltype(&SetDeviceFeatures)>("SetDeviceFeatures");
    if (!set) return 0;
    if (handle <= 0) {
        if (!ensure_port_open()) return -20;
        // Read only after ensure_port_open, which may just have set it.
        handle = port_handle_;
    }
    auto block = pack_feature_block(request, library_version_, false);
    set(handle, block.data(), static_cast<uint32_t>(block.size()));
    unpack_feature_block(request, block, library_version_, false);
    return request.result;
}

int CDALIdll::set_server_property(int id, int32_t* value)
{
    auto set = resolve<decltype(&SetServerProperty)>("SetServerProperty");
    if (!set) return -4;
    return set(id, value);
}

// The gate is written as one number, a digit each for minor and patch: 361 means 3.6.1 and 400
// means 4.0.0. Both the library and the server must reach it, and the first that does not is named
// in a message box.
bool CDALIdll::version_gate(int gate)
{
    auto version = resolve<decltype(&GetDLLVersion)>("GetDLLVersion");
    const int major = gate / 100, minor = gate / 10 % 10, patch = gate % 10;
    if (!version || version(1) < gate) {
        show_message_box(fmt::format(L"Bus Access Library version {}.{}.{} is required.", major, minor, patch),
                         message_box_icon::error);
        return false;
    }
    if (version(2) < gate) {
        show_message_box(fmt::format(L"Braxmoor version {}.{}.{} is required.", major, minor, patch),
                         message_box_icon::error);
        return false;
    }
    return true;
}

// Tries the existing ports of one id block first and adopts the one whose set-up data matches;
// only when none does is a new port created. Returns the type on success, -1 when a function or a
// free id is lacking, otherwise the library's code. The caller supplies the set-up bytes without
// the type word.
int CDALIdll::open_with_setup(int type, uint32_t block_first, uint32_t block_last, const std::vector<uint8_t>& setup,
                              const std::function<bool(const uint8_t*)>& matches, platform::HWND window)
{
    auto open = resolve<decltype(&OpenPort)>("OpenPort");
    auto close = resolve<decltype(&ClosePort)>("ClosePort");
    if (!open || !close) return -1;
    std::vector<int> ports;
    // The result is not needed: after a failed listing the list is empty and the search goes
    // straight to creating a port.
    enum_ports(ports);
    for (int id : ports) {
        if (static_cast<uint32_t>(id) < block_first || static_cast<uint32_t>(id) > block_last) continue;
        uint32_t probe_id = static_cast<uint32_t>(id), probe_type = static_cast<uint32_t>(type);
        int handle = open(&probe_id, &probe_type, 0);
        // A port that cannot be opened cannot be compared, so it is passed over.
        if (handle <= 0) continue;
        feature_request request;
        request.handle = handle;
        // Feature 1 is the query whose data the matches functions compare with the wanted set-up.
        request.feature = 1;
        if (get_device_features(request, handle) > 0 && matches(request.data)) {
            // The probe has no window; the adopted port needs ours, or its
            // frames and its loss would be reported to nobody.
            if (window) {
                // The probe's handle is given back before the same id is opened again with the
                // window.
                close(handle);
                uint32_t adopt_id = static_cast<uint32_t>(id), adopt_type = static_cast<uint32_t>(type);
                handle = open(&adopt_id, &adopt_type, static_cast<int32_t>(window));
                if (handle <= 0) {
                    interface_type_ = handle;
                    port_id_ = 0;
                    port_handle_ = 0;
                    return handle;
                }
            }
            port_handle_ = handle;
            port_id_ = id;
            interface_type_ = type;
            return type;
        }
        // A port that does not match must be closed here, as nothing keeps its handle.
        close(handle);
    }
    // Takes the lowest id not in use: with 0x2000000 and 0x2000001 listed, the new port gets
    // 0x2000002.
    uint32_t new_id = block_first;
    while (std::find(ports.begin(), ports.end(), static_cast<int>(new_id)) != ports.end()) ++new_id;
    // Every block is bounded, not only some of them: an id past the block
    // would name a port of another kind.
    if (new_id >= block_last) return -1;

    // The library copies a fixed 239 bytes of set-up data for most kinds
    // (4068 for a cloud device); the rest of the block stays zero.
    std::vector<uint8_t> block(std::max<size_t>(4 + setup.size(), 244));
    put_u32(block, 0, static_cast<uint32_t>(type) | setup_data_follows);
    // The set-up bytes follow directly after the four bytes of the type word.
    std::copy(setup.begin(), setup.end(), block.begin() + 4);
    uint32_t id = new_id;
    const int handle = open(&id, block.data(), static_cast<int32_t>(window));
    // The block may hold a password or token, so it is zeroed before either return below.
    std::fill(block.begin(), block.end(), 0);
    if (handle <= 0) {
        interface_type_ = handle;
        port_id_ = 0;
        port_handle_ = 0;
        return handle;
    }
    interface_type_ = type;
    port_id_ = static_cast<int>(id);
    port_handle_ = handle;
    return type;
}

int CDALIdll::open_tcp_gateway(const std::string& ipv4, platform::HWND window)
{
    uint32_t address = 0;
    // A text that is not an IPv4 address returns before the stored address is touched, so an
    // earlier gateway remains available for reopening.
    if (inet_pton(AF_INET, ipv4.c_str(), &address) != 1) return -1;
    gateway_address_ = address;
    std::vector<uint8_t> setup(4);
    std::memcpy(setup.data(), &address, 4);
    return open_with_setup(
        16, 0x2000000, 0x2000FFF, setup,
        [address](const uint8_t* data) {
            size_t at = 0;
            const std::string text = bounded_text(data, feature_data_bytes, at);
            uint32_t other = 0;
            // Compares the parsed addresses, not their spelling.
            return inet_pton(AF_INET, text.c_str(), &other) == 1 && other == address;
        },
        window);
}

int CDALIdll::open_host_3(const std::string& text1, const std::string& text2, const std::string& text3,
                          platform::HWND window)
{
    if (text1.empty()) return -1;
    // Stored before the version test, so the texts are kept even when the open is refused with
    // -100.
    set_plc_texts(text1, text2, text3);
    if (!version_gate(361)) return -100;
    std::vector<uint8_t> setup;
    // Each text is followed by its NUL, so an empty one still holds its place and the match below
    // can read the three in order.
    for (const std::string* t : {&text1, &text2, &text3}) {
        setup.insert(setup.end(), t->begin(), t->end());
        setup.push_back(0);
    }
    // A cut may remove the last NUL; the zero bytes of the 244-byte block behind the data then end
    // the text.
    if (setup.size() > 235) setup.resize(235);
    return open_with_setup(
        15, 0x1000000, 0x1000FFF, setup,
        [&](const uint8_t* data) {
            size_t at = 0;
            const std::string a = bounded_text(data, feature_data_bytes, at);
            const std::string b = bounded_text(data, feature_data_bytes, at);
            const std::string c = bounded_text(data, feature_data_bytes, at);
            return a == text1 && b == text2 && c == text3;
        },
        window);
}

int CDALIdll::open_url(const std::string& url, platform::HWND window)
{
    if (url.empty()) return -1;
    url_ = url;
    if (!version_gate(370)) return -100;
    std::vector<uint8_t> setup(url.begin(), url.end());
    // Leaves room for the NUL, so the set-up data is at most 234 bytes.
    if (setup.size() > 233) setup.resize(233);
    setup.push_back(0);
    return open_with_setup(
        18, 0x3000000, 0x3000FFF, setup,
        [&](const uint8_t* data) {
            size_t at = 0;
            return bounded_text(data, feature_data_bytes, at) == url;
        },
        window);
}

namespace {

// Wipes a text that held a secret before its memory is given back.
void wipe(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace

interface_login_services& interface_login_hooks()
{
    static interface_login_services services;
    return services;
}

// First tries without credentials. On -8 or -10 the prompt is asked, and the open is repeated with
// its answer until it succeeds, fails in another way or the prompt declines; the last result is
// returned.
int CDALIdll::open_host(const std::string& host, uint16_t port, platform::HWND window)
{
    if (host.empty()) return -1;
    set_host(host, port);
    if (!version_gate(360)) return -100;
    int32_t idle = 0;
    // Property 1 is set to 0 for the length of the attempts and to 5000 after them;
    // select_interface does the same around its dialog.
    set_server_property(1, &idle);
    std::string user, password;
    bool with_credentials = false;
    int result;
    const auto& prompt = credentials_prompt ? credentials_prompt : interface_login_hooks().ask_credentials;
    for (;;) {
        // Room for everything at once, so that no copy of the password is
        // left behind by a growing buffer.
        std::vector<uint8_t> setup;
        setup.reserve(2 + host.size() + 1 + user.size() + 1 + password.size() + 1);
        // The port comes low byte first: 4840 (0x12E8) becomes E8 12. The host follows, then user
        // and password if there are any, each with its NUL.
        setup = {static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)};
        setup.insert(setup.end(), host.begin(), host.end());
        setup.push_back(0);
        if (with_credentials) {
            setup.insert(setup.end(), user.begin(), user.end());
            setup.push_back(0);
            setup.insert(setup.end(), password.begin(), password.end());
            setup.push_back(0);
        }
        if (setup.size() > 234) {
            // Shrinking the vector leaves the cut bytes in its memory, out of reach of the later
            // fill, so they are zeroed first.
            std::fill(setup.begin() + 234, setup.end(), 0);
            setup.resize(234);
        }
        result = open_with_setup(
            17, 0x1001000, 0x1001FFF, setup,
            [&](const uint8_t* data) {
                size_t at = 2;
                // The port's data has the same layout as the set-up data, so the host starts at
                // offset 2. The credentials take no part in the comparison.
                return (data[0] | (data[1] << 8)) == port && bounded_text(data, feature_data_bytes, at) == host;
            },
            window);
        std::fill(setup.begin(), setup.end(), 0);
        // The prompt's first argument is true for -10 and false for -8.
        if ((result != -8 && result != -10) || !prompt || !prompt(result == -10, user, password))
            break;
        with_credentials = true;
    }
    wipe(password);
    idle = 5000;
    set_server_property(1, &idle);
    return result;
}

int CDALIdll::open_cloud(const std::string& device_id, platform::HWND window)
{
    if (!window) window = notification_window();
    if (device_id.empty()) return -1;
    if (!version_gate(400)) return -100;
    // A fetched token is kept only once a port opened with it: a token that
    // opened nothing is not offered again on the next reopen.
    std::string token = cloud_token_;
    if (token.empty()) {
        auto fetch = resolve<decltype(&get_iot_cloud_token)>("get_iot_cloud_token");
        if (!fetch) return -1;
        std::vector<uint8_t> buffer(4096, 0);
        uint32_t length = 4096;
        const int result = fetch(device_id.c_str(), buffer.data(), &length);
        // A failed fetch returns the library's code before the device id is stored.
        if (result != 0) return result;
        size_t at = 0;
        token = bounded_text(buffer.data(), buffer.size(), at);
        std::fill(buffer.begin(), buffer.end(), 0);
    }
    cloud_device_id_ = device_id;
    std::vector<uint8_t> setup(4068, 0);
    if (device_id.size() + 1 + token.size() <= setup.size()) {
        std::copy(device_id.begin(), device_id.end(), setup.begin());
        // The token starts one byte after the id, and the zero left between them ends the id: a
        // 36-character id puts the token at offset 37.
        std::copy(token.begin(), token.end(), setup.begin() + static_cast<long>(device_id.size()) + 1);
    }
    const int result = open_with_setup(
        21, 0x4000000, 0x4000FFF, setup,
        [&](const uint8_t* data) {
            size_t at = 0;
            return bounded_text(data, feature_data_bytes, at) == device_id;
        },
        window);
    std::fill(setup.begin(), setup.end(), 0);
    if (result > 0) cloud_token_ = token;
    std::fill(token.begin(), token.end(), '\0');
    return result;
}

// Lets the library's selection dialog choose a port and takes over its set-up data. The stored
// fields are replaced only on a result above zero, apart from the gateway address, which is
// cleared beforehand.
int CDALIdll::select_interface(int mode)
{
    auto select = resolve<decltype(&SelectInterface)>("SelectInterface");
    if (!select) return -1;
    int32_t idle = 0;
    set_server_property(1, &idle);
    // ensure_port_open tests the gateway address first, so an old one would win over a newly
    // chosen connection of another kind.
    gateway_address_ = 0;
    std::vector<uint8_t> description(480, 0);
    put_u32(description, 0, static_cast<uint32_t>(interface_type_) | 0xC00000);
    // The dialog starts from the port this binding holds; its probes are
    // queries that leave nothing open, so a confirmed choice comes back with
    // handle 0 (the binding's own handle, when it had one, is closed by then)
    // and is opened by the caller with the port id and type kept here.
    int32_t handle = port_handle_, id = port_id_;
    const int result = select(&handle, &id, reinterpret_cast<uint32_t*>(description.data()), mode);
    uint32_t type = 0;
    std::memcpy(&type, description.data(), 4);
    if (result > 0) {
        port_handle_ = handle > 0 ? handle : 0;
        port_id_ = id;
        // The mask removes setup_data_follows and everything above it from the type word.
        interface_type_ = static_cast<int>(type & 0x7FFFFF);
        size_t at = 4;
        switch (interface_type_) {
        case 16:
            std::memcpy(&gateway_address_, description.data() + 4, 4);
            break;
        case 17:
            opc_ua_port_ = static_cast<uint16_t>(description[4] | (description[5] << 8));
            // The dialog's description has the host at offset 8, not right behind the port as in
            // the block open_host builds.
            at = 8;
            host_ = bounded_text(description.data(), description.size(), at);
            break;
        case 15:
            host_ = bounded_text(description.data(), description.size(), at);
            plc_text2_ = bounded_text(description.data(), description.size(), at);
            plc_text3_ = bounded_text(description.data(), description.size(), at);
            break;
        case 18:
            url_ = bounded_text(description.data(), description.size(), at);
            break;
        case 21:
            cloud_device_id_ = bounded_text(description.data(), 480, at);
            cloud_device_name_ = bounded_text(description.data(), 480, at);
            cloud_token_ = bounded_text(description.data(), 480, at);
            break;
        default:
            break;
        }
    }
    std::fill(description.begin(), description.end(), 0);
    idle = 5000;
    set_server_property(1, &idle);
    return result;
}

// Takes over the set-up data that belongs to the other binding's current type; port id and handle
// are not copied, so the two never share a handle through this. The other must still hold its
// type: after close_port it is 1 and nothing is copied.
void CDALIdll::copy_setup(const CDALIdll& other)
{
    switch (other.interface_type_) {
    case 15:
        host_ = other.host_;
        plc_text2_ = other.plc_text2_;
        plc_text3_ = other.plc_text3_;
        break;
    case 16:
        gateway_address_ = other.gateway_address_;
        break;
    case 17:
        host_ = other.host_;
        opc_ua_port_ = other.opc_ua_port_;
        break;
    case 18:
        url_ = other.url_;
        break;
    case 21:
        cloud_device_id_ = other.cloud_device_id_;
        cloud_token_ = other.cloud_token_;
        break;
    default:
        break;
    }
}
