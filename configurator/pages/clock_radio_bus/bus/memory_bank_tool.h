#pragma once
// The memory bank tool of the "DALI Bus" menu and of the bus page: one bank
// of one device of a network read whole into a grid of 16 x 16 cells, and
// the maker's area of bank 0 (cells 0x80..0xFE) written back from the edited
// grid. Both run on a worker behind the progress dialog with Cancel; the grid
// is the tool's own copy of the bank and changes only after a read that
// succeeded. Writing needs the profile's switches "memBankTool_WriteEnable"
// and, for bank 0, "memBankTool_Bank0WriteEnable".

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurator/model/dali_network.h"
#include "configurator/model/memory_bank.h"
#include "configurator/sending/bank_tool.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class MemoryBankToolDialog : public QDialog {
public:
    MemoryBankToolDialog(std::shared_ptr<CDALINetwork> network, QWidget* parent = nullptr);

    // Selects the device when it is one the tool lists.
    void preset_device(const device_ptr& device);
    std::shared_ptr<CDALINetwork> network() const { return network_.lock(); }

    // The bank of the bank field from the chosen device; false when nothing
    // was read (the grid keeps what it showed).
    bool read_bank();
    // The edited grid into bank 0's maker area; false when nothing was written.
    bool write_bank();

    // Asks the user (tests answer it); unset: a Yes/No message box.
    std::function<bool(const std::wstring& question)> confirm;
    // Tells the user (tests read it); unset: a message box.
    std::function<void(const std::wstring& text)> tell;

    // The bank as read and as edited (null before the first read).
    const base_memory_bank* stored() const { return stored_.get(); }
    const base_memory_bank* edited() const { return edited_.get(); }

    QComboBox* devices() const { return devices_; }
    QLineEdit* bank_field() const { return bank_field_; }
    QCheckBox* quiet_mode() const { return quiet_; }
    QPushButton* read_button() const { return read_; }
    QPushButton* write_button() const { return write_; }
    QTableWidget* grid() const { return grid_; }
    QLabel* status() const { return status_; }
    const mem_bank_grid_model& grid_model() const { return model_; }

private:
    device_ptr chosen_device() const;
    std::optional<uint8_t> bank_number() const;
    void fill_devices();
    void show_image();
    void cell_edited(QTableWidgetItem* item);
    void update_buttons();
    bool ask(const std::wstring& question) const;
    void say(const std::wstring& text) const;

    std::weak_ptr<CDALINetwork> network_;
    std::vector<std::weak_ptr<CDALIDevice>> listed_;
    std::unique_ptr<DALI2MemoryBank> stored_, edited_;
    mem_bank_grid_model model_;
    bool showing_ = false;

    QComboBox* devices_ = nullptr;
    QLineEdit* bank_field_ = nullptr;
    QCheckBox* quiet_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* write_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLabel* status_ = nullptr;
};
