#pragma once
// What the gateway's property page does apart from its widgets: the edit
// copy, the identity texts, the zones and line polling it edits, and the
// read and write of the whole gateway under the bus's I/O token. Nothing
// here throws at the page: a node without gateway settings gets them, and
// every failure comes back as a text to show.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "configurator/gateways/hollin_settings.h"
#include "configurator/io/io_action.h"

class CDALIDevice;
class DALIHollin;

inline constexpr const char* gateway_token_name = "gateway read/write";

struct hollin_identity_texts {
    std::wstring address, article, serial, firmware;
};

class hollin_page_logic {
public:
    explicit hollin_page_logic(std::shared_ptr<CDALIDevice> node);

    DALIHollin* gateway() const;
    const DALIHollinSettings& edit_copy() const { return edit_; }
    DALIHollinSettings& edit_copy() { return edit_; }
    hollin_identity_texts identity() const;

    // Zone z, line l: the group 0..15, or -1 for none.
    int zone_group(int zone, int line) const;
    void set_zone_group(int zone, int line, int group);
    bool line_polled(int line) const;
    void set_line_polled(int line, bool on);

    struct outcome {
        bool ok = false;
        io_results_t result = io_failed;
        std::wstring message;  // empty when there is nothing to tell
    };
    // The whole gateway, on the calling (worker) thread, holding the token.
    outcome read();
    outcome write();

private:
    std::shared_ptr<CDALIDevice> node_;
    DALIHollinSettings edit_;
};
