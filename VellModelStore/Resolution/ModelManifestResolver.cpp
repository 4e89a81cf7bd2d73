#include "VellModelStore/Resolution/ModelManifestResolver.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellModelStore/Files/AtomicFile.hpp"
#include "VellModelStore/Network/ModelByteStreaming.hpp"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>

namespace vell {

namespace fs = std::filesystem;
using E = ModelStoreError;

namespace {

// The largest answer read into memory: listings and the small files kept in git itself.
constexpr std::size_t answerLimitBytes = 64 * 1024 * 1024;

struct HubRevision {
    std::string sha;
};

struct HubLFS {
    std::string oid;
    std::int64_t size = 0;
};

struct HubTreeEntry {
    std::string type;
    std::string path;
    std::optional<std::int64_t> size;
    std::optional<std::string> oid;
    std::optional<HubLFS> lfs;
};

void decode(const JSONDecoder& decoder, HubRevision& revision) {
    decoder.field("sha", revision.sha);
}

void decode(const JSONDecoder& decoder, HubLFS& lfs) {
    decoder.field("oid", lfs.oid);
    decoder.field("size", lfs.size);
}

void decode(const JSONDecoder& decoder, HubTreeEntry& entry) {
    decoder.field("type", entry.type);
    decoder.field("path", entry.path);
    decoder.field("size", entry.size);
    decoder.field("oid", entry.oid);
    decoder.field("lfs", entry.lfs);
}

// What the store keeps: the manifest as shipped and its completion.
struct KeptResolution {
    ModelManifest source;
    ModelManifest resolved;
};

void encode(JSONEncoder& encoder, const KeptResolution& kept) {
    encoder.field("source", kept.source);
    encoder.field("resolved", kept.resolved);
}

void decode(const JSONDecoder& decoder, KeptResolution& kept) {
    decoder.field("source", kept.source);
    decoder.field("resolved", kept.resolved);
}

bool isHex(std::string_view text, std::size_t length) {
    return (length == 0 ? !text.empty() : text.size() == length) &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string hexDigest(const EVP_MD* algorithm, std::initializer_list<std::string_view> parts) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = context != nullptr && EVP_DigestInit_ex(context, algorithm, nullptr) == 1 &&
                    std::all_of(parts.begin(), parts.end(),
                                [&](std::string_view part) {
                                    return EVP_DigestUpdate(context, part.data(), part.size()) == 1;
                                }) &&
                    EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) {
        throw std::runtime_error("A digest could not be computed");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

// The id git gives a file's contents, which the hub lists for files kept in git itself.
std::string gitBlobID(std::string_view contents) {
    const std::string header = "blob " + std::to_string(contents.size()) + std::string(1, '\0');
    return hexDigest(EVP_sha1(), {header, contents});
}

std::string joined(const std::optional<std::string>& subpath, const std::string& path) {
    return subpath && !subpath->empty() ? *subpath + "/" + path : path;
}

std::string hubAddress(const ModelHubSettings& hub) {
    std::string text = hub.scheme + "://" + hub.host;
    if (hub.port) {
        text += ":" + std::to_string(*hub.port);
    }
    return text;
}

URL apiURL(const ModelHubSettings& hub, const std::string& path, std::string_view query,
           const ModelManifest& manifest) {
    std::string text = hubAddress(hub) + URL::percentEncode(path, URL::AllowedCharacters::path);
    if (!query.empty()) {
        text += "?" + std::string(query);
    }
    auto url = URL::parse(text);
    if (!url) {
        throw E(E::ModelUnsupported{manifest.modelID,
                                    "The model hub address \"" + text + "\" is not valid."});
    }
    return *url;
}

// The whole body of a successful GET; the network's failures become the store's.
Task<std::string> fetchWhole(ModelByteStreaming& streamer, URL url, std::string modelID) {
    std::optional<ByteStreamResponse> response;
    try {
        ByteStreamResponse answer = co_await streamer.stream(url, 0);
        response.emplace(std::move(answer));
    } catch (const PlatformError& error) {
        if (error.domain() == PlatformError::curlDomain) {
            throw E(E::Transport{error.code(), true});
        }
        throw;
    }
    if (response->statusCode != 200) {
        throw E(E::HTTPStatus{response->statusCode, response->retryAfter});
    }
    std::string body;
    for (;;) {
        std::optional<Bytes> chunk;
        try {
            chunk = co_await response->bytes.next();
        } catch (const PlatformError& error) {
            if (error.domain() == PlatformError::curlDomain) {
                throw E(E::Transport{error.code(), true});
            }
            throw;
        }
        if (!chunk) {
            break;
        }
        if (body.size() + chunk->size() > answerLimitBytes) {
            throw E(
                E::ModelUnsupported{std::move(modelID), "The model hub's answer is too large."});
        }
        body.append(chunk->begin(), chunk->end());
    }
    co_return body;
}

template <class T>
T decodeAnswer(const std::string& body, const std::string& modelID, const char* what) {
    try {
        return decodeJSON<T>(body);
    } catch (const DecodingError& error) {
        throw E(
            E::ModelUnsupported{modelID, std::string("The model hub's ") + what +
                                             " could not be read: " + error.detailedDescription()});
    } catch (const std::exception&) {
        throw E(E::ModelUnsupported{modelID, std::string("The model hub's ") + what +
                                                 " could not be read."});
    }
}

} // namespace

ModelManifestResolver::ModelManifestResolver(std::shared_ptr<ModelByteStreaming> streamer,
                                             ModelHubSettings hub, fs::path storeDirectory)
    : streamer_(std::move(streamer)), hub_(std::move(hub)),
      storeDirectory_(std::move(storeDirectory)) {}

Task<ModelManifest> ModelManifestResolver::complete(ModelManifest manifest) const {
    if (manifest.pinned) {
        co_return manifest;
    }
    const std::string& id = manifest.modelID;
    const std::string revisionBody = co_await fetchWhole(
        *streamer_,
        apiURL(hub_,
               "/api/models/" + manifest.repository + "/revision/" + manifest.repositoryRevision,
               "", manifest),
        id);
    const auto revision = decodeAnswer<HubRevision>(revisionBody, id, "revision");
    if (!isHex(revision.sha, 0)) {
        throw E(E::ModelUnsupported{id, "The model hub named no commit for " + manifest.repository +
                                            "."});
    }
    std::string treePath = "/api/models/" + manifest.repository + "/tree/" + revision.sha;
    if (manifest.repositorySubpath && !manifest.repositorySubpath->empty()) {
        treePath += "/" + *manifest.repositorySubpath;
    }
    const std::string treeBody =
        co_await fetchWhole(*streamer_, apiURL(hub_, treePath, "recursive=true", manifest), id);
    const auto tree = decodeAnswer<std::vector<HubTreeEntry>>(treeBody, id, "file list");
    std::map<std::string, HubTreeEntry> byPath;
    for (const auto& entry : tree) {
        if (entry.type == "file") {
            byPath.emplace(entry.path, entry);
        }
    }

    ModelManifest completed = manifest;
    completed.pinned = true;
    completed.repositoryRevision = lowercase(revision.sha);
    completed.files.clear();
    if (manifest.files.empty()) {
        // Every file of the repository below the subpath, at its place relative to it.
        const std::string prefix = joined(manifest.repositorySubpath, "");
        for (const auto& [path, entry] : byPath) {
            if (path.rfind(prefix, 0) == 0 && isContainedRelativePath(path.substr(prefix.size()))) {
                completed.files.push_back(
                    ManifestFile{path.substr(prefix.size()), 0, std::nullopt, std::nullopt});
            }
        }
    } else {
        completed.files = manifest.files;
    }
    for (auto& file : completed.files) {
        const std::string remote =
            file.remotePath ? *file.remotePath : joined(manifest.repositorySubpath, file.path);
        const auto found = byPath.find(remote);
        if (found == byPath.end()) {
            throw E(E::ModelUnsupported{id, "The model hub has no file \"" + remote + "\" in " +
                                                manifest.repository + " at " +
                                                completed.repositoryRevision + "."});
        }
        const HubTreeEntry& entry = found->second;
        if (!entry.size || *entry.size < 0 || (entry.lfs && entry.lfs->size != *entry.size)) {
            throw E(E::ModelUnsupported{id, "The model hub lists no usable size for \"" + remote +
                                                "\"."});
        }
        file.byteSize = *entry.size;
        if (entry.lfs) {
            if (!isHex(entry.lfs->oid, 64)) {
                throw E(E::ModelUnsupported{id, "The model hub lists no usable digest for \"" +
                                                    remote + "\"."});
            }
            file.sha256 = lowercase(entry.lfs->oid);
            continue;
        }
        // Kept in git itself: small, so read it and prove it against the listing.
        const auto address = ModelRepositoryAssetSource::url(file, completed, hub_);
        if (!address) {
            throw E(E::ModelUnsupported{id, "No address can be formed for \"" + remote + "\"."});
        }
        const std::string contents = co_await fetchWhole(*streamer_, *address, id);
        const auto actual = static_cast<std::int64_t>(contents.size());
        if (actual != file.byteSize) {
            throw E(E::SizeMismatch{file.path, file.byteSize, actual});
        }
        if (entry.oid && lowercase(*entry.oid) != gitBlobID(contents)) {
            throw E(E::ChecksumMismatch{file.path, lowercase(*entry.oid), gitBlobID(contents)});
        }
        file.sha256 = hexDigest(EVP_sha256(), {contents});
    }
    co_return completed;
}

std::optional<fs::path> ModelManifestResolver::storeFile(const ModelManifest& manifest) const {
    if (storeDirectory_.empty() || !isPlainPathComponent(manifest.modelID)) {
        return std::nullopt;
    }
    return storeDirectory_ / (manifest.modelID + ".json");
}

std::optional<ModelManifest> ModelManifestResolver::stored(const ModelManifest& unpinned) const {
    const auto file = storeFile(unpinned);
    if (!file) {
        return std::nullopt;
    }
    const auto contents = AtomicFile::read(*file);
    if (!contents) {
        return std::nullopt;
    }
    try {
        auto kept = decodeJSON<KeptResolution>(*contents);
        if (kept.source == unpinned && kept.resolved.pinned &&
            kept.resolved.modelID == unpinned.modelID) {
            return std::move(kept.resolved);
        }
    } catch (const std::exception&) {
        // A damaged copy is completed again.
    }
    return std::nullopt;
}

void ModelManifestResolver::keep(const ModelManifest& unpinned,
                                 const ModelManifest& completed) const {
    const auto file = storeFile(unpinned);
    if (!file) {
        return;
    }
    fs::create_directories(file->parent_path());
    files::writeAtomically(*file, encodeJSON(KeptResolution{unpinned, completed}));
}

Task<ModelManifest> ModelManifestResolver::resolve(ModelManifest manifest) const {
    if (manifest.pinned) {
        co_return manifest;
    }
    if (auto kept = stored(manifest)) {
        co_return std::move(*kept);
    }
    ModelManifest completed = co_await complete(manifest);
    // Without the kept copy the next launch would ask the hub again and might get another
    // commit than the files on disk; an install must not go on without it.
    keep(manifest, completed);
    co_return completed;
}

ModelManifestResolver::ManifestsByID ModelManifestResolver::overlay(ManifestsByID manifests) const {
    for (auto& [id, manifest] : manifests) {
        if (!manifest.pinned) {
            if (auto kept = stored(manifest)) {
                manifest = std::move(*kept);
            }
        }
    }
    return manifests;
}

} // namespace vell
