#pragma once
// Linked-unit skin files (".linkskin" under "Skins"): the model a client shows for a linked
// unit, loaded as an object template named after the file and carrying a LinkUnitSkin.
//
//   Material  the material every renderer of the model gets
//   Bones     the model's skeleton: a chain of bone names, hips first; the model's root
//             carries the animator the installer gives its controller
//   Parts     [{"Bone": ..., "Name": ...}]: the visible pieces, each a renderer under its bone
//   Corpse    {"Bones": [...], "Limbs": [...]}: the ragdoll the parts move onto at death, a
//             chain like the model's with a body on its root and on each limb, each limb
//             hanging by a joint from the nearest body above it (two limbs or more: one may
//             be torn off)
//
// A file that is not an object or has no bones loads as nothing (logged); a part or limb that
// names no bone of its chain is left out (logged).

class LinkUnitSkinFiles {
 public:
  // Registers the reader of ".linkskin" files (again after Resources::Clear).
  static void RegisterFileLoader();
};
