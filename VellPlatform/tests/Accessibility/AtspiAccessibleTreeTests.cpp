#include "VellPlatform/Accessibility/AtspiAccessibleTree.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vell::platform {
namespace {

// The screen-context rules read roles in one vocabulary; AT-SPI's names are mapped to it.
TEST(AtspiAccessibleTree, RolesMapToTheSharedVocabulary) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"push button", "AXButton"},     {"password text", "AXSecureTextField"},
        {"page tab list", "AXTabGroup"}, {"tool bar", "AXToolbar"},
        {"menu item", "AXMenuItem"},     {"scroll bar", "AXScrollBar"},
        {"label", "AXStaticText"},       {"text", "AXTextArea"},
        {"table cell", "AXTableCell"},   {"document web", "AXDocumentWeb"},
        {"unknown", "AXUnknown"},
    };
    for (const auto& [atspi, shared] : rows) {
        EXPECT_EQ(AtspiAccessibleTree::roleName(atspi), shared) << atspi;
    }
}

} // namespace
} // namespace vell::platform
