#pragma once
// The CSV form of "Export networks…": seven blocks (gear, control devices,
// gateway zones, groups, schedules, gateways, gateway lines), each its
// legend lines and then the rows of the records of exactly its class, in
// list order. Fields are separated by ";"; lines end with CR LF.

#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include <filesystem>

#include "configurator/model/csv_data.h"
#include "configurator/model/dali_network.h"

// One block of the file: its legend lines, the word that leads its rows and
// the record class it takes (null while that record class is not built:
// the block then has its legend only).
struct export_block {
    std::vector<std::string> legend;
    const char* word;
    const std::type_info* record_class;
};

// The seven blocks in file order.
const std::vector<export_block>& network_export_blocks();

void write_network_export_csv(std::ostream& out, const std::vector<std::unique_ptr<CommonCSVData>>& records);

enum class export_result { ok, open_failed, failed };

// The records of every network, in order, written to `path`: first into a
// temporary file beside it, which replaces the target only when complete.
export_result export_networks_csv(const std::vector<std::shared_ptr<CDALINetwork>>& networks,
                                  const std::filesystem::path& path);
