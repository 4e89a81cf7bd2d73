#pragma once

// A failure of a system library, seen as a domain and an integer code: the view the error
// classifier takes of any error it does not know by type. Backends throw it with the domain of
// the library that failed; `std::system_error` (and so `std::filesystem::filesystem_error`) of
// the generic or system category is read as the errno domain.

#include "VellCore/Foundation/Error.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

class PlatformError : public Error {
public:
    // libcurl transfer codes (`CURLcode`).
    static constexpr std::string_view curlDomain = "curl";
    // errno values.
    static constexpr std::string_view errnoDomain = "errno";
    // The status results of the audio engine.
    static constexpr std::string_view osStatusDomain = "osStatus";
    // The media reader and writer.
    static constexpr std::string_view mediaDomain = "media";
    // The neural-network runtime of the on-device engines.
    static constexpr std::string_view neuralRuntimeDomain = "neuralRuntime";
    // The screen and system-audio capture stream.
    static constexpr std::string_view screenCaptureDomain = "screenCapture";

    PlatformError(std::string domain, std::int64_t code, std::string message);

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }

private:
    std::string domain_;
    std::int64_t code_;
};

struct PlatformErrorView {
    std::string domain;
    std::int64_t code = 0;
};

// The domain and code of `error`, when it has them (a PlatformError or a system_error of the
// generic or system category); nullopt otherwise.
std::optional<PlatformErrorView> platformErrorView(const std::exception& error);

} // namespace vell
