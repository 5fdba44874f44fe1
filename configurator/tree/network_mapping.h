#pragma once
// "Change DALI Interface": the choice of another open network or gateway
// line onto which a network's configuration moves. The dialog only offers
// the choice; the caller looks the chosen id up again and moves.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class CDALINetwork;

struct mapping_entry {
    std::wstring text;
    uint32_t network_id = 0;
};

// The partners of `given` among `networks`, sorted by their text: networks
// on a bus interface, the virtual bus and multi-module gateways by their
// label; the lines and buses of the other gateways as "<gateway>.<line>";
// never the given network itself.
std::vector<mapping_entry> mapping_entries(const std::vector<std::shared_ptr<CDALINetwork>>& networks,
                                           const CDALINetwork& given);
// The network's label: the catalogue's display text, else its name.
std::wstring network_label(const std::shared_ptr<CDALINetwork>& network);

class NetworkMappingDialog : public QDialog {
public:
    NetworkMappingDialog(std::shared_ptr<CDALINetwork> given, const std::vector<std::shared_ptr<CDALINetwork>>& networks,
                         QWidget* parent);
    // Change: the chosen id; Accepted only when it is not 0.
    void change();
    uint32_t chosen_network_id() const { return chosen_; }

    QComboBox* partners = nullptr;

private:
    std::shared_ptr<CDALINetwork> given_;
    uint32_t chosen_ = 0;
};
