#pragma once
// The file system in an interface's internal flash. The interface describes
// its flash on request; the file system reaches the flash through reads,
// programs and erases over the generic-data exchange. Each operation below
// configures, mounts, works and unmounts, so that no state outlives it.
//
// Operations on flashes are serialised process-wide: two mounts of the same
// flash at once, each with its own caches, would overwrite each other's
// commits.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/littlefs/flash_geometry.h"
#include "common/littlefs/littlefs.h"
#include "configurator/bus_io/interface_port.h"

class Braxmoor;

// The interface's flash as a block device. The transfer functions answer the
// interface's own codes: 0 done, -1 no interface or a block or range outside
// the flash, -2 an answer too short; the file system sees these as I/O errors.
class interface_flash_device final : public littlefs::block_device {
public:
    interface_flash_device(interface_port* port, const littlefs::flash_geometry& geometry)
        : port_(port), geometry_(geometry)
    {
    }

    int read_flash(littlefs::lfs_block_t block, littlefs::lfs_off_t off, void* buffer, littlefs::lfs_size_t size);
    int program_flash(littlefs::lfs_block_t block, littlefs::lfs_off_t off, const void* buffer,
                      littlefs::lfs_size_t size);
    int erase_flash(littlefs::lfs_block_t block);

    int read(littlefs::lfs_block_t block, littlefs::lfs_off_t off, void* buffer, littlefs::lfs_size_t size) override;
    int prog(littlefs::lfs_block_t block, littlefs::lfs_off_t off, const void* buffer,
             littlefs::lfs_size_t size) override;
    int erase(littlefs::lfs_block_t block) override;
    int sync() override { return 0; }

    const littlefs::flash_geometry& geometry() const { return geometry_; }

private:
    bool in_flash(littlefs::lfs_block_t block, littlefs::lfs_off_t off, littlefs::lfs_size_t size) const;

    interface_port* port_;
    littlefs::flash_geometry geometry_;
};

// The flash geometry from the interface's flash description; empty when the
// interface gives none or its flash cannot carry the file system.
std::optional<littlefs::flash_geometry> read_flash_geometry(interface_port& port);

// The operations; false when the flash is not configured, does not mount or
// a step fails. A failed write leaves the file as it was.
bool is_flash_usable(interface_port& port);
bool write_flash_file(interface_port& port, const std::string& path, const uint8_t* data, size_t length,
                      std::chrono::system_clock::time_point stamp = std::chrono::system_clock::now());
bool read_flash_file(interface_port& port, const std::string& path, std::string& out);
bool list_flash_files(interface_port& port, std::vector<std::string>& names, const std::string& directory);
bool list_flash_directories(interface_port& port, std::vector<std::string>& names, const std::string& directory);
bool get_flash_usage(interface_port& port, int& used, int& total);
bool get_flash_file_info(interface_port& port, const std::string& path, int& size,
                         std::map<uint8_t, std::string>& attributes);
// Formats and mounts the flash; true when format, mount and unmount succeed.
// mounted tells whether the mount succeeded.
bool format_flash_file_system(interface_port& port, bool& mounted);

// The same on a bus-server interface.
bool is_flash_usable(Braxmoor& bus);
bool write_flash_file(Braxmoor& bus, const std::string& path, const uint8_t* data, size_t length);
bool read_flash_file(Braxmoor& bus, const std::string& path, std::string& out);
bool list_flash_files(Braxmoor& bus, std::vector<std::string>& names, const std::string& directory);
bool list_flash_directories(Braxmoor& bus, std::vector<std::string>& names, const std::string& directory);
bool get_flash_usage(Braxmoor& bus, int& used, int& total);
bool get_flash_file_info(Braxmoor& bus, const std::string& path, int& size, std::map<uint8_t, std::string>& attributes);

// The names the flash file browser uses ("." and ".." are listed as folders).
bool flash_list_folders(Braxmoor* bus, std::vector<std::string>& names, const std::string& path);
bool flash_list_files(Braxmoor* bus, std::vector<std::string>& names, const std::string& path);
bool flash_file_info(Braxmoor* bus, const std::string& name, uint32_t& size, std::map<uint8_t, std::string>& attributes);
bool flash_usage(Braxmoor* bus, uint32_t& used, uint32_t& total);

// The custom attribute of a flash file that holds its time stamp.
inline constexpr uint8_t file_time_attribute = 1;
