// Writes the seed files of the file readers' fuzz targets with the tree's
// own writers (HEX and S-record export, the firmware package builder), so
// that the seeds are files the program itself makes.
// Usage: make_file_seeds <corpus folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/firmware/firmware_package.h"
#include "common/firmware/memory_block.h"
#include "common/firmware/tests/test_secrets.h"
#include "configurator/document/tests/sample_networks.h"
#include "fuzz/settings_families.h"

namespace fs = std::filesystem;

namespace {

std::vector<char> read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The firmware target reads [reader byte][file].
void put_with_selector(const fs::path& folder, const std::string& name, char selector, const fs::path& file)
{
    const auto bytes = read_all(file);
    std::ofstream out(folder / name, std::ios::binary);
    out.put(selector);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool firmware_seeds(const fs::path& corpus)
{
    const fs::path folder = corpus / "firmware_files" / "seeds";
    fs::create_directories(folder);
    const fs::path scratch = fs::temp_directory_path() / "dali-fuzz-seeds";
    fs::create_directories(scratch);
    install_firmware_secrets(test_firmware_secrets());

    // A small sparse image: two runs, one above 64 KiB so that the HEX file
    // needs an extended address record.
    C_MemoryBlock image(0x10200);
    for (int i = 0; i < 0x40; ++i) image[0x100 + i] = uint8_t(i * 7);
    for (int i = 0; i < 0x20; ++i) image[0x10100 + i] = uint8_t(0xA0 + i);
    const struct {
        const char* name;
        char selector;
        int variant;
        int end;  // S19 addresses only 64 KiB
    } texts[] = {
        {"linear.hex", 0, memory_export_variant::hex_linear, 0x1011F},
        {"segment.hex", 0, memory_export_variant::hex_segment, 0x1011F},
        {"s19.srec", 1, memory_export_variant::s19, 0x13F},
        {"s28.srec", 1, memory_export_variant::s28, 0x1011F},
        {"s37.srec", 1, memory_export_variant::s37, 0x1011F},
        {"detected.hex", 2, memory_export_variant::hex_linear, 0x1011F},
        {"detected.srec", 2, memory_export_variant::s_auto, 0x1011F},
    };
    for (const auto& t : texts) {
        const fs::path file = scratch / t.name;
        if (!image.exportFile(file, 0, 0x100, t.end, t.variant)) {
            std::fprintf(stderr, "%s: export error %d\n", t.name, image.getLastError());
            return false;
        }
        put_with_selector(folder, t.name, t.selector, file);
    }

    // A device package (kind 3: one packed HEX file) of the small image.
    const fs::path hex = scratch / "device.hex";
    if (!image.exportFile(hex, 0, 0x100, 0x13F, memory_export_variant::hex_linear)) return false;
    firmware_package package(package_kind::device, hex, 1, 2, 3, 0x11223344, 0x31, L"Fuzz Device", L"device");
    if (package.build(scratch / "device.vrk") != 0) return false;
    put_with_selector(folder, "device.vrk", 3, scratch / "device.vrk");
    fs::remove_all(scratch);
    return true;
}

void put_bytes(const fs::path& file, char selector, std::span<const uint8_t> bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.put(selector);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool network_file_seeds(const fs::path& corpus)
{
    const fs::path folder = corpus / "network_file" / "seeds";
    fs::create_directories(folder);
    doc_test::install_services();
    // An empty document, a simulated bus with six devices beside a server
    // network, and the same through the backups (first byte 1).
    const auto empty = write_network_file({});
    const auto two = write_network_file({doc_test::sim_network(L"Halle", 6), doc_test::server_network(3, 2)});
    put_bytes(folder / "empty.dnc", 0, empty);
    put_bytes(folder / "two_networks.dnc", 0, two);
    put_bytes(folder / "two_networks_backup.dnc", 1, two);
    return true;
}

// One exported settings file per family: [family index][the file].
bool settings_seeds(const fs::path& corpus)
{
#ifdef FUZZ_PAGE_SETTINGS
    const fs::path folder = corpus / "page_settings_xml" / "seeds";
#else
    const fs::path folder = corpus / "settings_xml" / "seeds";
#endif
    fs::create_directories(folder);
    const fs::path scratch = fs::temp_directory_path() / "dali-fuzz-settings-seeds";
    fs::create_directories(scratch);
    const auto& families = fuzz::settings_families();
    for (size_t i = 0; i < families.size(); ++i) {
        const auto device = fuzz::family_device(families[i]);
        if (!device->settings) continue;
        const fs::path file = scratch / "device.xds";
        if (!device->export_xml(file.wstring().c_str())) {
            std::fprintf(stderr, "%s: the export failed\n", families[i].class_name.c_str());
            return false;
        }
        put_with_selector(folder, families[i].class_name + ".xds", char(i), file);
    }
    fs::remove_all(scratch);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_file_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path corpus = argv[1];
#ifdef FUZZ_PAGE_SETTINGS
    if (!settings_seeds(corpus)) {
        std::fprintf(stderr, "the seeds could not be written\n");
        return 1;
    }
    return 0;
#endif
    if (!firmware_seeds(corpus) || !network_file_seeds(corpus) || !settings_seeds(corpus)) {
        std::fprintf(stderr, "the seeds could not be written\n");
        return 1;
    }
    return 0;
}
