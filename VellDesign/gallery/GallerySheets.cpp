#include "GallerySheets.hpp"

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellCore/Records/HistoryPage.hpp"
#include "VellDesign/AgentIcons/ConnectionAppArtwork.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Tokens/BrandTokens.hpp"
#include "VellDesign/Widgets/ChooserWidget.hpp"
#include "VellDesign/Widgets/PaginatedCardSectionWidget.hpp"
#include "VellDesign/Widgets/RowWidgets.hpp"

#include <QLabel>

#include <QPainter>

#include <memory>

namespace vell::design {

namespace {
const DesignEnvironment light{};
const DesignEnvironment dark{AppTheme::orb, ColorScheme::dark};

QString schemeName(const DesignEnvironment& e) {
    return QString(e.theme == AppTheme::orb ? "orb" : "classic") + "-" +
           (e.scheme == ColorScheme::dark ? "dark" : "light") +
           (e.contrast == Contrast::increased ? "-contrast" : "");
}

// A picture on the environment's page colour, with a margin.
GalleryPicture onPage(QString name, QSizeF size, DesignEnvironment env,
                      std::function<void(QPainter&)> draw) {
    return {name + "-" + schemeName(env), [=](double ratio) {
                return renderImage(size + QSizeF(16, 16), ratio, [&](QPainter& p) {
                    p.fillRect(QRectF(QPointF(0, 0), size + QSizeF(16, 16)),
                               toQColor(VellSurface::color(VellSurfaceRole::page, env)));
                    p.translate(8, 8);
                    draw(p);
                });
            }};
}

std::vector<DesignEnvironment> environments() {
    return {light,
            dark,
            {AppTheme::orb, ColorScheme::light, Contrast::increased},
            {AppTheme::classic, ColorScheme::light},
            {AppTheme::classic, ColorScheme::dark}};
}
void addListPictures(std::vector<GalleryPicture>& pictures) {
    const InsightsData week{1234,
                            142,
                            9,
                            5210,
                            1500,
                            {{400, false},
                             {0, false},
                             {1500, false},
                             {820, false},
                             {0, false},
                             {1256, false},
                             {1234, true}}};
    const InsightsData empty{
        0, 0, 0,
        0, 1, {{0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, true}}};
    const InsightsData big{1234567,
                           180,
                           95,
                           9000000,
                           2000000,
                           {{900000, false},
                            {2000000, false},
                            {0, false},
                            {1, false},
                            {500000, false},
                            {1500000, false},
                            {1234567, true}}};
    for (const auto& env : environments()) {
        for (auto [data, name, width, heading] :
             {std::tuple{week, "insights-week", 460.0, false},
              {empty, "insights-empty-week", 460.0, true},
              {big, "insights-narrow-large-numbers", 330.0, false}}) {
            const QSizeF size = insightsRowSize(width, heading, env.theme);
            pictures.push_back(onPage(name, size, env, [=](QPainter& p) {
                paintInsightsRow(p, QRectF(QPointF(0, 0), size), data, heading, env, "en_US");
            }));
        }
        pictures.push_back(onPage("empty-state", {320, 180}, env, [=](QPainter& p) {
            paintEmptyState(
                p, QRectF(0, 0, 320, 180), "No transcript", "waveform",
                "This note has no transcript yet. Record or import audio to create one.", env);
        }));
        const std::string longMessage =
            "Terms you add here are spelled your way in every dictation, even names the "
            "recogniser has never heard.";
        const double rowHeight = emptyRowHeight(280, "No terms yet", longMessage);
        pictures.push_back(onPage("empty-row-in-card", {320, rowHeight}, env, [=](QPainter& p) {
            paintGroupedCardBackground(p, QRectF(0, 0, 320, rowHeight), GroupedCardPosition::only,
                                       env);
            paintEmptyRow(p, QRectF(20, 0, 280, rowHeight), "No terms yet", longMessage, env);
        }));
        pictures.push_back(onPage("rating-and-progress", {260, 150}, env, [=](QPainter& p) {
            paintRatingBar(p, QRectF(0, 0, 260, 20), "Speed", 3, 5, env);
            paintRatingBar(p, QRectF(0, 24, 260, 20), "Accuracy", 7, 5, env);
            paintRatingBar(p, QRectF(0, 48, 260, 20), "Memory", -2, 5, env);
            paintProgressLine(p, QRectF(0, 78, 260, 30), 0.5, "Downloading model",
                              std::string("312 MB of 624 MB"), env);
            paintProgressLine(p, QRectF(0, 116, 260, 30), std::nullopt, "Preparing", std::nullopt,
                              env, 0.4);
        }));
    }
}

// Stand-in artwork (the real files are not part of the repository): a rounded icon and a bare
// mark, to show the layout; and the fallbacks without any artwork.
void addArtworkPictures(std::vector<GalleryPicture>& pictures) {
    static const ConnectionAppArtwork standIn = [] {
        ConnectionAppArtwork artwork;
        auto icon = [](QColor color, bool bare) {
            QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(color);
            p.setPen(Qt::NoPen);
            if (bare) {
                p.drawEllipse(QRectF(48, 48, 160, 160));
            } else {
                p.drawRoundedRect(QRectF(16, 16, 224, 224), 50, 50);
            }
            return image;
        };
        for (auto [key, color, bare] : {std::tuple{"chatgpt", QColor(16, 163, 127), false},
                                        {"claude", QColor(217, 119, 87), false},
                                        {"perplexity", QColor(0, 0, 0), true}}) {
            artwork.menuImages[key] = ArtworkImage{icon(color, bare), QSizeF(18, 18), bare};
        }
        return artwork;
    }();
    static const ConnectionAppArtwork none;
    for (const auto& env : {light, dark}) {
        for (auto [artwork, name] :
             {std::pair{&standIn, "agent-icons-artwork"}, {&none, "agent-icons-missing-artwork"}}) {
            for (bool tiles : {false, true}) {
                pictures.push_back(onPage(QString(name) + (tiles ? "-tiled" : ""),
                                          aiAppIconGroupSize(28), env, [=](QPainter& p) {
                                              paintAIAppIconGroup(p, QPointF(0, 0), 28, tiles,
                                                                  *artwork, env);
                                          }));
            }
        }
    }
}

// Widgets as the screens show them, grabbed offscreen.
GalleryPicture grabbed(QString name, DesignEnvironment env, double width,
                       std::function<QWidget*()> make) {
    return {name + "-" + schemeName(env), [=](double ratio) {
                std::unique_ptr<QWidget> widget(make());
                QPalette palette = widget->palette();
                palette.setColor(QPalette::Window,
                                 toQColor(VellSurface::color(VellSurfaceRole::page, env)));
                widget->setPalette(palette);
                widget->setAutoFillBackground(true);
                widget->setContentsMargins(8, 8, 8, 8);
                widget->resize(int(width), widget->heightForWidth(int(width)) > 0
                                               ? widget->heightForWidth(int(width))
                                               : widget->sizeHint().height());
                widget->ensurePolished();
                QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                widget->render(&image);
                return image;
            }};
}

void addRowPictures(std::vector<GalleryPicture>& pictures) {
    static const DictationHistoryRow dictation{
        UUID(), Date(788000000),
        "Let's move the design review to Thursday afternoon and ask "
        "Priya to bring the latest mock-ups of the onboarding flow, "
        "including the permissions step and the model download screen, "
        "so we can decide on the final order before the release branch "
        "is cut next week.",
        48, 21.4};
    static const NoteDocument note = [] {
        NoteDocument n;
        n.title = "Weekly sync";
        n.setUserNotes("Agenda");
        n.transcript = "We talked";
        n.updatedAt = Date(788000000);
        return n;
    }();
    static const DictionaryTerm term = [] {
        DictionaryTerm t;
        t.canonical = "Kubernetes";
        t.createdAt = Date(787000000);
        return t;
    }();
    static const Snippet snippet = [] {
        Snippet s;
        s.trigger = "my signature";
        s.expansion = "Best regards,\nAda Lovelace\nAnalytical Engines Ltd.";
        return s;
    }();
    const TextLocale locale{"en_US", "UTC"};
    for (const auto& env : {light, dark}) {
        for (bool canExpand : {false, true}) {
            pictures.push_back(
                grabbed(canExpand ? "row-transcript-expandable" : "row-transcript", env, 520, [=] {
                    return new TranscriptRowWidget(
                        dictation, canExpand, [] {}, [] {}, env, locale);
                }));
        }
        for (auto [name, processing, failure] : {std::tuple{"row-note-idle", false, false},
                                                 {"row-note-processing", true, false},
                                                 {"row-note-needs-attention", false, true}}) {
            pictures.push_back(grabbed(name, env, 520, [=] {
                NoteRowInput input{nullptr, 1834.4, processing, false,
                                   failure ? std::optional<std::string>("failed") : std::nullopt};
                NoteRowActions actions;
                return new NoteRowWidget(note, input, actions, env, locale);
            }));
        }
        for (bool grouped : {false, true}) {
            pictures.push_back(
                {QString(grouped ? "chooser-open-grouped-" : "chooser-open-") + schemeName(env),
                 [=](double ratio) {
                     using Option = ChooserWidget::Option;
                     auto group = [&](const char* title) {
                         return grouped ? std::optional<std::string>(title) : std::nullopt;
                     };
                     ChooserWidget chooser(
                         "Transcription model", 170, "Choose a model",
                         {Option{"parakeet", "Parakeet", {}, "Fastest", {}, group("On device")},
                          Option{"qwen",
                                 "Qwen3 ASR",
                                 {},
                                 "Best accuracy",
                                 {},
                                 group("Tensor runtime")},
                          Option{"cohere",
                                 "Cohere Transcribe",
                                 {},
                                 {},
                                 "Needs 6 GB of memory",
                                 group("Tensor runtime")},
                          Option{"whisper", "Whisper", {}, {}, {}, {}}},
                         [] { return std::string("qwen"); }, [](const std::string&) {},
                         [](const Option& option) {
                             auto* label = new QLabel(
                                 QString::fromStdString(option.title + "\n\n" +
                                                        option.unavailableReason.value_or(
                                                            "Ready to use on this machine.")));
                             label->setWordWrap(true);
                             return label;
                         },
                         env);
                     chooser.click();
                     QFrame* panel = chooser.panel();
                     QImage image(panel->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                     image.setDevicePixelRatio(ratio);
                     image.fill(toQColor(systemColor(SystemColor::windowBackground, env.scheme)));
                     panel->render(&image);
                     return image;
                 }});
        }
        for (auto [name, count, state] :
             {std::tuple{"paginated-not-loaded", 0, PaginationState{true, false, false, false}},
              {"paginated-reloading", 0, PaginationState{true, false, false, true}},
              {"paginated-empty", 0, PaginationState{false, true, true, true}},
              {"paginated-one-item", 1, PaginationState{false, false, false, true}},
              {"paginated-loading-more", 3, PaginationState{false, true, false, true}},
              {"paginated-window-limit", 3, PaginationState{false, false, true, true}}}) {
            pictures.push_back(grabbed(name, env, 460, [=] {
                auto* section = new PaginatedCardSectionWidget(
                    {"Notes", "Loading notes…", "No notes yet",
                     "Start notetaking to create a note.", "Loading more notes…",
                     "Search to reach older notes."},
                    [=](std::size_t i) -> QWidget* {
                        NoteRowInput input{nullptr, 60.0 * double(i + 1), false, false,
                                           std::nullopt};
                        return new NoteRowWidget(note, input, NoteRowActions{}, env, locale);
                    },
                    [] {}, env);
                std::vector<std::string> ids;
                for (int i = 0; i < count; ++i) {
                    ids.push_back(std::to_string(i));
                }
                section->setItems(ids, state);
                return section;
            }));
        }
        pictures.push_back(grabbed("row-term", env, 420, [=] {
            return new EditRemoveRowWidget(
                term, [] {}, [] {}, locale, env);
        }));
        pictures.push_back(grabbed("row-snippet", env, 420, [=] {
            return new EditRemoveRowWidget(
                snippet, [] {}, [] {}, env);
        }));
    }
}
} // namespace

std::vector<GalleryPicture> galleryPictures() {
    std::vector<GalleryPicture> pictures;
    // Keycaps
    const auto commandShift = DictationShortcutBinding::keyboard(
        {49, {ActivationModifiers::command, ActivationModifiers::shift}, "Space"});
    struct KeycapCase {
        const char* name;
        DictationShortcutBinding binding;
        KeycapGesture gesture;
        bool verb, capitalize, repeat, pressed;
    };
    const KeycapCase keycaps[] = {
        {"keycaps-hold-fn", DictationShortcutBinding::function(), KeycapGesture::hold, true, true,
         false, false},
        {"keycaps-doubletap-fn", DictationShortcutBinding::function(), KeycapGesture::doubleTap,
         true, true, true, false},
        {"keycaps-press-combo", commandShift, KeycapGesture::press, false, false, false, false},
        {"keycaps-press-combo-pressed", commandShift, KeycapGesture::press, false, false, false,
         true},
    };
    for (const auto& env : environments()) {
        for (const auto& k : keycaps) {
            const auto content = shortcutKeycapsContent(
                *KeycapLegend::resolve(k.binding, k.gesture), k.verb, k.capitalize, k.repeat);
            pictures.push_back(onPage(k.name, shortcutKeycapsSize(content), env, [=](QPainter& p) {
                paintShortcutKeycaps(p, QPointF(0, 0), content, k.pressed, env);
            }));
        }
    }
    // Orbs: every product and mode, still and turning at one instant.
    for (const auto& env :
         {light, dark, DesignEnvironment{AppTheme::orb, ColorScheme::dark, Contrast::increased}}) {
        for (VellProduct product : allProducts) {
            for (auto [mode, modeName] : {std::pair{OrbMode::rest, "rest"},
                                          {OrbMode::listening, "listening"},
                                          {OrbMode::processing, "processing"},
                                          {OrbMode::done, "done"},
                                          {OrbMode::recordingSlow, "recordingSlow"},
                                          {OrbMode::paused, "paused"}}) {
                const QString name =
                    QString("orb-%1-%2").arg(QString::fromUtf8(rawValue(product).data()), modeName);
                pictures.push_back(onPage(name + "-still", {44, 44}, env, [=](QPainter& p) {
                    paintOrb(p, QRectF(0, 0, 44, 44), stillOrbFrame(product, mode), env);
                }));
                pictures.push_back(onPage(name + "-turning-t1.3", {44, 44}, env, [=](QPainter& p) {
                    OrbRotor rotor(product, 0, orbMotionValues(mode, 0.8).degreesPerSecond);
                    paintOrb(p, QRectF(0, 0, 44, 44),
                             turningOrbFrame(product, mode, 0.8, rotor, 1.3), env);
                }));
            }
        }
    }
    // Meter and recording dot
    for (auto [level, active, name] : {std::tuple{0.0f, true, "meter-silent"},
                                       {0.5f, true, "meter-half"},
                                       {1.0f, true, "meter-full"},
                                       {1.0f, false, "meter-processing"}}) {
        pictures.push_back(onPage(name, {40.5, 16}, dark, [=](QPainter& p) {
            p.fillRect(QRectF(-8, -8, 60, 40), Qt::black);
            paintMeter(p, QPointF(0, 0), MeterPresentation::barHeights(level, active),
                       MeterPresentation::opacity(active));
        }));
    }
    for (auto [capturing, paused, t, name] : {std::tuple{true, false, 0.0, "dot-recording"},
                                              {true, false, 0.8, "dot-recording-pulsed"},
                                              {true, true, 0.0, "dot-paused"},
                                              {false, false, 0.0, "dot-idle"}}) {
        pictures.push_back(onPage(name, {12, 12}, light, [=](QPainter& p) {
            const auto look = recordingDotLook(capturing, paused);
            paintRecordingDot(p, QRectF(0, 0, 12, 12), look,
                              recordingDotPulse(look.isActive, false, t));
        }));
    }
    // HUD capsule: both looks, both modes, every phase, hovered and not
    for (AppTheme theme : allAppThemes) {
        for (HUDMode mode : {HUDMode::dictation, HUDMode::command}) {
            for (auto [phase, phaseName] :
                 {std::pair{HUDPhase::recording(false), "recording"},
                  {HUDPhase::recording(true), "locked"},
                  {HUDPhase::processing(), "processing"},
                  {HUDPhase::confirmation("Pasted into Notes"), "confirmation"}}) {
                for (bool hovered : {false, true}) {
                    HUDFrame frame{.presentation = {phase, 1, true},
                                   .mode = mode,
                                   .theme = theme,
                                   .hovered = hovered,
                                   .level = 0.6f,
                                   .time = 0.4};
                    const QString name =
                        QString("hud-%1-%2-%3%4")
                            .arg(theme == AppTheme::orb ? "orb" : "classic",
                                 mode == HUDMode::dictation ? "dictation" : "command", phaseName,
                                 hovered ? "-hovered" : "");
                    pictures.push_back(onPage(name, hudCapsuleSize(frame), light, [=](QPainter& p) {
                        paintHUDCapsule(p, QPointF(0, 0), frame);
                    }));
                }
            }
        }
    }
    // Grouped card of three rows, badges and status lines
    for (const auto& env : environments()) {
        pictures.push_back(onPage("grouped-card-three-rows", {240, 108}, env, [=](QPainter& p) {
            for (int i = 0; i < 3; ++i) {
                paintGroupedCardBackground(p, QRectF(0, 36.0 * i, 240, 36),
                                           groupedCardPosition(long(i), 3L), env);
            }
        }));
        pictures.push_back(onPage("readouts", {220, 70}, env, [=](QPainter& p) {
            double x = 0;
            for (auto [tone, text] : {std::pair{BadgeTone::neutral, "Idle"},
                                      {BadgeTone::success, "Ready"},
                                      {BadgeTone::warning, "Slow"},
                                      {BadgeTone::danger, "Failed"}}) {
                paintBadge(p, QPointF(x, 0), text, tone, env.scheme);
                x += badgeSize(text).width() + 6;
            }
            paintStatusLine(p, QPointF(0, 26), "Needs attention", "exclamationmark.triangle",
                            BadgeTone::warning, env.scheme);
            paintStatusLine(p, QPointF(0, 48), "Installed", "checkmark.circle.fill",
                            BadgeTone::success, env.scheme);
        }));
    }
    addListPictures(pictures);
    addArtworkPictures(pictures);
    addRowPictures(pictures);
    return pictures;
}

} // namespace vell::design
