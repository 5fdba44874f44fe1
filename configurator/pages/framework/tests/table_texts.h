#pragma once
// Texts of the program's string table for one test: the ids given answer
// with the texts given while the object lives, as a translated table would;
// afterwards no table is installed.

#include <map>
#include <optional>
#include <string>

#include "common/text/text.h"
#include "configurator/ui/message_boxes.h"

class table_texts {
public:
    explicit table_texts(const std::map<int, std::string>& texts)
    {
        string_table_services s;
        s.program_module = [texts](int id) -> std::optional<std::wstring> {
            const auto it = texts.find(id);
            if (it == texts.end()) return std::nullopt;
            return utf8_to_wstring(it->second);
        };
        install_string_tables(std::move(s));
    }
    ~table_texts() { install_string_tables({}); }
    table_texts(const table_texts&) = delete;
    table_texts& operator=(const table_texts&) = delete;
};
