#pragma once
// The string table of the frame's commands: menu text, status-bar prompt
// and tooltip of each command id, in one place.

#include "shell/resource.h"

struct CommandText {
  UINT id;
  const char* text;    // menu item text
  const char* prompt;  // status-bar prompt, "" when none
  const char* tip;     // tooltip, "" when none (the menu text is used)
};

// The entry of `id`, or null when the id has no string.
const CommandText* FindCommandText(UINT id);

// Command ids that only exist as accelerators (no menu item, no handler).
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_NEXT_PANE = 57680;
constexpr UINT ID_PREV_PANE = 57681;
