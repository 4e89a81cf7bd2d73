#pragma once

// The AppleScript texts the built-in commands run behind the executor's wrapper. Each defines
// `runCommand`, reads its inputs with the wrapper's `argumentValue` (or, in launcher form, takes
// the launcher's query text), and returns a short result or stops with an error whose message the
// user sees. Constant texts; any thread.

#include <string>

namespace vell {

namespace BuiltInCommandScripts {
// Opens or switches to an application by name (input "app_name").
const std::string& openApp();
// Opens a web search (inputs "query" and "engine").
const std::string& searchWeb();
// Sends a prompt through the assistant application's own deep link (inputs "prompt", "mode").
const std::string& askChatGPTApp();
const std::string& askClaudeApp();
// Opens a website address typed in the launcher (launcher form: the query text).
const std::string& openWebsite();
} // namespace BuiltInCommandScripts

// The assistant scripts that find the composer themselves (inputs "prompt" and "mode", or the
// launcher's query text in launcher form).
namespace AssistantCommandScript {
const std::string& chatGPT();
const std::string& claude();
} // namespace AssistantCommandScript

} // namespace vell
