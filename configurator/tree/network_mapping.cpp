/*
 * Collects the networks and gateway lines that can take over from a given network and lets the
 * user pick one. The dialog's constructor fills the combo box from mapping_entries() and stores
 * each id with its text. change() reads the id back and closes the dialog, with 0 standing for no
 * choice.
 */
#include "configurator/tree/network_mapping.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/document/network_file.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"

std::wstring network_label(const std::shared_ptr<CDALINetwork>& network)
{
    std::wstring label;
    get_network_display_name(label, network, 0);
    return label.empty() ? network->name : label;
}

std::vector<mapping_entry> mapping_entries(const std::vector<std::shared_ptr<CDALINetwork>>& networks,
                                           const CDALINetwork& given)
{
    std::vector<mapping_entry> out;
    for (const auto& network : networks) {
        // Compares ids, not pointers. A given gateway is skipped together with its lines; a given
        // line is dropped further down, while its sister lines stay.
        if (network->id == given.id) continue;
        switch (network->get_node_kind()) {
        case node_kind::bus_network:
        case node_kind::virtual_bus_network:
        case node_kind::plc_multi_module_network: out.push_back({network_label(network), network->id}); break;
        // These gateways are not offered themselves, only their lines. With gateway "A", lines "1"
        // and "2", and line "2" given, the single entry is "A.1".
        case node_kind::multi_line_gateway:
        case node_kind::plc_network:
        case node_kind::kirt_websocket_network:
        case node_kind::kirt_cloud_network: {
            const std::wstring prefix = network_label(network) + L".";
            const auto& lines = gateway_file_hooks().lines;
            // Without the hook a gateway adds no entries.
            if (!lines) break;
            for (const auto& line : lines(*network))
                if (line->id != given.id) out.push_back({prefix + network_label(line), line->id});
            break;
        }
        default: break;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const mapping_entry& a, const mapping_entry& b) { return a.text < b.text; });
    return out;
}

NetworkMappingDialog::NetworkMappingDialog(std::shared_ptr<CDALINetwork> given,
                                           const std::vector<std::shared_ptr<CDALINetwork>>& networks, QWidget* parent)
    : QDialog(parent), given_(std::move(given))
{
    setObjectName("network_mapping_dialog");
    setWindowTitle("Change DALI Interface");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel("Please select a DALI interface.", group));
    inner->addWidget(new QLabel("Connected DALI Interfaces:", group));
    partners = new QComboBox(group);
    partners->setObjectName("partners");
    inner->addWidget(partners);
    layout->addWidget(group);
    // Uses the member, because the parameter was moved from above.
    for (const mapping_entry& e : mapping_entries(networks, *given_))
        partners->addItem(QString::fromStdWString(e.text), e.network_id);
    partners->setEnabled(partners->count() > 0);
    if (partners->count() > 0) partners->setCurrentIndex(0);
    auto* buttons = new QDialogButtonBox(this);
    auto* change_button = buttons->addButton("Change", QDialogButtonBox::AcceptRole);
    change_button->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    // Connected to the click rather than to accepted, because change() decides the dialog's result
    // itself.
    connect(change_button, &QPushButton::clicked, this, [this] { change(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void NetworkMappingDialog::change()
{
    // An empty box has index -1 and yields 0, so pressing Change without a partner closes the
    // dialog as rejected.
    chosen_ = partners->currentIndex() >= 0 ? partners->currentData().toUInt() : 0;
    done(chosen_ != 0 ? QDialog::Accepted : QDialog::Rejected);
}
