// A header of a module the probe's dependency does not declare.
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"
