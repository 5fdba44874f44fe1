#pragma once
// The settings of a multi-module PLC gateway's interface node: the bus
// settings with two texts that are only carried (copied and stored).
//
// Record after the bus settings: uint32 version 1 | text | text.

#include <memory>
#include <string>

#include "configurator/settings/bus_settings.h"

class PCMMSettings : public DALIBusSettings {
    DALI_DECLARE_SERIAL(PCMMSettings)
public:
    static constexpr uint32_t record_version = 1;
    static constexpr const wchar_t* manufacturer = L"Phoenix Contact";

    PCMMSettings();
    PCMMSettings(const PCMMSettings&) = default;
    PCMMSettings& operator=(const PCMMSettings&) = default;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool is_complete() const override { return validity.test(0); }

    std::wstring first_text;
    std::wstring second_text;
};

// Enters the class into the archive's class list.
void register_pcmm_archive_class(platform::archive_class_registry& registry);
