#pragma once

// Every interface through which the app model, the pipelines and the screens reach stores,
// engines and services without knowing which implementation stands behind them. For the
// composition root and for code that holds many of them; others include what they use.

// Stores (actors).
#include "VellCore/Protocols/AgentNoteReading.hpp"
#include "VellCore/Protocols/CalendarEventStoring.hpp"
#include "VellCore/Protocols/CommandStoring.hpp"
#include "VellCore/Protocols/DictionaryStoring.hpp"
#include "VellCore/Protocols/HistoryStoring.hpp"
#include "VellCore/Protocols/LauncherStoring.hpp"
#include "VellCore/Protocols/MeetingAnalysisStoring.hpp"
#include "VellCore/Protocols/MeetingStoring.hpp"
#include "VellCore/Protocols/NoteStoring.hpp"
#include "VellCore/Protocols/SnippetStoring.hpp"

// Engines (actors).
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"
#include "VellCore/Protocols/CommandRouting.hpp"
#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellCore/Protocols/MeetingWordAligning.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"
#include "VellCore/Protocols/StreamingDiarizationEngine.hpp"
#include "VellCore/Protocols/StreamingVoiceActivityEngine.hpp"
#include "VellCore/Protocols/VoiceActivityDetecting.hpp"

// Services.
#include "VellCore/Protocols/AudioInputActivityMonitoring.hpp"
#include "VellCore/Protocols/CalendarContextProviding.hpp"
#include "VellCore/Protocols/CommandExecuting.hpp"
#include "VellCore/Protocols/LauncherDiscovering.hpp"
#include "VellCore/Protocols/LauncherExecuting.hpp"
#include "VellCore/Protocols/MeetingCapturing.hpp"
#include "VellCore/Protocols/ModelInstalling.hpp"
#include "VellCore/Protocols/ModelStoreClock.hpp"
#include "VellCore/Protocols/ModelWarming.hpp"
#include "VellCore/Protocols/SpeechAudioCompacting.hpp"
