#pragma once
// What the gateway's property page does apart from its widgets: the edit
// copy, the identity texts, the zones and line polling it edits, and the
// read and write of the whole gateway under the bus's I/O token. Nothing
// here throws at the page: a node without gateway settings gets them, and
// every failure comes back as a text to show.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "configurator/gateways/hollin_settings.h"
#include "configurator/io/io_action.h"

class CDALIDevice;
class DALIHollin;

inline constexpr const char* gateway_token_name = "gateway read/write";

// The clock dialog's time zones: UTC-11:00 to UTC+14:00, the range the
// gateway's zone word holds (an entry for UTC-12:00 would be written as
// UTC-11:00).
struct hollin_time_zone_choice {
    std::wstring text;
    int offset;
};
std::vector<hollin_time_zone_choice> hollin_time_zone_choices();
// The offset shown for a stored zone word.
int hollin_zone_offset(uint16_t zone_word);

enum class hollin_clock_result { set, write_failed, check_failed, busy };
// Sets the gateway's clock (and, when given, its time zone), then reads the
// clock back; holds the bus token. A written time zone becomes the node's.
hollin_clock_result hollin_set_clock(CDALIDevice& node, const hollin_rtc_block& clock,
                                     const std::optional<hollin_time_zone>& zone);
std::wstring hollin_clock_message(hollin_clock_result result);

// The shown clock one second later, through the calendar (31 December
// 23:59:59 gives 1 January 00:00:00 of the next year); empty for a block
// whose values lie outside the calendar, which is shown as "N/A".
std::optional<hollin_rtc_block> hollin_clock_plus_one_second(const hollin_rtc_block& clock);
// "dd.mm.yyyy" and "hh:mm:ss" of a block, or "N/A" for one outside the calendar.
std::wstring hollin_clock_date_text(const hollin_rtc_block& clock);
std::wstring hollin_clock_time_text(const hollin_rtc_block& clock);

struct hollin_identity_texts {
    std::wstring address, article, serial, firmware;
};

// The one article number of the gateway range that is shown with the
// letter B before it ("B<number><article info>"); a product setting, 0 for
// none.
uint32_t& hollin_b_article_number();

class hollin_page_logic {
public:
    explicit hollin_page_logic(std::shared_ptr<CDALIDevice> node);

    DALIHollin* gateway() const;
    const std::shared_ptr<CDALIDevice>& node() const { return node_; }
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
    // The gateway's clock again (after the clock dialog): it becomes the
    // clock of the node's settings and of the edit copy.
    outcome read_clock();

private:
    std::shared_ptr<CDALIDevice> node_;
    DALIHollinSettings edit_;
};
