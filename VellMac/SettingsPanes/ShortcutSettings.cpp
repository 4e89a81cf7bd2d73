#include "VellMac/SettingsPanes/ShortcutSettings.hpp"

#include "VellMac/Settings/AppSettings.hpp"

namespace vell {
namespace {

using Target = ShortcutEditorTarget;

bool holdsFunction(const DictationShortcutBinding& binding) {
    return binding.bindingCase() == DictationShortcutBinding::Case::function ||
           (binding.bindingCase() == DictationShortcutBinding::Case::keyboard &&
            binding.keyboardShortcut()->modifiers.contains(ActivationModifiers::function));
}

} // namespace

PublishedProperty<DictationShortcutBinding>& binding(AppSettings& settings, Target target) {
    switch (target) {
    case Target::pushToTalk:
        return settings.pushToTalkShortcut;
    case Target::recording:
        return settings.recordingShortcut;
    case Target::meeting:
        return settings.meetingShortcut;
    case Target::commands:
        break;
    }
    return settings.commandShortcut;
}

const DictationShortcutBinding& binding(const AppSettings& settings, Target target) {
    return binding(const_cast<AppSettings&>(settings), target).get();
}

ShortcutRowPresentation shortcutRow(Target target, const DictationShortcutBinding& binding) {
    ShortcutRowPresentation row;
    row.title = rowTitle(target);
    row.description = rowDescription(target);
    row.legend = legend(target, binding);
    row.faceText = row.legend ? row.legend->textName : "Not set";
    row.accessibilityLabel = "Change " + row.title + " shortcut";
    row.accessibilityValue = row.legend ? row.legend->sentence() : "Not set";
    return row;
}

ShortcutEditorPresenter::ShortcutEditorPresenter(Environment environment)
    : env_(std::move(environment)) {}

void ShortcutEditorPresenter::open(Target newTarget) {
    env_.settings.shortcutCaptureIsActive = true;
    systemShortcuts = env_.readSystemShortcuts
                          ? env_.readSystemShortcuts()
                          : std::vector<SystemShortcutConflicts::SystemShortcut>{};
    setTarget(newTarget);
}

std::vector<ShortcutConflict> ShortcutEditorPresenter::conflicts(Target edited) const {
    std::vector<ShortcutConflict> result;
    for (const Target other : allShortcutEditorTargets) {
        if (other != edited) {
            result.push_back({std::string(rowTitle(other)), binding(env_.settings, other), other});
        }
    }
    return result;
}

std::optional<std::string>
ShortcutEditorPresenter::validate(const DictationShortcutBinding& candidate, Target edited) const {
    using Case = DictationShortcutBinding::Case;
    if (edited == Target::commands && candidate.bindingCase() == Case::function) {
        return std::string(launcherNeedsModifiers);
    }
    if (candidate.bindingCase() != Case::keyboard) {
        return std::nullopt;
    }
    switch (SystemShortcutConflicts::check(*candidate.keyboardShortcut(), systemShortcuts,
                                           env_.trialRegistration)) {
    case SystemShortcutConflicts::Outcome::usedBySystem:
        return std::string(SystemShortcutConflicts::usedBySystemMessage);
    case SystemShortcutConflicts::Outcome::reserved:
        return std::string(SystemShortcutConflicts::reservedMessage);
    case SystemShortcutConflicts::Outcome::free:
        break;
    }
    return std::nullopt;
}

void ShortcutEditorPresenter::save(const DictationShortcutBinding& candidate, Target edited) {
    for (const Target other : allShortcutEditorTargets) {
        if (other != edited &&
            vell::conflicts(edited, candidate, binding(env_.settings, other), other)) {
            binding(env_.settings, other) = DictationShortcutBinding::disabled();
        }
    }
    binding(env_.settings, edited) = candidate;
}

void ShortcutEditorPresenter::close() {
    if (target) {
        setTarget(std::nullopt);
    }
    env_.settings.shortcutCaptureIsActive = false;
}

ShortcutCaptureState::Callbacks
ShortcutEditorPresenter::recorderCallbacks(std::function<void(const std::string&)> announce) {
    const Target edited = target.value_or(Target::pushToTalk);
    return {
        .validate =
            [this, edited](const DictationShortcutBinding& candidate) {
                return validate(candidate, edited);
            },
        .onSave =
            [this, edited](const DictationShortcutBinding& candidate) {
                save(candidate, edited);
                close();
            },
        .onCancel = [this] { close(); },
        .announce = std::move(announce),
    };
}

void ShortcutEditorPresenter::setTarget(std::optional<Target> value) {
    target = value;
    if (targetChanged) {
        targetChanged();
    }
}

const DictationShortcutBinding& defaultBinding(Target target) {
    static const DictationShortcutBinding function = DictationShortcutBinding::function();
    switch (target) {
    case Target::pushToTalk:
    case Target::recording:
        return function;
    case Target::meeting:
        return AppSettings::defaultMeetingShortcut();
    case Target::commands:
        break;
    }
    return AppSettings::defaultCommandShortcut();
}

bool shortcutsAreDefault(const AppSettings& settings) {
    for (const Target target : allShortcutEditorTargets) {
        if (binding(settings, target) != defaultBinding(target)) {
            return false;
        }
    }
    return true;
}

void restoreDefaultShortcuts(AppSettings& settings) {
    // Each assignment stores the binding, the unchanged ones too.
    for (const Target target : allShortcutEditorTargets) {
        binding(settings, target) = defaultBinding(target);
    }
}

bool usesFunctionKey(const AppSettings& settings) {
    for (const Target target : allShortcutEditorTargets) {
        if (holdsFunction(binding(settings, target))) {
            return true;
        }
    }
    return false;
}

bool accessibilityNoteApplies(bool accessibilityGranted, const AppSettings& settings) {
    return !accessibilityGranted && usesFunctionKey(settings);
}

} // namespace vell
