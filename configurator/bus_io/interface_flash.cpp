/*
 * Runs file operations on a littlefs file system held in an interface's flash, which is reached by
 * request and answer over the port. Each operation builds a flash_session, which takes a
 * process-wide lock, asks for the geometry and puts an interface_flash_device under the littlefs
 * configuration. Calls into littlefs come back through read, prog and erase, the first two of
 * which split their range into chunks for generic_exchange. A session must be mounted before its
 * files are touched, and its destructor unmounts when an operation returns early. The Braxmoor
 * overloads wrap the bus in a port and forward to the same operations.
 */
#include "configurator/bus_io/interface_flash.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus_io/interface_requests.h"

using namespace littlefs;
namespace req = interface_requests;

namespace {

constexpr int no_flash = -1;
constexpr int short_answer = -2;

// A static inside the function is built on first use, and that is thread-safe, so the lock exists
// however early the first operation runs.
std::mutex& flash_mutex()
{
    static std::mutex m;
    return m;
}

// The transfer codes must not reach littlefs as they are, because it gives negative numbers
// meanings of its own: -2 would read as LFS_ERR_NOENT, a missing file, instead of a failed
// transfer.
int to_lfs(int result) { return result == 0 ? 0 : LFS_ERR_IO; }

}  // namespace

// The sum is done in 64 bits so that a large offset cannot wrap round and pass. With 4096-byte
// blocks, block 2 at offset 256 starts at 8448, and 256 bytes from there need a flash of at least
// 8704 bytes.
bool interface_flash_device::in_flash(lfs_block_t block, lfs_off_t off, lfs_size_t size) const
{
    if (block >= geometry_.block_count) return false;
    const uint64_t address = uint64_t{block} * geometry_.block_size + off;
    return address + size <= geometry_.total_size;
}

// Each request fetches one whole chunk, also when fewer bytes are still wanted. If a chunk were
// 256 bytes, a read of 300 would send two requests and copy 256 and then 44 bytes. After a short
// answer the chunks already copied stay in the buffer, so its content counts only when the result
// is 0.
int interface_flash_device::read_flash(lfs_block_t block, lfs_off_t off, void* buffer, lfs_size_t size)
{
    if (!port_ || !in_flash(block, off, size)) return no_flash;
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t address = block * geometry_.block_size + off;
    for (lfs_size_t done = 0; done < size; done += req::flash_chunk) {
        const auto answer = generic_exchange(*port_, req::flash_read_request(address + done));
        // The data start at byte 6 of the answer. A full chunk is demanded even for the last,
        // partial piece, so the copy below cannot run past the answer.
        if (answer.size() < 6 + req::flash_chunk) return short_answer;
        const lfs_size_t n = std::min<lfs_size_t>(req::flash_chunk, size - done);
        std::memcpy(out + done, answer.data() + 6, n);
    }
    return 0;
}

// Unlike a read, the last request carries just the bytes that are left. A failure midway leaves
// the earlier chunks programmed; littlefs learns only that the whole call failed.
int interface_flash_device::program_flash(lfs_block_t block, lfs_off_t off, const void* buffer, lfs_size_t size)
{
    if (!port_ || !in_flash(block, off, size)) return no_flash;
    const auto* in = static_cast<const uint8_t*>(buffer);
    const uint32_t address = block * geometry_.block_size + off;
    for (lfs_size_t done = 0; done < size; done += req::flash_chunk) {
        const lfs_size_t n = std::min<lfs_size_t>(req::flash_chunk, size - done);
        const auto answer = generic_exchange(*port_, req::flash_program_request(address + done, std::span(in + done, n)));
        if (answer.size() < 6 + req::flash_chunk) return short_answer;
    }
    return 0;
}

int interface_flash_device::erase_flash(lfs_block_t block)
{
    if (!port_ || block >= geometry_.block_count) return no_flash;
    const auto answer = generic_exchange(*port_, req::flash_erase_request(block * geometry_.block_size, geometry_.erase_code));
    // No data are taken from this answer, so its first six bytes are enough to count as done.
    return answer.size() < 6 ? short_answer : 0;
}

int interface_flash_device::read(lfs_block_t block, lfs_off_t off, void* buffer, lfs_size_t size)
{
    return to_lfs(read_flash(block, off, buffer, size));
}

int interface_flash_device::prog(lfs_block_t block, lfs_off_t off, const void* buffer, lfs_size_t size)
{
    return to_lfs(program_flash(block, off, buffer, size));
}

int interface_flash_device::erase(lfs_block_t block) { return to_lfs(erase_flash(block)); }

std::optional<flash_geometry> read_flash_geometry(interface_port& port)
{
    // When the exchange fails, the parser is handed an empty answer.
    const uint8_t request[] = {req::flash_description_request};
    return littlefs::parse_flash_description(generic_exchange(port, request));
}

namespace {

// One configured flash, mounted for the length of one operation.
class flash_session {
public:
    // The lock is taken before the flash is asked for its description, so this exchange too is
    // kept apart from other sessions. Without a geometry the device stays empty, and mount and
    // format then refuse before they touch config_, which has not been filled.
    explicit flash_session(interface_port& port) : lock_(flash_mutex())
    {
        if (const auto g = read_flash_geometry(port)) {
            device_.emplace(&port, *g);
            config_ = interface_flash_config(*g, &*device_);
        }
    }
    ~flash_session()
    {
        if (mounted_) lfs_unmount(&fs_);
    }
    // The configuration points at device_ inside this object and a mounted fs_ points at config_,
    // so a copy would refer to the members of the original.
    flash_session(const flash_session&) = delete;
    flash_session& operator=(const flash_session&) = delete;

    bool mount()
    {
        if (!device_) return false;
        mounted_ = lfs_mount(&fs_, &config_) == LFS_ERR_OK;
        return mounted_;
    }
    // Formatting works on an unmounted file system and leaves it unmounted, so mount has to follow
    // before files can be used.
    bool format() { return device_ && lfs_format(&fs_, &config_) == LFS_ERR_OK; }
    bool unmount()
    {
        // Cleared before the call, so that the destructor does not unmount a second time even when
        // this unmount fails.
        mounted_ = false;
        return lfs_unmount(&fs_) == LFS_ERR_OK;
    }
    lfs_t* fs() { return &fs_; }
    const lfs_config& config() const { return config_; }

private:
    // Declared first, so it is released last, after the destructor has unmounted. The mutex is not
    // recursive: an operation must not start another one while its own session is alive.
    std::lock_guard<std::mutex> lock_;
    std::optional<interface_flash_device> device_;
    lfs_config config_;
    lfs_t fs_;
    bool mounted_ = false;
};

// Appends to names without clearing it. When an entry cannot be read the result is false, but the
// names found before it remain in the list.
bool list_entries(interface_port& port, std::vector<std::string>& names, const std::string& directory, uint8_t type)
{
    flash_session s(port);
    if (!s.mount()) return false;
    lfs_dir_t dir;
    if (lfs_dir_open(s.fs(), &dir, directory.c_str()) != LFS_ERR_OK) return false;
    bool ok = true;
    for (;;) {
        lfs_info info;
        // littlefs answers a positive value for an entry, 0 at the end of the directory and a
        // negative error code.
        const int r = lfs_dir_read(s.fs(), &dir, &info);
        if (r == 0) break;
        if (r < 0) {
            ok = false;
            break;
        }
        if (info.type == type) names.emplace_back(req::bounded_text(std::span(
                                   reinterpret_cast<const uint8_t*>(info.name), sizeof info.name)));
    }
    lfs_dir_close(s.fs(), &dir);
    return s.unmount() && ok;
}

}  // namespace

bool is_flash_usable(interface_port& port)
{
    // Nothing is formatted here: a flash without a valid file system simply answers false.
    flash_session s(port);
    return s.mount() && s.unmount();
}

bool write_flash_file(interface_port& port, const std::string& path, const uint8_t* data, size_t length,
                      std::chrono::system_clock::time_point stamp)
{
    // littlefs counts written bytes in a signed 32-bit result, so a longer file could not be
    // checked. Null data are accepted for a length of 0, which writes an empty file.
    if (length > INT32_MAX || (length && !data)) return false;
    flash_session s(port);
    if (!s.mount()) return false;
    if (length > s.config().file_max) return false;
    auto time = req::file_time_bytes(req::windows_file_time(stamp));
    // littlefs commits the attribute together with the data when the file is closed, so time,
    // attribute and cfg must live until then.
    lfs_attr attribute{file_time_attribute, time.data(), static_cast<lfs_size_t>(time.size())};
    lfs_file_config cfg;
    cfg.attrs = &attribute;
    cfg.attr_count = 1;
    lfs_file_t file;
    if (lfs_file_opencfg(s.fs(), &file, path.c_str(), LFS_O_WRONLY | LFS_O_CREAT, &cfg) != LFS_ERR_OK) return false;
    const auto size = static_cast<lfs_size_t>(length);
    // On a failed step the handle is dropped unclosed: closing would commit
    // a partly overwritten file, dropping keeps the last committed one.
    if (lfs_file_write(s.fs(), &file, data, size) != static_cast<lfs_ssize_t>(size)) return false;
    // The file is opened without LFS_O_TRUNC and overwritten from the start. Writing 40 bytes over
    // a file of 100 would leave 60 old bytes behind; this cuts them off.
    if (lfs_file_truncate(s.fs(), &file, size) != LFS_ERR_OK) return false;
    if (lfs_file_close(s.fs(), &file) != LFS_ERR_OK) return false;
    return s.unmount();
}

// An empty file answers false just as a missing one does. The bytes are gathered aside and moved
// to out only on success, so a failure leaves out unchanged. The result of the unmount does not
// count here.
bool read_flash_file(interface_port& port, const std::string& path, std::string& out)
{
    flash_session s(port);
    if (!s.mount()) return false;
    lfs_file_t file;
    if (lfs_file_open(s.fs(), &file, path.c_str(), LFS_O_RDONLY) != LFS_ERR_OK) return false;
    const lfs_soff_t size = lfs_file_size(s.fs(), &file);
    bool ok = size > 0;
    std::string bytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = lfs_file_read(s.fs(), &file, bytes.data(), static_cast<lfs_size_t>(size)) == size;
    }
    lfs_file_close(s.fs(), &file);
    s.unmount();
    if (ok) out = std::move(bytes);
    return ok;
}

bool list_flash_files(interface_port& port, std::vector<std::string>& names, const std::string& directory)
{
    return list_entries(port, names, directory, LFS_TYPE_REG);
}

bool list_flash_directories(interface_port& port, std::vector<std::string>& names, const std::string& directory)
{
    return list_entries(port, names, directory, LFS_TYPE_DIR);
}

bool get_flash_usage(interface_port& port, int& used, int& total)
{
    flash_session s(port);
    if (!s.mount()) return false;
    // The answer is a number of blocks or a negative error. With 4096-byte blocks, 12 used of 256
    // give 49152 of 1048576 bytes. littlefs may count blocks shared between files more than once.
    const lfs_ssize_t blocks = lfs_fs_size(s.fs());
    const uint64_t block_size = s.config().block_size;
    const uint64_t all = uint64_t{s.config().block_count} * block_size;
    const bool unmounted = s.unmount();
    // Sizes beyond an int would come out negative: refused rather than wrong.
    if (blocks < 0 || all > INT_MAX || !unmounted) return false;
    used = static_cast<int>(static_cast<uint64_t>(blocks) * block_size);
    total = static_cast<int>(all);
    return true;
}

// A directory gets no attribute. size is set before the file is opened for its time stamp, so it
// may have changed even when the result is false.
bool get_flash_file_info(interface_port& port, const std::string& path, int& size,
                         std::map<uint8_t, std::string>& attributes)
{
    flash_session s(port);
    if (!s.mount()) return false;
    lfs_info info;
    if (lfs_stat(s.fs(), path.c_str(), &info) != LFS_ERR_OK) return false;
    size = static_cast<int>(std::min<lfs_size_t>(info.size, INT_MAX));
    if (info.type == LFS_TYPE_REG) {
        std::array<uint8_t, 8> time{};
        lfs_attr attribute{file_time_attribute, time.data(), static_cast<lfs_size_t>(time.size())};
        lfs_file_config cfg;
        cfg.attrs = &attribute;
        cfg.attr_count = 1;
        lfs_file_t file;
        // Opening for reading is what makes littlefs fill the attribute buffer, so the file can be
        // closed at once. A file stored without the attribute leaves the eight bytes at zero.
        if (lfs_file_opencfg(s.fs(), &file, path.c_str(), LFS_O_RDONLY, &cfg) != LFS_ERR_OK) return false;
        lfs_file_close(s.fs(), &file);
        // The raw bytes go in with an explicit length because they may contain zeros. An entry the
        // map already holds under this key is kept.
        attributes.try_emplace(file_time_attribute, reinterpret_cast<const char*>(time.data()), time.size());
    }
    return s.unmount();
}

// The fresh file system is mounted to prove that it can be used. mounted stays true when only the
// final unmount fails, so the caller can tell this from a failed format.
bool format_flash_file_system(interface_port& port, bool& mounted)
{
    flash_session s(port);
    mounted = false;
    if (!s.format()) return false;
    mounted = s.mount();
    return mounted && s.unmount();
}

// In this and the following overloads the port lives on the stack for the length of the call and
// only refers to the bus, which must outlive it.
bool is_flash_usable(Braxmoor& bus)
{
    braxmoor_port p(bus);
    return is_flash_usable(p);
}

// Passes no time stamp, so the file gets the current time.
bool write_flash_file(Braxmoor& bus, const std::string& path, const uint8_t* data, size_t length)
{
    braxmoor_port p(bus);
    return write_flash_file(p, path, data, length);
}

bool read_flash_file(Braxmoor& bus, const std::string& path, std::string& out)
{
    braxmoor_port p(bus);
    return read_flash_file(p, path, out);
}

bool list_flash_files(Braxmoor& bus, std::vector<std::string>& names, const std::string& directory)
{
    braxmoor_port p(bus);
    return list_flash_files(p, names, directory);
}

bool list_flash_directories(Braxmoor& bus, std::vector<std::string>& names, const std::string& directory)
{
    braxmoor_port p(bus);
    return list_flash_directories(p, names, directory);
}

bool get_flash_usage(Braxmoor& bus, int& used, int& total)
{
    braxmoor_port p(bus);
    return get_flash_usage(p, used, total);
}

bool get_flash_file_info(Braxmoor& bus, const std::string& path, int& size, std::map<uint8_t, std::string>& attributes)
{
    braxmoor_port p(bus);
    return get_flash_file_info(p, path, size, attributes);
}

bool flash_list_folders(Braxmoor* bus, std::vector<std::string>& names, const std::string& path)
{
    return bus && list_flash_directories(*bus, names, path);
}

bool flash_list_files(Braxmoor* bus, std::vector<std::string>& names, const std::string& path)
{
    return bus && list_flash_files(*bus, names, path);
}

// The number goes through an int, which the operation caps at INT_MAX, so the conversion to
// unsigned keeps its value. size is written only on success.
bool flash_file_info(Braxmoor* bus, const std::string& name, uint32_t& size, std::map<uint8_t, std::string>& attributes)
{
    int n = 0;
    if (!bus || !get_flash_file_info(*bus, name, n, attributes)) return false;
    size = static_cast<uint32_t>(n);
    return true;
}

bool flash_usage(Braxmoor* bus, uint32_t& used, uint32_t& total)
{
    int u = 0, t = 0;
    if (!bus || !get_flash_usage(*bus, u, t)) return false;
    used = static_cast<uint32_t>(u);
    total = static_cast<uint32_t>(t);
    return true;
}
