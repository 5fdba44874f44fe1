#pragma once
// The EnOcean inputs of the ZR multi-controller: tab page 15 with the panel
// 73 of four input rows ("Manuelle ID Eingabe"), each an EnOcean
// transmitter ID and a rocker button kept in bank 8 of the page's edit copy
// (input i from cell 3 + 6i: the ID big-endian in four cells, the button in
// the fifth), and the learn panel 74.

#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
#include <optional>
#include <string>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace zr_enocean {

inline constexpr uint8_t enocean_bank = 8;
constexpr uint8_t input_block(unsigned input) { return static_cast<uint8_t>(3 + 6 * input); }

// The ID text of a row: eight upper-case hexadecimal digits; a text that
// is no hexadecimal number of at most 32 bits gives none.
std::wstring id_text(uint32_t id);
std::optional<uint32_t> parse_id(const std::wstring& text);

// The caption of input n's row ("Eingang n") and the refusal of its ID
// ("Fehler in der Eingabe n id!"), in the program's language.
std::wstring input_caption(int input);
std::wstring invalid_id_text(int input);

// One input row: enable box "Eingang n", the ID and the button.
class enocean_input_cfg_panel : public QWidget {
public:
    // The row's dialog; its change notices carry this id.
    static constexpr int row_dialog_id = 560;
    enocean_input_cfg_panel(int input, QWidget* parent);
    void set_values(uint32_t id, uint8_t button);
    // False when the box is checked and the ID is no number.
    bool get_values(uint32_t& id, uint8_t& button) const;
    void refresh();
    void set_enabled_all(bool on);

    int input;
    bool modified = false;
    uint32_t id = 0;
    uint8_t button = 0;
    QCheckBox* enabled = nullptr;  // 2052
    QLabel* id_label = nullptr;    // 3096 "ID"
    QLineEdit* id_edit = nullptr;  // 3098
    QLabel* button_label = nullptr;  // 3097 "Button"
    QComboBox* buttons = nullptr;  // 3099
};

class d2zr_enocean_panel : public default_panel {
public:
    static constexpr int panel_id = 73;
    d2zr_enocean_panel(CommonDeviceMainPage* page, QWidget* parent);
    // Creates the four input rows and stacks them.
    bool OnInitDialog();
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    std::array<enocean_input_cfg_panel*, 4> rows{};
    bool loaded = false;
};

// Learn by pressing the EnOcean button: the radio of an input puts the
// device into learn mode for it (learn cell 8 + 6i := 0, written last);
// while it learns the panel asks once a second for the learn cells, and
// when the learn has ended reads the learnt ID into both settings objects
// and reloads the input rows. Learn start and cancel run on the page's
// background command queue, the polls as bus actions; what they find comes
// back to the user-interface thread.
class d2zr_enocean_manual_learn_panel : public default_panel {
public:
    static constexpr int panel_id = 74;
    d2zr_enocean_manual_learn_panel(CommonDeviceMainPage* page, QWidget* parent);
    ~d2zr_enocean_manual_learn_panel() override;
    void load_from_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;

    // A radio was clicked: the learn of that input (not "Keinen").
    void O_manual_learn();
    void start_polling();
    void stop_polling();
    bool polling() const;
    // One poll cycle now (the timer's tick).
    void poll_once();

    // The write order of the learn cells for a learn of input (0..3): cells
    // 8, 14, 20, 26 with the chosen one swapped with the last.
    static std::array<uint8_t, 4> learn_write_order(int input);

    QGroupBox* group = nullptr;             // 3101
    std::array<QRadioButton*, 5> radios{};  // 3103..3107, the last "Keinen"
    std::chrono::milliseconds poll_period{1000};

    // What the workers share with the panel (they never touch the panel).
    // The input last seen learning is not kept here but program-wide, by
    // device (see the .cpp): a panel made anew during a learn finds it.
    struct learn_state {
        std::atomic<bool> running{false};
        std::atomic<bool> shown{false};
    };

private:
    void take_poll(int learning, const std::vector<std::pair<int, uint32_t>>& learnt, bool failed);
    void store_learnt_id(int input, uint32_t id);
    void select_radio(int index);

    std::shared_ptr<learn_state> state_ = std::make_shared<learn_state>();
    class QTimer* timer_ = nullptr;
    bool poll_pending_ = false;
};

class d2zr_enocean_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 15;
    d2zr_enocean_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
    {
        apply_dialog_template(this, {491, 414, 128});
    }
    void get_panel_list(std::vector<panel_entry>& list) override { list = {{73, 2}, {74, 3}}; }
    void load_from_settings(int context) override;
    void disable_controls() override {}
    void enable_controls() override {}
    // Notice (wparam = panel id) that reloads that panel from the settings.
    static constexpr int reload_panel_message = 1174;

protected:
    bool event(QEvent* e) override;
};

void install_zr_enocean_pages();

}  // namespace zr_enocean
