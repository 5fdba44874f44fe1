#pragma once
// The maker's simulated DALI-2 gear that add only their banks, their
// identity and a few answers to the DALI-2 gear: the 0-10 V output (device
// type 5), the radio and sound player, the blinds controller, the small
// expander, the phase dimmer (device type 4, switchable to type 7), the LED
// gear with a dim-to-warm table, the horticulture LED gear; and the relay
// and analogue module unit (device type 7 or 5) with the two four-channel
// modules built of four such units.
//
// Records (after the SimDALI2Gear record): SimDALI2_0_10V uint32 2 |
//   DALIDataArray<4>; SimDALI_PD2 uint32 2 | DALIDataArray<14> |
//   DALIDataArray<11>; SimDALI_RM8_NVT uint32 2 | DALIDataArray<11> |
//   DALIDataArray<4>; the other leaves uint32 1.
// Four-channel modules: uint32 7724 | uint32 1 | uint32 1 | uint32 4 | the
//   four units' records.

#include <array>
#include <memory>
#include <string_view>

#include "configurator/simulation/sim_dali2_gear.h"

// Device type 5 (0-10 V output) answers and settings on a four-cell image;
// the physical minimum level is the gear's.
int handle_dt5_command(SimDALI2Gear& gear, DALIDataArray<4>& dt5, int command, bool repeated);
// Device type 4 (phase dimmer) answers on a fourteen-cell image; some
// queries leave further bytes in DTR0 and DTR1.
int handle_dt4_command(SimDALI2Gear& gear, DALIDataArray<14>& dt4, int command, bool repeated);

// The frame handling the leaves share: the gear first, then the leaf's own
// answers and, for an enabled device type the leaf extends, its handler.
class SimMakerDALI2Gear : public SimDALI2Gear {
public:
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;

    void set_article_number(uint32_t article) { write_article_number(get_bank(0), article); }
    void set_article_suffix(std::string_view suffix) { write_article_suffix(get_bank(0), suffix); }
    void set_firmware_version(uint8_t major, uint8_t minor, uint8_t build);
    void set_hardware_version(uint8_t major, char letter);
    uint8_t bank_byte(uint8_t bank, size_t at) const;
    void set_identity(std::string_view family, int variant);

protected:
    // The leaf's answer to a command (enabled_type is the device type
    // enabled for it); `answer` is the gear's.
    virtual int leaf_answer(int command, int answer, uint8_t enabled_type);
    // True when the leaf extends the enabled device type; `answer` then
    // becomes the handler's.
    virtual bool extension(uint8_t enabled_type, int command, bool repeated, int& answer);
};

class SimDALI2_0_10V : public SimMakerDALI2Gear {
    DALI_DECLARE_SERIAL(SimDALI2_0_10V)
public:
    explicit SimDALI2_0_10V(int variant = 0, uint64_t identification_number = 0);
    void Serialize(platform::CArchive& ar) override;
    DALIDataArray<4> dt5_parameters{0};

protected:
    int leaf_answer(int command, int answer, uint8_t enabled_type) override;
    bool extension(uint8_t enabled_type, int command, bool repeated, int& answer) override;
};

class sim_dali2_radio : public SimMakerDALI2Gear {
    DALI_DECLARE_SERIAL(sim_dali2_radio)
public:
    explicit sim_dali2_radio(uint64_t identification_number = 0);
    void Serialize(platform::CArchive& ar) override;

protected:
    int leaf_answer(int command, int answer, uint8_t enabled_type) override;
};

class SimDALI_Jalousie_NVT : public SimMakerDALI2Gear {
    DALI_DECLARE_SERIAL(SimDALI_Jalousie_NVT)
public:
    explicit SimDALI_Jalousie_NVT(int variant = 0, uint64_t identification_number = 0);
    void Serialize(platform::CArchive& ar) override;

protected:
    int leaf_answer(int command, int answer, uint8_t enabled_type) override;
};

class SimDALIExpanderMini : public SimDALI2Gear {
    DALI_DECLARE_SERIAL(SimDALIExpanderMini)
public:
    explicit SimDALIExpanderMini(int variant = 0, uint64_t identification_number = 0);
    void Serialize(platform::CArchive& ar) override;
};

class SimDALI_PD2 : public SimMakerDALI2Gear {
    DALI_DECLARE_SERIAL(SimDALI_PD2)
public:
    static constexpr uint16_t bootloader_identification = 161;

    explicit SimDALI_PD2(uint64_t identification_number = 0);
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;
    int leave_bootloader() override;

    DALIDataArray<14> dt4_parameters{0};
    DALIDataArray<11> dt7_parameters{0};

protected:
    int leaf_answer(int command, int answer, uint8_t enabled_type) override;
    bool extension(uint8_t enabled_type, int command, bool repeated, int& answer) override;
};

class SimDT6Vor2Ezir : public SimDALI2Gear {
    DALI_DECLARE_SERIAL(SimDT6Vor2Ezir)
public:
    SimDT6Vor2Ezir();
    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    void Serialize(platform::CArchive& ar) override;
};

class SimVavezeZazo : public SimDALI2Gear {
    DALI_DECLARE_SERIAL(SimVavezeZazo)
public:
    SimVavezeZazo();
    void Serialize(platform::CArchive& ar) override;
};

// One unit of the relay and analogue module family; the variant picks the
// article (variant 32: the plain gear a record is read into).
class SimDALI_RM8_NVT : public SimMakerDALI2Gear {
    DALI_DECLARE_SERIAL(SimDALI_RM8_NVT)
public:
    static constexpr int plain_variant = 32;
    static constexpr uint32_t default_firmware = 0x05000D;  // 5.0.13

    explicit SimDALI_RM8_NVT(int variant = plain_variant, uint64_t identification_number = 0,
                             int64_t firmware = -1);
    void Serialize(platform::CArchive& ar) override;

    bool has_dt5 = false;
    bool has_dt7 = false;
    DALIDataArray<4> dt5_parameters{0};
    DALIDataArray<11> dt7_parameters{0};
    int type_id = 443;

protected:
    int leaf_answer(int command, int answer, uint8_t enabled_type) override;
    bool extension(uint8_t enabled_type, int command, bool repeated, int& answer) override;

private:
    void set_up(int variant, uint32_t firmware);
};

// Four relay or analogue units of one variant behind one bus connection;
// they share banks 1 and 2.
class SimDALI2_4xRMx : public SimDeviceInterface {
public:
    explicit SimDALI2_4xRMx(int variant);

    int process_frame(int message, uint32_t data, int flags, int address, int extra) override;
    int process_bootloader_frame(int, uint32_t, int, int, int) override { return -2; }
    bool is_addressed(int, uint32_t, int, int) override { return false; }
    void Serialize(platform::CArchive& ar) override;

    std::array<std::unique_ptr<SimDALI_RM8_NVT>, 4> parts;

private:
    void share_banks();
    int variant_;
};

class SimDALI2_4vOV16_U_ZI : public SimDALI2_4xRMx {
    DALI_DECLARE_SERIAL(SimDALI2_4vOV16_U_ZI)
public:
    SimDALI2_4vOV16_U_ZI() : SimDALI2_4xRMx(16) {}
};

class SimDALI2_4dAZ2_UD : public SimDALI2_4xRMx {
    DALI_DECLARE_SERIAL(SimDALI2_4dAZ2_UD)
public:
    SimDALI2_4dAZ2_UD() : SimDALI2_4xRMx(26) {}
};
