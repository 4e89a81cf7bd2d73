#include "VellMLXLanguage/Template/ChatTemplate.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vell {
namespace {

using json = nlohmann::json;

const std::filesystem::path data = VELL_CHAT_TEMPLATE_DATA;

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every template family against the outputs Jinja itself rendered (data/regenerate.py).
TEST(ChatTemplate, RendersLikeJinja) {
    const json contexts = json::parse(read(data / "contexts.json"));
    int compared = 0;
    for (const char* family : {"chatml-tools", "liquid-tools", "minicpm-tools"}) {
        const ChatTemplate chatTemplate(read(data / (std::string(family) + ".jinja")));
        json cases = contexts["cases"];
        if (std::string(family) == "chatml-tools") {
            cases.update(contexts["chatml-only"]);
        }
        for (auto it = cases.begin(); it != cases.end(); ++it) {
            json context = *it;
            if (!context.value("no_tools", false)) {
                context["tools"] = contexts["tools"];
            }
            context.erase("no_tools");
            context["bos_token"] = "<|startoftext|>";
            context["eos_token"] = "<|im_end|>";
            EXPECT_EQ(chatTemplate.render(context),
                      read(data / (std::string(family) + "." + it.key() + ".golden")))
                << family << " " << it.key();
            ++compared;
        }
    }
    EXPECT_EQ(compared, 13);
}

TEST(ChatTemplate, Expressions) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"{{ 'abc'[::-1] }}|{{ [1, 2, 3][1:] }}|{{ 'héllo'[1:3] }}", "cba|[2, 3]|él"},
        {"{{ 7 // 2 }} {{ 7 / 2 }} {{ -7 % 3 }} {{ 2 ** 3 }} {{ 1.0 }}", "3 3.5 2 8 1.0"},
        {"{{ none }} {{ true }} {{ {'a': [1, 'x']} }}", "None True {'a': [1, 'x']}"},
        {"{{ 'a' ~ 1 ~ none }}{{ undefined_name }}", "a1None"},
        {"{{ x is defined }} {{ y is not defined }} {{ 3 is odd }} {{ 'a' in 'cat' }}",
         "False True True True"},
        {"{{ '  a b  '.strip() }}|{{ 'x,y'.split(',') }}|{{ ' a  b '.split() }}",
         "a b|['x', 'y']|['a', 'b']"},
        {"{{ 'ab'.startswith(('x', 'a')) }} {{ 'Hi'.upper() }} {{ 'a-b'.replace('-', '+') }}",
         "True HI a+b"},
        {"{{ [3, 1] | length }} {{ 'x' | default('d') }} {{ y | default('d') }} {{ [1,2] | "
         "join('-') }}",
         "2 x d 1-2"},
        {"{{ {'b': 1, 'a': 'é\"\\n'} | tojson }}", "{\"a\": \"é\\\"\\n\", \"b\": 1}"},
        {"{{ [1, {'k': []}] | tojson(indent=2) }}", "[\n  1,\n  {\n    \"k\": []\n  }\n]"},
        {"{{ 1 if false else 2 }}{{ 'x' if false }}{{ 'e' if '' else 'n' }}", "2n"},
        {"{{ [{'n': 1}, {'n': 2}] | map(attribute='n') | list }}", "[1, 2]"},
        {"{{ {'a': 1}.get('b', 5) }} {% for k, v in {'b': 2, 'a': 1}.items() %}{{ k }}{{ v }}{% "
         "endfor %}",
         "5 a1b2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatTemplate(c.source).render(json::object()), c.expected) << c.source;
    }
}

TEST(ChatTemplate, Blocks) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"{% for x in [1, 2, 3] %}{% if x == 2 %}{% continue %}{% endif %}{{ loop.index }}"
         "{{ '.' if not loop.last }}{% endfor %}",
         "1.3"},
        {"{% for x in [1, 2, 3] %}{% if x == 2 %}{% break %}{% endif %}{{ x }}{% endfor %}", "1"},
        {"{% for x in [] %}a{% else %}empty{% endfor %}", "empty"},
        {"{% for x in [1, 2, 3, 4] if x is even %}{{ x }}{{ loop.length }}{% endfor %}", "2242"},
        {"{% set x = 1 %}{% for i in [1] %}{% set x = 2 %}{% endfor %}{{ x }}", "1"},
        {"{% set ns = namespace(x=1) %}{% for i in [1] %}{% set ns.x = 2 %}{% endfor %}{{ ns.x }}",
         "2"},
        {"{% macro m(a, b='d') %}[{{ a }}{{ b }}]{% endmacro %}{{ m(1) }}{{ m(2, b='e') }}",
         "[1d][2e]"},
        {"{% if false %}a{% elif true %}b{% else %}c{% endif %}", "b"},
        {"  {% if true %}\n  x\n  {% endif %}\n", "  x\n"},
        {"a  {%- if true -%}  b  {%- endif %}", "ab"},
        {"{# note #}\nx{{ range(3) | list }}", "x[0, 1, 2]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatTemplate(c.source).render(json::object()), c.expected) << c.source;
    }
}

TEST(ChatTemplate, ErrorsAreClear) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"{% filter upper %}x{% endfilter %}", "unsupported tag 'filter'"},
        {"{{ x | wordcount }}", "unsupported filter 'wordcount'"},
        {"{% if true %}x", "missing '{% endif %}'"},
        {"{{ 'open }}", "unterminated string"},
        {"line one\n{{ 1 + }}", "line 2"},
        {"{% for x in [1] %}{% endif %}", "unexpected 'endif'"},
        {"{% for x in [1] %}x", "missing '{% endfor %}'"},
        {"{{ x @ 2 }}", "unexpected character '@'"},
    };
    for (const auto& c : cases) {
        try {
            ChatTemplate(c.source).render(json::object());
            ADD_FAILURE() << c.source;
        } catch (const ChatTemplateError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.source << " -> " << error.what();
        }
    }
    try {
        ChatTemplate("{{ raise_exception('Roles must alternate') }}").render(json::object());
        ADD_FAILURE();
    } catch (const ChatTemplateError& error) {
        EXPECT_STREQ(error.what(), "Roles must alternate");
    }
}

} // namespace
} // namespace vell
