#pragma once
// The DALI-2 test page (page kind 38): a hex dump of any memory bank of the
// selected device and its 32 device groups as toggle buttons, written at
// once. Its Write sends nothing.

#include <string>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/settings/dali2_device_settings.h"

class Dali2DeviceGroupButtons;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "0x00\t" then each cell up to the one cell 0 names: "%02X " present and
// below 255, else "XX "; every sixteenth cell starts a line "\r\n0x%02X\t".
std::wstring format_bank_dump(const base_memory_bank& bank);
// The bank number of the edit: a whole signed decimal text naming a bank
// (0..255), else none.
std::optional<int> parse_bank_number(const QString& text);

class dali2_test_panel : public panel_base {
public:
    static constexpr int panel_id = 38001;
    dali2_test_panel(CommonDeviceMainPage* page, QWidget* parent);
    int get_subpage_id() const override { return panel_id; }
    void load_from_settings(int context) override;

    QPlainTextEdit* dump = nullptr;
    QLineEdit* bank_number = nullptr;
    QPushButton* read = nullptr;
    Dali2DeviceGroupButtons* groups = nullptr;
};

class DALI2TestPage : public CommonDeviceMainPage {
public:
    static constexpr int page_kind = 38;
    static constexpr int template_id = 350;
    explicit DALI2TestPage(QWidget* parent = nullptr);
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    int do_read_device() override;
    int do_write_device() override { return 1; }
    int do_write_all_device() override { return do_write_device(); }
    int write_progress_steps() const override { return 22; }
    bool is_modified() const override { return false; }
    // Only a read that succeeded is shown: a failed one leaves the settings'
    // groups unknown, and a refresh would show the device record's field
    // (groups 0..15 only) in their place as if it had been read.
    bool refresh_after_failed_read() const override { return false; }

    dali2_test_panel* body() const;
    // Button "Read": the bank of the edit, dumped.
    void dump_bank();
    void write_groups(uint32_t wanted);

    // The page's own copy of the groups the device holds after a group change.
    BaseDALI2DeviceSettings scratch_settings;
};

void install_dali2_test_page();
