#include "VellCore/JSON/DecodingError.hpp"

namespace vell {

std::string describeCodingPath(const CodingPath& path) {
    std::string text;
    for (const auto& key : path) {
        if (key.intValue) {
            text += '[' + std::to_string(*key.intValue) + ']';
        } else {
            if (!text.empty()) {
                text += '.';
            }
            text += key.stringValue;
        }
    }
    return text;
}

std::string_view toString(DecodingError::Kind kind) {
    switch (kind) {
    case DecodingError::Kind::typeMismatch:
        return "typeMismatch";
    case DecodingError::Kind::keyNotFound:
        return "keyNotFound";
    case DecodingError::Kind::valueNotFound:
        return "valueNotFound";
    case DecodingError::Kind::dataCorrupted:
        return "dataCorrupted";
    }
    return "dataCorrupted";
}

namespace {

std::string userText(DecodingError::Kind kind) {
    return kind == DecodingError::Kind::keyNotFound
               ? "The data couldn\u2019t be read because it is missing."
               : "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
}

} // namespace

DecodingError::DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription)
    : Error(userText(kind)), kind_(kind), codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

std::string DecodingError::detailedDescription() const {
    std::string text(toString(kind_));
    if (!codingPath_.empty()) {
        text += " at " + describeCodingPath(codingPath_);
    }
    return text + ": " + debugDescription_;
}

EncodingError::EncodingError(CodingPath codingPath, std::string debugDescription)
    : Error("The data couldn\u2019t be written because it isn\u2019t in the correct format."),
      codingPath_(std::move(codingPath)), debugDescription_(std::move(debugDescription)) {}

} // namespace vell
