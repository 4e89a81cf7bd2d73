#include "VellDesign/Widgets/ApplicationChooser.hpp"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell::design {

QIcon applicationIcon(const ApplicationPresentation& application) {
    const QString icon = QString::fromStdString(application.icon);
    if (!icon.isEmpty() && QFileInfo(icon).isAbsolute()) {
        return QIcon(icon);
    }
    return QIcon::fromTheme(icon, QIcon::fromTheme(QStringLiteral("application-x-executable")));
}

ApplicationChooserDialog::ApplicationChooserDialog(const ApplicationCatalog& catalog,
                                                   QWidget* parent)
    : QDialog(parent), applications_(catalog.applications()), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Choose Application"));
    for (const auto& application : applications_) {
        new QListWidgetItem(applicationIcon(application),
                            QString::fromStdString(application.displayName), list_);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* choose =
        buttons->addButton(QStringLiteral("Choose"), QDialogButtonBox::AcceptRole);
    choose->setDefault(true);
    choose->setEnabled(false);
    connect(list_, &QListWidget::currentRowChanged, choose,
            [choose](int row) { choose->setEnabled(row >= 0); });
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(360, 420);
}

std::optional<ApplicationPresentation> ApplicationChooserDialog::chosen() const {
    const int row = list_->currentRow();
    if (result() != QDialog::Accepted || row < 0 || row >= int(applications_.size())) {
        return std::nullopt;
    }
    return applications_[std::size_t(row)];
}

std::optional<ApplicationPresentation> chooseApplication(const ApplicationCatalog& catalog,
                                                         QWidget* parent) {
    ApplicationChooserDialog dialog(catalog, parent);
    dialog.exec();
    return dialog.chosen();
}

} // namespace vell::design
