// How long the main device page takes to follow a new selection: 64 devices
// of mixed families (DALI-2 gear and DALI-2 control devices) on the virtual
// bus, read on selection off, so each switch binds the page, rebuilds its
// tabs and fills the shown controls from the settings held. Against it: a
// bare QWidget with as many line edits, filled and shown. Offscreen; the
// two take turns device by device. Prints the median and the worst switch.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "platform/archive/archive_object.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The page shows its controls filled: a gear's minimum level, or the
// header's name of a control device.
bool page_filled(MultiDeviceMainPage& page, const CDALIDevice& device)
{
    if (device.device_class == device_class::control_gear) {
        auto* min = page.findChild<QLineEdit*>("min_level");
        return min && min->isVisible() && min->text() == QString::number(device.short_address + 1);
    }
    return page.info_header && page.info_header->name_label() &&
           page.info_header->name_label()->text().contains(QString::fromStdWString(device.name));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    install_adapter_services();
    install_page_framework();
    install_multi_device_pages(platform::archive_classes());
    // No reading on selection and no bus traffic: the page shows what the
    // settings hold (the work-offline switch, as the read-all uses it).
    page_services().read_devices_on_select = [] { return false; };
    page_services().work_offline = [] { return true; };

    auto network = std::make_shared<CDALINetwork>();
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    network->set_bus_interface(bus);
    DALINetworkList list;
    list.networks.push_back(network);
    set_io_document_networks(&list);
    std::vector<device_ptr> devices;
    for (int i = 0; i < 64; ++i) {
        const bool gear = i % 2 == 0;
        device_ptr d = network->get_or_add_sub_device(0, static_cast<uint8_t>(i),
                                                      gear ? device_class::control_gear : device_class::dali2_control_device);
        d->short_address = static_cast<uint8_t>(i);
        d->name = (gear ? L"Leuchte " : L"Taster ") + std::to_wstring(i);
        if (gear) {
            auto s = std::make_shared<BaseDALI2Gear_DeviceSettings>();
            s->set_parameter(5, 1);
            s->set_parameter(6, static_cast<uint8_t>(i + 1));  // min level
            s->set_parameter(7, 254);
            s->set_parameter(8, 0x37);
            d->settings = s;
        } else {
            auto s = std::make_shared<BaseDALI2ControlDeviceSettings>();
            s->set_parameter_u32(0, 1u << (i % 16));
            d->settings = s;
        }
        devices.push_back(d);
    }

    MultiDeviceMainPage page;
    page.resize(1000, 600);
    page.show();
    // The bare side: a shown container that gets a new plain widget with
    // the page's number of line edits for every switch.
    QWidget bare;
    auto* bare_layout = new QVBoxLayout(&bare);
    bare.resize(1000, 600);
    bare.show();
    QWidget* shown_bare = nullptr;

    std::vector<double> page_ms, bare_ms;
    for (int round = 0; round < 3; ++round)
        for (const device_ptr& d : devices) {
            const auto t0 = clock_type::now();
            page.activate(d->id, network);
            page.read_device();
            if (!page.closing()) page.refresh_page();
            while (!page_filled(page, *d) && ms_since(t0) < 2000) QApplication::processEvents();
            const double switched = ms_since(t0);
            if (!page_filled(page, *d)) std::printf("device %u: controls not filled\n", d->id);
            if (round > 0) page_ms.push_back(switched);

            // A bare widget with the page's number of line edits.
            const size_t controls = std::max<size_t>(1, page.findChildren<QLineEdit*>().size());
            const auto t1 = clock_type::now();
            delete shown_bare;
            shown_bare = new QWidget(&bare);
            auto* column = new QVBoxLayout(shown_bare);
            for (size_t i = 0; i < controls; ++i) {
                auto* edit = new QLineEdit(shown_bare);
                edit->setText(QString::number(d->short_address + int(i)));
                column->addWidget(edit);
            }
            bare_layout->addWidget(shown_bare);
            shown_bare->show();
            QApplication::processEvents();
            if (round > 0) bare_ms.push_back(ms_since(t1));
        }
    std::printf("page switch over %zu switches of 64 devices (32 gear, 32 control devices):\n", page_ms.size());
    std::printf("  multi-device page: median %.2f ms, worst %.2f ms\n", median(page_ms),
                *std::max_element(page_ms.begin(), page_ms.end()));
    std::printf("  bare QWidget:      median %.2f ms, worst %.2f ms\n", median(bare_ms),
                *std::max_element(bare_ms.begin(), bare_ms.end()));
    std::printf("  ratio of the medians: %.2f\n", median(page_ms) / std::max(median(bare_ms), 1e-6));
    set_io_document_networks(nullptr);
    return 0;
}
