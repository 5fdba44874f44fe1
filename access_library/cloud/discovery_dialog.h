#pragma once
// The modal dialog that lists gateways found on the network or the devices
// linked to the cloud user, for the interface selection dialog.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access_library/cloud/cloud_login.h"
#include "access_library/cloud/discovery_scan.h"

class QPushButton;
class QTreeWidget;

namespace ostrevan {

class QXProgressDialog;

struct discovery_options {
    discovery_environment environment;
    // The cloud login of the cloud mode (the prompt's parent is the dialog).
    std::function<int32_t(CloudLoginResult&, QWidget*)> cloud_login = [](CloudLoginResult& out, QWidget* parent) {
        return ostrevan::cloud_login(out, parent);
    };
};

class InterfaceSearchDialog : public QDialog {
    Q_OBJECT

public:
    explicit InterfaceSearchDialog(int mode, QWidget* parent = nullptr, discovery_options options = {});
    // Stops the scan and waits for its threads (at most about the UDP time).
    ~InterfaceSearchDialog() override;

    std::wstring result_text;
    std::wstring cloud_user_name;
    std::string cloud_token;

    QTreeWidget* result_list() const { return list_; }
    QPushButton* scan_button() const { return scan_; }
    // The progress dialog of the running sweep (mode 0), else null.
    QXProgressDialog* progress_dialog() const { return progress_.get(); }
    // No worker is running.
    bool scan_finished() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start_udp_discovery();
    void start_arp_reading();
    void start_sweep();
    void post_refresh();
    void refresh();
    void run_cloud_login();
    void on_scan();
    void on_selection_changed();
    void set_column_widths();

    const int mode_;
    discovery_options options_;
    QTreeWidget* list_ = nullptr;
    QPushButton* scan_ = nullptr;

    mutable std::mutex lock_;  // guards the results the workers write and the flags
    std::vector<FoundInterface> udp_results_;
    std::vector<ArpGatewayHit> arp_hits_;
    bool closing_ = false;
    int running_workers_ = 0;
    std::vector<std::thread> workers_;

    std::vector<FoundInterface> found_;  // the dialog thread's copy behind the rows
    std::vector<CloudDeviceLink> cloud_links_;
    std::unique_ptr<QXProgressDialog> progress_;
};

}  // namespace ostrevan
