#pragma once

#include "controls/modal_sheet.h"
#include "knowledge/project.h"

#include <QAbstractButton>
#include <QList>
#include <optional>

class QLabel;

namespace mebrix::controls {
class AppButton;
class AppTextField;
} // namespace mebrix::controls

namespace mebrix::screens {

class MebrixColorPicker;

// What the project form hands back.
struct ProjectDraft {
    QString name; // trimmed, not empty
    QString description; // trimmed, may be empty
    QString color; // "#" and six hex digits
    friend bool operator==(const ProjectDraft&, const ProjectDraft&) = default;
};

// One round colour swatch of the palette; framed while it is the current colour.
class ColorSwatch final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorSwatch)
public:
    ColorSwatch(const QString& color, QWidget* parent = nullptr);
    QString colorText() const { return m_color; }
    void setColorText(const QString& color);
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override { return { 34, 34 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_color;
    bool m_current = false;
};

// New project, or edit/manage an existing one (`members` is the member section shown inside).
class ProjectFormDialog final : public controls::ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectFormDialog)
public:
    ProjectFormDialog(QWidget* anchor, const std::optional<knowledge::Project>& project, QWidget* members = nullptr);

    controls::AppTextField* nameField() const { return m_name; }
    controls::AppTextField* descriptionField() const { return m_description; }
    QList<ColorSwatch*> presetSwatches() const { return m_presets; }
    ColorSwatch* customSwatch() const { return m_custom; }
    controls::AppButton* customToggle() const { return m_toggle; }
    MebrixColorPicker* picker() const { return m_picker; }
    controls::AppButton* submitButton() const { return m_submit; }
    controls::AppButton* cancelButton() const { return m_cancel; }
    QLabel* titleLabel() const { return m_title; }
    QString currentColor() const { return m_color; }
    void setCurrentColor(const QString& color);

Q_SIGNALS:
    void submitted(const mebrix::screens::ProjectDraft& draft);

private:
    void submit();
    void refreshSwatches();

    QString m_color;
    QLabel* m_title;
    controls::AppTextField* m_name;
    controls::AppTextField* m_description;
    QList<ColorSwatch*> m_presets;
    ColorSwatch* m_custom;
    controls::AppButton* m_toggle;
    MebrixColorPicker* m_picker;
    controls::AppButton* m_cancel;
    controls::AppButton* m_submit;
};

// The draft on "Create"/"Save"; none when cancelled or dismissed.
QCoro::Task<std::optional<ProjectDraft>> showProjectForm(
    QWidget* parent, std::optional<knowledge::Project> project, QWidget* members = nullptr);

} // namespace mebrix::screens
