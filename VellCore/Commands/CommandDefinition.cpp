#include "VellCore/Commands/CommandDefinition.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Commands/CommandTextFolding.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace vell {
namespace {

using Kind = CommandParameter::Kind;

constexpr std::size_t maximumAliases = 12;
constexpr std::size_t maximumPhraseCharacters = 80;
constexpr std::size_t maximumPurposeCharacters = 500;
constexpr std::size_t maximumScriptBytes = 65536;
constexpr std::size_t maximumInputs = 16;
constexpr std::size_t maximumInputHelpCharacters = 300;
constexpr std::size_t maximumInputLabelCharacters = 80;
constexpr std::size_t maximumChoices = 32;
constexpr std::size_t maximumChoiceCharacters = 200;

bool isBlank(std::string_view text) {
    return text::trimmingWhitespacesAndNewlines(text).empty();
}

std::size_t characters(std::string_view text) {
    return text::graphemeCount(text);
}

bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

// "^[a-zA-Z][a-zA-Z0-9_]{0,39}$"
bool isValidInputName(std::string_view name) {
    if (name.empty() || name.size() > 40 || !isASCIILetter(name.front())) {
        return false;
    }
    for (char c : name) {
        if (!isASCIILetter(c) && !isASCIIDigit(c) && c != '_') {
            return false;
        }
    }
    return true;
}

bool hasLetterMarkOrDigit(std::string_view text) {
    for (const char32_t scalar : text::ScalarView(text)) {
        if (text::isAlphanumeric(scalar)) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void fail(std::string message) {
    throw CommandError::invalid(std::move(message));
}

void validateAliases(const std::vector<std::string>& aliases) {
    bool valid = aliases.size() <= maximumAliases;
    for (const auto& alias : aliases) {
        valid = valid && !isBlank(alias) && characters(alias) <= maximumPhraseCharacters;
    }
    if (!valid) {
        fail("Use up to 12 additional trigger phrases, each 80 characters or fewer.");
    }
}

void validateInputLimits(const CommandParameter& input) {
    bool valid = isValidInputName(input.name) &&
                 characters(input.description) <= maximumInputHelpCharacters &&
                 (!input.label || characters(*input.label) <= maximumInputLabelCharacters) &&
                 input.choices.size() <= maximumChoices;
    for (const auto& choice : input.choices) {
        valid = valid && characters(choice) <= maximumChoiceCharacters;
    }
    valid = valid && (!input.minimum || std::isfinite(*input.minimum)) &&
            (!input.maximum || std::isfinite(*input.maximum)) &&
            !(input.minimum && input.maximum && *input.minimum > *input.maximum);
    if (!valid) {
        fail("Use a short input name with letters, numbers, or underscores and valid limits.");
    }
}

void validateInput(const CommandParameter& input) {
    validateInputLimits(input);
    const std::string& name = input.name;
    if (!input.choices.empty() && input.kind != Kind::text) {
        fail("Allowed choices apply only to text inputs: " + name + ".");
    }
    if ((input.minimum || input.maximum) && input.kind != Kind::integer &&
        input.kind != Kind::number) {
        fail("Minimum and maximum apply only to numeric inputs: " + name + ".");
    }
    if (std::set<std::string>(input.choices.begin(), input.choices.end()).size() !=
        input.choices.size()) {
        fail("Allowed choices must be unique: " + name + ".");
    }
    for (const auto& choice : input.choices) {
        input.validate(CommandValue::string(choice));
    }
    if (input.kind == Kind::integer && input.minimum && input.maximum &&
        std::ceil(*input.minimum) > std::floor(*input.maximum)) {
        fail("The range must allow a whole number: " + name + ".");
    }
    if (input.defaultValue) {
        input.validate(*input.defaultValue);
    }
}

CommandArguments resolvedQueryArguments(const CommandArguments& arguments) {
    for (const auto& [key, value] : arguments) {
        if (key != "query") {
            fail("Scripts accept one text value in query.");
        }
    }
    const auto query = arguments.find("query");
    if (query == arguments.end()) {
        return {{"query", CommandValue::string("")}};
    }
    if (query->second.stringValue() == nullptr) {
        fail("The query must be text.");
    }
    return {{"query", query->second}};
}

} // namespace

CommandDefinition CommandDefinition::launcherScript() {
    return CommandDefinition{
        .id = UUID::random(),
        .revision = UUID::random(),
        .name = "",
        .aliases = {},
        .usesQueryInput = true,
        .description = "",
        .parameters = {},
        .script = "on runCommand(query)\n  return query\nend runCommand",
        .isEnabled = true,
        .updatedAt = Date::now(),
    };
}

std::optional<std::string> CommandDefinition::normalizedToolName(std::string_view phrase) {
    const std::string folded = text::lowercased(commands_detail::foldedForMatching(phrase));
    std::string name;
    bool inRun = false;
    for (char c : folded) {
        if ((c >= 'a' && c <= 'z') || isASCIIDigit(c)) {
            name.push_back(c);
            inRun = false;
        } else if (!inRun) {
            name.push_back('_');
            inRun = true;
        }
    }
    const auto first = name.find_first_not_of('_');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    name = name.substr(first, name.find_last_not_of('_') - first + 1);
    if (name.size() > 64 || !(name.front() >= 'a' && name.front() <= 'z')) {
        return std::nullopt;
    }
    return name;
}

std::string CommandDefinition::toolName() const {
    return normalizedToolName(name).value_or("invalid_command");
}

std::string CommandDefinition::triggerKey() const {
    const std::string folded = commands_detail::foldedForMatching(name);
    std::string key;
    std::string piece;
    const auto flush = [&] {
        if (!piece.empty()) {
            if (!key.empty()) {
                key.push_back(' ');
            }
            key += piece;
            piece.clear();
        }
    };
    for (const char32_t scalar : text::ScalarView(folded)) {
        if (text::isAlphanumeric(scalar)) {
            text::appendUTF8(piece, scalar);
        } else {
            flush();
        }
    }
    flush();
    return key;
}

std::vector<CommandParameter> CommandDefinition::invocationParameters() const {
    if (usesQueryInput) {
        return {CommandParameter::queryInput()};
    }
    return parameters;
}

std::optional<CommandParameter> CommandDefinition::launcherTextInput() const {
    const auto inputs = invocationParameters();
    std::optional<CommandParameter> candidate;
    std::size_t freeTextInputs = 0;
    for (const auto& input : inputs) {
        if (input.kind == Kind::text && input.choices.empty()) {
            ++freeTextInputs;
            candidate = input;
        }
    }
    if (freeTextInputs != 1) {
        return std::nullopt;
    }
    for (const auto& input : inputs) {
        if (input.id != candidate->id && input.required && !input.defaultValue) {
            return std::nullopt;
        }
    }
    return candidate;
}

void CommandDefinition::validate() const {
    validateAliases(aliases);
    const std::size_t phraseCharacters = characters(name);
    const std::size_t purposeCharacters = characters(description);
    const bool scriptFits = !script.empty() && script.size() <= maximumScriptBytes;
    if (usesQueryInput) {
        if (!hasLetterMarkOrDigit(commands_detail::foldedForMatching(name)) ||
            phraseCharacters > maximumPhraseCharacters ||
            purposeCharacters > maximumPurposeCharacters || !scriptFits || !parameters.empty()) {
            fail("Add a trigger phrase of at most 80 characters and an AppleScript of at most 64 "
                 "KB.");
        }
        return;
    }
    if (isBlank(name) || phraseCharacters > maximumPhraseCharacters || isBlank(description) ||
        purposeCharacters > maximumPurposeCharacters || !scriptFits ||
        parameters.size() > maximumInputs) {
        fail("Add a trigger phrase, purpose, and script. Use at most 16 inputs.");
    }
    const auto tool = normalizedToolName(name);
    if (!tool) {
        fail("Start the trigger phrase with a letter and use at most 64 letters, numbers, or "
             "spaces.");
    }
    if (*tool == "ask_clarification") {
        fail("This trigger phrase is reserved. Choose another phrase.");
    }
    std::set<UUID> ids;
    std::set<std::string> names;
    for (const auto& input : parameters) {
        ids.insert(input.id);
        names.insert(input.name);
    }
    if (ids.size() != parameters.size()) {
        fail("Each input must have its own identity.");
    }
    if (names.size() != parameters.size()) {
        fail("Input names must be unique.");
    }
    for (const auto& input : parameters) {
        validateInput(input);
    }
}

CommandArguments CommandDefinition::resolvedArguments(const CommandArguments& arguments) const {
    validate();
    if (!isEnabled) {
        fail("This command is disabled.");
    }
    if (usesQueryInput) {
        return resolvedQueryArguments(arguments);
    }
    for (const auto& [key, value] : arguments) {
        bool declared = false;
        for (const auto& input : parameters) {
            declared = declared || input.name == key;
        }
        if (!declared) {
            fail("The command contains an unknown input.");
        }
    }
    CommandArguments resolved = arguments;
    for (const auto& input : parameters) {
        auto found = resolved.find(input.name);
        if (found == resolved.end() && input.defaultValue) {
            found = resolved.emplace(input.name, *input.defaultValue).first;
        }
        if (found != resolved.end()) {
            input.validate(found->second);
        } else if (input.required) {
            fail("Please provide " + input.name + ".");
        }
    }
    return resolved;
}

void encode(JSONEncoder& encoder, const CommandDefinition& d) {
    encoder.field("id", d.id);
    encoder.field("revision", d.revision);
    encoder.field("name", d.name);
    encoder.field("aliases", d.aliases);
    encoder.field("usesQueryInput", d.usesQueryInput);
    encoder.field("description", d.description);
    encoder.field("parameters", d.parameters);
    encoder.field("script", d.script);
    encoder.field("isEnabled", d.isEnabled);
    encoder.field("updatedAt", d.updatedAt);
}

void decode(const JSONDecoder& decoder, CommandDefinition& d) {
    decoder.field("id", d.id);
    decoder.field("revision", d.revision);
    decoder.field("name", d.name);
    decoder.fieldOr("aliases", d.aliases, {});
    decoder.fieldOr("usesQueryInput", d.usesQueryInput, false);
    decoder.field("description", d.description);
    decoder.field("parameters", d.parameters);
    decoder.field("script", d.script);
    decoder.field("isEnabled", d.isEnabled);
    decoder.field("updatedAt", d.updatedAt);
}

void sortByName(std::vector<CommandDefinition>& commands) {
    text::Locale locale = text::Locale::current();
    if (locale.identifier() == "en_US_POSIX") {
        locale = text::Locale::root();
    }
    std::stable_sort(commands.begin(), commands.end(),
                     [&](const CommandDefinition& a, const CommandDefinition& b) {
                         return text::localizedStandardCompare(a.name, b.name, locale) < 0;
                     });
}

} // namespace vell

std::size_t
std::hash<vell::CommandDefinition>::operator()(const vell::CommandDefinition& d) const noexcept {
    return vell::catalog_detail::hashAll(d.id, d.revision, d.name, d.aliases, d.usesQueryInput,
                                         d.description, d.parameters, d.script, d.isEnabled,
                                         d.updatedAt);
}
