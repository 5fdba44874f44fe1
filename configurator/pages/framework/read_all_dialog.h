#pragma once
// Reads every device of one network (or of all networks of the document)
// in one batch: each device is read as its page reads it, devices whose read
// fails are tried again in up to three passes, and a summary of read,
// skipped and failed devices is shown at the end. Cancel ends the run after
// the device being read.

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class CDALIDevice;
class CDALINetwork;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// How one device is read: 1 read, 0 failed, -1 skipped (no read needed),
// read_all_no_page when no page came up for it (left out of the counts).
inline constexpr int read_all_no_page = -2;
using batch_device_reader = std::function<int(const std::shared_ptr<CDALIDevice>& device, bool refresh)>;

// The reader the dialog uses unless given one: the device's main page
// reads it off screen with the batch flag set (no progress dialog, page
// message boxes suppressed); a device without a page is not counted.
int read_device_as_page(const std::shared_ptr<CDALIDevice>& device, bool refresh);

struct read_all_counts {
    unsigned read = 0, skipped = 0, failed = 0;
};

class bus_read_all_dialog : public QDialog {
public:
    bus_read_all_dialog(std::shared_ptr<CDALINetwork> network, std::vector<std::shared_ptr<CDALINetwork>> all_networks,
                        QWidget* parent = nullptr, batch_device_reader reader = read_device_as_page);

    // The devices a run reads (motor-control interfaces left out).
    static std::vector<std::shared_ptr<CDALIDevice>> collect_devices(const std::vector<std::shared_ptr<CDALINetwork>>& networks);
    // Runs the batch (Start); returns when it has ended or was cancelled.
    void start();
    void cancel();
    bool running() const { return running_; }
    const read_all_counts& counts() const { return counts_; }
    // "%u devices read, %u skipped and %u failed from %u."
    static std::wstring summary_text(const read_all_counts& counts);

    QCheckBox* all_networks_box() const { return all_; }
    QCheckBox* refresh_box() const { return refresh_; }
    QPushButton* start_button() const { return start_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* status() const { return status_; }

protected:
    void reject() override;

private:
    std::shared_ptr<CDALINetwork> network_;
    std::vector<std::shared_ptr<CDALINetwork>> all_networks_;
    batch_device_reader reader_;
    read_all_counts counts_;
    bool running_ = false;
    bool cancel_requested_ = false;
    QLabel* status_ = nullptr;
    QCheckBox* all_ = nullptr;
    QCheckBox* refresh_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
