#include "VellMLXLanguage/Tokenizer/LocalLanguageTokenizerLoader.hpp"

#include "VellMLXLanguage/Template/ChatTemplate.hpp"

#include <nlohmann/json.hpp>

namespace vell {

S1TokenizerBridge::S1TokenizerBridge(LanguageTokenizer upstream,
                                     std::shared_ptr<const ChatTemplate> chatTemplate)
    : upstream_(std::move(upstream)), chatTemplate_(std::move(chatTemplate)) {}

std::vector<std::int32_t> S1TokenizerBridge::encode(std::string_view text,
                                                    bool addSpecialTokens) const {
    return upstream_.encode(text, addSpecialTokens);
}
std::string S1TokenizerBridge::decode(const std::vector<std::int32_t>& ids,
                                      bool skipSpecialTokens) const {
    return upstream_.decode(ids, skipSpecialTokens);
}
std::optional<std::int32_t> S1TokenizerBridge::tokenToId(std::string_view token) const {
    return upstream_.tokenToId(token);
}
std::optional<std::string> S1TokenizerBridge::idToToken(std::int32_t id) const {
    return upstream_.idToToken(id);
}
std::optional<std::string> S1TokenizerBridge::bosToken() const {
    return upstream_.bosToken();
}
std::optional<std::string> S1TokenizerBridge::eosToken() const {
    return upstream_.eosToken();
}
std::optional<std::string> S1TokenizerBridge::unknownToken() const {
    return upstream_.unknownToken();
}
std::optional<std::int32_t> S1TokenizerBridge::eosTokenId() const {
    return upstream_.eosTokenId();
}

std::vector<std::int32_t>
S1TokenizerBridge::applyChatTemplate(const nlohmann::json& messages,
                                     const std::vector<nlohmann::json>& tools,
                                     const nlohmann::json& additionalContext) const {
    if (!chatTemplate_) {
        throw MissingChatTemplateError();
    }
    nlohmann::json context = nlohmann::json::object();
    context["messages"] = messages;
    if (!tools.empty()) {
        context["tools"] = tools;
    }
    context["add_generation_prompt"] = false;
    const auto special = [&](const char* key, const std::optional<std::string>& token) {
        context[key] = token ? nlohmann::json(*token) : nlohmann::json("");
    };
    special("bos_token", upstream_.bosToken());
    special("eos_token", upstream_.eosToken());
    special("unk_token", upstream_.unknownToken());
    if (additionalContext.is_object()) {
        context.update(additionalContext);
    }
    return upstream_.encode(chatTemplate_->render(context), false);
}

S1TokenizerBridge LocalLanguageTokenizerLoader::load(const std::filesystem::path& folder) const {
    LanguageTokenizer tokenizer = LanguageTokenizer::load(folder);
    std::shared_ptr<const ChatTemplate> chatTemplate;
    if (const auto& source = tokenizer.chatTemplate()) {
        chatTemplate = std::make_shared<const ChatTemplate>(*source);
    }
    return S1TokenizerBridge(std::move(tokenizer), std::move(chatTemplate));
}

} // namespace vell
