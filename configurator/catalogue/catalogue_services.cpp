/*
 * Connects the general layers of the program to the product tables: install_catalogue_services
 * stores small lambdas in their function slots, which pass a question on to a catalogue function
 * or answer it from a table. A device found on the bus goes through lookup_catalogue_type_id,
 * which tries the article tables first and the identity of a virtual twin last. The same
 * installation builds the offline firmware catalogues row by row from their shapes and hands each
 * one over to be checked and stored. Nothing installed is kept here; it lives behind the accessor
 * functions of the modules that use it.
 */
#include "configurator/catalogue/catalogue_services.h"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/addressing/addressing_engine.h"
#include "configurator/catalogue/dali2_products.h"
#include "configurator/catalogue/firmware_catalogue.h"
#include "configurator/catalogue/firmware_check.h"
#include "configurator/catalogue/firmware_groups.h"
#include "configurator/catalogue/macro_texts.h"
#include "configurator/catalogue/names.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/catalogue/offline_family_twins.h"
#include "configurator/catalogue/picture_holder.h"
#include "configurator/firmware/device_selection_model.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/io/device_description_io.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/model/device_persistence.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"
#include "configurator/settings/settings_features.h"
#include "configurator/simulation/sim_catalogue.h"
#include "platform/logging/logger.h"

namespace {

// A null pattern accepts the device whatever its suffix, even an unread one. An empty pattern is
// different: it accepts any suffix text, but the suffix must have been read validly.
bool pattern_ok(const char* pattern, const CDALIDevice& d)
{
    if (!pattern) return true;
    if (!d.is_valid(device_valid::article_suffix)) return false;
    return *pattern == 0 || catalogue_pattern_matches(pattern, d.article_suffix);
}

std::wstring version_text(int a, int b, int c) { return fmt::format(L"{}.{}.{}", a, b, c); }

}  // namespace

// Asks the sources in a fixed order and returns the first hit: article rows, dimmer articles,
// offline articles, simulated articles, family twins. The order matters because a later source is
// consulted only when the earlier ones know nothing, so a new entry in an early table hides a
// later one for the same device.
int32_t lookup_catalogue_type_id(const CDALIDevice& found)
{
    const bool article = found.is_valid(device_valid::article_number);
    if (article) {
        // The first fitting row wins. A row with a suffix pattern therefore has to stand before a
        // row without one for the same article and device class, or it would not be reached.
        for (const article_type_row& r : article_type_rows())
            if (r.article == found.article_number && r.device_class == found.device_class && pattern_ok(r.pattern, found))
                return r.type;
        // A negative type means that this table does not know the article, and the search goes on;
        // 0 counts as a real type.
        if (found.device_class == device_class::control_gear)
            if (const int32_t type = led_dimmer_article_type(found.article_number); type >= 0) return type;
        if (const int32_t type = offline_article_type(found); type >= 0) return type;
    }
    // The program's own articles, whose devices the virtual bus carries: by
    // their article or, where the gear tells none, by their GTIN.
    const sim_article* own = article ? find_sim_article(found.article_number) : nullptr;
    // The sign is tested before the cast, since a negative GTIN would turn into a huge unsigned
    // number.
    if (!own && found.is_valid(device_valid::gtin) && found.gtin > 0)
        own = find_sim_article_by_gtin(static_cast<uint64_t>(found.gtin));
    // The article alone is not enough: if its device class differs from the one found on the bus,
    // the hit is dropped and the twins are still tried.
    if (own && sim_article_device_class(*own) == found.device_class) return sim_article_node_type(*own);
    // The twins of the device families on the virtual bus: the device each
    // one stands for, by the identity of its family's row.
    twin_identity_probe twin;
    // Only fields whose valid bit is set go into the probe. The others keep their defaults, so a
    // leftover value in the device cannot steer the match.
    twin.device_class = found.device_class;
    if (article) twin.article = found.article_number;
    if (found.is_valid(device_valid::article_suffix)) twin.suffix = found.article_suffix;
    if (found.is_valid(device_valid::gtin)) twin.gtin = static_cast<uint64_t>(found.gtin);
    return find_twin_node_type(twin);
}

// Recognises the device by the runtime class name of its settings object, so a device without
// settings is refused. The names are compared exactly as text: renaming a settings class, or
// deriving a new one with its own runtime name, needs a matching change in this list.
bool is_tavrish_dali2_control_device_by_settings(const CDALIDevice& d)
{
    if (d.device_class != device_class::dali2_control_device || !d.settings) return false;
    const std::string_view name = d.settings->GetRuntimeClass()->m_lpszClassName;
    static constexpr std::string_view classes[] = {
        "DALIZR_NFCDeviceSettings",      "DALITP2_DeviceSettings",          "DALISoftstart_DeviceSettings",
        "ZephalBT5_Grp_Trm_DeviceSettings", "ZephalBT5_Grp_Rcv_DeviceSettings", "DALI2_QVW_DeviceSettings",
        "DALIROTNFCBtn_DeviceSettings",  "DALIQV_Air_DeviceSettings",       "DALI2Sequencer_DeviceSettings",
        "DALI_JT_DeviceSettings",        "Zephal2Bridge_DeviceSettings",
        "Doviza_C31_controller_DeviceSettings",
        "DALI2_PSRTC_DeviceSettings",    "DALI2_EM_Guard_DeviceSettings",   "DALI2_ROT_NFC_Nvt_DeviceSettings",
        "C0_10V_DALI2_DeviceSettings"};
    for (std::string_view c : classes)
        if (c == name) return true;
    // For these two settings classes the name does not decide alone; the device must also support
    // the given feature.
    if (name == "DALIROT_DeviceSettings") return device_supports_feature(d, 38);
    if (name == "DALI2ZR4LDeviceSettings_2") return device_supports_feature(d, 92);
    return false;
}

// Builds each catalogue from its shape and offers it for installation. Rows are made in shape
// order because later rows refer to earlier ones by index.
bool install_offline_firmware_catalogues()
{
    // A refused catalogue is logged and makes the result false, but the remaining ones are still
    // installed.
    bool all = true;
    for (int c = 0; c < firmware_catalogue_count; ++c) {
        const auto id = static_cast<firmware_catalogue_id>(c);
        // Relies on the enum order: the c catalogues come first and everything from g1 on holds
        // generations.
        const bool generations = id >= firmware_catalogue_id::g1;
        firmware_catalogue catalogue;
        for (const catalogue_shape_row& s : firmware_catalogue_shape(id)) {
            firmware_catalogue_row row;
            row.id = s.id;
            // Generation ids count from 0 but are shown from 1, so id 0 reads "Generation 1";
            // model ids are shown unchanged.
            row.label = generations ? fmt::format(L"Generation {}", s.id + 1) : fmt::format(L"Model {}", s.id);
            // The index points into the rows already built, so it must name an earlier row; a
            // later one would be read past the end of the vector.
            if (s.same_versions_as >= 0) {
                row.versions = catalogue[static_cast<size_t>(s.same_versions_as)].versions;
            } else if (s.versions_from >= 0) {
                // Takes the front of the earlier list, which is its newest part. For c5 row 0
                // holds 5.8.0 down to 5.2.0 and then 5.0.55, and row 12 with five versions gets
                // 5.8.0 to 5.4.0.
                const auto& from = catalogue[static_cast<size_t>(s.versions_from)].versions;
                row.versions.assign(from.begin(), from.begin() + std::min<size_t>(from.size(), s.versions));
            } else {
                // "latest" counts as one of the row's versions, so one numbered version fewer is
                // made. The major number is 1 + c % 5: in c7, where c is 6, a row of three becomes
                // "latest", "2.2.0", "2.1.0".
                if (s.latest_first) row.versions.push_back(L"latest");
                // Newest first: 1.<n>.0 down to 1.1.0 for the row's own versions.
                for (int v = static_cast<int>(s.versions) - (s.latest_first ? 1 : 0); v >= 1; --v)
                    row.versions.push_back(version_text(1 + c % 5, v, 0));
                // The DALI-2 sensors' list reaches back to a 5.0 build
                // before the newer bank-3 layout (5.0.56).
                if (id == firmware_catalogue_id::c5 && !row.versions.empty()) row.versions.back() = L"5.0.55";
            }
            catalogue.push_back(std::move(row));
        }
        // The catalogue is moved away here, so it must not be used after this call, whether it was
        // accepted or refused.
        if (!install_firmware_catalogue(id, std::move(catalogue))) {
            logging::error("firmware catalogue {} refused: {}", c, "shape");
            all = false;
        }
    }
    return all;
}

// The type test comes first; the suffix is searched only for control gear of the one article
// below, and only when the suffix is valid. The marker may stand anywhere in the suffix.
bool catalogue_is_cw_ww_device(const CDALIDevice& device)
{
    if (is_cw_ww_type(device)) return true;
    return device.device_class == device_class::control_gear && device.is_article(uint32_t(catalogue_article::D(1)), nullptr) &&
           device.is_valid(device_valid::article_suffix) && device.article_suffix.find("-CWW") != std::string::npos;
}

// The lambdas capture nothing, so they stay usable for the whole run of the program. Calling this
// again would simply replace them.
void install_catalogue_services()
{
    name_services().is_cw_ww_device = [](const CDALIDevice& d) { return catalogue_is_cw_ww_device(d); };
    network_hooks().default_device_name = [](const CDALIDevice& d) { return device_display_name(d, 8); };
    tree_services().is_dali2_device = [](const CDALIDevice& d) { return is_dali2_device(d); };
    tree_services().is_dt7_variant_article = [](int32_t article) {
        return article == catalogue_article::dt7_375_a || article == catalogue_article::dt7_375_b;
    };
    name_services().catalogue_article_text = [](const CDALIDevice& d) {
        // The article rows that type their devices by article, read the
        // other way round: one article for the class and type names it (a
        // row that also needs a suffix does not name the type by itself).
        std::optional<int32_t> article;
        // The search runs through all rows instead of stopping at the first hit, because a second,
        // different article makes the answer ambiguous and gives an empty text. The same article
        // in two rows does no harm.
        for (const article_type_row& r : article_type_rows()) {
            if (r.type != d.type || r.device_class != d.device_class || r.pattern) continue;
            if (article && *article != r.article) return std::wstring();
            article = r.article;
        }
        return article ? std::to_wstring(*article) : std::wstring();
    };
    // The result tells the caller whether a name was written to out; false leaves it to use
    // another name.
    name_services().network_display_name = [](std::wstring& out, const device_ptr& node, int flags) {
        if (!node) return false;
        if (node->get_node_kind() != node_kind::device) {
            // A network's own name comes first wherever it is shown (lists,
            // titles, saved files); the model name only stands in for none.
            if (!node->name.empty()) return false;
            out = network_display_name(*node).value_or(std::wstring());
            return !out.empty();
        }
        out = device_display_name(*node, flags);
        return !out.empty();
    };
    persistence_hooks().interface_name = [](int32_t type) { return bus_library_interface_name(type); };
    kirt_network_hooks().line_display_name = [](const CDALINetwork& line) { return websocket_line_name(line); };
    persistence_hooks().device_type_code = [](const CDALIDevice& d) { return get_primary_device_type(d); };
    addressing_hooks().lookup_type_id = [](const CDALIDevice& found) { return lookup_catalogue_type_id(found); };
    adapter_services().device_supports_feature = [](const CDALIDevice& d, int feature) {
        return device_supports_feature(d, feature);
    };
    settings_features().device_supports_feature = [](const CDALIDevice& d, int feature) {
        return device_supports_feature(d, feature);
    };
    // Here no device exists yet, only its identity, so support is judged from type, firmware build
    // and article number.
    settings_features().identity_supports_feature = [](const device_identity& id, int feature) {
        return is_feature_supported_by_version(id.type, id.firmware_build, feature, id.article_number, {}, 0);
    };
    tavrish_control_device_service() = [](const CDALIDevice& d) { return is_tavrish_dali2_control_device_by_settings(d); };
    offline_catalogue_hooks().build = [](CDALINetwork& network, const offline_device_request& r) {
        return build_offline_device(network, r);
    };
    // The result is not needed here: each refusal has already been logged, and start-up goes on
    // with that catalogue's slot unfilled.
    install_offline_firmware_catalogues();
    install_catalogue_dimmer_articles();
    install_device_picture_loader();
    install_firmware_group_lists();
    macro_description_hooks().describe = [](int type, const std::vector<uint8_t>& bytes, int options) {
        return describe_macro_step(type, bytes, options);
    };
    dali2_product_hooks().find_dali2_product = [](const CDALIDevice& d) { return find_dali2_product(d); };
    firmware_dialog_hooks().support_address = [] { return support_contact_address(); };
    // Reports the target version of the matching firmware row. It does not ask whether an image
    // has been configured for that row, unlike is_firmware_update_candidate.
    device_selection_hooks().latest_firmware_for_device = [](const CDALIDevice& d) -> std::optional<uint32_t> {
        if (const embedded_firmware_entry* e = find_embedded_firmware(d)) return e->target;
        return std::nullopt;
    };
}
