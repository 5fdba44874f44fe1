/*
 * Checks both directions of the USB device path: from device records to path text, and from a path
 * back to serial number and port id. The tests fill the fixture's usb and hid lists and call the
 * free functions of the discovery code. Parsing a DALI-2 or bootloader path looks for the device's
 * serial port in the usb list again, so those rows need a matching record, while HID rows are
 * judged from the path text alone. The last test runs on the system's own enumeration.
 */
#include "configurator/interfaces/tests/interfaces_test_fixture.h"

namespace {

// Spelled out again here, so a changed ending in the discovery code makes the path comparisons
// fail.
const std::wstring guid = L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Puts a path together independently of usb_device_path and copies the instance unchecked, so the
// parser can be given upper case or characters that the builder would refuse.
std::wstring path_of(uint16_t product, const std::wstring& instance)
{
    // Four hexadecimal digits for each id make 17 characters and the terminator, well within 32.
    wchar_t ids[32];
    swprintf(ids, 32, L"vid_%04x&pid_%04x", test_vendor, product);
    return L"\\\\?\\usb#" + std::wstring(ids) + L"#" + instance + L"#" + guid;
}

using UsbDiscovery = interfaces_test;

}  // namespace

TEST_F(UsbDiscovery, DevicePathsAreBuiltOnlyFromSafeSerialNumbers)
{
    // Two of these records give a path for the HID product. "00A1b2" is lowered to "00a1b2", and
    // the record without a serial becomes "nosn3n17" from bus 3 and device 17. The serial with
    // \xc3\xa9 holds a letter outside ASCII and is refused like the punctuation.
    usb->usb = {
        {test_vendor, test_hid_product, "00A1b2", 1, 4, "", ""},
        {test_vendor, test_hid_product, "", 3, 17, "", ""},           // no serial: named by where it is plugged
        {test_vendor, test_hid_product, "12#34", 1, 5, "", ""},       // would split the path
        {test_vendor, test_hid_product, "..\\x", 1, 6, "", ""},
        {test_vendor, test_hid_product, "12 34", 1, 7, "", ""},
        {test_vendor, test_hid_product, "12\xc3\xa9", 1, 8, "", ""},
        {test_vendor, test_dali2_product, "77", 1, 9, "/dev/ttyACM0", ""},  // another product
        {0x1234, test_hid_product, "88", 1, 10, "", ""},                // another vendor
    };
    EXPECT_EQ(find_usb_device_paths(test_vendor, test_hid_product),
              (std::vector<std::wstring>{path_of(test_hid_product, L"00a1b2"),
                                         path_of(test_hid_product, L"nosn3n17")}));
    EXPECT_EQ(find_usb_device_paths(test_vendor, test_dali2_product),
              (std::vector<std::wstring>{path_of(test_dali2_product, L"77")}));

    // HID look-ups return the device node itself, not a built path, so serial numbers play no part
    // here.
    usb->hid = {{test_vendor, test_hid_product, "/dev/hidraw3"}, {test_vendor, 0x0001, "/dev/hidraw4"}};
    EXPECT_EQ(find_hid_device_paths(test_vendor, test_hid_product), (std::vector<std::wstring>{L"/dev/hidraw3"}));
    EXPECT_TRUE(find_hid_device_paths(0x1234, test_hid_product).empty());
}

TEST_F(UsbDiscovery, PathsGiveSerialAndPortId)
{
    // The serial ports the DALI-2 look-ups find; their COM numbers are the
    // bus server's (ttyACM<k> is COM 97 + k, ttyUSB<k> COM 33 + k).
    usb->usb = {
        {test_vendor, test_dali2_product, "1234", 1, 2, "/dev/ttyACM2", ""},
        {test_vendor, test_dali2_product, "12ab", 1, 3, "/dev/ttyACM3", ""},
        {test_vendor, test_dali2_product, "555", 1, 4, "", ""},
        {test_vendor, test_boot_product, "Boot7", 1, 5, "/dev/ttyUSB0", ""},
        {test_vendor, test_dali2_product, "99", 1, 6, "/dev/pts/3", ""},  // no COM number
    };
    // An empty found means that the path must be refused.
    struct row {
        std::wstring path;
        std::optional<found_usb_device> found;
    };
    // The largest HID serial is 0xFFFAFF, since 0xFFFAFF + 1280 is 0xFFFFFF, the last port id of
    // the block; 0xFFFB00 is one too many. "1ffffffff" does not fit 32 bits and must be refused,
    // not cut down. "boot7" finds the record "Boot7" because case is ignored, and gets serial -1.
    // The last path has two parts and no instance id.
    const row rows[] = {
        {path_of(test_hid_product, L"1a"), found_usb_device{0x1a, 1280 + 0x1a}},
        {path_of(test_hid_product, L"00FFFAFF"), found_usb_device{0xFFFAFF, 1280 + 0xFFFAFF}},
        {path_of(test_hid_product, L"00fffb00"), std::nullopt},  // port id past the USB block
        {path_of(test_hid_product, L"1ffffffff"), std::nullopt},
        {path_of(test_hid_product, L"12g4"), std::nullopt},
        {path_of(0x0001, L"1a"), std::nullopt},
        {path_of(test_dali2_product, L"1234"), found_usb_device{1234, 99}},
        {path_of(test_dali2_product, L"12ab"), std::nullopt},  // a serial number must be decimal
        {path_of(test_dali2_product, L"555"), std::nullopt},   // no serial port
        {path_of(test_dali2_product, L"99"), std::nullopt},
        {path_of(test_dali2_product, L"4321"), std::nullopt},  // not present
        {path_of(test_boot_product, L"boot7"), found_usb_device{-1, 33}},
        {path_of(test_dali2_product, L"../1234"), std::nullopt},
        {L"\\\\?\\usb#vid_1209&pid_00a1", std::nullopt},
    };
    // Read once and passed in, so the rows are all judged by the same ids.
    const auto ids = current_usb_interface_ids();
    for (const row& r : rows)
        EXPECT_EQ(parse_usb_device_path(r.path, ids), r.found) << std::string(r.path.begin(), r.path.end());
}

TEST_F(UsbDiscovery, FlagsChooseTheKindsFound)
{
    usb->usb = {
        {test_vendor, test_hid_product, "1a", 1, 2, "", ""},
        {test_vendor, test_boot_product, "", 1, 3, "/dev/ttyUSB1", ""},
        {test_vendor, test_dali2_product, "42", 1, 4, "/dev/ttyACM0", ""},
    };
    struct row {
        int flags;
        std::vector<found_usb_device> found;
    };
    // The results follow the order of kinds, not of the records: ttyACM0 gives COM97, ttyUSB1
    // COM34, and the HID device 1280 + 26 = 1306. Flag 0x01 asks for notices and selects no kind
    // of device.
    const row rows[] = {
        {0x17, {{42, 97}, {-1, 34}, {0x1a, 1306}}},
        {0x02, {{0x1a, 1306}}},
        {0x14, {{42, 97}, {-1, 34}}},
        {0x01, {}},
    };
    for (const row& r : rows)
        EXPECT_EQ(find_usb_interfaces(r.flags, current_usb_interface_ids()), r.found) << r.flags;

    // Without a vendor id nothing is looked for.
    EXPECT_TRUE(find_usb_interfaces(0x17, usb_interface_ids{}).empty());
}

TEST_F(UsbDiscovery, IdsComeFromTheSharedBuildSettings)
{
    platform::HKEY key = nullptr;
    // Opens the key or creates it. The test stops here on failure, because the writes below need a
    // valid handle.
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, usb_ids::usb_settings_key, 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    const std::pair<const char*, uint32_t> values[] = {{"UsbVendorId", 0x1209},
                                                       {"UsbProductIdInterface", 0xA1},
                                                       {"UsbProductIdCdc1", 0xB2},
                                                       {"UsbProductIdCdc2", 0xB3}};
    // A REG_DWORD is four bytes long, so the values are held as uint32_t although the ids have 16
    // bits.
    for (const auto& [name, value] : values)
        platform::RegSetValueExA(key, name, 0, platform::REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4);
    platform::RegCloseKey(key);
    // Loads the settings directly: current_usb_interface_ids() may already hold ids read earlier
    // and would not see the values just written.
    const auto ids = usb_interface_ids_from(usb_ids::load_usb_build_settings());
    EXPECT_EQ(ids.usb_vendor_id, std::optional<uint16_t>(0x1209));
    EXPECT_EQ(ids.usb_pid_interface, 0xA1);
    EXPECT_EQ(ids.usb_pid_dali2_interface, 0xB2);
    EXPECT_EQ(ids.usb_pid_dali2_bootloader, 0xB3);
}

// A plain TEST, so the fixture and its simulated lists are not involved.
TEST(SystemUsbEnumeration, RunsAgainstUdev)
{
    // Whatever this machine has plugged in, the enumeration completes and an
    // id no device carries finds nothing.
    const auto system = make_system_usb_enumeration();
    // A record with both ids zero would mean that a device was listed without its ids being read.
    for (const auto& d : system->usb_devices()) EXPECT_FALSE(d.vendor_id == 0 && d.product_id == 0);
    // The result depends on the machine, so it is dropped; what counts is that the call returns
    // without throwing.
    system->hid_devices();
    set_usb_enumeration(nullptr);
    EXPECT_TRUE(find_usb_device_paths(0xFFFF, 0xFFFE).empty());
    EXPECT_TRUE(find_hid_device_paths(0xFFFF, 0xFFFE).empty());
}
