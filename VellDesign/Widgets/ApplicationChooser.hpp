#pragma once
// Picking an application for a writing style of its own: a modal list of the installed
// applications (this one left out) with their theme icons. Main thread.

#include "VellDesign/Applications/ApplicationCatalog.hpp"

#include <QDialog>
#include <QIcon>

#include <optional>

class QListWidget;

namespace vell::design {

// The application's theme icon, or the icon file it names; a generic icon otherwise.
QIcon applicationIcon(const ApplicationPresentation& application);

class ApplicationChooserDialog final : public QDialog {
public:
    explicit ApplicationChooserDialog(const ApplicationCatalog& catalog, QWidget* parent = nullptr);
    // The chosen application after the dialog was accepted; nothing when cancelled.
    std::optional<ApplicationPresentation> chosen() const;
    QListWidget* list() const { return list_; }

private:
    std::vector<ApplicationPresentation> applications_;
    QListWidget* list_;
};

// Runs the dialog modally: the chosen application, or nothing.
std::optional<ApplicationPresentation> chooseApplication(const ApplicationCatalog& catalog,
                                                         QWidget* parent = nullptr);

} // namespace vell::design
