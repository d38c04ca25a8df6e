// The deferred-destruction queue of script-owned objects and OpenGL names.
#include "trevik/core_deferred.h"

#include <epoxy/gl.h>

// Created on first use and never deleted, so the references below, bound while this file's globals
// are initialized, always have a queue to refer to.
DeferredDestruction& deferred_destruction() {
  static DeferredDestruction* const queue = new DeferredDestruction;
  return *queue;
}

// Aliases of the queue's vectors: whatever is pushed here is deleted by the next drain.
std::vector<DontKillMeBro_KillerBase*>& to_be_killed = deferred_destruction().objects;
std::vector<uint32_t>& to_delete_lists = deferred_destruction().names(GlNameKind::kList);
std::vector<uint32_t>& to_delete_shaders = deferred_destruction().names(GlNameKind::kShader);
std::vector<uint32_t>& to_delete_programs = deferred_destruction().names(GlNameKind::kProgram);
std::vector<uint32_t>& to_delete_framebuffers =
    deferred_destruction().names(GlNameKind::kFramebuffer);
std::vector<uint32_t>& to_delete_renderbuffers =
    deferred_destruction().names(GlNameKind::kRenderbuffer);
std::vector<uint32_t>& to_delete_textures = deferred_destruction().names(GlNameKind::kTexture);

// Swapping the pending list out first keeps iteration valid while destructors push new killers.
void DeferredDestruction::DrainObjects() {
  // Destructors may queue more; those wait for the next drain.
  std::vector<DontKillMeBro_KillerBase*> killers;
  killers.swap(objects);
  for (DontKillMeBro_KillerBase* killer : killers) delete killer;
}

namespace {

// Needs a current OpenGL context, which is why names are only deleted during the drain.
void DeleteName(GlNameKind kind, GLuint name) {
  switch (kind) {
    case GlNameKind::kList: glDeleteLists(name, 1); break;
    case GlNameKind::kShader: glDeleteShader(name); break;
    case GlNameKind::kProgram: glDeleteProgram(name); break;
    case GlNameKind::kFramebuffer: glDeleteFramebuffers(1, &name); break;
    case GlNameKind::kRenderbuffer: glDeleteRenderbuffers(1, &name); break;
    case GlNameKind::kTexture: glDeleteTextures(1, &name); break;
  }
}

}  // namespace

// Deletes every kind in enum order, then empties each list.
void DeferredDestruction::DrainGlNames() {
  for (int kind = 0; kind < kGlNameKinds; ++kind) {
    for (uint32_t name : gl_names[kind]) DeleteName(static_cast<GlNameKind>(kind), name);
    gl_names[kind].clear();
  }
}

// Deletes the objects only; queued OpenGL names wait for drain_deferred_destruction.
void drain_to_be_killed() { deferred_destruction().DrainObjects(); }

// Objects go first, so names their destructors queue are deleted in the same drain.
void drain_deferred_destruction() {
  deferred_destruction().DrainObjects();
  deferred_destruction().DrainGlNames();
}
