#include "VellPlatform/Accessibility/AtspiAccessibility.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibleTree.hpp"

#include "VellCore/Text/UTF8.hpp"

#include <atspi/atspi.h>

#include <gio/gio.h>

#include <cctype>
#include <functional>
#include <map>

namespace vell::platform {

namespace {

// Nodes one search walks at most, so a huge tree never holds the main thread for long.
constexpr int maximumWalk = 4000;

AtspiAccessible* object(const AccessibleElement& element) {
    return static_cast<AtspiAccessible*>(element.handle.get());
}

AccessibleElement wrap(AtspiAccessible* accessible) {
    // Takes over the reference the caller holds.
    const auto* base = reinterpret_cast<AtspiObject*>(accessible);
    std::string identity = base->app && base->app->bus_name ? base->app->bus_name : "";
    identity += base->path ? base->path : "";
    return AccessibleElement{std::move(identity),
                             std::shared_ptr<void>(accessible, [](void* p) { g_object_unref(p); })};
}

// Runs `call` and drops any error it reports; true when there was none.
bool clean(GError* error) {
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    if (!set) {
        return false;
    }
    const bool contains = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return contains;
}

std::optional<std::string> fullText(AtspiAccessible* accessible) {
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (!text) {
        return std::nullopt;
    }
    GError* error = nullptr;
    gchar* value = atspi_text_get_text(text, 0, -1, &error);
    g_object_unref(text);
    if (!clean(error) || !value) {
        return std::nullopt;
    }
    std::string result(value);
    g_free(value);
    return result;
}

// Character offset (as AT-SPI counts) → UTF-16 offset in `text`, and back.
std::optional<long> utf16FromCharacters(const std::string& text, long characters) {
    std::size_t byte = 0;
    for (long i = 0; i < characters; ++i) {
        if (byte >= text.size()) {
            return std::nullopt;
        }
        const auto lead = static_cast<unsigned char>(text[byte]);
        byte += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    const auto units = text::utf16Offset(text, std::min(byte, text.size()));
    return units ? std::optional<long>(static_cast<long>(*units)) : std::nullopt;
}

// Qt counts AT-SPI offsets in its own UTF-16 units; GTK and the others in characters.
bool countsUTF16(AtspiAccessible* accessible) {
    AtspiAccessible* application = atspi_accessible_get_application(accessible, nullptr);
    if (!application) {
        return false;
    }
    gchar* toolkit = atspi_accessible_get_toolkit_name(application, nullptr);
    g_object_unref(application);
    const bool qt = toolkit && std::string(toolkit).rfind("Qt", 0) == 0;
    g_free(toolkit);
    return qt;
}

// Offset range of the selection, or the caret as an empty one, in the toolkit's units.
std::optional<std::pair<int, int>> selectionCharacters(AtspiAccessible* accessible) {
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (!text) {
        return std::nullopt;
    }
    GError* error = nullptr;
    std::optional<std::pair<int, int>> result;
    const gint selections = atspi_text_get_n_selections(text, &error);
    if (clean(error) && selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        if (clean(error) && range) {
            result = std::pair(std::min(range->start_offset, range->end_offset),
                               std::max(range->start_offset, range->end_offset));
            g_free(range);
        }
    }
    if (!result) {
        error = nullptr;
        const gint caret = atspi_text_get_caret_offset(text, &error);
        if (clean(error) && caret >= 0) {
            result = std::pair(caret, caret);
        }
    }
    g_object_unref(text);
    return result;
}

AtspiAccessible* application(std::int32_t pid) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) {
        return nullptr;
    }
    AtspiAccessible* found = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) {
            continue;
        }
        GError* error = nullptr;
        const guint owner = atspi_accessible_get_process_id(app, &error);
        if (clean(error) && static_cast<std::int32_t>(owner) == pid) {
            found = app;
        } else {
            g_object_unref(app);
        }
    }
    g_object_unref(desktop);
    return found;
}

// Depth first from `root` over shown elements, at most `maximumWalk` of them; the first that
// `matches` comes back with a reference of its own.
AtspiAccessible* findDescendant(AtspiAccessible* root,
                                const std::function<bool(AtspiAccessible*)>& matches) {
    std::vector<AtspiAccessible*> stack{static_cast<AtspiAccessible*>(g_object_ref(root))};
    AtspiAccessible* found = nullptr;
    int walked = 0;
    while (!stack.empty() && !found && walked++ < maximumWalk) {
        AtspiAccessible* node = stack.back();
        stack.pop_back();
        if (matches(node)) {
            found = node;
            break;
        }
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        for (gint i = count - 1; i >= 0; --i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (child && hasState(child, ATSPI_STATE_SHOWING)) {
                stack.push_back(child);
            } else if (child) {
                g_object_unref(child);
            }
        }
        g_object_unref(node);
    }
    for (AtspiAccessible* left : stack) {
        g_object_unref(left);
    }
    return found;
}

// The action that presses an item, and its index.
std::optional<std::pair<AtspiAction*, gint>> pressAction(AtspiAccessible* accessible) {
    AtspiAction* action = atspi_accessible_get_action_iface(accessible);
    if (!action) {
        return std::nullopt;
    }
    const gint count = atspi_action_get_n_actions(action, nullptr);
    for (gint i = 0; i < count; ++i) {
        gchar* name = atspi_action_get_action_name(action, i, nullptr);
        const std::string actionName = name ? name : "";
        g_free(name);
        if (actionName == "click" || actionName == "press" || actionName == "activate") {
            return std::pair(action, i);
        }
    }
    if (count > 0) {
        return std::pair(action, 0);
    }
    g_object_unref(action);
    return std::nullopt;
}

} // namespace

AtspiAccessibility::AtspiAccessibility(int callTimeoutMilliseconds) {
    const int initialised = atspi_init();
    connected_ = initialised == 0 || initialised == 1;
    atspi_set_timeout(callTimeoutMilliseconds, -1);
}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isTrusted() {
    if (!connected_) {
        return false;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) {
        return false;
    }
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop, &error);
    g_object_unref(desktop);
    return clean(error);
}

std::optional<AccessibleElement> AtspiAccessibility::focusedElement(std::int32_t pid) {
    AtspiAccessible* app = pid > 0 ? application(pid) : nullptr;
    if (!app) {
        return std::nullopt;
    }
    AtspiAccessible* focused = findDescendant(
        app, [](AtspiAccessible* node) { return hasState(node, ATSPI_STATE_FOCUSED); });
    g_object_unref(app);
    if (!focused) {
        return std::nullopt;
    }
    return wrap(focused);
}

std::optional<std::int32_t>
AtspiAccessibility::processIdentifier(const AccessibleElement& element) {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object(element), &error);
    if (!clean(error)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(pid);
}

std::optional<std::string> AtspiAccessibility::role(const AccessibleElement& element) {
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_role_name(object(element), &error);
    if (!clean(error) || !name) {
        return std::nullopt;
    }
    std::string result(name);
    g_free(name);
    return result;
}

AccessibleStates AtspiAccessibility::states(const AccessibleElement& element) {
    AccessibleStates states;
    AtspiStateSet* set = atspi_accessible_get_state_set(object(element));
    if (!set) {
        return states;
    }
    states.editable = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE);
    states.focused = atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
    states.enabled = atspi_state_set_contains(set, ATSPI_STATE_ENABLED) ||
                     atspi_state_set_contains(set, ATSPI_STATE_SENSITIVE);
    g_object_unref(set);
    GError* error = nullptr;
    states.secret = atspi_accessible_get_role(object(element), &error) == ATSPI_ROLE_PASSWORD_TEXT;
    clean(error);
    return states;
}

std::optional<AccessibleElement> AtspiAccessibility::parent(const AccessibleElement& element) {
    GError* error = nullptr;
    AtspiAccessible* parent = atspi_accessible_get_parent(object(element), &error);
    if (!clean(error) || !parent) {
        return std::nullopt;
    }
    return wrap(parent);
}

std::vector<std::string> AtspiAccessibility::attributeNames(const AccessibleElement& element) {
    std::vector<std::string> names;
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(object(element), &error);
    if (!clean(error) || !attributes) {
        return names;
    }
    GHashTableIter iterator;
    gpointer key = nullptr;
    g_hash_table_iter_init(&iterator, attributes);
    while (g_hash_table_iter_next(&iterator, &key, nullptr)) {
        names.emplace_back(static_cast<const char*>(key));
    }
    g_hash_table_unref(attributes);
    return names;
}

std::optional<std::string> AtspiAccessibility::value(const AccessibleElement& element) {
    return fullText(object(element));
}

std::optional<TextRange> AtspiAccessibility::selection(const AccessibleElement& element) {
    const auto text = fullText(object(element));
    const auto characters = selectionCharacters(object(element));
    if (!text || !characters) {
        return std::nullopt;
    }
    if (countsUTF16(object(element))) {
        return TextRange{characters->first, characters->second - characters->first};
    }
    const auto start = utf16FromCharacters(*text, characters->first);
    const auto end = utf16FromCharacters(*text, characters->second);
    if (!start || !end) {
        return std::nullopt;
    }
    return TextRange{*start, *end - *start};
}

std::optional<std::string> AtspiAccessibility::stringForRange(const AccessibleElement& element,
                                                              TextRange range) {
    const auto text = fullText(object(element));
    if (!text || range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    const auto start = text::utf8Offset(*text, static_cast<std::size_t>(range.location));
    const auto end =
        text::utf8Offset(*text, static_cast<std::size_t>(range.location + range.length));
    if (!start || !end) {
        return std::nullopt;
    }
    return text->substr(*start, *end - *start);
}

bool AtspiAccessibility::isSelectedTextSettable(const AccessibleElement& element) {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object(element));
    if (!editable) {
        return false;
    }
    g_object_unref(editable);
    return hasState(object(element), ATSPI_STATE_EDITABLE);
}

AccessibilityResult AtspiAccessibility::replaceSelectedText(const AccessibleElement& element,
                                                            const std::string& text) {
    AtspiAccessible* accessible = object(element);
    const auto range = selectionCharacters(accessible);
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible);
    if (!range || !editable) {
        if (editable) {
            g_object_unref(editable);
        }
        return AccessibilityResult::other;
    }
    GError* error = nullptr;
    bool done = true;
    if (range->second > range->first) {
        done = atspi_editable_text_delete_text(editable, range->first, range->second, &error);
        done = clean(error) && done;
    }
    if (done) {
        error = nullptr;
        done = atspi_editable_text_insert_text(editable, range->first, text.c_str(),
                                               static_cast<gint>(text.size()), &error);
        done = clean(error) && done;
    }
    g_object_unref(editable);
    if (!done) {
        return AccessibilityResult::failure;
    }
    // Put the caret after the text, where typing it would have left it.
    long inserted = 0;
    if (countsUTF16(accessible)) {
        inserted = static_cast<long>(text::utf16Length(text));
    } else {
        for (const char byte : text) {
            inserted += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
        }
    }
    if (AtspiText* textInterface = atspi_accessible_get_text_iface(accessible)) {
        error = nullptr;
        atspi_text_set_caret_offset(textInterface, range->first + static_cast<gint>(inserted),
                                    &error);
        clean(error);
        g_object_unref(textInterface);
    }
    return AccessibilityResult::success;
}

std::optional<AccessibleElement> AtspiAccessibility::menuBar(std::int32_t pid) {
    AtspiAccessible* app = pid > 0 ? application(pid) : nullptr;
    if (!app) {
        return std::nullopt;
    }
    AtspiAccessible* bar = findDescendant(app, [](AtspiAccessible* node) {
        return atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_MENU_BAR;
    });
    g_object_unref(app);
    if (!bar) {
        return std::nullopt;
    }
    return wrap(bar);
}

std::vector<AccessibleElement> AtspiAccessibility::children(const AccessibleElement& element) {
    std::vector<AccessibleElement> result;
    const gint count = atspi_accessible_get_child_count(object(element), nullptr);
    for (gint i = 0; i < count; ++i) {
        if (AtspiAccessible* child =
                atspi_accessible_get_child_at_index(object(element), i, nullptr)) {
            result.push_back(wrap(child));
        }
    }
    return result;
}

std::optional<std::string> AtspiAccessibility::keyBinding(const AccessibleElement& element) {
    const auto action = pressAction(object(element));
    if (!action) {
        return std::nullopt;
    }
    gchar* binding = atspi_action_get_key_binding(action->first, action->second, nullptr);
    g_object_unref(action->first);
    if (!binding) {
        return std::nullopt;
    }
    std::string result(binding);
    g_free(binding);
    return result.empty() ? std::nullopt : std::optional(result);
}

AccessibilityResult AtspiAccessibility::press(const AccessibleElement& element) {
    const auto action = pressAction(object(element));
    if (!action) {
        return AccessibilityResult::other;
    }
    GError* error = nullptr;
    const bool done = atspi_action_do_action(action->first, action->second, &error);
    g_object_unref(action->first);
    if (!clean(error)) {
        return AccessibilityResult::failure;
    }
    return done ? AccessibilityResult::success : AccessibilityResult::cannotComplete;
}

// ---- AtspiAccessibleTree ----

namespace {

std::optional<std::string> ownedText(gchar* value, GError* error) {
    if (!clean(error) || !value) {
        g_free(value);
        return std::nullopt;
    }
    std::string result(value);
    g_free(value);
    return result;
}

} // namespace

AtspiAccessibleTree::AtspiAccessibleTree() {
    const int initialised = atspi_init();
    connected_ = initialised == 0 || initialised == 1;
}

AtspiAccessibleTree::~AtspiAccessibleTree() = default;

bool AtspiAccessibleTree::isEnabled() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!clean(error) || !bus) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    g_object_unref(bus);
    if (!clean(error) || !reply) {
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool enabled = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                         g_variant_get_boolean(value);
    if (value) {
        g_variant_unref(value);
    }
    g_variant_unref(reply);
    return enabled && connected_;
}

std::optional<AccessibleElement> AtspiAccessibleTree::application(std::int32_t pid) {
    AtspiAccessible* app = pid > 0 && connected_ ? ::vell::platform::application(pid) : nullptr;
    if (!app) {
        return std::nullopt;
    }
    return wrap(app);
}

void AtspiAccessibleTree::setMessagingTimeout(double seconds) {
    const int milliseconds = std::max(1, static_cast<int>(seconds * 1000.0));
    atspi_set_timeout(milliseconds, -1);
}

std::optional<AccessibleElement> AtspiAccessibleTree::focusedWindow(const AccessibleElement& app) {
    // The window that is active is the one the user works in; AT-SPI has no focused-window
    // attribute of its own.
    const gint count = atspi_accessible_get_child_count(object(app), nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object(app), i, nullptr);
        if (!child) {
            continue;
        }
        if (hasState(child, ATSPI_STATE_ACTIVE)) {
            return wrap(child);
        }
        g_object_unref(child);
    }
    return std::nullopt;
}

std::optional<std::vector<AccessibleElement>>
AtspiAccessibleTree::windows(const AccessibleElement& app) {
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object(app), &error);
    if (!clean(error)) {
        return std::nullopt;
    }
    std::vector<AccessibleElement> result;
    for (gint i = 0; i < count; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object(app), i, nullptr)) {
            result.push_back(wrap(child));
        }
    }
    return result;
}

std::optional<AccessibleElementAttributes>
AtspiAccessibleTree::attributes(const AccessibleElement& element) {
    AtspiAccessible* accessible = object(element);
    GError* error = nullptr;
    gchar* roleText = atspi_accessible_get_role_name(accessible, &error);
    auto role = ownedText(roleText, error);
    if (!role) {
        return std::nullopt; // the application did not answer
    }
    AccessibleElementAttributes attributes;
    attributes.role = roleName(*role);
    error = nullptr;
    attributes.title = ownedText(atspi_accessible_get_name(accessible, &error), error);
    error = nullptr;
    attributes.description = ownedText(atspi_accessible_get_description(accessible, &error), error);
    attributes.value = fullText(accessible);
    if (AtspiComponent* component = atspi_accessible_get_component_iface(accessible)) {
        error = nullptr;
        AtspiRect* extents =
            atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        if (clean(error) && extents && extents->width >= 0 && extents->height >= 0) {
            attributes.frame = ScreenRect{
                static_cast<double>(extents->x), static_cast<double>(extents->y),
                static_cast<double>(extents->width), static_cast<double>(extents->height)};
        }
        g_free(extents);
        g_object_unref(component);
    }
    error = nullptr;
    const gint count = atspi_accessible_get_child_count(accessible, &error);
    attributes.unfetchedChildCount = clean(error) ? std::max(count, 0) : 0;
    return attributes;
}

std::optional<AccessibleElement> AtspiAccessibleTree::child(const AccessibleElement& parent,
                                                            std::int64_t index) {
    GError* error = nullptr;
    AtspiAccessible* found =
        atspi_accessible_get_child_at_index(object(parent), static_cast<gint>(index), &error);
    if (!clean(error) || !found) {
        return std::nullopt;
    }
    return wrap(found);
}

bool AtspiAccessibleTree::hasVisibleCharacterRange(const AccessibleElement&) {
    return false;
}

std::string AtspiAccessibleTree::roleName(const std::string& atspiRole) {
    static const std::map<std::string, std::string> named = {
        {"push button", "AXButton"},
        {"check box", "AXCheckBox"},
        {"toggle button", "AXCheckBox"},
        {"check menu item", "AXMenuItem"},
        {"radio menu item", "AXMenuItem"},
        {"menu item", "AXMenuItem"},
        {"menu", "AXMenu"},
        {"menu bar", "AXMenuBar"},
        {"combo box", "AXPopUpButton"},
        {"radio button", "AXRadioButton"},
        {"scroll bar", "AXScrollBar"},
        {"slider", "AXSlider"},
        {"split pane", "AXSplitter"},
        {"separator", "AXSplitter"},
        {"spin button", "AXIncrementor"},
        {"page tab", "AXTab"},
        {"page tab list", "AXTabGroup"},
        {"tool bar", "AXToolbar"},
        {"password text", "AXSecureTextField"},
        {"entry", "AXTextField"},
        {"text", "AXTextArea"},
        {"label", "AXStaticText"},
        {"static", "AXStaticText"},
        {"frame", "AXWindow"},
        {"window", "AXWindow"},
        {"dialog", "AXWindow"},
        {"link", "AXLink"},
        {"heading", "AXHeading"},
        {"unknown", "AXUnknown"},
    };
    if (const auto found = named.find(atspiRole); found != named.end()) {
        return found->second;
    }
    std::string result = "AX";
    bool upper = true;
    for (const char c : atspiRole) {
        if (c == ' ' || c == '-' || c == '_') {
            upper = true;
            continue;
        }
        result += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return result;
}

} // namespace vell::platform
