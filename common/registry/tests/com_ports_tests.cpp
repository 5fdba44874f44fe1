/*
 * Checks the COM port functions at two levels. Name parsing, the digit test and the device filter
 * run on fixed tables without touching the system. Enumeration and string reading run against the
 * temporary settings of the fixture, with a pseudo-terminal standing in for a serial device.
 */
#include "common/registry/com_ports.h"
#include "common/registry/tests/temp_settings.h"
#include "common/text/text.h"
#include "platform/serial_names/serial_names.h"

#include <pty.h>
#include <unistd.h>

using namespace platform;

namespace {

TEST(ComPortNumber, PortNameTable) {
    struct row { const wchar_t* name; bool ok; int number; };
    // The rows mark the limits: 2147483647 is the largest int and one more is refused, leading
    // zeros are dropped, and a digit from another script does not count as decimal.
    const row rows[] = {
        {L"COM", false, 0},     {L"com12", true, 12},  {L"COM1A", false, 0},       {L"LPT1", false, 0},
        {L"COM3", true, 3},     {L"Com255", true, 255}, {L"COM 1", false, 0},      {L"COM-1", false, 0},
        {L"COM1:", false, 0},   {L"CO", false, 0},     {L"", false, 0},            {L"COM007", true, 7},
        {L"COM2147483647", true, 2147483647},           {L"COM2147483648", false, 0}, {L"COM١", false, 0},
    };
    for (const auto& r : rows) {
        // The number is compared only for accepted names, so the test does not fix what a refused
        // name leaves in it.
        int number = -1;
        EXPECT_EQ(com_port_number(r.name, number), r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(number, r.number) << r.name;
        }
    }
}

TEST(IsAllDigits, Table) {
    struct row { const wchar_t* text; bool colon_allowed; bool expected; };
    // Empty text fails even when colons are allowed, while a lone colon passes.
    const row rows[] = {
        {L"", false, false},  {L"", true, false},   {L"0123", false, true}, {L"12:3", false, false},
        {L"12:3", true, true}, {L":", true, true},  {L"1a", true, false},   {L" 1", false, false},
    };
    for (const auto& r : rows) EXPECT_EQ(is_all_digits(r.text, r.colon_allowed), r.expected) << r.text;
}

TEST(EnumeratePortDevices, KeepsOrderAndDuplicatesAndDropsTheRest) {
    // The stale entry shows that the result replaces the list instead of being added to it.
    std::vector<com_port_info> ports{{99, L"stale"}};
    ASSERT_TRUE(enumerate_port_devices({}, ports));
    EXPECT_TRUE(ports.empty());

    // Three of the six drop out: LPT1 has the wrong prefix, COM has no digits and COM1 has no
    // description. That leaves 3, 3 and 12.
    const std::vector<port_device> devices = {
        {L"COM3", L"USB Serial Port"}, {L"LPT1", L"Printer"}, {L"COM3", L"Second adapter"},
        {L"COM", L"No number"},        {L"COM1", L""},        {L"com12", L"Adapter 12"},
    };
    ASSERT_TRUE(enumerate_port_devices(devices, ports));
    // This has to be an ASSERT, as the lines below index the list.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].number, 3);
    EXPECT_EQ(ports[0].description, L"USB Serial Port");
    EXPECT_EQ(ports[1].number, 3);
    EXPECT_EQ(ports[1].description, L"Second adapter");
    EXPECT_EQ(ports[2].number, 12);
}

class ComPorts : public temp_settings_test {};

TEST_F(ComPorts, ConfiguredPtyIsListed) {
    int master = -1, slave = -1;
    char name[256];
    // openpty fills in the path of the slave device. Both ends stay open during the first listing
    // so that the device is present.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The value's name is the port and its text is the device path.
    put_text(L"Software\\Tavrish\\Braxmoor\\COM Ports", L"COM201", utf8_to_wstring(name));

    std::vector<com_port_info> ports;
    ASSERT_TRUE(enumerate_com_ports(ports));
    int found = 0;
    for (const auto& p : ports) {
        if (p.number != 201) continue;
        ++found;
        EXPECT_FALSE(p.description.empty());
    }
    EXPECT_EQ(found, 1);
    // Every listed port is one the platform reports as present.
    EXPECT_EQ(ports.size(), present_com_ports().size());
    close(master);
    close(slave);

    // Once the device is gone, so is the port. Tests running beside this one
    // may open a pty at once and be given the same name; then the device is
    // there again and the port rightly listed.
    ASSERT_TRUE(enumerate_com_ports(ports));
    if (access(name, F_OK) != 0)
        for (const auto& p : ports) EXPECT_NE(p.number, 201);
}

TEST_F(ComPorts, ReadStringValue) {
    const wchar_t* key_path = L"Software\\Device Parameters";
    put_text(key_path, L"PortName", L"COM4");
    // Four characters are stored without the terminator, so the reader must take the length from
    // the registry's count.
    put(key_path, L"Bare", REG_SZ, L"COM5", reg_wide_bytes(4));  // no terminator
    // The text has to come back with its percent signs, not expanded.
    put_text(key_path, L"Expand", L"%X%", REG_EXPAND_SZ);
    put_number(key_path, L"Number", 4);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key), ERROR_SUCCESS);
    struct row { const wchar_t* name; bool ok; std::wstring text; LSTATUS error; };
    const row rows[] = {
        {L"portname", true, L"COM4", ERROR_SUCCESS},    {L"Bare", true, L"COM5", ERROR_SUCCESS},
        {L"Expand", true, L"%X%", ERROR_SUCCESS},       {L"Number", false, L"", ERROR_INVALID_DATA},
        {L"Missing", false, L"", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& r : rows) {
        // Both outputs start with values no row expects, so each call must write them: a failure
        // has to empty the text, and a success has to set ERROR_SUCCESS.
        std::wstring out = L"junk";
        LSTATUS error = -1;
        EXPECT_EQ(read_string_value(key, r.name, out, &error), r.ok) << r.name;
        EXPECT_EQ(out, r.text) << r.name;
        EXPECT_EQ(error, r.error) << r.name;
    }
    RegCloseKey(key);
}

}  // namespace
