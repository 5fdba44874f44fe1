#pragma once
// The DALI-2 product database a device's identification is looked up in: the
// entry's device type, its picture and its product name. The catalogue's own
// table fills the slot at start-up (install_catalogue_services); until then
// nothing is found.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CDALIDevice;

struct dali2_product_entry {
    int32_t type = 0;
    int32_t picture = 0;  // 0: none
    std::wstring name;
};

struct dali2_product_services {
    std::function<std::optional<dali2_product_entry>(const CDALIDevice& device)> find_dali2_product;
};
dali2_product_services& dali2_product_hooks();

// The entry of a device whose version-number answer is above 7 (DALI-2),
// when the database holds one of the device's own type.
std::optional<dali2_product_entry> find_dali2_product_of(const CDALIDevice& device);

// The catalogue's product table: the first row of the device's GTIN (valid
// and not 0); nullopt when no row has it.
std::optional<dali2_product_entry> find_dali2_product(const CDALIDevice& device);
