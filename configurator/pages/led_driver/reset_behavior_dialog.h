#pragma once
// What a device does on the DALI RESET command (keep the standard, ignore
// it, return to the user's defaults or to the factory settings) and for
// which groups of values that holds, written at once; and the command that
// makes the device's present values its user defaults.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDALIDevice;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QPushButton;

class DALI2LD_ResetBehavior_Dialog : public QDialog {
public:
    DALI2LD_ResetBehavior_Dialog(std::shared_ptr<CDALIDevice> device, QWidget* parent = nullptr);

    // The themed background; the scope boxes, the user-defaults group and
    // the options as the device offers them, the option rule applied.
    void OnInitDialog();
    // "Übernehmen": the option and scope written to the device.
    void OnOK();
    void accept() override;
    void store_defaults();

    QComboBox* options() const { return options_; }
    QGroupBox* scope_group() const { return scope_; }
    QGroupBox* defaults_group() const { return defaults_; }
    QPushButton* store_button() const { return store_; }
    const std::vector<QCheckBox*>& scope_boxes() const { return boxes_; }
    // Selects an option as the user does.
    void choose_option(uint32_t option);

    // The dialog's messages and question (replaceable so that a test
    // answers them); the question gives IDYES or IDNO.
    std::function<int(const std::wstring& text, unsigned type)> message;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place_scope_boxes(int group_width);
    void fit_height();
    void apply_option_rule();
    void box_clicked();
    uint32_t selected_option() const;
    uint32_t boxes_mask() const;
    void show_mask(uint32_t mask);

    std::shared_ptr<CDALIDevice> device_;
    // Per option, bit i set = scope item i unchecked.
    uint32_t mask_standard_ = 0, mask_user_ = 0, mask_factory_ = 0;
    QComboBox* options_ = nullptr;
    QGroupBox* scope_ = nullptr;
    QGroupBox* defaults_ = nullptr;
    QPushButton* store_ = nullptr;
    std::vector<QCheckBox*> boxes_;
    QGridLayout* scope_grid_ = nullptr;
    int scope_columns_ = 0;
    bool valid_ = false;
    bool has_scope_ = false;
};
