#pragma once
// The simulated twins of these page tests (made apart from the tests, whose
// settings headers clash with the simulation's cell names).
#include <cstdint>
#include <memory>

class DALI2MemoryBank;
class SimDeviceInterface;

// A ZR NFC multi-controller (four push-button inputs, factory banks).
std::unique_ptr<SimDeviceInterface> make_zr_nfc_twin();
// A DALI-2 phase dimmer at the short address.
std::unique_ptr<SimDeviceInterface> make_pd2_twin(uint8_t short_address);
DALI2MemoryBank& pd2_twin_bank(SimDeviceInterface& twin, uint8_t bank);
// The DALI-2 bus power supply (statistics bank 2, command bank 3).
std::unique_ptr<SimDeviceInterface> make_power_supply_twin();
