# CohereTranscribeError is header-only; its tests live with the languages'.
