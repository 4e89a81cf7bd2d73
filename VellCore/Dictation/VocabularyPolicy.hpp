#pragma once

// Whether model vocabulary is applied to a recognition session (a user setting, also stored in
// meeting and job records).

#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string_view>

namespace vell {

enum class VocabularyPolicy {
    disabled,  // no model vocabulary is applied to the session
    automatic, // the engine applies vocabulary with the mechanism the model supports
};

template <> struct RawValues<VocabularyPolicy> {
    static constexpr std::pair<VocabularyPolicy, std::string_view> table[] = {
        {VocabularyPolicy::disabled, "disabled"},
        {VocabularyPolicy::automatic, "automatic"},
    };
};

} // namespace vell
