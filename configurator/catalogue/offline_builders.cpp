/*
 * Builds nodes for devices that are not on the bus and, for many kinds, a simulated twin.
 * build_offline_device picks a builder by the request's category; the builder fills a node_data,
 * names a twin if it has one and hands both to build, which places the twin, fills the node and
 * runs the builder's closing callback. Drivers with several addresses build their first part with
 * the twin, then the others with its identification number. Those numbers come from one
 * process-wide counter, and settings defaults from a hook that is empty until installed. The same
 * tables serve in reverse to tell a type from an article.
 */
#include "configurator/catalogue/offline_builders.h"

#include <algorithm>
#include <map>
#include <set>

#include <chrono>
#include <ctime>
#include <mutex>

#include "common/text/text.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/catalogue/offline_twins.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/settings/settings_factory.h"

namespace {

using namespace catalogue_article;

// The next number to try. It moves on with each candidate, taken or not, and all networks share
// it, so two networks do not draw the same number unless reset_offline_identification_counter sets
// it back.
uint32_t identification_counter = 100;

// An empty part counts as contained, because find returns position 0 for it.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A request can carry either value for "no firmware chosen". Some builders test with this
// function, while the LED dimmer, JT and sequencer builders replace 0 alone and pass 0xFFFFFFFF on
// as it stands.
bool no_version(uint32_t v) { return v == 0 || v == 0xFFFFFFFFu; }

// The ZR controllers of the dialog's variants: type, product code, article,
// suffix and GTIN (G1..G11, 0 none) of each.
struct zr_controller_row {
    // The numbers have gaps (5, 18 to 22 and 24). A variant without a row gets the fallback row of
    // make_offline_zr_controller instead of failing.
    int variant;
    int32_t type;
    uint8_t code;
    int32_t article;
    const char* suffix;
    int gtin;
};
// Read in both directions: make_offline_zr_controller looks up by variant, offline_article_type by
// identity. An article does not settle the type here: Z(1) stands under 411 with code 33 and under
// 456 with code 96, and even "-NFC" with GTIN 6 occurs in both, so that pair is told apart by the
// product code alone. A new row that repeats an article under another type makes more found
// devices ambiguous.
constexpr zr_controller_row zr_controller_rows[] = {
    {1, 411, 33, Z(1), "-NFC", 6},        {2, 411, 33, Z(1), "-2-int", 6},     {3, 411, 33, Z(1), "-2-app", 6},
    {4, 383, 44, Z(2), "-W-2", 4},        {6, 411, 33, Z(3), "", 6},           {7, 433, 63, Z(4), "-4V-2-app", 7},
    {8, 433, 63, Z(4), "-4D-2-eri", 7},   {9, 433, 63, Z(4), "-4R-ADA", 7},    {10, 433, 63, Z(4), "-4R-IV-2-uze", 7},
    {11, 433, 63, Z(4), "-4Z-ER-2-int", 7}, {12, 435, 86, Z(5), "", 8},        {13, 433, 63, Z(4), "-4D-URED", 7},
    {14, 411, 33, Z(6), "-02200", 9},     {15, 433, 63, Z(7), "", 7},          {16, 456, 96, Z(1), "-2", 10},
    {17, 456, 96, Z(1), "-NFC", 6},       {23, 456, 96, Z(2), "-W", 4},        {25, 457, 120, Z(4), "-2L-PS", 11},
};

// The relay modules' variants with an article of the catalogue (a null
// suffix is none stored).
struct relay_module_row {
    // Also the number handed to the twin, and what relay_module_type derives the type from, so
    // renumbering a row changes all three.
    int variant;
    int32_t article;
    const char* suffix;
    uint8_t code;
};
// R3 serves variants 2, 3 and 13, which differ by suffix alone. That does not disturb the reverse
// lookup, as all three have type 443. A null suffix stores none on the node and matches any suffix
// when a found device is looked up.
constexpr relay_module_row relay_module_rows[] = {{0, R1, nullptr, 98}, {1, R2, "", 113},    {2, R3, "", 113},
                                                  {3, R3, "-HS", 113},  {7, R4, nullptr, 99}, {12, R5, "-HS", 113},
                                                  {13, R3, "-IS-HS", 113}, {15, R6, "", 113}};
// Also answers for variants that have no row; they become 443 like the others.
constexpr int32_t relay_module_type(int variant) { return variant == 7 ? 455 : 443; }

// The control devices whose builder the dialog gives one article: type,
// product code and article.
struct single_article_build {
    int32_t type;
    uint8_t code;
    int32_t article;
};
// Kept as constants because the builders and offline_article_type both read them. Changing one
// here keeps a built node and a recognised device in step, whereas a literal in a builder would
// not.
constexpr single_article_build dali2_switch_build{383, 44, Z(2)}, zr4l_build{376, 8, zr4l_one_line},
    qv2_sensor_build{412, 18, K(6)};

// What a builder stores on its node.
struct node_data {
    // An optional that stays empty is neither written to the node nor marked valid, so the field
    // counts as unknown. That differs from a stored zero or an empty suffix, which count as known.
    int32_t type = 0;
    int32_t device_class = 0;
    std::optional<uint8_t> product_code;
    std::optional<int32_t> article;
    std::optional<std::string> suffix;
    std::optional<uint64_t> gtin;
    std::optional<uint8_t> version_number;
    bool production = true;
    // Board number and assembly letter. As the default is 1 and 'a', a builder for a device that
    // reports no hardware has to reset it explicitly.
    std::optional<std::pair<uint8_t, uint8_t>> hardware = std::pair<uint8_t, uint8_t>{1, 'a'};
    // When false, no number is drawn from the counter, the twin gets 0 and the node's
    // identification stays unknown. Parts with a shared number leave it true, since they store
    // that number too.
    bool identification = true;
    // Zeroes the group mask in the node and in its settings, so that both tell of no group.
    bool clear_groups = false;
    bool no_parts = false;  // channels 0 and part index 0
    // Goes to set_extype before the settings are created; used for the Korrel kinds that differ
    // within one type.
    std::optional<int32_t> sub_id;
    std::optional<uint32_t> option_word;
    bool choose_image = false;
    // The further channels of a multi-channel dimmer share the first
    // channel's identification number and its twin.
    std::optional<uint64_t> shared_identification;
    // Reaches only the twin's identity, not the node. It stays empty for devices with one address.
    std::vector<uint8_t> channel_addresses;
};

using twin_spec = offline_twin_spec;

// The twin gets the same number, date and article data as the node will, so that reading the twin
// confirms what the node shows. The cast of the address relies on build having checked 0 to 63. A
// device without production data leaves the twin's date empty. The result tells whether a twin now
// stands at the address.
bool place_twin(CDALIDevice& parent, const twin_spec& t, const node_data& n, uint64_t id, int address,
                production_date date)
{
    offline_twin_identity identity;
    identity.identification = id;
    identity.short_address = static_cast<uint8_t>(address);
    identity.product_code = n.product_code;
    identity.article = n.article;
    identity.suffix = n.suffix;
    identity.gtin = n.gtin;
    identity.hardware = n.hardware;
    if (n.production) identity.date = date;
    identity.channel_addresses = n.channel_addresses;
    return place_offline_twin(parent, t, identity);
}

void apply_defaults(CDALIDevice& node)
{
    // With no hook installed this does nothing, and the node keeps the settings as the factory
    // made them.
    if (const auto& hook = offline_settings_hooks().apply_offline_defaults) hook(node);
}

// The common build sequence. finish(node, twin made) stores the family's
// firmware and runs its defaults; the default image comes after it, the
// offline mark last.
offline_node build(offline_node parent, int address, const node_data& n, const std::optional<twin_spec>& twin,
                   const std::function<void(CDALIDevice&, bool)>& finish = {})
{
    // The single range check for every builder. A null parent or an address outside 0 to 63 ends
    // here, before a number is drawn or a twin placed, and the caller gets null.
    if (!parent || address < 0 || address > 63) return nullptr;
    // A shared number goes first, so further channels leave the counter alone; otherwise one is
    // drawn, or 0 stands for none. It is settled before the twin is placed because twin and node
    // must carry the same one.
    const uint64_t id = n.shared_identification ? *n.shared_identification
                        : n.identification     ? next_offline_identification_number(*parent)
                                               : 0;
    // Read once for twin and node. Two readings around midnight could give them different
    // production weeks.
    const production_date date = production_date_today();
    // A twin that is not wanted or cannot be placed does not stop the build. It only leaves made
    // false, which later marks the node offline and lets many builders apply defaults that a twin
    // would otherwise supply.
    const bool made = twin && place_twin(*parent, *twin, n, id, address, date);
    offline_node node = parent->get_or_add_sub_device(n.type, static_cast<uint8_t>(address), n.device_class);
    // Drops this function's own reference as soon as the node exists; parent is null from here on,
    // so any later step must work from node.
    parent.reset();
    if (!node) return nullptr;
    node->short_address = static_cast<uint8_t>(address);
    if (n.product_code) {
        node->product_code = *n.product_code;
        node->set_valid(device_valid::product_code);
    }
    // Writes zeros and marks them valid: the device is known to have no parts, rather than its
    // part data being still unread.
    if (n.no_parts) {
        node->info_block[0] = 0;
        node->features = 0;
        node->set_valid(device_valid::part_count | device_valid::part_index);
    }
    if (n.article) {
        node->article_number = *n.article;
        node->set_valid(device_valid::article_number);
    }
    if (n.suffix) {
        node->article_suffix = *n.suffix;
        node->set_valid(device_valid::article_suffix);
    }
    if (n.gtin) {
        // The node holds the GTIN signed and the catalogue unsigned; offline_article_type casts
        // back before it compares.
        node->gtin = static_cast<int64_t>(*n.gtin);
        node->set_valid(device_valid::gtin);
    }
    if (n.version_number) {
        node->version_number = *n.version_number;
        node->set_valid(device_valid::version_number);
    }
    if (n.production) {
        node->prod_week = date.week;
        node->prod_year = date.year;
        node->set_valid(device_valid::prod_week | device_valid::prod_year);
    }
    if (n.hardware) {
        node->pcb = n.hardware->first;
        node->assembly = n.hardware->second;
        node->set_valid(device_valid::pcb | device_valid::assembly);
    }
    // The counter has 32 bits, so the high half is 0. For a further channel the id was put
    // together from the first channel's two halves, and its high half was stored as 0 here as
    // well.
    if (n.identification) {
        node->ident_low = static_cast<uint32_t>(id);
        node->ident_high = 0;
        node->set_valid(device_valid::ident);
    }
    // The extension type and option word go in before the settings are created, since the factory
    // is given the node and can choose by what it already holds. The firmware comes later, in
    // finish; a family whose settings class depends on it has to create the settings again there,
    // as make_offline_plain_family does.
    if (n.sub_id) node->set_extype(*n.sub_id);
    if (n.option_word) node->variant_word = *n.option_word;
    // A node may already have settings at this point; those are kept rather than replaced.
    if (!node->settings) node->settings = create_device_settings_shared(node);
    if (n.clear_groups) {
        node->groups = 0;
        if (node->settings) node->settings->set_groups(0);
    }
    // Runs after the identity, settings and cleared groups are in place, so the callback may read
    // or override any of them. It runs before build returns, which is why the builders' lambdas
    // can capture their locals by reference.
    if (finish) finish(*node, made);
    // The index is refreshed before the default image is assigned, and after finish, so it sees
    // the firmware and part data that finish stored.
    if (n.choose_image) node->refresh_image_index();
    node->assign_default_image(true);
    // Never addressed on a real bus: a node without a twin is offline.
    if (!made) node->set_offline(true);
    return node;
}

void store_firmware(CDALIDevice& node, uint32_t v) { node.set_firmware_version(v); }

// The table of LED dimmers: returns the node type, or -1 for a combination it lacks, and gives the
// article, the second device type and the hardware number through the references. product_code is
// written in one case only, so the caller must set it beforehand. Example: two channels, constant
// current, device type 6, rating 10 is the third rating of its list, giving article D(11), type
// 367 and second type 8.
int32_t led_dimmer_type(int channels, bool voltage, bool composite, int device_type, int rating, int32_t& article,
                        int& extra_type, uint8_t& product_code, uint8_t& hardware)
{
    article = -1;
    extra_type = -1;
    hardware = 1;
    // Ratings and types are matched by position, and the article counts up from first_article at
    // the same pace, so the two lists must have equal length and the articles must be consecutive.
    // Without a match the article stays -1.
    const auto by_rating = [&](std::initializer_list<int> ratings, std::initializer_list<int32_t> types,
                               int first_article) -> int32_t {
        int i = 0;
        auto t = types.begin();
        for (int r : ratings) {
            if (r == rating) {
                article = D(first_article + i);
                return *t;
            }
            ++i;
            ++t;
        }
        return -1;
    };
    // Types 6 and 8 are each other's second type; any other device type has none.
    const int other = device_type == 6 ? 8 : device_type == 8 ? 6 : -1;
    switch (channels) {
    case 1:
        // The comma expression stores the article and then returns the number after it. The
        // combined case has to come before the two single tests, which would otherwise catch it.
        if (composite && voltage) return article = D(1), 390;
        if (composite) return article = D(2), 359;
        if (voltage) {
            if (rating == 24) return article = D(1), 385;
            if (rating == 36) return article = D(1), 386;
            return -1;
        }
        return by_rating({4, 8, 10, 16}, {387, 363, 364, 365}, 3);
    case 2:
        if (composite && voltage) return article = D(1), 379;
        // A composite dimmer with a device type other than 6 or 8 still has type 360 but no
        // article, so the builder stores none. Three and four channels follow the same pattern
        // with 361 and 362.
        if (composite) {
            extra_type = other;
            if (device_type == 6) return article = D(7), 360;
            if (device_type == 8) return article = D(8), 360;
            return 360;
        }
        if (voltage) return article = D(1), 378;
        extra_type = other;
        if (device_type == 6) {
            const int32_t t = by_rating({4, 8, 10, 16}, {388, 366, 367, 368}, 9);
            // This code lies outside 11 to 14, so led_dimmer_channel does not shift it for 5.x
            // firmware. The same type with device type 8 keeps the caller's code.
            if (t == 388) product_code = 16;
            return t;
        }
        if (device_type == 8) return by_rating({4, 8, 10, 16}, {388, 366, 367, 368}, 13);
        return -1;
    // From three channels on, voltage is not looked at: a constant-voltage request gets the same
    // row as a constant-current one.
    case 3:
        extra_type = other;
        if (composite) {
            if (device_type == 6) return article = D(17), 361;
            if (device_type == 8) return article = D(18), 361;
            return 361;
        }
        if (device_type == 6) {
            const int32_t t = by_rating({4, 8, 10, 16}, {369, 370, 371, 372}, 19);
            // The one row whose hardware number is not 1.
            if (t == 369) hardware = 7;
            return t;
        }
        if (device_type == 8) return by_rating({4, 8, 10, 16}, {369, 370, 371, 372}, 23);
        return -1;
    case 4:
        // Device type 7 is a single type without a companion. It also ignores the rating further
        // down: every plain request with it gives article D(35) and type 375.
        extra_type = device_type == 7 ? -1 : other;
        if (composite) {
            if (device_type == 6) return article = D(27), 362;
            if (device_type == 8) return article = D(28), 362;
            return 362;
        }
        // There is no rating 4 for four channels, so the lists start at 8, and rating 8 is the
        // first article, D(29).
        if (device_type == 6) return by_rating({8, 10, 16}, {373, 374, 375}, 29);
        if (device_type == 8) return by_rating({8, 10, 16}, {373, 374, 375}, 32);
        if (device_type == 7) return article = D(35), 375;
        return -1;
    default: return -1;
    }
}

}  // namespace

// Runs the builder's own table over all inputs it distinguishes instead of keeping a second table,
// so a new row in led_dimmer_type is found here too, as long as its channel count, device type and
// rating are among the loop values. The map is made once, on the first call.
int32_t led_dimmer_article_type(int32_t article)
{
    // Every choice of the builder once: an article of one type only is told.
    static const std::map<int32_t, int32_t> types = [] {
        std::map<int32_t, std::set<int32_t>> seen;
        for (int channels = 1; channels <= 4; ++channels)
            for (bool voltage : {false, true})
                for (bool composite : {false, true})
                    for (int device_type : {0, 6, 7, 8})
                        for (int rating : {4, 8, 10, 16, 24, 36}) {
                            int32_t found = -1;
                            int extra = 0;
                            uint8_t code = 0, hardware = 0;
                            const int32_t type =
                                led_dimmer_type(channels, voltage, composite, device_type, rating, found, extra, code, hardware);
                            // Both must be known: a composite dimmer of device type 0 has a type
                            // but no article, and would otherwise enter the map under -1.
                            if (type >= 0 && found >= 0) seen[found].insert(type);
                        }
        // Articles with several types are dropped. D(1), for example, comes back with 390, 385,
        // 386, 379 and 378, so asking for it gives -1, while D(2) leads to 359 alone.
        std::map<int32_t, int32_t> unique;
        for (const auto& [a, t] : seen)
            if (t.size() == 1) unique[a] = *t.begin();
        return unique;
    }();
    const auto it = types.find(article);
    return it == types.end() ? -1 : it->second;
}

// Tells the type of a found device from its article, or -1 when there is no valid article, no row
// fits or the fitting rows disagree. Fields the device has not reported do not exclude a row. Z(1)
// alone fits 411 and 456 and gives -1; with product code 96 only 456 remains.
int32_t offline_article_type(const CDALIDevice& found)
{
    if (!found.is_valid(device_valid::article_number)) return -1;
    const auto code_is = [&](uint8_t code) {
        return !found.is_valid(device_valid::product_code) || found.product_code == code;
    };
    const auto suffix_is = [&](const char* suffix) {
        return !suffix || !found.is_valid(device_valid::article_suffix) || found.article_suffix == suffix;
    };
    // Several rows of different types fit: the identity tells no type.
    int32_t type = -1;
    bool several = false;
    // Several rows of one type are no conflict. Once two types have met, several stays true,
    // whatever follows.
    const auto take = [&](int32_t t) {
        if (type >= 0 && type != t) several = true;
        type = t;
    };
    if (found.device_class == device_class::dali2_control_device) {
        for (const zr_controller_row& r : zr_controller_rows) {
            if (r.article != found.article_number || !code_is(r.code) || !suffix_is(r.suffix)) continue;
            // The GTIN rejects a row only when both the row and the device have one.
            if (r.gtin && found.is_valid(device_valid::gtin) &&
                static_cast<uint64_t>(found.gtin) != catalogue_gtin_g(r.gtin))
                continue;
            take(r.type);
        }
        // Here the product code must be known, as these rows carry no suffix or GTIN to narrow the
        // match. They catch what the table above misses: Z(2) with code 44 and suffix "-W" fails
        // variant 4 on the suffix and variant 23 on the code, but is found here as type 383.
        for (const single_article_build& b : {dali2_switch_build, zr4l_build, qv2_sensor_build})
            if (b.article == found.article_number && found.is_valid(device_valid::product_code) &&
                found.product_code == b.code)
                take(b.type);
    } else if (found.device_class == device_class::control_gear) {
        // Null suffixes in the rows for R1 and R4 accept whatever suffix the device reports; R4 is
        // the one article that leads to type 455.
        for (const relay_module_row& r : relay_module_rows)
            if (r.article == found.article_number && code_is(r.code) && suffix_is(r.suffix))
                take(relay_module_type(r.variant));
    }
    return several ? -1 : type;
}

// Compares only with the parent's direct children whose identification is valid, and only the low
// 32 bits. With the counter at 100 and a child already numbered 100, it returns 101 and leaves the
// counter at 102.
uint32_t next_offline_identification_number(CDALIDevice& parent)
{
    for (;;) {
        const uint32_t candidate = identification_counter++;
        bool taken = false;
        for (const device_ptr& c : parent.get_children())
            if (c->is_valid(device_valid::ident) && c->ident_low == candidate) taken = true;
        if (!taken) return candidate;
    }
}

// The next draw tries this value first. Numbers still in use under the parent are skipped even
// after a reset.
void reset_offline_identification_counter(uint32_t value) { identification_counter = value; }

// Expects a valid calendar date from 2000 to 2255, since the year is stored in one byte as an
// offset from 2000. Weeks begin on Sunday and week 1 begins on 1 January. Example: 1 January 2024
// is a Monday, so it has week 1; Sunday 7 January is day 7, which gives (7 + 6) / 7 = 1, plus 1
// because its weekday number 1 is below Monday's 2, so week 2. A leap year that starts on a
// Saturday reaches week 54.
production_date production_date_of(int year, unsigned month, unsigned day)
{
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    const year_month_day new_year{std::chrono::year{year}, January, std::chrono::day{1}};
    const int day_of_year = static_cast<int>((sys_days{date} - sys_days{new_year}).count()) + 1;
    // Sunday = 1, as the simulated devices count.
    const auto weekday_number = [](const year_month_day& d) {
        // c_encoding counts Sunday as 0, hence the added 1.
        return static_cast<int>(weekday{sys_days{d}}.c_encoding()) + 1;
    };
    production_date out;
    out.week = static_cast<uint8_t>((day_of_year + 6) / 7 + (weekday_number(date) < weekday_number(new_year) ? 1 : 0));
    out.year = static_cast<uint8_t>(year - 2000);
    return out;
}

production_date production_date_today()
{
    // Uses the local calendar day, not UTC. tm counts years from 1900 and months from 0, which the
    // call below corrects.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return production_date_of(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                              static_cast<unsigned>(local.tm_mday));
}

offline_settings_services& offline_settings_hooks()
{
    // One instance for the whole program, created on first use. A hook set later affects only the
    // nodes built after that.
    static offline_settings_services services;
    return services;
}

// ---- Control gear ----

namespace {

// A driver of our own models leaves the factory as its twin does: its
// product code, the maker modes it offers and, for a phase-cut driver, both
// edges in bank 0 (the dimmer defaults give those of the table's drivers).
void take_model_identity(CDALIDevice& node, const led_driver_model& m)
{
    // Must run after the defaults hook, as it overwrites cells that the hook may have filled. A
    // node with settings of another class is left unchanged.
    auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(node.settings.get());
    if (!s) return;
    DALI2LedDimmerBank0& b0 = s->get_led_dimmer_bank0();
    b0.cells[140] = m.product_code;
    b0.cells[166] = m.modes;
    if (m.both_edges) b0.cells[169] = uint8_t{3};
    // An analogue model keeps its output limits from cell 178 on, past the
    // end the default header gives: the bank's end is the device's, asked
    // at the first read with the limits.
    if (is_extended_led_dimmer_model(node)) b0.cells[0].reset();
}

// One channel of an LED dimmer. The first channel built draws the
// identification number and makes the twin (with every channel's address
// in its address table); a further channel shares both.
offline_node led_dimmer_channel(offline_node parent, const int& channels, const int& part_index, bool voltage,
                                bool composite, const int& device_type, const int& rating, const std::string& suffix,
                                const uint8_t& product_code_input, const uint32_t& firmware, const int& short_address,
                                const std::vector<uint8_t>& channel_addresses, std::optional<uint64_t> shared_id,
                                const led_driver_model* model = nullptr)
{
    // Parts count from 1, so the part index has to lie within 1 to channels; anything else gives
    // null before a number is drawn.
    if (!parent || channels < 1 || channels > 4 || part_index < 1 || part_index > channels) return nullptr;
    int32_t article = -1;
    int extra = -1;
    // Gives 11 to 14 for one to four channels. Only a single-channel dimmer takes the caller's
    // code instead, and led_dimmer_type may still replace the result.
    uint8_t code = static_cast<uint8_t>(10 + channels);
    if (channels == 1 && product_code_input != 0) code = product_code_input;
    uint8_t hardware = 1;
    int32_t type = -1;
    // With a model row, the voltage, composite and rating arguments have no effect, and no second
    // device type is added.
    if (model) {
        // A model of our own: its row, not the dimmer table's.
        type = model->type;
        article = model->article;
        code = model->product_code;
    } else {
        type = led_dimmer_type(channels, voltage, composite, device_type, rating, article, extra, code, hardware);
    }
    // The order matters: the chosen device type comes first and its companion second.
    std::vector<uint8_t> types{static_cast<uint8_t>(device_type)};
    if (extra >= 0) types.push_back(static_cast<uint8_t>(extra));

    node_data n;
    n.type = type;
    n.device_class = device_class::control_gear;
    if (article >= 0) n.article = article;
    n.suffix = suffix;
    n.product_code = code;
    n.hardware = std::pair<uint8_t, uint8_t>{hardware, 'a'};
    // The firmware: the input, the catalogue's override, else 5.2.22; the
    // code of the channel count moves to the 5.x codes with it.
    uint32_t v = firmware;
    if (v == 0) v = find_version_override(type, article, suffix.c_str());
    if (v == 0) v = cv(5, 2, 22);
    // Example: two channels with 5.2.22 turn code 12 into 35, so the four codes become 34 to 37. A
    // code given by the caller is left alone, as are codes outside 11 to 14, and so is the "no
    // version" value, which would pass the comparison by its size.
    if (product_code_input == 0 && v > 0x050000 && v != 0xFFFFFFFFu && code >= 11 && code <= 14)
        n.product_code = static_cast<uint8_t>(code + 23);
    n.shared_identification = shared_id;
    n.channel_addresses = channel_addresses;
    std::optional<twin_spec> twin;
    // A further channel has no twin of its own, so build marks it offline. The callers that make
    // several channels then copy the first channel's state to it.
    if (!shared_id) twin = twin_spec{"SimCompositeDALI2Dimmer", true, 0, v};
    return build(parent, short_address, n, twin,
                 [&](CDALIDevice& node, bool) {
                     // The part count, part index, firmware and device types go in before the
                     // settings are shared and the defaults run, since both steps receive nothing
                     // but the node. Sharing comes before the defaults, so that they are written
                     // to the settings the parts keep; a model's own cells come last because they
                     // override defaults.
                     node.info_block[0] = static_cast<uint8_t>(channels);
                     node.features = static_cast<uint8_t>(part_index);
                     node.set_valid(device_valid::part_count | device_valid::part_index);
                     store_firmware(node, v);
                     node.set_device_type_list(types);
                     node.share_settings_with_parts();
                     apply_defaults(node);
                     if (model) take_model_identity(node, *model);
                 });
}

}  // namespace

offline_node make_offline_led_dimmer(offline_node parent, const int& channels, const int& part_index, bool voltage,
                                     bool composite, const int& device_type, const int& rating,
                                     const std::string& suffix, const uint8_t& product_code_input,
                                     const uint32_t& firmware, const int& short_address)
{
    // Builds one channel on its own: no address list and no shared number, so each call draws a
    // number and asks for a twin. For a whole driver use make_offline_led_dimmer_units, which ties
    // the channels together.
    return led_dimmer_channel(std::move(parent), channels, part_index, voltage, composite, device_type, rating, suffix,
                              product_code_input, firmware, short_address, {}, std::nullopt);
}

// Four channels of device type 6 give 4 addresses; the same four with device type 8 give 1.
int offline_led_dimmer_units(int channels, int device_type)
{
    // A dimmer whose first device type is 8 leaves the factory as one
    // colour unit; the others with every channel a gear of its own.
    return device_type == 8 ? 1 : std::clamp(channels, 1, 4);
}

// Returns exactly the wanted number of addresses, the first one in front, or nothing at all.
// Example: first 62, four units, with 63, 5 and 9 free gives 62, 63, 5, 9. Whether the first
// address itself is free is not checked; it is taken as the caller's choice.
std::vector<uint8_t> offline_channel_addresses(const CDALIDevice& network, int first, int units)
{
    std::vector<uint8_t> out;
    if (first < 0 || first > 63) return out;
    out.push_back(static_cast<uint8_t>(first));
    // The next free gear addresses above the first, then those below it.
    for (int from = first + 1; static_cast<int>(out.size()) < units;) {
        const int a = network.get_next_free_short_address(device_class::control_gear, from);
        if (a < 0) break;
        // Keeps the first address from being listed twice; the search goes on past it in any case.
        if (a != first) out.push_back(static_cast<uint8_t>(a));
        from = a + 1;
    }
    // The second pass starts at 0 and stops on reaching the first address, because everything
    // above that was searched already.
    for (int from = 0; static_cast<int>(out.size()) < units && from < first;) {
        const int a = network.get_next_free_short_address(device_class::control_gear, from);
        if (a < 0 || a >= first) break;
        out.push_back(static_cast<uint8_t>(a));
        from = a + 1;
    }
    // All or nothing: a driver with too few free addresses is not built in part.
    if (static_cast<int>(out.size()) < units) out.clear();
    return out;
}

offline_node make_offline_led_dimmer_units(offline_node parent, const int& channels, bool voltage, bool composite,
                                           const int& device_type, const int& rating, const std::string& suffix,
                                           const uint8_t& product_code, const uint32_t& firmware,
                                           const int& short_address)
{
    // Checked here although led_dimmer_channel checks again, because the parent is used for the
    // address search first.
    if (!parent || channels < 1 || channels > 4) return nullptr;
    const std::vector<uint8_t> addresses =
        offline_channel_addresses(*parent, short_address, offline_led_dimmer_units(channels, device_type));
    if (addresses.empty()) return nullptr;
    // The first channel gets the full address list, so that the one twin answers for all channels.
    // The parent is passed as a copy and not moved, as it is needed again for the others.
    offline_node first = led_dimmer_channel(parent, channels, 1, voltage, composite, device_type, rating, suffix,
                                            product_code, firmware, addresses[0], addresses, std::nullopt);
    if (!first) return nullptr;
    // The number is read back from the finished node, because it was drawn inside build and is not
    // returned any other way.
    const uint64_t id = uint64_t{first->ident_high} << 32 | first->ident_low;
    // Index k in the list is part k + 1. A further channel that cannot be made is passed over, and
    // the caller still gets the first one.
    for (size_t k = 1; k < addresses.size(); ++k) {
        offline_node part = led_dimmer_channel(parent, channels, static_cast<int>(k + 1), voltage, composite,
                                               device_type, rating, suffix, product_code, firmware, addresses[k],
                                               addresses, id);
        // Offline with the first channel, or on the bus with its twin.
        if (part) part->set_offline(first->is_offline());
    }
    return first;
}

offline_node make_offline_led_driver_model(offline_node parent, const led_driver_model& m, uint32_t firmware,
                                          int short_address)
{
    if (!parent) return nullptr;
    const int channels = m.channels;
    // Every channel is a gear of its own at delivery, at the shown address
    // and the next free ones.
    const std::vector<uint8_t> addresses = offline_channel_addresses(*parent, short_address, channels);
    if (addresses.empty()) return nullptr;
    // The false flags and the rating 0 below are placeholders: the model row supplies the type,
    // article and product code in place of the dimmer table. The zero code argument means that the
    // caller chose none.
    const int device_type = m.device_type;
    const uint8_t no_code = 0;
    offline_node first = led_dimmer_channel(parent, channels, 1, false, false, device_type, 0, "", no_code, firmware,
                                            addresses[0], addresses, std::nullopt, &m);
    if (!first) return nullptr;
    const uint64_t id = uint64_t{first->ident_high} << 32 | first->ident_low;
    for (size_t k = 1; k < addresses.size(); ++k) {
        offline_node part = led_dimmer_channel(parent, channels, static_cast<int>(k + 1), false, false, device_type, 0,
                                               "", no_code, firmware, addresses[k], addresses, id, &m);
        if (part) part->set_offline(first->is_offline());
    }
    return first;
}

offline_node make_offline_rtc(offline_node parent, const int& short_address, const uint32_t& firmware)
{
    // The clock stores neither production date nor hardware, so these stay unknown in the node and
    // in the twin alike.
    node_data n;
    n.type = 328;
    n.product_code = 80;
    n.production = false;
    n.hardware.reset();
    n.clear_groups = true;
    // The clock's read asks no identification of a device without
    // production data: a twin is made with a firmware the node is told,
    // or the clock's features would stay unknown after every read.
    const uint32_t twin_firmware = firmware == 0 || firmware == 0xFFFFFFFFu ? cv(1, 5, 0) : firmware;
    // With a twin the node gets the version the twin answers, and no defaults, since its values
    // can be read. Without one it keeps the requested version as given, even 0, and takes the
    // defaults.
    return build(parent, short_address, n, twin_spec{"sim_dali_rtc_device", true, 0, twin_firmware},
                 [&](CDALIDevice& node, bool made) {
                     if (made) {
                         store_firmware(node, twin_firmware);
                         return;
                     }
                     store_firmware(node, firmware);
                     apply_defaults(node);
                 });
}

offline_node make_offline_circadian_controller(offline_node parent, const int& short_address, const std::string& suffix)
{
    // Has no twin, so the node is always offline, and its firmware is fixed at 2.3.1. It draws no
    // identification number either.
    node_data n;
    n.type = 338;
    n.article = C1;
    n.suffix = suffix;
    n.product_code = 88;
    n.hardware = std::pair<uint8_t, uint8_t>{3, 'a'};
    n.identification = false;
    return build(parent, short_address, n, std::nullopt, [](CDALIDevice& node, bool) {
        store_firmware(node, cv(2, 3, 1));
        apply_defaults(node);
    });
}

offline_node make_offline_expander(offline_node parent, const int& short_address, uint32_t article,
                                   const std::string& suffix, const uint32_t& firmware)
{
    // The two known articles decide the type and the twin's parameter (2 and 3). For any other
    // article the type is 278 and the suffix decides: 1 when it contains "-HS", else 0.
    const bool e1 = article == static_cast<uint32_t>(E1), e2 = article == static_cast<uint32_t>(E2);
    node_data n;
    n.type = e1 || e2 ? 347 : 278;
    n.product_code = 53;
    n.article = static_cast<int32_t>(article);
    n.suffix = suffix;
    n.clear_groups = true;
    const int p = e1 ? 2 : e2 ? 3 : contains(suffix, "-HS") ? 1 : 0;
    return build(parent, short_address, n, twin_spec{"SimDALIExpander", true, p, firmware},
                 [&](CDALIDevice& node, bool) { store_firmware(node, firmware); });
}

offline_node make_offline_relay_module(offline_node parent, const int& short_address, int variant, uint32_t firmware)
{
    // A variant without a row keeps product code 113 and gets no article or suffix, but is still
    // built with its number passed on to the twin.
    node_data n;
    n.type = relay_module_type(variant);
    n.product_code = 113;
    for (const relay_module_row& r : relay_module_rows)
        if (r.variant == variant) {
            n.article = r.article;
            // A null suffix must not be assigned to the string, and leaving it out keeps the
            // suffix unknown instead of known and empty.
            if (r.suffix) n.suffix = r.suffix;
            n.product_code = r.code;
        }
    if (variant == 7) n.gtin = catalogue_gtin_n(1);
    n.clear_groups = true;
    n.choose_image = true;
    return build(parent, short_address, n, twin_spec{"SimDALI_RM8_NVT", true, variant, firmware},
                 [&](CDALIDevice& node, bool) { store_firmware(node, firmware); });
}

offline_node make_offline_blind_actuator(offline_node parent, const int& short_address, int variant, uint32_t firmware)
{
    // Only variants 0 and 1 have an article and a suffix; others are built without an identity
    // beyond type and product code. The firmware is stored here only if no twin was made.
    node_data n;
    n.type = 459;
    n.product_code = 121;
    if (variant == 0 || variant == 1) {
        n.article = B1;
        n.suffix = variant == 0 ? "-HS" : "-DE";
    }
    n.clear_groups = true;
    return build(parent, short_address, n, twin_spec{"SimDALI_Jalousie_NVT", true, variant, firmware},
                 [&](CDALIDevice& node, bool made) {
                     if (!made) store_firmware(node, firmware);
                 });
}

offline_node make_offline_vor2ezir_gear(offline_node parent, const int& short_address)
{
    node_data n;
    n.type = 415;
    n.product_code = 42;
    n.article = T1;
    n.hardware.reset();
    n.clear_groups = true;
    // No callback and firmware 0 for the twin: the builder leaves the node's firmware unset.
    // make_offline_dt8_to_dt6_converter below does the same.
    return build(parent, short_address, n, twin_spec{"SimDT6Vor2Ezir", true, 0, 0});
}

offline_node make_offline_dt8_to_dt6_converter(offline_node parent, const int& short_address)
{
    node_data n;
    n.type = 454;
    n.product_code = 97;
    n.article = V1;
    n.clear_groups = true;
    n.choose_image = true;
    // Like every other builder, a node without a twin is marked offline, so
    // that a page's writes never reach whatever device holds the address on
    // a real bus.
    return build(parent, short_address, n, twin_spec{"sim_dt8_to_dt6_device", true, 0, 0});
}

offline_node make_offline_horticulture_gear(offline_node parent, const int& short_address)
{
    if (!parent) return nullptr;
    // Looked up before the article is stored: only the rows for any article.
    CDALIDevice probe;
    // A temporary node with nothing but the type, since the lookups take a device. The results are
    // fetched before build because the firmware is needed for the twin as well.
    probe.type = 405;
    const uint32_t v = get_version_override(probe);
    const uint16_t hw = get_default_hardware_version(probe);
    node_data n;
    n.type = 405;
    n.product_code = 20;
    n.article = H1;
    n.suffix = "-5V";
    n.gtin = catalogue_gtin_n(2);
    n.version_number = 8;
    // The table packs the board number into the high byte and the letter into the low byte: 0x0161
    // is board 1, letter 'a'.
    n.hardware = std::pair<uint8_t, uint8_t>{static_cast<uint8_t>(hw >> 8), static_cast<uint8_t>(hw & 0xFF)};
    return build(parent, short_address, n, twin_spec{"SimVavezeZazo", true, 0, v},
                 [&](CDALIDevice& node, bool) { store_firmware(node, v); });
}

offline_node make_offline_sequencer_sd(offline_node parent, const int& short_address)
{
    // A gear without product code or twin, so it is always offline. Its suffix is stored as empty
    // and thereby known.
    node_data n;
    n.type = catalogue_kind::sequencer_sd_type;
    n.article = catalogue_article::sequencer_sd;
    n.suffix = "";
    n.clear_groups = true;
    return build(parent, short_address, n, std::nullopt,
                 [](CDALIDevice& node, bool) { store_firmware(node, cv(1, 0, 0)); });
}

// ---- Control devices ----

namespace {

// The common start of the DALI-2 control device builders. It keeps node_data's defaults: a
// production date, hardware 1 'a' and a drawn number. Builders of devices without a product code
// must reset it afterwards.
node_data control(int32_t type, uint8_t code)
{
    node_data n;
    n.type = type;
    n.device_class = device_class::dali2_control_device;
    n.product_code = code;
    return n;
}

// Looks the hardware up by type and article. A low byte below 97 is an offset from 'a': 0x0703
// becomes board 7, letter 'd'. If the table gives 0, the result is 4 'a' with four_a set and board
// 0, letter 'a' without it.
std::pair<uint8_t, uint8_t> table_hardware(int32_t type, int32_t article, bool four_a)
{
    CDALIDevice probe;
    probe.type = type;
    probe.article_number = article;
    probe.set_valid(device_valid::article_number);
    uint16_t v = get_default_hardware_version(probe);
    if (v == 0 && four_a) v = 0x0400;
    uint8_t letter = static_cast<uint8_t>(v & 0xFF);
    if (letter < 97) letter = static_cast<uint8_t>(letter + 97);
    return {static_cast<uint8_t>(v >> 8), letter};
}

// The shared builder of the Korrel kinds. They have neither twin nor product code, so the nodes
// are always offline and always take the defaults. cls and type together name the kind, as the
// same type number occurs in several classes.
offline_node korrel(offline_node parent, int short_address, int cls, int type, uint32_t article, std::string suffix,
                    uint32_t firmware, std::optional<int32_t> sub_id, bool identification)
{
    node_data n;
    n.type = type;
    n.device_class = cls;
    n.article = static_cast<int32_t>(article);
    n.suffix = std::move(suffix);
    n.sub_id = sub_id;
    n.identification = identification;
    return build(parent, short_address, n, std::nullopt, [&](CDALIDevice& node, bool) {
        store_firmware(node, firmware);
        apply_defaults(node);
    });
}

}  // namespace

offline_node make_offline_korrel_switch(offline_node parent, const int& short_address)
{
    return korrel(parent, short_address, 5, 5, static_cast<uint32_t>(Z(2)), "", cv(2, 0, 0), std::nullopt, true);
}

offline_node make_offline_kolm(offline_node parent, const int& short_address)
{
    return korrel(parent, short_address, catalogue_kind::korrel_input_class, catalogue_kind::kolm_type,
                  static_cast<uint32_t>(catalogue_article::kolm), "", cv(1, 2, 0), std::nullopt, true);
}

offline_node make_offline_qmtouch(offline_node parent, const int& short_address)
{
    return korrel(parent, short_address, catalogue_kind::korrel_input_class, catalogue_kind::qmtouch_type,
                  static_cast<uint32_t>(catalogue_article::qmtouch), "", cv(2, 3, 0), std::nullopt, true);
}

offline_node make_offline_zr_plus(offline_node parent, const int& short_address)
{
    return korrel(parent, short_address, 5, 6, static_cast<uint32_t>(Z(1)), "", cv(3, 0, 2), std::nullopt, true);
}

offline_node make_offline_korrel_sensor(offline_node parent, const int& short_address, uint32_t article,
                                        const std::string& suffix, const uint32_t& firmware)
{
    // The article decides what sets the sensor apart: K(7) and K(8) change the type and have no
    // extension type, the others keep type 5. For K(6) the suffix is asked first and the firmware
    // after it, so "-C" gives 1014 even with 4.13.12; if neither fits, it has no extension type.
    // An unknown article returns null before anything is built.
    int type = 5;
    std::optional<int32_t> sub;
    const auto a = static_cast<int32_t>(article);
    if (a == K(1)) sub = 1011;
    else if (a == K(2)) sub = 1021;
    else if (a == K(3)) sub = 1022;
    else if (a == K(4)) sub = 1023;
    else if (a == K(5)) sub = 1012;
    else if (a == K(6)) {
        if (suffix == "-HS") sub = 1012;
        else if (suffix == "-C") sub = 1014;
        else if (firmware == cv(4, 13, 12) || firmware == cv(4, 13, 13)) sub = 1012;
    } else if (a == K(7)) type = 6;
    else if (a == K(8)) type = 7;
    else if (a == K(9)) sub = 1026;
    else if (a == K(10)) sub = 1013;
    else return nullptr;
    // Class 4, and no identification number: these sensors stay without one.
    return korrel(parent, short_address, 4, type, article, suffix, firmware, sub, false);
}

offline_node make_offline_korrel_0_10v_interface(offline_node parent, const int& short_address, uint32_t article,
                                                 const std::string& suffix, const uint32_t& firmware)
{
    return korrel(parent, short_address, 5, 11, article, suffix, firmware, std::nullopt, true);
}

offline_node make_offline_korrel_lcd(offline_node parent, const int& short_address, uint32_t article,
                                     const std::string& suffix, const uint32_t& firmware)
{
    // The extension type is fixed at 1015, whatever article or suffix is passed.
    return korrel(parent, short_address, 5, 33, article, suffix, firmware, 1015, true);
}

offline_node make_offline_rotary_device(offline_node parent, const int& short_address, const std::string& suffix,
                                        const uint32_t& firmware)
{
    // The suffix picks one of three families. Two suffixes have the twin and type 430, two more
    // mean type 408, and everything else is type 384 with a product code read from parts of the
    // suffix.
    node_data n;
    std::optional<twin_spec> twin;
    if (suffix == "-3T" || suffix == "-5T") {
        n = control(430, 25);
        n.version_number = 9;
        n.gtin = catalogue_gtin_g(5);
        twin = twin_spec{"SimDALIRotNfcBtn_Device", false, contains(suffix, "-5T") ? 5 : 3, 0};
    } else if (suffix == "-NFC" || suffix == "-D2") {
        n = control(408, 51);
        n.version_number = 9;
    } else {
        // The longer text has to be tested first, because "RGB" is also contained in "RGBW". A
        // suffix with "RGBW" gives 30 if it also has "ZERA" and 29 if not; plain "RGB" gives 10,
        // "TW" 9 and the rest 19.
        const uint8_t code = contains(suffix, "RGBW") ? (contains(suffix, "ZERA") ? 30 : 29)
                             : contains(suffix, "RGB") ? 10
                             : contains(suffix, "TW")  ? 9
                                                       : 19;
        n = control(384, code);
    }
    n.no_parts = true;
    // Follows from the branch above, as only type 430 has a twin. The hardware lookup after it
    // reads the article, so the order must stay.
    n.article = twin ? Y2 : Y1;
    n.suffix = suffix;
    n.hardware = table_hardware(n.type, *n.article, false);
    return build(parent, short_address, n, twin, [&](CDALIDevice& node, bool made) {
        store_firmware(node, firmware);
        if (!made) apply_defaults(node);
    });
}

offline_node make_offline_rotary_switch(offline_node parent, const int& short_address, const uint32_t& firmware)
{
    // Takes the same product code and version number as the type 408 branch of
    // make_offline_rotary_device, but its own type and article. It has no twin, so it is always
    // offline.
    node_data n = control(catalogue_kind::rotary_switch_type, 51);
    n.version_number = 9;
    n.no_parts = true;
    n.article = catalogue_article::rotary_switch;
    n.suffix = "";
    n.hardware = table_hardware(n.type, *n.article, false);
    // "latest" (or none) is the generation the catalogue's rows describe.
    const uint32_t v = firmware == 0 || firmware == 0xFFFFFFFFu ? cv(2, 1, 0) : firmware;
    return build(parent, short_address, n, std::nullopt, [&](CDALIDevice& node, bool) {
        store_firmware(node, v);
        apply_defaults(node);
    });
}

offline_node make_offline_qv2_sensor(offline_node parent, const int& short_address, uint32_t article,
                                     const std::string& suffix, const uint32_t& firmware)
{
    // Type and code come from the shared row, so offline_article_type recognises a device like
    // this one by its article and code.
    node_data n = control(qv2_sensor_build.type, qv2_sensor_build.code);
    n.version_number = 8;
    n.article = static_cast<int32_t>(article);
    n.suffix = suffix;
    n.hardware = std::pair<uint8_t, uint8_t>{7, 'd'};
    n.clear_groups = true;
    return build(parent, short_address, n, twin_spec{"SimDALI2_QV_Device", false, 0, firmware},
                 [&](CDALIDevice& node, bool) {
                     store_firmware(node, firmware);
                     // The presets are written whether or not a twin was made. With settings of
                     // another class the node simply goes without them.
                     auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(node.settings.get());
                     if (!s) return;
                     // The count is set before the three instances are filled, in line with the
                     // loop below; the two numbers have to change together.
                     s->set_parameter(BaseDALI2ControlDeviceSettings::instance_count_cell, 3);
                     struct preset {
                         uint8_t type, c7, c8, c9, c10, c11, c12, c13;
                         std::initializer_list<uint8_t> tail;
                     };
                     // One row per instance, in instance order. The first number is the instance
                     // type, then come cells 7 to 13, and the tail begins at cell 55.
                     const preset presets[3] = {{3, 3, 0, 3, 0, 0, 0, 2, {2, 90, 90, 0}},
                                                {4, 3, 0, 1, 0, 0, 0, 11, {30, 30, 20, 5}},
                                                {2, 3, 0, 1, 121, 2, 0, 10, {2, 0}}};
                     for (uint8_t i = 0; i < 3; ++i) {
                         instance_parameters& p = s->get_instance_parameters(i);
                         const preset& r = presets[i];
                         p[0] = r.type;
                         for (unsigned c = 3; c <= 6; ++c) p[c] = uint8_t{255};
                         p[7] = r.c7, p[8] = r.c8, p[9] = r.c9, p[10] = r.c10, p[11] = r.c11, p[12] = r.c12, p[13] = r.c13;
                         // The first two rows fill cells 55 to 58. The third has only two values,
                         // so its cells 57 and 58 keep what they held.
                         unsigned c = 55;
                         for (uint8_t v : r.tail) p[c++] = v;
                     }
                 });
}

offline_node make_offline_zr4l(offline_node parent, const int& short_address, uint32_t article, const std::string& suffix)
{
    node_data n = control(zr4l_build.type, zr4l_build.code);
    n.no_parts = true;
    n.article = static_cast<int32_t>(article);
    n.suffix = suffix;
    // "-4L" picks the twin's parameter 3 over 2 and two of the three GTINs; "HS" matters only
    // together with it. The dialog builds "-1L", which gives parameter 2 and the third GTIN.
    const bool four = contains(suffix, "-4L");
    n.gtin = four && contains(suffix, "HS") ? catalogue_gtin_g(1) : four ? catalogue_gtin_g(2) : catalogue_gtin_g(3);
    return build(parent, short_address, n, twin_spec{"SimDALI2_Switch_Device", false, four ? 3 : 2, 0},
                 [](CDALIDevice& node, bool made) {
                     // With a twin the builder stores no firmware and no defaults; these are left
                     // to what the twin answers. Only an offline node gets the fixed version 2.0.0
                     // and the defaults.
                     if (made) return;
                     store_firmware(node, cv(2, 0, 0));
                     apply_defaults(node);
                 });
}

offline_node make_offline_dali2_switch(offline_node parent, const int& short_address, uint32_t article,
                                       const std::string& suffix)
{
    node_data n = control(dali2_switch_build.type, dali2_switch_build.code);
    n.no_parts = true;
    n.article = static_cast<int32_t>(article);
    n.suffix = suffix;
    n.gtin = catalogue_gtin_g(4);
    // The same twin class and variant number 4 as the ZR controller row with type 383 and code 44,
    // which describes the same type of device.
    return build(parent, short_address, n, twin_spec{"SimDALI_ZR_NFCDevice", false, 4, 0},
                 [](CDALIDevice& node, bool made) {
                     if (made) return;
                     store_firmware(node, cv(2, 0, 0));
                     apply_defaults(node);
                 });
}

offline_node make_offline_qv_air(offline_node parent, const int& short_address, uint32_t article)
{
    // One article leads to type 431 with code 60; every other value leads to the ambient sensor,
    // type 432 with code 57, and is stored as given.
    const bool air = article == static_cast<uint32_t>(A1);
    node_data n = control(air ? 431 : 432, air ? 60 : 57);
    n.no_parts = true;
    n.article = static_cast<int32_t>(article);
    // False for the ambient sensor: build then leaves the two date bytes alone and the twin
    // undated, and the callback fills them in another format.
    n.production = air;
    return build(parent, short_address, n,
                 twin_spec{air ? "SimDALI_QVAir_Device" : "SimAmbient_SensorZT_Device", false, 0, 0},
                 [&](CDALIDevice& node, bool made) {
                     if (!air) {
                         // The ambient sensor stores a date code in the same two bytes.
                         const std::time_t now = std::time(nullptr);
                         std::tm t{};
                         localtime_r(&now, &t);
                         // The high half holds the years since 2016 and the low half the month, so
                         // the byte lasts until 2031. 15 July 2024 gives 8 * 16 + 7 = 135 here,
                         // and 15 + 128 = 143 in the next byte, where the top bit is always set. A
                         // reader of prod_week must know the type before taking it as a week.
                         node.prod_week = static_cast<uint8_t>(((t.tm_year + 1900 - 2016) << 4) | (t.tm_mon + 1));
                         node.prod_year = static_cast<uint8_t>(t.tm_mday | 0x80);
                         node.set_valid(device_valid::prod_week | device_valid::prod_year);
                     }
                     if (!made) store_firmware(node, cv(1, 0, 0));
                 });
}

offline_node make_offline_zrvl_power_supply(offline_node parent, const int& short_address, uint32_t article,
                                            const std::string& suffix)
{
    node_data n = control(355, 3);
    n.no_parts = true;
    n.article = static_cast<int32_t>(article);
    n.suffix = suffix;
    // The node is given 2.0.0 with or without a twin, although the twin itself is asked for with
    // firmware 0.
    return build(parent, short_address, n, twin_spec{"SimDALI_ZRVLDevice", false, 0, 0},
                 [](CDALIDevice& node, bool) { store_firmware(node, cv(2, 0, 0)); });
}

offline_node make_offline_zr_controller(offline_node parent, const int& short_address, int variant, uint32_t firmware)
{
    // The fallback for a variant without a row: type 411, product code 0, no article and no GTIN.
    // The node is still built, and the twin still gets the variant asked for.
    zr_controller_row chosen{variant, 411, 0, -1, "", 0};
    for (const zr_controller_row& r : zr_controller_rows)
        if (r.variant == variant) chosen = r;
    // A missing version is looked up by the row's type, article and suffix. The lookup can still
    // give 0; the twin is then asked for with 0, and an offline node falls back to 1.0.9.
    uint32_t v = firmware;
    if (no_version(v)) v = find_version_override(chosen.type, chosen.article, chosen.suffix);
    node_data n = control(chosen.type, chosen.code);
    if (chosen.article >= 0) n.article = chosen.article;
    n.suffix = chosen.suffix;
    if (chosen.gtin) n.gtin = catalogue_gtin_g(chosen.gtin);
    n.hardware = std::pair<uint8_t, uint8_t>{3, 'a'};
    n.clear_groups = true;
    return build(parent, short_address, n, twin_spec{"SimDALI_ZR_NFCDevice", false, variant, v},
                 [&](CDALIDevice& node, bool made) {
                     if (made) return;
                     store_firmware(node, v != 0 ? v : cv(1, 0, 9));
                     apply_defaults(node);
                     auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(node.settings.get());
                     if (!s) return;
                     // x goes to the enabled cell of each instance, y to the application
                     // controller cell. Variant 2 therefore has its instances on and the
                     // controller off, variant 3 the reverse, and variant 1 both on. This runs
                     // after the defaults hook, whose values it replaces.
                     uint8_t x = 255, y = 255;
                     if (variant == 2 || variant == 8 || variant == 11 || variant == 15) y = 0;
                     if (variant == 3 || variant == 7 || variant == 10 || variant == 13 || variant == 14) x = 0;
                     // Variant 25 has two instances, so 2 and 3 are removed and the loop below
                     // stops short of them; asking for their parameters again would work against
                     // the removal.
                     if (variant == 25) {
                         s->instances.erase(2);
                         s->instances.erase(3);
                     }
                     for (uint8_t i = 0; i < 4; ++i)
                         if (variant != 25 || i < 2) s->get_instance_parameters(i)[instance_cell::enabled] = x;
                     s->set_parameter(BaseDALI2ControlDeviceSettings::application_controller_cell, y);
                 });
}

offline_node make_offline_jt_device(offline_node parent, const int& short_address, int variant, uint32_t firmware)
{
    node_data n = control(417, 0);
    // control needs some code, but this device has none; resetting it keeps 0 from being stored as
    // a known product code.
    n.product_code.reset();
    n.article = J1;
    n.suffix = variant == 0 ? "-B" : variant == 2 ? "-BS" : "";
    // The type's one builder that asks for the 4 'a' fallback, used when the hardware table has no
    // entry.
    n.hardware = table_hardware(417, J1, true);
    n.clear_groups = true;
    uint32_t v = firmware;
    // Done after the suffix is chosen, because the override depends on it. The suffix is set for
    // every variant, so the pointer is valid.
    if (v == 0) v = find_version_override(417, J1, n.suffix->c_str());
    return build(parent, short_address, n, twin_spec{"SimDALI_JT_Device", false, variant, v},
                 [&](CDALIDevice& node, bool made) {
                     store_firmware(node, v);
                     if (made) {
                         // The node's settings have not come from the twin yet, so they are marked
                         // for reading instead of being filled with defaults.
                         if (node.settings) node.settings->set_read_required();
                         return;
                     }
                     store_firmware(node, cv(1, 0, 0));
                     apply_defaults(node);
                 });
}

namespace {

offline_node simple_control(offline_node parent, int short_address, int32_t type, uint8_t code,
                            std::string_view twin_class, bool production, bool hardware, bool read_required,
                            bool choose_image, std::optional<int32_t> article = std::nullopt)
{
    // Article and suffix are optional as a pair; without them the device is described by its type
    // and product code alone.
    node_data n = control(type, code);
    if (article) {
        // An article without a suffix: both count as identified.
        n.article = article;
        n.suffix = "";
    }
    n.production = production;
    if (!hardware) n.hardware.reset();
    n.clear_groups = true;
    n.choose_image = choose_image;
    // Captures by copy. With a twin the node gets no firmware or defaults, and its settings are
    // marked for reading only if the family asks for it; without one it becomes version 1.0.0 with
    // defaults.
    return build(parent, short_address, n, twin_spec{twin_class, false, 0, 0}, [=](CDALIDevice& node, bool made) {
        if (made) {
            if (read_required && node.settings) node.settings->set_read_required();
            return;
        }
        store_firmware(node, cv(1, 0, 0));
        apply_defaults(node);
    });
}

}  // namespace

offline_node make_offline_touch_panel(offline_node parent, const int& short_address)
{
    // The four flags are, in order, production date, hardware, settings to be read from the twin,
    // and image refresh.
    return simple_control(parent, short_address, 413, 41, "SimDALI2_TouchPanel_Device", true, true, true, true);
}

offline_node make_offline_softstart(offline_node parent, const int& short_address)
{
    return simple_control(parent, short_address, 414, 38, "SimDALI_SoftstartDevice", true, true, false, false,
                          catalogue_article::softstart);
}

offline_node make_offline_zephal_group_transmitter(offline_node parent, const int& short_address)
{
    // Without the first two flags the production date and hardware stay unknown, in the twin as
    // well. The group receiver below differs only in type, code and twin class.
    return simple_control(parent, short_address, 428, 39, "SimZephal_BT5_GrpTransmitterDevice", false, false, false,
                          false);
}

offline_node make_offline_zephal_group_receiver(offline_node parent, const int& short_address)
{
    return simple_control(parent, short_address, 429, 40, "SimZephal_BT5_GrpReceiverDevice", false, false, false,
                          false);
}

namespace {

// A QVSwitch of one catalogue row (none: no product code, article or
// suffix) with its twin of that variant.
struct qvswitch_row {
    // Stored only when a row is given; build_qvswitch resets the product code otherwise.
    uint8_t code;
    int32_t article;
    const char* suffix;
};

// firmware_always decides who owns the version. When true, the node takes the given one even
// beside a twin; when false, a node with a twin is left without one, and an offline node takes the
// given version or 5.0.81 if that is 0.
offline_node build_qvswitch(offline_node parent, int short_address, uint8_t variant, const qvswitch_row* row,
                            uint32_t firmware, bool firmware_always)
{
    node_data n = control(426, 0);
    n.product_code.reset();
    if (row) {
        n.product_code = row->code;
        n.article = row->article;
        // Leaves the suffix unknown for rows without one, which differs from storing an empty
        // suffix.
        if (row->suffix) n.suffix = row->suffix;
    }
    n.hardware = std::pair<uint8_t, uint8_t>{7, 'd'};
    n.clear_groups = true;
    return build(parent, short_address, n, twin_spec{"SimDALI2_QVW_Device", false, variant, firmware},
                 [&](CDALIDevice& node, bool made) {
                     if (firmware_always) store_firmware(node, firmware);
                     else if (!made) store_firmware(node, firmware != 0 ? firmware : cv(5, 0, 81));
                 });
}

// The QVSwitch models with sensor-control banks, a family of our own: the
// twin's variants 13 (product 152: temperature, humidity and air pressure),
// 14 (153) and 17 (167), which add the air quality. Their environment tabs
// take the device's own sensor of a quantity from its general-purpose
// instances. Variants 15 and 16 carry general purpose sensors of type 6
// instead, which those tabs do not take as the device's own.
offline_node make_offline_qvswitch_climate(offline_node parent, int short_address, int variant, uint32_t firmware)
{
    // Keyed by variant number, unlike the positional table of make_offline_qvswitch, because these
    // variants are not consecutive. A variant missing here gives null and no node. The rows are
    // static, so the pointer passed on stays valid.
    static constexpr std::pair<int, qvswitch_row> rows[] = {
        {13, {152, W(8), nullptr}}, {14, {153, W(9), nullptr}}, {17, {167, W(10), nullptr}}};
    for (const auto& [v, row] : rows)
        if (v == variant)
            return build_qvswitch(std::move(parent), short_address, static_cast<uint8_t>(v), &row, firmware, true);
    return nullptr;
}

}  // namespace

offline_node make_offline_qvswitch(offline_node parent, const int& short_address, const uint8_t& variant,
                                   uint32_t firmware)
{
    // The position is the variant: variant 3 is code 70, article W(3), suffix "-INT". Inserting a
    // row in the middle would renumber all later ones. Variants from 13 on have no row; they are
    // built without product code and article, while the twin still gets their number.
    static constexpr qvswitch_row rows[] = {
        {71, W(1), nullptr}, {72, W(2), "-INT"},   {45, W(3), nullptr},          {70, W(3), "-INT"},
        {73, W(4), nullptr}, {74, W(4), "-INT"},   {68, W(5), nullptr},          {69, W(5), "-INT"},
        {75, W(6), "-AQ-INT"}, {76, W(6), "-INT"}, {84, A1, "-INT-AQ-LE"}, {83, W(6), "-INT-LE"},
        {91, W(7), nullptr}};
    return build_qvswitch(std::move(parent), short_address, variant, variant < std::size(rows) ? &rows[variant] : nullptr,
                          firmware, false);
}

offline_node make_offline_sequencer(offline_node parent, const int& short_address, const std::string& suffix,
                                    uint32_t firmware)
{
    uint32_t v = firmware;
    if (v == 0) {
        // Takes the first override row for type 434 that applies to any article or to Q1 and has
        // no suffix. The suffix of this request plays no part in the version, unlike in the
        // builders that call find_version_override.
        for (const version_override_row& r : version_override_rows())
            if (r.type == 434 && (r.article == -1 || r.article == Q1) && (!r.suffix || !*r.suffix)) {
                v = r.version;
                break;
            }
        if (v == 0) v = cv(1, 0, 0);
    }
    node_data n = control(434, 82);
    n.article = Q1;
    n.suffix = suffix;
    n.clear_groups = true;
    return build(parent, short_address, n, twin_spec{"SimDALI2Sequencer_device", false, 0, v},
                 [&](CDALIDevice& node, bool) { store_firmware(node, v); });
}

offline_node make_offline_psrtc(offline_node parent, int short_address, std::string const& suffix, uint32_t firmware)
{
    uint32_t v = firmware;
    // The result of the lookup is tested again, so that either "no version" value ends at 1.0.0.
    // Twin and node thus always get a real version.
    if (no_version(v)) v = find_version_override(461, P1, suffix.c_str());
    if (no_version(v)) v = cv(1, 0, 0);
    node_data n = control(461, 124);
    n.article = P1;
    n.suffix = suffix;
    n.clear_groups = true;
    n.choose_image = true;
    return build(parent, short_address, n, twin_spec{"SimDALI2_PSRTC_Device", false, 0, v},
                 [&](CDALIDevice& node, bool made) {
                     store_firmware(node, v);
                     if (!made) apply_defaults(node);
                 });
}

offline_node make_offline_rtc_sequencer(offline_node parent, int short_address, int variant, uint32_t firmware)
{
    // Variant 1 has its own suffix; every other number counts as the "-RTC" model. The suffix must
    // be settled first, as the override lookup uses it.
    const std::string suffix = variant == 1 ? "-VAR-IV" : "-RTC";
    uint32_t v = firmware;
    if (no_version(v)) v = find_version_override(474, Q1, suffix.c_str());
    if (no_version(v)) v = cv(1, 0, 0);
    node_data n = control(474, 164);
    // The same article as the plain sequencer of type 434, so type and product code are what tell
    // the two apart.
    n.article = Q1;
    n.suffix = suffix;
    // Stored as the node's variant word before its settings are created.
    n.option_word = 1;
    n.clear_groups = true;
    n.choose_image = true;
    return build(parent, short_address, n, twin_spec{"SimDALI2_RTC_Sequencer_Device", false, variant, v},
                 [&](CDALIDevice& node, bool made) {
                     store_firmware(node, v);
                     if (!made) apply_defaults(node);
                 });
}

// ---- The dialog's kinds ----

// ---- The further families of the dialog ----

namespace {

// Used in the rows and in the comparisons of make_offline_plain_family, so a row with another
// number for the class would miss its special builder there.
constexpr int32_t gear_class = 0, control_class = 257;

// Columns: category, name, device class, type, firmware, then optionally twin class, twin
// parameter and article. Categories must be unique, as the first match wins. Several rows share
// class and type, such as 51, 75 and 76 with type 440; offline_family_name_of answers with the
// earliest, so the general model has to stay ahead of its special ones. Rows 33 to 36 have
// builders of their own in build_offline_device and serve here for their name and class.
const offline_plain_family plain_families[] = {
    {33, L"KOLM input device", catalogue_kind::korrel_input_class, catalogue_kind::kolm_type, cv(1, 2, 0)},
    {34, L"QMTouch panel", catalogue_kind::korrel_input_class, catalogue_kind::qmtouch_type, cv(2, 3, 0)},
    {35, L"DALI-2 rotary switch", control_class, catalogue_kind::rotary_switch_type, cv(2, 1, 0)},
    {36, L"SD sequencer", gear_class, catalogue_kind::sequencer_sd_type, cv(1, 0, 0)},
    // Gear.
    {40, L"DALI-1 tunable-white gear", gear_class, 259, cv(2, 0, 0), "SimDALICWWW"},
    {41, L"DALI-1 RGB gear", gear_class, 263, cv(2, 0, 0), "SimDALIRGB"},
    {42, L"DALI-1 RGBW gear", gear_class, 250, cv(2, 0, 0), "SimDALIRGB"},
    {43, L"DALI-1 colour gear, xy", gear_class, 343, cv(2, 0, 0)},
    {44, L"DALI-1 0-10 V gear", gear_class, 273, cv(3, 0, 0)},
    {45, L"DALI-1 switching gear", gear_class, 291, cv(2, 0, 0)},
    {46, L"DALI-1 blinds gear", gear_class, 348, cv(2, 0, 0)},
    {47, L"DALI-1 phase dimmer", gear_class, 260, cv(2, 0, 0)},
    {48, L"LED driver with profile", gear_class, 335, cv(2, 0, 0)},
    // The two-channel dimmer (variant 1): its first channel at the address.
    {49, L"DALI-1 multi-channel LED dimmer", gear_class, 269, cv(3, 0, 0), "SimDALIMCDimmer", 1},
    {50, L"DALI-2 phase dimmer", gear_class, 438, cv(1, 0, 0), "SimDALI_PD2"},
    {51, L"DALI-2 expander mini", gear_class, 440, cv(1, 0, 0), "SimDALIExpanderMini"},
    {52, L"DALI-2 radio gear", gear_class, 442, cv(1, 0, 0), "sim_dali2_radio"},
    {53, L"DALI socket luminaire", gear_class, 427, cv(1, 0, 0), "SimZeraDALISocket"},
    {54, L"Motor control interface", gear_class, 240, cv(1, 0, 0)},
    {55, L"Temperature sensor", gear_class, 262, cv(1, 0, 0)},
    {56, L"DALI-2 LED driver", gear_class, 251, cv(1, 0, 0), "SimDALI2Gear"},
    {57, L"DALI-2 0-10 V gear", gear_class, 439, cv(1, 0, 0), "SimDALI2_0_10V"},
    // Control devices. The Korrel devices have no twin: the dialog numbers
    // them in an address space of their own, while a twin of theirs answers
    // 16-bit frames at its short address as the gear there does.
    {60, L"Touch panel", 5, 2, cv(3, 0, 0)},
    {61, L"BT40 touch panel", 5, 9, cv(4, 0, 0)},
    {62, L"ZR coupler", 5, 4, cv(2, 0, 0)},
    {63, L"Wireless receiver", 5, 7, cv(2, 0, 0)},
    {64, L"Corridor module", 5, 12, cv(2, 0, 0)},
    {65, L"Daylight sensor", 5, 13, cv(2, 0, 0)},
    {66, L"DALI-1 bus power supply", 7, 77, cv(1, 0, 0)},
    {67, L"Rotary dimmer, first generation", control_class, 384, cv(1, 0, 0), "SimDALIRotary", 3},
    {68, L"Dual DALI interface", control_class, 437, cv(1, 0, 0), "SimDUZUDualDALI_device"},
    {69, L"Emergency guard", control_class, 472, cv(1, 0, 0), "SimDALI2_EMGuard_Device"},
    {70, L"Connect controller", control_class, 452, cv(1, 0, 0), "Sim_DovizaC13Ctrl_Device"},
    {71, L"Wireless bridge", control_class, 441, cv(1, 0, 0), "Sim_ZephalBridge_Device"},
    {72, L"Rotary NFC unit", control_class, 473, cv(1, 0, 0), "SimDALI2RotNfcNvt_Device"},
    {73, L"0-10 V to DALI-2 converter", control_class, 476, cv(1, 0, 0), "Sim0_10V_DALI2_Device"},
    // The bridge of the second article (its twin's variant 2): the mode bank
    // with the range and the work frequency.
    {74, L"Second wireless bridge", control_class, 453, cv(1, 0, 0), "Sim_ZephalBridge_Device", 2},
    // Further models and firmware of the families above whose pages show
    // more with them: the expander mini's two-input model from 1.0.25
    // (group command forwarding) and its push-button model from 1.0.26
    // (settings sending); the converter's range variant; the air sensor
    // from 1.1.0 (the filter of its sensor values) and the DALI-1 clock from
    // 2.3.2 (sunrise and sunset, built as the clock with that firmware). The
    // converter's and air sensor's twins keep the layout of their first
    // firmware, so these two stay offline.
    {75, L"DALI-2 expander mini, two inputs", gear_class, 440, cv(1, 0, 25), "SimDALIExpanderMini", 2},
    {76, L"DALI-2 expander mini, push-button", gear_class, 440, cv(1, 0, 26), "SimDALIExpanderMini", 3},
    {77, L"0-10 V to DALI-2 converter, range", control_class, 488, cv(1, 0, 0)},
    {78, L"DALI-2 air-quality sensor, firmware 1.1", control_class, 431, cv(1, 1, 0)},
    {79, L"Real-time clock, firmware 2.3", gear_class, 328, cv(2, 3, 2)},
    // The multi-input coupler with a remote receiver and its list of paired
    // transmitters (its twin's variant 31).
    {80, L"DALI-2 multi-input coupler with remote receiver", control_class, 478, cv(1, 0, 9), "SimDALI_ZR_NFCDevice",
     31},
    // The four-relay module (its twin's variant 16, one relay unit at the
    // address), whose units the tree shows in a parts folder.
    {81, L"DALI-2 four-relay module", gear_class, 475, cv(1, 0, 0), "SimDALI_RM8_NVT", 16},
    // The DALI-2 sensors with sensor-control banks (their twin's variants 13,
    // 14 and 17), whose pages add a tab for each climate quantity.
    {82, L"DALI-2 sensor with climate inputs", control_class, 426, cv(5, 0, 59), "SimDALI2_QVW_Device", 13},
    {83, L"DALI-2 sensor with climate and air-quality inputs", control_class, 426, cv(5, 0, 59), "SimDALI2_QVW_Device",
     14},
    {84, L"DALI-2 sensor with climate and air-quality inputs, second model", control_class, 426, cv(5, 0, 59),
     "SimDALI2_QVW_Device", 17},
    // The phase dimmer of the second article with a firmware before its
    // calibration presets: its parameters tab offers the custom calibration
    // alone.
    {85, L"DALI-2 phase dimmer, custom calibration", gear_class, 438, cv(1, 0, 0), "SimDALI_PD2", 0,
     phase_dimmer_presets_later},
    // LED drivers of our own models, every channel a gear of its own in a
    // parts folder: four channels that switch or cut the phase, and two
    // analogue outputs.
    {86, L"DALI-2 LED driver, 4 channels, switching or phase cut", gear_class, 471, cv(1, 0, 0),
     "SimCompositeDALI2Dimmer", 0, phase_cut_driver},
    {87, L"DALI-2 LED driver, 2 analogue channels", gear_class, 470, cv(1, 0, 0), "SimCompositeDALI2Dimmer", 0,
     analogue_driver},
    // The four-channel tunable-white driver that gives each colour unit two
    // addresses (type 460): its units on the address and the next free one.
    {88, L"DALI-2 tunable-white driver, two addresses", gear_class, 460, cv(5, 2, 22),
     "SimCompositeDALI2Dimmer", 0, two_address_tw_driver},
};

// The tunable-white driver of type 460: four channels, and two short
// addresses to every colour unit (kind code 0x7F). It leaves the factory
// in the colour type 0x92 as one colour unit on two addresses; it also
// offers the balance type 0x94 (four addresses) and the dim-to-warm type
// 0x95 (two).
constexpr uint8_t two_address_kind = 0x7F;
// The part count stored on a unit is the four channels, while only two units, and so two
// addresses, exist at delivery.
constexpr int two_address_channels = 4, two_address_units = 2;
// The types mask has bits 2, 4 and 5 set (4 + 16 + 32 = 0x34), the last digits of the types 0x92,
// 0x94 and 0x95 named above. The first type has to be among them.
constexpr uint8_t two_address_types = 0x34, two_address_first_type = 0x92, two_address_hardware = 21;

// Its own factory cells where the dimmer defaults give a four-channel
// driver others: the kind code and hardware byte, the operating types it
// offers and the one it starts in, the units enabled at delivery, and no
// scene colours (it is tunable white, not RGBW).
void store_two_address_factory_cells(CDALIDevice& node)
{
    // Runs after the defaults, since it replaces cells they fill. Settings of another class are
    // left as they are.
    auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(node.settings.get());
    if (!s) return;
    DALI2LedDimmerBank0& b0 = s->get_led_dimmer_bank0();
    b0.cells[0x8C] = two_address_kind;
    b0.cells[0x8E] = two_address_hardware;
    b0.cells[0xA6] = two_address_types;
    b0.cells[0xA7] = two_address_first_type;
    // One bit for each unit: two units give (1 << 2) - 1 = 3.
    s->bank2->cells[5] = static_cast<uint8_t>((1u << two_address_units) - 1);
    // Clears the places of channels that are no units at delivery: with two units and four
    // channels these are cells 0x23 and 0x24.
    for (unsigned c = 0x21 + two_address_units; c < 0x21 + two_address_channels; ++c) s->bank2->cells[c] = uint8_t{0xFF};
    if (DALIDT8_DeviceSettings* dt8 = s->get_or_create_dt8())
        for (unsigned scene = 0; scene < 16; ++scene) {
            // Type and value are both cleared for all 16 scenes, so that no colour value is left
            // behind without its type.
            dt8->clear_scene_colour_type(scene);
            dt8->clear_scene_colour_value(scene);
        }
}

// One unit of the two-address driver; the first made draws the
// identification number and the twin (with both units' addresses), the
// second shares them.
offline_node two_address_tw_unit(offline_node parent, const offline_plain_family& f, int part_index, int address,
                                 const std::vector<uint8_t>& addresses, std::optional<uint64_t> shared_id)
{
    // Follows led_dimmer_channel, but takes the identity from the family row and constants,
    // because the dimmer table has no type 460. The firmware comes from the row too, so no
    // override is looked up.
    node_data n;
    n.type = f.type;
    n.device_class = device_class::control_gear;
    n.article = f.article;
    n.suffix = std::string();
    n.product_code = two_address_kind;
    n.gtin = two_address_tw_driver_gtin;
    n.hardware = std::pair<uint8_t, uint8_t>{1, 'a'};
    n.shared_identification = shared_id;
    n.channel_addresses = addresses;
    std::optional<twin_spec> twin;
    // Only the first unit makes the twin. The second comes back from build marked offline, and the
    // caller then gives it the first one's state.
    if (!shared_id && f.twin) twin = twin_spec{f.twin, true, 0, f.firmware};
    return build(parent, address, n, twin, [&](CDALIDevice& node, bool) {
        node.info_block[0] = static_cast<uint8_t>(two_address_channels);
        node.features = static_cast<uint8_t>(part_index);
        node.set_valid(device_valid::part_count | device_valid::part_index);
        store_firmware(node, f.firmware);
        // Colour type 8 comes first, as each unit is a colour unit; this and the shared settings
        // have to be in place before the defaults and the factory cells.
        node.set_device_type_list({8, 6});
        node.share_settings_with_parts();
        apply_defaults(node);
        store_two_address_factory_cells(node);
    });
}

offline_node make_offline_two_address_tw_driver(offline_node parent, int short_address, const offline_plain_family& f)
{
    if (!parent) return nullptr;
    // Needs two addresses or builds nothing: without a second free one the result is null.
    const std::vector<uint8_t> addresses = offline_channel_addresses(*parent, short_address, two_address_units);
    if (addresses.empty()) return nullptr;
    offline_node first = two_address_tw_unit(parent, f, 1, addresses[0], addresses, std::nullopt);
    if (!first) return nullptr;
    const uint64_t id = uint64_t{first->ident_high} << 32 | first->ident_low;
    // A second unit that cannot be made is skipped, and the first is still returned.
    for (size_t k = 1; k < addresses.size(); ++k)
        if (offline_node unit = two_address_tw_unit(parent, f, static_cast<int>(k + 1), addresses[k], addresses, id))
            unit->set_offline(first->is_offline());
    return first;
}

offline_node make_offline_plain_family(offline_node parent, int short_address, const offline_plain_family& f)
{
    // The special cases come before the generic path and are told by class and type together. Type
    // 460 must also come before the lookup by article further down, since its row has an article
    // too.
    if (f.device_class == gear_class && f.type == 460)
        return make_offline_two_address_tw_driver(std::move(parent), short_address, f);
    // The DALI-1 clock of a further firmware: the clock's own builder, whose
    // twin answers that firmware.
    if (f.device_class == gear_class && f.type == 328)
        return make_offline_rtc(std::move(parent), short_address, f.firmware);
    // The sensors with sensor-control banks: the QVSwitch's own builder with
    // a product row of ours.
    if (f.device_class == control_class && f.type == 426)
        return make_offline_qvswitch_climate(std::move(parent), short_address, f.parameter, f.firmware);
    // The LED drivers of our own models: the dimmer builder with their row.
    if (const led_driver_model* m = f.article ? find_led_driver_model(f.article) : nullptr)
        return make_offline_led_driver_model(std::move(parent), *m, f.firmware, short_address);
    // The generic path for rows without a builder of their own: no product code, suffix or GTIN,
    // only what the row states.
    node_data n;
    n.type = f.type;
    n.device_class = f.device_class;
    if (f.article) n.article = f.article;
    // Applies to DALI-2 control devices only; the rows of classes 4, 5 and 7 keep version number
    // and part data unknown.
    if (f.device_class == control_class) {
        n.version_number = 8;
        n.no_parts = true;
    }
    std::optional<twin_spec> twin;
    // The second value tells gear from control device, as in the other builders' twin specs. Rows
    // without a twin class give an offline node.
    if (f.twin) twin = twin_spec{f.twin, f.device_class == gear_class, f.parameter, f.firmware};
    return build(parent, short_address, n, twin, [&](CDALIDevice& node, bool made) {
        // Must come before the class check that follows: build created the settings while the
        // firmware was still unknown, so the class can be wrong until the version is stored.
        store_firmware(node, f.firmware);
        // The settings of the chosen firmware (some families' class follows it).
        if (node.settings && device_settings_class_name(node) != node.settings->GetRuntimeClass()->m_lpszClassName)
            node.settings = create_device_settings_shared(node.shared_from_this());
        // After any replacement of the settings, so the defaults land in the object the node
        // keeps.
        if (!made) apply_defaults(node);
    });
}

}  // namespace

std::span<const offline_plain_family> offline_plain_families() { return plain_families; }

const offline_plain_family* find_offline_plain_family(int category)
{
    // A short linear search; null for categories the table does not hold, which includes 1 to 32.
    for (const offline_plain_family& f : plain_families)
        if (f.category == category) return &f;
    return nullptr;
}

const wchar_t* offline_family_name_of(int32_t device_class, int32_t type)
{
    // Matches class and type, not category, so it gives one name for all models of a type: class
    // 257 with type 426 yields the name of row 82.
    for (const offline_plain_family& f : plain_families)
        if (f.device_class == device_class && f.type == type) return f.name;
    // The expander is built by its own category and has no row in the table, hence the two types
    // here.
    if (device_class == gear_class && (type == 278 || type == 347)) return L"DALI-1 expander";
    return nullptr;
}

int offline_category_class(int category)
{
    // The table answers first, so a new row needs no change here. A new gear category outside the
    // table must be added to the list below.
    if (const offline_plain_family* f = find_offline_plain_family(category)) return f->device_class;
    if ((category >= 1 && category <= 7) || category == 18 || category == 20 || category == 28 || category == 29 ||
        category == 30)
        return gear_class;
    // Covers the control device categories built elsewhere, such as 8 to 17, as well as unknown
    // numbers, so -1 does not mean that a category cannot be built.
    return -1;
}

offline_node build_offline_device(CDALINetwork& network, const offline_device_request& r)
{
    // The network must already be owned by a shared_ptr; otherwise shared_from_this throws.
    offline_node parent = std::static_pointer_cast<CDALIDevice>(network.shared_from_this());
    const int address = r.address;
    // Converted once for the builders that take UTF-8. Several cases ignore the request's suffix
    // or firmware and pass fixed ones, for example 13 and 15.
    const std::string suffix = wstring_to_utf8(r.suffix);
    const uint32_t v = r.firmware;
    switch (r.category) {
    // For these four the category number is the channel count.
    case 1: case 2: case 3: case 4: {
        static constexpr int plain_ratings[] = {4, 8, 10, 16, 24, 36};
        // A rating outside the list marks the composite driver: 10 is a plain dimmer, 0 a
        // composite one. A new plain rating has to be added both here and to led_dimmer_type.
        const bool composite = std::find(std::begin(plain_ratings), std::end(plain_ratings), r.rating) == std::end(plain_ratings);
        // Only the single-channel dimmer uses the variant as its product code; 0 leaves the choice
        // to the builder.
        const uint8_t code = r.category == 1 ? static_cast<uint8_t>(r.variant) : 0;
        // Every channel that leaves the factory as a gear of its own, at
        // the shown address and the next free ones.
        return make_offline_led_dimmer_units(parent, r.category, !r.constant_current, composite, r.device_type,
                                             r.rating, suffix, code, v, address);
    }
    case 5: return make_offline_rtc(parent, address, v);
    case 6: return make_offline_circadian_controller(parent, address, "");
    case 7: return make_offline_expander(parent, address, 0, suffix, v);
    case 8:
        // The empty suffix selects the older Korrel switch. Any other text, whatever it says,
        // gives the DALI-2 switch with "-W".
        if (r.suffix.empty()) return make_offline_korrel_switch(parent, address);
        return make_offline_dali2_switch(parent, address, static_cast<uint32_t>(dali2_switch_build.article), "-W");
    case 9: return make_offline_zr_plus(parent, address);
    case 10: return make_offline_rotary_device(parent, address, suffix, v);
    case 11: {
        // Maps the variant to the number n of article K(n): variant 6 gives K(1), and numbers
        // outside 0 to 10 give K(6). Variant 9 is handled just below as the DALI-2 sensor, so its
        // entry only holds the place.
        static constexpr int articles[] = {6, 7, 8, 7, 6, 5, 1, 10, 10, 6, 9};
        if (r.variant == 9)
            return make_offline_qv2_sensor(parent, address, static_cast<uint32_t>(qv2_sensor_build.article), "-W16-AP", v);
        const int k = r.variant >= 0 && r.variant <= 10 ? articles[r.variant] : 6;
        return make_offline_korrel_sensor(parent, address, static_cast<uint32_t>(K(k)), suffix, v);
    }
    case 12: return make_offline_zr4l(parent, address, static_cast<uint32_t>(zr4l_build.article), "-1L");
    case 13: return make_offline_zrvl_power_supply(parent, address, static_cast<uint32_t>(zrvl), "");
    case 14: return make_offline_korrel_0_10v_interface(parent, address, static_cast<uint32_t>(korrel_0_10v), suffix, v);
    case 15: return make_offline_korrel_lcd(parent, address, static_cast<uint32_t>(korrel_lcd), "-PA", cv(1, 0, 0));
    case 16:
    // Both categories use one builder; the variant alone decides which controller results.
    case 25: return make_offline_zr_controller(parent, address, r.variant, v);
    case 17: return make_offline_touch_panel(parent, address);
    case 18: return make_offline_horticulture_gear(parent, address);
    case 19: return make_offline_softstart(parent, address);
    case 20: return make_offline_vor2ezir_gear(parent, address);
    case 21: return make_offline_qvswitch(parent, address, static_cast<uint8_t>(r.variant), v);
    case 22: return make_offline_zephal_group_transmitter(parent, address);
    case 23: return make_offline_zephal_group_receiver(parent, address);
    // Variant 0 is the air sensor. Any other passes 0 as the article, which makes the builder
    // choose the ambient sensor.
    case 24: return make_offline_qv_air(parent, address, r.variant == 0 ? static_cast<uint32_t>(A1) : 0);
    case 26: return make_offline_sequencer(parent, address, suffix, v);
    case 27: return make_offline_jt_device(parent, address, r.variant, v);
    case 28: return make_offline_relay_module(parent, address, r.variant, v);
    case 29: return make_offline_dt8_to_dt6_converter(parent, address);
    case 30: return make_offline_blind_actuator(parent, address, r.variant, v);
    case 31: return make_offline_psrtc(parent, address, "", v);
    case 32: return make_offline_rtc_sequencer(parent, address, r.variant, v);
    case 33: return make_offline_kolm(parent, address);
    case 34: return make_offline_qmtouch(parent, address);
    case 35: return make_offline_rotary_switch(parent, address, v);
    case 36: return make_offline_sequencer_sd(parent, address);
    default:
        // Reached by the table's categories from 40 on, since 33 to 36 are caught above. An
        // unknown category returns null and builds nothing.
        if (const offline_plain_family* f = find_offline_plain_family(r.category))
            return make_offline_plain_family(parent, address, *f);
        return nullptr;
    }
}
