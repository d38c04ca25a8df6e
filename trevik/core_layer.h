// The scripts' UI layer and the key events and key names they see.
#ifndef TREVIK_CORE_LAYER_H
#define TREVIK_CORE_LAYER_H

// Creates the UI layer in `world` (relative position and justification
// (0.5, 0.5), depth 0); it becomes uilayer.
void create_uilayer();

// Deletes uilayer, if there is one; it removes itself from `world`.
void delete_uilayer();

#endif  // TREVIK_CORE_LAYER_H
