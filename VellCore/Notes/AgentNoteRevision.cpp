#include "VellCore/Notes/AgentNoteRevision.hpp"

#include "VellCore/Notes/NoteDocument.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace vell {
namespace {

// One SHA-256 computation over terminated fields.
class FieldDigest {
public:
    FieldDigest() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 is not available");
        }
    }

    void addField(std::string_view text) {
        static constexpr unsigned char terminator = 0;
        update(text.data(), text.size());
        update(&terminator, 1);
    }

    std::string hexDigest() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            text.push_back(digits[digest[i] >> 4]);
            text.push_back(digits[digest[i] & 0x0F]);
        }
        return text;
    }

private:
    void update(const void* data, std::size_t size) {
        if (EVP_DigestUpdate(context_.get(), data, size) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
    }

    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

void addSummaryFields(FieldDigest& digest, const NoteSummary& summary) {
    digest.addField(summary.markdown);
    digest.addField(summary.writtenBy);
    digest.addField(AgentNoteRevision::timeText(summary.writtenAt));
}

} // namespace

std::string AgentNoteRevision::timeText(Date time) {
    return std::to_string(std::bit_cast<std::uint64_t>(time.timeIntervalSince1970()));
}

std::string AgentNoteRevision::revision(std::string_view id, Date updatedAt, std::string_view title,
                                        std::string_view userNotes, std::string_view transcript,
                                        const std::optional<NoteSummary>& summary) {
    FieldDigest digest;
    digest.addField(id);
    digest.addField(timeText(updatedAt));
    digest.addField(title);
    digest.addField(userNotes);
    digest.addField(transcript);
    if (summary) {
        addSummaryFields(digest, *summary);
    }
    return digest.hexDigest();
}

std::string AgentNoteRevision::revision(const NoteDocument& note) {
    return revision(note.id.rawValue.description(), note.updatedAt, note.title, note.userNotes(),
                    note.transcript, note.summary);
}

std::string AgentNoteRevision::summaryRevision(const std::optional<NoteSummary>& summary) {
    if (!summary) {
        return "none";
    }
    FieldDigest digest;
    addSummaryFields(digest, *summary);
    return digest.hexDigest();
}

} // namespace vell
