#pragma once
// A language module for page tests that gives each of the listed string ids
// a text of its own ("Text <id>", or the one given for it), so that a test
// sees which controls take their texts from the string table. The tables
// are emptied again when it goes.

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "configurator/ui/message_boxes.h"

class numbered_texts {
public:
    explicit numbered_texts(std::set<int> ids, std::map<int, std::wstring> given = {})
    {
        string_table_services s;
        s.language_module = [ids = std::move(ids), given = std::move(given)](int id) -> std::optional<std::wstring> {
            if (const auto it = given.find(id); it != given.end()) return it->second;
            if (!ids.count(id)) return std::nullopt;
            return L"Text " + std::to_wstring(id);
        };
        install_string_tables(std::move(s));
    }
    ~numbered_texts() { install_string_tables({}); }
    numbered_texts(const numbered_texts&) = delete;
    numbered_texts& operator=(const numbered_texts&) = delete;

    static QString of(int id) { return QStringLiteral("Text %1").arg(id); }
};
