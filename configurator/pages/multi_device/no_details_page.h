#pragma once
// The page of a device family that has no page of its own: what every
// device offers, its identity header and a fixed picture, and a Read of its
// identification. Nothing is written.

#include <string>

#include "configurator/pages/framework/page_base.h"

class CPictureCtrl;
class QLabel;

class CNoDetails : public BaseDevicePage {
public:
    static constexpr int picture_id = 509;
    static constexpr int dialog_template = 185;

    explicit CNoDetails(QWidget* parent = nullptr);

    // property_page: Read only.
    int button_mask() const override { return get_device() ? 2 : 0; }
    void bus_command(int command) override;

    // BaseDevicePage
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    // The identification read: the base read's own result (a read whose
    // bus traffic failed is a failed read).
    int do_read_device() override { return BaseDevicePage::do_read_device(); }
    void disable_controls() override;
    void enable_controls() override;

    CPictureCtrl* picture() const { return picture_; }
    const std::wstring& last_message() const { return last_message_; }
    bool controls_enabled() const { return controls_enabled_; }

private:
    void tell(const std::wstring& text, bool error);
    // The read of activation and of the Read command, with the header
    // refreshed after a successful one.
    void read_unless_skipped();
    CPictureCtrl* picture_ = nullptr;
    std::wstring last_message_;
    bool controls_enabled_ = false;
};
