/*
 * Builds simulated devices for tests and hands each one over as a SimDeviceInterface the caller
 * owns. The accessors cast that interface back to the concrete class, so a test can reach memory
 * banks and gear state. One ballast twin adds its own handling of writes to banks 4 and 5, and the
 * rest come ready from the simulation classes.
 */
#include "configurator/pages/multi_controller/tests/twins.h"

#include "configurator/catalogue/sim_zrvl.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/sim_input_devices.h"
#include "configurator/simulation/sim_small_devices.h"

std::unique_ptr<SimDeviceInterface> make_zr_nfc_twin(int32_t variant)
{
    return std::make_unique<SimDALI_ZR_NFCDevice>(0, variant);
}

std::unique_ptr<SimDeviceInterface> make_pd2_twin(uint8_t short_address)
{
    auto twin = std::make_unique<SimDALI_PD2>();
    twin->set_short_address(short_address);
    return twin;
}

// The reference cast throws std::bad_cast when the twin is of another class.
DALI2MemoryBank& pd2_twin_bank(SimDeviceInterface& twin, uint8_t bank)
{
    return dynamic_cast<SimDALI_PD2&>(twin).get_bank(bank);
}

std::unique_ptr<SimDeviceInterface> make_softstart_twin(uint8_t short_address)
{
    auto twin = std::make_unique<SimDALI_SoftstartDevice>();
    twin->set_short_address(short_address);
    return twin;
}

std::unique_ptr<SimDeviceInterface> make_power_supply_twin() { return std::make_unique<SimDALI_ZRVLDevice>(); }

namespace {

class dad_twin : public SimDALIBallast {
public:
    explicit dad_twin(std::string password) : password_(std::move(password))
    {
        bank0.cell(2) = 5;  // the last bank
        // Cell 0 is set to the bank's size less one, here 20 for 21 cells.
        banks[3] = DeviceMemoryBank(std::vector<uint8_t>(21, 0));
        banks[3].cell(0) = 20;
        banks[4] = DeviceMemoryBank(std::vector<uint8_t>(18, 0));
        banks[4].cell(0) = 17;
        banks[4].cell(2) = 0xFF;
        banks[5] = DeviceMemoryBank(std::vector<uint8_t>(64, 0));
        banks[5].cell(0) = 63;
        banks[5].cell(2) = 0xFF;
        device_type_answer = 6;
    }

protected:
    int execute_ballast_command(int command, uint32_t data, bool& keep) override
    {
        // Other commands, other banks and writes without write_enabled keep the ballast's own
        // behaviour.
        if (command != sim_message::write_memory_location || (dtr1 != 4 && dtr1 != 5) || !write_enabled)
            return SimDALIBallast::execute_ballast_command(command, data, keep);
        DeviceMemoryBank& bank = banks[static_cast<uint8_t>(dtr1)];
        const uint8_t value = static_cast<uint8_t>(data);
        int answer = -2;
        keep = true;
        if (dtr0 == 2) {
            bank.cell(2) = value;
            // Any value written to cell 2 of bank 5 restarts the entry.
            if (dtr1 == 5) typed_.clear();
        } else if (bank.cell(2) == 0x55 && dtr0 >= 3 && dtr0 <= bank.last_location()) {
            if (dtr1 == 4) {
                bank.cell(dtr0) = value;
            } else {
                typed_.push_back(static_cast<char>(value));
                // With password "ab", 'a' answers 0 and 'b' answers 1; one more character answers
                // 0 again until cell 2 is rewritten.
                answer = typed_ == password_ ? 1 : 0;
            }
        }
        // The location advances even when the write was refused.
        ++dtr0;
        return answer;
    }

private:
    std::string password_;
    std::string typed_;
};

}  // namespace

std::unique_ptr<SimDeviceInterface> make_dad_twin(uint8_t short_address, std::string password)
{
    auto twin = std::make_unique<dad_twin>(std::move(password));
    twin->short_address = short_address;
    return twin;
}

// Accepts any SimDALIBallast, and the reference lives only as long as the twin.
SimDALIBallast& dad_twin_ballast(SimDeviceInterface& twin) { return dynamic_cast<SimDALIBallast&>(twin); }
