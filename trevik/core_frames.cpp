// The killer queue of script-owned frames and performance scopes.
#include "trevik/core_frames.h"

std::vector<DontKillMeBro_KillerBase*> to_be_killed;

void drain_to_be_killed() {
  // Destructors may queue more; those wait for the next drain.
  std::vector<DontKillMeBro_KillerBase*> killers;
  killers.swap(to_be_killed);
  for (DontKillMeBro_KillerBase* killer : killers) delete killer;
}

void Text_SetColor(ScriptTextFrame& frame, float red, float green, float blue, float alpha) {
  frame.SetColor(Color(red, green, blue, alpha));
}
