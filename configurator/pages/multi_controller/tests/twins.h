#pragma once
// The simulated twins of these page tests (made apart from the tests, whose
// settings headers clash with the simulation's cell names).
#include <cstdint>
#include <memory>
#include <string>

class DALI2MemoryBank;
class SimDALIBallast;
class SimDeviceInterface;

// A ZR NFC multi-controller (four push-button inputs, factory banks); the
// variant picks the twin's product (13: long input banks whose first input
// has the potentiometer feedback as CmdX).
std::unique_ptr<SimDeviceInterface> make_zr_nfc_twin(int32_t variant = 1);
// A DALI-2 phase dimmer at the short address.
std::unique_ptr<SimDeviceInterface> make_pd2_twin(uint8_t short_address);
DALI2MemoryBank& pd2_twin_bank(SimDeviceInterface& twin, uint8_t bank);
// A soft-start controller at the short address, with its factory banks.
std::unique_ptr<SimDeviceInterface> make_softstart_twin(uint8_t short_address);
// The DALI-2 bus power supply (statistics bank 2, command bank 3).
std::unique_ptr<SimDeviceInterface> make_power_supply_twin();
// A "Dad" LED driver at the short address: banks 3 (operating hours), 4
// (settings, location 3 writable) and 5 (the password check: the device
// answers the byte that completes the password with 1, any other with 0,
// and forgets what was typed when the bank is locked).
std::unique_ptr<SimDeviceInterface> make_dad_twin(uint8_t short_address, std::string password);
SimDALIBallast& dad_twin_ballast(SimDeviceInterface& twin);
