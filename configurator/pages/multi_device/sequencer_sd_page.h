#pragma once
// The page of the SD sequencer: the device's DALI group membership with one
// button per group, and three test commands (EIN (MAX), MIN, AUS) to the
// device. The groups are read with the page's Read on the framework's
// worker; a group button and the tests run on the bus-action runner.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "configurator/pages/framework/page_base.h"

class CPictureCtrl;
class GCheckBox;
class QGroupBox;
class QPushButton;

class SequencerSDPage : public BaseDevicePage {
public:
    explicit SequencerSDPage(QWidget* parent = nullptr);

    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    // After the page was bound: Write withdrawn until a read succeeds, the
    // page shown.
    bool OnSetActive();
    // Read on the bar; Write is offered by a read that succeeded (a group
    // button writes at once, so Write only takes the page's edits as done).
    int button_mask() const override { return 0x2; }
    void bus_command(int command) override;
    // Leaving a modified page asks whether the changes are to be applied.
    bool query_close() override;
    bool OnKillActive();
    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override { return 1; }
    void on_read_skipped() override;
    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    // The buttons' mask goes to the device (the model only, offline).
    void groups_clicked();
    enum class test_command { max, min, off };
    void send_test(test_command command);

    // Owner-drawn check boxes, bit n of the group mask on button n.
    std::array<GCheckBox*, 16> groups{};
    QGroupBox* group_box = nullptr;
    CPictureCtrl* picture = nullptr;
    QPushButton *max_button = nullptr, *min_button = nullptr, *off_button = nullptr;
    // Whether the group mask is known (read, or taken from the model): the
    // groups bit (1) of the device's settings.
    bool groups_known() const;
    // Outcomes handed back (tests wait for them) and the last message shown.
    int finished_actions = 0;
    std::wstring last_message;

private:
    uint16_t device_groups() const;
    void show_groups();
    void set_groups_known(bool known);
    // A device without settings keeps the knowledge here.
    bool groups_known_without_settings_ = false;
    // Set by the worker's read: whether it asked for the groups and got no
    // answer (a failed read puts the settings back as they were, which would
    // make those groups known again).
    std::atomic<bool> groups_unanswered_{false};
};
