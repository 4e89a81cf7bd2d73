#include "VellAutomation/Catalog/BuiltInCommandScripts.hpp"

#include <string_view>

namespace vell {
namespace {

#include "BuiltInScriptTexts.inc"

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The shared template with its three names filled in, then the application's tail.
std::string assistantScript(std::string_view appName, std::string_view defaultMode,
                            std::string_view focusAction, std::string_view tail) {
    std::string text = AssistantTemplateText;
    replaceAll(text, "APP_NAME", appName);
    replaceAll(text, "DEFAULT_MODE", defaultMode);
    replaceAll(text, "FOCUS_ACTION", focusAction);
    text += '\n';
    text += tail;
    return text;
}

} // namespace

const std::string& BuiltInCommandScripts::openApp() {
    static const std::string text = OpenAppText;
    return text;
}
const std::string& BuiltInCommandScripts::searchWeb() {
    static const std::string text = SearchWebText;
    return text;
}
const std::string& BuiltInCommandScripts::askChatGPTApp() {
    static const std::string text = AskChatGPTAppText;
    return text;
}
const std::string& BuiltInCommandScripts::askClaudeApp() {
    static const std::string text = AskClaudeAppText;
    return text;
}
const std::string& BuiltInCommandScripts::openWebsite() {
    static const std::string text = OpenWebsiteText;
    return text;
}

const std::string& AssistantCommandScript::chatGPT() {
    static const std::string text =
        assistantScript("ChatGPT", "ChatGPT", "click composer", AssistantChatGPTTailText);
    return text;
}
const std::string& AssistantCommandScript::claude() {
    static const std::string text = assistantScript(
        "Claude", "Claude", "set value of attribute \"AXFocused\" of composer to true",
        AssistantClaudeTailText);
    return text;
}

} // namespace vell
