#pragma once

#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace vell {

// A typed identifier around a UUID. `Tag` keeps identifiers of different things apart (they
// never compare with one another); identifiers have equality and a hash, no ordering.
// JSON form: an object with the one key "rawValue" holding the upper-case UUID text,
// `{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}`.
//
//     struct NoteIDTag;
//     using NoteID = Identifier<NoteIDTag>;
template <class Tag> struct Identifier {
    UUID rawValue;

    static Identifier random() { return Identifier{UUID::random()}; }
    // Lower-case text; the JSON form is upper-case.
    std::string description() const { return rawValue.description(); }
    friend bool operator==(const Identifier&, const Identifier&) = default;
};

// The "rawValue" object form, for identifier types of their own. Reading: not an object →
// typeMismatch; "rawValue" missing → keyNotFound; null → valueNotFound; not a UUID →
// dataCorrupted; other keys ignored.
void encodeIdentifier(JSONEncoder& encoder, const UUID& rawValue);
UUID decodeIdentifier(const JSONDecoder& decoder);

template <class Tag> void encode(JSONEncoder& encoder, const Identifier<Tag>& id) {
    encodeIdentifier(encoder, id.rawValue);
}
template <class Tag> void decode(const JSONDecoder& decoder, Identifier<Tag>& id) {
    id.rawValue = decodeIdentifier(decoder);
}

} // namespace vell

template <class Tag> struct std::hash<vell::Identifier<Tag>> {
    std::size_t operator()(const vell::Identifier<Tag>& id) const noexcept {
        return std::hash<vell::UUID>{}(id.rawValue);
    }
};
