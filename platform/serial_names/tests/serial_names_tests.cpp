/*
 * Tests the COM number scheme in both directions, the registry overrides and the list of present
 * ports. The fixture points XDG_CONFIG_HOME at a new temporary folder before each test; the
 * override test then writes values through the registry API and reads their effect back through
 * com_port_path and present_com_ports. Pseudo-terminals serve as devices that are sure to exist,
 * and their descriptors stay open until TearDown.
 */
#include "platform/registry/registry.h"
#include "platform/serial_names/serial_names.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace platform;

namespace {

class SerialNames : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/serial-names-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        for (int fd : fds_) close(fd);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void configure(const char* name, const std::string& path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, com_ports_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                 static_cast<DWORD>(path.size() + 1)),
                  ERROR_SUCCESS);
        // The size passed above counts the terminating null, as REG_SZ data should.
        RegCloseKey(key);
    }
    std::string open_pty() {
        int master = -1, slave = -1;
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // The slave's device node exists only while the pair is open, so both ends are kept for
        // TearDown to close.
        fds_.push_back(master);
        fds_.push_back(slave);
        return name;
    }
    // Scans to the end instead of stopping at the first match, so that a number listed twice fails
    // the test. The result points into `ports`, which must outlive it.
    static const present_com_port* find(const std::vector<present_com_port>& ports, int n) {
        const present_com_port* found = nullptr;
        for (const auto& p : ports)
            if (p.number == n) {
                EXPECT_EQ(found, nullptr) << "COM" << n << " listed twice";
                found = &p;
            }
        return found;
    }

    std::string folder_;
    std::vector<int> fds_;
};

TEST_F(SerialNames, SchemeMapsNumbersAndDevicesBothWays) {
    struct row { int n; const char* path; };
    const row rows[] = {
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},    {33, "/dev/ttyUSB0"}, {96, "/dev/ttyUSB63"},
        {97, "/dev/ttyACM0"},  {160, "/dev/ttyACM63"}, {161, ""},            {255, ""},
        {0, ""},               {256, ""},              {-1, ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(com_port_path(r.n), r.path) << r.n;
        // Rows without a device have nothing to map back, so they are checked in one direction
        // only.
        if (*r.path) {
            EXPECT_EQ(com_port_number_of_device(r.path), r.n) << r.path;
        }
    }
    // Each of these misses the scheme narrowly: an index one past the range, a leading zero, no
    // index, another device type, no /dev/ prefix, or a trailing letter.
    for (const char* other : {"/dev/ttyS32", "/dev/ttyUSB64", "/dev/ttyS01", "/dev/ttyS", "/dev/tty0",
                              "/dev/pts/3", "ttyS0", "/dev/ttyUSB1x"})
        EXPECT_EQ(com_port_number_of_device(other), 0) << other;
}

TEST_F(SerialNames, ConfiguredPtyShowsUpUnderItsNumber) {
    const std::string pty = open_pty();
    const std::string other = open_pty();
    configure("COM200", pty);
    configure("com5", other);  // replaces /dev/ttyS4
    configure("COM7", folder_ + "/no-such-device");
    configure("COM0", pty);
    configure("COM256", pty);
    configure("LPT1", pty);
    configure("COM9", "relative/path");

    EXPECT_EQ(com_port_path(200), pty);
    EXPECT_EQ(com_port_path(5), other);
    EXPECT_EQ(com_port_path(7), folder_ + "/no-such-device");  // configured, even when absent
    EXPECT_EQ(com_port_path(9), "/dev/ttyS8");                 // relative paths are ignored

    const auto ports = present_com_ports();
    const present_com_port* p200 = find(ports, 200);
    ASSERT_NE(p200, nullptr);
    EXPECT_EQ(p200->path, pty);
    EXPECT_FALSE(p200->description.empty());
    const present_com_port* p5 = find(ports, 5);
    ASSERT_NE(p5, nullptr);
    EXPECT_EQ(p5->path, other);
    EXPECT_EQ(find(ports, 7), nullptr);
    EXPECT_EQ(find(ports, 0), nullptr);
    // Strictly increasing numbers prove both the order and the absence of duplicates.
    for (size_t i = 1; i < ports.size(); ++i) EXPECT_LT(ports[i - 1].number, ports[i].number);
}

TEST_F(SerialNames, ListedDevicesExistAndFollowTheScheme) {
    for (const auto& p : present_com_ports()) {
        EXPECT_TRUE(std::filesystem::exists(p.path)) << p.path;
        // Holds only while nothing is configured, since the reverse lookup knows the scheme alone.
        EXPECT_EQ(com_port_number_of_device(p.path), p.number) << p.path;
        EXPECT_FALSE(p.description.empty());
    }
}

}  // namespace
