#pragma once

#include <stdexcept>
#include <string>

namespace compression {

// Every refusal of the codecs (corrupt or hostile input, exceeded limits,
// unsupported codec) is reported as this exception with a readable message.
class error : public std::runtime_error {
public:
    explicit error(const std::string& what) : std::runtime_error("compression: " + what) {}
};

}  // namespace compression
