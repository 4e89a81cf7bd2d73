#include "VellCore/Foundation/URL.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace vell {
namespace {

using Components = std::vector<std::string>;

TEST(URL, SplitsAnAbsoluteURLIntoItsParts) {
    const auto url = URL::parse("https://me:secret@Example.com:8443/a%20b/c.tar.gz?x=1&y=%2F#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->user(), "me");
    EXPECT_EQ(url->password(), "secret");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a b/c.tar.gz");
    EXPECT_EQ(url->percentEncodedPath(), "/a%20b/c.tar.gz");
    EXPECT_EQ(url->query(), "x=1&y=%2F");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(url->pathComponents(), (Components{"/", "a b", "c.tar.gz"}));
    EXPECT_EQ(url->lastPathComponent(), "c.tar.gz");
    EXPECT_EQ(url->pathExtension(), "gz");
    EXPECT_EQ(url->absoluteString(),
              "https://me:secret@Example.com:8443/a%20b/c.tar.gz?x=1&y=%2F#top");
}

TEST(URL, PartsOfOtherShapes) {
    const struct {
        const char* text;
        std::optional<std::string> host;
        std::optional<int> port;
        std::string path;
        Components components;
        std::optional<std::string> query;
    } cases[] = {
        {"http://[::1]:8080/x", "::1", 8080, "/x", {"/", "x"}, std::nullopt},
        {"http://host", "host", std::nullopt, "", {}, std::nullopt},
        {"http://host:/", "host", std::nullopt, "/", {"/"}, std::nullopt},
        {"http://host?q", "host", std::nullopt, "", {}, "q"},
        {"file:///tmp/dir/", "", std::nullopt, "/tmp/dir", {"/", "tmp", "dir"}, std::nullopt},
        {"mailto:someone@example.com",
         std::nullopt,
         std::nullopt,
         "someone@example.com",
         {"someone@example.com"},
         std::nullopt},
        {"vell-one://open/note?id=1", "open", std::nullopt, "/note", {"/", "note"}, "id=1"},
    };
    for (const auto& c : cases) {
        const auto url = URL::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->pathComponents(), c.components) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->absoluteString(), c.text);
    }
}

TEST(URL, RefusesTextThatIsNotAnAbsoluteURL) {
    for (const char* text : {
             "",
             "relative/path",
             "/absolute/path",
             "://no-scheme",
             "1http://digit-first",
             "http://host/a b",         // space
             "http://host/caf\xC3\xA9", // raw non-ASCII
             "http://host/%zz",         // bad escape
             "http://host/%4",          // short escape
             "http://host/<x>",
             "http://host/a\"b",
             "http://host/a{b}",
             "http://host/a|b",
             "http://host/a\\b",
             "http://host/a^b",
             "http://host/a`b",
             "http://host:80a/",  // port not numeric
             "http://host/a#b#c", // second '#'
             "http://host/[x]",   // brackets outside the host
             "http://[::1/",      // unclosed IP literal
         }) {
        EXPECT_FALSE(URL::parse(text)) << text;
    }
}

TEST(URL, FileURLRoundTripsPathsWithSpacesAndNonASCII) {
    for (const char* path :
         {"/tmp/plain.txt", "/home/me/My Notes/r\xC3\xA9sum\xC3\xA9.md", "/tmp/100% sure?#.txt",
          "/tmp/a;b=c&d@e:f", "/tmp/\xFF\xFE-bytes", "/"}) {
        const URL url = URL::fileURL(path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), path);
        const auto reparsed = URL::parse(url.absoluteString());
        ASSERT_TRUE(reparsed) << url.absoluteString();
        EXPECT_EQ(*reparsed, url);
        EXPECT_EQ(reparsed->path(), path);
    }
    EXPECT_EQ(URL::fileURL("/home/me/My Notes/r\xC3\xA9sum\xC3\xA9.md").absoluteString(),
              "file:///home/me/My%20Notes/r%C3%A9sum%C3%A9.md");
    EXPECT_EQ(URL::fileURL("/tmp/100% sure?#.txt").absoluteString(),
              "file:///tmp/100%25%20sure%3F%23.txt");
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(URL::fileURL("/tmp/dir", true).path(), "/tmp/dir");
    EXPECT_EQ(URL::fileURL("notes.txt").path(),
              (std::filesystem::current_path() / "notes.txt").string());
}

TEST(URL, AppendsAndDeletesComponentsAndExtensions) {
    const URL dir = URL::fileURL("/tmp/Vell One", true);
    EXPECT_EQ(dir.appendingPathComponent("a b.txt").absoluteString(),
              "file:///tmp/Vell%20One/a%20b.txt");
    const URL file = URL::fileURL("/tmp/notes");
    EXPECT_EQ(file.appendingPathComponent("x/y", true).absoluteString(), "file:///tmp/notes/x/y/");
    EXPECT_EQ(file.appendingPathComponent("/z").absoluteString(), "file:///tmp/notes/z");
    EXPECT_EQ(URL::parse("https://host")->appendingPathComponent("api").absoluteString(),
              "https://host/api");
    EXPECT_EQ(URL::parse("https://host/a?q=1#f")->appendingPathComponent("b").absoluteString(),
              "https://host/a/b?q=1#f");

    EXPECT_EQ(file.appendingPathExtension("json").absoluteString(), "file:///tmp/notes.json");
    EXPECT_EQ(dir.appendingPathExtension("d").absoluteString(), "file:///tmp/Vell%20One.d/");
    EXPECT_EQ(URL::fileURL("/tmp/a.tar.gz").deletingPathExtension().path(), "/tmp/a.tar");
    EXPECT_EQ(URL::fileURL("/tmp/a.tar.gz").deletingLastPathComponent().absoluteString(),
              "file:///tmp/");
    EXPECT_EQ(dir.deletingLastPathComponent().absoluteString(), "file:///tmp/");
    EXPECT_EQ(URL::fileURL("/").deletingLastPathComponent().absoluteString(), "file:///");
}

TEST(URL, LastComponentAndExtensionEdges) {
    const struct {
        const char* path;
        const char* last;
        const char* extension;
    } cases[] = {
        {"/tmp/archive.tar.gz", "archive.tar.gz", "gz"},
        {"/tmp/.hidden", ".hidden", ""},
        {"/tmp/name.", "name.", ""},
        {"/tmp/noext", "noext", ""},
        {"/tmp/dir.d/", "dir.d", "d"},
        {"/", "/", ""},
    };
    for (const auto& c : cases) {
        const URL url = *URL::parse(std::string("file://") + c.path);
        EXPECT_EQ(url.lastPathComponent(), c.last) << c.path;
        EXPECT_EQ(url.pathExtension(), c.extension) << c.path;
    }
}

TEST(URL, PercentEncodingAndDecoding) {
    EXPECT_EQ(URL::percentEncode("a b/c?d#e%f\xC3\xA9", URL::AllowedCharacters::pathComponent),
              "a%20b%2Fc%3Fd%23e%25f%C3%A9");
    EXPECT_EQ(URL::percentEncode("a b/c?d", URL::AllowedCharacters::query), "a%20b/c?d");
    EXPECT_EQ(URL::percentEncode("a+b=c", URL::AllowedCharacters::unreserved), "a%2Bb%3Dc");
    EXPECT_EQ(URL::percentDecode("a%20b%C3%A9%2f"), "a b\xC3\xA9/");
    EXPECT_FALSE(URL::percentDecode("100%"));
    EXPECT_FALSE(URL::percentDecode("%G0"));
    EXPECT_FALSE(URL::percentDecode("%FF")); // not UTF-8
}

} // namespace
} // namespace vell
