#pragma once
// Runs a test part under a C library locale whose decimal separator is a
// comma, as a German or French desktop gives the program through Qt. The
// machine may have no such locale: then the part is skipped, saying why.

#include <clocale>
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
    }
    ~decimal_comma_numbers() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    decimal_comma_numbers(const decimal_comma_numbers&) = delete;
    decimal_comma_numbers& operator=(const decimal_comma_numbers&) = delete;

    // Empty when the machine has no locale with a decimal comma.
    const std::string& name() const { return name_; }

private:
    std::string saved_;
    std::string name_;
};

#define SKIP_WITHOUT_DECIMAL_COMMA(guard)                                                                   \
    if ((guard).name().empty())                                                                              \
    GTEST_SKIP() << "the machine has no locale with a decimal comma (locale -a); none is generated for the " \
                    "test"
