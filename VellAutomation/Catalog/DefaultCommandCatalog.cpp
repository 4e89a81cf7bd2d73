#include "VellAutomation/Catalog/DefaultCommandCatalog.hpp"

#include "VellAutomation/Catalog/BuiltInCommandScripts.hpp"
#include "VellAutomation/Support/Digest.hpp"

#include <map>

namespace vell::DefaultCommandCatalog {
namespace {

UUID id(std::string_view text) {
    return *UUID::parse(text);
}

constexpr std::string_view openAppID = "DA7C252D-2950-4F34-989C-1E28B17B66ED";
constexpr std::string_view searchWebID = "81F30728-54B0-4D7F-8ACE-A55862FE41B6";
constexpr std::string_view askChatGPTAppID = "4A3FF7E9-D653-4405-B6C5-AA3B252E12CE";
constexpr std::string_view askClaudeAppID = "027BBB50-B7F4-4C2B-88FD-10FB04976F92";
constexpr std::string_view askClaudeID = "94D8F55A-A695-4301-B879-1DB9EF200001";
constexpr std::string_view askChatGPTID = "94D8F55A-A695-4301-B879-1DB9EF200002";
constexpr std::string_view openWebsiteID = "94D8F55A-A695-4301-B879-1DB9EF200003";

constexpr std::string_view appNameDescription =
    "The requested app name. Use browser when no specific browser is named.";
constexpr std::string_view promptDescription =
    "The complete question or task to send. Preserve the requested wording.";

CommandParameter textInput(std::string name, std::string label, std::string_view description,
                           bool required, std::vector<std::string> choices,
                           std::optional<std::string> defaultValue) {
    return CommandParameter{
        .id = UUID::random(),
        .name = std::move(name),
        .label = std::move(label),
        .description = std::string(description),
        .kind = CommandParameter::Kind::text,
        .required = required,
        .choices = std::move(choices),
        .minimum = std::nullopt,
        .maximum = std::nullopt,
        .defaultValue =
            defaultValue ? std::optional(CommandValue::string(*defaultValue)) : std::nullopt,
    };
}

CommandDefinition definition(std::string_view identity, std::string name,
                             std::vector<std::string> aliases, bool usesQueryInput,
                             std::string description, std::vector<CommandParameter> parameters,
                             std::string script, bool isEnabled) {
    return CommandDefinition{.id = id(identity),
                             .revision = UUID::random(),
                             .name = std::move(name),
                             .aliases = std::move(aliases),
                             .usesQueryInput = usesQueryInput,
                             .description = std::move(description),
                             .parameters = std::move(parameters),
                             .script = std::move(script),
                             .isEnabled = isEnabled,
                             .updatedAt = Date::now()};
}

// Fingerprints of the scripts earlier releases installed as defaults (after the launcher-form
// normalisation), by launcher command. This system has had no earlier release, so there are none:
// launcher commands are upgraded only when their normalised script equals the current one.
const std::map<UUID, std::set<std::string>>& previousLauncherFingerprints() {
    static const std::map<UUID, std::set<std::string>> fingerprints = {
        {id(askClaudeID), {}}, {id(askChatGPTID), {}}, {id(openWebsiteID), {}}};
    return fingerprints;
}
// The earlier Search Web script without an engine input, and other earlier built-in scripts.
const std::optional<std::string> previousSearchWebFingerprint;
const std::set<std::string> previousBuiltInFingerprints;

// Descriptions earlier releases gave the built-ins, by identifier.
const std::map<std::string, std::vector<std::string>, std::less<>>& previousDescriptions() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {std::string(openAppID),
         {"Open an installed Mac app or bring it to the front.",
          "Open an app. Use browser when no specific browser is named.",
          "Open or switch to a Mac app when the user asks to launch it or bring it forward."}},
        {std::string(searchWebID),
         {"Search the web with the chosen search engine in the default browser.",
          "Search the web when the user asks to find information or search results online."}},
        {std::string(askChatGPTAppID),
         {"Ask ChatGPT or Codex a question or give it a task in the ChatGPT Mac app and send it. "
          "ChatGPT answers unless Codex is asked for."}},
        {std::string(askClaudeAppID),
         {"Ask Claude, Claude Cowork or Claude Code a question or give it a task in the Claude "
          "Mac app and send it. Claude answers unless Cowork or Code is asked for."}},
    };
    return table;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

const CommandParameter* input(const CommandDefinition& definition, std::string_view name) {
    for (const auto& parameter : definition.parameters) {
        if (parameter.name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

CommandDefinition revised(CommandDefinition definition) {
    definition.revision = UUID::random();
    definition.updatedAt = Date::now();
    return definition;
}

} // namespace

std::vector<CommandDefinition> commands() {
    return {
        definition(openAppID, "Open App", {}, false, "Open or switch to a Mac app.",
                   {textInput("app_name", "App", appNameDescription, true, {}, std::nullopt)},
                   BuiltInCommandScripts::openApp(), true),
        definition(searchWebID, "Search Web", {}, false, "Search the web for information.",
                   {textInput("query", "Search", "The search terms.", true, {}, std::nullopt),
                    textInput("engine", "Search engine",
                              "Google, DuckDuckGo, Brave, Bing, Yahoo, Ecosia, or Startpage. "
                              "Unknown names use Google.",
                              false, {}, "Google")},
                   BuiltInCommandScripts::searchWeb(), true),
        definition(askChatGPTAppID, "Ask ChatGPT App", {}, false,
                   "Open the ChatGPT Mac app, start a new chat in the selected ChatGPT or Codex "
                   "mode, and send the supplied prompt. ChatGPT is the default.",
                   {textInput("prompt", "Prompt", promptDescription, true, {}, std::nullopt),
                    textInput("mode", "Assistant",
                              "Which assistant answers. Codex when the user names Codex or asks "
                              "for coding work in a repository; ChatGPT otherwise.",
                              true, {"ChatGPT", "Codex"}, "ChatGPT")},
                   BuiltInCommandScripts::askChatGPTApp(), false),
        definition(askClaudeAppID, "Ask Claude App", {}, false,
                   "Open the Claude Mac app, start a new chat in the selected Claude, Cowork, or "
                   "Code mode, and send the supplied prompt. Claude is the default.",
                   {textInput("prompt", "Prompt", promptDescription, true, {}, std::nullopt),
                    textInput("mode", "Surface",
                              "Which Claude surface answers. Code for coding work in a "
                              "repository, Cowork for agent tasks over files and folders, Claude "
                              "for everything else.",
                              true, {"Claude", "Cowork", "Code"}, "Claude")},
                   BuiltInCommandScripts::askClaudeApp(), false),
    };
}

std::vector<CommandDefinition> launcherCommands() {
    return {
        definition(askClaudeID, "Ask Claude", {}, true, "Send a prompt to the Claude app.", {},
                   launcherForm(AssistantCommandScript::claude()), true),
        definition(askChatGPTID, "Ask ChatGPT", {}, true, "Send a prompt to the ChatGPT app.", {},
                   launcherForm(AssistantCommandScript::chatGPT()), true),
        definition(openWebsiteID, "Open Website", {"Go to website", "Visit website"}, true,
                   "Open a website in your default browser.", {},
                   BuiltInCommandScripts::openWebsite(), true),
    };
}

std::vector<UUID> retiredCommandIDs() {
    return {id("09E90C4A-BF91-4E18-96A4-4074D8760F74"), id("F463EF56-FDE6-4B26-8553-D9B6F70472BE"),
            id("55B0A062-DCAB-401F-A604-BF53F882C611"), id("F5815798-84BA-472A-A309-56978A5A93A8")};
}

std::string launcherForm(std::string_view script) {
    std::string text(script);
    replaceAll(text, "on runCommand(params)", "on runCommand(query)");
    replaceAll(text, "my argumentValue(params, \"prompt\")", "query");
    replaceAll(text, "my argumentValue(params, \"mode\")", "missing value");
    return text;
}

std::string hash(std::string_view text) {
    const auto digest = automation_detail::sha256(text);
    return automation_detail::lowerHex(digest.data(), digest.size());
}

CommandDefinition upgradingLauncherScript(const CommandDefinition& stored) {
    std::optional<CommandDefinition> current;
    for (auto& candidate : launcherCommands()) {
        if (candidate.id == stored.id) {
            current = std::move(candidate);
        }
    }
    if (!current) {
        return stored;
    }
    const std::string normalised = launcherForm(stored.script);
    const auto fingerprints = previousLauncherFingerprints().find(stored.id);
    const bool known = fingerprints != previousLauncherFingerprints().end() &&
                       fingerprints->second.contains(hash(normalised));
    bool upgrade = false;
    if (stored.usesQueryInput) {
        upgrade = stored.parameters.empty() && known;
    } else if (normalised == current->script || known) {
        // The earlier form took the prompt as its one declared input.
        const auto& inputs = stored.parameters;
        upgrade = inputs.size() == 1 && inputs[0].name == "prompt" &&
                  inputs[0].kind == CommandParameter::Kind::text && inputs[0].required &&
                  inputs[0].choices.empty() && !inputs[0].defaultValue;
    }
    if (!upgrade) {
        return stored;
    }
    CommandDefinition upgraded = stored;
    upgraded.script = current->script;
    upgraded.parameters.clear();
    upgraded.usesQueryInput = true;
    return revised(std::move(upgraded));
}

std::optional<CommandDefinition> upgradingScript(const CommandDefinition& stored,
                                                 const CommandDefinition& current,
                                                 const std::set<std::string>& /*otherToolNames*/) {
    if (stored.id != current.id) {
        return std::nullopt;
    }
    const std::string fingerprint = hash(stored.script);
    CommandDefinition result = stored;
    if (stored.id == id(searchWebID) && fingerprint == previousSearchWebFingerprint &&
        stored.parameters.size() == 1 && stored.parameters[0].name == "query" &&
        stored.parameters[0].kind == CommandParameter::Kind::text) {
        if (const auto* engine = input(current, "engine")) {
            result.parameters.push_back(*engine);
            result.script = current.script;
        }
        if (stored.description == "Search Google in the default browser.") {
            result.description = current.description;
        }
    }
    if (previousBuiltInFingerprints.contains(fingerprint)) {
        result.script = current.script;
    }
    if (const auto earlier = previousDescriptions().find(stored.id.uuidString());
        earlier != previousDescriptions().end()) {
        for (const auto& description : earlier->second) {
            if (stored.description == description) {
                result.description = current.description;
            }
        }
    }
    if (stored.id == id(openAppID)) {
        for (auto& parameter : result.parameters) {
            if (parameter.name == "app_name" &&
                parameter.description == "The app name, such as Safari, Claude, or ChatGPT.") {
                if (const auto* appName = input(current, "app_name")) {
                    parameter.description = appName->description;
                }
            }
        }
    }
    if (result.name == stored.name && result.script == stored.script &&
        result.description == stored.description && result.parameters == stored.parameters) {
        return std::nullopt;
    }
    return revised(std::move(result));
}

} // namespace vell::DefaultCommandCatalog
