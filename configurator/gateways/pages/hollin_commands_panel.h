/*
 * Declares two widgets, one that chooses where a frame goes and one that builds DALI commands and
 * sends them there. The action panel holds a chooser as a child widget and reads it anew for each
 * send. It needs a gateway from set_gateway before a button or send_through_gateway has an effect.
 * The accessors give out the child widgets themselves, which stay owned by their panel.
 */
#pragma once
// The gateway page's "DALI Commands" tab and the destination controls it
// shares with the cross-line button pages, as Qt widgets over
// hollin_commands_logic.

#include <QWidget>

#include <array>
#include <functional>

#include "configurator/gateways/pages/hollin_commands_logic.h"

class DALIHollin;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class DALIHollinDestinationSelectPanel : public QWidget {
    Q_OBJECT
public:
    explicit DALIHollinDestinationSelectPanel(QWidget* parent = nullptr);

    hollin_destination_choice choice() const;
    void set_destination(uint8_t selector, uint8_t address_byte);
    // Unlike the command panel's conversion this one has no empty result: it gives bytes for
    // whatever is shown.
    hollin_destination get_destination() const { return hollin_selected_destination(choice()); }
    void set_zone_enabled(bool on);

    QRadioButton* lines_button() const { return lines_; }
    QRadioButton* zone_button() const { return zone_; }
    QCheckBox* line_box(int l) const { return line_boxes_[size_t(l & 3)]; }
    QComboBox* kind_combo() const { return kind_; }
    QComboBox* address_combo() const { return address_; }
    QComboBox* zone_combo() const { return zones_; }

private:
    void apply_destination_rule();
    void apply_kind_rule();

    QRadioButton* lines_ = nullptr;
    QRadioButton* zone_ = nullptr;
    std::array<QCheckBox*, 4> line_boxes_{};
    QComboBox* kind_ = nullptr;
    QComboBox* address_ = nullptr;
    QComboBox* zones_ = nullptr;
    // Also the indexes to select in the address list: 0 to 15 for the group, 0 to 63 for the
    // address.
    int group_ = 0, short_address_ = 0;
    // True while the address list is refilled, so that its signals do not change the remembered
    // values.
    bool filling_ = false;
};

class DALIHollinActionPanel : public QWidget {
    Q_OBJECT
public:
    explicit DALIHollinActionPanel(QWidget* parent = nullptr);

    // Not owned: the gateway must stay alive while it is set here. With null nothing is sent.
    void set_gateway(DALIHollin* gateway) { gateway_ = gateway; }
    void reset();
    void set_zone_destination_enabled(bool on) { destination_->set_zone_enabled(on); }
    // Sends a 16-bit frame to the chosen destination; false when nothing was sent.
    bool send_through_gateway(const dali16_bit_frame& frame);

    // The send itself, on a worker holding the bus token; replaceable for
    // the tests. The gateway's line word carries the selector.
    std::function<int(DALIHollin& gateway, uint8_t selector, const dali16_bit_frame& frame)> send;

    DALIHollinDestinationSelectPanel* destination() const { return destination_; }
    QSlider* slider(hollin_command::setting s) const { return sliders_[size_t(s)]; }
    QLineEdit* value_text(hollin_command::setting s) const { return values_[size_t(s)]; }
    QPushButton* set_button(hollin_command::setting s) const { return set_buttons_[size_t(s)]; }
    QPushButton* command_button(hollin_command::button b) const { return buttons_[size_t(b)]; }
    QCheckBox* no_dimensions_box() const { return no_dimensions_; }
    QComboBox* scene_combo() const { return scene_; }
    QPushButton* recall_button() const { return recall_; }

private:
    void show_value(hollin_command::setting s);
    void show_all_values();

    DALIHollin* gateway_ = nullptr;
    DALIHollinDestinationSelectPanel* destination_ = nullptr;
    // This array and the next three run in the order of the setting enum, buttons_ in that of the
    // button enum.
    std::array<QSlider*, 7> sliders_{};
    std::array<QLineEdit*, 7> values_{};
    std::array<QLabel*, 7> units_{};
    std::array<QPushButton*, 7> set_buttons_{};
    std::array<QPushButton*, 9> buttons_{};
    QCheckBox* no_dimensions_ = nullptr;
    QComboBox* scene_ = nullptr;
    QPushButton* recall_ = nullptr;
};
