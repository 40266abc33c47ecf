#pragma once

#include <stdexcept>
#include <string>

namespace quilra {

// Image data that a decoder recognised but could not decode (damaged, over the pixel
// budget, unsupported variant), or an image that could not be encoded.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(const std::string& description) : std::runtime_error(description) {}
};

} // namespace quilra
