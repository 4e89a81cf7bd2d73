#pragma once

// The identity of one warm-up of an installed model. A model counts as warm while the key of
// its last successful warm-up equals the key computed for it now; the first differing field
// says why it must be warmed again.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace vell {

struct WarmKey {
    // The manifest's model identifier and asset revision.
    std::string modelID;
    std::string assetRevision;
    // The install folder's path.
    std::string absolutePath;
    // The operating system's build identifier at the warm-up.
    std::string osBuild;
    // The raw value of the manifest's compute-unit policy.
    std::string computeUnits;

    friend bool operator==(const WarmKey&, const WarmKey&) = default;
};

// Five string keys, all required; unknown keys ignored.
void encode(JSONEncoder& encoder, const WarmKey& key);
void decode(const JSONDecoder& decoder, WarmKey& key);

} // namespace vell

template <> struct std::hash<vell::WarmKey> {
    std::size_t operator()(const vell::WarmKey& key) const noexcept;
};
