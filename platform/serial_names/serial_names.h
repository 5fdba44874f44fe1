#pragma once
// COM port numbers for the serial devices of this machine. Every program uses
// this one scheme, so that a port number means the same device in the server,
// the library and the tools:
//
//   /dev/ttyS<k>    COM(k + 1)    k = 0..31    -> COM1..COM32
//   /dev/ttyUSB<k>  COM(33 + k)   k = 0..63    -> COM33..COM96
//   /dev/ttyACM<k>  COM(97 + k)   k = 0..63    -> COM97..COM160
//
// COM161..COM255 have no device of their own. Any number 1..255 can be given a
// device path in the per-user registry: key "Software\Tavrish\Braxmoor\COM
// Ports", value "COM<n>" (REG_SZ, an absolute path). A configured path
// replaces the scheme's device for that number, and a device that is
// configured under some number is not listed under its scheme number as well.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int max_com_port = 255;
inline constexpr const char* com_ports_key = "Software\\Tavrish\\Braxmoor\\COM Ports";

// The device path of COM n: the configured path, else the scheme's path
// (whether or not the device exists); empty for a number outside 1..255 or
// without a device.
std::string com_port_path(int n);

// The COM number of a device path by the scheme alone (0 when none).
int com_port_number_of_device(std::string_view path);

struct present_com_port {
    int number = 0;
    std::string path;         // device node
    std::string description;  // UTF-8, for lists shown to the user
};

// The COM ports whose device exists now, ordered by number: serial devices
// known to udev that have real hardware behind them (a legacy ttyS without a
// UART is left out), then the configured paths that exist.
std::vector<present_com_port> present_com_ports();

}  // namespace platform
