// Every string id that the program's code asks for without a text of its
// own must have one in the program's table, German and English; otherwise
// the control shows nothing. The ids are collected from the sources: string
// lookups by a literal id, page texts with an empty fallback, and the
// string-id constants of the choice tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "configurator/texts/resource_strings.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_root{CONFIGURATOR_SOURCE_DIR};

// id -> the files that ask for it.
std::map<unsigned, std::set<std::string>> ids_asked_for()
{
    static const std::regex lookups[] = {
        std::regex(R"(load_resource_string\((\d+)\))"),
        std::regex(R"((?:page_text|text_of)\((\d+),\s*L""\))"),
    };
    static const std::regex constants(R"(constexpr (?:std::int32_t|int) (text_\w+ = \d+(?:,\s*text_\w+ = \d+)*))");
    static const std::regex number(R"(= (\d+))");
    std::map<unsigned, std::set<std::string>> ids;
    for (auto it = fs::recursive_directory_iterator(source_root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            if (name == "tests" || name == "bench") it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        const std::string where = fs::relative(it->path(), source_root).string();
        for (const std::regex& lookup : lookups)
            for (auto m = std::sregex_iterator(text.begin(), text.end(), lookup); m != std::sregex_iterator(); ++m)
                ids[static_cast<unsigned>(std::stoul((*m)[1]))].insert(where);
        for (auto m = std::sregex_iterator(text.begin(), text.end(), constants); m != std::sregex_iterator(); ++m) {
            const std::string list = (*m)[1];
            for (auto n = std::sregex_iterator(list.begin(), list.end(), number); n != std::sregex_iterator(); ++n)
                ids[static_cast<unsigned>(std::stoul((*n)[1]))].insert(where);
        }
    }
    return ids;
}

std::string files_of(const std::set<std::string>& files)
{
    std::string out;
    for (const std::string& f : files) out += (out.empty() ? "" : ", ") + f;
    return out;
}

}  // namespace

TEST(StringTable, EveryIdTheCodeAsksForHasATextInBothLanguages)
{
    const auto ids = ids_asked_for();
    // The collection itself works: the destination kinds and the fade list
    // entries are among the ids.
    for (unsigned known : {254u, 255u, 256u, 257u, 948u, 322u, 1151u})
        ASSERT_TRUE(ids.count(known)) << known << " not found in the sources";

    // German: the built-in table (nothing loaded yet in this process).
    for (const auto& [id, files] : ids)
        EXPECT_FALSE(load_resource_string(id).empty()) << "German text " << id << " asked for by " << files_of(files);

    // English: the program's strings file, German where it has no entry.
    const fs::path english = source_root / "app" / "resources" / "DALI-PresdanEn.strings";
    ASSERT_TRUE(load_english_strings(english)) << english;
    for (const auto& [id, files] : ids)
        EXPECT_FALSE(load_resource_string(id).empty()) << "English text " << id << " asked for by " << files_of(files);
    EXPECT_EQ(load_resource_string(254), L"All (DALI Broadcast)");
    EXPECT_EQ(load_resource_string(1151), L"Not used");
}
