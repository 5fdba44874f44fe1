#pragma once
// The composite device page: the page of a device of several parts (the
// tree's parts folder). It shows one composite sub-page, the one of the
// parts' kind (1 two-channel, 2 multi-channel, 3 DALI-2 dimmer part), made
// the first time the kind is shown and kept for the page's life. The page
// reads and writes the device through the sub-page's operations
// (CompositeDeviceSubpageInterface): the read runs the page's own read and
// then the sub-page's on one worker under the bus's I/O token, the write
// the sub-page's alone; Apply stores the sub-page first and writes only
// when it agrees.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "configurator/pages/framework/composite_subpage.h"
#include "configurator/pages/framework/page_base.h"

class QLabel;
class QVBoxLayout;

namespace composite_kind {
inline constexpr int two_channel = 1;
inline constexpr int multi_channel = 2;
inline constexpr int dali2_dimmer_part = 3;
}  // namespace composite_kind

// A kind of composite sub-page as a page family registers it: the devices
// it serves and a new sub-page (a widget that is a
// CompositeDeviceSubpageInterface) on the host given. The host sets the
// sub-page's parent page before anything else.
struct composite_subpage_entry {
    int kind = 0;
    std::function<bool(const CDALIDevice&)> serves;
    std::function<QWidget*(class DALICompositePage& host, QWidget* parent)> make;
};
// Adding a kind again replaces it.
void register_composite_subpage(composite_subpage_entry entry);
// The kind that serves the device, 0 when none.
int composite_kind_for(const CDALIDevice& device);

class DALICompositePage : public BaseDevicePage {
public:
    static constexpr int page_kind_id = 34;

    explicit DALICompositePage(QWidget* parent = nullptr);
    ~DALICompositePage() override;

    // property_page
    int button_mask() const override;
    void bus_command(int command) override;
    bool query_close() override;

    // BaseDevicePage
    bool activate(uint32_t device_id, std::shared_ptr<CDALINetwork> network) override;
    void read_device() override;
    void write_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void on_read_skipped() override;
    void refresh_page() override;
    void update_device_view() override;
    void disable_controls() override;
    void enable_controls() override;

    // Stores the sub-page, then writes; false when the sub-page refused or
    // the write failed.
    bool apply_changes();
    // The sub-page shown now (null when the device's kind has none).
    CompositeDeviceSubpageInterface* current_subpage() const;
    QWidget* current_subpage_widget() const;
    int current_kind() const { return current_kind_; }
    // A sub-page continues with another part of the device (the shown part
    // left the tree).
    void switch_to_device(uint32_t id) { device_id = id; }
    // The last message the page showed (also in its status line).
    const std::wstring& last_message() const { return last_message_; }
    QWidget* subpage_area() const { return area_; }

private:
    void show_kind(int kind);
    void show_message(const std::wstring& text, bool error);

    std::map<int, QWidget*> subpages_;
    int current_kind_ = 0;
    QWidget* area_ = nullptr;
    QVBoxLayout* area_layout_ = nullptr;
    QLabel* status_ = nullptr;
    std::wstring last_message_;
    bool read_skipped_ = false;
};

// Adds the page kind: parts folders of devices a registered sub-page kind
// serves. Called once at start-up.
void install_composite_page();
