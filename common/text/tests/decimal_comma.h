#pragma once
// Runs a test part under a C library locale whose decimal separator is a
// comma, as a German or French desktop gives the program through Qt. A
// machine without such a locale gets a German one compiled for the test
// (localedef, into a folder of its own named by LOCPATH while the guard
// lives); where that cannot be made either, the part is skipped, saying why.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

class decimal_comma_numbers {
public:
    decimal_comma_numbers()
    {
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"}) {
            if (!std::setlocale(LC_NUMERIC, name)) continue;
            if (std::string(std::localeconv()->decimal_point) == ",") {
                name_ = name;
                return;
            }
        }
        std::setlocale(LC_NUMERIC, saved_.c_str());
        compile_german();
    }
    ~decimal_comma_numbers()
    {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (own_.empty()) return;
        if (had_locpath_) setenv("LOCPATH", locpath_.c_str(), 1);
        else unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(own_, ignored);
    }
    decimal_comma_numbers(const decimal_comma_numbers&) = delete;
    decimal_comma_numbers& operator=(const decimal_comma_numbers&) = delete;

    // Empty when the machine has no locale with a decimal comma.
    const std::string& name() const { return name_; }

private:
    void compile_german()
    {
        char folder[] = "/tmp/decimal-comma-XXXXXX";
        if (!mkdtemp(folder)) return;
        own_ = folder;
        // localedef ends with status 1 on mere warnings: what counts is the
        // numeric category it wrote.
        const std::string command = "localedef -i de_DE -f UTF-8 " + own_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (!std::filesystem::exists(own_ + "/de_DE.UTF-8/LC_NUMERIC")) return;
        if (const char* before = std::getenv("LOCPATH")) {
            had_locpath_ = true;
            locpath_ = before;
        }
        setenv("LOCPATH", own_.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && std::string(std::localeconv()->decimal_point) == ",")
            name_ = "de_DE.UTF-8";
        else std::setlocale(LC_NUMERIC, saved_.c_str());
    }

    std::string saved_;
    std::string name_;
    std::string own_;
    std::string locpath_;
    bool had_locpath_ = false;
};

#define SKIP_WITHOUT_DECIMAL_COMMA(guard)                                                                   \
    if ((guard).name().empty())                                                                              \
    GTEST_SKIP() << "the machine has no locale with a decimal comma (locale -a), and localedef could not " \
                    "make de_DE.UTF-8 (the locales package is missing)"
