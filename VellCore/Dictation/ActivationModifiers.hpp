#pragma once

// The modifier keys that go with an activation key, one bit per key in an 8-bit raw value.
// Bits that name no key are kept as given, so a stored value survives a round trip unchanged.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace vell {

class ActivationModifiers {
public:
    using RawValue = std::uint8_t;

    constexpr ActivationModifiers() = default;
    constexpr explicit ActivationModifiers(RawValue rawValue) : rawValue_(rawValue) {}
    constexpr ActivationModifiers(std::initializer_list<ActivationModifiers> members) {
        for (const ActivationModifiers member : members) {
            rawValue_ = static_cast<RawValue>(rawValue_ | member.rawValue_);
        }
    }

    static const ActivationModifiers command;
    static const ActivationModifiers shift;
    static const ActivationModifiers option;
    static const ActivationModifiers control;
    // The Fn (Globe) key.
    static const ActivationModifiers function;

    constexpr RawValue rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }

    constexpr ActivationModifiers unionWith(ActivationModifiers other) const {
        return ActivationModifiers(static_cast<RawValue>(rawValue_ | other.rawValue_));
    }
    constexpr ActivationModifiers intersection(ActivationModifiers other) const {
        return ActivationModifiers(static_cast<RawValue>(rawValue_ & other.rawValue_));
    }
    constexpr ActivationModifiers symmetricDifference(ActivationModifiers other) const {
        return ActivationModifiers(static_cast<RawValue>(rawValue_ ^ other.rawValue_));
    }
    constexpr ActivationModifiers subtracting(ActivationModifiers other) const {
        return ActivationModifiers(static_cast<RawValue>(rawValue_ & ~other.rawValue_));
    }

    constexpr bool contains(ActivationModifiers member) const {
        return (rawValue_ & member.rawValue_) == member.rawValue_;
    }
    constexpr bool isSubset(ActivationModifiers other) const {
        return (rawValue_ & ~other.rawValue_) == 0;
    }
    constexpr bool isSuperset(ActivationModifiers other) const { return other.isSubset(*this); }
    constexpr bool isDisjoint(ActivationModifiers other) const {
        return (rawValue_ & other.rawValue_) == 0;
    }

    // Mutating forms. `insert` and `remove` answer whether the set changed.
    constexpr bool insert(ActivationModifiers member) {
        const bool wasPresent = contains(member);
        formUnion(member);
        return !wasPresent;
    }
    constexpr bool remove(ActivationModifiers member) {
        const bool wasPresent = !intersection(member).isEmpty();
        subtract(member);
        return wasPresent;
    }
    constexpr void update(ActivationModifiers member) { formUnion(member); }
    constexpr void formUnion(ActivationModifiers other) { *this = unionWith(other); }
    constexpr void formIntersection(ActivationModifiers other) { *this = intersection(other); }
    constexpr void formSymmetricDifference(ActivationModifiers other) {
        *this = symmetricDifference(other);
    }
    constexpr void subtract(ActivationModifiers other) { *this = subtracting(other); }

    friend constexpr bool operator==(ActivationModifiers, ActivationModifiers) = default;

private:
    RawValue rawValue_ = 0;
};

inline constexpr ActivationModifiers ActivationModifiers::command{RawValue{1}};
inline constexpr ActivationModifiers ActivationModifiers::shift{RawValue{2}};
inline constexpr ActivationModifiers ActivationModifiers::option{RawValue{4}};
inline constexpr ActivationModifiers ActivationModifiers::control{RawValue{8}};
inline constexpr ActivationModifiers ActivationModifiers::function{RawValue{16}};

// The bare raw number; a number outside 0...255 fails.
void encode(JSONEncoder& encoder, ActivationModifiers modifiers);
void decode(const JSONDecoder& decoder, ActivationModifiers& modifiers);

} // namespace vell

template <> struct std::hash<vell::ActivationModifiers> {
    std::size_t operator()(vell::ActivationModifiers modifiers) const noexcept {
        return std::hash<unsigned>{}(modifiers.rawValue());
    }
};
